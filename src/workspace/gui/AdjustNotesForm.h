#pragma once
// "Adjust Notes": font, text height, colours, border and transparency of every
// note on the active page that is not a label.
#include "workspace/gui/AdjustObjectsForm.h"

class TAdjustNotesForm : public TAdjustObjectsForm
{
    Q_OBJECT
public:
    explicit TAdjustNotesForm(QWidget* AParent = nullptr);

    // Shows the dialog modally; true when OK closed it.
    static bool Execute();
};
