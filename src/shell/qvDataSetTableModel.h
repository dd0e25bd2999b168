#pragma once
// A table model over the rows of a dataset (qvDataSet.h), read-only, one
// column per chosen field, and a filter proxy that keeps the rows whose
// shown text contains a search text, ignoring case. The search runs over
// the model in memory: the text never reaches the dataset's filter or a
// database, so "%", "_" and "'" are plain characters.
#include <QAbstractTableModel>
#include <QHash>
#include <QSortFilterProxyModel>
#include <QStringList>

class TqvDataSet;

class TqvDataSetTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TqvDataSetTableModel(QObject* AParent = nullptr);

    // Shows the opened dataset (not owned; nil: nothing) with one column
    // per field named in AColumns (ignoring case; names that are no field
    // are left out), or one per field when AColumns is empty.
    void SetDataSet(TqvDataSet* ADataSet, const QStringList& AColumns = QStringList());
    TqvDataSet* DataSet() const { return FDataSet; }
    // The dataset's field of each column, in column order.
    const QStringList& ColumnFields() const { return FFields; }

    int rowCount(const QModelIndex& AParent = QModelIndex()) const override;
    int columnCount(const QModelIndex& AParent = QModelIndex()) const override;
    QVariant data(const QModelIndex& AIndex, int ARole = Qt::DisplayRole) const override;
    QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& AIndex) const override;

private:
    TqvDataSet* FDataSet = nullptr;
    QStringList FFields;
};

class TqvDataSetFilterProxy : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit TqvDataSetFilterProxy(QObject* AParent = nullptr);

    // Keeps the rows whose text in AColumn (-1: in any column) contains
    // the trimmed text, ignoring case; an empty text keeps every row.
    void SetSearch(const QString& AText, int AColumn = -1);
    QString SearchText() const { return FText; }
    // A grid's filter row: keeps the rows whose text in the column contains
    // the column's text, ignoring case, for every column given a text (empty
    // clears it). Works on any source model.
    void SetColumnFilter(int AColumn, const QString& AText);
    QString ColumnFilter(int AColumn) const { return FColumnTexts.value(AColumn); }

protected:
    bool filterAcceptsRow(int ASourceRow, const QModelIndex& ASourceParent) const override;

private:
    QString FText;
    int FColumn = -1;
    QHash<int, QString> FColumnTexts;
};
