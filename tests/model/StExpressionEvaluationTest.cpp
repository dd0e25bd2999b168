// Evaluation paths of the expression evaluator: values beyond the range of
// double, and host functions that evaluate again on the same evaluator.
#include "model/StExpression/StExpr.h"
#include "base/qvNumberFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace StExpressionEvaluationTestFile {

namespace {

class StExpressionEvaluationTest : public ::testing::Test
{
protected:
    StExpressionEvaluationTest()
    {
        TqvNumberFormat f;
        f.DecimalSeparator = u'.';
        f.ListSeparator = u',';
        f.ThousandSeparator = u' ';
        SetNumberFormat(f);
        Expr = std::make_unique<TStExpression>();
        Current = Expr.get();
    }
    ~StExpressionEvaluationTest() override
    {
        Current = nullptr;
        SetNumberFormat(TqvNumberFormat());
    }

    long double Eval(const QString& AText)
    {
        Expr->SetExpression(AText);
        return Expr->AnalyzeExpression();
    }

    std::unique_ptr<TStExpression> Expr;

public:
    // The evaluator the host functions below evaluate on.
    static TStExpression* Current;
};

TStExpression* StExpressionEvaluationTest::Current = nullptr;

// "one+(one+(...(AInner)...))", ADepth levels deep: formula constants are not
// folded, so each level stays on the operand stack while AInner runs.
QString nested(const QString& AName, const QString& AInner, int ADepth)
{
    QString text = AInner;
    for (int i = 0; i < ADepth; ++i)
        text = AName + QStringLiteral("+(") + text + QStringLiteral(")");
    return text;
}

// Evaluates a deep text over "two" on the same evaluator, in the middle of
// the caller's own evaluation.
long double nestedSum(long double)
{
    TStExpression* e = StExpressionEvaluationTest::Current;
    const QString saved = e->Expression();
    e->SetExpression(nested(QStringLiteral("two"), QStringLiteral("two"), 40));
    const long double r = e->AnalyzeExpression();
    e->SetExpression(saved);
    return r;
}

long double failing(long double) { throw std::runtime_error("out of range"); }

// Evaluates a text whose own call fails.
long double nestedFailure(long double)
{
    TStExpression* e = StExpressionEvaluationTest::Current;
    return e->Evaluate(e->Compile(QStringLiteral("1 + boom(1)")));
}

void expectRelative(long double AActual, long double AExpected)
{
    EXPECT_LE(std::fabs(double((AActual - AExpected) / AExpected)), 1e-15) << double(AActual);
}

} // namespace

// Double cannot hold these arguments or results: they keep the 80-bit values.
TEST_F(StExpressionEvaluationTest, ValuesBeyondDoubleKeepTheirRange)
{
    struct Case
    {
        const char* Text;
        long double Expected;
    };
    const Case cases[] = {
        {"exp(1000)/exp(999)", std::exp(1.0L)},
        {"exp(-800)*exp(800)", 1},
        {"1e400^0.5", 1e200L},
        {"1e-400^0.5", 1e-200L},
        {"2^2000/2^1999", 2},
        {"ln(1e400)", 400 * std::log(10.0L)},
        {"sin(1e-400)*1e400", 1},
        {"cosh(800)/sinh(800)", 1},
        {"hypot(3e400, 4e400)/1e400", 5},
        {"arctan2(1e-400, 1e-400)", std::atan(1.0L)},
    };
    Eval(QStringLiteral("big = 1e400"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        const QString text = QString::fromLatin1(c.Text);
        expectRelative(Eval(text), c.Expected);
        // The same values run operation by operation.
        QString run = text;
        run.replace(QStringLiteral("1e400"), QStringLiteral("big"));
        if (run != text)
            expectRelative(Eval(run), c.Expected);
    }
    // Exact results stay exact; impossible ones stay NaN.
    EXPECT_EQ(Eval(QStringLiteral("0^3")), 0.0L);
    EXPECT_EQ(Eval(QStringLiteral("0^0")), 1.0L);
    EXPECT_EQ(Eval(QStringLiteral("(-2)^3")), -8.0L);
    EXPECT_EQ(Eval(QStringLiteral("sin(0)")), 0.0L);
    EXPECT_TRUE(std::isnan(Eval(QStringLiteral("(-8)^(1/3)"))));
    EXPECT_TRUE(std::isinf(Eval(QStringLiteral("exp(1e5)"))));
}

// A host function evaluating deep texts while a deep text is evaluated: each
// keeps its own operand stack.
TEST_F(StExpressionEvaluationTest, HostFunctionsEvaluateAgain)
{
    Expr->AddFunction1Param(QStringLiteral("nest"), nestedSum);
    Expr->AddFunction1Param(QStringLiteral("boom"), failing);
    Expr->AddFunction1Param(QStringLiteral("nestfail"), nestedFailure);
    Eval(QStringLiteral("one = 1"));
    Eval(QStringLiteral("two = 2"));
    const QString outer = nested(QStringLiteral("one"), QStringLiteral("nest(0)"), 40);
    EXPECT_EQ(Eval(outer), 40.0L + 82.0L);
    EXPECT_EQ(Eval(outer), 40.0L + 82.0L);

    // A failing call after a nested evaluation, and a nested evaluation that
    // fails: each reports the column of the outer call.
    const struct
    {
        const char* Text;
        int Column;
    } failures[] = {{"nest(0) + boom(2)", 18}, {"nestfail(1) + 2", 13}};
    for (const auto& f : failures) {
        SCOPED_TRACE(f.Text);
        try {
            Eval(QString::fromLatin1(f.Text));
            ADD_FAILURE() << "no error";
        } catch (const EStExprError& e) {
            EXPECT_EQ(e.ErrorCode, stscExprNumeric);
            EXPECT_EQ(e.ErrorColumn, f.Column);
            EXPECT_EQ(Expr->ErrorPosition(), f.Column);
        }
    }
    // The evaluator is sound after the errors.
    EXPECT_EQ(Eval(outer), 40.0L + 82.0L);
}

} // namespace StExpressionEvaluationTestFile
