#pragma once
// The job dialogs the Takeoff tab's job commands reach: creating and opening
// jobs, adding pages, printing, sending the job and the plan room. The
// program's start-up installs its own New and Open; adding pages goes to the
// pages panel's services; the others are not
// available until their subsystems exist: they report that, and the commands
// that reach them stay disabled. Tests install recording ones.
#include <QString>

class TqvTreeObject;

class IqvJobDialogs
{
public:
    virtual ~IqvJobDialogs() = default;
    // The new job wizard with ADefaultJobNumber as the default job number;
    // true when it made (and opened) a job.
    virtual bool NewJob(const QString& ADefaultJobNumber = QString());
    // The same with a folder whose plan files the wizard lists, all checked
    // (an image bundle handed over); by default the plain wizard.
    virtual bool NewJobFromFolder(const QString& ADefaultJobNumber, const QString& ABrowseFolder);
    virtual void OpenJob();
    // Makes AJob the open job, as the job dialogs open the job they chose:
    // the open job's changes are posted and it is closed first. The default
    // opens it through the job alias.
    virtual void OpenJobFromDialog(TqvTreeObject* AJob);
    // The add pages wizard, opened through the pages panel's services.
    virtual bool AddPagesAvailable() { return true; }
    virtual void AddPages();
    virtual bool PrintAvailable() { return false; }
    virtual void Print();
    virtual bool SendFileAvailable() { return false; }
    virtual void SendFile();
    virtual bool PlanroomAvailable() { return false; }
    // Pages of a plan room into the open job; a new job from a plan room.
    virtual void AddPagesFromPlanroom();
    virtual void NewFromPlanroom();
};
// Never nil: the default reports every dialog as not available.
IqvJobDialogs* JobDialogs();
// Nil installs the default.
void SetJobDialogs(IqvJobDialogs* ADialogs);
