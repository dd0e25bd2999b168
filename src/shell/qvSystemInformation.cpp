// The computer and system lines of the exception text, from procfs, statvfs,
// os-release and the primary screen; "n/a" where a value is unknown.
#include "shell/qvCrashHooks.h"

#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTextStream>

#include <langinfo.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <thread>

namespace {
// Blank text counts as unknown, so the readers below can report a failure by returning an empty
// string.
QString orNA(const QString& AText) { return AText.trimmed().isEmpty() ? QStringLiteral("n/a") : AText.trimmed(); }

// A file that cannot be opened gives an empty string, which the callers treat like a missing
// value. The content is read to its end without asking for a size, since procfs files report a
// size of 0.
QString readFile(const QString& AName)
{
    QFile f(AName);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Whole megabytes, rounded down: 1572864 bytes (1.5 MB) give "1 Mb".
QString megabytes(quint64 ABytes) { return QStringLiteral("%1 Mb").arg(ABytes / (1024 * 1024)); }

// A "/proc/meminfo" value ("MemTotal:  16318128 kB") in megabytes.
QString memInfo(const QString& AText, const QString& AKey)
{
    // The multiline option lets "^" match at each line start, so the key is found in the middle of
    // the text. 16318128 kB become bytes first and then "15935 Mb".
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^%1:\\s*(\\d+)\\s*kB").arg(AKey), QRegularExpression::MultilineOption)
            .match(AText);
    return m.hasMatch() ? megabytes(m.captured(1).toULongLong() * 1024) : QString();
}

QString upTime()
{
    // The file holds two numbers, and the first is the seconds since the start. Text that is
    // missing or no number reads as 0 and ends as "n/a".
    const double seconds = readFile(QStringLiteral("/proc/uptime")).section(QLatin1Char(' '), 0, 0).toDouble();
    if (seconds <= 0)
        return QString();
    const qint64 s = qint64(seconds);
    // Each unit is what the larger one leaves over: 93784 seconds give 1 Days 2 Hours 3 Minutes 4
    // Seconds.
    return QStringLiteral("%1 Days %2 Hours %3 Minutes %4 Seconds")
        .arg(s / 86400)
        .arg((s / 3600) % 24)
        .arg((s / 60) % 60)
        .arg(s % 60);
}

QString processor()
{
    // The file repeats this line for each logical processor; the first match is enough. Some
    // architectures have no such line, and the architecture name takes its place.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^model name\\s*:\\s*(.+)$"),
                                                         QRegularExpression::MultilineOption)
                                          .match(readFile(QStringLiteral("/proc/cpuinfo")));
    const QString model = m.hasMatch() ? m.captured(1).trimmed() : QSysInfo::currentCpuArchitecture();
    return QStringLiteral("%1, %2 cores").arg(model).arg(std::thread::hardware_concurrency());
}

QString osPrettyName()
{
    for (const QString& line : readFile(QStringLiteral("/etc/os-release")).split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("PRETTY_NAME="))) {
            // 12 is the length of "PRETTY_NAME=".
            QString v = line.mid(12).trimmed();
            // The value may be quoted. The size test keeps a lone quote from counting as a pair.
            if (v.size() >= 2 && (v.startsWith(QLatin1Char('"')) || v.startsWith(QLatin1Char('\''))))
                v = v.mid(1, v.size() - 2);
            return v;
        }
    // Used when the file is missing or has no such line.
    return QSysInfo::prettyProductName();
}
}

QStringList SystemInformationLines()
{
    const QString mem = readFile(QStringLiteral("/proc/meminfo"));
    QString totalDisk, freeDisk;
    struct statvfs vfs = {};
    // Measures the file system that holds the crash package folder. On failure both texts stay
    // empty and show as "n/a".
    if (::statvfs(QFile::encodeName(CrashPackageFolder()).constData(), &vfs) == 0) {
        // Block counts are in units of f_frsize. The cast comes before the product, which could
        // overflow where the count is a 32-bit type.
        totalDisk = megabytes(quint64(vfs.f_blocks) * vfs.f_frsize);
        // f_bavail leaves out the blocks reserved for the superuser, so this is what an ordinary
        // user can still fill.
        freeDisk = megabytes(quint64(vfs.f_bavail) * vfs.f_frsize);
    }
    QString mode, dpi;
    // The screen is asked for only when the application object is a GUI one; with a plain
    // QCoreApplication, or none, mode and dpi stay empty.
    if (QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                              ? QGuiApplication::primaryScreen()
                              : nullptr) {
        mode = QStringLiteral("%1 x %2, %3 bit")
                   .arg(screen->size().width())
                   .arg(screen->size().height())
                   .arg(screen->depth());
        dpi = QString::number(qRound(screen->logicalDotsPerInch()));
    }
    struct utsname un = {};
    const bool haveUname = ::uname(&un) == 0;
    const char* codeset = ::nl_langinfo(CODESET);
    // Each value passes through orNA, so the list has the same 15 lines in the same order whatever
    // could be read.
    return {QStringLiteral("5.1 Name          : ") + orNA(QSysInfo::machineHostName()),
            QStringLiteral("5.2 Total Memory  : ") + orNA(memInfo(mem, QStringLiteral("MemTotal"))),
            QStringLiteral("5.3 Free Memory   : ") + orNA(memInfo(mem, QStringLiteral("MemAvailable"))),
            QStringLiteral("5.4 Total Disk    : ") + orNA(totalDisk),
            QStringLiteral("5.5 Free Disk     : ") + orNA(freeDisk),
            QStringLiteral("5.6 System Up Time: ") + orNA(upTime()),
            QStringLiteral("5.7 Processor     : ") + orNA(processor()),
            QStringLiteral("5.8 Display Mode  : ") + orNA(mode),
            QStringLiteral("5.9 Display DPI   : ") + orNA(dpi),
            QStringLiteral("5.10 Video Card   : ") + orNA(QString()),
            QStringLiteral("6.1 Type    : ") + orNA(osPrettyName()),
            QStringLiteral("6.2 Build # : ") + orNA(QSysInfo::kernelVersion()),
            QStringLiteral("6.3 Update  : ") + orNA(haveUname ? QString::fromUtf8(un.version) : QString()),
            QStringLiteral("6.4 Language: ") + orNA(QLocale::system().name()),
            QStringLiteral("6.5 Charset : ") + orNA(codeset ? QString::fromLatin1(codeset) : QString())};
}
