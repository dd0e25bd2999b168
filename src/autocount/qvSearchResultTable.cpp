/*
 * Holds the found symbols as a Qt table model and shows a filtered view of them through a proxy.
 * Records enter through Append, which numbers them and opens the table if need be; Update and
 * setData change them in place and announce it with dataChanged. The proxy judges a row by its
 * invalid mark and by its black count against the best count and the band. These settings are
 * plain fields, so setting one signals nothing and Refilter must follow.
 */
#include "autocount/qvSearchResultTable.h"

#include <QBuffer>

int GetBlackCount(const QImage& AImage)
{
    if (AImage.isNull())
        return 0;
    // With 32 bits a pixel the rows can be read as QRgb arrays, whatever format came in.
    const QImage image = AImage.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
    {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        // The mask drops alpha: 0x00FFFFFF counts as white, 0xFFFFFFFE does not.
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] & 0xFFFFFF) != 0xFFFFFF)
                ++count;
    }
    return count;
}

int GetBlackCount(const QByteArray& AStream)
{
    if (AStream.isEmpty())
        return 0;
    // Bytes that Qt cannot decode give a null image, which counts as 0.
    return GetBlackCount(QImage::fromData(AStream));
}

QByteArray BitmapStream(const QImage& AImage)
{
    QByteArray bytes;
    if (AImage.isNull())
        return bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // An image with an alpha channel is written with 32 bits a pixel.
    AImage.convertToFormat(QImage::Format_ARGB32).save(&buffer, "BMP");
    return bytes;
}

QString TqvSearchResultTable::FieldName(int AField)
{
    // The enum value is the index, so the order must follow TField; a name left out would leave a
    // null pointer at the end.
    static const char* const names[FieldCount] = {"RecID", "GUID",  "Image", "X",          "Y",       "Invalid",
                                                  "Width", "Height", "Level", "BlackCount", "SELECTED"};
    return AField >= 0 && AField < FieldCount ? QString::fromLatin1(names[AField]) : QString();
}

int TqvSearchResultTable::rowCount(const QModelIndex& AParent) const
{
    return AParent.isValid() ? 0 : int(FRecords.size());
}

int TqvSearchResultTable::columnCount(const QModelIndex& AParent) const
{
    return AParent.isValid() ? 0 : FieldCount;
}

QVariant TqvSearchResultTable::data(const QModelIndex& AIndex, int ARole) const
{
    // An index can outlive its row, after Close for instance, so the row is tested against the
    // present count.
    if (!AIndex.isValid() || AIndex.row() >= Count())
        return {};
    const TqvSearchResult& r = FRecords[size_t(AIndex.row())];
    // Decoration is answered before the role test below, which would turn it away.
    if (AIndex.column() == fImage && ARole == Qt::DecorationRole)
        return r.Image;
    if (ARole != Qt::DisplayRole && ARole != Qt::EditRole)
        return {};
    switch (AIndex.column())
    {
    case fRecID: return r.RecID;
    case fGUID: return r.GUID;
    // The stream is encoded anew at each read, which makes this column dearer than the others.
    case fImage: return BitmapStream(r.Image);
    case fX: return r.X;
    case fY: return r.Y;
    case fInvalid: return r.Invalid;
    case fWidth: return r.Width;
    case fHeight: return r.Height;
    case fLevel: return r.Level;
    case fBlackCount: return r.BlackCount;
    case fSELECTED: return r.SELECTED;
    default: return {};
    }
}

bool TqvSearchResultTable::setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole)
{
    if (!AIndex.isValid() || AIndex.row() >= Count() || ARole != Qt::EditRole)
        return false;
    TqvSearchResult& r = FRecords[size_t(AIndex.row())];
    switch (AIndex.column())
    {
    case fGUID: r.GUID = AValue.toString(); break;
    // A variant that holds a QImage is taken as it is; any other is read as encoded bytes, and
    // undecodable bytes leave a null picture.
    case fImage: r.Image = AValue.canConvert<QImage>() && AValue.typeId() == QMetaType::QImage
                               ? AValue.value<QImage>()
                               : QImage::fromData(AValue.toByteArray());
        break;
    case fInvalid: r.Invalid = AValue.toBool(); break;
    case fBlackCount: r.BlackCount = AValue.toInt(); break;
    case fSELECTED: r.SELECTED = AValue.toBool(); break;
    // RecID, position, size and level cannot be written through the model; no signal is sent for
    // them.
    default: return false;
    }
    emit dataChanged(AIndex, AIndex);
    return true;
}

QVariant TqvSearchResultTable::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const
{
    if (AOrientation == Qt::Horizontal && ARole == Qt::DisplayRole)
        return FieldName(ASection);
    return QAbstractTableModel::headerData(ASection, AOrientation, ARole);
}

Qt::ItemFlags TqvSearchResultTable::flags(const QModelIndex& AIndex) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(AIndex);
    if (AIndex.column() == fSELECTED || AIndex.column() == fInvalid)
        f |= Qt::ItemIsEditable;
    return f;
}

void TqvSearchResultTable::Open()
{
    // An open table is left alone, so Append can call this each time without restarting the
    // numbers.
    if (FActive)
        return;
    FActive = true;
    FNextRecID = 1;
}

void TqvSearchResultTable::Close()
{
    beginResetModel();
    FRecords.clear();
    FActive = false;
    endResetModel();
}

int TqvSearchResultTable::Append(TqvSearchResult ARecord)
{
    Open();
    const int row = Count();
    // Qt wants the announcement before the rows change and endInsertRows after, or the proxy's
    // mapping would no longer fit the table.
    beginInsertRows(QModelIndex(), row, row);
    // A RecID set by the caller is overwritten.
    ARecord.RecID = FNextRecID++;
    FRecords.push_back(std::move(ARecord));
    endInsertRows();
    return row;
}

void TqvSearchResultTable::Update(int ARow, const std::function<void(TqvSearchResult&)>& AChange)
{
    if (ARow < 0 || ARow >= Count())
        return;
    // The callback gets the stored record itself and must not append or close, which could move or
    // destroy the record under its reference.
    AChange(FRecords[size_t(ARow)]);
    emit dataChanged(index(ARow, 0), index(ARow, FieldCount - 1));
}

TqvSearchResultFilter::TqvSearchResultFilter(QObject* AParent) : QSortFilterProxyModel(AParent) {}

bool TqvSearchResultFilter::InBand(int ABlackCount, int ABest, int ABand, bool AFiltering)
{
    if (!AFiltering)
        return true;
    // With a best of 500 and a band of 150 the counts 350 to 650 pass. The test for 0 matters when
    // the best is below the band: a best of 100 would otherwise let blank pictures in.
    return ABlackCount != 0 && ABest - ABand <= ABlackCount && ABlackCount <= ABest + ABand;
}

void TqvSearchResultFilter::Refilter()
{
    invalidateFilter();
}

const TqvSearchResult& TqvSearchResultFilter::Record(int AProxyRow) const
{
    // The cast is unchecked, so the source must be a TqvSearchResultTable, and AProxyRow must be a
    // row the proxy shows at present.
    auto* table = static_cast<const TqvSearchResultTable*>(sourceModel());
    return table->Record(mapToSource(index(AProxyRow, 0)).row());
}

bool TqvSearchResultFilter::filterAcceptsRow(int ASourceRow, const QModelIndex& ASourceParent) const
{
    auto* table = qobject_cast<const TqvSearchResultTable*>(sourceModel());
    if (!table || ASourceParent.isValid() || ASourceRow >= table->Count())
        return false;
    const TqvSearchResult& r = table->Record(ASourceRow);
    if (HideInvalid && r.Invalid)
        return false;
    return InBand(r.BlackCount, BestBlackCount, Band, FilterBlackCount);
}
