/*
 * Runs the file, folder, listing, deletion, temporary file and folder-tree routines, mostly
 * against real entries in a temporary folder that the fixture provides. A test usually builds a
 * small tree, calls one routine and then looks at both its result and what is left on disk.
 * Expected listings are written out in full, so they fix the sort order as well as the content.
 * Errors show up in three ways here, as a false or empty result, as an exception or as a dialog
 * box, and the tests pin down which one applies. The scanner is checked through the sequence of
 * its callbacks.
 */
#include "base/qvFiles.h"

#include "ScriptedDialogService.h"
#include "TempDataDir.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {
class FilesTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so no test works on an invalid
    // folder.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString& ARelative) const { return dir.filePath(ARelative); }
    // The assertion leaves this helper and not the calling test, which goes on after a failure.
    void mkdir(const QString& ARelative) const { ASSERT_TRUE(QDir().mkpath(path(ARelative))); }
    // The default content is one byte long, which is the size the scanner tests expect for files
    // made without content of their own.
    QString file(const QString& ARelative, const QByteArray& AContent = "x") const
    {
        return dir.writeFile(ARelative, AContent);
    }
    // Cuts off the temporary folder's path, which differs from run to run, so that listings can be
    // compared with fixed texts.
    static QStringList relative(const QStringList& AList, const QString& ABase)
    {
        QStringList out;
        for (const QString& s : AList)
            out.append(QDir(ABase).relativeFilePath(s));
        return out;
    }
    TempDataDir dir;
};
} // namespace

// ---- File and folder routines ----

TEST_F(FilesTest, FolderIsNotAFileAndFileIsNotAFolder)
{
    mkdir(QStringLiteral("d"));
    const QString f = file(QStringLiteral("f.txt"));
    EXPECT_FALSE(FileExists(path(QStringLiteral("d"))));
    EXPECT_TRUE(DirectoryExists(path(QStringLiteral("d"))));
    EXPECT_TRUE(IsFolder(path(QStringLiteral("d"))));
    EXPECT_TRUE(FileExists(f));
    EXPECT_FALSE(DirectoryExists(f));
    EXPECT_FALSE(FileExists(path(QStringLiteral("missing"))));
    // An empty name counts as neither file nor folder, and is not taken for the current folder.
    EXPECT_FALSE(FileExists(QString()));
    EXPECT_FALSE(DirectoryExists(QString()));
}

TEST_F(FilesTest, ForceDirectoriesCreatesEveryMissingLevel)
{
    // The closing slash is part of the test: it must not lead to a further, nameless level.
    const QString deep = path(QStringLiteral("a/b/c/"));
    EXPECT_TRUE(ForceDirectories(deep));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("a/b/c"))).isDir());
    EXPECT_TRUE(ForceDirectories(deep)); // already there
    EXPECT_TRUE(ForceDirectories(QStringLiteral("/")));

    // An empty path is the one case here that raises instead of returning false, and callers can
    // tell it by the error code.
    try {
        ForceDirectories(QString());
        FAIL() << "an empty path must raise";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode, 3);
        EXPECT_EQ(e.Message(), QStringLiteral("Unable to create directory"));
    }
}

TEST_F(FilesTest, ForceDirectoriesThroughAFileFailsWithOneErrorBox)
{
    // Has to exist before the call so that the error box is recorded in Calls instead of being
    // shown.
    ScriptedDialogService dialogs;
    file(QStringLiteral("plain"));
    EXPECT_FALSE(ForceDirectories(path(QStringLiteral("plain/sub"))));
    ASSERT_EQ(dialogs.Calls.size(), 1);
    EXPECT_EQ(dialogs.Calls.first().Type, mtError);
    EXPECT_FALSE(dialogs.Calls.first().Msg.isEmpty());
}

TEST_F(FilesTest, RenameNeverReplacesAnExistingDestination)
{
    const QString a = file(QStringLiteral("a.txt"), "A");
    const QString b = file(QStringLiteral("b.txt"), "B");
    // A plain POSIX rename would replace b.txt without a word, so the contents of both files are
    // checked as well as the result.
    EXPECT_FALSE(RenameFile(a, b));
    EXPECT_EQ(dir.readFile(QStringLiteral("b.txt")), QByteArray("B"));
    EXPECT_EQ(dir.readFile(QStringLiteral("a.txt")), QByteArray("A"));

    // Letter case alone, folders, and moves into another folder.
    EXPECT_TRUE(RenameFile(a, path(QStringLiteral("A.TXT"))));
    EXPECT_EQ(dir.readFile(QStringLiteral("A.TXT")), QByteArray("A"));
    file(QStringLiteral("Wall/Data.xml"), "W");
    // The renamed folder has content, which must move along with it, here and in the move into
    // Other below.
    EXPECT_TRUE(RenameFile(path(QStringLiteral("Wall")), path(QStringLiteral("wall"))));
    EXPECT_EQ(dir.readFile(QStringLiteral("wall/Data.xml")), QByteArray("W"));
    mkdir(QStringLiteral("Other"));
    EXPECT_TRUE(RenameFile(path(QStringLiteral("wall")), path(QStringLiteral("Other/wall"))));
    EXPECT_TRUE(FileExists(path(QStringLiteral("Other/wall/Data.xml"))));
    EXPECT_FALSE(RenameFile(path(QStringLiteral("nothing")), path(QStringLiteral("x"))));
}

TEST_F(FilesTest, DeleteFileAndRemoveDir)
{
    const QString f = file(QStringLiteral("d/f.txt"));
    EXPECT_FALSE(RemoveDir(path(QStringLiteral("d")))); // not empty
    // DeleteFile refuses folders, even though a folder is also an entry that could be removed.
    EXPECT_FALSE(DeleteFile(path(QStringLiteral("d"))));
    EXPECT_TRUE(DeleteFile(f));
    // The second call finds nothing to delete and reports that as false.
    EXPECT_FALSE(DeleteFile(f));
    EXPECT_TRUE(RemoveDir(path(QStringLiteral("d"))));
    EXPECT_FALSE(DirectoryExists(path(QStringLiteral("d"))));
}

TEST_F(FilesTest, FileSizeIsSixtyFourBitAndZeroForFoldersAndMissingFiles)
{
    const QString f = file(QStringLiteral("f.bin"), QByteArray(1234, 'z'));
    EXPECT_EQ(FileSize(f), 1234);
    mkdir(QStringLiteral("d"));
    EXPECT_EQ(FileSize(path(QStringLiteral("d"))), 0);
    EXPECT_EQ(FileSize(path(QStringLiteral("none"))), 0);
    // A sparse file past 4 GB keeps its size.
    QFile big(path(QStringLiteral("big.bin")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // Growing the file by resize sets its length without writing the data. The length is
    // 5368709120 bytes; cut to 32 bits it would read 1073741824. The LL suffix keeps the product
    // itself from overflowing an int.
    ASSERT_TRUE(big.resize(5LL * 1024 * 1024 * 1024));
    big.close();
    EXPECT_EQ(FileSize(big.fileName()), 5LL * 1024 * 1024 * 1024);
}

// ---- File stream ----

TEST_F(FilesTest, StreamCreatesReadsAndNamesItsFile)
{
    const QString name = path(QStringLiteral("data.xml"));
    {
        // Each stream lives in its own block, so it is closed before the next one opens the same
        // file and their share modes cannot collide.
        TqvFileStream out(name, fmCreate);
        EXPECT_EQ(out.FileName(), name);
        EXPECT_EQ(out.write("<root/>"), 7);
    }
    {
        TqvFileStream in(name, fmOpenRead | fmShareDenyWrite);
        EXPECT_EQ(in.readAll(), QByteArray("<root/>"));
    }
    {
        TqvFileStream again(name, fmCreate); // empties the file
    }
    EXPECT_EQ(FileSize(name), 0);
}

TEST_F(FilesTest, StreamErrorsNameTheFileAndTheReason)
{
    const QString missing = path(QStringLiteral("missing.xml"));
    try {
        TqvFileStream s(missing, fmOpenRead);
        FAIL() << "opening a missing file must raise";
    } catch (const EFOpenError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Cannot open file \"") + missing + QStringLiteral("\". ")))
            << e.what();
        // Compares lengths to show that some reason follows the file name, without tying the test
        // to the wording of the system's message.
        EXPECT_GT(e.Message().size(), QStringLiteral("Cannot open file \"\". ").size() + missing.size());
    }
    // The parent folder is missing, so creation fails, with a different exception type than a
    // failed opening.
    EXPECT_THROW(TqvFileStream(path(QStringLiteral("no/such/folder.xml")), fmCreate), EFCreateError);
}

TEST_F(FilesTest, ShareModesAreHonouredBetweenOpeners)
{
    const QString name = file(QStringLiteral("shared.xml"));
    struct Case
    {
        uint32_t First;
        uint32_t Second;
        bool SecondOpens;
    } cases[] = {
        {fmOpenRead | fmShareDenyWrite, fmOpenRead | fmShareDenyWrite, true},
        {fmOpenRead | fmShareDenyWrite, fmOpenReadWrite | fmShareExclusive, false},
        {fmOpenReadWrite | fmShareExclusive, fmOpenRead | fmShareDenyWrite, false},
        {fmOpenRead | fmShareCompat, fmOpenRead | fmShareDenyWrite, false},
        {fmOpenRead | fmShareDenyNone, fmOpenReadWrite | fmShareExclusive, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("modes %1 then %2").arg(c.First, 0, 16).arg(c.Second, 0, 16).toStdString());
        // Stays open until the end of the loop round, so the second opening meets its share mode,
        // and the next case starts with the file free again.
        TqvFileStream first(name, c.First);
        // FileOpen reports a refusal through the handle it returns, unlike the stream class, which
        // raises.
        const THandle second = FileOpen(name, c.Second);
        EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.SecondOpens);
        // Also reached when the opening was refused, so FileClose has to accept
        // INVALID_HANDLE_VALUE.
        FileClose(second);
    }
    // Invalid access and share parts fail.
    for (uint32_t bad : {0x0003u, 0x0050u, 0x0100u})
        EXPECT_EQ(FileOpen(name, bad), INVALID_HANDLE_VALUE) << bad;
    EXPECT_EQ(FileCreate(name, 0x0050u), INVALID_HANDLE_VALUE);
}

// ---- Listings ----

TEST_F(FilesTest, MasksFollowTheWindowsRules)
{
    // "*.*" also takes names without a dot, letter case is ignored, "?" stands for one character,
    // and brackets are plain characters, so "[1].pdf" matches itself but not "1.pdf". For "abcabd"
    // and "*abd" the matcher must go back: "ab" fits at the start, "c" does not, and the star has
    // to take in "abc" before the rest fits.
    struct Case
    {
        const char* Name;
        const char* Mask;
        bool Match;
    } cases[] = {
        {"README", "*.*", true},      {"plan.PDF", "*.pdf", true},     {"plan.pdf.bak", "*.pdf", false},
        {"a1.tif", "a?.tif", true},   {"a12.tif", "a?.tif", false},    {"[1].pdf", "[1].pdf", true},
        {"1.pdf", "[1].pdf", false},  {"Data.xml", "data.XML", true},  {"x", "*", true},
        {"abcabd", "*abd", true},     {"", "*.pdf", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesMask(QString::fromUtf8(c.Name), QString::fromUtf8(c.Mask)), c.Match) << c.Name << " " << c.Mask;
}

TEST_F(FilesTest, NameListingWithMaskFoldersAndFiles)
{
    file(QStringLiteral("top/b.pdf"));
    file(QStringLiteral("top/A.PDF"));
    file(QStringLiteral("top/.hidden.pdf"));
    file(QStringLiteral("top/notes.txt"));
    mkdir(QStringLiteral("top/sub.pdf"));
    mkdir(QStringLiteral("top/Pages"));
    const QString top = path(QStringLiteral("top"));

    // The first flag asks for folders and the last one for files. Each name is followed by the
    // separator, the last one too, and hidden files are listed.
    EXPECT_EQ(GetFileList(top, QStringLiteral("*.pdf"), false, QStringLiteral("|"), true),
              QStringLiteral(".hidden.pdf|A.PDF|b.pdf|"));
    // With folders asked for, "." and ".." are listed as well, since "*.*" matches them.
    EXPECT_EQ(GetFileList(top, QStringLiteral("*.*"), true, QStringLiteral(";"), false),
              QStringLiteral(".;..;Pages;sub.pdf;"));
    // The mask applies to folders too: sub.pdf is listed among the files in name order, while
    // Pages, "." and ".." drop out.
    EXPECT_EQ(GetFileList(top, QStringLiteral("*.pdf"), true, QStringLiteral(","), true),
              QStringLiteral(".hidden.pdf,A.PDF,b.pdf,sub.pdf,"));
    // A missing folder gives an empty text, not an error.
    EXPECT_EQ(GetFileList(path(QStringLiteral("none")), QStringLiteral("*.*"), true, QStringLiteral(","), true),
              QString());
}

TEST_F(FilesTest, ExtensionListingLeavesOutTheJobsExcludedFolders)
{
    const QString job = path(QStringLiteral("Job"));
    file(QStringLiteral("Job/plan.pdf"));
    file(QStringLiteral("Job/readme.txt"));
    file(QStringLiteral("Job/Pages/b.TIF"));
    file(QStringLiteral("Job/Pages/Deep/c.tiff"));
    file(QStringLiteral("Job/attachments/att.pdf"));
    file(QStringLiteral("Job/Estimating/est.pdf"));
    file(QStringLiteral("Job/Pages/RECYCLE/old.pdf"));
    mkdir(QStringLiteral("Job/folder.pdf"));

    // Extensions may come with or without the dot and in any letter case, and they match b.TIF and
    // c.tiff alike.
    const QStringList exts = {QStringLiteral(".pdf"), QStringLiteral("tif"), QStringLiteral(".TIFF")};
    QStringList list;
    // Six files have a wanted extension. Those in attachments, Estimating and the nested RECYCLE
    // folder drop out, which leaves three. The folder named folder.pdf is not counted, as it is no
    // file.
    EXPECT_EQ(GetFileList(job, exts, list, true, ExcludeFoldersList(job + QLatin1Char('/'))), 3);
    EXPECT_EQ(relative(list, job),
              (QStringList{QStringLiteral("Pages/b.TIF"), QStringLiteral("Pages/Deep/c.tiff"), QStringLiteral("plan.pdf")}));

    // Without exclusions every folder is searched; without recursion only the top.
    list.clear();
    EXPECT_EQ(GetFileList(job, exts, list, true, QStringList()), 6);
    list = {QStringLiteral("kept")};
    // The list is added to and not cleared, and the result counts just the files added: one,
    // although the list then holds two items.
    EXPECT_EQ(GetFileList(job, exts, list, false, ExcludeFoldersList(job)), 1);
    EXPECT_EQ(list, (QStringList{QStringLiteral("kept"), job + QStringLiteral("/plan.pdf")}));
}

TEST_F(FilesTest, MaskListingExcludesOneFolderAndRecycleFolders)
{
    const QString top = path(QStringLiteral("t"));
    file(QStringLiteral("t/a.pdf"));
    file(QStringLiteral("t/.h.pdf"));
    file(QStringLiteral("t/x/b.pdf"));
    file(QStringLiteral("t/skip/c.pdf"));
    file(QStringLiteral("t/x/Recycle/d.pdf"));
    file(QStringLiteral("t/x/e.txt"));

    // Without exclusions the recursive search finds five files. The last case names the folder as
    // SKIP to show that letter case does not matter there; it loses skip/c.pdf and
    // x/Recycle/d.pdf, so three remain.
    struct Case
    {
        bool Recurse;
        QString Exclude;
        bool IgnoreRecycle;
        QStringList Expected;
    } cases[] = {
        {false, QString(), false, {QStringLiteral(".h.pdf"), QStringLiteral("a.pdf")}},
        {true, QString(), false,
         {QStringLiteral(".h.pdf"), QStringLiteral("a.pdf"), QStringLiteral("skip/c.pdf"), QStringLiteral("x/b.pdf"),
          QStringLiteral("x/Recycle/d.pdf")}},
        {true, top + QStringLiteral("/SKIP"), true,
         {QStringLiteral(".h.pdf"), QStringLiteral("a.pdf"), QStringLiteral("x/b.pdf")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Exclude.toStdString());
        QStringList list;
        EXPECT_EQ(GetFileList(top, QStringLiteral("*.pdf"), list, c.Recurse, c.Exclude, c.IgnoreRecycle),
                  c.Expected.size());
        EXPECT_EQ(relative(list, top), c.Expected);
    }
}

TEST_F(FilesTest, FolderListingsAndSubItemChecks)
{
    const QString top = path(QStringLiteral("f"));
    mkdir(QStringLiteral("f/Zeta"));
    mkdir(QStringLiteral("f/alpha"));
    mkdir(QStringLiteral("f/.hidden"));
    file(QStringLiteral("f/file.pdf"));
    // Sorted without regard to case: by character code "Zeta" would come before "alpha". The
    // hidden folder and the file are left out.
    EXPECT_EQ(GetFolderList(top, QStringLiteral("\n")), QStringLiteral("alpha\nZeta\n"));
    EXPECT_EQ(GetFoldersAsArrayW(top), (QStringList{QStringLiteral("alpha"), QStringLiteral("Zeta")}));
    EXPECT_TRUE(GetFolderHasFolders(top));
    EXPECT_FALSE(GetFolderHasFolders(path(QStringLiteral("f/alpha"))));

    file(QStringLiteral("g/plan.Pdf"));
    file(QStringLiteral("g/notes.txt"));
    const QString g = path(QStringLiteral("g"));
    EXPECT_TRUE(GetFolderHasSubItems(g, {QStringLiteral("PDF")}));
    EXPECT_FALSE(GetFolderHasSubItems(g, {QStringLiteral("DWG")}));
    mkdir(QStringLiteral("g/sub"));
    // A sub-folder counts as a sub-item by itself, so the answer turns true although no DWG file
    // exists.
    EXPECT_TRUE(GetFolderHasSubItems(g, {QStringLiteral("DWG")}));
    EXPECT_FALSE(GetFolderHasSubItems(path(QStringLiteral("none")), {QStringLiteral("PDF")}));
}

// ---- Deletion ----

TEST_F(FilesTest, DelTreeDeletesEverythingButNeverFollowsLinks)
{
    file(QStringLiteral("keep/precious.txt"));
    file(QStringLiteral("tree/a/b/c.txt"));
    file(QStringLiteral("tree/.hidden"));
    file(QStringLiteral("tree/top.txt"));
    // A link to a folder inside the tree: deleting must remove the link itself and not descend
    // into keep.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("keep")), path(QStringLiteral("tree/a/link"))));

    DelTree(path(QStringLiteral("tree")));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("tree"))));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("keep/precious.txt"))));

    // A link named as the tree goes; its target stays.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("keep")), path(QStringLiteral("alias"))));
    EXPECT_TRUE(DelTreeW(path(QStringLiteral("alias"))));
    DelTree(path(QStringLiteral("alias/")));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("keep/precious.txt"))));
}

TEST_F(FilesTest, DelTreeOfAnEmptyNameLeavesTheCurrentFolderAlone)
{
    // The test makes a folder with a file in it current, so that an empty name taken for the
    // current folder would show up as a lost file.
    file(QStringLiteral("cwd/stay.txt"));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(path(QStringLiteral("cwd"))));
    DelTree(QString());
    EXPECT_FALSE(DelTreeW(QString()));
    EXPECT_FALSE(ShellDelTreeW(QString()));
    // The current folder belongs to the whole process, so it is put back for the tests that
    // follow.
    QDir::setCurrent(before);
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("cwd/stay.txt"))));
}

TEST_F(FilesTest, ShellDelTreeDeletesAWholeTree)
{
    file(QStringLiteral("s/a/b.txt"));
    file(QStringLiteral("s/.c"));
    EXPECT_TRUE(ShellDelTreeW(path(QStringLiteral("s"))));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("s"))));
    // The tree is gone by now, and deleting a missing one reports false.
    EXPECT_FALSE(ShellDelTreeW(path(QStringLiteral("s"))));
}

namespace {
// Makes one file impossible to delete: its folder read-only and, for the
// super-user whom permissions do not stop, the file immutable.
class UndeletableFile
{
public:
    explicit UndeletableFile(const QString& AFile) : FFile(AFile), FFolder(QFileInfo(AFile).path())
    {
        // On POSIX systems, deleting a file takes write permission on its folder, not on the file.
        // The execute permission stays so that the file inside can still be reached and opened.
        QFile::setPermissions(FFolder, QFile::ReadOwner | QFile::ExeOwner);
        if (geteuid() == 0)
            FImmutable = SetImmutable(true);
        // For an ordinary user the folder's permissions are taken as enough. For the super-user
        // the lock holds only if the immutable flag could be set.
        FOk = geteuid() != 0 || FImmutable;
    }
    // Undoes both locks, so that the tree can be deleted again once this object is gone. The flag
    // is cleared only if this object set it.
    ~UndeletableFile()
    {
        if (FImmutable)
            SetImmutable(false);
        QFile::setPermissions(FFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    bool ok() const { return FOk; }

private:
    bool SetImmutable(bool AOn)
    {
        // The flags are read and set through an open descriptor, for which read access is enough.
        const int fd = ::open(QFile::encodeName(FFile).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        // Setting replaces the whole set of flags, so the present ones are read first and just one
        // bit is changed. A file system that does not support these flags fails here, and the
        // caller gets false.
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = AOn ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }
    QString FFile, FFolder;
    bool FImmutable = false;
    bool FOk = false;
};
} // namespace

TEST_F(FilesTest, DelTreeWStopsAtTheFirstEntryItCannotDelete)
{
    file(QStringLiteral("t/a/locked.txt"));
    file(QStringLiteral("t/b/later.txt"));
    file(QStringLiteral("t/z.txt"));
    {
        // The inner block bounds the lock's life: its destructor frees the file before the last
        // DelTreeW, and also when the test is skipped.
        UndeletableFile lock(path(QStringLiteral("t/a/locked.txt")));
        if (!lock.ok())
            GTEST_SKIP() << "the file system cannot make a file undeletable here";
        // Folder a comes first, so stopping at its locked file must leave b and z.txt untouched.
        // The checks rely on that order of deletion.
        EXPECT_FALSE(DelTreeW(path(QStringLiteral("t"))));
        EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("t/a/locked.txt"))));
        EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("t/b/later.txt"))));
        EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("t/z.txt"))));

        // DelTree goes on past the failure and deletes what it can.
        DelTree(path(QStringLiteral("t")));
        EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("t/a/locked.txt"))));
        EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("t/b"))));
        EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("t/z.txt"))));
    }
    // With the lock gone the same call succeeds and clears what the two earlier attempts left.
    EXPECT_TRUE(DelTreeW(path(QStringLiteral("t"))));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("t"))));
}

// ---- Temporary files and plan-file extensions ----

TEST_F(FilesTest, TempFilesAreCreatedAndNeverHandedOutTwice)
{
    QSet<QString> names;
    for (int i = 0; i < 200; ++i) {
        // Alternates between the extension with and without its dot; both must give a name ending
        // in ".pdf".
        const QString name = GetTempFile(i % 2 ? QStringLiteral(".pdf") : QStringLiteral("pdf"));
        ASSERT_FALSE(name.isEmpty());
        EXPECT_TRUE(FileExists(name)); // the name is taken the moment it is given
        EXPECT_TRUE(QFileInfo(name).fileName().startsWith(QStringLiteral("TMP")));
        EXPECT_TRUE(name.endsWith(QStringLiteral(".pdf"))) << name.toStdString();
        EXPECT_EQ(QFileInfo(name).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
        names.insert(name);
    }
    // The set drops duplicates, so 200 entries mean that no name was given out twice.
    EXPECT_EQ(names.size(), 200);
    const QString bare = GetTempFile(QString());
    EXPECT_TRUE(QFileInfo(bare).suffix().isEmpty());
    names.insert(bare);
    // These files lie in the system's temporary folder and not in the fixture's, so the test
    // removes them itself.
    for (const QString& n : names)
        QFile::remove(n);
}

TEST(FilesPlanExtensions, HasValidExtTable)
{
    // The extension table is shared by the whole process, so it is saved here and put back at the
    // end.
    const QStringList saved = ValidExtentions();
    // Given with or without the dot, in any case, once each.
    SetValidExtentions({QStringLiteral("pdf"), QStringLiteral(".TIFF"), QStringLiteral("dwf"), QStringLiteral(".pdf")});
    // Entries are stored in lower case with a dot, in the order first given; the second pdf is
    // dropped.
    EXPECT_EQ(ValidExtentions(), (QStringList{QStringLiteral(".pdf"), QStringLiteral(".tiff"), QStringLiteral(".dwf")}));
    // Only the last extension of the last path part counts: "plan.pdf.txt" and "dir.pdf/plan"
    // fail. A bare "pdf" has no dot and fails, while ".Dwf" passes although nothing stands before
    // its dot.
    struct Case
    {
        const char* Name;
        bool Valid;
    } cases[] = {
        {"PLAN.PDF", true}, {"/jobs/x/plan.pdf", true}, {"plan.png", false}, {"plan", false},
        {"plan.pdf.txt", false}, {"a.tiff", true}, {"pdf", false}, {"dir.pdf/plan", false}, {".Dwf", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HasValidExt(QString::fromUtf8(c.Name)), c.Valid) << c.Name;
    SetValidExtentions(saved);
}

// ---- Folder-tree scanner ----

namespace {
// Records the scanner's events as "event path [size]" lines, paths relative
// to the scanned folder.
struct ScanLog
{
    // The callbacks keep a pointer to this object, so it must not be copied or moved, and must
    // still exist whenever the scanner runs.
    explicit ScanLog(TTreeScanner& AScanner, const QString& ABase) : Base(ABase)
    {
        // Cuts by length, so ABase has to be the scanned folder with its closing slash. The top
        // folder itself then becomes an empty text and is logged as "dir ".
        auto rel = [this](TTreeScanner* S) { return S->FileFound().mid(Base.size()); };
        AScanner.OnDirectoryFound = [this, rel](TTreeScanner* S) { Lines.append(QStringLiteral("dir ") + rel(S)); };
        AScanner.OnFileFound = [this, rel](TTreeScanner* S) {
            Lines.append(QStringLiteral("file %1 %2").arg(rel(S)).arg(S->FileSize()));
        };
        AScanner.OnDirectoryDone = [this, rel](TTreeScanner* S) { Lines.append(QStringLiteral("done")); };
        AScanner.OnSearchDone = [this](TTreeScanner* S) {
            Lines.append(QStringLiteral("end"));
            InProgressAtEnd = S->SearchInProgress();
        };
    }
    QString Base;
    QStringList Lines;
    // Starts as true, so a false value afterwards proves that OnSearchDone ran and that the search
    // already counted as over by then.
    bool InProgressAtEnd = true;
};
} // namespace

TEST_F(FilesTest, ScannerReportsFilesBeforeScanningSubFoldersAndEachFileOnce)
{
    file(QStringLiteral("scan/b.pdf"), "12");
    file(QStringLiteral("scan/A.tif"), "1");
    file(QStringLiteral("scan/note.txt"));
    file(QStringLiteral("scan/.hidden.pdf"));
    file(QStringLiteral("scan/Sub/c.pdf"), "123");
    mkdir(QStringLiteral("scan/.HiddenDir"));
    mkdir(QStringLiteral("scan/Sub/Inner"));

    TTreeScanner scanner;
    scanner.SetInitialDirectory(path(QStringLiteral("scan")));
    // b.pdf fits both "*.pdf" and "b.*", yet must be reported once.
    scanner.SetFileMaskCommaText(QStringLiteral("*.tif,*.pdf,b.*"));
    ScanLog log(scanner, path(QStringLiteral("scan/")));
    scanner.ScanTree();
    // Files of a folder come first, then its sub-folders, each scanned to its end before its own
    // "done". The three "done" lines therefore belong to Inner, Sub and the top folder in that
    // order. Hidden entries are left out by default.
    EXPECT_EQ(log.Lines, (QStringList{QStringLiteral("dir "), QStringLiteral("file A.tif 1"),
                                      QStringLiteral("file b.pdf 2"), QStringLiteral("dir Sub/"),
                                      QStringLiteral("file Sub/c.pdf 3"), QStringLiteral("dir Sub/Inner/"),
                                      QStringLiteral("done"), QStringLiteral("done"), QStringLiteral("done"),
                                      QStringLiteral("end")}));
    EXPECT_FALSE(log.InProgressAtEnd);

    // Not recursive, hidden entries wanted: sub-folders are only reported.
    scanner.SetRecursive(false);
    scanner.SetFindHiddenFiles(true);
    scanner.SetFindHiddenFolders(true);
    scanner.SetFileMask(QStringLiteral("*.pdf"));
    log.Lines.clear();
    scanner.ScanTree();
    // Sub-folders follow the files and get no "done", since they are not entered; the single one
    // belongs to the top folder.
    EXPECT_EQ(log.Lines, (QStringList{QStringLiteral("dir "), QStringLiteral("file .hidden.pdf 1"),
                                      QStringLiteral("file b.pdf 2"), QStringLiteral("dir .HiddenDir/"),
                                      QStringLiteral("dir Sub/"), QStringLiteral("done"), QStringLiteral("end")}));
}

TEST_F(FilesTest, ScannerStopsAtTheNextFolderWhenContinueIsCleared)
{
    file(QStringLiteral("s/a/1.txt"));
    file(QStringLiteral("s/b/2.txt"));
    file(QStringLiteral("s/c/3.txt"));
    TTreeScanner scanner;
    scanner.SetInitialDirectory(path(QStringLiteral("s/")));
    QStringList files;
    // Clearing Continue from inside a callback stops the search: b and c are not searched, but
    // OnSearchDone still runs.
    scanner.OnFileFound = [&](TTreeScanner* S) {
        files.append(QFileInfo(S->FileFound()).fileName());
        S->Continue = false;
    };
    bool searchDone = false;
    scanner.OnSearchDone = [&](TTreeScanner*) { searchDone = true; };
    scanner.ScanTree();
    EXPECT_EQ(files, QStringList{QStringLiteral("1.txt")});
    EXPECT_TRUE(searchDone);
}

TEST_F(FilesTest, ScannerMaskSettersAreIgnoredDuringASearch)
{
    mkdir(QStringLiteral("m"));
    TTreeScanner scanner;
    EXPECT_EQ(scanner.FileMask(), QStringLiteral("*.*"));
    scanner.SetFileMaskCommaText(QStringLiteral("*.pdf, \"my plans*.tif\",*.PDF"));
    // The blank after the comma is skipped, quotes keep the one inside the name, and "*.PDF" is
    // dropped as a repeat of "*.pdf" in other letters.
    EXPECT_EQ(scanner.FileMaskList(), (QStringList{QStringLiteral("*.pdf"), QStringLiteral("my plans*.tif")}));
    EXPECT_EQ(scanner.FileMaskCommaText(), QStringLiteral("*.pdf,\"my plans*.tif\""));
    // With several masks set, FileMask gives the first.
    EXPECT_EQ(scanner.FileMask(), QStringLiteral("*.pdf"));

    scanner.SetInitialDirectory(path(QStringLiteral("m")));
    // The folder is empty, but the scanner reports the starting folder too, so the setters are
    // called while a search is running.
    scanner.OnDirectoryFound = [](TTreeScanner* S) {
        EXPECT_TRUE(S->SearchInProgress());
        S->SetFileMask(QStringLiteral("*.dwg"));
        S->SetFileMaskCommaText(QStringLiteral("*.dxf"));
    };
    scanner.ScanTree();
    EXPECT_EQ(scanner.FileMaskCommaText(), QStringLiteral("*.pdf,\"my plans*.tif\""));
    // Once the search is over the setter works again, and it replaces the whole list, not just its
    // first mask.
    scanner.SetFileMask(QStringLiteral("*.dwg"));
    EXPECT_EQ(scanner.FileMaskList(), QStringList{QStringLiteral("*.dwg")});
}
