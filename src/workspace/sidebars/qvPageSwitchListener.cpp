/*
 * Tells one registered listener about a page switch. A do-nothing object stands in when none is
 * set, so callers need no test for nil; a listener that is not listening is skipped.
 */
#include "workspace/sidebars/qvPageSwitchListener.h"

namespace
{
IqvPageSwitchListener gNone;
IqvPageSwitchListener* gListener = &gNone;
} // namespace

IqvPageSwitchListener* PageSwitchListener() { return gListener; }
void SetPageSwitchListener(IqvPageSwitchListener* AListener) { gListener = AListener ? AListener : &gNone; }

void NotifyPageSwitched()
{
    IqvPageSwitchListener* l = PageSwitchListener();
    if (!l->Listening())
        return;
    l->SetRegionPainting(false);
    if (l->LoadPageIntoThumbnail())
        l->SetRegionPainting(true);
}
