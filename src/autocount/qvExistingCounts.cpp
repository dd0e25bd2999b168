/*
 * Collects the count items of a job into rows and serves them to Qt views as a flat table.
 * AquireExistingCounts rebuilds all rows inside a model reset: Visit walks the tree while
 * FormulaOf and StoredSampleOf read each count. The rows are a snapshot, and ReloadSample renews
 * only the picture of one row. Placeholder must be set before the rows are collected, because a
 * row without a sample copies it at that moment.
 */
#include "autocount/qvExistingCounts.h"

#include "autocount/qvCountPlacing.h"
#include "model/qvImageProperty.h"
#include "model/qvProperties.h"
#include "model/qvTreeObjects.h"
#include "pages/qvCount.h"
#include "pages/qvGraphic.h"
#include "pages/qvSections.h"

namespace
{
// A missing property reads as empty text. For the type that leads to index 0, and for the colour
// to the drawing colour.
QString FormulaOf(TqvTreeObject* AObject, const QString& AName)
{
    TqvProperty* p = AObject->Properties() ? AObject->Properties()->ByName(AName) : nullptr;
    return p ? p->GetFormula() : QString();
}

// Calls AVisit for a child before descending into it, so a count comes ahead of anything nested
// below it. AParent itself is not passed to AVisit.
void Visit(TqvTreeObject* AParent, const std::function<void(TqvTreeObject*)>& AVisit)
{
    if (!AParent || !AParent->Items())
        return;
    // Children must be loaded before they are counted, or a branch not yet loaded would look
    // empty.
    AParent->LoadChildren();
    for (int i = 0; i < AParent->Items()->Count(); ++i)
    {
        TqvTreeObject* child = AParent->Items()->GetItem(i);
        AVisit(child);
        Visit(child, AVisit);
    }
}
} // namespace

// The result is a null image when the count, the property or its graphic is missing, when the
// property is of another class, and when the graphic is empty. Callers test isNull to choose the
// placeholder.
QImage StoredSampleOf(TqvTreeObject* ACount)
{
    auto* property = ACount && ACount->Properties()
                         ? dynamic_cast<TqvImageProperty*>(ACount->Properties()->ByName(QStringLiteral("ZuriZezir sample")))
                         : nullptr;
    if (!property)
        return QImage();
    const std::shared_ptr<TqvGraphic> graphic = property->Image();
    return graphic && !graphic->Empty() ? graphic->ToImage() : QImage();
}

// Rows have no children, so a valid parent reports 0 rows and 0 columns, as Qt expects of a table.
int TqvExistingCountTable::rowCount(const QModelIndex& AParent) const { return AParent.isValid() ? 0 : Count(); }
int TqvExistingCountTable::columnCount(const QModelIndex& AParent) const { return AParent.isValid() ? 0 : FieldCount; }

QVariant TqvExistingCountTable::data(const QModelIndex& AIndex, int ARole) const
{
    // The row is checked here because Record indexes the vector without a range check.
    if (!AIndex.isValid() || AIndex.row() >= Count())
        return {};
    const TqvExistingCount& r = Record(AIndex.row());
    if (ARole == Qt::DecorationRole && AIndex.column() == fCOUNT_SAMPLE)
        return r.COUNT_SAMPLE;
    if (ARole != Qt::DisplayRole && ARole != Qt::EditRole)
        return {};
    switch (AIndex.column())
    {
    case fCOUNT_TYPE: return r.COUNT_TYPE;
    case fCOUNT_NAME: return r.COUNT_NAME;
    case fCOUNT_COLOR: return qlonglong(r.COUNT_COLOR);
    case fGUID: return r.GUID;
    // The picture is given for editing and, above, for decoration. The display role stays empty,
    // so a view has no text to draw beside it.
    case fCOUNT_SAMPLE: return ARole == Qt::EditRole ? QVariant(r.COUNT_SAMPLE) : QVariant();
    case fEMPTY_SAMPLE: return r.EMPTY_SAMPLE;
    default: return {};
    }
}

QVariant TqvExistingCountTable::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const
{
    // The order must follow TField, since the column number indexes this array directly.
    static const char* const names[] = {"COUNT_TYPE", "COUNT_NAME", "COUNT_COLOR", "GUID", "COUNT_SAMPLE", "EMPTY_SAMPLE"};
    if (AOrientation == Qt::Horizontal && ARole == Qt::DisplayRole && ASection >= 0 && ASection < FieldCount)
        return QString::fromLatin1(names[ASection]);
    return {};
}

// Compares without regard to case and returns the first match, or -1.
int TqvExistingCountTable::FindGUID(const QString& AGUID) const
{
    for (int i = 0; i < Count(); ++i)
        if (FRows[size_t(i)].GUID.compare(AGUID, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TqvExistingCountTable::ReloadSample(int ARow, TqvTreeObject* ACount)
{
    if (ARow < 0 || ARow >= Count())
        return;
    TqvExistingCount& r = FRows[size_t(ARow)];
    const QImage sample = StoredSampleOf(ACount);
    r.EMPTY_SAMPLE = sample.isNull();
    r.COUNT_SAMPLE = r.EMPTY_SAMPLE ? Placeholder : sample;
    // The whole row is announced because both the picture and EMPTY_SAMPLE may have changed.
    emit dataChanged(index(ARow, 0), index(ARow, FieldCount - 1));
}

TqvTakeoffItem* TqvExistingCountTable::AquireExistingCounts(TqvTreeObject* AJob, TqvTreeObject* ASelected)
{
    // The focused count comes from the selection alone, not from the rows. It stays null when
    // neither a count nor a section is selected.
    TqvTakeoffItem* focused = nullptr;
    if (auto* section = dynamic_cast<TqvSection*>(ASelected))
        focused = dynamic_cast<TqvCount*>(section->ParentTakeoffItem());
    else if (auto* count = dynamic_cast<TqvCount*>(ASelected))
        focused = count;

    beginResetModel();
    FRows.clear();
    // The comma expression loads the job's children before looking up "Takeoff". Without that
    // folder Visit returns at once and the table ends up empty.
    TqvTreeObject* takeoff = AJob && AJob->Items() ? (AJob->LoadChildren(), AJob->Items()->ByName(QStringLiteral("Takeoff")))
                                                   : nullptr;
    Visit(takeoff, [this](TqvTreeObject* AObject) {
        auto* count = dynamic_cast<TqvCount*>(AObject);
        if (!count)
            return;
        TqvExistingCount r;
        r.GUID = count->GetGUID();
        r.COUNT_TYPE = CountTypeIndex(FormulaOf(count, QStringLiteral("Type")));
        r.COUNT_NAME = count->GetName().left(64);
        // A colour that is no whole number lists as the item's drawing colour.
        bool ok = false;
        // Only decimal text is read: "8421376" gives 0x808000, while "$808000" or empty text
        // clears ok.
        r.COUNT_COLOR = FormulaOf(count, QStringLiteral("Color")).trimmed().toLongLong(&ok);
        if (!ok)
            r.COUNT_COLOR = int64_t(count->GetDrawColor());
        const QImage sample = StoredSampleOf(count);
        r.EMPTY_SAMPLE = sample.isNull();
        r.COUNT_SAMPLE = r.EMPTY_SAMPLE ? Placeholder : sample;
        FRows.push_back(std::move(r));
    });
    endResetModel();
    return focused;
}
