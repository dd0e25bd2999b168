#pragma once
// A bookmark in the job's "Bookmarks" folder: a page, a view rectangle on it
// and an optional snapshot picture shown in a floating window.
#include "model/qvTreeObjects.h"
#include "pages/qvGeometry.h"

#include <QMetaObject>
#include <QPointer>

class TqvGraphic;

class TqvBookmark : public TqvTreeObject
{
    QV_CLASS(TqvBookmark)
public:
    ~TqvBookmark() override;

    // The view rectangle in image pixels; false when any side is missing or
    // holds the marker 2147483647.
    bool GetLocationRect(TFloatRect& ARect);
    // The picture of "Snapshot"; nil without the bookmark or the property.
    TqvGraphic* GetSnapshotGraphic();
    static TqvGraphic* GetSnapshotGraphic(TqvBookmark* ABookmark)
    {
        return ABookmark ? ABookmark->GetSnapshotGraphic() : nullptr;
    }
    // The snapshot window's last screen rectangle; false when any side is
    // missing (2147483647).
    bool GetSnapshotWindowRect(TRect& ARect);
    // Writes the four sides, creating them as number properties (undoable).
    void SetSnapshotWindowRect(const TRect& ARect);
    // Brings the open snapshot window back into view, or opens one.
    void ShowSnapshotWindow();
    static void ShowSnapshotWindow(TqvBookmark* ABookmark)
    {
        if (ABookmark)
            ABookmark->ShowSnapshotWindow();
    }
    // The open snapshot window, nil when none (it is not owned: the window
    // frees itself when closed, and the handle then reads nil).
    QObject* SnapshotWindow() const { return FSnapshotWindow.data(); }
    // The window has closed: forget it.
    void SnapshotWindowClosed();

private:
    QPointer<QObject> FSnapshotWindow;
    QMetaObject::Connection FSnapshotWindowClosing;
};
