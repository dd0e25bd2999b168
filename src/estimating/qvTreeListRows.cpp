/*
 * Flattens a tree list into the columns and rows it currently shows. A recursive helper appends
 * each unhidden node and then descends into it, so a parent precedes its children, while columns
 * are collected by header position.
 */
#include "estimating/qvTreeListRows.h"

#include "shell/qvcxTreeList.h"

namespace {
void AddRows(TqvcxTreeList* AList, TqvcxTreeListNode* AParent, std::vector<TqvcxTreeListNode*>& ARows)
{
    // Qt addresses top-level rows through an invalid parent index, so the root node is given an
    // empty one.
    const QModelIndex parent = AParent->IsRoot() ? QModelIndex() : AList->IndexOfNode(AParent);
    for (int i = 0; i < AParent->Count(); ++i) {
        if (AList->isRowHidden(i, parent))
            continue;
        TqvcxTreeListNode* n = AParent->Item(i);
        ARows.push_back(n);
        if (n->Count() > 0 && AList->isExpanded(AList->IndexOfNode(n)))
            AddRows(AList, n, ARows);
    }
}
}

std::vector<int> TreeListVisibleColumns(TqvcxTreeList* AList)
{
    std::vector<int> r;
    QHeaderView* h = AList->header();
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        if (logical >= 0 && logical < AList->ColumnCount() && !h->isSectionHidden(logical))
            r.push_back(logical);
    }
    return r;
}

std::vector<TqvcxTreeListNode*> TreeListVisibleRows(TqvcxTreeList* AList)
{
    std::vector<TqvcxTreeListNode*> r;
    r.reserve(size_t(AList->GetRealVisibleCount()));
    AddRows(AList, AList->Root(), r);
    return r;
}
