#pragma once
// A small dataset: named columns and rows of values, opened and closed by
// its user, walked with First/Next/Eof. A filter (qvListFilter.h) hides the
// rows that fail it while Filtered is set. The query dataset reads its rows
// from a database; the plain one is filled by its after-open handler.
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class TqvDataSet
{
public:
    TqvDataSet() = default;
    virtual ~TqvDataSet() = default;
    TqvDataSet(const TqvDataSet&) = delete;
    TqvDataSet& operator=(const TqvDataSet&) = delete;

    // Reads the rows, applies the filter, runs AfterOpen and moves to the
    // first row. Raises when the rows or the filter cannot be read.
    void Open();
    void Close();
    bool Active() const { return FActive; }

    QStringList Fields;
    QString Filter;
    bool Filtered = false;
    // Longest text a field keeps (0: no limit).
    int MaxFieldLength = 0;
    std::function<void(TqvDataSet*)> AfterOpen;
    std::function<void(TqvDataSet*)> AfterPost;

    // The rows that pass the filter.
    int RecordCount() const { return int(FVisible.size()); }
    bool Eof() const { return FRecNo >= RecordCount(); }
    void First() { FRecNo = 0; }
    void Next()
    {
        if (FRecNo < RecordCount())
            ++FRecNo;
    }
    int RecNo() const { return FRecNo; }
    // The current row's value of the field (case ignored); invalid when
    // there is no such field or row.
    QVariant FieldValue(const QString& AField) const;
    QVariant Value(int ARow, const QString& AField) const;
    // Appends a row (values in field order) and posts it.
    void AppendRecord(const QVariantList& AValues);

protected:
    // Fills Fields and the rows; the base keeps what is there.
    virtual void DoOpen() {}
    void SetRows(QList<QVariantList> ARows) { FRows = std::move(ARows); }

private:
    void ApplyFilter();
    int FieldIndex(const QString& AField) const;

    bool FActive = false;
    int FRecNo = 0;
    QList<QVariantList> FRows;
    QList<int> FVisible;
};

// The rows of one SQL statement, read on a read-only connection as one
// prepared statement. A statement that is not a single SELECT (or WITH ...
// SELECT) is refused (EqvDatabaseError) before any connection is made.
class TqvQueryDataSet : public TqvDataSet
{
public:
    QString ConnectionString;
    QString SQL;

protected:
    void DoOpen() override;
    // Runs the statement; the rows are read only with AReadRows.
    void ReadQuery(bool AReadRows);
};

// The field names of a query, no row read (a definition that lists the
// columns a list offers).
class TqvQueryFieldsDataSet : public TqvQueryDataSet
{
protected:
    void DoOpen() override { ReadQuery(false); }
};
