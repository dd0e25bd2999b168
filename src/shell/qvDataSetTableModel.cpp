/*
 * Presents a dataset's records to Qt views and narrows them by text. SetDataSet resolves the
 * wanted columns into FFields, and the column count, cells and headers all go through that list,
 * while the row count and values are read from the dataset on each call. The proxy's setters store
 * their texts and invalidate the filter; Qt then calls filterAcceptsRow, which compares the text
 * the source model displays.
 */
#include "shell/qvDataSetTableModel.h"

#include "storage/qvDataSet.h"

// ---- TqvDataSetTableModel ---------------------------------------------------------------------

TqvDataSetTableModel::TqvDataSetTableModel(QObject* AParent) : QAbstractTableModel(AParent) {}

void TqvDataSetTableModel::SetDataSet(TqvDataSet* ADataSet, const QStringList& AColumns)
{
    beginResetModel();
    FDataSet = ADataSet;
    FFields.clear();
    if (ADataSet) {
        if (AColumns.isEmpty()) {
            FFields = ADataSet->Fields;
        } else {
            // The asked names drive the outer loop, so columns follow their order: "b, A" on the
            // fields A, B gives B, A. A name asked for twice gives two columns.
            for (const QString& name : AColumns)
                for (const QString& field : ADataSet->Fields)
                    if (field.compare(name.trimmed(), Qt::CaseInsensitive) == 0) {
                        FFields << field;
                        break;
                    }
        }
    }
    endResetModel();
}

int TqvDataSetTableModel::rowCount(const QModelIndex& AParent) const
{
    // A valid parent is a cell, and cells of a table have no children.
    return AParent.isValid() || !FDataSet ? 0 : FDataSet->RecordCount();
}

int TqvDataSetTableModel::columnCount(const QModelIndex& AParent) const
{
    return AParent.isValid() ? 0 : int(FFields.size());
}

QVariant TqvDataSetTableModel::data(const QModelIndex& AIndex, int ARole) const
{
    if (!FDataSet || !AIndex.isValid() || AIndex.column() >= FFields.size())
        return QVariant();
    if (ARole != Qt::DisplayRole && ARole != Qt::ToolTipRole)
        return QVariant();
    const QVariant v = FDataSet->Value(AIndex.row(), FFields.at(AIndex.column()));
    return v.isNull() ? QVariant(QString()) : QVariant(v.toString());
}

QVariant TqvDataSetTableModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const
{
    if (AOrientation == Qt::Horizontal && ARole == Qt::DisplayRole && ASection >= 0 && ASection < FFields.size())
        return FFields.at(ASection);
    return QAbstractTableModel::headerData(ASection, AOrientation, ARole);
}

Qt::ItemFlags TqvDataSetTableModel::flags(const QModelIndex& AIndex) const
{
    return AIndex.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// ---- TqvDataSetFilterProxy ---------------------------------------------------------------------

TqvDataSetFilterProxy::TqvDataSetFilterProxy(QObject* AParent) : QSortFilterProxyModel(AParent)
{
    // Changes in the source do not filter or sort again by themselves; the setters below ask for
    // it.
    setDynamicSortFilter(false);
}

void TqvDataSetFilterProxy::SetSearch(const QString& AText, int AColumn)
{
    FText = AText.trimmed();
    FColumn = AColumn;
    invalidateRowsFilter();
}

void TqvDataSetFilterProxy::SetColumnFilter(int AColumn, const QString& AText)
{
    // Unlike the search text this one is not trimmed, so a single blank is a filter too.
    if (AText.isEmpty())
        FColumnTexts.remove(AColumn);
    else
        FColumnTexts.insert(AColumn, AText);
    invalidateRowsFilter();
}

bool TqvDataSetFilterProxy::filterAcceptsRow(int ASourceRow, const QModelIndex& ASourceParent) const
{
    const QAbstractItemModel* source = sourceModel();
    // Every column filter must match, and then the search text in at least one column it covers. A
    // filter on a column the source lacks reads an empty text and so rejects every row.
    for (auto it = FColumnTexts.cbegin(); it != FColumnTexts.cend(); ++it) {
        if (!source)
            return false;
        const QString text = source->index(ASourceRow, it.key(), ASourceParent).data().toString();
        if (!text.contains(it.value(), Qt::CaseInsensitive))
            return false;
    }
    if (FText.isEmpty())
        return true;
    if (!source)
        return false;
    const int columns = source->columnCount(ASourceParent);
    for (int c = 0; c < columns; ++c) {
        if (FColumn >= 0 && c != FColumn)
            continue;
        const QString text = source->index(ASourceRow, c, ASourceParent).data().toString();
        if (text.contains(FText, Qt::CaseInsensitive))
            return true;
    }
    return false;
}
