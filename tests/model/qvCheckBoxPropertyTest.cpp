// Check-box property: Boolean words and numbers, conditions with "and", "or",
// comparisons and parentheses.
#include "model/qvCheckBoxProperty.h"
#include "base/qvNumberFormat.h"
#include "qvTreeTestSupport.h"

namespace {

class CheckBoxFixture : public TreeFixture
{
protected:
    // The base fixture builds the tree first. The number format then goes back to its default, so
    // decimals such as "2.5" read the same whatever ran before.
    void SetUp() override
    {
        TreeFixture::SetUp();
        SetNumberFormat(TqvNumberFormat());
    }
    // The cast in the body holds because New is given the check-box class itself. Each call puts a
    // property named Done on Root.
    TqvCheckBoxProperty* Add(const QString& AFormula)
    {
        return static_cast<TqvCheckBoxProperty*>(
            Root->Properties()->New(TqvCheckBoxProperty::StaticClass(), QStringLiteral("Done"), AFormula));
    }
};

// The rows run through a property's formula and GetResultValue, while the next test calls
// BoolParse directly. As an example of grouping, (2+3)*2 is 10, so "> 9" is true and "> 10" is
// false.
TEST_F(CheckBoxFixture, ConditionTable)
{
    struct Case
    {
        const char* Formula;
        bool Result;
    } cases[] = {
        {"False", false},
        {"true", true},
        {"TRUE", true},
        {"1", true},
        {"0", false},
        {"2.5", true},
        {"10 > 5", true},
        {"10 >= 10", true},
        {"5 < 3", false},
        {"2*3 = 6", true},
        {"2*3 <> 6", false},
        {"'Wall' = wall", true},
        {"Wall <> Door", true},
        {"b > a", true},
        {"Wall", false},
        {"", false},
        // "and" binds tighter than "or"; parentheses group.
        {"1 > 2 or 3 > 2 and 1 = 1", true},
        {"1 > 2 or 3 > 2 and 1 = 2", false},
        {"(1 > 2 or 3 > 2) and 1 = 2", false},
        {"(1 > 2 or 3 > 2) and (1 = 1)", true},
        {"1 = 1 AND 2 = 2", true},
        // Parentheses holding arithmetic belong to the comparison's side.
        {"(2+3)*2 > 9", true},
        {"(2+3)*2 > 10", false},
        {"sqrt(16) = 4", true},
        // A function's argument list stays for the evaluator.
        {"max(1,2) = 2", true},
        {"hypot(3,4) = 5", true},
        {"min(3,max(1,2)) = 2", true},
        {"max(1,2) = 1", false},
        {"max(1,2) = 2 and (hypot(3,4) > 4)", true},
        {"((1+1)*(2+1)) = 6 and (1 < 2)", true},
        // Redundant parentheses keep the value of what they hold.
        {"(1 < 2)", true},
        {"((1 < 2))", true},
        {"(2 < 1)", false},
        // ">=" is found before "=" wherever the "=" stands.
        {"x = 1 >= 0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Formula);
        // A result that is not Boolean ends the test before AsRawBool reads it, and the trace
        // names the formula that caused it.
        const Value r = Add(QString::fromLatin1(c.Formula))->GetResultValue();
        ASSERT_TRUE(r.IsBoolean());
        EXPECT_EQ(r.AsRawBool(), c.Result);
    }
}

// BoolParse rewrites the string it is given. A lone word stays as it was, but an evaluated
// condition becomes a word with a space on each side. The last row is such a half-reduced text: "
// False " followed by " or 1 = 1".
TEST_F(CheckBoxFixture, BoolParseReducesOneCondition)
{
    TqvCheckBoxProperty* p = Add(QStringLiteral("False"));
    struct Case
    {
        const char* Text;
        const char* Result;
    } cases[] = {{"True", "True"}, {"1 < 2", " True "}, {"a = b", " False "}, {"nothing", " False "},
                 {" False  or 1 = 1", " True "}};
    for (const Case& c : cases) {
        QString s = QString::fromLatin1(c.Text);
        p->BoolParse(s);
        EXPECT_EQ(s, QString::fromLatin1(c.Result)) << c.Text;
    }
    // Chains of any length reduce without nesting a call per condition.
    const std::pair<QString, const char*> chains[] = {
        {QStringLiteral("1 = 2 or ").repeated(30000) + QStringLiteral("1 = 1"), " True "},
        {QStringLiteral("1 = 2 or ").repeated(30000) + QStringLiteral("False"), " False "},
        {QStringLiteral("1 = 1 and ").repeated(30000) + QStringLiteral("1 = 2"), " False "},
        {QStringLiteral("1 = 1 and ").repeated(30000) + QStringLiteral(" true "), " True "},
        {QStringLiteral("1 = 2 and 2 = 2 or ").repeated(20000) + QStringLiteral("a = A and 3 > 2"), " True "},
    };
    // The or-chains run to about 270,000 characters, so a failure prints just the last 40. In the
    // last chain 20,000 false groups leave the result to "a = A and 3 > 2", which is true because
    // text compares ignoring case.
    for (const auto& [text, result] : chains) {
        QString s = text;
        p->BoolParse(s);
        EXPECT_EQ(s, QString::fromLatin1(result)) << text.right(40).toStdString();
    }
    // IsBool ignores case but does not trim, so the padded words BoolParse writes do not pass it.
    // "1" fails too, although as a formula it counts as true.
    EXPECT_TRUE(IsBool(QStringLiteral("fAlSe")));
    EXPECT_FALSE(IsBool(QStringLiteral(" true")));
    EXPECT_FALSE(IsBool(QStringLiteral("1")));
}

TEST_F(CheckBoxFixture, NewCheckBoxStartsFalse)
{
    TqvProperty* p = TqvProperty::New<TqvCheckBoxProperty>();
    EXPECT_EQ(p->GetFormula(), QStringLiteral("False"));
    Root->Properties()->Add(p);
    // The argument is the opposite of the expected result, so a call that merely handed it back
    // would fail here.
    EXPECT_FALSE(p->ResultAsBoolean(true));
}

TEST_F(CheckBoxFixture, ExpressionModeFailureGivesTheMessage)
{
    // The plain base service stands in for a missing engine. The failure then has to arrive as the
    // property's text.
    IqvScriptService noEngine;
    SetScriptService(&noEngine);
    TqvCheckBoxProperty* p = Add(QStringLiteral("Result := True;"));
    p->SetExpression(true);
    EXPECT_EQ(p->ResultAsString(), QStringLiteral("error - Script engine not available"));
}

} // namespace
