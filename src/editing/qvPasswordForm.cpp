/*
 * Builds a modal password dialog in code and wraps it in a small class that offers it through the
 * prompt interface. The wrapper owns the form, passes Execute on to it, and afterwards reads the
 * typed text and the tick straight from the form's widgets. Both live as long as the form, so they
 * carry over from one Execute to the next.
 */
#include "editing/qvPasswordForm.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/gui/qvLocalizeControls.h"

TPasswordForm::TPasswordForm(QWidget* AParent) : QDialog(AParent)
{
    setObjectName(QStringLiteral("PasswordForm"));
    lblPassword = new QLabel(QStringLiteral("Password:"), this);
    lblPassword->setObjectName(QStringLiteral("lblPassword"));
    lblPassword->setWordWrap(true);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setEchoMode(QLineEdit::Password);
    lblPassword->setBuddy(Edit1);
    cbSavePassword = new QCheckBox(QStringLiteral("Save Password"), this);
    cbSavePassword->setObjectName(QStringLiteral("cbSavePassword"));
    // Ticked once, here; Execute does not reset it, so a box the user cleared stays cleared on the
    // next call.
    cbSavePassword->setChecked(true);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject); // Esc rejects as well

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblPassword);
    layout->addWidget(Edit1);
    layout->addWidget(cbSavePassword);
    layout->addLayout(buttons);
    setSizeGripEnabled(false);

    LocalizeControl(cbSavePassword, 42301);
}

bool TPasswordForm::Execute(const QString& ATitle, const QString& ACaption)
{
    setWindowTitle(ATitle);
    lblPassword->setText(ACaption);
    Edit1->setFocus();
    return exec() == QDialog::Accepted;
}

TqvPasswordFormPrompt::TqvPasswordFormPrompt(QWidget* AParent) : FForm(std::make_unique<TPasswordForm>(AParent)) {}

bool TqvPasswordFormPrompt::Execute(const QString& ATitle, const QString& ACaption)
{
    return FForm->Execute(ATitle, ACaption);
}

// Gives the text after Cancel too, so the caller has to go by the result of Execute.
QString TqvPasswordFormPrompt::Password() const { return FForm->Edit1->text(); }

bool TqvPasswordFormPrompt::SavePassword() const { return FForm->cbSavePassword->isChecked(); }

// Hiding the box leaves its tick alone: an untouched hidden box still makes SavePassword return
// true.
void TqvPasswordFormPrompt::SetSavePasswordVisible(bool AVisible) { FForm->cbSavePassword->setVisible(AVisible); }
