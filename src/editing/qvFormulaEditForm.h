#pragma once
// The formula editor dialog: one formula text edited in a multi-line box.
#include <QString>

class QWidget;
class TqvProperty;

class TFormulaEditForm
{
public:
    // Shows the dialog on AFormula; true on OK, with AFormula the edited text.
    static bool Execute(QString& AFormula, TqvProperty* AProperty, QWidget* AParent = nullptr);
};
