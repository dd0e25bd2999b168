/*
 * Flags a folder's objects by the search text, then rebuilds the list inside one bulk update,
 * adding nodes depth first for objects not marked sfSkip. Nodes to expand to or to select are
 * collected on the way and handled after the update has ended. The marks belong to the caller and
 * keep the result of the search.
 */
#include "workspace/sidebars/qvSidebarRefill.h"

#include "model/qvTreeObjects.h"
#include "shell/qvcxTreeList.h"

#include <QList>

namespace {

void AddNodes(TqvcxTreeList* AList, const TqvSearchMarks& AMarks, TqvcxTreeListNode* AParentNode,
              TqvTreeObject* AObject, bool ATakeSelection, QList<TqvcxTreeListNode*>& AMatched,
              QList<TqvcxTreeListNode*>& ASelected)
{
    TqvTreeObjectList* items = AObject->Items();
    for (int i = 0; items && i < items->Count(); ++i) {
        TqvTreeObject* child = items->GetItem(i);
        const TqvSearchFlag flag = AMarks.Mark(child);
        if (flag == sfSkip)
            continue;
        // Added before the recursion, as the children need it for a parent. The folder itself gets
        // no node: its children are added under a null parent.
        TqvcxTreeListNode* node = AList->Model()->AddNode(AParentNode, child);
        AddNodes(AList, AMarks, node, child, ATakeSelection, AMatched, ASelected);
        if (flag == sfMatched)
            AMatched << node;
        if (ATakeSelection && child->GetSelected())
            ASelected << node;
    }
}

} // namespace

void RefillSidebarTree(TqvcxTreeList* AList, TqvSearchMarks& AMarks, TqvTreeObject* AFolder,
                       const QString& ASearchText, bool ATakeSelection)
{
    if (!AList)
        return;
    if (AFolder && TqvObjectList::Count(AFolder->Items()) == 0)
        AFolder->LoadTree();
    AMarks.Clear();
    AMarks.Search(AFolder, ASearchText);
    QList<TqvcxTreeListNode*> matched;
    QList<TqvcxTreeListNode*> selected;
    AList->MyBeginUpdate();
    try {
        AList->Model()->Clear();
        if (AFolder)
            AddNodes(AList, AMarks, nullptr, AFolder, ATakeSelection, matched, selected);
    } catch (...) {
        // Ends the update on failure too, so the begin and end calls stay paired.
        AList->MyEndUpdate();
        throw;
    }
    AList->MyEndUpdate();
    // The views know the nodes once the bulk update has ended.
    for (TqvcxTreeListNode* n : std::as_const(matched))
        AList->ExpandTo(n);
    for (TqvcxTreeListNode* n : std::as_const(selected))
        AList->SetNodeSelected(n, true);
}
