/*
 * Builds a small fixed-size modal dialog for a name and an e-mail address and offers it as one
 * static call that edits two strings in place. EditContact creates the form, fills the fields,
 * runs it modally and copies the texts back only when the result is mrOk. The buttons do no more
 * than set that result, and the texts are returned as typed, empty ones included.
 */
#include "online/ContactEditForm.h"

#include "base/qvBaseServices.h"
#include "base/qvLocalize.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

TContactEditForm::TContactEditForm(QWidget* AOwner)
    : TqvForm(AOwner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), lblName(new QLabel(this)),
      edtName(new QLineEdit(this)), lblEmailAddress(new QLabel(this)), edtEmailAddress(new QLineEdit(this)),
      btnCancel(new QPushButton(this)), btnOK(new QPushButton(this))
{
    setObjectName(QStringLiteral("ContactEditForm"));
    edtName->setObjectName(QStringLiteral("edtName"));
    edtEmailAddress->setObjectName(QStringLiteral("edtEmailAddress"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    lblName->setBuddy(edtName);
    lblEmailAddress->setBuddy(edtEmailAddress);
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->addWidget(lblName, 0, 0);
    grid->addWidget(edtName, 0, 1);
    grid->addWidget(lblEmailAddress, 1, 0);
    grid->addWidget(edtEmailAddress, 1, 1);
    grid->setColumnMinimumWidth(1, 240);
    layout->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnOK);
    layout->addLayout(buttons);
    btnOK->setDefault(true);
    btnOK->setAutoDefault(true);
    connect(btnOK, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    // Return in a field is the default button's click.
    for (QLineEdit* edit : {edtName, edtEmailAddress})
        connect(edit, &QLineEdit::returnPressed, btnOK, &QPushButton::click);
    // In a constructor this virtual call reaches this class's own version, so the first texts are
    // set here.
    Localize();
}

void TContactEditForm::Localize()
{
    TqvForm::Localize();
    setWindowTitle(rs(39900, QStringLiteral("Contact Information")));
    lblName->setText(rs(21, QStringLiteral("Name:")));
    lblEmailAddress->setText(rs(39901, QStringLiteral("Email Address:")));
    btnCancel->setText(gsCancel);
    btnOK->setText(QStringLiteral("OK"));
}

bool TContactEditForm::EditContact(const QString& ATitle, QString& AContactName, QString& AnEmailAddress)
{
    QPointer<TContactEditForm> form = TqvForm::Create<TContactEditForm>();
    // Has to follow the creation, because the constructor's Localize sets the general title.
    form->setWindowTitle(ATitle);
    form->edtName->setText(AContactName);
    form->edtEmailAddress->setText(AnEmailAddress);
    form->adjustSize();
    // Fixed only now, at the layout's own size, which depends on the width of the localized
    // labels.
    form->setFixedSize(form->sizeHint());
    // Typing replaces the name, as it does in a box entered with Tab.
    form->edtName->setFocus();
    form->edtName->selectAll();
    const int result = form->ShowModal();
    // Events run during ShowModal and could delete the form. The pointer is then null and the
    // caller's strings stay as they were.
    if (!form)
        return false;
    const bool ok = result == mrOk;
    if (ok) {
        AContactName = form->edtName->text();
        AnEmailAddress = form->edtEmailAddress->text();
    }
    // Freed on both results, once the texts have been read.
    delete form.data();
    return ok;
}
