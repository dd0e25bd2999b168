// Snapping to the end points and centres of a CAD drawing near the pointer.
#include <gtest/gtest.h>

#include <QHash>
#include <QRandomGenerator>

#include "pages/qvCADSnap.h"
#include "qvCADTestSupport.h"

namespace {

// Control pixels: x as in the drawing, y flipped about 100 (the drawing's Y
// points up, the control's down).
const QTransform Flip(1, 0, 0, -1, 0, 100);

// A drawing point at control pixel (x, y) under Flip.
DL_LineData LineFrom(double x, double y, double tx, double ty)
{
    return DL_LineData(x, 100 - y, 0, tx, 100 - ty, 0);
}

class CADSnapTest : public ::testing::Test
{
protected:
    void SetUp() override { RegisterQvStandardFileFormats(); }
    std::unique_ptr<TqvCADGraphic> Load(const TWrite& AEntities, std::vector<TLayerSpec> ALayers = {})
    {
        return LoadCAD(WriteDxf(Dir, QStringLiteral("snap.dxf"), AEntities, std::move(ALayers)));
    }
    TempDataDir Dir;
};

TEST_F(CADSnapTest, APointExactlyUnderThePointerWinsAndTheSnapMovesOntoIt)
{
    // End points at (50, 50) and (51, 50); both far ends lie 40 pixels away.
    auto image = Load([](DL_Dxf& dxf, DL_WriterA& dw) {
        dxf.writeLine(dw, LineFrom(51, 50, 51, 10), On("0"));
        dxf.writeLine(dw, LineFrom(50, 50, 90, 50), On("0"));
    });
    TCADSnap snap(image.get());
    snap.SetDrawingToControl(Flip);
    EXPECT_EQ(snap.SnapDistance(), 5);
    EXPECT_TRUE(snap.SnapMask() == TObjectSnapMask({osEndPt, osCenter}));
    ASSERT_TRUE(snap.IsNearSnapPoint(QPoint(50, 50)));
    EXPECT_EQ(snap.SnapPoint(), (TFloatPoint{50, 50}));
    // From (52, 50) the nearer end is (51, 50).
    ASSERT_TRUE(snap.IsNearSnapPoint(QPoint(52, 50)));
    EXPECT_EQ(snap.SnapPoint(), (TFloatPoint{51, 50}));
    // Outside the square of 5 pixels: nothing, and the last snap stays.
    EXPECT_FALSE(snap.IsNearSnapPoint(QPoint(57, 50)));
    EXPECT_FALSE(snap.IsNearSnapPoint(QPoint(51, 44)));
    EXPECT_EQ(snap.SnapPoint(), (TFloatPoint{51, 50}));
    // The square's corner is still inside.
    EXPECT_TRUE(snap.IsNearSnapPoint(QPoint(56, 55)));
}

TEST_F(CADSnapTest, EqualDistancesGoToTheUpperRowThenTheLeft)
{
    // Four end points two pixels from (50, 50): left, right, above, below.
    const QPoint pointer(50, 50);
    auto write = [](bool AWithUpper) {
        return [AWithUpper](DL_Dxf& dxf, DL_WriterA& dw) {
            dxf.writeLine(dw, LineFrom(52, 50, 92, 50), On("Right"));
            dxf.writeLine(dw, LineFrom(50, 52, 50, 92), On("Below"));
            dxf.writeLine(dw, LineFrom(48, 50, 8, 50), On("Left"));
            if (AWithUpper)
                dxf.writeLine(dw, LineFrom(50, 48, 50, 8), On("Upper"));
        };
    };
    const std::vector<TLayerSpec> layers = {{"Right"}, {"Below"}, {"Left"}, {"Upper"}};
    {
        auto image = Load(write(true), layers);
        TCADSnap snap(image.get());
        snap.SetDrawingToControl(Flip);
        ASSERT_TRUE(snap.IsNearSnapPoint(pointer));
        EXPECT_EQ(snap.SnapPoint(), (TFloatPoint{50, 48}));
        EXPECT_EQ(snap.SnappedEntity()->Layer, QStringLiteral("Upper"));
    }
    auto image = Load(write(false), layers);
    TCADSnap snap(image.get());
    snap.SetDrawingToControl(Flip);
    ASSERT_TRUE(snap.IsNearSnapPoint(pointer));
    EXPECT_EQ(snap.SnapPoint(), (TFloatPoint{48, 50}));
    EXPECT_EQ(snap.SnappedEntity()->Layer, QStringLiteral("Left"));
}

TEST_F(CADSnapTest, WithoutADrawingNothingSnapsAndNothingChanges)
{
    TCADSnap snap;
    EXPECT_EQ(snap.Image(), nullptr);
    EXPECT_FALSE(snap.GetPointData(QPoint(0, 0)));
    EXPECT_FALSE(snap.IsNearSnapPoint(QPoint(0, 0)));
    EXPECT_EQ(snap.SnappedEntity(), nullptr);
    EXPECT_EQ(snap.SnapPoint(), (TFloatPoint{0, 0}));
    EXPECT_EQ(snap.Index(), nullptr);
}

TEST_F(CADSnapTest, TheSnappedEntityReportsItsLayerAndKind)
{
    auto image = Load(
        [](DL_Dxf& dxf, DL_WriterA& dw) {
            dxf.writeLine(dw, LineFrom(10, 10, 30, 10), On("Walls"));
            dxf.writeCircle(dw, DL_CircleData(60, 100 - 60, 0, 15), On("Columns"));
            // An arc about (20, 70) from 0 to 90 degrees: ends (35, 70) and (20, 55).
            dxf.writeArc(dw, DL_ArcData(20, 100 - 70, 0, 15, 0, 90), On("Arcs"));
        },
        {{"Walls"}, {"Columns"}, {"Arcs"}});
    TCADSnap snap(image.get());
    snap.SetDrawingToControl(Flip);
    struct Case {
        QPoint at;
        TFloatPoint snapped;
        const char* layer;
        TqvCADEntityKind kind;
    };
    const Case cases[] = {
        {{31, 11}, {30, 10}, "Walls", TqvCADEntityKind::Line},
        {{61, 58}, {60, 60}, "Columns", TqvCADEntityKind::Circle},
        {{20, 70}, {20, 70}, "Arcs", TqvCADEntityKind::Arc},
        {{34, 70}, {35, 70}, "Arcs", TqvCADEntityKind::Arc},
        {{20, 53}, {20, 55}, "Arcs", TqvCADEntityKind::Arc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer);
        ASSERT_TRUE(snap.IsNearSnapPoint(c.at));
        EXPECT_NEAR(snap.SnapPoint().X, c.snapped.X, 1e-9);
        EXPECT_NEAR(snap.SnapPoint().Y, c.snapped.Y, 1e-9);
        ASSERT_TRUE(snap.SnappedEntity());
        EXPECT_EQ(snap.SnappedEntity()->Layer, QString::fromLatin1(c.layer));
        EXPECT_EQ(snap.SnappedEntity()->Kind, c.kind);
    }
    // Nothing near the circle's rim: it has no end points.
    EXPECT_FALSE(snap.IsNearSnapPoint(QPoint(75, 60)));
}

TEST_F(CADSnapTest, TheMaskChoosesEndPointsOrCentresAndOnlyEntityMembersRebuild)
{
    auto image = Load([](DL_Dxf& dxf, DL_WriterA& dw) {
        dxf.writeLine(dw, LineFrom(10, 10, 30, 10), On("0"));
        dxf.writeCircle(dw, DL_CircleData(60, 100 - 60, 0, 15), On("0"));
        dxf.writePoint(dw, DL_PointData(80, 100 - 80, 0), On("0"));
    });
    TCADSnap snap(image.get());
    snap.SetDrawingToControl(Flip);
    EXPECT_EQ(snap.Index()->Count(), 3); // two line ends and the centre; the point is a node
    ASSERT_TRUE(snap.IsNearSnapPoint(QPoint(60, 60)));

    const TqvCADSnapIndex* before = snap.Index();
    snap.SetSnapMask({osEndPt, osCenter, osGrid, osOrtho});
    EXPECT_EQ(snap.Index(), before); // no walk over the entities

    snap.SetSnapMask({osEndPt});
    EXPECT_EQ(snap.Index()->Count(), 2);
    EXPECT_FALSE(snap.IsNearSnapPoint(QPoint(60, 60)));
    EXPECT_TRUE(snap.IsNearSnapPoint(QPoint(10, 10)));

    snap.SetSnapMask({osCenter});
    EXPECT_FALSE(snap.IsNearSnapPoint(QPoint(10, 10)));
    EXPECT_TRUE(snap.IsNearSnapPoint(QPoint(60, 60)));

    // Kinds other than end points and centres are kept but give no points.
    snap.SetSnapMask({osInsert, osNode, osMiddle, osNearest, osIntersection});
    EXPECT_TRUE(snap.SnapMask().Contains(osNode));
    EXPECT_EQ(snap.Index()->Count(), 0);
    EXPECT_FALSE(snap.IsNearSnapPoint(QPoint(80, 80)));

    ASSERT_TRUE(snap.SnappedEntity());
    snap.SetSnapMask({osEndPt, osCenter, osDisabled});
    EXPECT_EQ(snap.SnappedEntity(), nullptr);
}

TEST_F(CADSnapTest, HiddenLayersGiveNoPointsOnceTheSnapDataIsRebuilt)
{
    auto image = Load([](DL_Dxf& dxf, DL_WriterA& dw) { dxf.writeLine(dw, LineFrom(10, 10, 30, 10), On("Walls")); },
                      {{"Walls"}});
    TCADSnap snap(image.get());
    snap.SetDrawingToControl(Flip);
    EXPECT_TRUE(snap.IsNearSnapPoint(QPoint(10, 10)));
    image->SetLayerHidden(QStringLiteral("Walls"), true);
    snap.InvalidateSnapData();
    EXPECT_FALSE(snap.IsNearSnapPoint(QPoint(10, 10)));
}

TEST_F(CADSnapTest, ADrawingWithoutEntitiesGivesNoSnapPointsAndNoError)
{
    auto image = Load([](DL_Dxf&, DL_WriterA&) {});
    TCADSnap snap(image.get());
    snap.SetDrawingToControl(Flip);
    EXPECT_NO_THROW(EXPECT_FALSE(snap.IsNearSnapPoint(QPoint(0, 0))));
    EXPECT_EQ(snap.Index()->Count(), 0);
}

TEST_F(CADSnapTest, AMappingThatCannotBeInvertedOrReachesFarFindsNothing)
{
    auto image = Load([](DL_Dxf& dxf, DL_WriterA& dw) { dxf.writeLine(dw, LineFrom(10, 10, 30, 10), On("0")); });
    TCADSnap snap(image.get());
    snap.SetDrawingToControl(QTransform::fromScale(0, 0));
    EXPECT_FALSE(snap.IsNearSnapPoint(QPoint(10, 10)));
    // A pointer far outside, under a huge zoom: no point, no overflow.
    snap.SetDrawingToControl(QTransform::fromScale(1e300, 1e300));
    EXPECT_FALSE(snap.IsNearSnapPoint(QPoint(2000000000, -2000000000)));
    snap.SetDrawingToControl(QTransform::fromScale(1e-4, 1e-4)); // every point on pixel (0, 0)
    EXPECT_TRUE(snap.IsNearSnapPoint(QPoint(0, 0)));
}

// The pixel walk as written: every pixel of the square, rows from the top,
// each from the left; a pixel holds the first snap point (in drawing order)
// that rounds onto it; strictly nearer wins.
std::optional<TCADSnapData> WalkPixels(const TqvCADSnapIndex& AIndex, const QTransform& AMap, QPoint APoint, int d)
{
    QHash<QPair<int, int>, TCADSnapData> pixels;
    std::vector<TCADSnapData> ordered = AIndex.Points();
    std::sort(ordered.begin(), ordered.end(), [](auto& a, auto& b) { return a.Order < b.Order; });
    for (const TCADSnapData& p : ordered) {
        const QPointF c = AMap.map(p.CADPoint);
        const QPair<int, int> key(int(std::floor(c.x() + 0.5)), int(std::floor(c.y() + 0.5)));
        if (!pixels.contains(key))
            pixels.insert(key, p);
    }
    std::optional<TCADSnapData> best;
    double bestDist = 1.7e308;
    for (int y = APoint.y() - d; y <= APoint.y() + d; ++y)
        for (int x = APoint.x() - d; x <= APoint.x() + d; ++x) {
            auto it = pixels.find(qMakePair(x, y));
            if (it == pixels.end())
                continue;
            const double dist = double(x - APoint.x()) * (x - APoint.x()) + double(y - APoint.y()) * (y - APoint.y());
            if (dist < bestDist) {
                bestDist = dist;
                best = *it;
            }
        }
    return best;
}

TEST(CADSnapIndex, AgreesWithThePixelWalkUnderZoomAndScroll)
{
    // Many random lines and circles on a small area, so pixels are shared
    // and ties are common; three mappings (shrunk, enlarged, flipped and
    // scrolled).
    QRandomGenerator rng(36);
    std::vector<TqvCADSnapEntity> entities;
    for (int i = 0; i < 400; ++i) {
        TqvCADSnapEntity e;
        e.Kind = i % 3 ? TqvCADEntityKind::Line : TqvCADEntityKind::Circle;
        const QPointF a(rng.bounded(200), rng.bounded(200));
        const QPointF b(rng.bounded(2000) / 10.0, rng.bounded(2000) / 10.0);
        if (e.Kind == TqvCADEntityKind::Line)
            e.EndPoints = {a, b};
        else
            e.Centers = {b};
        entities.push_back(e);
    }
    const TqvCADSnapIndex index(entities, {osEndPt, osCenter});
    ASSERT_EQ(index.Count(), 266 * 2 + 134); // 266 lines with two ends, 134 circles with a centre
    int found = 0;
    for (const QTransform& map : {QTransform::fromScale(0.5, 0.5), QTransform(2.5, 0, 0, -2.5, -40, 480),
                                  QTransform(1, 0, 0, -1, 13.25, 210.5)}) {
        // Pointers over the mapped drawing and a little beyond it.
        const QRect view = map.mapRect(QRectF(0, 0, 200, 200)).toAlignedRect().adjusted(-10, -10, 10, 10);
        for (int i = 0; i < 600; ++i) {
            const QPoint p(view.left() + rng.bounded(view.width()), view.top() + rng.bounded(view.height()));
            SCOPED_TRACE(QStringLiteral("%1,%2").arg(p.x()).arg(p.y()).toStdString());
            const std::optional<TCADSnapData> expected = WalkPixels(index, map, p, 5);
            const std::optional<TCADSnapData> actual = FindCADSnapData(index, map, p, 5);
            ASSERT_EQ(bool(actual), bool(expected));
            if (expected) {
                ++found;
                EXPECT_EQ(actual->Order, expected->Order);
            }
        }
    }
    EXPECT_GT(found, 900); // most pointers find a point, so the choice among them is what is compared
}

} // namespace
