/*
 * Wraps POSIX calls and Qt's directory reading into file, folder and stream routines, and builds
 * listings, tree deletion and a tree scanner on them. Listings that return names go through one
 * sorted reader, so their order does not depend on the file system. Recursive listings, deletions
 * and the scanner tell real folders from links to folders and descend only into the real ones.
 * Opening and creating report failure through the returned handle and errno, which the stream
 * class turns into exceptions. The plan-file extensions are program-wide state, replaced as a
 * whole.
 */
#include "base/qvFiles.h"

#include "base/qvBaseServices.h"
#include "base/qvCommaText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QByteArray Native(const QString& APath) { return QFile::encodeName(APath); }

QString Join(const QString& AFolder, const QString& AName)
{
    // An empty folder gives the bare name, and "/" with "a" gives "/a", not "//a".
    if (AFolder.isEmpty() || AFolder.endsWith(QLatin1Char('/')))
        return AFolder + AName;
    return AFolder + QLatin1Char('/') + AName;
}

QString WithoutTrailingDelimiter(const QString& APath)
{
    QString p = APath;
    // The size test keeps the root: "/a//" becomes "/a", but "/" stays "/".
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

// Entries of a folder, sorted by name ignoring case (ties by exact name), so
// every listing has a stable order whatever the file system returns.
QFileInfoList Entries(const QString& AFolder, QDir::Filters AFilters)
{
    // QDir takes an empty path for the current folder, which would then be listed, or deleted, by
    // mistake.
    if (AFolder.isEmpty())
        return {};
    QDir dir(AFolder);
    QFileInfoList list = dir.entryInfoList(AFilters, QDir::NoSort);
    std::sort(list.begin(), list.end(), [](const QFileInfo& A, const QFileInfo& B) {
        const int c = A.fileName().compare(B.fileName(), Qt::CaseInsensitive);
        return c != 0 ? c < 0 : A.fileName() < B.fileName();
    });
    return list;
}

// System is needed for links whose target is gone: left out of the listing, they would stay behind
// in a deletion and keep the folder from being removed. "." and ".." are included unless the
// caller adds NoDotAndDotDot.
constexpr QDir::Filters kEverything = QDir::AllEntries | QDir::Hidden | QDir::System;

// A link to a folder counts as a file for deletion and is never entered.
bool IsRealDir(const QFileInfo& AInfo) { return AInfo.isDir() && !AInfo.isSymLink(); }

QString FileExt(const QString& AName)
{
    // The dot stays in the result: "a.tar.gz" gives ".gz", ".profile" gives ".profile" and
    // "README" gives an empty text.
    const qsizetype dot = AName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : AName.mid(dot);
}

// Windows-style wildcard match, case ignored: "*" any run, "?" one character.
bool Glob(const QString& AName, const QString& AMask)
{
    // starM is the position of the last "*" seen and starN the place in the name where its run
    // currently ends. For "aab" against "*ab" the run starts empty, "a" matches, then "a" fails
    // against "b"; the run grows to one character and "ab" matches to the end.
    qsizetype n = 0, m = 0, starM = -1, starN = 0;
    while (n < AName.size()) {
        // The star is tested before the literal comparison, because a "*" in the name itself would
        // otherwise use up the mask's star as an ordinary character.
        if (m < AMask.size() && AMask.at(m) == QLatin1Char('*')) {
            starM = m++;
            starN = n;
        } else if (m < AMask.size()
                   && (AMask.at(m) == QLatin1Char('?') || AMask.at(m).toCaseFolded() == AName.at(n).toCaseFolded())) {
            ++m;
            ++n;
        } else if (starM >= 0) {
            // Go back to just after the star and let it swallow one more character.
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left over match an empty run, so "a" matches "a*"; anything else left in the mask is a
    // mismatch.
    while (m < AMask.size() && AMask.at(m) == QLatin1Char('*'))
        ++m;
    return m == AMask.size();
}

int ShareLock(uint32_t AShare)
{
    // Deny-write openers share a lock and can coexist; deny-none takes no lock and so is never
    // refused. fmShareCompat is 0, so a mode without a share part, such as plain fmOpenRead, asks
    // for the exclusive lock.
    switch (AShare) {
    case fmShareCompat:
    case fmShareExclusive:
    case fmShareDenyRead:
        return LOCK_EX;
    case fmShareDenyWrite:
        return LOCK_SH;
    default:
        return 0;
    }
}

// Opens with the given flags and takes the advisory lock that stands for the
// share mode; the descriptor is closed again when the lock is refused.
THandle OpenShared(const QString& AFileName, int AFlags, uint32_t AShare)
{
    // O_CLOEXEC keeps programs started later from inheriting the descriptor and, with it, the
    // lock. The permission bits matter only when the file is created, and the process's umask
    // reduces them.
    const int fd = ::open(Native(AFileName).constData(), AFlags | O_CLOEXEC, 0666);
    if (fd < 0)
        return INVALID_HANDLE_VALUE;
    if (const int lock = ShareLock(AShare)) {
        // LOCK_NB makes a conflict fail at once instead of waiting. The lock belongs to this one
        // open, so a second open in the same program can conflict as well.
        if (::flock(fd, lock | LOCK_NB) != 0) {
            // close may change errno, which callers read to explain the failure.
            const int err = errno;
            ::close(fd);
            errno = err;
            return INVALID_HANDLE_VALUE;
        }
    }
    return fd;
}
} // namespace

// ---- File and folder routines ----

bool CreateDir(const QString& ADir)
{
    if (::mkdir(Native(ADir).constData(), 0777) == 0)
        return true;
    DialogService()->MessageDlg(qt_error_string(errno), mtError, mbOK);
    return false;
}

bool DirectoryExists(const QString& ADir) { return !ADir.isEmpty() && QFileInfo(ADir).isDir(); }

bool FileExists(const QString& AFileName)
{
    if (AFileName.isEmpty())
        return false;
    const QFileInfo info(AFileName);
    return info.exists() && !info.isDir();
}

bool RemoveDir(const QString& ADir) { return !ADir.isEmpty() && ::rmdir(Native(ADir).constData()) == 0; }

bool RenameFile(const QString& AOldName, const QString& ANewName)
{
    if (AOldName.isEmpty() || ANewName.isEmpty())
        return false;
    const QByteArray from = Native(AOldName), to = Native(ANewName);
    // The check for an existing destination and the rename are one step in the kernel, so nothing
    // can appear at the new name in between.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // Both tests below are needed: exists() is false for a link whose target is gone, yet rename
    // would replace that link.
    if (errno == EINVAL || errno == ENOSYS) {
        // The file system cannot refuse an existing destination by itself.
        if (QFileInfo::exists(ANewName) || QFileInfo(ANewName).isSymLink())
            return false;
        return ::rename(from.constData(), to.constData()) == 0;
    }
    if (errno == EEXIST && AOldName.compare(ANewName, Qt::CaseInsensitive) == 0) {
        // A case-insensitive file system sees the new spelling as the file
        // itself: renaming it to a new letter case is allowed.
        struct stat a, b;
        // Only the same device and inode prove that both spellings are one file. Where "Plan.pdf"
        // and "plan.pdf" are separate files, the rename is refused.
        if (::lstat(from.constData(), &a) == 0 && ::lstat(to.constData(), &b) == 0 && a.st_dev == b.st_dev
            && a.st_ino == b.st_ino)
            return ::rename(from.constData(), to.constData()) == 0;
        return false;
    }
    // The destination is on another file system, where a rename cannot reach; a folder is not
    // copied and the call fails.
    if (errno == EXDEV && QFileInfo(AOldName).isFile())
        return QFile::rename(AOldName, ANewName); // copies, then removes the original
    return false;
}

bool DeleteFile(const QString& AFileName)
{
    return !AFileName.isEmpty() && ::unlink(Native(AFileName).constData()) == 0;
}

bool ForceDirectories(const QString& ADir)
{
    if (ADir.isEmpty())
        throw EInOutError(QStringLiteral("Unable to create directory"), 3);
    // With a trailing "/" the path() call below would return the folder itself instead of its
    // parent.
    const QString dir = WithoutTrailingDelimiter(ADir);
    if (DirectoryExists(dir))
        return true;
    // Climbs until an existing folder is met, then creates downwards: for "/a/b/c" with only "/a"
    // present, "/a/b" is made first, then "/a/b/c". A relative "x" has the parent ".", which ends
    // the climb.
    const QString parent = QFileInfo(dir).path();
    if (parent != dir && !ForceDirectories(parent))
        return false;
    if (parent != dir)
        CreateDir(dir);
    // The folder's presence decides, not CreateDir's result, so one that somebody else made in the
    // meantime counts as success.
    return DirectoryExists(dir);
}

THandle FileCreate(const QString& AFileName, uint32_t AMode, uint32_t ARights)
{
    // Only the share bits are looked at. fmCreate itself would give 0xF0 here and be refused,
    // which is why the stream passes fmShareExclusive instead of its own mode.
    const uint32_t share = AMode & 0xF0;
    if (share > fmShareDenyNone) {
        errno = EINVAL;
        return INVALID_HANDLE_VALUE;
    }
    return OpenShared(AFileName, O_RDWR | O_CREAT | O_TRUNC, share);
}

THandle FileOpen(const QString& AFileName, uint32_t AMode)
{
    const uint32_t access = AMode & 3, share = AMode & 0xF0;
    // Refuses access value 3, share values above 0x40 and any bit outside the two fields. For
    // example, 0x0021 splits into write access and deny-write sharing.
    if (access > fmOpenReadWrite || share > fmShareDenyNone || (AMode & ~0xF3u) != 0) {
        errno = EINVAL;
        return INVALID_HANDLE_VALUE;
    }
    const int flags = access == fmOpenRead ? O_RDONLY : access == fmOpenWrite ? O_WRONLY : O_RDWR;
    return OpenShared(AFileName, flags, share);
}

void FileClose(THandle AHandle)
{
    if (AHandle != INVALID_HANDLE_VALUE)
        ::close(AHandle);
}

// ---- TqvFileStream ----

TqvFileStream::TqvFileStream(const QString& AFileName, uint32_t AMode) : TqvFileStream(AFileName, AMode, 0) {}

TqvFileStream::TqvFileStream(const QString& AFileName, uint32_t AMode, uint32_t ARights)
    : QFile(AFileName), FFileName(AFileName)
{
    // fmCreate has all 16 bits set, so a share mode combined with it changes nothing: a created
    // file is always opened exclusively.
    const bool create = AMode == fmCreate;
    const THandle handle = create ? FileCreate(AFileName, fmShareExclusive, ARights) : FileOpen(AFileName, AMode);
    if (handle == INVALID_HANDLE_VALUE) {
        // Read errno first, before the calls that build the message can change it.
        const QString reason = qt_error_string(errno);
        const QString text = QStringLiteral("\"") + QFileInfo(AFileName).absoluteFilePath() + QStringLiteral("\". ")
            + reason;
        if (create)
            throw EFCreateError(QStringLiteral("Cannot create file ") + text);
        throw EFOpenError(QStringLiteral("Cannot open file ") + text);
    }
    // The low bits of fmCreate are 3, which is no access value, so creation needs its own case.
    const uint32_t access = create ? fmOpenReadWrite : (AMode & 3);
    const OpenMode mode = access == fmOpenRead ? ReadOnly : access == fmOpenWrite ? WriteOnly : ReadWrite;
    // On success QFile takes over the descriptor and closes it; on failure it is closed here.
    if (!open(handle, mode, AutoCloseHandle)) {
        ::close(handle);
        throw EFOpenError(QStringLiteral("Cannot open file \"") + QFileInfo(AFileName).absoluteFilePath()
                          + QStringLiteral("\". ") + errorString());
    }
}

TqvFileStream::~TqvFileStream() { close(); }

// ---- Listings ----

bool MatchesMask(const QString& AName, const QString& AMask)
{
    // Glob alone would demand a dot for "*.*" and so miss names such as "README".
    if (AMask == QLatin1String("*.*") || AMask == QLatin1String("*"))
        return true;
    return Glob(AName, AMask);
}

QString GetFileList(const QString& AFolder, const QString& AMask, bool AIncludeDirectories, const QString& ASeparator,
                    bool AIncludeFiles)
{
    QString result;
    // NoDotAndDotDot is left out here, so "." and ".." can appear when folders are asked for.
    for (const QFileInfo& info : Entries(AFolder, kEverything)) {
        if (!MatchesMask(info.fileName(), AMask))
            continue;
        if (info.isDir() ? AIncludeDirectories : AIncludeFiles)
            result += info.fileName() + ASeparator;
    }
    return result;
}

int GetFileList(const QString& AFolder, const QStringList& AExtensions, QStringList& AList, bool ARecurse,
                const QStringList& AExcludeFolders)
{
    // An empty extension stays empty and so selects files without a dot in their name.
    QStringList exts;
    for (const QString& e : AExtensions)
        exts.append(e.startsWith(QLatin1Char('.')) || e.isEmpty() ? e : QLatin1Char('.') + e);
    QStringList excluded;
    for (const QString& e : AExcludeFolders)
        excluded.append(QDir::cleanPath(e));

    int count = 0;
    for (const QFileInfo& info : Entries(AFolder, kEverything | QDir::NoDotAndDotDot)) {
        const QString full = Join(AFolder, info.fileName());
        // A link to a folder fails this test and the file test below, so it is neither entered nor
        // listed.
        if (IsRealDir(info)) {
            if (!ARecurse)
                continue;
            if (excluded.contains(QDir::cleanPath(full), Qt::CaseInsensitive)
                || excluded.contains(info.fileName(), Qt::CaseInsensitive))
                continue;
            // Sub-folders are searched where they fall in the name order, so their files come
            // between those of this folder.
            count += GetFileList(full, AExtensions, AList, ARecurse, AExcludeFolders);
        } else if (!info.isDir() && exts.contains(FileExt(info.fileName()), Qt::CaseInsensitive)) {
            AList.append(full);
            ++count;
        }
    }
    return count;
}

int GetFileList(const QString& AFolder, const QString& AMask, QStringList& AList, bool ARecurse,
                const QString& AExcludeFolder, bool AIgnoreRecycle)
{
    int count = 0;
    // One listing serves both passes: this folder's files are added first, then those of the
    // sub-folders.
    const QFileInfoList entries = Entries(AFolder, kEverything | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : entries) {
        if (!info.isDir() && MatchesMask(info.fileName(), AMask)) {
            AList.append(Join(AFolder, info.fileName()));
            ++count;
        }
    }
    if (!ARecurse)
        return count;
    const QString excluded = QDir::cleanPath(AExcludeFolder);
    for (const QFileInfo& info : entries) {
        if (!IsRealDir(info))
            continue;
        const QString full = Join(AFolder, info.fileName());
        if (!AExcludeFolder.isEmpty() && QDir::cleanPath(full).compare(excluded, Qt::CaseInsensitive) == 0)
            continue;
        if (AIgnoreRecycle && info.fileName().compare(QLatin1String("recycle"), Qt::CaseInsensitive) == 0)
            continue;
        count += GetFileList(full, AMask, AList, ARecurse, AExcludeFolder, AIgnoreRecycle);
    }
    return count;
}

QString GetFolderList(const QString& AFolder, const QString& ASeparator)
{
    QString result;
    for (const QFileInfo& info : Entries(AFolder, QDir::Dirs | QDir::NoDotAndDotDot))
        result += info.fileName() + ASeparator;
    return result;
}

QStringList GetFoldersAsArrayW(const QString& AFolder)
{
    // Every name ends with the separator, so "a\rb\r" would leave an empty last part;
    // SkipEmptyParts drops it.
    return GetFolderList(AFolder, QStringLiteral("\r")).split(QLatin1Char('\r'), Qt::SkipEmptyParts);
}

bool GetFolderHasFolders(const QString& AFolder)
{
    if (AFolder.isEmpty())
        return false;
    return !QDir(AFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort).isEmpty();
}

bool GetFolderHasSubItems(const QString& AFolder, const QStringList& AExtensions)
{
    for (const QFileInfo& info : Entries(AFolder, kEverything | QDir::NoDotAndDotDot)) {
        // Hidden sub-folders and links to folders count here, unlike in GetFolderHasFolders, which
        // sees no hidden ones.
        if (info.isDir())
            return true;
        // ".pdf" is looked up as "PDF", case-sensitively, so the caller's list must hold
        // upper-case entries without the dot.
        if (AExtensions.contains(FileExt(info.fileName()).mid(1).toUpper()))
            return true;
    }
    return false;
}

QStringList ExcludeFoldersList(const QString& AJobFolder)
{
    // The first two are full paths and match only directly below the job folder; "recycle" is a
    // bare name, which the extension-list GetFileList matches at any depth.
    return {Join(AJobFolder, QStringLiteral("attachments")), Join(AJobFolder, QStringLiteral("estimating")),
            QStringLiteral("recycle")};
}

// ---- Deletion ----

// A link named as the tree to delete is removed itself; its target stays.
static bool IsLinkPath(const QString& ADir) { return QFileInfo(WithoutTrailingDelimiter(ADir)).isSymLink(); }

void DelTree(const QString& ADir)
{
    if (ADir.isEmpty())
        return; // never the current folder by accident
    // This must come before the listing, which would show the entries of the link's target and get
    // them deleted.
    if (IsLinkPath(ADir)) {
        // With a trailing "/" the system would follow the link to its folder, and unlink would
        // fail.
        DeleteFile(WithoutTrailingDelimiter(ADir));
        return;
    }
    const QFileInfoList entries = Entries(ADir, kEverything | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : entries)
        if (IsRealDir(info))
            DelTree(Join(ADir, info.fileName()));
    for (const QFileInfo& info : entries)
        if (!IsRealDir(info))
            DeleteFile(Join(ADir, info.fileName()));
    // rmdir takes only an empty folder, so this comes last and fails if any entry above survived.
    RemoveDir(ADir);
}

bool DelTreeW(const QString& ADir)
{
    if (ADir.isEmpty() || !DirectoryExists(ADir))
        return false;
    if (IsLinkPath(ADir))
        return DeleteFile(WithoutTrailingDelimiter(ADir));
    const QFileInfoList entries = Entries(ADir, kEverything | QDir::NoDotAndDotDot);
    // A false result passes up through every level, so no parent goes on deleting; what was
    // already deleted stays deleted.
    for (const QFileInfo& info : entries)
        if (IsRealDir(info) && !DelTreeW(Join(ADir, info.fileName())))
            return false;
    for (const QFileInfo& info : entries)
        if (!IsRealDir(info) && !DeleteFile(Join(ADir, info.fileName())))
            return false;
    return RemoveDir(ADir);
}

bool ShellDelTreeW(const QString& ADir)
{
    if (ADir.isEmpty() || !DirectoryExists(ADir))
        return false;
    if (IsLinkPath(ADir))
        return DeleteFile(WithoutTrailingDelimiter(ADir));
    return QDir(ADir).removeRecursively();
}

// ---- Single files ----

int64_t FileSize(const QString& AFileName)
{
    if (AFileName.isEmpty())
        return 0;
    const QFileInfo info(AFileName);
    return info.exists() && !info.isDir() ? info.size() : 0;
}

bool IsFolder(const QString& APath) { return DirectoryExists(APath); }

QString GetTempFile(const QString& AExtension)
{
    QString ext = AExtension;
    if (!ext.isEmpty() && !ext.startsWith(QLatin1Char('.')))
        ext.prepend(QLatin1Char('.'));
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/TMPXXXXXX") + ext);
    // The file must outlive this object, so the caller has to delete it. An empty result means it
    // could not be created.
    file.setAutoRemove(false);
    if (!file.open())
        return QString();
    return file.fileName();
}

namespace {
QStringList& PlanExtensions()
{
    // Created on first use, so it is ready even if called while other global objects are still
    // being constructed.
    static QStringList exts;
    return exts;
}
} // namespace

const QStringList& ValidExtentions() { return PlanExtensions(); }

void SetValidExtentions(const QStringList& AExtensions)
{
    QStringList& exts = PlanExtensions();
    // The old list is emptied before AExtensions is read, so the caller must not pass the list
    // that ValidExtentions returns.
    exts.clear();
    for (QString e : AExtensions) {
        e = e.toLower();
        if (!e.isEmpty() && !e.startsWith(QLatin1Char('.')))
            e.prepend(QLatin1Char('.'));
        if (!e.isEmpty() && !exts.contains(e))
            exts.append(e);
    }
}

bool HasValidExt(const QString& AFileName)
{
    // fileName() cuts off the folders first; otherwise "/job.v2/plan" would seem to have the
    // extension ".v2/plan".
    const QString ext = FileExt(QFileInfo(AFileName).fileName());
    return !ext.isEmpty() && ValidExtentions().contains(ext, Qt::CaseInsensitive);
}

// ---- TTreeScanner ----

namespace {
bool LessIgnoringCase(const QString& A, const QString& B)
{
    const int c = A.compare(B, Qt::CaseInsensitive);
    // The exact comparison settles names differing only in case, such as "A.pdf" before "a.pdf";
    // otherwise their order would be left open.
    return c != 0 ? c < 0 : A < B;
}
} // namespace

TTreeScanner::TTreeScanner() { FFileMaskList.append(QStringLiteral("*.*")); }

// The list is sorted, so after setting "b*,a*" this returns "a*".
QString TTreeScanner::FileMask() const { return FFileMaskList.isEmpty() ? QString() : FFileMaskList.first(); }

void TTreeScanner::SetFileMask(const QString& AValue)
{
    // Events run during a scan, so changes are ignored until it ends and one set of masks holds
    // for the whole tree.
    if (!FSearchInProgress)
        SetMasks({AValue});
}

QString TTreeScanner::FileMaskCommaText() const { return ToCommaText(FFileMaskList); }

void TTreeScanner::SetFileMaskCommaText(const QString& AValue)
{
    if (!FSearchInProgress)
        SetMasks(FromCommaText(AValue));
}

void TTreeScanner::SetMasks(const QStringList& AMasks)
{
    // Sorted, without duplicates (case ignored), like the mask list always was.
    FFileMaskList.clear();
    // The first spelling wins: "*.PDF,*.pdf" keeps only "*.PDF".
    for (const QString& m : AMasks)
        if (!FFileMaskList.contains(m, Qt::CaseInsensitive))
            FFileMaskList.append(m);
    std::sort(FFileMaskList.begin(), FFileMaskList.end(), LessIgnoringCase);
}

void TTreeScanner::Fire(const TNotifyEvent& AEvent)
{
    // Events are optional; calling an empty std::function would throw.
    if (AEvent)
        AEvent(this);
}

void TTreeScanner::ScanTree()
{
    FSearchInProgress = true;
    FFoundObject.clear();
    FFoundObjectSize = 0;
    QString start = FInitialDirectory.isEmpty() ? QDir::currentPath() : FInitialDirectory;
    // ScanFolder builds paths by plain appending and relies on this closing "/".
    if (!start.endsWith(QLatin1Char('/')))
        start += QLatin1Char('/');
    // A stop in an earlier scan must not end this one; for the same reason, clearing Continue
    // before the call has no effect.
    Continue = true;
    try {
        ScanFolder(start);
    } catch (...) {
        // Without this reset an exception from an event handler would leave the masks locked for
        // good.
        FSearchInProgress = false;
        throw;
    }
    FSearchInProgress = false;
    // Also fires after a stop through Continue, but not after an exception. The flag is already
    // down, so the handler may change masks or scan again.
    Fire(OnSearchDone);
}

void TTreeScanner::ScanFolder(const QString& AFolder)
{
    // Keep the interface alive during long scans started on the main thread.
    if (QCoreApplication* app = QCoreApplication::instance(); app && QThread::currentThread() == app->thread())
        QCoreApplication::processEvents();
    // Tested after the event loop ran, so a stop requested there counts before this folder is
    // reported. The loops below do not test it: a folder already begun still reports its files.
    if (!Continue)
        return;

    FFoundObject = AFolder;
    FFoundObjectSize = 0;
    Fire(OnDirectoryFound);

    QDir::Filters dirFilter = QDir::Dirs | QDir::NoDotAndDotDot;
    if (FFindHiddenFolders)
        dirFilter |= QDir::Hidden;
    // The two lists run in parallel. Links are marked as not enterable, which also prevents
    // endless walks through links that point back up the tree.
    QStringList folders;
    QList<bool> enterable;
    for (const QFileInfo& info : Entries(AFolder, dirFilter)) {
        folders.append(AFolder + info.fileName() + QLatin1Char('/'));
        enterable.append(!info.isSymLink());
    }

    QDir::Filters fileFilter = QDir::Files;
    if (FFindHiddenFiles)
        fileFilter |= QDir::Hidden;
    // Names and sizes are collected before the first OnFileFound, so a handler that deletes or
    // renames files does not disturb the loop.
    QList<std::pair<QString, int64_t>> files;
    const QFileInfoList candidates = Entries(AFolder, fileFilter);
    for (const QFileInfo& info : candidates) {
        for (const QString& mask : FFileMaskList) {
            if (MatchesMask(info.fileName(), mask)) {
                files.append({AFolder + info.fileName(), info.size()});
                break; // a file matching two masks is reported once
            }
        }
    }
    std::sort(files.begin(), files.end(), [](const auto& A, const auto& B) { return LessIgnoringCase(A.first, B.first); });
    for (const auto& [path, size] : files) {
        FFoundObject = path;
        FFoundObjectSize = size;
        Fire(OnFileFound);
    }

    FFoundObjectSize = 0;
    for (qsizetype i = 0; i < folders.size(); ++i) {
        // An entered folder reports itself in ScanFolder, so only the others are reported here.
        // Those get OnDirectoryFound but no OnDirectoryDone.
        if (FRecursive && enterable.at(i)) {
            ScanFolder(folders.at(i));
        } else {
            FFoundObject = folders.at(i);
            Fire(OnDirectoryFound);
        }
    }
    // Comes after everything below this folder, so inner folders finish before outer ones.
    Fire(OnDirectoryDone);
}
