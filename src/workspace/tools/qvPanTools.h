#pragma once
// The pan tools: the right- and middle-button pans that run over whatever
// tool is current while their button is dragged, and the Pan command
// (left-button panning until cancelled). Each keeps the tool beneath it, so
// recording resumes after a pan, and shows its own cursor while it runs.
#include "workspace/tools/qvMouseAction.h"

// Common cursor handling: the view's cursor is saved at start and put back
// at the end, before the tool leaves the stack.
class TqvPanToolBase : public TMouseAction
{
public:
    bool SavePreviousAction() override { return true; }
    void DoCancel() override;
    void Done() override;

protected:
    // Saves the view's cursor and shows ACursor.
    void ShowCursor(int ACursor);
    void RestoreCursor();
    // Sets the screen cursor at its own position, so the new cursor shows
    // at once.
    static void ResetCursorPos();

    int PrevCursor = 0;
    bool FCursorSaved = false;
};

class TmaRightPan : public TqvPanToolBase
{
public:
    void OnStart() override;
    void OnMouseMove(bool& Handled) override;
    void OnMouseUp() override;
    void Done() override;
    void DoCancel() override;
    bool IsModifyingObject(TqvObject* AObject) override;

protected:
    // Keeps MouseStartPos under the pointer.
    void LineUp();
    virtual bool ButtonHeld() const { return RightMouseIsDown(); }
};

class TmaMiddlePan : public TmaRightPan
{
public:
    void OnStart() override;
    void OnMouseMove(bool& Handled) override;
    QPoint OriginalDownPoint() const { return FOriginalDownPoint; }

protected:
    bool ButtonHeld() const override { return MiddleMouseIsDown(); }

private:
    QPoint FOriginalDownPoint;
};

class TmaPan : public TqvPanToolBase
{
public:
    void OnStart() override;
    void OnMouseDown(bool& Handled) override;
    void OnMouseMove(bool& Handled) override;
    bool IsModifyingObject(TqvObject* AObject) override;

private:
    QPoint PanPos;
};

// Registers the right and middle pans with the pointer pipeline.
void RegisterPanTools();
