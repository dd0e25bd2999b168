/*
 * Reads a folder once through getdents64 and answers later questions from the kept names and type
 * bytes. The public constructor delegates to the descriptor one, which opens the folder and lets
 * Read fill FEntries. IsFolder, IsFile and KindOf then go back to the disk only where the type
 * byte cannot settle the answer.
 */
#include "storage/qvFolderListing.h"

#include <QFile>

#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The entry's target: links followed; false when it cannot be reached.
bool StatFollowed(const QString& APath, struct stat& AStat)
{
    return ::stat(QFile::encodeName(APath).constData(), &AStat) == 0;
}
} // namespace

TqvFolderListing::TqvFolderListing(const QString& AFolder)
    : TqvFolderListing(AFolder, AT_FDCWD, QFile::encodeName(AFolder).constData(), nullptr)
{
}

TqvFolderListing::TqvFolderListing(const QString& AFolder, int ABase, const char* AName, int* AKeep)
    : FFolder(AFolder)
{
    const int fd = ::openat(ABase, AName, O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC);
    // Stored before the failure test, so the caller gets -1 too and can test it before closing.
    if (AKeep)
        *AKeep = fd;
    if (fd < 0)
        return;
    FOpened = true;
    Read(fd);
    if (!AKeep)
        ::close(fd);
}

void TqvFolderListing::Read(int AFd)
{
    // The directory read straight into a buffer on the stack: opendir would
    // add a stat and an allocation for every folder.
    alignas(dirent64) char buffer[16 * 1024];
    for (;;) {
        const ssize_t size = ::getdents64(AFd, buffer, sizeof buffer);
        if (size <= 0)
            break;
        for (ssize_t at = 0; at < size;) {
            const auto* e = reinterpret_cast<const dirent64*>(buffer + at);
            // Records vary in length, so d_reclen leads to the next one; stepping before the "."
            // and ".." test keeps the continue from looping on the same record.
            at += e->d_reclen;
            const char* n = e->d_name;
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
                continue;
            // The usual record name shares one text instead of a copy per
            // folder.
            static const QString record = QStringLiteral("Data.xml");
            FEntries.push_back({std::strcmp(n, "Data.xml") == 0 ? record : QFile::decodeName(n), e->d_type});
        }
    }
}

TqvFolderListing::EncodedName::EncodedName(QStringView AName)
{
    const qsizetype n = AName.size();
    // Strictly less leaves room for the final zero: 127 characters fit in FShort, 128 go to FHeap.
    // FHeap stays null on the short path, which is how Data() chooses.
    if (n < qsizetype(sizeof FShort)) {
        const char16_t* c = AName.utf16();
        qsizetype i = 0;
        for (; i < n && c[i] < 0x80; ++i)
            FShort[i] = char(c[i]);
        if (i == n) {
            FShort[n] = 0;
            return;
        }
    }
    FHeap = QFile::encodeName(AName.toString());
}

QString TqvFolderListing::PathOf(const Entry& AEntry) const
{
    return FFolder.endsWith(QLatin1Char('/')) ? FFolder + AEntry.Name : FFolder + QLatin1Char('/') + AEntry.Name;
}

bool TqvFolderListing::IsFolder(const Entry& AEntry) const
{
    if (AEntry.Type == DT_DIR)
        return true;
    // Only a link or an unreported type costs a stat; a dangling link fails it and is no folder.
    if (AEntry.Type != DT_LNK && AEntry.Type != DT_UNKNOWN)
        return false;
    struct stat st;
    return StatFollowed(PathOf(AEntry), st) && S_ISDIR(st.st_mode);
}

bool TqvFolderListing::IsFile(const Entry& AEntry) const
{
    if (AEntry.Type == DT_REG)
        return true;
    if (AEntry.Type != DT_LNK && AEntry.Type != DT_UNKNOWN)
        return false;
    struct stat st;
    return StatFollowed(PathOf(AEntry), st) && S_ISREG(st.st_mode);
}

TqvFileKind TqvFolderListing::KindOf(const Entry& AEntry) const
{
    switch (AEntry.Type) {
    case DT_REG:
        return fkRegular;
    case DT_DIR:
        return fkDirectory;
    case DT_UNKNOWN:
        return FileKindOf(PathOf(AEntry));
    // Links land here even when they lead to a regular file, so IsFile and KindOf can differ for
    // one entry; DataFileInListing passes that difference on.
    default:
        return fkSpecial;
    }
}

const TqvFolderListing::Entry* TqvFolderListing::Find(const QString& AName) const
{
    for (const Entry& e : FEntries)
        if (e.Name == AName)
            return &e;
    return nullptr;
}
