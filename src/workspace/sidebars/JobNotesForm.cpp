/*
 * Lists the job's notes in a grid and edits the text of the focused one in a memo below it. Object
 * notifications add, update and remove rows, and a change of the focused row refills the memo.
 * Typing is written to the note at once, in one change group per burst, and EndMemoEdit posts that
 * group after a pause, on loss of focus, and before reloads and several of the commands.
 * FFillingMemo is set while code fills the memo or writes it back, and MemoChanged does nothing
 * then. Columns and header state are kept in a Notes folder of the settings.
 */
#include "workspace/sidebars/JobNotesForm.h"

#include "base/qvActionLog.h"
#include "base/qvExceptions.h"
#include "base/qvLocalize.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroups.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvItems.h"
#include "model/qvProperties.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "model/qvTextProperty.h"
#include "pages/qvNote.h"
#include "pages/qvPage.h"
#include "platform/qvKeys.h"
#include "workspace/sidebars/TreeListColumnsForm.h"
#include "workspace/sidebars/qvSidePanelSupport.h"
#include "workspace/tools/qvActiveView.h"
#include "workspace/tools/qvToolView.h"

#include <QAction>
#include <QDataStream>
#include <QDateTime>
#include <QEvent>
#include <QHeaderView>
#include <QLocale>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <memory>

TJobNotesForm* JobNotesForm = nullptr;

namespace {
// The first holds the column set, the second the header state. The header state describes the
// columns it was saved with, so SaveLayout writes both together.
const QString cColumnsName = QStringLiteral("NotesColumns");
const QString cLayoutName = QStringLiteral("NotesGridLayout");
// How long the memo may rest before its editing burst is posted.
constexpr int cMemoBurstPause = 1000;
}

TJobNotesForm::TJobNotesForm(QWidget* ANavBar) : TqvSidebarDockForm(ANavBar)
{
    setObjectName(QStringLiteral("JobNotesForm"));
    setWindowTitle(QStringLiteral("Notes"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    PagesToolbar = new QToolBar(this);
    PagesToolbar->setObjectName(QStringLiteral("PagesToolbar"));
    PagesToolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    PagesToolbar->setFixedHeight(29);
    const auto add = [this](const char* AName, const QString& ACaption, void (TJobNotesForm::*AClick)()) {
        QAction* a = PagesToolbar->addAction(ACaption, this, AClick);
        a->setObjectName(QString::fromLatin1(AName));
        a->setToolTip(ACaption);
        return a;
    };
    btnNewNote = add("btnNewNote", QStringLiteral("New Note"), &TJobNotesForm::NewNoteClick);
    btnDeleteNote = add("btnDeleteNote", QStringLiteral("Delete Note"), &TJobNotesForm::DeleteNoteClick);
    btnInsertDateTime = add("btnInsertDateTime", QStringLiteral("Insert Date/Time"), &TJobNotesForm::InsertDateTimeClick);
    btnProperties = add("btnProperties", QStringLiteral("Properties"), &TJobNotesForm::PropertiesClick);
    btnGoToNote = add("btnGoToNote", QStringLiteral("Go To Note"), &TJobNotesForm::GoToNoteClick);
    btnNoteColumns = add("btnNoteColumns", QStringLiteral("Note Columns"), &TJobNotesForm::NoteColumnsClick);
    ApplyRibbonToolbarColors(PagesToolbar);
    layout->addWidget(PagesToolbar);

    splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    tlNotes = new TqvcxTreeList(splitter);
    tlNotes->setObjectName(QStringLiteral("tlNotes"));
    tlNotes->setRootIsDecorated(false);
    tlNotes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tlNotes->SetAllowDragMove(false);
    mmoJobNotes = new QPlainTextEdit(splitter);
    mmoJobNotes->setObjectName(QStringLiteral("mmoJobNotes"));
    mmoJobNotes->setPlainText(QStringLiteral("Job Notes"));
    QPalette pal = mmoJobNotes->palette();
    pal.setColor(QPalette::Base, QColor(0xFF, 0xFF, 0xE1));
    mmoJobNotes->setPalette(pal);
    mmoJobNotes->installEventFilter(this);
    splitter->addWidget(tlNotes);
    splitter->addWidget(mmoJobNotes);
    splitter->setSizes({260, 120});
    layout->addWidget(splitter, 1);

    FMemoTimer = new QTimer(this);
    FMemoTimer->setSingleShot(true);
    FMemoTimer->setInterval(cMemoBurstPause);
    connect(FMemoTimer, &QTimer::timeout, this, &TJobNotesForm::EndMemoEdit);
    // Connected after the memo got its initial text, so that text is not taken for typing.
    connect(mmoJobNotes, &QPlainTextEdit::textChanged, this, &TJobNotesForm::MemoChanged);
    // The connection belongs to the present selection model; setting a new model on the grid would
    // bring a new selection model and lose it.
    connect(tlNotes->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { FocusedRowChanged(); });
    tlNotes->OnLayoutChanged = [this](TqvcxTreeList* AList) {
        if (AList->LayoutDidChange())
            SaveLayout();
    };
    LoadLayout();
    // Lowered only after LoadLayout: while it is set SaveLayout returns at once, so layout changes
    // caused by loading are not stored.
    FCreating = false;
}

TJobNotesForm::~TJobNotesForm()
{
    // Posts a burst whose pause has not run out yet.
    EndMemoEdit();
    if (JobNotesForm == this)
        JobNotesForm = nullptr;
}

void TJobNotesForm::Localize()
{
    TqvSidebarDockForm::Localize();
    setWindowTitle(rs(2000, QStringLiteral("Notes")));
    const auto caption = [](QAction* AAction, int ACaptionId, int AHintId, const QString& AText) {
        AAction->setText(rs(ACaptionId, AText));
        AAction->setToolTip(rs(AHintId, AText));
    };
    caption(btnDeleteNote, 2001, 2002, QStringLiteral("Delete Note"));
    caption(btnGoToNote, 2003, 2004, QStringLiteral("Go To Note"));
    caption(btnInsertDateTime, 2005, 2006, QStringLiteral("Insert Date/Time"));
    caption(btnNewNote, 2007, 2008, QStringLiteral("New Note"));
    caption(btnProperties, 2009, 2010, QStringLiteral("Properties"));
    caption(btnNoteColumns, 2012, 2012, QStringLiteral("Note Columns"));
}

TqvTreeObject* TJobNotesForm::LinkedJob() const { return TqvAlias::GetLinkedObject(Job()); }

TqvNote* TJobNotesForm::FocusedNote() const { return dynamic_cast<TqvNote*>(tlNotes->GetFocusedTreeObject()); }

// ---- Loading ---------------------------------------------------------------------------------

void TJobNotesForm::LoadNotes(TqvTreeObject* AObject)
{
    if (!AObject)
        return;
    AObject->LoadChildrenList();
    TqvTreeObjectList* items = AObject->Items();
    // The notes of one level come first and its children are descended into afterwards, all as
    // top-level rows. Note A, a folder with note B, then note C are listed as A, C, B. Labels can
    // be note objects too and are left out.
    for (int i = 0; items && i < items->Count(); ++i) {
        TqvTreeObject* c = items->GetItem(i);
        if (dynamic_cast<TqvNote*>(c) && !c->IsType(QStringLiteral("label")))
            tlNotes->Model()->AddNode(nullptr, c);
    }
    for (int i = 0; items && i < items->Count(); ++i)
        LoadNotes(items->GetItem(i));
}

void TJobNotesForm::RefreshForm()
{
    // The burst is posted while its note still has a row; clearing the grid takes the focus off
    // it.
    EndMemoEdit();
    tlNotes->Model()->Clear();
    if (TqvTreeObject* job = LinkedJob())
        LoadNotes(job);
}

void TJobNotesForm::AliasLinked(TqvAlias* AAlias)
{
    if (!AAlias || AAlias != Job())
        return;
    EndMemoEdit();
    tlNotes->Model()->Clear();
    LoadNotes(AAlias);
}

void TJobNotesForm::AliasUnLinked(TqvAlias* AAlias)
{
    if (AAlias && AAlias == Job()) {
        EndMemoEdit();
        tlNotes->Model()->Clear();
    }
}

void TJobNotesForm::ObjectAdded(TqvObject* AObject)
{
    TqvTreeObject* job = LinkedJob();
    auto* note = dynamic_cast<TqvNote*>(AObject);
    if (!job || !note)
        return;
    // Notes of other jobs are ignored. The search keeps a note from getting two rows, as
    // NewNoteClick adds one as well.
    if (note->ParentOfType(QStringLiteral("Job"), false) == job && !tlNotes->Model()->FindTreeObject(note))
        tlNotes->Model()->AddNode(nullptr, note);
}

void TJobNotesForm::ObjectRemoved(TqvObject* AObject)
{
    if (TqvTreeObject* o = AsTreeObject(AObject))
        tlNotes->TreeObjectRemoved(o);
}

void TJobNotesForm::ObjectChanged(TqvObject* AObject)
{
    TqvTreeObject* o = AsTreeObject(AObject);
    if (!o)
        return;
    tlNotes->TreeObjectChanged(o);
    // With the focus in the memo the user may be typing, and MemoChanged's own write can lead back
    // here; replacing the text would throw the cursor to the start.
    if (o == tlNotes->GetFocusedTreeObject() && !mmoJobNotes->hasFocus()) {
        FFillingMemo = true;
        mmoJobNotes->setPlainText(o->Properties()->GetFormulaFlat(QStringLiteral("TEXT")));
        FFillingMemo = false;
    }
}

void TJobNotesForm::SettingChanged(TqvProperty* AProp)
{
    if (!AProp || !AProp->NameFlatIs(QStringLiteral("COLORSCHEME")))
        return;
    const QString scheme = AProp->ResultAsString();
    QString end;
    if (scheme == QStringLiteral("Black"))
        end = QStringLiteral("#C4C9CF");
    else if (scheme == QStringLiteral("Blue"))
        end = QStringLiteral("#B7D7FF");
    if (!end.isEmpty())
        splitter->setStyleSheet(
            QStringLiteral("QSplitter::handle { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 white, stop:1 %1); }")
                .arg(end));
    ApplyRibbonToolbarColors(PagesToolbar);
}

// ---- The memo ----------------------------------------------------------------------------------

void TJobNotesForm::FocusedRowChanged()
{
    // The focus has already moved, but FMemoNote and the group still belong to the note just left,
    // so its burst is posted before the memo changes.
    EndMemoEdit();
    FFillingMemo = true;
    mmoJobNotes->clear();
    if (TqvNote* note = FocusedNote())
        mmoJobNotes->setPlainText(note->Properties()->GetFormulaFlat(QStringLiteral("TEXT")));
    FFillingMemo = false;
}

void TJobNotesForm::MemoChanged()
{
    if (FFillingMemo)
        return;
    TqvNote* note = FocusedNote();
    if (!note)
        return;
    // A burst continues while its group is the last one and the note the same.
    TChangeGroup* last = ChangeGroupList()->Last();
    // Typing opens group 1; if a command then opens group 2, the last group is no longer the
    // memo's and the next key starts group 3. The Posted test is reached only when last equals the
    // non-null FMemoGroup, so a null last is not dereferenced.
    if (!FMemoGroup || FMemoNote.Get() != note || last != FMemoGroup || last->Posted) {
        EndMemoEdit();
        NewChangeGroup(cgsPropertyEdit);
        FMemoGroup = ChangeGroupList()->Last();
        FMemoNote = note;
    }
    TqvPropertyList* props = note->Properties();
    TqvProperty* text = props->ByName(QStringLiteral("Text"));
    if (!text)
        text = props->New(TqvTextProperty::StaticClass(), QStringLiteral("Text"), QString());
    // Stops a memo change during the write from starting another write. The flag is lowered on the
    // exception path as well, or later typing would be ignored.
    FFillingMemo = true;
    try {
        text->SetFormula(mmoJobNotes->toPlainText());
    } catch (...) {
        FFillingMemo = false;
        throw;
    }
    FFillingMemo = false;
    // Each change restarts the single-shot timer: keys at 0, 600 and 1200 ms are posted together
    // at 2200 ms.
    FMemoTimer->start();
}

void TJobNotesForm::EndMemoEdit()
{
    if (FMemoTimer)
        FMemoTimer->stop();
    // With no burst open nothing is posted, so callers need not check first.
    if (!FMemoGroup)
        return;
    // Cleared before posting, so a call that comes back here during PostChanges finds no burst.
    FMemoGroup = nullptr;
    FMemoNote = nullptr;
    PostChanges();
}

bool TJobNotesForm::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == mmoJobNotes && AEvent->type() == QEvent::FocusOut)
        EndMemoEdit();
    return TqvSidebarDockForm::eventFilter(AWatched, AEvent);
}

// ---- Commands -------------------------------------------------------------------------------------

void TJobNotesForm::NewNoteClick()
{
    TqvTreeObject* job = LinkedJob();
    if (!job)
        return;
    EndMemoEdit();
    QString name = QStringLiteral("New Note");
    if (!DialogService()->InputQuery(gsNewNote, LocalizedOr(gsEnterNewNote, QStringLiteral("Enter a name for the new note:")),
                                     name))
        return;
    // Opened after the dialog, so a cancelled prompt leaves no group behind.
    NewChangeGroup(cgsNewNote);
    TqvNote* note = nullptr;
    try {
        // The first note of a job also creates the Notes folder, within the same group.
        TqvTreeObject* folder = Job()->Items()->FindOrNew(QStringLiteral("Notes"), TqvFolder::StaticClass());
        note = TqvTreeObject::New<TqvNote>(folder, false, QString(), name);
    } catch (...) {
        // The group is posted on failure as well, or later changes could fall into it.
        PostChanges();
        throw;
    }
    PostChanges();
    // ObjectAdded may have put the row in already. Focusing the note then fills the memo through
    // FocusedRowChanged.
    if (!tlNotes->Model()->FindTreeObject(note))
        tlNotes->Model()->AddNode(nullptr, note);
    tlNotes->SetFocusedTreeObject(note);
}

void TJobNotesForm::DeleteNoteClick()
{
    EndMemoEdit();
    const QList<TqvcxTreeListNode*> selected = tlNotes->GetSelectedList();
    if (selected.size() == 1) {
        if (TqvTreeObject* o = selected.first()->GetTreeObject())
            o->QueryDelete();
        return;
    }
    if (DialogService()->MessageDlg(gsDeleteSelectedObject, mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    std::unique_ptr<TqvSimpleTreeObjectList> list(tlNotes->GetSelectedObjects());
    NewChangeGroup(cgsDeleteNotes);
    // Deleting one object may take others out of the monitored list, hence the backward loop and
    // the second check of i. With four objects, if deleting number 3 also removes two others, one
    // is left: i = 2 and i = 1 are skipped and i = 0 deletes the last.
    BeginMonitorList(list.get());
    try {
        for (int i = list->Count() - 1; i >= 0; --i)
            if (i < list->Count())
                list->GetItem(i)->Delete();
    } catch (...) {
        // Monitoring has to end on both paths before the unique_ptr frees the list.
        EndMonitorList(list.get());
        PostChanges();
        throw;
    }
    EndMonitorList(list.get());
    PostChanges();
}

void TJobNotesForm::InsertDateTimeClick()
{
    // The focus goes to the memo first, so ObjectChanged leaves its text alone while MemoChanged
    // writes the insertion to the note.
    mmoJobNotes->setFocus();
    mmoJobNotes->insertPlainText(QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
}

void TJobNotesForm::PropertiesClick()
{
    EndMemoEdit();
    if (TqvNote* note = FocusedNote())
        note->DoEdit(QStringLiteral("Notes"));
}

void TJobNotesForm::GoToNoteClick()
{
    TqvNote* note = FocusedNote();
    if (!note)
        return;
    const QString guid = note->Properties()->GetValueStringFlat(QStringLiteral("PAGEGUID"), QString());
    if (guid.isEmpty())
        return;
    auto* page = dynamic_cast<TqvPage*>(note->FindObject(guid));
    if (!page)
        return;
    // The page is switched before the note is selected, so the selection is made with the note's
    // page shown. Without an active view the note is still selected.
    if (IqvToolView* view = ActiveImageForm())
        view->SetPage(page);
    SelectedObjects()->SetSelectedObject(note);
}

void TJobNotesForm::NoteColumnsClick()
{
    TTreeListColumnsForm::Execute(tlNotes);
    SaveLayout();
}

void TJobNotesForm::ProcessKeyDown(int AKey, TShiftState AShift, bool& Handled)
{
    // Only unmodified keys count, and only while this is the active form; otherwise Handled stays
    // as the caller set it.
    if (TqvFormList::ActiveForm() != this || AShift != 0)
        return;
    if (AKey == qvKeys::VK_INSERT) {
        NewNoteClick();
        Handled = true;
    } else if (AKey == qvKeys::VK_DELETE) {
        DeleteNoteClick();
        Handled = true;
    } else if (AKey == qvKeys::VK_F1 + 1) {
        // VK_F1 + 1 is F2, as the function key codes are consecutive.
        PropertiesClick();
        Handled = true;
    }
}

// ---- Layout ----------------------------------------------------------------------------------------------

TqvTreeObject* TJobNotesForm::NotesSettingsFolder()
{
    if (!Settings())
        return nullptr;
    // A layout folder is kept, never undone.
    TqvTreeObject* folder = Settings()->Items()->ByName(QStringLiteral("Notes"));
    if (!folder)
        WithoutUndo([&folder] {
            folder = Settings()->Items()->FindOrNew(QStringLiteral("Notes"), TqvFolder::StaticClass());
        });
    return folder;
}

void TJobNotesForm::SaveLayout()
{
    if (FCreating)
        return;
    NewChangeGroup(cgsNotesGridLayoutChange);
    try {
        if (TqvTreeObject* folder = NotesSettingsFolder()) {
            QByteArray columns;
            {
                QDataStream s(&columns, QIODevice::WriteOnly);
                // LoadLayout sets the same stream version; both must change together, or stored
                // columns would be read in another format.
                s.setVersion(QDataStream::Qt_6_4);
                tlNotes->WriteColumns(s);
            }
            WriteStreamProperty(folder, cColumnsName, columns);
            WriteStreamProperty(folder, cLayoutName, tlNotes->header()->saveState());
        }
    } catch (...) {
        PostChanges();
        throw;
    }
    PostChanges();
}

void TJobNotesForm::LoadLayout()
{
    TqvTreeObject* folder = Settings() ? Settings()->Items()->ByName(QStringLiteral("Notes")) : nullptr;
    // The cleared columns are the starting point and also what remains when there is no folder,
    // which is only looked up here and not created.
    tlNotes->Model()->ClearColumns();
    if (!folder)
        return;
    try {
        const QByteArray columns = ReadStreamProperty(folder, cColumnsName);
        if (!columns.isEmpty()) {
            QDataStream s(columns);
            s.setVersion(QDataStream::Qt_6_4);
            tlNotes->ReadColumns(s);
        }
        const QByteArray layout = ReadStreamProperty(folder, cLayoutName);
        // restoreState answers false for data it cannot use; throwing sends that case to the same
        // handler as columns that fail to read. A header without sections is left alone.
        if (!layout.isEmpty() && tlNotes->header()->count() > 0 && !tlNotes->header()->restoreState(layout))
            throw EqvException(QStringLiteral("The layout does not fit the columns"));
    } catch (const std::exception& e) {
        // A damaged layout must not keep the panel from starting.
        AddToActionLog(QStringLiteral("**Error loading the notes grid layout: ") + QString::fromUtf8(e.what()));
        // Drops columns that were read before the failure.
        tlNotes->Model()->ClearColumns();
    }
}

void RegisterJobNotesForm()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    AddDockFormRegistrar([] { RegisterDockForm(&JobNotesForm, dlHomeSidebar, 10); });
}
