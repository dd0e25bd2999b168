// DXF drawings written by dxflib's own writer: dimensions and leaders are
// drawn, solids, traces and hatches (with an island) are filled, the sheet's edges fall inside the picture,
// and decimal commas read as decimal points.
#include "qvGraphicRender.h"
#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QRegularExpression>

#include "TempDataDir.h"
#include "qvCADTestSupport.h"
#include "pages/qvCADGraphic.h"
#include "pages/qvDXFReader.h"
#include "pages/qvGraphic.h"

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvDXFFillsTestFile {

namespace {

// The picture at one pixel per drawing unit, on grey.
QImage Render(TqvCADGraphic& AGraphic) { return RenderGraphic(AGraphic); }

QRgb At(const QImage& AImage, int x, int y) { return AImage.pixel(x, y) | 0xFF000000u; }

// A closed square boundary loop of four line edges.
void WriteSquareLoop(DL_Dxf& dxf, DL_WriterA& dw, double x0, double y0, double x1, double y1)
{
    dxf.writeHatchLoop1(dw, DL_HatchLoopData(4));
    dxf.writeHatchEdge(dw, DL_HatchEdgeData(x0, y0, x1, y0));
    dxf.writeHatchEdge(dw, DL_HatchEdgeData(x1, y0, x1, y1));
    dxf.writeHatchEdge(dw, DL_HatchEdgeData(x1, y1, x0, y1));
    dxf.writeHatchEdge(dw, DL_HatchEdgeData(x0, y1, x0, y0));
    dxf.writeHatchLoop2(dw, DL_HatchLoopData(4));
}

class DXFFills : public ::testing::Test
{
protected:
    void SetUp() override { RegisterQvStandardFileFormats(); }
    TempDataDir dir;
};

TEST_F(DXFFills, SolidsTracesAndHatchesAreFilledAroundTheirIslands)
{
    const QString file = WriteDxf(dir, QStringLiteral("fills.dxf"), [](DL_Dxf& dxf, DL_WriterA& dw) {
        // The sheet: 300 x 100 units.
        dxf.writeLine(dw, DL_LineData(0, 0, 0, 300, 100, 0), On("0"));
        // Corners in the file's order: the third and fourth swap places.
        dxf.writeSolid(dw, DL_SolidData(10, 10, 0, 50, 10, 0, 10, 50, 0, 50, 50, 0), On("0", 1));
        dxf.writeTrace(dw, DL_TraceData(60, 10, 0, 90, 10, 0, 60, 50, 0, 90, 50, 0), On("0", 5));
        // A solid green hatch with a square island in its middle.
        const DL_HatchData solid(2, true, 1, 0, "SOLID");
        dxf.writeHatch1(dw, solid, On("0", 3));
        WriteSquareLoop(dxf, dw, 100, 10, 190, 90);
        WriteSquareLoop(dxf, dw, 130, 30, 160, 70);
        dxf.writeHatch2(dw, solid, On("0", 3));
        // A patterned blue hatch.
        const DL_HatchData pattern(1, false, 1, 0, "ANSI31");
        dxf.writeHatch1(dw, pattern, On("0", 5));
        WriteSquareLoop(dxf, dw, 200, 10, 290, 90);
        dxf.writeHatch2(dw, pattern, On("0", 5));
    });
    std::unique_ptr<TqvCADGraphic> g = LoadCAD(file);
    ASSERT_TRUE(g);
    ASSERT_EQ(QSize(g->Width(), g->Height()), QSize(300, 100));
    const QImage img = Render(*g);
    const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255), green = qRgb(0, 255, 0);
    // Picture y runs down from the sheet's top (y = 100).
    const struct {
        const char* What;
        int X, Y;
        QRgb Colour;
        bool Is;
    } cases[] = {
        {"solid inside", 30, 70, red, true},     {"solid corner", 12, 88, red, true},
        {"outside the solid", 30, 30, red, false}, {"trace inside", 75, 70, blue, true},
        {"hatch", 115, 50, green, true},         {"hatch near its edge", 185, 15, green, true},
        {"island", 145, 50, green, false},       {"outside the hatch", 115, 95, green, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(At(img, c.X, c.Y) == c.Colour, c.Is) << c.What << " " << std::hex << At(img, c.X, c.Y);

    // The pattern draws lines across its area: some pixels blue, some not.
    int patterned = 0, plain = 0;
    for (int y = 20; y < 80; ++y)
        for (int x = 210; x < 280; ++x)
            (At(img, x, y) == blue ? patterned : plain)++;
    EXPECT_GT(patterned, 100);
    EXPECT_GT(plain, 100);
}

// Every dimension kind and a leader, written without blocks, drawn from
// their definition points with their measurements.
TEST_F(DXFFills, DimensionsAndLeadersAreDrawnWithTheirMeasurements)
{
    const QString file = WriteDxf(dir, QStringLiteral("dims.dxf"), [](DL_Dxf& dxf, DL_WriterA& dw) {
        // The sheet: 400 x 200 units.
        dxf.writePolyline(dw, DL_PolylineData(4, 0, 0, 1), On("0"));
        for (const QPointF p : {QPointF(0, 0), QPointF(400, 0), QPointF(400, 200), QPointF(0, 200)})
            dxf.writeVertex(dw, DL_VertexData(p.x(), p.y(), 0, 0));
        dxf.writePolylineEnd(dw);
        // The writer stores the kind as given (0 linear, 1 aligned, 2 angular,
        // 3 diameter, 4 radius, 5 angular by three points, 6 ordinate).
        auto dim = [](int type, double x, double y, double mx, double my) {
            return DL_DimensionData(x, y, 0, mx, my, 0, type, 5, 1, 1, "", "standard", 0);
        };
        const DL_Attributes red = On("0", 1);
        // (20,20)-(120,20) measured along X on a line at y = 50.
        dxf.writeDimLinear(dw, dim(0, 20, 50, 70, 56), DL_DimLinearData(20, 20, 0, 120, 20, 0, 0, 0), red);
        // A 60-80-100 slope, its line 10 units off.
        dxf.writeDimAligned(dw, dim(1, 192, 26, 215, 75), DL_DimAlignedData(200, 20, 0, 260, 100, 0), red);
        dxf.writeDimRadial(dw, dim(4, 300, 150, 320, 140), DL_DimRadialData(330, 150, 0, 0), red);
        dxf.writeDimDiametric(dw, dim(3, 160, 150, 130, 140), DL_DimDiametricData(100, 150, 0, 0), red);
        // Two lines meeting at (20,100) at a right angle, the arc through (50,130).
        dxf.writeDimAngular2L(dw, dim(2, 20, 160, 60, 140),
                              DL_DimAngular2LData(20, 100, 0, 80, 100, 0, 20, 100, 0, 50, 130, 0), red);
        dxf.writeDimAngular3P(dw, dim(5, 230, 180, 250, 190),
                              DL_DimAngular3PData(250, 150, 0, 200, 195, 0, 200, 150, 0), red);
        dxf.writeDimOrdinate(dw, dim(6 | 64, 0, 0, 350, 86), DL_DimOrdinateData(350, 40, 0, 350, 80, 0, true), red);
        const DL_LeaderData leader(1, 0, 3, 0, 0, 1, 10, 3);
        dxf.writeLeader(dw, leader, red);
        for (const QPointF p : {QPointF(380, 180), QPointF(360, 160), QPointF(330, 160)})
            dxf.writeLeaderVertex(dw, DL_LeaderVertexData(p.x(), p.y(), 0));
        dxf.writeLeaderEnd(dw, leader);
    });

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    std::shared_ptr<TqvCADDrawing> drawing = ReadDXFDrawing(f.readAll());
    QStringList texts;
    for (const TqvCADEntity& e : drawing->Layouts[0].Entities)
        if (e.Kind == TqvCADEntityKind::Text)
            texts << e.Text;
    texts.sort();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("100"), QStringLiteral("100"), QStringLiteral("350"),
                                  QStringLiteral("90\u00B0"), QStringLiteral("90\u00B0"), QStringLiteral("R30"),
                                  QStringLiteral("\u230060")}));

    std::unique_ptr<TqvCADGraphic> g = LoadCAD(file);
    ASSERT_TRUE(g);
    ASSERT_EQ(QSize(g->Width(), g->Height()), QSize(400, 200));
    const QImage img = Render(*g);
    // Drawing units to picture pixels (Y down, one pixel per unit).
    auto red = [&img](double x, double y) {
        const int px = int(0.5 + x * 399 / 400), py = int(0.5 + (200 - y) * 199 / 200);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (img.rect().contains(px + dx, py + dy) && At(img, px + dx, py + dy) == qRgb(255, 0, 0))
                    return true;
        return false;
    };
    const struct {
        const char* What;
        double X, Y;
    } marks[] = {
        {"linear dimension line", 70, 50}, {"linear extension line", 20, 35}, {"linear line end", 21.5, 50},
        {"aligned dimension line", 222, 66}, {"radius line", 315, 150}, {"diameter line", 115, 150},
        {"angle arc", 50, 130},  {"angle arc of three points", 230, 180}, {"ordinate leader", 350, 60},
        {"leader", 345, 160},   {"leader start", 379, 179},
    };
    for (const auto& m : marks)
        EXPECT_TRUE(red(m.X, m.Y)) << m.What;
    EXPECT_FALSE(red(70, 35)) << "nothing between the extension lines";
}

TEST_F(DXFFills, TheSheetsRightAndBottomEdgesAreInsideThePicture)
{
    const QString file = WriteDxf(dir, QStringLiteral("frame.dxf"), [](DL_Dxf& dxf, DL_WriterA& dw) {
        dxf.writePolyline(dw, DL_PolylineData(4, 0, 0, 1), On("0", 1));
        for (const QPointF p : {QPointF(0, 0), QPointF(120, 0), QPointF(120, 60), QPointF(0, 60)})
            dxf.writeVertex(dw, DL_VertexData(p.x(), p.y(), 0, 0));
        dxf.writePolylineEnd(dw);
    });
    std::unique_ptr<TqvCADGraphic> g = LoadCAD(file);
    ASSERT_TRUE(g);
    ASSERT_EQ(QSize(g->Width(), g->Height()), QSize(120, 60));
    const QImage img = Render(*g);
    const QRgb red = qRgb(255, 0, 0);
    EXPECT_EQ(At(img, 0, 30), red) << "left edge";
    EXPECT_EQ(At(img, 119, 30), red) << "right edge";
    EXPECT_EQ(At(img, 60, 0), red) << "top edge";
    EXPECT_EQ(At(img, 60, 59), red) << "bottom edge";
    EXPECT_NE(At(img, 60, 30), red);
}

TEST_F(DXFFills, DecimalCommasReadAsDecimalPoints)
{
    const QString file = WriteDxf(dir, QStringLiteral("comma.dxf"), [](DL_Dxf& dxf, DL_WriterA& dw) {
        dxf.writeLine(dw, DL_LineData(0.5, 0, 0, 2.5, 1.25, 0), On("0"));
    });
    // The same file as a program writing with a decimal comma saves it.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QString text = QString::fromLatin1(f.readAll());
    f.close();
    text.replace(QRegularExpression(QStringLiteral("^(\\s*-?\\d+)\\.(\\d+)\\s*$"),
                                    QRegularExpression::MultilineOption),
                 QStringLiteral("\\1,\\2"));
    ASSERT_TRUE(text.contains(QStringLiteral("\n2,5")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toLatin1());
    f.close();

    std::unique_ptr<TqvCADGraphic> g = LoadCAD(file);
    ASSERT_TRUE(g);
    const QRectF ext = g->Extents();
    EXPECT_DOUBLE_EQ(ext.left(), 0.5);
    EXPECT_DOUBLE_EQ(ext.right(), 2.5);
    EXPECT_DOUBLE_EQ(ext.bottom(), 1.25);
}

} // namespace

} // namespace qvDXFFillsTestFile
