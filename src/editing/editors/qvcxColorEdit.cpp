#include "editing/editors/qvcxColorEdit.h"

#include "editing/editors/qvPropertyEditorDelegate.h"

#include <QPointer>
#include <QTimer>

TqvcxColorEdit::TqvcxColorEdit(QWidget* AParent) : TqvColorEdit(AParent)
{
    FProperties.OnChanged = [] {};
}

void TqvcxColorEdit::SetInplace(bool AValue)
{
    FInplace = AValue;
    setFlat(AValue);
}

void TqvcxColorEdit::showEvent(QShowEvent* AEvent)
{
    TqvColorEdit::showEvent(AEvent);
    // A grid's editor drops its picker down at once, after the grid has
    // given it its value and place.
    if (!FInplace || FOpened)
        return;
    FOpened = true;
    QPointer<TqvcxColorEdit> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->isVisible())
            return;
        // The grid keeps its editor open while the popup has the focus.
        self->setProperty(cButtonDialogOpen, true);
        self->DropDown();
        if (self)
            self->setProperty(cButtonDialogOpen, QVariant());
    });
}

void TqvcxColorEdit::Picked(TColor AColor)
{
    TqvColorEdit::Picked(AColor);
    if (FProperties.ImmediatePost())
        emit PostValue();
}
