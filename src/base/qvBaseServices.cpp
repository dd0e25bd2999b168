/*
 * Holds the service objects through which lower code reaches the shell, the dialogs, the
 * estimating window and the overlay wizard. Each service has a static default and a pointer that
 * starts at it, so callers can use the getters without a nil test. The setters swap the pointer,
 * and nil brings the default back. The default dialogs log their texts and answer without waiting
 * for a user.
 */
#include "base/qvBaseServices.h"

#include "base/qvWindows.h"

#include <QDebug>

namespace {
IqvShellServices gDefaultShell;
IqvShellServices* gShell = &gDefaultShell;
IqvDialogService gDefaultDialogs;
IqvDialogService* gDialogs = &gDefaultDialogs;
}

IqvShellServices* ShellServices() { return gShell; }

// Only the pointer is kept, so the caller still owns the object and must install another or nil
// before destroying it.
void SetShellServices(IqvShellServices* AServices) { gShell = AServices ? AServices : &gDefaultShell; }

int IqvDialogService::MessageDlg(const QString& AMsg, TMsgDlgType, TMsgDlgButtons AButtons, const QString&, bool* AChecked)
{
    // Headless: nobody can answer, so take the safe choice.
    qWarning().noquote() << "MessageDlg:" << AMsg;
    if (AChecked)
        *AChecked = false;
    // The order decides when several buttons are offered: Yes, No and Cancel (1 + 2 + 8 = 11)
    // gives mrCancel, Yes and No (3) gives mrNo, and Yes alone falls through to mrNone.
    if (AButtons & mbCancel) return mrCancel;
    if (AButtons & mbNo) return mrNo;
    if (AButtons & mbOK) return mrOk;
    return mrNone;
}

namespace {
// Headless: nobody can type a password.
class TqvCancellingPasswordPrompt : public IqvPasswordPrompt
{
public:
    bool Execute(const QString& ATitle, const QString&) override
    {
        // Only the title is logged; false then reads as a cancelled prompt.
        qWarning().noquote() << "Password prompt:" << ATitle;
        return false;
    }
    QString Password() const override { return QString(); }
    bool SavePassword() const override { return false; }
    void SetSavePasswordVisible(bool) override {}
};
}

std::unique_ptr<IqvPasswordPrompt> IqvDialogService::CreatePasswordPrompt()
{
    return std::make_unique<TqvCancellingPasswordPrompt>();
}

void IqvDialogService::ShowMessage(const QString& AMsg) { qWarning().noquote() << "ShowMessage:" << AMsg; }
void IqvDialogService::DebugMessage(const QString& AMsg) { qDebug().noquote() << "Debug:" << AMsg; }

IqvDialogService* DialogService() { return gDialogs; }
void SetDialogService(IqvDialogService* AService) { gDialogs = AService ? AService : &gDefaultDialogs; }

namespace {
IqvEstimatingWindow gDefaultEstimatingWindow;
IqvEstimatingWindow* gEstimatingWindow = &gDefaultEstimatingWindow;
IqvOverlayWizard gDefaultOverlayWizard;
IqvOverlayWizard* gOverlayWizard = &gDefaultOverlayWizard;
}

IqvEstimatingWindow* EstimatingWindow() { return gEstimatingWindow; }
void SetEstimatingWindow(IqvEstimatingWindow* AWindow)
{
    gEstimatingWindow = AWindow ? AWindow : &gDefaultEstimatingWindow;
}

IqvOverlayWizard* OverlayWizard() { return gOverlayWizard; }
void SetOverlayWizard(IqvOverlayWizard* AWizard) { gOverlayWizard = AWizard ? AWizard : &gDefaultOverlayWizard; }
