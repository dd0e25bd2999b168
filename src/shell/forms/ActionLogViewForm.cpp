/*
 * Builds the dialog around one read-only text box and fills that box a single time. The
 * constructor only makes the widgets and connects the buttons; the static Execute puts the text in
 * before it runs the dialog, so lines logged while the dialog is open do not appear in it.
 */
#include "shell/forms/ActionLogViewForm.h"

#include "base/qvActionLog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TViewActionLogForm::TViewActionLogForm(QWidget* AOwner)
    : QDialog(AOwner, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("ViewActionLogForm"));
    setWindowTitle(QStringLiteral("View Action Log"));
    resize(600, 450);
    auto* layout = new QVBoxLayout(this);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(Memo1, 1);
    auto* buttons = new QHBoxLayout;
    BitBtn2 = new QPushButton(QStringLiteral("Copy to Clipboard"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    // Push buttons in a dialog are auto-default in Qt, so Enter would press Copy while it has the
    // focus. With this off, Enter goes to Close.
    BitBtn2->setAutoDefault(false);
    BitBtn1 = new QPushButton(QStringLiteral("&Close"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    buttons->addWidget(BitBtn2);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    layout->addLayout(buttons);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &TViewActionLogForm::CopyToClipboardClick);
}

void TViewActionLogForm::Execute(QWidget* AOwner)
{
    // The form is on the stack: it and its child widgets go when exec has returned.
    TViewActionLogForm form(AOwner);
    form.Memo1->setPlainText(GetActionLogText());
    form.exec();
}

void TViewActionLogForm::CopyToClipboardClick() { QGuiApplication::clipboard()->setText(Memo1->toPlainText()); }
