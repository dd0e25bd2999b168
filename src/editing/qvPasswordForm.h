#pragma once
// The password prompt: a prompt text, a masked edit, "Save Password", OK and
// Cancel. The caller makes one, runs Execute as often as it needs, then reads
// the edit and the box.
#include <QDialog>

#include "base/qvBaseServices.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TPasswordForm : public QDialog
{
public:
    explicit TPasswordForm(QWidget* AParent = nullptr);

    // Sets the window title and the prompt, shows the dialog modally; true
    // when it was closed with OK. The typed text stays between calls.
    bool Execute(const QString& ATitle, const QString& ACaption);

    QLabel* lblPassword;
    QLineEdit* Edit1;
    QCheckBox* cbSavePassword;
    QPushButton* btnOK;
    QPushButton* btnCancel;
};

// The dialog service's password prompt over a TPasswordForm.
class TqvPasswordFormPrompt : public IqvPasswordPrompt
{
public:
    explicit TqvPasswordFormPrompt(QWidget* AParent = nullptr);
    bool Execute(const QString& ATitle, const QString& ACaption) override;
    QString Password() const override;
    bool SavePassword() const override;
    void SetSavePasswordVisible(bool AVisible) override;
    TPasswordForm* Form() const { return FForm.get(); }

private:
    std::unique_ptr<TPasswordForm> FForm;
};
