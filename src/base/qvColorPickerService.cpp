/*
 * Keeps an unowned pointer to the installed colour picker, with the cancelling default standing in
 * for nil.
 */
#include "base/qvColorPickerService.h"

namespace {
IqvColorPicker gDefaultColorPicker;
IqvColorPicker* gColorPicker = &gDefaultColorPicker;
}

IqvColorPicker* ColorPicker() { return gColorPicker; }
void SetColorPicker(IqvColorPicker* APicker) { gColorPicker = APicker ? APicker : &gDefaultColorPicker; }
