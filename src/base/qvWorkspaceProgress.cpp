#include "base/qvWorkspaceProgress.h"

namespace {
IqvWorkspaceProgress gDefaultProgress;
IqvWorkspaceProgress* gProgress = &gDefaultProgress;
} // namespace

IqvWorkspaceProgress* WorkspaceProgress() { return gProgress; }
void SetWorkspaceProgress(IqvWorkspaceProgress* AProgress) { gProgress = AProgress ? AProgress : &gDefaultProgress; }

void ShowWorkspaceProgress(int APercent)
{
    IqvWorkspaceProgress* bar = WorkspaceProgress();
    // A bar animates towards a lower position but jumps back from a higher
    // one: stepping past the value first shows it without delay.
    if (APercent >= 100) {
        bar->SetProgressMax(101);
        bar->SetProgressPosition(101);
        bar->SetProgressPosition(100);
        bar->SetProgressMax(100);
    } else {
        bar->SetProgressPosition(APercent + 1);
        bar->SetProgressPosition(APercent);
    }
}
