#pragma once
// The workspace's windows behind the page objects' dialog seam: the
// confirmation of a new dimension and the bookmarks' snapshot windows.
#include "model/qvPageObjectDialogs.h"

class TqvWorkspacePageObjectDialogs : public IqvPageObjectDialogs
{
public:
    bool ConfirmDimension(TqvTreeObject* ADimension) override;
    QObject* OpenSnapshotWindow(TqvTreeObject* ABookmark) override;
    void ShowSnapshotWindow(QObject* AWindow) override;
};

// Installs the workspace's dialogs and the scale disclaimer window (program
// start-up).
void InstallWorkspacePageObjectDialogs();
