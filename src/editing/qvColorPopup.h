#pragma once
// The colour popup of the tree lists' colour cells: the program's colour
// picker popped up at a point of the owning control, kept inside the work
// area of the screen under that point.
#include "base/qvColorPickerService.h"
#include "shell/qvColorPicker.h"

class TqvColorPopup : public IqvColorPicker
{
public:
    bool Execute(QObject* AOwner, const QPoint& APoint, int32_t& AColor) override;
};

// Installs the popup behind the colour-picker service (once, at start-up).
void InstallColorPopup();
