// The tree, selection, property and point functions of scripts.
#include "scripting/qvScriptFunctions.h"

#include "base/qvStrings.h"
#include "model/qvCopyMove.h"
#include "model/qvImageProperty.h"
#include "model/qvItems.h"
#include "model/qvObjectXML.h"
#include "model/qvProperties.h"
#include "model/qvServices.h"
#include "model/qvTypes.h"
#include "model/qvValue.h"
#include "pages/qvDrawObjects.h"
#include "pages/qvPoints.h"
#include "pages/qvTakeoffItems.h"
#include "platform/scripter/qsStdLib.h"
#include "scripting/qvScript.h"
#include "storage/qvRoot.h"

#include <functional>

namespace ScriptFunctions {

// ---- Shared helpers ---------------------------------------------------------------

TqvTreeObject* ObjectAt(const QString& APath)
{
    // Without a root there is nothing to search, so the lookup gives null and callers need one
    // null check for both a missing tree and an unknown path.
    TqvRoot* root = Root();
    return root ? root->FindObject(APath) : nullptr;
}

// Gives the object that owns the property the script runs for. A script whose qvProperty is not a
// TqvProperty has no owner, and the result is null.
TqvTreeObject* OwnerObject(const TScript& AScript)
{
    auto* p = dynamic_cast<TqvProperty*>(AScript.qvProperty);
    return p ? p->Owner() : nullptr;
}

// Finds a property by object path and name, and is the lookup behind the functions that accept a
// path relative to the script. An empty path means the script's own object.
TqvProperty* PropertyAt(const TScript& AScript, const QString& AObjectPath, const QString& APropertyName)
{
    // The owner's answer is final: when it lacks the property, the root is not tried. Only a
    // script without an owner falls through, and it then searches the root for a backslash
    // followed by the name.
    if (AObjectPath.isEmpty())
        if (TqvTreeObject* owner = OwnerObject(AScript))
            return owner->FindProperty(APropertyName);
    TqvRoot* root = Root();
    if (!root)
        return nullptr;
    // Object path and property name are joined by exactly one backslash: "A\B" and "A\B\" with the
    // name "Width" both become "A\B\Width".
    QString path = AObjectPath;
    if (!path.endsWith(QLatin1Char('\\')))
        path += QLatin1Char('\\');
    return root->FindProperty(path + APropertyName);
}

// Scripts receive objects as GUID text, and an empty string stands for "no object". The null check
// here lets callers pass on a failed lookup or cast directly.
QString GuidOf(const TqvTreeObject* AObject) { return AObject ? AObject->GetGUID() : QString(); }

// Turns a model value into the variant type the script engine works with. Integer types widen to
// 64 bits and both float types share one branch, while empty and null stay distinct from each
// other.
TqsVariant ScriptValue(const Value& AValue)
{
    switch (AValue.VType()) {
    case varEmpty: return TqsVariant();
    case varNull: return TqsVariant::Null();
    case varBoolean: return TqsVariant(AValue.AsRawBool());
    case varSmallint:
    case varShortInt:
    case varInteger: return TqsVariant(int64_t(AValue.AsRawInt()));
    case varSingle:
    case varDouble: return TqsVariant(AValue.AsRawFloat());
    case varString: return TqsVariant(AValue.AsRawString());
    default: break;
    }
    // Types without a branch of their own reach the script as text. If even that conversion fails,
    // the script gets an empty variant and no error.
    QString text;
    return TryVarAsString(AValue, text) ? TqsVariant(text) : TqsVariant();
}

namespace {
TqvTreeObject* objectArg(const TqsCallContext& C, int AIndex) { return ObjectAt(C.ArgString(AIndex)); }
// The property functions that resolve from Root: an empty path names Root.
TqvTreeObject* objectOrRoot(const TqsCallContext& C, int AIndex)
{
    // ObjectAt is called only for a non-empty path, since the empty one is reserved for the root
    // itself.
    const QString path = C.ArgString(AIndex);
    return path.isEmpty() ? static_cast<TqvTreeObject*>(Root()) : ObjectAt(path);
}
// Argument 0 is the object path and argument 1 the property name. Unlike relativePropertyArg, an
// empty path here means the root and never the script's owner, so swapping the two helpers changes
// which property a script reaches.
TqvProperty* rootPropertyArg(const TqsCallContext& C)
{
    TqvTreeObject* o = objectOrRoot(C, 0);
    return o && o->Properties() ? o->Properties()->ByName(C.ArgString(1)) : nullptr;
}
// Takes the same two arguments as rootPropertyArg but resolves them through PropertyAt, so an
// empty path starts at the object that owns the script.
TqvProperty* relativePropertyArg(const TScript& S, const TqsCallContext& C)
{
    return PropertyAt(S, C.ArgString(0), C.ArgString(1));
}
TqvDrawObject* drawObjectArg(const TqsCallContext& C, int AIndex)
{
    return dynamic_cast<TqvDrawObject*>(objectArg(C, AIndex));
}
// Resolves argument 0 to a draw object and argument 1 to a zero-based point index. A wrong object,
// an absent list and an index out of range all end in null, which callers treat alike.
TqvPoint* drawPointArg(const TqsCallContext& C)
{
    TqvDrawObject* d = drawObjectArg(C, 0);
    TqvPointList* points = d ? d->GetPoints() : nullptr;
    // The index stays 64 bits wide until the range check has passed; narrowing it earlier could
    // wrap a huge number into a valid index.
    const int64_t i = C.ArgInt(1);
    return points && i >= 0 && i < points->Count() ? points->Items(int(i)) : nullptr;
}
// Gives the child list of an object and loads it on first need. Reading Items() without this step
// could miss children that have not been loaded yet.
TqvTreeObjectList* loadedChildrenOf(TqvTreeObject* AObject)
{
    if (!AObject)
        return nullptr;
    if (!AObject->GetChildListLoaded())
        AObject->LoadChildren();
    return AObject->Items();
}
// Reads an optional Boolean argument.
bool boolArg(const TqsCallContext& C, int AIndex, bool ADefault)
{
    return Passed(C, AIndex) ? C.ArgBool(AIndex) : ADefault;
}
} // namespace

// ---- Objects of the tree ------------------------------------------------------------

void ClearSelection(TScript&, TqsCallContext&) { SelectedObjects()->UnselectAll(); }

void SelectItem(TScript&, TqsCallContext& C)
{
    // The result tells whether the path named an object, not whether it is now selected:
    // SelectItem(path, False) on an existing object unselects it and still gives 1.
    TqvTreeObject* o = objectArg(C, 0);
    if (o)
        o->SetSelected(boolArg(C, 1, true));
    C.SetResult(TqsVariant(int64_t(o ? 1 : 0)));
}

void GetItem(TScript&, TqsCallContext& C) { C.SetResult(TqsVariant(GuidOf(objectArg(C, 0)))); }

void ParentItem(TScript&, TqsCallContext& C)
{
    // A parent that is not a tree object is treated like no parent, so the script gets an empty
    // string in both cases.
    TqvTreeObject* o = objectArg(C, 0);
    C.SetResult(TqsVariant(GuidOf(o ? dynamic_cast<TqvTreeObject*>(o->Parent()) : nullptr)));
}

namespace {
// A draw object itself, or every section of a takeoff item.
void forEachDrawObject(TqvTreeObject* AObject, const std::function<void(TqvDrawObject*)>& AAction)
{
    // A draw object is handled alone and ends the call, so the takeoff item branch runs only for
    // objects that are not draw objects themselves. Anything else, null included, is ignored.
    if (auto* d = dynamic_cast<TqvDrawObject*>(AObject)) {
        AAction(d);
        return;
    }
    auto* item = dynamic_cast<TqvTakeoffItem*>(AObject);
    if (!item)
        return;
    // The caller owns the list that GetAllSections returns; the unique_ptr frees it once the loop
    // is done.
    std::unique_ptr<TqvSimpleObjectList> sections(item->GetAllSections());
    for (int i = 0; i < sections->Count(); ++i)
        if (auto* d = dynamic_cast<TqvDrawObject*>(sections->GetItem(i)))
            AAction(d);
}
} // namespace

void BringToFront(TScript&, TqsCallContext& C)
{
    forEachDrawObject(objectArg(C, 0), [](TqvDrawObject* d) { d->BringToFront(); });
}

void SendToBack(TScript&, TqsCallContext& C)
{
    forEachDrawObject(objectArg(C, 0), [](TqvDrawObject* d) { d->SendToBack(); });
}

void EditItem(TScript&, TqsCallContext& C)
{
    // A path that names nothing gives False, the same answer as an edit for which DoEdit returns
    // false.
    TqvTreeObject* o = objectArg(C, 0);
    C.SetResult(TqsVariant(o ? o->DoEdit(QString()) : false));
}

void DeleteItem(TScript&, TqsCallContext& C)
{
    // The result 1 means that the object was found and Delete was called on it. After that call
    // the pointer must not be dereferenced.
    TqvTreeObject* o = objectArg(C, 0);
    if (o)
        o->Delete();
    C.SetResult(TqsVariant(int64_t(o ? 1 : 0)));
}

void ChildCount(TScript&, TqsCallContext& C)
{
    // The children are loaded before they are counted, so the count does not depend on whether the
    // branch was opened earlier.
    C.SetResult(TqsVariant(int64_t(TqvObjectList::Count(loadedChildrenOf(objectArg(C, 0))))));
}

void ChildItem(TScript&, TqsCallContext& C)
{
    // The index is zero-based, so a script walks from 0 to ChildCount - 1. Outside that range, or
    // without the object, it gets an empty string.
    TqvTreeObjectList* children = loadedChildrenOf(objectArg(C, 0));
    const int64_t i = C.ArgInt(1);
    C.SetResult(TqsVariant(children && i >= 0 && i < children->Count() ? GuidOf(children->GetItem(int(i))) : QString()));
}

void NewItem(TScript&, TqsCallContext& C)
{
    TqvTreeObject* parent = objectArg(C, 0);
    if (!parent) {
        C.SetResult(TqsVariant(QString()));
        return;
    }
    const QString type = C.ArgString(1);
    // The type name picks the class. An unknown name, or one whose class does not descend from
    // TqvTreeObject, falls back to TqvItem, while the type text itself is still handed to New
    // unchanged.
    TqvClass cls = FindClassByType(type);
    if (!cls || !cls->InheritsFrom(TqvTreeObject::StaticClass()))
        cls = TqvItem::StaticClass();
    TqvTreeObject* o =
        TqvTreeObject::New(cls, parent, false, type, Passed(C, 2) ? C.ArgString(2) : QString());
    C.SetResult(TqsVariant(GuidOf(o)));
}

void SelectedItem(TScript&, TqsCallContext& C)
{
    // Both a missing form broadcaster and a selected object outside the tree lead to an empty
    // string.
    IqvFormBroadcaster* forms = qvFormList();
    C.SetResult(TqsVariant(GuidOf(dynamic_cast<TqvTreeObject*>(forms ? forms->SelectedObject() : nullptr))));
}

void SelectedPage(TScript&, TqsCallContext& C)
{
    C.SetResult(TqsVariant(GuidOf(dynamic_cast<TqvTreeObject*>(PointerTools()->ActivePage()))));
}

void IsType(TScript&, TqsCallContext& C)
{
    TqvTreeObject* o = objectArg(C, 0);
    if (!o) {
        C.SetResult(TqsVariant(int64_t(0)));
        return;
    }
    C.SetResult(TqsVariant(o->IsType(C.ArgString(1))));
}

void CopyItem(TScript&, TqsCallContext& C)
{
    TqvTreeObject* source = objectArg(C, 0);
    TqvTreeObject* parent = objectArg(C, 1);
    if (!source || !parent) {
        C.SetResult(TqsVariant(QString()));
        return;
    }
    // The two optional arguments work in opposite directions: passing False as the third leaves
    // subitems out, passing True as the fourth leaves sections out. With both omitted only ccAsNew
    // is set; with False and True all three flags are.
    int options = ccAsNew;
    if (Passed(C, 2) && !C.ArgBool(2))
        options |= ccIgnoreSubitems;
    if (Passed(C, 3) && C.ArgBool(3))
        options |= ccSkipSections;
    C.SetResult(TqsVariant(GuidOf(source->CreateCopy(parent, options))));
}

void MoveItemTo(TScript&, TqsCallContext& C)
{
    TqvTreeObject* o = objectArg(C, 0);
    TqvTreeObject* dest = objectArg(C, 1);
    if (!o || !dest) {
        C.SetResult(TqsVariant(false));
        return;
    }
    // Into the bottom is the default and also the outcome for a word that matches none of the
    // three below, so a misspelt place still moves the object. "above" and "ABOVE" are the same.
    TMoveAction action = maIntoBottom;
    const QString place = Passed(C, 2) ? C.ArgString(2) : QString();
    if (place.compare(QLatin1String("Above"), Qt::CaseInsensitive) == 0)
        action = maAbove;
    else if (place.compare(QLatin1String("Below"), Qt::CaseInsensitive) == 0)
        action = maBelow;
    else if (place.compare(QLatin1String("IntoTop"), Qt::CaseInsensitive) == 0)
        action = maIntoTop;
    // True reports that both objects were found and the move was requested; MoveObject's own
    // outcome is not looked at.
    MoveObject(o, dest, action);
    C.SetResult(TqsVariant(true));
}

void GetSelectionList(TScript& S, TqsCallContext& C)
{
    // The script receives a snapshot of GUIDs, so it can change the selection while walking the
    // list. Selected entries that are not tree objects are left out.
    QStringList guids;
    TqvSelectedList* selected = SelectedObjects();
    for (int i = 0; i < selected->Count(); ++i)
        if (auto* o = dynamic_cast<TqvTreeObject*>(selected->GetItem(i)))
            guids.append(o->GetGUID());
    TqsVariant list = qsNewStringList(C, guids);
    // Only a variant that holds an object has an instance to record in the script's
    // StringListList, hence the type check before O is read.
    if (list.Type == vtObject)
        S.StringListList.append(list.O.Instance);
    C.SetResult(list);
}

// ---- Properties ------------------------------------------------------------------------

void GetPropertyResult(TScript& S, TqsCallContext& C)
{
    // A property that is not found gives an empty variant, which is what ScriptValue also gives
    // for an empty result.
    TqvProperty* p = relativePropertyArg(S, C);
    C.SetResult(p ? ScriptValue(p->GetResultValue()) : TqsVariant());
}

void GetPropertyFormula(TScript& S, TqsCallContext& C)
{
    TqvProperty* p = relativePropertyArg(S, C);
    C.SetResult(TqsVariant(p ? p->GetFormula() : QString()));
}

// Changes the formula of an existing property, or sets the value by name on the object when the
// property is not there. It reports nothing back, so a locked property or an unknown object passes
// silently.
void SetPropertyFormula(TScript& S, TqsCallContext& C)
{
    const QString formula = C.ArgString(2);
    if (TqvProperty* p = relativePropertyArg(S, C)) {
        // A system-locked property keeps its formula and its inheritance, so this test has to
        // precede the three setters.
        if (p->SystemLocked())
            return;
        // The inheritance link and flag are cleared before the formula is set, so the new formula
        // counts as the property's own and not as an inherited one.
        p->SetInheritedFrom(nullptr);
        p->SetIsInherited(false);
        p->SetFormula(formula);
        return;
    }
    const QString path = C.ArgString(0);
    // The object is resolved again because the failed property lookup does not tell whether the
    // object exists. An empty path means the script's owner here, without a fall back to the root.
    TqvTreeObject* o = path.isEmpty() ? OwnerObject(S) : ObjectAt(path);
    if (!o)
        return;
    // The optional fourth argument names the property class; when it is omitted, SetValue gets a
    // null class.
    TqvClass cls = Passed(C, 3) ? FindQvPropertyClass(C.ArgString(3)) : nullptr;
    o->Properties()->SetValue(C.ArgString(1), Value(formula), cls);
}

void GetResultAsString(TScript& S, TqsCallContext& C)
{
    // The third argument is the fallback, or an empty string if omitted. The conversion writes to
    // its own variable, so a failed attempt cannot disturb the fallback; the integer, float and
    // Boolean variants work the same way.
    QString result = Passed(C, 2) ? C.ArgString(2) : QString();
    QString converted;
    if (TqvProperty* p = relativePropertyArg(S, C); p && TryVarAsString(p->GetResultValue(), converted))
        result = converted;
    C.SetResult(TqsVariant(result));
}

void GetResultAsInteger(TScript& S, TqsCallContext& C)
{
    int64_t result = Passed(C, 2) ? C.ArgInt(2) : 0;
    // The property value is converted to 32 bits and then widened, whereas the caller's fallback
    // keeps its full 64 bits.
    int32_t converted = 0;
    if (TqvProperty* p = relativePropertyArg(S, C); p && TryVarAsInteger(p->GetResultValue(), converted))
        result = converted;
    C.SetResult(TqsVariant(result));
}

void GetResultAsFloat(TScript& S, TqsCallContext& C)
{
    double result = Passed(C, 2) ? C.ArgFloat(2) : 0.0;
    double converted = 0;
    if (TqvProperty* p = relativePropertyArg(S, C); p && TryVarAsFloat(p->GetResultValue(), converted))
        result = converted;
    C.SetResult(TqsVariant(result));
}

void GetResultAsBoolean(TScript& S, TqsCallContext& C)
{
    bool result = Passed(C, 2) ? C.ArgBool(2) : false;
    bool converted = false;
    if (TqvProperty* p = relativePropertyArg(S, C); p && TryVarAsBoolean(p->GetResultValue(), converted))
        result = converted;
    C.SetResult(TqsVariant(result));
}

void GetPropertyCount(TScript&, TqsCallContext& C)
{
    // An empty path counts the root's properties. The count is the upper bound for the zero-based
    // index of GetPropertyName.
    TqvTreeObject* o = objectOrRoot(C, 0);
    C.SetResult(TqsVariant(int64_t(o && o->Properties() ? o->Properties()->Count() : 0)));
}

void GetPropertyName(TScript&, TqsCallContext& C)
{
    TqvTreeObject* o = objectOrRoot(C, 0);
    TqvPropertyList* list = o ? o->Properties() : nullptr;
    const int64_t i = C.ArgInt(1);
    C.SetResult(TqsVariant(list && i >= 0 && i < list->Count() ? list->GetItem(int(i))->GetName() : QString()));
}

void GetPropertyAttribute(TScript&, TqsCallContext& C)
{
    QString result;
    if (TqvProperty* p = rootPropertyArg(C)) {
        QStringList lines;
        p->GetAttributes(lines);
        const QString key = C.ArgString(2);
        for (const QString& line : lines) {
            // Only the first "=" separates key and value, so a value may contain more of them:
            // "List=a=b" asked for "list" gives "a=b". Lines without "=" are skipped and the first
            // matching line wins.
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq >= 0 && line.left(eq).compare(key, Qt::CaseInsensitive) == 0) {
                result = line.mid(eq + 1);
                break;
            }
        }
    }
    C.SetResult(TqsVariant(result));
}

void GetPropertyAttributeList(TScript&, TqsCallContext& C)
{
    QStringList lines;
    if (TqvProperty* p = rootPropertyArg(C))
        p->GetAttributes(lines);
    // Each line ends with CR LF, the last one too: "A=1" and "B=2" become "A=1\r\nB=2\r\n". No
    // attributes at all give an empty string and not a lone line break.
    C.SetResult(TqsVariant(lines.isEmpty() ? QString() : lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
}

namespace {
// Throws for text that is no Boolean, so that the setter in the table below is not reached with a
// made-up value; SetPropertyAttribute catches the exception.
bool boolText(const QString& AText)
{
    bool b = false;
    if (!TryStrToBoolText(AText, b))
        throw EqvException(QStringLiteral("'%1' is not a valid boolean value").arg(AText));
    return b;
}

using TAttributeSetter = void (*)(TqvProperty*, const QString&);
// One row of the attribute table: a key and the function that converts the text and stores it. The
// setters are plain function pointers, so the lambdas in the table must not capture anything.
struct TAttributeKey
{
    const char* Key;
    TAttributeSetter Set;
};
// The attributes a script may set, by key (compared without case).
const TAttributeKey cAttributeKeys[] = {
    {"Units", [](TqvProperty* p, const QString& v) { p->SetUnits(v); }},
    {"InputUnits", [](TqvProperty* p, const QString& v) { p->SetInputUnits(v); }},
    {"InheritAction", [](TqvProperty* p, const QString& v) { p->SetInheritAction(InheritActionFromString(v)); }},
    {"CalculateBefore", [](TqvProperty* p, const QString& v) { p->SetCalculateBefore(boolText(v)); }},
    {"Input", [](TqvProperty* p, const QString& v) { p->SetIsInput(boolText(v)); }},
    {"UserLocked", [](TqvProperty* p, const QString& v) { p->SetUserLocked(boolText(v)); }},
    {"UserHidden", [](TqvProperty* p, const QString& v) { p->SetUserHidden(boolText(v)); }},
    {"InputCondition", [](TqvProperty* p, const QString& v) { p->SetInputCondition(v); }},
    {"Group", [](TqvProperty* p, const QString& v) { p->SetGroup(v); }},
    {"PullFrom", [](TqvProperty* p, const QString& v) { p->SetPullFrom(v); }},
    {"Adjust", [](TqvProperty* p, const QString& v) { p->SetAdjust(v); }},
    {"ListType", [](TqvProperty* p, const QString& v) { p->SetListType(ListTypeFromString(v)); }},
    {"SimpleList", [](TqvProperty* p, const QString& v) { p->SetSimpleList(v); }},
    {"List", [](TqvProperty* p, const QString& v) { p->SetList(v); }},
    {"ListResultColumn", [](TqvProperty* p, const QString& v) { p->SetListResultColumn(v); }},
    {"TreeList", [](TqvProperty* p, const QString& v) { p->SetTreeList(v); }},
    {"ListFromProperty", [](TqvProperty* p, const QString& v) { p->SetListFromProperty(boolText(v)); }},
    {"ListShowSearch", [](TqvProperty* p, const QString& v) { p->SetListShowSearch(boolText(v)); }},
    {"ListColumnAutoWidth", [](TqvProperty* p, const QString& v) { p->SetListColumnAutoWidth(boolText(v)); }},
    {"ListVisibleColumnsInDropdown",
     [](TqvProperty* p, const QString& v) { p->SetListVisibleColumnsInDropdown(DecodeCharReturns(v)); }},
    {"ListPropertiesToSet", [](TqvProperty* p, const QString& v) { p->SetListPropertiesToSet(DecodeCharReturns(v)); }},
    {"ListShowOnlyTypes", [](TqvProperty* p, const QString& v) { p->SetListShowOnlyTypes(DecodeCharReturns(v)); }},
    {"ListReturnFullPath", [](TqvProperty* p, const QString& v) { p->SetListReturnFullPath(boolText(v)); }},
    {"ListShow1Level", [](TqvProperty* p, const QString& v) { p->SetListShow1Level(boolText(v)); }},
    {"PluginToExecute", [](TqvProperty* p, const QString& v) { p->SetPluginToExecute(v); }},
    {"PluginToExecuteButtonCaption",
     [](TqvProperty* p, const QString& v) { p->SetPluginToExecuteButtonCaption(v); }},
    {"Expression", [](TqvProperty* p, const QString& v) { p->SetExpression(boolText(v)); }},
};
} // namespace

// Looks the key up in cAttributeKeys and applies the first match. A key that is not in the table
// changes nothing and raises no error, so a new settable attribute needs a row there.
void SetPropertyAttribute(TScript&, TqsCallContext& C)
{
    TqvProperty* p = rootPropertyArg(C);
    if (!p)
        return;
    const QString key = C.ArgString(2);
    const QString value = C.ArgString(3);
    // EndUpdate stands after the catch, so the update is closed for a rejected value as well as
    // for an accepted one.
    p->BeginUpdate();
    try {
        for (const TAttributeKey& k : cAttributeKeys)
            if (key.compare(QLatin1String(k.Key), Qt::CaseInsensitive) == 0) {
                k.Set(p, value);
                break;
            }
    } catch (const EqvException&) {
        // A value the attribute cannot take leaves it as it was.
    }
    p->EndUpdate();
}

void DeleteProperty(TScript& S, TqsCallContext& C)
{
    if (TqvProperty* p = relativePropertyArg(S, C))
        p->Delete();
}

void SetImagePropertyFromFile(TScript&, TqsCallContext& C)
{
    TqvTreeObject* o = objectOrRoot(C, 0);
    // The name must belong to an image property; another kind of property is treated as not found.
    // The result 1 says that the property was there, not that the file could be read.
    auto* p = dynamic_cast<TqvImageProperty*>(o && o->Properties() ? o->Properties()->ByName(C.ArgString(1)) : nullptr);
    if (p)
        p->SetImageFromFile(C.ArgString(2));
    C.SetResult(TqsVariant(int64_t(p ? 1 : 0)));
}

// ---- Points --------------------------------------------------------------------------------

void AddPoint(TScript&, TqsCallContext& C)
{
    TqvDrawObject* d = Passed(C, 0) ? drawObjectArg(C, 0) : nullptr;
    if (!d)
        return;
    TqvPoint* p = d->GetPoints()->New();
    // Coordinates the script leaves out become 0, so a call with only the object adds a point at
    // (0, 0).
    p->SetPoint(TFloatPoint{Passed(C, 1) ? C.ArgFloat(1) : 0.0, Passed(C, 2) ? C.ArgFloat(2) : 0.0});
}

void PointX(TScript&, TqsCallContext& C)
{
    // The answer for a missing point is -1. PointCount gives the range of valid indexes.
    TqvPoint* p = drawPointArg(C);
    C.SetResult(TqsVariant(p ? double(p->Point().X) : -1.0));
}

void PointY(TScript&, TqsCallContext& C)
{
    TqvPoint* p = drawPointArg(C);
    C.SetResult(TqsVariant(p ? double(p->Point().Y) : -1.0));
}

void PointCount(TScript&, TqsCallContext& C)
{
    // The result is set only when a draw object was found; otherwise it is left untouched.
    if (TqvDrawObject* d = Passed(C, 0) ? drawObjectArg(C, 0) : nullptr)
        C.SetResult(TqsVariant(int64_t(d->GetPoints()->Count())));
}

void SetPoint(TScript&, TqsCallContext& C)
{
    // Arguments 0 and 1 select the point inside drawPointArg, so the new coordinates begin at
    // argument 2.
    if (TqvPoint* p = drawPointArg(C))
        p->SetPoint(TFloatPoint{C.ArgFloat(2), C.ArgFloat(3)});
}

void DeletePoint(TScript&, TqsCallContext& C)
{
    TqvDrawObject* d = drawObjectArg(C, 0);
    const int64_t i = C.ArgInt(1);
    // The range check runs on the 64-bit index before it is narrowed, and an index outside the
    // list deletes nothing.
    if (d && i >= 0 && i < d->GetPoints()->Count())
        d->GetPoints()->Delete(int(i));
}

} // namespace ScriptFunctions
