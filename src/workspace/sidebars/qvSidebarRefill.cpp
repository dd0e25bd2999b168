#include "workspace/sidebars/qvSidebarRefill.h"

#include "model/qvTreeObjects.h"
#include "shell/qvcxTreeList.h"

#include <QList>

namespace {

template <class F>
void ForEachBelow(TqvTreeObject* AObject, F&& AFunction)
{
    AObject->ChildListNeeded();
    TqvTreeObjectList* items = AObject->Items();
    for (int i = 0; items && i < items->Count(); ++i) {
        TqvTreeObject* child = items->GetItem(i);
        AFunction(child);
        ForEachBelow(child, AFunction);
    }
}

void Raise(TqvTreeObject* AObject, TqvSearchFlag AFlag)
{
    if (SearchFlag(AObject) < AFlag)
        SetSearchFlag(AObject, AFlag);
}

void AddNodes(TqvcxTreeList* AList, TqvcxTreeListNode* AParentNode, TqvTreeObject* AObject, bool ATakeSelection,
              QList<TqvcxTreeListNode*>& AMatched, QList<TqvcxTreeListNode*>& ASelected)
{
    TqvTreeObjectList* items = AObject->Items();
    for (int i = 0; items && i < items->Count(); ++i) {
        TqvTreeObject* child = items->GetItem(i);
        const TqvSearchFlag flag = SearchFlag(child);
        if (flag == sfSkip)
            continue;
        TqvcxTreeListNode* node = AList->Model()->AddNode(AParentNode, child);
        AddNodes(AList, node, child, ATakeSelection, AMatched, ASelected);
        if (flag == sfMatched)
            AMatched << node;
        if (ATakeSelection && child->GetSelected())
            ASelected << node;
    }
}

} // namespace

TqvSearchFlag SearchFlag(const TqvTreeObject* AObject)
{
    const int32_t v = AObject ? VarToIntDef(AObject->Tag, 0) : 0;
    return v >= sfMatched ? sfMatched : v == sfAdd ? sfAdd : sfSkip;
}

void SetSearchFlag(TqvTreeObject* AObject, TqvSearchFlag AFlag)
{
    if (AObject)
        AObject->Tag = Value(int32_t(AFlag));
}

void MarkSearchFlags(TqvTreeObject* AFolder, const QString& ASearchText)
{
    if (!AFolder)
        return;
    const QString text = ASearchText.trimmed();
    if (text.isEmpty()) {
        ForEachBelow(AFolder, [](TqvTreeObject* AObject) { SetSearchFlag(AObject, sfAdd); });
        return;
    }
    QList<TqvTreeObject*> all;
    ForEachBelow(AFolder, [&](TqvTreeObject* AObject) {
        SetSearchFlag(AObject, sfSkip);
        all << AObject;
    });
    for (TqvTreeObject* o : std::as_const(all)) {
        if (!o->GetName().contains(text, Qt::CaseInsensitive))
            continue;
        SetSearchFlag(o, sfMatched);
        for (TqvTreeObject* p = o->Parent(); p; p = p->Parent())
            Raise(p, sfAdd);
        TqvTreeObjectList* items = o->Items();
        for (int i = 0; items && i < items->Count(); ++i)
            Raise(items->GetItem(i), sfAdd);
    }
}

void RefillSidebarTree(TqvcxTreeList* AList, TqvTreeObject* AFolder, const QString& ASearchText,
                       bool ATakeSelection)
{
    if (!AList)
        return;
    if (AFolder && TqvObjectList::Count(AFolder->Items()) == 0)
        AFolder->LoadTree();
    MarkSearchFlags(AFolder, ASearchText);
    QList<TqvcxTreeListNode*> matched;
    QList<TqvcxTreeListNode*> selected;
    AList->MyBeginUpdate();
    try {
        AList->Model()->Clear();
        if (AFolder)
            AddNodes(AList, nullptr, AFolder, ATakeSelection, matched, selected);
    } catch (...) {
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
