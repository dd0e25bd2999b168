// DXF dimensions and leaders at the size their drawing gives them: text
// height and arrow size from the dimension style, the header's defaults or
// the entity's own overrides, times the dimension scale; or the picture the
// CAD program stored for the dimension in a block.
#include "qvGraphicRender.h"
#include <gtest/gtest.h>

#include <QFile>
#include <cmath>

#include "TempDataDir.h"
#include "pages/qvCADDrawing.h"
#include "pages/qvCADGraphic.h"
#include "pages/qvDXFReader.h"
#include "pages/qvGraphic.h"

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvDXFDimensionSizeTestFile {

namespace {

// One group code and value per pair of lines.
QByteArray Groups(std::initializer_list<std::pair<int, QByteArray>> APairs)
{
    QByteArray out;
    for (const auto& [code, value] : APairs)
        out += QByteArray::number(code) + '\n' + value + '\n';
    return out;
}

struct TDrawingParts {
    QByteArray Header = {};         // header variables
    QByteArray DimStyles = {};      // DIMSTYLE table records
    QByteArray Blocks = {};         // block definitions
    QByteArray DimensionXData = {}; // the dimension's extended data
    QByteArray DimensionBlock = {}; // the block the dimension names ("" for none)
    QByteArray LeaderXData = {};
    QByteArray FrameWidth = "10000", FrameHeight = "1500";
};

// A 10,000 x 1,500 unit drawing (unless told otherwise): a frame, one linear dimension across the
// whole width on the line y = 1000 with its text centred at (5000, 1200),
// and a leader from (2000, 300) to (3000, 600), both in style "Plan".
QByteArray Drawing(const TDrawingParts& AParts)
{
    QByteArray dxf = Groups({{0, "SECTION"}, {2, "HEADER"}}) + AParts.Header + Groups({{0, "ENDSEC"}});
    dxf += Groups({{0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"}, {2, "DIMSTYLE"}, {70, "1"}}) + AParts.DimStyles +
           Groups({{0, "ENDTAB"}, {0, "ENDSEC"}});
    dxf += Groups({{0, "SECTION"}, {2, "BLOCKS"}}) + AParts.Blocks + Groups({{0, "ENDSEC"}});
    dxf += Groups({{0, "SECTION"}, {2, "ENTITIES"}});
    const QByteArray &w = AParts.FrameWidth, &h = AParts.FrameHeight;
    dxf += Groups({{0, "LWPOLYLINE"}, {8, "0"}, {90, "4"}, {70, "1"}, {10, "0"}, {20, "0"}, {10, w}, {20, "0"},
                   {10, w}, {20, h}, {10, "0"}, {20, h}});
    dxf += Groups({{0, "DIMENSION"}, {5, "2A"}, {8, "0"}, {2, AParts.DimensionBlock}, {10, "10000"}, {20, "1000"},
                   {11, "5000"}, {21, "1200"}, {70, "0"}, {1, ""}, {3, "Plan"}, {13, "0"}, {23, "500"},
                   {14, "10000"}, {24, "500"}, {50, "0"}}) +
           AParts.DimensionXData;
    dxf += Groups({{0, "LEADER"}, {5, "2B"}, {8, "0"}, {3, "Plan"}, {71, "1"}, {72, "0"}, {76, "2"}, {10, "2000"},
                   {20, "300"}, {10, "3000"}, {20, "600"}}) +
           AParts.LeaderXData;
    dxf += Groups({{0, "ENDSEC"}, {0, "EOF"}});
    return dxf;
}

QByteArray DimStyle(const QByteArray& AName, const QByteArray& AText, const QByteArray& AArrow,
                    const QByteArray& AScale)
{
    return Groups({{0, "DIMSTYLE"}, {2, AName}, {70, "0"}, {40, AScale}, {41, AArrow}, {140, AText}});
}

// Overrides of DIMSCALE, DIMASZ and DIMTXT in an entity's extended data.
QByteArray Overrides(const QByteArray& AText, const QByteArray& AArrow, const QByteArray& AScale)
{
    return Groups({{1001, "ACAD"}, {1000, "DSTYLE"}, {1002, "{"}, {1070, "40"}, {1040, AScale}, {1070, "41"},
                   {1040, AArrow}, {1070, "140"}, {1040, AText}, {1002, "}"}});
}

// The height in drawing units of the dark pixels inside the drawing's
// rectangle ABox, rendered at one pixel per five units.
double InkHeight(TqvGraphic& AGraphic, const QRectF& ABox)
{
    constexpr double unitsPerPixel = 5;
    const QSize size(qRound(AGraphic.Width() / unitsPerPixel), qRound(AGraphic.Height() / unitsPerPixel));
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        AGraphic.Draw(painter, QRectF(QPointF(0, 0), size));
    }
    // Drawing y grows upwards from the bottom of the picture.
    int top = size.height(), bottom = -1;
    for (int y = 0; y < size.height(); ++y) {
        const double dy = (size.height() - y - 0.5) * unitsPerPixel;
        if (dy < ABox.top() || dy > ABox.bottom())
            continue;
        for (int x = qRound(ABox.left() / unitsPerPixel); x < qRound(ABox.right() / unitsPerPixel); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    return bottom < top ? 0 : (bottom - top + 1) * unitsPerPixel;
}

// The length of the filled arrow head nearest to ATip in the model space.
double ArrowLength(const TqvCADDrawing& ADrawing, QPointF ATip)
{
    for (const TqvCADEntity& e : ADrawing.Layouts[0].Entities)
        if (e.Kind == TqvCADEntityKind::Polyline && e.Filled && e.Vertices.size() == 3) {
            const QPointF tip = e.Vertices[0].P;
            if (std::hypot(tip.x() - ATip.x(), tip.y() - ATip.y()) > 1)
                continue;
            const QPointF base = (e.Vertices[1].P + e.Vertices[2].P) / 2;
            return std::hypot(base.x() - tip.x(), base.y() - tip.y());
        }
    return 0;
}

class DXFDimensionSize : public ::testing::Test
{
protected:
    void SetUp() override { RegisterQvStandardFileFormats(); }

    std::unique_ptr<TqvGraphic> Load(const QByteArray& ABytes)
    {
        const QString path = dir.filePath(QStringLiteral("plan.dxf"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ABytes);
        f.close();
        return LoadQvGraphicFromFile(path);
    }

    TempDataDir dir;
};

} // namespace

TEST_F(DXFDimensionSize, TextAndArrowsTakeTheirSizeFromStyleHeaderOrOverrides)
{
    const struct {
        const char* What;
        TDrawingParts Parts;
        double Text, DimArrow, LeaderArrow;
    } cases[] = {
        {"the style's sizes", {{}, DimStyle("Plan", "250", "180", "1")}, 250, 180, 180},
        {"the style's sizes times its scale", {{}, DimStyle("PLAN", "2.5", "1.8", "100")}, 250, 180, 180},
        {"the header's defaults for a style without them",
         {Groups({{9, "$DIMSTYLE"}, {2, "Plan"}, {9, "$DIMTXT"}, {40, "25"}, {9, "$DIMASZ"}, {40, "18"},
                  {9, "$DIMSCALE"}, {40, "10"}}),
          Groups({{0, "DIMSTYLE"}, {2, "Plan"}, {70, "0"}})},
         250,
         180,
         180},
        {"the entity's overrides over its style",
         {{}, DimStyle("Plan", "2.5", "2.5", "1"), {}, Overrides("250", "180", "1"), {}, Overrides("25", "30", "2")},
         250,
         180,
         60},
        {"a block named but not in the drawing",
         {{}, DimStyle("Plan", "250", "180", "1"), {}, {}, "*D7"},
         250,
         180,
         180},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const QByteArray bytes = Drawing(c.Parts);
        std::unique_ptr<TqvGraphic> g = Load(bytes);
        ASSERT_TRUE(g);
        ASSERT_EQ(QSize(g->Width(), g->Height()), QSize(10000, 1500));
        // The value "10000" stands above the dimension line, well clear of it.
        EXPECT_NEAR(InkHeight(*g, QRectF(3500, 1050, 3000, 440)), c.Text, c.Text * 0.1);

        const std::shared_ptr<TqvCADDrawing> drawing = ReadDXFDrawing(bytes);
        EXPECT_NEAR(ArrowLength(*drawing, QPointF(0, 1000)), c.DimArrow, 1e-6);
        EXPECT_NEAR(ArrowLength(*drawing, QPointF(10000, 1000)), c.DimArrow, 1e-6);
        EXPECT_NEAR(ArrowLength(*drawing, QPointF(2000, 300)), c.LeaderArrow, 1e-6);
    }
}

// Without its block, a dimension shows its length times DIMLFAC from its
// overrides, its style or the header, as the block would show it.
TEST_F(DXFDimensionSize, ABlocklessDimensionShowsItsLengthTimesTheLinearFactor)
{
    const QByteArray plain = DimStyle("Plan", "250", "180", "1");
    const struct {
        const char* What;
        TDrawingParts Parts;
        QString Shown;
    } cases[] = {
        {"no factor anywhere", {{}, plain}, QStringLiteral("10000")},
        {"the style's factor", {{}, plain + Groups({{144, "2"}})}, QStringLiteral("20000")},
        {"the header's factor for a style without one", {Groups({{9, "$DIMLFAC"}, {40, "0.5"}}), plain},
         QStringLiteral("5000")},
        {"the entity's override over its style",
         {{},
          plain + Groups({{144, "2"}}),
          {},
          Groups({{1001, "ACAD"}, {1000, "DSTYLE"}, {1002, "{"}, {1070, "144"}, {1040, "0.25"}, {1002, "}"}})},
         QStringLiteral("2500")},
        {"a negative factor, for paper space only", {{}, plain + Groups({{144, "-2"}})}, QStringLiteral("10000")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const std::shared_ptr<TqvCADDrawing> drawing = ReadDXFDrawing(Drawing(c.Parts));
        QStringList texts;
        for (const TqvCADEntity& e : drawing->Layouts[0].Entities)
            if (e.Kind == TqvCADEntityKind::Text)
                texts << e.Text;
        EXPECT_EQ(texts, QStringList{c.Shown});
    }
}

TEST_F(DXFDimensionSize, TheDimensionsStoredBlockIsDrawnInPlaceOfABuiltUpOne)
{
    // The block draws the dimension line, and its text 300 units high
    // between y = 1100 and 1400.
    TDrawingParts parts;
    parts.DimStyles = DimStyle("Plan", "2.5", "2.5", "1");
    parts.DimensionBlock = "*D1";
    parts.Blocks = Groups({{0, "BLOCK"}, {8, "0"}, {2, "*D1"}, {70, "1"}, {10, "0"}, {20, "0"}, {3, "*D1"},
                           {0, "LINE"}, {8, "0"}, {10, "0"}, {20, "1000"}, {11, "10000"}, {21, "1000"},
                           {0, "TEXT"}, {8, "0"}, {10, "4200"}, {20, "1100"}, {40, "300"}, {1, "10000"},
                           {0, "ENDBLK"}, {8, "0"}});
    const QByteArray bytes = Drawing(parts);
    std::unique_ptr<TqvGraphic> g = Load(bytes);
    ASSERT_TRUE(g);
    EXPECT_NEAR(InkHeight(*g, QRectF(3500, 1050, 3000, 440)), 300, 30);

    const std::shared_ptr<TqvCADDrawing> drawing = ReadDXFDrawing(bytes);
    int inserts = 0, texts = 0;
    for (const TqvCADEntity& e : drawing->Layouts[0].Entities) {
        inserts += e.Kind == TqvCADEntityKind::Insert && e.Block == QLatin1String("*D1");
        texts += e.Kind == TqvCADEntityKind::Text;
    }
    EXPECT_EQ(inserts, 1);
    EXPECT_EQ(texts, 0) << "no built-up text over the stored one";
    EXPECT_EQ(ArrowLength(*drawing, QPointF(0, 1000)), 0) << "no built-up arrows";
}

// The CAD program's own text in a dimension's block is multi-line text
// attached by its middle and turned by the degrees it stores: "6000" stands
// upright along a vertical dimension, centred on its point (11200, 3000).
TEST_F(DXFDimensionSize, AStoredBlocksTurnedTextSitsCentredOnItsPoint)
{
    TDrawingParts parts;
    parts.DimStyles = DimStyle("Plan", "250", "180", "1");
    parts.DimensionBlock = "*D2";
    parts.Blocks = Groups({{0, "BLOCK"}, {8, "0"}, {2, "*D2"}, {70, "1"}, {10, "0"}, {20, "0"}, {3, "*D2"},
                           {0, "MTEXT"}, {8, "0"}, {10, "11200"}, {20, "3000"}, {40, "250"}, {71, "5"},
                           {1, "6000"}, {50, "90.0"}, {0, "ENDBLK"}, {8, "0"}});
    parts.FrameWidth = "12000"; // room on the right for the text
    parts.FrameHeight = "6000";
    std::unique_ptr<TqvGraphic> g = Load(Drawing(parts));
    ASSERT_TRUE(g);
    ASSERT_EQ(QSize(g->Width(), g->Height()), QSize(12000, 6000));
    constexpr double unitsPerPixel = 5;
    QImage image(g->Width() / int(unitsPerPixel), g->Height() / int(unitsPerPixel), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        g->Draw(painter, QRectF(0, 0, image.width(), image.height()));
    }
    // The ink inside the box (10200..11900, 1500..4500), the frame left out.
    QRectF ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QPointF p(x * unitsPerPixel, (image.height() - y) * unitsPerPixel);
            if (p.x() > 10200 && p.x() < 11900 && p.y() > 1500 && p.y() < 4500 && qGray(image.pixel(x, y)) < 128)
                ink = ink.isNull() ? QRectF(p, QSizeF(unitsPerPixel, unitsPerPixel))
                                   : ink.united(QRectF(p, QSizeF(unitsPerPixel, unitsPerPixel)));
        }
    ASSERT_FALSE(ink.isNull());
    EXPECT_NEAR(ink.width(), 250, 30) << "the capitals' height lies across";
    EXPECT_GT(ink.height(), 600) << "the four digits run upwards";
    EXPECT_NEAR(ink.center().x(), 11200, 40);
    EXPECT_NEAR(ink.center().y(), 3000, 150);
}

// Fills a stretch of the stack with a pattern, so that a reader that trusts a
// field it never set finds something other than zeros there.
[[gnu::noinline]] void DirtyTheStack(unsigned char APattern)
{
    volatile unsigned char buffer[64 * 1024];
    for (size_t i = 0; i < sizeof(buffer); ++i)
        buffer[i] = APattern;
}

// Multi-line text keeps the turn its file states, every time it is read,
// whatever the memory the reader starts on holds: degrees, or radians where
// the file names an old writer that stored them.
TEST_F(DXFDimensionSize, MultiLineTextIsTurnedAsItsFileStatesEveryTime)
{
    struct TCase {
        const char* Name;
        QByteArray Comment, Angle;
        double Degrees;
    } cases[] = {
        {"no writer named", "", "90.0", 90},
        {"a current writer named", "dxflib 3.26.4.0", "45", 45},
        {"an old writer that stored radians", "dxflib 2.0.2.0", "1.5707963267948966", 90},
    };
    for (const TCase& c : cases) {
        QByteArray dxf;
        if (!c.Comment.isEmpty())
            dxf += Groups({{999, c.Comment}});
        dxf += Groups({{0, "SECTION"}, {2, "ENTITIES"}, {0, "MTEXT"}, {8, "0"}, {10, "100"}, {20, "200"},
                       {40, "25"}, {71, "1"}, {1, "6000"}, {50, c.Angle}, {0, "ENDSEC"}, {0, "EOF"}});
        for (int round = 0; round < 50; ++round) {
            DirtyTheStack(round % 2 ? 0xFF : 0x5A);
            std::vector<char> heap(64 * 1024, char(round % 2 ? 0xFF : 0x20));
            heap.clear();
            heap.shrink_to_fit();
            const std::shared_ptr<TqvCADDrawing> drawing = ReadDXFDrawing(dxf);
            const TqvCADEntity* text = nullptr;
            for (const TqvCADEntity& e : drawing->Layouts[0].Entities)
                if (e.Kind == TqvCADEntityKind::Text)
                    text = &e;
            ASSERT_TRUE(text) << c.Name;
            ASSERT_NEAR(text->Rotation, c.Degrees, 1e-6) << c.Name << ", read " << round + 1;
        }
    }
}

} // namespace qvDXFDimensionSizeTestFile
