#pragma once
// "Delete Items": takeoff items whose last section was deleted, each with a
// check box; "&Yes" deletes the checked ones.
#include "shell/forms/qvForm.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class TqvSimpleTreeObjectList;

class TDeleteItemsForm : public TqvForm
{
    Q_OBJECT
public:
    explicit TDeleteItemsForm(QWidget* AParent = nullptr);
    ~TDeleteItemsForm() override;
    void Localize() override;

    // Lists the items (all checked); the deleted ones leave AList. True when
    // closed by "&Yes" or "&No".
    static bool Execute(TqvSimpleTreeObjectList* AList);

    QLabel* lblIcon;
    QLabel* lblText;
    QListWidget* lstItems;
    QPushButton* btnCheckAll;
    QPushButton* btnUncheckAll;
    QLabel* lblSure;
    QCheckBox* chkDoNotAsk;
    QPushButton* btnYes;
    QPushButton* btnNo;
    TqvSimpleTreeObjectList* FList = nullptr;

    void Fill(TqvSimpleTreeObjectList* AList);
    void SetAllChecked(bool AChecked);
    void YesClick();
};
