// WMF and EMF metafiles written by the test from their record layouts: read
// through libwmf and libemf2svg into the CAD drawing model and drawn like CAD
// pages; files that are no metafile, or draw nothing, are refused.
#include "qvGraphicRender.h"
#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>
#include <QtEndian>

#include "TempDataDir.h"
#include "pages/qvCADGraphic.h"
#include "pages/qvGraphic.h"

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvMetafileTestFile {

namespace {

// Little-endian record bytes.
class TBytes
{
public:
    TBytes& U16(int AValue)
    {
        char b[2];
        qToLittleEndian<quint16>(quint16(AValue), b);
        FData.append(b, 2);
        return *this;
    }
    TBytes& U32(qint64 AValue)
    {
        char b[4];
        qToLittleEndian<quint32>(quint32(AValue), b);
        FData.append(b, 4);
        return *this;
    }
    TBytes& Add(const QByteArray& ABytes)
    {
        FData.append(ABytes);
        return *this;
    }
    const QByteArray& Data() const { return FData; }

private:
    QByteArray FData;
};

constexpr quint32 Red = 0x000000FF; // COLORREF: 0x00BBGGRR
constexpr quint32 Blue = 0x00FF0000;

// The sheet both writers draw, in logical units 400 x 200: a black frame
// with no fill, a red rectangle at the top left (20,20)-(120,100) and a blue
// triangle (200,40) (380,40) (290,180) at the right.
struct TPoint
{
    int X, Y;
};
const TPoint Triangle[] = {{200, 40}, {380, 40}, {290, 180}};

// An EMF record: type, size, payload.
QByteArray EMFRecord(quint32 AType, const TBytes& APayload)
{
    TBytes r;
    r.U32(AType).U32(8 + APayload.Data().size()).Add(APayload.Data());
    return r.Data();
}

// An enhanced metafile of a 400 x 200 sheet holding the records (the end
// record added): the header record first.
QByteArray EMFOf(std::vector<QByteArray> ARecords)
{
    ARecords.push_back(EMFRecord(14, TBytes().U32(0).U32(16).U32(20))); // EMR_EOF
    QByteArray body;
    for (const QByteArray& r : ARecords)
        body += r;
    TBytes header; // EMR_HEADER, 88 bytes
    header.U32(1).U32(88);
    header.U32(0).U32(0).U32(400).U32(200);       // bounds, device units
    header.U32(0).U32(0).U32(10560).U32(5280);    // frame, 0.01 mm: 400 x 200 device units
    header.U32(0x464D4520).U32(0x10000);          // " EMF", version
    header.U32(88 + body.size()).U32(qint64(ARecords.size()) + 1);
    header.U16(5).U16(0);                         // handles, reserved
    header.U32(0).U32(0).U32(0);                  // description, palette
    header.U32(1000).U32(1000).U32(264).U32(264); // reference device
    return header.Data() + body;
}

// An enhanced metafile: the header record, then brushes, a pen, two
// rectangles, a 16-bit polygon and the end record. With ADraw false only the
// header and the end.
QByteArray WriteEMF(bool ADraw = true)
{
    std::vector<QByteArray> records;
    auto record = [&](quint32 AType, const TBytes& APayload) { records.push_back(EMFRecord(AType, APayload)); };
    if (ADraw) {
        record(39, TBytes().U32(1).U32(0).U32(Red).U32(0));  // EMR_CREATEBRUSHINDIRECT, solid red
        record(39, TBytes().U32(2).U32(0).U32(Blue).U32(0)); // solid blue
        record(39, TBytes().U32(3).U32(1).U32(0).U32(0));    // BS_NULL
        record(38, TBytes().U32(4).U32(0).U32(1).U32(0).U32(0)); // EMR_CREATEPEN, solid black
        record(37, TBytes().U32(4));                             // EMR_SELECTOBJECT
        record(37, TBytes().U32(3));
        record(43, TBytes().U32(0).U32(0).U32(400).U32(200)); // EMR_RECTANGLE
        record(37, TBytes().U32(1));
        record(43, TBytes().U32(20).U32(20).U32(120).U32(100));
        record(37, TBytes().U32(2));
        TBytes polygon; // EMR_POLYGON16: bounds, count, points
        polygon.U32(200).U32(40).U32(380).U32(180).U32(3);
        for (const TPoint& p : Triangle)
            polygon.U16(p.X).U16(p.Y);
        record(86, polygon);
    }
    return EMFOf(records);
}

// A placeable Windows metafile: the placeable header (96 units to the
// inch), the metafile header, window origin and extent, brushes, a pen, two
// rectangles, a polygon and the end record.
// A WMF record: size in words, function, parameter words.
QByteArray WMFRecord(int AFunction, std::initializer_list<int> AWords)
{
    TBytes r;
    r.U32(3 + qint64(AWords.size())).U16(AFunction);
    for (int w : AWords)
        r.U16(w);
    return r.Data();
}

// A placeable Windows metafile (96 units to the inch) of a 400 x 200 sheet
// holding the records: window origin and extent first, the end record last.
QByteArray WMFOf(const std::vector<QByteArray>& ARecords)
{
    std::vector<QByteArray> records{WMFRecord(0x020B, {0, 0}),      // META_SETWINDOWORG y, x
                                    WMFRecord(0x020C, {200, 400})}; // META_SETWINDOWEXT y, x
    records.insert(records.end(), ARecords.begin(), ARecords.end());
    records.push_back(WMFRecord(0x0000, {})); // META_EOF
    QByteArray body;
    qsizetype largest = 0;
    for (const QByteArray& r : records) {
        body += r;
        largest = std::max(largest, r.size() / 2);
    }
    TBytes header; // META_HEADER: memory type, nine words, version 3
    header.U16(1).U16(9).U16(0x0300).U32((18 + body.size()) / 2).U16(4).U32(largest).U16(0);
    TBytes placeable;
    placeable.U32(0x9AC6CDD7).U16(0).U16(0).U16(0).U16(400).U16(200).U16(96).U32(0);
    quint16 checksum = 0;
    for (int i = 0; i < 10; ++i)
        checksum ^= qFromLittleEndian<quint16>(placeable.Data().constData() + 2 * i);
    placeable.U16(checksum);
    return placeable.Data() + header.Data() + body;
}

// The same sheet as WriteEMF draws, as a Windows metafile: brushes, a pen,
// two rectangles and a polygon.
QByteArray WriteWMF()
{
    return WMFOf({
        WMFRecord(0x02FC, {0, int(Red & 0xFFFF), int(Red >> 16), 0}),   // META_CREATEBRUSHINDIRECT: object 0
        WMFRecord(0x02FC, {0, int(Blue & 0xFFFF), int(Blue >> 16), 0}), // object 1
        WMFRecord(0x02FC, {1, 0, 0, 0}),                                // BS_NULL: object 2
        WMFRecord(0x02FA, {0, 1, 0, 0, 0}),                             // META_CREATEPENINDIRECT: object 3
        WMFRecord(0x012D, {3}),                                         // META_SELECTOBJECT
        WMFRecord(0x012D, {2}),
        WMFRecord(0x041B, {200, 400, 0, 0}), // META_RECTANGLE bottom, right, top, left
        WMFRecord(0x012D, {0}),
        WMFRecord(0x041B, {100, 120, 20, 20}),
        WMFRecord(0x012D, {1}),
        WMFRecord(0x0324, {3, Triangle[0].X, Triangle[0].Y, Triangle[1].X, Triangle[1].Y, Triangle[2].X,
                           Triangle[2].Y}), // META_POLYGON
    });
}

// The picture at one pixel per drawing unit, on grey.
QImage Render(TqvGraphic& AGraphic) { return RenderGraphic(AGraphic); }

// The pixel at a place of the 400 x 200 sheet, whatever size it was drawn at.
QRgb AtSheet(const QImage& AImage, double x, double y)
{
    return AImage.pixel(std::min(AImage.width() - 1, int(x / 400 * AImage.width())),
                        std::min(AImage.height() - 1, int(y / 200 * AImage.height()))) |
           0xFF000000u;
}

// Whether a pixel of row y from column x0 up to x1 is black.
bool BlackWithin(const QImage& AImage, int x0, int x1, int y)
{
    for (int x = x0; x < x1; ++x)
        if ((AImage.pixel(x, y) & 0xFFFFFF) == 0)
            return true;
    return false;
}

class Metafiles : public ::testing::Test
{
protected:
    void SetUp() override { RegisterQvStandardFileFormats(); }
    TempDataDir dir;
};

TEST_F(Metafiles, WMFAndEMFAreDrawnLikeCADDrawings)
{
    const struct {
        const char* File;
        QByteArray Bytes;
    } cases[] = {{"plan.emf", WriteEMF()}, {"plan.wmf", WriteWMF()}, {"PLAN2.WMF", WriteWMF()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        const QString file = dir.writeFile(QString::fromLatin1(c.File), c.Bytes);
        ASSERT_TRUE(IsReadablePlanFile(file));
        std::unique_ptr<TqvGraphic> g = LoadQvGraphicFromFile(file);
        ASSERT_TRUE(g);
        EXPECT_EQ(g->ClassName(), QStringLiteral("TMetafile"));
        EXPECT_TRUE(g->GraphicClass()->InheritsFrom(TsgCADImageClass()));
        EXPECT_EQ(DefaultPageType(g.get()), QStringLiteral(".EMF Page"));
        // The sheet keeps its proportions (2:1).
        ASSERT_GT(g->Width(), 100);
        EXPECT_NEAR(double(g->Width()) / g->Height(), 2.0, 0.05);

        // Drawn at its own size and at four times that: a vector page.
        for (const double zoom : {1.0, 4.0}) {
            SCOPED_TRACE(zoom);
            QImage img(int(g->Width() * zoom), int(g->Height() * zoom), QImage::Format_RGB32);
            img.fill(Qt::gray);
            {
                QPainter painter(&img);
                g->Draw(painter, QRectF(0, 0, img.width(), img.height()));
            }
            EXPECT_EQ(AtSheet(img, 70, 60), qRgb(255, 0, 0)) << "the red rectangle at the top left";
            EXPECT_EQ(AtSheet(img, 290, 80), qRgb(0, 0, 255)) << "the blue triangle";
            EXPECT_EQ(AtSheet(img, 70, 150), qRgb(255, 255, 255)) << "paper below the rectangle";
            EXPECT_EQ(AtSheet(img, 200, 160), qRgb(255, 255, 255)) << "paper beside the triangle";
            // The frame's edges lie within the picture's first and last
            // sheet pixel, whatever the zoom.
            EXPECT_TRUE(BlackWithin(img, 0, int(zoom), int(img.height() * 0.75))) << "the frame's left edge";
            EXPECT_TRUE(BlackWithin(img, img.width() - int(zoom), img.width(), int(img.height() * 0.75)))
                << "the frame's right edge";
        }

        // Black drawing mode draws the fills black, like a CAD drawing's lines.
        auto& cad = static_cast<TqvCADGraphic&>(*g);
        cad.SetDrawMode(TqvCADDrawMode::dmBlack);
        const QImage black = Render(*g);
        EXPECT_EQ(AtSheet(black, 70, 60), qRgb(0, 0, 0));
        EXPECT_EQ(AtSheet(black, 70, 150), qRgb(255, 255, 255));
        cad.SetDrawMode(TqvCADDrawMode::dmNormal);

        // Saved, the file's own bytes; read back, the same picture.
        QBuffer saved;
        saved.open(QIODevice::WriteOnly);
        g->SaveToStream(saved);
        EXPECT_EQ(saved.data(), c.Bytes);
        std::unique_ptr<TqvGraphic> copy = g->Clone();
        EXPECT_EQ(Render(*copy), Render(*g));
    }
}

// A rectangle, rounded rectangle or ellipse over (20,20)-(120,100), red,
// whichever corners its record gives first: each is drawn where it lies.
TEST_F(Metafiles, ShapesAreDrawnWhateverTheOrderOfTheirCorners)
{
    enum TShape { Rectangle, RoundRect, Ellipse };
    const struct {
        const char* What;
        int L, T, R, B;
    } orders[] = {
        {"top left first", 20, 20, 120, 100},
        {"bottom up", 20, 100, 120, 20},
        {"right to left", 120, 20, 20, 100},
        {"bottom right first", 120, 100, 20, 20},
    };
    for (const TShape shape : {Rectangle, RoundRect, Ellipse})
        for (const auto& o : orders) {
            SCOPED_TRACE(std::string(o.What) + (shape == Rectangle ? ", rectangle"
                                                : shape == RoundRect ? ", rounded rectangle"
                                                                     : ", ellipse"));
            TBytes box;
            box.U32(o.L).U32(o.T).U32(o.R).U32(o.B);
            if (shape == RoundRect)
                box.U32(10).U32(10);
            const QByteArray emf = EMFOf({
                EMFRecord(39, TBytes().U32(1).U32(0).U32(Red).U32(0)), // EMR_CREATEBRUSHINDIRECT
                EMFRecord(39, TBytes().U32(2).U32(1).U32(0).U32(0)),   // BS_NULL
                EMFRecord(37, TBytes().U32(2)),                        // EMR_SELECTOBJECT
                EMFRecord(43, TBytes().U32(0).U32(0).U32(400).U32(200)), // the sheet's frame
                EMFRecord(37, TBytes().U32(1)),
                EMFRecord(shape == Rectangle ? 43 : shape == RoundRect ? 44 : 42, box), // EMR_RECTANGLE, ...
            });
            const std::initializer_list<int> wmfBox = {o.B, o.R, o.T, o.L};
            const QByteArray wmf = WMFOf({
                WMFRecord(0x02FC, {0, int(Red & 0xFFFF), int(Red >> 16), 0}), // META_CREATEBRUSHINDIRECT
                WMFRecord(0x02FC, {1, 0, 0, 0}),                              // BS_NULL
                WMFRecord(0x012D, {1}),                                       // META_SELECTOBJECT
                WMFRecord(0x041B, {200, 400, 0, 0}),                          // the sheet's frame
                WMFRecord(0x012D, {0}),
                shape == Rectangle ? WMFRecord(0x041B, wmfBox)
                : shape == Ellipse ? WMFRecord(0x0418, wmfBox)
                                   : WMFRecord(0x061C, {10, 10, o.B, o.R, o.T, o.L}), // META_ROUNDRECT
            });
            for (const auto& [file, bytes] : {std::pair{"shape.emf", emf}, std::pair{"shape.wmf", wmf}}) {
                SCOPED_TRACE(file);
                std::unique_ptr<TqvGraphic> g = LoadQvGraphicFromFile(dir.writeFile(QString::fromLatin1(file), bytes));
                ASSERT_TRUE(g);
                const QImage img = Render(*g);
                // The red pixels' bounds, in sheet units.
                QRectF red;
                for (int y = 0; y < img.height(); ++y)
                    for (int x = 0; x < img.width(); ++x)
                        if ((img.pixel(x, y) | 0xFF000000u) == qRgb(255, 0, 0)) {
                            const QRectF px(x * 400.0 / img.width(), y * 200.0 / img.height(), 400.0 / img.width(),
                                            200.0 / img.height());
                            red = red.isNull() ? px : red.united(px);
                        }
                EXPECT_NEAR(red.left(), 20, 4);
                EXPECT_NEAR(red.top(), 20, 4);
                EXPECT_NEAR(red.right(), 120, 4);
                EXPECT_NEAR(red.bottom(), 100, 4);
            }
        }
}

// A Letter-size enhanced metafile (its frame 215.9 x 279.4 mm on a 96 dpi
// reference device) that draws one filled rectangle, (200,300)-(600,500) in
// device units, near the middle of the page; its bounds hold just that.
QByteArray WriteLetterEMF(qint64 AFrameWidth, qint64 AFrameHeight)
{
    TBytes body;
    body.U32(43).U32(24).U32(200).U32(300).U32(600).U32(500); // EMR_RECTANGLE, the stock white brush and black pen
    body.U32(14).U32(20).U32(0).U32(16).U32(20);              // EMR_EOF
    TBytes header;
    header.U32(1).U32(88);
    header.U32(200).U32(300).U32(600).U32(500);                // bounds, device units
    header.U32(0).U32(0).U32(AFrameWidth).U32(AFrameHeight);   // frame, 0.01 mm
    header.U32(0x464D4520).U32(0x10000);
    header.U32(88 + body.Data().size()).U32(3);
    header.U16(1).U16(0);
    header.U32(0).U32(0).U32(0);
    header.U32(816).U32(1056).U32(216).U32(279);               // reference device: pixels, millimetres
    return header.Data() + body.Data();
}

TEST_F(Metafiles, AnEnhancedMetafilesPageIsItsHeadersFrame)
{
    const struct {
        const char* What;
        QByteArray Bytes;
        double Aspect;
    } cases[] = {
        {"a Letter page", WriteLetterEMF(21590, 27940), 21590.0 / 27940},
        {"a landscape page", WriteLetterEMF(27940, 21590), 27940.0 / 21590},
        {"no frame: the drawn bounds", WriteLetterEMF(0, 0), 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const QString file = dir.writeFile(QStringLiteral("letter.emf"), c.Bytes);
        std::unique_ptr<TqvGraphic> g = LoadQvGraphicFromFile(file);
        ASSERT_TRUE(g);
        ASSERT_GT(g->Height(), 0);
        EXPECT_NEAR(double(g->Width()) / g->Height(), c.Aspect, c.Aspect * 0.01);
    }
    // On the Letter page the rectangle keeps its place: its left edge 200
    // of 816 device units across, its middle 400 of 1056 down.
    std::unique_ptr<TqvGraphic> g =
        LoadQvGraphicFromFile(dir.writeFile(QStringLiteral("letter.emf"), WriteLetterEMF(21590, 27940)));
    const QImage img = Render(*g);
    const int edge = int(img.width() * 200.0 / 816), middle = int(img.height() * 400.0 / 1056);
    EXPECT_TRUE(BlackWithin(img, edge - 4, edge + 4, middle)) << "the rectangle's left edge";
    EXPECT_EQ(AtSheet(img, 20, 20), qRgb(255, 255, 255)) << "paper at the page's top left";
}

TEST_F(Metafiles, FilesThatAreNoMetafileOrDrawNothingAreRefusedNamingTheFile)
{
    const QByteArray emf = WriteEMF();
    const struct {
        const char* File;
        QByteArray Bytes;
        const char* Reason;
    } cases[] = {
        {"notes.wmf", "This is a text file, not a picture.\n", "Not a metafile"},
        {"notes.emf", "This is a text file, not a picture.\n", "Not a metafile"},
        {"blank.emf", WriteEMF(false), "draws nothing"},
        {"cut.emf", emf.left(60), "enhanced metafile is damaged"},
        {"cut.wmf", WriteWMF().left(30), "metafile is damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        const QString file = dir.writeFile(QString::fromLatin1(c.File), c.Bytes);
        try {
            LoadQvGraphicFromFile(file);
            ADD_FAILURE() << "no error";
        } catch (const EInvalidGraphic& e) {
            EXPECT_TRUE(e.Message().startsWith(QString::fromLatin1(c.File) + QStringLiteral(": ")))
                << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QString::fromLatin1(c.Reason))) << e.Message().toStdString();
        }
    }
}

} // namespace

} // namespace qvMetafileTestFile
