// Operators run by the virtual machine, whose number fast paths must give
// exactly what the variant rules (qsBinary) give for every pair of operand
// types: the same type, the same bits, the same error text.
#include <gtest/gtest.h>

#include "platform/scripter/qsEngine.h"
#include "platform/scripter/qsErrors.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// One labelled value of the operand matrix. Name goes into failure messages alone, so renaming an
// entry changes no check.
struct Operand
{
    const char* Name;
    TqsVariant Value;
};

// Builds the 17 values that the tests combine, giving 289 ordered pairs per operator. They sit at
// the edges of the number rules: int max + 7 does not fit in int64, 1e308 * 2.5 exceeds the double
// range, and -0 equals 0 but has other bits. A value added here joins each test below, and the
// pair loops grow with the square of the count.
std::vector<Operand> operands()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    return {
        {"int 7", TqsVariant(int64_t(7))},
        {"int -3", TqsVariant(int64_t(-3))},
        {"int 0", TqsVariant(int64_t(0))},
        {"int max", TqsVariant(std::numeric_limits<int64_t>::max())},
        {"int min", TqsVariant(std::numeric_limits<int64_t>::min())},
        {"double 2.5", TqsVariant(2.5)},
        {"double -0", TqsVariant(-0.0)},
        {"double 0", TqsVariant(0.0)},
        {"double nan", TqsVariant(nan)},
        {"double inf", TqsVariant(inf)},
        {"double 1e308", TqsVariant(1e308)},
        {"date", TqsVariant::Date(45000.25)},
        {"boolean", TqsVariant(true)},
        {"number text", TqsVariant(QStringLiteral("4"))},
        {"text", TqsVariant(QStringLiteral("x"))},
        {"null", TqsVariant::Null()},
        {"empty", TqsVariant()},
    };
}

// Ties an operator's script spelling to the code given to qsBinary. Both members must mean the
// same operation, or the test compares two different ones.
struct Op
{
    const char* Pascal;
    TqsBinOp Bin;
};

const Op kOps[] = {
    {"+", boAdd}, {"-", boSub}, {"*", boMul}, {"/", boDivide}, {"<", boLt}, {"<=", boLe},
    {">", boGt},  {">=", boGe}, {"=", boEq},  {"<>", boNe},
};

// What qsBinary gives, as type and bits, or the error text.
struct Outcome
{
    // The defaults matter. An error leaves Type and Bits as they are here, and null and empty
    // values set neither Bits nor Text, so Type alone tells those two apart.
    TqsVarType Type = vtEmpty;
    uint64_t Bits = 0;
    QString Text; // string results and errors
    bool Error = false;
};

// Reduces a variant to plain fields that can be compared exactly. Comparing the doubles themselves
// would not do: NaN differs from itself, and -0.0 equals 0.0 although the sign bit differs.
Outcome outcomeOf(const TqsVariant& v)
{
    Outcome o;
    o.Type = v.Type;
    // Dates and doubles both keep their number in D. Type is compared separately, so a date where
    // a double is due still fails even with equal bits.
    if (v.Type == vtDouble || v.Type == vtDate) {
        // Every NaN is the same outcome; other doubles compare by bits (-0).
        if (std::isnan(v.D)) o.Bits = 1;
        else std::memcpy(&o.Bits, &v.D, sizeof o.Bits);
    } else if (v.Type == vtInteger)
        o.Bits = uint64_t(v.I);
    else if (v.Type == vtBoolean)
        o.Bits = v.B ? 1 : 0;
    else if (v.Type == vtString)
        o.Text = v.Str();
    return o;
}

// The reference side: it calls qsBinary directly, with no engine, and turns a thrown error into an
// Outcome so that failing pairs are compared like the others.
Outcome expected(TqsBinOp AOp, const TqsVariant& A, const TqsVariant& B)
{
    try {
        return outcomeOf(qsBinary(AOp, A, B));
    } catch (const EqsError& e) {
        Outcome o;
        o.Error = true;
        o.Text = e.Message();
        return o;
    }
}

// Runs ASource with the host constants A and B copied into variables, so the
// operator runs in the machine, not in the compiler's constant folding.
Outcome run(const QString& ASource, const TqsVariant& A, const TqsVariant& B)
{
    // Each call gets its own engine, so no constant or error state carries over from the pair
    // before.
    TqsEngine e(qdPascal);
    e.AddConstant(QStringLiteral("ValueA"), A);
    // ValueB is registered even for programs that do not name it; those callers pass an empty
    // variant.
    e.AddConstant(QStringLiteral("ValueB"), B);
    e.SetSource(ASource);
    try {
        return outcomeOf(e.Execute());
    } catch (const EqsScriptError& err) {
        Outcome o;
        o.Error = true;
        // ErrorText rather than Message: a script error's Message also holds the line and column,
        // which the text from qsBinary lacks, so the two would not match.
        o.Text = err.ErrorText();
        return o;
    }
}

// Uses EXPECT, not ASSERT, so one bad pair does not hide the pairs after it.
void expectSame(const Outcome& AGot, const Outcome& AWant, const QString& AWhat)
{
    EXPECT_EQ(AGot.Error, AWant.Error) << AWhat.toStdString() << ": " << AGot.Text.toStdString();
    EXPECT_EQ(AGot.Text, AWant.Text) << AWhat.toStdString();
    // After an error Type and Bits hold just their defaults, so comparing them would prove nothing
    // or repeat the failure already reported.
    if (AGot.Error || AWant.Error) return;
    EXPECT_EQ(AGot.Type, AWant.Type) << AWhat.toStdString();
    EXPECT_EQ(AGot.Bits, AWant.Bits) << AWhat.toStdString();
}

TEST(qsNumberOps, OperatorsOnRegistersMatchTheVariantRules)
{
    const auto values = operands();
    for (const Op& op : kOps) {
        const QString src = QStringLiteral("var a, b: Variant;\nbegin\n  a := ValueA;\n  b := ValueB;\n  Result := a %1 b;\nend.")
                                .arg(QLatin1String(op.Pascal));
        // Runs both orders of each pair, because -, / and the order comparisons are not symmetric.
        for (const Operand& a : values)
            for (const Operand& b : values)
                expectSame(run(src, a.Value, b.Value), expected(op.Bin, a.Value, b.Value),
                           QStringLiteral("%1 %2 %3").arg(QLatin1String(a.Name), QLatin1String(op.Pascal), QLatin1String(b.Name)));
    }
}

// x + constant and x - constant run as one instruction with the constant.
TEST(qsNumberOps, AddingAndSubtractingConstantsMatchTheVariantRules)
{
    // Text is the constant as the script spells it and Value is what it must stand for. They have
    // to agree, since one feeds the program and the other feeds qsBinary.
    struct K
    {
        const char* Text;
        TqsVariant Value;
    };
    // 0.0 catches a shortcut that skips adding zero: in IEEE arithmetic -0.0 + 0.0 is 0.0, while
    // -0.0 - 0.0 stays -0.0. The largest int64 makes int 7 + constant overflow.
    const K constants[] = {
        {"1", TqsVariant(int64_t(1))},
        {"2.5", TqsVariant(2.5)},
        {"0.0", TqsVariant(0.0)},
        {"9223372036854775807", TqsVariant(std::numeric_limits<int64_t>::max())},
    };
    const auto values = operands();
    for (const char* op : {"+", "-"})
        for (const K& k : constants) {
            const QString src = QStringLiteral("var a: Variant;\nbegin\n  a := ValueA;\n  Result := a %1 %2;\nend.")
                                    .arg(QLatin1String(op), QLatin1String(k.Text));
            for (const Operand& a : values)
                expectSame(run(src, a.Value, TqsVariant()), expected(*op == '+' ? boAdd : boSub, a.Value, k.Value),
                           QStringLiteral("%1 %2 %3").arg(QLatin1String(a.Name), QLatin1String(op), QLatin1String(k.Text)));
        }
}

// A comparison that decides a branch or a loop compares and jumps in one
// instruction: it takes the branch the variant rules' value takes (its truth
// as a condition sees it), or raises their error; with a register or a
// constant on the right.
TEST(qsNumberOps, ComparisonsThatBranchMatchTheVariantRules)
{
    const Op cmps[] = {{"<", boLt}, {"<=", boLe}, {">", boGt}, {">=", boGe}, {"=", boEq}, {"<>", boNe}};
    // Gives the expected branch as integer 1 or 0, the same type the script forms return. ToBool
    // is called inside the try, so an EqsError from turning the result into a condition is also an
    // expected error.
    auto branch = [](TqsBinOp AOp, const TqsVariant& A, const TqsVariant& B) {
        Outcome o;
        try {
            const TqsVariant v = qsBinary(AOp, A, B);
            o = outcomeOf(TqsVariant(int64_t((v.Type == vtBoolean ? v.B : v.ToBool()) ? 1 : 0)));
        } catch (const EqsError& e) {
            o.Error = true;
            o.Text = e.Message();
        }
        return o;
    };
    // Each form gives 1 when the comparison holds, 0 when not.
    const char* forms[] = {
        "var a, b: Variant;\nbegin\n  a := ValueA;\n  b := ValueB;\n  if a %1 b then Result := 1 else Result := 0;\nend.",
        "var a, b: Variant; n: Integer;\nbegin\n  a := ValueA;\n  b := ValueB;\n  n := 0;\n  while a %1 b do\n"
        "  begin\n    n := n + 1;\n    if n = 1 then Break;\n  end;\n  Result := n;\nend.",
        "var a, b: Variant; n: Integer;\nbegin\n  a := ValueA;\n  b := ValueB;\n  n := 0;\n  repeat\n    n := n + 1;\n"
        "    if n = 2 then Break;\n  until a %1 b;\n  Result := 2 - n;\nend.",
    };
    const auto values = operands();
    // The loop forms stop after two passes at most. In the while form a true comparison enters
    // once, sets n to 1 and breaks; a false one leaves n at 0. In the repeat form a true
    // comparison ends the loop at n = 1, giving 2 - 1 = 1; a false one goes round again, breaks at
    // n = 2 and gives 0.
    for (const Op& op : cmps)
        for (const char* form : forms) {
            const QString src = QString::fromUtf8(form).arg(QLatin1String(op.Pascal));
            for (const Operand& a : values)
                for (const Operand& b : values)
                    expectSame(run(src, a.Value, b.Value), branch(op.Bin, a.Value, b.Value),
                               QStringLiteral("%1 %2 %3 in %4").arg(QLatin1String(a.Name), QLatin1String(op.Pascal), QLatin1String(b.Name), src));
        }
    // A constant on the right.
    struct K
    {
        const char* Text;
        TqsVariant Value;
    };
    const K constants[] = {
        {"2", TqsVariant(int64_t(2))}, {"2.5", TqsVariant(2.5)}, {"'x'", TqsVariant(QStringLiteral("x"))}, {"True", TqsVariant(true)},
    };
    for (const Op& op : cmps)
        for (const K& k : constants) {
            const QString src = QStringLiteral("var a: Variant;\nbegin\n  a := ValueA;\n  if a %1 %2 then Result := 1 else Result := 0;\nend.")
                                    .arg(QLatin1String(op.Pascal), QLatin1String(k.Text));
            for (const Operand& a : values)
                expectSame(run(src, a.Value, TqsVariant()), branch(op.Bin, a.Value, k.Value),
                           QStringLiteral("%1 %2 %3").arg(QLatin1String(a.Name), QLatin1String(op.Pascal), QLatin1String(k.Text)));
        }
}

// An operator with a constant on its right reads the constant in place.
TEST(qsNumberOps, ConstantsOnTheRightMatchTheVariantRules)
{
    // Addition is left to the test of added constants above; div and mod are run here.
    const Op ops[] = {{"-", boSub}, {"*", boMul}, {"/", boDivide}, {"div", boIntDiv}, {"mod", boMod}, {"<", boLt},
                      {"<=", boLe}, {">", boGt}, {">=", boGe}, {"=", boEq}, {"<>", boNe}};
    struct K
    {
        const char* Text;
        TqsVariant Value;
    };
    // 0 tries division by zero with /, div and mod. -1 meets int min, whose true quotient of 2^63
    // is one more than int64 holds; it also puts two signs together, as in "a - -1".
    const K constants[] = {
        {"7", TqsVariant(int64_t(7))}, {"0", TqsVariant(int64_t(0))}, {"-1", TqsVariant(int64_t(-1))},
        {"2.5", TqsVariant(2.5)},      {"'x'", TqsVariant(QStringLiteral("x"))}, {"True", TqsVariant(true)},
    };
    const auto values = operands();
    for (const Op& op : ops)
        for (const K& k : constants) {
            const QString src = QStringLiteral("var a: Variant;\nbegin\n  a := ValueA;\n  Result := a %1 %2;\nend.")
                                    .arg(QLatin1String(op.Pascal), QLatin1String(k.Text));
            for (const Operand& a : values)
                expectSame(run(src, a.Value, TqsVariant()), expected(op.Bin, a.Value, k.Value),
                           QStringLiteral("%1 %2 %3").arg(QLatin1String(a.Name), QLatin1String(op.Pascal), QLatin1String(k.Text)));
        }
}

TEST(qsNumberOps, NegationMatchesTheVariantRules)
{
    // The smallest int64 is left out because its negation, 2^63, has no int64 value. For the rest
    // qsNegate sets the result, and the comparison by bits tells 0.0 from -0.0.
    for (const Operand& a : operands()) {
        if (a.Value.Type == vtInteger && a.Value.I == std::numeric_limits<int64_t>::min()) continue; // overflows
        Outcome want;
        try {
            want = outcomeOf(qsNegate(a.Value));
        } catch (const EqsError& e) {
            want.Error = true;
            want.Text = e.Message();
        }
        expectSame(run(QStringLiteral("var a: Variant;\nbegin\n  a := ValueA;\n  Result := -a;\nend."), a.Value, TqsVariant()), want,
                   QString::fromLatin1(a.Name));
    }
}

} // namespace
