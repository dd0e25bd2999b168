/*
 * Stores an item's sort number for a page in a property whose name contains the page's GUID, so
 * one item can hold a different place on each page. Reading and writing both build the name
 * through PageKeyName and so meet on the same property.
 */
#include "qvPageKeys.h"

#include "model/qvNumberProperty.h"
#include "model/qvProperties.h"
#include "model/qvTreeObjects.h"
#include "model/qvValue.h"

QString PageKeyName(const QString& APageGUID) { return QStringLiteral("OrderIndex_") + APageGUID; }

double PageKeyOf(TqvTreeObject* AItem, const QString& APageGUID, double ADefault)
{
    if (!AItem)
        return ADefault;
    TqvProperty* p = AItem->Properties()->ByName(PageKeyName(APageGUID));
    if (!p)
        return ADefault;
    try {
        return VarToFloatDef(p->GetResultValue(), ADefault);
    } catch (const std::exception&) {
        return ADefault;
    }
}

bool SetPageKey(TqvTreeObject* AItem, const QString& APageGUID, int AIndex)
{
    if (!AItem)
        return false;
    const QString formula = QString::number(AIndex);
    const QString name = PageKeyName(APageGUID);
    TqvProperty* p = AItem->Properties()->ByName(name);
    // Type, formula and both flags must match for the early exit, so a key with the right number
    // but a lost flag is still written again.
    if (p && p->InheritsFrom(TqvNumberProperty::StaticClass()) && p->GetFormula() == formula && p->SystemLocked() &&
        p->SystemHidden())
        return false;
    if (!p || !p->InheritsFrom(TqvNumberProperty::StaticClass())) {
        if (p)
            AItem->Properties()->Delete(name);
        p = AItem->Properties()->New(TqvNumberProperty::StaticClass(), name, formula);
    } else if (p->GetFormula() != formula) {
        p->SetFormula(formula);
    }
    p->SetSystemLocked(true);
    p->SetSystemHidden(true);
    return true;
}
