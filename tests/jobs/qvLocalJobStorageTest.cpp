// The storage "Local" a fresh data folder gets: its folder kept relative to
// the data folder, so that a copy of the data folder started elsewhere reads
// and writes its own jobs; absolute folders (older data, folders elsewhere)
// stand as they are.
#include "JobDialogFixture.h"

#include <QDirIterator>
#include <QFile>

#include "model/qvObjectPaths.h"
#include "model/qvProperties.h"
#include "pages/qvStandardTypes.h"
#include "storage/qvRoot.h"

namespace {

// Two data folders take part: Shell's, which the root uses at the start, and Copy, which stays
// empty until a test fills it. The helpers are static and work on plain paths or on whatever root
// is open at the moment.
class LocalJobStorageTest : public ::testing::Test
{
protected:
    static void CopyFolder(const QString& AFrom, const QString& ATo)
    {
        // Only files are walked, hidden ones included, so an empty folder does not reach the copy.
        QDirIterator it(AFrom, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            const QString target = QDir(ATo).filePath(QDir(AFrom).relativeFilePath(f));
            // QFile::copy creates no folders and does not overwrite, so the parent must exist
            // first and the target folder must not hold the file yet.
            QDir().mkpath(QFileInfo(target).path());
            ASSERT_TRUE(QFile::copy(f, target)) << target.toStdString();
        }
    }
    // Every file below the folder with its bytes' hash.
    static QStringList FilesWithHashes(const QString& AFolder)
    {
        // An entry is the path relative to the folder, a space and the SHA-1 in hex, so a file
        // added, removed, renamed or changed makes two lists differ.
        QStringList r;
        QDirIterator it(AFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            QFile file(f);
            file.open(QIODevice::ReadOnly);
            r << QDir(AFolder).relativeFilePath(f) + QLatin1Char(' ') +
                     QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex());
        }
        // QDirIterator promises no order; without sorting, equal folders could give unequal lists.
        r.sort();
        return r;
    }
    // Writes AFolder into the property as given, without StoredStorageFolder, so a test can put an
    // absolute path into the record. The name is always "S"; the caller deletes the storage before
    // making the next.
    static TqvTreeObject* NewStorage(const QString& AFolder)
    {
        TqvTreeObject* storage = nullptr;
        WithoutUndo([&] {
            storage = TqvTreeObject::New<TqvFolderStorage>(StoragesFolder(), false, QString(), QStringLiteral("S"));
            storage->Properties()->SetValue(QStringLiteral("Folder"), Value(AFolder), TqvFolderProperty::StaticClass());
        });
        return storage;
    }
    // Searches the current root at each call, so no pointer is kept when a test changes roots.
    // Null if the object is missing or of another type.
    static TqvFolderStorage* Local()
    {
        return dynamic_cast<TqvFolderStorage*>(RootObject()->FindObject(QStringLiteral("\\Storages\\Local")));
    }

    TempDataDir Copy;
    ShellTestScope Shell;
};

TEST_F(LocalJobStorageTest, ACopiedDataFolderWritesItsOwnJobsAndLeavesTheOriginalAlone)
{
    EnsureLocalJobStorage();
    ASSERT_NE(Local(), nullptr);
    // The root is closed before copying, so that the copy and the hashes are taken from files no
    // open root is working on.
    FinalizeRoot();
    CopyFolder(Shell.Data.path(), Copy.path());
    const QStringList original = FilesWithHashes(Shell.Data.path());

    InitializeRoot(Copy.path());
    ASSERT_NE(Local(), nullptr);
    // The copied record must lead into Copy; an absolute folder in it would still name the
    // original.
    EXPECT_EQ(Local()->Folder(), QDir(Copy.path()).filePath(QStringLiteral("Local Jobs")));
    TqvTreeObject* jobs = JobsFolderOf(Local());
    ASSERT_NE(jobs, nullptr);
    // The job is posted and the root closed before the files are checked, as the test looks at the
    // disk and not at the tree.
    NewChangeGroup(QStringLiteral("New Job"));
    TqvTreeObject::New<TqvItem>(jobs, false, QStringLiteral("Job"), QStringLiteral("House"));
    PostChanges();
    FinalizeRoot();

    EXPECT_EQ(FilesWithHashes(Shell.Data.path()), original);
    EXPECT_TRUE(QFileInfo(QDir(Copy.path()).filePath(QStringLiteral("Local Jobs/Jobs/House/Data.xml"))).isFile());
    // Opens the fixture's own folder again, so that Shell is torn down with the root it started
    // with.
    InitializeRoot(Shell.Data.path());
}

TEST_F(LocalJobStorageTest, FoldersInsideTheDataFolderAreStoredRelativeAndOthersStand)
{
    const QString data = QDir::cleanPath(Shell.Data.path());
    // Checked in both directions. The data folder itself stays absolute, and so does its sibling
    // "<data>x/Jobs", which shares the leading text but is not inside: a bare prefix comparison
    // would wrongly shorten it.
    struct Case
    {
        QString Folder;
        QString Stored;
    } cases[] = {
        {data + QStringLiteral("/Local Jobs"), QStringLiteral("Local Jobs")},
        {data + QStringLiteral("/Shared/Company"), QStringLiteral("Shared/Company")},
        {data, data},
        {data + QStringLiteral("x/Jobs"), data + QStringLiteral("x/Jobs")},
        {QStringLiteral("/srv/takeoff"), QStringLiteral("/srv/takeoff")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Folder.toStdString());
        EXPECT_EQ(StoredStorageFolder(c.Folder), c.Stored);
        EXPECT_EQ(ResolvedStorageFolder(c.Stored), c.Folder);
    }
    // A storage whose record holds an absolute folder, as older data do,
    // keeps reading it; a relative one reads inside the data folder.
    for (const QString& folder : {data + QStringLiteral("/Old Jobs"), QStringLiteral("New Jobs")}) {
        TqvTreeObject* storage = NewStorage(folder);
        EXPECT_EQ(static_cast<TqvFolderStorage*>(storage)->Folder(), ResolvedStorageFolder(folder));
        // Removed before the next round, which uses the same name.
        WithoutUndo([storage] { storage->Delete(); });
    }
}

TEST_F(LocalJobStorageTest, TheLocalStorageComesWithATemplateTabOfTheStandardTypes)
{
    EnsureLocalJobStorage();
    TqvTreeObject* templates = Local() ? Local()->Items()->ByName(QStringLiteral("Templates")) : nullptr;
    ASSERT_NE(templates, nullptr);
    ASSERT_EQ(templates->Items()->Count(), 1);
    TqvTreeObject* tab = templates->Items()->GetItem(0);
    ASSERT_EQ(tab->Items()->Count(), 4);
    // A storage whose Templates folder holds a tab gets none.
    EXPECT_EQ(EnsureStandardTemplates(Local()), nullptr);
    // The count shows that the second call added nothing beside the existing tab.
    EXPECT_EQ(templates->Items()->Count(), 1);
}

} // namespace
