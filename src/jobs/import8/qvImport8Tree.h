#pragma once
// The arranging tree of version-8 estimating items: every ".est" file of a
// folder becomes a top-level node owning its item; the nodes then move
// under the node whose item's GUID their item names as its parent, and every
// level is sorted by order index. A node never moves under itself or under
// one of its own descendants (it stays at the top level), and a node deeper
// than cMax8TreeDepth levels goes back to the top level with its subtree, so
// cyclic or absurd parent chains neither corrupt the tree nor stop the
// arranging, and what is made of the tree stays shallow.
#include "jobs/import8/qvImport8EstItems.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TqvTreeObject;
class Tqv8ArrangingTree;

// How deep the arranging nests items (a real job nests a handful).
constexpr int cMax8TreeDepth = 256;

class TMyTreeNode
{
public:
    TMyTreeNode(Tqv8ArrangingTree* ATree, TMyTreeNode* AParent) : FTree(ATree), FParent(AParent) {}
    TMyTreeNode(const TMyTreeNode&) = delete;
    TMyTreeNode& operator=(const TMyTreeNode&) = delete;

    // The node's item, created on first use with its Node pointing back.
    Tqv8EstimatingItem* GetEst8Item();
    Tqv8EstimatingItem* qv8EstItem() { return GetEst8Item(); }
    bool HasEst8Item() const { return bool(FItem); }

    TMyTreeNode* Parent() const { return FParent; }
    int Count() const { return int(FChildren.size()); }
    TMyTreeNode* Item(int AIndex) const { return FChildren.at(size_t(AIndex)).get(); }
    Tqv8ArrangingTree* Tree() const { return FTree; }
    // The position in the whole tree, parents before their children, from 0.
    int AbsoluteIndex() const;
    int Level() const;

    QString Text;
    // The object of the new tree made from the item (none until then).
    TqvTreeObject* AItem = nullptr;
    bool Expanded = false;

private:
    friend class Tqv8ArrangingTree;
    Tqv8ArrangingTree* FTree;
    TMyTreeNode* FParent;
    std::vector<std::unique_ptr<TMyTreeNode>> FChildren;
    std::unique_ptr<Tqv8EstimatingItem> FItem;
    mutable int FAbsoluteIndex = -1;
};

// The order of the arranging tree: ascending OrderIndex of the nodes' items;
// -1, 0 or 1.
int SortProc(TMyTreeNode* Node1, TMyTreeNode* Node2, intptr_t AData);

class Tqv8ArrangingTree
{
public:
    Tqv8ArrangingTree() = default;
    Tqv8ArrangingTree(const Tqv8ArrangingTree&) = delete;
    Tqv8ArrangingTree& operator=(const Tqv8ArrangingTree&) = delete;

    // A new top-level node at the end.
    TMyTreeNode* Add();
    // Removes and frees the node with everything below it.
    void Delete(TMyTreeNode* ANode);
    void Clear();

    int TopCount() const { return int(FTop.size()); }
    TMyTreeNode* Top(int AIndex) const { return FTop.at(size_t(AIndex)).get(); }
    // Every node of the tree.
    int Count() const { return FCount; }
    // All nodes, parents before their children.
    std::vector<TMyTreeNode*> AllNodes() const;

    // Adds a top-level node per file, in order, and reads its item. With
    // ASkipEncrypted a node whose item is encrypted is freed at once (the
    // templates). AStep is called after each file with its index from 1 and
    // the file count; false from it stops, and the loading returns false.
    bool LoadFiles(const QStringList& AFiles, bool ASkipEncrypted,
                   const std::function<bool(int, int)>& AStep = nullptr);
    // Moves every top-level node, in the order of adding, to the end of the
    // children of the first node whose item's GUID equals its item's
    // ParentGUID; AStep as above, once per node. False when stopped.
    bool Arrange(const std::function<bool(int, int)>& AStep = nullptr);
    // Sorts every level by SortProc, keeping the order of adding among equal
    // order indexes.
    void Sort();

private:
    friend class TMyTreeNode;
    void Renumber() const;
    void LimitDepth();
    std::vector<std::unique_ptr<TMyTreeNode>> FTop;
    int FCount = 0;
    mutable bool FIndexValid = false;
};
