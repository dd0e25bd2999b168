// Lengths and drawing scales as typed in the scale and length entries.
#include <gtest/gtest.h>

#include "base/qvNumberFormat.h"
#include "pages/qvScaleText.h"

namespace {

// The number format is shared by the parsing functions, so it is reset before and after each test;
// a test that swaps the separators cannot affect the next one.
class ScaleText : public ::testing::Test
{
protected:
    void SetUp() override { SetNumberFormat(TqvNumberFormat()); }
    void TearDown() override { SetNumberFormat(TqvNumberFormat()); }
};

// Without a decimal separator the last two digits are sixteenths of an inch, the two before them
// inches and the rest feet: 50608 splits into 5, 06 and 08. Text that is negative or holds a
// letter gives 0 as a whole, with no partial result from its leading digits.
TEST_F(ScaleText, FISDigitsReadFromTheRight)
{
    struct Case {
        const char* text;
        double feet;
    };
    const Case cases[] = {
        {"50608", 5 + (8.0 / 16 + 6) / 12}, // 5' 6 8/16"
        {"1200", 1},                         // 12 inches
        {"8", 8.0 / 16 / 12},                // sixteenths only
        {"0108", (8.0 / 16 + 1) / 12},       // inches and sixteenths, no feet
        {"1.5", 1.5},                        // decimal feet
        {"-100", 0},                         // negative
        {"", 0},
        {"abc", 0},
        {"12a4", 0},
        {"0", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(ParseFISValues(QString::fromLatin1(c.text)), c.feet);
    }
}

TEST_F(ScaleText, FISDecimalFeetUseTheNumberFormatsSeparator)
{
    TqvNumberFormat f;
    f.DecimalSeparator = QLatin1Char(',');
    // The two separators trade places, so a parser that still took the point as decimal sign would
    // fail on these texts.
    f.ThousandSeparator = QLatin1Char('.');
    SetNumberFormat(f);
    EXPECT_DOUBLE_EQ(ParseFISValues(QStringLiteral("2,25")), 2.25);
    EXPECT_DOUBLE_EQ(DecimalDimenValue(QStringLiteral("0,5")), 0.5);
}

// The value is feet + (inches + top / bottom) / 12, so 5, 6, 1 and 2 give 5 + 6.5 / 12. Each box
// is read separately: an unreadable one counts as 0 and the others still add up, and a zero or
// empty bottom drops only the fraction.
TEST_F(ScaleText, StandardBoxesAddFeetInchesAndAFractionWithABottomOfAtLeastOne)
{
    struct Case {
        const char *feet, *inches, *top, *bottom;
        double value;
    };
    const Case cases[] = {
        {"5", "6", "1", "2", 5 + 6.5 / 12},
        {"5", "6", "1", "0", 5.5}, // no fraction over 0
        {"5", "6", "1", "", 5.5},
        {"", "", "", "", 0},
        {"x", "6", "", "", 0.5}, // unreadable counts as 0
        {"2.5", "", "3", "4", 2.5 + 0.75 / 12},
        {"1", "", "1.5", "2", 1}, // the fraction's parts are integers
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.feet) + "|" + c.inches + "|" + c.top + "|" + c.bottom);
        EXPECT_DOUBLE_EQ(StandardDimenValue(QString::fromLatin1(c.feet), QString::fromLatin1(c.inches),
                                            QString::fromLatin1(c.top), QString::fromLatin1(c.bottom)),
                         c.value);
    }
}

TEST_F(ScaleText, EveryListedScaleIsValidAndTheListHas34Entries)
{
    const QStringList& entries = AutoScaleEntries();
    // The size must hold before the fixed positions below are read, since at() requires an index
    // inside the list.
    ASSERT_EQ(entries.size(), 34);
    EXPECT_EQ(entries.first(), QStringLiteral("1/32\" = 1' 0\""));
    EXPECT_EQ(entries.at(10), QStringLiteral("1-1/2\" = 1' 0\""));
    EXPECT_EQ(entries.at(23), QStringLiteral("1 : 1000"));
    EXPECT_EQ(entries.last(), QStringLiteral("1 : 10"));
    for (const QString& e : entries)
        EXPECT_TRUE(IsValidScaleText(e)) << e.toStdString();
}

// The separator is = or :, with or without spaces around it, and the text on both sides must read
// as a length other than 0.
TEST_F(ScaleText, ScaleTextsNeedASeparatorAndTwoNonZeroSides)
{
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"1/4\" = 1' 0\"", true}, {"1 : 100", true},    {"1\"=8'", true},       {"1/4\" = 0\"", false},
        {"0\" = 1' 0\"", false},  {"abc", false},       {"", false},            {"1 : 0", false},
        {"abc = 1'", false},      {"1 = abc", false},   {"1/4\" = ", false},   {" : 100", false},
        {"1 = 2 : 0", false}, // both separators are checked
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsValidScaleText(QString::fromLatin1(c.text)), c.valid);
    }
}

// The job type must be the whole word Metric in any letter case, so "Metric (Decimal)" counts as
// English. A foot or inch mark in the scale text makes the result English even for a metric job.
TEST_F(ScaleText, AutoScaleUnitsAreMetricOnlyForAMetricJobAndATextWithoutFootOrInchMarks)
{
    struct Case {
        const char* text;
        const char* jobType;
        const char* units;
        const char* type;
    };
    const Case cases[] = {
        {"1 : 50", "Metric", "M", "Metric"},
        {"1 : 50", "METRIC", "M", "Metric"},
        {"1/8\" = 1' 0\"", "Metric", "FT", "English"},
        {"1 = 10'", "Metric", "FT", "English"},
        {"1 : 50", "English", "FT", "English"},
        {"1 : 50", "Metric (Decimal)", "FT", "English"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.jobType);
        // Declared inside the loop, so values left from the previous case cannot satisfy the
        // checks.
        QString units, type;
        AutoScaleUnits(QString::fromLatin1(c.text), QString::fromLatin1(c.jobType), units, type);
        EXPECT_EQ(units, QString::fromLatin1(c.units));
        EXPECT_EQ(type, QString::fromLatin1(c.type));
    }
}

} // namespace
