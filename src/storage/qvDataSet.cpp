/*
 * Keeps the rows in FRows and shows them through FVisible, a list of indexes into FRows, so
 * filtering hides rows without moving or dropping them. Open drives the sequence: DoOpen supplies
 * the rows, ApplyFilter rebuilds the index, AfterOpen may append more, and the cursor goes to the
 * first visible row. The query variants fill Fields and the rows through a connection that lives
 * only for the read.
 */
#include "storage/qvDataSet.h"

#include "storage/qvDBConnection.h"
#include "storage/qvListFilter.h"
#include "storage/qvReadOnlySQL.h"

#include <QSqlError>
#include <QSqlRecord>

#include <memory>

void TqvDataSet::Open()
{
    Close();
    DoOpen();
    FActive = true;
    try {
        ApplyFilter();
        if (AfterOpen)
            AfterOpen(this);
    } catch (...) {
        // A filter that raises or a failing handler leaves the dataset closed and empty, not half
        // open.
        Close();
        throw;
    }
    First();
}

void TqvDataSet::Close()
{
    FActive = false;
    FRows.clear();
    FVisible.clear();
    FRecNo = 0;
}

void TqvDataSet::ApplyFilter()
{
    FVisible.clear();
    std::unique_ptr<TqvListFilter> filter;
    if (Filtered && !Filter.trimmed().isEmpty())
        filter = std::make_unique<TqvListFilter>(Filter);
    for (int i = 0; i < FRows.size(); ++i)
        if (!filter || filter->Matches(Fields, FRows.at(i)))
            FVisible.append(i);
}

int TqvDataSet::FieldIndex(const QString& AField) const
{
    for (int i = 0; i < Fields.size(); ++i)
        if (Fields.at(i).compare(AField, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant TqvDataSet::Value(int ARow, const QString& AField) const
{
    const int f = FieldIndex(AField);
    if (f < 0 || ARow < 0 || ARow >= FVisible.size())
        return QVariant();
    // ARow counts visible rows: with FVisible holding 0 and 2, row 1 reads FRows[2].
    const QVariantList& row = FRows.at(FVisible.at(ARow));
    return f < row.size() ? row.at(f) : QVariant();
}

QVariant TqvDataSet::FieldValue(const QString& AField) const { return Value(FRecNo, AField); }

void TqvDataSet::AppendRecord(const QVariantList& AValues)
{
    QVariantList row = AValues;
    if (MaxFieldLength > 0)
        for (QVariant& v : row)
            if (v.typeId() == QMetaType::QString && v.toString().size() > MaxFieldLength)
                v = v.toString().left(MaxFieldLength);
    FRows.append(row);
    // The new row is visible without being tested against the filter, and becomes current so that
    // AfterPost can read it with FieldValue.
    FVisible.append(int(FRows.size() - 1));
    FRecNo = int(FVisible.size() - 1);
    if (AfterPost)
        AfterPost(this);
}

void TqvQueryDataSet::DoOpen() { ReadQuery(true); }

void TqvQueryDataSet::ReadQuery(bool AReadRows)
{
    // Refused before any connection: not every driver keeps a read-only
    // connection from writing.
    const QString refusal = ReadOnlySQLRefusal(SQL);
    if (!refusal.isEmpty())
        throw EqvDatabaseError(QStringLiteral("A list runs reading statements only. ") + refusal +
                               QStringLiteral("\r\n") + SQL);
    TqvDBConnection connection(ConnectionString, true);
    QSqlQuery& q = connection.Exec(SQL);
    const QSqlRecord r = q.record();
    QStringList fields;
    for (int i = 0; i < r.count(); ++i)
        fields << r.fieldName(i);
    QList<QVariantList> rows;
    while (AReadRows && q.next()) {
        QVariantList row;
        row.reserve(r.count());
        for (int i = 0; i < r.count(); ++i)
            row << q.value(i);
        rows.append(row);
    }
    q.finish();
    // Assigned only after the reading is done, so a statement that raises leaves the earlier
    // Fields in place.
    Fields = fields;
    SetRows(rows);
}
