// The open job dialog over real folder storages: the search over the
// chosen columns, opening a job (never a folder), copy, move and delete
// with the recent jobs, and Browse for job folders anywhere on disk through
// the temporary storage, which never touches a job folder it read before.
#include "JobDialogFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "jobs/OpenJobUnit.h"
#include "shell/MainUnit.h"
#include "model/qvSettings.h"
#include "shell/qvProgramServices.h"
#include "shell/qvcxTreeList.h"

namespace {

// A typical test here builds its tree of folders and jobs first, then a dialog with NewForm,
// drives it by typing into Edit1 or by focusing a row and calling a button's handler, and reads
// the outcome from Rows, Job(), Settings() or the recorded Dialogs.Calls.
class OpenJobDialogTest : public JobDialogFixture
{
protected:
    void SetUp() override
    {
        JobDialogFixture::SetUp();
        WithoutUndo([] { Settings()->SetSetting(QStringLiteral("Open Job Dialog\\Location"), Value(QStringLiteral("Local")), false); });
    }
    // The search handler is called once by hand so that the list is filled before anything is
    // typed: a line edit sends no change signal for a text it already holds. The caller owns the
    // form, and its end of scope closes it.
    std::unique_ptr<TOpenJobForm> NewForm()
    {
        std::unique_ptr<TOpenJobForm> form(TqvForm::Create<TOpenJobForm>());
        form->Edit1Change();
        return form;
    }
    // The rows as "name" with their children indented by two blanks.
    static QStringList Rows(TOpenJobForm& AForm)
    {
        // Walks the nodes and not the visible rows, so children of a collapsed folder are listed
        // too. A folder comes right before its children: "Homes" at level 0, then "  Smith House"
        // at level 1.
        QStringList r;
        // A std::function, because the lambda calls itself by name, which an auto variable cannot
        // do inside its own initialiser.
        std::function<void(TqvcxTreeListNode*, int)> walk = [&](TqvcxTreeListNode* ANode, int ALevel) {
            for (int i = 0; i < ANode->Count(); ++i) {
                TqvcxTreeListNode* n = ANode->Item(i);
                // A node without a tree object gives "?", so the comparison fails with a readable
                // list where a null pointer would crash the test.
                r << QString(ALevel * 2, QLatin1Char(' ')) + (n->GetTreeObject() ? n->GetTreeObject()->GetName() : "?");
                walk(n, ALevel + 1);
            }
        };
        walk(AForm.cxTreeList1->Root(), 0);
        return r;
    }
    // The dialog's buttons act on the focused row. Tests set it again before each action and do
    // not count on it surviving the previous one.
    static void Focus(TOpenJobForm& AForm, TqvTreeObject* AObject) { AForm.cxTreeList1->SetFocusedTreeObject(AObject); }
    // Writes a job folder on disk under AFolder through a storage of its own,
    // which then leaves the tree (its jobs leave memory only).
    static QString WriteJobFolder(const QString& AFolder, const QString& AName)
    {
        // Declared outside the lambdas because the storage is made without undo, then used by
        // AddJob, and finally deleted without undo again.
        TqvTreeObject* s = nullptr;
        WithoutUndo([&] {
            s = TqvTreeObject::New<TqvFolderStorage>(StoragesFolder(), false, QString(), QStringLiteral("Writer"));
            s->Properties()->SetValue(QStringLiteral("Folder"), Value(AFolder), TqvFolderProperty::StaticClass());
        });
        AddJob(s, AName, QStringLiteral("on disk"));
        // Unload must come before Delete: it takes the jobs out of memory, so that the storage is
        // deleted without them and the folder just written stays on disk for the caller.
        s->Unload();
        WithoutUndo([&] { s->Delete(); });
        return QDir(AFolder).filePath(AName);
    }
};

TEST_F(OpenJobDialogTest, TheSearchShowsMatchingJobsAndTheFoldersLeadingToThem)
{
    TqvTreeObject* homes = AddFolder(Jobs, QStringLiteral("Homes"));
    AddJob(homes, QStringLiteral("Smith House"), QStringLiteral("Brick Ranch"));
    AddFolder(Jobs, QStringLiteral("Empty"));
    TqvTreeObject* garage = AddJob(Jobs, QStringLiteral("Garage"), QStringLiteral("Steel"));
    // A folder whose own description matches is not shown for it.
    WithoutUndo([&] { homes->Properties()->SetValue(QStringLiteral("Description"), Value(QStringLiteral("Garage"))); });

    auto form = NewForm();
    // Asserted, not expected, because the next line reads the first button.
    ASSERT_EQ(form->LocationButtonList().size(), 1);
    EXPECT_TRUE(form->LocationButtonList()[0]->isChecked());
    ASSERT_EQ(form->cxTreeList1->ColumnCount(), 2) << "nothing saved: name and description";
    EXPECT_EQ(form->cxTreeList1->Column(0)->Caption, QStringLiteral("Name"));
    EXPECT_EQ(Rows(*form), (QStringList{"Homes", "  Smith House", "Garage"})) << "no jobs, no row";
    form->Edit1->setText(QStringLiteral("garage"));
    EXPECT_EQ(Rows(*form), QStringList{"Garage"}) << "by name, not the folder's description";
    // Without columns only the empty search matches.
    form->cxTreeList1->ClearColumns();
    // The capital G matters: the box still holds "garage", and setting an identical text would
    // send no change signal, so the search would not run over the cleared columns.
    form->Edit1->setText(QStringLiteral("Garage"));
    EXPECT_TRUE(Rows(*form).isEmpty());

    // With the description as the only column, "brick" finds Smith House through "Brick Ranch" and
    // brings its folder along, while "garage" finds nothing, since the job of that name is
    // described as "Steel". "STEEL" shows that letter case does not count.
    form->cxTreeList1->AddColumn(QStringLiteral("Description"));
    struct Case
    {
        const char* Text;
        QStringList Rows;
    } cases[] = {
        {"brick", {"Homes", "  Smith House"}},
        {"STEEL", {"Garage"}},
        {"garage", {}},
        {"", {"Homes", "  Smith House", "Garage"}},
    };
    for (const Case& c : cases) {
        form->Edit1->setText(QString::fromLatin1(c.Text));
        EXPECT_EQ(Rows(*form), c.Rows) << c.Text;
    }
    // The last case left the box empty, so this is a change and searches again. The folder above a
    // hit has to be expanded, or the job found would stay hidden under a closed row.
    form->Edit1->setText(QStringLiteral("brick"));
    EXPECT_TRUE(form->cxTreeList1->isExpanded(form->cxTreeList1->IndexOfNode(form->cxTreeList1->Root()->Item(0))));
    (void)garage;
}

TEST_F(OpenJobDialogTest, OpenOpensJobsOnlyAndTheColumnsAreKept)
{
    TqvTreeObject* homes = AddFolder(Jobs, QStringLiteral("Homes"));
    TqvTreeObject* house = AddJob(homes, QStringLiteral("Smith House"));
    {
        // The block ends the first form's life before the second one is made, so what the second
        // shows can only come from what was stored.
        auto form = NewForm();
        Focus(*form, homes);
        form->OpenBtnClick();
        EXPECT_FALSE(Job()->LinkedObject()) << "a folder is no job";
        // Zero means the dialog has not been closed: a refused folder leaves the user in it to
        // choose again.
        EXPECT_EQ(form->ModalResult(), 0);
        Focus(*form, house);
        form->OpenBtnClick();
        EXPECT_EQ(Job()->LinkedObject(), house);
        EXPECT_EQ(form->ModalResult(), int(mrOk));
        EXPECT_TRUE(form->isEnabled());
        EXPECT_TRUE(form->Label1->text().isEmpty() || form->Label1->text().contains(QStringLiteral("Smith House")));
        // The columns as the columns dialog leaves them are kept.
        form->cxTreeList1->ClearColumns();
        // One column, unlike the default pair of name and description, so the second form cannot
        // pass by falling back to the default.
        form->cxTreeList1->AddColumn(QStringLiteral("Description"));
        form->SaveGridLayout();
        EXPECT_EQ(UndoGroupName(), QStringLiteral("Open Job Grid Layout Change"));
        // Resized after SaveGridLayout, so the size has to be kept by a way of its own and not by
        // that call.
        form->resize(800, 600);
    }
    auto again = NewForm();
    ASSERT_EQ(again->cxTreeList1->ColumnCount(), 1);
    EXPECT_EQ(again->cxTreeList1->Column(0)->Caption, QStringLiteral("Description"));
    EXPECT_EQ(again->size(), QSize(800, 600));
}

TEST_F(OpenJobDialogTest, CopyMoveAndDeleteKeepTheOpenJobAndTheRecentJobsRight)
{
    TqvTreeObject* house = AddJob(Jobs, QStringLiteral("House"));
    TqvTreeObject* other = AddStorage(QStringLiteral("Other"), Disk.filePath(QStringLiteral("Other")));
    auto form = NewForm();
    // One action for each storage, Local and Other.
    ASSERT_EQ(form->CopyJobList->actions().size(), 2);

    // Copy To the same storage: a copy beside it; to another: the same name.
    Focus(*form, house);
    form->btnCopyJobClick(Local);
    // The name House is taken in this storage, so the copy gets the suffix; in the other storage
    // it is free and stays as it is.
    EXPECT_EQ(Names(Jobs), (QStringList{"House", "House - Copy"}));
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Job Move"));
    Focus(*form, house);
    form->btnCopyJobClick(other);
    EXPECT_EQ(Names(JobsFolderOf(other)), QStringList{"House"});

    // Move To its own storage is refused.
    Focus(*form, house);
    form->btnMoveJobClick(Local);
    ASSERT_FALSE(Dialogs.Calls.isEmpty());
    EXPECT_EQ(Dialogs.Calls.last().Msg, QStringLiteral("Selected job is already in the selected storage."));
    EXPECT_EQ(Names(Jobs), (QStringList{"House", "House - Copy"}));

    // Deleting the open job closes it and drops its recent-job entries.
    Job()->Open(house);
    const QString path = house->FullPath();
    WithoutUndo([&] {
        TqvTreeObject* recent = Settings()->Items()->FindOrNew(QStringLiteral("Recent Jobs"), TqvFolder::StaticClass());
        // The job's path stands on both sides of a foreign one. Dropping only the first match
        // would leave two entries, and dropping the whole list none; the right result is the one
        // foreign entry.
        for (const QString& p : {path, QStringLiteral("\\Elsewhere"), path}) {
            TqvTreeObject* e = TqvTreeObject::New<TqvItem>(recent, false, QString(), QStringLiteral("Entry"));
            e->Properties()->SetValue(QStringLiteral("PathToJob"), Value(p));
        }
    });
    Focus(*form, house);
    // The answer is queued before the click, because the handler asks its question while it runs.
    Dialogs.answer(mrNo);
    form->btnDeleteClick();
    EXPECT_EQ(Job()->LinkedObject(), house) << "No deletes nothing";
    Focus(*form, house);
    Dialogs.answer(mrYes);
    form->btnDeleteClick();
    EXPECT_FALSE(Job()->LinkedObject());
    EXPECT_EQ(Names(Jobs), QStringList{"House - Copy"});
    TqvTreeObject* recent = Settings()->Items()->ByName(QStringLiteral("Recent Jobs"));
    ASSERT_TRUE(recent);
    ASSERT_EQ(recent->Items()->Count(), 1);
    EXPECT_EQ(recent->Items()->GetItem(0)->Properties()->GetValueString(QStringLiteral("PathToJob"), QString()),
              QStringLiteral("\\Elsewhere"));
    // The House copied to the other storage still exists but is not listed: the dialog shows the
    // jobs of the chosen location, Local.
    EXPECT_EQ(Rows(*form), QStringList{"House - Copy"});
}

TEST(OpenJobFolders, PathsSplitIntoTheFolderAndTheJob)
{
    // "/Plans2/Plans" has the job's name inside its parent's too, so cutting at the first
    // occurrence of the name would go wrong. Trailing separators are dropped, backslashes come
    // back as forward slashes, and a job right under the root keeps "/" as its folder. "C:" has no
    // job part and fails.
    struct Case
    {
        QString In, Folder, Name;
        bool Ok;
    } cases[] = {
        {"/Work/Jobs/Smith House", "/Work/Jobs", "Smith House", true},
        {"/Work/Jobs/Job 12/", "/Work/Jobs", "Job 12", true},
        {"/Plans2/Plans", "/Plans2", "Plans", true},
        {"C:\\Jobs\\Job 12\\", "C:/Jobs", "Job 12", true},
        {"/Top", "/", "Top", true},
        {"C:", "C:", "C:", false},
    };
    for (const Case& c : cases) {
        // The same variable goes in as the whole path and comes back as the parent folder.
        QString folder = c.In, name;
        EXPECT_EQ(TOpenJobForm::ExtractJobAndPathFromFolder(folder, name), c.Ok) << c.In.toStdString();
        // After a failure neither output is checked, so callers should not rely on them.
        if (c.Ok) {
            EXPECT_EQ(folder, c.Folder) << c.In.toStdString();
            EXPECT_EQ(name, c.Name) << c.In.toStdString();
        }
    }
    // A reserved name counts as a whole path segment in any letter case, at the end or in the
    // middle. "Takeoffs 2020" and "My pages" merely contain such a word and are accepted.
    for (const char* inside : {"/Jobs/House/Pages", "/Jobs/House/TAKEOFF/x", "/a/AutoLists", "/a/RememberValues/"})
        EXPECT_TRUE(TOpenJobForm::IsInsideJobFolder(QString::fromLatin1(inside))) << inside;
    for (const char* outside : {"/Takeoffs 2020/House", "/My pages/House", "/Jobs/House"})
        EXPECT_FALSE(TOpenJobForm::IsInsideJobFolder(QString::fromLatin1(outside))) << outside;
}

// Counts the calls to the import instead of running one.
class RecordingImport : public TqvProgramServices
{
public:
    void ImportJobsAndTemplates() override { ++Imports; }
    int Imports = 0;
};

TEST_F(OpenJobDialogTest, BrowseOpensAJobFolderThroughTheTemporaryStorage)
{
    const QString work = Disk.filePath(QStringLiteral("Work/Jobs"));
    const QString plans2 = Disk.filePath(QStringLiteral("Plans2"));
    const QString smith = WriteJobFolder(work, QStringLiteral("Smith House"));
    const QString plans = WriteJobFolder(plans2, QStringLiteral("Plans"));
    ASSERT_TRUE(QFileInfo(QDir(smith).filePath(QStringLiteral("Pages"))).isDir());
    // Taken before the first browse, so the later comparison covers both the opening of this job
    // and the switch to the next one.
    const auto smithBefore = DiskState(smith);

    auto form = NewForm();
    EXPECT_TRUE(form->BrowseFolder(smith));
    TqvTreeObject* job = Job()->LinkedObject();
    ASSERT_TRUE(job);
    EXPECT_EQ(job->GetName(), QStringLiteral("Smith House"));
    EXPECT_EQ(job->Parent()->GetName(), QStringLiteral("$ACTemp"));
    // The temporary storage points at the parent folder, and the job is a child of it; the setting
    // checked next keeps the full job folder.
    EXPECT_EQ(job->Parent()->Properties()->GetValueString(QStringLiteral("Folder"), QString()), work);
    EXPECT_EQ(Settings()->GetSettingAsString(QStringLiteral("Archive\\Folder"), QString()), smith);

    // A second job: the first one's folder stays byte for byte.
    auto second = NewForm();
    EXPECT_TRUE(second->BrowseFolder(plans));
    ASSERT_TRUE(Job()->LinkedObject());
    EXPECT_EQ(Job()->LinkedObject()->GetName(), QStringLiteral("Plans"));
    EXPECT_EQ(Job()->LinkedObject()->Parent()->Properties()->GetValueString(QStringLiteral("Folder"), QString()), plans2);
    EXPECT_EQ(DiskState(smith), smithBefore);
    // The second browse leads to the other folder without adding a second temporary storage.
    EXPECT_EQ(Names(StoragesFolder()).count(QStringLiteral("$ACTemp")), 1);

    // A "takeoff" segment is refused before anything else; "Takeoffs 2020" is not.
    Dialogs.Calls.clear();
    // This folder was never made on disk, so the refusal can only come from the path's text.
    EXPECT_FALSE(second->BrowseFolder(Disk.filePath(QStringLiteral("Work/TakeOff/Smith House"))));
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls[0].Msg, QStringLiteral("Invalid JOBs folder.  "));
    QDir().mkpath(Disk.filePath(QStringLiteral("Takeoffs 2020/Nothing")));
    EXPECT_FALSE(second->BrowseFolder(Disk.filePath(QStringLiteral("Takeoffs 2020/Nothing"))));
    ASSERT_EQ(Dialogs.Calls.size(), 2);
    EXPECT_EQ(Dialogs.Calls[1].Msg, QStringLiteral("A \"Project\" folder must be selected, to open.  "));

    // A previous version's folder goes to the import, whatever the letter
    // case of its job data file.
    RecordingImport import;
    SetProgramServices(&import);
    for (const char* spelling : {"Plan.data", "plan.data"}) {
        const QString folder = Disk.filePath(QStringLiteral("V8-") + QString::fromLatin1(spelling));
        QDir().mkpath(folder);
        QFile plan(QDir(folder).filePath(QString::fromLatin1(spelling)));
        // An empty file is enough: the name alone sends the folder to the import.
        ASSERT_TRUE(plan.open(QIODevice::WriteOnly));
        plan.close();
        // False because no job was opened by the dialog, although nothing went wrong.
        EXPECT_FALSE(second->BrowseFolder(folder));
    }
    // The recorder is a local object, so it is taken out of service before it goes out of scope.
    SetProgramServices(nullptr);
    EXPECT_EQ(import.Imports, 2);
    // Still the two boxes from the refused folders above.
    EXPECT_EQ(Dialogs.Calls.size(), 2) << "no error box";
}

// The dialog as a picture (QV_SCREENSHOT_DIR names where it goes, to look at).
// Every row shows a picture in its image area: a job and a folder without
// icons of their own included.
// A refused folder's message shows over a main window that still paints.
TEST_F(OpenJobDialogTest, ARefusedBrowsedFolderIsSaidOverAMainWindowThatPaints)
{
    // Notes, at the moment a message is asked for, whether the main window accepts painting, then
    // answers as the scripted service does. Without a main window it notes false, which fails the
    // test as well.
    struct TWatch : ScriptedDialogService
    {
        int MessageDlg(const QString& AMsg, TMsgDlgType AType, TMsgDlgButtons AButtons, const QString& ACheckText,
                       bool* AChecked) override
        {
            Painting << (MainForm && MainForm->updatesEnabled());
            return ScriptedDialogService::MessageDlg(AMsg, AType, AButtons, ACheckText, AChecked);
        }
        QList<bool> Painting;
    } watch;
    std::unique_ptr<TMainForm> main(TMainForm::CreateMainForm());
    ASSERT_EQ(MainForm, main.get());
    // The two folders are refused for different reasons, the first for its "TakeOff" segment and
    // the second for holding no job, so both messages are watched.
    QDir().mkpath(Disk.filePath(QStringLiteral("Work/TakeOff/Smith House")));
    QDir().mkpath(Disk.filePath(QStringLiteral("Nothing")));
    auto form = NewForm();
    EXPECT_FALSE(form->BrowseFolder(Disk.filePath(QStringLiteral("Work/TakeOff/Smith House"))));
    EXPECT_FALSE(form->BrowseFolder(Disk.filePath(QStringLiteral("Nothing"))));
    EXPECT_EQ(watch.Painting, (QList<bool>{true, true}));
    EXPECT_TRUE(main->updatesEnabled());
    main.reset();
    // The global would otherwise keep pointing at the deleted window and mislead later tests.
    MainForm = nullptr;
}

TEST_F(OpenJobDialogTest, JobAndFolderRowsShowTheirPictures)
{
    TqvTreeObject* homes = AddFolder(Jobs, QStringLiteral("Homes"));
    AddJob(homes, QStringLiteral("Smith House"), QStringLiteral("Brick Ranch"));
    AddJob(Jobs, QStringLiteral("Garage"), QStringLiteral("Steel"));
    auto form = NewForm();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    TqvcxTreeList* list = form->cxTreeList1;
    // A row under a closed folder has no rectangle on screen, so Smith House could not be
    // measured.
    list->expandAll();
    // A selected or current row is painted with a highlight, which would count as marked pixels
    // even without a picture.
    list->clearSelection();
    list->setCurrentIndex(QModelIndex());
    QCoreApplication::processEvents();
    const QImage shot = list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor base = list->palette().color(QPalette::Base);
    for (const QString& name : {QStringLiteral("Homes"), QStringLiteral("Smith House"), QStringLiteral("Garage")}) {
        SCOPED_TRACE(name.toStdString());
        TqvcxTreeListNode* node = nullptr;
        // GetNext also steps into children, which is how Smith House is reached from the first top
        // row.
        for (TqvcxTreeListNode* n = list->Root()->GetNodeItem(0); n; n = n->GetNext())
            if (n->GetTreeObject() && n->GetTreeObject()->GetName() == name)
                node = n;
        ASSERT_NE(node, nullptr);
        const QRect cell = list->visualRect(list->IndexOfNode(node, 0));
        // The image area: the first twenty pixels of the cell, before its text.
        int marked = 0;
        for (int x = cell.left(); x < cell.left() + 20; ++x)
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                if (shot.rect().contains(x, y) && QColor(shot.pixel(x, y)) != base)
                    ++marked;
        // An empty image area counts 0, and a single line one pixel high across its twenty columns
        // counts exactly 20, so neither passes for a picture.
        EXPECT_GT(marked, 20);
    }
}

TEST_F(OpenJobDialogTest, TheDialogCanBeGrabbed)
{
    // Without the variable the pictures go to the test's own disk folder. A folder named by it
    // must exist, since saving does not create one and the test would fail.
    const QString folder = qEnvironmentVariable("QV_SCREENSHOT_DIR", Disk.path());
    // A second storage, so that the picture shows more than one location button.
    AddStorage(QStringLiteral("Network"), Disk.filePath(QStringLiteral("Network")));
    TqvTreeObject* homes = AddFolder(Jobs, QStringLiteral("Homes"));
    AddJob(homes, QStringLiteral("Smith House"), QStringLiteral("Brick Ranch"));
    AddJob(Jobs, QStringLiteral("Garage"), QStringLiteral("Steel"));
    auto form = NewForm();
    form->show();
    form->Edit1Change();
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->grab().save(QDir(folder).filePath(QStringLiteral("openjob.png"))));
    // Narrows the second picture to Homes and Smith House, found by its description.
    form->Edit1->setText(QStringLiteral("brick"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->grab().save(QDir(folder).filePath(QStringLiteral("openjob-search.png"))));
}

} // namespace
