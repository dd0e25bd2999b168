/*
 * Creates the file and writes all its bytes through POSIX calls, looping until nothing is left. A
 * failure after the open goes through one lambda that unlinks the name before raising.
 */
#include "base/qvNewFile.h"

#include "base/qvFiles.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

void WriteNewFile(const QString& AFileName, const QByteArray& AData)
{
    const QByteArray name = QFile::encodeName(AFileName);
    const QString quoted = QStringLiteral("\"") + AFileName + QStringLiteral("\". ");
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0)
        throw EFCreateError(QStringLiteral("Cannot create file ") + quoted + qt_error_string(errno));
    // AError is taken by value, so the unlink cannot change the code that is reported.
    const auto fail = [&](int AError) {
        ::unlink(name.constData());
        throw EInOutError(QStringLiteral("Cannot write file ") + quoted + qt_error_string(AError), AError);
    };
    const char* data = AData.constData();
    qint64 left = AData.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The error is kept before close, which may overwrite errno; a write of 0 bytes sets
            // none, so it counts as a full disk.
            const int error = n < 0 ? errno : ENOSPC;
            ::close(fd);
            fail(error);
        }
        data += n;
        left -= n;
    }
    // A network file system may report a failed write only here.
    if (::close(fd) != 0)
        fail(errno);
}
