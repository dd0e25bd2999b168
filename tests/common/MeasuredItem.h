#pragma once
// A takeoff item measured as the Takeoff tab measures one: the item of the
// type in its own posted change group, then in a "New Section" group one
// section on each page with the points given in page pixels.
#include "model/qvChangeGroups.h"
#include "pages/qvPage.h"
#include "pages/qvPoints.h"
#include "pages/qvSections.h"
#include "pages/qvTakeoffItems.h"

#include <QList>

template <class T>
T* NewMeasuredItem(TqvTreeObject* AFolder, const QList<TqvPage*>& APages, const QString& AType, const QString& AName,
                   const TArrayOfFloatPoint& APoints)
{
    NewChangeGroup(QStringLiteral("New ") + AType);
    auto* item = TqvTreeObject::New<T>(AFolder, false, AType, AName);
    PostChanges();
    NewChangeGroup(QStringLiteral("New Section"));
    for (TqvPage* page : APages) {
        TqvSection* s = item->NewSection(page, QString(), false);
        for (const TFloatPoint& p : APoints)
            s->GetPoints()->New()->SetPoint(p);
    }
    PostChanges();
    return item;
}
