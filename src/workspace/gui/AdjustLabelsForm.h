#pragma once
// "Adjust Labels": font, text height, colours, border and transparency of every
// label on the active page.
#include "workspace/gui/AdjustObjectsForm.h"

class TAdjustLabelsForm : public TAdjustObjectsForm
{
    Q_OBJECT
public:
    explicit TAdjustLabelsForm(QWidget* AParent = nullptr);

    // Shows the dialog modally; true when OK closed it.
    static bool Execute();
};
