/*
 * Runs the two archive commands behind file dialogs and keeps the last chosen archive name for
 * both. ZipJobCommand asks for a target, records it and calls WriteJobArchive, turning an
 * exception into a message box. UnzipJobCommand asks for an archive and hands its path to the
 * import service.
 */
#include "workspace/qvJobArchiveCommands.h"

#include "base/qvBaseServices.h"
#include "base/qvExceptionText.h"
#include "base/qvLocalize.h"
#include "base/qvWindows.h"
#include "model/qvServices.h"
#include "model/qvTreeObjects.h"
#include "workspace/qvJobArchive.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {
// The save dialog's last choice, kept for the next run.
QString& LastArchiveName()
{
    static QString name;
    return name;
}
}

void ZipJobCommand(QWidget* AParent)
{
    TqvTreeObject* job = OpenJob();
    if (!job) {
        DialogService()->MessageDlg(gsNoJobOpen, mtError, mbOK);
        return;
    }
    // A path ending in "/" has an empty file name, so the job's name is put after it; a full name
    // from the last run is offered as it stands, even for another job.
    QString start = LastArchiveName();
    if (start.isEmpty())
        start = job->GetName() + QLatin1String(cJobArchiveExtension);
    else if (QFileInfo(start).fileName().isEmpty())
        start += job->GetName() + QLatin1String(cJobArchiveExtension);
    QFileDialog dialog(AParent, QString(), start);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("Vorne Job Files (*.VorneJob)"));
    dialog.setDefaultSuffix(QStringLiteral("VorneJob"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString file = dialog.selectedFiles().constFirst();
    // Remembered before the write, so after a failure the dialog offers the same name again.
    LastArchiveName() = file;
    PushCursor(crHourGlass);
    // Kept in a string so that the wait cursor is gone before the message box opens.
    QString error;
    try {
        WriteJobArchive(job, file);
    } catch (const std::exception& e) {
        error = ExceptionText(e);
    }
    PopCursor();
    if (!error.isEmpty())
        DialogService()->MessageDlg(error, mtError, mbOK);
}

bool UnzipJobAvailable() { return JobArchiveImport()->Available(); }

void UnzipJobCommand(QWidget* AParent)
{
    if (!UnzipJobAvailable())
        return;
    // The dialog opens where the last one was left, else where the last
    // archive was written, as one kept dialog would.
    static QString lastFolder;
    QString start = lastFolder;
    if (start.isEmpty() && !LastArchiveName().isEmpty())
        start = QFileInfo(LastArchiveName()).absolutePath();
    QFileDialog dialog(AParent, QString(), start);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({QStringLiteral("Vorne Job Files (*.VorneJob)"), QStringLiteral("Zip Files (*.zip)")});
    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    // Taken after a cancel too, so the next run opens in the folder the user last browsed to.
    lastFolder = dialog.directory().absolutePath();
    if (chosen)
        JobArchiveImport()->Execute(dialog.selectedFiles().constFirst());
}
