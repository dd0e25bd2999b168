#include "base/qvActionLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <mutex>
#include <optional>
#include <utility>

namespace {
// Lines waiting for the file are written together after this delay, or at
// once past this size.
constexpr int cFlushDelayMs = 250;
constexpr qsizetype cFlushBytes = 64 * 1024;

void writePending();

struct TLogState
{
    TActionLogList List;
    QString Folder;
    QString LastError;
    bool ErrorReported = false;
    std::optional<QChar> DateSeparator;
    std::optional<QChar> TimeSeparator;
    // The lines (UTF-8, each with CR LF) not yet in the file, and that file.
    QByteArray Pending;
    QString PendingFile;
    bool TimerArmed = false;
    QCoreApplication* PostRoutineApp = nullptr;

    ~TLogState() { writePending(); }
};

TLogState& state()
{
    static TLogState s;
    return s;
}

// Worker threads (plan files read in the background) log too; one lock
// keeps the list and the pending lines whole.
std::recursive_mutex& logLock()
{
    static std::recursive_mutex m;
    return m;
}

// Appends the gathered lines to their file; a failure loses them as a failed
// single line was lost, and is reported once until a write works again.
void writePending()
{
    std::lock_guard<std::recursive_mutex> lock(logLock());
    TLogState& s = state();
    if (s.Pending.isEmpty())
        return;
    const QByteArray bytes = std::exchange(s.Pending, QByteArray());
    QFile f(s.PendingFile);
    bool ok = f.open(QIODevice::WriteOnly | QIODevice::Append);
    if (ok) {
        ok = f.write(bytes) == bytes.size();
        f.close();
        ok = ok && f.error() == QFileDevice::NoError;
    }
    if (ok) {
        s.LastError.clear();
        s.ErrorReported = false;
        return;
    }
    // A full disk or a read-only folder must not make the logging command
    // fail; say so once until writing works again.
    s.LastError = f.fileName() + QStringLiteral(": ") + f.errorString();
    if (!s.ErrorReported) {
        s.ErrorReported = true;
        qWarning().noquote() << "Cannot write the action log" << s.LastError;
    }
}

// The application's end writes what is left (its timers no longer run).
void flushAtApplicationEnd()
{
    state().TimerArmed = false;
    state().PostRoutineApp = nullptr;
    writePending();
}

QString logFileName(const TLogState& s)
{
    return QDir(s.Folder.isEmpty() ? ProgramDataFolder() : s.Folder).filePath(QStringLiteral("actionlog.log"));
}

// The first character of a format that is not a field letter.
QChar separatorOf(const QString& AFormat, QChar ADefault)
{
    for (QChar c : AFormat)
        if (!c.isLetter() && c != QLatin1Char('\'') && !c.isSpace())
            return c;
    return ADefault;
}

QString two(int AValue) { return QStringLiteral("%1").arg(AValue, 2, 10, QLatin1Char('0')); }
}

TActionLogList* ActionLogList()
{
    writePending();
    return &state().List;
}

void FlushActionLog() { writePending(); }

namespace {
QString& programHomeFolder()
{
    static QString folder;
    return folder;
}
} // namespace

void SetProgramHomeFolder(const QString& AFolder) { programHomeFolder() = AFolder; }

QString ProgramDataFolder()
{
    if (!programHomeFolder().isEmpty())
        return programHomeFolder();
    const QString exeDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    if (!exeDir.isEmpty()) {
        const QFileInfo fi(exeDir);
        if (fi.isDir() && fi.isWritable())
            return exeDir;
    }
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/.local/share/Quarvelle");
    QDir().mkpath(dir);
    return dir;
}

QString ActionLogFolder()
{
    return state().Folder.isEmpty() ? ProgramDataFolder() : state().Folder;
}

void SetActionLogFolder(const QString& AFolder)
{
    writePending(); // the lines so far belong to the folder they were logged for
    state().Folder = AFolder;
    state().LastError.clear();
    state().ErrorReported = false;
}

QString ActionLogFileName()
{
    writePending(); // whoever asks for the file reads it whole
    return logFileName(state());
}

QString ActionLogFileError()
{
    writePending();
    return state().LastError;
}

void SetActionLogSeparators(QChar ADateSeparator, QChar ATimeSeparator)
{
    state().DateSeparator = ADateSeparator;
    state().TimeSeparator = ATimeSeparator;
}

QString FormatActionLogTime(const QDateTime& ATime)
{
    TLogState& s = state();
    if (!s.DateSeparator)
        s.DateSeparator = separatorOf(QLocale::system().dateFormat(QLocale::ShortFormat), QLatin1Char('/'));
    if (!s.TimeSeparator)
        s.TimeSeparator = separatorOf(QLocale::system().timeFormat(QLocale::ShortFormat), QLatin1Char(':'));
    const QDate d = ATime.date();
    const QTime t = ATime.time();
    int h12 = t.hour() % 12;
    if (h12 == 0)
        h12 = 12;
    const QChar ds = *s.DateSeparator, ts = *s.TimeSeparator;
    return two(d.month()) + ds + two(d.day()) + ds + QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'))
        + QLatin1Char(' ') + two(h12) + ts + two(t.minute()) + ts + two(t.second())
        + (t.hour() < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
}

void AddToActionLog(const QString& AText, bool AShowTime)
{
    std::lock_guard<std::recursive_mutex> lock(logLock());
    TLogState& s = state();
    const QString line = AShowTime ? FormatActionLogTime(QDateTime::currentDateTime()) + QStringLiteral(" - ") + AText
                                   : AText;
    s.List.Insert(0, line);
    while (s.List.Count() > TActionLogList::MaxLines)
        s.List.Delete(s.List.Count() - 1);

    // The file is opened and closed per write so other programs can read
    // between writes. On the main thread of a running application the lines
    // of a burst go in one write a moment later; elsewhere each line goes at
    // once, after any gathered before it.
    const QString file = logFileName(s);
    if (!s.Pending.isEmpty() && file != s.PendingFile)
        writePending();
    s.PendingFile = file;
    s.Pending += (line + QStringLiteral("\r\n")).toUtf8();
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread() || s.Pending.size() >= cFlushBytes) {
        writePending();
        return;
    }
    if (s.PostRoutineApp != app) {
        s.PostRoutineApp = app;
        s.TimerArmed = false;
        qAddPostRoutine(flushAtApplicationEnd);
    }
    if (!s.TimerArmed) {
        s.TimerArmed = true;
        QTimer::singleShot(cFlushDelayMs, app, [] {
            std::lock_guard<std::recursive_mutex> lock(logLock());
            state().TimerArmed = false;
            writePending();
        });
    }
}

QString GetActionLogText()
{
    std::lock_guard<std::recursive_mutex> lock(logLock());
    writePending();
    QString r;
    for (const QString& line : ActionLogList()->Lines())
        r += line + QStringLiteral("\r\n");
    return r;
}
