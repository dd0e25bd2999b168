// Completion, hints and the code explorer's outline over real sources of
// both dialects and the engine's own registrations.
#include "platform/scripter/qsCompletion.h"

#include <gtest/gtest.h>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvScriptCompletionTestFile {

namespace {

// Keeps only the names, in list order, so a test can look for one without caring about the other
// fields.
QStringList names(const QList<TqsCompletionItem>& AItems)
{
    QStringList n;
    for (const auto& i : AItems) n << i.Name;
    return n;
}

// The numbers at the right are script lines counted from one; the tests pass them as positions and
// expect them back, so an added or removed line shifts those numbers. "L." followed by "end." does
// not parse, which one test relies on and the others repair first.
const char* const kPascal = "const Limit = 10;\n"               // 1
                            "var Total: Integer; L: TStringList;\n" // 2
                            "function Twice(x: Integer): Integer;\n" // 3
                            "var Inner: Integer;\n"             // 4
                            "begin\n"                           // 5
                            "  Inner := x;\n"                   // 6
                            "  Result := Inner * 2;\n"          // 7
                            "end;\n"                            // 8
                            "procedure Show(var s: string);\n"  // 9
                            "begin\n"                           // 10
                            "  s := '';\n"                      // 11
                            "end;\n"                            // 12
                            "begin\n"                           // 13
                            "  L := TStringList.Create;\n"      // 14
                            "  L.\n"                            // 15 (being typed)
                            "end.\n";

TEST(ScriptCompletion, NamesInScopeAndTheirHints)
{
    TqsEngine e(qdPascal);
    e.AddConstant(QStringLiteral("JobName"), TqsVariant(QStringLiteral("North")));
    e.SetSource(QString::fromUtf8(kPascal));
    TqsCompletion c(e);
    // The line being typed parses once complete.
    e.Lines[14] = QStringLiteral("  L.Clear;");

    const QStringList inRoutine = names(c.Items(6, 3));
    for (const char* n : {"Inner", "x", "Total", "Limit", "Twice", "Show", "IntToStr", "TStringList", "jobname"})
        EXPECT_TRUE(inRoutine.contains(QString::fromUtf8(n), Qt::CaseInsensitive)) << n;
    const QStringList inMain = names(c.Items(14, 3));
    EXPECT_FALSE(inMain.contains(QStringLiteral("Inner"))) << "a routine's local outside it";
    EXPECT_TRUE(inMain.contains(QStringLiteral("Total")));

    // The line matters as well as the name: "Inner" and "x" are asked for inside Twice, the others
    // from the main block. A variable shows its type while a parameter shows only its name, and an
    // unknown name gives an empty hint.
    const struct
    {
        int Line;
        const char* Name;
        const char* Hint;
    } hints[] = {
        {6, "Inner", "var Inner: Integer"},
        {6, "x", "parameter x"},
        {14, "Twice", "function Twice(x)"},
        {14, "Show", "procedure Show(var s)"},
        {14, "Limit", "const Limit"},
        {14, "L", "var L: TStringList"},
        {14, "IntToStr", "function IntToStr(Arg1)"},
        {14, "TStringList", "class TStringList(TStrings)"},
        {14, "JobName", "const JobName"},
        {14, "Nothing", ""},
    };
    for (const auto& h : hints) EXPECT_EQ(c.Hint(h.Line, QString::fromUtf8(h.Name)), QString::fromUtf8(h.Hint)) << h.Name;
}

// After "L." the list holds the members of the variable's class, also while
// the line being typed does not parse.
TEST(ScriptCompletion, MembersOfAVariablesClassAfterADot)
{
    TqsEngine e(qdPascal);
    e.SetSource(QString::fromUtf8(kPascal));
    TqsCompletion c(e);
    // The text "  L." is four characters long, so column 5 is the place just after the dot.
    const QList<TqsCompletionItem> members = c.Items(15, 5);
    const QStringList n = names(members);
    for (const char* m : {"Add", "Count", "Clear"}) EXPECT_TRUE(n.contains(QString::fromUtf8(m))) << m;
    // A global variable and a host function would be offered at a free position, but not as
    // members after a dot.
    EXPECT_FALSE(n.contains(QStringLiteral("Total")));
    EXPECT_FALSE(n.contains(QStringLiteral("IntToStr")));
}

TEST(ScriptCompletion, TheOutlineListsRoutinesWithTheirLines)
{
    TqsEngine pascal(qdPascal);
    // Taking out the unfinished line makes the source parse. It stands after both routines, so
    // their lines stay 3 and 9.
    pascal.SetSource(QString::fromUtf8(kPascal).replace(QStringLiteral("  L.\n"), QString()));
    const QList<TqsOutlineItem> p = TqsCompletion(pascal).Outline();
    ASSERT_EQ(p.size(), 2);
    EXPECT_EQ(p[0].Name, QStringLiteral("Twice"));
    EXPECT_TRUE(p[0].IsFunction);
    EXPECT_EQ(p[0].Line, 3);
    EXPECT_EQ(p[1].Name, QStringLiteral("Show"));
    EXPECT_FALSE(p[1].IsFunction);
    EXPECT_EQ(p[1].Line, 9);

    TqsEngine basic(qdBasic);
    basic.SetSource(QStringLiteral("Dim a\nSub Bump(ByRef v)\n  v = v + 1\nEnd Sub\na = 1\nFunction Twice(x)\n  Twice = x * 2\nEnd Function\n"));
    const QList<TqsOutlineItem> b = TqsCompletion(basic).Outline();
    ASSERT_EQ(b.size(), 2);
    EXPECT_EQ(b[0].Name, QStringLiteral("Bump"));
    EXPECT_EQ(b[0].Line, 2);
    EXPECT_EQ(b[1].Name, QStringLiteral("Twice"));
    EXPECT_EQ(b[1].Line, 6);
    EXPECT_EQ(TqsCompletion(basic).Hint(3, QStringLiteral("Bump")), QStringLiteral("Sub Bump(ByRef v)"));

    // With a header that does not parse, the outline is empty rather than partial, and the
    // routines of the engine's earlier source do not linger in it.
    basic.SetSource(QStringLiteral("Sub Broken(\n"));
    EXPECT_TRUE(TqsCompletion(basic).Outline().isEmpty());
}

} // namespace

} // namespace qvScriptCompletionTestFile
