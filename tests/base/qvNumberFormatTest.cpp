// Stored number texts: whole numbers and plain decimals take short paths
// that must give exactly what the general writer and reader give.
#include "base/qvNumberFormat.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <random>

namespace {

class NumberFormatTest : public ::testing::Test
{
protected:
    void TearDown() override { SetNumberFormat(TqvNumberFormat()); }
};

struct TextCase
{
    double Value;
    const char* Text;
};

TEST_F(NumberFormatTest, WholeNumbersAndFractionsAreWrittenWithFifteenDigits)
{
    const TextCase cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {1, "1"},
        {-3, "-3"},
        {100, "100"},
        {2.5, "2.5"},
        {-0.125, "-0.125"},
        {1.0 / 3.0, "0.333333333333333"},
        {999999999999999, "999999999999999"},
        {-999999999999999, "-999999999999999"},
        // 15 digits before the point and beyond: mantissa and exponent.
        {1e15, "1E15"},
        {123456789012345678.0, "1.23456789012346E17"},
        {0.000001, "1E-6"},
        {0.00001, "0.00001"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
        {std::numeric_limits<double>::infinity(), "INF"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(FloatToStr(c.Value), QLatin1String(c.Text));
    }
    TqvNumberFormat comma;
    comma.DecimalSeparator = QLatin1Char(',');
    SetNumberFormat(comma);
    EXPECT_EQ(FloatToStr(12), QStringLiteral("12"));
    EXPECT_EQ(FloatToStr(-2.5), QStringLiteral("-2,5"));
}

// What the full reader answers: the C locale without group separators.
bool LocaleRead(const QString& AText, double& AValue)
{
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    AValue = c.toDouble(AText.trimmed(), &ok);
    return ok;
}

TEST_F(NumberFormatTest, ReadingGivesTheFullReadersValueForEveryForm)
{
    const char* const texts[] = {"0",      "1",          "-1",      "42",       "007",      "0.5",       "-0.5",
                                 "1.5",    "1.50",       "0.1",     "0.3",      "2.675",    "123456.789",
                                 "-0",     "-0.0",       ".5",      "5.",       "1e3",      "1E-7",      " 12 ",
                                 "+3",     "1,000",      "1.2.3",   "",         "-",        "abc",       "12a",
                                 "999999999999999",      "9999999999999999",    "0.000000000000001",
                                 "12345678901234.5",     "1234567890123456.7",  "-98765.4321"};
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        const QString text = QString::fromLatin1(t);
        double expected = 0;
        const bool expectedOk = LocaleRead(text, expected);
        double got = 0;
        ASSERT_EQ(TryStrToFloat(text, got), expectedOk);
        if (expectedOk) {
            EXPECT_EQ(got, expected);
            EXPECT_EQ(std::signbit(got), std::signbit(expected));
        }
    }
}

TEST_F(NumberFormatTest, ReadingFollowsTheInjectedDecimalSeparator)
{
    TqvNumberFormat comma;
    comma.DecimalSeparator = QLatin1Char(',');
    SetNumberFormat(comma);
    double v = 0;
    ASSERT_TRUE(TryStrToFloat(QStringLiteral("2,5"), v));
    EXPECT_EQ(v, 2.5);
    ASSERT_TRUE(TryStrToFloat(QStringLiteral("2.5"), v));
    EXPECT_EQ(v, 2.5);
    EXPECT_EQ(StrToFloatDef(QStringLiteral("x"), 7), 7);
}

// Whether a value writes as a given text: the same answer as writing it out,
// for texts that are and are not the value's own form.
TEST_F(NumberFormatTest, AValueIsItsTextExactlyWhenItWritesAsIt)
{
    const TextCase cases[] = {
        {1.5, "1.5"},
        {1.5, "1.50"},
        {1.5, "01.5"},
        {1.5, "+1.5"},
        {1.5, "1.5 "},
        {-0.125, "-0.125"},
        {100, "100"},
        {100, "100.0"},
        {0, "0"},
        {0, "-0"},
        {0, "0.0"},
        // Differs from 0.3 in the last bit, yet writes as "0.3".
        {0.1 + 0.2, "0.3"},
        {0.3, "0.3"},
        {1.0 / 3.0, "0.333333333333333"},
        {0.00001, "0.00001"},
        {0.000001, "0.000001"},
        {0.000001, "1E-6"},
        {123456789012345.5, "123456789012345.5"},
        {123456789012345.5, "123456789012346"},
        {999999999999999, "999999999999999"},
        {1e15, "1000000000000000"},
        {1e15, "1E15"},
        {2.675, "2.675"},
        {2.675, "2.68"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
        {1.5, ""},
    };
    const auto check = [&] {
        for (const TextCase& c : cases) {
            SCOPED_TRACE(c.Text);
            EXPECT_EQ(FloatToStrIs(c.Value, QLatin1String(c.Text)), FloatToStr(c.Value) == QLatin1String(c.Text));
        }
    };
    check();
    EXPECT_TRUE(FloatToStrIs(0.1 + 0.2, QStringLiteral("0.3")));
    EXPECT_FALSE(FloatToStrIs(1.5, QStringLiteral("1.50")));
    TqvNumberFormat comma;
    comma.DecimalSeparator = QLatin1Char(',');
    SetNumberFormat(comma);
    check();
    EXPECT_FALSE(FloatToStrIs(1.5, QStringLiteral("1.5")));
    EXPECT_TRUE(FloatToStrIs(1.5, QStringLiteral("1,5")));
}

// Fixed decimals: half away from zero on the 15-digit decimal form, as a
// spreadsheet shows a number, with the point and comma formats' separators.
struct FixedCase
{
    double Value;
    int Places;
    const char* Dot;      // FloatToFixedDot
    const char* Grouped;  // FloatToFixed grouped, "." and ","
    const char* Comma;    // FloatToFixed grouped, "," and "."
};

TEST_F(NumberFormatTest, FixedDecimalsRoundHalfAwayFromZeroOnTheFifteenDigitForm)
{
    volatile double quantity = 1234.5, rate = 2.35, quantity2 = 310.25, rate2 = 1.1;
    const FixedCase cases[] = {
        // The example's prices: as the formula evaluator gives them (the
        // doubles nearest 2901.075 and 341.275 lie just below the half
        // cent) and as a plain double product gives them (just above).
        {2901.0749999999998, 2, "2901.08", "2,901.08", "2.901,08"},
        {341.275, 2, "341.28", "341.28", "341,28"},
        {quantity * rate, 2, "2901.08", "2,901.08", "2.901,08"},
        {quantity2 * rate2, 2, "341.28", "341.28", "341,28"},
        {0.285, 2, "0.29", "0.29", "0,29"},
        {-0.285, 2, "-0.29", "-0.29", "-0,29"},
        {1.005, 2, "1.01", "1.01", "1,01"},
        {-1.005, 2, "-1.01", "-1.01", "-1,01"},
        {2.675, 2, "2.68", "2.68", "2,68"},
        {0.045, 2, "0.05", "0.05", "0,05"},
        {1.0 / 3.0, 2, "0.33", "0.33", "0,33"},
        {-2.0 / 3.0, 2, "-0.67", "-0.67", "-0,67"},
        // Exact halves.
        {0.125, 2, "0.13", "0.13", "0,13"},
        {-0.125, 2, "-0.13", "-0.13", "-0,13"},
        {0.5, 0, "1", "1", "1"},
        {-0.5, 0, "-1", "-1", "-1"},
        {2.5, 0, "3", "3", "3"},
        {-1234.5, 0, "-1235", "-1,235", "-1.235"},
        // Carries through the point and into a new thousands group.
        {9.995, 2, "10.00", "10.00", "10,00"},
        {999999.995, 2, "1000000.00", "1,000,000.00", "1.000.000,00"},
        {-999.9999, 3, "-1000.000", "-1,000.000", "-1.000,000"},
        // No sign on what rounds to zero.
        {0, 2, "0.00", "0.00", "0,00"},
        {-0.0, 2, "0.00", "0.00", "0,00"},
        {-0.004999, 2, "0.00", "0.00", "0,00"},
        {0.004999, 2, "0.00", "0.00", "0,00"},
        {-0.005, 2, "-0.01", "-0.01", "-0,01"},
        // Large magnitudes: 15 significant digits, then zeros.
        {1234567.891, 2, "1234567.89", "1,234,567.89", "1.234.567,89"},
        {123456789012345678.0, 2, "123456789012346000.00", "123,456,789,012,346,000.00",
         "123.456.789.012.346.000,00"},
        {1e20, 0, "100000000000000000000", "100,000,000,000,000,000,000", "100.000.000.000.000.000.000"},
        // A tie at the 15th digit keeps its 16th and rounds half away where
        // the text is cut.
        {10000000000000.25, 2, "10000000000000.25", "10,000,000,000,000.25", "10.000.000.000.000,25"},
        {10000000000000.25, 1, "10000000000000.3", "10,000,000,000,000.3", "10.000.000.000.000,3"},
        {-10000000000000.25, 1, "-10000000000000.3", "-10,000,000,000,000.3", "-10.000.000.000.000,3"},
        // Tiny magnitudes.
        {1.5e-10, 2, "0.00", "0.00", "0,00"},
        {1.5e-10, 10, "0.0000000002", "0.0000000002", "0,0000000002"},
        {-2.5e-6, 6, "-0.000003", "-0.000003", "-0,000003"},
        {-5e-7, 6, "-0.000001", "-0.000001", "-0,000001"},
        {4.9e-7, 6, "0.000000", "0.000000", "0,000000"},
        {5e-324, 2, "0.00", "0.00", "0,00"},
        // More places than the value has digits.
        {0.1 + 0.2, 17, "0.30000000000000000", "0.30000000000000000", "0,30000000000000000"},
        {12, 3, "12.000", "12.000", "12,000"},
        // No decimals for zero or negative places.
        {1234.49, 0, "1234", "1,234", "1.234"},
        {1234.5, -2, "1235", "1,235", "1.235"},
    };
    TqvNumberFormat comma;
    comma.DecimalSeparator = QLatin1Char(',');
    comma.ThousandSeparator = QLatin1Char('.');
    comma.ListSeparator = QLatin1Char(';');
    for (const FixedCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Dot << " from " << std::setprecision(17) << c.Value);
        SetNumberFormat(TqvNumberFormat());
        EXPECT_EQ(FloatToFixedDot(c.Value, c.Places), QLatin1String(c.Dot));
        EXPECT_EQ(FloatToFixed(c.Value, c.Places), QLatin1String(c.Dot));
        EXPECT_EQ(FloatToFixed(c.Value, c.Places, true), QLatin1String(c.Grouped));
        // The value rounded is the number its text reads as.
        EXPECT_EQ(RoundToPlaces(c.Value, c.Places), QString::fromLatin1(c.Dot).toDouble());
        SetNumberFormat(comma);
        EXPECT_EQ(FloatToFixedDot(c.Value, c.Places), QLatin1String(c.Dot));
        EXPECT_EQ(FloatToFixed(c.Value, c.Places, true), QLatin1String(c.Comma));
    }
    SetNumberFormat(TqvNumberFormat());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(FloatToFixed(nan, 2), QStringLiteral("NAN"));
    EXPECT_EQ(FloatToFixed(inf, 2, true), QStringLiteral("INF"));
    EXPECT_EQ(FloatToFixedDot(-inf, 2), QStringLiteral("-INF"));
    EXPECT_TRUE(std::isnan(RoundToPlaces(nan, 2)));
    EXPECT_EQ(RoundToPlaces(-inf, 2), -inf);
    // The largest doubles round past themselves at 15 digits: they are whole
    // and stay as they are.
    const double most = std::numeric_limits<double>::max();
    for (const double v : {most, -most, 1.797E308, -1.797E308}) {
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << v);
        EXPECT_EQ(RoundToPlaces(v, 2), v);
        EXPECT_EQ(RoundToPlaces(v, 0), v);
    }
}

// RoundToPlaces takes a short path away from ties; over many values of
// every size it gives what reading the rounded text gives.
TEST_F(NumberFormatTest, RoundingAValueGivesWhatItsFixedTextReadsAs)
{
    std::mt19937_64 random(143);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    std::uniform_int_distribution<int> exponent(-12, 16), places(0, 15), cents(-200000, 200000);
    for (int i = 0; i < 50000; ++i) {
        // Every other value a whole number of half cents, the ties.
        const double v = i % 2 ? mantissa(random) * std::pow(10.0, exponent(random)) : cents(random) * 0.005;
        const int p = i % 2 ? places(random) : 2;
        const double expected = FloatToFixedDot(v, p).toDouble();
        ASSERT_EQ(RoundToPlaces(v, p), expected) << std::setprecision(17) << v << " to " << p;
    }
}

TEST_F(NumberFormatTest, ThousandsAreGroupedWithTheInjectedSeparator)
{
    EXPECT_EQ(GroupThousands(QString()), QString());
    EXPECT_EQ(GroupThousands(QStringLiteral("123")), QStringLiteral("123"));
    EXPECT_EQ(GroupThousands(QStringLiteral("1234")), QStringLiteral("1,234"));
    EXPECT_EQ(GroupThousands(QStringLiteral("1234567")), QStringLiteral("1,234,567"));
    SetNumberFormat({QLatin1Char(','), QLatin1Char('.'), QLatin1Char(';')});
    EXPECT_EQ(GroupThousands(QStringLiteral("123456")), QStringLiteral("123.456"));
}

} // namespace
