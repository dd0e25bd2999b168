#pragma once
// A plain properties dialog: the object's name and type, OK and Cancel. The
// program edits item properties through it until the full properties dialog
// with its property pages exists; the default page asked for is shown in the
// title only.
#include <QDialog>

#include "model/qvServices.h"

class QLineEdit;
class QPushButton;
class TqvTreeObject;

class TqvBasicPropertiesForm : public QDialog
{
public:
    explicit TqvBasicPropertiesForm(QWidget* AParent = nullptr);

    // Shows the object's name and type modally; OK writes back what changed.
    bool Execute(TqvTreeObject* AObject, const QString& ADefaultPage);

    QLineEdit* edtName;
    QLineEdit* edtType;
    QPushButton* btnOK;
    QPushButton* btnCancel;
};

class TqvBasicPropertyEditing : public IqvPropertyEditing
{
public:
    bool EditProperties(TqvObject* AItem, const QString& ADefaultPageSetting) override;
};

// Installs the plain dialog as the model's property editing.
void InstallBasicPropertyEditing();
