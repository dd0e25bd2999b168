// Compiled templates of the evaluator: slots read exactly as the numbers
// written at their place.
#include "model/StExpression/StExpr.h"

#include "base/qvNumberFormat.h"

#include <gtest/gtest.h>

namespace {
// A slot is one character, the marker code plus the index, so slots 0 and 1 are neighbouring
// codes.
QString Slot(int i) { return QString(QChar(char16_t(cStSlotMarker + i))); }

// The template with each slot replaced by its number text.
QString WrittenOut(QString ATemplate, const QStringList& ANumbers)
{
    // Replaces all occurrences of a slot and adds no parentheses: "-" slot "^2" with 3 becomes
    // "-3^2", which is -9 and not 9.
    for (int i = 0; i < ANumbers.size(); ++i)
        ATemplate.replace(Slot(i), ANumbers[i]);
    return ATemplate;
}

TEST(StExpressionTemplate, PlainNumbersReadAsTheirTextDoes)
{
    // The number format is shared between tests, so it is set here and not taken as found.
    SetNumberFormat(TqvNumberFormat());
    TStExpression e;
    const char* const plain[] = {"0", "7", "12.5", ".5", "5.", "007", "0.1", "2.345678901234567",
                                 "123456789012345", "99999999999999999999", "1.05", "0.30000000000000004"};
    for (const char* t : plain) {
        long double v = 0;
        ASSERT_TRUE(e.PlainNumberValue(QString::fromLatin1(t), v)) << t;
        e.SetExpression(QString::fromLatin1(t));
        EXPECT_EQ(v, e.AnalyzeExpression()) << t;
    }
    // Plain means digits with at most one decimal separator. Signs, exponents and surrounding
    // blanks are refused although the evaluator itself reads "-1" or "1E5" as an expression.
    const char* const other[] = {"", ".", "-1", "+1", "1E5", "1e-7", " 1", "1 ", "1.2.3", "1,5", "NAN", "INF", "x"};
    for (const char* t : other) {
        long double v = 0;
        EXPECT_FALSE(e.PlainNumberValue(QString::fromLatin1(t), v)) << t;
    }
}

TEST(StExpressionTemplate, CommaDecimalSeparatorIsPlainToo)
{
    TqvNumberFormat comma;
    comma.DecimalSeparator = QLatin1Char(',');
    comma.ListSeparator = QLatin1Char(';');
    SetNumberFormat(comma);
    TStExpression e;
    long double v = 0;
    ASSERT_TRUE(e.PlainNumberValue(QStringLiteral("2,5"), v));
    e.SetExpression(QStringLiteral("2,5"));
    EXPECT_EQ(v, e.AnalyzeExpression());
    // The format outlives this evaluator, so the default is put back for the tests that follow.
    SetNumberFormat(TqvNumberFormat());
}

// Each template evaluated with its slot values gives what its written-out
// text gives, folded constants and precedence alike.
TEST(StExpressionTemplate, SlotsEvaluateAsWrittenNumbers)
{
    SetNumberFormat(TqvNumberFormat());
    TStExpression e;
    // The cases are picked for places where a slot could differ from text. In "2*slot*3" with 0.1,
    // the order is (2*0.1)*3; folding 2*3 beforehand could round differently. The comparison is
    // exact, so one differing last bit fails.
    const struct
    {
        QString Template;
        QStringList Numbers;
    } cases[] = {
        {Slot(0) + "*" + Slot(1) + "*1.05+2", {"12.5", "1.5"}},
        {"2*" + Slot(0) + "*3", {"0.1"}},
        {"-" + Slot(0) + "^2", {"3"}},
        {Slot(0) + "^" + Slot(1), {"2", "0.5"}},
        {"sqrt(" + Slot(0) + ")+max(" + Slot(1) + "," + Slot(0) + ")", {"2", "7.25"}},
        {"(" + Slot(0) + "-" + Slot(0) + ")/" + Slot(1), {"4", "0"}},
        {"round(" + Slot(0) + "/3)", {"100"}},
        {"1-" + Slot(0) + "-" + Slot(1), {"0.30000000000000004", "0.1"}},
        {Slot(0) + "/" + Slot(1) + "-" + Slot(1) + "+" + Slot(0), {"1", "3"}},
        {"(" + Slot(0) + "+2)^" + Slot(1) + "/" + Slot(0), {"1.5", "2.5"}},
    };
    for (const auto& c : cases) {
        const TStCompiledExpression t = e.CompileTemplate(c.Template);
        ASSERT_TRUE(e.IsCurrent(t));
        // Indexed by slot number; room for four, while the cases above use at most two.
        long double values[4];
        for (int i = 0; i < c.Numbers.size(); ++i)
            ASSERT_TRUE(e.PlainNumberValue(c.Numbers[i], values[i]));
        const QString text = WrittenOut(c.Template, c.Numbers);
        e.SetExpression(text);
        const long double expected = e.AnalyzeExpression();
        const long double got = e.EvaluateTemplate(t, values);
        // NaN equals nothing, itself included. The case (4-4)/0 is 0/0 and needs this branch.
        if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(got)) << text.toStdString();
        else
            EXPECT_EQ(got, expected) << text.toStdString();
    }
}

// Slot marks mean nothing outside templates, and templates hold only as long
// as the evaluator's identifiers stand.
TEST(StExpressionTemplate, MarksAndCurrency)
{
    TStExpression e;
    try {
        e.Compile(Slot(0) + "*2");
        FAIL() << "a slot mark compiled as text";
    } catch (const EStExprError& ex) {
        EXPECT_EQ(ex.ErrorCode, stscExprBadChar);
    }
    // A template belongs to the evaluator that compiled it: another one rejects it even with the
    // same built-ins, and clearing the identifiers makes it stale for its own evaluator too. A
    // default-constructed program is current nowhere, so IsCurrent also covers "not compiled yet".
    const TStCompiledExpression t = e.CompileTemplate(Slot(0) + "*2");
    EXPECT_TRUE(e.IsCurrent(t));
    TStExpression other;
    EXPECT_FALSE(other.IsCurrent(t));
    e.ClearIdentifiers();
    EXPECT_FALSE(e.IsCurrent(t));
    EXPECT_FALSE(e.IsCurrent(TStCompiledExpression()));
}
} // namespace
