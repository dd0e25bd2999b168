/*
 * Gives script properties a memo whose button hands the property to the script service.
 */
#include "editing/editors/qvcxScriptEdit.h"

#include "model/qvScriptProperty.h"
#include "model/qvServices.h"

#include <QToolButton>

TqvcxScriptEdit::TqvcxScriptEdit(QWidget* AParent) : TqvcxCustomMemo(AParent)
{
    // Cleared before PropertiesChanged runs, so the button also stays in grid cells.
    ActiveProperties()->HideButtonsIfInplace = false;
    QToolButton* edit = AddButton(QIcon(), tr("Edit"));
    edit->setText(tr("Edit"));
    edit->setToolButtonStyle(Qt::ToolButtonTextOnly);
    PropertiesChanged();
}

void TqvcxScriptEdit::DoButtonClick(int)
{
    if (auto* script = dynamic_cast<TqvScriptProperty*>(ActiveProperties()->qvProperty()))
        ScriptService()->OpenScriptEditor(script);
}
