// Linear runs: quantities and the closed flag, the band of the line width in
// pixels, hit tests at two zooms and the snap to band corners.
#include "model/qvImageProperty.h"
#include "model/qvTextProperty.h"
#include "pages/qvLinear.h"
#include "pages/qvRasterGraphic.h"
#include "qvAnnotationTestSupport.h"

namespace {

// Refuses snapping to one point.
class SnapTools : public TakeoffTools
{
public:
    // Compares by identity. While Refused is null, every actual point is accepted.
    bool CanSnapPoint(TqvObject* APoint) override { return APoint != Refused; }
    TqvObject* Refused = nullptr;
};

// Gives each test a run item under Root and pointer tools whose active page is Page. Tests add
// sections through NewRun, then set properties and look at quantities, pixels, hits or snaps.
class LinearTest : public AnnotationFixture
{
protected:
    void SetUp() override
    {
        // Page and Root come from the base fixture, so its SetUp has to run before they are used
        // below.
        AnnotationFixture::SetUp();
        SetPointerTools(&Snap);
        Snap.Active = Page;
        Run = TqvTreeObject::New<TqvLinear>(Root, false, QString(), QStringLiteral("Wall"));
    }
    // Makes an opaque pure red section, which lets the drawing tests compare exact colours.
    // SetClosed is called only on request, so an open run starts without a Closed property.
    TqvLinearSection* NewRun(const TArrayOfFloatPoint& APoints, bool AClosed = false)
    {
        auto* s = NewSection<TqvLinearSection>(Run, APoints);
        if (AClosed)
            s->SetClosed(true);
        s->SetColor(clRed);
        s->SetTransparency(0);
        return s;
    }
    static void SetNumberValue(TqvTreeObject* AObject, const QString& AName, double AValue)
    {
        AObject->Properties()->SetValue(AName, Value(AValue), TqvNumberProperty::StaticClass());
    }
    static void SetText(TqvTreeObject* AObject, const QString& AName, const QString& AValue)
    {
        AObject->Properties()->SetValue(AName, Value(AValue), TqvTextProperty::StaticClass());
    }
    // The section drawn on a white 200 x 200 buffer showing the page 1:1.
    static QImage Draw(TqvDrawObject* AObject, bool AHideSelection = true)
    {
        QImage b = WhiteBuffer(200);
        AObject->Draw(b, View(200), AHideSelection);
        return b;
    }
    // An exact match, so a blended edge pixel does not count. The tests therefore sample a little
    // inside or outside a band's edge.
    static bool IsRed(const QImage& B, int X, int Y) { return B.pixel(X, Y) == qRgb(255, 0, 0); }

    SnapTools Snap;
    TqvLinear* Run = nullptr;
};

// A 10 x 20 unit rectangle at 50 pixels per unit.
const TArrayOfFloatPoint cRectangle{{0, 0}, {500, 0}, {500, 1000}, {0, 1000}};

}

TEST_F(LinearTest, QuantitiesOpenAndClosed)
{
    // The rectangle's sides add up to 3000 pixels, or 60 units at 50 pixels per unit; without the
    // closing side it is 2000 pixels, or 40 units. An open run of n points has n - 1 segments and
    // a closed one n, even if the closing segment has no length: five points with the last on the
    // first give 5 closed and 4 open. A page without a scale gives length 0 but still counts
    // segments.
    struct Case {
        const char* name;
        TArrayOfFloatPoint points;
        bool closed;
        double scaleX, scaleY;
        const char* linear;
        const char* segments;
    } cases[] = {
        {"closed rectangle", cRectangle, true, 50, 50, "60.00", "4"},
        {"open rectangle", cRectangle, false, 50, 50, "40.00", "3"},
        {"last point on the first, closed", {{0, 0}, {500, 0}, {500, 1000}, {0, 1000}, {0, 0}}, true, 50, 50,
         "60.00", "5"},
        {"last point on the first, open", {{0, 0}, {500, 0}, {500, 1000}, {0, 1000}, {0, 0}}, false, 50, 50,
         "60.00", "4"},
        {"unscaled page", cRectangle, true, 0, 0, "0.00", "4"},
        {"only ScaleX", cRectangle, true, 50, 0, "60.00", "4"},
        {"one point open", {{10, 10}}, false, 50, 50, "0.00", "0"},
        {"one point closed", {{10, 10}}, true, 50, 50, "0.00", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page->SetScaleX(c.scaleX);
        Page->SetScaleY(c.scaleY);
        TqvLinearSection* s = NewRun(c.points, c.closed);
        EXPECT_EQ(s->GetClosed(), c.closed);
        EXPECT_EQ(Function(s, QStringLiteral("Linear Total")), QString::fromLatin1(c.linear));
        EXPECT_EQ(Function(s, QStringLiteral("Segment Count")), QString::fromLatin1(c.segments));
        // Removes the run so that cases do not pile up in the shared item and page.
        s->Delete();
    }
}

TEST_F(LinearTest, ItemTotalsItsRuns)
{
    Page->SetScaleX(50);
    Page->SetScaleY(50);
    // The item sums the quantity properties of its sections.
    for (TqvLinearSection* s : {NewRun(cRectangle, true), NewRun(cRectangle, false)}) {
        SetNumber(s, QStringLiteral("Linear Total"), QStringLiteral("[!Linear Total]"));
        SetNumber(s, QStringLiteral("Segment Count"), QStringLiteral("[!Segment Count]"));
    }
    // The closed run gives 60 units and 4 segments, the open one 40 and 3, hence 100 and 7.
    // Comparing as numbers keeps the check independent of how the total is formatted.
    EXPECT_EQ(Function(Run, QStringLiteral("Linear Total")).toDouble(), 100);
    EXPECT_EQ(Function(Run, QStringLiteral("Segment Count")).toDouble(), 7);
}

TEST_F(LinearTest, RecordingModesSetTheClosedFlag)
{
    TqvLinearSection* s = NewRun({{0, 0}, {10, 0}, {10, 10}});
    EXPECT_FALSE(s->GetClosed());
    // An open run is one with no Closed property at all, not one that stores false.
    EXPECT_EQ(s->Properties()->ByName(QStringLiteral("Closed")), nullptr);
    s->RecordingStarted(qvrmBox);
    EXPECT_TRUE(s->GetClosed());
    // Starting point to point leaves the flag as it was.
    s->RecordingStarted(qvrmPointToPoint);
    EXPECT_TRUE(s->GetClosed());
    // Unlike starting a recording, changing the mode to point to point during one does clear the
    // flag.
    s->RecordingModeChanged(qvrmPointToPoint);
    EXPECT_FALSE(s->GetClosed());
    s->RecordingModeChanged(qvrm8PointBox);
    EXPECT_TRUE(s->GetClosed());
    // Removing the property reopens the run.
    s->Properties()->Delete(QStringLiteral("Closed"));
    EXPECT_FALSE(s->GetClosed());
}

TEST_F(LinearTest, DefaultTransparencyComesFromTheSetting)
{
    SetSetting(QStringLiteral("DefaultLinearTransparency"), Value(77));
    // Uses NewSection directly, because NewRun would overwrite the default with transparency 0.
    TqvLinearSection* s = NewSection<TqvLinearSection>(Run, {{0, 0}, {10, 0}});
    EXPECT_EQ(s->GetTransparency(), 77);
    EXPECT_EQ(TqvLinearSection::DefaultTransparency(), 77);
}

TEST_F(LinearTest, BandOfTheLineWidthBySide)
{
    // 10 pixels per unit: a band 2 units wide is 20 pixels.
    Page->SetScaleX(10);
    Page->SetScaleY(10);
    TqvLinearSection* s = NewRun({{20, 100}, {180, 100}});
    SetNumberValue(s, QStringLiteral("Line Width"), 2);
    // The run goes left to right at row 100 and rows grow downward. Center covers about rows 90 to
    // 110, Right 80 to 100 and Left 100 to 120, so Right lies above the line and Left below it.
    struct Case {
        const char* side;
        std::vector<int> red, white; // rows at column 100
    } cases[] = {
        {"Center", {91, 100, 109}, {88, 112}},
        {"Right", {81, 99}, {78, 102, 110}},
        {"Left", {101, 119}, {90, 98, 122}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        SetText(s, QStringLiteral("Line Side"), QString::fromLatin1(c.side));
        const QImage b = Draw(s);
        for (int y : c.red)
            EXPECT_TRUE(IsRed(b, 100, y)) << y;
        for (int y : c.white)
            EXPECT_TRUE(IsWhite(b, 100, y)) << y;
    }
}

TEST_F(LinearTest, ClosedBandIsFilledBetweenItsRings)
{
    Page->SetScaleX(10);
    TqvLinearSection* s = NewRun({{50, 50}, {150, 50}, {150, 150}, {50, 150}}, true);
    SetNumberValue(s, QStringLiteral("Line Width"), 2);
    const QImage b = Draw(s);
    // Half the 20 pixel band lies on each side of the square's outline, so the outer ring runs
    // from 40 to 160 and the inner one from 60 to 140. The red points include a corner and (55,
    // 100), which lies on the closing side.
    for (auto [x, y] : {std::pair{100, 45}, {100, 55}, {55, 100}, {145, 100}, {100, 155}, {50, 50}})
        EXPECT_TRUE(IsRed(b, x, y)) << x << "," << y;
    // Two points inside the inner ring and two beyond the outer one.
    for (auto [x, y] : {std::pair{100, 100}, {70, 70}, {100, 35}, {165, 100}})
        EXPECT_TRUE(IsWhite(b, x, y)) << x << "," << y;
}

TEST_F(LinearTest, BandAlphaIsTheOppositeOfTheTransparency)
{
    Page->SetScaleX(10);
    TqvLinearSection* s = NewRun({{20, 100}, {180, 100}});
    SetNumberValue(s, QStringLiteral("Line Width"), 2);
    // Alpha is 255 minus the transparency, held within 0 to 255: 155 gives 100, while 300 gives 0
    // and -20 gives 255.
    for (auto [transparency, alpha] : {std::pair{0, 255}, {155, 100}, {255, 0}, {300, 0}, {-20, 255}}) {
        SCOPED_TRACE(transparency);
        s->SetTransparency(transparency);
        // Starts fully transparent, so the pixel's alpha is the band's own. On a white buffer it
        // would be opaque whatever the transparency.
        QImage b(200, 200, QImage::Format_ARGB32);
        b.fill(0);
        s->Draw(b, View(200), true);
        EXPECT_EQ(qAlpha(b.pixel(100, 100)), alpha);
    }
}

TEST_F(LinearTest, ThinRunAndSelectionStipple)
{
    // With no Line Width the run is drawn as a thin pen line instead of a band.
    TqvLinearSection* s = NewRun({{20, 100}, {180, 100}});
    QImage b = Draw(s);
    EXPECT_TRUE(IsRed(b, 100, 100));
    EXPECT_TRUE(IsWhite(b, 100, 106));
    // The pen keeps its width when the view is zoomed in.
    QImage zoomed = WhiteBuffer(200);
    // Shows 100 page units on 200 pixels, a zoom of 2 that keeps the run at row 100. A pen growing
    // with the zoom could reach row 106.
    s->Draw(zoomed, FloatRect(50, 50, 150, 150), true);
    EXPECT_TRUE(IsRed(zoomed, 100, 100));
    EXPECT_TRUE(IsWhite(zoomed, 100, 106));

    s->SetSelected(true);
    b = Draw(s, false);
    int changes = 0;
    // Starts one pixel after the run's beginning, so that x - 1 is still on it, and stops short of
    // its end at 180. These 149 steps at five pixels per colour give 29 or 30 changes, and the
    // bounds below allow one more either way.
    for (int x = 21; x < 170; ++x) {
        const QRgb p = b.pixel(x, 100);
        // Only black and white may occur: the stipple replaces the run's red rather than mixing
        // with it.
        ASSERT_TRUE(p == qRgb(255, 255, 255) || p == qRgb(0, 0, 0)) << x;
        if (p != b.pixel(x - 1, 100))
            ++changes;
    }
    // Runs of five white and five black pixels.
    EXPECT_GE(changes, 28);
    EXPECT_LE(changes, 31);
    // Hidden selection: no stipple.
    b = Draw(s, true);
    EXPECT_TRUE(IsRed(b, 100, 100));
}

TEST_F(LinearTest, HatchWithScaleZeroIgnoresThePageScale)
{
    TqvLinearSection* s = NewRun({{20, 100}, {180, 100}});
    // A white run on white paper leaves the hatch lines as the only source of blue.
    s->SetColor(clWhite);
    SetText(s, QStringLiteral("Fill Type"), QStringLiteral("hatch pattern"));
    SetText(s, QStringLiteral("HatchPattern"), QStringLiteral("45, 0,0, 0,6"));
    SetNumberValue(s, QStringLiteral("Hatch Pattern Color"), clBlue);
    // Changes the width together with the scale: 6 units at 10 pixels per unit and 3 units at 20
    // both make 60 pixels. Any difference between the two pictures then comes from the pattern.
    const auto drawAt = [&](double AScale) {
        // The same 60 pixel band at both scales.
        Page->SetScaleX(AScale);
        SetNumberValue(s, QStringLiteral("Line Width"), 60 / AScale);
        return Draw(s);
    };
    SetNumberValue(s, QStringLiteral("HatchPatternScale"), 0);
    const QImage a = drawAt(10);
    EXPECT_EQ(a, drawAt(20));
    // Guards the comparison above, which two bands without any hatch would also pass. The loose
    // colour limits let blended line pixels count.
    int blue = 0;
    for (int x = 20; x < 180; ++x)
        if (qBlue(a.pixel(x, 100)) > 200 && qRed(a.pixel(x, 100)) < 100)
            ++blue;
    EXPECT_GT(blue, 10);
    // With a scale the pattern follows the page scale.
    SetNumberValue(s, QStringLiteral("HatchPatternScale"), 1);
    EXPECT_NE(drawAt(10), drawAt(20));
}

TEST_F(LinearTest, TextureIsVisibleOnAnOpaqueRun)
{
    Page->SetScaleX(10);
    TqvLinearSection* s = NewRun({{20, 100}, {180, 100}});
    SetNumberValue(s, QStringLiteral("Line Width"), 4);
    SetText(s, QStringLiteral("Fill Type"), QStringLiteral("Texture"));
    QImage picture(8, 8, QImage::Format_RGB32);
    // One solid colour, so the sampled pixel does not depend on where the tiles begin.
    picture.fill(qRgb(0, 160, 0));
    TqvImageProperty::New(TqvImageProperty::StaticClass(), s->Properties(), QStringLiteral("Texture Image"),
                          NewBitmapGraphic(picture).get());
    const QImage b = Draw(s);
    EXPECT_EQ(b.pixel(100, 100), qRgb(0, 160, 0));
    // The band is 40 pixels wide, rows 80 to 120, so the texture must not reach row 130.
    EXPECT_TRUE(IsWhite(b, 100, 130));
}

TEST_F(LinearTest, HitTestsAtTwoZooms)
{
    TqvLinearSection* thin = NewRun({{0, 100}, {200, 100}});
    SetSetting(QStringLiteral("LineSize"), Value(5));
    // (5 div 2 + 2) = 4 buffer pixels, whatever the zoom.
    struct Case {
        // Distances are in page units, so the 4 buffer pixels are divided by the scale: 4 units at
        // scale 1, 2 units at scale 2 and 8 units at scale 0.5. The cases lie 0.1 to either side
        // of those limits.
        double distance, scale;
        bool hit;
    } cases[] = {{3.9, 1, true}, {4.1, 1, false}, {1.9, 2, true}, {2.1, 2, false}, {7.9, 0.5, true}};
    for (const Case& c : cases)
        EXPECT_EQ(thin->HitTest({100, 100 + c.distance}, c.scale), c.hit) << c.distance << " at " << c.scale;
    SetSetting(QStringLiteral("LineSize"), Value(9));
    // 9 div 2 + 2 = 6 pixels, so a distance of 5.9 now hits where 4.1 missed before.
    EXPECT_TRUE(thin->HitTest({100, 105.9}, 1));

    // A closed thin run is hit on its closing edge, an open one is not.
    TqvLinearSection* triangle = NewRun({{0, 0}, {100, 0}, {0, 100}});
    // The closing edge runs from (0, 100) back to (0, 0). The point lies on it and about 35 units
    // from the slanted edge, so only the closing edge can be hit.
    EXPECT_FALSE(triangle->HitTest({0, 50}, 1));
    triangle->SetClosed(true);
    EXPECT_TRUE(triangle->HitTest({0, 50}, 1));
    // A run without points is never hit, not even at the origin.
    EXPECT_FALSE(NewRun({})->HitTest({0, 0}, 1));

    Page->SetScaleX(10);
    TqvLinearSection* ring = NewRun({{50, 50}, {150, 50}, {150, 150}, {50, 150}}, true);
    SetNumberValue(ring, QStringLiteral("Line Width"), 2);
    // A run with a width is hit anywhere in its band, here from 40 to 60 along the top side. The
    // empty middle and the paper outside miss at both zooms.
    for (double scale : {1.0, 4.0}) {
        EXPECT_TRUE(ring->HitTest({100, 55}, scale));
        EXPECT_TRUE(ring->HitTest({145, 100}, scale));
        EXPECT_FALSE(ring->HitTest({100, 100}, scale));
        EXPECT_FALSE(ring->HitTest({100, 30}, scale));
    }
    ring->SetClosed(false);
    EXPECT_TRUE(ring->HitTest({100, 55}, 1));
    // This point was only in the band of the left side, which is the closing one and goes when the
    // run is opened.
    EXPECT_FALSE(ring->HitTest({55, 100}, 1));
}

TEST_F(LinearTest, SnapsToBandCorners)
{
    Page->SetScaleX(10);
    TqvLinearSection* s = NewRun({{20, 100}, {180, 100}});
    SetNumberValue(s, QStringLiteral("Line Width"), 2);
    // Builds the band polygon from the current points and width before it is inspected.
    s->RecalcPolyPoints();
    ASSERT_EQ(s->PolyPoints().size(), 1u);
    // Starts far away, so finding the corner in p afterwards shows that the call wrote it.
    TFloatPoint p{1e6, 1e6};
    // The band's corners are at x 20 and 180, y 90 and 110. The query is 2 units from (180, 90) in
    // both directions, within the 5 allowed.
    EXPECT_TRUE(s->GetSnapPoint({182, 92}, p, 5));
    EXPECT_EQ(p, (TFloatPoint{180, 90}));
    // The offset corner at index 2 belongs to point 1.
    Snap.Refused = s->GetPoints()->Items(1);
    p = {1e6, 1e6};
    EXPECT_FALSE(s->GetSnapPoint({182, 92}, p, 5));
    // The square's right edge is outside.
    Snap.Refused = nullptr;
    p = {1e6, 1e6};
    // The square around (175, 95) ends exactly at the corner's x, 175 + 5 = 180, and that edge
    // does not count.
    EXPECT_FALSE(s->GetSnapPoint({175, 95}, p, 5));
    // Without a width there are no corners.
    s->Properties()->Delete(QStringLiteral("Line Width"));
    p = {1e6, 1e6};
    // The same query that found a corner above, so only the missing width can explain the refusal.
    EXPECT_FALSE(s->GetSnapPoint({182, 92}, p, 5));
}

TEST_F(LinearTest, FullCircleArcRunsTowardTheBandSide)
{
    // First point, arc point, first point again: a circle on the diameter.
    TqvLinearSection* s = NewRun({{0, 0}, {100, 0}, {0, 0}});
    s->GetPoints()->Items(1)->SetPointType(ptArc);
    // Recomputes the arc for the current side and returns the Y of the first arc child away from
    // the start point, where Y would be 0 and show no direction. A positive Y means the arc sets
    // off downward. If there is no such child the result is 0, which the check in the loop
    // rejects.
    const auto firstChildY = [s] {
        s->GetPoints()->RefreshArcs();
        for (int i = 0; i < s->GetPoints()->Count(); ++i)
            if (s->GetPoints()->Items(i)->PointType() == ptArcChild && !(s->GetPoints()->Items(i)->Point() == TFloatPoint{0, 0}))
                return s->GetPoints()->Items(i)->Point().Y;
        return 0.0;
    };
    struct Case {
        const char* side;
        // Only Left turns the circle downward, matching the side on which a Left band lies for a
        // run going right.
        bool down;
    } cases[] = {{"Center", false}, {"Right", false}, {"Left", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        SetText(s, QStringLiteral("Line Side"), QString::fromLatin1(c.side));
        const double y = firstChildY();
        EXPECT_NE(y, 0);
        EXPECT_EQ(y > 0, c.down);
    }
}
