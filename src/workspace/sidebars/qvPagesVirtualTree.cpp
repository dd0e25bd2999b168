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
TqvVirtualTreeNode* gVirtualTreeRoot = nullptr;
bool gLoadingVirtualTree = false;

bool IsTakeoffItemObject(const TqvTreeObject* AObject)
{
    return AObject
        && (AObject->InheritsFrom(TqvTakeoffItem::StaticClass()) || AObject->IsType(QStringLiteral("Takeoff Item")));
}

bool IsPageObject(const TqvTreeObject* AObject)
{
    return AObject && (AObject->InheritsFrom(TqvPage::StaticClass()) || AObject->IsType(QStringLiteral("Page")));
}

// The page GUID the keys of a list's takeoff items belong to; empty when the
// list's owner shows no object.
QString OwnerPageGUID(const TqvVirtualTreeNodeList* AList)
{
    TqvVirtualTreeNode* owner = AList->OwnerNode();
    return owner && owner->TreeObject() ? owner->TreeObject()->GetGUID() : QString();
}

double OrderIndexOf(const TqvTreeObject* AObject) { return AObject ? AObject->GetOrderIndex() : 0; }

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

TqvVirtualTreeNodeList::~TqvVirtualTreeNodeList() { Clear(); }

TqvVirtualTreeNode* TqvVirtualTreeNodeList::Add(TqvTreeObject* AObject)
{
    int at = Count();
    const QString pageGUID = OwnerPageGUID(this);
    if (AObject && AObject->InheritsFrom(TqvTakeoffItem::StaticClass()) && !pageGUID.isEmpty()) {
        const double key = PageKeyOf(AObject, pageGUID);
        for (int i = 0; i < Count(); ++i)
            if (PageKeyOf(Items(i)->TreeObject(), pageGUID) > key) {
                at = i;
                break;
            }
    } else {
        const double key = OrderIndexOf(AObject);
        for (int i = 0; i < Count(); ++i)
            if (OrderIndexOf(Items(i)->TreeObject()) > key) {
                at = i;
                break;
            }
    }
    return Insert(at, AObject);
}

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
            n->FOwnerList = nullptr;
            n.reset();
        } catch (...) {
            // One node failing to free does not keep the others.
        }
    }
}

TqvVirtualTreeNode* TqvVirtualTreeNodeList::Find(const TqvTreeObject* AObject) const
{
    for (const auto& n : FItems)
        if (n->TreeObject() == AObject)
            return n.get();
    return nullptr;
}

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
    std::unique_ptr<TqvVirtualTreeNode> node = std::move(FItems[size_t(i)]);
    FItems.erase(FItems.begin() + i);
    node->FOwnerList = nullptr;
}

void TqvVirtualTreeNodeList::Sort()
{
    const QString pageGUID = OwnerPageGUID(this);
    // Node J picks the kind of key: an item under a page compares page keys,
    // anything else order indexes. A smaller node moves in front of position
    // I, so equal keys keep their order.
    const auto less = [&pageGUID](const TqvVirtualTreeNode* J, const TqvVirtualTreeNode* I) {
        if (J->TreeObject() && J->TreeObject()->InheritsFrom(TqvTakeoffItem::StaticClass()) && !pageGUID.isEmpty())
            return PageKeyOf(J->TreeObject(), pageGUID) < PageKeyOf(I->TreeObject(), pageGUID);
        return OrderIndexOf(J->TreeObject()) < OrderIndexOf(I->TreeObject());
    };
    const int n = Count();
    for (int i = 0; i + 1 < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (less(FItems[size_t(j)].get(), FItems[size_t(i)].get())) {
                std::unique_ptr<TqvVirtualTreeNode> moved = std::move(FItems[size_t(j)]);
                FItems.erase(FItems.begin() + j);
                FItems.insert(FItems.begin() + i, std::move(moved));
            }
    for (auto& node : FItems)
        node->Items()->Sort();
}

// ---- TqvVirtualTreeNode ----------------------------------------------------------------------

TqvVirtualTreeNode::TqvVirtualTreeNode(TqvTreeObject* AObject, TqvVirtualTreeNodeList* AOwnerList)
    : FItems(std::make_unique<TqvVirtualTreeNodeList>(this)), FOwnerList(AOwnerList), FTreeObject(AObject)
{
}

TqvVirtualTreeNode::~TqvVirtualTreeNode() = default;

void TqvVirtualTreeNode::Delete()
{
    if (FOwnerList)
        FOwnerList->Delete(this);
    else
        delete this;
}

void TqvVirtualTreeNode::ResetSearchFlags(TqvSearchFlag AFlag)
{
    SearchFlag = AFlag;
    for (int i = 0; i < FItems->Count(); ++i)
        FItems->Items(i)->ResetSearchFlags(AFlag);
}

void TqvVirtualTreeNode::SetSearchFlag(TqvSearchFlag AFlag)
{
    if (SearchFlag < AFlag)
        SearchFlag = AFlag;
    if (FOwnerList && FOwnerList->OwnerNode())
        FOwnerList->OwnerNode()->SetSearchFlag(sfAdd);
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
    struct TGuard
    {
        ~TGuard() { gLoadingVirtualTree = false; }
    } guard;
    if (!gVirtualTreeRoot)
        gVirtualTreeRoot = new TqvVirtualTreeNode();
    gVirtualTreeRoot->Items()->Clear();
    TqvTreeObject* job = TqvAlias::GetLinkedObject(Job());
    TqvTreeObject* pages = job ? job->Items()->ByName(QStringLiteral("Pages")) : nullptr;
    if (!pages)
        return;
    TqvTreeObjectList* items = pages->Items();
    for (int i = 0; i < items->Count(); ++i)
        AddToVirtualTree(gVirtualTreeRoot, items->GetItem(i));
    gVirtualTreeRoot->Items()->Sort();
}

TqvVirtualTreeNode* AddToVirtualTree(TqvVirtualTreeNode* AParent, TqvTreeObject* AObject)
{
    if (!AParent || !AObject)
        return nullptr;
    TqvVirtualTreeNode* node = AParent->Items()->Add(AObject);
    if (IsPageObject(AObject)) {
        TqvTreeObject* job = TqvAlias::GetLinkedObject(Job());
        if (TqvTreeObject* takeoff = job ? job->Items()->ByName(QStringLiteral("Takeoff")) : nullptr) {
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
                for (int i = 0; i < node->Items()->Count(); ++i)
                    SetPageKey(node->Items()->Items(i)->TreeObject(), pageGUID, i);
            } catch (...) {
                EndNotUndoable();
                throw;
            }
            EndNotUndoable();
        }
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
    for (TqvTreeObject* p = ADrawObject->Parent(); p && !item; p = p->Parent())
        if (IsTakeoffItemObject(p))
            item = p;
    if (!item || APageNode->Items()->Find(item))
        return nullptr;
    const QString pageGUID = APageNode->TreeObject()->GetGUID();
    const double key = PageKeyOf(item, pageGUID);
    TqvVirtualTreeNodeList* list = APageNode->Items();
    for (int i = 0; i < list->Count(); ++i)
        if (PageKeyOf(list->Items(i)->TreeObject(), pageGUID) > key)
            return list->Insert(i, item);
    return list->Add(item);
}

void FreeVirtualTree()
{
    delete gVirtualTreeRoot;
    gVirtualTreeRoot = nullptr;
}
