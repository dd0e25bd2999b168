#pragma once
// The template tabs the templates work area and side panel list, and the
// tree of a tab's templates with the rows each tree shows expanded.
#include <QList>
#include <functional>

class TqvcxTreeList;
class TqvcxTreeListNode;
class TqvTreeObject;

// True for a child of a storage's "Templates" folder under \Storages.
bool IsTemplateTab(const TqvTreeObject* AObject);

// Calls AAdd with every tab of every storage in AStorages (\Storages), in
// storage order, loading the lists as needed. ARereadStorageLists: each
// storage's list of children is read again, not only when it was never read.
void ForEachTemplateTab(TqvTreeObject* AStorages, bool ARereadStorageLists,
                        const std::function<void(TqvTreeObject*)>& AAdd);

// Adds AObject's children, in their order, below ANode (nil: the top) of the
// list, and below each child expanded in this list its children; those
// nodes are added to AExpand. AFillReadBranches: a collapsed child whose
// children were read already gets its nodes too.
void AddTemplateNodes(TqvcxTreeList* AList, TqvcxTreeListNode* ANode, TqvTreeObject* AObject,
                      QList<TqvcxTreeListNode*>& AExpand, bool AFillReadBranches);
