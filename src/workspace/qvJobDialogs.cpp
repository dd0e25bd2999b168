#include "workspace/qvJobDialogs.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvItems.h"
#include "online/SendFileForm.h"
#include "storage/qvRoot.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

namespace {
const QString cJobs = QStringLiteral("Jobs");

// The folder all jobs live in: made the first time it is needed, outside
// the undo history (no command of the user's made it).
TqvTreeObject* jobsFolder()
{
    TqvRoot* root = Root();
    if (!root)
        return nullptr;
    if (TqvTreeObject* jobs = root->Items()->ByName(cJobs))
        return jobs;
    TqvTreeObject* jobs = nullptr;
    WithoutUndo([&] { jobs = root->Items()->FindOrNew(cJobs, TqvFolder::StaticClass()); });
    return jobs;
}

void openJob(TqvTreeObject* AJob)
{
    TqvJobAlias* alias = Job();
    if (!alias || !AJob)
        return;
    if (alias->LinkedObject() == AJob)
        return;
    if (alias->LinkedObject()) {
        PostChanges();
        alias->Close();
    }
    alias->Open(AJob);
}
}

std::function<QString(const QString&)> TqvProgramJobDialogs::PickJobFolder = [](const QString& AStartFolder) {
    return QFileDialog::getExistingDirectory(nullptr, QStringLiteral("Open Job"), AStartFolder,
                                             QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
};

bool TqvProgramJobDialogs::NewJob(const QString& ADefaultJobNumber)
{
    TqvTreeObject* jobs = jobsFolder();
    if (!jobs)
        return false;
    QString name = ADefaultJobNumber;
    if (!DialogService()->InputQuery(QStringLiteral("New Job"), QStringLiteral("Job name:"), name))
        return false;
    name = name.trimmed();
    if (name.isEmpty())
        return false;
    if (jobs->Items()->ByName(name)) {
        DialogService()->MessageDlg(QStringLiteral("A job named \"%1\" already exists.").arg(name), mtError, mbOK);
        return false;
    }
    NewChangeGroup(QStringLiteral("New Job"));
    TqvTreeObject* job = nullptr;
    try {
        // Of type "Job": items under it keep their own copies of their types'
        // properties, so what a job stores stays as it was measured.
        job = TqvTreeObject::New<TqvItem>(jobs, false, QStringLiteral("Job"), name);
    } catch (...) {
        PostChanges();
        throw;
    }
    PostChanges();
    AddToActionLog(QStringLiteral("New Job: ") + job->FullPath());
    openJob(job);
    return true;
}

void TqvProgramJobDialogs::OpenJob()
{
    TqvRoot* root = Root();
    TqvTreeObject* jobs = jobsFolder();
    if (!root || !jobs)
        return;
    QString start;
    root->GetFolderPathToObject(jobs, start, false);
    const QString chosen = PickJobFolder(start);
    if (chosen.isEmpty())
        return;
    const QString wanted = QDir::cleanPath(QDir(chosen).absolutePath());
    for (int i = 0; i < jobs->Items()->Count(); ++i) {
        TqvTreeObject* job = jobs->Items()->GetItem(i);
        QString folder;
        if (root->GetFolderPathToObject(job, folder, false) && QDir::cleanPath(QDir(folder).absolutePath()) == wanted) {
            openJob(job);
            return;
        }
    }
    DialogService()->MessageDlg(
        QStringLiteral("There is no job in the folder \"%1\".").arg(QDir::toNativeSeparators(chosen)), mtError, mbOK);
}

void TqvProgramJobDialogs::OpenJobFromDialog(TqvTreeObject* AJob) { openJob(AJob); }

bool TqvProgramJobDialogs::SendFileAvailable()
{
    TqvJobAlias* alias = Job();
    return alias && alias->LinkedObject();
}

void TqvProgramJobDialogs::SendFile()
{
    if (SendFileAvailable())
        TSendFileForm::Execute(QApplication::activeWindow());
}

void InstallJobDialogs()
{
    static TqvProgramJobDialogs dialogs;
    SetJobDialogs(&dialogs);
}
