#pragma once
// Helpers for the plain tree view (QTreeWidget) that wizards and dialogs use
// to show folders and templates, and the check tree with its bulk lock.
#include <QList>
#include <QString>
#include <QTreeWidget>
#include <cstdint>

struct TTreeNodesHelper
{
    // The number of items whose ancestors are all expanded.
    static int CountExpandedTo(const QTreeWidget* ATree);
    static void ExpandAll(QTreeWidget* ATree);
    // The first top-level item whose text equals AText ignoring case, or nil.
    static QTreeWidgetItem* FindRootByText(const QTreeWidget* ATree, const QString& AText);
};

struct TTreeNodeHelper
{
    // True without a parent, or when the parent is expanded and ExpandedTo.
    static bool ExpandedTo(const QTreeWidgetItem* ANode);
    static void ExpandUp(QTreeWidgetItem* ANode);
    // The first direct child whose text equals AText ignoring case, or nil.
    static QTreeWidgetItem* FindByText(const QTreeWidgetItem* ANode, const QString& AText);
    // The texts from the top-level item down to this one, joined by "\".
    static QString FullPath(const QTreeWidgetItem* ANode);
    // The ancestors, topmost first.
    static QList<QTreeWidgetItem*> GetParentNodeList(const QTreeWidgetItem* ANode);
    // Checks the item and all its descendants.
    static void CheckTree(QTreeWidgetItem* ANode);
};

// A tree with check boxes that can be filled in bulk: between MyBeginUpdate
// and MyEndUpdate it neither tells of changes nor paints.
class TRzCheckTree : public QTreeWidget
{
    Q_OBJECT
public:
    explicit TRzCheckTree(QWidget* AParent = nullptr);
    void MyBeginUpdate();
    void MyEndUpdate();
    // Shows the vertical scroll bar only when the visible items do not fit.
    void UpdateVertScrollBar(int AVisibleCount);
    // The height of one item.
    int ItemHeight() const;
    int32_t MyUpdateCount = 0;

protected:
    void paintEvent(QPaintEvent* AEvent) override;

private:
    bool FPrevSignalsBlocked = false;
};
