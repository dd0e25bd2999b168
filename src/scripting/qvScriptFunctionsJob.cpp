// The dialog, update, script, takeoff and job functions of scripts.
#include "scripting/qvScriptFunctions.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvWindows.h"
#include "model/qvChangeGroups.h"
#include "model/qvProperties.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "model/qvTypes.h"
#include "model/qvValue.h"
#include "pages/qvArea.h"
#include "pages/qvDrawList.h"
#include "pages/qvDrawObjects.h"
#include "pages/qvPage.h"
#include "pages/qvSections.h"
#include "pages/qvSegment.h"
#include "pages/qvSegmentTrim.h"
#include "pages/qvTakeoffItems.h"
#include "platform/scripter/qsErrors.h"
#include "scripting/qvScript.h"
#include "storage/qvADOList.h"
#include "storage/qvDataSet.h"
#include "storage/qvRoot.h"

namespace ScriptFunctions {

// ---- Dialogs and updates ------------------------------------------------------------

void MessageDlg(TScript&, TqsCallContext& C)
{
    // Button n (0 Yes .. 10 Help, up to 15 accepted) is the service's bit 1 << n.
    int buttons = 0;
    // Arguments from index 2 on are button numbers, and each sets one bit, so passing 0 and 2
    // gives 1 | 4 = 5. Numbers outside 0 to 15 are dropped rather than reported, and with no
    // button arguments the mask stays 0.
    for (int i = 2; i < C.ArgCount(); ++i) {
        const int64_t n = C.ArgInt(i);
        if (n >= 0 && n <= 15)
            buttons |= 1 << n;
    }
    C.SetResult(TqsVariant(int64_t(DialogService()->MessageDlg(C.ArgString(0), TMsgDlgType(C.ArgInt(1)), buttons))));
}

// Reads no argument and sets no result, so a script function bound to it can be called with
// nothing happening.
void NoEffect(TScript&, TqsCallContext&) {}

// The layout functions use this same pair on the script, so an update begun here may still be open
// when one of them begins its own.
void BeginUpdate(TScript& S, TqsCallContext&) { S.BeginDisplayUpdate(); }
void EndUpdate(TScript& S, TqsCallContext&) { S.EndDisplayUpdate(); }

// The leading :: is needed: inside this namespace the plain name finds the handler itself, not the
// model routine.
void NewChangeGroup(TScript&, TqsCallContext& C) { ::NewChangeGroup(C.ArgString(0)); }
void PostChanges(TScript&, TqsCallContext&) { ::PostChanges(); }

// ---- Scripts ------------------------------------------------------------------------------

namespace {
// One count for all scripts, so a chain that passes through several different properties is
// limited just like one that calls itself.
int gExecuteScriptDepth = 0;
}

void ExecuteScript(TScript& S, TqsCallContext& C)
{
    const QString path = C.ArgString(0);
    // The path is looked up from the object that owns the running script, and from the root only
    // when the script has no owner.
    TqvTreeObject* from = OwnerObject(S);
    if (!from)
        from = Root();
    TqvProperty* p = from ? from->FindProperty(path) : nullptr;
    // An unknown property is no error for the script: the call returns an empty string. This comes
    // before the depth test, so a bad path never raises the nesting error.
    if (!p) {
        C.SetResult(TqsVariant(QString()));
        return;
    }
    // A property that runs itself would otherwise recurse until the stack
    // overflows.
    if (gExecuteScriptDepth >= cMaxExecuteScriptDepth)
        throw EqsError(QStringLiteral("ExecuteScript nested more than %1 levels deep: %2")
                           .arg(cMaxExecuteScriptDepth)
                           .arg(path));
    // Everything after the path is handed on as text, in call order; the called script gets no
    // typed values.
    QStringList params;
    for (int i = 1; i < C.ArgCount(); ++i)
        params.append(C.ArgString(i));
    // The destructor lowers the count also when the called script throws; otherwise each failed
    // call would use up a level for good. The test above runs before the increment, so with a
    // limit of 64 the calls made at counts 0 to 63 run and the next nested one throws.
    struct TDepth
    {
        TDepth() { ++gExecuteScriptDepth; }
        ~TDepth() { --gExecuteScriptDepth; }
    } depth;
    Value result;
    p->ExecuteScript(params, result);
    C.SetResult(ScriptValue(result));
}

void HitTest(TScript&, TqsCallContext& C)
{
    // A drawn object is tested directly, while a takeoff item counts as hit when one of its
    // sections is. An unknown path or another kind of object gives 0.
    TqvTreeObject* o = ObjectAt(C.ArgString(0));
    const TFloatPoint pt{C.ArgFloat(1), C.ArgFloat(2)};
    bool hit = false;
    if (auto* d = dynamic_cast<TqvDrawObject*>(o))
        hit = d->HitTest(pt, 1);
    else if (auto* item = dynamic_cast<TqvTakeoffItem*>(o)) {
        // The list is this function's to free, hence the unique_ptr. The loop stops at the first
        // section hit.
        std::unique_ptr<TqvSimpleObjectList> sections(item->GetAllSections());
        for (int i = 0; i < sections->Count() && !hit; ++i)
            if (auto* s = dynamic_cast<TqvDrawObject*>(sections->GetItem(i)))
                hit = s->HitTest(pt, 1);
    }
    C.SetResult(TqsVariant(int64_t(hit ? 1 : 0)));
}

// ---- Takeoff -----------------------------------------------------------------------------

void TrimToArea(TScript&, TqsCallContext& C)
{
    TqvTreeObject* area = ObjectAt(C.ArgString(0));
    TqvTreeObject* segmentObject = ObjectAt(C.ArgString(1));
    // A segment section names its segment item.
    if (auto* section = dynamic_cast<TqvSection*>(segmentObject))
        segmentObject = section->ParentTakeoffItem();
    // The cast also catches a path that found nothing and a section whose parent is not a segment;
    // the call then ends without an error.
    auto* segment = dynamic_cast<TqvSegment*>(segmentObject);
    if (!segment)
        return;
    // The area may be given as one section or as the whole item, and each has its own trim
    // routine. Anything else leaves the segment as it is.
    if (auto* areaSection = dynamic_cast<TqvAreaSection*>(area))
        TrimSegmentToAreaSection(areaSection, segment);
    else if (auto* areaItem = dynamic_cast<TqvArea*>(area))
        TrimSegmentToArea(areaItem, segment);
}

namespace {
// Makes a new section inside one update of the parent's child list, then
// focuses it on its page.
template <class TMake>
QString newFocusedSection(TqvTreeObject* AParent, TMake AMake)
{
    TqvSection* section = nullptr;
    TqvObjectList* children = AParent->Items();
    if (children)
        children->BeginUpdate();
    // BeginUpdate and EndUpdate must stay paired, so a failing AMake ends the update before the
    // exception goes on to the script.
    try {
        section = AMake();
    } catch (...) {
        if (children)
            children->EndUpdate();
        throw;
    }
    if (children)
        children->EndUpdate();
    // Focus comes after the update has ended, and only for a section that sits on a page with a
    // draw list.
    if (section && section->GetPage())
        if (TqvDrawObjectList* list = section->GetPage()->GetDrawList())
            list->SetFocusedObject(section);
    // When AMake gave no section this is an empty string, the same answer the callers give for a
    // path of the wrong kind.
    return GuidOf(section);
}
} // namespace

void NewSection(TScript&, TqsCallContext& C)
{
    auto* item = dynamic_cast<TqvTakeoffItem*>(ObjectAt(C.ArgString(0)));
    auto* page = dynamic_cast<TqvPage*>(PointerTools()->ActivePage());
    if (!item) {
        C.SetResult(TqsVariant(QString()));
        return;
    }
    // The name is optional; without it the item receives an empty one.
    const QString name = Passed(C, 1) ? C.ArgString(1) : QString();
    C.SetResult(TqsVariant(newFocusedSection(item, [&] { return item->NewSection(page, name, false); })));
}

void NewSubtractSection(TScript&, TqsCallContext& C)
{
    auto* area = dynamic_cast<TqvAreaSection*>(ObjectAt(C.ArgString(0)));
    if (!area) {
        C.SetResult(TqsVariant(QString()));
        return;
    }
    // Here the parent is the area section itself, so it is its own child list that is held in
    // update while the new section is made.
    C.SetResult(TqsVariant(newFocusedSection(area, [&]() -> TqvSection* { return area->NewSubtractSection(); })));
}

void ShowLabel(TScript&, TqsCallContext& C)
{
    if (auto* section = dynamic_cast<TqvSection*>(ObjectAt(C.ArgString(0))))
        section->SetLabelsVisible(C.ArgBool(1));
}

void SetRecordMode(TScript&, TqsCallContext& C)
{
    TqvSettings* settings = Settings();
    if (!settings)
        return;
    // Only "box", in upper or lower case, selects box mode; any other text, an empty one included,
    // means point to point.
    const Value mode(int32_t(C.ArgString(0).compare(QLatin1String("box"), Qt::CaseInsensitive) == 0 ? qvrmBox
                                                                                                  : qvrmPointToPoint));
    settings->SetSetting(QStringLiteral("RecordMode"), mode);
    // The recording tool keeps the mode per class of recorded object and
    // falls back to the class's default where the mode is not allowed.
    QList<TqvClass> classes;
    // Each class gets its own key, "RecordMode", a space and the class name, beside the general
    // key written above. Writing only the general one would leave earlier per-class values
    // standing.
    GetQvClassesOfType(TqvDrawObject::StaticClass(), classes);
    for (TqvClass c : classes)
        settings->SetSetting(QStringLiteral("RecordMode ") + QLatin1String(c->ClassName), mode);
}

void CurrentViewPort(TScript&, TqsCallContext& C)
{
    // The page keeps the area the plan view showed when it last painted.
    auto* page = dynamic_cast<TqvPage*>(PointerTools()->ActivePage());
    // Without an active page neither the four by-reference arguments nor the result are set.
    if (!page)
        return;
    const TFloatRect r = page->ZoomRect();
    C.SetArg(0, TqsVariant(r.Left));
    C.SetArg(1, TqsVariant(r.Top));
    C.SetArg(2, TqsVariant(r.Right));
    C.SetArg(3, TqsVariant(r.Bottom));
    C.SetResult(TqsVariant(int64_t(1)));
}

namespace {
// The kind decides two things in runLayout: the Draw forms take the longer argument list, and the
// TwoWay forms call the two-way routines.
enum TLayoutKind { lkGetOneWay, lkGetTwoWay, lkDrawOneWay, lkDrawTwoWay };

// The four layout functions: argument count checked here (the registration
// lets short calls through so that they are logged), the change group
// posted also when the routine fails, the display update ended always.
void runLayout(TScript& S, TqsCallContext& C, TLayoutKind AKind, const char* AName)
{
    const QString segmentPath = C.ArgString(0).trimmed();
    // Set first, so that each early return below reports 0; only a layout that ran to its end
    // replaces it with 1.
    C.SetResult(TqsVariant(int64_t(0)));
    if (segmentPath.isEmpty())
        return;
    // Ended on every way out, also when the script had begun an update of
    // its own before the call.
    S.BeginDisplayUpdate();
    struct TEnd
    {
        TScript& Script;
        ~TEnd() { Script.EndDisplayUpdate(); }
    } end{S};
    const bool drawForm = AKind == lkDrawOneWay || AKind == lkDrawTwoWay;
    // Both forms start with the segment path and end with first, last, spacing and the area path.
    // Between them the Get form has span and run (1 + 2 + 4 = 7) and the Draw form eight numbers
    // (1 + 8 + 4 = 13).
    const int expected = drawForm ? 13 : 7;
    const QString name = QLatin1String(AName);
    if (C.ArgCount() != expected) {
        AddToActionLog(QStringLiteral("Invalid argument list passed: ") + name);
        return;
    }
    auto* segment = dynamic_cast<TqvSegment*>(ObjectAt(segmentPath));
    // The area path is the last argument, index 6 or 12. An empty path, or one that names no area
    // section, passes a null area on to the layout.
    const QString areaPath = C.ArgString(expected - 1).trimmed();
    auto* area = areaPath.isEmpty() ? nullptr : dynamic_cast<TqvAreaSection*>(ObjectAt(areaPath));
    if (!segment)
        return;
    AddToActionLog(QStringLiteral("Joist Script Function Executed: ") + name);
    const bool twoWay = AKind == lkGetTwoWay || AKind == lkDrawTwoWay;
    ::NewChangeGroup(twoWay ? QStringLiteral("Two Way Layout") : QStringLiteral("One Way Layout"));
    // The arguments are read inside the try as well, so a failure while converting one still posts
    // the change group opened above.
    try {
        if (!drawForm) {
            const QString span = C.ArgString(1), run = C.ArgString(2);
            const bool first = C.ArgBool(3), last = C.ArgBool(4);
            const double spacing = C.ArgFloat(5);
            if (twoWay)
                segment->GetTwoWayLayout(span, run, first, last, spacing, area);
            else
                segment->GetOneWayLayout(span, run, first, last, spacing, area);
        } else {
            // Arguments 1 to 8 in call order; 9 to 11 follow as first, last and spacing.
            double v[8];
            for (int i = 0; i < 8; ++i)
                v[i] = C.ArgFloat(1 + i);
            const bool first = C.ArgBool(9), last = C.ArgBool(10);
            const double spacing = C.ArgFloat(11);
            if (twoWay)
                segment->DrawTwoWayLayout(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], first, last, spacing, area);
            else
                segment->DrawOneWayLayout(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], first, last, spacing, area);
        }
    } catch (...) {
        ::PostChanges();
        // Rethrown so that the script sees the error; the guard above ends the display update as
        // the stack unwinds.
        throw;
    }
    ::PostChanges();
    C.SetResult(TqsVariant(int64_t(1)));
}
} // namespace

// The name given here is the text that appears in the action log.
void GetOneWayLayout(TScript& S, TqsCallContext& C) { runLayout(S, C, lkGetOneWay, "GetOneWayLayout"); }
void GetTwoWayLayout(TScript& S, TqsCallContext& C) { runLayout(S, C, lkGetTwoWay, "GetTwoWayLayout"); }
void DrawOneWayLayout(TScript& S, TqsCallContext& C) { runLayout(S, C, lkDrawOneWay, "DrawOneWayLayout"); }
void DrawTwoWayLayout(TScript& S, TqsCallContext& C) { runLayout(S, C, lkDrawTwoWay, "DrawTwoWayLayout"); }

// ---- Job, lists and the action log ---------------------------------------------------------

void ListData(TScript&, TqsCallContext& C)
{
    auto* list = dynamic_cast<TqvList*>(ObjectAt(C.ArgString(0)));
    // The unique_ptr frees the data set if opening it throws. An object that is not a list and a
    // list that yields no data set both give 0.
    std::unique_ptr<TqvDataSet> ds(list ? list->MakeDataSet() : nullptr);
    if (!ds) {
        C.SetResult(TqsVariant(int64_t(0)));
        return;
    }
    if (!ds->Active())
        ds->Open();
    // After release this function no longer frees the data set; the script object made here
    // carries it on.
    C.SetResult(C.MakeObject(ds.release(), C.Engine().FindClass(QStringLiteral("TDataSet"))));
}

void GetActionLog(TScript&, TqsCallContext& C)
{
    C.SetResult(TqsVariant(GetActionLogText()));
}

namespace {
void sumBelow(TqvTreeObject* AObject, const QString& AProperty, const QString& AType, double& ATotal)
{
    // Children are loaded on demand, so the total also covers branches that were not loaded
    // before. This makes a first call on a large job slower and leaves those branches loaded.
    if (!AObject->GetChildListLoaded())
        AObject->LoadChildren();
    TqvTreeObjectList* children = AObject->Items();
    for (int i = 0; i < TqvObjectList::Count(children); ++i) {
        TqvTreeObject* child = children->GetItem(i);
        if (child->IsType(AType)) {
            TqvProperty* p = child->Properties() ? child->Properties()->ByName(AProperty) : nullptr;
            double v = 0;
            // A missing property or a result that is no number adds nothing and does not stop the
            // sum.
            if (p && TryVarAsFloat(p->GetResultValue(), v))
                ATotal += v;
        }
        // Descends whether or not the child matched, so a match inside another match counts too: a
        // child with 10 holding a matching child with 5 adds 15. The starting object itself is not
        // counted.
        sumBelow(child, AProperty, AType, ATotal);
    }
}
} // namespace

void GetJobTotal(TScript&, TqsCallContext& C)
{
    double total = 0;
    // With fewer than two arguments, or no takeoff in the tree, the total stays 0.
    TqvTreeObject* takeoff = C.ArgCount() >= 2 ? ObjectAt(QStringLiteral("\\Job\\Takeoff")) : nullptr;
    if (takeoff)
        sumBelow(takeoff, C.ArgString(0), C.ArgString(1), total);
    C.SetResult(TqsVariant(total));
}

void ReApplyAllOfType(TScript&, TqsCallContext& C)
{
    TqvTreeObject* type = Root() ? Root()->FindType(C.ArgString(0), false) : nullptr;
    if (!type)
        return;
    PushCursor(crHourGlass);
    // The cursor and the lock are both undone on the normal and the failing way out, in reverse
    // order; a new exit from this stretch must do the same.
    LockApplyType(true);
    try {
        TqvSimpleTreeObjectList* heirs = type->GetInheritFromMe();
        // Applying a type can change this list, so it is walked from the end and the index tested
        // again each time. If five heirs shrink to three after index 4, index 3 is skipped and 2
        // comes next.
        for (int i = TqvSimpleObjectList::Count(heirs) - 1; i >= 0; --i)
            if (i < heirs->Count())
                heirs->GetItem(i)->ApplyType(true);
    } catch (...) {
        LockApplyType(false);
        PopCursor();
        throw;
    }
    LockApplyType(false);
    PopCursor();
}

} // namespace ScriptFunctions
