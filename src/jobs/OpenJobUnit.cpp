/*
 * Lets the user pick a job from one of the job storages, or browse to a job folder on disk, and
 * open it; jobs can also be copied, moved, deleted and edited here. The chosen storage and the
 * search text feed one rebuild, Edit1Change, which loads the Jobs folder if needed, marks matching
 * jobs with the folders above them, and builds the tree from those marks. Copy, move, delete and
 * edit finish with the same rebuild. Opening goes by path through OpenJobFromDialog; a browsed
 * folder first becomes the content of a temporary storage.
 */
#include "jobs/OpenJobUnit.h"

#include "base/gui/qvFormWindows.h"
#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvLocalize.h"
#include "base/qvWindows.h"
#include "jobs/import8/qvImport8Locations.h"
#include "jobs/qvJobLocations.h"
#include "jobs/qvOpenJobFromDialog.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvChangeGroups.h"
#include "model/qvCopyMove.h"
#include "model/qvItems.h"
#include "model/qvProperties.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "model/qvTypes.h"
#include "model/qvValue.h"
#include "shell/qvImageLists.h"
#include "shell/MainUnit.h"
#include "shell/qvHelpVideos.h"
#include "shell/qvProgramServices.h"
#include "shell/qvcxTreeList.h"
#include "storage/qvStorage.h"
#include "workspace/sidebars/TreeListColumnsForm.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDataStream>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Names the settings folder that holds the saved columns, and is also the first part of the path
// of the location, size and position settings. Renaming it would lose what users have saved.
const QString cDialogFolder = QStringLiteral("Open Job Dialog");
const QString cArchiveFolder = QStringLiteral("Archive\\Folder");
const QString cOpenJob = QStringLiteral("Open Job");
const QString cJobMove = QStringLiteral("Job Move");
// The size used while no WIDTH or HEIGHT setting exists.
const int cDesignWidth = 754;
const int cDesignHeight = 605;

// The menu entries carry the storage as a void pointer made from a TqvTreeObject*. The cast back
// is only valid for exactly that type, so a pointer to a derived class must be converted to
// TqvTreeObject* before it is stored.
TqvTreeObject* objectOf(QAction* AAction)
{
    return static_cast<TqvTreeObject*>(AAction->data().value<void*>());
}

void showOpenJobError(const QString& AText) { DialogService()->MessageDlg(AText, mtError, mbOK); }

// The first object of type "Page" below the object, depth first.
QToolButton* barButton(QToolBar* ABar, const QString& AText, const char* AName)
{
    auto* b = new QToolButton(ABar);
    b->setObjectName(QLatin1String(AName));
    b->setText(AText);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    ABar->addWidget(b);
    return b;
}

// Stops the main window redrawing while it lives.
struct TMainRedrawLock
{
    // The window is remembered at construction, so the destructor unlocks the one that was locked;
    // without a main window both ends do nothing. As a scope object it also unlocks on an early
    // return or an exception.
    QWidget* Main;
    TMainRedrawLock() : Main(MainForm)
    {
        if (Main)
            LockControl(Main, true);
    }
    ~TMainRedrawLock()
    {
        if (Main)
            LockControl(Main, false);
    }
};
} // namespace

// Called by Execute with the finished form just before it is shown modally; it may be left unset.
std::function<void(TOpenJobForm*)> TOpenJobForm::OnShow;

// Kept as a replaceable function so that browsing can run without a dialog on screen. A
// replacement must return an empty string for a cancelled choice, as getExistingDirectory does,
// because btnBrowseClick takes that as its sign to stop.
std::function<QString(QWidget*, const QString&, const QString&)> TOpenJobForm::ChooseFolder =
    [](QWidget* AParent, const QString& ACaption, const QString& AStart) {
        return QFileDialog::getExistingDirectory(AParent, ACaption, AStart,
                                                 QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    };

// Builds the widgets, connects them, and calls FormCreate last: that step fills the location bar
// and both storage menus and loads the columns of the list, so all of these must exist by then. No
// jobs are read here; that waits for showEvent.
TOpenJobForm::TOpenJobForm(QWidget* AOwner) : TqvForm(AOwner, Qt::Dialog)
{
    setObjectName(QStringLiteral("OpenJobForm"));
    setWindowTitle(QStringLiteral("Open Job"));
    setMinimumSize(700, 500);

    dxRibbon1 = new QToolBar(this);
    dxRibbon1->setObjectName(QStringLiteral("dxRibbon1"));
    dxRibbon1->setIconSize(QSize(32, 32));
    dxBarLocations = new QWidget(dxRibbon1);
    dxBarLocations->setObjectName(QStringLiteral("dxBarLocations"));
    auto* locations = new QHBoxLayout(dxBarLocations);
    locations->setContentsMargins(0, 0, 0, 0);
    dxRibbon1->addWidget(dxBarLocations);
    LocationButtons = new QButtonGroup(this);
    LocationButtons->setExclusive(true);
    dxRibbon1->addSeparator();
    btnDelete = barButton(dxRibbon1, QStringLiteral("Delete"), "btnDelete");
    btnDelete->setIcon(ProgramIcon(QStringLiteral("edit-delete")));
    btnProperties = barButton(dxRibbon1, QStringLiteral("Properties"), "btnProperties");
    btnProperties->setIcon(ProgramIcon(QStringLiteral("document-properties")));
    btnMoveJob = barButton(dxRibbon1, QStringLiteral("Move To"), "btnMoveJob");
    btnMoveJob->setIcon(ProgramIcon(QStringLiteral("go-jump")));
    MoveJobList = new QMenu(btnMoveJob);
    btnMoveJob->setMenu(MoveJobList);
    btnMoveJob->setPopupMode(QToolButton::InstantPopup);
    btnCopyJob = barButton(dxRibbon1, QStringLiteral("Copy To"), "btnCopyJob");
    btnCopyJob->setIcon(ProgramIcon(QStringLiteral("edit-copy")));
    CopyJobList = new QMenu(btnCopyJob);
    btnCopyJob->setMenu(CopyJobList);
    btnCopyJob->setPopupMode(QToolButton::InstantPopup);
    dxRibbon1->addSeparator();
    btnColumns = barButton(dxRibbon1, QStringLiteral("Columns"), "btnColumns");
    btnColumns->setIcon(ProgramIcon(QStringLiteral("qv-columns")));
    dxRibbon1->addSeparator();
    btnClose = barButton(dxRibbon1, QStringLiteral("Close"), "btnClose");
    btnClose->setIcon(ProgramIcon(QStringLiteral("window-close")));

    auto* panel1 = new QWidget(this);
    panel1->setObjectName(QStringLiteral("Panel1"));
    lblSearch = new QLabel(QStringLiteral("Search: "), panel1);
    lblSearch->setObjectName(QStringLiteral("lblSearch"));
    lblSearch->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblSearch->setMinimumWidth(44);
    Edit1 = new QLineEdit(panel1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    auto* p1 = new QHBoxLayout(panel1);
    p1->setContentsMargins(4, 4, 4, 4);
    p1->addWidget(lblSearch);
    p1->addWidget(Edit1, 1);

    cxTreeList1 = new TqvcxTreeList(this);
    cxTreeList1->setObjectName(QStringLiteral("cxTreeList1"));
    // Without edit triggers a double click is free to open the job instead of starting to edit a
    // cell.
    cxTreeList1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxTreeList1->SetAllowDragMove(false);
    // Jobs are listed without what lies inside them.
    cxTreeList1->SetShowPlusIfTreeObjectHasChildren(false);
    cxTreeList1->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Jobs and folders without an icon of their own show the desktop's
    // pictures of a document and a folder.
    cxTreeList1->OnGetDefaultIcon = [this](TqvTreeObject* AObject) {
        if (AObject->IsType(QStringLiteral("Job")))
            return ProgramIcon(QStringLiteral("text-x-generic"));
        return QIcon::fromTheme(QStringLiteral("folder"), style()->standardIcon(QStyle::SP_DirIcon));
    };

    auto* panel2 = new QWidget(this);
    panel2->setObjectName(QStringLiteral("Panel2"));
    Label1 = new QLabel(panel2);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setMinimumWidth(50);
    // The label shows texts of changing length while objects load. With an ignored width hint a
    // long text is cut off instead of widening the window.
    Label1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    btnShowMeHow = new QPushButton(QStringLiteral("Show Me How"), panel2);
    btnShowMeHow->setObjectName(QStringLiteral("btnShowMeHow"));
    btnBrowse = new QPushButton(QStringLiteral("Browse"), panel2);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    OpenBtn = new QPushButton(QStringLiteral("&Open Job"), panel2);
    OpenBtn->setObjectName(QStringLiteral("OpenBtn"));
    OpenBtn->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), panel2);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setShortcut(QKeySequence(Qt::Key_Escape));
    auto* p2 = new QHBoxLayout(panel2);
    p2->setContentsMargins(4, 4, 4, 4);
    p2->addWidget(Label1, 1);
    p2->addWidget(btnShowMeHow);
    p2->addWidget(btnBrowse);
    p2->addWidget(OpenBtn);
    p2->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(dxRibbon1);
    layout->addWidget(panel1);
    layout->addWidget(cxTreeList1, 1);
    layout->addWidget(panel2);

    connect(Edit1, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
    connect(OpenBtn, &QPushButton::clicked, this, &TOpenJobForm::OpenBtnClick);
    connect(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    connect(btnClose, &QToolButton::clicked, this, [this] { SetModalResult(mrCancel); });
    connect(btnBrowse, &QPushButton::clicked, this, &TOpenJobForm::btnBrowseClick);
    connect(btnDelete, &QToolButton::clicked, this, &TOpenJobForm::btnDeleteClick);
    connect(btnProperties, &QToolButton::clicked, this, &TOpenJobForm::btnPropertiesClick);
    connect(btnColumns, &QToolButton::clicked, this, &TOpenJobForm::btnColumnsClick);
    // The menu as a whole is connected, not its entries, so the storages FormCreate adds later
    // need no connection of their own.
    connect(MoveJobList, &QMenu::triggered, this, [this](QAction* A) { btnMoveJobClick(objectOf(A)); });
    connect(CopyJobList, &QMenu::triggered, this, [this](QAction* A) { btnCopyJobClick(objectOf(A)); });
    connect(cxTreeList1, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& AIndex) {
        if (AIndex.isValid())
            OpenBtnClick();
    });
    // Header clicks, resizes and drags keep the layout.
    cxTreeList1->OnLayoutChanged = [this](TqvcxTreeList* AList) {
        // The callback also comes for events that leave the layout as it was; the test keeps those
        // from opening a change group and writing settings for nothing.
        if (AList->LayoutDidChange())
            SaveGridLayout();
    };
    FormCreate();
}

// The geometry is stored here because the widget can still answer for its size and position while
// its own destructor body runs.
TOpenJobForm::~TOpenJobForm() { FormDestroy(); }

void TOpenJobForm::Localize()
{
    TqvForm::Localize();
    setWindowTitle(rs(44000, QStringLiteral("Open Job")));
    OpenBtn->setText(rs(44001, QStringLiteral("&Open Job")));
    btnMoveJob->setText(rs(44003, QStringLiteral("Move To")));
    btnDelete->setText(rs(17, QStringLiteral("Delete")));
    btnProperties->setText(rs(24, QStringLiteral("Properties")));
    btnClose->setText(rs(19, QStringLiteral("Close")));
    btnColumns->setText(rs(62, QStringLiteral("Columns")));
    lblSearch->setText(rs(20, QStringLiteral("Search: ")));
    btnCancel->setText(rs(11, QStringLiteral("Cancel")));
    btnBrowse->setText(rs(9034, QStringLiteral("Browse")));
}

// Returns the dialog's folder in the settings, creating it on first use, or nil when there are no
// settings. The creation is kept out of the undo history, so merely opening the dialog gives the
// user nothing to undo.
TqvTreeObject* TOpenJobForm::DialogSettings() const
{
    TqvSettings* s = Settings();
    if (!s)
        return nullptr;
    // The children must be loaded before the lookup; otherwise a saved folder could be taken for a
    // missing one.
    s->ChildListNeeded();
    TqvTreeObject* folder = s->Items()->ByName(cDialogFolder);
    if (!folder)
        WithoutUndo([&] { folder = s->Items()->FindOrNew(cDialogFolder, TqvFolder::StaticClass()); });
    return folder;
}

// Restores the last state and builds one button and two menu entries for each job storage. If the
// saved location matches none of them, no storage is selected and the list stays empty until a
// location is clicked.
void TOpenJobForm::FormCreate()
{
    // Loading the columns can report layout changes through OnLayoutChanged. While this flag is
    // set SaveGridLayout ignores them, so a layout being restored is not written straight back.
    FCreating = true;
    Label1->clear();
    LoadGridLayout();
    SetShowMeHowButtonVisible(btnShowMeHow, cOpenJob);
    SelectedStorage.Clear();
    const QString saved = Settings() ? Settings()->GetSettingAsString(cDialogFolder + QStringLiteral("\\LOCATION"), QString())
                                     : QString();
    for (TqvTreeObject* storage : JobLocations()) {
        auto* b = new QToolButton(dxBarLocations);
        b->setText(storage->GetName());
        b->setObjectName(QStringLiteral("Location_") + storage->GetName());
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setIcon(ProgramIcon(QStringLiteral("drive-harddisk")));
        b->setIconSize(QSize(32, 32));
        // LocationButtonClick compares this pointer with the chosen storage to find the button to
        // check.
        b->setProperty("Storage", QVariant::fromValue(static_cast<void*>(storage)));
        LocationButtons->addButton(b);
        dxBarLocations->layout()->addWidget(b);
        // The button can outlive its storage. The guarded reference turns nil when the storage is
        // gone, and the click then does nothing.
        TqvGuardedRef<TqvTreeObject> guarded(storage);
        connect(b, &QToolButton::clicked, this, [this, guarded] {
            if (guarded.Get())
                LocationButtonClick(guarded.Get());
        });
        if (!saved.isEmpty() && storage->GetName() == saved) {
            b->setChecked(true);
            SelectedStorage = storage;
        }
        for (QMenu* menu : {MoveJobList, CopyJobList}) {
            QAction* a = menu->addAction(storage->GetName());
            a->setData(QVariant::fromValue(static_cast<void*>(storage)));
        }
    }
    // Size and place.
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // The fixed rectangle stands in when no screen is known, so the centring below still has
    // numbers to work with.
    const QRect monitor = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QString k = cDialogFolder + QStringLiteral("\\");
    const int w = SettingInt(k + QStringLiteral("WIDTH"), cDesignWidth);
    const int h = SettingInt(k + QStringLiteral("HEIGHT"), cDesignHeight);
    // Without a saved position the window is centred on the available area. For the fallback
    // rectangle and the design size, right() is 1023, so left is 1023 / 2 - 754 / 2 = 511 - 377 =
    // 134, and top is 767 / 2 - 605 / 2 = 383 - 302 = 81.
    const int l = SettingInt(k + QStringLiteral("LEFT"), (monitor.left() + monitor.right()) / 2 - w / 2);
    const int t = SettingInt(k + QStringLiteral("TOP"), (monitor.top() + monitor.bottom()) / 2 - h / 2);
    resize(w, h);
    move(l, t);
    FCreating = false;
}

// Stores the values that FormCreate hands back to resize and move. The pairs must stay matched: in
// Qt width() and resize() leave out the window frame while x(), y() and move() include it, so
// mixing them with frameGeometry() or geometry() would make the window creep at each opening.
void TOpenJobForm::FormDestroy()
{
    const QString k = cDialogFolder + QStringLiteral("\\");
    StoreSettingWithoutUndo(k + QStringLiteral("Width"), Value(width()));
    StoreSettingWithoutUndo(k + QStringLiteral("Height"), Value(height()));
    StoreSettingWithoutUndo(k + QStringLiteral("Left"), Value(x()));
    StoreSettingWithoutUndo(k + QStringLiteral("Top"), Value(y()));
}

void TOpenJobForm::showEvent(QShowEvent* AEvent)
{
    TqvForm::showEvent(AEvent);
    // Activation rebuilds the list.
    Edit1Change();
}

QList<QToolButton*> TOpenJobForm::LocationButtonList() const
{
    QList<QToolButton*> r;
    for (QAbstractButton* b : LocationButtons->buttons())
        r << static_cast<QToolButton*>(b);
    return r;
}

// Switches to another storage. The old list goes first, so no nodes of the former storage remain
// on show if the new one takes long to load or has nothing to list. The name is stored for
// FormCreate to find again at the next opening.
void TOpenJobForm::LocationButtonClick(TqvTreeObject* AStorage)
{
    ClearList();
    SelectedStorage = AStorage;
    // The checks are set by hand so that they also agree with the selected storage when the call
    // does not come from a click on the button.
    for (QToolButton* b : LocationButtonList())
        b->setChecked(b->property("Storage").value<void*>() == static_cast<void*>(AStorage));
    Edit1Change();
    if (AStorage)
        StoreSettingWithoutUndo(cDialogFolder + QStringLiteral("\\Location"), Value(AStorage->GetName()));
}

// Drops the nodes together with the search marks, since both refer to tree objects. Call it before
// an operation that may destroy or replace those objects, as btnDeleteClick does.
void TOpenJobForm::ClearList()
{
    cxTreeList1->Model()->Clear();
    FMarks.Clear();
}

void TOpenJobForm::LoadObjectEvent(TqvTreeObject* AObject) { ShowLoadingObject(Label1, AObject); }

// Rebuilds the list from the selected storage and the search text; it runs on each change of the
// text and after each operation. Without a storage it returns at once and leaves the list as it
// is.
void TOpenJobForm::Edit1Change()
{
    TqvCursorScope cursor;
    TqvTreeObject* storage = SelectedStorage.Get();
    if (!storage)
        return;
    TqvTreeObject* jobs = JobsFolderOf(storage);
    // A storage without a Jobs folder gets one outside the undo history, so looking at a storage
    // does not count as an edit.
    if (!jobs)
        WithoutUndo([&] { jobs = storage->Items()->FindOrNew(QStringLiteral("Jobs"), TqvFolder::StaticClass()); });
    // FlagObject ends its walk up the tree at this folder, so it has to be set before SearchItems
    // runs.
    FJobs = jobs;
    // A folder without items is taken as not read yet. Once it holds something, later calls, such
    // as those for further typed characters, only search what is in memory.
    if (jobs->Items()->Count() == 0) {
        // The storage's jobs are read once, the status line following them.
        IqvFormBroadcaster* forms = qvFormList();
        // Undoes the loading state on normal exit and on an exception alike. Form messages are
        // released only if the broadcaster is still the one that was locked, and the forms are
        // refreshed afterwards because they heard nothing during the load.
        struct TUndo
        {
            TOpenJobForm* F;
            IqvFormBroadcaster* Forms;
            ~TUndo()
            {
                LockApplyType(false);
                if (Forms && qvFormList() == Forms) {
                    Forms->LockMessages(false);
                    Forms->RefreshForms();
                }
                FOnLoadObject = nullptr;
                F->Label1->clear();
                F->setEnabled(true);
            }
        };
        if (forms)
            forms->LockMessages(true);
        LockApplyType(true);
        TUndo undo{this, forms};
        FOnLoadObject = [this](TqvTreeObject* AObject) { LoadObjectEvent(AObject); };
        // Keeps the user from typing or clicking in the dialog while the load is running, which
        // could otherwise start a second rebuild inside this one.
        setEnabled(false);
        jobs->LoadChildrenList();
    }
    // Marks of the previous search must go first, or jobs that no longer match would still be
    // listed.
    FMarks.Clear();
    SearchItems(jobs, Edit1->text());
    FMatchedNodes.clear();
    // The update must be ended on every path, so an exception ends it too before it travels on.
    cxTreeList1->MyBeginUpdate();
    try {
        cxTreeList1->Model()->Clear();
        for (int i = 0; i < jobs->Items()->Count(); ++i)
            AddNode(nullptr, jobs->Items()->GetItem(i));
    } catch (...) {
        cxTreeList1->MyEndUpdate();
        throw;
    }
    cxTreeList1->MyEndUpdate();
    // Matching jobs show, collapsed, in their opened folders.
    for (TqvcxTreeListNode* node : FMatchedNodes)
        cxTreeList1->ExpandTo(node);
    FMatchedNodes.clear();
}

// Walks the folders below AFolder and flags the matching jobs. It never descends into a job, so
// what a job contains is neither loaded nor searched here. Empty text matches every job.
void TOpenJobForm::SearchItems(TqvTreeObject* AFolder, const QString& AText)
{
    AFolder->ChildListNeeded();
    for (int i = 0; i < AFolder->Items()->Count(); ++i) {
        TqvTreeObject* child = AFolder->Items()->GetItem(i);
        if (!child->IsType(QStringLiteral("Job"))) {
            SearchItems(child, AText);
            continue;
        }
        if (AText.isEmpty()) {
            FlagObject(child, sfMatched);
            continue;
        }
        // Only the columns of the list are searched, each caption serving as the name of a
        // property. With the columns Name and Description, typing "oak" finds a job described as
        // "Oak Street"; a job lacking one of the properties is simply not matched by that column.
        for (int c = 0; c < cxTreeList1->ColumnCount(); ++c) {
            const QString caption = cxTreeList1->Column(c)->Caption;
            TqvProperty* p = child->Properties()->ByName(caption);
            if (!p)
                continue;
            const QString text = VarToStringDef(p->GetResultValue(), QString());
            if (text.contains(AText, Qt::CaseInsensitive)) {
                FlagObject(child, sfMatched);
                // One matching column is enough; the remaining ones would only raise the same mark
                // again.
                break;
            }
        }
    }
}

// Marks the object with AFlag and each folder above it, up to and including the Jobs folder, with
// sfAdd. For a match at Jobs, 2020, 1001 the job gets sfMatched while 2020 and Jobs get sfAdd, so
// AddNode can reach the job through its folders.
void TOpenJobForm::FlagObject(TqvTreeObject* AObject, TqvSearchFlag AFlag)
{
    for (TqvTreeObject* o = AObject; o; o = o->Parent()) {
        FMarks.Raise(o, o == AObject ? AFlag : sfAdd);
        if (o == FJobs.Get())
            break;
    }
}

// Adds the object and, recursively, its marked children. Skipping an object drops its whole
// branch, which loses no match because FlagObject has marked every folder on the way to one.
void TOpenJobForm::AddNode(TqvcxTreeListNode* AParent, TqvTreeObject* AObject)
{
    const TqvSearchFlag mark = FMarks.Mark(AObject);
    if (mark == sfSkip)
        return;
    const QString name = AObject->GetName();
    // Blanks around a name are removed in the object itself, before its node is made, and without
    // leaving an undo step.
    if (name != name.trimmed())
        WithoutUndo([&] { AObject->SetName(name.trimmed()); });
    TqvcxTreeListNode* node = cxTreeList1->Model()->AddNode(AParent, AObject);
    for (int i = 0; i < AObject->Items()->Count(); ++i)
        AddNode(node, AObject->Items()->GetItem(i));
    // Only matches are collected, not the folders added on their account, so that Edit1Change
    // opens the path to each job but not the job.
    if (mark == sfMatched)
        FMatchedNodes << node;
}

// The result may be a folder as well as a job, or nil when nothing is focused; callers have to
// check for what they need.
TqvTreeObject* TOpenJobForm::FocusedObject() const { return cxTreeList1->GetFocusedTreeObject(); }

// Opens the focused job and closes the dialog with mrOk. The button and a double click in the list
// both end here, so a double click on a folder leaves the dialog open too.
void TOpenJobForm::OpenBtnClick()
{
    TqvTreeObject* job = FocusedObject();
    // Folders are not jobs: opening one would show a folder as the job.
    if (!job || !job->IsType(QStringLiteral("Job"))) {
        SetModalResult(mrNone);
        return;
    }
    TMainRedrawLock redraw;
    AddToActionLog(QStringLiteral("Open Job button clicked in Open Job dialog: ") + job->GetName());
    // The job is handed over as a path, and the local pointer is not used again after this call.
    OpenJobFromDialog(job->FullPath().trimmed(), this, Label1);
    TqvSettings* s = Settings();
    if (s && s->GetSettingAsBoolean(QStringLiteral("AUTOSELECTFIRSTPAGE"), false))
        if (TqvTreeObject* page = FirstPageBelow(TqvAlias::GetLinkedObject(Job()))) {
            PointerTools()->ShowPageInActivePlanView(page);
            PointerTools()->FocusActivePlanView();
            page->SetSelected(true);
        }
    PostChanges();
    SetModalResult(mrOk);
}

// ---- Copy, move, delete, properties, columns --------------------------------------------------

void TOpenJobForm::btnCopyJobClick(TqvTreeObject* AStorage)
{
    TqvTreeObject* job = FocusedObject();
    if (!AStorage || !job)
        return;
    QString name;
    // Only a copy within the same storage needs a name of its own, as the original sits there too.
    // A job whose NAME formula is 1001 is copied as "1001 - Copy"; the formula is preferred to the
    // evaluated name.
    if (StorageOf(job->Parent()) == AStorage) {
        TqvProperty* n = job->Properties()->ByNameFlat(QStringLiteral("NAME"));
        name = (n ? n->GetFormula() : job->GetName()) + QStringLiteral(" - Copy");
    }
    TqvTreeObject* target = JobsFolderOf(AStorage);
    if (!target)
        return;
    TqvJobAlias* alias = Job();
    if (alias && alias->LinkedObject() == job)
        alias->Close();
    NewChangeGroup(cJobMove);
    try {
        job->CreateCopy(target, 0, name);
    } catch (...) {
        PostChanges();
        throw;
    }
    PostChanges();
    ClearList();
    Edit1Change();
}

// Moves the focused object to the end of the Jobs folder of AStorage. A move within the same
// storage is refused with a message before anything is closed or changed.
void TOpenJobForm::btnMoveJobClick(TqvTreeObject* AStorage)
{
    if (!AStorage)
        return;
    TqvTreeObject* job = FocusedObject();
    if (job && StorageOf(job->Parent()) == AStorage) {
        DialogService()->MessageDlg(rs(44004, QStringLiteral("Selected job is already in the selected storage.")),
                                    mtError, mbOK);
        return;
    }
    TqvTreeObject* target = JobsFolderOf(AStorage);
    if (!target || !job)
        return;
    // The open job is closed before it is moved, so that the program does not hold it open while
    // its place in the tree changes.
    TqvJobAlias* alias = Job();
    if (alias && alias->LinkedObject() == job)
        alias->Close();
    NewChangeGroup(cJobMove);
    try {
        MoveObject(job, target, maIntoBottom);
    } catch (...) {
        PostChanges();
        throw;
    }
    PostChanges();
    ClearList();
    Edit1Change();
}

// Deletes the focused object and, if that happened, the recent job entries that point to it. When
// QueryDelete returns false nothing else is touched and the list is just built again.
void TOpenJobForm::btnDeleteClick()
{
    TqvGuardedRef<TqvTreeObject> job(FocusedObject());
    if (!job.Get())
        return;
    // The path and the open state are read before the deletion, because afterwards the object can
    // no longer be asked for them.
    const QString path = job->FullPath();
    TqvJobAlias* alias = Job();
    const bool wasOpen = alias && alias->LinkedObject() == job.Get();
    ClearList();
    if (job->QueryDelete()) {
        if (wasOpen && alias)
            alias->Close();
        TqvSettings* s = Settings();
        TqvTreeObject* recent = s ? s->Items()->ByName(QStringLiteral("Recent Jobs")) : nullptr;
        if (recent) {
            recent->ChildListNeeded();
            // The matching entries are collected first and deleted afterwards; deleting inside the
            // loop over the items would shift the indexes it runs on.
            QList<TqvTreeObject*> entries;
            for (int i = 0; i < recent->Items()->Count(); ++i) {
                TqvTreeObject* o = recent->Items()->GetItem(i);
                if (o->Properties()->GetValueStringFlat(QStringLiteral("PATHTOJOB"), QString()) == path)
                    entries << o;
            }
            // Kept outside the undo history, as the recent jobs always are.
            if (!entries.isEmpty())
                WithoutUndo([&] {
                    for (qsizetype i = entries.size() - 1; i >= 0; --i)
                        entries[i]->Delete();
                });
        }
    }
    Edit1Change();
}

// The list is rebuilt after editing, since a changed property can alter both the text shown and
// whether the job still matches the search.
void TOpenJobForm::btnPropertiesClick()
{
    if (TqvTreeObject* job = FocusedObject())
        job->DoEdit(cOpenJob);
    Edit1Change();
}

void TOpenJobForm::btnColumnsClick()
{
    TTreeListColumnsForm::Execute(cxTreeList1);
    SaveGridLayout();
    // The columns decide which properties SearchItems looks at, so a changed set of columns can
    // change the matches as well as the display.
    Edit1Change();
}

// Writes the columns and the header state as two stream properties in one change group, which
// PostChanges ends even if writing fails. Does nothing during FormCreate or without settings.
void TOpenJobForm::SaveGridLayout()
{
    TqvTreeObject* folder = DialogSettings();
    if (FCreating || !folder)
        return;
    NewChangeGroup(QStringLiteral("Open Job Grid Layout Change"));
    try {
        QByteArray columns;
        {
            QDataStream s(&columns, QIODevice::WriteOnly);
            // The stream version is pinned so that the stored bytes keep their format when the
            // program is built with a newer Qt. Changing it could make saved columns unreadable.
            s.setVersion(QDataStream::Qt_6_4);
            cxTreeList1->WriteColumns(s);
        }
        WriteStreamProperty(folder, QStringLiteral("Columns"), columns);
        WriteStreamProperty(folder, QStringLiteral("GridLayout"), cxTreeList1->header()->saveState());
    } catch (...) {
        PostChanges();
        throw;
    }
    PostChanges();
}

void TOpenJobForm::LoadGridLayout()
{
    TqvTreeObject* folder = DialogSettings();
    if (!folder)
        return;
    cxTreeList1->LoadGridLayout(folder);
    // Nothing saved yet (a fresh installation): the job's name and
    // description, as the delivered settings would give them.
    if (!folder->Properties()->ByName(QStringLiteral("Columns")) && cxTreeList1->ColumnCount() == 0) {
        cxTreeList1->BeginLayoutLoad();
        for (const QString& caption : {QStringLiteral("Name"), QStringLiteral("Description")})
            cxTreeList1->AddColumn(caption);
        cxTreeList1->setColumnWidth(0, 260);
        cxTreeList1->EndLayoutLoad();
    }
}

// ---- Browse -----------------------------------------------------------------------------------

void TOpenJobForm::StoreArchiveToUserSettings(const QString& sFolder) { StoreSettingWithoutUndo(cArchiveFolder, Value(sFolder)); }

// Fills sFolder with the stored folder in either case; the result only tells whether it is set and
// still exists as a directory. btnBrowseClick uses the text as its start folder and ignores the
// result.
bool TOpenJobForm::GetArchiveFolder_Settings(QString& sFolder)
{
    TqvSettings* s = Settings();
    sFolder = s ? s->GetSettingAsString(cArchiveFolder, QString()) : QString();
    return !sFolder.isEmpty() && QFileInfo(sFolder).isDir();
}

// True when any segment of the path, at any depth, is one of the folder names used inside a job,
// whatever its case. "D:\Jobs\1001\Pages\A" is inside one; "D:\Takeoffs 2020\1001" is not, since
// no whole segment equals "takeoff".
bool TOpenJobForm::IsInsideJobFolder(const QString& AFolder)
{
    static const QStringList inner = {QStringLiteral("pages"), QStringLiteral("takeoff"), QStringLiteral("autolists"),
                                      QStringLiteral("remembervalues")};
    const QStringList segments = QString(AFolder).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& s : segments)
        if (inner.contains(s.trimmed().toLower()))
            return true;
    return false;
}

// Splits a job folder into its parent, returned in sFolder, and its last segment, returned in
// sJobName. "C:\Jobs\Acme\" gives "C:/Jobs" and "Acme". A path without segments, such as "/",
// returns true but sets no name, so the caller must test the name as well; a single bare segment
// returns false.
bool TOpenJobForm::ExtractJobAndPathFromFolder(QString& sFolder, QString& sJobName)
{
    // Both separators: a path typed or stored the other way splits the same.
    const QString path = QString(sFolder).replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.isEmpty())
        return true;
    sJobName = segments.last();
    // The separator before the last segment (trailing separators skipped).
    qsizetype end = path.size();
    while (end > 0 && path.at(end - 1) == QLatin1Char('/'))
        --end;
    // For "C:/Jobs/Acme/" the loop leaves end at 12, the search backwards from 11 finds the
    // separator at 7, and left(7) is "C:/Jobs". Starting from the trailing separator would find
    // that one instead.
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/'), end - 1);
    if (cut < 0)
        return false;
    // A job directly under the root, "/Acme", has its cut at 0; the root itself is then the
    // parent, not an empty path.
    sFolder = cut == 0 ? QStringLiteral("/") : path.left(cut).trimmed();
    return true;
}

void TOpenJobForm::btnBrowseClick()
{
    QString start;
    GetArchiveFolder_Settings(start);
    const QString folder = ChooseFolder(this, QStringLiteral("Select Job Folder..."), start);
    if (folder.isEmpty())
        return;
    if (BrowseFolder(folder))
        SetModalResult(mrOk);
}

// Decides by its content what a chosen folder is: one with a "pages" subfolder is opened as a job,
// one with a version 8 data file starts the import, anything else is refused. True only when a job
// was opened, so btnBrowseClick keeps the dialog up in all other cases.
bool TOpenJobForm::BrowseFolder(const QString& AFolder)
{
    // Stored before the checks, so the next browse starts from this folder even if it is refused
    // now.
    StoreArchiveToUserSettings(AFolder);
    // Whole segments only: "Takeoffs 2020" is a folder like any other.
    if (IsInsideJobFolder(AFolder)) {
        showOpenJobError(QStringLiteral("Invalid JOBs folder.  "));
        return false;
    }
    const QDir dir(AFolder);
    bool hasPages = false;
    // The names are compared without regard to case because "Pages" and "pages" are different
    // names on a case-sensitive file system.
    for (const QString& sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (sub.compare(QStringLiteral("pages"), Qt::CaseInsensitive) == 0)
            hasPages = true;
    if (hasPages) {
        QString folder = AFolder;
        QString name;
        if (!ExtractJobAndPathFromFolder(folder, name) || name.isEmpty()) {
            showOpenJobError(QStringLiteral("No valid job in selected folder.  "));
            return false;
        }
        return OpenBrowsedForJob(folder, name);
    }
    if (!Find8JobDataFile(dir.path()).isEmpty()) {
        AddToActionLog(QStringLiteral("Import Jobs and Templates Button clicked in Application Menu"));
        ProgramServices()->ImportJobsAndTemplates();
        return false;
    }
    showOpenJobError(QStringLiteral("A \"Project\" folder must be selected, to open.  "));
    return false;
}

// Opens a job from any folder by pointing the temporary storage at its parent. For "D:/Jobs" and
// "1001" the job is then addressed as \Storages\, the temporary storage's name, \1001.
bool TOpenJobForm::OpenBrowsedForJob(const QString& sJobPath, const QString& sJobName)
{
    // Enables both buttons again on every way out, including the early return and an exception.
    struct TButtons
    {
        TOpenJobForm* F;
        ~TButtons()
        {
            F->btnBrowse->setEnabled(true);
            F->OpenBtn->setEnabled(true);
        }
    } buttons{this};
    btnBrowse->setEnabled(false);
    OpenBtn->setEnabled(false);
    {
        // The main window shows the opened job once, not each step of the
        // opening; the lock ends before any message box, which would
        // otherwise show over a window that no longer paints.
        TMainRedrawLock redraw;
        TqvCursorScope cursor;
        // Pending events are handled here, so the two buttons have to be disabled before this
        // point; a waiting click could otherwise start a second opening.
        QCoreApplication::processEvents();
        // The current job is closed before the storage is pointed elsewhere, since a job opened by
        // an earlier browse lies in that same storage. It also makes the test after the opening
        // meaningful: a linked object found then can only come from this opening.
        if (TqvJobAlias* alias = Job())
            if (alias->LinkedObject())
                alias->Close();
        QCoreApplication::processEvents();
        TqvTreeObject* temp = PointTempStorageAt(sJobPath, cOpenJob, false);
        if (!temp)
            return false;
        // Set directly and not through LocationButtonClick, so the saved location remains the
        // storage the user last picked from the bar.
        SelectedStorage = temp;
        OpenJobFromDialog(QStringLiteral("\\Storages\\") + QString::fromLatin1(cTempStorageName) + QLatin1Char('\\') +
                              sJobName,
                          this, Label1);
        if (TqvAlias::GetLinkedObject(Job())) {
            PointerTools()->ShowFirstPageInPagesPanel();
            PostChanges();
            return true;
        }
    }
    // A folder whose record names another job opens nothing: say so.
    showOpenJobError(QStringLiteral("No valid job in selected folder.  "));
    return false;
}

// The form lives only for this call; when it is destroyed at the end, its destructor stores the
// window's size and position.
void TOpenJobForm::Execute()
{
    std::unique_ptr<TOpenJobForm> form(TqvForm::Create<TOpenJobForm>(QApplication::activeWindow()));
    if (OnShow)
        OnShow(form.get());
    form->ShowModal();
}
