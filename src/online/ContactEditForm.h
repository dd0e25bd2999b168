#pragma once
// "Contact Information": the name and e-mail address of one contact of the
// send wizard's contact list.
#include "shell/forms/qvForm.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TContactEditForm : public TqvForm
{
    Q_OBJECT
public:
    explicit TContactEditForm(QWidget* AOwner = nullptr);

    // Shows the dialog titled ATitle with the two texts; on OK returns true
    // and the edited texts.
    static bool EditContact(const QString& ATitle, QString& AContactName, QString& AnEmailAddress);

    void Localize() override;

    QLabel* lblName;
    QLineEdit* edtName;
    QLabel* lblEmailAddress;
    QLineEdit* edtEmailAddress;
    QPushButton* btnCancel;
    QPushButton* btnOK;
};
