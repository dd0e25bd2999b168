// Text, version and name routines.
#include "base/qvExceptions.h"
#include "base/qvStrings.h"

#include "TempDataDir.h"

#include <QCoreApplication>
#include <QObject>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// One row for either version comparer. The meaning of expected differs between them:
// CompareVersions answers 1 or 2 for the higher side, CompareVersions2 answers 1 or -1, so a row
// can't move from one table to the other unchanged.
struct VersionCase
{
    const char* a;
    const char* b;
    // Number of leading parts to compare. It matters in the first table; the rows for
    // CompareVersions2 all hold 4.
    int digits;
    int expected;
};

// The result names the higher side: 1 for the first version, 2 for the second, 0 for a tie, and -1
// when a part is not a number. For "2.0" against "10.0" the parts 2 and 10 decide and give 2,
// whereas a text comparison would put "10" before "2".
TEST(CompareVersionsTest, ComparesPartsAsNumbersOnDigitsParts)
{
    const VersionCase cases[] = {
        {"2.0", "10.0", 2, 2},
        {"10.0", "2.0", 2, 1},
        {"1.a", "1.0", 2, -1},
        {"1.0", "x", 2, -1},
        {"1.2.3", "1.2.4", 2, 0},   // cut to two parts
        {"1.2.3", "1.2.4", 3, 2},
        {"1.2", "1.2.0.0", 4, 0},   // padded with ".0"
        {"1.10", "1.9", 2, 1},
        {"9.0.12.5", "9.1.0.0", 4, 2},
        {"9.1.0.0", "9.0.12.5", 4, 1},
        {"9.0.12.5", "9.0.12.5", 4, 0},
    };
    for (const auto& c : cases) {
        // All rows share one EXPECT line and the loop goes on after a failure, so the trace is
        // what tells which row failed.
        SCOPED_TRACE(QStringLiteral("%1 vs %2 (%3)").arg(c.a, c.b).arg(c.digits).toStdString());
        EXPECT_EQ(CompareVersions(c.a, c.b, c.digits), c.expected);
    }
}

// Here the sign gives the order, and a part that is not a number is compared as text instead of
// ending in an error code. In "1.0.10" against "1.0.9b" the third parts are 10 and 9b; since 9b is
// no number, '1' sorts before '9' and the result is -1. Absent parts count as 0, so an empty
// version equals "0.0".
TEST(CompareVersions2Test, ComparesFirstFourParts)
{
    const VersionCase cases[] = {
        {"1.10", "1.9", 4, 1},          // numbers by value, not as texts
        {"2", "", 4, 1},
        {"", "", 4, 0},
        {"", "0.0", 4, 0},
        {"9.0.12.5", "9.1.0.0", 4, -1},
        {"9.1.0.0", "9.0.12.5", 4, 1},
        {"1.2", "1.2.0.0", 4, 0},
        {"1.2.3.4.9", "1.2.3.4.1", 4, 0}, // only four parts count
        {"1.0.b", "1.0.A", 4, 1},        // text parts ignore case
        {"1.0.a", "1.0.A", 4, 0},
        {"1.0.10", "1.0.9b", 4, -1},     // mixed parts compare as texts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 vs %2").arg(c.a, c.b).toStdString());
        EXPECT_EQ(CompareVersions2(c.a, c.b, c.digits), c.expected);
    }
}

// Digit runs compare by value and the text between them without case. For "a2b10" against "a2b9"
// the runs 2 and 2 tie, the letters tie, and 10 over 9 gives 1. Leading zeros carry no weight, so
// "A1" equals "a01". When one text is the beginning of the other, the shorter one comes first.
TEST(CompareNaturalTest, DigitRunsAsNumbersCaseIgnored)
{
    struct Case
    {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"page 9", "Page 10", -1},
        {"Page 2", "Page 10", -1},
        {"item2", "item10", -1},
        {"x1ab", "x1bb", -1},
        {"a", "", 1},
        {"", "", 0},
        {"A1", "a01", 0},
        {"abc", "abcd", -1},
        {"Abc", "abc", 0},
        {"a2b10", "a2b9", 1},
        {"x99999999999999999999", "x100000000000000000000", -1}, // longer than 64 bits
        {"10", "9a", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 vs %2").arg(c.a, c.b).toStdString());
        EXPECT_EQ(CompareNatural(c.a, c.b), c.expected);
        // Swapping the arguments must negate the result. A comparer that breaks this rule can't
        // serve as the order for std::sort, as it does in the next test.
        EXPECT_EQ(CompareNatural(c.b, c.a), -c.expected);
    }
}

TEST(CompareNaturalTest, SortsPageNames)
{
    QStringList names{"Page 10", "page 2", "Page 1", "Page 9", "Elevation", "Page 100"};
    // Equal names must yield false here, because std::sort needs a strict ordering; "<= 0" would
    // break that contract.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return CompareNatural(a, b) < 0; });
    EXPECT_EQ(names, (QStringList{"Elevation", "Page 1", "page 2", "Page 9", "Page 10", "Page 100"}));
}

// The test program itself is the versioned file, so this passes only if the build stamps it with
// the same version that QV_VERSION_STRING holds.
TEST(GetVersionTest, RunningProgramHasTheBuiltVersion)
{
    const QString exe = QCoreApplication::applicationFilePath();
    QStringList parts = QStringLiteral(QV_VERSION_STRING).split(QLatin1Char('.'));
    while (parts.size() < 4)
        parts << QStringLiteral("0");
    EXPECT_EQ(GetVersion(exe, 4), parts.mid(0, 4).join(QLatin1Char('.')));
    EXPECT_EQ(GetVersion(exe, 2), parts.mid(0, 2).join(QLatin1Char('.')));
    EXPECT_EQ(GetVersion(exe, 1), parts[0]);
    // Requests above four parts are cut to four, and a request for none gives an empty text
    // instead of an exception.
    EXPECT_EQ(GetVersion(exe, 9), GetVersion(exe, 4));
    EXPECT_EQ(GetVersion(exe, 0), QString());
    EXPECT_EQ(GetMajorVersion(exe), parts[0].toInt());
    EXPECT_EQ(GetMinorVersion(exe), parts[1].toInt());
}

// A file without version data, a missing file and an empty name are treated alike: each raises
// EqvException with the name appended to one fixed message.
TEST(GetVersionTest, OtherFilesRaise)
{
    TempDataDir dir;
    const QString file = dir.writeFile("plain.txt", "no version");
    for (const QString& f : {file, dir.filePath("missing.exe"), QString()}) {
        SCOPED_TRACE(f.toStdString());
        try {
            GetVersion(f, 4);
            // Reached only when GetVersion returns normally. The try block is used in place of
            // EXPECT_THROW because the message text is checked too.
            ADD_FAILURE() << "no exception";
        } catch (const EqvException& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Can't get file version information for ") + f);
        }
        EXPECT_THROW(GetMajorVersion(f), EqvException);
    }
}

TEST(SplitStringTest, KeepsEmptyParts)
{
    struct Case
    {
        const char* text;
        char delimiter;
        QStringList expected;
    };
    const Case cases[] = {
        {"1.0.0", '.', {"1", "0", "0"}},
        {".5", '.', {"", "5"}},
        {"a,,b", ',', {"a", "", "b"}},
        {"a,", ',', {"a", ""}},
        {"abc", ',', {"abc"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The old entry shows that the list is replaced, not extended: it must be gone after the
        // call.
        QStringList parts{"old"};
        SplitString(c.text, QLatin1Char(c.delimiter), parts);
        EXPECT_EQ(parts, c.expected);
    }
    // An empty text is the exception to that replacement. The list stays as it was, neither
    // cleared nor given one empty part.
    QStringList parts{"kept"};
    SplitString(QString(), QLatin1Char('.'), parts);
    EXPECT_EQ(parts, QStringList{"kept"});
}

// Differs from SplitString in three ways: it adds to the list, drops empty parts and takes a
// separator of several characters, matched as a whole. "x::y:z::" therefore gives "x" and "y:z",
// since the single colon is no separator and nothing follows the last pair. Blanks around a part
// are kept.
TEST(BreakApartTest, AppendsNonEmptyParts)
{
    struct Case
    {
        const char* separator;
        const char* text;
        QStringList expected;
    };
    const Case cases[] = {
        {"-", "a--b-", {"a", "b"}},
        {"::", "x::y:z::", {"x", "y:z"}},
        {"-", "", {}},
        {"-", " a - b ", {" a ", " b "}},
        {", ", "one, two,three", {"one", "two,three"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QStringList list{"first"};
        // The result is true even for an empty text, which adds nothing to the list.
        EXPECT_TRUE(BreakApart(c.separator, c.text, list));
        EXPECT_EQ(list, QStringList{"first"} + c.expected);
    }
}

// FastCharPosBack counts positions from 1 and returns 0 for "not found". The backslashes of a\b\c
// stand at 2 and 4. Starting at 4 finds 4, as the start itself is included, and starting at 3
// finds 2. A start of 6 lies past the five characters and gives 0; it is not pulled back to the
// end.
TEST(SearchTest, CountsAndFindsBackwards)
{
    EXPECT_EQ(CountChars("a\\b\\c", QLatin1Char('\\')), 2);
    EXPECT_EQ(CountChar("", QLatin1Char('x')), 0);

    struct Case
    {
        const char* text;
        int start;
        int expected;
    };
    const Case cases[] = {
        {"a\\b\\c", 5, 4}, {"a\\b\\c", 4, 4}, {"a\\b\\c", 3, 2}, {"a\\b\\c", 1, 0},
        {"a\\b\\c", 0, 0}, {"a\\b\\c", 6, 0}, {"", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 from %2").arg(c.text).arg(c.start).toStdString());
        EXPECT_EQ(FastCharPosBack(c.text, QLatin1Char('\\'), c.start), c.expected);
    }
}

TEST(SearchTest, StripSpacesRemovesEveryBlank)
{
    EXPECT_EQ(StripSpaces(" Roof  Area 2 "), QStringLiteral("RoofArea2"));
    EXPECT_EQ(StripSpaces(""), QString());
}

// Positions count from 1, and 0 means no delimiter outside single quotes. In Jobs\!Find('a\b') the
// backslash at 5 counts while the later one is quoted, so the result is 5. The first argument is a
// set of characters: with both slashes given, a/b\c yields 4, the later of the two.
TEST(PathTextTest, LastDelimiterOutsideQuotes)
{
    struct Case
    {
        const char* delimiters;
        const char* text;
        int expected;
    };
    const Case cases[] = {
        {"\\", "a\\'b'", 2},
        {"\\", "Jobs\\!Find('a\\b')", 5},
        {"\\", "!Find('a\\b')", 0},
        {"\\", "abc", 0},
        {"\\/", "a/b\\c", 4},
        {"\\", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LastDelimiterQuoted(c.delimiters, c.text), c.expected);
    }
}

// ExtractPath and ExtractName cut at the last backslash even if it is quoted, while
// ExtractNameFromQuoted skips quoted ones. The first row shows the gap: the plain pair cuts inside
// the quotes and leaves "b')" as the name. The delimiter belongs to neither half, and without one
// the whole text is the name.
TEST(PathTextTest, ExtractsPathAndName)
{
    struct Case
    {
        const char* text;
        const char* path;
        const char* name;
        const char* quotedName;
    };
    const Case cases[] = {
        {"Jobs\\!Find('a\\b')", "Jobs\\!Find('a", "b')", "!Find('a\\b')"},
        {"Job\\Takeoff\\Area 1", "Job\\Takeoff", "Area 1", "Area 1"},
        {"Name", "", "Name", "Name"},
        {"\\Name", "", "Name", "Name"},
        {"Job\\", "Job", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ExtractPath(c.text), QString::fromUtf8(c.path));
        EXPECT_EQ(ExtractName(c.text), QString::fromUtf8(c.name));
        EXPECT_EQ(ExtractNameFromQuoted(c.text), QString::fromUtf8(c.quotedName));
    }
}

// The folder part stays. Only a last dot behind the last folder separator starts an extension, so
// "dir.v2\file" is returned whole and "archive.tar.gz" loses just ".gz". Outer blanks are trimmed
// after the cut, which turns " name .txt" into "name".
TEST(PathTextTest, ExtractFileBaseDropsOnlyTheExtension)
{
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\plans\\sheet.pdf", "C:\\plans\\sheet"},
        {"/home/plans/sheet.pdf", "/home/plans/sheet"},
        {"noext", "noext"},
        {"dir.v2\\file", "dir.v2\\file"},
        {"archive.tar.gz", "archive.tar"},
        {"old.pdf files\\plan.pdf", "old.pdf files\\plan"},
        {" name .txt", "name"},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(ExtractFileBase(in), QString::fromUtf8(out));
    }
}

TEST(PathTextTest, ObjectIndexFindsPointer)
{
    // All three hold the same value on purpose: a search by value would find &b at 0, so the
    // expected 1 proves that addresses are compared.
    int a = 0, b = 0, c = 0;
    const std::vector<int*> list{&a, &b};
    EXPECT_EQ(ObjectIndex(&b, list), 1);
    EXPECT_EQ(ObjectIndex(&a, list), 0);
    EXPECT_EQ(ObjectIndex(&c, list), -1);
}

// Each invalid character is replaced on its own, so "\r|" becomes two dashes. If the replacement
// is null or is itself invalid in a file name, as '?' is, the characters are removed instead;
// otherwise the result would still be an invalid name. Line breaks count as invalid.
TEST(FileNameTest, MakeValidFilenameReplacesOrRemoves)
{
    struct Case
    {
        const char* text;
        QChar replacement;
        const char* expected;
    };
    const Case cases[] = {
        {"a:b?c", QLatin1Char('_'), "a_b_c"},
        {"a:b?c", QLatin1Char('?'), "abc"},
        {"a::b", QChar(), "ab"},
        {"x\ny\r|z", QLatin1Char('-'), "x-y--z"},
        {"\"*/:<>?\\|", QLatin1Char('_'), "_________"},
        {"Plan A.pdf", QLatin1Char('_'), "Plan A.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MakeValidFilename(c.text, c.replacement), QString::fromUtf8(c.expected));
    }
}

// Invalid characters turn into a percent sign and two upper-case hex digits, for instance '/' with
// code 2F into "%2F". The percent sign itself and letters outside ASCII stay as they are.
TEST(FileNameTest, EncodeFileNamePercentEncodesInvalidCharacters)
{
    struct Case
    {
        const char* text;
        // Characters left alone in this row although they would otherwise be encoded.
        const char* allowed;
        const char* expected;
    };
    const Case cases[] = {
        {"A/B", "", "A%2FB"},
        {"Roof: Main/Upper", "", "Roof%3A Main%2FUpper"},
        {"a\\b", "", "a%5Cb"},
        {"line\nbreak\r", "", "line%0Abreak%0D"},
        {"\"*/:<>?\\|", "", "%22%2A%2F%3A%3C%3E%3F%5C%7C"},
        {"a:b/c", ":", "a:b%2Fc"},
        {"100% done.", "", "100% done."},
        {"Étage Ü", "", "Étage Ü"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(EncodeFileName(QString::fromUtf8(c.text), c.allowed), QString::fromUtf8(c.expected));
    }
}

// Just the two line-break characters are translated, and decoding accepts their hex digits in
// either case.
TEST(FileNameTest, CharReturnsRoundTrip)
{
    EXPECT_EQ(EncodeCharReturns("a\r\nb\nc"), QStringLiteral("a%0D%0Ab%0Ac"));
    EXPECT_EQ(DecodeCharReturns("a%0D%0Ab%0ac%0d"), QStringLiteral("a\r\nb\nc\r"));
    // The "%41" at the end guards the round trip: a general percent decoder would turn it into "A"
    // and the texts would differ.
    const QString multi = QStringLiteral("first\r\nsecond\nthird %41");
    EXPECT_EQ(DecodeCharReturns(EncodeCharReturns(multi)), multi);
    EXPECT_FALSE(EncodeCharReturns(multi).contains(QLatin1Char('\n')));
}

// Escapes are first gathered as bytes and then read as UTF-8, so the pair C3 A9 becomes one "é". A
// plus sign stands for a blank.
TEST(FileNameTest, UrlDecode)
{
    const std::pair<const char*, const char*> cases[] = {
        {"a%20b+c", "a b c"},
        {"%2Fplans%2fA", "/plans/A"},
        {"%C3%A9t%C3%A9", "été"},
        {"%E9t%E9", "été"}, // not UTF-8: one character per escape
        {"plain", "plain"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(UrlDecode(in), QString::fromUtf8(out));
    }
    // A percent sign must be followed by two hex digits. None, only one, or a wrong digit raises
    // EConvertError instead of passing the text through.
    for (const char* bad : {"100%", "%zz", "%4", "a%g1"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(UrlDecode(bad), EConvertError);
    }
}

// The routine proposes a name and creates nothing, which is why the test has to occupy each name
// itself before asking again. A free name comes back unchanged; otherwise numbers are tried
// upwards from 1.
TEST(FileNameTest, MakeUniqueFileNamePutsNumberBeforeExtension)
{
    TempDataDir dir;
    const QString report = dir.filePath("report.pdf");
    EXPECT_EQ(MakeUniqueFileName(report), report);
    dir.writeFile("report.pdf", "x");
    EXPECT_EQ(MakeUniqueFileName(report), dir.filePath("report1.pdf"));
    dir.writeFile("report1.pdf", "x");
    EXPECT_EQ(MakeUniqueFileName(report), dir.filePath("report2.pdf"));
    // A folder of that name occupies the name too.
    ASSERT_TRUE(QDir(dir.path()).mkdir("report2.pdf"));
    EXPECT_EQ(MakeUniqueFileName(report), dir.filePath("report3.pdf"));

    dir.writeFile("notes", "x");
    EXPECT_EQ(MakeUniqueFileName(dir.filePath("notes")), dir.filePath("notes1"));
    // The dot of a folder name is no extension.
    dir.writeFile("v1.2/readme", "x");
    EXPECT_EQ(MakeUniqueFileName(dir.filePath("v1.2/readme")), dir.filePath("v1.2/readme1"));
}

TEST(FileNameTest, MakeUniqueFolderNameAppendsNumber)
{
    TempDataDir dir;
    const QString job = dir.filePath("Job");
    EXPECT_EQ(MakeUniqueFolderName(job), job);
    ASSERT_TRUE(QDir(dir.path()).mkdir("Job"));
    EXPECT_EQ(MakeUniqueFolderName(job), dir.filePath("Job1"));
    // The trailing slash is dropped before the number is added; kept, it would lead to "Job/1", a
    // name inside the folder.
    EXPECT_EQ(MakeUniqueFolderName(job + "/"), dir.filePath("Job1"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("Job1"));
    dir.writeFile("Job2", "a file");
    // Job1 is a folder and Job2 a file, and both block their name, so the count reaches 3.
    EXPECT_EQ(MakeUniqueFolderName(job), dir.filePath("Job3"));
}

// Component names keep ASCII letters, digits and underscores; any other character becomes one
// underscore, so the length does not change. Uniqueness is judged among the children of one owner.
TEST(ComponentNameTest, ValidAndUniqueNames)
{
    EXPECT_EQ(MakeValidCompName("Roof Area-2 (main)"), QStringLiteral("Roof_Area_2__main_"));
    EXPECT_EQ(MakeValidCompName("btn_Ok9"), QStringLiteral("btn_Ok9"));
    EXPECT_EQ(MakeValidCompName(QString::fromUtf8("Ü&")), QStringLiteral("__"));

    QObject owner;
    EXPECT_EQ(FindUniqueCompName(&owner, "Button"), QStringLiteral("Button"));
    EXPECT_EQ(FindUniqueCompName(nullptr, "Button"), QStringLiteral("Button"));
    // Created with owner as parent, so owner's destructor deletes them and the test must not.
    auto* first = new QObject(&owner);
    first->setObjectName("button");
    auto* second = new QObject(&owner);
    second->setObjectName("BUTTON2");
    // Names are compared without case and numbering starts at 2: "button" blocks Button, "BUTTON2"
    // blocks Button2, and 3 is the first free number.
    EXPECT_EQ(FindUniqueCompName(&owner, "Button"), QStringLiteral("Button3"));

    // The component itself does not count.
    SetUniqueCompName(first, "Button");
    EXPECT_EQ(first->objectName(), QStringLiteral("Button"));
    auto* third = new QObject(&owner);
    SetUniqueCompName(third, "Button");
    EXPECT_EQ(third->objectName(), QStringLiteral("Button3"));
    // Without a parent there are no siblings to clash with, so the wanted name is taken as it is.
    QObject lone;
    SetUniqueCompName(&lone, "Column");
    EXPECT_EQ(lone.objectName(), QStringLiteral("Column"));
}

TEST(SwapTest, SwapsAndFrees)
{
    int32_t a = 1, b = 2;
    SwapInts(a, b);
    EXPECT_EQ(a, 2);
    QString s = "x", t = "y";
    SwapValues(s, t);
    EXPECT_EQ(s, "y");
    // FreeThenNil deletes the object and clears the caller's own variable, so o must not be
    // deleted again afterwards.
    auto* o = new QObject;
    FreeThenNil(o);
    EXPECT_EQ(o, nullptr);
}

} // namespace
