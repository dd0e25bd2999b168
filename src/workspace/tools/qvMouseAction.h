#pragma once
// The base of every pointer tool. Tools form one stack for the program: the
// tool on top receives the pointer, key and paint events of the plan views;
// a tool that only interrupts another (pan, zoom, scale) sits on top of it
// and hands control back when it ends. The pipeline here (press, move,
// release) snaps every position, counts drags and clicks, tracks the hovered
// object and follows hyperlinks; snapping and the overlay are in qvSnapping.
//
// Ended tools are never freed inside their own handlers: they leave the
// stack at once and are freed when the outermost dispatch of the tools
// returns (or from the event loop when they end outside any). What a
// tool's starter needs afterwards (whether it was cancelled) lives in a small
// shared outcome that outlives the tool.
#include "base/qvWindows.h"
#include "model/qvObjectGuard.h"
#include "pages/qvGeometry.h"
#include "shell/forms/qvForm.h"

#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <typeindex>
#include <typeinfo>
#include <vector>

class TCADSnap;
class TqvObject;
class TqvPage;
class TqvDrawObject;
class IqvToolView;

enum TMouseActionState { masCanceled = 0, masEnding = 1, masAlreadyAddedPointOnMove = 2 };
class TMouseActionStates
{
public:
    constexpr TMouseActionStates() = default;
    constexpr TMouseActionStates(std::initializer_list<TMouseActionState> AStates)
    {
        for (auto s : AStates) FBits |= uint8_t(1u << s);
    }
    constexpr bool Contains(TMouseActionState AState) const { return FBits & (1u << AState); }
    void Include(TMouseActionState AState) { FBits |= uint8_t(1u << AState); }
    void Exclude(TMouseActionState AState) { FBits &= uint8_t(~(1u << AState)); }
    constexpr bool operator==(const TMouseActionStates&) const = default;

private:
    uint8_t FBits = 0;
};

enum TMouseButton { mbLeft = 0, mbRight = 1, mbMiddle = 2 };
enum TSnapPoint { spNone = 0, spQuarvelle = 1, spCAD = 2 };

struct TMouseActionInfo
{
    TFloatPoint FRealMouseDownPos;
    TFloatPoint FRealMouseMovePos;
    TFloatPoint FMouseDownPos;
    TMouseButton FMouseDownButton = mbLeft;
    TShiftState FMouseDownShiftState = 0;
    TFloatPoint FMouseUpPos;
    TMouseButton FMouseUpButton = mbLeft;
    TShiftState FMouseUpShiftState = 0;
    bool FMouseIn = false;
    TFloatPoint FMouseMovePos;
    bool LeftMouseIsDown = false;
    bool MiddleMouseIsDown = false;
    bool RightMouseIsDown = false;
    bool GotLeftMouseDown = false;
    bool GotMiddleMouseDown = false;
    bool GotRightMouseDown = false;
};

// What stays readable of a tool after it has left the stack.
struct TMouseActionOutcome
{
    TMouseActionStates State;
    // True once the tool has left the stack (ended or cancelled).
    bool Ended = false;
};
using TMouseActionOutcomeRef = std::shared_ptr<TMouseActionOutcome>;

// The hover hint picture with the alpha it is drawn with (0 to 255).
struct TqvFloatingHint
{
    QImage Picture;
    int MasterAlpha = 255;
};

class TMouseAction
{
public:
    TMouseAction();
    virtual ~TMouseAction();
    TMouseAction(const TMouseAction&) = delete;
    TMouseAction& operator=(const TMouseAction&) = delete;

    // ---- Virtual operations, in their fixed order --------------------------------
    virtual bool GetAllowSnapping() { return FAllowSnapping; }
    virtual bool GetAllowOrtho() { return FAllowOrtho; }
    virtual void OnMouseMove(bool& Handled) {}
    virtual void OnMouseDown(bool& Handled) {}
    virtual void OnMouseUp() {}
    virtual void OnMouseEnter() {}
    virtual void OnMouseLeave() {}
    virtual void CreateFloatingHint();
    virtual void DoCancel();
    virtual TFloatPoint GetOrthoBasePoint();
    virtual bool SavePreviousAction() { return false; }
    virtual bool RequirePageScalled() { return false; }
    virtual void DoubleClick(bool& Handled) {}
    virtual void DrawOnBuffer(QImage* ABuffer, const TConvertPointsFunc& AConvert, IqvToolView* AView);
    virtual void Done();
    virtual void KeyDown(int& Key, TShiftState Shift, bool& Handled);
    virtual QString ToolHint() { return QString(); }
    virtual QString ToolHintDimen() { return QString(); }
    virtual int ImageIndex() { return -1; }
    virtual void DrawIcon(int X, int Y);
    virtual bool IsModifyingObject(TqvObject* AObject) { return false; }
    virtual void SettingChanged(TqvObject* AProp);
    virtual void ObjectDeleting(TqvObject* AObject);
    virtual bool CanSnapPoint(TqvObject* APoint) { return true; }
    virtual void OnStart();

    // ---- Starting and ending ------------------------------------------------------------
    // Makes the tool current (OnStart) with the start position ((-1, -1) for
    // none). Returns the tool, or nil when it ended while starting (declined
    // scale, for example); AOutcome receives its outcome either way.
    static TMouseAction* StartTool(std::unique_ptr<TMouseAction> ATool, const TFloatPoint& AMousePosition,
                                   TMouseActionOutcomeRef* AOutcome = nullptr);
    template <class T>
    static T* Start(TMouseActionOutcomeRef* AOutcome = nullptr)
    {
        return static_cast<T*>(StartTool(std::make_unique<T>(), TFloatPoint{-1, -1}, AOutcome));
    }
    template <class T>
    static T* Start(const TFloatPoint& AMousePosition, TMouseActionOutcomeRef* AOutcome = nullptr)
    {
        return static_cast<T*>(StartTool(std::make_unique<T>(), AMousePosition, AOutcome));
    }
    // Ends the tool by cancellation; ignored while it is already ending.
    void Cancel();
    TMouseActionStates GetState() const;
    // [masCanceled] for nil.
    static TMouseActionStates GetState(const TMouseAction* AAction)
    {
        return AAction ? AAction->GetState() : TMouseActionStates{masCanceled};
    }
    TMouseActionOutcomeRef Outcome() const { return FOutcome; }

    // ---- The stack ---------------------------------------------------------------------------
    // True when AMouseAction is this tool or lies beneath it.
    bool IsInStack(const TMouseAction* AMouseAction) const;
    // True when a tool of exactly that class is this tool or lies beneath it.
    bool IsInStack(std::type_index AClass) const { return GetFromStack(AClass) != nullptr; }
    template <class T>
    bool IsInStack() const { return IsInStack(std::type_index(typeid(T))); }
    TMouseAction* GetFromStack(std::type_index AClass) const;
    template <class T>
    T* GetFromStack() const { return static_cast<T*>(GetFromStack(std::type_index(typeid(T)))); }

    // ---- Entry points of the plan view ----------------------------------------------------
    void MouseDown(TMouseButton Button, TShiftState Shift, bool& Handled, const TFloatPoint& APoint);
    void MouseMove(const TFloatPoint& APoint, bool& Handled);
    void MouseUp(TMouseButton Button, TShiftState Shift, const TFloatPoint& APoint);
    void MouseEnter(IqvToolView* AImageForm);
    void MouseLeave();

    // ---- Pointer state ------------------------------------------------------------------------
    TFloatPoint MouseStartPos() const { return FMouseStartPos; }
    TFloatPoint MouseDownPos() const { return FInfo.FMouseDownPos; }
    TFloatPoint MouseUpPos() const { return FInfo.FMouseUpPos; }
    TFloatPoint MouseMovePos() const { return FInfo.FMouseMovePos; }
    TFloatPoint RealMouseMovePos() const { return FInfo.FRealMouseMovePos; }
    bool LeftMouseIsDown() const { return FInfo.LeftMouseIsDown; }
    bool MiddleMouseIsDown() const { return FInfo.MiddleMouseIsDown; }
    bool RightMouseIsDown() const { return FInfo.RightMouseIsDown; }
    TMouseButton MouseDownButton() const { return FInfo.FMouseDownButton; }
    TShiftState MouseDownShiftState() const { return FInfo.FMouseDownShiftState; }
    TMouseButton MouseUpButton() const { return FInfo.FMouseUpButton; }
    TShiftState MouseUpShiftState() const { return FInfo.FMouseUpShiftState; }
    bool MouseIn() const { return FInfo.FMouseIn; }
    TMouseAction* PrevMouseAction() const { return FPrevMouseAction; }
    const TMouseActionInfo& Info() const { return FInfo; }
    bool AllowSnapping() { return GetAllowSnapping(); }
    bool AllowOrtho() { return GetAllowOrtho(); }

    // The plan view under the pointer, else the active one; nil when none.
    IqvToolView* GetImage() const;
    // The page of the plan view under the pointer, else the active page.
    TqvPage* GetPage() const;
    // Screen-pixel distance between the press and the pointer (truncated).
    int PixelMovedDist() const;
    // The hovered object (a draw object or a point), shared by all tools.
    static TqvObject* GetHitObject();
    void SetHitObject(TqvObject* Value);
    // Selection by the last press (the select tool's).
    void DoSelect();

    TqvFloatingHint* FloatingHint() const { return FFloatingHint.get(); }
    void SetFloatingHint(std::unique_ptr<TqvFloatingHint> AHint) { FFloatingHint = std::move(AHint); }

    // ---- Snapping (qvSnapping.cpp) ---------------------------------------------------------
    TFloatPoint GetSnapPoint(const TFloatPoint& ABasePoint);
    bool FindOrthoSnapPoint(const TFloatPoint& ABasePoint, const TFloatPoint& APoint, TFloatPoint& ASnappedPoint);
    bool CheckAxisSnap(TFloatPoint& APoint);
    void AddToAxisSnap();
    TCADSnap* GetCADSnap();
    TCADSnap* CADSnap() { return GetCADSnap(); }

    int WaitingForPoint = 0;
    // Page pixels; index 0 holds no point; grown on demand, never shrunk.
    std::vector<TFloatPoint> Points;
    TSnapPoint FoundSnapPoint = spNone;
    bool IsOrthoSnapping = false;

protected:
    // Grows Points to hold AIndex.
    void GrowPoints(int AIndex);
    // The position snapped and then axis-snapped.
    TFloatPoint SnapWithAxis(const TFloatPoint& APoint);
    bool IsEnding() const { return GetState().Contains(masEnding); }
    // The box dragged from the first point to the pointer, while the second
    // corner is awaited, shaded in AColor on the overlay.
    void DrawDragBox(QImage* ABuffer, const TConvertPointsFunc& AConvert, QRgb AColor);
    void ExcludeState(TMouseActionState AState) { StateRef().Exclude(AState); }

    TFloatPoint FMouseStartPos{-1, -1};
    TMouseAction* FPrevMouseAction = nullptr;
    bool FAllowSnapping = false;
    bool FAllowOrtho = true;
    std::unique_ptr<TCADSnap> FCADSnap;
    TMouseActionInfo FInfo;
    std::unique_ptr<TqvFloatingHint> FFloatingHint;

private:
    friend void RetireMouseAction(TMouseAction* AAction);
    // The release pipeline; APassedOn for a release handed down the stack.
    void DoMouseUp(TMouseButton Button, TShiftState Shift, const TFloatPoint& APoint, bool APassedOn);
    TMouseActionStates& StateRef() { return FOutcome->State; }

    TMouseActionOutcomeRef FOutcome;
};

// The current tool; starts a TmaNone when the stack is empty, so never nil.
TMouseAction* MouseAction();
// The main window's tool-bar images by index, for DrawIcon; none by default.
void SetToolBarImages(std::function<QImage(int AIndex)> AImages);
// The tool-bar image at the index; a null image when none.
QImage ToolBarImage(int AIndex);
