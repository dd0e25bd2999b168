/*
 * Keeps the PIN in a small text file located through UserPINFileName, which reading and writing
 * both ask on each call, so a changed override takes effect at once. The PIN itself is not cached
 * in memory. MovePINOutOfSettings builds on both to carry a PIN from the settings into that file.
 */
#include "model/qvUserPIN.h"

#include "model/qvProperties.h"
#include "model/qvSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <cstdio>

namespace {
QString& pinFileOverride()
{
    static QString s;
    return s;
}
}

QString UserPINFileName()
{
    if (!pinFileOverride().isEmpty())
        return pinFileOverride();
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).filePath(QStringLiteral("pin"));
}

void SetUserPINFileName(const QString& AFileName) { pinFileOverride() = AFileName; }

QString UserPIN()
{
    // A missing or unreadable file reads the same as no PIN; trimming drops a trailing line break.
    QFile f(UserPINFileName());
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll()).trimmed();
}

bool SetUserPIN(const QString& APIN)
{
    const QString name = UserPINFileName();
    if (APIN.isEmpty())
        return !QFile::exists(name) || QFile::remove(name);
    // The temporary file is made in the target's own folder, since a rename cannot cross file
    // systems.
    const QFileInfo info(name);
    // The folder holds nothing for other users either.
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    // A temporary file is created readable by its owner only; renaming it
    // over the old file never leaves a half-written PIN behind.
    QTemporaryFile tmp(info.absoluteFilePath() + QStringLiteral(".XXXXXX"));
    tmp.setAutoRemove(true);
    if (!tmp.open())
        return false;
    tmp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Flushing brings write errors out before the old file is replaced; each early return lets tmp
    // remove itself.
    if (tmp.write(APIN.toUtf8()) < 0 || !tmp.flush())
        return false;
    tmp.close();
    if (std::rename(QFile::encodeName(tmp.fileName()).constData(), QFile::encodeName(name).constData()) != 0)
        return false;
    tmp.setAutoRemove(false);
    QFile::setPermissions(name, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

void MovePINOutOfSettings(TqvSettings* ASettings)
{
    if (!ASettings)
        return;
    TqvProperty* p = ASettings->Properties()->ByNameFlat(QStringLiteral("PIN"));
    if (!p)
        return;
    const QString pin = p->ResultAsString(p->GetFormula()).trimmed();
    // A blank property skips the write and is simply deleted below.
    if (!pin.isEmpty() && UserPIN().isEmpty() && !SetUserPIN(pin))
        return; // kept where it is rather than lost
    ASettings->Properties()->DeleteFlat(QStringLiteral("PIN"));
}

