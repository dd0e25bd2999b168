#pragma once
// The windows that page objects open from model code: the confirmation of a
// newly drawn dimension and a bookmark's floating snapshot window. The
// takeoff workspace installs the real ones; the default confirms every
// dimension and opens no window.
class QObject;
class TqvTreeObject;

class IqvPageObjectDialogs
{
public:
    virtual ~IqvPageObjectDialogs() = default;
    // "Confirm Dimension Properties" on the dimension: shows its length, may
    // write new colours and a new text height to it, and gives true on OK.
    virtual bool ConfirmDimension(TqvTreeObject* ADimension) { return true; }
    // Opens a new snapshot window for the bookmark and gives it, or nil when
    // none opens. The window belongs to the workspace and frees itself when
    // it is closed.
    virtual QObject* OpenSnapshotWindow(TqvTreeObject* ABookmark) { return nullptr; }
    // Shows an open snapshot window and moves it back onto the desktop's
    // work area.
    virtual void ShowSnapshotWindow(QObject* AWindow) {}
};

IqvPageObjectDialogs* PageObjectDialogs();
// Nil installs the default.
void SetPageObjectDialogs(IqvPageObjectDialogs* ADialogs);
