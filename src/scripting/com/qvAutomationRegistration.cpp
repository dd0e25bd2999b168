/*
 * Writes and deletes the small service file that tells the session bus which executable to start
 * for the automation service's name. Both functions work on the path AutomationServiceFileName
 * builds and report failure by returning false with a text in AError.
 */
#include "scripting/com/qvAutomationRegistration.h"

#include "scripting/com/qvAutomationEvents.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

QString AutomationServiceFileName()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(data).filePath(QStringLiteral("dbus-1/services/") + QLatin1String(cAutomationService) +
                               QStringLiteral(".service"));
}

bool RegisterAutomationServer(const QString& AExecutable, QString& AError)
{
    const QString fileName = AutomationServiceFileName();
    if (!QDir().mkpath(QFileInfo(fileName).absolutePath())) {
        AError = QStringLiteral("Cannot make the folder of \"%1\".").arg(fileName);
        return false;
    }
    // The bus splits Exec like a shell: the path is quoted, with its quotes
    // and backslashes escaped.
    QString exec = AExecutable;
    // Backslashes are doubled first. In the other order, the backslash put before a quote would
    // itself be doubled and the quote would end the path early.
    exec.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    const QString text = QStringLiteral("[D-BUS Service]\nName=") + QLatin1String(cAutomationService) +
                         QStringLiteral("\nExec=\"") + exec + QStringLiteral("\"\n");
    // QSaveFile replaces the target on commit, so a failed write leaves an earlier file as it was.
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0 || !f.commit()) {
        AError = QStringLiteral("Cannot write \"%1\": %2").arg(fileName, f.errorString());
        return false;
    }
    return true;
}

bool UnregisterAutomationServer(QString& AError)
{
    const QString fileName = AutomationServiceFileName();
    QFile f(fileName);
    // A file that is already gone counts as success.
    if (f.exists() && !f.remove()) {
        AError = QStringLiteral("Cannot remove \"%1\": %2").arg(fileName, f.errorString());
        return false;
    }
    return true;
}
