// Measurement text: writing and reading lengths.
#include "base/qvExceptions.h"
#include "base/qvMeasurement.h"
#include "base/qvNumberFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Every test states its number format and gets the previous one back.
class MeasurementTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The old format must be read before UseDecimal replaces it, or TearDown would restore the
        // test's own.
        FSaved = NumberFormat();
        UseDecimal(QLatin1Char('.'));
    }
    void TearDown() override { SetNumberFormat(FSaved); }
    // The group mark has to differ from the decimal mark, so choosing one swaps the other. The
    // list mark moves to ";" when the comma is taken for decimals.
    static void UseDecimal(QChar ASeparator)
    {
        TqvNumberFormat f;
        f.DecimalSeparator = ASeparator;
        f.ThousandSeparator = ASeparator == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');
        f.ListSeparator = ASeparator == QLatin1Char(',') ? QLatin1Char(';') : QLatin1Char(',');
        SetNumberFormat(f);
    }

private:
    TqvNumberFormat FSaved;
};

// Lengths are in feet throughout: an inch is 1/12 foot and a sixteenth of an inch 1/192 foot.
// Expected values are built from these two.
constexpr double kInch = 1.0 / 12.0;
constexpr double kSixteenth = 1.0 / 192.0;

TEST_F(MeasurementTest, MeasurementToStr)
{
    struct Case
    {
        TDisplayMeasurementType type;
        int precision;
        bool dashes;
        double value;
        const char* expected;
    };
    // The precision is the denominator of the inch fraction in mtEng. 3.52 feet is 3 feet and 6.24
    // inches; 0.24 * 16 = 3.84 rounds to 4, so mtFIS writes 04 and mtEng reduces 4/16 to 1/4. A
    // precision of 0 drops the fraction. In mtFIS inches and sixteenths take two digits each,
    // which is what lets the text without dashes be split again: 1251115 is 125, 11 and 15. mtDec
    // writes three decimals.
    const Case cases[] = {
        {mtFIS, 16, true, 3.5, "3-06-00"},
        {mtFIS, 16, false, 3.5, "30600"},
        {mtFIS, 16, true, -3.5, "-3-06-00"},
        {mtFIS, 16, true, 3.52, "3-06-04"},
        {mtFIS, 16, true, 0.99999, "1-00-00"},  // sixteenths carry into inches, inches into feet
        {mtFIS, 16, true, 11.999, "12-00-00"},
        {mtFIS, 16, true, 0.0, "0-00-00"},
        {mtFIS, 16, false, 125 + 11 * kInch + 15 * kSixteenth, "1251115"},
        {mtEng, 16, false, 3.52, "3'6 1/4\""},
        {mtEng, 16, false, 3.0, "3'0\""},
        {mtEng, 16, false, 11.999, "12'0\""},
        {mtEng, 16, false, -3.52, "-3'6 1/4\""},
        {mtEng, 16, false, 0.5 * kInch, "0'0 1/2\""},
        {mtEng, 16, false, 2.75, "2'9\""},
        {mtEng, 8, false, 3.52, "3'6 1/4\""},
        {mtEng, 10, false, 3 + 4.4 * kInch, "3'4 2/5\""},
        {mtEng, 0, false, 3.52, "3'6\""},
        {mtDec, 16, false, -2.25, "-2.250"},
        {mtDec, 16, false, 0.0, "0.000"},
        {mtDec, 16, false, 12.5, "12.500"},
        {mtDec, 16, false, 1234.56789, "1234.568"},
    };
    for (const auto& c : cases) {
        // Seventeen significant digits tell apart any two doubles, so the trace names the exact
        // value that failed.
        SCOPED_TRACE(QStringLiteral("%1 type %2").arg(c.value, 0, 'g', 17).arg(int(c.type)).toStdString());
        EXPECT_EQ(MeasurementToStr(c.type, c.precision, c.dashes, c.value), QString::fromUtf8(c.expected));
    }
}

TEST_F(MeasurementTest, CommaDecimalSeparator)
{
    UseDecimal(QLatin1Char(','));
    EXPECT_EQ(MeasurementToStr(mtDec, 16, false, 12.5), QStringLiteral("12,500"));
    EXPECT_EQ(MeasurementToStr(mtDec, 16, false, -2.25), QStringLiteral("-2,250"));
    // Feet are not grouped, so 1234 has no thousands mark that a reader could take for a decimal
    // one.
    EXPECT_EQ(MeasurementToStr(mtEng, 16, false, 1234.5), QStringLiteral("1234'6\""));
    EXPECT_DOUBLE_EQ(StrToMeasurement("12,5", "DEC3"), 12.5);
    EXPECT_DOUBLE_EQ(StrToMeasurement("3,5", "FIS"), 3.5);
    double v = 0;
    // A decimal mark makes F-I-S text plain decimal feet instead of packed digit fields, and the
    // mark follows the injected format.
    EXPECT_TRUE(FisToMeasurement("-3,5", v));
    EXPECT_DOUBLE_EQ(v, -3.5);
    EXPECT_TRUE(ACadToMeasurement("3'6,5", v));
    EXPECT_DOUBLE_EQ(v, 3 + 6.5 * kInch);
}

TEST_F(MeasurementTest, NonFiniteLengthsDoNotBreakText)
{
    // Infinity and NaN cannot be split into feet and inches, so a word replaces the fields.
    EXPECT_EQ(MeasurementToStr(mtFIS, 16, true, std::numeric_limits<double>::infinity()), QStringLiteral("INF"));
    EXPECT_EQ(MeasurementToStr(mtEng, 16, true, std::nan("")), QStringLiteral("NAN"));
}

TEST_F(MeasurementTest, ToFraction)
{
    struct Case
    {
        double inches;
        int denominator;
        const char* text;
        // The inches argument is also a result: it takes the rounded value when a fraction is
        // written or carried.
        double inchesAfter;
    };
    // 5.97 inches gives 0.97 * 16 = 15.52, rounded to 16/16, which carries to a plain 6. Reduction
    // halves while both parts are even, so 6/9 stays as it is. A denominator of zero or below
    // yields the whole inches and leaves the argument alone. 0.3 * 1073741824 is about
    // 322122547.2, and the odd numerator 322122547 stops any halving.
    const Case cases[] = {
        {5.5, 16, "5 1/2", 5.5},
        {5.97, 16, "6", 6.0},
        {11.99, 16, "12", 12.0},
        {0.03, 16, "0", 0.03},        // below half a step: no fraction, inches untouched
        {0.03125, 16, "0 1/16", 0.0625}, // exactly half a step goes up
        {0.5, 16, "0 1/2", 0.5},
        {6.24, 16, "6 1/4", 6.25},
        {6.4, 10, "6 2/5", 6.4},      // 4/10 reduced by two only
        {6.67, 9, "6 6/9", 6 + 6.0 / 9.0},
        {5.5, 0, "5", 5.5},
        {5.5, -4, "5", 5.5},
        // Denominators up to the largest integer are computed, not counted.
        {5.5, 1 << 30, "5 1/2", 5.5},
        {0.3, 1 << 30, "0 322122547/1073741824", 322122547.0 / 1073741824.0},
        {6.9999999999999, 1 << 30, "7", 7.0},
        {0.3, 2147483647, "0 644245094/2147483647", 644245094.0 / 2147483647.0},
        {2.75, 2147483647, "2 1610612735/2147483647", 2 + 1610612735.0 / 2147483647.0},
        {1e-10, 2147483647, "0", 1e-10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 / %2").arg(c.inches).arg(c.denominator).toStdString());
        // ToFraction may overwrite its argument, so it gets a copy and the row keeps its input for
        // comparison.
        double inches = c.inches;
        EXPECT_EQ(ToFraction(inches, c.denominator), QString::fromUtf8(c.text));
        EXPECT_DOUBLE_EQ(inches, c.inchesAfter);
    }
}

TEST_F(MeasurementTest, StrToMeasurementReadsEachForm)
{
    struct Case
    {
        const char* text;
        const char* type;
        double expected;
    };
    // F-I-S digits are taken from the right: two for sixteenths, two for inches, the rest for
    // feet, so 31204 is 3 feet, 12 inches and 4 sixteenths; inches may exceed 11. Text that cannot
    // be read as F-I-S gives 0, just as empty text does, so the result alone cannot tell them
    // apart. Dashed text such as "3-06" also gives 0 here, although FisToMeasurement accepts
    // dashes. In AutoCAD text a bare number is inches, and a leading minus covers the whole
    // length.
    const Case cases[] = {
        {"30604", "FIS", 3 + 6 * kInch + 4 * kSixteenth},
        {"-30604", "FIS", -(3 + 6 * kInch + 4 * kSixteenth)},
        {"3.5", "FIS", 3.5},
        {"12a", "FIS", 0},
        {"3-06", "FIS", 0},
        {"5", "FIS", 5 * kSixteenth},
        {"604", "FIS", 6 * kInch + 4 * kSixteenth},
        {"1204", "FIS", 12 * kInch + 4 * kSixteenth},
        {"31204", "FIS", 3 + 12 * kInch + 4 * kSixteenth},
        {"", "FIS", 0},
        {"2.5", "DEC3", 2.5},
        {"-0.125", "DEC3", -0.125},
        {"", "DEC3", 0},
        {"-5'", "AutoCAD", -5},
        {"5'", "AutoCAD", 5},
        {"5'2'", "AutoCAD", 5},
        {"3'6-", "AutoCAD", 0},
        {"6", "AutoCAD", 0.5},
        {"1/2", "AutoCAD", 0.5 * kInch},
        {"3'6-1/2", "AutoCAD", 3 + 6 * kInch + 0.5 * kInch},
        {"-3'6-1/2\"", "AutoCAD", -(3 + 6.5 * kInch)},
        {"3'6\"", "AutoCAD", 3.5},
        {"3'6-5", "AutoCAD", 3.5},     // no fraction after the dash: the rest is ignored
        {"3'6-1/2-", "AutoCAD", 0},
        {"1/", "AutoCAD", 0},
        {"30604", "fis", 0},           // type texts are case-sensitive
        {"30604", "Metric", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 as %2").arg(c.text, c.type).toStdString());
        EXPECT_DOUBLE_EQ(StrToMeasurement(c.text, c.type), c.expected);
    }
}

TEST_F(MeasurementTest, StrToMeasurementRaisesForBadDecimalAndArchitecturalText)
{
    // A fraction after whole inches needs a dash, so "6 1/2" raises while "3'6-1/2" reads.
    const std::pair<const char*, const char*> cases[] = {
        {"abc", "DEC3"}, {"1.2.3", "DEC3"}, {"abc", "AutoCAD"}, {"x'6", "AutoCAD"},
        {"3'a-1/2", "AutoCAD"}, {"3'6-a/2", "AutoCAD"}, {"6 1/2", "AutoCAD"},
    };
    for (const auto& [text, type] : cases) {
        SCOPED_TRACE(QStringLiteral("%1 as %2").arg(text, type).toStdString());
        EXPECT_THROW(StrToMeasurement(text, type), EConvertError);
    }
    // Unreadable F-I-S text gives 0 instead of an exception, so callers that catch EConvertError
    // see nothing for it.
    EXPECT_NO_THROW(StrToMeasurement("abc", "FIS"));
}

TEST_F(MeasurementTest, ACadToMeasurement)
{
    struct Case
    {
        const char* text;
        bool ok;
        double value;
    };
    // Failure can leave part of the length behind: "3'x" keeps the 3 feet, and "3'6-1/2-3" keeps
    // 3.5 without its fraction. Callers must test the result before using the value. "3'6-5" fails
    // here, while StrToMeasurement returns 3.5 for it.
    const Case cases[] = {
        {"6", true, 0.5},
        {"1/2", true, 0.5 * kInch},
        {"6 1/2", false, 0},
        {"-5'", true, -5},
        {"3'6-1/2", true, 3 + 6.5 * kInch},
        {"-3'6", true, -3.5},
        {"3'6\"", true, 3.5},
        {"3'6-5", false, 3.5},  // a dash must be followed by a fraction; read so far stays
        {"3'6-", false, 3.5},
        {"3'6-1/2-3", false, 3.5},
        {"a'", false, 0},
        {"3'x", false, 3},
        {"1/", false, 0},
        {"x/2", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // 99 is no row's answer, so it shows that the value is written on failure as well.
        double v = 99;
        EXPECT_EQ(ACadToMeasurement(c.text, v), c.ok);
        EXPECT_DOUBLE_EQ(v, c.value);
    }
}

TEST_F(MeasurementTest, FisToMeasurement)
{
    struct Case
    {
        const char* text;
        bool ok;
        double value;
    };
    // Dashed fields fill from the right too: "3-6" is 3 inches and 6 sixteenths, with no feet.
    // Unlike ACadToMeasurement, a failure leaves 0 and not a partial length, as "1-x-08" shows.
    const Case cases[] = {
        {"604", true, 6 * kInch + 4 * kSixteenth},
        {"10308", true, 1 + 3 * kInch + 8 * kSixteenth},
        {"5", true, 5 * kSixteenth},
        {"3-6", true, 3 * kInch + 6 * kSixteenth},
        {"1-03-08", true, 1 + 3 * kInch + 8 * kSixteenth},
        {"-1-03-08", true, -(1 + 3 * kInch + 8 * kSixteenth)},
        {"3.5", true, 3.5},
        {"-3.5", true, -3.5},
        {"1-2-3-4", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"1-x-08", false, 0},
        {"3--6", false, 0},
        {"12a", false, 0},
        {"3.5.1", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        double v = 99;
        EXPECT_EQ(FisToMeasurement(c.text, v), c.ok);
        EXPECT_DOUBLE_EQ(v, c.value);
    }
}

TEST_F(MeasurementTest, WrittenFisTextReadsBack)
{
    for (double feet : {0.0, 3.5, 3.52, 12.0 + 11 * kInch + 15 * kSixteenth, 250.125, -7.3}) {
        SCOPED_TRACE(feet);
        double v = 0;
        ASSERT_TRUE(FisToMeasurement(MeasurementToStr(mtFIS, 16, true, feet), v));
        // Writing rounds to the nearest sixteenth of an inch, so reading back may differ by half
        // of one, 1/384 foot. 3.52 is written as 3-06-04 and returns as about 3.52083. The tiny
        // extra term allows for floating-point error.
        EXPECT_NEAR(v, feet, kSixteenth / 2 + 1e-12);
        EXPECT_NEAR(StrToMeasurement(MeasurementToStr(mtFIS, 16, false, feet), "FIS"), feet, kSixteenth / 2 + 1e-12);
    }
}

TEST_F(MeasurementTest, ExtractFields)
{
    struct Case
    {
        const char* text;
        int f, i, s;
    };
    // These helpers count fields from the left, so a lone "3" is feet, where FisToMeasurement
    // would take it as sixteenths. A field that is not a number gives 0 without spoiling the
    // others.
    const Case cases[] = {
        {"3-06-08", 3, 6, 8}, {"3", 3, 0, 0}, {"a-b-c", 0, 0, 0}, {"", 0, 0, 0}, {"12-x-4", 12, 0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ExtractF(c.text), c.f);
        EXPECT_EQ(ExtractI(c.text), c.i);
        EXPECT_EQ(ExtractS(c.text), c.s);
    }
    // Digits are run together and the field borders are lost: 3, 6, 1 and 2 become 3612.
    EXPECT_EQ(ExtractDigits("3'-6 1/2\""), QStringLiteral("3612"));
    EXPECT_EQ(ExtractDigits("none"), QString());
}

TEST_F(MeasurementTest, StringToDisplayMeasurementType)
{
    // Case and outer spaces do not matter. Unknown and empty texts fall back to mtDec, so a
    // misspelt name raises no error.
    const std::pair<const char*, TDisplayMeasurementType> cases[] = {
        {"  fis  ", mtFIS},       {"English F-I-S", mtFIS}, {"english f-i-s", mtFIS},
        {"English", mtEng},       {" ENGLISH", mtEng},      {"Metric (Decimal)", mtDec},
        {"metric", mtDec},        {"whatever", mtDec},      {"", mtDec},
    };
    for (const auto& [text, type] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(StringToDisplayMeasurementType(text), type);
    }
}

TEST_F(MeasurementTest, RoundToNearest)
{
    // Ties go to the even multiple: 7.5 / 5 = 1.5 goes up to 2 steps, but 12.5 / 5 = 2.5 goes down
    // to 2, and both give 10.
    const struct
    {
        double number, roundTo, expected;
    } cases[] = {
        {7, 5, 5}, {7.5, 5, 10}, {12.5, 5, 10}, {-7.5, 5, -10}, {0.26, 0.25, 0.25}, {3.0, 1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 to %2").arg(c.number).arg(c.roundTo).toStdString());
        EXPECT_DOUBLE_EQ(RoundToNearest(c.number, c.roundTo), c.expected);
    }
    EXPECT_TRUE(std::isnan(RoundToNearest(3, 0)));
}

TEST_F(MeasurementTest, HipAndValleyFactors)
{
    // With the smaller pitch as a and b the root of the summed squares, the factor is 12 *
    // sqrt(a*a + b*b) / b. For 12 and 12, b squared is 288 and the ratio 432 / 288 = 1.5.
    EXPECT_NEAR(KingLengthFactorImperial(12, 12), 12 * std::sqrt(1.5), 1e-12);
    EXPECT_DOUBLE_EQ(KingLengthFactorImperial(6, 12), KingLengthFactorImperial(12, 6));
    // lo = 6, hi = 12: a = 6, b = sqrt(180), factor = sqrt(216) / sqrt(180) * 12
    EXPECT_NEAR(KingLengthFactorImperial(12, 6), std::sqrt(216.0 / 180.0) * 12, 1e-12);
    // One zero pitch makes a zero and the ratio 1, leaving 12. Two zeros divide zero by zero,
    // hence the NaN below.
    EXPECT_DOUBLE_EQ(KingLengthFactorImperial(0, 6), 12.0);
    EXPECT_TRUE(std::isnan(KingLengthFactorImperial(0, 0)));
    EXPECT_EQ(KingLengthFactorMetric(6, 12), 0.0);
}

} // namespace
