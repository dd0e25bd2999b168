// Stored number texts: whole numbers and plain decimals take short paths
// that must give exactly what the general writer and reader give.
#include "base/qvNumberFormat.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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

} // namespace
