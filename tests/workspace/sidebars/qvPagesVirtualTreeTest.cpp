// The pages panel's virtual tree over a job in a temporary folder storage:
// which items show under which page and in what order, the page keys a load
// writes (and leaves alone when they hold already), the stable sort and the
// search flags.
#include "PagesPanelTestSupport.h"
#include "model/qvChangeGroupSteps.h"
#include "pages/qvOverlay.h"

namespace {

using PagesVirtualTreeTest = PagesPanelFixture;

// A window that starts a second load whenever an object changes (the keys a
// load writes change their items).
class ReloadingForm : public TqvForm
{
public:
    // Ignores changes made outside a load, which would otherwise each start one. A nested
    // LoadVirtualTree has to come back while the outer load is still running.
    void ObjectChanged(TqvObject*) override
    {
        if (!LoadingVirtualTree())
            return;
        ++NestedCalls;
        LoadVirtualTree();
        // Read after the nested call returns. Once false it stays false, so a single nested call
        // that ended the outer load is enough to fail the test.
        StillLoading = StillLoading && LoadingVirtualTree();
    }
    int NestedCalls = 0;
    bool StillLoading = true;
};

TEST_F(PagesVirtualTreeTest, ItemsShowOncePerPageTheyHaveSectionsOnAndKeysFollowTheShownOrder)
{
    // In the expected names a leading dot marks an item below the page before it. Wall 2 and Slab
    // appear under both levels because they have sections on both, Footing only under Level 1.
    LoadVirtualTree();
    EXPECT_EQ(VirtualNames(),
              QStringList({QStringLiteral("Level 1"), QStringLiteral(".Wall 2"), QStringLiteral(".Slab"),
                           QStringLiteral(".Footing"), QStringLiteral("Level 2"), QStringLiteral(".Wall 2"),
                           QStringLiteral(".Slab"), QStringLiteral("Annex"), QStringLiteral(".Roof")}))
        << VirtualNames().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(Key(Wall, Level1), 0);
    EXPECT_EQ(Key(Slab, Level1), 1);
    EXPECT_EQ(Key(Footing, Level1), 2);
    EXPECT_EQ(Key(Wall, Level2), 0);
    EXPECT_EQ(Key(Slab, Level2), 1);
    // No key on a page the item has nothing on.
    EXPECT_EQ(Footing->Properties()->ByName(PageKeyName(Level2->GetGUID())), nullptr);
    TqvProperty* key = Wall->Properties()->ByName(PageKeyName(Level1->GetGUID()));
    ASSERT_NE(key, nullptr);
    EXPECT_TRUE(key->SystemLocked());
    EXPECT_TRUE(key->SystemHidden());
}

TEST_F(PagesVirtualTreeTest, EachPageOrdersByItsOwnKeysAndItemsWithoutAKeyComeLast)
{
    // Slab first on Level 2 only; Footing has no key on Level 1.
    TqvTakeoffItem* early = nullptr;
    // The keys give Level 1 the order Early (-3), Wall 2 (0), Slab (1), then Footing, which has
    // none. On Level 2 Slab (0) precedes Wall 2 (5), the reverse of Level 1.
    WithoutUndo([&] {
        SetPageKey(Wall, Level1->GetGUID(), 0);
        SetPageKey(Slab, Level1->GetGUID(), 1);
        SetPageKey(Slab, Level2->GetGUID(), 0);
        SetPageKey(Wall, Level2->GetGUID(), 5);
        early = NewArea(Takeoff, QStringLiteral("Early"));
        early->NewSection(Level1, QString(), false);
        SetPageKey(early, Level1->GetGUID(), -3);
    });
    LoadVirtualTree();
    EXPECT_EQ(VirtualNames().mid(0, 9),
              QStringList({QStringLiteral("Level 1"), QStringLiteral(".Early"), QStringLiteral(".Wall 2"),
                           QStringLiteral(".Slab"), QStringLiteral(".Footing"), QStringLiteral("Level 2"),
                           QStringLiteral(".Slab"), QStringLiteral(".Wall 2"), QStringLiteral("Annex")}))
        << VirtualNames().join(QLatin1Char(',')).toStdString();
    // Renumbered from 0 in the shown order.
    EXPECT_EQ(Key(early, Level1), 0);
    // Footing had no key and receives one from its shown position. On Level 2 the gap closes as
    // well, Wall 2 going from 5 to 1.
    EXPECT_EQ(Key(Footing, Level1), 3);
    EXPECT_EQ(Key(Slab, Level2), 0);
    EXPECT_EQ(Key(Wall, Level2), 1);
}

TEST_F(PagesVirtualTreeTest, LoadingAnUnchangedJobAgainRewritesNoStoredFile)
{
    LoadVirtualTree();
    // The first load writes the page keys, so they have to be stored before the snapshot.
    // Otherwise that first write would count as a rewrite.
    PostChanges();
    const auto before = StoredFiles();
    ASSERT_FALSE(before.isEmpty());
    EXPECT_FALSE(Wall->GetModified());
    QTest::qWait(20);
    LoadVirtualTree();
    LoadVirtualTree();
    PostChanges();
    EXPECT_FALSE(Wall->GetModified());
    EXPECT_FALSE(Slab->GetModified());
    EXPECT_EQ(StoredFiles(), before);
}

TEST_F(PagesVirtualTreeTest, OverlaysShowUnderTheirPageAndOtherPageChildrenDoNot)
{
    TqvOverlay* overlay = nullptr;
    WithoutUndo([&] { overlay = TqvTreeObject::New<TqvOverlay>(Level2, false, QString(), QStringLiteral("Revision B")); });
    WithoutUndo([&] { TqvTreeObject::New<TqvItem>(Level2, false, QString(), QStringLiteral("Stray")); });
    LoadVirtualTree();
    std::vector<TqvVirtualTreeNode*> nodes;
    // Searches the whole tree rather than Level 2 alone, so a size of 1 also rules out a second
    // node under another page.
    VirtualTreeRoot()->Items()->GetAllWithObject(overlay, nodes);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0]->OwnerList()->OwnerNode()->TreeObject(), Level2);
    EXPECT_FALSE(VirtualNames().contains(QStringLiteral(".Stray")));
}

TEST_F(PagesVirtualTreeTest, EqualKeysKeepTheOrderTheyWereAddedIn)
{
    TqvFolder parent;
    QList<TqvTreeObject*> objects;
    TqvVirtualTreeNode root;
    // Order indexes 2, 1, 2, 1, 2 under a node without object.
    for (int i = 0; i < 5; ++i) {
        auto* o = TqvTreeObject::New<TqvItem>(&parent, true, QString(), QStringLiteral("N%1").arg(i));
        o->ForceOrderIndex(i % 2 ? 1 : 2);
        objects << o;
        root.Items()->Insert(i, o);
    }
    // The nodes stand in creation order with keys 2, 1, 2, 1, 2. N1 and N3 come first, then N0, N2
    // and N4, each run still in creation order.
    root.Items()->Sort();
    QStringList names;
    for (int i = 0; i < root.Items()->Count(); ++i)
        names << root.Items()->Items(i)->TreeObject()->GetName();
    EXPECT_EQ(names, QStringList({QStringLiteral("N1"), QStringLiteral("N3"), QStringLiteral("N0"),
                                  QStringLiteral("N2"), QStringLiteral("N4")}));
    // The ordered add goes after every node with an equal key.
    TqvVirtualTreeNode* added = root.Items()->Add(objects[3]);
    // N3 has key 1. The nodes with that key fill positions 0 and 1, so its second node lands at 2,
    // ahead of N0.
    EXPECT_EQ(root.Items()->IndexOf(added), 2);
}

TEST_F(PagesVirtualTreeTest, OrderedAddsAndASortOfTheSameNodesAgree)
{
    // Many nodes with repeated keys in a scrambled order: adding each in
    // turn puts it where a stable sort of the same sequence does.
    TqvFolder parent;
    TqvVirtualTreeNode added;
    TqvVirtualTreeNode sorted;
    for (int i = 0; i < 400; ++i) {
        auto* o = TqvTreeObject::New<TqvItem>(&parent, true, QString(), QStringLiteral("N%1").arg(i));
        // 37 and 61 share no factor, so 61 steps in a row give every key from -30 to 30 once: i =
        // 0, 1, 2 give -30, 7, -17. Over 400 steps each key occurs six or seven times.
        o->ForceOrderIndex((i * 37) % 61 - 30);
        added.Items()->Add(o);
        sorted.Items()->Insert(i, o);
    }
    sorted.Items()->Sort();
    ASSERT_EQ(added.Items()->Count(), sorted.Items()->Count());
    for (int i = 0; i < sorted.Items()->Count(); ++i)
        ASSERT_EQ(added.Items()->Items(i)->TreeObject(), sorted.Items()->Items(i)->TreeObject()) << i;
    // Agreement alone would also hold if both lists shared a wrong order, so the keys are checked
    // to never fall.
    for (int i = 1; i < sorted.Items()->Count(); ++i)
        ASSERT_LE(sorted.Items()->Items(i - 1)->TreeObject()->GetOrderIndex(),
                  sorted.Items()->Items(i)->TreeObject()->GetOrderIndex());
}

TEST_F(PagesVirtualTreeTest, SearchShowsMatchesWithTheirAncestorsAndWholeSubtree)
{
    TqvFolder* porch = nullptr;
    WithoutUndo([&] { porch = TqvTreeObject::New<TqvFolder>(Annex, false, QStringLiteral("Folder"), QStringLiteral("Porch")); });
    LoadVirtualTree();
    TqvVirtualTreeNode* root = VirtualTreeRoot();
    root->ResetSearchFlags(sfSkip);
    root->Search(QStringLiteral("wall"));
    std::vector<TqvVirtualTreeNode*> walls;
    root->Items()->GetAllWithObject(Wall, walls);
    ASSERT_EQ(walls.size(), 2u);
    for (TqvVirtualTreeNode* n : walls) {
        EXPECT_EQ(n->SearchFlag, sfMatched);
        EXPECT_EQ(n->OwnerList()->OwnerNode()->SearchFlag, sfAdd);
    }
    EXPECT_EQ(root->Items()->Find(Annex)->SearchFlag, sfSkip);
    // A folder matched: everything below it is shown.
    root->ResetSearchFlags(sfSkip);
    // The reset before this clears the flags of the first search, which had left Level 1 at sfAdd.
    // Porch and Roof do not contain the text and get sfMatched through Annex.
    root->Search(QStringLiteral("ANNEX"));
    TqvVirtualTreeNode* annex = root->Items()->Find(Annex);
    EXPECT_EQ(annex->SearchFlag, sfMatched);
    EXPECT_EQ(annex->Items()->Find(Roof)->SearchFlag, sfMatched);
    EXPECT_EQ(annex->Items()->Find(porch)->SearchFlag, sfMatched);
    EXPECT_EQ(root->Items()->Find(Level1)->SearchFlag, sfSkip);
}

TEST_F(PagesVirtualTreeTest, ALoadStartedDuringALoadReturnsAndLeavesTheFirstOneToFinish)
{
    ReloadingForm form;
    LoadVirtualTree();
    // StillLoading starts as true, so it says something only when at least one nested call took
    // place.
    EXPECT_GT(form.NestedCalls, 0);
    EXPECT_TRUE(form.StillLoading);
    EXPECT_FALSE(LoadingVirtualTree());
    EXPECT_EQ(VirtualNames().size(), 9);
    EXPECT_EQ(Key(Footing, Level1), 2);
}

TEST_F(PagesVirtualTreeTest, WithoutAJobOrWithoutPagesTheTreeIsEmpty)
{
    LoadVirtualTree();
    // The tree must hold nodes first, so that the later count of 0 shows the second load dropped
    // them.
    ASSERT_GT(VirtualTreeRoot()->Items()->Count(), 0);
    // The pages folder is recognised by its name, so renaming it leaves the job without pages.
    PagesFolder->SetName(QStringLiteral("Sheets"));
    LoadVirtualTree();
    EXPECT_EQ(VirtualTreeRoot()->Items()->Count(), 0);
}

} // namespace
