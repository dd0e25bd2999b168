// The plain tree-view helpers and the check tree's bulk lock on real
// QTreeWidgets.
#include "shell/TreeViewHelper.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Tests the helpers on a small tree of five nodes, three levels deep, that is built anew for each
// test. Every node is created with its parent, so Tree owns them all and the pointers stay valid
// until it goes; no TearDown is needed.
class TreeViewHelperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Templates \ Walls \ Brick, Templates \ Roofs; Jobs
        Templates = new QTreeWidgetItem(&Tree, QStringList{QStringLiteral("Templates")});
        Walls = new QTreeWidgetItem(Templates, QStringList{QStringLiteral("Walls")});
        Brick = new QTreeWidgetItem(Walls, QStringList{QStringLiteral("Brick")});
        Roofs = new QTreeWidgetItem(Templates, QStringList{QStringLiteral("Roofs")});
        Jobs = new QTreeWidgetItem(&Tree, QStringList{QStringLiteral("Jobs")});
    }
    QTreeWidget Tree;
    QTreeWidgetItem* Templates = nullptr;
    QTreeWidgetItem* Walls = nullptr;
    QTreeWidgetItem* Brick = nullptr;
    QTreeWidgetItem* Roofs = nullptr;
    QTreeWidgetItem* Jobs = nullptr;
};

TEST_F(TreeViewHelperTest, PathsAndLookupsByText)
{
    EXPECT_EQ(TTreeNodeHelper::FullPath(Templates), QStringLiteral("Templates"));
    EXPECT_EQ(TTreeNodeHelper::FullPath(Brick), QStringLiteral("Templates\\Walls\\Brick"));
    // Ancestors are listed from the root down, without the node itself.
    EXPECT_EQ(TTreeNodeHelper::GetParentNodeList(Brick), (QList<QTreeWidgetItem*>{Templates, Walls}));
    EXPECT_TRUE(TTreeNodeHelper::GetParentNodeList(Jobs).isEmpty());
    // Lookups ignore case and search one level only.
    EXPECT_EQ(TTreeNodesHelper::FindRootByText(&Tree, QStringLiteral("JOBS")), Jobs);
    EXPECT_EQ(TTreeNodesHelper::FindRootByText(&Tree, QStringLiteral("Walls")), nullptr); // not top level
    EXPECT_EQ(TTreeNodeHelper::FindByText(Templates, QStringLiteral("roofs")), Roofs);
    EXPECT_EQ(TTreeNodeHelper::FindByText(Templates, QStringLiteral("Brick")), nullptr); // not a direct child
}

TEST_F(TreeViewHelperTest, ExpansionAndChecks)
{
    // Counts the nodes whose ancestors are all expanded. In a collapsed tree these are just the
    // two roots.
    EXPECT_EQ(TTreeNodesHelper::CountExpandedTo(&Tree), 2);
    EXPECT_FALSE(TTreeNodeHelper::ExpandedTo(Brick));
    TTreeNodeHelper::ExpandUp(Brick);
    EXPECT_TRUE(TTreeNodeHelper::ExpandedTo(Brick));
    // Only the ancestors are opened. With Templates and Walls open all five nodes can be reached,
    // hence the 5 below.
    EXPECT_FALSE(Brick->isExpanded());
    EXPECT_EQ(TTreeNodesHelper::CountExpandedTo(&Tree), 5);
    // Without this, the check on ExpandAll would pass on what ExpandUp had opened.
    Tree.collapseAll();
    TTreeNodesHelper::ExpandAll(&Tree);
    EXPECT_TRUE(Templates->isExpanded() && Walls->isExpanded());

    TTreeNodeHelper::CheckTree(Walls);
    EXPECT_EQ(Walls->checkState(0), Qt::Checked);
    EXPECT_EQ(Brick->checkState(0), Qt::Checked);
    EXPECT_NE(Roofs->checkState(0), Qt::Checked);
}

TEST(CheckTree, ABulkLoadNeitherNotifiesNorPaints)
{
    TRzCheckTree tree;
    tree.resize(200, 120);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    QSignalSpy changed(&tree, &QTreeWidget::itemChanged);
    tree.MyBeginUpdate();
    // Locks nest: the second call raises the count to 2, so the first MyEndUpdate leaves the tree
    // locked and only the second releases it.
    tree.MyBeginUpdate();
    for (int i = 0; i < 30; ++i) {
        auto* item = new QTreeWidgetItem(&tree, QStringList{QString::number(i)});
        item->setCheckState(0, Qt::Checked);
    }
    EXPECT_FALSE(tree.updatesEnabled());
    tree.MyEndUpdate();
    EXPECT_FALSE(tree.updatesEnabled());
    tree.MyEndUpdate();
    EXPECT_EQ(tree.MyUpdateCount, 0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(tree.updatesEnabled());
    // After the lock the view shows the items and notifies again.
    EXPECT_FALSE(tree.visualItemRect(tree.topLevelItem(0)).isEmpty());
    EXPECT_EQ(tree.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded); // 30 rows do not fit
    // The item was checked during the load, so this is a real change; setting the same state again
    // would send no signal. The count of 1 also shows that the held-back signals were dropped, not
    // delayed.
    tree.topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_GT(tree.ItemHeight(), 0);
}

} // namespace
