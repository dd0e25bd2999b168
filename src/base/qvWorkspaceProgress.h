#pragma once
// The takeoff window's progress bar, as long operations on pages see it.
// The shell installs the real bar; with none installed a default that does
// nothing answers.
class IqvWorkspaceProgress
{
public:
    virtual ~IqvWorkspaceProgress() = default;
    // Shows the bar (and repaints its panel so it appears at once).
    virtual void ShowProgress() {}
    virtual void HideProgress() {}
    virtual int ProgressMax() const { return 100; }
    virtual void SetProgressMax(int AMax) {}
    virtual void SetProgressPosition(int APosition) {}
};
IqvWorkspaceProgress* WorkspaceProgress();
// Null restores the default.
void SetWorkspaceProgress(IqvWorkspaceProgress* AProgress);

// Moves the bar to APercent so that it paints the new position at once: the
// position is set one above first, with the maximum raised to 101 for the
// moment when APercent is 100.
void ShowWorkspaceProgress(int APercent);
