// The existing-count table of the symbol count wizard (mem_ExtgCount): one
// row per count item of the job, with its type index, name, colour, GUID and
// stored search sample, collected depth first under "\Job\Takeoff".
#pragma once

#include <QAbstractTableModel>
#include <QImage>

#include <cstdint>
#include <vector>

class TqvTreeObject;
class TqvTakeoffItem;

struct TqvExistingCount
{
    int COUNT_TYPE = 0;
    QString COUNT_NAME;
    int64_t COUNT_COLOR = 0;
    QString GUID;
    QImage COUNT_SAMPLE;
    bool EMPTY_SAMPLE = true;
};

class TqvExistingCountTable : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum TField { fCOUNT_TYPE, fCOUNT_NAME, fCOUNT_COLOR, fGUID, fCOUNT_SAMPLE, fEMPTY_SAMPLE, FieldCount };
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& AParent = QModelIndex()) const override;
    int columnCount(const QModelIndex& AParent = QModelIndex()) const override;
    QVariant data(const QModelIndex& AIndex, int ARole = Qt::DisplayRole) const override;
    QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole = Qt::DisplayRole) const override;

    const TqvExistingCount& Record(int ARow) const { return FRows[size_t(ARow)]; }
    int Count() const { return int(FRows.size()); }
    int FindGUID(const QString& AGUID) const;
    // The row's sample reloaded from the count (UPDATE).
    void ReloadSample(int ARow, TqvTreeObject* ACount);

    // AquireExistingCounts: the rows from the job's "Takeoff" (loaded first
    // when needed); returns the focused count: the count selected in the
    // plan view, or the count of a selected section.
    TqvTakeoffItem* AquireExistingCounts(TqvTreeObject* AJob, TqvTreeObject* ASelected);

    // The picture of counts without a stored sample.
    QImage Placeholder;

private:
    std::vector<TqvExistingCount> FRows;
};

// The count's stored "ZuriZezir sample"; null when it has none.
QImage StoredSampleOf(TqvTreeObject* ACount);
