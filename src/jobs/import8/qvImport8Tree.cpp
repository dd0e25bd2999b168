/*
 * Builds a tree out of flat item files by following parent GUIDs, and keeps it ordered, shallow
 * and numbered. The calls run in the order LoadFiles, Arrange, Sort: Arrange moves only nodes
 * standing at the top level, and Sort orders the levels that exist by then. A node is owned by
 * FTop or by its parent's FChildren through a unique_ptr, so moving it moves just the owning
 * pointer, and raw node pointers stay valid until the node is deleted. Structural changes clear
 * FIndexValid, and the next AbsoluteIndex call renumbers the whole tree.
 */
#include "jobs/import8/qvImport8Tree.h"

#include <QHash>
#include <algorithm>

Tqv8EstimatingItem* TMyTreeNode::GetEst8Item()
{
    if (!FItem) {
        FItem = std::make_unique<Tqv8EstimatingItem>();
        FItem->Node = this;
    }
    return FItem.get();
}

int TMyTreeNode::AbsoluteIndex() const
{
    // Numbering is lazy: many changes in a row cost one renumbering, done when an index is next
    // asked for.
    if (!FTree->FIndexValid)
        FTree->Renumber();
    return FAbsoluteIndex;
}

int TMyTreeNode::Level() const
{
    int level = 0;
    for (TMyTreeNode* p = FParent; p; p = p->FParent)
        ++level;
    return level;
}

int SortProc(TMyTreeNode* Node1, TMyTreeNode* Node2, intptr_t /*AData*/)
{
    // Compared rather than subtracted, since the difference of two int32_t values can overflow.
    const int32_t a = Node1->GetEst8Item()->OrderIndex, b = Node2->GetEst8Item()->OrderIndex;
    return a < b ? -1 : a > b ? 1 : 0;
}

TMyTreeNode* Tqv8ArrangingTree::Add()
{
    FTop.push_back(std::make_unique<TMyTreeNode>(this, nullptr));
    ++FCount;
    FIndexValid = false;
    return FTop.back().get();
}

namespace {
int CountBelow(const TMyTreeNode* ANode)
{
    // Starts at 1 for the node itself: a leaf gives 1, a node with two leaves gives 3.
    int n = 1;
    for (int i = 0; i < ANode->Count(); ++i)
        n += CountBelow(ANode->Item(i));
    return n;
}
} // namespace

void Tqv8ArrangingTree::Delete(TMyTreeNode* ANode)
{
    if (!ANode)
        return;
    auto& list = ANode->FParent ? ANode->FParent->FChildren : FTop;
    auto it = std::find_if(list.begin(), list.end(), [ANode](const auto& p) { return p.get() == ANode; });
    if (it == list.end())
        return;
    // Counted before the erase, which destroys the node and its subtree.
    FCount -= CountBelow(ANode);
    list.erase(it);
    FIndexValid = false;
}

void Tqv8ArrangingTree::Clear()
{
    FTop.clear();
    FCount = 0;
    FIndexValid = false;
}

std::vector<TMyTreeNode*> Tqv8ArrangingTree::AllNodes() const
{
    std::vector<TMyTreeNode*> r;
    r.reserve(size_t(FCount));
    // Depth first without recursion, parents before children.
    std::vector<TMyTreeNode*> stack;
    // Pushed in reverse so that the first sibling is popped first: with A (children A1, A2) and B
    // on top, the result is A, A1, A2, B.
    for (auto it = FTop.rbegin(); it != FTop.rend(); ++it)
        stack.push_back(it->get());
    while (!stack.empty()) {
        TMyTreeNode* n = stack.back();
        stack.pop_back();
        r.push_back(n);
        for (auto it = n->FChildren.rbegin(); it != n->FChildren.rend(); ++it)
            stack.push_back(it->get());
    }
    return r;
}

void Tqv8ArrangingTree::Renumber() const
{
    const std::vector<TMyTreeNode*> all = AllNodes();
    for (size_t i = 0; i < all.size(); ++i)
        all[i]->FAbsoluteIndex = int(i);
    FIndexValid = true;
}

bool Tqv8ArrangingTree::LoadFiles(const QStringList& AFiles, bool ASkipEncrypted,
                                  const std::function<bool(int, int)>& AStep)
{
    for (int i = 0; i < AFiles.size(); ++i) {
        TMyTreeNode* node = Add();
        node->GetEst8Item()->LoadFromFile(AFiles[i]);
        // A skipped file still counts as a step below, so the progress reaches the file count.
        if (ASkipEncrypted && node->GetEst8Item()->Encrypted)
            Delete(node);
        if (AStep && !AStep(i + 1, int(AFiles.size())))
            return false;
    }
    return true;
}

bool Tqv8ArrangingTree::Arrange(const std::function<bool(int, int)>& AStep)
{
    // The first node of each GUID, in the order of adding.
    QHash<QString, TMyTreeNode*> byGUID;
    byGUID.reserve(qsizetype(FTop.size()));
    for (const auto& n : FTop) {
        const QString& guid = n->GetEst8Item()->GUID;
        if (!guid.isEmpty() && !byGUID.contains(guid))
            byGUID.insert(guid, n.get());
    }
    FIndexValid = false;
    bool completed = true;
    // Moved nodes leave an empty slot here; the slots go at the end.
    const int count = int(FTop.size());
    for (int i = 0; i < count; ++i) {
        TMyTreeNode* node = FTop[size_t(i)].get();
        const QString& parentGUID = node->GetEst8Item()->ParentGUID;
        // A GUID that no node has gives null too, and the node stays at the top level.
        TMyTreeNode* parent = parentGUID.isEmpty() ? nullptr : byGUID.value(parentGUID);
        // If A names B and B names A, A moves under B first; for B the climb from A then reaches B
        // itself, so B stays on top.
        if (parent) {
            // Not under itself, nor under one of its descendants.
            for (TMyTreeNode* p = parent; p; p = p->FParent)
                if (p == node) {
                    parent = nullptr;
                    break;
                }
        }
        if (parent) {
            node->FParent = parent;
            parent->FChildren.push_back(std::move(FTop[size_t(i)]));
            parent->Expanded = false;
        }
        if (AStep && !AStep(i + 1, count)) {
            completed = false;
            break;
        }
    }
    // Done after a stop as well, because LimitDepth and AllNodes dereference the entries of FTop.
    FTop.erase(std::remove(FTop.begin(), FTop.end(), nullptr), FTop.end());
    LimitDepth();
    return completed;
}

void Tqv8ArrangingTree::LimitDepth()
{
    // A node at the deepest level goes to the top level with its subtree,
    // which is then looked at again from there.
    for (;;) {
        std::vector<TMyTreeNode*> tooDeep;
        std::vector<std::pair<TMyTreeNode*, int>> stack;
        for (const auto& n : FTop)
            stack.emplace_back(n.get(), 0);
        while (!stack.empty()) {
            auto [n, level] = stack.back();
            stack.pop_back();
            // Levels count from 0, so 255 is the deepest one kept. In a chain of 600 nodes the
            // 257th moves up with 343 below it, the next pass moves one more with 87 below it, and
            // the third pass finds nothing.
            if (level >= cMax8TreeDepth) {
                tooDeep.push_back(n);
                // Its subtree is not walked, so no node in tooDeep lies below another.
                continue;
            }
            for (const auto& c : n->FChildren)
                stack.emplace_back(c.get(), level + 1);
        }
        if (tooDeep.empty())
            return;
        for (TMyTreeNode* n : tooDeep) {
            auto& list = n->FParent->FChildren;
            auto it = std::find_if(list.begin(), list.end(), [n](const auto& p) { return p.get() == n; });
            FTop.push_back(std::move(*it));
            list.erase(it);
            n->FParent = nullptr;
        }
        FIndexValid = false;
    }
}

void Tqv8ArrangingTree::Sort()
{
    auto less = [](const std::unique_ptr<TMyTreeNode>& a, const std::unique_ptr<TMyTreeNode>& b) {
        return SortProc(a.get(), b.get(), 0) < 0;
    };
    std::stable_sort(FTop.begin(), FTop.end(), less);
    for (TMyTreeNode* n : AllNodes())
        std::stable_sort(n->FChildren.begin(), n->FChildren.end(), less);
    FIndexValid = false;
}
