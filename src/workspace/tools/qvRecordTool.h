#pragma once
// The recording tool: records the points of one draw object (a section of a
// takeoff item, a note, a dimension, ...) from clicks, drags, boxes, arcs,
// freehand strokes, typed lengths and exact entry, with snapping and ortho.
// What an object accepts comes from its record options. In point-to-point
// mode, while the pointer is inside the plan view, the object's last point
// is the rubber point: it follows the pointer and becomes a real point at
// the next click. When an object is complete (its maximum, a box) recording
// continues on a new one (continuous takeoff).
#include "model/qvObjectGuard.h"
#include "pages/qvDrawObjects.h"
#include "workspace/tools/qvMouseAction.h"

class TqvPage;

class TmaRecord : public TMouseAction
{
public:
    ~TmaRecord() override;

    // Starts recording AItem (nil: the focused object of the active page's
    // draw list). Nil when there is no active page or object, when the
    // page must be scaled and stays unscaled, or when the tool ended while
    // starting.
    static TmaRecord* Start(TqvDrawObject* AItem, const TFloatPoint& MousePosition,
                            TMouseActionOutcomeRef* AOutcome = nullptr);
    // Start(AItem, (-1, -1)) followed by a refresh of all forms.
    static TmaRecord* Start(TqvDrawObject* AItem = nullptr);
    // A new object of class AType on the page of the current tool, recorded;
    // deleted again when the start was cancelled.
    static void StartNew(TqvClass AType);
    // The angle a typed-line key presets (degrees; Left 180, Up 90, numpad
    // digits by their direction); numpad 5 gives the angle from APrevious to
    // APointer in the page's plan units. False for any other key.
    static bool TypedLineAngle(int AKey, const TFloatPoint& APrevious, const TFloatPoint& APointer, TqvPage* APage,
                               double& AAngle);

    // ---- Overridden operations ---------------------------------------------------------
    bool GetAllowSnapping() override;
    bool GetAllowOrtho() override;
    void OnMouseMove(bool& Handled) override;
    void OnMouseDown(bool& Handled) override;
    void OnMouseUp() override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;
    void DoCancel() override;
    TFloatPoint GetOrthoBasePoint() override;
    void DoubleClick(bool& Handled) override;
    void DrawOnBuffer(QImage* ABuffer, const TConvertPointsFunc& AConvert, IqvToolView* AView) override;
    void Done() override;
    void KeyDown(int& Key, TShiftState Shift, bool& Handled) override;
    QString ToolHint() override;
    QString ToolHintDimen() override;
    int ImageIndex() override { return -1; }
    void DrawIcon(int X, int Y) override;
    bool IsModifyingObject(TqvObject* AObject) override;
    bool CanSnapPoint(TqvObject* APoint) override;
    void OnStart() override;

    // ---- Commands --------------------------------------------------------------------------
    // Finishes the current object and continues with a new one.
    void NewSection();
    // Undoes the last recording step (Backspace, the undo command).
    void StepBackwards();
    // Point to point <-> box entry.
    void ToggleRecordMode();
    // True when the object reached its maximum (it was then finished) or a
    // 4-point box was completed (a new object begun).
    bool CheckMaxPoints();
    // Continuous takeoff: the next object of the same kind takes over.
    void CreateNewItem();
    // The freehand timer fired while the button is held: a stroke begins.
    void StartFreehand() { FreehandDrawing = true; }

    TqvDrawObject* Item() const { return FItem.Get(); }
    TqvRecordMode RecordMode() const { return FRecordMode; }
    void SetRecordMode(TqvRecordMode AMode);
    bool IsFreehandDrawing() const { return FreehandDrawing; }
    bool IsDrawingArc() const { return DrawingArc; }
    double PointRotate() const { return FPointRotate; }

private:
    TRecordOptions Options() const;
    TqvPointList* ItemPoints() const;
    TqvPage* ToolPage() const;
    // Appends a point at APosition with the symbol rotation of new points.
    TqvPoint* AppendPoint(const TFloatPoint& APosition);
    // The last fixed point: the one before the rubber point while the
    // pointer is in the view, else the last.
    TqvPoint* LastFixedPoint() const;
    bool RubberPointShown() const;
    // The screen pointer inside the view under it (or the active one):
    // its page position.
    bool PointerInView(TFloatPoint& APagePosition) const;
    void RepaintView();
    void SetItemBoxMode();
    QString RecordModeSetting() const;
    // Press step for a subtract section: false when the point is dropped
    // (No) or the tool was cancelled (Cancel). While the question shows, the
    // point waits where it would go; the pointer's leaving the view for the
    // question's window and coming back change no point, so a point is
    // stored once.
    bool ConfirmSubtractPoint();
    void TypedLine(int AKey);

    TqvRecordMode FRecordMode = qvrmPointToPoint;
    TqvGuardedRef<TqvDrawObject> FPrevItem;
    TqvGuardedRef<TqvDrawObject> FItem;
    bool FreehandDrawing = false;
    bool DrawingArc = false;
    double FPointRotate = 0;
    // Counts the pointer's entries into the view: a dialog during which the
    // pointer came back has had its rubber point appended already.
    int FEnters = 0;
    // The question of a press is open: the pointer's leaving and entering
    // leave the points alone.
    bool FAsking = false;
};

// The recording tool when it is the running tool; nil otherwise.
TmaRecord* RunningRecordTool();

// Makes the freehand timer turn a held press of the recording tool into a
// stroke.
void InstallRecordTool();
