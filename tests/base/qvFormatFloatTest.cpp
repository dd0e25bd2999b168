// Number pictures, with the separators of the injected number format.
#include "base/qvFormatFloat.h"
#include "base/qvNumberFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

class FormatFloatTest : public ::testing::Test
{
protected:
    // The number format outlives a test, so one that swaps the separators would change what the
    // next one gets. Putting the default back here also covers a test that stops early.
    void TearDown() override { SetNumberFormat(TqvNumberFormat()); }
};

struct PictureCase
{
    const char* Picture;
    double Value;
    const char* Text;
};

TEST_F(FormatFloatTest, PicturesWriteDigitsGroupsAndLiterals)
{
    // Semicolons split a picture into sections: with three, -2 takes the second, whose brackets
    // stand in for the minus sign, and 0 takes the third. Digits beyond the picture's integer
    // places go in front: 1234567 in "000-000" keeps 567 behind the dash and puts 1234 before it.
    // The dash shows even with no digit ahead of it, so "-12" from "###-###" is a positive 12.
    const PictureCase cases[] = {
        {"#,##0.00", 1234.5, "1,234.50"},
        {"#,##0.00", -1234567.891, "-1,234,567.89"},
        {"0.0#", 2.5, "2.5"},
        {"0.0#", 2.456, "2.46"},
        {"0.#", 3, "3"},
        {"0", 2.4, "2"},
        {"0", 2.6, "3"},
        {"#", 0, "0"},
        {"0.000", 1.5, "1.500"},
        {"$#,##0.00", 99.999, "$100.00"},
        {"Grand Total: $#,##0.00", 1234.5, "Grand Total: $1,234.50"},
        {"\"Qty \"0", 7, "Qty 7"},
        {"0.00;(0.00);\"nil\"", -2, "(2.00)"},
        {"0.00;(0.00);\"nil\"", 0, "nil"},
        {"0.00E+00", 12345, "1.23E+04"},
        {"", 2.5, "2.5"},
        // A trailing comma groups as any other; an empty section is the
        // positive one with its sign.
        {"#,##0,", 1234567.891, "1,234,568"},
        {"0.00;", -2.5, "-2.50"},
        {"0.00;;\"nil\"", -2.5, "-2.50"},
        // Literals among the integer digits keep their place from the right.
        {"000-000", 1, "000-001"},
        {"000-000", 1234567, "1234-567"},
        {"000-000", -12, "-000-012"},
        {"###-###", 12, "-12"},
        {"\"No. \"00/00", 305, "No. 03/05"},
    };
    for (const PictureCase& c : cases)
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.Picture), c.Value), QString::fromUtf8(c.Text))
            << c.Picture << " " << c.Value;
}

// Pictures round as every fixed-decimal text does: half away from zero on
// the value's 15-digit form, so a price of 2901.075 (stored as
// 2901.07499999999981...) shows as a spreadsheet shows it.
TEST_F(FormatFloatTest, PicturesRoundHalvesAwayFromZeroAsSpreadsheetsDo)
{
    // A value that rounds to zero loses its sign, so -0.4 gives "0". 1.0049 becomes 1.00, and as
    // "#" places drop trailing zeros, the point goes too. With an exponent the mantissa is
    // rounded: 12355 is 1.2355E4, hence 1.24E+04.
    const PictureCase cases[] = {
        {"#,##0.00", 2901.075, "2,901.08"},
        {"$#,##0.00", 3428.36, "$3,428.36"},
        {"0.00", 341.275, "341.28"},
        {"0.00", 0.285, "0.29"},
        {"0.00", -0.285, "-0.29"},
        {"0.00;(0.00)", -1.005, "(1.01)"},
        {"0.0#", 2.675, "2.68"},
        {"0.##", 1.0049, "1"},
        {"0", -0.4, "0"},
        {"#,##0", 999999.5, "1,000,000"},
        {"0.00E+00", 12355, "1.24E+04"},
        {"0.00E+00", 0.0012345, "1.23E-03"},
    };
    for (const PictureCase& c : cases)
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.Picture), c.Value), QString::fromUtf8(c.Text))
            << c.Picture << " " << c.Value;
    SetNumberFormat({QLatin1Char(','), QLatin1Char('.'), QLatin1Char(';')});
    // The picture keeps "," for groups and "." for the point under either format; the injected
    // marks appear in the result alone.
    EXPECT_EQ(FormatFloat(QStringLiteral("#,##0.00"), 2901.075), QStringLiteral("2.901,08"));
}

TEST_F(FormatFloatTest, CommaDecimalFormatSwapsTheSeparators)
{
    SetNumberFormat({QLatin1Char(','), QLatin1Char('.'), QLatin1Char(';')});
    EXPECT_EQ(FormatFloat(QStringLiteral("#,##0.00"), 1234.5), QStringLiteral("1.234,50"));
    EXPECT_EQ(FormatFloat(QString(), 0.25), QStringLiteral("0,25"));
}

// The largest and the smallest doubles keep their figures.
TEST_F(FormatFloatTest, ExtremeValuesKeepTheirFigures)
{
    // 9.995 rounds to a mantissa of 10.00, which has to shift to 1.00 with the exponent raised by
    // one. The text 1.80E+308 lies above the largest double, so rounding must work on the digits,
    // not on a double.
    const PictureCase cases[] = {
        {"0.00E+00", 4.94E-324, "4.94E-324"},
        {"0.00E+00", -4.94E-324, "-4.94E-324"},
        {"0.00E+00", 2.2250738585072014E-308, "2.23E-308"},
        {"0.00E+00", 1.7976931348623157E308, "1.80E+308"},
        {"0.00E+00", 9.995, "1.00E+01"},
        {"0.00", 4.94E-324, "0.00"},
    };
    for (const PictureCase& c : cases)
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.Picture), c.Value), QString::fromUtf8(c.Text))
            << c.Picture << " " << c.Value;
    const QString huge = FormatFloat(QStringLiteral("0"), -1.7976931348623157E308);
    EXPECT_TRUE(huge.startsWith(QStringLiteral("-179769313486232"))) << huge.toStdString();
    // A minus sign and 309 integer digits; the check before it compares the leading 15 digits.
    EXPECT_EQ(huge.size(), 310);
}

TEST_F(FormatFloatTest, NotANumberAndInfinitiesHaveWords)
{
    EXPECT_EQ(FormatFloat(QStringLiteral("0.00"), std::nan("")), QStringLiteral("NAN"));
    EXPECT_EQ(FormatFloat(QStringLiteral("0.00"), std::numeric_limits<double>::infinity()), QStringLiteral("INF"));
    EXPECT_EQ(FormatFloat(QStringLiteral("0.00"), -std::numeric_limits<double>::infinity()), QStringLiteral("-INF"));
}

} // namespace
