#pragma once
// The program's job dialogs of the job commands: New opens the new job
// wizard, Open the open job dialog, sending the job the send wizard, the
// plan-room commands the plan-room wizard. The other job dialogs stay not
// available.
#include "model/qvJobDialogService.h"

class TqvProgramJobDialogs : public IqvJobDialogs
{
public:
    bool NewJob(const QString& ADefaultJobNumber = QString()) override;
    bool NewJobFromFolder(const QString& ADefaultJobNumber, const QString& ABrowseFolder) override;
    void OpenJob() override;
    // "Email Job": the send wizard, once a job is open.
    bool SendFileAvailable() override;
    void SendFile() override;
    // "Print": the page printing dialog (available once a job is open).
    bool PrintAvailable() override;
    void Print() override;
    // The plan-room wizard: pages into the open job, a new job from a link
    // file.
    bool PlanroomAvailable() override { return true; }
    void AddPagesFromPlanroom() override;
    void NewFromPlanroom() override;
};

// Installs TqvProgramJobDialogs (program start-up).
void InstallJobDialogs();
