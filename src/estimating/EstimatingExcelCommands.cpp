// The estimating tab's commands that leave the program: the workbook export,
// the linked template import and the printout.
#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvExceptionText.h"
#include "base/qvProcesses.h"
#include "base/qvWindows.h"
#include "estimating/EstimatingForm.h"
#include "estimating/PrintEstimatingForm.h"
#include "estimating/qvExcelExport.h"
#include "estimating/qvExcelImport.h"
#include "model/qvAlias.h"
#include "model/qvItems.h"
#include "model/qvProperties.h"
#include "storage/qvFolderStorage.h"

#include <QFileDialog>
#include <QFileInfo>

// Without a linked job the name passed on is empty, and the export still runs.
void TEstimatingForm::btnExportToExcelClick()
{
    AddToActionLog(QStringLiteral("Export To Excel button clicked in Estimating Window"));
    TqvTreeObject* job = TqvAlias::GetLinkedObject(Job());
    const QString file = EstimateExportFileName(job ? job->GetName() : QString());
    // The return in the handler matters: a failed export is logged and shown to the user, and
    // OpenWrittenFile is never reached for a file that may be missing or half written.
    try {
        ExportTreeListToXlsx(tlEstimating, file);
    } catch (const std::exception& e) {
        AddToActionLog(ExceptionText(e));
        DialogService()->MessageDlg(ExceptionText(e), mtError, mbOK);
        return;
    }
    OpenWrittenFile(file);
}

// Works in two ways. With a Sender the path comes from its File property and no dialog appears;
// with null the user is asked. Both ways meet at the same file test before ImportExcelTemplate.
void TEstimatingForm::btnImportExcelClick(TqvTreeObject* Sender)
{
    TqvTreeObject* job = TqvAlias::GetLinkedObject(Job());
    if (!job)
        return;
    QString file;
    if (Sender) {
        file = Sender->Properties()->GetValueString(QStringLiteral("File"), QString());
    } else {
        // The dialog starts in the attachments' folder on disk.
        QString start;
        if (TqvTreeObject* attachments = job->FindChild(QStringLiteral("Attachments")))
            if (auto* storage = dynamic_cast<TqvFolderStorage*>(::Storage(attachments))) {
                // Finding the folder is only a convenience. Whether the call returns false or
                // throws, start is emptied, so a partly filled path never reaches the dialog.
                try {
                    if (!storage->GetFolderPathToObject(attachments, start, false))
                        start.clear();
                } catch (const std::exception&) {
                    start.clear();
                }
            }
        QFileDialog dialog(this, QStringLiteral("Import Template"), start);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters({QStringLiteral("Excel Files (*.xls *.xlsx *.xlm *.xlmx)")});
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        file = dialog.selectedFiles().constFirst();
    }
    // A path taken from the File property may be empty, stale or name a directory, so it is tested
    // here and quietly dropped.
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return;
    ImportExcelTemplate(file);
}

void TEstimatingForm::btnPrintClick()
{
    AddToActionLog(QStringLiteral("Print button clicked in Estimating Window"));
    TPrintEstimatingForm::Execute(tlEstimating, this);
}
