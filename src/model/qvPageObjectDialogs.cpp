/*
 * Keeps an unowned pointer to the dialogs in use, which is never nil.
 */
#include "model/qvPageObjectDialogs.h"

namespace {
IqvPageObjectDialogs gDefaultDialogs;
IqvPageObjectDialogs* gDialogs = &gDefaultDialogs;
}

IqvPageObjectDialogs* PageObjectDialogs() { return gDialogs; }
void SetPageObjectDialogs(IqvPageObjectDialogs* ADialogs) { gDialogs = ADialogs ? ADialogs : &gDefaultDialogs; }
