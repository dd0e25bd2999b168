// Dock forms and their registry: creation order, quick runs, wrong
// containers, the splash name, docking and floating in a page control and a
// navigation bar, the stored floating geometry and dock state.
#include "TempDataDir.h"
#include "app/gui/qvProgramStartup.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvProperties.h"
#include "model/qvSettings.h"
#include "model/qvTreeObjects.h"
#include "shell/MainUnit.h"
#include "shell/forms/qvDockForm.h"
#include "shell/forms/qvNavBar.h"
#include "shell/forms/qvPageControl.h"
#include "shell/qvSplash.h"
#include "storage/qvRoot.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The smallest form that docks into a page control. Q_OBJECT in a .cpp file is the reason for the
// .moc include at the end.
class TTestPlan : public TqvPageDockForm
{
    Q_OBJECT
public:
    explicit TTestPlan(QWidget* APageControl) : TqvPageDockForm(APageControl) {}
};

// A side panel that names itself by a running number, so its name shows the order of creation and
// its layout keys are known in advance, such as "Panel1Left". Both statics outlive a test, which
// is why SetUp resets them.
class TTestPanel : public TqvSidebarDockForm
{
    Q_OBJECT
public:
    explicit TTestPanel(QWidget* ANavBar) : TqvSidebarDockForm(ANavBar)
    {
        setObjectName(QStringLiteral("Panel%1").arg(++Made));
        setWindowTitle(objectName());
        if (DockInConstructor)
            Dock();
    }
    static inline int Made = 0;
    // Makes the panel dock while its constructor is still running, before Create has returned.
    static inline bool DockInConstructor = false;
};

// Wants a main form as its container. The tests use it only with wrong ones, so it is never
// successfully created here.
class TTestArea : public TqvFormDockForm
{
    Q_OBJECT
public:
    explicit TTestArea(QWidget* AMainForm) : TqvFormDockForm(AMainForm) {}
    int32_t GetDefaultIndex() const override { return 1; }
};

// Gives each test a fresh data folder, root and form list, and a shown window with a page control
// on the left and a navigation bar on the right.
class DockFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallFormList();
        InitializeRoot(Data.path());
        TTestPanel::Made = 0;
        TTestPanel::DockInConstructor = false;
        Host = new QWidget;
        Host->resize(600, 400);
        Pages = new TqvPageControl(Host);
        Pages->setGeometry(0, 0, 400, 400);
        Bar = new TqvNavBar(Host);
        Bar->setGeometry(400, 0, 200, 400);
        Host->show();
    }
    void TearDown() override
    {
        // The reverse of SetUp: the window goes first, with the containers and the forms in it,
        // while the settings and the form list still exist.
        delete Host;
        FinalizeRoot();
        FreeFormList();
        // Single tests change these globals. Resetting them here also covers a test that stopped
        // early at a failed assertion.
        IsQuickApp = false;
        RootTerminationRequested = nullptr;
        CloseSplashWindow();
    }
    // Name and title are set before docking, since the tab's caption comes from the title and the
    // layout keys begin with the object name. The caller does not own the form.
    TTestPlan* plan(const QString& AName)
    {
        auto* p = TqvDockForm::Create<TTestPlan>(Pages);
        p->setObjectName(AName);
        p->setWindowTitle(AName);
        p->Dock();
        return p;
    }
    TqvPropertyList* layout() { return Settings()->DockingLayoutProperties(); }
    // The default of -1 stands for "never written", as does "-" for texts below; the tests use
    // both to show that nothing was stored.
    int layoutInt(const QString& AName) { return layout()->GetValueInt(AName, -1); }
    QString layoutText(const QString& AName) { return layout()->GetValueString(AName, QStringLiteral("-")); }

    TempDataDir Data;
    QWidget* Host = nullptr;
    TqvPageControl* Pages = nullptr;
    TqvNavBar* Bar = nullptr;
};

// ---- Registry ----------------------------------------------------------------------------

TEST_F(DockFormTest, RegisteredFormsAreCreatedInIndexOrderWithMinusOneLast)
{
    ASSERT_TRUE(CreateSplashWindow());
    // Later checks compare with this starting value, so they do not depend on what else counts
    // towards the maximum.
    const int max = SplashProgressMax();
    TTestPanel* vars[4] = {};
    // Sorted by index with -1 last, the order is 0, 2, 10, -1, which is vars[1], vars[0], vars[3],
    // vars[2]. That is the order array further down.
    const int indexes[4] = {2, 0, -1, 10};
    for (int i = 0; i < 4; ++i)
        RegisterDockForm(&vars[i], dlHomeSidebar, indexes[i]);
    TTestPanel* other = nullptr;
    RegisterDockForm(&other, dlEstimatingSidebar, 0);
    // Each registration adds one step to the splash progress, whatever its location: four here and
    // one for the other sidebar.
    EXPECT_EQ(SplashProgressMax(), max + 5);
    EXPECT_EQ(PendingDockFormCount(), 5);

    // Creates the forms and stores each one in the variable whose address was registered, so those
    // variables must still exist at this point.
    LoadRegisteredDockForms(dlHomeSidebar, Bar);
    EXPECT_EQ(PendingDockFormCount(), 1) << "other locations stay pending";
    EXPECT_EQ(other, nullptr);
    // Creation order is the order of the bar's groups and of the names.
    const int order[4] = {1, 0, 3, 2};
    ASSERT_EQ(Bar->GroupCount(), 4);
    for (int n = 0; n < 4; ++n) {
        TTestPanel* f = vars[order[n]];
        ASSERT_NE(f, nullptr);
        // Made is raised before it is used, so the first panel created is Panel1 and position n
        // holds number n + 1.
        EXPECT_EQ(f->objectName(), QStringLiteral("Panel%1").arg(n + 1)) << "index " << indexes[order[n]];
        EXPECT_EQ(f->NavBarGroup(), Bar->Group(n));
        EXPECT_EQ(f->DockLocation(), dlHomeSidebar);
    }
    // The text left by the last form loaded: the class name TTestPanel without its T and with a
    // blank between the words.
    EXPECT_EQ(SplashStatusText(), QStringLiteral("Loading Test Panel ..."));

    // The pending entry refers to a local variable. Removing it also takes back its progress step,
    // while the four forms already loaded keep theirs.
    UnRegisterDockForm(&other);
    EXPECT_EQ(PendingDockFormCount(), 0);
    EXPECT_EQ(SplashProgressMax(), max + 4);
}

TEST_F(DockFormTest, AQuickRunRegistersNothing)
{
    ASSERT_TRUE(CreateSplashWindow());
    const int max = SplashProgressMax();
    // Has to be set before registering, because it is the registration itself that does nothing in
    // a quick run.
    IsQuickApp = true;
    TTestPanel* var = nullptr;
    RegisterDockForm(&var, dlHomeSidebar, 0);
    EXPECT_EQ(PendingDockFormCount(), 0);
    EXPECT_EQ(SplashProgressMax(), max);
    LoadRegisteredDockForms(dlHomeSidebar, Bar);
    EXPECT_EQ(var, nullptr);
    EXPECT_EQ(Bar->GroupCount(), 0);
}

TEST_F(DockFormTest, LoadingStopsWhenTheProgramIsToldToEnd)
{
    TTestPanel* vars[3] = {};
    for (int i = 0; i < 3; ++i)
        RegisterDockForm(&vars[i], dlHomeSidebar, i);
    // Answers false until the first panel exists and true from then on, so loading ends after
    // vars[0].
    RootTerminationRequested = [] { return TTestPanel::Made >= 1; };
    LoadRegisteredDockForms(dlHomeSidebar, Bar);
    EXPECT_NE(vars[0], nullptr);
    EXPECT_EQ(vars[1], nullptr);
    EXPECT_EQ(vars[2], nullptr);
    EXPECT_EQ(PendingDockFormCount(), 0) << "the rest are dropped, not kept";
}

TEST_F(DockFormTest, AWrongContainerRaisesItsTextAndCreatesNothing)
{
    QWidget wrong;
    // The count to return to after each failure: a form whose creation fails must not stay in the
    // list.
    const int forms = FormList()->Count();
    // The texts are compared letter by letter, including the class names in them and the blank
    // instead of a dot in the second one. The last case passes a real navigation bar, which suits
    // side panels but not this kind of form.
    struct
    {
        std::function<void()> Create;
        const char* Text;
    } cases[] = {
        {[&] { TqvDockForm::Create<TTestPlan>(&wrong); }, "TqvPageDockForm.Create required TRzPageControl"},
        {[&] { TqvDockForm::Create<TTestPanel>(&wrong); }, "TqvSidebarDockForm Create required TdxNavBar"},
        {[&] { TqvDockForm::Create<TTestArea>(&wrong); }, "TqvFormDockForm.Create required TMainForm"},
        {[&] { TqvDockForm::CreateNew<TTestArea>(Bar); }, "TqvFormDockForm.CreateNew required TMainForm"},
    };
    for (const auto& c : cases) {
        try {
            c.Create();
            // Reached only if the call above threw nothing.
            ADD_FAILURE() << "no exception: " << c.Text;
        } catch (const EqvException& e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.Text));
        }
        EXPECT_EQ(FormList()->Count(), forms) << c.Text;
    }
    EXPECT_TRUE(wrong.findChildren<QWidget*>().isEmpty());
    EXPECT_EQ(Bar->GroupCount(), 0);

    // Through the registry as well.
    TTestArea* area = nullptr;
    RegisterDockForm(&area, dlHomeScreen, 0);
    // The exception passes through the loader to its caller, and the registered variable stays
    // null.
    EXPECT_THROW(LoadRegisteredDockForms(dlHomeScreen, &wrong), EqvException);
    EXPECT_EQ(area, nullptr);
    EXPECT_EQ(FormList()->Count(), forms);
}

TEST(DockFormNames, TheSplashNameSpacesCapitalsDigitsAndPunctuation)
{
    // A leading T of either case is dropped, and a blank goes before capitals, digits and
    // punctuation, but not at the start: "TForm2Go" loses its T and becomes "Form 2 Go". Blanks
    // are not merged, so "TOne Two" ends up with two.
    const struct
    {
        const char* Class;
        const char* Name;
    } cases[] = {
        {"TPagesSidebarForm", "Pages Sidebar Form"},
        {"tLowerT", "Lower T"},
        {"TForm2Go", "Form 2 Go"},
        {"TAB", "A B"},
        {"TqvX.y", "qv X .y"},
        {"TOne Two", "One  Two"},
        {"Plain", "Plain"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TqvDockForm::DisplayName(QString::fromLatin1(c.Class)), QString::fromLatin1(c.Name)) << c.Class;
}

// ---- Docking -------------------------------------------------------------------------------

TEST_F(DockFormTest, UndockWithoutShowingLeavesTheFormHiddenAtItsSavedGeometry)
{
    TTestPlan* p = plan(QStringLiteral("PlanA"));
    ASSERT_TRUE(p->Docked());
    EXPECT_EQ(p->parentWidget(), p->TabPage());
    // The keys are the form's object name plus the side or size. They are written while the form
    // is docked, as undocking reads them.
    layout()->SetValue(QStringLiteral("PlanALeft"), Value(120));
    layout()->SetValue(QStringLiteral("PlanATop"), Value(90));
    layout()->SetValue(QStringLiteral("PlanAWidth"), Value(310));
    layout()->SetValue(QStringLiteral("PlanAHeight"), Value(220));
    // The argument false keeps the form hidden; it still becomes a window of its own with the
    // stored geometry.
    p->Undock(false);
    EXPECT_FALSE(p->Docked());
    EXPECT_EQ(p->DockState(), dsUndocked);
    EXPECT_TRUE(p->isWindow());
    EXPECT_TRUE(p->isHidden());
    EXPECT_EQ(p->pos(), QPoint(120, 90));
    EXPECT_EQ(p->size(), QSize(310, 220));
    EXPECT_EQ(p->parentWidget(), Host) << "floats above the window holding its container";
    EXPECT_TRUE(p->windowFlags() & Qt::Tool);
}

TEST_F(DockFormTest, DockingADockedFormUndocksAndDocksItAgain)
{
    TTestPlan* p = plan(QStringLiteral("PlanA"));
    QList<TqvDockState> states;
    // Set after the first docking, so the list holds only the changes made by the second call.
    p->OnDockStateChanged = [&](TqvDockForm* F) { states << F->DockState(); };
    p->Dock();
    EXPECT_EQ(states, (QList<TqvDockState>{dsUndocking, dsUndocked, dsDocking, dsDocked}));
    EXPECT_TRUE(p->Docked());
    EXPECT_EQ(Pages->ActivePage(), p->TabPage());
}

TEST_F(DockFormTest, PlanViewTabsShowOnlyWithTwoOrMoreDocked)
{
    TTestPlan* a = plan(QStringLiteral("PlanA"));
    EXPECT_FALSE(a->TabPage()->TabVisible()) << "a single docked plan view shows no tab";
    EXPECT_TRUE(Pages->TabBar()->isHidden());
    TTestPlan* b = plan(QStringLiteral("Plan&B"));
    EXPECT_TRUE(a->TabPage()->TabVisible());
    EXPECT_TRUE(b->TabPage()->TabVisible());
    // The "&" is doubled so that the tab shows it instead of taking it as a shortcut mark, and a
    // blank is put on either side.
    EXPECT_EQ(b->TabPage()->Caption(), QStringLiteral(" Plan&&B "));
    EXPECT_EQ(Pages->TabBar()->count(), 2);

    // Undocking the last but one hides the remaining tab.
    a->Undock(true);
    // The sheet of a floating form is kept, only without a tab, so that the form can return to it.
    EXPECT_FALSE(a->TabPage()->TabVisible());
    EXPECT_FALSE(b->TabPage()->TabVisible());
    EXPECT_EQ(Pages->ActivePage(), b->TabPage());
    EXPECT_TRUE(a->isVisible());

    // Closing the floating plan view puts it back: both tabs show.
    a->close();
    // Closing a floating plan view does not destroy it, so the pointer is still good.
    EXPECT_TRUE(a->Docked());
    EXPECT_EQ(a->parentWidget(), a->TabPage());
    EXPECT_TRUE(a->TabPage()->TabVisible());
    EXPECT_TRUE(b->TabPage()->TabVisible());
    EXPECT_EQ(Pages->ActivePage(), a->TabPage());

    // Freeing a plan view frees its sheet; the other loses its tab.
    a->Free();
    // The form a is gone now; only b may be used below.
    EXPECT_EQ(Pages->PageCount(), 1);
    EXPECT_FALSE(b->TabPage()->TabVisible());
}

TEST_F(DockFormTest, AMoveWritesTheGeometryOnlyWhenItEndsAndNotUndoably)
{
    TTestPanel* p = TqvDockForm::Create<TTestPanel>(Bar);
    p->Dock();
    p->Undock(true);
    ASSERT_TRUE(p->isVisible());
    // Waits longer than the delay, so that the check for "showing is no move" does not pass merely
    // because it came too early.
    QTest::qWait(TqvDockForm::cSizeMoveEndDelay + 100);
    // The user's last undoable change.
    TqvTreeObject* jobs = Root()->Items()->FindOrNew(QStringLiteral("Jobs"), TqvFolder::StaticClass());
    auto* wall = TqvTreeObject::New<TqvItem>(jobs, false, QString(), QStringLiteral("Wall"));
    // Closes the changes that created the wall. The renaming then has a group of its own, and
    // undoing it does not take the wall away.
    PostChanges();
    NewChangeGroup(QStringLiteral("Rename"));
    wall->SetName(QStringLiteral("Renamed"));
    PostChanges();
    EXPECT_EQ(layoutInt(QStringLiteral("Panel1Left")), -1) << "showing is no move";
    p->move(140, 70);
    p->resize(260, 180);
    EXPECT_EQ(layoutInt(QStringLiteral("Panel1Left")), -1) << "not while moving";
    QElapsedTimer waited;
    waited.start();
    // Polls for up to three seconds instead of waiting a fixed time, so a slow machine does not
    // fail the test.
    while (layoutInt(QStringLiteral("Panel1Left")) == -1 && waited.elapsed() < 3000)
        QTest::qWait(20);
    // The clock starts just after the move and timers are not exact, hence the 50 ms of tolerance.
    // A write made at once would still fail here.
    EXPECT_GE(waited.elapsed(), TqvDockForm::cSizeMoveEndDelay - 50) << "written once the move has ended";
    // Compared with the real position and not with 140, since the window system may place the
    // window elsewhere.
    EXPECT_EQ(layoutInt(QStringLiteral("Panel1Left")), p->x());
    EXPECT_EQ(layoutInt(QStringLiteral("Panel1Top")), p->y());
    EXPECT_EQ(layoutInt(QStringLiteral("Panel1Width")), 260);
    EXPECT_EQ(layoutInt(QStringLiteral("Panel1Height")), 180);
    // Undo passes over the layout change to the user's change before it.
    PostChanges();
    // Had the layout change been undoable, this call would have taken that back and left the wall
    // named "Renamed".
    CancelChanges();
    EXPECT_EQ(wall->GetName(), QStringLiteral("Wall")) << "undo reaches the change before the move";
    EXPECT_EQ(layoutInt(QStringLiteral("Panel1Width")), 260) << "and leaves the layout alone";

    // Docked again and undocked, it comes back where it was left.
    p->Dock();
    p->Undock(false);
    EXPECT_EQ(p->size(), QSize(260, 180));
}

TEST_F(DockFormTest, ASidePanelWritesItsDockStateButNotWhileConstructed)
{
    TTestPanel::DockInConstructor = true;
    TTestPanel* p = TqvDockForm::Create<TTestPanel>(Bar);
    EXPECT_TRUE(p->Docked());
    EXPECT_EQ(p->parentWidget(), p->NavBarGroup()->Control());
    // Docking inside the constructor stores nothing; the first state written is that of the Undock
    // call below.
    EXPECT_EQ(layoutText(QStringLiteral("Panel1DockState")), QStringLiteral("-"));
    p->Undock(false);
    EXPECT_EQ(layoutText(QStringLiteral("Panel1DockState")), QStringLiteral("Undocked"));
    p->Dock();
    EXPECT_EQ(layoutText(QStringLiteral("Panel1DockState")), QStringLiteral("Docked"));
    EXPECT_EQ(Bar->ActiveGroup(), p->NavBarGroup());
    EXPECT_FALSE(p->isHidden());
}

TEST_F(DockFormTest, SidePanelsMoveToAnotherBarAndShareAGroup)
{
    TTestPanel::DockInConstructor = true;
    TTestPanel* a = TqvDockForm::Create<TTestPanel>(Bar);
    TTestPanel* b = TqvDockForm::Create<TTestPanel>(Bar);
    // A child of Host, so TearDown frees it with the rest.
    auto* right = new TqvNavBar(Host);
    // Fetched before the move, because NavBarGroup() gives the new group afterwards.
    TqvNavBarGroup* oldGroup = a->NavBarGroup();
    a->SetNavBar(right);
    EXPECT_EQ(a->NavBar(), right);
    EXPECT_EQ(right->GroupCount(), 1);
    EXPECT_EQ(a->NavBarGroup()->Caption(), QStringLiteral("Panel1"));
    EXPECT_EQ(a->parentWidget(), right->Group(0)->Control());
    EXPECT_TRUE(a->Docked());
    EXPECT_EQ(Bar->GroupCount(), 2) << "the old group stays";
    EXPECT_TRUE(oldGroup->isHidden()) << "but shows no more without a panel";

    // Joining a group moves the panel to that group's bar as well; both panels then share one
    // control.
    b->SetNavBarGroup(a->NavBarGroup());
    EXPECT_EQ(b->NavBar(), right);
    EXPECT_EQ(b->parentWidget(), right->Group(0)->Control());
    // The caller owns the returned list, hence the unique_ptr.
    std::unique_ptr<TqvSimpleFormList> shared(GetAllFormsInDockParent(right->Group(0)->Control()));
    EXPECT_EQ(shared->Count(), 2);
}

} // namespace

#include "qvDockFormTest.moc"
