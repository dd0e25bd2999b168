#pragma once
// The action log: a running record of what the user and the program did.
// The newest 1000 lines are kept in memory, newest first; every line is also
// appended to "actionlog.log" in the program folder. Lines logged on the
// main thread of a running application are gathered and written together a
// moment later (a short timer), at exit, before a crash report, and whenever
// the log is read or redirected through the functions below, so that a burst
// of lines costs one write; the file's content and order are the same.
#include <QChar>
#include <QDateTime>
#include <QString>
#include <QStringList>

class TActionLogList
{
public:
    static constexpr int MaxLines = 1000;
    int Count() const { return int(FLines.size()); }
    const QString& operator[](int AIndex) const { return FLines.at(AIndex); }
    const QStringList& Lines() const { return FLines; }
    void Insert(int AIndex, const QString& ALine) { FLines.insert(AIndex, ALine); }
    void Delete(int AIndex) { FLines.removeAt(AIndex); }
    void Clear() { FLines.clear(); }

private:
    QStringList FLines;
};

// The one list, created on first use.
TActionLogList* ActionLogList();

// Adds a line: with AShowTime the present date and time
// ("mm/dd/yyyy hh:nn:ss AM/PM"), " - " and the text. The line always enters
// the memory list; a failure to write the file never reaches the caller: it
// is reported once (a warning, and ActionLogFileError) until a write works
// again.
void AddToActionLog(const QString& AText, bool AShowTime = true);
// The lines in memory, newest first, each followed by CR LF; empty when
// nothing was logged.
QString GetActionLogText();

// The folder of "actionlog.log": the program folder (the executable's folder
// when writable, else the user's data folder) unless set. Tests set their
// own; an empty text restores the default.
QString ActionLogFolder();
void SetActionLogFolder(const QString& AFolder);
QString ActionLogFileName();
// The text of the last failed write, empty after a successful one.
QString ActionLogFileError();

// The separators of the log's date and time; taken from the user's short
// date and time formats on first use unless set.
void SetActionLogSeparators(QChar ADateSeparator, QChar ATimeSeparator);

// Writes the lines gathered for the file now (the crash-report path and
// exit call it; reading the log through this unit does it too).
void FlushActionLog();

// The line text for a moment (exposed for the log viewer and tests).
QString FormatActionLogTime(const QDateTime& ATime);

// The folder the program writes its own files in (data folder, count
// library, logs): the program home when one is set, else the folder of the
// executable when it is writable, else QStandardPaths::AppDataLocation
// (created on demand).
QString ProgramDataFolder();
// Sets the program home (the start-up's QUARVELLE_HOME); empty: none.
void SetProgramHomeFolder(const QString& AFolder);
