/*
 * Lets the user change an object's name and type in a modal dialog and writes back only what
 * differs. EditProperties accepts an item only when it is a tree object, builds a new form over
 * the active window and hands the object to Execute, which fills the fields, waits for the answer
 * and calls the setters. InstallBasicPropertyEditing has to run before the model can reach this
 * dialog.
 */
#include "editing/qvBasicPropertiesForm.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "model/qvTreeObjects.h"

TqvBasicPropertiesForm::TqvBasicPropertiesForm(QWidget* AParent) : QDialog(AParent)
{
    setObjectName(QStringLiteral("BasicPropertiesForm"));
    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtType = new QLineEdit(this);
    edtType->setObjectName(QStringLiteral("edtType"));
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Name"), edtName);
    fields->addRow(QStringLiteral("Type"), edtType);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    // Done after the layouts are in place, since the height comes from the size hint they give.
    resize(360, sizeHint().height());
}

bool TqvBasicPropertiesForm::Execute(TqvTreeObject* AObject, const QString& ADefaultPage)
{
    if (!AObject)
        return false;
    setWindowTitle(ADefaultPage.isEmpty() ? QStringLiteral("Properties")
                                          : QStringLiteral("Properties - ") + ADefaultPage);
    edtName->setText(AObject->GetName());
    edtType->setText(AObject->ItemType());
    edtName->selectAll();
    edtName->setFocus();
    // Cancel leaves before either setter is reached, so the object stays as it was.
    if (exec() != QDialog::Accepted)
        return false;
    // The setters run only for a text that differs; OK without an edit still returns true.
    if (edtName->text() != AObject->GetName())
        AObject->SetName(edtName->text());
    if (edtType->text() != AObject->ItemType())
        AObject->SetType(edtType->text());
    return true;
}

bool TqvBasicPropertyEditing::EditProperties(TqvObject* AItem, const QString& ADefaultPageSetting)
{
    // A null item or one that is no tree object ends here with false, before a dialog appears.
    auto* object = dynamic_cast<TqvTreeObject*>(AItem);
    if (!object)
        return false;
    TqvBasicPropertiesForm form(QApplication::activeWindow());
    return form.Execute(object, ADefaultPageSetting);
}

void InstallBasicPropertyEditing()
{
    // Static because its address is handed over and must stay valid after this function returns.
    static TqvBasicPropertyEditing editing;
    SetPropertyEditing(&editing);
}
