#pragma once
// The dialog service the program installs: real QMessageBox and
// QInputDialog windows behind the model's IqvDialogService.
#include "model/qvServices.h"

#include <QMessageBox>

class TqvMessageBoxDialogService : public IqvDialogService
{
public:
    int MessageDlg(const QString& AMsg, TMsgDlgType AType, TMsgDlgButtons AButtons,
                   const QString& ACheckText = QString(), bool* AChecked = nullptr) override;
    int MessageDlgEx(const QString& AMsg, TMsgDlgType AType, TMsgDlgButtons AButtons, TMsgDlgBtn ADefaultButton,
                     const QString& ACheckText = QString(), bool* AChecked = nullptr) override;
    void ShowMessage(const QString& AMsg) override;
    bool InputQuery(const QString& ACaption, const QString& APrompt, QString& AValue) override;
    // The password prompt dialog, over the active window.
    std::unique_ptr<IqvPasswordPrompt> CreatePasswordPrompt() override;
    // OK and "Break"; Break stops in the attached debugger.
    void DebugMessage(const QString& AMsg) override;
};

// Puts a message too tall for the screen into a scrolling area, so the box
// and its buttons always fit.
void FitMessageToScreen(QMessageBox* ABox);
// Builds the message box of a MessageDlg call (not shown): the icon by
// type, the buttons asked for with their modal results, the default button,
// and the check box when ACheckText is given. Exposed for tests.
QMessageBox* CreateMessageDlg(const QString& AMsg, TMsgDlgType AType, TMsgDlgButtons AButtons,
                              TMsgDlgBtn ADefaultButton, const QString& ACheckText, QWidget* AParent = nullptr);
// The modal result of the button the user pressed in such a box.
int MessageDlgResult(QMessageBox* ABox);

// Installs the service (once, at start-up).
void InstallDialogService();
