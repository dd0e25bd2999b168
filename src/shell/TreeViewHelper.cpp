/*
 * Finds, expands, checks and describes tree items by following parent links upward or children
 * downward, and gives the check tree a nestable lock for bulk filling. While MyUpdateCount is
 * above zero the tree's signals and painting are off; the outermost MyEndUpdate resets the view
 * and then fits the vertical scroll bar to the reachable items. Each MyBeginUpdate therefore needs
 * its own MyEndUpdate.
 */
#include "shell/TreeViewHelper.h"

#include <QHeaderView>
#include <QScrollBar>

// ---- Items of the whole tree -----------------------------------------------------------

int TTreeNodesHelper::CountExpandedTo(const QTreeWidget* ATree)
{
    int count = 0;
    // An item's own expansion does not matter here: a collapsed root with three leaf children
    // counts as 1, an expanded one as 4. The iterator takes only a non-const tree, hence the cast.
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(ATree)); *it; ++it)
        if (TTreeNodeHelper::ExpandedTo(*it))
            ++count;
    return count;
}

void TTreeNodesHelper::ExpandAll(QTreeWidget* ATree)
{
    for (QTreeWidgetItemIterator it(ATree); *it; ++it)
        (*it)->setExpanded(true);
}

QTreeWidgetItem* TTreeNodesHelper::FindRootByText(const QTreeWidget* ATree, const QString& AText)
{
    for (int i = 0; i < ATree->topLevelItemCount(); ++i)
        if (ATree->topLevelItem(i)->text(0).compare(AText, Qt::CaseInsensitive) == 0)
            return ATree->topLevelItem(i);
    return nullptr;
}

// ---- One item ---------------------------------------------------------------------------------

bool TTreeNodeHelper::ExpandedTo(const QTreeWidgetItem* ANode)
{
    const QTreeWidgetItem* p = ANode->parent();
    return !p || (p->isExpanded() && ExpandedTo(p));
}

void TTreeNodeHelper::ExpandUp(QTreeWidgetItem* ANode)
{
    for (QTreeWidgetItem* p = ANode->parent(); p; p = p->parent())
        p->setExpanded(true);
}

QTreeWidgetItem* TTreeNodeHelper::FindByText(const QTreeWidgetItem* ANode, const QString& AText)
{
    for (int i = 0; i < ANode->childCount(); ++i)
        if (ANode->child(i)->text(0).compare(AText, Qt::CaseInsensitive) == 0)
            return ANode->child(i);
    return nullptr;
}

QString TTreeNodeHelper::FullPath(const QTreeWidgetItem* ANode)
{
    QString path = ANode->text(0);
    // Grows from the item upward: C, then B\C, then A\B\C.
    for (const QTreeWidgetItem* p = ANode->parent(); p; p = p->parent())
        path = p->text(0) + QLatin1Char('\\') + path;
    return path;
}

QList<QTreeWidgetItem*> TTreeNodeHelper::GetParentNodeList(const QTreeWidgetItem* ANode)
{
    QList<QTreeWidgetItem*> list;
    for (QTreeWidgetItem* p = ANode->parent(); p; p = p->parent())
        list.prepend(p);
    return list;
}

void TTreeNodeHelper::CheckTree(QTreeWidgetItem* ANode)
{
    ANode->setCheckState(0, Qt::Checked);
    for (int i = 0; i < ANode->childCount(); ++i)
        CheckTree(ANode->child(i));
}

// ---- Check tree ---------------------------------------------------------------------------------

TRzCheckTree::TRzCheckTree(QWidget* AParent) : QTreeWidget(AParent) {}

void TRzCheckTree::MyBeginUpdate()
{
    // Only the outermost call saves the signal state; a nested one would save the blocked state,
    // and MyEndUpdate would then leave the signals blocked.
    if (++MyUpdateCount == 1) {
        FPrevSignalsBlocked = blockSignals(true);
        model()->blockSignals(true);
        setUpdatesEnabled(false);
    }
}

void TRzCheckTree::MyEndUpdate()
{
    if (MyUpdateCount == 1) {
        // Counted before reset(), which clears the view's record of expanded items.
        const int visible = TTreeNodesHelper::CountExpandedTo(this);
        model()->blockSignals(false);
        blockSignals(FPrevSignalsBlocked);
        // The view heard nothing while locked: it lays out everything anew.
        reset();
        setUpdatesEnabled(true);
        horizontalScrollBar()->setRange(0, 0);
        horizontalScrollBar()->setValue(0);
        UpdateVertScrollBar(visible);
    }
    // An unmatched call stays at 0; from -1 the next MyBeginUpdate would only reach 0 and lock
    // nothing.
    MyUpdateCount = MyUpdateCount > 0 ? MyUpdateCount - 1 : 0;
}

int TRzCheckTree::ItemHeight() const
{
    const int h = sizeHintForRow(0);
    // In an empty tree the hint for row 0 is -1, so the font height stands in.
    return h > 0 ? h : fontMetrics().height();
}

void TRzCheckTree::UpdateVertScrollBar(int AVisibleCount)
{
    const int itemHeight = ItemHeight();
    // Whole rows only: 205 pixels at 20 each give 10, so 11 items allow the bar and 10 turn it
    // off.
    const int rows = itemHeight > 0 ? viewport()->height() / itemHeight : 0;
    if (rows < AVisibleCount) {
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        verticalScrollBar()->setValue(0);
    } else {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
}

void TRzCheckTree::paintEvent(QPaintEvent* AEvent)
{
    if (MyUpdateCount > 0)
        return;
    QTreeWidget::paintEvent(AEvent);
}
