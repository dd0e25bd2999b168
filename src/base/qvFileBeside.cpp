/*
 * Creates an empty temporary file in the target's own folder, so the final rename stays within one
 * file system, and gives its name to the writer. Commit moves it over the target; without that the
 * destructor deletes it.
 */
#include "base/qvFileBeside.h"

#include "base/qvExceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

TqvFileBeside::TqvFileBeside(const QString& ATarget, const QString& ASuffix)
    : FTarget(ATarget)
{
    const QString folder = QFileInfo(FTarget).absolutePath();
    if (!QDir().mkpath(folder))
        Fail(QStringLiteral("the folder cannot be created"));
    QTemporaryFile f(folder + QStringLiteral("/.export-XXXXXX") + ASuffix);
    f.setAutoRemove(false);
    if (!f.open())
        Fail(f.errorString());
    FTemp = f.fileName();
}

TqvFileBeside::~TqvFileBeside()
{
    if (!FTemp.isEmpty())
        QFile::remove(FTemp);
}

void TqvFileBeside::Commit()
{
    // rename(2) replaces the target in one step, unlike QFile::rename.
    const QString target = QFileInfo(FTarget).absoluteFilePath();
    if (std::rename(QFile::encodeName(FTemp).constData(), QFile::encodeName(target).constData()) != 0)
        Fail(QString::fromLocal8Bit(std::strerror(errno)));
    // An empty name tells the destructor there is nothing to remove; after a failed rename it
    // stays set.
    FTemp.clear();
}

void TqvFileBeside::Fail(const QString& AReason) const
{
    throw EqvException(QStringLiteral("Unable to write \"%1\": %2").arg(QDir::toNativeSeparators(FTarget), AReason));
}
