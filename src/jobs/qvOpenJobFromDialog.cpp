/*
 * Opens a job for a dialog while the window goes on painting, and finds the page to show
 * afterwards. The order matters: the old job is closed, messages and types are locked, the load
 * hooks are set, the job is opened through the alias, and only then are the queued types applied.
 * A scope object takes the set-up back on return and on exception alike. The hooks and flags are
 * global, so a nested open would clear those of the outer one.
 */
#include "jobs/qvOpenJobFromDialog.h"

#include "base/qvLocalize.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroups.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "model/qvTypes.h"
#include "pages/qvPage.h"
#include "storage/qvStorage.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QWidget>

namespace {
// Undoes what the open set up, in reverse, whatever the open did.
struct TOpenScope
{
    // Events run during the load and may delete the dialog; the guarded pointer is null then.
    QPointer<QWidget> Dialog;
    // Each flag is set just after its step, so the destructor takes back only what was reached.
    bool MessagesLocked = false;
    bool TypesLocked = false;
    bool CursorShown = false;
    ~TOpenScope()
    {
        // Cleared before the type lock is released, so types applied from here after a failed open
        // no longer write to the status line.
        FOnLoadObject = nullptr;
        FOnApplyType = nullptr;
        if (TypesLocked)
            LockApplyType(false);
        if (IqvFormBroadcaster* forms = qvFormList()) {
            if (MessagesLocked)
                forms->LockMessages(false);
            // Comes after the unlocking, so that neither this notice nor the refresh is sent under
            // the message lock.
            if (TqvJobAlias* alias = Job())
                forms->AliasLinked(alias);
            forms->RefreshForms();
        }
        ProcessMessagesWhileLoadingTree = false;
        ProcessMessagesWhileApplyingType = false;
        if (Dialog)
            Dialog->setEnabled(true);
        if (CursorShown)
            QApplication::restoreOverrideCursor();
    }
};
} // namespace

void ShowLoadingObject(QLabel* AStatusLine, TqvTreeObject* AObject, const QString& APrefix)
{
    if (!AStatusLine || !AObject)
        return;
    AStatusLine->setVisible(true);
    AStatusLine->setText(APrefix + AObject->FullPath());
    QCoreApplication::processEvents();
}

void OpenJobFromDialog(const QString& AJobPath, QWidget* ADialog, QLabel* AStatusLine, const QString& ALoadingPrefix)
{
    TqvJobAlias* alias = Job();
    if (!alias)
        return;
    QPointer<QLabel> status(AStatusLine);
    if (ADialog)
        ADialog->setEnabled(false);
    if (status)
        status->setText(QStringLiteral("Unloading Job..."));
    QCoreApplication::processEvents();
    TOpenScope scope;
    scope.Dialog = ADialog;
    if (alias->LinkedObject())
        alias->Close();
    QCoreApplication::processEvents();
    if (IqvFormBroadcaster* forms = qvFormList()) {
        forms->LockMessages(true);
        scope.MessagesLocked = true;
    }
    ProcessMessagesWhileLoadingTree = true;
    ProcessMessagesWhileApplyingType = true;
    LockApplyType(true);
    scope.TypesLocked = true;
    // Captures copies, because the global hooks call it from inside the load. If the label is
    // deleted meanwhile, ShowLoadingObject gets null and does nothing.
    const auto show = [status, ALoadingPrefix](TqvTreeObject* AObject) {
        ShowLoadingObject(status.data(), AObject, ALoadingPrefix);
    };
    FOnLoadObject = show;
    FOnApplyType = show;
    NewChangeGroup(QStringLiteral("Open Job"));
    try {
        alias->Open(AJobPath.trimmed());
    } catch (...) {
        PostChanges();
        throw;
    }
    PostChanges();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    scope.CursorShown = true;
    // Applies the types queued while the job loaded.
    scope.TypesLocked = false;
    // The flag is already off, so an exception from here does not make the scope release the lock
    // twice.
    LockApplyType(false);
}

void OpenJobFromDialog(TqvTreeObject* AJob, QWidget* ADialog, QLabel* AStatusLine, const QString& ALoadingPrefix)
{
    // Only the path is passed on, so nothing depends on AJob once the current job is closed.
    if (AJob)
        OpenJobFromDialog(AJob->FullPath(), ADialog, AStatusLine, ALoadingPrefix);
}

TqvTreeObject* FirstPageBelow(TqvTreeObject* AObject)
{
    if (!AObject)
        return nullptr;
    AObject->ChildListNeeded();
    // A child is tested before what lies below it, and its whole branch before the next sibling: a
    // folder holding page A, followed by page B, gives A.
    for (int i = 0; i < AObject->Items()->Count(); ++i) {
        TqvTreeObject* child = AObject->Items()->GetItem(i);
        if (AsPage(child) || child->IsType(QStringLiteral("Page")))
            return child;
        if (TqvTreeObject* page = FirstPageBelow(child))
            return page;
    }
    return nullptr;
}

void ShowOpenJobsFirstPage()
{
    // A null job gives a null page, so the one test below covers a missing alias, job or page.
    TqvTreeObject* job = Job() ? TqvAlias::GetLinkedObject(Job()) : nullptr;
    TqvTreeObject* page = FirstPageBelow(job);
    if (!page || !PointerTools())
        return;
    NewChangeGroup(cgsPageSelect);
    PointerTools()->ShowPageInActivePlanView(page);
    PostChanges();
}
