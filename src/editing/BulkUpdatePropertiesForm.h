#pragma once
// "Bulk Update Properties": a developer's dialog that sets the group or the
// input flag of named properties, or deletes them, on an object and every
// object below it in one pass. Each pass that changes anything is one change
// group "Bulk Update Properties", posted at its end, so one undo takes the
// whole pass back.
#include "model/qvObjectGuard.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TqvTreeObject;

class TBulkUpdatePropertiesForm : public QDialog
{
    Q_OBJECT
public:
    explicit TBulkUpdatePropertiesForm(TqvTreeObject* AObject, QWidget* AOwner = nullptr);
    // Shows the dialog modally for the object until "Close".
    static void Execute(TqvTreeObject* AObject, QWidget* AOwner = nullptr);

    // "Go": one pass from the object; ends with "N properties updated.".
    void btnGoClick();
    // One object of the pass: each listed name, in order, then each child.
    void UpdateObject(TqvTreeObject* AObject);
    // The properties found in the last pass.
    int PropertyCount() const { return FPropertyCount; }

    QLabel* lblProperties = nullptr;
    QPlainTextEdit* mmoProperties = nullptr;
    QCheckBox* cbGroup = nullptr;
    QLineEdit* Edit1 = nullptr;
    QCheckBox* cbInput = nullptr;
    QCheckBox* cbBlank = nullptr;
    QCheckBox* cbDelete = nullptr;
    QPushButton* btnGo = nullptr;
    QPushButton* btnClose = nullptr;

    static const QString cPropertiesUpdated;

private:
    void Localize();

    TqvGuardedRef<TqvTreeObject> FObject;
    int FPropertyCount = 0;
    QStringList FNames;
};
