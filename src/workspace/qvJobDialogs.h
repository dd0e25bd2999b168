#pragma once
// The program's own New and Open of the job commands, until the new-job
// wizard and the open-job dialog exist: New asks for a name and opens a new
// empty job under the root's "Jobs" folder; Open asks for a job's folder
// there and opens that job. Sending the job opens the send wizard. The other
// job dialogs stay not available.
#include "model/qvJobDialogService.h"

#include <functional>

class TqvProgramJobDialogs : public IqvJobDialogs
{
public:
    bool NewJob(const QString& ADefaultJobNumber = QString()) override;
    void OpenJob() override;
    void OpenJobFromDialog(TqvTreeObject* AJob) override;
    // "Email Job": the send wizard, once a job is open.
    bool SendFileAvailable() override;
    void SendFile() override;

    // Picks an existing folder, starting in AStartFolder; empty when
    // cancelled. Tests put a chooser of their own here.
    static std::function<QString(const QString& AStartFolder)> PickJobFolder;
};

// Installs TqvProgramJobDialogs (program start-up).
void InstallJobDialogs();
