// Segment sticks: recording options and hit tests, one- and two-way layouts
// at a spacing, their checks, and trimming sticks to areas.
#include "RecordingServices.h"
#include "ScriptedDialogService.h"
#include "model/qvTextProperty.h"
#include "pages/qvSegment.h"
#include "pages/qvSegmentTrim.h"
#include "qvAnnotationTestSupport.h"

#include <algorithm>
#include <deque>

namespace {

// Checks how sticks, the two-point sections of a segment item, are recorded, hit, laid out at a
// spacing and cut to area outlines. The fixture gives a test an empty item, Joists; the test sets
// a page scale, calls a layout or trim method and reads the sections back as sorted X values or
// short texts. Line picks come from the queue in Pick and messages collect in Dialogs, so no test
// waits for a user. Coordinates are page pixels, while layout spacings are inches on English pages
// and page units on metric ones.
class SegmentTest : public AnnotationFixture
{
protected:
    void SetUp() override
    {
        AnnotationFixture::SetUp();
        SetLinePick(&Pick);
        Joists = TqvTreeObject::New<TqvSegment>(Root, false, QString(), QStringLiteral("Joists"));
    }
    void TearDown() override
    {
        // The hook points at a member of this fixture, so it is cleared here; left set, it would
        // outlive Pick.
        SetLinePick(nullptr);
        AnnotationFixture::TearDown();
    }
    void English(double AScaleX, double AScaleY = 0)
    {
        Page->SetScaleX(AScaleX);
        Page->SetScaleY(AScaleY);
        Page->SetMeasurementType(QStringLiteral("English"));
    }
    // Walks the sections by index until GetSection gives null. The result is a separate list, so
    // callers can delete sticks while looping over it.
    QList<TqvSection*> Sticks() const
    {
        QList<TqvSection*> r;
        for (int i = 0; TqvSection* s = Joists->GetSection(i); ++i)
            r << s;
        return r;
    }
    static TFloatPoint P(TqvSection* S, int I) { return S->GetPoints()->Items(I)->Point(); }
    // The X of every vertical stick, sorted.
    std::vector<double> StickXs() const
    {
        std::vector<double> r;
        for (TqvSection* s : Sticks())
            r.push_back(P(s, 0).X);
        std::sort(r.begin(), r.end());
        return r;
    }
    // A readable form of a stick: "x1,y1-x2,y2", ends in either order.
    static QString Stick(TqvSection* S)
    {
        // Trimming can leave a stick without points, so a count other than two becomes a text such
        // as "0 points" instead of a read of missing points.
        if (S->GetPoints()->Count() != 2)
            return QStringLiteral("%1 points").arg(S->GetPoints()->Count());
        TFloatPoint a = P(S, 0), b = P(S, 1);
        // Ordering the ends by X, then by Y for vertical sticks, makes the text independent of the
        // direction a stick was drawn in.
        if (b.X < a.X || (b.X == a.X && b.Y < a.Y))
            std::swap(a, b);
        return QStringLiteral("%1,%2-%3,%4").arg(std::round(a.X)).arg(std::round(a.Y)).arg(std::round(b.X)).arg(std::round(b.Y));
    }
    QStringList StickTexts() const
    {
        QStringList r;
        for (TqvSection* s : Sticks())
            r << Stick(s);
        // This is text order, not number order: "0,128-..." comes before "0,64-...", and expected
        // lists must be written that way.
        r.sort();
        return r;
    }

    QueuedLinePick Pick;
    ScriptedDialogService Dialogs;
    TqvSegment* Joists = nullptr;
};

void ExpectNear(const std::vector<double>& AActual, const std::vector<double>& AExpected)
{
    // A size mismatch leaves this helper at once, so the loop cannot index past the shorter list;
    // the calling test carries on.
    ASSERT_EQ(AActual.size(), AExpected.size());
    for (size_t i = 0; i < AActual.size(); ++i)
        EXPECT_NEAR(AActual[i], AExpected[i], 0.01) << i;
}

}

TEST_F(SegmentTest, SticksAreRecordedTwoPointsAtATime)
{
    auto* s = NewSection<TqvSegmentSection>(Joists, {{0, 0}, {100, 0}});
    const TRecordOptions o = s->GetRecordOptions();
    EXPECT_EQ(o.MaxPoints, 2);
    EXPECT_TRUE(o.AllowRecordMorePoints);
    EXPECT_EQ(o.MaxPointsAction, mpStartNew);
    EXPECT_TRUE(o.RecordModesAllowed == TqvRecordModes{qvrmPointToPoint});
    EXPECT_FALSE(o.AllowFreehand);
    EXPECT_TRUE(o.RequirePageScaled);
    EXPECT_FALSE(s->GetClosed());
    Page->SetScaleX(50);
    EXPECT_EQ(Function(s, QStringLiteral("Linear Total")), QStringLiteral("2.00"));
    EXPECT_EQ(Function(s, QStringLiteral("Segment Count")), QStringLiteral("1"));
    SetSetting(QStringLiteral("DefaultSegmentTransparency"), Value(33));
    EXPECT_EQ(s->GetTransparency(), 33);
}

TEST_F(SegmentTest, HitTestsOfThinAndWideSticks)
{
    auto* s = NewSection<TqvSegmentSection>(Joists, {{0, 100}, {200, 100}});
    // The reach around a thin stick is about 4 pixels on screen, so in page pixels it shrinks as
    // the scale grows: 4 / 1 = 4, then 4 / 2 = 2. Each pair of rows lies just inside and just
    // outside that limit.
    for (auto [d, scale, hit] : {std::tuple{3.9, 1.0, true}, {4.1, 1.0, false}, {1.9, 2.0, true}, {2.1, 2.0, false}})
        EXPECT_EQ(s->HitTest({100, 100 + d}, scale), hit) << d << " at " << scale;
    Page->SetScaleX(10);
    // At 10 pixels per unit a width of 2 is 20 pixels, 10 on either side of y 100, so 109 hits and
    // 111 misses.
    s->Properties()->SetValue(QStringLiteral("Line Width"), Value(2), TqvNumberProperty::StaticClass());
    EXPECT_TRUE(s->HitTest({100, 109}, 1));
    EXPECT_FALSE(s->HitTest({100, 111}, 1));
    s->RecalcPolyPoints();
    EXPECT_EQ(s->PolyPoints().size(), 1u);
}

TEST_F(SegmentTest, SpacingFollowsTheMeasurementType)
{
    // 16 inches at 48 pixels per foot are 16 / 12 * 48 = 64 pixels; 0.4 units at 100 pixels per
    // unit are 40. A stick falling exactly on the run's end at 300 is kept, one beyond it (292 +
    // 64 = 356) is not. With ScaleX 0 the scale comes from ScaleY.
    struct Case {
        const char* name;
        const char* type;
        double scaleX, scaleY, spacing;
        std::vector<double> xs;
    } cases[] = {
        {"English 48 at 16 inches", "English", 48, 0, 16, {100, 164, 228, 292}},
        {"metric 100 at 0.4", "Metric", 100, 0, 0.4, {100, 140, 180, 220, 260, 300}},
        {"ScaleY alone", "English", 0, 48, 16, {100, 164, 228, 292}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page->SetScaleX(c.scaleX);
        Page->SetScaleY(c.scaleY);
        Page->SetMeasurementType(QString::fromLatin1(c.type));
        // A vertical span at x 100 and a run of 200 pixels to the right.
        EXPECT_TRUE(Joists->DrawOneWayLayout(100, 0, 100, 200, 100, 100, 300, 100, false, false, c.spacing, nullptr));
        ExpectNear(StickXs(), c.xs);
        for (TqvSection* s : Sticks()) {
            EXPECT_EQ(s->GetPage(), Page);
            s->Delete();
        }
    }
    EXPECT_TRUE(Dialogs.Messages.isEmpty());
}

TEST_F(SegmentTest, RepeatedSticksCoverTheDistance)
{
    const TFloatPoint a{0, 0}, b{0, 50};
    // Sticks stand at multiples of 30 up to dist, without one at 0. With includeFirst a further
    // stick closes the distance, as at 100 or 20, but not when the last is almost there: 90.5 is
    // only 0.5 past 90.
    struct Case {
        double dist;
        bool includeFirst;
        std::vector<double> xs;
    } cases[] = {
        {100, false, {30, 60, 90}},
        {100, true, {30, 60, 90, 100}},
        {90.5, true, {30, 60, 90}},
        {20, false, {}},
        {20, true, {20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dist);
        EXPECT_TRUE(Joists->RepeatSticks_Pos(c.includeFirst, a, b, 30, c.dist));
        // Pos of a line running down is +X.
        ExpectNear(StickXs(), c.xs);
        for (TqvSection* s : Sticks())
            s->Delete();
        Joists->RepeatSticks_Neg(c.includeFirst, a, b, 30, c.dist);
        std::vector<double> negated;
        // The values arrive as -90, -60, -30; negating each and inserting it at the front gives
        // 30, 60, 90, the table's order.
        for (double x : StickXs())
            negated.insert(negated.begin(), -x);
        ExpectNear(negated, c.xs);
        for (TqvSection* s : Sticks())
            s->Delete();
    }
}

TEST_F(SegmentTest, EachRowOfTheSideTablePutsTheFirstRepeatOnItsSide)
{
    // 64 pixels per spacing; run2 lies on the span, so only the repetition
    // toward run1 makes sticks (two of them).
    English(48);
    // A means that the span starts at its larger coordinate (Y when steep, X when flat), B that
    // run1 lies on the larger side across the span. A steep span needs Pos when just one of the
    // two holds, a flat span when both or neither do. For "steep !A B" the span runs down at x
    // 200, Pos is +X, and the first repeat lands at 264, toward run1 at 350.
    struct Case {
        const char* row;
        TFloatPoint span1, span2, run1, run2;
        bool pos;
    } cases[] = {
        {"steep A B", {200, 200}, {200, 0}, {350, 100}, {200, 100}, false},
        {"steep A !B", {200, 200}, {200, 0}, {50, 100}, {200, 100}, true},
        {"steep !A B", {200, 0}, {200, 200}, {350, 100}, {200, 100}, true},
        {"steep !A !B", {200, 0}, {200, 200}, {50, 100}, {200, 100}, false},
        {"flat A B", {200, 200}, {0, 200}, {100, 350}, {100, 200}, true},
        {"flat A !B", {200, 200}, {0, 200}, {100, 50}, {100, 200}, false},
        {"flat !A B", {0, 200}, {200, 200}, {100, 350}, {100, 200}, false},
        {"flat !A !B", {0, 200}, {200, 200}, {100, 50}, {100, 200}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_TRUE(Joists->DrawOneWayLayout(c.span1.X, c.span1.Y, c.span2.X, c.span2.Y, c.run1.X, c.run1.Y,
                                             c.run2.X, c.run2.Y, false, false, 16, nullptr));
        const QList<TqvSection*> sticks = Sticks();
        // The 150 pixels toward run1 hold repeats at 64 and 128, which with the stick on the span
        // make three. A shorter list ends the test before sticks[1], the first repeat, is read.
        ASSERT_EQ(sticks.size(), 3);
        TFloatPoint e1, e2;
        (c.pos ? ParallelLine_Pos : ParallelLine_Neg)(c.span1, c.span2, 64, e1, e2);
        EXPECT_NEAR(P(sticks[1], 0).X, e1.X, 0.01);
        EXPECT_NEAR(P(sticks[1], 0).Y, e1.Y, 0.01);
        EXPECT_NEAR(P(sticks[1], 1).X, e2.X, 0.01);
        EXPECT_NEAR(P(sticks[1], 1).Y, e2.Y, 0.01);
        for (TqvSection* s : sticks)
            s->Delete();
    }
}

TEST_F(SegmentTest, TwoWayLayoutMakesAGrid)
{
    English(48);
    // Span down the left edge, run along the top: both 128 pixels long.
    EXPECT_TRUE(Joists->DrawTwoWayLayout(0, 0, 0, 128, 0, 0, 128, 0, false, false, 16, nullptr));
    EXPECT_EQ(StickTexts(), (QStringList{"0,0-0,128", "0,0-128,0", "0,128-128,128", "0,64-128,64", "128,0-128,128",
                                         "64,0-64,128"}));
}

TEST_F(SegmentTest, BadInputCreatesNothing)
{
    // No scale: the message, with its two blanks.
    EXPECT_FALSE(Joists->DrawOneWayLayout(100, 0, 100, 200, 100, 100, 300, 100, true, false, 16, nullptr));
    // The scale is checked before a line is asked for, which is why no hint has been recorded
    // afterwards.
    EXPECT_FALSE(Joists->GetTwoWayLayout("Span", "Run", true, false, 16, nullptr));
    EXPECT_EQ(Dialogs.Messages, (QStringList{"No scale factor assigned to page.  ", "No scale factor assigned to page.  "}));
    EXPECT_TRUE(Pick.Hints.isEmpty());
    Dialogs.Messages.clear();

    English(48);
    for (double spacing : {0.0, -16.0}) {
        EXPECT_FALSE(Joists->DrawOneWayLayout(100, 0, 100, 200, 100, 100, 300, 100, true, false, spacing, nullptr));
        EXPECT_FALSE(Joists->DrawTwoWayLayout(100, 0, 100, 200, 100, 100, 300, 100, true, false, spacing, nullptr));
    }
    EXPECT_EQ(Dialogs.Messages.size(), 4);
    EXPECT_EQ(Dialogs.Messages.value(0), QStringLiteral("The spacing must be greater than 0."));
    Dialogs.Messages.clear();

    // A cancelled span pick, then a cancelled run pick.
    EXPECT_FALSE(Joists->GetOneWayLayout("Span", "Run", true, false, 16, nullptr));
    // One queued line serves the span and leaves the queue empty, so here it is the run pick that
    // is cancelled. Cancelling is no error: nothing is made and no message appears.
    Pick.Lines.push_back(FloatLine(100, 0, 100, 200));
    EXPECT_FALSE(Joists->GetOneWayLayout("Pick the span", "Pick the run", true, false, 16, nullptr));
    EXPECT_EQ(Pick.Hints, (QStringList{"Span", "Pick the span", "Pick the run"}));
    EXPECT_TRUE(Sticks().isEmpty());
    EXPECT_TRUE(Dialogs.Messages.isEmpty());

    // Two picks make the layout.
    Pick.Lines = {FloatLine(100, 0, 100, 200), FloatLine(100, 100, 300, 100)};
    EXPECT_TRUE(Joists->GetOneWayLayout("Span", "Run", false, false, 16, nullptr));
    ExpectNear(StickXs(), {100, 164, 228, 292});
}

namespace {
// Adds a square area from 100 to 300 both ways, so the places where a stick meets the outline are
// easy to work out by hand.
class SegmentTrimTest : public SegmentTest
{
protected:
    void SetUp() override
    {
        SegmentTest::SetUp();
        Slab = TqvTreeObject::New<TqvArea>(Root, false, QString(), QStringLiteral("Slab"));
        Outline = NewSection(Slab, {{100, 100}, {300, 100}, {300, 300}, {100, 300}});
    }
    TqvSection* NewStick(TFloatPoint A, TFloatPoint B) { return NewSection<TqvSegmentSection>(Joists, {A, B}); }

    TqvArea* Slab = nullptr;
    TqvAreaSection* Outline = nullptr;
};
}

TEST_F(SegmentTrimTest, SticksKeepThePiecesInsideTheArea)
{
    NewCutOut(Outline, {{180, 180}, {220, 180}, {220, 220}, {180, 220}});
    TqvSection* once = NewStick({50, 150}, {150, 150});
    TqvSection* through = NewStick({50, 120}, {350, 120});
    TqvSection* cut = NewStick({50, 200}, {350, 200});
    TqvSection* outside = NewStick({10, 10}, {50, 50});
    TqvSection* inside = NewStick({120, 250}, {150, 250});
    // Sticks are trimmed in place, so the pointers taken above stay usable. One with nothing
    // inside loses its points but remains a section of the item.
    TrimSegmentToAreaSection(Outline, Joists);
    EXPECT_EQ(Stick(once), QStringLiteral("100,150-150,150"));
    EXPECT_EQ(Stick(through), QStringLiteral("100,120-300,120"));
    EXPECT_EQ(Stick(outside), QStringLiteral("0 points"));
    EXPECT_EQ(Stick(inside), QStringLiteral("120,250-150,250"));
    // The cut-out splits a stick in two; the new one goes on the same page.
    const QList<TqvSection*> all = Sticks();
    // Five sticks, the emptied one included, plus the second piece of the one the hole cuts.
    ASSERT_EQ(all.size(), 6);
    EXPECT_EQ((QStringList{Stick(cut), Stick(all.last())}),
              (QStringList{"100,200-180,200", "220,200-300,200"}));
    EXPECT_EQ(all.last()->GetPage(), Page);
}

TEST_F(SegmentTrimTest, IntersectPointsAreAppendedForEveryCrossing)
{
    TqvSection* s = NewStick({50, 150}, {350, 250});
    AddIntersectPoints(Outline, s);
    ASSERT_EQ(s->GetPoints()->Count(), 4);
    // Crossings follow the order of the outline's edges, right side before left, and not the
    // distance along the stick, which meets x 100 first.
    EXPECT_NEAR(P(s, 2).X, 300, 0.01);
    EXPECT_NEAR(P(s, 3).X, 100, 0.01);
    TqvSection* single = NewSection<TqvSegmentSection>(Joists, {{50, 150}});
    AddIntersectPoints(Outline, single);
    EXPECT_EQ(single->GetPoints()->Count(), 1);
}

TEST_F(SegmentTrimTest, TrimToAreaKeepsEndsInsideAnyOfItsSections)
{
    NewSection(Slab, {{400, 100}, {600, 100}, {600, 300}, {400, 300}});
    TqvSection* s = NewStick({200, 200}, {500, 200});
    TqvSection* t = NewStick({200, 250}, {500, 250});
    TrimSegmentToArea(Slab, Joists);
    // The sections leave a gap from 300 to 400, so each stick becomes two pieces. Trimming to one
    // section after the other would lose the piece in the second.
    EXPECT_EQ(Sticks().size(), 4);
    EXPECT_EQ(StickTexts(), (QStringList{"200,200-300,200", "200,250-300,250", "400,200-500,200", "400,250-500,250"}));
    (void)s;
    (void)t;
    // Against one section the far end is dropped.
    for (TqvSection* x : Sticks())
        x->Delete();
    NewStick({200, 200}, {500, 200});
    TrimSegmentToAreaSection(Outline, Joists);
    EXPECT_EQ(StickTexts(), (QStringList{"200,200-300,200"}));
}

TEST_F(SegmentTrimTest, LayoutWithAnAreaIsTrimmedToIt)
{
    English(48);
    // A span across the area's middle, repeated 64 pixels up and down.
    EXPECT_TRUE(Joists->DrawOneWayLayout(150, 200, 250, 200, 200, 100, 200, 300, false, false, 16, Outline));
    // The span is 100 pixels long, yet the sticks are 200: with an area given they reach from
    // outline to outline. The next repeats, at 72 and 328, would pass the run's ends.
    EXPECT_EQ(StickTexts(), (QStringList{"100,136-300,136", "100,200-300,200", "100,264-300,264"}));
}
