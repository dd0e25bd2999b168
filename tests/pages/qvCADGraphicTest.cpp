/*
 * Writes small DXF drawings with dxflib, loads them as CAD graphics and compares page size, snap
 * points and rendered pixels with values worked out by hand. Most checks rest on one mapping: at
 * one pixel per drawing unit, drawing Y points up while image rows run down, so a point at height
 * y lands on row page height minus y. Rotation, layer and layout settings change the loaded
 * graphic, so a new rendering is taken after a change. Text decoding is checked on the parsed
 * drawing, and damaged or unsupported files must raise an error that names them.
 */
#include "qvGraphicRender.h"
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <dl_dxf.h>
#include <functional>

#include "TempDataDir.h"
#include "qvCADTestSupport.h"
#include "pages/qvCADDrawing.h"
#include "pages/qvCADGraphic.h"
#include "pages/qvDXFReader.h"
#include "pages/qvGraphic.h"

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvCADGraphicTestFile {

namespace {

// The picture at one pixel per drawing unit.
QImage Render(TqvCADGraphic& AGraphic) { return RenderGraphic(AGraphic); }

// A pixel of that colour at (x, y) or next to it (line rasterisation may
// fall either side of an exact coordinate).
bool HasNear(const QImage& AImage, int x, int y, QRgb AColor)
{
    // Searches the 3 by 3 block around the point, so a line drawn one pixel off still counts while
    // one two pixels away does not.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const QPoint p(x + dx, y + dy);
            // The bounds test comes first because `pixel` needs a valid position, and probes may
            // touch the image edge. The mask drops the alpha byte, so just red, green and blue are
            // compared.
            if (AImage.rect().contains(p) && (AImage.pixel(p) & 0xFFFFFF) == (AColor & 0xFFFFFF))
                return true;
        }
    return false;
}

bool AllOf(const QImage& AImage, QRgb AColor)
{
    for (int y = 0; y < AImage.height(); ++y)
        for (int x = 0; x < AImage.width(); ++x)
            if ((AImage.pixel(x, y) & 0xFFFFFF) != (AColor & 0xFFFFFF))
                return false;
    return true;
}

// Compares each axis within 1e-6, since rotated and trigonometric coordinates carry rounding
// errors that exact equality would reject.
bool Near(QPointF a, QPointF b) { return std::abs(a.x() - b.x()) < 1e-6 && std::abs(a.y() - b.y()) < 1e-6; }

class CADGraphic : public ::testing::Test
{
protected:
    // Formats must be registered before a test loads anything, because the file extension selects
    // the graphic class.
    void SetUp() override { RegisterQvStandardFileFormats(); }
    TempDataDir dir;
};

// A red line on layer "Walls" from (0,0) to (100,50).
QString WallLine(const TempDataDir& ADir, bool AOff = false)
{
    // The last argument is the layer table: name, colour number and whether the layer is switched
    // off. The line takes its red from layer colour 1, so changing the layer changes the line.
    return WriteDxf(
        ADir, QStringLiteral("wall.dxf"),
        [](DL_Dxf& dxf, DL_WriterA& dw) { dxf.writeLine(dw, DL_LineData(0, 0, 0, 100, 50, 0), On("Walls")); },
        {{"Walls", 1, AOff}});
}

} // namespace

TEST_F(CADGraphic, LoadsByExtensionWithExtentsAndKeepsItsBytes)
{
    const QString path = WallLine(dir);
    auto g = LoadCAD(path);
    EXPECT_EQ(g->ClassName(), QStringLiteral("TsgCADdxfImage"));
    EXPECT_EQ(DefaultPageType(g.get()), QStringLiteral(".DXF Page"));
    EXPECT_EQ(g->Width(), 100);
    EXPECT_EQ(g->Height(), 50);
    EXPECT_FALSE(g->Empty());
    EXPECT_EQ(g->LayoutCount(), 1);
    EXPECT_TRUE(g->LayerNames().contains(QStringLiteral("Walls")));

    // Saved bytes are the file's own, also from a copy.
    g->SetRotation(90);
    const std::unique_ptr<TqvGraphic> copy = g->Clone();
    // The unrotated page is 100 by 50, so a width of 50 proves that the quarter turn was carried
    // over.
    EXPECT_EQ(copy->Width(), 50); // the copy keeps the rotation
    const QString saved = dir.filePath(QStringLiteral("saved.dxf"));
    copy->SaveToFile(saved);
    // Equality holds although the copy is rotated: saving gives back the loaded bytes, without the
    // view setting.
    EXPECT_EQ(dir.readFile(QStringLiteral("saved.dxf")), dir.readFile(QStringLiteral("wall.dxf")));

    // The DWG rows share one kind; DWF stays registered.
    EXPECT_EQ(GetQvFileFormats()->GetClassNameByExt(QStringLiteral("dwg")), QStringLiteral("TsgDWGImage"));
    EXPECT_EQ(GetQvFileFormats()->GetClassNameByExt(QStringLiteral("dwt")), QStringLiteral("TsgDWGImage"));
    // Lookup accepts a leading dot and ignores letter case.
    EXPECT_EQ(GetQvFileFormats()->GetClassNameByExt(QStringLiteral(".DXF")), QStringLiteral("TsgCADdxfImage"));
    EXPECT_EQ(GetQvFileFormats()->GetClassNameByExt(QStringLiteral("dwf")), QStringLiteral("TsgDWFImage"));
}

TEST_F(CADGraphic, ColoursBlackModeAndLayerSettings)
{
    auto g = LoadCAD(WallLine(dir));
    // Probe the middle of the line: drawing (50, 25) is pixel (50, 25) with Y up.
    QImage img = Render(*g);
    EXPECT_TRUE(HasNear(img, 50, 25, qRgb(255, 0, 0))) << "layer colour 1 is red";
    // Row 45 is height 5 on this 50-high page. At x = 5 the line is at height 2.5, about row 47,
    // so this pixel shows plain background.
    EXPECT_EQ(img.pixel(5, 45) & 0xFFFFFF, 0xFFFFFFu) << "background white";

    g->SetDrawMode(TqvCADDrawMode::dmBlack);
    img = Render(*g);
    EXPECT_TRUE(HasNear(img, 50, 25, qRgb(0, 0, 0)));
    EXPECT_FALSE(HasNear(img, 50, 25, qRgb(255, 0, 0)));

    g->SetDrawMode(TqvCADDrawMode::dmNormal);
    // Windows colours keep red in the low byte, so `clBlue` is 0xFF0000; taken as ordinary RGB it
    // would come out red. The lower-case name also shows that layer names match without regard to
    // case.
    g->SetLayerColor(QStringLiteral("walls"), clBlue); // a Windows colour integer
    g->SetBackgroundColor(Qt::black);
    img = Render(*g);
    EXPECT_TRUE(HasNear(img, 50, 25, qRgb(0, 0, 255)));
    EXPECT_EQ(img.pixel(5, 45) & 0xFFFFFF, 0u);

    // White is restored so that the following all-white check can hold.
    g->SetBackgroundColor(Qt::white);
    g->SetLayerHidden(QStringLiteral("WALLS"), true);
    EXPECT_TRUE(AllOf(Render(*g), qRgb(255, 255, 255))) << "a hidden layer leaves no pixel";
    // Hidden layers drop out of the snap list as well as the picture, so nothing invisible can be
    // snapped to.
    EXPECT_TRUE(g->Entities().empty());
    EXPECT_EQ(g->Width(), 100) << "hiding a layer keeps the page size";
}

TEST_F(CADGraphic, LayerOffInTheFileIsHiddenUntilShown)
{
    auto g = LoadCAD(WallLine(dir, true));
    // The off flag from the file becomes the initial hidden state, which later calls can override.
    EXPECT_TRUE(g->LayerHidden(QStringLiteral("Walls")));
    EXPECT_TRUE(AllOf(Render(*g), qRgb(255, 255, 255)));
    g->SetLayerHidden(QStringLiteral("Walls"), false);
    EXPECT_TRUE(HasNear(Render(*g), 50, 25, qRgb(255, 0, 0)));
}

TEST_F(CADGraphic, NinetyDegreesTurnsTheDrawingLeft)
{
    // A base line and an upright stroke near its right end.
    const QString path = WriteDxf(dir, QStringLiteral("turn.dxf"), [](DL_Dxf& dxf, DL_WriterA& dw) {
        dxf.writeLine(dw, DL_LineData(0, 0, 0, 100, 0, 0), On("0"));
        dxf.writeLine(dw, DL_LineData(80, 0, 0, 80, 40, 0), On("0"));
    });
    auto g = LoadCAD(path);
    ASSERT_EQ(g->Width(), 100);
    ASSERT_EQ(g->Height(), 40);
    QImage img = Render(*g);
    EXPECT_TRUE(HasNear(img, 80, 20, qRgb(0, 0, 0)));

    g->SetRotation(90);
    // A left turn maps (x, y) to (-y, x). The 100 by 40 page therefore spans x from -40 to 0 and y
    // from 0 to 100, swapping width and height.
    EXPECT_EQ(g->Width(), 40);
    EXPECT_EQ(g->Height(), 100);
    img = Render(*g);
    // Turned left the right end is on top: the stroke lies across row 20
    // (turned right it would lie across row 80).
    EXPECT_TRUE(HasNear(img, 20, 20, qRgb(0, 0, 0)));
    EXPECT_FALSE(HasNear(img, 20, 80, qRgb(0, 0, 0)));
    EXPECT_FALSE(HasNear(img, 80 - 60, 100 - 20, qRgb(0, 0, 0)));

    // Snap points turn with it: (80,40) goes to (-40,80).
    bool found = false;
    // Snap points stay in drawing units turned about the origin, not shifted to the page corner,
    // hence the negative x.
    for (const TqvCADSnapEntity& e : g->Entities())
        for (const QPointF& p : e.EndPoints)
            found = found || Near(p, QPointF(-40, 80));
    EXPECT_TRUE(found);

    g->ResetRotation();
    EXPECT_EQ(g->Width(), 100);
}

TEST_F(CADGraphic, ExtentsOfCurves)
{
    struct Case {
        const char* name;
        TWrite write;
        QRectF extents; // left, bottom (min y), width, height
    };
    // Half the width of the 45 to 135 degree arc of radius 10, about 7.07. Its ends lie at (-7.07,
    // 7.07) and (7.07, 7.07) and its top at 10, so the box is about 14.14 wide and 2.93 high; ends
    // alone would give no height.
    const double s = std::sqrt(0.5) * 10;
    const Case cases[] = {
        {"bulge ccw goes below the chord",
         [](DL_Dxf& dxf, DL_WriterA& dw) {
             dxf.writePolyline(dw, DL_PolylineData(2, 0, 0, 0), On("0"));
             // A bulge is the tangent of a quarter of the arc's angle and shapes the segment
             // leaving its vertex. Bulge 1 is tan(45°), a half circle, and positive means
             // counter-clockwise: from (0,0) to (10,0) it dips to y = -5.
             dxf.writeVertex(dw, DL_VertexData(0, 0, 0, 1));
             dxf.writeVertex(dw, DL_VertexData(10, 0, 0, 0));
             dxf.writePolylineEnd(dw);
         },
         QRectF(0, -5, 10, 5)},
        {"bulge cw goes above the chord",
         [](DL_Dxf& dxf, DL_WriterA& dw) {
             dxf.writePolyline(dw, DL_PolylineData(2, 0, 0, 0), On("0"));
             // The negative sign makes the same half circle run clockwise, so it rises to y = 5.
             dxf.writeVertex(dw, DL_VertexData(0, 0, 0, -1));
             dxf.writeVertex(dw, DL_VertexData(10, 0, 0, 0));
             dxf.writePolylineEnd(dw);
         },
         QRectF(0, 0, 10, 5)},
        {"closed polyline with a quarter bulge back to the start",
         [](DL_Dxf& dxf, DL_WriterA& dw) {
             // The last argument, 1, closes the polyline, so the third vertex's bulge applies to
             // the segment back to the first.
             dxf.writePolyline(dw, DL_PolylineData(3, 0, 0, 1), On("0"));
             dxf.writeVertex(dw, DL_VertexData(0, 0, 0, 0));
             dxf.writeVertex(dw, DL_VertexData(10, 0, 0, 0));
             // tan(π/8) is a quarter of 90 degrees, giving a quarter circle of radius 10 from
             // (10,10) to (0,0).
             dxf.writeVertex(dw, DL_VertexData(10, 10, 0, std::tan(M_PI / 8)));
             dxf.writePolylineEnd(dw);
         },
         // the closing quarter arc about (10,0) stays inside the square
         QRectF(0, 0, 10, 10)},
        {"arc through its 90 degree extreme",
         [](DL_Dxf& dxf, DL_WriterA& dw) { dxf.writeArc(dw, DL_ArcData(0, 0, 0, 10, 45, 135), On("0")); },
         QRectF(-s, s, 2 * s, 10 - s)},
        {"arc across zero degrees",
         [](DL_Dxf& dxf, DL_WriterA& dw) { dxf.writeArc(dw, DL_ArcData(0, 0, 0, 10, 270, 90), On("0")); },
         QRectF(0, -10, 10, 20)},
        {"circle",
         [](DL_Dxf& dxf, DL_WriterA& dw) { dxf.writeCircle(dw, DL_CircleData(5, 5, 0, 2), On("0")); },
         QRectF(3, 3, 4, 4)},
        {"rotated ellipse",
         [](DL_Dxf& dxf, DL_WriterA& dw) {
             // The major axis ends at (0,10) from the centre and the ratio 0.5 makes the minor
             // half-axis 5, so the ellipse stands upright: 10 wide and 20 high.
             dxf.writeEllipse(dw, DL_EllipseData(0, 0, 0, 0, 10, 0, 0.5, 0, 2 * M_PI), On("0"));
         },
         QRectF(-5, -10, 10, 20)},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto g = LoadCAD(WriteDxf(dir, QStringLiteral("curve%1.dxf").arg(n++), c.write));
        const QRectF e = g->Extents();
        EXPECT_NEAR(e.left(), c.extents.left(), 1e-6);
        // `top` holds the lowest y here, because these rectangles keep the drawing's upward Y.
        EXPECT_NEAR(e.top(), c.extents.top(), 1e-6);
        EXPECT_NEAR(e.width(), c.extents.width(), 1e-6);
        EXPECT_NEAR(e.height(), c.extents.height(), 1e-6);
        // Fractional widths round up to whole pixels: 14.14 gives 15. Subtracting 1e-9 keeps a
        // width such as 10.000000000001 from rounding up to 11.
        EXPECT_EQ(g->Width(), int(std::ceil(c.extents.width() - 1e-9)));
    }
}

TEST_F(CADGraphic, InsertPlacesItsBlockScaledAndRotated)
{
    const auto entities = [](DL_Dxf& dxf, DL_WriterA& dw) {
        // This line fixes the page width at 100, while the top of the inserted block at y = 30
        // fixes the height.
        dxf.writeLine(dw, DL_LineData(0, 0, 0, 100, 0, 0), On("0"));
        // Block line (0,0)-(10,0) about base (5,0): scale 2, a quarter turn,
        // at (50,20): from (50,10) to (50,30).
        dxf.writeInsert(dw, DL_InsertData("Door", 50, 20, 0, 2, 2, 1, 90, 1, 1, 0, 0), On("Doors", 3));
    };
    const auto blocks = [](DL_Dxf& dxf, DL_WriterA& dw) {
        // The base point is subtracted before scaling and turning. The line's ends become (-5,0)
        // and (5,0), then (-10,0) and (10,0), then (0,-10) and (0,10), and finally move by
        // (50,20).
        dxf.writeBlock(dw, DL_BlockData("Door", 0, 5, 0, 0));
        dxf.writeLine(dw, DL_LineData(0, 0, 0, 10, 0, 0), On("0", 0)); // by block: green
        // The circle's centre equals the base point, so it lands exactly on the insertion point,
        // and scale 2 makes its radius 2.
        dxf.writeCircle(dw, DL_CircleData(5, 0, 0, 1), On("0"));
        dxf.writeEndBlock(dw, "Door");
    };
    auto g = LoadCAD(WriteDxf(dir, QStringLiteral("door.dxf"), entities, {{"Doors", 5}}, {"Door"}, blocks));
    EXPECT_EQ(g->Width(), 100);
    EXPECT_EQ(g->Height(), 30);

    bool line = false, centre = false;
    for (const TqvCADSnapEntity& e : g->Entities()) {
        // End points are compared in order, so the start of the block line must still come first
        // after the transform.
        if (e.Kind == TqvCADEntityKind::Line && e.EndPoints.size() == 2 && Near(e.EndPoints[0], QPointF(50, 10)) &&
            Near(e.EndPoints[1], QPointF(50, 30))) {
            line = true;
            EXPECT_EQ(e.Layer, QStringLiteral("Doors")) << "block content on layer 0 takes the insert's layer";
        }
        if (e.Kind == TqvCADEntityKind::Circle)
            centre = Near(e.Centers.at(0), QPointF(50, 20));
    }
    EXPECT_TRUE(line);
    EXPECT_TRUE(centre);

    // Pixel (50, 30 - 15): the line is drawn in the insert's colour, the
    // circle in the layer colour the insert's layer gives it (blue).
    const QImage img = Render(*g);
    EXPECT_TRUE(HasNear(img, 50, 30 - 15, qRgb(0, 255, 0)));
    // The circle's leftmost point is (48,20), which is row 10 on the 30-high page. Probing there
    // keeps two columns away from the green line through the centre.
    EXPECT_TRUE(HasNear(img, 48, 30 - 20, qRgb(0, 0, 255)));

    // The block's content sits on layer 0 but follows the insert's layer, so hiding "Doors" must
    // remove it too.
    g->SetLayerHidden(QStringLiteral("Doors"), true);
    EXPECT_FALSE(HasNear(Render(*g), 50, 15, qRgb(0, 255, 0)));
}

TEST_F(CADGraphic, EntitiesListEndPointsAndCentres)
{
    auto g = LoadCAD(WriteDxf(
        dir, QStringLiteral("snap.dxf"),
        [](DL_Dxf& dxf, DL_WriterA& dw) {
            dxf.writeLine(dw, DL_LineData(1, 2, 0, 3, 4, 0), On("A"));
            dxf.writeArc(dw, DL_ArcData(10, 10, 0, 5, 0, 90), On("B"));
            dxf.writeCircle(dw, DL_CircleData(-5, -5, 0, 1), On("B"));
            dxf.writePolyline(dw, DL_PolylineData(2, 0, 0, 0), On("A"));
            dxf.writeVertex(dw, DL_VertexData(20, 0, 0, 1));
            dxf.writeVertex(dw, DL_VertexData(30, 0, 0, 0));
            dxf.writePolylineEnd(dw);
        },
        {{"A"}, {"B"}}));
    const std::vector<TqvCADSnapEntity> list = g->Entities();
    // Entities keep their writing order, which the indices below rely on, and the polyline counts
    // as one entity.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].Layer, QStringLiteral("A"));
    EXPECT_TRUE(Near(list[0].EndPoints.at(0), QPointF(1, 2)));
    EXPECT_TRUE(Near(list[0].EndPoints.at(1), QPointF(3, 4)));
    EXPECT_EQ(list[1].Layer, QStringLiteral("B"));
    EXPECT_TRUE(Near(list[1].Centers.at(0), QPointF(10, 10)));
    // The arc of radius 5 about (10,10) runs from 0 to 90 degrees, so it starts at (15,10) and
    // ends at (10,15).
    EXPECT_TRUE(Near(list[1].EndPoints.at(0), QPointF(15, 10)));
    EXPECT_TRUE(Near(list[1].EndPoints.at(1), QPointF(10, 15)));
    // A full circle has no start or end, so it offers just its centre.
    EXPECT_TRUE(list[2].EndPoints.empty());
    EXPECT_TRUE(Near(list[2].Centers.at(0), QPointF(-5, -5)));
    // Bulge 1 makes a half circle whose diameter runs from (20,0) to (30,0), so its centre is the
    // midpoint.
    EXPECT_TRUE(Near(list[3].Centers.at(0), QPointF(25, 0)));
    EXPECT_EQ(list[3].EndPoints.size(), 2u);
}

TEST_F(CADGraphic, PaperSpaceIsASecondLayout)
{
    // The second paper layout's entities live in its "*Paper_Space0" block.
    auto g = LoadCAD(WriteDxf(
        dir, QStringLiteral("layouts.dxf"),
        [](DL_Dxf& dxf, DL_WriterA& dw) { dxf.writeLine(dw, DL_LineData(0, 0, 0, 100, 50, 0), On("0")); }, {},
        {"*Paper_Space0"},
        [](DL_Dxf& dxf, DL_WriterA& dw) {
            dxf.writeBlock(dw, DL_BlockData("*Paper_Space0", 0, 0, 0, 0));
            dxf.writeLine(dw, DL_LineData(0, 0, 0, 20, 10, 0), On("0"));
            dxf.writeEndBlock(dw, "*Paper_Space0");
        }));
    ASSERT_EQ(g->LayoutCount(), 2);
    EXPECT_EQ(g->LayoutName(0), QStringLiteral("Model"));
    EXPECT_EQ(g->Width(), 100);
    g->SetCurrentLayout(1);
    EXPECT_EQ(g->CurrentLayout(), 1);
    // Page size follows the current layout: the paper block's line spans 20 by 10, against 100 by
    // 50 in the model.
    EXPECT_EQ(g->Width(), 20);
    EXPECT_EQ(g->Height(), 10);
    // An index past the last layout leaves the current choice as it was.
    g->SetCurrentLayout(5); // ignored
    EXPECT_EQ(g->CurrentLayout(), 1);
}

TEST_F(CADGraphic, DrawsOnlyTheClippedPartAndTexts)
{
    auto g = LoadCAD(WriteDxf(dir, QStringLiteral("text.dxf"), [](DL_Dxf& dxf, DL_WriterA& dw) {
        dxf.writeLine(dw, DL_LineData(0, 0, 0, 100, 100, 0), On("0"));
        dxf.writeText(dw, DL_TextData(10, 60, 0, 0, 0, 0, 20, 1, 0, 0, 0, "HH", "standard", 0), On("0"));
    }));
    // A zoomed view: the drawing is 10 times larger than the image, clipped.
    QImage img(100, 100, QImage::Format_RGB32);
    img.fill(Qt::gray);
    QPainter painter(&img);
    painter.setClipRect(QRect(0, 0, 50, 100));
    // The target is 1000 pixels wide for 100 units, a scale of 10. Drawing x = 50 lands at -450 +
    // 500 = 50, and y = 50 at -450 + (100 - 50) * 10 = 50.
    g->Draw(painter, QRectF(-450, -450, 1000, 1000));
    painter.end();
    // Drawing (50, 50) lands at pixel (50, 50); the background fills only the clip.
    EXPECT_TRUE(HasNear(img, 49, 50, qRgb(0, 0, 0)));
    // Column 80 lies outside the clip, so the earlier grey fill must survive.
    EXPECT_EQ(img.pixel(80, 80), QColor(Qt::gray).rgb());
    EXPECT_EQ(img.pixel(10, 20) & 0xFFFFFF, 0xFFFFFFu);

    // The text's glyphs leave dark pixels inside its box (x 10..34, y 60..80).
    const QImage full = Render(*g);
    // The diagonal crosses columns 10 to 33 around rows 66 to 90, well below the text's rows 20 to
    // 39, so dark pixels counted here come from the glyphs. The low threshold leaves room for
    // different fonts.
    int dark = 0;
    for (int y = 100 - 80; y < 100 - 60; ++y)
        for (int x = 10; x < 34; ++x)
            dark += qGray(full.pixel(x, y)) < 128;
    EXPECT_GT(dark, 20);
}

// Characters outside the drawing's code page come as "\U+XXXX" escapes, in
// single-line and multi-line text alike, among the other formatting codes.
TEST_F(CADGraphic, TextsDecodeUnicodeEscapes)
{
    // `Written` is the text as stored in the file, with each doubled C++ backslash standing for
    // one. In multi-line text, braces group a font switch, `\P` starts a new line and a doubled
    // backslash is a literal one, which must be consumed before `\U+` is looked for. An escape
    // with fewer than four hex digits stays as written.
    const struct {
        const char* What;
        bool MText;
        std::string Written;
        QString Shown;
    } cases[] = {
        {"a single-line note", false, "\\U+0416\\U+0438\\U+043B", QStringLiteral("Жил")},
        {"lower-case hex among Latin text", false, "Kitchen \\U+00e9t\\U+00E9", QStringLiteral("Kitchen été")},
        {"a multi-line note", true, "\\U+0416\\U+0438\\U+043B", QStringLiteral("Жил")},
        {"inside a font switch, over two lines", true, "{\\fArial|b0;\\U+0416\\U+0438\\U+043B}\\P\\U+0414",
         QStringLiteral("Жил\nД")},
        {"a written backslash before U+", true, "a\\\\U+0416", QStringLiteral("a\\U+0416")},
        {"too few hex digits", false, "\\U+41", QStringLiteral("\\U+41")},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const QString path = WriteDxf(dir, QStringLiteral("note%1.dxf").arg(n++), [&c](DL_Dxf& dxf, DL_WriterA& dw) {
            if (c.MText)
                dxf.writeMText(dw, DL_MTextData(10, 60, 0, 1, 0, 0, 5, 100, 1, 1, 1, 1.0, c.Written, "standard", 0),
                               On("0"));
            else
                dxf.writeText(dw, DL_TextData(10, 60, 0, 0, 0, 0, 5, 1, 0, 0, 0, c.Written, "standard", 0), On("0"));
        });
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Reading the drawing directly gives access to the decoded strings, which a rendered
        // picture could not confirm.
        const std::shared_ptr<TqvCADDrawing> drawing = ReadDXFDrawing(f.readAll());
        QStringList texts;
        for (const TqvCADEntity& e : drawing->Layouts[0].Entities)
            if (e.Kind == TqvCADEntityKind::Text)
                texts << e.Text;
        // Comparing whole lists also catches a note that was dropped or split into several
        // entities.
        EXPECT_EQ(texts, QStringList{c.Shown});
    }
}

TEST_F(CADGraphic, BadFilesGiveAnErrorNamingTheFile)
{
    // The valid drawing supplies the bytes for the truncated case, which keeps a proper beginning
    // but stops halfway.
    const QByteArray good = dir.readFile(QFileInfo(WallLine(dir)).fileName());
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* says;
    };
    // DWG files open with a six-character version tag. The three DWG cases cover no valid tag, the
    // tag of R2018, and the R2000 tag AC1015 followed by junk. The DWF case has a registered
    // extension but no reader, so it must fail with its own message.
    const Case cases[] = {
        {"cut.dxf", good.left(good.size() / 2), "ends early"},
        {"notes.dxf", "These are my notes\nabout the plan\n", "Not a DXF drawing"},
        {"empty.dxf", "", "Not a DXF drawing"},
        {"binary.dxf", "AutoCAD Binary DXF\r\n\x1a", "Binary DXF"},
        {"plan.dwg", QByteArray(4096, '\x5a'), "Not a DWG drawing"},
        {"new.dwg", QByteArray("AC1032") + QByteArray(4096, '\0'), "R2018"},
        {"broken.dwg", QByteArray("AC1015") + QByteArray(4096, '\x7f'), "DWG"},
        {"sheet.dwf", "(DWF V06.00)", "No reader"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.writeFile(QString::fromLatin1(c.name), c.bytes);
        try {
            LoadQvGraphicFromFile(path);
            // This records a failure without leaving the loop, so the remaining files are still
            // tried.
            ADD_FAILURE() << "loaded";
        } catch (const EInvalidGraphic& e) {
            // The message must name the file as well as the reason.
            EXPECT_TRUE(e.Message().contains(QString::fromLatin1(c.name))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QString::fromLatin1(c.says))) << e.Message().toStdString();
        }
    }
}

} // namespace qvCADGraphicTestFile
