// Spreadsheet files of the job over a real root folder storage: templates
// made here with libzip become workbook attachments, and the attached or
// chosen workbooks reach the desktop's handler.
#include "ScriptedDialogService.h"
#include "TempDataDir.h"
#include "FileDialogAnswer.h"
#include "WhenModal.h"
#include "base/qvExceptions.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvProperties.h"
#include "shell/forms/qvForm.h"
#include "storage/qvRoot.h"
#include "workspace/qvSpreadsheetFiles.h"
#include "workspace/sidebars/AttachmentsForm.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QUrl>
#include <gtest/gtest.h>
#include <zip.h>

namespace {

using Entries = QList<QPair<QString, QByteArray>>;

// The helper returns void because the ASSERT macros leave the function with a plain return.
void WriteZip(const QString& AFileName, const Entries& AEntries)
{
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(AFileName).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    for (const auto& e : AEntries) {
        const QByteArray name = e.first.toUtf8();
        // A name ending in a slash is a folder entry and has no data, so it needs a call of its
        // own.
        if (name.endsWith('/')) {
            zip_dir_add(z, name.constData(), ZIP_FL_ENC_UTF_8);
            continue;
        }
        // The last argument 0 tells libzip not to take over the buffer. It reads the bytes only
        // when zip_close writes the archive, so AEntries must stay alive and unchanged until then.
        zip_source_t* s = zip_source_buffer(z, e.second.constData(), zip_uint64_t(e.second.size()), 0);
        ASSERT_GE(zip_file_add(z, name.constData(), s, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(z), 0);
}

// Returns the entries in archive order, which lets a test compare them by position with what it
// wrote. ASSERT cannot be used in a function that returns a value, so a file that is no archive
// adds a failure and yields an empty list.
Entries ReadZip(const QString& AFileName)
{
    Entries r;
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(AFileName).constData(), ZIP_RDONLY, &error);
    if (!z) {
        ADD_FAILURE() << "not a package: " << qPrintable(AFileName);
        return r;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, zip_uint64_t(i), 0, &st);
        // The buffer gets its full size first, because zip_fread writes straight into it. A folder
        // entry has size 0 and gives empty bytes.
        QByteArray bytes(qsizetype(st.size), '\0');
        if (zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0)) {
            zip_fread(f, bytes.data(), st.size);
            zip_fclose(f);
        }
        r << qMakePair(QString::fromUtf8(st.name), bytes);
    }
    zip_close(z);
    return r;
}

// Two content types, one plain and one with macros, each holding ".template." once. After the
// conversion both must read ".sheet.", which is why the test counts two.
const QByteArray cTemplateTypes =
    "<?xml version=\"1.0\"?><Types>"
    "<Override PartName=\"/xl/workbook.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml\"/>"
    "<Override PartName=\"/xl/a.xml\" ContentType=\"application/vnd.ms-excel.template.macroEnabled.main+xml\"/>"
    "</Types>";

// The content types must stay first, since the test treats entry 0 as the one that changes. The
// workbook's text also contains ".template.", to show that the replacement is limited to the
// content types. The last name climbs out of its folder and would leave a file there if the
// package were unpacked to disk.
Entries TemplateEntries()
{
    return {{QStringLiteral("[Content_Types].xml"), cTemplateTypes},
            {QStringLiteral("_rels/.rels"), QByteArray("<Relationships/>")},
            {QStringLiteral("xl/"), QByteArray()},
            {QStringLiteral("xl/workbook.xml"), QByteArray("<workbook>.template. stays here</workbook>")},
            {QStringLiteral("../qv-outside-entry"), QByteArray("outside")}};
}

// Stands in for the desktop's handler of file URLs, so no spreadsheet program starts.
// QDesktopServices calls the slot by its name, which is why the class needs Q_OBJECT, a public
// slot and the moc include at the end.
class WorkbookOpener : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> Opened;
public slots:
    void open(const QUrl& AUrl) { Opened.append(AUrl); }
};

// Keeps the event loop running for up to five seconds, since the files may be opened later than
// the command returns. The condition is asked once more at the end, so one that comes true in the
// last round still counts.
bool WaitForWorkbooks(const std::function<bool()>& ACondition)
{
    QElapsedTimer t;
    t.start();
    while (!ACondition() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return ACondition();
}

class SpreadsheetFilesTest : public ::testing::Test
{
protected:
    // The job has to be open before a command runs, because the attachments go to the open job. It
    // is created with undo recording off, so the set-up leaves no step behind.
    void SetUp() override
    {
        InstallFormList();
        InitializeRoot(Data.path());
        WithoutUndo([this] {
            auto* jobs = TqvTreeObject::New<TqvFolder>(Root(), false, QStringLiteral("Folder"), QStringLiteral("Jobs"));
            House = TqvTreeObject::New<TqvItem>(jobs, false, QStringLiteral("Job"), QStringLiteral("House"));
        });
        Job()->Open(House);
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &Opener, "open");
    }
    // The URL handler is removed first, while Opener still exists. The root goes before the form
    // list, the reverse of SetUp.
    void TearDown() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        FinalizeRoot();
        FreeFormList();
    }
    // Has to be called before the command under test: the command blocks in its modal file dialog,
    // and the answer prepared here is what ends it.
    static void Choose(const QStringList& AFiles)
    {
        // The names go into the name box itself: after other tests' file
        // dialogs, selectFile could resolve the name elsewhere, and the
        // dialog's "file not found" box would wait for no one.
        whenModal([AFiles](QWidget* w) { AnswerFileDialog(qobject_cast<QFileDialog*>(w), AFiles); });
    }

    TempDataDir Data;
    // Kept apart from the storage folder, so a listing of it shows only what the test wrote and
    // anything a conversion left behind.
    TempDataDir Files;
    TqvTreeObject* House = nullptr;
    WorkbookOpener Opener;
};

} // namespace

// An upper-case template extension gives a lower-case workbook one, while a workbook keeps its
// extension as written: ".XLS" stays ".XLS". The old ".xlt" is renamed but not converted.
TEST(SpreadsheetExtensions, TemplatesTakeTheirWorkbookExtension)
{
    const struct { const char* File; const char* Ext; bool Convert; } cases[] = {
        {"a.xltx", ".xlsx", true}, {"a.XLTM", ".xlsm", true}, {"a.xlt", ".xls", false},
        {"a.xlsx", ".xlsx", false}, {"a.XLS", ".XLS", false}};
    for (const auto& c : cases) {
        // Starts with the opposite of the expected value, so a function that left the flag
        // untouched would fail in every case.
        bool convert = !c.Convert;
        EXPECT_EQ(SpreadsheetAttachmentExtension(QString::fromLatin1(c.File), &convert), QString::fromLatin1(c.Ext))
            << c.File;
        EXPECT_EQ(convert, c.Convert) << c.File;
    }
}

TEST_F(SpreadsheetFilesTest, ATemplateBecomesAWorkbookAttachmentEntryByEntryExtractingNothing)
{
    const struct { const char* Template; const char* Item; } cases[] = {
        {"Budget.xltx", "Budget.xlsx"}, {"Macro.xltm", "Macro.xlsm"}};
    for (const auto& c : cases) {
        const QString file = Files.filePath(QString::fromLatin1(c.Template));
        WriteZip(file, TemplateEntries());
        TqvTreeObject* item = AttachSpreadsheetToJob(file);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetName(), QString::fromLatin1(c.Item));
        const QString stored = AttachedFilename(item);
        ASSERT_FALSE(stored.isEmpty()) << c.Template;
        EXPECT_EQ(QFileInfo(stored).suffix(), QFileInfo(QString::fromLatin1(c.Item)).suffix());
        const Entries in = TemplateEntries();
        const Entries out = ReadZip(stored);
        ASSERT_EQ(out.size(), in.size());
        for (int i = 0; i < in.size(); ++i) {
            EXPECT_EQ(out[i].first, in[i].first);
            // Entry 0 is the content types, which the conversion rewrites. The others must match
            // byte for byte, the folder entry and the name with "../" included.
            if (i > 0) {
                EXPECT_EQ(out[i].second, in[i].second) << qPrintable(in[i].first);
            }
        }
        const QString types = QString::fromUtf8(out[0].second);
        EXPECT_FALSE(types.contains(QStringLiteral(".template."))) << qPrintable(types);
        EXPECT_EQ(types.count(QStringLiteral(".sheet.")), 2);
    }
    // The entry "../qv-outside-entry" was copied, never written as a file.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(Files.path()).absolutePath() + QStringLiteral("/qv-outside-entry")));
    // Both places where the climbing name could have landed are checked: the folder above the
    // templates and the system's temporary folder.
    EXPECT_FALSE(QFileInfo::exists(QDir::temp().filePath(QStringLiteral("qv-outside-entry"))));
    // QDir sorts by name by default, so Budget comes before Macro. Exactly these two files means
    // that the conversion left no working file beside the templates.
    EXPECT_EQ(QDir(Files.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("Budget.xltx"), QStringLiteral("Macro.xltm")}));
}

TEST_F(SpreadsheetFilesTest, AnOldTemplateIsAttachedUnchangedAndABadPackageIsReported)
{
    // The content is compared whole, since an old template only gets a new extension and its bytes
    // must not be touched.
    const QByteArray oldBytes("\xD0\xCF\x11\xE0 an old workbook template");
    TqvTreeObject* item = AttachSpreadsheetToJob(Files.writeFile(QStringLiteral("Old.xlt"), oldBytes));
    EXPECT_EQ(item->GetName(), QStringLiteral("Old.xls"));
    QFile stored(AttachedFilename(item));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), oldBytes);
    EXPECT_EQ(QFileInfo(stored.fileName()).suffix(), QStringLiteral("xls"));

    const QString bad = Files.writeFile(QStringLiteral("Bad.xltx"), "not a package");
    try {
        AttachSpreadsheetToJob(bad);
        ADD_FAILURE() << "no error";
    } catch (const EqvException& e) {
        // The message has to name the file, so that the user can tell which workbook could not be
        // attached.
        EXPECT_TRUE(e.Message().contains(bad)) << qPrintable(e.Message());
    }
    // The one item is Old.xls from above. The failed template must not leave an attachment without
    // a usable file behind.
    EXPECT_EQ(House->FindChild(QStringLiteral("Attachments"))->Items()->Count(), 1);
}

TEST_F(SpreadsheetFilesTest, TheCommandsOpenTheAttachedCopyAndTheChosenWorkbooks)
{
    const QString file = Files.filePath(QStringLiteral("Budget.xltx"));
    WriteZip(file, TemplateEntries());
    Choose({file});
    AttachExcelFileToJobCommand(nullptr);
    TqvTreeObject* attachments = House->FindChild(QStringLiteral("Attachments"));
    ASSERT_NE(attachments, nullptr);
    ASSERT_EQ(attachments->Items()->Count(), 1);
    const QString stored = AttachedFilename(attachments->Items()->GetItem(0));
    ASSERT_TRUE(WaitForWorkbooks([&] { return Opener.Opened.size() == 1; }));
    // The workbook that opens is the stored, converted copy and not the chosen template, so the
    // user's edits go into the job.
    EXPECT_EQ(Opener.Opened[0], QUrl::fromLocalFile(stored));

    const QString a = Files.writeFile(QStringLiteral("a.xlsx"), "PK");
    const QString b = Files.writeFile(QStringLiteral("b.xls"), "old");
    Choose({a, b});
    OpenExcelFileInJobCommand(nullptr);
    // Opened is never cleared, so the count runs on: one from the template and two more from this
    // choice. These two open from where they are.
    ASSERT_TRUE(WaitForWorkbooks([&] { return Opener.Opened.size() == 3; }));
    QStringList opened{Opener.Opened[1].toLocalFile(), Opener.Opened[2].toLocalFile()};
    // The order in which the two files are opened is not part of the test, so they are sorted
    // before comparing.
    opened.sort();
    EXPECT_EQ(opened, (QStringList{a, b}));
}

#include "qvSpreadsheetFilesTest.moc"
