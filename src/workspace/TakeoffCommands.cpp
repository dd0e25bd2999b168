// The Takeoff tab's commands that create takeoff items and page markup and
// start recording their points, with the type menus and the tab's hot keys.
#include "workspace/TakeoffForm.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvWindows.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroups.h"
#include "model/qvImageProperty.h"
#include "model/qvItems.h"
#include "model/qvNumberKinds.h"
#include "model/qvObjectGuard.h"
#include "model/qvObjectPaths.h"
#include "model/qvProperties.h"
#include "model/qvSettings.h"
#include "model/qvTextProperty.h"
#include "model/qvValue.h"
#include "pages/qvArea.h"
#include "pages/qvColors.h"
#include "pages/qvCount.h"
#include "pages/qvDimension.h"
#include "pages/qvDrawList.h"
#include "pages/qvGraphic.h"
#include "pages/qvHighlighter.h"
#include "pages/qvImageObject.h"
#include "pages/qvLinear.h"
#include "pages/qvNote.h"
#include "pages/qvPage.h"
#include "pages/qvSections.h"
#include "pages/qvSegment.h"
#include "pages/qvTriangulate.h"
#include "platform/qvKeys.h"
#include "shell/forms/qvForm.h"
#include "shell/qvImageLists.h"
#include "workspace/tools/qvActiveView.h"
#include "workspace/tools/qvMouseActionStack.h"
#include "workspace/tools/qvRecordTool.h"
#include "workspace/tools/qvScaleTool.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPainter>
#include <QPointer>

namespace {
// The creating commands call this before they open a change group, so that whatever the old tool
// changes as it ends does not fall into the new command's undo step.
void cancelCurrentTool() { PointerTools()->CancelCurrentTool(); }

// The object itself when a takeoff item, else its nearest takeoff parent.
TqvTakeoffItem* nearestTakeoffItem(TqvTreeObject* AObject)
{
    // The walk starts at AObject itself and goes up through the parents. A null start gives null,
    // so callers can pass SectionTarget() on without a check of their own.
    for (TqvTreeObject* o = AObject; o; o = o->Parent())
        if (TqvTakeoffItem* item = TqvTakeoffItem::From(o))
            return item;
    return nullptr;
}

// Returns what TmaRecord::Start gives back, which MaunallyCountAfterAutoCount tests for null. The
// dispatch object lives until the return, so the whole start runs within its scope.
TmaRecord* startRecording(TqvDrawObject* AObject)
{
    TqvToolDispatch dispatch;
    return TmaRecord::Start(AObject);
}

// Starts the record tool from a class where startRecording takes an object: the commands that use
// this one have made nothing on the page themselves.
void startNew(TqvClass AClass)
{
    TqvToolDispatch dispatch;
    TmaRecord::StartNew(AClass);
}

// The broadcaster's messages locked for a scope; unlocked and the forms
// refreshed whatever happens.
class MessagesLocked
{
public:
    // The broadcaster is looked up afresh at both ends of the scope and may be null at either, so
    // the lock also works in a run that has no form list.
    MessagesLocked()
    {
        if (IqvFormBroadcaster* f = qvFormList())
            f->LockMessages(true);
    }
    ~MessagesLocked()
    {
        if (IqvFormBroadcaster* f = qvFormList()) {
            // The refresh makes up for notifications that were sent while the lock was on, since
            // the forms work out their state anew. It follows the unlocking so that whatever it
            // sends does not meet the lock as well.
            f->LockMessages(false);
            f->RefreshForms();
        }
    }
    // A copy would unlock the broadcaster a second time when it was destroyed.
    MessagesLocked(const MessagesLocked&) = delete;
    MessagesLocked& operator=(const MessagesLocked&) = delete;
};

// The job in its update state for a scope.
class JobUpdating
{
public:
    // AJob may be null, as in btnNewSectionClick, which passes OpenJobObject() on unchecked; both
    // ends of the scope then do nothing.
    explicit JobUpdating(TqvTreeObject* AJob) : FJob(AJob)
    {
        if (AJob)
            AJob->BeginUpdate();
    }
    ~JobUpdating()
    {
        // The job may be deleted while the scope is open. It is therefore held by a guarded
        // reference and asked for again here, and when it has gone there is no update left to end.
        if (TqvTreeObject* job = FJob.Get())
            job->EndUpdate();
    }
    JobUpdating(const JobUpdating&) = delete;
    JobUpdating& operator=(const JobUpdating&) = delete;

private:
    TqvGuardedRef<TqvTreeObject> FJob;
};

// Takes a posted group out of the history when it is still the last one:
// for a command that took back within its group all it did.
void DropPostedGroup(uint32_t AGroup)
{
    // Three tests protect the history: there must be a last group, its handle must be the
    // caller's, and it must be posted. If the caller's group is not the last one, the last belongs
    // to some other command and stays.
    TChangeGroup* g = ChangeGroupList()->Last();
    if (g && g->ChangeGroupHandle() == AGroup && g->Posted)
        g->Delete();
}

// The type menus: the command each one runs and the type it lists.
struct TTypeMenuKind
{
    const char* FirstEntry;
    const char* Type;
    // Index into the small image list, used for the menu's first entry; the entries for the listed
    // types draw their own icon through iconOf.
    int Image;
};

// Gives a null icon for an object without a picture, so that its menu entry shows text alone.
QIcon iconOf(TqvTreeObject* AObject)
{
    TqvGraphic* graphic = AObject->Icon();
    if (!graphic || graphic->Empty())
        return QIcon();
    QPixmap pm(16, 16);
    // A new pixmap has undefined contents, so it is cleared before the picture is painted over it.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    graphic->Draw(p, QRectF(0, 0, 16, 16));
    return QIcon(pm);
}
}

// ---- New takeoff items --------------------------------------------------------------------------

QString TTakeoffForm::TypeNameOf(QObject* ASender, QAction* AButton, const QString& ADefault) const
{
    // Turns the sender of a command into a type name. A call without a sender gets an empty name,
    // not the default one.
    if (!ASender)
        return QString();
    if (ASender == AButton)
        return ADefault;
    auto* entry = qobject_cast<QAction*>(ASender);
    // The type menus mark their entries with typeMenuIndex. A sender without that mark is no type
    // entry, and it yields an empty name too.
    if (!entry || !entry->property("typeMenuIndex").isValid())
        return QString();
    // Index 0 is the menu's first entry, which does the same as the button itself. Higher entries
    // carry the type's name in their data; the caption would not do, as its ampersands are
    // doubled.
    return entry->property("typeMenuIndex").toInt() == 0 ? ADefault : entry->data().toString();
}

// Common path of the four takeoff item commands: end the old tool, check job, page and scale,
// create the item and let it set itself up, then add a section and record into it. ADefaultType is
// the type used by the button and the first menu entry; ANameFromType also gives the item the
// type's name. AResume is the handler to call once the page has been scaled.
template <class T>
void TTakeoffForm::NewTakeoffItem(QObject* ASender, const char* ALogLine, const char* AGroup, const char* ADefaultType,
                                  bool AScaleRequired, bool ANameFromType, QAction* AButton,
                                  void (TTakeoffForm::*AResume)(QObject*))
{
    // This comes before the checks, so the old tool ends even when the command stops for want of a
    // job, a page or a scale.
    cancelCurrentTool();
    if (ASender)
        AddToActionLog(QString::fromLatin1(ALogLine));
    if (!RequireOpenJob())
        return;
    TqvPage* page = ActivePage();
    if (!page)
        return;
    // Areas, linears and segments ask for a scaled page; counts pass false and go straight on.
    if (AScaleRequired && !page->IsScaled()) {
        // Once the page is scaled the same command goes on with the same sender.
        QPointer<TTakeoffForm> self(this);
        TqvToolDispatch dispatch;
        TmaScale::StartQuery(ASender, [self, AResume](QObject* ASenderBack) {
            // The answer may come after the form has gone, and the guarded pointer then turns it
            // into nothing. Otherwise the click handler runs again from its first line, so job,
            // page and scale are checked once more.
            if (self)
                (self.data()->*AResume)(ASenderBack);
        });
        return;
    }
    TqvTreeObject* job = OpenJobObject();
    // Without an open job there is no takeoff folder to create the item in.
    if (!job)
        return;
    // The item's set-up below can run a script or a dialog, and either may delete the page or the
    // item. Both are held by guarded references and asked for again afterwards.
    TqvGuardedRef<TqvPage> pageRef(page);
    // Locals are destroyed in reverse order: the messages are unlocked and the forms refreshed
    // first, then the job leaves its update state. The early returns below are covered as well.
    JobUpdating updating(job);
    MessagesLocked locked;
    const QString typeName = TypeNameOf(ASender, AButton, QString::fromLatin1(ADefaultType));
    // The item and its own set-up (its OnNew script or the properties
    // dialog, and the move into a new folder) are one undo step.
    const uint32_t group = NewChangeGroup(QString::fromLatin1(AGroup));
    // This has to be read before FindOrNew, after which the folder exists in either case.
    const bool hadTakeoff = job->Items()->ByName(QStringLiteral("Takeoff")) != nullptr;
    TqvTreeObject* takeoff = job->Items()->FindOrNew(QStringLiteral("Takeoff"), TqvFolder::StaticClass());
    // The type and the item's name are separate arguments. For a menu entry "Slab", an area gets
    // the type "Slab" and the name "Slab", while a segment gets the type "Slab" and an empty name.
    T* item = TqvTreeObject::New<T>(takeoff, false, typeName, ANameFromType ? typeName : QString());
    TqvGuardedRef<TqvTreeObject> itemRef(item);
    bool handled = false;
    item->DoOnNew(handled, QStringLiteral("New Takeoff Item"), true, true);
    // The group is posted before the outcome is examined, because DropPostedGroup removes a group
    // only when it is already posted.
    PostChanges();
    if (!handled || !itemRef.Get()) {
        // A declined item was made and deleted again: nothing to undo unless
        // the group also made the takeoff folder.
        if (hadTakeoff)
            DropPostedGroup(group);
        return;
    }
    // If the page was deleted during the set-up, the item stays in the takeoff folder without a
    // section and nothing is recorded.
    if (!pageRef.Get())
        return;
    // The section and the points recorded into it are one undo step: a
    // group of its own for the points would be undone first, and undoing a
    // section's first points leaves them (their property came after the
    // section's snapshot).
    NewChangeGroup(QStringLiteral("New Section"));
    TqvSection* section = item->NewSection(pageRef.Get(), QString(), false);
    startRecording(section);
}

// Passes itself as the handler to resume with, so the run after scaling goes through the same
// arguments as the first.
void TTakeoffForm::btnNewAreaClick(QObject* ASender)
{
    NewTakeoffItem<TqvArea>(ASender, "New Area Button Clicked", "New Area", "Area", true, true, btnNewArea,
                            &TTakeoffForm::btnNewAreaClick);
}

void TTakeoffForm::btnNewLinearClick(QObject* ASender)
{
    NewTakeoffItem<TqvLinear>(ASender, "New Linear Button Clicked", "New Linear", "Linear", true, true, btnNewLinear,
                              &TTakeoffForm::btnNewLinearClick);
}

// Passes false for ANameFromType: a segment is created with an empty name, unlike an area or a
// linear.
void TTakeoffForm::btnNewSegmentClick(QObject* ASender)
{
    NewTakeoffItem<TqvSegment>(ASender, "New Segment Button Clicked", "New Segment", "Segment", true, false,
                               btnNewSegment, &TTakeoffForm::btnNewSegmentClick);
}

// A count may be placed on an unscaled page. The handler to resume with is still passed, but the
// scale query that would use it does not start.
void TTakeoffForm::btnNewCountClick(QObject* ASender)
{
    NewTakeoffItem<TqvCount>(ASender, "New Count Button Clicked", "New Count", "Count", false, false, btnNewCount,
                             &TTakeoffForm::btnNewCountClick);
}

// ---- Type menus ----------------------------------------------------------------------------------

namespace {
// Recognises a menu by its object name, so the names here must match those BuildRibbon gives. The
// table is static, which keeps the returned pointers valid; a menu with another name gives null.
const TTypeMenuKind* kindOf(QMenu* AMenu)
{
    static const TTypeMenuKind kinds[] = {
        {"New Area", "Area", 10}, {"New Linear", "Linear", 11}, {"New Segment", "Segment", 12}, {"New Count", "Count", 13}};
    const QString name = AMenu->objectName();
    if (name == QStringLiteral("pmNewArea"))
        return &kinds[0];
    if (name == QStringLiteral("pmNewLinear"))
        return &kinds[1];
    if (name == QStringLiteral("pmNewSegment"))
        return &kinds[2];
    if (name == QStringLiteral("pmNewCount"))
        return &kinds[3];
    return nullptr;
}
}

void TTakeoffForm::NewDigitizerPopup(QMenu* AMenu)
{
    if (!AMenu)
        return;
    // The menu is rebuilt each time it opens, so types added, renamed or removed since the last
    // time show correctly. Clearing also deletes the old entries the menu owns, and their
    // connections go with them.
    AMenu->clear();
    const TTypeMenuKind* kind = kindOf(AMenu);
    if (!kind)
        return;
    QAction* first = AMenu->addAction(QString::fromLatin1(kind->FirstEntry));
    // Index 0 makes TypeNameOf answer with the command's default type, so this entry works like a
    // click on the button.
    first->setProperty("typeMenuIndex", 0);
    first->setProperty("imageIndex", kind->Image);
    first->setIcon(cxSmallImages().Icon(kind->Image));
    connect(first, &QAction::triggered, this, [this, first, AMenu] {
        if (AMenu == pmNewArea)
            btnNewAreaClick(first);
        else if (AMenu == pmNewLinear)
            btnNewLinearClick(first);
        else if (AMenu == pmNewSegment)
            btnNewSegmentClick(first);
        else
            btnNewCountClick(first);
    });
    TqvTreeObject* root = RootObject();
    if (root)
        root->ChildListNeeded();
    // Without a root object or a "Types" object in it, the menu keeps just its first entry.
    if (TqvTreeObject* types = root ? root->Items()->ByName(QStringLiteral("Types")) : nullptr)
        AddToToolDropdown(AMenu, types);
}

// Adds AItem if it is of the menu's type, then does the same for its children. A tree of types
// becomes one flat list this way, with a parent above its children.
void TTakeoffForm::AddToToolDropdown(QMenu* AMenu, TqvTreeObject* AItem)
{
    const TTypeMenuKind* kind = AMenu ? kindOf(AMenu) : nullptr;
    if (!kind || !AItem)
        return;
    if (AItem->IsType(QString::fromLatin1(kind->Type))) {
        QString caption = AItem->GetName();
        // A single ampersand in a menu text marks a shortcut letter and is not shown. "Wall &
        // Base" becomes "Wall && Base" here, while the entry's data keeps the plain name.
        caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* entry = AMenu->addAction(iconOf(AItem), caption);
        entry->setData(AItem->GetName());
        // The entry has just been added, so its index is the number of actions less one. The first
        // type follows the default entry and gets 2 - 1 = 1, which leaves 0 to the default entry
        // alone.
        entry->setProperty("typeMenuIndex", int(AMenu->actions().size()) - 1);
        connect(entry, &QAction::triggered, this, [this, entry, AMenu] {
            if (AMenu == pmNewArea)
                btnNewAreaClick(entry);
            else if (AMenu == pmNewLinear)
                btnNewLinearClick(entry);
            else if (AMenu == pmNewSegment)
                btnNewSegmentClick(entry);
            else
                btnNewCountClick(entry);
        });
    }
    AItem->ChildListNeeded();
    // Children are visited whether or not their parent matched.
    for (int i = 0; i < AItem->Items()->Count(); ++i)
        AddToToolDropdown(AMenu, AItem->Items()->GetItem(i));
}

// ---- Sections and recording --------------------------------------------------------------------------

TqvTreeObject* TTakeoffForm::SectionTarget() const
{
    // Order of choice: the focused object of the active page, then a selected draw object, then a
    // selected takeoff item. A draw object comes first because recording can continue it, where an
    // item needs a new section.
    if (TqvDrawObject* focused = ActivePageFocusedObject())
        return focused;
    if (auto* draw = dynamic_cast<TqvTreeObject*>(SelectedObjects()->FindByClass(TqvDrawObject::StaticClass())))
        return draw;
    return dynamic_cast<TqvTreeObject*>(SelectedObjects()->FindByClass(TqvTakeoffItem::StaticClass()));
}

void TTakeoffForm::btnNewSectionClick()
{
    AddToActionLog(QStringLiteral("New Section button clicked in Takeoff Window"));
    AddToActionLog(QStringLiteral("New Section Button Clicked"));
    TqvPage* page = ActivePage();
    if (!page)
        return;
    TqvCursorScope cursor;
    JobUpdating updating(OpenJobObject());
    MessagesLocked locked;
    // Declared last, so it is destroyed first: the forms' update ends, then the messages are
    // unlocked and the forms refreshed, then the job's update ends.
    struct FormsUpdating
    {
        FormsUpdating()
        {
            if (IqvFormBroadcaster* f = qvFormList())
                f->BeginUpdate();
        }
        ~FormsUpdating()
        {
            if (IqvFormBroadcaster* f = qvFormList())
                f->EndUpdate();
        }
    } formsUpdating;
    // While points are being recorded the tool itself goes on to the next section. It is not
    // cancelled, and no change group is opened here.
    if (TmaRecord* record = RunningRecordTool()) {
        TqvToolDispatch dispatch;
        record->NewSection();
        return;
    }
    cancelCurrentTool();
    // The target may be a section or some other object on the page, so the item is looked for
    // among its parents as well.
    TqvTakeoffItem* item = nearestTakeoffItem(SectionTarget());
    if (!item)
        return;
    // Its own change group, which also takes the points recorded into it:
    // an unrelated undo must not take the section, and one undo takes it
    // whole.
    NewChangeGroup(QStringLiteral("New Section"));
    TqvSection* section = item->NewSection(page, QString(), false);
    startRecording(section);
}

void TTakeoffForm::btnRecordClick()
{
    AddToActionLog(QStringLiteral("TakeoffItem Record Button Clicked"));
    if (RunningRecordTool()) {
        cancelCurrentTool();
        // The click has already flipped the button, so its state is set from what is running now
        // and not simply to released.
        SetRecordPressed(RunningRecordTool() != nullptr);
        return;
    }
    TqvPage* page = ActivePage();
    if (!page) {
        SetRecordPressed(false);
        return;
    }
    NewChangeGroup(QStringLiteral("Record Points"));
    TqvTreeObject* target = SectionTarget();
    // A draw object on another page is not continued. The search then goes on from it to its
    // takeoff item, which gets a new section on the active page if its section class allows more
    // points.
    if (auto* draw = dynamic_cast<TqvDrawObject*>(target); draw && draw->GetPage() == page) {
        // A segment section is never extended: its item records a new one.
        if (dynamic_cast<TqvSegmentSection*>(draw))
            if (TqvTakeoffItem* item = nearestTakeoffItem(draw->Parent()))
                draw = item->NewSection(page, QString(), false);
        startRecording(draw);
    } else if (TqvTakeoffItem* item = nearestTakeoffItem(target);
               item && SectionClassAllowsMorePoints(item->SectionClass())) {
        startRecording(item->NewSection(page, QString(), false));
    }
    // When neither branch started a tool, this releases the button that the click had pressed.
    SetRecordPressed(RunningRecordTool() != nullptr);
}

void TTakeoffForm::btnSymbolCountClick()
{
    if (btnRecord->isChecked()) {
        cancelCurrentTool();
        QCoreApplication::processEvents();
    }
    IqvAutoCount* wizard = AutoCount();
    // The button is checkable and has changed by the time this runs, so unchecked means the user
    // has just switched it off. A running region search is cancelled; otherwise an open wizard is
    // closed.
    if (!btnSymbolCount->isChecked()) {
        if (wizard->SearchRegionToolRunning())
            cancelCurrentTool();
        else if (wizard->WizardExists())
            wizard->CloseWizard();
        return;
    }
    if (!OpenJobObject()) {
        btnSymbolCount->setChecked(false);
        return;
    }
    // With a record tool running, the wizard is launched for the object that tool records, without
    // the page checks below.
    if (TmaRecord* record = RunningRecordTool()) {
        wizard->LaunchROIExecute(record->Item());
        return;
    }
    TqvPage* page = ActivePage();
    if (page && !page->ImageBuffer32().isNull()) {
        TqvProperty* type =
            page->Properties()->FindOrNew(QStringLiteral("Type"), TqvTypeProperty::StaticClass(), QStringLiteral("Item"));
        const QString kind = type ? VarToStringDef(type->GetResultValue(), QString()) : QString();
        if (kind == QStringLiteral(".TIF Page") || kind == QStringLiteral(".TIFF Page")) {
            wizard->Execute(page);
            QCoreApplication::processEvents();
        } else {
            DialogService()->MessageDlg(
                QStringLiteral("File type not \"currently\" supported under ZuriZezir interface.  "), mtError, mbOK);
        }
        return;
    }
    cancelCurrentTool();
    QCoreApplication::processEvents();
    btnSymbolCount->setChecked(false);
    DialogService()->ShowMessage(QStringLiteral("Auto Count can only operate in Anti-Alias Mode..."));
}

// Starts recording into ASection, or, when that is null, into a new section of the item focused in
// the pages panel. Returns false when there is no such item, no active page, or no tool was
// started.
bool TTakeoffForm::MaunallyCountAfterAutoCount(TqvSection* ASection)
{
    TqvDrawObject* target = ASection;
    if (!target) {
        // The panel's callback may be unset. The focused object must itself be a takeoff item; its
        // parents are not searched here.
        TqvTakeoffItem* item = TqvTakeoffItem::From(PagesPanelFocusedObject ? PagesPanelFocusedObject() : nullptr);
        TqvPage* page = ActivePage();
        if (!item || !page)
            return false;
        target = item->NewSection(page, QString(), false);
    }
    return startRecording(target) != nullptr;
}

// ---- Markup ----------------------------------------------------------------------------------------------

void TTakeoffForm::StartMarkup(const char* ALogLine, const char* AGroup, TqvClass AClass)
{
    AddToActionLog(QString::fromLatin1(ALogLine));
    cancelCurrentTool();
    if (!RequireOpenJob() || !ActivePage())
        return;
    // The group is opened before the tool starts, because the object is made from AClass on the
    // tool's side and not here.
    NewChangeGroup(QString::fromLatin1(AGroup));
    startNew(AClass);
}

void TTakeoffForm::btnNoteClick()
{
    StartMarkup("Note button clicked in Takeoff Window", "New Note", TqvNote::StaticClass());
}

void TTakeoffForm::btnTriangulateClick()
{
    StartMarkup("Triangulate Button Clicked", "New Triangulate", TqvTriangulate::StaticClass());
    // Pressed only while a triangle records.
    TmaRecord* record = RunningRecordTool();
    // The click has already toggled this checkable button, so its state is set again from the tool
    // that runs.
    btnTriangulate->setChecked(record && dynamic_cast<TqvTriangulate*>(record->Item()));
}

void TTakeoffForm::btnDimensionClick(QObject* ASender)
{
    cancelCurrentTool();
    AddToActionLog(QStringLiteral("Dimension Button Clicked"));
    if (!RequireOpenJob())
        return;
    TqvPage* page = ActivePage();
    if (!page)
        return;
    // As with takeoff items, an unscaled page leads to the scale query first, and its answer runs
    // this handler again from the top.
    if (!page->IsScaled()) {
        QPointer<TTakeoffForm> self(this);
        TqvToolDispatch dispatch;
        TmaScale::StartQuery(ASender, [self](QObject* ASenderBack) {
            if (self)
                self->btnDimensionClick(ASenderBack);
        });
        return;
    }
    // Brackets the work from here to the end of the method. The destructor restores the cursor,
    // posts the changes and ends the forms' update, also when starting the tool throws.
    struct Done
    {
        Done()
        {
            if (IqvFormBroadcaster* f = qvFormList())
                f->BeginUpdate();
            PushCursor(crHourGlass);
        }
        ~Done()
        {
            PopCursor();
            PostChanges();
            if (IqvFormBroadcaster* f = qvFormList())
                f->EndUpdate();
        }
    } done;
    NewChangeGroup(QStringLiteral("New Dimension"));
    startNew(TqvDimension::StaticClass());
}

void TTakeoffForm::btnHighlighterClick()
{
    AddToActionLog(QStringLiteral("New Highlighter Button Clicked"));
    cancelCurrentTool();
    if (!RequireOpenJob())
        return;
    TqvPage* page = ActivePage();
    if (!page)
        return;
    MessagesLocked locked;
    const uint32_t group = NewChangeGroup(QStringLiteral("New Highlighter"));
    auto* highlighter = TqvDrawObject::NewOnPage<TqvHighlighter>(page, page);
    // The set-up may delete the highlighter, so it is watched through a guarded reference.
    TqvGuardedRef<TqvDrawObject> ref(highlighter);
    bool handled = false;
    highlighter->DoOnNew(handled, QStringLiteral("New Higlighter"), true, false);
    PostChanges();
    if (!handled || !ref.Get()) {
        // No folder is made on this path, so a declined highlighter leaves nothing behind and its
        // group can go without the extra test that NewTakeoffItem makes.
        DropPostedGroup(group);
        return;
    }
    // The set-up was posted above, so the points get a group of their own: the first undo takes
    // the points, the next one the highlighter.
    NewChangeGroup(QStringLiteral("Record Points"));
    startRecording(highlighter);
}

void TTakeoffForm::HighlighterColorClick(const QColor& AColor)
{
    // A click on a widget inside a menu does not close the menu by itself.
    if (pmHighlighter)
        pmHighlighter->hide();
    AddToActionLog(QStringLiteral("Color Selected in Highlighter Dropdown in Estimating Window"));
    if (TqvSettings* s = Settings()) {
        // The colour is posted in its own group before the highlighter is triggered, so undoing
        // the highlighter does not take the colour back.
        NewChangeGroup(QStringLiteral("Highlighter Color"));
        s->SetSetting(QStringLiteral("Highlighter Color"), Value(int32_t(QColorToColor(AColor))), true, QString(),
                      TqvColorProperty::StaticClass());
        PostChanges();
    }
    // A new highlighter starts in that colour.
    btnHighlighter->trigger();
}

void TTakeoffForm::btnNewImageClick()
{
    AddToActionLog(QStringLiteral("New Image Button Clicked"));
    cancelCurrentTool();
    if (!RequireOpenJob() || !ActivePage())
        return;
    const QString file = PickPictureFile ? PickPictureFile(QStringLiteral("Open"), QvGraphicNameFilters(TqvGraphicBaseClass()))
                                         : QString();
    if (file.isEmpty())
        return;
    // A file that does not load raises the registry's error: nothing is made.
    std::unique_ptr<TqvGraphic> picture = LoadQvGraphicFromFile(file);
    // The page is asked for again because the file dialog ran in between and the active page may
    // have changed or closed.
    TqvPage* page = ActivePage();
    if (!picture || !page)
        return;
    // The image object and its picture form one undo step and the points recorded for it another.
    NewChangeGroup(QStringLiteral("New Image"));
    auto* image = TqvDrawObject::NewOnPage<TqvImage>(page, page, QStringLiteral("Image"), QStringLiteral("Image"));
    TqvImageProperty::New(TqvImageProperty::StaticClass(), image->Properties(), QStringLiteral("Image"),
                          picture.get());
    PostChanges();
    NewChangeGroup(QStringLiteral("Record Image Points"));
    startRecording(image);
}

void TTakeoffForm::btnNewOverlayClick(QObject* ASender)
{
    AddToActionLog(QStringLiteral("New Overlay Button Clicked"));
    cancelCurrentTool();
    if (!ActivePage())
        return;
    OverlayWizard()->ExecuteNew(ASender);
}

// ---- Hot keys ------------------------------------------------------------------------------------------

void TTakeoffForm::ProcessKeyDown(int AKey, TShiftState AShift, bool& Handled)
{
    IqvFormBroadcaster* forms = qvFormList();
    const QString active = forms ? forms->ActiveFormClassName() : QString();
    // The keys work while a plan view or this form is the active one. For other forms the method
    // leaves before the inherited handling too.
    if (active != QLatin1String("TImageForm") && active != QLatin1String(metaObject()->className()))
        return;
    const int shortcut = ShortCutOf(AKey, AShift);
    TqvSettings* s = Settings();
    // A hot key no setting defines never matches.
    auto is = [s, shortcut](const char* AName) {
        if (!s || shortcut == 0)
            return false;
        const int value = VarToIntDef(s->GetSetting(QLatin1String(AName), Value()), 0);
        return value != 0 && value == shortcut;
    };
    // The order of the tests decides between equal keys: if the zoom key and the new area key are
    // set alike, the press zooms and no area is made.
    if (is("ZoomHotkey") || is("ZoomHotkey2")) {
        btnZoom->trigger();
    } else if ((AKey & qvKeys::scKeyMask) == 'T' && (AShift & (ssShift | ssCtrl | ssAlt)) == ssCtrl) {
        // The modifiers must be exactly Ctrl, so Ctrl+Shift+T does not open a tab.
        NewImageForm();
        Handled = true;
    } else if (is("ToggleImageEstimatingHotKey")) {
        Handled = true;
        EstimatingWindow()->SetFocus();
    } else if (AKey == 166 || AKey == 167) {
        Handled = true;
        (AKey == 166 ? btnBack : btnFwd)->trigger();
    } else {
        const struct
        {
            const char* Setting;
            QAction* Button;
        } keys[] = {{"NewAreaHotkey", btnNewArea},
                    {"NewLinearHotkey", btnNewLinear},
                    {"NewSegmentHotkey", btnNewSegment},
                    {"NewCountHotkey", btnNewCount},
                    {"NewNoteHotKey", btnNote}};
        // The first matching setting wins, so two commands with the same key do not both run. The
        // button is triggered as if clicked, and a disabled one does nothing, though the key still
        // counts as handled.
        for (const auto& k : keys)
            if (is(k.Setting)) {
                k.Button->trigger();
                Handled = true;
                break;
            }
    }
    TqvFormDockForm::ProcessKeyDown(AKey, AShift, Handled);
}
