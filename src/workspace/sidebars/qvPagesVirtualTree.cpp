/*
 * Fills one process-wide tree: LoadVirtualTree hands the children of "Pages" to AddToVirtualTree,
 * which recurses through folders and at a page turns to the takeoff items from "Takeoff" and the
 * overlays below the page. A node owns its child list and a list owns its nodes, so freeing a node
 * frees its subtree, while tree objects are just referenced. Sort keys are read live from the
 * objects, so a list whose keys have changed needs Sort before the next Add. A search raises flags
 * on the nodes, and ResetSearchFlags has to bring them down before the next one.
 */
#include "workspace/sidebars/qvPagesVirtualTree.h"

#include "model/qvAlias.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvObjectPaths.h"
#include "model/qvTreeObjects.h"
#include "pages/qvOverlay.h"
#include "pages/qvPage.h"
#include "pages/qvPageKeys.h"
#include "pages/qvTakeoffItems.h"

#include <QThread>
#include <algorithm>

namespace {
// Owned here: created by the first LoadVirtualTree and freed by FreeVirtualTree.
TqvVirtualTreeNode* gVirtualTreeRoot = nullptr;
bool gLoadingVirtualTree = false;

// Accepts the class or the type name, so an object of another class typed "Takeoff Item" passes as
// well; null gives false. SortKeyOf tests the class alone, so such an object is ordered by its
// order index even under a page.
bool IsTakeoffItemClassOrType(const TqvTreeObject* AObject)
{
    return AObject
        && (AObject->InheritsFrom(TqvTakeoffItem::StaticClass()) || AObject->IsType(QStringLiteral("Takeoff Item")));
}

bool IsPageClassOrType(const TqvTreeObject* AObject)
{
    return AObject && (AObject->InheritsFrom(TqvPage::StaticClass()) || AObject->IsType(QStringLiteral("Page")));
}

// The page GUID the keys of a list's takeoff items belong to; empty when the
// list's owner shows no object.
QString OwnerPageGUID(const TqvVirtualTreeNodeList* AList)
{
    // The root shows no object, so its list gets an empty GUID and is ordered by order index
    // throughout.
    TqvVirtualTreeNode* owner = AList->OwnerNode();
    return owner && owner->TreeObject() ? owner->TreeObject()->GetGUID() : QString();
}

// A node without an object counts as order index 0.
double OrderIndexOf(const TqvTreeObject* AObject) { return AObject ? AObject->GetOrderIndex() : 0; }

// What a list sorts its nodes by: a takeoff item under a page by its key on
// that page, anything else by its order index.
double SortKeyOf(TqvTreeObject* AObject, const QString& APageGUID)
{
    if (AObject && !APageGUID.isEmpty() && AObject->InheritsFrom(TqvTakeoffItem::StaticClass()))
        return PageKeyOf(AObject, APageGUID);
    return OrderIndexOf(AObject);
}

// Appends overlays in pre-order. The walk also goes on below an overlay, so overlays nested in
// each other end up side by side in the flat list.
void CollectOverlays(TqvTreeObject* AObject, QList<TqvTreeObject*>& AList)
{
    TqvTreeObjectList* items = AObject ? AObject->Items() : nullptr;
    for (int i = 0; items && i < items->Count(); ++i) {
        TqvTreeObject* c = items->GetItem(i);
        if (c->InheritsFrom(TqvOverlay::StaticClass()))
            AList << c;
        CollectOverlays(c, AList);
    }
}
}

// ---- TqvVirtualTreeNodeList ---------------------------------------------------------------

TqvVirtualTreeNodeList::TqvVirtualTreeNodeList(TqvVirtualTreeNode* AOwnerNode) : FOwnerNode(AOwnerNode) {}

// Goes through Clear so that the nodes are detached from the list before they are freed.
TqvVirtualTreeNodeList::~TqvVirtualTreeNodeList() { Clear(); }

TqvVirtualTreeNode* TqvVirtualTreeNodeList::Add(TqvTreeObject* AObject)
{
    // The list is kept sorted by key: the new node goes after every node
    // whose key is not greater, found by halving.
    const QString pageGUID = OwnerPageGUID(this);
    const double key = SortKeyOf(AObject, pageGUID);
    // With keys 1, 2, 2, 5 and a new key 2 the first greater key is 5, so the node goes in at
    // index 3. The halving relies on the list being in key order already.
    const auto it = std::upper_bound(FItems.begin(), FItems.end(), key,
                                     [&pageGUID](double AKey, const std::unique_ptr<TqvVirtualTreeNode>& ANode) {
                                         return AKey < SortKeyOf(ANode->TreeObject(), pageGUID);
                                     });
    return Insert(int(it - FItems.begin()), AObject);
}

// Puts the node where it is told without looking at keys, so a caller that passes its own index
// answers for the order. An index below 0 becomes the front and one past the end becomes the end.
// The list keeps ownership of the node returned.
TqvVirtualTreeNode* TqvVirtualTreeNodeList::Insert(int AIndex, TqvTreeObject* AObject)
{
    auto node = std::make_unique<TqvVirtualTreeNode>(AObject, this);
    TqvVirtualTreeNode* r = node.get();
    FItems.insert(FItems.begin() + std::clamp(AIndex, 0, Count()), std::move(node));
    return r;
}

int TqvVirtualTreeNodeList::IndexOf(const TqvVirtualTreeNode* ANode) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[size_t(i)].get() == ANode)
            return i;
    return -1;
}

void TqvVirtualTreeNodeList::Clear()
{
    // Taken out first, so a node freed below never sees a half-cleared list.
    std::vector<std::unique_ptr<TqvVirtualTreeNode>> items;
    items.swap(FItems);
    for (auto& n : items) {
        try {
            // Cut before the reset, so nothing that runs while the node is freed can reach this
            // list through it.
            n->FOwnerList = nullptr;
            n.reset();
        } catch (...) {
            // One node failing to free does not keep the others.
        }
    }
}

// Looks at the direct children and returns the first match, or null; GetAllWithObject is the one
// that goes deeper.
TqvVirtualTreeNode* TqvVirtualTreeNodeList::Find(const TqvTreeObject* AObject) const
{
    for (const auto& n : FItems)
        if (n->TreeObject() == AObject)
            return n.get();
    return nullptr;
}

// Appends to AList without clearing it, so results of several calls can be gathered in one vector.
void TqvVirtualTreeNodeList::GetAllWithObject(const TqvTreeObject* AObject, std::vector<TqvVirtualTreeNode*>& AList) const
{
    for (const auto& n : FItems) {
        if (n->TreeObject() == AObject)
            AList.push_back(n.get());
        n->Items()->GetAllWithObject(AObject, AList);
    }
}

void TqvVirtualTreeNodeList::Delete(TqvVirtualTreeNode* ANode)
{
    const int i = IndexOf(ANode);
    if (i < 0)
        return;
    // Ownership is moved out before the erase, so the node is freed at the end of this method,
    // when the list is already whole again. A node that is not in this list is left alone.
    std::unique_ptr<TqvVirtualTreeNode> node = std::move(FItems[size_t(i)]);
    FItems.erase(FItems.begin() + i);
    node->FOwnerList = nullptr;
}

void TqvVirtualTreeNodeList::Sort()
{
    const QString pageGUID = OwnerPageGUID(this);
    // Each key read once; equal keys keep their order.
    std::vector<std::pair<double, std::unique_ptr<TqvVirtualTreeNode>>> keyed;
    keyed.reserve(FItems.size());
    // Moving the nodes out leaves empty pointers in FItems until the loop below puts them back, so
    // nothing in between may read the list.
    for (auto& node : FItems) {
        const double key = SortKeyOf(node->TreeObject(), pageGUID);
        keyed.emplace_back(key, std::move(node));
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& A, const auto& B) { return A.first < B.first; });
    for (size_t i = 0; i < keyed.size(); ++i)
        FItems[i] = std::move(keyed[i].second);
    // Done after the nodes are back in place, since each child list works out its page GUID from
    // its own owner node.
    for (auto& node : FItems)
        node->Items()->Sort();
}

// ---- TqvVirtualTreeNode ----------------------------------------------------------------------

TqvVirtualTreeNode::TqvVirtualTreeNode(TqvTreeObject* AObject, TqvVirtualTreeNodeList* AOwnerList)
    : FItems(std::make_unique<TqvVirtualTreeNodeList>(this)), FOwnerList(AOwnerList), FTreeObject(AObject)
{
}

TqvVirtualTreeNode::~TqvVirtualTreeNode() = default;

// A node without an owner list, such as the root, deletes itself and so must have been made with
// new. The caller may not touch the node afterwards in either case.
void TqvVirtualTreeNode::Delete()
{
    if (FOwnerList)
        FOwnerList->Delete(this);
    else
        delete this;
}

// Assigns without comparing, over the whole subtree, so it can lower a flag where SetSearchFlag
// leaves it.
void TqvVirtualTreeNode::ResetSearchFlags(TqvSearchFlag AFlag)
{
    SearchFlag = AFlag;
    for (int i = 0; i < FItems->Count(); ++i)
        FItems->Items(i)->ResetSearchFlags(AFlag);
}

void TqvVirtualTreeNode::SetSearchFlag(TqvSearchFlag AFlag)
{
    // Relies on the enum's order sfSkip < sfAdd < sfMatched: an ancestor that has matched itself
    // stays sfMatched when sfAdd arrives from below.
    if (SearchFlag < AFlag)
        SearchFlag = AFlag;
    if (FOwnerList && FOwnerList->OwnerNode())
        FOwnerList->OwnerNode()->SetSearchFlag(sfAdd);
    // Each child set here reports sfAdd upward again. That ends at the root, because sfAdd does
    // not descend. A matched page in a folder at sfSkip gives folder 1, page 2 and the page's
    // items 2.
    if (AFlag == sfMatched)
        for (int i = 0; i < FItems->Count(); ++i)
            FItems->Items(i)->SetSearchFlag(sfMatched);
}

void TqvVirtualTreeNode::Search(const QString& AText)
{
    // An object freed without a notification is never read.
    if (FTreeObject && ObjectIndexListContains(FTreeObject)
        && FTreeObject->GetName().contains(AText, Qt::CaseInsensitive))
        SetSearchFlag(sfMatched);
    // The children are searched even below a match. Flags are raised and not reset here, so marks
    // of an earlier search stay unless ResetSearchFlags ran first.
    for (int i = 0; i < FItems->Count(); ++i)
        FItems->Items(i)->Search(AText);
}

// ---- The panel's tree ---------------------------------------------------------------------------

TqvVirtualTreeNode* VirtualTreeRoot() { return gVirtualTreeRoot; }

bool LoadingVirtualTree() { return gLoadingVirtualTree; }

void LoadVirtualTree()
{
    if (gLoadingVirtualTree) {
        QThread::yieldCurrentThread();
        return;
    }
    gLoadingVirtualTree = true;
    // Clears the flag on each way out, including the early return below and an exception; a flag
    // left set would turn later loads away.
    struct TGuard
    {
        ~TGuard() { gLoadingVirtualTree = false; }
    } guard;
    // The root is kept across loads and just emptied, so a pointer to it holds until
    // FreeVirtualTree, while pointers to other nodes end with the next load.
    if (!gVirtualTreeRoot)
        gVirtualTreeRoot = new TqvVirtualTreeNode();
    gVirtualTreeRoot->Items()->Clear();
    TqvTreeObject* job = TqvAlias::GetLinkedObject(Job());
    // Without a linked job or its "Pages" the tree stays empty, as the old nodes have gone by now.
    TqvTreeObject* pages = job ? job->Items()->ByName(QStringLiteral("Pages")) : nullptr;
    if (!pages)
        return;
    TqvTreeObjectList* items = pages->Items();
    for (int i = 0; i < items->Count(); ++i)
        AddToVirtualTree(gVirtualTreeRoot, items->GetItem(i));
    // Add placed each node by the key it had at that moment; this pass settles the order by the
    // keys as they are after the load.
    gVirtualTreeRoot->Items()->Sort();
}

TqvVirtualTreeNode* AddToVirtualTree(TqvVirtualTreeNode* AParent, TqvTreeObject* AObject)
{
    if (!AParent || !AObject)
        return nullptr;
    // Nothing checks whether the parent shows the object already, so adding an object twice gives
    // two nodes.
    TqvVirtualTreeNode* node = AParent->Items()->Add(AObject);
    if (IsPageClassOrType(AObject)) {
        TqvTreeObject* job = TqvAlias::GetLinkedObject(Job());
        if (TqvTreeObject* takeoff = job ? job->Items()->ByName(QStringLiteral("Takeoff")) : nullptr) {
            // Holds the draw objects found on the page. Several of them can belong to one takeoff
            // item; AddTakeoffToVirtualTree makes a single node for it.
            TqvSimpleTreeObjectList onPage;
            takeoff->GetAllDrawObjectChildrenOnPage(AObject, &onPage);
            for (int i = 0; i < onPage.Count(); ++i)
                AddTakeoffToVirtualTree(node, onPage.GetItem(i));
            // The shown order becomes the stored one; an unchanged key is not
            // written, so looking at a job leaves it unmodified.
            // Bookkeeping of the view, not an edit: undo passes over it.
            const QString pageGUID = AObject->GetGUID();
            BeginNotUndoable();
            try {
                // Keys become the positions: items at 3, 7, 7 are stored as 0, 1, 2, which also
                // settles ties for the next load. This runs before overlays are added, so they get
                // no page key and take up no number.
                for (int i = 0; i < node->Items()->Count(); ++i)
                    SetPageKey(node->Items()->Items(i)->TreeObject(), pageGUID, i);
            } catch (...) {
                EndNotUndoable();
                throw;
            }
            EndNotUndoable();
        }
        // An overlay sorts by its order index against the items' page keys: beside items keyed 0,
        // 1 and 2, one with order index 1 lands after the second item.
        QList<TqvTreeObject*> overlays;
        CollectOverlays(AObject, overlays);
        for (TqvTreeObject* o : overlays)
            node->Items()->Add(o);
        return node;
    }
    TqvTreeObjectList* items = AObject->Items();
    for (int i = 0; items && i < items->Count(); ++i)
        AddToVirtualTree(node, items->GetItem(i));
    return node;
}

TqvVirtualTreeNode* AddTakeoffToVirtualTree(TqvVirtualTreeNode* APageNode, TqvTreeObject* ADrawObject)
{
    if (!APageNode || !ADrawObject || !APageNode->TreeObject())
        return nullptr;
    TqvTreeObject* item = nullptr;
    // Climbs from the draw object's parent and stops at the nearest takeoff item, so the draw
    // object itself is not considered.
    for (TqvTreeObject* p = ADrawObject->Parent(); p && !item; p = p->Parent())
        if (IsTakeoffItemClassOrType(p))
            item = p;
    // Null also means the item is shown on this page already, so callers cannot take it as a
    // failure.
    if (!item || APageNode->Items()->Find(item))
        return nullptr;
    // Placed by its key under the page, after equal keys.
    return APageNode->Items()->Add(item);
}

// Resetting the pointer lets a later LoadVirtualTree start with a new root; calling this without a
// tree does nothing.
void FreeVirtualTree()
{
    delete gVirtualTreeRoot;
    gVirtualTreeRoot = nullptr;
}
