// Hatch patterns: the pattern text parsed into line families, and the lines
// drawn into a buffer clipped to a polygon with its holes, dashes in phase.
#include <gtest/gtest.h>

#include <QImage>

#include "base/qvNumberFormat.h"
#include "pages/qvHatchPattern.h"

namespace {

void ExpectAllZero(const TPatternFillLine& ALine)
{
    EXPECT_EQ(ALine.Angle, 0);
    EXPECT_EQ(ALine.XOrigin, 0);
    EXPECT_EQ(ALine.YOrigin, 0);
    EXPECT_EQ(ALine.DeltaX, 0);
    EXPECT_EQ(ALine.DeltaY, 0);
    EXPECT_TRUE(ALine.Dashes.empty());
}

class ParsePatternTest : public ::testing::Test
{
protected:
    void TearDown() override { SetNumberFormat(TqvNumberFormat()); }
};

TEST_F(ParsePatternTest, HeadersCommentsAndShortLines)
{
    for (const QChar decimal : {QLatin1Char('.'), QLatin1Char(',')}) {
        SCOPED_TRACE(QString(decimal).toStdString());
        TqvNumberFormat f;
        f.DecimalSeparator = decimal;
        f.ListSeparator = QLatin1Char(';');
        SetNumberFormat(f);

        const TPatternFillLines a = ParsePatternLines(QStringLiteral("*ANSI31, diagonal\r\n45,0,0,0,3.5"));
        ASSERT_EQ(a.size(), 2u);
        ExpectAllZero(a[0]);
        EXPECT_EQ(a[1].Angle, 45);
        EXPECT_EQ(a[1].DeltaY, 3.5);
        EXPECT_TRUE(a[1].Dashes.empty());

        const TPatternFillLines b = ParsePatternLines(QStringLiteral("0,0,0,0,6,3,-2 ;x"));
        ASSERT_EQ(b.size(), 1u);
        EXPECT_EQ(b[0].DeltaY, 6);
        EXPECT_EQ(b[0].Dashes, (std::vector<double>{3, -2}));

        // A line short of the five fields is skipped, the next still read.
        const TPatternFillLines c = ParsePatternLines(QStringLiteral("0,0,0\n90,1.5,-2,0.25,4"));
        ASSERT_EQ(c.size(), 2u);
        ExpectAllZero(c[0]);
        EXPECT_EQ(c[1].Angle, 90);
        EXPECT_EQ(c[1].XOrigin, 1.5);
        EXPECT_EQ(c[1].YOrigin, -2);
        EXPECT_EQ(c[1].DeltaX, 0.25);
        EXPECT_EQ(c[1].DeltaY, 4);
    }
}

TEST_F(ParsePatternTest, FieldsThatDoNotParse)
{
    // Spaces are no separators; a field that is no number leaves 0.
    const TPatternFillLines l = ParsePatternLines(QStringLiteral("x,1 2, 3 ,0,5,2,y"));
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].Angle, 0);
    EXPECT_EQ(l[0].XOrigin, 0);
    EXPECT_EQ(l[0].YOrigin, 3);
    EXPECT_EQ(l[0].DeltaY, 5);
    EXPECT_EQ(l[0].Dashes, (std::vector<double>{2, 0}));
    EXPECT_TRUE(ParsePatternLines(QString()).empty());
}

// ---- Drawing -------------------------------------------------------------------------------------

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr TColor32 kInk = 0xFF000000;

QImage WhiteBuffer(int W, int H)
{
    QImage b(W, H, QImage::Format_ARGB32);
    b.fill(kWhite);
    return b;
}

TArrayOfFloatPoint Rect(double L, double T, double R, double B) { return {{L, T}, {R, T}, {R, B}, {L, B}}; }

// The columns of row Y that were drawn on.
std::vector<int> InkedColumns(const QImage& ABuffer, int Y)
{
    std::vector<int> r;
    for (int x = 0; x < ABuffer.width(); ++x)
        if (ABuffer.pixel(x, Y) != kWhite)
            r.push_back(x);
    return r;
}

TEST(PatternFillTest, VerticalLinesAtScaleTwoAreEightPixelsApart)
{
    QImage b = WhiteBuffer(100, 100);
    PatternFill(b, {Rect(10, 10, 90, 90)}, ParsePatternLines(QStringLiteral("90,0,0,0,4")), kInk, 2, {0, 0, 100, 100});
    const std::vector<int> cols = InkedColumns(b, 50);
    ASSERT_GE(cols.size(), 9u);
    for (size_t i = 1; i < cols.size(); ++i)
        EXPECT_EQ(cols[i] - cols[i - 1], 8) << i;
    EXPECT_GE(cols.front(), 10);
    EXPECT_LE(cols.back(), 90);
    // Nothing outside the polygon.
    EXPECT_TRUE(InkedColumns(b, 5).empty());
    EXPECT_TRUE(InkedColumns(b, 95).empty());
}

TEST(PatternFillTest, BufferMappingScalesTheSpacing)
{
    // The buffer shows a page rectangle twice its size: 8 page pixels are 4.
    QImage b = WhiteBuffer(50, 50);
    PatternFill(b, {Rect(10, 10, 90, 90)}, ParsePatternLines(QStringLiteral("90,0,0,0,4")), kInk, 2, {0, 0, 100, 100});
    const std::vector<int> cols = InkedColumns(b, 25);
    ASSERT_GE(cols.size(), 5u);
    for (size_t i = 1; i < cols.size(); ++i)
        EXPECT_EQ(cols[i] - cols[i - 1], 4) << i;
}

TEST(PatternFillTest, NothingForZeroSpacingZeroScaleOrNoContour)
{
    struct Case {
        const char* pattern;
        double scale;
        TArrayOfArrayOfFloatPoint contours;
    } cases[] = {
        {"*header only", 2, {Rect(10, 10, 90, 90)}},
        {"0,0,0,0,0", 2, {Rect(10, 10, 90, 90)}},
        {"0,0,0,0,4", 0, {Rect(10, 10, 90, 90)}},
        {"0,0,0,0,4", 2, {}},
        {"0,0,0,0,4", 2, {{}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        QImage b = WhiteBuffer(100, 100);
        PatternFill(b, c.contours, ParsePatternLines(QLatin1String(c.pattern)), kInk, c.scale, {0, 0, 100, 100});
        EXPECT_EQ(b, WhiteBuffer(100, 100));
    }
}

TEST(PatternFillTest, HolesStayEmptyAndDashesKeepTheirPhase)
{
    // The origin one pixel down: lines at y = 3, 8, ..., none on an edge.
    const TPatternFillLines dashed = ParsePatternLines(QStringLiteral("0,0,-1,0,5,7,-5"));
    const TArrayOfFloatPoint outer = Rect(0, 2, 120, 62);
    const TArrayOfFloatPoint hole = Rect(40, -10, 73, 70);
    QImage plain = WhiteBuffer(120, 60), holed = WhiteBuffer(120, 60);
    PatternFill(plain, {outer}, dashed, kInk, 1, {0, 0, 120, 60});
    // The hole reaches past the outline, so each line is cut in two.
    PatternFill(holed, {outer, hole}, dashed, kInk, 1, {0, 0, 120, 60});
    int inked = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 120; ++x) {
            const bool inHole = x >= 40 && x < 73;
            if (inHole) {
                EXPECT_EQ(holed.pixel(x, y), kWhite) << x << "," << y;
            } else if (x < 38 || x > 75) {
                EXPECT_EQ(holed.pixel(x, y), plain.pixel(x, y)) << x << "," << y;
            }
            inked += holed.pixel(x, y) != kWhite;
        }
    EXPECT_GT(inked, 100);
    // Both gaps and dashes show on a line.
    const int y = [&] {
        for (int r = 0; r < 60; ++r)
            if (!InkedColumns(plain, r).empty())
                return r;
        return -1;
    }();
    ASSERT_GE(y, 0);
    const std::vector<int> cols = InkedColumns(holed, y);
    EXPECT_LT(cols.size(), 80u);
    EXPECT_GT(cols.size(), 30u);
}

TEST(PatternFillTest, DiagonalHatchBlendsWithTheColourAlpha)
{
    QImage b = WhiteBuffer(60, 60);
    PatternFill(b, {Rect(0, 0, 60, 60)}, ParsePatternLines(QStringLiteral("45,0,0,0,3.5")), 0x80FF0000, 2,
                {0, 0, 60, 60});
    int red = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) {
            const QRgb p = b.pixel(x, y);
            if (p == kWhite)
                continue;
            ++red;
            // Half red over white.
            EXPECT_EQ(qRed(p), 255);
            EXPECT_NEAR(qGreen(p), 127, 1);
        }
    EXPECT_GT(red, 300);
}

TEST(PatternFillTest, LinesCloserThanAPixelFillThePolygon)
{
    // Spacing below one buffer pixel: every pixel inside the outline (and
    // outside the hole) is inked, nothing outside, whatever the angle, the
    // dashes or the zoom-out that brings the lines together.
    struct Case
    {
        const char* Pattern;
        double Scale;
        TFloatRect View;
    } cases[] = {
        {"45,0,0,0,0.00001", 1, {0, 0, 100, 100}},
        {"0,0,0,0,0.00001", 1, {0, 0, 100, 100}},
        {"30,0,0,0,0.00001,0.5,-0.25", 1, {0, 0, 100, 100}},
        {"90,0,0,0,2", 1, {0, 0, 400, 400}},
    };
    const TArrayOfFloatPoint outer = Rect(10, 10, 90, 90), hole = Rect(40, 40, 60, 60);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Pattern);
        const double f = RectWidth(c.View) / 100; // page pixels per buffer pixel
        auto scaled = [f](const TArrayOfFloatPoint& AContour) {
            TArrayOfFloatPoint r;
            for (const TFloatPoint& p : AContour)
                r.push_back({p.X * f, p.Y * f});
            return r;
        };
        QImage b = WhiteBuffer(100, 100);
        PatternFill(b, {scaled(outer), scaled(hole)}, ParsePatternLines(QLatin1String(c.Pattern)), kInk, c.Scale,
                    c.View);
        for (int y = 0; y < 100; y += 3)
            for (int x = 0; x < 100; x += 3) {
                const bool inside = x >= 11 && x < 89 && y >= 11 && y < 89 && !(x >= 39 && x < 61 && y >= 39 && y < 61);
                const bool outside = x < 9 || x > 91 || y < 9 || y > 91 || (x > 41 && x < 59 && y > 41 && y < 59);
                if (inside) {
                    EXPECT_EQ(b.pixel(x, y), 0xFF000000u) << x << "," << y;
                } else if (outside) {
                    EXPECT_EQ(b.pixel(x, y), kWhite) << x << "," << y;
                }
            }
    }
}

TEST(PatternFillTest, APolygonFarLargerThanTheViewShowsTheSameLines)
{
    // Only the lines crossing the view are drawn; the ones that are must sit
    // where they sit for a polygon of the view's size with the same origin
    // (both origins on the pattern's grid; dash ends between pixels).
    for (const char* pattern : {"90,0,0,0,4", "0,0,0,0,4", "0,0,0,0,4,2.25,-1.75", "90,0,0,0,4,1.25,-2.75"}) {
        SCOPED_TRACE(pattern);
        const TPatternFillLines lines = ParsePatternLines(QLatin1String(pattern));
        QImage small = WhiteBuffer(100, 100), huge = WhiteBuffer(100, 100);
        PatternFill(small, {Rect(-200, -200, 300, 300)}, lines, kInk, 1, {0, 0, 100, 100});
        PatternFill(huge, {Rect(-4000000, -4000000, 4000000, 4000000)}, lines, kInk, 1, {0, 0, 100, 100});
        int inked = 0, differ = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) {
                inked += small.pixel(x, y) != kWhite;
                differ += small.pixel(x, y) != huge.pixel(x, y);
            }
        EXPECT_GT(inked, 300);
        // A dash end may round to the next pixel at coordinates in millions.
        EXPECT_LE(differ, 2);
    }
}

} // namespace
