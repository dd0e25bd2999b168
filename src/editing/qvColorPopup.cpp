/*
 * Places the colour picker at a point given in the owner's coordinates, or in screen coordinates
 * without an owning widget.
 */
#include "editing/qvColorPopup.h"

#include <QApplication>
#include <QWidget>

bool TqvColorPopup::Execute(QObject* AOwner, const QPoint& APoint, int32_t& AColor)
{
    auto* owner = qobject_cast<QWidget*>(AOwner);
    const QPoint at = owner ? owner->mapToGlobal(APoint) : APoint;
    // The picker gets a copy, so a cancelled pick leaves AColor unchanged.
    TColor color = AColor;
    if (!ExecuteColorPicker(owner ? owner->parentWidget() : QApplication::activeWindow(), at, color, true))
        return false;
    AColor = color;
    return true;
}

void InstallColorPopup()
{
    static TqvColorPopup popup;
    SetColorPicker(&popup);
}
