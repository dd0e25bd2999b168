// The active view and the active page: automation event 8, the pointer tool
// cancelled once per change, broadcasts, focused objects and the routines
// over all open views.
#include "qvToolTestSupport.h"

#include "shell/forms/qvForm.h"

namespace {

// Records what a change of the active view or page sets off: the broadcasts to forms, the calls on
// views, automation event 8 and the cancelling of the running tool. A form that writes its
// broadcasts into a list, fake views with their own logs and a recording tool take the place of
// the real receivers. The tests change the view or page through the global routines and mostly
// compare whole logs, so a repeated notification fails as surely as a lost one.
class BroadcastLog : public TqvForm
{
public:
    explicit BroadcastLog(QStringList* ALog) : Log(ALog) {}
    void ActiveImageFormChanged(TImageForm*) override { *Log << "ActiveImageFormChanged"; }
    void ActivePageChanged(TqvPage*) override { *Log << "ActivePageChanged"; }
    QStringList* Log;
};

class ActiveViewTest : public ToolFixture
{
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        // The list is replaced before the log form is created, so that no form from an earlier
        // test is in it.
        FreeFormList();
        InstallFormList();
        Forms = TqvForm::Create<BroadcastLog>(&Broadcasts);
        Page2 = TqvTreeObject::New<TqvPage>(Root, false, QString(), QStringLiteral("Page 2"));
    }
    void TearDown() override
    {
        // The form goes before its list is freed. A test that deletes it early must set it to
        // null, or it would be deleted twice.
        delete Forms;
        ToolFixture::TearDown();
        FreeFormList();
    }
    // A tool that logs its cancellation.
    void StartTool() { StartRecording(false, nullptr); }

    BroadcastLog* Forms = nullptr;
    QStringList Broadcasts;
    TqvPage* Page2 = nullptr;
};

}

TEST_F(ActiveViewTest, TheSamePageTwicePostsOneEventAndCancelsOnce)
{
    StartTool();
    SetFActivePage(Page);
    // The first tool was cancelled by the change of page, so a second one is started; setting the
    // same page again must leave it running, and one cancel is logged.
    StartTool();
    SetFActivePage(Page);
    EXPECT_EQ(Events.Texts(8), QStringList{Page->GetGUID()});
    EXPECT_TRUE(Page->GetGUID().startsWith('{') && Page->GetGUID().endsWith('}'));
    EXPECT_EQ(Log, QStringList{"tool:cancel"});
    EXPECT_EQ(Broadcasts, QStringList{"ActivePageChanged"});
    EXPECT_TRUE(Page->GetSelected());

    SetFActivePage(Page2);
    EXPECT_FALSE(Page->GetSelected());
    EXPECT_TRUE(Page2->GetSelected());
    // The second cancel is that of the tool left running above.
    EXPECT_EQ(Log, (QStringList{"tool:cancel", "tool:cancel"}));

    SetFActivePage(nullptr);
    EXPECT_EQ(Events.Texts(8), (QStringList{Page->GetGUID(), Page2->GetGUID(), QString()}));
    EXPECT_EQ(ActivePage(), nullptr);
    EXPECT_FALSE(Page2->GetSelected());
}

TEST_F(ActiveViewTest, AViewWithTheActivePageOnlyChangesTheView)
{
    SetFActivePage(Page);
    // Page is already active, so from here on only the change of view may leave a trace.
    Broadcasts.clear();
    StartTool();
    SetFActiveImageForm(View.get());
    EXPECT_EQ(ActiveImageFormIfAny(), View.get());
    EXPECT_EQ(Broadcasts, QStringList{"ActiveImageFormChanged"});
    EXPECT_EQ(Events.Texts(8).size(), 1);
    EXPECT_TRUE(Log.isEmpty());

    // A nil view makes the page nil too.
    SetFActiveImageForm(nullptr);
    EXPECT_EQ(ActivePage(), nullptr);
    EXPECT_EQ(Events.Texts(8).last(), QString());
    EXPECT_EQ(Log, QStringList{"tool:cancel"});
}

TEST_F(ActiveViewTest, ActiveImageFormTakesTheFirstViewElseANewTab)
{
    EXPECT_EQ(ActiveImageForm(), View.get());
    EXPECT_EQ(ActivePage(), Page);

    UnregisterToolView(View.get());
    EXPECT_EQ(ActiveImageFormIfAny(), nullptr);
    FakeToolView tab(nullptr);
    int tabs = 0;
    SetNewImageTabHook([&]() -> IqvToolView* {
        ++tabs;
        RegisterToolView(&tab);
        return &tab;
    });
    EXPECT_EQ(ActiveImageForm(), &tab);
    EXPECT_EQ(ActivePage(), nullptr);
    EXPECT_EQ(tabs, 1);

    // Closing the active view makes another one active.
    RegisterToolView(View.get());
    CloseActiveImageForm();
    EXPECT_EQ(tab.Log, QStringList{"Close"});
    EXPECT_EQ(ActiveImageFormIfAny(), View.get());
    // The hook holds references to tab and tabs, which end with this test.
    SetNewImageTabHook(nullptr);
}

TEST_F(ActiveViewTest, FocusingAnObjectOnAnotherPageSwitchesTheView)
{
    SetFActiveImageForm(View.get());
    TqvToolTestShape* here = NewShape({{0, 0}, {10, 10}});
    TqvToolTestShape* there = NewShape({{0, 0}, {10, 10}}, Page2);

    SetFocusedObject(here);
    EXPECT_EQ(Page->GetDrawList()->FocusedRaw(), here);
    EXPECT_TRUE(View->Log.isEmpty());
    EXPECT_EQ(ActivePageFocusedObject(), here);

    SetFocusedObject(there);
    EXPECT_EQ(Page2->GetDrawList()->FocusedRaw(), there);
    // The first focus left this log empty because its page was already shown; this object lies on
    // Page2, so the view is switched.
    EXPECT_EQ(View->Log, QStringList{"SetPage"});
    EXPECT_EQ(ActivePage(), Page2);

    SetFocusedObject(nullptr);
    EXPECT_EQ(Page2->GetDrawList()->FocusedRaw(), nullptr);
}

TEST_F(ActiveViewTest, ReloadsReachOnlyTheViewsShowingThePage)
{
    FakeToolView other(Page2);
    RegisterToolView(&other);
    ReloadAllWithPage(Page);
    ReloadOverviewAllWithPage(Page);
    // The view lets go of the page before it is given it again, so it ends up showing the same
    // page.
    EXPECT_EQ(View->Log, (QStringList{"ForgetPage", "SetPage", "FreeOverview"}));
    EXPECT_EQ(View->Page(), Page);
    EXPECT_TRUE(other.Log.isEmpty());
    // This view is a local object and has to leave the list of views before it is destroyed.
    UnregisterToolView(&other);

    // Without the broadcaster nothing happens.
    View->Log.clear();
    delete Forms;
    Forms = nullptr;
    FreeFormList();
    ReloadAllWithPage(Page);
    ReloadOverviewAllWithPage(Page);
    EXPECT_TRUE(View->Log.isEmpty());
}

TEST_F(ActiveViewTest, ThePointerToolsSeamAnswersWithTheActivePage)
{
    InstallPointerTools();
    SetFActiveImageForm(View.get());
    EXPECT_EQ(PointerTools()->ActivePage(), Page);
    StartTool();
    PointerTools()->CancelCurrentTool();
    EXPECT_EQ(Log, QStringList{"tool:cancel"});
}
