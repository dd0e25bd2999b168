#pragma once
// The colour popup of the tree lists' colour cells: the colour dialog placed
// at a point of the owning control, kept inside the work area of the screen
// under that point.
#include "base/qvColorPickerService.h"

#include <QRect>
#include <QSize>

class TqvColorPopup : public IqvColorPicker
{
public:
    bool Execute(QObject* AOwner, const QPoint& APoint, int32_t& AColor) override;
};

// Where a popup of ASize opening at the screen point AAt goes: moved left so
// that its right edge stays inside AWorkArea and moved up so that its bottom
// edge does.
QPoint ColorPopupPosition(const QPoint& AAt, const QSize& ASize, const QRect& AWorkArea);

// Installs the popup behind the colour-picker service (once, at start-up).
void InstallColorPopup();
