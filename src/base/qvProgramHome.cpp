/*
 * Reads the environment at each call and returns a path without creating the folder.
 */
#include "base/qvProgramHome.h"

#include <QDir>
#include <QStandardPaths>

QString ProgramExportFolder()
{
    const QString home = qEnvironmentVariable(cProgramHomeVariable);
    if (!home.isEmpty())
        return QDir(home).filePath(QStringLiteral("Exports"));
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}
