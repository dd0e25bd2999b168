#pragma once
// "Confirm Copy Section": how pasted sections are placed, into their own
// items or into new ones.
#include "shell/forms/qvForm.h"

class QLabel;
class QPushButton;
class QRadioButton;

class TConfirmCopySectionForm : public TqvForm
{
    Q_OBJECT
public:
    explicit TConfirmCopySectionForm(QWidget* AParent = nullptr);
    ~TConfirmCopySectionForm() override;
    void Localize() override;

    // 0: paste into new items, 1: into the same items, 2: cancelled.
    static int Execute();

    QLabel* lblQuestion;
    QRadioButton* rbSameItem;
    QRadioButton* rbNewItem;
    QPushButton* btnOk;
    QPushButton* btnCancel;
};
