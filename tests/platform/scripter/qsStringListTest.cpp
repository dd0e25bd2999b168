// TStringList's delimited text and files, the string lists a host makes and
// hands to scripts, and the file-name and FloatToStrF routines.
#include <gtest/gtest.h>

#include "TempDataDir.h"
#include "base/qvNumberFormat.h"
#include "platform/scripter/qsEngine.h"
#include "platform/scripter/qsStdLib.h"
#include "qsTestSupport.h"

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qsStringListTestFile {

namespace {

// Runs a Pascal program on a fresh engine. A script error comes back as text of the form
// line:column message, so a test can compare failures like results.
QString pascal(const QString& ASource) { return qsRunText(qdPascal, ASource.toUtf8().constData()); }

struct Case
{
    const char* Source;
    const char* Expected;
};

class StringListTest : public ::testing::Test
{
protected:
    // The number format is global state that FloatToStrFFormats changes, so it is set back to the
    // default both before and after each test.
    void SetUp() override { SetNumberFormat(TqvNumberFormat{}); }
    void TearDown() override { SetNumberFormat(TqvNumberFormat{}); }
    TempDataDir Dir;
};

}

TEST_F(StringListTest, DelimitedTextSplitsAndJoinsByDelimiterQuoteAndStrictness)
{
    // Each source is a statement list for a fresh list l. In the first case a;b c;"d;e f" splits
    // at semicolons and at the blank into a, b, c and d;e f, hence 4 items. In the strict second
    // case the blank stays inside b c, and the semicolon at the end adds no empty item, hence 2.
    // When joining, a quote inside an item is doubled, and only non-strict mode quotes an item for
    // its blank.
    const Case cases[] = {
        // Not strict: blanks split too, quoted items keep them.
        {"l.Delimiter := ';'; l.DelimitedText := 'a;b c;\"d;e f\"'; Result := IntToStr(l.Count) + '|' + l[1] + '|' + l[3];", "4|b|d;e f"},
        {"l.Delimiter := ';'; l.StrictDelimiter := True; l.DelimitedText := 'a;b c;'; Result := IntToStr(l.Count) + '|' + l[1];", "2|b c"},
        {"l.Add('x y'); l.Add('p;q'); l.Add('plain'); l.Delimiter := ';'; Result := l.DelimitedText;", "\"x y\";\"p;q\";plain"},
        {"l.Add('x y'); l.Add('say \"hi\"'); l.Delimiter := '|'; l.StrictDelimiter := True; Result := l.DelimitedText;", "x y|\"say \"\"hi\"\"\""},
        {"l.QuoteChar := ''''; l.Delimiter := ','; l.DelimitedText := '''a,b'',c'; Result := l[0] + '/' + l[1];", "a,b/c"},
        {"l.Sorted := True; l.DelimitedText := 'pear,Apple,fig'; Result := l.CommaText;", "Apple,fig,pear"},
        {"l.CommaText := 'a,\"b c\",d'; Result := IntToStr(l.Count) + l[1] + l.Delimiter;", "3b c,"},
        {"l.Add('a'); l.Insert(0, 'z'); l.Delete(1); Result := l.Text + IntToStr(l.IndexOf('Z'));", "z\r\n0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Source);
        // The declaration and Create are wrapped around each case here, so the cases themselves
        // hold just the statements that differ.
        EXPECT_EQ(pascal(QStringLiteral("var l: TStringList; begin l := TStringList.Create; %1 end.").arg(QString::fromUtf8(c.Source))),
                  QString::fromUtf8(c.Expected));
    }
    // An empty string is no delimiter. The error's column, counted from one, is that of the dot
    // between l and Delimiter.
    EXPECT_EQ(pascal(QStringLiteral("var l: TStringList; begin l := TStringList.Create; l.Delimiter := ''; end.")),
              QStringLiteral("1:53 A character is required"));
}

TEST_F(StringListTest, SaveToFileAndLoadFromFileRoundTrip)
{
    const QString file = Dir.filePath(QStringLiteral("list.txt"));
    // The path stands twice in the program, and one arg call fills both places. The list holds an
    // umlaut and an empty item, the two things a careless writer or reader would lose.
    const QString source = QStringLiteral(
        "var l, m: TStringList; begin l := TStringList.Create; l.Add('first'); l.Add('zweite Zeile ü'); l.Add('');"
        " l.Add('last'); l.SaveToFile('%1'); m := TStringList.Create; m.LoadFromFile('%1');"
        " Result := IntToStr(m.Count) + '|' + m[1] + '|' + m[3]; end.").arg(file);
    EXPECT_EQ(pascal(source), QString::fromUtf8("4|zweite Zeile ü|last"));
    // The bytes on disk are UTF-8 with no byte-order mark, and each item, the empty and the last
    // one included, ends in CR LF.
    EXPECT_EQ(Dir.readFile(QStringLiteral("list.txt")), QByteArray("first\r\nzweite Zeile \xc3\xbc\r\n\r\nlast\r\n"));

    // Lines from another system: a byte-order mark, LF and CR ends.
    Dir.writeFile(QStringLiteral("other.txt"), QByteArray("\xef\xbb\xbfone\ntwo\rthree"));
    // The mark must not end up in the first item, LF and a lone CR both end a line, and the last
    // line counts although nothing ends it.
    EXPECT_EQ(pascal(QStringLiteral("var l: TStringList; begin l := TStringList.Create; l.LoadFromFile('%1'); Result := l.CommaText; end.")
                         .arg(Dir.filePath(QStringLiteral("other.txt")))),
              QStringLiteral("one,two,three"));
}

TEST_F(StringListTest, FileErrorsRaiseCatchableErrorsAndKeepTheOldFile)
{
    // The folder none does not exist, so neither reading nor creating the file can succeed.
    const QString missing = Dir.filePath(QStringLiteral("none/x.txt"));
    EXPECT_EQ(pascal(QStringLiteral("var l: TStringList; begin l := TStringList.Create; try l.LoadFromFile('%1');"
                                    " except on E: EFOpenError do Result := 'open'; end; end.").arg(missing)),
              QStringLiteral("open"));
    // Saving raises a different class than loading, so a script can tell the two failures apart by
    // their handlers.
    EXPECT_EQ(pascal(QStringLiteral("var l: TStringList; begin l := TStringList.Create; try l.SaveToFile('%1');"
                                    " except on E: EFCreateError do Result := 'create'; end; end.").arg(missing)),
              QStringLiteral("create"));
    // The failed save must not have left a file or made the missing folder.
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST_F(StringListTest, HostListIsReadAndChangedByScriptsOfBothDialects)
{
    struct Run
    {
        TqsDialect Dialect;
        const char* Source;
    };
    // Both programs do the same steps. From wall, slab the result is slab followed by the count 2;
    // adding Door, upper-casing item 0 and deleting item 1 then leaves WALL, Door. Result is taken
    // before the changes, so it shows the list as the host made it.
    const Run runs[] = {
        {qdPascal, "begin Result := Names[1] + IntToStr(Names.Count); Names.Add('Door'); Names[0] := UpperCase(Names[0]);"
                   " Names.Delete(1); Names.Free; end."},
        {qdBasic, "Result = Names(1) & Names.Count\nNames.Add \"Door\"\nNames(0) = UCase(Names(0))\nNames.Delete 1\nNames.Free"},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.Dialect);
        // Declared before the engine and therefore destroyed after it, so the list outlives the
        // engine that holds its address.
        TqsStringList names(QStringList({"wall", "slab"}));
        TqsEngine e(r.Dialect);
        // The engine gets the address of the host's list, so what the script changes is seen in
        // names directly.
        qsAddStringList(e, QStringLiteral("Names"), &names);
        e.SetSource(QString::fromUtf8(r.Source));
        EXPECT_EQ(e.Execute().ToString(), QStringLiteral("slab2"));
        // Free in the script leaves the host's list alone.
        EXPECT_EQ(names.Items, QStringList({"WALL", "Door"}));
        // A second run sees the changed list.
        e.SetSource(r.Dialect == qdPascal ? QStringLiteral("begin Result := Names.CommaText; end.")
                                          : QStringLiteral("Result = Names.CommaText"));
        EXPECT_EQ(e.Execute().ToString(), QStringLiteral("WALL,Door"));
    }
}

TEST_F(StringListTest, HostListPassedAsAValueAndDeletedReadsAsFreed)
{
    TqsEngine e(qdPascal);
    // The test owns the list through this pointer, and the script only gets a reference to it.
    // That lets the host delete the list while a script variable still refers to it.
    auto list = std::make_unique<TqsStringList>(QStringList({"a"}));
    TqsStringList* raw = list.get();
    // Captures the plain pointer, which is valid only until DropHostList runs; the script
    // therefore calls HostList once, before it.
    e.DefineMethod(QStringLiteral("HostList"), 0, tkObject, e.FindClass(QStringLiteral("TStringList")),
                   [raw](TqsCallContext& c) { c.SetResult(qsStringListValue(c.Engine(), raw)); });
    // Captures the owning pointer by reference, so the reset deletes the list in the middle of the
    // run.
    e.DefineMethod(QStringLiteral("DropHostList"), 0, tkNone, nullptr, [&list](TqsCallContext&) { list.reset(); });
    e.SetSource(QStringLiteral("var l: TStringList; begin l := HostList; l.Add('b'); Result := l.Count; DropHostList;"
                               " Result := IntToStr(Result) + BoolToStr(Assigned(l), True); end."));
    // After the Add the count is 2. Once the host has deleted the list, Assigned(l) is False
    // though the script never cleared l, so the variable must notice the deletion and not keep a
    // dangling pointer.
    EXPECT_EQ(e.Execute().ToString(), QStringLiteral("2False"));
}

TEST_F(StringListTest, FileNameRoutinesAndFileTests)
{
    // The file lies in a folder of its own, so that the same test has an existing file and an
    // existing directory to ask about.
    const QString file = Dir.writeFile(QStringLiteral("sub/plan.v2.pdf"), QByteArray("x"));
    // Slash and backslash both separate folders, whatever system the test runs on. The path keeps
    // its last separator, and is empty for a bare name. The extension starts at the last dot of
    // the file name: plan.v2.pdf gives .pdf, and the dot in the folder a.b does not count for
    // plan.
    const Case cases[] = {
        {"ExtractFileName('/home/est/plan.pdf')", "plan.pdf"},
        {"ExtractFileName('C:\\Jobs\\House\\plan.pdf')", "plan.pdf"},
        {"ExtractFileName('plan.pdf')", "plan.pdf"},
        {"ExtractFilePath('/home/est/plan.pdf')", "/home/est/"},
        {"ExtractFilePath('C:\\Jobs\\plan.pdf')", "C:\\Jobs\\"},
        {"ExtractFilePath('plan.pdf')", ""},
        {"ExtractFileExt('/a.b/plan.v2.pdf')", ".pdf"},
        {"ExtractFileExt('/a.b/plan')", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Source);
        EXPECT_EQ(pascal(QStringLiteral("begin Result := %1; end.").arg(QString::fromUtf8(c.Source))), QString::fromUtf8(c.Expected));
    }
    const QString folder = Dir.filePath(QStringLiteral("sub"));
    // With the file as %1 and the folder as %2, FileExists is true for the file only and
    // DirectoryExists for the folder only; the empty name is no file.
    EXPECT_EQ(pascal(QStringLiteral("begin Result := BoolToStr(FileExists('%1'), True) + BoolToStr(FileExists('%2'), True)"
                                    " + BoolToStr(DirectoryExists('%2'), True) + BoolToStr(DirectoryExists('%1'), True)"
                                    " + BoolToStr(FileExists(''), True); end.").arg(file, folder)),
              QStringLiteral("TrueFalseTrueFalseFalse"));
}

TEST_F(StringListTest, FloatToStrFFormats)
{
    // A value that rounds to zero loses its minus sign: -0.001 gives 0.00. For ffExponent the
    // third argument counts the significant digits and the fourth the least digits of the
    // exponent, so 4 and 2 give 1.235E+03, while 3 and 0 give 1.23E-4.
    const Case cases[] = {
        {"FloatToStrF(1234.5678, ffFixed, 15, 2)", "1234.57"},
        {"FloatToStrF(-0.001, ffFixed, 15, 2)", "0.00"},
        {"FloatToStrF(1234567.891, ffNumber, 15, 1)", "1,234,567.9"},
        {"FloatToStrF(1234.5678, ffGeneral, 6, 0)", "1234.57"},
        {"FloatToStrF(0.5, ffGeneral, 15, 0)", "0.5"},
        {"FloatToStrF(1234.5678, ffExponent, 4, 2)", "1.235E+03"},
        {"FloatToStrF(0.000123, ffExponent, 3, 0)", "1.23E-4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Source);
        EXPECT_EQ(pascal(QStringLiteral("begin Result := %1; end.").arg(QString::fromUtf8(c.Source))), QString::fromUtf8(c.Expected));
    }
    // Swaps the two separators to show that the script routine follows the program's number
    // format: 1234.5 becomes 1.234,50. TearDown puts the default back.
    TqvNumberFormat f;
    f.DecimalSeparator = QLatin1Char(',');
    f.ThousandSeparator = QLatin1Char('.');
    SetNumberFormat(f);
    EXPECT_EQ(pascal(QStringLiteral("begin Result := FloatToStrF(1234.5, ffNumber, 15, 2); end.")), QStringLiteral("1.234,50"));
}

} // namespace qsStringListTestFile
