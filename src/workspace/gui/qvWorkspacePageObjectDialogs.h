#pragma once
// The workspace's windows behind the page objects' dialog seam: the
// confirmation of a new dimension. Snapshot windows keep the default
// behaviour until their window exists.
#include "model/qvPageObjectDialogs.h"

class TqvWorkspacePageObjectDialogs : public IqvPageObjectDialogs
{
public:
    bool ConfirmDimension(TqvTreeObject* ADimension) override;
};

// Installs the workspace's dialogs and the scale disclaimer window (program
// start-up).
void InstallWorkspacePageObjectDialogs();
