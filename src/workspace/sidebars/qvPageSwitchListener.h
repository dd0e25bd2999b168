// What the pages side panel tells a window that follows the active page
// (the symbol count wizard) when it has made another page active: region
// painting off, the new page taken (true when it was), painting on again.
#pragma once

class IqvPageSwitchListener
{
public:
    virtual ~IqvPageSwitchListener() = default;
    virtual bool Listening() { return false; }
    virtual void SetRegionPainting(bool AValue) {}
    virtual bool LoadPageIntoThumbnail() { return false; }
};
// Never nil: the default listens to nothing.
IqvPageSwitchListener* PageSwitchListener();
void SetPageSwitchListener(IqvPageSwitchListener* AListener);
// The steps the pages side panel runs after a page switch.
void NotifyPageSwitched();
