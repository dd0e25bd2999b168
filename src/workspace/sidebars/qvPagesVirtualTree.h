#pragma once
// The pages panel's own tree: page folders and pages from "\Job\Pages", and
// under each page the takeoff items with sections on it and its overlays.
// Light nodes hold plain references to tree objects, so filtering and
// refilling the panel never walk the object tree.
#include <memory>
#include <vector>

#include <QString>

#include "shell/qvSearchMarks.h"

class TqvTreeObject;
class TqvVirtualTreeNode;

class TqvVirtualTreeNodeList
{
public:
    explicit TqvVirtualTreeNodeList(TqvVirtualTreeNode* AOwnerNode);
    ~TqvVirtualTreeNodeList();
    TqvVirtualTreeNodeList(const TqvVirtualTreeNodeList&) = delete;
    TqvVirtualTreeNodeList& operator=(const TqvVirtualTreeNodeList&) = delete;

    TqvVirtualTreeNode* OwnerNode() const { return FOwnerNode; }
    // A new node for the object in key order (the list is kept sorted),
    // after every node with an equal key.
    TqvVirtualTreeNode* Add(TqvTreeObject* AObject);
    TqvVirtualTreeNode* Insert(int AIndex, TqvTreeObject* AObject);
    int Count() const { return int(FItems.size()); }
    TqvVirtualTreeNode* Items(int AIndex) const { return FItems[size_t(AIndex)].get(); }
    int IndexOf(const TqvVirtualTreeNode* ANode) const;
    // Frees every node; one failing does not stop the others.
    void Clear();
    TqvVirtualTreeNode* Find(const TqvTreeObject* AObject) const;
    // Every node at any depth (pre-order) showing the object.
    void GetAllWithObject(const TqvTreeObject* AObject, std::vector<TqvVirtualTreeNode*>& AList) const;
    void Delete(TqvVirtualTreeNode* ANode);
    // Stable ascending sort by key, then every child list the same way.
    void Sort();

private:
    TqvVirtualTreeNode* FOwnerNode;
    std::vector<std::unique_ptr<TqvVirtualTreeNode>> FItems;
};

class TqvVirtualTreeNode
{
public:
    explicit TqvVirtualTreeNode(TqvTreeObject* AObject = nullptr, TqvVirtualTreeNodeList* AOwnerList = nullptr);
    ~TqvVirtualTreeNode();

    TqvVirtualTreeNodeList* Items() const { return FItems.get(); }
    TqvVirtualTreeNodeList* OwnerList() const { return FOwnerList; }
    TqvTreeObject* TreeObject() const { return FTreeObject; }
    TqvSearchFlag SearchFlag = sfAdd;

    // Takes the node out of its owner list and frees it.
    void Delete();
    void ResetSearchFlags(TqvSearchFlag AFlag);
    // Raises the flag; ancestors become sfAdd, a match's subtree sfMatched.
    void SetSearchFlag(TqvSearchFlag AFlag);
    void Search(const QString& AText);

private:
    friend class TqvVirtualTreeNodeList;
    std::unique_ptr<TqvVirtualTreeNodeList> FItems;
    TqvVirtualTreeNodeList* FOwnerList;
    TqvTreeObject* FTreeObject;
};

// The one virtual tree of the process (nil before the first load).
TqvVirtualTreeNode* VirtualTreeRoot();
bool LoadingVirtualTree();
// Rebuilds the tree from the linked job; a call during a load does nothing.
void LoadVirtualTree();
TqvVirtualTreeNode* AddToVirtualTree(TqvVirtualTreeNode* AParent, TqvTreeObject* AObject);
TqvVirtualTreeNode* AddTakeoffToVirtualTree(TqvVirtualTreeNode* APageNode, TqvTreeObject* ADrawObject);
// Frees the tree (program end, tests).
void FreeVirtualTree();
