#pragma once
// The overlay's two-point alignment as a pointer tool: presses and moves in
// the plan view drive the overlay's align state machine (pages/qvAlignOverlay)
// and the box changes are one change group "Align Overlay".
#include "model/qvObjectGuard.h"
#include "workspace/tools/qvMouseAction.h"

#include <memory>

class TmaAlignOverlay;
class TqvOverlay;

class TmaAlignOverlayTool : public TMouseAction
{
public:
    TmaAlignOverlayTool();
    ~TmaAlignOverlayTool() override;

    void OnMouseMove(bool& Handled) override;
    void OnMouseDown(bool& Handled) override;
    void OnMouseUp() override;
    void DoCancel() override;
    void Done() override;
    QString ToolHint() override;
    bool IsModifyingObject(TqvObject* AObject) override;

    TqvOverlay* Overlay() const { return FOverlay.Get(); }
    TmaAlignOverlay* Align() const { return FAlign.get(); }

private:
    friend TmaAlignOverlayTool* StartOverlayAlign(TqvOverlay* AOverlay);
    TqvGuardedRef<TqvOverlay> FOverlay;
    std::unique_ptr<TmaAlignOverlay> FAlign;
};

// Starts the alignment of the overlay (TqvOverlay.StartAlign); nil when it
// did not start.
TmaAlignOverlayTool* StartOverlayAlign(TqvOverlay* AOverlay);
