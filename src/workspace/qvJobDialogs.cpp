/*
 * Passes the job commands on to the program's dialogs, opening the send and add-pages ones only
 * while the current job alias has a linked object. InstallJobDialogs hands the one instance to the
 * job dialog service.
 */
#include "workspace/qvJobDialogs.h"

#include "jobs/NewJobUnit.h"
#include "jobs/OpenJobUnit.h"
#include "model/qvAlias.h"
#include "estimating/PrintForm.h"
#include "online/NewFromPlanroomUnit.h"
#include "online/SendFileForm.h"

#include <QApplication>

bool TqvProgramJobDialogs::NewJob(const QString& ADefaultJobNumber)
{
    return TNewJobForm::Execute(ADefaultJobNumber, QString());
}

bool TqvProgramJobDialogs::NewJobFromFolder(const QString& ADefaultJobNumber, const QString& ABrowseFolder)
{
    return TNewJobForm::Execute(ADefaultJobNumber, ABrowseFolder);
}

void TqvProgramJobDialogs::OpenJob() { TOpenJobForm::Execute(); }

bool TqvProgramJobDialogs::SendFileAvailable()
{
    // Job() may give no alias at all, and an alias without a linked object counts as no open job.
    TqvJobAlias* alias = Job();
    return alias && alias->LinkedObject();
}

void TqvProgramJobDialogs::SendFile()
{
    if (SendFileAvailable())
        TSendFileForm::Execute(QApplication::activeWindow());
}

bool TqvProgramJobDialogs::PrintAvailable() { return SendFileAvailable(); }

void TqvProgramJobDialogs::Print() { TPrintForm::Execute(); }

void TqvProgramJobDialogs::AddPagesFromPlanroom()
{
    if (SendFileAvailable())
        TNewFromPlanroomForm::Execute(QString(), true, false);
}

void TqvProgramJobDialogs::NewFromPlanroom() { TNewFromPlanroomForm::Execute(); }

void InstallJobDialogs()
{
    // SetJobDialogs gets only a pointer, so the object is static and outlives the call.
    static TqvProgramJobDialogs dialogs;
    SetJobDialogs(&dialogs);
}
