// What the page tools do to pages without a plan view: the scale from a
// clicked dimension and from a drawing scale with the page's resolution, the
// pitch text, the level angle and the crop rectangle.
#include "ScriptedDialogService.h"
#include "TempDataDir.h"
#include "base/qvActionLog.h"
#include "base/qvNumberFormat.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvObjectPaths.h"
#include "model/qvProperties.h"
#include "pages/qvDimension.h"
#include "pages/qvDrawList.h"
#include "pages/qvPage.h"
#include "pages/qvPageTools.h"
#include "pages/qvPoints.h"
#include "storage/qvRoot.h"

#include <cmath>
#include <limits>
#include <gtest/gtest.h>

namespace qvPageToolsTest {

// Gives each test a fresh data folder with one open English job, House, under which the pages are
// made. The helpers read a page's own stored properties, since GetScaleX and GetScaleY would hide
// a missing axis behind the other one.
class PageToolsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The number format is shared by the whole program, so each test starts from the default
        // whatever ran before.
        SetNumberFormat(TqvNumberFormat());
        SetActionLogFolder(Log.path());
        InitializeRoot(Data.path());
        TqvTreeObject* jobs = RootObject()->Items()->FindOrNew(QStringLiteral("Jobs"), TqvFolder::StaticClass());
        House = TqvTreeObject::New<TqvItem>(jobs, false, QString(), QStringLiteral("House"));
        // The starting type only; tests that depend on it set their own before they make a page.
        House->SetMeasurementType(QStringLiteral("English"));
        Job()->Open(House);
        PostChanges();
    }
    void TearDown() override
    {
        // The root closes while both temporary folders still exist, because the fixture's members
        // are destroyed after TearDown. The log folder is reset only after that, so closing can
        // still write to it.
        FinalizeRoot();
        SetActionLogFolder(QString());
    }
    // A page of the job that knows its resolution (0: none).
    TqvPage* NewPage(int ADpi = 200)
    {
        // The counter gives every page of a test a different name.
        auto* p = TqvTreeObject::New<TqvPage>(House, false, QString(), QStringLiteral("Page %1").arg(++FPages));
        // With 0 no resolution is set at all, which is how a test gets a page that cannot be
        // scaled automatically.
        if (ADpi > 0)
            p->SetDPI({ADpi, ADpi, true});
        return p;
    }
    // True only when the page stores the property itself, without the fallback between the axes.
    static bool Has(TqvPage* APage, const char* AName) { return APage->Properties()->ByName(QLatin1String(AName)); }
    static double Number(TqvPage* APage, const char* AName)
    {
        // The flat lookup takes the name in capitals. A missing property gives -1, which is not a
        // valid scale and so cannot pass for one.
        return APage->Properties()->GetValueFloatFlat(QString::fromLatin1(AName).toUpper(), -1);
    }
    static QString Text(TqvPage* APage, const char* AName)
    {
        // Flat names have no spaces either, so "Scale Units" is looked up as SCALEUNITS. A missing
        // property gives an empty text.
        return APage->Properties()->GetValueStringFlat(QString::fromLatin1(AName).toUpper().remove(' '), QString());
    }

    TempDataDir Log;
    TempDataDir Data;
    TqvTreeObject* House = nullptr;
    int FPages = 0;
};

// What the scale tool would hand over after two clicks, for a known length in feet. Both options
// are off by default, so a plain call touches one page and draws nothing.
TqvClickedScale Feet(double AMeasurement, bool AApplyToAll = false, bool ACreateDimen = false)
{
    TqvClickedScale s;
    s.Measurement = AMeasurement;
    s.ApplyToAll = AApplyToAll;
    s.CreateDimen = ACreateDimen;
    s.ScaleUnits = QStringLiteral("FT");
    s.MeasurementType = QStringLiteral("English");
    return s;
}

} // namespace qvPageToolsTest

using qvPageToolsTest::Feet;
using qvPageToolsTest::PageToolsTest;

// ---- Scale from two clicks ---------------------------------------------------------------------

TEST_F(PageToolsTest, TheClickedLineSetsOnlyTheAxisItRunsAlong)
{
    struct Case {
        TFloatPoint p1, p2;
        double measurement;
        const char* axis;   // the property set
        const char* other;  // the property left unset
        double scale;
    };
    // The scale is the full line length in pixels divided by the known length: 480 / 10 = 48. The
    // second line runs backwards and rises 30 pixels over 480; it still counts as horizontal, but
    // its slanted length of about 480.94 is used, giving about 48.09.
    const Case cases[] = {
        {{10, 20}, {490, 20}, 10, "ScaleX", "ScaleY", 48},
        {{490, 20}, {10, 50}, 10, "ScaleX", "ScaleY", std::hypot(480.0, 30.0) / 10},
        {{100, 100}, {100, 340}, 10, "ScaleY", "ScaleX", 24},
        {{0, 0}, {100, 100}, 5, "ScaleY", "ScaleX", std::hypot(100.0, 100.0) / 5}, // a diagonal is not horizontal
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.axis + QString::number(c.measurement).toStdString());
        TqvPage* page = NewPage();
        // Left over from an earlier automatic scale. A clicked scale must remove it, or the page
        // would go on naming a scale it no longer has.
        page->Properties()->SetValue(QStringLiteral("AutoScaled"), Value(QStringLiteral("1 : 100")));
        // Null here means that no dimension was asked for, not that scaling failed.
        EXPECT_EQ(ScalePageFromLine(page, c.p1, c.p2, Feet(c.measurement)), nullptr);
        EXPECT_NEAR(Number(page, c.axis), c.scale, 1e-9);
        // Only the clicked axis is stored. The getters below still answer for both, through the
        // fallback.
        EXPECT_FALSE(Has(page, c.other));
        EXPECT_FALSE(Has(page, "AutoScaled"));
        // The other axis reads the clicked one.
        EXPECT_NEAR(page->GetScaleX(), c.scale, 1e-9);
        EXPECT_NEAR(page->GetScaleY(), c.scale, 1e-9);
        EXPECT_EQ(page->IsScaled(), c.scale > 0);
        EXPECT_EQ(Text(page, "Scale Units"), QStringLiteral("FT"));
        EXPECT_EQ(VarToStringDef(page->GetMeasurementType(), QString()), QStringLiteral("English"));
    }
}

// A line of no length, or a known length that is no number above 0, would
// give a scale of 0, infinity or no number, and every quantity on the page
// would be empty: the page keeps its scale, units and drawings.
TEST_F(PageToolsTest, ALineOfNoLengthOrAKnownLengthOfNothingLeavesTheScale)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* Name;
        TFloatPoint P1, P2;
        double Measurement;
    };
    // Each case breaks one side of the division: 480 / 0 has no finite result, 480 / infinity is
    // 0, and a NaN passes neither a test for greater nor one for smaller.
    const Case cases[] = {{"one point twice", {250, 250}, {250, 250}, 10},
                          {"no known length", {10, 20}, {490, 20}, 0},
                          {"a negative known length", {10, 20}, {490, 20}, -10},
                          {"a known length no number", {10, 20}, {490, 20}, nan},
                          {"an infinite known length", {10, 20}, {490, 20}, inf},
                          {"an endless line", {10, 20}, {float(inf), 20}, 10}};
    TqvPage* page = NewPage();
    TqvPage* other = NewPage();
    // Two different scales and units other than the FT that Feet brings, so any write by a refused
    // call shows.
    page->SetScaleX(7);
    page->SetScaleY(9);
    page->SetScaleUnits(QStringLiteral("M"));
    page->Properties()->SetValue(QStringLiteral("AutoScaled"), Value(QStringLiteral("1 : 100")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The refusal text is empty when the line is usable. It takes the same length and
        // measurement that the scaling works from.
        EXPECT_FALSE(ScaleLineRefusal(Distance(c.P1, c.P2), c.Measurement).isEmpty());
        // Both options are on, so a refusal must also stop the copy to the other pages and the
        // drawing of the dimension.
        EXPECT_EQ(ScalePageFromLine(page, c.P1, c.P2, Feet(c.Measurement, true, true)), nullptr);
        EXPECT_DOUBLE_EQ(Number(page, "ScaleX"), 7);
        EXPECT_DOUBLE_EQ(Number(page, "ScaleY"), 9);
        EXPECT_EQ(Text(page, "Scale Units"), QStringLiteral("M"));
        EXPECT_TRUE(Has(page, "AutoScaled"));
        EXPECT_EQ(page->GetDrawList()->Count(), 0);
        EXPECT_FALSE(Has(other, "ScaleX")) << "nothing applied to all pages";
    }
    // An ordinary line is accepted, so the check does not simply refuse everything.
    EXPECT_TRUE(ScaleLineRefusal(480, 10).isEmpty());
    EXPECT_EQ(ScaleLineRefusal(0, 10),
              QStringLiteral("The scale line has no length: click two different points.  The scale is not changed."));
    EXPECT_EQ(ScaleLineRefusal(480, 0), QStringLiteral("The known length of the scale line must be greater than 0.  "
                                                       "The scale is not changed."));
}

// A drawing scale whose sides are no lengths above 0 leaves the scale too.
TEST_F(PageToolsTest, ADrawingScaleOfNoLengthLeavesTheScale)
{
    TqvPage* page = NewPage();
    page->SetScaleX(7);
    page->SetScaleY(9);
    // The first and third texts spoil the paper side, the second and fourth the real one, with
    // zero and with a negative length.
    for (const char* text : {"0\" = 1'", "1\" = 0'", "-1\" = 1'", "1\" = -8'"}) {
        SCOPED_TRACE(text);
        AutoScalePage(page, QString::fromUtf8(text));
        EXPECT_DOUBLE_EQ(Number(page, "ScaleX"), 7);
        EXPECT_DOUBLE_EQ(Number(page, "ScaleY"), 9);
    }
}

TEST_F(PageToolsTest, ApplyToAllGivesEveryPageOfTheJobTheClickedAxis)
{
    TqvPage* first = NewPage();
    TqvPage* second = NewPage();
    TqvPage* third = NewPage();
    // A Y scale of its own, to show that applying X to all pages leaves the other axis alone.
    third->SetScaleY(7);
    ScalePageFromLine(second, {0, 0}, {480, 0}, Feet(10, true));
    for (TqvPage* p : {first, second, third}) {
        SCOPED_TRACE(p->GetName().toStdString());
        // 480 pixels for 10 feet give 48 on each page, whichever page was clicked.
        EXPECT_DOUBLE_EQ(Number(p, "ScaleX"), 48);
    }
    EXPECT_FALSE(Has(first, "ScaleY"));
    EXPECT_DOUBLE_EQ(Number(third, "ScaleY"), 7);
    // Only the clicked page gets the units.
    EXPECT_EQ(Text(first, "Scale Units"), QString());

    // The vertical line gives 240 / 20 = 12 for Y on all three pages, and this time it replaces
    // the 7 on the third.
    ScalePageFromLine(first, {0, 0}, {0, 240}, Feet(20, true));
    for (TqvPage* p : {first, second, third})
        EXPECT_DOUBLE_EQ(Number(p, "ScaleY"), 12);
}

TEST_F(PageToolsTest, TheScaleDimensionLiesOnTheClickedLineInItsColours)
{
    TqvPage* page = NewPage();
    // The line drops 5 pixels on its way. The dimension must keep both clicked ends as they are
    // and not be levelled, although the scale counts the line as horizontal.
    TqvDimension* dimen = ScalePageFromLine(page, {15, 25}, {495, 30}, Feet(10, false, true));
    ASSERT_NE(dimen, nullptr);
    EXPECT_EQ(dimen->Parent(), page);
    EXPECT_EQ(dimen->GetName(), QStringLiteral("Scale Dimension"));
    EXPECT_EQ(dimen->ItemType(), QStringLiteral("Dimension"));
    EXPECT_EQ(dimen->GetPage(), page);
    EXPECT_TRUE(page->GetDrawList()->IndexOf(dimen) >= 0);
    EXPECT_EQ(dimen->Properties()->GetValueIntFlat(QStringLiteral("COLOR"), 0), 32768);
    EXPECT_EQ(dimen->Properties()->GetValueIntFlat(QStringLiteral("TEXTCOLOR"), 0), 255);
    TqvPointList* points = dimen->GetPoints();
    // Fatal on a wrong count, since the lines below read both points by index.
    ASSERT_EQ(points->Count(), 2);
    EXPECT_FLOAT_EQ(points->Items(0)->Point().X, 15);
    EXPECT_FLOAT_EQ(points->Items(0)->Point().Y, 25);
    EXPECT_FLOAT_EQ(points->Items(1)->Point().X, 495);
    EXPECT_FLOAT_EQ(points->Items(1)->Point().Y, 30);
}

// A line scaled in metres on a page of an English job: the page is metric
// and the dimension reads the decimal length and the page's units, in a
// metric job as in an English one.
TEST_F(PageToolsTest, AMetricScaleDimensionReadsTheDecimalLengthAndThePagesUnits)
{
    for (const char* job : {"English", "Metric"}) {
        SCOPED_TRACE(job);
        // Set before the page is made, so that the page takes its type from this job.
        House->SetMeasurementType(QString::fromLatin1(job));
        TqvPage* page = NewPage();
        // The scale tool reads the page's measurement type when it starts.
        EXPECT_FALSE(VarToStringDef(page->GetMeasurementType(), QString()).isEmpty());
        TqvClickedScale metres = Feet(10, false, true);
        metres.ScaleUnits = QStringLiteral("M");
        metres.MeasurementType = QStringLiteral("Metric");
        TqvDimension* dimen = ScalePageFromLine(page, {0, 0}, {500, 0}, metres);
        ASSERT_NE(dimen, nullptr);
        EXPECT_EQ(Text(page, "Scale Units"), QStringLiteral("M"));
        EXPECT_EQ(VarToStringDef(page->GetMeasurementType(), QString()), QStringLiteral("Metric"));
        TqvDimensionLayout l;
        ASSERT_TRUE(dimen->Layout(QSize(600, 100), FloatRect(0, 0, 600, 100), l));
        // 500 pixels for 10 metres make a scale of 50, and the laid-out line of 500 pixels reads
        // 500 / 50 = 10 again, with three decimals and the page's units.
        EXPECT_EQ(l.Text, QStringLiteral("10.000 M"));
    }
}

// ---- Automatic scale ---------------------------------------------------------------------------

TEST_F(PageToolsTest, AutoScaleFromTheResolutionByJobAndText)
{
    struct Case {
        const char* jobType;
        const char* text;
        double x, y;
        const char* units;
        const char* type;
    };
    // The scale is pixels per foot or metre at 200 dots per inch. 1/8 inch per foot is 200 / 8 =
    // 25, and 1 inch for 10 feet is 200 / 10 = 20. For 1 : 100 a metre is one centimetre on paper,
    // 0.3937 * 200 = 78.74 pixels; in feet, 100 inches are 8.33 feet, and 200 / 8.33 = 24.
    const Case cases[] = {
        {"English", "1/8\" = 1' 0\"", 25, 25, "FT", "English"},
        {"English", "1/4\" = 1' 0\"", 50, 50, "FT", "English"},
        {"metric", "1 : 100", 0.3937 * 200, 0.3937 * 200, "M", "Metric"},
        {"English", "1 : 100", 24, 24, "FT", "English"},
        // A metric job with foot or inch marks keeps feet.
        {"Metric", "1/8\" = 1' 0\"", 25, 25, "FT", "English"},
        {"English", "1\" = 10' 0\"", 20, 20, "FT", "English"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.jobType) + " " + c.text);
        // The job's type decides the units for a plain ratio, so it has to be in place before the
        // page is scaled.
        House->SetMeasurementType(QString::fromLatin1(c.jobType));
        TqvPage* page = NewPage();
        EXPECT_TRUE(AutoScalePage(page, QString::fromLatin1(c.text)));
        EXPECT_NEAR(Number(page, "ScaleX"), c.x, 0.01);
        EXPECT_NEAR(Number(page, "ScaleY"), c.y, 0.01);
        // The text is kept exactly as given, not rebuilt from the numbers.
        EXPECT_EQ(Text(page, "AutoScaled"), QString::fromLatin1(c.text));
        EXPECT_EQ(Text(page, "Scale Units"), QString::fromLatin1(c.units));
        EXPECT_EQ(VarToStringDef(page->GetMeasurementType(), QString()), QString::fromLatin1(c.type));
    }
}

TEST_F(PageToolsTest, AutoScaleNeedsAPageWithResolution)
{
    EXPECT_FALSE(AutoScalePage(nullptr, QStringLiteral("1 : 100")));
    TqvPage* page = NewPage(0);
    EXPECT_FALSE(AutoScalePage(page, QStringLiteral("1/8\" = 1' 0\"")));
    // The call reports failure, yet the chosen text is already stored on the page; the scales and
    // units are not.
    EXPECT_EQ(Text(page, "AutoScaled"), QStringLiteral("1/8\" = 1' 0\""));
    EXPECT_FALSE(Has(page, "ScaleX"));
    EXPECT_FALSE(Has(page, "ScaleY"));
    EXPECT_EQ(Text(page, "Scale Units"), QString());
    EXPECT_TRUE(page->DPI().Loaded == false || !page->HasDPI());

    // A text without separator changes no scale but writes the units.
    TqvPage* plain = NewPage();
    plain->SetScaleX(3);
    // True does not mean that a new scale was set: the text gives none, so the 3 stays, and only
    // the units are taken from the English job.
    EXPECT_TRUE(AutoScalePage(plain, QStringLiteral("full size")));
    EXPECT_DOUBLE_EQ(Number(plain, "ScaleX"), 3);
    EXPECT_FALSE(Has(plain, "ScaleY"));
    EXPECT_EQ(Text(plain, "Scale Units"), QStringLiteral("FT"));
}

// ---- Pitch, level, crop ------------------------------------------------------------------------

TEST_F(PageToolsTest, PitchTextsInPixelsAndPlanUnits)
{
    // Pitch is rise per 12 of run: 24 / 48 * 12 = 6. Y grows downwards on the page, so this line
    // falls to the right, and its angle of 26.6 degrees below the horizontal is given as 360 -
    // 26.6 = 333.4.
    EXPECT_EQ(PitchMessage({100, 100}, {148, 124}, 1, 1), QStringLiteral("Pitch: 6.0\n\r\n\rAngle: 333.4"));
    EXPECT_EQ(PitchHint({100, 100}, {148, 124}, 1, 1), QStringLiteral("6.0"));
    // A vertical line has no run to divide by, so the text says Infinity instead.
    EXPECT_EQ(PitchHint({100, 100}, {100, 300}, 1, 1), QStringLiteral("Infinity"));
    EXPECT_EQ(PitchMessage({0, 0}, {0, -50}, 1, 1), QStringLiteral("Pitch: Infinity\n\r\n\rAngle: 90.0"));
    // Scales that differ by axis change both values.
    EXPECT_EQ(PitchMessage({0, 0}, {48, -24}, 4, 2), QStringLiteral("Pitch: 12.0\n\r\n\rAngle: 45.0"));
    TqvNumberFormat comma;
    comma.DecimalSeparator = QLatin1Char(',');
    comma.ThousandSeparator = QLatin1Char('.');
    SetNumberFormat(comma);
    // Unlike a stored scale, this text is for display and follows the user's separator.
    EXPECT_EQ(PitchHint({0, 0}, {48, 24}, 1, 1), QStringLiteral("6,0"));
    SetNumberFormat(TqvNumberFormat());
}

TEST_F(PageToolsTest, TheLevelAngleIsTheDirectionReducedByQuarterTurnsToAtMost45)
{
    // Pairs of direction and expected angle. Quarter turns are taken off until the rest lies above
    // -45 and at most 45: 300 - 270 = 30 and 46 - 90 = -44, while 45 itself stays and 135 also
    // becomes 45.
    const double cases[][2] = {{92, 2},   {300, 30}, {45, 45},  {46, -44}, {0, 0},
                               {180, 0},  {270, 0},  {359, -1}, {1, 1},    {135, 45}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        const double r = c[0] * M_PI / 180;
        const TFloatPoint p1{500, 500};
        // The sine is subtracted because Y grows downwards, so the directions in the table run
        // anticlockwise as seen on the screen.
        const TFloatPoint p2{p1.X + 200 * std::cos(r), p1.Y - 200 * std::sin(r)};
        EXPECT_NEAR(LevelAngle(p1, p2), c[1], 1e-6);
    }
}

TEST_F(PageToolsTest, TheCropRectangleIsRoundedNormalisedAndClipped)
{
    const TRect bounds{0, 0, 300, 200};
    struct Case {
        TFloatPoint p1, p2;
        TRect expected;
    };
    // The corners may come in either order and are rounded to whole pixels: 60.6 becomes 61 and
    // 9.6 becomes 10. The result is then cut to the bounds. Nothing left gives an empty rectangle,
    // be it a crop wholly to the right of 300 or one from 20 to 20.2, which rounds to no width.
    const Case cases[] = {
        {{10, 10}, {110, 60}, {10, 10, 110, 60}},
        {{110.4, 60.6}, {9.6, 10.2}, {10, 10, 110, 61}},
        {{-50, -20}, {40, 30}, {0, 0, 40, 30}},
        {{250, 150}, {400, 260}, {250, 150, 300, 200}},
        {{310, 10}, {400, 60}, {}},
        {{20, 20}, {20.2, 80}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p1.X);
        EXPECT_EQ(CropRect(c.p1, c.p2, bounds), c.expected);
    }
}
