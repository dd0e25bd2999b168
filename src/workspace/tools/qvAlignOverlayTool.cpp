/*
 * Passes pointer input to the alignment object FAlign, which decides when the alignment has ended,
 * and posts the overlay's changes at that point. The overlay is held by a guarded reference, so
 * each mouse handler first checks that it still exists.
 */
#include "workspace/tools/qvAlignOverlayTool.h"

#include "model/qvChangeGroups.h"
#include "pages/qvAlignOverlay.h"
#include "pages/qvOverlay.h"

// Defined here because the header only declares TmaAlignOverlay, and unique_ptr needs the full
// type to delete it.
TmaAlignOverlayTool::TmaAlignOverlayTool() = default;
TmaAlignOverlayTool::~TmaAlignOverlayTool() = default;

void TmaAlignOverlayTool::OnMouseMove(bool& Handled)
{
    if (FAlign && FOverlay.Get() && !FAlign->Ended()) {
        FAlign->OnMouseMove(MouseMovePos(), LeftMouseIsDown());
        Handled = true;
    }
}

void TmaAlignOverlayTool::OnMouseDown(bool& Handled)
{
    if (!FAlign || !FOverlay.Get())
        return;
    FAlign->OnMouseDown(MouseDownPos(), MouseDownButton() == mbLeft);
    Handled = true;
}

void TmaAlignOverlayTool::OnMouseUp()
{
    // With the overlay gone there is nothing left to align, so the release cancels the tool.
    if (!FAlign || !FOverlay.Get()) {
        Cancel();
        return;
    }
    FAlign->OnMouseUp(MouseUpButton() == mbLeft);
    // A release ends the tool only once FAlign reports its end; until then the tool waits for more
    // input.
    if (FAlign->Ended())
        Done();
}

void TmaAlignOverlayTool::DoCancel()
{
    if (FAlign && FOverlay.Get())
        FAlign->DoCancel();
    // What moved so far stays in the group and goes with its next post.
    TMouseAction::DoCancel();
}

void TmaAlignOverlayTool::Done()
{
    TMouseAction::Done();
    PostChanges();
}

QString TmaAlignOverlayTool::ToolHint() { return FAlign ? FAlign->ToolHint() : QString(); }

bool TmaAlignOverlayTool::IsModifyingObject(TqvObject* AObject)
{
    return AObject && AObject == static_cast<TqvObject*>(FOverlay.Get());
}

TmaAlignOverlayTool* StartOverlayAlign(TqvOverlay* AOverlay)
{
    if (!AOverlay)
        return nullptr;
    NewChangeGroup(QStringLiteral("Align Overlay"));
    auto tool = std::make_unique<TmaAlignOverlayTool>();
    // Both members are set before StartTool, since the handlers do nothing useful without them.
    tool->FOverlay = AOverlay;
    tool->FAlign = std::make_unique<TmaAlignOverlay>(AOverlay);
    return static_cast<TmaAlignOverlayTool*>(TMouseAction::StartTool(std::move(tool), TFloatPoint{-1, -1}));
}
