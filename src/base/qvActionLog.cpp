#include "base/qvActionLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <optional>

namespace {
struct TLogState
{
    TActionLogList List;
    QString Folder;
    QString LastError;
    bool ErrorReported = false;
    std::optional<QChar> DateSeparator;
    std::optional<QChar> TimeSeparator;
};

TLogState& state()
{
    static TLogState s;
    return s;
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

TActionLogList* ActionLogList() { return &state().List; }

QString ProgramDataFolder()
{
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
    state().Folder = AFolder;
    state().LastError.clear();
    state().ErrorReported = false;
}

QString ActionLogFileName() { return QDir(ActionLogFolder()).filePath(QStringLiteral("actionlog.log")); }

QString ActionLogFileError() { return state().LastError; }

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
    TLogState& s = state();
    const QString line = AShowTime ? FormatActionLogTime(QDateTime::currentDateTime()) + QStringLiteral(" - ") + AText
                                   : AText;
    s.List.Insert(0, line);
    while (s.List.Count() > TActionLogList::MaxLines)
        s.List.Delete(s.List.Count() - 1);

    // Opened and closed per line so other programs can read between entries.
    QFile f(ActionLogFileName());
    bool ok = f.open(QIODevice::WriteOnly | QIODevice::Append);
    if (ok) {
        const QByteArray bytes = (line + QStringLiteral("\r\n")).toUtf8();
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

QString GetActionLogText()
{
    QString r;
    for (const QString& line : ActionLogList()->Lines())
        r += line + QStringLiteral("\r\n");
    return r;
}
