/*
 * Finds template tabs by their place in the object tree and lists what lies below one.
 * ForEachTemplateTab walks down from the storages, while IsTemplateTab checks the same path
 * upwards from an object. AddTemplateNodes fills a tree list by recursion, going deeper just where
 * a branch is expanded or, on request, already read.
 */
#include "estimating/templates/qvTemplateTabs.h"

#include "model/qvTreeObjects.h"
#include "shell/qvTreeListModel.h"
#include "shell/qvcxTreeList.h"

#include <memory>

bool IsTemplateTab(const TqvTreeObject* AObject)
{
    const TqvTreeObject* folder = AObject ? AObject->Parent() : nullptr;
    // Names are compared without regard to case. "\Storages\A\Templates\B" is a tab;
    // "\Storages\A\Templates\B\C" is not, because its parent is B.
    if (!folder || folder->GetName().compare(QStringLiteral("Templates"), Qt::CaseInsensitive) != 0)
        return false;
    const TqvTreeObject* storage = folder->Parent();
    const TqvTreeObject* storages = storage ? storage->Parent() : nullptr;
    return storages && storages->FullPath().compare(QStringLiteral("\\Storages"), Qt::CaseInsensitive) == 0;
}

void ForEachTemplateTab(TqvTreeObject* AStorages, bool ARereadStorageLists,
                        const std::function<void(TqvTreeObject*)>& AAdd)
{
    if (!AStorages)
        return;
    AStorages->ChildListNeeded();
    // The list object returned by AsSimpleList is owned here, hence the unique_ptr; the tree
    // objects in it are not deleted by this code.
    std::unique_ptr<TqvSimpleTreeObjectList> list(AStorages->Items()->AsSimpleList());
    for (int i = 0; i < list->Count(); ++i) {
        TqvTreeObject* storage = list->GetItem(i);
        if (ARereadStorageLists)
            storage->LoadChildrenList();
        else
            storage->ChildListNeeded();
        TqvTreeObject* templates = storage->Items()->ByName(QStringLiteral("Templates"));
        if (!templates)
            continue;
        templates->ChildListNeeded();
        std::unique_ptr<TqvSimpleTreeObjectList> tabs(templates->Items()->AsSimpleList());
        for (int j = 0; j < tabs->Count(); ++j)
            AAdd(tabs->GetItem(j));
    }
}

void AddTemplateNodes(TqvcxTreeList* AList, TqvcxTreeListNode* ANode, TqvTreeObject* AObject,
                      QList<TqvcxTreeListNode*>& AExpand, bool AFillReadBranches)
{
    AObject->ChildListNeeded();
    std::unique_ptr<TqvSimpleTreeObjectList> children(AObject->GetChildrenOrdered());
    for (int i = 0; i < children->Count(); ++i) {
        TqvTreeObject* child = children->GetItem(i);
        TqvcxTreeListNode* node = AList->Model()->AddNode(ANode, child);
        const bool expanded = child->GetExpandedInTemplatesTree(AList);
        // A collapsed branch whose children were never read stays unread.
        if (expanded || (AFillReadBranches && child->GetChildListLoaded())) {
            // The recursion runs before this node is appended, so AExpand holds inner rows ahead
            // of the rows that contain them.
            AddTemplateNodes(AList, node, child, AExpand, AFillReadBranches);
            if (expanded)
                AExpand << node;
        }
    }
}
