// The registration table of the program's script functions and the dataset
// class that ListData returns.
#include "scripting/qvScriptFunctions.h"

#include "scripting/qvScript.h"
#include "scripting/qvScriptMisc.h"
#include "scripting/qvScriptVectors.h"
#include "scripting/qvScriptFormsService.h"
#include "storage/qvDataSet.h"

namespace {

using namespace ScriptFunctions;

// Packs zero-based argument positions into a bit mask, bit p standing for argument p. The
// positions 5, 6, 7 and 8 give 32 + 64 + 128 + 256 = 480. A position must lie between 0 and 31,
// the width of the mask. InstallScriptFunctions unpacks it again.
constexpr uint32_t vars(std::initializer_list<int> APositions)
{
    uint32_t m = 0;
    for (int p : APositions)
        m |= 1u << p;
    return m;
}

// In registration order.
const TScriptFunctionEntry cFunctions[] = {
    // Windows a script builds: through the window service the program
    // installs (qvScriptFormsService.h); each argument is optional.
    {"NewForm", 3, 3, tkObject, 0, NewForm},
    {"NewLabel", 3, 3, tkObject, 0, NewLabel},
    {"NewEdit", 3, 3, tkObject, 0, NewEdit},
    {"NewButton", 4, 4, tkObject, 0, NewButton},
    {"NewRadioButton", 4, 4, tkObject, 0, NewRadioButton},
    {"NewCheckBox", 4, 4, tkObject, 0, NewCheckBox},
    {"NewColorPicker", 3, 3, tkObject, 0, NewColorBox},
    {"NewColorBox", 3, 3, tkObject, 0, NewColorBox},
    {"NewComboBox", 3, 3, tkObject, 0, NewComboBox},
    {"RGB", 3, 0, tkInteger, 0, RGB},
    {"BeginFormulaUpdate", 0, 0, tkNone, 0, NoEffect},
    {"EndFormulaUpdate", 0, 0, tkNone, 0, NoEffect},
    {"BeginUpdate", 0, 0, tkNone, 0, BeginUpdate},
    {"EndUpdate", 0, 0, tkNone, 0, EndUpdate},
    {"NewChangeGroup", 1, 0, tkNone, 0, NewChangeGroup},
    {"PostChanges", 0, 0, tkNone, 0, PostChanges},
    {"Max", 2, 0, tkFloat, 0, Max},
    {"Min", 2, 0, tkFloat, 0, Min},
    {"DistanceBetweenPoints", 4, 0, tkFloat, 0, DistanceBetweenPoints},
    {"DistanceBetweenPointsScaled", 4, 0, tkFloat, 0, DistanceBetweenPoints},
    {"AngleBetweenPointsUnScaled", 4, 0, tkFloat, 0, AngleBetweenPointsUnScaled},
    {"ParallelLine", 9, 0, tkFloat, vars({5, 6, 7, 8}), ParallelLine},
    {"ExtendLine", 9, 0, tkFloat, vars({5, 6, 7, 8}), ExtendLine},
    {"DistanceFromLine", 6, 0, tkFloat, 0, DistanceFromLine},
    {"PointOnAngle", 6, 0, tkFloat, vars({4, 5}), PointOnAngle},
    {"GetIntersectPoint", 10, 0, tkInteger, vars({8, 9}), GetIntersectPoint},
    {"Pi", 0, 0, tkFloat, 0, Pi},
    {"DecToEnglish", 1, 0, tkString, 0, DecToEnglish},
    {"RoundUp", 1, 0, tkInteger, 0, RoundUp},
    {"RoundDown", 1, 0, tkInteger, 0, RoundDown},
    {"TrimToArea", 2, 0, tkNone, 0, TrimToArea},
    {"RoundToNearest", 2, 0, tkFloat, 0, RoundToNearest},
    {"CurrentUser", 0, 0, tkString, 0, CurrentUser},
    {"ExecuteScript", 10, 9, tkVariant, 0, ExecuteScript},
    {"SetImagePropertyFromFile", 3, 0, tkInteger, 0, SetImagePropertyFromFile},
    {"ClearSelection", 0, 0, tkNone, 0, ClearSelection},
    {"SelectItem", 2, 1, tkInteger, 0, SelectItem},
    {"GetItem", 1, 0, tkString, 0, GetItem},
    {"ParentItemGUID", 1, 0, tkString, 0, ParentItem},
    {"BringToFront", 1, 0, tkNone, 0, BringToFront},
    {"SendToBack", 1, 0, tkNone, 0, SendToBack},
    {"SetRecordMode", 1, 0, tkNone, 0, SetRecordMode},
    // The layouts take short argument lists too, so that a wrong count
    // reaches the handler and is logged.
    {"GetOneWayLayout", 7, 6, tkInteger, 0, GetOneWayLayout},
    {"GetTwoWayLayout", 7, 6, tkInteger, 0, GetTwoWayLayout},
    {"DrawOneWayLayout", 13, 12, tkInteger, 0, DrawOneWayLayout},
    {"DrawTwoWayLayout", 13, 12, tkInteger, 0, DrawTwoWayLayout},
    {"GetPairedValue", 2, 0, tkString, 0, GetPairedValue},
    {"CurrentViewPort", 4, 4, tkInteger, vars({0, 1, 2, 3}), CurrentViewPort},
    {"NewSection", 2, 1, tkString, 0, NewSection},
    {"NewSubtractSection", 1, 0, tkString, 0, NewSubtractSection},
    {"EditItem", 2, 1, tkInteger, 0, EditItem},
    {"DeleteItem", 1, 0, tkInteger, 0, DeleteItem},
    {"GetPropertyResult", 2, 0, tkVariant, 0, GetPropertyResult},
    {"GetPropertyFormula", 2, 0, tkString, 0, GetPropertyFormula},
    {"SetPropertyFormula", 4, 1, tkNone, 0, SetPropertyFormula},
    {"GetResultAsString", 3, 1, tkString, 0, GetResultAsString},
    {"GetResultAsInteger", 3, 1, tkInteger, 0, GetResultAsInteger},
    {"GetResultAsFloat", 3, 1, tkFloat, 0, GetResultAsFloat},
    {"GetResultAsBoolean", 3, 1, tkInteger, 0, GetResultAsBoolean},
    {"GetPropertyCount", 1, 0, tkInteger, 0, GetPropertyCount},
    {"GetPropertyName", 2, 0, tkString, 0, GetPropertyName},
    {"GetPropertyAttribute", 3, 0, tkString, 0, GetPropertyAttribute},
    {"GetPropertyAttributeList", 2, 0, tkString, 0, GetPropertyAttributeList},
    {"SetPropertyAttribute", 4, 0, tkNone, 0, SetPropertyAttribute},
    {"AddPoint", 3, 3, tkInteger, 0, AddPoint},
    {"PointX", 2, 0, tkFloat, 0, PointX},
    {"PointY", 2, 0, tkFloat, 0, PointY},
    {"PointCount", 1, 1, tkInteger, 0, PointCount},
    {"SetPoint", 4, 0, tkNone, 0, SetPoint},
    {"ChildCount", 1, 0, tkInteger, 0, ChildCount},
    {"ChildItem", 2, 0, tkString, 0, ChildItem},
    {"ParentItem", 1, 0, tkString, 0, ParentItem},
    {"NewItem", 3, 1, tkString, 0, NewItem},
    {"ShowLabel", 2, 0, tkNone, 0, ShowLabel},
    {"SelectedItem", 0, 0, tkString, 0, SelectedItem},
    {"SelectedPage", 0, 0, tkString, 0, SelectedPage},
    {"IsType", 2, 0, tkInteger, 0, IsType},
    {"CopyItem", 4, 2, tkString, 0, CopyItem},
    {"DeleteProperty", 2, 0, tkNone, 0, DeleteProperty},
    {"DeletePoint", 2, 0, tkNone, 0, DeletePoint},
    {"MoveItemTo", 3, 1, tkInteger, 0, MoveItemTo},
    {"HitTest", 3, 0, tkInteger, 0, HitTest},
    {"GetSelectionList", 0, 0, tkObject, 0, GetSelectionList},
    {"CompareVersion", 2, 0, tkInteger, 0, CompareVersion},
    {"MessageDlg", 7, 3, tkInteger, 0, MessageDlg},
    {"ReApplyAllOfType", 1, 0, tkNone, 0, ReApplyAllOfType},
    {"ListData", 1, 0, tkObject, 0, ListData},
    {"GetActionLog", 0, 0, tkString, 0, GetActionLog},
    {"GetJobTotal", 2, 2, tkFloat, 0, GetJobTotal},
    {"KingFactor", 3, 0, tkFloat, 0, KingFactor},
    // ---- Picks on the plan, the plan view, recording, keys, windows and
    // dialogs (registration order among themselves).
    {"ImageRefresh", 0, 0, tkNone, 0, RefreshImage},
    {"RefreshImage", 0, 0, tkNone, 0, RefreshImage},
    {"BeepAcknowledged", 0, 0, tkNone, 0, BeepAcknowledged},
    {"SendKeys", 1, 0, tkNone, 0, TypeKeys},
    {"SendKey", 1, 0, tkNone, 0, TypeKey},
    {"TypeKeys", 1, 0, tkNone, 0, TypeKeys},
    {"TypeKey", 1, 0, tkNone, 0, TypeKey},
    {"KeyDown", 1, 0, tkNone, 0, KeyDown},
    {"KeyUp", 1, 0, tkNone, 0, KeyUp},
    {"FocusWindow", 1, 0, tkInteger, 0, FocusWindow},
    {"FindWindow", 4, 3, tkInteger, 0, FindWindow},
    {"GetPoint", 3, 3, tkInteger, vars({0, 1}), GetPoint},
    {"GetLine", 5, 5, tkInteger, vars({0, 1, 2, 3}), GetLine},
    {"GetRect", 5, 5, tkInteger, vars({0, 1, 2, 3}), GetRect},
    {"ResultPointX", 0, 0, tkFloat, 0, ResultPointX},
    {"ResultPointY", 0, 0, tkFloat, 0, ResultPointY},
    {"ResultPointX2", 0, 0, tkFloat, 0, ResultPointX2},
    {"ResultPointY2", 0, 0, tkFloat, 0, ResultPointY2},
    {"EditScriptProperty", 2, 0, tkNone, 0, EditScriptProperty},
    {"StartRecording", 1, 1, tkInteger, 0, StartRecording},
    {"StopRecording", 0, 0, tkNone, 0, StopRecording},
    {"ZoomToItem", 2, 1, tkInteger, 0, ZoomToItem},
    {"SelectItemDialog", 3, 3, tkString, 0, SelectItemDialog},
    {"FocusMainWindow", 0, 0, tkNone, 0, FocusMainWindow},
    {"NewBlankPage", 5, 0, tkString, 0, NewBlankPage},
    {"ShowActionLog", 0, 0, tkNone, 0, ShowActionLog},
};

// ---- TDataSet ---------------------------------------------------------------------

// A field of a dataset as scripts see it (Fields[i], FieldByName(name)).
struct TScriptField
{
    // Not owned, and it may point to a dataset the script has already freed, so it must pass the
    // engine's IsTracked test before it is followed.
    TqvDataSet* DataSet;
    // A copy of the name, so that it can still be read after the dataset is gone; the value is
    // looked up by it at each read.
    QString Name;
};

// The instance arrives as an untyped pointer and the cast checks nothing, so use this only in
// handlers defined on the TDataSet class.
TqvDataSet* dataSetOf(TqsCallContext& C) { return static_cast<TqvDataSet*>(C.Instance()); }

// Defines the two classes with which a script walks a dataset: First, then until Eof read
// Fields[i] or FieldByName and call Next. Field objects hold no value of their own, so one fetched
// before the loop shows the new row after each Next.
void defineDataSet(TqsEngine& E)
{
    // A TDataSet class the engine already knows is extended with the members below instead of
    // being defined again.
    TqsClass* ds = E.FindClass(QStringLiteral("TDataSet"));
    if (!ds)
        ds = E.DefineClass(QStringLiteral("TDataSet"));
    // Needed before the members of TDataSet, because Fields and FieldByName name this class as the
    // class of their result and their handlers capture the pointer.
    TqsClass* field = E.DefineClass(QStringLiteral("TField"));
    // Instances are held as void*, so the cast to the real type is what lets delete run the right
    // destructor.
    ds->Destructor = [](void* p) { delete static_cast<TqvDataSet*>(p); };
    // Frees only the small field object; the dataset it points to has a life of its own.
    field->Destructor = [](void* p) { delete static_cast<TScriptField*>(p); };
    // Goes through the engine instead of deleting directly, so that the engine stops tracking the
    // object. The IsTracked test in fieldValue depends on that.
    auto freeSelf = [](TqsCallContext& c) { c.Engine().FreeObject(c.Instance()); };
    ds->DefineMethod(QStringLiteral("Free"), 0, tkNone, nullptr, freeSelf);
    ds->DefineMethod(QStringLiteral("Destroy"), 0, tkNone, nullptr, freeSelf);
    ds->DefineMethod(QStringLiteral("First"), 0, tkNone, nullptr, [](TqsCallContext& c) { dataSetOf(c)->First(); });
    ds->DefineMethod(QStringLiteral("Next"), 0, tkNone, nullptr, [](TqsCallContext& c) { dataSetOf(c)->Next(); });
    // Only a reader is supplied, here and for the other properties of both classes; nullptr stands
    // where a writer would go.
    ds->DefineProperty(QStringLiteral("Eof"), tkBoolean,
                       [](TqsCallContext& c) { c.SetResult(TqsVariant(dataSetOf(c)->Eof())); }, nullptr);
    ds->DefineProperty(QStringLiteral("RecordCount"), tkInteger,
                       [](TqsCallContext& c) { c.SetResult(TqsVariant(int64_t(dataSetOf(c)->RecordCount()))); }, nullptr);
    ds->DefineProperty(QStringLiteral("FieldCount"), tkInteger,
                       [](TqsCallContext& c) { c.SetResult(TqsVariant(int64_t(dataSetOf(c)->Fields.size()))); }, nullptr);
    // The 1 after the handlers is the number of indexes, which the reader fetches with Index(0);
    // the class after it is that of the resulting object.
    ds->DefineProperty(
        QStringLiteral("Fields"), tkObject,
        [field](TqsCallContext& c) {
            TqvDataSet* d = dataSetOf(c);
            const int64_t i = c.Index(0).ToInt();
            // With three fields the indexes 0 to 2 pass, while -1 and 3 raise EListError. The
            // comparison is made on the 64-bit value, before at() narrows it, so a huge index
            // cannot wrap round into the valid range.
            if (i < 0 || i >= d->Fields.size())
                throw EqsError(QStringLiteral("List index out of bounds (%1)").arg(i), QStringLiteral("EListError"));
            // Every access makes a new field object and hands it to the engine together with its
            // class, whose Destructor deletes it. Reading Fields[0] twice therefore gives two
            // objects for the same column.
            c.SetResult(c.MakeObject(new TScriptField{d, d->Fields.at(i)}, field));
        },
        nullptr, 1, field);
    ds->DefineMethod(QStringLiteral("FieldByName"), 1, tkObject, field, [field](TqsCallContext& c) {
        TqvDataSet* d = dataSetOf(c);
        // The script's own spelling is kept in the field: asked for "total" where the dataset has
        // "Total", FieldName answers "total", while Fields[i] gives the dataset's spelling.
        const QString name = c.ArgString(0);
        // Testing here makes a misspelt name raise an error at the call rather than hand out a
        // field that matches no column.
        if (!d->Fields.contains(name, Qt::CaseInsensitive))
            throw EqsError(QStringLiteral("Field '%1' not found").arg(name));
        c.SetResult(c.MakeObject(new TScriptField{d, name}, field));
    });
    // A field reads its dataset's current row; a dataset the script freed
    // meanwhile reads as empty.
    auto fieldValue = [](TqsCallContext& c) -> QVariant {
        auto* f = static_cast<TScriptField*>(c.Instance());
        // The order matters: IsTracked is given the pointer before anything reads through it, so a
        // field that outlived its dataset yields an invalid QVariant instead of touching freed
        // memory.
        return c.Engine().IsTracked(f->DataSet) ? f->DataSet->FieldValue(f->Name) : QVariant();
    };
    // An invalid QVariant converts to an empty text, which is what a field of a freed dataset
    // shows here.
    field->DefineProperty(QStringLiteral("AsString"), tkString,
                          [fieldValue](TqsCallContext& c) { c.SetResult(TqsVariant(fieldValue(c).toString())); }, nullptr);
    // Converts from the QVariant itself rather than from its text, so a number need not pass
    // through a string as it does in AsString.
    field->DefineProperty(QStringLiteral("Value"), tkVariant,
                          [fieldValue](TqsCallContext& c) { c.SetResult(TqsVariant::FromQVariant(fieldValue(c))); },
                          nullptr);
    // Reads only the field's own copy of the name, so it needs no IsTracked test and still answers
    // after the dataset has been freed.
    field->DefineProperty(QStringLiteral("FieldName"), tkString,
                          [](TqsCallContext& c) { c.SetResult(TqsVariant(static_cast<TScriptField*>(c.Instance())->Name)); },
                          nullptr);
}

} // namespace

// Gives out the static table itself, not a copy: the pointer stays valid for the life of the
// program and must not be freed. ACount is purely an output; its incoming value is ignored.
const TScriptFunctionEntry* ScriptFunctionTable(int& ACount)
{
    ACount = int(std::size(cFunctions));
    return cFunctions;
}

// Turns each table row into one engine method with a small wrapper around the handler, then adds
// the dataset classes. It keeps no state between calls, so it can be run for one engine after
// another.
void InstallScriptFunctions(TqsEngine& AEngine)
{
    for (const TScriptFunctionEntry& f : cFunctions) {
        // The wrapper captures just this function pointer, so it depends on nothing else from the
        // row or the loop.
        TScriptFunctionHandler handler = f.Handler;
        // ArgCount is the full number of arguments and OptionalCount says how many of them,
        // counted from the end, may be left out. ExecuteScript with 10 and 9 takes one to ten
        // arguments; SelectItem with 2 and 1 takes one or two.
        TqsMethod* m = AEngine.DefineMethod(
            QLatin1String(f.Name), f.ArgCount, f.Result, nullptr,
            [handler](TqsCallContext& C) {
                // The script is looked up at call time because the functions are installed in a
                // shared prototype from which the scripts' engines are made; a script captured at
                // installation would be the wrong one. In an engine without a host the call does
                // nothing and sets no result.
                if (TScript* s = TScript::Of(C.Engine()))
                    handler(*s, C);
            },
            f.OptionalCount);
        // Marks the arguments through which a handler gives values back. For GetPoint the mask is
        // 1 + 2 = 3, so arguments 0 and 1 are marked and argument 2 is not. Bits at or above
        // ArgCount are never looked at.
        for (int i = 0; i < f.ArgCount; ++i)
            if ((f.VarArgs >> i) & 1u)
                m->SetVarArgs({i});
    }
    // Done in the same installer as the table, so an engine that has ListData also has the class
    // of the object it returns.
    defineDataSet(AEngine);
}

// Hands the program's libraries and functions to the script registry. No engine is touched here;
// the registered callables do their work when an engine is configured.
void RegisterProgramScriptFunctions()
{
    // Registrations add up, so without this flag a second call would give every engine configured
    // afterwards the libraries and functions twice.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    // A factory is registered, not a library object, so each call of it makes a fresh instance.
    // The vector library goes before the other one because libraries are added in the order of
    // registration.
    RegisterScriptLibrary([] { return std::make_shared<TatVectorsLibrary>(); });
    RegisterScriptLibrary([] { return std::make_shared<TqvapMiscLibrary>(); });
    // Passes the function itself, to be called with each engine that is being configured.
    RegisterScriptFunctions(InstallScriptFunctions);
}
