#pragma once
// What a tree grid shows, as the exports and the printout walk it.
#include <vector>

class TqvcxTreeList;
class TqvcxTreeListNode;

// The visible columns in the order the header shows them.
std::vector<int> TreeListVisibleColumns(TqvcxTreeList* AList);
// The rows the grid shows in tree order: depth first, below expanded rows only.
std::vector<TqvcxTreeListNode*> TreeListVisibleRows(TqvcxTreeList* AList);
