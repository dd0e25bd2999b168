// Aliases and the job alias on a small standard tree: forwarding to the
// link target, opening and closing jobs, relinking, links made while loading
// and the broadcasts around them.
#include "qvStandardTreeSupport.h"

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvAliasTestFile {

namespace {

// Follows an alias from linking to unlinking and checks both its state and what it tells the
// program. The recorders implement the form, shell and pointer-tool interfaces and turn each call
// into a text, title or count. A test opens, closes, relinks or breaks an alias and then compares
// these lists with the linked object, the stored Link text and the events. The fixture holds the
// recorders as members and installs their addresses, so they are taken out again before the base
// fixture is torn down.
class RecordingForms : public IqvFormBroadcaster
{
public:
    void AliasLinked(TqvObject* AAlias) override { Calls << "linked " + AAlias->GetName(); }
    void AliasUnLinked(TqvObject* AAlias) override { Calls << "unlinked " + AAlias->GetName(); }
    // Depth goes back to 0 only when each begin is matched by an end, which the tests check after
    // opening and closing a job.
    void BeginUpdate() override { ++Depth; }
    void EndUpdate() override { --Depth; }
    void RefreshForms() override { ++Refreshes; }
    QStringList Calls;
    int Depth = 0;
    int Refreshes = 0;
};

class RecordingShell : public IqvShellServices
{
public:
    // Takes the title at the moment of the call, so the list also shows titles that held only
    // briefly, such as the one between two jobs.
    void UpdateMainCaption() override { Titles << ApplicationTitle(); }
    QStringList Titles;
};

class RecordingWorkspace : public IqvPointerTools
{
public:
    void TakeoffStatusMessage(const QString& AText) override { Calls << "status " + AText; }
    void ShowFirstPageInPagesPanel() override { Calls << "top page"; }
    void CloseActivePlanView() override { Calls << "close view"; }
    void ShowPageInActivePlanView(TqvObject* APage) override { Calls << "show " + APage->GetName(); }
    QStringList Calls;
};

class AliasTest : public StandardTreeFixture
{
protected:
    // The base goes first because House and Jobs must exist before Takeoff and Barn can be made
    // under them.
    void SetUp() override
    {
        StandardTreeFixture::SetUp();
        SetFormBroadcaster(&Forms);
        SetShellServices(&Shell);
        SetPointerTools(&Workspace);
        HouseTakeoff = TqvTreeObject::New<TqvFolder>(House, false, QString(), QStringLiteral("Takeoff"));
        Barn = NewItem(Jobs, "Barn", "Job");
    }
    void TearDown() override
    {
        SetPointerTools(nullptr);
        SetShellServices(nullptr);
        SetFormBroadcaster(nullptr);
        StandardTreeFixture::TearDown();
    }
    // A linked alias answers Properties() with its target's list. Inside the saving bracket it
    // answers with its own, so this reads the alias's Link and not a property of the job.
    QString OwnLink(TqvAlias* AAlias)
    {
        AAlias->BeginSaving();
        const QString r = AAlias->Properties()->GetFormula("Link");
        AAlias->EndSaving();
        return r;
    }
    RecordingForms Forms;
    RecordingShell Shell;
    RecordingWorkspace Workspace;
    TqvTreeObject* HouseTakeoff = nullptr;
    TqvTreeObject* Barn = nullptr;
};

TEST_F(AliasTest, OpenLinksTheJobSoThatJobPathsLeadIntoIt)
{
    const QString ownGUID = JobAlias->GetGUID();
    JobAlias->Open(House);
    EXPECT_EQ(JobAlias->LinkedObject(), House);
    // Job is the alias's own name and Takeoff a child of House, so the path resolves only by
    // passing through the link.
    EXPECT_EQ(Root->FindObject("\\Job\\Takeoff"), HouseTakeoff);
    EXPECT_EQ(TreeHooks().Job(), House);
    // Its own name and GUID; the job's properties and children.
    EXPECT_EQ(JobAlias->GetName(), QStringLiteral("Job"));
    EXPECT_EQ(JobAlias->GetGUID(), ownGUID);
    EXPECT_EQ(JobAlias->Properties(), House->Properties());
    EXPECT_EQ(JobAlias->Items(), House->Items());
    EXPECT_EQ(OwnLink(JobAlias), QStringLiteral("\\Jobs\\House"));

    EXPECT_EQ(Events.Numbers().last(), 1);
    EXPECT_EQ(Workspace.Calls,
              (QStringList{"status Loading Job...", "status ", "top page"}));
    EXPECT_EQ(Forms.Calls, QStringList{"linked Job"});
    EXPECT_EQ(Forms.Depth, 0);
    EXPECT_GE(Forms.Refreshes, 1);
    EXPECT_EQ(ApplicationTitle(), QStringLiteral("Quarvelle - House"));
    EXPECT_FALSE(LoadingJob);
    EXPECT_EQ(CursorStackDepth(), 0);
}

TEST_F(AliasTest, CloseEmptiesTheLinkInsideUnloadJob)
{
    OpenHouse();
    Workspace.Calls.clear();
    int eventsBeforeGroup = -1;
    Events.OnEvent = [&](int AEvent) {
        // The -1 start value lets only the first event 14 set the count. The count found later
        // must be above 1, which shows that something was listed ahead of the group's opening.
        if (AEvent == 14 && eventsBeforeGroup < 0)
            eventsBeforeGroup = int(Events.List.size());
    };
    JobAlias->Close();

    EXPECT_EQ(JobAlias->LinkedObject(), nullptr);
    EXPECT_EQ(OwnLink(JobAlias), QString());
    EXPECT_EQ(Root->FindObject("\\Job\\Takeoff"), nullptr);
    EXPECT_EQ(TreeHooks().Job(), nullptr);
    ASSERT_NE(ChangeGroupList()->Last(), nullptr);
    EXPECT_EQ(ChangeGroupList()->Last()->Name, QStringLiteral("Unload Job"));
    EXPECT_TRUE(ChangeGroupList()->Last()->Posted);
    EXPECT_EQ(Events.List.first().first, 2); // before the group opens
    EXPECT_GT(eventsBeforeGroup, 1);
    EXPECT_TRUE(Events.List.contains(qMakePair(14, QStringLiteral("Unload Job"))));
    EXPECT_TRUE(Events.List.contains(qMakePair(15, QStringLiteral("Unload Job"))));
    EXPECT_EQ(Workspace.Calls,
              (QStringList{"close view", "status Closing Job...", "status Closing Job...Done"}));
    EXPECT_EQ(Forms.Calls.last(), QStringLiteral("unlinked Job"));
    EXPECT_EQ(ApplicationTitle(), QStringLiteral("Quarvelle"));
    EXPECT_EQ(CursorStackDepth(), 0);
    EXPECT_EQ(Forms.Depth, 0);

    // Undo of the group brings the link back.
    CancelChanges();
    EXPECT_EQ(OwnLink(JobAlias), QStringLiteral("\\Jobs\\House"));
}

// Barn is opened with no Close in between, so the alias itself has to take down the link to House.
TEST_F(AliasTest, ChangingTheLinkBreaksTheOldLinkFirst)
{
    OpenHouse();
    Forms.Calls.clear();
    Shell.Titles.clear();
    JobAlias->Open(Barn);
    EXPECT_EQ(JobAlias->LinkedObject(), Barn);
    EXPECT_EQ(Forms.Calls, (QStringList{"unlinked Job", "linked Job"}));
    // The first title comes from the unlinking, when no job is linked, and the second from the new
    // link.
    EXPECT_EQ(Shell.Titles, (QStringList{"Quarvelle", "Quarvelle - Barn"}));
    EXPECT_FALSE(House->GetAliases()->Contains(JobAlias));
    EXPECT_TRUE(Barn->GetAliases()->Contains(JobAlias));

    // The same target again: no relink, no broadcast.
    Forms.Calls.clear();
    // The path has blanks on both sides, so they must be ignored for it to count as the current
    // target.
    JobAlias->Open("  \\Jobs\\Barn ");
    EXPECT_TRUE(Forms.Calls.isEmpty());
    EXPECT_EQ(CursorStackDepth(), 0);
}

TEST_F(AliasTest, UnresolvedLinkLeavesTheAliasUnlinked)
{
    JobAlias->Open("\\Jobs\\Nowhere");
    EXPECT_EQ(JobAlias->LinkedObject(), nullptr);
    EXPECT_TRUE(Dialogs.Messages.isEmpty());
    // With no target, Properties() gives the alias's own list, so no saving bracket is needed to
    // read Link. The text stays although it leads nowhere.
    EXPECT_EQ(JobAlias->Properties()->GetFormula("Link"), QStringLiteral("\\Jobs\\Nowhere"));
}

TEST_F(AliasTest, LinksLazilyAndBroadcastsOnlyAfterLoading)
{
    auto* alias = TqvTreeObject::New<TqvAlias>(Root, false, QString(), "Shortcut");
    // The qualified call goes past the alias's forwarding to its own list, where Link is present
    // from creation.
    EXPECT_NE(alias->TqvTreeObject::GetProperties()->ByName("Link"), nullptr);
    alias->Properties()->SetValue("Link", Value(QStringLiteral("\\Jobs\\Barn")));
    EXPECT_EQ(alias->LinkedObject(), Barn);
    EXPECT_EQ(Forms.Calls, QStringList{"linked Shortcut"});
    // A link reported while the alias loads is broadcast when loading ends.
    Forms.Calls.clear();
    alias->BeginLoading();
    EXPECT_NE(alias->Properties(), Barn->Properties());
    alias->NotifyLinked();
    EXPECT_TRUE(Forms.Calls.isEmpty());
    alias->EndLoading();
    EXPECT_EQ(Forms.Calls, QStringList{"linked Shortcut"});
    // While saving, its own properties are read and written.
    alias->BeginSaving();
    EXPECT_NE(alias->Properties(), Barn->Properties());
    alias->EndSaving();
    EXPECT_EQ(alias->Properties(), Barn->Properties());

    // After BreakLink it stays unlinked, even on use, until Link changes.
    alias->BreakLink();
    // Items() is asked before LinkedObject() so that a use comes right after the break. It must
    // return the alias's own list and not link again.
    EXPECT_EQ(alias->Items(), alias->TqvTreeObject::GetItems());
    EXPECT_EQ(alias->LinkedObject(), nullptr);
    EXPECT_TRUE(alias->LinkDisabled());
}

TEST_F(AliasTest, DestroyedTargetBreaksTheLink)
{
    auto* alias = TqvTreeObject::New<TqvAlias>(Root, false, QString(), "Shortcut");
    TqvTreeObject* shed = NewItem(Jobs, "Shed");
    alias->TqvTreeObject::GetProperties()->SetValue("Link", Value(QStringLiteral("\\Jobs\\Shed")));
    // The link must exist before the target is deleted, or there would be nothing to break.
    ASSERT_EQ(alias->LinkedObject(), shed);
    delete shed;
    EXPECT_EQ(alias->LinkedObject(), nullptr);
    // The alias now answers with its own empty list and no longer reaches for the deleted object.
    EXPECT_EQ(alias->Items()->Count(), 0);
}

TEST_F(AliasTest, WithoutAutoSelectNoPageIsShownButThePanelShowsTheFirst)
{
    NewItem(HouseTakeoff, "Plan", "Page");
    JobAlias->Open(House);
    EXPECT_FALSE(Workspace.Calls.contains("show Plan"));
    EXPECT_TRUE(Workspace.Calls.contains("top page"));
}

} // namespace

} // namespace qvAliasTestFile
