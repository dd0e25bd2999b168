/*
 * Fills and runs the plan view's popup menu and answers the view's keys. Prepare shows, hides and
 * checks items by the object under the pointer, the current tool and the selection; Trigger
 * carries out the chosen one. ProcessKeyDown reaches several of the same commands by key and
 * passes false so that they do not log a menu click. Commands that change objects open a change
 * group with NewChangeGroup, and small scope objects or catch blocks see to it that PostChanges
 * follows an exception too. One number, TItem, indexes both cItems and FItems, so the table must
 * keep the order of the enumeration.
 */
#include "workspace/qvPlanViewMenu.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvLocalize.h"
#include "model/gui/qvScriptPropertyMenus.h"
#include "model/qvChangeGroups.h"
#include "model/qvCopyMove.h"
#include "model/qvProperties.h"
#include "model/qvScriptProperty.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "pages/qvArea.h"
#include "pages/qvCount.h"
#include "pages/qvDrawList.h"
#include "pages/qvLinear.h"
#include "pages/qvNote.h"
#include "pages/qvPage.h"
#include "pages/qvPageLegend.h"
#include "pages/qvSections.h"
#include "pages/qvSegment.h"
#include "pages/qvTakeoffItems.h"
#include "pages/qvTypedLine.h"
#include "platform/qvKeys.h"
#include "shell/forms/qvForm.h"
#include "storage/qvObjectClipboard.h"
#include "workspace/ImageForm.h"
#include "workspace/gui/AddLineForm.h"
#include "workspace/sidebars/SummaryForm.h"
#include "workspace/gui/ArcPropertiesForm.h"
#include "model/qvObjectGuard.h"
#include "workspace/gui/ConfirmCopySectionForm.h"
#include "workspace/gui/ContinueWithForm.h"
#include "workspace/gui/DeleteItemsForm.h"
#include "workspace/gui/HyperlinkForm.h"
#include "workspace/gui/SendDataPanel.h"
#include "workspace/qvPlanView.h"
#include "workspace/tools/qvActiveView.h"
#include "workspace/tools/qvMaNone.h"
#include "workspace/tools/qvMouseActionStack.h"
#include "workspace/tools/qvRecordTool.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QHash>
#include <QMenu>
#include <cfloat>
#include <climits>
#include <memory>

namespace {
// One menu entry. Name becomes the action's object name, and a Name of "-" makes a separator.
// Caption is the built-in text, used as the fallback for the text with number Id; an Id below 0
// means that Localize leaves the entry alone. Check makes the action checkable.
struct TItemDef
{
    const char* Name;
    const char* Caption;
    int Id;
    bool Check;
};
// In menu order; then the two "Order" sub-items and the four "Send Data" ones.
const TItemDef cItems[TqvPlanViewMenu::miItemCount] = {
    {"NewTab", "New Tab", 78, false},
    {"Properties", "Properties", 11015, false},
    {"Hide", "Hide", 11013, false},
    {"Move", "Move", 11018, false},
    {"Closed", "Closed", 79, true},
    {"Locked", "Locked", 11017, false},
    {"ShowLabel", "Show Label", 11026, true},
    {"ShowLegend", "Show Legend", 11027, true},
    {"-", "-", -1, false},
    {"AddMorePoints", "Add More Points", 11007, false},
    {"NewSection", "New Section", 11019, false},
    {"SubtractFromSection", "Subtract From Section", 11020, false},
    {"ContinueAutocounting", "Continue Autocounting", -1, false},
    {"-", "-", -1, false},
    {"Copy", "Copy", 11009, false},
    {"Paste", "Paste", 11022, false},
    {"-", "-", -1, false},
    {"DeletePoint", "Delete Point", 11011, false},
    {"Delete", "Delete", 11010, false},
    {"Break", "Break", 11005, false},
    {"-", "-", -1, false},
    {"AddPoint", "Add Point", 11001, false},
    {"AddArcPoint", "Add Arc Point", -1, false},
    {"-", "-", -1, false},
    {"Stop", "Stop", 11028, false},
    {"Order", "Order", 11021, false},
    {"ArcPoint", "Arc Point", 11003, true},
    {"ArcProperties", "Arc Properties", 11004, false},
    {"EditHyperlink", "Edit Hyperlink...", 11014, false},
    {"SendData", "Send Data", 11024, false},
    {"GoToItemInEstimating", "Go To Item in Estimating", 11030, false},
    {"GoToItemInTakeoffSummary", "Go To Item in Takeoff Summary", 11031, false},
    {"ContinueWith", "Continue With", -1, false},
    {"-", "-", -1, false},
    {"Undo", "Undo", 11029, false},
    {"Redo", "Redo", 11023, false},
    {"-", "-", -1, false},
    {"BringToFront", "Bring To Front", 11006, false},
    {"SendToBack", "Send to Back", 11025, false},
    {"SendDataArea", "Area", 82, false},
    {"SendDataLinear", "Linear", 83, false},
    {"SendDataCount", "Count", 84, false},
    {"SendDataQty", "Qty", 85, false},
};

constexpr int cLockImage = 89;
constexpr int cUnlockImage = 90;

// Leads from a view to its menu for PlanViewMenuOf. The constructor adds the entry and the
// destructor removes it, so no entry outlives its menu. The local static is built at first use,
// which avoids any dependence on the start order of other globals.
QHash<TImageForm*, TqvPlanViewMenu*>& Menus()
{
    static QHash<TImageForm*, TqvPlanViewMenu*> menus;
    return menus;
}

void Log(const char* AText) { AddToActionLog(QString::fromLatin1(AText)); }

bool Setting(const QString& AName, bool ADefault)
{
    TqvSettings* s = Settings();
    return s ? s->GetSettingAsBoolean(AName, ADefault) : ADefault;
}

// Whether a hot-key setting (or its second form) holds the shortcut.
bool HotKeyIs(const QString& AName, int AShortCut)
{
    TqvSettings* s = Settings();
    if (!s || AShortCut == 0)
        return false;
    // A command can have two keys: for "RecordHotkey" the settings "RecordHotkey" and
    // "RecordHotkey2" are both compared. A stored 0 matches nothing.
    for (const QString& name : {AName, AName + QLatin1Char('2')}) {
        const int v = s->GetSettingAsInteger(name, 0);
        if (v != 0 && v == AShortCut)
            return true;
    }
    return false;
}

void CancelTool()
{
    if (TMouseAction* tool = CurrentMouseAction()) {
        // Alive for the length of the call into the tool, as around TmaRecord::Start and the
        // record tool's NewSection below.
        TqvToolDispatch dispatch;
        tool->Cancel();
    }
}

// A scope object, so that the hourglass also goes away on an early return or an exception.
class TBusyCursor
{
public:
    TBusyCursor() { PushCursor(crHourGlass); }
    ~TBusyCursor() { PopCursor(); }
};

// The broadcaster's update with its messages locked, for the length of a
// command, also when it raises.
class TFormsLocked
{
public:
    // With ALock false just the update is opened and messages still pass. The form list is fetched
    // once, so the calls that close the pair reach the same object as those that opened it;
    // without a form list the class does nothing.
    explicit TFormsLocked(bool ALock = true) : FForms(qvFormList()), FLock(ALock)
    {
        if (FForms) {
            FForms->BeginUpdate();
            if (FLock)
                FForms->LockMessages(true);
        }
    }
    void Unlock()
    {
        // FLock is cleared so that the destructor does not unlock a second time. A command may
        // thus let messages through early while its update is still open.
        if (FForms && FLock) {
            FForms->LockMessages(false);
            FLock = false;
        }
    }
    ~TFormsLocked()
    {
        Unlock();
        if (FForms)
            FForms->EndUpdate();
    }

private:
    IqvFormBroadcaster* FForms;
    bool FLock;
};

// Keeps a list monitored for the length of a scope, so that objects deleted meanwhile do not stay
// in it. Declare it after the list: locals are destroyed in reverse order, and the monitoring has
// to end while the list still exists.
class TMonitored
{
public:
    explicit TMonitored(TqvSimpleObjectList* AList) : FList(AList) { BeginMonitorList(AList); }
    ~TMonitored() { EndMonitorList(FList); }

private:
    TqvSimpleObjectList* FList;
};

void RefreshForms()
{
    if (IqvFormBroadcaster* forms = qvFormList())
        forms->RefreshForms();
}
}

// Null for a view that has no menu.
TqvPlanViewMenu* PlanViewMenuOf(TImageForm* AView) { return Menus().value(AView); }

// The view is the QObject parent and so deletes this object and the menus along with itself.
TqvPlanViewMenu::TqvPlanViewMenu(TImageForm* AView) : QObject(AView), FView(AView)
{
    FMenu = new QMenu(AView);
    FMenu->setObjectName(QStringLiteral("PopupMenu3"));
    // Qt folds neighbouring separators and hides those at the ends, which lets Prepare leave the
    // separators visible whatever is hidden between them.
    FMenu->setSeparatorsCollapsible(true);
    FOrderMenu = new QMenu(FMenu);
    FSendDataMenu = new QMenu(FMenu);
    FSendDataMenu->setObjectName(QStringLiteral("SendDataMenu"));
    // The Send Data captions are values of properties, so they are read when the submenu opens and
    // not at each opening of the main menu.
    connect(FSendDataMenu, &QMenu::aboutToShow, this, [this] { PrepareSendData(); });
    for (int i = 0; i < miItemCount; ++i) {
        const TItemDef& d = cItems[i];
        QAction* a = nullptr;
        // Entries are sorted into menus by their number. The range test for Send Data needs its
        // four items to stay next to each other in TItem.
        if (i == miBringToFront || i == miSendToBack) {
            a = FOrderMenu->addAction(QString::fromLatin1(d.Caption));
        } else if (i >= miSendArea && i <= miSendQty) {
            a = FSendDataMenu->addAction(QString::fromLatin1(d.Caption));
        } else if (QLatin1String(d.Name) == QLatin1String("-")) {
            a = FMenu->addSeparator();
        } else if (i == miOrder) {
            a = FMenu->addMenu(FOrderMenu);
            a->setText(QString::fromLatin1(d.Caption));
        } else if (i == miSendData) {
            a = FMenu->addMenu(FSendDataMenu);
            a->setText(QString::fromLatin1(d.Caption));
        } else {
            a = FMenu->addAction(QString::fromLatin1(d.Caption));
        }
        a->setObjectName(QString::fromLatin1(d.Name));
        a->setCheckable(d.Check);
        FItems[i] = a;
        // The two submenu entries have no command of their own, and Undo is handed to
        // SetupUndoButton in Prepare; Trigger has no case for them. The lambda takes i by value,
        // so that each action reports its own number.
        if (!a->isSeparator() && i != miOrder && i != miSendData && i != miUndo)
            connect(a, &QAction::triggered, this, [this, i] { Trigger(TItem(i)); });
    }
    FItems[miRedo]->setVisible(false);
    connect(FView, &TImageForm::PopupMenuRequested, this,
            [this](const QPoint& AAt, TqvObject* AHit) { Popup(AAt, AHit); });
    Menus().insert(AView, this);
    Localize();
}

// Runs, as a child object, while the view itself is being destroyed; FView serves here as a key
// and must not be called.
TqvPlanViewMenu::~TqvPlanViewMenu() { Menus().remove(FView); }

void TqvPlanViewMenu::Localize()
{
    for (int i = 0; i < miItemCount; ++i) {
        const TItemDef& d = cItems[i];
        // Entries without a text number keep the caption from the constructor. The text of Locked
        // set here is replaced by Prepare, which chooses between Lock and Unlock.
        if (d.Id >= 0)
            FItems[i]->setText(rs(d.Id, QString::fromLatin1(d.Caption)));
    }
}

TqvPage* TqvPlanViewMenu::Page() const { return FView->Page(); }

void TqvPlanViewMenu::Popup(const QPoint& AGlobalPos, TqvObject* ATag)
{
    // The tag must be set before Prepare, which decides by it. QMenu::popup returns at once, and
    // Trigger reads the same tag later, when an item is chosen.
    SetTagObject(ATag);
    Prepare();
    FMenu->popup(AGlobalPos);
}

void TqvPlanViewMenu::PrepareSendData()
{
    TqvPage* page = Page();
    TqvTreeObject* focused = page ? TqvDrawObjectList::GetFocusedObject(page->GetDrawList()) : nullptr;
    // The values come from the takeoff item that ItemOf finds for the focused object, not from the
    // object itself. Without one the captions are emptied, so that no values of an earlier item
    // remain.
    focused = TqvTakeoffItem::ItemOf(focused);
    const std::pair<TItem, const char*> captions[] = {
        {miSendArea, "AREA"}, {miSendLinear, "LINEARTOTAL"}, {miSendCount, "POINTCOUNT"}, {miSendQty, "QTY"}};
    for (const auto& [item, flat] : captions) {
        if (!focused) {
            FItems[item]->setText(QString());
            continue;
        }
        // A property whose reading raises leaves its caption as it was.
        try {
            FItems[item]->setText(focused->Properties()->GetValueStringFlat(QLatin1String(flat), QString()));
        } catch (...) {
        }
    }
}

// Sets up the menu for the tag object just before it opens. While points are being recorded, the
// fixed items shrink to Stop and New Section; otherwise each item is judged by the tag, the edge
// under the last mouse press and the selection. Script items and plugin items are added at the end
// in both cases.
void TqvPlanViewMenu::Prepare()
{
    TqvObject* t = TagObject();
    TMouseAction* tool = CurrentMouseAction();
    if (dynamic_cast<TmaRecord*>(tool)) {
        for (QAction* a : FItems)
            a->setVisible(false);
        FItems[miStop]->setVisible(true);
        FItems[miNewSection]->setVisible(true);
        for (int i = 0; i < miItemCount; ++i)
            if (FItems[i]->isSeparator())
                FItems[i]->setVisible(true);
    } else {
        TqvPage* page = Page();
        TqvDrawObjectList* list = TqvPage::GetDrawList(page);
        TEdgeHitTest edge;
        // The edge is looked for where the mouse button went down, not where the pointer is now.
        // AddPointOnEdge repeats the test with the same position when the item is chosen, because
        // the result is not kept.
        if (list && tool)
            list->EdgeHitTest(tool->MouseDownPos(), edge, FView->ZoomScale());
        const bool e = edge.Hit;
        auto* point = dynamic_cast<TqvPoint*>(t);
        TqvDrawObject* pointOwner = point ? point->DrawObject() : nullptr;
        auto* draw = AsDrawObject(t);
        auto* tree = dynamic_cast<TqvTreeObject*>(t);
        TqvSection* section = AsSection(t);
        auto show = [this](TItem AItem, bool AVisible) { FItems[AItem]->setVisible(AVisible); };
        for (int i = 0; i < miItemCount; ++i)
            if (FItems[i]->isSeparator())
                FItems[i]->setVisible(true);
        SetupUndoButton(FItems[miUndo]);
        show(miUndo, true);
        show(miRedo, false);
        // A point under the pointer goes before the edge it lies on, so adding is offered beside
        // the points. Segment sections are left out, as they are for Delete Point.
        const bool edgeAdd = !point && e && !dynamic_cast<TqvSegmentSection*>(edge.DrawObject);
        show(miAddPoint, edgeAdd);
        show(miAddArcPoint, edgeAdd);
        // A point stands for the section that owns it; Trigger swaps the point for that section in
        // the same way.
        show(miProperties, tree || (point && AsSection(pointOwner)));
        show(miHide, section || dynamic_cast<TqvNote*>(t) || dynamic_cast<TqvPageLegend*>(t));
        show(miMove, draw);
        show(miOrder, draw);
        show(miEditHyperlink, draw);
        for (TItem i : {miAddMorePoints, miNewSection, miShowLabel, miSendData, miGoToEstimating, miGoToSummary})
            show(i, section);
        if (section)
            FItems[miShowLabel]->setChecked(section->GetLabelsVisible());
        show(miSubtractFromSection, dynamic_cast<TqvAreaSection*>(t));
        show(miDeletePoint, point && !dynamic_cast<TqvSegmentSection*>(pointOwner)
                                && !(pointOwner && pointOwner->GetBoxMode() != bmNone));
        auto* linear = dynamic_cast<TqvLinearSection*>(t);
        show(miClosed, linear);
        if (linear)
            FItems[miClosed]->setChecked(linear->GetClosed());
        bool autocount = false;
        // pointOwner is null when the tag is no point. A dynamic_cast of null gives null, so no
        // separate check is needed.
        if (auto* count = dynamic_cast<TqvCountSection*>(pointOwner))
            if (TqvTakeoffItem* item = count->ParentTakeoffItem())
                autocount = item->Properties()->ByName(QStringLiteral("ZuriZezir sample"))
                            && !AutoCount()->WizardExists();
        show(miContinueAutocounting, autocount);
        show(miBreak, point && dynamic_cast<TqvLinearSection*>(pointOwner));
        show(miDelete, list && list->SelectedCount() > 0);
        const bool arcs = point && pointOwner && pointOwner->GetRecordOptions().AllowArcs;
        show(miArcPoint, arcs);
        if (point)
            FItems[miArcPoint]->setChecked(point->PointType() == ptArc);
        show(miArcProperties, point && point->PointType() == ptArc);
        show(miStop, false);
        show(miLocked, draw || point);
        const bool locked = list && list->GetSelectedLocked();
        // The caption and the picture tell what a click will do, not the present state: a locked
        // selection offers Unlock.
        FItems[miLocked]->setText(locked ? rs(11016, QStringLiteral("Unlock")) : rs(11017, QStringLiteral("Lock")));
        FItems[miLocked]->setIcon(QIcon(QPixmap::fromImage(ToolBarImage(locked ? cUnlockImage : cLockImage))));
        // Meant for an empty spot of the page: no object, no edge and nothing selected. New Tab
        // below asks just for no object.
        show(miShowLegend, !t && !e && !(list && list->SelectedCount() > 0));
        show(miCopy, t != nullptr);
        show(miPaste, true);
        show(miContinueWith, true);
        show(miNewTab, !t);
    }
    TqvPage* page = Page();
    FItems[miShowLegend]->setChecked(page && page->GetLegendVisible());
    // Script methods of the tag object, fresh at each opening.
    for (QAction* a : FMenu->actions())
        if (dynamic_cast<TqvScriptMenuItem*>(a)) {
            // actions() returned a copy of the list, so taking an action out does not disturb the
            // loop. deleteLater puts the deletion off to the event loop, since the action may
            // still be in the middle of its own signal.
            FMenu->removeAction(a);
            a->deleteLater();
        }
    if (auto* tree = dynamic_cast<TqvTreeObject*>(t)) {
        TqvPropertyList* props = tree->Properties();
        for (int i = 0; i < props->Count(); ++i)
            if (auto* script = dynamic_cast<TqvScriptProperty*>(props->GetItem(i)))
                if (script->ScriptType() == sptMethod)
                    CreateMenuItem(script, FMenu);
    }
    PlanViewCommands()->SetupPluginMenuItems(FMenu);
}

// Carries out the item chosen in the menu. Tag, page and list are fetched afresh, because the menu
// stays open for any length of time after Prepare. Each of them may be null, so the cases test
// what they use.
void TqvPlanViewMenu::Trigger(TItem AItem)
{
    TqvObject* t = TagObject();
    TqvPage* page = Page();
    TqvDrawObjectList* list = TqvPage::GetDrawList(page);
    auto* point = dynamic_cast<TqvPoint*>(t);
    switch (AItem) {
    case miNewTab:
        if (IqvToolView* v = NewImageTab())
            v->SetFocus();
        break;
    case miProperties: {
        Log("Image Form: Properties clicked in Popup Menu");
        TqvTreeObject* object = dynamic_cast<TqvTreeObject*>(t);
        if (point && AsSection(point->DrawObject()))
            object = point->DrawObject();
        if (object)
            EditOnPlan(ObjectToEdit(object));
        break;
    }
    case miHide:
        Log("Image Form: Hide clicked in Popup Menu");
        if (list)
            list->SetSelectedVisible(false);
        break;
    case miMove:
        Log("Image Form: Move clicked in Popup Menu");
        if (list)
            list->AllowMove();
        break;
    case miClosed:
        if (auto* linear = dynamic_cast<TqvLinearSection*>(t)) {
            NewChangeGroup(QStringLiteral("Linear Closed"));
            // Turns over the section's own state and does not look at the action's check mark,
            // which Prepare sets again from the section.
            linear->SetClosed(!linear->GetClosed());
            PostChanges();
        }
        break;
    case miLocked:
        Log("Image Form: Lock clicked in Popup Menu");
        if (list)
            list->ToggleSelectedLocked();
        break;
    case miShowLabel: {
        Log("Image Form: Show Label clicked in Popup Menu");
        NewChangeGroup(QStringLiteral("Show/Hide Labels"));
        try {
            // Each selected section is turned over by itself, so a mixed selection stays mixed: of
            // two sections, the one with labels loses them and the one without gets them.
            for (int i = 0; list && i < list->Count(); ++i)
                if (TqvSection* s = AsSection(list->Items(i)); s && s->GetSelected())
                    s->SetLabelsVisible(!s->GetLabelsVisible());
        } catch (...) {
            // The sections changed before the error are posted as well, and the exception then
            // goes on to the caller.
            PostChanges();
            throw;
        }
        PostChanges();
        break;
    }
    case miShowLegend:
        if (page) {
            // Turning the legend off deletes it; turning it on goes through SetLegendVisible.
            if (page->GetLegendVisible())
                page->DeleteLegend();
            else
                page->SetLegendVisible(true);
        }
        break;
    case miAddMorePoints:
        Log("Image Form: Add More Points clicked in Popup Menu");
        // The running tool is cancelled before the group is opened, so that changes made by its
        // Cancel do not fall into the new group.
        CancelTool();
        // Recording merely starts here and goes on after the return, so no PostChanges follows.
        NewChangeGroup(QStringLiteral("Record Points"));
        {
            TqvToolDispatch dispatch;
            TmaRecord::Start();
        }
        break;
    case miNewSection: NewSection(true); break;
    case miSubtractFromSection: {
        Log("Image Form: Subtract From Section clicked in Popup Menu");
        TBusyCursor busy;
        TFormsLocked forms(false);
        CancelTool();
        // The section to cut from is the list's focused object and not the tag object.
        if (TqvSection* s = AsSection(TqvDrawObjectList::GetFocusedObject(list))) {
            NewChangeGroup(QStringLiteral("Subtract From Section"));
            if (TqvSubtractSection* cut = s->NewSubtractSection())
                cut->BeginRecord();
        }
        break;
    }
    case miContinueAutocounting:
        if (point)
            if (auto* count = dynamic_cast<TqvCountSection*>(point->DrawObject()))
                AutoCount()->ContinueAutocounting(count->ParentTakeoffItem());
        break;
    case miCopy: Copy(true); break;
    case miPaste: Paste(true); break;
    case miDeletePoint: DeletePoints(true); break;
    case miDelete: DeleteObjects(true); break;
    case miBreak:
        Log("Image Form: Break clicked in Popup Menu");
        BreakLine();
        break;
    case miAddPoint:
        Log("Image Form: Add Point Clicked in Popup Menu");
        AddPointOnEdge(false);
        break;
    case miAddArcPoint:
        Log("Image Form: Add Arc Point clicked in Popup Menu");
        AddPointOnEdge(true);
        break;
    case miStop:
        Log("Image Form: Right-Click menu: Stop clicked");
        CancelTool();
        break;
    case miBringToFront:
        if (list)
            list->SendSelectedToFront();
        break;
    case miSendToBack:
        if (list)
            list->SendSelectedToBack();
        break;
    case miArcPoint:
        Log("Image Form: Arc Point clicked in Popup Menu");
        ArcPoint();
        break;
    case miArcProperties:
        Log("Image Form: Arc Properties clicked in Popup Menu");
        if (point) {
            // The arc's new shape is stored like any other edit; Cancel
            // leaves no undo step. A point deleted meanwhile (a script) keeps
            // that deletion.
            TqvGuardedRef<TqvPoint> alive(point);
            // The group's number is kept so that CancelChangesTo can take back what the form
            // changed while it was open.
            const uint32_t group = NewChangeGroup(QStringLiteral("Arc Properties"));
            // The guarded reference is asked after the form has closed, since the point can
            // disappear while it is open. With OK the first half already decides.
            if (TArcPropertiesForm::Execute(point) || !alive.Get())
                PostChanges();
            else
                CancelChangesTo(group);
        }
        break;
    case miEditHyperlink:
        if (TqvDrawObject* d = AsDrawObject(t))
            THyperlinkForm::Execute(d);
        break;
    case miSendArea:
    case miSendLinear:
    case miSendCount:
    case miSendQty:
        // The caption is the value: PrepareSendData wrote the property's text into it when the
        // submenu opened, so what is sent is what the user saw.
        SendDataValue(FItems[AItem]->text());
        break;
    case miGoToEstimating:
        if (TqvSection* s = AsSection(t))
            PlanViewCommands()->GoToItemInEstimating(s->ParentTakeoffItem());
        break;
    case miGoToSummary:
        if (TqvSection* s = AsSection(t))
            if (SummaryForm)
                SummaryForm->GoToItem(s->ParentTakeoffItem());
        break;
    case miContinueWith: ContinueWith(); break;
    default: break;
    }
}

// ---- Commands ----------------------------------------------------------------------------------

void TqvPlanViewMenu::NewSection(bool AFromMenu)
{
    if (AFromMenu)
        Log("Image Form: New Section clicked in Popup Menu");
    TBusyCursor busy;
    TFormsLocked forms;
    // While points are being recorded the tool itself starts the next section. Otherwise the tool
    // is cancelled and the section is made here from the focused object.
    if (auto* record = dynamic_cast<TmaRecord*>(CurrentMouseAction())) {
        TqvToolDispatch dispatch;
        record->NewSection();
    } else {
        CancelTool();
        TqvPage* page = Page();
        TqvDrawObject* focused = TqvDrawObjectList::GetFocusedObject(TqvPage::GetDrawList(page));
        TqvTakeoffItem* item = nullptr;
        // Climbs from the focused object to the nearest takeoff item, so that the new section
        // joins the same item as the focused one. When no item is found on the way up, nothing is
        // started.
        for (TqvTreeObject* o = focused; o && !item; o = o->Parent())
            item = TqvTakeoffItem::From(o);
        if (page && item)
            if (TqvSection* s = item->NewSection(page, QString(), false))
                s->BeginRecord();
    }
    // Messages pass again before the forms are refreshed; the update itself stays open until the
    // scope ends.
    forms.Unlock();
    RefreshForms();
}

void TqvPlanViewMenu::Copy(bool AFromMenu)
{
    if (AFromMenu)
        Log("Image Form: Copy clicked in Popup Menu");
    // Comes before the selection is read, so that what is copied is the selection as the tool's
    // Cancel leaves it.
    CancelTool();
    TqvDrawObjectList* list = TqvPage::GetDrawList(Page());
    if (!list)
        return;
    TqvSimpleTreeObjectList selected;
    list->GetSelected(&selected);
    CopyObjects(&selected);
}

// Pastes the draw objects of the clipboard onto the shown page at the mouse position, as one
// change group. The steps depend on each other: other objects are filtered out, the user is asked
// about sections, a common origin is found, and then each object is made under its new parent. The
// map leads from a source's GUID to its copy, which is how a child finds the pasted parent.
void TqvPlanViewMenu::Paste(bool AFromMenu)
{
    if (AFromMenu)
        Log("Image Form: Paste clicked in Popup Menu");
    TqvPage* page = Page();
    TqvSimpleTreeObjectList sources;
    TMonitored watch(&sources);
    GetClipboardObjects(&sources);
    TBusyCursor busy;
    IqvFormBroadcaster* forms = qvFormList();
    if (forms)
        forms->LockMessages(true);
    // Runs on each way out from here on, early returns and exceptions included: messages are
    // unlocked, then the forms refreshed, then the changes posted. It is declared before the copy
    // batch, so the batch has ended by the time PostChanges is called.
    struct Finally {
        IqvFormBroadcaster* Forms;
        ~Finally()
        {
            if (Forms)
                Forms->LockMessages(false);
            RefreshForms();
            PostChanges();
        }
    } finally{forms};
    bool hasSections = false;
    // Goes from the end, so that taking out an object does not shift the ones still to be looked
    // at.
    for (int i = sources.Count() - 1; i >= 0; --i) {
        TqvTreeObject* o = sources.GetItem(i);
        if (AsSection(o))
            hasSections = true;
        if (!AsDrawObject(o))
            sources.Extract(i);
    }
    if (sources.Count() == 0 || !page)
        return;
    // The question is asked when there are sections; for other objects the mode is 1. Mode 2
    // leaves without pasting, mode 0 copies the sections' item for them, and otherwise a section
    // stays with its source's item.
    const int mode = hasSections ? TConfirmCopySectionForm::Execute() : 1;
    if (mode == 2)
        return;
    NewChangeGroup(QStringLiteral("Items Paste"));
    // Copies of items join this group rather than posting their own.
    TqvCopyBatch batch;
    // Larger than the coordinates to be expected, so that the first object's bounds replace it.
    // Objects with corners at (10, 20) and (50, 5) give the origin (10, 5). One origin serves all
    // objects, which keeps their distances from each other.
    double left = 2147483648.0, top = 2147483648.0;
    for (int i = 0; i < sources.Count(); ++i) {
        const TFloatRect b = AsDrawObject(sources.GetItem(i))->Bounds();
        left = std::min(left, b.Left);
        top = std::min(top, b.Top);
    }
    const TFloatPoint origin{left, top};
    TqvGUIDMap map;
    while (sources.Count() > 0) {
        TqvTreeObject* s = sources.GetItem(0);
        // Parents are pasted before their children.
        bool ancestorWaiting = false;
        // An object with an ancestor still in the list goes to the end and is tried again later.
        // With child S listed before its parent P, S moves behind P, P is pasted and entered in
        // the map, and S then finds P's copy. The loop ends because the topmost object of a chain
        // waits for none.
        for (TqvTreeObject* p = s->Parent(); p && !ancestorWaiting; p = p->Parent())
            ancestorWaiting = sources.IndexOf(p) >= 0;
        if (ancestorWaiting) {
            sources.Extract(0);
            sources.Add(s);
            continue;
        }
        TqvTreeObject* sourceParent = s->Parent();
        // Finds a parent pasted earlier, and also an item copied for an earlier section: in mode 0
        // two sections of one item therefore end up in the same new item.
        TqvTreeObject* parent = sourceParent ? map.Copy(sourceParent->GetGUID()) : nullptr;
        if (!parent) {
            // Only a section's item is copied for a new item; other objects
            // (notes, legends) keep to the page as in the other mode.
            if (mode == 0 && AsSection(s) && sourceParent && sourceParent->Parent()) {
                parent = sourceParent->CreateCopy(sourceParent->Parent(), ccIgnoreSubitems | ccSkipSections);
                if (parent)
                    map.Add(sourceParent->GetGUID(), parent);
            } else if (AsSection(s) && sourceParent) {
                // Reached in mode 1, and in mode 0 when the item has no parent to copy it into.
                parent = sourceParent;
            } else {
                parent = page;
            }
        }
        TqvDrawObject* pasted =
            TqvDrawObject::NewOnPage(s->ClassType(), parent, page, s->GetName(),
                                     s->Properties()->GetValueString(QStringLiteral("Type"), QString()));
        if (pasted) {
            pasted->BeginUpdate();
            try {
                // The four named properties are kept out of the merge: the new object has a GUID
                // of its own and lies on this page, and its name and type were given when it was
                // made.
                pasted->Properties()->Merge(s->Properties(), QStringLiteral("Name,Type,GUID,PageGUID"), false);
                pasted->Properties()->InvalidateAll();
                TqvPointList* points = pasted->GetPoints();
                points->SetOrigins(origin);
                points->AdjustMovePosition(FView->MousePosition);
            } catch (...) {
                pasted->EndUpdate();
                throw;
            }
            pasted->EndUpdate();
            pasted->SetSelected(true);
            map.Add(s->GetGUID(), pasted);
        }
        sources.Extract(0);
    }
    // Leaves the objects, selected one by one above, ready to be moved, as the Move item does.
    if (TqvDrawObjectList* list = page->GetDrawList(); list && list->SelectedCount() > 0)
        list->AllowMove();
}

// Deletes the selected objects and then deals with the takeoff items that lost their last child by
// it: the setting NoAskDeleteItemOnLastObject has them deleted straight away, otherwise
// TDeleteItemsForm gets the list.
void TqvPlanViewMenu::DeleteObjects(bool AFromMenu)
{
    if (AFromMenu)
        Log("Image Form: Delete clicked in Popup Menu");
    CancelTool();
    TqvPage* page = Page();
    if (!page)
        return;
    if (Setting(QStringLiteral("CONFIRMDELETEOBJECTS"), true)) {
        bool dontAsk = false;
        const int answer = DialogService()->MessageDlgEx(
            QStringLiteral("Are you sure you want to delete all of the selected objects?"), mtConfirmation,
            mbYes | mbNo, mbNo, QStringLiteral("Do not ask again."), &dontAsk);
        if (dontAsk)
            if (TqvSettings* s = Settings())
                s->SetSetting(QStringLiteral("ConfirmDeleteObjects"), Value(false), false);
        if (answer != mrYes)
            return;
    }
    TqvDrawObjectList* list = page->GetDrawList();
    NewChangeGroup(QStringLiteral("Delete Items"));
    TqvSimpleTreeObjectList emptied;
    {
        TBusyCursor busy;
        TMonitored watchEmptied(&emptied);
        // Declared before the forms lock and so run after it: the changes are posted and the forms
        // refreshed when messages are unlocked and the update has ended.
        struct Finally {
            ~Finally()
            {
                PostChanges();
                RefreshForms();
            }
        } finally;
        TFormsLocked forms;
        TqvSimpleTreeObjectList doomed;
        TMonitored watchDoomed(&doomed);
        if (list)
            list->GetSelected(&doomed);
        // Deleting one object may take others of the list with it, so the first one is fetched
        // anew on each turn instead of counting through. The parent item is noted before the
        // deletion, while the object can still be asked for it.
        while (doomed.Count() > 0) {
            TqvTreeObject* o = doomed.GetItem(0);
            if (auto* item = TqvTakeoffItem::From(o->Parent()); item && emptied.IndexOf(item) < 0)
                emptied.Add(item);
            o->Delete();
            // An object that outlived its deletion must not stop the loop.
            if (doomed.Count() > 0 && doomed.GetItem(0) == o)
                doomed.Extract(0);
        }
        // Items that still have children are taken off, again from the end, which leaves those
        // that are now empty.
        for (int i = emptied.Count() - 1; i >= 0; --i)
            if (emptied.GetItem(i)->HasChildren())
                emptied.Extract(i);
        // Messages must pass again before the form opens. The branch that does not ask locks them
        // anew for its own loop and unlocks them after an exception too.
        forms.Unlock();
        if (emptied.Count() > 0) {
            if (Setting(QStringLiteral("NoAskDeleteItemOnLastObject"), false)) {
                if (IqvFormBroadcaster* b = qvFormList())
                    b->LockMessages(true);
                try {
                    while (emptied.Count() > 0) {
                        TqvTreeObject* item = emptied.GetItem(0);
                        // Taken off before the deletion, so that the loop comes to an end whatever
                        // the deletion does to the list.
                        emptied.Extract(0);
                        item->Delete();
                    }
                } catch (...) {
                    if (IqvFormBroadcaster* b = qvFormList())
                        b->LockMessages(false);
                    throw;
                }
                if (IqvFormBroadcaster* b = qvFormList())
                    b->LockMessages(false);
            } else {
                TDeleteItemsForm::Execute(&emptied);
            }
        }
    }
    // Gives the keyboard back to the active view after the message box or the form.
    if (IqvToolView* v = ActiveImageFormIfAny())
        v->SetFocus();
}

void TqvPlanViewMenu::DeletePoints(bool AFromMenu)
{
    if (AFromMenu)
        Log("Image Form: Delete Point clicked in Popup Menu");
    TqvDrawObjectList* list = TqvPage::GetDrawList(Page());
    if (!list)
        return;
    NewChangeGroup(QStringLiteral("Delete Points"));
    try {
        list->DeleteSelectedPoints();
    } catch (...) {
        PostChanges();
        throw;
    }
    PostChanges();
}

// Splits linear sections at their selected points. The line keeps the points up to the break and a
// copy gets the break point and those after it, so both have the break point: A B C D broken at B
// gives A B and B C D.
void TqvPlanViewMenu::BreakLine()
{
    TqvDrawObjectList* list = TqvPage::GetDrawList(Page());
    if (!list)
        return;
    NewChangeGroup(QStringLiteral("Break Point"));
    // Declared ahead of the batch, so the batch has ended when the changes are posted.
    struct Finally {
        ~Finally() { PostChanges(); }
    } finally;
    // The copies join this group rather than posting their own.
    TqvCopyBatch batch;
    TqvSimplePointList points;
    TMonitored watch(&points);
    list->GetSelectedPoints(&points);
    // Runs backwards, so that with the points listed in line order an earlier break still finds
    // its point in the shortened line. A B C D E broken at B and D first gives A B C D and D E,
    // then A B and B C D.
    for (int k = points.Count() - 1; k >= 0; --k) {
        // The list is monitored and can shrink by more than one point during a break, so k may lie
        // past its end.
        if (k >= points.Count())
            continue;
        TqvPoint* p = points.GetItem(k);
        auto* line = dynamic_cast<TqvLinearSection*>(p->DrawObject());
        if (!line)
            continue;
        TqvPointList* own = line->GetPoints();
        const int index = own->IndexOf(p);
        if (line->GetClosed()) {
            // A closed line is opened first, with its first point repeated at the end so that the
            // closing edge is not lost. The closed triangle A B C becomes A B C A; broken at B it
            // gives A B and B C A.
            if (own->Count() > 0) {
                const TFloatPoint first = own->First()->Point();
                own->New()->SetPoint(first);
            }
            line->SetClosed(false);
        }
        auto* copy = dynamic_cast<TqvLinearSection*>(line->CreateCopy(line->Parent(), ccIgnoreSubitems));
        if (!copy)
            continue;
        // The copy starts with the line's points as they are now.
        copy->GetPoints()->UpdateFromXML(own->AsXML());
        line->BeginUpdate();
        copy->GetPoints()->BeginUpdate();
        try {
            // Both loops go downwards, so that a deletion does not shift the indices still to
            // come. The point at index is in neither loop and thus stays in both lines.
            for (int i = own->Count() - 1; i > index; --i)
                own->Delete(i);
            for (int i = index - 1; i >= 0; --i)
                copy->GetPoints()->Delete(i);
        } catch (...) {
            copy->GetPoints()->EndUpdate();
            line->EndUpdate();
            throw;
        }
        copy->GetPoints()->EndUpdate();
        line->EndUpdate();
    }
}

void TqvPlanViewMenu::AddPointOnEdge(bool AArc)
{
    TqvPage* page = Page();
    TqvDrawObjectList* list = TqvPage::GetDrawList(page);
    TMouseAction* tool = CurrentMouseAction();
    if (!list || !tool)
        return;
    TEdgeHitTest edge;
    if (!list->EdgeHitTest(tool->MouseDownPos(), edge, FView->ZoomScale()) || !edge.DrawObject)
        return;
    // As the double click does: one undo step, ordered between the edge's
    // points.
    InsertPointOnEdge(edge.DrawObject, edge.PointIndex, edge.EdgePoint, AArc ? ptArc : ptNormal);
}

void TqvPlanViewMenu::ArcPoint()
{
    TqvDrawObjectList* list = TqvPage::GetDrawList(Page());
    if (!list)
        return;
    // Qt turns the check mark over before it sends triggered, so the mark already shows the wanted
    // state. For a normal point it was off and is now on: toNormal is false and the points become
    // ptArc. All selected points get this one type, even if they differed before.
    const bool toNormal = !FItems[miArcPoint]->isChecked();
    TqvSimplePointList points;
    list->GetSelectedPoints(&points);
    NewChangeGroup(QStringLiteral("Arc Point"));
    try {
        for (int i = 0; i < points.Count(); ++i)
            points.GetItem(i)->SetPointType(toNormal ? ptNormal : ptArc);
    } catch (...) {
        PostChanges();
        throw;
    }
    PostChanges();
}

void TqvPlanViewMenu::ContinueWith() { TContinueWithForm::Execute(FView); }

// ---- Keys ---------------------------------------------------------------------------------------

bool TqvPlanViewMenu::ViewFocused() const
{
    // The scroll area and its viewport are separate widgets and either may hold the focus.
    return FView->Image()->hasFocus() || FView->Image()->viewport()->hasFocus();
}

bool TqvPlanViewMenu::IsActiveView() const { return ActiveImageFormIfAny() == FView; }

bool TqvPlanViewMenu::ParentFormActive() const { return FView->window()->isActiveWindow(); }

// The order matters: fixed keys are tested before those from the settings, so in an active,
// focused view Ctrl+C copies even when a hot key is set to it. Handled is set to true but not to
// false here; a hot key that matches but may not act at the moment returns with Handled untouched.
void TqvPlanViewMenu::ProcessKeyDown(int AKey, TShiftState AShift, bool& Handled)
{
    if (TqvFormList::ActiveForm() != FView)
        return;
    // Other bits in AShift would spoil the comparisons for equality below.
    const TShiftState shift = AShift & (ssShift | ssCtrl | ssAlt);
    const bool active = IsActiveView(), focused = ViewFocused();
    TqvPage* page = Page();
    if (AKey == 'V' && shift == ssCtrl && active && focused) {
        Log("Image Form: Ctrl-V pressed");
        Paste(false);
        Handled = true;
        return;
    }
    // typeid asks for exactly TmaNone, not for a class derived from it, so the key works while no
    // other tool is current.
    if (AKey == 'O' && active && focused && page && typeid(*MouseAction()) == typeid(TmaNone)) {
        Log("Image Form: O pressed");
        // Alt alone gives 45 and Shift with Alt gives 10; every other combination, plain O
        // included, gives 90.
        const double amount = shift == ssAlt ? 45 : shift == (ssShift | ssAlt) ? 10 : 90;
        if (TqvDrawObjectList* list = page->GetDrawList())
            list->RotateSelectedPointsSymbols(amount);
        Handled = true;
        return;
    }
    if (AKey == 'C' && shift == ssCtrl && active && focused) {
        Log("Image Form: Ctrl-C pressed");
        Copy(false);
        Handled = true;
        return;
    }
    if (AKey == 'P' && shift == ssCtrl && active && focused) {
        Log("Image Form: Ctrl-P pressed");
        CancelTool();
        PlanViewCommands()->Print();
        Handled = true;
        return;
    }
    if (AKey == qvKeys::VK_DELETE && shift == 0 && active) {
        if (focused) {
            Log("Image Form: Delete button pressed");
            TqvDrawObjectList* list = TqvPage::GetDrawList(page);
            // Selected points go before selected objects: with one point of a section selected,
            // the key deletes the point and leaves the section.
            if (!list || list->SelectedPointsCount() == 0)
                DeleteObjects(false);
            else
                DeletePoints(false);
            Handled = true;
        }
        return;
    }
    const int shortcut = ShortCutOf(AKey, shift);
    const bool pointerOver = FView->Image()->viewport()->underMouse();
    if (IsMagnifierHotKey(shortcut)) {
        // The magnifier lasts while the key is held: ProcessKeyUp makes the same comparison and
        // ends it.
        FView->MagnifierKeyDown();
        return;
    }
    if (HotKeyIs(QStringLiteral("ContinueWithHotkey"), shortcut)) {
        // Asks for the pointer over the view, where the hot keys for recording and new sections
        // ask for the active view.
        if (pointerOver && ParentFormActive()) {
            FItems[miContinueWith]->trigger();
            Handled = true;
        }
        return;
    }
    if (HotKeyIs(QStringLiteral("ToggleImageEstimatingHotKey"), shortcut)) {
        Handled = true;
        EstimatingWindow()->SetFocus();
        return;
    }
    if (HotKeyIs(QStringLiteral("RecordHotkey"), shortcut)) {
        if (active && ParentFormActive()) {
            Log("Image Form: RecordHotkey pressed");
            TqvToolDispatch dispatch;
            // The hot key is a switch: with a record tool in the stack it just cancels. Otherwise
            // it cancels the current tool and starts recording on the focused object, or on the
            // first selected one if none has the focus.
            if (MouseAction()->IsInStack<TmaRecord>()) {
                CancelTool();
            } else {
                CancelTool();
                TqvDrawObjectList* list = TqvPage::GetDrawList(page);
                TqvDrawObject* object = list ? list->FocusedRaw() : nullptr;
                if (!object)
                    object = TqvDrawObjectList::GetFirstSelected(list);
                // An object of another page, or one that takes no more points, starts nothing and
                // opens no group; the tool before it has been cancelled all the same.
                if (object && object->GetPage() == page && object->GetRecordOptions().AllowRecordMorePoints) {
                    NewChangeGroup(QStringLiteral("Record Points"));
                    TmaRecord::Start(object);
                }
            }
            Handled = true;
        }
        return;
    }
    if (HotKeyIs(QStringLiteral("NewSectionHotkey"), shortcut)) {
        if (active && ParentFormActive()) {
            Log("New Section hotkey pressed");
            NewSection(false);
            Handled = true;
        }
        return;
    }
    // The range tests rest on consecutive key codes: left, up, right and down follow each other,
    // and so do the keypad digits 1 to 9.
    const bool arrow = AKey >= qvKeys::VK_LEFT && AKey <= qvKeys::VK_DOWN;
    const bool pad = AKey >= qvKeys::VK_NUMPAD1 && AKey <= qvKeys::VK_NUMPAD9;
    if ((arrow || pad) && page && TqvDrawObjectList::GetFocusedObject(page->GetDrawList()) && focused
        && typeid(*MouseAction()) == typeid(TmaNone) && !TAddLineForm::IsShowing()) {
        if (active && ParentFormActive()) {
            MoveByKey(AKey);
            Handled = true;
        }
        return;
    }
    // The code after F1 is F2, which edits the focused object.
    if (AKey == qvKeys::VK_F1 + 1 && shift == 0 && active && ParentFormActive() && page)
        if (TqvDrawObject* focusedObject = TqvDrawObjectList::GetFocusedObject(page->GetDrawList()))
            EditOnPlan(focusedObject);
}

// Asks for an angle and a length and moves the selection by them as one change group: the selected
// points if there are any, otherwise the selected objects.
void TqvPlanViewMenu::MoveByKey(int AKey)
{
    TqvPage* page = Page();
    TqvDrawObjectList* list = TqvPage::GetDrawList(page);
    if (!list)
        return;
    const bool points = list->SelectedPointsCount() > 0;
    // The pressed key gives the angle the form starts with. A negative result means no direction
    // and becomes 0; the user can still change the angle in the form.
    int angle = GetKeyAngle(AKey);
    if (angle < 0)
        angle = 0;
    std::unique_ptr<TAddLineForm> form(TqvForm::Create<TAddLineForm>());
    form->setWindowTitle(points ? rs(38007, QStringLiteral("Move Points")) : rs(38006, QStringLiteral("Move Objects")));
    form->AngleEdit->setValue(angle);
    form->StartPoint = TFloatPoint{0, 0};
    form->chk1->setVisible(false);
    if (form->ShowModal() != mrOk)
        return;
    // The typed length is in feet or a metric unit: converted to the page's
    // scale units before the page's scale turns it into pixels.
    double length = 0;
    QString message;
    // A length that cannot be converted shows its message and leaves before a change group is
    // opened, so the page stays as it was.
    if (!TypedLengthInScaleUnits(page, double(form->Measurement), form->EntryUnits(), length, message)) {
        DialogService()->ShowMessage(message);
        return;
    }
    // The line starts at (0, 0), so its end point is the offset itself: an end at (30, 40) means a
    // move by 30 and 40.
    const TFloatPoint offset = TypedLineEnd(page, TFloatPoint{0, 0}, form->AngleEdit->value(), length);
    NewChangeGroup(points ? QStringLiteral("Nodes Move") : QStringLiteral("Item Move"));
    try {
        if (!points) {
            list->AllowMove();
            // With the origins at (0, 0), the position given next acts as a distance. The branch
            // for points does the same.
            list->SetOrigins(TFloatPoint{0, 0});
            list->AdjustMovePosition(offset);
        } else {
            list->SetOrigins(TFloatPoint{0, 0});
            list->AdjustPointsMovePosition(offset);
        }
    } catch (...) {
        PostChanges();
        throw;
    }
    PostChanges();
}

void TqvPlanViewMenu::ProcessKeyUp(int AKey, TShiftState AShift, bool& Handled)
{
    Q_UNUSED(Handled);
    if (IsMagnifierHotKey(ShortCutOf(AKey, AShift & (ssShift | ssCtrl | ssAlt))))
        FView->MagnifierKeyUp();
}

bool TqvPlanViewMenu::IsMagnifierHotKey(int AShortcut)
{
    TqvSettings* s = Settings();
    // A shortcut of 0 is turned away by itself, since it would otherwise match a hot key stored as
    // 0.
    return s && AShortcut != 0 && (AShortcut == s->Hotkeys().Magnifier || AShortcut == s->Hotkeys().Magnifier2);
}
