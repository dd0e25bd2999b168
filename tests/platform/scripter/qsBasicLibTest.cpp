// The Basic dialect's built-ins: a table of calls against their values,
// their argument errors, Split/Join/UBound round trips, and MsgBox/InputBox
// through the dialog service.
#include <gtest/gtest.h>

#include "ScriptedDialogService.h"
#include "base/qvNumberFormat.h"
#include "platform/scripter/qsEngine.h"
#include "qsTestSupport.h"

#include <deque>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qsBasicLibTestFile {

namespace {

// Runs the expression as a one-line Basic script and gives the text of Result, or the text of the
// error the script raised.
QString basic(const QString& AExpression)
{
    return qsRunText(qdBasic, (QStringLiteral("Result = ") + AExpression).toUtf8().constData());
}

struct Case
{
    const char* Expression;
    // The result as text whatever its type, or for a failing call the position and message of the
    // error.
    const char* Expected;
};

// Positions count from 1, and from the start of the text even with a start argument: InStr from 6
// finds the second "o" of "hello world" at 8. CInt rounds halves to the even number, so 2.5 gives
// 2 and 3.5 gives 4. Split with limit 2 leaves the rest unsplit in the last piece, and an empty
// text gives no pieces, hence UBound -1. Rows joined with & read as digits side by side: 2, 2 and
// 1 give "221", and 1, 2, 6 and 7 give "1267".
const Case kBuiltIns[] = {
    {"Len(\"Quarvelle\")", "9"},
    {"Len(\"\")", "0"},
    {"Len(Split(\"a,b,c\", \",\"))", "3"},
    {"Mid(\"abcdef\", 2, 3)", "bcd"},
    {"Mid(\"abcdef\", 4)", "def"},
    {"Mid(\"abc\", 5, 2)", ""},
    {"Mid(\"abc\", 2, 99)", "bc"},
    {"Left(\"abcdef\", 2)", "ab"},
    {"Left(\"ab\", 10)", "ab"},
    {"Right(\"abcdef\", 2)", "ef"},
    {"Right(\"abcdef\", 0)", ""},
    {"InStr(\"hello world\", \"o\")", "5"},
    {"InStr(6, \"hello world\", \"o\")", "8"},
    {"InStr(\"hello\", \"z\")", "0"},
    {"InStr(\"Hello\", \"h\")", "0"},
    {"InStr(1, \"Hello\", \"h\", 1)", "1"},
    {"InStr(3, \"hello\", \"\")", "3"},
    {"InStr(9, \"hello\", \"l\")", "0"},
    {"UCase(\"MiXed 1\")", "MIXED 1"},
    {"LCase(\"MiXed 1\")", "mixed 1"},
    {"\"[\" & Trim(\"  a b  \") & \"]\"", "[a b]"},
    // Only blanks go: a tab stays.
    {"Len(Trim(vbTab & \" x \"))", "3"},
    {"\"[\" & LTrim(\"  a \") & \"]\"", "[a ]"},
    {"\"[\" & RTrim(\"  a \") & \"]\"", "[  a]"},
    {"CStr(42) & CStr(True)", "42True"},
    {"CStr(2.5)", "2.5"},
    {"CInt(2.5)", "2"},
    {"CInt(3.5)", "4"},
    {"CInt(-2.5)", "-2"},
    {"CInt(\"17\") + 1", "18"},
    {"CLng(1234567.6)", "1234568"},
    {"CDbl(\"1.25\") * 2", "2.5"},
    {"CDbl(3)", "3"},
    {"CBool(0) & CBool(5)", "FalseTrue"},
    {"IsNumeric(\"12.5\") & IsNumeric(\"x1\") & IsNumeric(7)", "TrueFalseTrue"},
    {"Replace(\"a-b-c\", \"-\", \"+\")", "a+b+c"},
    {"Replace(\"a-b-c\", \"-\", \"\", 1, 1)", "ab-c"},
    {"Replace(\"aXbxc\", \"x\", \"_\", 1, -1, 1)", "a_b_c"},
    {"Replace(\"aXbxc\", \"x\", \"_\")", "aXb_c"},
    // A start above 1 drops what lies before it.
    {"Replace(\"a-b-c\", \"-\", \"+\", 3)", "b+c"},
    {"Replace(\"abc\", \"\", \"+\")", "abc"},
    {"Asc(\"A\")", "65"},
    {"\"[\" & Space(3) & \"]\"", "[   ]"},
    {"StrReverse(\"abc\")", "cba"},
    {"UBound(Split(\"a b c\"))", "2"},
    {"LBound(Split(\"a b c\"))", "0"},
    {"UBound(Split(\"\", \",\"))", "-1"},
    {"Split(\"a,,b\", \",\")(1) & \"|\" & Split(\"a,,b\", \",\")(2)", "|b"},
    {"UBound(Split(\"a,b,c,d\", \",\", 2))", "1"},
    {"Split(\"a,b,c,d\", \",\", 2)(1)", "b,c,d"},
    {"Join(Split(\"x y z\"), \"-\")", "x-y-z"},
    {"Join(Split(\"x y z\"))", "x y z"},
    {"Join(Array(1, 2.5, \"q\"), \";\")", "1;2.5;q"},
    {"Len(vbCrLf) & Len(vbNewLine) & Len(vbTab)", "221"},
    {"Asc(vbTab) & \",\" & Asc(Right(vbCrLf, 1)) & \",\" & Asc(vbCr) & \",\" & Asc(vbLf)", "9,10,13,10"},
    {"vbOK & vbCancel & vbYes & vbNo", "1267"},
    {"Len(vbNullString)", "0"},
};

// The number format is shared by the whole program, so it is put back on both sides of a test;
// otherwise the decimal comma case would change the results of later ones.
class BasicBuiltIns : public ::testing::Test
{
protected:
    void SetUp() override { SetNumberFormat(TqvNumberFormat{}); }
    void TearDown() override { SetNumberFormat(TqvNumberFormat{}); }
};

}

TEST_F(BasicBuiltIns, TableOfCallsGivesExpectedValues)
{
    for (const Case& c : kBuiltIns) {
        SCOPED_TRACE(c.Expression);
        EXPECT_EQ(basic(QString::fromUtf8(c.Expression)), QString::fromUtf8(c.Expected));
    }
}

TEST_F(BasicBuiltIns, DecimalCommaFormatReadsAndWritesWithTheComma)
{
    TqvNumberFormat f;
    f.DecimalSeparator = QLatin1Char(',');
    // The list separator moves away from the comma, which now marks decimals.
    f.ListSeparator = QLatin1Char(';');
    SetNumberFormat(f);
    // The comma sits inside a string, so CDbl has to read it, not the script parser. 1,25 * 2 is
    // then written back by CStr as "2,5".
    EXPECT_EQ(basic(QStringLiteral("CStr(CDbl(\"1,25\") * 2)")), QStringLiteral("2,5"));
}

TEST_F(BasicBuiltIns, BadArgumentsRaiseScriptErrors)
{
    const Case errors[] = {
        {"Mid(\"abc\", 0, 1)", "1:10 Invalid procedure call or argument"},
        {"Left(\"abc\", -1)", "1:10 Invalid procedure call or argument"},
        {"InStr(0, \"abc\", \"a\")", "1:10 Invalid procedure call or argument"},
        {"UBound(\"abc\")", "1:10 Type mismatch"},
        {"Join(5)", "1:10 Type mismatch"},
        {"CInt(40000000000)", "1:10 Overflow"},
        {"Asc(\"\")", "1:10 Invalid procedure call or argument"},
    };
    for (const Case& c : errors) {
        SCOPED_TRACE(c.Expression);
        EXPECT_EQ(basic(QString::fromUtf8(c.Expression)), QString::fromUtf8(c.Expected));
    }
}

TEST_F(BasicBuiltIns, SplitJoinAndUBoundRoundTrip)
{
    // Leading, trailing and doubled commas make empty pieces that must be kept. The empty text is
    // left out because its Split has no pieces, whereas the count below would expect one.
    const char* texts[] = {"a", "a,b", ",lead", "trail,", "a,,b", ",", "one,two,three,four"};
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        const QString source = QStringLiteral(
            "Dim parts, i, n\n"
            "parts = Split(\"%1\", \",\")\n"
            "n = 0\n"
            "For i = LBound(parts) To UBound(parts)\n"
            "  n = n + 1\n"
            "Next\n"
            "Result = Join(parts, \",\") & \"|\" & n & \"|\" & (UBound(parts) + 1)").arg(QLatin1String(t));
        // A text has one piece more than it has commas: "a,,b" has two commas, so the script must
        // give "a,,b|3|3", once from the loop and once from UBound + 1.
        const int pieces = int(QString::fromLatin1(t).count(QLatin1Char(',')) + 1);
        // The second arg call fills both %2 places with the same count.
        EXPECT_EQ(qsRunText(qdBasic, source.toUtf8().constData()),
                  QStringLiteral("%1|%2|%2").arg(QLatin1String(t)).arg(pieces));
    }
}

TEST_F(BasicBuiltIns, MsgBoxShowsItsButtonsAndIconAndGivesThePressedButton)
{
    struct Style
    {
        int Buttons;
        TMsgDlgType Type;
        TMsgDlgButtons Shown;
    };
    // The style is a button set from 0 to 5 plus an icon value in steps of 16: 3 + 32 asks for
    // Yes, No and Cancel with the question icon, and a set without an icon gives mtCustom.
    const Style styles[] = {
        {0, mtCustom, mbOK},
        {1 + 16, mtError, mbOK | mbCancel},
        {2 + 48, mtWarning, mbAbort | mbRetry | mbIgnore},
        {3 + 32, mtConfirmation, mbYes | mbNo | mbCancel},
        {4 + 64, mtInformation, mbYes | mbNo},
        {5, mtCustom, mbRetry | mbCancel},
    };
    for (const Style& s : styles) {
        SCOPED_TRACE(s.Buttons);
        // A new service for each style, so that Calls holds just the one call checked below.
        ScriptedDialogService dialogs;
        // The answer is No even for styles that show no such button; what counts here is that mrNo
        // reaches the script as vbNo.
        dialogs.answer(mrNo);
        EXPECT_EQ(basic(QStringLiteral("MsgBox(\"Go?\", %1, \"Title\") = vbNo").arg(s.Buttons)), QStringLiteral("True"));
        ASSERT_EQ(dialogs.Calls.size(), 1);
        EXPECT_EQ(dialogs.Calls[0].Msg, QStringLiteral("Go?"));
        EXPECT_EQ(dialogs.Calls[0].Type, s.Type);
        EXPECT_EQ(dialogs.Calls[0].Buttons, s.Shown);
    }
    ScriptedDialogService dialogs;
    dialogs.answer(mrOk);
    // Without a style the box has only OK, and mrOk comes back as vbOK, which is 1.
    EXPECT_EQ(basic(QStringLiteral("MsgBox(\"Done\")")), QStringLiteral("1"));
    EXPECT_EQ(dialogs.Calls[0].Buttons, TMsgDlgButtons(mbOK));
}

namespace {
// Answers input prompts from a queue (none left: cancelled) and records them.
class InputDialogs : public ScriptedDialogService
{
public:
    bool InputQuery(const QString& ACaption, const QString& APrompt, QString& AValue) override
    {
        // Recorded before the answer, so cancelled prompts are listed too. The title comes first
        // here, although the script passes the prompt first.
        Prompts << ACaption + QLatin1Char('|') + APrompt + QLatin1Char('|') + AValue;
        // A cancel leaves AValue untouched, so it still holds the default the script offered.
        if (Typed.empty())
            return false;
        AValue = Typed.front();
        Typed.pop_front();
        return true;
    }
    std::deque<QString> Typed;
    QStringList Prompts;
};
}

TEST_F(BasicBuiltIns, InputBoxTakesPromptTitleDefaultAndGivesEmptyWhenCancelled)
{
    InputDialogs dialogs;
    // One answer for three prompts: the first call takes it and the other two are cancelled.
    dialogs.Typed.push_back(QStringLiteral("12 ft"));
    EXPECT_EQ(basic(QStringLiteral("InputBox(\"Length?\", \"Wall\", \"10 ft\")")), QStringLiteral("12 ft"));
    // Cancelling must give an empty text, not the offered default "10 ft"; the brackets make the
    // emptiness visible.
    EXPECT_EQ(basic(QStringLiteral("\"[\" & InputBox(\"Length?\", \"Wall\", \"10 ft\") & \"]\"")), QStringLiteral("[]"));
    EXPECT_EQ(basic(QStringLiteral("\"[\" & InputBox(\"Name?\") & \"]\"")), QStringLiteral("[]"));
    // A missing title or default arrives as an empty text, so the last prompt reads "|Name?|".
    EXPECT_EQ(dialogs.Prompts,
              QStringList({"Wall|Length?|10 ft", "Wall|Length?|10 ft", "|Name?|"}));
}

TEST_F(BasicBuiltIns, PascalDialectKeepsItsOwnNames)
{
    // The Basic names are not Pascal's; Trim there removes every control
    // character, as before.
    EXPECT_EQ(qsRunText(qdPascal, "begin Result := Mid('abc', 1, 1); end."),
              QStringLiteral("1:17 Undeclared identifier: 'Mid'"));
    // The tab and the blank both go, leaving "x" with length 1. Basic's Trim keeps a leading tab,
    // which is why its table row for a similar text expects 3.
    EXPECT_EQ(qsRunText(qdPascal, "begin Result := Length(Trim(#9'x ')); end."), QStringLiteral("1"));
}

} // namespace qsBasicLibTestFile
