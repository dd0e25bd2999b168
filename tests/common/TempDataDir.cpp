/*
 * Gives a test a folder of its own under the system's temporary path, with helpers that take paths
 * relative to it.
 */
#include "TempDataDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// Qt replaces the X's with random characters, so tests running at once get different folders.
TempDataDir::TempDataDir() : m_dir(QDir::tempPath() + QStringLiteral("/qvtest-XXXXXX")) {}

QString TempDataDir::writeFile(const QString& relative, const QByteArray& content) const
{
    const QString full = filePath(relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile f(full);
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
    return full;
}

QByteArray TempDataDir::readFile(const QString& relative) const
{
    QFile f(filePath(relative));
    // A file that cannot be opened reads the same as an empty one.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QString fixturePath(const QString& relative)
{
    return QStringLiteral(QV_TEST_FIXTURES) + QLatin1Char('/') + relative;
}
