#pragma once
// "Adjust Dimensions": font, text height, text colour and line colour of every
// dimension on the active page.
#include "workspace/gui/AdjustObjectsForm.h"

class TAdjustDimensionsForm : public TAdjustObjectsForm
{
    Q_OBJECT
public:
    explicit TAdjustDimensionsForm(QWidget* AParent = nullptr);

    // Shows the dialog modally; true when OK closed it.
    static bool Execute();
};
