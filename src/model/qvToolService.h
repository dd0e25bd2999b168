#pragma once
// What page drawing asks of the plan view's pointer tools beyond the pointer
// tool service: whether the current tool is a pan tool (the page then draws
// fast) and whether it lets the pointer snap to CAD entities. The takeoff
// workspace installs the real answer; until then no pan tool runs and no tool
// snaps.
class IqvToolService
{
public:
    virtual ~IqvToolService() = default;
    // The current pointer tool pans the view (TmaPan, TmaRightPan).
    virtual bool IsPanToolRunning() { return false; }
    // The current pointer tool lets the pointer snap.
    virtual bool CurrentToolAllowsSnapping() { return false; }
    // The current pointer tool snaps to right angles (a count's rubber line
    // from its last point only shows then).
    virtual bool IsOrthoSnapping() { return false; }
};

// Never nil: the default answers when none is installed.
IqvToolService* ToolService();
// Nil installs the default.
void SetToolService(IqvToolService* AService);
