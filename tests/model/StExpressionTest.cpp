/*
 * Feeds expression texts to an evaluator and compares values, error codes and error columns with
 * fixed expectations. The fixture sets the shared number format, then builds a fresh evaluator for
 * the test; Eval runs a text on it, while expectValue and expectError judge the outcome. Names
 * defined by one text stay known to later texts of the same test, so the order of lines matters
 * wherever names are defined. Later tests cover compiled programs, host functions, the hook for
 * unknown names, nesting limits and the agreement of folded with executed operations.
 */
#include "model/StExpression/StExpr.h"
#include "base/qvNumberFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace StExpressionTestFile {

namespace {

constexpr double Pi = 3.14159265358979323846;

// Sets the number format for the lifetime of a test and restores the default.
class StExpressionTest : public ::testing::Test
{
protected:
    // The thousand separator is kept different from the decimal one. With the defaults it is the
    // same ',' as the list separator, and max(1,2) must still read as two arguments.
    explicit StExpressionTest(QChar ADecimal = u'.', QChar AList = u',')
    {
        TqvNumberFormat f;
        f.DecimalSeparator = ADecimal;
        f.ListSeparator = AList;
        f.ThousandSeparator = ADecimal == u',' ? u'.' : u',';
        SetNumberFormat(f);
        // Built after SetNumberFormat, so the evaluator never exists under a different format than
        // the one being tested.
        Expr = std::make_unique<TStExpression>();
    }
    ~StExpressionTest() override { SetNumberFormat(TqvNumberFormat()); }

    // Errors pass through as exceptions; tests that expect one use expectError or their own try
    // block.
    long double Eval(const QString& AText)
    {
        Expr->SetExpression(AText);
        return Expr->AnalyzeExpression();
    }

    std::unique_ptr<TStExpression> Expr;
};

// Here "1,5" is one number and ';' parts the arguments.
class StExpressionCommaTest : public StExpressionTest
{
protected:
    StExpressionCommaTest() : StExpressionTest(u',', u';') {}
};

struct ValueCase
{
    const char* Text;
    double Expected;
};

// The tolerance is absolute up to 1 and relative above it: 1e-15 for 0.5, about 5.1e-13 for 512.
// The value is narrowed to double first, so results beyond double, infinities and NaN are checked
// directly in the tests instead.
void expectValue(long double AActual, double AExpected)
{
    const double tol = 1e-15 * std::max(1.0, std::fabs(AExpected));
    EXPECT_NEAR(double(AActual), AExpected, tol);
}

// Text is a QString so that a case can hold a null character or a non-Latin letter. Column counts
// from 1; 0 stands for an error without a place in the text.
struct ErrorCase
{
    QString Text;
    int Code;
    int Column;
};

// The wording is written out here and not asked from the evaluator, so a changed code or message
// there makes the tests fail.
QString messageOf(int ACode)
{
    switch (ACode) {
    case 150: return QStringLiteral("Empty expression");
    case 151: return QStringLiteral("Error in floating point number");
    case 152: return QStringLiteral("Unknown character");
    case 153: return QStringLiteral("Expected function, number, sign, or (");
    case 154: return QStringLiteral("Numeric error");
    case 155: return QStringLiteral("Invalid expression");
    case 157: return QStringLiteral("Unknown function identifier");
    case 158: return QStringLiteral("Left parenthesis expected");
    case 159: return QStringLiteral("Right parenthesis expected");
    case 160: return QStringLiteral("List separator expected");
    case 161: return QStringLiteral("Duplicate identifier");
    }
    return {};
}

// Checks the exception and the evaluator's own LastError against the same code. Just EStExprError
// is caught; another exception type leaves the helper and fails the test.
void expectError(TStExpression& AExpr, const ErrorCase& ACase)
{
    SCOPED_TRACE(ACase.Text.toStdString());
    AExpr.SetExpression(ACase.Text);
    try {
        AExpr.AnalyzeExpression();
        ADD_FAILURE() << "no error";
    } catch (const EStExprError& e) {
        EXPECT_EQ(e.ErrorCode, ACase.Code);
        EXPECT_EQ(e.ErrorColumn, ACase.Column);
        EXPECT_EQ(e.Message(), messageOf(ACase.Code));
        EXPECT_EQ(AExpr.LastError(), ACase.Code);
    }
}

long double doubleIt(long double X) { return 2 * X; }
long double average(long double X, long double Y) { return (X + Y) / 2; }
long double fortyTwo() { return 42; }
// Throws a standard exception, not an EStExprError, so the evaluator has to translate it into its
// numeric error.
long double failing(long double) { throw std::runtime_error("out of range"); }

} // namespace

TEST_F(StExpressionTest, ValuesPrecedenceAndBuiltIns)
{
    // Powers group from the right and bind tighter than a sign: 2^3^2 is 2^9 = 512, -2^2 is -4.
    // Halves round to the even neighbour: round(2.5) is 2, round(3.5) is 4, and
    // roundtonearest(25,10) takes 2.5 to 2 and gives 20. int and trunc cut towards zero, whereas
    // floor and rounddown go down, so rounddown(-2.5) is -3. logn takes the base first.
    const ValueCase cases[] = {
        // Precedence, associativity, signs.
        {"1+2*3", 7}, {"(1+2)*3", 9}, {"2^3^2", 512}, {"-2^2", -4}, {"2^-1", 0.5},
        {"-(3)", -3}, {"+5", 5}, {"10-4-3", 3}, {"100/10/5", 2}, {"2*3^2", 18},
        {"--3", 3}, {"2*-3", -6}, {"-2*3", -6}, {" 1 +\t2 ", 3}, {"(-2)^2", 4},
        {"2^0.5", std::sqrt(2.0)}, {"((((7))))", 7},
        // Numbers.
        {".5", 0.5}, {"5.", 5}, {"1e3", 1000}, {"1E+2", 100}, {"1.5e-3", 0.0015},
        {"12.5", 12.5}, {"0.25", 0.25}, {"007", 7}, {"5.e1", 50}, {"1e-2", 0.01},
        // Constants and functions, case-insensitive.
        {"pi", Pi}, {"PI", Pi}, {"Pi", Pi}, {"true", 1}, {"YES", 1}, {"false", 0}, {"no", 0},
        {"abs(-3)", 3}, {"arctan(1)", Pi / 4}, {"cos(0)", 1}, {"exp(1)", std::exp(1.0)},
        {"frac(-2.75)", -0.75}, {"int(-2.7)", -2}, {"trunc(-2.7)", -2}, {"ln(exp(2))", 2},
        {"round(2.5)", 2}, {"round(3.5)", 4}, {"round(-2.5)", -2}, {"round(2.6)", 3},
        {"sin(pi/2)", 1}, {"sqr(3)", 9}, {"sqrt(16)", 4}, {"arccos(1)", 0}, {"arcsin(1)", Pi / 2},
        {"arctan2(1,0)", Pi / 2}, {"arctan2(0,-1)", Pi}, {"arctan2(-1,-1)", -3 * Pi / 4},
        {"tan(pi/4)", 1}, {"cotan(pi/4)", 1}, {"hypot(3,4)", 5}, {"cosh(0)", 1}, {"sinh(1)", std::sinh(1.0)},
        {"tanh(1)", std::tanh(1.0)}, {"arccosh(1)", 0}, {"arcsinh(1)", std::asinh(1.0)},
        {"arctanh(0.5)", std::atanh(0.5)}, {"lnxp1(1)", std::log(2.0)}, {"log10(1000)", 3},
        {"log2(8)", 3}, {"logn(2,8)", 3}, {"ceil(2.1)", 3}, {"ceil(-2.1)", -2}, {"floor(-2.5)", -3},
        {"floor(2.9)", 2}, {"roundup(2.1)", 3}, {"rounddown(-2.5)", -3}, {"max(1,2)", 2},
        {"max(2,1)", 2}, {"min(1,2)", 1}, {"min(2,1)", 1}, {"roundtonearest(25,10)", 20},
        {"roundtonearest(35,10)", 40}, {"roundtonearest(1.3,0.5)", 1.5},
        {"Max(1, Min(5, 3)) + ABS(-1)", 4},
        // Integer conversions beyond their range keep the integral value.
        {"ceil(3000000000.5)", 3000000001.0}, {"floor(-3000000000.5)", -3000000001.0},
        {"trunc(1e30)", 1e30}, {"round(1e25)", 1e25},
        {"(12.5*3+4)/2 + sqrt(16) * max(1,2)", 28.75},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.Text);
        // An unexpected error is recorded for its case and the loop goes on, so one bad text does
        // not hide the rest.
        try {
            expectValue(Eval(QString::fromLatin1(c.Text)), c.Expected);
        } catch (const EqvException& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

TEST_F(StExpressionTest, ErrorsWithCodesAndColumns)
{
    // A malformed number is reported at its first character: "(2e)" gives 2. Syntax errors and
    // unknown names are reported at the token where reading stopped: "foo+1" gives 4, the '+', and
    // "max(1)" gives 6, the ')'. If the text has run out, the column is one past its end, as with
    // 7 for "sqrt(4". An empty text and the redefinition of a built-in give 0.
    const ErrorCase cases[] = {
        {QString(), 150, 0},
        {QStringLiteral("   "), 153, 4},
        {QStringLiteral("1.2.3"), 151, 1},
        {QStringLiteral("(2e)"), 151, 2},
        {QStringLiteral("1+."), 151, 3},
        {QStringLiteral("1e"), 151, 1},
        {QStringLiteral("1e+"), 151, 1},
        {QStringLiteral("1e5.5"), 151, 1},
        {QStringLiteral("1 $ 2"), 152, 3},
        {QStringLiteral("1\n+2"), 152, 2},
        {QStringLiteral("1\r\n"), 152, 2},
        {QString::fromUtf16(u"1+\u00e9"), 152, 3},
        {QString(QStringLiteral("1")) + QChar(0) + QStringLiteral("+2"), 152, 2},
        {QStringLiteral("*3"), 153, 1},
        {QStringLiteral("1+"), 153, 3},
        {QStringLiteral("1+)"), 153, 3},
        {QStringLiteral("pi()"), 155, 3},
        {QStringLiteral("1 2"), 155, 3},
        {QStringLiteral("1 = 1"), 155, 3},
        {QStringLiteral("(1+2"), 155, 5},
        {QStringLiteral("1+2)"), 155, 4},
        {QStringLiteral("2x"), 155, 2},
        {QStringLiteral("foo+1"), 157, 4},
        {QStringLiteral("2*Foo"), 157, 6},
        {QStringLiteral("max 1, 2"), 158, 5},
        {QStringLiteral("sqrt(4"), 159, 7},
        {QStringLiteral("max(1,2"), 159, 8},
        {QStringLiteral("max(1)"), 160, 6},
        {QStringLiteral("pi = 3"), 161, 0},
        {QStringLiteral("Sin = 1"), 161, 0},
    };
    // One evaluator serves all cases, so they also show that an error does not spoil the next
    // text.
    for (const ErrorCase& c : cases)
        expectError(*Expr, c);
    // A success afterwards clears the last error.
    EXPECT_EQ(Eval(QStringLiteral("1")), 1.0L);
    EXPECT_EQ(Expr->LastError(), 0);
}

TEST_F(StExpressionTest, ErrorsAreTheSameThroughCompile)
{
    // Compile itself must throw, without waiting for Evaluate, and leave the column in
    // ErrorPosition as well.
    try {
        Expr->Compile(QStringLiteral("max(1,2"));
        FAIL() << "no error";
    } catch (const EStExprError& e) {
        EXPECT_EQ(e.ErrorCode, 159);
        EXPECT_EQ(e.ErrorColumn, 8);
        EXPECT_EQ(Expr->ErrorPosition(), 8);
    }
}

TEST_F(StExpressionTest, SpecialValuesWithoutExceptions)
{
    // Division by zero and arguments outside a function's domain are ordinary results here,
    // infinity or NaN, and not error 154.
    EXPECT_TRUE(std::isinf(Eval(QStringLiteral("1/0"))) && Eval(QStringLiteral("1/0")) > 0);
    EXPECT_TRUE(std::isinf(Eval(QStringLiteral("-1/0"))) && Eval(QStringLiteral("-1/0")) < 0);
    EXPECT_TRUE(std::isnan(Eval(QStringLiteral("sqrt(-1)"))));
    EXPECT_TRUE(std::isnan(Eval(QStringLiteral("0/0"))));
    EXPECT_TRUE(std::isinf(Eval(QStringLiteral("ln(0)"))));
    EXPECT_TRUE(std::isnan(Eval(QStringLiteral("ln(-1)"))));
    EXPECT_TRUE(std::isnan(Eval(QStringLiteral("round(0/0)"))));
    EXPECT_TRUE(std::isinf(Eval(QStringLiteral("ceil(1/0)"))));
    // Beyond double but within 80-bit range.
    EXPECT_EQ(double(Eval(QStringLiteral("1e400/1e399"))), 10.0);
    // The largest 80-bit value is near 1e4932 and the smallest near 1e-4951, so these two literals
    // overflow to infinity and underflow to zero.
    EXPECT_TRUE(std::isinf(Eval(QStringLiteral("1e5000"))));
    EXPECT_EQ(Eval(QStringLiteral("1e-5000")), 0.0L);
    // A huge exponent ends as soon as the value cannot change.
    EXPECT_TRUE(std::isinf(Eval(QStringLiteral("1e2147483647"))));
    // Zero stays zero at any scale, so the large exponent must not turn it into infinity or NaN.
    EXPECT_EQ(Eval(QStringLiteral("0e2147483647")), 0.0L);
    // This exponent does not fit a 32-bit integer. It raises EIntOverflow, which the test expects
    // in place of an infinite value.
    Expr->SetExpression(QStringLiteral("1e99999999999"));
    EXPECT_THROW(Expr->AnalyzeExpression(), EIntOverflow);
}

TEST_F(StExpressionCommaTest, LocaleSeparators)
{
    expectValue(Eval(QStringLiteral("1,5*2")), 3);
    expectValue(Eval(QStringLiteral("max(1;2)")), 2);
    // '.' is still read as a decimal point under the comma format, although it is the thousand
    // separator there: 1.5+1.5 is 3, where skipping the point would give 16.5.
    expectValue(Eval(QStringLiteral("1.5+1,5")), 3);
    expectValue(Eval(QStringLiteral(",5")), 0.5);
    expectValue(Eval(QStringLiteral("roundtonearest(2,5;1)")), 2);
    expectValue(Eval(QStringLiteral("hypot(3 ; 4)")), 5);
    // "1,2" is one number: the separator is missing.
    expectError(*Expr, {QStringLiteral("max(1,2)"), 160, 8});
    // The second ',' is a second decimal separator, so the whole number is malformed from column
    // 1, like "1.2.3" in the other format.
    expectError(*Expr, {QStringLiteral("1,2,3"), 151, 1});
}

TEST_F(StExpressionTest, DefinitionsGiveTheSameResultEveryTime)
{
    expectValue(Eval(QStringLiteral("x = 2*3")), 6);
    expectValue(Eval(QStringLiteral("x+1")), 7);
    expectValue(Eval(QStringLiteral("x = 2*3")), 6);
    EXPECT_GE(Expr->FindIdent(QStringLiteral("x")), 0);
    // A formula constant takes the new value; compiled texts read it anew.
    const TStCompiledExpression xPlusOne = Expr->Compile(QStringLiteral("x+1"));
    // "X" redefines "x", as case does not count. The program compiled while x was 6 must now give
    // 1+1 = 2, so it may not hold the old value.
    expectValue(Eval(QStringLiteral("X = 1")), 1);
    expectValue(Expr->Evaluate(xPlusOne), 2);
    expectValue(Eval(QStringLiteral("x+1")), 2);
    // A name defined earlier in the same text can be used after it.
    expectValue(Eval(QStringLiteral("(y = 3) + y")), 6);
    // Definitions group from the right: b becomes 4, then a takes that value, and a*b is 16.
    expectValue(Eval(QStringLiteral("a = b = 4")), 4);
    expectValue(Eval(QStringLiteral("a*b")), 16);
    // Used before its definition it is unknown.
    expectError(*Expr, {QStringLiteral("z + (z = 3)"), 157, 3});
    // A text with an error defines nothing.
    expectError(*Expr, {QStringLiteral("q = 1 2"), 155, 7});
    // Column 2 is one past the end of "q": the name is still unknown after the failed definition.
    expectError(*Expr, {QStringLiteral("q"), 157, 2});
    // Built-ins and program constants stay as they are.
    Expr->AddConstant(QStringLiteral("c"), 2);
    // Constants added by the program cannot be redefined by a formula, unlike those a formula
    // made.
    expectError(*Expr, {QStringLiteral("c = 3"), 161, 0});
    expectError(*Expr, {QStringLiteral("pi = 3"), 161, 0});
    expectValue(Eval(QStringLiteral("c*pi")), 2 * Pi);
}

TEST_F(StExpressionTest, DefinitionsNeedAllowEqual)
{
    // With definitions off, '=' has no meaning. First w itself is unknown, code 157; once w has
    // been defined it is read, and the text fails at the '=' with 155. The column is 3 both times,
    // so the code tells the two apart.
    Expr->SetAllowEqual(false);
    expectError(*Expr, {QStringLiteral("w = 3"), 157, 3});
    Expr->SetAllowEqual(true);
    expectValue(Eval(QStringLiteral("w = 3")), 3);
    Expr->SetAllowEqual(false);
    expectError(*Expr, {QStringLiteral("w = 3"), 155, 3});
}

TEST_F(StExpressionTest, CompiledExpressionEvaluatesRepeatedly)
{
    Expr->AddConstant(QStringLiteral("k"), 4);
    // With k = 4 the value is 41.5/2 + 2*2 = 24.75. The loop below repeats it to show that
    // evaluating leaves the program unchanged.
    const TStCompiledExpression c = Expr->Compile(QStringLiteral("(12.5*3+4)/2 + sqrt(k) * max(1,2)"));
    EXPECT_EQ(c.Text(), QStringLiteral("(12.5*3+4)/2 + sqrt(k) * max(1,2)"));
    for (int i = 0; i < 3; ++i)
        expectValue(Expr->Evaluate(c), 24.75);
    // A program compiled before the identifiers were cleared is compiled again.
    Expr->ClearIdentifiers();
    // Clearing removes the built-ins too. That is why the recompiled program ends with an unknown
    // identifier, 157, and not with its old value.
    EXPECT_EQ(Expr->FindIdent(QStringLiteral("sqrt")), -1);
    try {
        Expr->Evaluate(c);
        FAIL() << "no error";
    } catch (const EStExprError& e) {
        EXPECT_EQ(e.ErrorCode, 157);
    }
    // A default compiled expression is empty.
    try {
        // It holds no text, so it fails with 150 just like an empty expression.
        Expr->Evaluate(TStCompiledExpression());
        FAIL() << "no error";
    } catch (const EStExprError& e) {
        EXPECT_EQ(e.ErrorCode, 150);
    }
}

TEST_F(StExpressionTest, UserFunctionsAndConstants)
{
    int added = 0;
    // The hook counts new identifiers from either source: the five Add calls below, and then the
    // formula "v = 5", which makes six.
    Expr->SetOnAddIdentifier([&added](TStExpression*) { ++added; });
    Expr->AddFunction1Param(QStringLiteral("Double"), doubleIt);
    Expr->AddFunction2Param(QStringLiteral("average"), average);
    Expr->AddFunction0Param(QStringLiteral("answer"), fortyTwo);
    Expr->AddFunction1Param(QStringLiteral("boom"), failing);
    Expr->AddConstant(QStringLiteral("g"), 9.81L);
    EXPECT_EQ(added, 5);
    expectValue(Eval(QStringLiteral("double(4)")), 8);
    expectValue(Eval(QStringLiteral("average(1, double(2)) + answer")), 44.5);
    expectValue(Eval(QStringLiteral("g*2")), 19.62);
    expectValue(Eval(QStringLiteral("v = 5")), 5);
    EXPECT_EQ(added, 6);
    // A function that fails gives a numeric error at the token after its call.
    expectError(*Expr, {QStringLiteral("1 + boom(2) * 3"), 154, 13});
    // Names are unique, whatever the case.
    EXPECT_THROW(Expr->AddFunction1Param(QStringLiteral("DOUBLE"), doubleIt), EStExprError);
    // A built-in name is taken as well, so a program cannot replace abs with a constant.
    EXPECT_THROW(Expr->AddConstant(QStringLiteral("abs"), 1), EStExprError);
    EXPECT_EQ(Expr->FindIdent(QStringLiteral("double")), Expr->FindIdent(QStringLiteral("double")));
    EXPECT_GE(Expr->FindIdent(QStringLiteral("pi")), 0);
    EXPECT_EQ(Expr->FindIdent(QStringLiteral("nothing")), -1);
}

TEST_F(StExpressionTest, UnknownNamesAskTheHook)
{
    // A name the evaluator does not know is passed here and not reported as 157. This comparison
    // is case-sensitive, yet "Width" has to match, so the name must arrive in lower case. Other
    // names get 0, as "height" shows.
    Expr->SetOnGetIdentValue([](TStExpression*, const QString& AName, long double& AValue) {
        AValue = AName == QLatin1String("width") ? 3 : 0;
    });
    expectValue(Eval(QStringLiteral("Width*2")), 6);
    expectValue(Eval(QStringLiteral("height")), 0);
    // Once defined by a formula, the name is a constant.
    expectValue(Eval(QStringLiteral("width = 10")), 10);
    // 20 and not 6: the defined constant is found first and the hook's 3 no longer counts.
    expectValue(Eval(QStringLiteral("Width*2")), 20);
}

TEST_F(StExpressionTest, DeepNestingIsAnErrorNotACrash)
{
    // The limit must stop the parser before the program stack runs out. Column 1001 means that
    // 1000 open parentheses are accepted and the next one is refused.
    const QString deep = QString(5000, u'(') + QStringLiteral("1") + QString(5000, u')');
    expectError(*Expr, {deep, 155, 1001});
    // Signs nest as parentheses do and need a limit too; just the exception type is checked here.
    const QString signs = QString(5000, u'-') + QStringLiteral("1");
    Expr->SetExpression(signs);
    EXPECT_THROW(Expr->AnalyzeExpression(), EStExprError);
    const QString fine = QString(200, u'(') + QStringLiteral("1") + QString(200, u')');
    expectValue(Eval(fine), 1);
    // Deep operand stacks (formula constants are not folded) are evaluated too.
    Eval(QStringLiteral("one = 1"));
    // Each level leaves a "one" waiting until the innermost is reached, so the operand stack grows
    // with the depth. A hundred levels around one more "one" give 101.
    QString right = QStringLiteral("one");
    for (int i = 0; i < 100; ++i)
        right = QStringLiteral("one+(") + right + QStringLiteral(")");
    expectValue(Eval(right), 101);
}

// Texts over numbers are computed while compiling; the same texts over a
// formula constant run operation by operation. Both must agree exactly.
TEST_F(StExpressionTest, ComputedAndRunProgramsAgree)
{
    // Must come before the loop: v has to be a known formula constant for the texts to be executed
    // and not folded.
    Eval(QStringLiteral("v = 3"));
    const char* texts[] = {
        "v-1-2", "10-v", "v/4", "4/v/2", "v^2", "2^v^2", "-v^2", "v*-2", "-(v+1)*2",
        "sqrt(v)+v", "max(v,1)", "min(1,v)-v", "logn(2,v*8)", "roundtonearest(v*10+5,10)",
        "(12.5*v+4)/2 + sqrt(16) * max(1,v)", "v/0", "(v-3)/0", "pi*v", "hypot(v,4)^2",
    };
    // Replacing 'v' by '3' works on the bare characters, so a text added here must not use a
    // function with a v in its name. For example "2^v^2" becomes "2^3^2", 512 either way.
    for (const char* t : texts) {
        const QString withName = QString::fromLatin1(t);
        QString withNumber = withName;
        withNumber.replace(u'v', u'3');
        SCOPED_TRACE(t);
        const long double a = Eval(withName);
        const long double b = Eval(withNumber);
        // (v-3)/0 is 0/0, and NaN never compares equal, so it is tested apart. The infinity from
        // v/0 does compare equal and takes the exact branch.
        if (std::isnan(b))
            EXPECT_TRUE(std::isnan(a));
        else
            EXPECT_EQ(a, b);
    }
}

} // namespace StExpressionTestFile
