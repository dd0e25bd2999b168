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
    };
    for (const PictureCase& c : cases)
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.Picture), c.Value), QString::fromUtf8(c.Text))
            << c.Picture << " " << c.Value;
}

TEST_F(FormatFloatTest, CommaDecimalFormatSwapsTheSeparators)
{
    SetNumberFormat({QLatin1Char(','), QLatin1Char('.'), QLatin1Char(';')});
    EXPECT_EQ(FormatFloat(QStringLiteral("#,##0.00"), 1234.5), QStringLiteral("1.234,50"));
    EXPECT_EQ(FormatFloat(QString(), 0.25), QStringLiteral("0,25"));
}

TEST_F(FormatFloatTest, NotANumberAndInfinitiesHaveWords)
{
    EXPECT_EQ(FormatFloat(QStringLiteral("0.00"), std::nan("")), QStringLiteral("NAN"));
    EXPECT_EQ(FormatFloat(QStringLiteral("0.00"), std::numeric_limits<double>::infinity()), QStringLiteral("INF"));
    EXPECT_EQ(FormatFloat(QStringLiteral("0.00"), -std::numeric_limits<double>::infinity()), QStringLiteral("-INF"));
}

} // namespace
