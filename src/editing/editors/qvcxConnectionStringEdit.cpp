/*
 * Runs the connection prompt on a copy of the edit's text and passes a confirmed, different answer
 * to SetTypedText.
 */
#include "editing/editors/qvcxConnectionStringEdit.h"

#include "editing/editors/qvcxFileEdits.h"
#include "editing/qvConnectionStringForm.h"

TqvcxConnectionStringEdit::TqvcxConnectionStringEdit(QWidget* AParent) : TqvcxCustomEdit(AParent)
{
    AddButton(EllipsisIcon(), tr("Data Link Properties"));
}

void TqvcxConnectionStringEdit::DoButtonClick(int)
{
    if (PropertyLocked(ActiveProperties()->qvProperty()))
        return;
    QString text = this->text();
    bool ok = false;
    {
        // The block ends the dialog mark before the text is set and posted.
        TqvButtonDialogScope scope(this);
        ok = TConnectionStringForm::Execute(window(), text);
    }
    if (ok && text != this->text())
        SetTypedText(text);
}
