// The result table of a symbol search: one record per found symbol, in the
// order the run collected them, with its picture cut from the page and the
// number of its non-white pixels. The band filter and "Hide invalid results"
// live in a proxy that the result grid and the plan-view markers both read.
#pragma once

#include <QAbstractTableModel>
#include <QByteArray>
#include <QImage>
#include <QSortFilterProxyModel>

#include <functional>

#include <vector>

struct TqvSearchResult
{
    int RecID = 0;
    QString GUID;
    QImage Image;
    int X = 0;
    int Y = 0;
    bool Invalid = false;
    int Width = 0;
    int Height = 0;
    double Level = 0;
    int BlackCount = 0;
    bool SELECTED = false;
};

// The number of pixels whose colour is not white (alpha ignored).
int GetBlackCount(const QImage& AImage);
// The same for a picture stream (BMP or any format Qt reads); 0 when empty.
int GetBlackCount(const QByteArray& AStream);
// A picture as a 32-bit Windows bitmap stream.
QByteArray BitmapStream(const QImage& AImage);

class TqvSearchResultTable : public QAbstractTableModel
{
    Q_OBJECT
public:
    // The fields in their order.
    enum TField { fRecID, fGUID, fImage, fX, fY, fInvalid, fWidth, fHeight, fLevel, fBlackCount, fSELECTED, FieldCount };
    static QString FieldName(int AField);

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& AParent = QModelIndex()) const override;
    int columnCount(const QModelIndex& AParent = QModelIndex()) const override;
    // Image: the picture as decoration, its BMP stream as display and edit value.
    QVariant data(const QModelIndex& AIndex, int ARole = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole = Qt::EditRole) override;
    QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& AIndex) const override;

    // Closing empties the table; record numbers start again at 1 on Open.
    void Open();
    void Close();
    bool Active() const { return FActive; }

    // Appends a record (RecID given here); returns its row.
    int Append(TqvSearchResult ARecord);
    const TqvSearchResult& Record(int ARow) const { return FRecords[size_t(ARow)]; }
    // Changes one record in place and tells the views.
    void Update(int ARow, const std::function<void(TqvSearchResult&)>& AChange);
    int Count() const { return int(FRecords.size()); }

private:
    std::vector<TqvSearchResult> FRecords;
    int FNextRecID = 1;
    bool FActive = false;
};

// The table as the grid and the markers see it.
class TqvSearchResultFilter : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit TqvSearchResultFilter(QObject* AParent = nullptr);

    // The band rule: with AFiltering, a count shows when it is not 0 and lies
    // within ABand of ABest (both ends included).
    static bool InBand(int ABlackCount, int ABest, int ABand, bool AFiltering);

    bool FilterBlackCount = true;
    int BestBlackCount = 0;
    int Band = 150;
    bool HideInvalid = false;
    // Applies changed settings.
    void Refilter();

    const TqvSearchResult& Record(int AProxyRow) const;

protected:
    bool filterAcceptsRow(int ASourceRow, const QModelIndex& ASourceParent) const override;
};
