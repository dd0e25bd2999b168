// The main window: recent jobs, the application-menu commands without a job,
// the automation events of creation and close, the stored placement, the
// application button's glyph and the splash.
#include "RecordingServices.h"
#include "ShellTestScope.h"
#include "TempDataDir.h"
#include "base/qvActionLog.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroups.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvItems.h"
#include "model/qvProperties.h"
#include "model/qvSettings.h"
#include "shell/MainUnit.h"
#include "shell/qvApplicationMenu.h"
#include "shell/qvShellServices.h"
#include "shell/qvSplash.h"
#include "storage/qvRoot.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

// Counts the calls instead of keeping a flag, so a test can take the number before a command and
// look for exactly one more.
class CancelCounter : public IqvPointerTools
{
public:
    void CancelCurrentTool() override { ++Cancels; }
    int Cancels = 0;
};

// Gives each test two jobs in a "Jobs" folder and recorders for message boxes, automation events
// and tool cancelling. The main window is left to create(), so a test can first store settings or
// recent entries that the window will find.
class MainFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The recorders go in before the window is made, because its creation already sends an
        // automation event.
        SetDialogService(&Boxes);
        SetAutomationEvents(&Events);
        SetPointerTools(&Tools);
        // Built outside the undo history, so that the tests about undo find their own edit there
        // and not the making of these jobs.
        WithoutUndo([this] {
            Jobs = Root()->Items()->FindOrNew(QStringLiteral("Jobs"), TqvFolder::StaticClass());
            House = newJob("House", "Two floors");
            Barn = newJob("Barn", "");
        });
    }
    void TearDown() override
    {
        // Runs before the fixture's members are destroyed, so the window goes while the recorders
        // still exist. Form is null if the test never called create(), and deleting null does
        // nothing.
        delete Form;
    }
    TqvTreeObject* newJob(const char* AName, const char* ADescription)
    {
        auto* job = TqvTreeObject::New<TqvItem>(Jobs, false, QStringLiteral("Job"), QString::fromLatin1(AName));
        job->Properties()->SetValue(QStringLiteral("Description"), Value(QString::fromLatin1(ADescription)));
        return job;
    }
    TMainForm* create()
    {
        Form = TMainForm::CreateMainForm();
        return Form;
    }
    TqvTreeObject* recentFolder() { return Settings()->Items()->ByName(QStringLiteral("Recent Jobs")); }
    QStringList recentPaths()
    {
        QStringList r;
        // The folder may not exist until a first job has been recorded; the list is then empty.
        if (TqvTreeObject* f = recentFolder())
            for (int i = 0; i < f->Items()->Count(); ++i)
                r << f->Items()->GetItem(i)->Properties()->GetValueStringFlat(QStringLiteral("PATHTOJOB"), QString());
        return r;
    }
    // Adds an entry at the end without looking for an equal path, so a test can set up lists that
    // opening jobs would not give.
    void addRecent(const QString& AName, const QString& APath)
    {
        // The recent jobs are kept outside the undo history, as the program
        // writes them.
        WithoutUndo([&] {
            TqvTreeObject* f = Settings()->Items()->FindOrNew(QStringLiteral("Recent Jobs"), TqvFolder::StaticClass());
            auto* e = TqvTreeObject::New<TqvItem>(f, false, QString(), AName);
            e->Properties()->SetValue(QStringLiteral("PathToJob"), Value(APath));
        });
    }

    MessageBoxRecorder Boxes;
    AutomationEventRecorder Events;
    CancelCounter Tools;
    TMainForm* Form = nullptr;
    TqvTreeObject* Jobs = nullptr;
    TqvTreeObject* House = nullptr;
    TqvTreeObject* Barn = nullptr;
    // Declared last, so it is ready before SetUp uses the tree and is destroyed first, while the
    // recorders above still exist.
    ShellTestScope Shell;
};

TEST_F(MainFormTest, AJobOpenedAgainMovesItsEntryToTheTopAndTheMenuListsNameAndDescription)
{
    create();
    Job()->Open(House);
    Job()->Close();
    Job()->Open(Barn);
    Job()->Close();
    Job()->Open(House);
    // Three openings give two entries: House, then Barn above it, then House moved back to the top
    // instead of listed twice.
    EXPECT_EQ(recentPaths(), QStringList({House->FullPath(), Barn->FullPath()}));
    EXPECT_EQ(Form->windowTitle(), TMainForm::ProgramName() + QStringLiteral(" - House"));

    Form->FillRecentJobs();
    TqvApplicationMenu* menu = Form->ApplicationMenu();
    ASSERT_EQ(menu->RecentJobCount(), 2);
    EXPECT_EQ(menu->RecentJobText(0), QStringLiteral("House - Two floors"));
    // Barn's description is empty, so the separator is left out as well.
    EXPECT_EQ(menu->RecentJobText(1), QStringLiteral("Barn"));
    EXPECT_EQ(menu->RecentJobPath(1), Barn->FullPath());

    // A click closes the open job and opens the entry's path.
    menu->ClickRecentJob(1);
    EXPECT_EQ(Job()->LinkedObject(), Barn);
    EXPECT_TRUE(GetActionLogText().contains(QStringLiteral("Recent Job clicked in Application Menu")));
}

// An entry whose path names no job (a folder, a standard folder, nothing)
// says so and leaves the open job open.
TEST_F(MainFormTest, ARecentEntryThatNamesNoJobKeepsTheOpenJob)
{
    create();
    Job()->Open(House);
    for (const char* path : {"\\Jobs", "\\Types", "\\Jobs\\Gone"}) {
        SCOPED_TRACE(path);
        // Cleared in each pass, so the comparison below also fails if one click shows a second
        // box.
        Boxes.Boxes.clear();
        Form->RecentJobClick(QLatin1String(path));
        EXPECT_EQ(Job()->LinkedObject(), House);
        EXPECT_EQ(Boxes.Boxes, QStringList{QStringLiteral("There is no job at \"%1\".").arg(QLatin1String(path))});
    }
}

TEST_F(MainFormTest, OpeningAJobLeavesTheUndoToTheUsersLastEdit)
{
    create();
    NewChangeGroup(QStringLiteral("Rename Barn"));
    Barn->SetName(QStringLiteral("Shed"));
    PostChanges();
    // Opening a job writes a recent entry. If that write entered the undo history, the user's next
    // undo would hit it instead of the rename.
    Job()->Open(House);
    EXPECT_EQ(recentPaths(), QStringList({House->FullPath()}));
    EXPECT_EQ(UndoTargetName(), QStringLiteral("Rename Barn"));

    // Takes back the posted rename. The recent entry, written later but outside the history, has
    // to survive it.
    CancelChanges();
    EXPECT_EQ(Barn->GetName(), QStringLiteral("Barn"));
    EXPECT_EQ(recentPaths(), QStringList({House->FullPath()}));
}

TEST_F(MainFormTest, APathDifferingInCaseGetsItsOwnEntryAndTemporaryJobsStayUnlisted)
{
    // Both entries are stored before the window exists: one is House's path in capitals, the other
    // lies below the temporary folder.
    addRecent(QStringLiteral("HOUSE"), House->FullPath().toUpper());
    addRecent(QStringLiteral("Imported"), QStringLiteral("\\Jobs\\$ACTemp\\Imported"));
    create();
    Job()->Open(House);
    // Paths are compared with regard to case, so House gets a new entry at the top and the one in
    // capitals stays. The temporary job stays stored too.
    EXPECT_EQ(recentPaths(), QStringList({House->FullPath(), House->FullPath().toUpper(),
                                          QStringLiteral("\\Jobs\\$ACTemp\\Imported")}));
    Form->FillRecentJobs();
    QStringList listed;
    for (int i = 0; i < Form->ApplicationMenu()->RecentJobCount(); ++i)
        listed << Form->ApplicationMenu()->RecentJobPath(i);
    // Two of the three stored entries are listed: the temporary one is left out when the menu is
    // filled, not removed from the settings.
    EXPECT_EQ(listed, QStringList({House->FullPath(), House->FullPath().toUpper()}));
}

TEST_F(MainFormTest, CommandsWithoutAJob)
{
    create();
    Form->MenuAction(TMainForm::mcJobProperties)->trigger();
    EXPECT_EQ(Boxes.Boxes, QStringList({QStringLiteral("No job is currently open.")}));

    Boxes.Boxes.clear();
    // Taken just before the command, since creating the window may already have cancelled a tool.
    const int cancels = Tools.Cancels;
    Form->MenuAction(TMainForm::mcReloadJob)->trigger();
    EXPECT_EQ(Tools.Cancels, cancels + 1);
    // Unlike the job properties, reloading without a job is silent; it still cancels the current
    // tool and logs the click.
    EXPECT_TRUE(Boxes.Boxes.isEmpty());
    EXPECT_EQ(Job()->LinkedObject(), nullptr);
    EXPECT_TRUE(GetActionLogText().contains(QStringLiteral("Reload Job Button clicked in Application Menu")));
}

TEST_F(MainFormTest, ReloadAndCloseJob)
{
    create();
    Job()->Open(House);
    Form->MenuAction(TMainForm::mcReloadJob)->trigger();
    EXPECT_EQ(Job()->LinkedObject(), House);
    Form->MenuAction(TMainForm::mcCloseJob)->trigger();
    EXPECT_EQ(Job()->LinkedObject(), nullptr);
    // A window left with updates disabled would no longer repaint, so closing a job must end with
    // them enabled.
    EXPECT_TRUE(Form->updatesEnabled());
    EXPECT_EQ(Form->windowTitle(), TMainForm::ProgramName());
}

TEST_F(MainFormTest, CreationAndCloseSendEventsAndStoreThePlacementNotUndoably)
{
    // A normal window of 700 by 500 is stored, so that the maximized start and the size kept at
    // closing can be told apart from it.
    Settings()->SetSetting(QStringLiteral("WindowState"), Value(int32_t(SW_SHOWNORMAL)), false);
    Settings()->SetSetting(QStringLiteral("WIDTH"), Value(int32_t(700)), false);
    Settings()->SetSetting(QStringLiteral("HEIGHT"), Value(int32_t(500)), false);
    create();
    // Keeps the events numbered 0 or below, here -1 for creation and 0 for closing, so that others
    // sent in between do not disturb the comparison.
    auto numbers = [this] {
        QList<int> r;
        for (const auto& e : Events.List)
            if (e.first <= 0)
                r << e.first;
        return r;
    };
    EXPECT_EQ(numbers(), QList<int>({-1}));
    EXPECT_TRUE(Form->windowState().testFlag(Qt::WindowMaximized)) << "whatever WindowState holds";
    Form->show();

    // Taken after showing, so the comparison covers closing alone: storing the placement must
    // neither add a change group nor change what undo offers.
    const int groups = ChangeGroupList()->Count();
    const QString undo = UndoGroupName();
    Form->close();
    EXPECT_EQ(numbers(), QList<int>({-1, 0}));
    EXPECT_EQ(ChangeGroupList()->Count(), groups);
    EXPECT_EQ(UndoGroupName(), undo);
    EXPECT_EQ(Settings()->GetSettingAsInteger(QStringLiteral("WindowState"), 0), SW_SHOWMAXIMIZED);
    // The window closes maximized, yet 700 is kept: the size stored is the one it would return to,
    // not the size of the screen.
    EXPECT_EQ(Settings()->GetSettingAsInteger(QStringLiteral("Width"), 0), 700) << "the normal placement";
    EXPECT_EQ(Settings()->GetSettingAsInteger(QStringLiteral("Height"), 0), 500);
    EXPECT_TRUE(GetActionLogText().contains(QStringLiteral("Main Form closed.")));
}

TEST_F(MainFormTest, TheQuickSearchHotKeyFocusesTheSearchBox)
{
    create();
    Form->show();
    // A widget has the focus only in the active window, so without this hasFocus() would stay
    // false.
    QApplication::setActiveWindow(Form);
    bool handled = false;
    // The shift state that must not match is tried first, while the box does not yet have the
    // focus.
    Form->ProcessKeyDown(32, ssCtrl, handled);
    EXPECT_FALSE(Form->SearchBox()->hasFocus()) << "another shift state";
    Form->ProcessKeyDown(32, 0, handled);
    EXPECT_TRUE(Form->SearchBox()->hasFocus());
    // The key moves the focus but is not reported as handled.
    EXPECT_FALSE(handled);
    EXPECT_EQ(Form->SearchBox()->placeholderText(), QStringLiteral("Search"));
}

TEST_F(MainFormTest, AGrabShowsTheGlyphOnTheApplicationButton)
{
    create();
    Form->setWindowState(Qt::WindowNoState);
    Form->resize(800, 600);
    Form->show();
    TqvApplicationButton* button = Form->ApplicationButton();
    // Both images are brought to one format, so that their pixel values can be compared directly.
    const QImage glyph = button->Glyph().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(glyph.isNull());
    const QImage shot = Form->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The grab is of the whole window, so the glyph's corner is mapped from the button's
    // coordinates to the window's.
    const QPoint at = button->mapTo(Form, button->GlyphRect().topLeft());
    int opaque = 0, same = 0;
    for (int y = 0; y < glyph.height(); ++y)
        for (int x = 0; x < glyph.width(); ++x)
            if (qAlpha(glyph.pixel(x, y)) == 255) {
                ++opaque;
                same += shot.pixel(at + QPoint(x, y)) == glyph.pixel(x, y);
            }
    // Without a minimum, an empty glyph would pass the next check with 0 equal to 0.
    ASSERT_GT(opaque, 400);
    EXPECT_EQ(same, opaque);
}

// The edge is 8 + (Width - 16) * Position / Max, rounded: 592 * 3 / 6 + 8 = 304. At position 0 the
// bar shows 3 of 100, so 592 * 0.03 + 8 = 25.76 gives 26.
TEST(SplashTest, ProgressBarRightEdge)
{
    struct Case
    {
        int Width, Max, Position, Right;
    } cases[] = {
        {608, 0, 0, 26},      // before any progress: 3 of 100
        {608, 6, 0, 26},
        {608, 6, 3, 304},     // half way
        {608, 6, 6, 600},     // full: the picture's width less 8
        {608, 0, 2, -1},      // no maximum yet: no bar
        {116, 8, 1, 20},      // 100 / 8 + 8 = 20.5: halves to even
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplashProgressRight(c.Width, c.Max, c.Position), c.Right)
            << c.Width << " " << c.Max << " " << c.Position;
}

TEST(SplashTest, StatusAndProgressReachTheSplashAndTheStartupLog)
{
    TempDataDir dir;
    ASSERT_TRUE(OpenStartupLog(dir.filePath(QStringLiteral("start.txt"))));
    SetSplashStatus(QStringLiteral("Before the splash"), true);
    EXPECT_FALSE(SplashVisible());
    EXPECT_EQ(SplashProgress(), 0) << "nothing without a splash";

    ASSERT_TRUE(CreateSplashWindow());
    EXPECT_TRUE(SplashVisible());
    EXPECT_EQ(SplashStatusText(), QStringLiteral("Initializing..."));
    EXPECT_EQ(SplashWindow()->size(), QSize(608, 320));
    IncrementSplashProgressMax(5);
    DecrementSplashProgressMax();
    SetSplashStatus(QStringLiteral("Loading Root..."), true);
    SetSplashStatus(QStringLiteral("Starting up..."), false);
    // The maximum is 5 - 1 = 4. Progress is 1 because only the first of the two texts was set with
    // true; the one set before the splash existed did not count.
    EXPECT_EQ(SplashProgressMax(), 4);
    EXPECT_EQ(SplashProgress(), 1);
    EXPECT_EQ(SplashStatusText(), QStringLiteral("Starting up..."));
    EXPECT_GE(SplashElapsed(), 0);
    CloseSplashWindow();
    EXPECT_FALSE(SplashVisible());
    EXPECT_FALSE(StartupLogging()) << "closing the splash closes the start-up log";
    // Closing again with no splash open must be allowed.
    CloseSplashWindow();

    // Read once the log has been closed, so the text set before the splash and the closing line
    // are both expected in it.
    const QString log = QString::fromUtf8(dir.readFile(QStringLiteral("start.txt")));
    for (const char* line : {"Before the splash", "Splash shown", "Loading Root...", "Starting up...", "Splash closed"})
        EXPECT_TRUE(log.contains(QString::fromLatin1(line))) << line;
}

} // namespace
