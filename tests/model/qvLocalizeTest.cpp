// Localization: string lookup with English fallback, language files (valid
// and malformed), the search order of the folders, debug-language mode and
// its log, and the helpers for localized list lines.
#include "base/qvExceptions.h"
#include "base/qvLocalize.h"
#include "qvTreeTestSupport.h"

#include <QDir>
#include <QFile>

namespace {
// Drives the global localization state through SetLanguage, rs and TqvLanguageFile, with language
// files written into a temporary folder. The fixture first resets the texts, then points the
// module at that folder, a dialog recorder, a log folder and a form counter. A test writes its
// files, switches the language, and reads back the global texts, the library handle and the
// recorded messages. The settings outlive a single test, so TearDown puts them back. CountingForms
// takes the place of the open forms, so that a test can count how often a language switch
// broadcasts to them.
class CountingForms : public IqvFormBroadcaster
{
public:
    void Localize() override { ++LocalizeCount; }
    int LocalizeCount = 0;
};

class LocalizeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetLocalization();
        SetLanguageFolder(Dir.path());
        SetDialogService(&Dialogs);
        SetActionLogFolder(LogDir.path());
        SetFormBroadcaster(&Forms);
    }
    // Dialogs and Forms are members whose addresses the module holds, so they are withdrawn here,
    // before the fixture is destroyed.
    void TearDown() override
    {
        ResetLocalization();
        SetLanguageFolder(QString());
        SetDialogService(nullptr);
        SetActionLogFolder(QString());
        SetFormBroadcaster(nullptr);
    }
    // Strings 1 and 2 are the language's name and code. String 11 holds only blanks, and 5000
    // holds a backslash and an n that loading turns into a line break. The default path lies in
    // the language folder itself; pass "locale/Deutsch.qvl" to place the file in the subfolder
    // that is searched after it.
    void WriteGerman(const QString& ARelative = QStringLiteral("Deutsch.qvl"))
    {
        Dir.writeFile(ARelative, "# test language\n"
                                 "1\tDeutsch\n"
                                 "2\tDE\n"
                                 "10\tGut\n"
                                 "11\t   \n"
                                 "700\tNeuer Abschnitt\n"
                                 "5000\tDatei\\nzwei Zeilen\n");
    }
    // QFile::copy does not overwrite, so call this before anything else creates English.qvl in the
    // folder.
    void WriteShippedEnglish()
    {
        QFile::copy(fixturePath(QStringLiteral("../../src/resources/locale/English.qvl")),
                    Dir.filePath(QStringLiteral("English.qvl")));
    }

    TempDataDir Dir;
    TempDataDir LogDir;
    RecordingDialogs Dialogs;
    CountingForms Forms;
};

TEST_F(LocalizeTest, EnglishAtStartReturnsTheBuiltInTextWithoutReadingAnyFile)
{
    // Reading this file would raise a message, so the empty message list at the end shows that it
    // was left alone.
    Dir.writeFile(QStringLiteral("Broken.qvl"), "not a language file");
    EXPECT_EQ(rs(10, QStringLiteral("Ok")), QStringLiteral("Ok"));
    // With the built-in English, even the colon modifier is not applied: the text comes back
    // exactly as given.
    EXPECT_EQ(rs(99999, QStringLiteral("Anything"), QString(), lmColon), QStringLiteral("Anything"));
    EXPECT_EQ(rs(-1, QStringLiteral("Kept")), QStringLiteral("Kept"));
    // A null handle means that no language file is loaded.
    EXPECT_EQ(LocaleLibHandle(), nullptr);
    EXPECT_TRUE(Dialogs.Messages.isEmpty());
}

TEST_F(LocalizeTest, SwitchingLanguageChangesTextsAndFallsBackToEnglish)
{
    WriteGerman();
    // The name is matched without regard to case; gsLanguage then holds "Deutsch", not the
    // spelling asked for.
    SetLanguage(QStringLiteral("deutsch"));
    ASSERT_NE(LocaleLibHandle(), nullptr);
    EXPECT_EQ(gsLanguage, QStringLiteral("Deutsch"));
    EXPECT_EQ(gsLanguageCode, QStringLiteral("DE"));
    EXPECT_FALSE(IsEnglish);
    EXPECT_EQ(gsOk, QStringLiteral("Gut"));
    EXPECT_EQ(cgsNewSection, QStringLiteral("Neuer Abschnitt"));
    EXPECT_EQ(gsCancel, QStringLiteral("Cancel"));    // only blanks in the file
    EXPECT_EQ(gsNoJobOpen, QStringLiteral("No job is currently open.")); // missing
    EXPECT_EQ(gsShowMeHow, QStringLiteral("Show Me How"));
    EXPECT_EQ(rs(5000, QStringLiteral("File")), QStringLiteral("Datei\nzwei Zeilen"));
    EXPECT_EQ(rs(5001, QStringLiteral("Edit")), QStringLiteral("Edit"));
    // Once a file is loaded the modifier does apply, and it is added to the translation, not to
    // the English text passed in.
    EXPECT_EQ(rs(10, QStringLiteral("Ok"), QString(), lmEllipsis), QStringLiteral("Gut") + cEllipsis);
    // One successful switch gives exactly one broadcast to the forms.
    EXPECT_EQ(Forms.LocalizeCount, 1);
    EXPECT_TRUE(Dialogs.Messages.isEmpty());

    QString text = QStringLiteral("File");
    // Replaces the text in place; the value it holds beforehand is the English fallback.
    LocalizeString(text, 5000);
    EXPECT_EQ(text, QStringLiteral("Datei\nzwei Zeilen"));

    // Back to English through the shipped English file (the settings mark a
    // language change as a translation made).
    TranslationMade = true;
    WriteShippedEnglish();
    SetLanguage(QStringLiteral("English"));
    EXPECT_TRUE(IsEnglish);
    EXPECT_EQ(gsOk, QStringLiteral("Ok"));
    EXPECT_EQ(cgsNewSection, QStringLiteral("New Section"));
}

TEST_F(LocalizeTest, BackToEnglishWithoutAnEnglishFileKeepsTheOtherTexts)
{
    WriteGerman();
    SetLanguage(QStringLiteral("Deutsch"));
    SetLanguage(QStringLiteral("English"));
    EXPECT_EQ(LocaleLibHandle(), nullptr);
    // The German file is released, yet the name, the flag and the global texts still describe
    // German. Without an English file to load, asking for English does not by itself bring the
    // built-in texts back.
    EXPECT_EQ(gsLanguage, QStringLiteral("Deutsch"));
    EXPECT_FALSE(IsEnglish);
    EXPECT_EQ(gsOk, QStringLiteral("Gut"));
}

TEST_F(LocalizeTest, MalformedFilesAreRejectedWithAClearMessage)
{
    const struct
    {
        const char* Name;
        // The "binary" case passes its length of 8 because the data holds zero bytes; without a
        // length QByteArray would stop at the first of them.
        QByteArray Content;
        const char* Reason;
    } cases[] = {
        {"no tab", "1\tBroken\n2\tBR\n10 Gut\n", "line 3 does not hold a string id, a tab and a text"},
        {"id not a number", "1\tBroken\nx\tGut\n", "line 2 does not hold a string id"},
        {"negative id", "1\tBroken\n-4\tGut\n", "line 2 does not hold a string id"},
        {"twice", "1\tBroken\n10\tA\n10\tB\n", "string 10 is given twice (lines 2 and 3)"},
        {"bad escape", "1\tBroken\n10\tA\\qB\n", "line 2 holds the unknown escape \"\\q\""},
        {"not UTF-8", QByteArray("1\tBroken\n10\t\xff\xfe\n"), "it is not UTF-8 text"},
        {"no name", "2\tBR\n10\tGut\n", "it has no language name (string 1)"},
        {"binary", QByteArray("MZ\x90\0\3\0\0\0", 8), "it is not UTF-8 text"},
        {"text without tabs", "Deutsch\nGut\n", "line 1 does not hold a string id"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TqvLanguageFile file;
        QString error;
        EXPECT_FALSE(file.LoadFromData(c.Content, QStringLiteral("Broken.qvl"), error));
        EXPECT_TRUE(error.contains(QStringLiteral("Broken.qvl"))) << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.Reason))) << error.toStdString();
        EXPECT_EQ(file.Count(), 0);
    }
}

TEST_F(LocalizeTest, AMalformedLanguageFileLeavesTheEnglishTextsAndSaysWhy)
{
    Dir.writeFile(QStringLiteral("Broken.qvl"), "1\tBroken\n10\tGut\n10 Schlecht\n");
    SetLanguage(QStringLiteral("Broken"));
    EXPECT_EQ(LocaleLibHandle(), nullptr);
    EXPECT_EQ(gsOk, QStringLiteral("Ok"));
    EXPECT_EQ(gsLanguage, QStringLiteral("English"));
    // Must be an ASSERT, since first() on an empty list is not allowed.
    ASSERT_EQ(Dialogs.Messages.size(), 1);
    const QString msg = Dialogs.Messages.first();
    EXPECT_TRUE(msg.contains(QStringLiteral("Broken"))) << msg.toStdString();
    EXPECT_TRUE(msg.contains(Dir.filePath(QStringLiteral("Broken.qvl")))) << msg.toStdString();
    EXPECT_TRUE(msg.contains(QStringLiteral("line 3"))) << msg.toStdString();
    // The reason also goes to the action log, where it can be found after the dialog is closed.
    EXPECT_TRUE(ActionLogList()->Lines().join(QLatin1Char('\n')).contains(QStringLiteral("Broken.qvl")));

    // A broken file beside the language asked for does not stop it.
    Dialogs.Messages.clear();
    // The good file lies in the subfolder while Broken.qvl is still in the main one, so the search
    // has to pass the broken file to reach it.
    WriteGerman(QStringLiteral("locale/Deutsch.qvl"));
    SetLanguage(QStringLiteral("Deutsch"));
    EXPECT_EQ(gsOk, QStringLiteral("Gut"));
    EXPECT_TRUE(Dialogs.Messages.isEmpty());
}

TEST_F(LocalizeTest, ProgramFolderComesBeforeLocaleFolder)
{
    // Both files give the same name and code; string 10 alone tells which of them was loaded.
    Dir.writeFile(QStringLiteral("locale/Deutsch.qvl"), "1\tDeutsch\n2\tDE\n10\tAus locale\n");
    Dir.writeFile(QStringLiteral("Deutsch.qvl"), "1\tDeutsch\n2\tDE\n10\tAus dem Programmordner\n");
    // The content would parse, but the extension is not .qvl, so the file must not be listed.
    Dir.writeFile(QStringLiteral("notes.txt"), "1\tNotes\n");
    QStringList files;
    GetLanguageFiles(files);
    // The order of the list matters as much as its content, because SetLanguage takes the first
    // file that matches.
    EXPECT_EQ(files, (QStringList{Dir.filePath(QStringLiteral("Deutsch.qvl")),
                                  Dir.filePath(QStringLiteral("locale/Deutsch.qvl"))}));
    SetLanguage(QStringLiteral("Deutsch"));
    EXPECT_EQ(gsOk, QStringLiteral("Aus dem Programmordner"));
}

TEST_F(LocalizeTest, LanguageListNamesEveryReadableFile)
{
    EXPECT_EQ(GetLanguageList(), QString());
    WriteGerman();
    WriteShippedEnglish();
    Dir.writeFile(QStringLiteral("locale/Zz.qvl"), "garbage");
    // Every name ends in CR LF, the last one included, and the unreadable Zz.qvl is left out
    // without failing the call.
    EXPECT_EQ(GetLanguageList(), QStringLiteral("Deutsch\r\nEnglish\r\n"));
}

TEST_F(LocalizeTest, ApplyModSetAddsColonOrEllipsisOnce)
{
    // No row gains more than one mark. "Name:" with both modifiers keeps its colon and gains the
    // ellipsis, while an empty text with both becomes ":" with no ellipsis.
    const struct
    {
        const char* Value;
        TLocalizeModSet Mods;
        QString Expected;
    } cases[] = {
        {"Name", lmColon, QStringLiteral("Name:")},
        {"Name:", lmColon | lmEllipsis, QStringLiteral("Name:") + cEllipsis},
        {"", lmEllipsis, QString(cEllipsis)},
        {"", lmColon | lmEllipsis, QStringLiteral(":")},
        {"Open", lmEllipsis, QStringLiteral("Open") + cEllipsis},
        {"Name", 0, QStringLiteral("Name")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value);
        EXPECT_EQ(ApplyModSet(QString::fromUtf8(c.Value), c.Mods), c.Expected);
    }
    // Applying the modifier to its own output changes nothing.
    EXPECT_EQ(ApplyModSet(QStringLiteral("Open") + cEllipsis, lmEllipsis), QStringLiteral("Open") + cEllipsis);
}

TEST_F(LocalizeTest, IndexInLocalizeStringListIgnoresIdPrefixes)
{
    // "194:English" compares as "English", without regard to case. The result is the zero-based
    // line, or -1 when nothing matches or the list is null.
    const QStringList lines{QStringLiteral("194:English"), QStringLiteral("195:Metric")};
    EXPECT_EQ(IndexInLocalizeStringList(&lines, QStringLiteral("Metric")), 1);
    EXPECT_EQ(IndexInLocalizeStringList(&lines, QStringLiteral("english")), 0);
    EXPECT_EQ(IndexInLocalizeStringList(&lines, QStringLiteral("Feet")), -1);
    EXPECT_EQ(IndexInLocalizeStringList(nullptr, QStringLiteral("Metric")), -1);
    const QStringList plain{QStringLiteral("Black"), QStringLiteral("Blue")};
    EXPECT_EQ(IndexInLocalizeStringList(&plain, QStringLiteral("Blue")), 1);
}

TEST_F(LocalizeTest, DebugModeShowsIdsAndLogsRealDifferencesOnly)
{
    // String 123 differs from its built-in text only in case and outer blanks, 124 differs in its
    // words, and 125 is missing.
    Dir.writeFile(QStringLiteral("English.qvl"), "1\tEnglish\n2\tEN\n"
                                                 "123\t  no PAGES selected.  \n"
                                                 "124\tSomething else\n");
    SetLanguage(QStringLiteral("English"));
    DebugLanguage = true;
    // Clears any earlier log, so the check that no log exists concerns just the two lookups that
    // follow.
    QFile::remove(LocaleLogFileName());

    // The result keeps the file's own case and blanks after the id; they are ignored only when
    // deciding whether to log.
    EXPECT_EQ(rs(123, QStringLiteral("No pages selected."), QStringLiteral("Form.Label.")),
              QStringLiteral("123:  no PAGES selected.  "));
    // A built-in text already carrying an id prefix compares without it.
    EXPECT_EQ(rs(123, QStringLiteral("123:No pages selected.")), QStringLiteral("123:  no PAGES selected.  "));
    EXPECT_FALSE(QFile::exists(LocaleLogFileName()));

    EXPECT_EQ(rs(124, QStringLiteral("Built in"), QStringLiteral("Form.Button.")),
              QStringLiteral("124:Something else"));
    // A string the file lacks comes back without an id prefix, but it is logged, with an empty
    // text in place of the translation.
    EXPECT_EQ(rs(125, QStringLiteral("Only built in"), QStringLiteral("Form.Other.")),
              QStringLiteral("Only built in"));
    const QString log = QString::fromUtf8(Dir.readFile(QStringLiteral("LocaleLog.txt")));
    // One line per differing lookup, in call order, ending with the origin passed as the third
    // argument.
    EXPECT_EQ(log, QStringLiteral("124: Original:\"Built in\" - \"Something else\" from Form.Button.\n"
                                  "125: Original:\"Only built in\" - \"\" from Form.Other.\n"));
}

TEST_F(LocalizeTest, DebugLogWriteFailureReachesTheCaller)
{
    DebugLanguage = true;
    QDir(Dir.path()).mkdir(QStringLiteral("LocaleLog.txt")); // a folder cannot be appended to
    // The lookup has a usable text to return, but the failed write is raised instead of being
    // swallowed.
    EXPECT_THROW(rs(10, QStringLiteral("Ok")), EqvException);
}

TEST_F(LocalizeTest, ShippedEnglishFileMatchesTheBuiltInTexts)
{
    QFile shipped(fixturePath(QStringLiteral("../../src/resources/locale/English.qvl")));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    const QByteArray data = shipped.readAll();
    // Compares byte for byte, line ends included. After a change to a built-in text the shipped
    // file must be written anew from EnglishLanguageFileText, or this fails.
    EXPECT_EQ(data, EnglishLanguageFileText());
    TqvLanguageFile file;
    QString error;
    ASSERT_TRUE(file.LoadFromData(data, shipped.fileName(), error)) << error.toStdString();
    EXPECT_EQ(file.GetString(1), QStringLiteral("English"));
    EXPECT_EQ(file.GetString(2), QStringLiteral("EN"));
    for (const TqvGlobalText& t : GlobalTexts())
        EXPECT_EQ(file.GetString(t.Id), QString::fromUtf8(t.English)) << t.Name;
    // Pins the size of the table at 267 texts; adding or removing one means changing this number
    // too.
    EXPECT_EQ(GlobalTexts().size(), 164 + 103);
}

TEST_F(LocalizeTest, LongTextsAreCutAt2000Characters)
{
    TqvLanguageFile file;
    QString error;
    ASSERT_TRUE(file.LoadFromData("1\tLong\n10\t" + QByteArray(2500, 'a') + "\n", QStringLiteral("Long.qvl"), error));
    // The text of 2500 characters loses its last 500, and the file still loads without an error.
    EXPECT_EQ(file.GetString(10).size(), 2000);
}
}
