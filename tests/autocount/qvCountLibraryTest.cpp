// The count library on real files in a temporary program folder: the default
// library, the archive and its XML, lenient reading, the library page's
// entry modes and messages, and an unreadable or unwritable file.
#include "ScriptedDialogService.h"
#include "autocount/qvCountLibrary.h"
#include "autocount/qvCountLibraryPage.h"
#include "base/qvExceptions.h"
#include "shell/qvColorEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <zip.h>

namespace
{
// Every test works in its own temporary directory, which the library is pointed at through a
// setting outside the fixture. Tests drive either TqvCountLibrary itself or the page built on it,
// then load a second library from disk to compare the file with what is in memory.
class CountLibraryTest : public ::testing::Test
{
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs against a folder other
    // than its own.
    void SetUp() override
    {
        ASSERT_TRUE(Folder.isValid());
        SetCountLibraryFolder(Folder.path());
    }
    // Runs before the destructor of Folder deletes the directory, so the setting does not keep a
    // path that is about to vanish.
    void TearDown() override { SetCountLibraryFolder(QString()); }
    // Built from the temporary folder, not from the current setting. The test with the locked
    // subfolder points the library elsewhere and therefore has to build its own path.
    QString FilePath() const { return QDir(Folder.path()).filePath(QStringLiteral("QV_CountLibraries.dat")); }
    // The archive's entry as stored.
    QByteArray StoredXml() const { return ReadCountLibraryArchive(FilePath(), DefaultCountLibraryPassword()); }
    // Stands for a program restart: a fresh object that knows only what the file holds. Changes
    // that were made in memory but not saved do not show up in it.
    static TqvCountLibrary Loaded()
    {
        TqvCountLibrary lib;
        lib.LoadCountLibraries();
        return lib;
    }
    // Goes around the library's own saving, so a test can store any bytes, even malformed XML. The
    // default password is used so that reading gets past the archive and reaches the content.
    void WriteXml(const QByteArray& AXml) const
    {
        WriteCountLibraryArchive(FilePath(), DefaultCountLibraryPassword(), AXml);
    }
    // CountsOf yields indexes into mem_Counts, not counts, and the names come out in that order.
    // They are the stored names, so a scaled count appears with its "(scaled) " prefix.
    static QStringList Names(const TqvCountLibrary& ALib, const QString& ACatGUID)
    {
        QStringList names;
        for (int i : ALib.CountsOf(ACatGUID))
            names << ALib.mem_Counts[size_t(i)].NAME;
        return names;
    }

    // QTemporaryDir deletes the directory with all its files when the fixture is destroyed, after
    // TearDown.
    QTemporaryDir Folder;
    // Records each message in Calls and replies with what answer() was given. An answer must be
    // set before the click, because the question is asked and answered inside that call.
    ScriptedDialogService Dialogs;
};

TEST_F(CountLibraryTest, NoFileGivesTheDefaultLibraryWithoutWritingIt)
{
    TqvCountLibrary lib = Loaded();
    EXPECT_TRUE(lib.LoadError.isEmpty());
    ASSERT_EQ(lib.mem_Categories.size(), 3u);
    EXPECT_EQ(lib.mem_Categories[0].NAME, QStringLiteral("Electrical Plan"));
    EXPECT_EQ(lib.mem_Categories[1].NAME, QStringLiteral("Lighting Plan"));
    EXPECT_EQ(lib.mem_Categories[2].NAME, QStringLiteral("Communications Plan"));
    // Default identifiers are lower-case and have no braces, unlike those of categories added on
    // the page, which begin with '{'.
    const QRegularExpression guid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    for (const TqvLibCategory& c : lib.mem_Categories)
        EXPECT_TRUE(guid.match(c.GUID).hasMatch()) << c.GUID.toStdString();
    // The same identifiers on every start.
    EXPECT_EQ(Loaded().mem_Categories, lib.mem_Categories);

    // Names are listed without the stored prefix. Colours hold red in the lowest byte: 0x0000FF is
    // red and 0xFF0000 is blue.
    struct
    {
        const char* Name;
        int Type;
        int64_t Color;
    } const expected[] = {{"Duplex Outlets", 1, 0x008080}, {"1/2 Hot Duplex Outlets", 0, 0xFF0000},
                          {"220v Outlets", 0, 0x00FF00},   {"TV Outlets", 2, 0xFF00FF},
                          {"Floor Lights", 4, 0x0000FF},   {"Can Spots", 3, 0xFFFF00},
                          {"Can Spots (Fish-Eye)", 1, 0x800080}, {"Floor Outlets", 0, 0x008000}};
    // The table is compared by position, so this also fixes the order of the default counts. The
    // size is asserted first because the loop indexes up to 7.
    const std::vector<int> electrical = lib.CountsOf(lib.mem_Categories[0].GUID);
    ASSERT_EQ(electrical.size(), 8u);
    for (size_t i = 0; i < 8; ++i)
    {
        const TqvLibCount& c = lib.mem_Counts[size_t(electrical[i])];
        EXPECT_EQ(c.NAME, QStringLiteral("(scaled) ") + QString::fromLatin1(expected[i].Name));
        EXPECT_EQ(c.TYPE, expected[i].Type) << expected[i].Name;
        EXPECT_EQ(c.COLOR, expected[i].Color) << expected[i].Name;
        EXPECT_TRUE(c.SCALED);
        EXPECT_EQ(c.SC_WIDTH, 1.0);
        EXPECT_EQ(c.SC_LENGTH, 1.0);
    }
    EXPECT_TRUE(lib.CountsOf(lib.mem_Categories[1].GUID).empty());
    EXPECT_TRUE(lib.CountsOf(lib.mem_Categories[2].GUID).empty());
    // Checked after two loads, so neither of them created the file.
    EXPECT_FALSE(QFile::exists(FilePath()));
}

TEST_F(CountLibraryTest, AddingACategoryWritesAnEncryptedArchiveThatReadsBackEqual)
{
    TqvCountLibrary lib = Loaded();
    TqvCountLibraryPage page(&lib);
    page.Open();
    // Add and Omit double as Post and Cancel while a category is being entered, and the counts
    // grid is locked until the entry ends.
    page.CategoryAddClick();
    EXPECT_EQ(page.btnCatAdd->text(), QStringLiteral("Post"));
    EXPECT_EQ(page.btnCatOmit->text(), QStringLiteral("Cancel"));
    EXPECT_FALSE(page.grdCounts->isEnabled());
    page.edCategory->setText(QStringLiteral("  Plumbing  "));
    // Posting trims the name, selects the new category and saves at once. The assertion is fatal
    // because the following lines read the file and the fourth category.
    ASSERT_TRUE(page.CategoryPostClick());
    EXPECT_EQ(page.btnCatAdd->text(), QStringLiteral("Add"));
    ASSERT_TRUE(QFile::exists(FilePath()));
    ASSERT_EQ(lib.mem_Categories.size(), 4u);
    EXPECT_EQ(lib.mem_Categories[3].NAME, QStringLiteral("Plumbing"));
    EXPECT_TRUE(lib.mem_Categories[3].GUID.startsWith(QLatin1Char('{')));
    EXPECT_EQ(page.SelectedCategory(), lib.mem_Categories[3].GUID);

    // Whole records are compared, so identifiers, colours and sizes must survive the round trip as
    // well as the names.
    const TqvCountLibrary again = Loaded();
    EXPECT_TRUE(again.LoadError.isEmpty()) << again.LoadError.toStdString();
    EXPECT_EQ(again.mem_Categories, lib.mem_Categories);
    EXPECT_EQ(again.mem_Counts, lib.mem_Counts);

    // One entry, deflated and under the traditional ZIP password.
    int error = 0;
    // Opened with libzip directly, so the format is checked independently of the library's own
    // reader.
    zip_t* archive = zip_open(FilePath().toUtf8().constData(), ZIP_RDONLY, &error);
    ASSERT_TRUE(archive);
    ASSERT_EQ(zip_get_num_entries(archive, 0), 1);
    zip_stat_t st;
    ASSERT_EQ(zip_stat_index(archive, 0, 0, &st), 0);
    // The name in st belongs to the open archive, so it has to be compared before zip_discard.
    EXPECT_STREQ(st.name, "CountLibraries.xml");
    EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
    EXPECT_EQ(st.encryption_method, ZIP_EM_TRAD_PKWARE);
    // Closes the archive without writing anything back, which leaves the file as the library wrote
    // it for the next read.
    zip_discard(archive);
    // A wrong password has to raise an exception; the reader may not hand back undecrypted bytes
    // as if they were the entry.
    EXPECT_THROW(ReadCountLibraryArchive(FilePath(), QStringLiteral("wrong")), EqvException);
}

TEST_F(CountLibraryTest, ThePasswordIsASettingWhoseDefaultHasTheFixedForm)
{
    const QString p = DefaultCountLibraryPassword();
    EXPECT_EQ(p.size(), 21);
    EXPECT_EQ(p.count(QLatin1Char(' ')), 1);
    // The last two characters are digits. Together with the first 19 checked below they cover all
    // 21 characters.
    EXPECT_TRUE(p.right(2).at(0).isDigit() && p.right(2).at(1).isDigit());
    // Letters must be upper-case, and digits fail here: '7' is neither upper-case nor a space, and
    // it counts as a number. Digits are thus confined to the last two places.
    for (QChar c : p.left(19))
        EXPECT_TRUE(c.isUpper() || c == QLatin1Char(' ') || (!c.isLetterOrNumber())) << QString(c).toStdString();
    EXPECT_EQ(CountLibraryPassword(), p);
}

TEST_F(CountLibraryTest, TheXmlIsIndentedInAttributeOrderWithShortNumbersAndUtf8Names)
{
    TqvCountLibrary lib = Loaded();
    // The second category has no default counts, so the two added below are its only ones.
    const QString cat = lib.mem_Categories[1].GUID;
    // Put straight into memory without the page, so SaveLibraryDat must be called explicitly.
    // LibStoredName adds the prefix when its second argument is true.
    lib.mem_Counts.push_back({cat, LibStoredName(QStringLiteral("Spot"), true), 255, 3, true, 2.5, 1.0});
    lib.mem_Counts.push_back({cat, LibStoredName(QStringLiteral("Déjà vu"), false), 16711680, 0, false, 0, 1250000.0});
    ASSERT_TRUE(lib.SaveLibraryDat());
    const QByteArray xml = StoredXml();
    EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Count_Library>\n  <Category guid=\""))
        << xml.left(120).toStdString();
    // The prefix is not written to the file. "(scaled) Spot" becomes name="Spot" with
    // scaled="true", and loading puts the prefix back from that attribute.
    const QByteArray spot = "    <Count guid=\"" + cat.toUtf8() +
                            "\" name=\"Spot\" color=\"255\" count_type=\"3\" scaled=\"true\" sc_width=\"2.5\" "
                            "sc_length=\"1\" />";
    EXPECT_TRUE(xml.contains(spot)) << xml.toStdString();
    // Numbers take the shorter of plain and exponent notation: 1250000 is written as 1.25e+06,
    // while 0 stays 0. The escapes are the UTF-8 bytes of é (C3 A9) and à (C3 A0).
    EXPECT_TRUE(xml.contains("name=\"D\xC3\xA9j\xC3\xA0 vu\" color=\"16711680\" count_type=\"0\" scaled=\"false\" "
                             "sc_width=\"0\" sc_length=\"1.25e+06\""))
        << xml.toStdString();
    // Every count carries its category's identifier.
    for (const TqvLibCategory& c : lib.mem_Categories)
        for (int i : lib.CountsOf(c.GUID))
            EXPECT_TRUE(xml.contains("<Count guid=\"" + c.GUID.toUtf8() + "\" name=\"" +
                                     LibNameWithoutPrefix(lib.mem_Counts[size_t(i)].NAME).toUtf8()));
    // Comparing the reloaded counts also proves that 1.25e+06 is read back as exactly 1250000.
    const TqvCountLibrary again = Loaded();
    EXPECT_EQ(Names(again, cat), QStringList({QStringLiteral("(scaled) Spot"), QStringLiteral("Déjà vu")}));
    EXPECT_EQ(again.mem_Counts, lib.mem_Counts);
}

TEST_F(CountLibraryTest, ReadingIsLenient)
{
    struct Case
    {
        const char* Scaled;
        bool Expected;
    };
    // Only the word "true", in any case, means scaled. Other values, including "1" and an empty
    // one, count as false and are not errors.
    for (const Case& c : {Case{"true", true}, Case{"TRUE", true}, Case{"True", true}, Case{"yes", false},
                          Case{"1", false}, Case{"", false}})
    {
        // Any element names; a count's own guid is ignored.
        WriteXml(QByteArray("<?xml version=\"1.0\"?><Lib><Group guid=\"g1\" name=\"One\"><Thing guid=\"other\" "
                            "name=\"Spot\" color=\"12\" count_type=\"2\" scaled=\"") +
                 c.Scaled + "\" sc_width=\"2.25\" sc_length=\"x\"/></Group></Lib>");
        const TqvCountLibrary lib = Loaded();
        ASSERT_TRUE(lib.LoadError.isEmpty()) << lib.LoadError.toStdString();
        ASSERT_EQ(lib.mem_Counts.size(), 1u);
        const TqvLibCount& n = lib.mem_Counts[0];
        EXPECT_EQ(n.SCALED, c.Expected) << c.Scaled;
        // The prefix follows the flag as it was read, so "yes" gives a plain "Spot".
        EXPECT_EQ(n.NAME, c.Expected ? QStringLiteral("(scaled) Spot") : QStringLiteral("Spot")) << c.Scaled;
        // The count takes the identifier of the element around it, g1, although its own guid
        // attribute says "other".
        EXPECT_EQ(n.CAT_GUID, QStringLiteral("g1"));
        EXPECT_EQ(n.COLOR, 12);
        EXPECT_EQ(n.TYPE, 2);
        EXPECT_EQ(n.SC_WIDTH, 2.25);
        // The length "x" is no number and becomes 0, while the rest of the record is kept.
        EXPECT_EQ(n.SC_LENGTH, 0.0);
    }
    // Bytes that are no UTF-8 are read as Windows-1252; an empty entry gives
    // the defaults.
    WriteXml("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Count_Library><Category guid=\"g\" name=\"D\xE9j\xE0 \x80\"/>"
             "</Count_Library>");
    // The header claims UTF-8, but E9 followed by 'j' is no valid sequence, so the bytes decide.
    // Byte 80 is the euro sign in Windows-1252 but a control character in Latin-1, which tells the
    // two apart.
    EXPECT_EQ(Loaded().mem_Categories.at(0).NAME, QStringLiteral("Déjà €"));
    WriteXml(QByteArray());
    EXPECT_EQ(Loaded().mem_Counts.size(), 8u);
    // Names are cut to the field widths.
    WriteXml("<a><c guid=\"g\" name=\"" + QByteArray(60, 'C') + "\"><n name=\"" + QByteArray(60, 'N') +
             "\" scaled=\"true\"/></c></a>");
    const TqvCountLibrary cut = Loaded();
    EXPECT_EQ(cut.mem_Categories.at(0).NAME.size(), 40);
    // The limit includes the prefix: nine characters of "(scaled) " and 60 of the name make 69,
    // which are cut to 50.
    EXPECT_EQ(cut.mem_Counts.at(0).NAME.size(), 50);
}

TEST_F(CountLibraryTest, ADamagedOrLockedFileShowsTheDefaultsAndIsKeptAsBak)
{
    // Starts with the signature of a ZIP entry but has no archive structure behind it, so a look
    // at the first bytes would not reveal the damage.
    const auto damaged = [this] {
        QFile f(FilePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("PK\x03\x04 not really an archive");
    };
    // The archive and its XML are well formed, which leaves the password as the only reason for
    // the failure.
    const auto otherPassword = [this] {
        WriteCountLibraryArchive(FilePath(), QStringLiteral("ANOTHER KEY 12"), "<a/>");
    };
    // Archive and password are right here, so reading gets as far as the XML parser and fails
    // there.
    const auto noXml = [this] { WriteXml("this is < no xml"); };
    // Each lambda has a type of its own; std::function gives them the common type that the braced
    // list needs.
    for (const std::function<void()>& make : {std::function<void()>(damaged), std::function<void()>(otherPassword),
                                              std::function<void()>(noXml)})
    {
        // Both files of the previous round must go, or the check that loading makes no backup
        // would find the old one.
        QFile::remove(FilePath());
        QFile::remove(FilePath() + QStringLiteral(".bak"));
        make();
        QFile original(FilePath());
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        // Taken before the library touches the file, as the reference for the backup.
        const QByteArray bytes = original.readAll();
        original.close();
        TqvCountLibrary lib = Loaded();
        EXPECT_TRUE(lib.LoadError.contains(QDir::toNativeSeparators(FilePath()))) << lib.LoadError.toStdString();
        EXPECT_EQ(lib.mem_Counts.size(), 8u);
        // Loading leaves the disk alone. The backup is made only by the save that replaces the
        // unreadable file.
        EXPECT_FALSE(QFile::exists(FilePath() + QStringLiteral(".bak")));
        ASSERT_TRUE(lib.SaveLibraryDat());
        QFile backup(FilePath() + QStringLiteral(".bak"));
        ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
        // The backup must match byte for byte, so the user's original data is still there after
        // the defaults have been saved over it.
        EXPECT_EQ(backup.readAll(), bytes);
        EXPECT_TRUE(Loaded().LoadError.isEmpty());
    }
}

TEST_F(CountLibraryTest, AnUnwritableFolderKeepsTheChangesInMemory)
{
    QDir(Folder.path()).mkdir(QStringLiteral("locked"));
    const QString locked = QDir(Folder.path()).filePath(QStringLiteral("locked"));
    // Without write permission the folder can be entered and read, but no file can be created in
    // it.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    SetCountLibraryFolder(locked);
    TqvCountLibrary lib = Loaded();
    TqvCountLibraryPage page(&lib);
    page.Open();
    page.CategoryAddClick();
    page.edCategory->setText(QStringLiteral("Doors"));
    // Posting succeeds although the file cannot be written: the category is accepted in memory,
    // and the failure is reported by a message.
    EXPECT_TRUE(page.CategoryPostClick());
    // Restored before the first statement that can leave the test, so the temporary folder can be
    // cleaned up whatever the outcome.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Root is not bound by permission bits. If the file exists, the write went through and the
    // failure case was never exercised.
    if (QFile::exists(QDir(locked).filePath(QStringLiteral("QV_CountLibraries.dat"))))
        GTEST_SKIP() << "the folder was writable (running as root)";
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_TRUE(Dialogs.Calls[0].Msg.contains(QStringLiteral("could not be written"))) << Dialogs.Calls[0].Msg.toStdString();
    EXPECT_EQ(lib.mem_Categories.size(), 4u);
    EXPECT_EQ(page.cbCategories->count(), 4);
}

// ---- The library page ----------------------------------------------------------------------------

TEST_F(CountLibraryTest, AddingCountsChecksNamesAndNumbersAndStoresTheScaledPrefix)
{
    TqvCountLibrary lib = Loaded();
    TqvCountLibraryPage page(&lib);
    page.Open();
    // Moves to the second category, which is empty: nothing can be edited, but the category itself
    // may be omitted.
    page.cbCategories->setCurrentIndex(1);
    EXPECT_EQ(page.edName->text(), QStringLiteral("< empty >"));
    EXPECT_FALSE(page.btnEdit->isEnabled());
    EXPECT_TRUE(page.btnCatOmit->isEnabled());

    page.AddClick();
    EXPECT_EQ(page.Mode(), TqvCountLibraryPage::lmCountAdd);
    EXPECT_TRUE(page.cbScaled->isChecked());
    EXPECT_EQ(page.edWidth->text(), QStringLiteral("1.0"));
    // The preset colour has red and green at 0x80. That is 0x008080, or 32896, the number expected
    // in the XML below.
    EXPECT_EQ(page.SwatchColor(), QColor(0x80, 0x80, 0x00));
    // With category and paging locked, the entry cannot drift to another category or count before
    // it is applied.
    EXPECT_FALSE(page.cbCategories->isEnabled());
    EXPECT_FALSE(page.btnPrev->isEnabled());
    page.edName->setText(QStringLiteral("Spot"));
    // A width that is no number: a message, the entry stays open.
    page.edWidth->setText(QStringLiteral("wide"));
    EXPECT_FALSE(page.ApplyClick());
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls[0].Type, mtError);
    EXPECT_EQ(page.Mode(), TqvCountLibraryPage::lmCountAdd);
    page.edWidth->setText(QStringLiteral("2"));
    ASSERT_TRUE(page.ApplyClick());
    EXPECT_EQ(page.Mode(), TqvCountLibraryPage::lmBrowse);
    // Memory holds the name with its prefix, while grid and name field show it without.
    EXPECT_EQ(Names(lib, lib.mem_Categories[1].GUID), QStringList{QStringLiteral("(scaled) Spot")});
    EXPECT_EQ(page.grdCounts->item(0, 2)->text(), QStringLiteral("Spot"));
    EXPECT_EQ(page.edName->text(), QStringLiteral("Spot"));
    // The category now holds a count, so it can no longer be omitted.
    EXPECT_FALSE(page.btnCatOmit->isEnabled());
    EXPECT_TRUE(StoredXml().contains("name=\"Spot\" color=\"32896\" count_type=\"0\" scaled=\"true\" sc_width=\"2\""));

    // The same name again in the category: the message, nothing added.
    page.AddClick();
    page.edName->setText(QStringLiteral(" spot "));
    // The input is trimmed and compared without regard to case, so " spot " collides with "Spot".
    // The entry stays open for correction.
    EXPECT_FALSE(page.ApplyClick());
    ASSERT_EQ(Dialogs.Calls.size(), 2);
    EXPECT_EQ(Dialogs.Calls[1].Msg, QStringLiteral("Name already exist in current category.  "));
    EXPECT_EQ(Dialogs.Calls[1].Type, mtError);
    EXPECT_EQ(page.Mode(), TqvCountLibraryPage::lmCountAdd);
    // Unscaled, the same name is another count.
    page.cbScaled->click();
    // Clearing the scaled box sets the width to 0 and locks the field, as sizes belong to scaled
    // counts only.
    EXPECT_EQ(page.edWidth->text(), QStringLiteral("0"));
    EXPECT_FALSE(page.edWidth->isEnabled());
    // The check runs on stored names: "spot" differs from "(scaled) Spot", so the same entry that
    // was refused is now accepted.
    ASSERT_TRUE(page.ApplyClick());
    EXPECT_EQ(Names(lib, lib.mem_Categories[1].GUID), QStringList({QStringLiteral("(scaled) Spot"), QStringLiteral("spot")}));
}

TEST_F(CountLibraryTest, ASearchTextHidesCountsFromTheListButNotFromTheFile)
{
    TqvCountLibrary lib = Loaded();
    TqvCountLibraryPage page(&lib);
    page.Open();
    page.edSearch->setText(QStringLiteral(" outlets "));
    // The search is trimmed and ignores case. Five of the eight names contain "outlets"; the two
    // lights and spots groups drop out.
    EXPECT_EQ(page.Shown().size(), 5u);
    page.edSearch->setText(QStringLiteral("SPOTS"));
    ASSERT_EQ(page.Shown().size(), 2u);
    // Edits the first count shown, "Can Spots". It is row 0 of the filtered list but index 5 in
    // the library, so the page must translate between the two.
    page.EditClick();
    page.edName->setText(QStringLiteral("Can Spots 2"));
    ASSERT_TRUE(page.ApplyClick());
    const TqvCountLibrary again = Loaded();
    EXPECT_EQ(again.mem_Counts.size(), 8u);
    // Still at index 5: the edit changed the record in place, and the six hidden counts were saved
    // with it.
    EXPECT_EQ(again.CountByName(again.mem_Categories[0].GUID, QStringLiteral("(scaled) Can Spots 2")), 5);
    // Choosing a category clears the search text.
    page.cbCategories->setCurrentIndex(1);
    EXPECT_TRUE(page.edSearch->text().isEmpty());
}

TEST_F(CountLibraryTest, OmittingCountsAndCategoriesAsksFirstAndKeepsFullCategories)
{
    TqvCountLibrary lib = Loaded();
    // Gives the third category a single count, so that it can be emptied again below.
    lib.mem_Counts.push_back({lib.mem_Categories[2].GUID, QStringLiteral("Jack"), 1, 0, false, 0, 0});
    TqvCountLibraryPage page(&lib);
    page.Open();
    page.cbCategories->setCurrentIndex(2);
    EXPECT_FALSE(page.btnCatOmit->isEnabled());
    // Called directly although the button is disabled, which shows that the handler checks for
    // counts itself. It gives a message and asks no question.
    page.CategoryOmitClick();
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls[0].Msg, QStringLiteral("Category already contains count objects.  These must be deleted    "
                                                   "\r\nbefore the category can be omitted.   "));
    EXPECT_EQ(lib.mem_Categories.size(), 3u);
    // No at the question keeps the count; Yes deletes it.
    Dialogs.answer(mrNo);
    page.OmitClick();
    EXPECT_EQ(Dialogs.Calls.back().Msg, QStringLiteral("Are you sure you want to delete?  "));
    EXPECT_EQ(Dialogs.Calls.back().Type, mtWarning);
    EXPECT_EQ(page.Shown().size(), 1u);
    Dialogs.answer(mrYes);
    page.OmitClick();
    EXPECT_TRUE(page.Shown().empty());
    // The last count gone: the category's Omit is enabled.
    EXPECT_TRUE(page.btnCatOmit->isEnabled());
    EXPECT_FALSE(page.btnNext->isEnabled());
    Dialogs.answer(mrYes);
    page.CategoryOmitClick();
    EXPECT_EQ(Dialogs.Calls.back().Msg, QStringLiteral("Are you sure you want to delete category?  "));
    ASSERT_EQ(lib.mem_Categories.size(), 2u);
    EXPECT_EQ(page.cbCategories->count(), 2);
    // Read from the file, so the deletion was saved and not only shown on the page.
    EXPECT_EQ(Loaded().mem_Categories.size(), 2u);

    // A category name that exists already.
    page.CategoryAddClick();
    page.edCategory->setText(QStringLiteral("lighting plan"));
    // Category names are also compared without regard to case. The page stays in category entry
    // until it is posted or cancelled.
    EXPECT_FALSE(page.CategoryPostClick());
    EXPECT_EQ(Dialogs.Calls.back().Msg, QStringLiteral("There is a Library Category already assigned with specified    "
                                                       "\r\nname.  Please select another.   "));
    EXPECT_EQ(page.Mode(), TqvCountLibraryPage::lmCategory);
    page.CategoryCancelClick();
    EXPECT_EQ(page.Mode(), TqvCountLibraryPage::lmBrowse);
    EXPECT_EQ(page.btnCatOmit->text(), QStringLiteral("Omit"));
}

TEST_F(CountLibraryTest, CopyingAnExistingCountAsksBeforeOverwriting)
{
    TqvCountLibrary lib = Loaded();
    TqvCountLibraryPage page(&lib);
    page.Open();
    const QString electrical = lib.mem_Categories[0].GUID;
    const QString lighting = lib.mem_Categories[1].GUID;
    // The target category is passed in, so the page's own selection, still the first category,
    // does not matter.
    page.AddCountToCategory(lighting, QStringLiteral("Doors"), 255, 4);
    EXPECT_EQ(Dialogs.Calls.back().Msg, QStringLiteral("Count object added to library.  "));
    EXPECT_EQ(Dialogs.Calls.back().Type, mtInformation);
    ASSERT_EQ(Names(lib, lighting), QStringList{QStringLiteral("Doors")});
    // A reference into mem_Counts, read only up to the next call that may change the container.
    const TqvLibCount& added = lib.mem_Counts[size_t(lib.CountsOf(lighting)[0])];
    EXPECT_FALSE(added.SCALED);
    EXPECT_EQ(added.SC_WIDTH, 0.0);
    EXPECT_EQ(added.TYPE, 4);

    Dialogs.answer(mrNo);
    page.AddCountToCategory(lighting, QStringLiteral("DOORS"), 1, 1);
    EXPECT_EQ(Dialogs.Calls.back().Msg,
              QStringLiteral("Count object already exists in current category.\rDo you want to overwrite it?  "));
    // After No, the old record keeps its colour 255.
    EXPECT_EQ(lib.mem_Counts[size_t(lib.CountsOf(lighting)[0])].COLOR, 255);
    Dialogs.answer(mrYes);
    page.AddCountToCategory(lighting, QStringLiteral("DOORS"), 1, 1);
    // Yes overwrites the existing record. A count of one shows that "DOORS" did not become a
    // second entry beside "Doors".
    ASSERT_EQ(lib.CountsOf(lighting).size(), 1u);
    EXPECT_EQ(lib.mem_Counts[size_t(lib.CountsOf(lighting)[0])].COLOR, 1);
    // The same name in another category is a second count.
    page.AddCountToCategory(electrical, QStringLiteral("Doors"), 2, 2);
    // The eight defaults plus the new one; names need to be unique only within a category, and no
    // question is asked.
    EXPECT_EQ(lib.CountsOf(electrical).size(), 9u);
    const TqvCountLibrary again = Loaded();
    for (const QString& category : {electrical, lighting})
        EXPECT_EQ(Names(again, category), Names(lib, category));
}

TEST_F(CountLibraryTest, TakingACountHandsItOverAndRemembersTheCategory)
{
    TqvCountLibrary lib = Loaded();
    TqvCountLibraryPage page(&lib);
    std::vector<TqvLibCount> taken;
    // Stores a copy of each count handed over, so the checks do not depend on the library's own
    // list.
    page.OnTakeCount = [&](const TqvLibCount& C) { taken.push_back(C); };
    page.Open();
    page.cbCategories->setCurrentIndex(1);
    // An empty category: nothing is taken.
    page.TakeCount();
    EXPECT_TRUE(taken.empty());
    page.cbCategories->setCurrentIndex(0);
    // Narrows the list to one count, which makes it certain which one the click below takes.
    page.edSearch->setText(QStringLiteral("TV"));
    // A real mouse click, so the button's enabled state and its connection are tested too, not
    // just the handler.
    QTest::mouseClick(page.btnNext, Qt::LeftButton);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].NAME, QStringLiteral("(scaled) TV Outlets"));
    EXPECT_EQ(lib.sLastCatGUID, lib.mem_Categories[0].GUID);
    // Taking a count also clears the search text.
    EXPECT_TRUE(page.edSearch->text().isEmpty());
    // In an entry mode nothing is taken; the colour comes from the picker.
    page.AddClick();
    const auto picker = TqvColorEdit::PickColor;
    TqvColorEdit::PickColor = [](QWidget*, TColor& C) {
        C = 0x0000FF;
        return true;
    };
    QTest::mouseClick(page.btnColor, Qt::LeftButton);
    TqvColorEdit::PickColor = picker;
    EXPECT_EQ(page.SwatchColor(), QColor(255, 0, 0));
    page.TakeCount();
    // Still the one count from before: the call during entry added nothing.
    EXPECT_EQ(taken.size(), 1u);
}
} // namespace
