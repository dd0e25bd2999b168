/*
 * Gives the job commands one replaceable object to call, with defaults that mostly show a "not
 * available" message. JobDialogs returns the installed object, or the built-in one until
 * SetJobDialogs is called.
 */
#include "model/qvJobDialogService.h"
#include "model/qvServices.h"

#include "base/qvBaseServices.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroups.h"

namespace {
void jobDialogNotAvailable(const QString& AWhat)
{
    DialogService()->ShowMessage(AWhat + QStringLiteral(" is not available."));
}
IqvJobDialogs gDefaultJobDialogs;
IqvJobDialogs* gJobDialogs = &gDefaultJobDialogs;
}
bool IqvJobDialogs::NewJob(const QString&)
{
    jobDialogNotAvailable(QStringLiteral("The new job wizard"));
    return false;
}
bool IqvJobDialogs::NewJobFromFolder(const QString& ADefaultJobNumber, const QString&)
{
    // The folder is dropped here, and the call is virtual, so a subclass that overrides only
    // NewJob also serves this entry.
    return NewJob(ADefaultJobNumber);
}

void IqvJobDialogs::OpenJobFromDialog(TqvTreeObject* AJob)
{
    TqvJobAlias* alias = Job();
    // Opening the job that is already open does nothing, so it is neither closed nor reloaded.
    if (!alias || !AJob || alias->LinkedObject() == AJob)
        return;
    if (alias->LinkedObject()) {
        // Changes are posted while the old job is still linked; after Close the alias no longer
        // stands for it.
        PostChanges();
        alias->Close();
    }
    alias->Open(AJob);
}
void IqvJobDialogs::OpenJob() { jobDialogNotAvailable(QStringLiteral("The open job dialog")); }
void IqvJobDialogs::AddPages() { PagesPanelServices()->AddPages(); }
void IqvJobDialogs::Print() { jobDialogNotAvailable(QStringLiteral("Printing")); }
void IqvJobDialogs::SendFile() { jobDialogNotAvailable(QStringLiteral("Sending the job")); }
void IqvJobDialogs::AddPagesFromPlanroom() { jobDialogNotAvailable(QStringLiteral("The plan room")); }
void IqvJobDialogs::NewFromPlanroom() { jobDialogNotAvailable(QStringLiteral("The plan room")); }
IqvJobDialogs* JobDialogs() { return gJobDialogs; }
// Only the pointer is stored and nothing is deleted, so an installed object must live until it is
// replaced.
void SetJobDialogs(IqvJobDialogs* ADialogs) { gJobDialogs = ADialogs ? ADialogs : &gDefaultJobDialogs; }
