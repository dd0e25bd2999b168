/*
 * Replaces a file through a temporary one beside it, and reads regular files whole under a shared
 * lock. A writer opens its temporary file in the constructor, takes data through Write or
 * WriteFrom, and changes the target only in Commit. Failures after the opening pass through Fail,
 * which cancels before it throws, and the destructor cancels whatever was not committed. An open
 * handle and a non-empty temporary name tell Cancel what is left to clean up.
 */
#include "base/qvWholeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// RandomSuffix and IsWholeFileTempName share this length, so that leftovers are recognised by the
// same pattern that made them.
constexpr int cTempSuffixLength = 6;

QString RandomSuffix()
{
    static const char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString s;
    // The size less 1 leaves out the terminating zero, so the 62 letters and digits are drawn
    // from.
    for (int i = 0; i < cTempSuffixLength; ++i)
        s.append(QLatin1Char(chars[QRandomGenerator::global()->bounded(int(sizeof chars - 1))]));
    return s;
}

// Ends with a full stop and a space because the reason follows directly.
QString Quoted(const QString& AFileName) { return QStringLiteral("\"") + AFileName + QStringLiteral("\". "); }
}

TqvFileKind FileKindOf(const QString& APath)
{
    struct stat st;
    // Every lstat failure counts as fkNone, an unreachable folder as well as a missing name.
    if (APath.isEmpty() || ::lstat(QFile::encodeName(APath).constData(), &st) != 0)
        return fkNone;
    if (S_ISREG(st.st_mode))
        return fkRegular;
    if (S_ISDIR(st.st_mode))
        return fkDirectory;
    return fkSpecial;
}

// ---- TqvWholeFileWriter ----

TqvWholeFileWriter::TqvWholeFileWriter(const QString& AFileName) : FFileName(AFileName)
{
    // O_EXCL: a name someone else made (a link among them) is never opened.
    for (int attempt = 0; attempt < 100; ++attempt) {
        FTempName = AFileName + QLatin1Char('.') + RandomSuffix();
        FHandle = ::open(QFile::encodeName(FTempName).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (FHandle >= 0)
            return;
        // Only a name already taken is worth another random suffix; other errors would come again.
        if (errno != EEXIST)
            break;
    }
    // Kept at once, since later calls may change errno.
    const int error = errno;
    FTempName.clear();
    throw EFCreateError(QStringLiteral("Cannot create file ") + Quoted(AFileName) + qt_error_string(error));
}

TqvWholeFileWriter::~TqvWholeFileWriter() { Cancel(); }

// The error number comes in by value, so the close and unlink in Cancel cannot alter what is
// reported.
void TqvWholeFileWriter::Fail(const QString& AWhat, int AError)
{
    Cancel();
    throw EInOutError(AWhat + Quoted(FFileName) + qt_error_string(AError), AError);
}

void TqvWholeFileWriter::Write(const char* AData, qint64 ASize)
{
    // The handle is gone after Commit, Cancel or a failed step; a writer serves for one file only.
    if (FHandle < 0)
        throw EInOutError(QStringLiteral("Cannot write file ") + Quoted(FFileName), EBADF);
    // The system may take only part of the data: if 60 of 100 bytes are accepted, the next round
    // offers the remaining 40. A write that accepts nothing is reported as a full disk, which also
    // keeps the loop from running forever.
    while (ASize > 0) {
        const ssize_t n = ::write(FHandle, AData, size_t(ASize));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            Fail(QStringLiteral("Cannot write file "), n < 0 ? errno : ENOSPC);
        AData += n;
        ASize -= n;
    }
}

void TqvWholeFileWriter::WriteFrom(QIODevice* ASource)
{
    if (!ASource)
        return;
    // Copies in pieces of 64 KB, so the source's size does not matter for memory.
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = ASource->read(buffer, sizeof buffer);
        if (n < 0)
            Fail(QStringLiteral("Cannot read the data for file "), EIO);
        if (n == 0)
            break;
        Write(buffer, n);
    }
}

void TqvWholeFileWriter::Commit()
{
    if (FHandle < 0)
        throw EInOutError(QStringLiteral("Cannot write file ") + Quoted(FFileName), EBADF);
    // Permissions are copied while the handle is still open. A new target, or one that was a link,
    // keeps the mode the temporary file was created with.
    struct stat st;
    if (::lstat(QFile::encodeName(FFileName).constData(), &st) == 0 && S_ISREG(st.st_mode))
        ::fchmod(FHandle, st.st_mode & 07777);
    // A network file system may report a failed write only here.
    const int closed = ::close(FHandle);
    // Cleared before the result is checked, or Cancel would close the same descriptor number a
    // second time.
    FHandle = -1;
    if (closed != 0)
        Fail(QStringLiteral("Cannot write file "), errno);
    // rename() replaces the name itself: a link at the target is replaced,
    // its target left alone.
    if (::rename(QFile::encodeName(FTempName).constData(), QFile::encodeName(FFileName).constData()) != 0)
        Fail(QStringLiteral("Cannot replace file "), errno);
    // The temporary name no longer belongs to this writer, so the destructor must not unlink it.
    FTempName.clear();
}

// May be called repeatedly: each part is marked as gone once handled, and after a successful
// Commit nothing is left to do.
void TqvWholeFileWriter::Cancel()
{
    if (FHandle >= 0) {
        ::close(FHandle);
        FHandle = -1;
    }
    if (!FTempName.isEmpty()) {
        ::unlink(QFile::encodeName(FTempName).constData());
        FTempName.clear();
    }
}

void WriteFileWhole(const QString& AFileName, const QByteArray& AData)
{
    TqvWholeFileWriter writer(AFileName);
    writer.Write(AData);
    writer.Commit();
}

QByteArray ReadRegularFile(const QString& AFileName)
{
    const QString shown = QFileInfo(AFileName).absoluteFilePath();
    // A missing file or a directory passes this check; open reports the first, fstat refuses the
    // second.
    if (FileKindOf(AFileName) == fkSpecial)
        throw ENotRegularFile(QStringLiteral("Cannot open file ") + Quoted(shown) +
                              QStringLiteral("It is a link, a pipe or a device, not a regular file."));
    // O_NOFOLLOW and O_NONBLOCK: what was swapped in since the check above
    // neither leads elsewhere nor blocks; fstat tells what was opened.
    const int fd = ::open(QFile::encodeName(AFileName).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP)
            throw ENotRegularFile(QStringLiteral("Cannot open file ") + Quoted(shown) +
                                  QStringLiteral("It is a link, not a regular file."));
        throw EFOpenError(QStringLiteral("Cannot open file ") + Quoted(shown) + qt_error_string(error));
    }
    // Closes the descriptor on every way out, the throws included, which also releases the lock.
    struct Closer
    {
        int Fd;
        ~Closer() { ::close(Fd); }
    } closer{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw ENotRegularFile(QStringLiteral("Cannot open file ") + Quoted(shown) +
                              QStringLiteral("It is not a regular file."));
    // Does not wait: if another process holds an exclusive lock, the read fails at once.
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0)
        throw EFOpenError(QStringLiteral("Cannot open file ") + Quoted(shown) + qt_error_string(errno));
    QByteArray bytes;
    // The size is only a hint for the allocation; the loop reads to the real end.
    bytes.reserve(qsizetype(st.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw EFOpenError(QStringLiteral("Cannot read file ") + Quoted(shown) + qt_error_string(errno));
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    return bytes;
}

bool IsWholeFileTempName(const QString& AName, const QString& ABaseName)
{
    // For the base "a.txt", "a.txt.Ab3xY9" fits with 5 + 1 + 6 = 12 characters. The length test
    // comes first and keeps the at() call in range.
    if (AName.size() != ABaseName.size() + 1 + cTempSuffixLength ||
        !AName.startsWith(ABaseName, Qt::CaseInsensitive) || AName.at(ABaseName.size()) != QLatin1Char('.'))
        return false;
    for (qsizetype i = ABaseName.size() + 1; i < AName.size(); ++i) {
        const QChar c = AName.at(i);
        // isLetterOrNumber also accepts other scripts, which RandomSuffix does not produce, hence
        // the ASCII limit.
        if (c.unicode() > 127 || !c.isLetterOrNumber())
            return false;
    }
    return true;
}
