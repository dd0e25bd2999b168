/*
 * Starts other programs, either waiting for them or leaving them detached, and opens files and
 * addresses with the desktop. Both ways of starting share Prepare, and their overloads with a
 * parameter text split it and call the list versions. Opening is posted to the application
 * object's event loop, so those functions return before anything has opened and report no result
 * to the caller.
 */
#include "base/qvProcesses.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvSystem.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace {
// A process with the arguments, the working folder and no console of ours:
// no input, output discarded (nothing reads it, and a full pipe would stall
// the program).
void Prepare(QProcess& AProcess, const QString& AFileName, const QString& AWorkingDir,
             const QStringList& AArguments)
{
    AProcess.setProgram(AFileName);
    AProcess.setArguments(AArguments);
    // Without a folder the process inherits the program's current one.
    if (!AWorkingDir.isEmpty())
        AProcess.setWorkingDirectory(AWorkingDir);
    AProcess.setStandardInputFile(QProcess::nullDevice());
    AProcess.setStandardOutputFile(QProcess::nullDevice());
    AProcess.setStandardErrorFile(QProcess::nullDevice());
}
} // namespace

QStringList SplitParams(const QString& AParams)
{
    QStringList args;
    int pos = 0;
    QString arg;
    // pos carries the place in the text from one call to the next; the loop ends when GetNextParam
    // returns false.
    while (GetNextParam(AParams, pos, &arg))
        args.append(arg);
    return args;
}

bool ExecAndWait(const QString& AFileName, const QString& AWorkingDir, const QStringList& AArguments,
                 int16_t AWindowState)
{
    if (AFileName.isEmpty())
        return false;
    QProcess process;
    Prepare(process, AFileName, AWorkingDir, AArguments);
    process.start();
    // A timeout of -1 waits without limit, so false here means that the program could not be
    // started, not that it was slow.
    if (!process.waitForStarted(-1))
        return false;
    process.waitForFinished(-1);
    // True says only that the program was started and has ended: its exit code is not looked at,
    // so a program that fails still gives true.
    return true;
}

bool ExecAndWait(const QString& AFileName, const QString& AWorkingDir, const QString& AParams, int16_t AWindowState)
{
    return ExecAndWait(AFileName, AWorkingDir, SplitParams(AParams), AWindowState);
}

int64_t ExecAndGetProcessID(const QString& AFileName, const QString& AWorkingDir, const QStringList& AArguments,
                            int16_t AWindowState)
{
    if (AFileName.isEmpty())
        return 0;
    QProcess process;
    Prepare(process, AFileName, AWorkingDir, AArguments);
    qint64 pid = 0;
    // A detached process lives on after the local QProcess is destroyed, which a plain start would
    // not allow. 0 stands for failure, as for an empty file name.
    if (!process.startDetached(&pid))
        return 0;
    return pid;
}

int64_t ExecAndGetProcessID(const QString& AFileName, const QString& AWorkingDir, const QString& AParams,
                            int16_t AWindowState)
{
    return ExecAndGetProcessID(AFileName, AWorkingDir, SplitParams(AParams), AWindowState);
}

// ---- Opening with the desktop ----

QUrl TShellExecuteAsync::TargetUrl(const QString& AFileName, const QString& AWorkingDir)
{
    // An existing file wins; otherwise an address with a scheme ("https:",
    // "mailto:") is opened as it is (a one-letter "scheme" is a drive letter).
    QString path = AFileName;
    if (QFileInfo(path).isRelative() && !AWorkingDir.isEmpty())
        path = QDir(AWorkingDir).filePath(path);
    if (!QFileInfo::exists(path)) {
        const QUrl url(AFileName, QUrl::StrictMode);
        if (url.isValid() && url.scheme().size() > 1)
            return url;
    }
    // A name that neither exists nor parses as an address still becomes a file URL, leaving the
    // failure to whoever opens it.
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
}

void ShellExecuteAsync(const QString& AFileName, const QString& AWorkingDir, const QString&, int16_t)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (AFileName.isEmpty() || !app)
        return;
    const QUrl url = TShellExecuteAsync::TargetUrl(AFileName, AWorkingDir);
    // The lambda holds its own copy of the URL, since it runs after this function has returned, in
    // the thread of the application object.
    QMetaObject::invokeMethod(app, [url] { QDesktopServices::openUrl(url); }, Qt::QueuedConnection);
}

void OpenWrittenFile(const QString& AFileName)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (AFileName.isEmpty() || !app)
        return;
    const QFileInfo info(AFileName);
    // The path is made absolute before queuing, so a later change of the current folder does not
    // alter which file is opened.
    const QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
    QMetaObject::invokeMethod(
        app,
        [url, info] {
            // The result is known only inside the queued call, so the failure is logged and shown
            // from there, in the application's thread, where a dialog may be opened.
            if (QDesktopServices::openUrl(url))
                return;
            const QString text =
                QStringLiteral("\"%1\" was saved in the folder \"%2\", but no program could be started to open it.")
                    .arg(info.fileName(), QDir::toNativeSeparators(info.absolutePath()));
            AddToActionLog(text);
            DialogService()->MessageDlg(text, mtInformation, mbOK);
        },
        Qt::QueuedConnection);
}

bool IsProgramFile(const QString& APath)
{
    static const QStringList suffixes{QStringLiteral("desktop"), QStringLiteral("exe"), QStringLiteral("com"),
                                      QStringLiteral("bat"), QStringLiteral("cmd"), QStringLiteral("sh"),
                                      QStringLiteral("appimage"), QStringLiteral("run"), QStringLiteral("msi"),
                                      QStringLiteral("jar"), QStringLiteral("py"), QStringLiteral("pl"),
                                      QStringLiteral("ps1"), QStringLiteral("vbs"), QStringLiteral("scr"),
                                      QStringLiteral("pif"), QStringLiteral("lnk"), QStringLiteral("cpl")};
    const QFileInfo info(APath);
    // The suffix is the part after the last dot, so "Setup.EXE" and "a.tar.sh" both match; the
    // name alone decides, even when no such file exists.
    if (suffixes.contains(info.suffix(), Qt::CaseInsensitive))
        return true;
    // isFile keeps folders out, as their execute permission only means that they can be entered.
    return info.isFile() && info.isExecutable();
}
