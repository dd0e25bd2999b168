/*
 * Holds a non-owning pointer to the current chooser; null puts the cancelling default back.
 */
#include "base/qvFileChooserService.h"

namespace {
IqvFileChooser gDefaultFileChooser;
IqvFileChooser* gFileChooser = &gDefaultFileChooser;
}

IqvFileChooser* FileChooser() { return gFileChooser; }
void SetFileChooser(IqvFileChooser* AChooser) { gFileChooser = AChooser ? AChooser : &gDefaultFileChooser; }
