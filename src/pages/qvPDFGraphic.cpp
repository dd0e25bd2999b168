#include "pages/qvPDFGraphic.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QPaintDevice>
#include <QPdfDocument>
#include <QPdfDocumentRenderOptions>
#include <QTransform>
#include <cmath>

#include "base/qvBaseServices.h"
#include "pages/qvRasterGraphic.h"

// ---- EPDFError ------------------------------------------------------------------------

QString EPDFError::MessageOf(unsigned AErrorCode)
{
    switch (AErrorCode) {
    case 0: return QStringLiteral("No Error");
    case 2: return QStringLiteral("File not found or could not be opened");
    case 3: return QStringLiteral("File not PDF format or corrupted");
    case 4: return QStringLiteral("Password required or incorrect password");
    case 5: return QStringLiteral("Unsupported security schema");
    case 6: return QStringLiteral("Page not found or content error");
    default: return QStringLiteral("Unknown Error");
    }
}

EPDFError::EPDFError(unsigned AErrorCode) : EInvalidGraphic(MessageOf(AErrorCode)), FErrorCode(AErrorCode) {}

namespace {

// QtPdf numbers its errors differently from the library codes we report.
unsigned LibraryErrorCode(QPdfDocument::Error AError)
{
    switch (AError) {
    case QPdfDocument::Error::None: return 0;
    case QPdfDocument::Error::Unknown: return 1;
    case QPdfDocument::Error::FileNotFound: return 2;
    case QPdfDocument::Error::DataNotYetAvailable:
    case QPdfDocument::Error::InvalidFileFormat: return 3;
    case QPdfDocument::Error::IncorrectPassword: return 4;
    case QPdfDocument::Error::UnsupportedSecurityScheme: return 5;
    }
    return 1;
}

// Pixels a side of one rendered piece of a view.
constexpr int kTileSize = 2048;

bool QuarterTurn(TqvPDFRotate ARotate) { return ARotate == pdfRotate270 || ARotate == pdfRotate90; }

// The rectangle of the unturned page image (AUnturned is its size) that
// turning by ARotate brings to ATurned.
QRect UnturnedRect(const QRect& ATurned, TqvPDFRotate ARotate, const QSize& AUnturned)
{
    const int x0 = ATurned.x(), y0 = ATurned.y();
    const int x1 = x0 + ATurned.width(), y1 = y0 + ATurned.height();
    switch (ARotate) {
    case pdfRotate270: // a quarter clockwise: (u, v) -> (Hu - v, u)
        return QRect(y0, AUnturned.height() - x1, ATurned.height(), ATurned.width());
    case pdfRotate180: // (u, v) -> (Wu - u, Hu - v)
        return QRect(AUnturned.width() - x1, AUnturned.height() - y1, ATurned.width(), ATurned.height());
    case pdfRotate90: // a quarter counter-clockwise: (u, v) -> (v, Wu - u)
        return QRect(AUnturned.width() - y1, x0, ATurned.height(), ATurned.width());
    case pdfRotate0: break;
    }
    return ATurned;
}

// Degrees clockwise on screen.
qreal TurnDegrees(TqvPDFRotate ARotate)
{
    switch (ARotate) {
    case pdfRotate270: return 90;
    case pdfRotate180: return 180;
    case pdfRotate90: return 270;
    case pdfRotate0: break;
    }
    return 0;
}

} // namespace

QImage PDFImageInFormat(const QImage& AImage, int AImageFormat)
{
    const Qt::ImageConversionFlags flags = Qt::ThresholdDither | Qt::AvoidDither;
    switch (AImageFormat) {
    case 0: return AImage.convertToFormat(QImage::Format_Mono, Qt::MonoOnly | Qt::ThresholdDither);
    case 1: {
        QList<QRgb> greys;
        for (int i = 0; i < 16; ++i)
            greys.append(qRgb(i * 17, i * 17, i * 17));
        return AImage.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_Indexed8, greys, flags);
    }
    case 2: return AImage.convertToFormat(QImage::Format_Grayscale8);
    case 3: {
        // The 16 colours of the standard palette.
        const QList<QRgb> colours = {
            qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
            qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
            qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
            qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
        return AImage.convertToFormat(QImage::Format_Indexed8, colours, flags);
    }
    case 4: {
        // A full table, so that the frame is written with 8 bits a pixel
        // however few colours the page has.
        QImage indexed = AImage.convertToFormat(QImage::Format_Indexed8, flags);
        QList<QRgb> table = indexed.colorTable();
        while (table.size() < 256)
            table.append(qRgb(0, 0, 0));
        indexed.setColorTable(table);
        return indexed;
    }
    default: return AImage;
    }
}

// ---- TqvPDFGraphic -------------------------------------------------------------------

TqvPDFGraphic::TqvPDFGraphic() : FDataDevice(&FData) {}

TqvPDFGraphic::~TqvPDFGraphic()
{
    CloseDoc();
    FDoc.reset();
}

const TqvGraphicClass* TqvPDFGraphic::GraphicClass() const { return TqvPDFGraphicClass(); }

namespace {
// Passwords entered during this session, by the SHA-256 of the document's
// bytes. Memory only; worker threads read it too.
QMutex gSessionPasswordsLock;
QHash<QByteArray, QString>& SessionPasswords()
{
    static QHash<QByteArray, QString> passwords;
    return passwords;
}
QByteArray DocumentKey(const QByteArray& AData) { return QCryptographicHash::hash(AData, QCryptographicHash::Sha256); }

QString SessionPdfPassword(const QByteArray& AData)
{
    {
        const QMutexLocker lock(&gSessionPasswordsLock);
        if (SessionPasswords().isEmpty())
            return QString();
    }
    const QByteArray key = DocumentKey(AData);
    const QMutexLocker lock(&gSessionPasswordsLock);
    return SessionPasswords().value(key);
}

void RememberSessionPdfPassword(const QByteArray& AData, const QString& APassword)
{
    if (APassword.isEmpty())
        return;
    const QByteArray key = DocumentKey(AData);
    const QMutexLocker lock(&gSessionPasswordsLock);
    SessionPasswords().insert(key, APassword);
}
} // namespace

void TqvPDFGraphic::ReplaceData(QByteArray AData)
{
    // The document reads the bytes while it is open.
    CloseDoc();
    FDoc.reset();
    FData = std::move(AData);
    FPasswordCancelled = false;
    FSessionPassword.clear();
}

unsigned TqvPDFGraphic::OpenWithSessionPassword()
{
    unsigned error = OpenDocument();
    if (error == 4 && Password.isEmpty() && FSessionPassword.isEmpty()) {
        FSessionPassword = SessionPdfPassword(FData);
        if (!FSessionPassword.isEmpty())
            error = OpenDocument();
    }
    return error;
}

void TqvPDFGraphic::LoadFromFile(const QString& AFileName)
{
    TqvGraphic::LoadFromFile(AFileName);
    const unsigned error = FData.isEmpty() ? 3 : OpenWithSessionPassword();
    if (error == 0) {
        FDocOpen = true;
    } else if (error != 4) {
        ReplaceData(QByteArray());
        throw EInvalidGraphic(QStringLiteral("%1: %2").arg(QFileInfo(AFileName).fileName(), EPDFError::MessageOf(error)));
    }
}

void TqvPDFGraphic::LoadFromStream(QIODevice& AStream) { ReplaceData(AStream.readAll()); }

void TqvPDFGraphic::SaveToStream(QIODevice& AStream)
{
    if (FData.isEmpty())
        return;
    if (AStream.write(FData) != FData.size())
        throw EInvalidGraphic(AStream.errorString());
}

void TqvPDFGraphic::Assign(const TqvGraphic& ASource)
{
    const auto* pdf = dynamic_cast<const TqvPDFGraphic*>(&ASource);
    if (!pdf) {
        TqvGraphic::Assign(ASource);
        return;
    }
    if (pdf == this)
        return;
    Password = pdf->Password;
    AutoPromptForPassword = pdf->AutoPromptForPassword;
    ReplaceData(pdf->FData);
    FSessionPassword = pdf->FSessionPassword;
}

unsigned TqvPDFGraphic::OpenDocument()
{
    FDoc = std::make_unique<QPdfDocument>();
    FDoc->setPassword(OpenPassword());
    FDataDevice.open(QIODevice::ReadOnly);
    FDoc->load(&FDataDevice);
    // A document that parsed but whose first pages are not complete still
    // opens: pages that fail report size 0.
    if (FDoc->status() == QPdfDocument::Status::Ready || FDoc->error() == QPdfDocument::Error::None)
        return 0;
    const unsigned code = LibraryErrorCode(FDoc->error());
    FDoc.reset();
    FDataDevice.close();
    return code;
}

void TqvPDFGraphic::LoadDoc()
{
    CloseDoc();
    // A cancelled prompt is final for these bytes: asking again at every
    // repaint would bring the prompt back endlessly.
    if (FPasswordCancelled)
        throw EPDFError(4);
    std::unique_ptr<IqvPasswordPrompt> prompt;
    unsigned error = 0;
    for (;;) {
        error = OpenWithSessionPassword();
        if (error != 4 || !AutoPromptForPassword)
            break;
        if (!prompt)
            prompt = DialogService()->CreatePasswordPrompt();
        if (!prompt->Execute(QStringLiteral("Password Required"), QStringLiteral("A password is required."))) {
            FPasswordCancelled = true;
            break;
        }
        Password = prompt->Password();
    }
    if (prompt && error == 0) {
        // Kept for the session whether saved or not: tiles, workers and a
        // reload of the same document open without asking again.
        FSessionPassword = Password;
        RememberSessionPdfPassword(FData, Password);
    }
    if (prompt && !prompt->SavePassword())
        Password.clear();
    if (error != 0)
        throw EPDFError(error);
    FDocOpen = true;
}

void TqvPDFGraphic::ReadPageSize()
{
    if (!FPageOpen) {
        FPageWidth = FPageHeight = 0;
        return;
    }
    const int w = int(std::ceil(FPointWidth));
    const int h = int(std::ceil(FPointHeight));
    FPageWidth = QuarterTurn(FRotate) ? h : w;
    FPageHeight = QuarterTurn(FRotate) ? w : h;
}

void TqvPDFGraphic::LoadPage()
{
    if (!FDocOpen)
        LoadDoc();
    ClosePage();
    if (FPage >= 0 && FPage < FDoc->pageCount()) {
        const QSizeF size = FDoc->pagePointSize(FPage);
        FPageOpen = size.width() > 0 && size.height() > 0;
        FPointWidth = size.width();
        FPointHeight = size.height();
    }
    ReadPageSize();
}

void TqvPDFGraphic::ClosePage()
{
    FPageOpen = false;
    FPointWidth = FPointHeight = 0;
}

void TqvPDFGraphic::CloseDoc()
{
    ClosePage();
    if (FDoc)
        FDoc->close();
    FDoc.reset();
    FDataDevice.close();
    FDocOpen = false;
}

void TqvPDFGraphic::OpenOnDemand()
{
    if (FData.isEmpty())
        return;
    if (!FDocOpen)
        LoadDoc();
    if (!FPageOpen)
        LoadPage();
}

int TqvPDFGraphic::Width()
{
    OpenOnDemand();
    return FPageWidth;
}

int TqvPDFGraphic::Height()
{
    OpenOnDemand();
    return FPageHeight;
}

int TqvPDFGraphic::PageCount()
{
    if (FData.isEmpty())
        return 0;
    if (!FDocOpen)
        LoadDoc();
    return FDoc->pageCount();
}

void TqvPDFGraphic::SetPage(int AIndex)
{
    if (AIndex == FPage)
        return;
    ClosePage();
    FPage = AIndex;
}

void TqvPDFGraphic::SetRotate(TqvPDFRotate ARotate)
{
    if (ARotate == FRotate)
        return;
    FRotate = ARotate;
    ReadPageSize();
}

void TqvPDFGraphic::Draw(QPainter& ACanvas, const QRectF& ARect)
{
    const QRectF rect = ARect.normalized();
    if (rect.isEmpty() || FData.isEmpty())
        return;
    OpenOnDemand();
    if (!FPageOpen)
        return;
    // QtPdf renders onto transparent pixels.
    ACanvas.fillRect(rect, Qt::white);

    // The part of the rectangle that can show: inside the clip and the device.
    QRectF visible = rect;
    if (ACanvas.hasClipping())
        visible &= ACanvas.clipBoundingRect();
    bool invertible = false;
    const QTransform toLogical = ACanvas.combinedTransform().inverted(&invertible);
    if (QPaintDevice* device = ACanvas.device(); device && invertible)
        visible &= toLogical.mapRect(QRectF(0, 0, device->width(), device->height()));
    if (visible.isEmpty())
        return;

    // Device pixels per logical unit, along each axis of the rectangle.
    const QTransform toDevice = ACanvas.deviceTransform();
    const qreal sx = std::hypot(toDevice.m11(), toDevice.m12());
    const qreal sy = std::hypot(toDevice.m21(), toDevice.m22());
    if (sx <= 0 || sy <= 0)
        return;
    // The turned page at device resolution, and the visible part of it.
    const QSize turned(qMax(1, qRound(rect.width() * sx)), qMax(1, qRound(rect.height() * sy)));
    const QRect part = QRectF((visible.x() - rect.x()) * sx, (visible.y() - rect.y()) * sy, visible.width() * sx,
                              visible.height() * sy)
                           .toAlignedRect()
        & QRect(QPoint(0, 0), turned);
    if (part.isEmpty())
        return;

    // Tiles bound the memory of a large view (a print at device resolution).
    const QSize unturned = QuarterTurn(FRotate) ? turned.transposed() : turned;
    for (int y = part.top(); y <= part.bottom(); y += kTileSize)
        for (int x = part.left(); x <= part.right(); x += kTileSize) {
            const QRect tile = QRect(x, y, kTileSize, kTileSize) & part;
            const QImage image = RenderTurned(tile, unturned);
            if (image.isNull())
                continue;
            ACanvas.drawImage(QRectF(rect.x() + tile.x() / sx, rect.y() + tile.y() / sy, tile.width() / sx,
                                     tile.height() / sy),
                              image);
        }
}

QImage TqvPDFGraphic::RenderTurned(const QRect& ATile, const QSize& AUnturned)
{
    // QtPdf's clipped rendering does not turn the page: render the unturned
    // part and turn the pixels.
    const QRect source = UnturnedRect(ATile, FRotate, AUnturned);
    QPdfDocumentRenderOptions options;
    options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
    options.setScaledSize(AUnturned);
    // QtPdf scales by the clip rectangle's right edge over the image width,
    // so the clip is one pixel wider (and taller) than the image.
    options.setScaledClipRect(QRect(source.topLeft(), source.size() + QSize(1, 1)));
    QImage image = FDoc->render(FPage, source.size(), options);
    if (!image.isNull() && FRotate != pdfRotate0)
        image = image.transformed(QTransform().rotate(TurnDegrees(FRotate)));
    return image;
}

std::unique_ptr<TqvGraphic> TqvPDFGraphic::ConvertToTiff(int ADpi, int AImageFormat)
{
    const int w = int(std::trunc(double(Width()) * ADpi / 72.0));
    const int h = int(std::trunc(double(Height()) * ADpi / 72.0));
    if (w <= 0 || h <= 0)
        throw EPDFError(6);
    QImage image(w, h, QImage::Format_RGB32);
    if (image.isNull())
        throw EInvalidGraphic(QStringLiteral("Image too large."));
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        Draw(painter, QRectF(0, 0, w, h));
    }
    image = PDFImageInFormat(image, AImageFormat);
    const int dotsPerMeter = qRound(ADpi / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    return std::make_unique<TqvRasterGraphic>(TTiffGraphicClass(), std::move(image));
}

const TqvGraphicClass* TqvPDFGraphicClass()
{
    static const TqvGraphicClass* c = [] {
        auto* k = new TqvGraphicClass{QStringLiteral("TqvPDFGraphic"), TqvGraphicBaseClass(), {}};
        k->Create = []() -> std::unique_ptr<TqvGraphic> { return std::make_unique<TqvPDFGraphic>(); };
        return k;
    }();
    return c;
}
