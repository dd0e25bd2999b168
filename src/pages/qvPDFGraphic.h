#pragma once
// PDF plan files: one page of a PDF kept in memory, drawn through QtPdf.
#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <memory>

#include "pages/qvGraphic.h"

class QPdfDocument;

// The library's rotate codes: 1 turns the page a quarter clockwise, 3 a
// quarter counter-clockwise.
enum TqvPDFRotate { pdfRotate0 = 0, pdfRotate270 = 1, pdfRotate180 = 2, pdfRotate90 = 3 };

// A document or page that cannot be opened; the message is the code's.
class EPDFError : public EInvalidGraphic
{
public:
    explicit EPDFError(unsigned AErrorCode);
    unsigned ErrorCode() const { return FErrorCode; }
    // "No Error" .. "Page not found or content error"; "Unknown Error" from 7.
    static QString MessageOf(unsigned AErrorCode);

private:
    unsigned FErrorCode;
};

class TqvPDFGraphic : public TqvGraphic
{
public:
    TqvPDFGraphic();
    ~TqvPDFGraphic() override;

    const TqvGraphicClass* GraphicClass() const override;
    // The current page's size in points, rounded up, swapped for quarter
    // turns; 0 without data. Opens document and page on demand (may prompt
    // for a password and raise EPDFError).
    int Width() override;
    int Height() override;
    // Fills the rectangle white and renders the part of the page that lies
    // inside the painter's clip (and its device) at the device's resolution.
    void Draw(QPainter& ACanvas, const QRectF& ARect) override;
    // Reads the file and opens it without prompting: a file that is no PDF
    // raises an error naming it; a protected one asks when first used.
    void LoadFromFile(const QString& AFileName) override;
    // Keeps the stream's bytes; the document opens on first use.
    void LoadFromStream(QIODevice& AStream) override;
    void SaveToStream(QIODevice& AStream) override;
    // From another PDF graphic: password, prompting and a copy of the bytes.
    void Assign(const TqvGraphic& ASource) override;

    int PageCount();
    int Page() const { return FPage; }
    void SetPage(int AIndex);
    TqvPDFRotate Rotate() const { return FRotate; }
    void SetRotate(TqvPDFRotate ARotate);

    // The current page rendered at ADpi into a new TIFF graphic of
    // trunc(points x dpi / 72) pixels, its resolution ADpi. AImageFormat:
    // 0 black and white, 1 16 grey shades, 2 256 grey shades, 3 16 colours,
    // 4 256 colours, 5 true colour.
    std::unique_ptr<TqvGraphic> ConvertToTiff(int ADpi, int AImageFormat = 5);

    // Opens the document from the bytes with Password, prompting while the
    // password is missing or wrong; raises EPDFError when it does not open.
    void LoadDoc();
    void LoadPage();
    void ClosePage();
    void CloseDoc();
    bool DocOpen() const { return FDocOpen; }
    bool PageOpen() const { return FPageOpen; }

    // The saved password; cleared after a prompt whose "Save Password" was
    // not ticked.
    QString Password;
    bool AutoPromptForPassword = true;
    // The password the document opens with: Password, else the one entered
    // for these bytes during this session (kept in memory only), so that
    // copies made for other threads open without asking.
    QString OpenPassword() const { return Password.isEmpty() ? FSessionPassword : Password; }

protected:
    // Opens the document once with Password; the library's error code
    // (0 when it opened). Tests override it to stand for the library.
    virtual unsigned OpenDocument();

private:
    void OpenOnDemand();
    void ReadPageSize();
    void ReplaceData(QByteArray AData);
    // The part ATile of the page turned by FRotate, whose unturned image has
    // the size AUnturned; transparent where the page is blank.
    QImage RenderTurned(const QRect& ATile, const QSize& AUnturned);

    QByteArray FData;
    // The device the document reads from; it reads FData, so both stay
    // untouched while the document is open (declared before the document so
    // that they outlive it).
    QBuffer FDataDevice;
    // Made anew for each attempt to open, on the thread that opens it.
    std::unique_ptr<QPdfDocument> FDoc;
    bool FDocOpen = false;
    bool FPageOpen = false;
    double FPointWidth = 0;
    double FPointHeight = 0;
    int FPageWidth = 0;
    int FPageHeight = 0;
    TqvPDFRotate FRotate = pdfRotate0;
    int FPage = 0;
    // A prompt was cancelled: the document stays closed without asking
    // again until new bytes are loaded.
    bool FPasswordCancelled = false;
    QString FSessionPassword;
    // OpenDocument, retried with a password entered this session for the
    // same bytes when none is known yet.
    unsigned OpenWithSessionPassword();
};

const TqvGraphicClass* TqvPDFGraphicClass();

// A rendered page in an image format: 0 black and white (1 bit), 1 16 grey
// shades and 3 16 colours (16-entry palettes), 2 256 grey shades, 4 256
// colours (a full 256-entry palette), 5 true colour (unchanged).
QImage PDFImageInFormat(const QImage& AImage, int AImageFormat);
