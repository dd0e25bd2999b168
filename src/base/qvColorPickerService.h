#pragma once
// The colour picker that a tree list pops up at a colour cell, as a service:
// the program installs the real popup, tests a scripted answer, and with
// nothing installed the default cancels.
#include <QPoint>
#include <cstdint>

class QObject;

class IqvColorPicker
{
public:
    virtual ~IqvColorPicker() = default;
    // Shows the picker for AOwner (a widget) at APoint, in AOwner's client
    // coordinates, with AColor (a colour as stored: BGR) chosen; true and the
    // picked colour in AColor when the user accepts.
    virtual bool Execute(QObject* AOwner, const QPoint& APoint, int32_t& AColor) { return false; }
};
// Never nil.
IqvColorPicker* ColorPicker();
// Nil installs the default, which cancels.
void SetColorPicker(IqvColorPicker* APicker);
