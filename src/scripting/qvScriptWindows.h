#pragma once
// What the script window functions ask of the program's windows: the plan
// view's picks, the recording tool, the main window and Quarvelle's other top-level windows, key events,
// the acknowledgement sound, the action-log viewer and the item chooser.
// The program's start-up installs the widget implementation; headless, the
// default does nothing and every question answers "none".
//
// Keys are Windows virtual-key codes (platform/qvKeys.h). On X11 the
// program's implementation also finds, focuses and types into other
// programs' windows (platform/qvKeySynth); elsewhere only Quarvelle's own.
#include <QList>
#include <QString>

class TqvTreeObject;

class IqvScriptWindows
{
public:
    virtual ~IqvScriptWindows() = default;
    // The plan view's pick tools: shows AHint and lets the user click a
    // point, a line (two clicks) or a rectangle (a drag) on the active page,
    // in page pixels; false when cancelled (the points stay as they were)
    // and without a plan view.
    virtual bool GetPoint(const QString& AHint, double& X, double& Y) { return false; }
    virtual bool GetLine(const QString& AHint, double& X1, double& Y1, double& X2, double& Y2) { return false; }
    virtual bool GetRect(const QString& AHint, double& X1, double& Y1, double& X2, double& Y2) { return false; }
    // True while the recording tool is in the pointer-tool stack.
    virtual bool RecordingToolInStack() { return false; }
    // Repaints the active plan view, when there is one.
    virtual void RefreshImage() {}
    // The active plan view frames the draw object or takeoff item with
    // AMargin screen pixels around it; nothing without a plan view.
    virtual void ZoomToItem(TqvTreeObject* AObject, int AMargin) {}
    virtual void FocusMainWindow() {}
    // A handle (a number that stays the window's while it lives, never 0) of
    // the first visible top-level window whose title matches as
    // FindWindowTitle says; 0 when none.
    virtual int FindWindow(const QString& ATitle, const QString& AContains, const QString& AExclude, bool AExact)
    {
        return 0;
    }
    // Brings the window with that handle forward; nothing for a handle whose
    // window is gone or was never given.
    virtual void FocusWindow(int AHandle) {}
    // A key pressed (ADown) or released in the focused window (another
    // program's too, where keys can be synthesized).
    virtual void SendKeyStroke(int AVirtualKey, bool ADown) {}
    virtual void BeepAcknowledged() {}
    virtual void ShowActionLog() {}
    // The chooser "Select Item" over the tree below ARoot (nil: the whole
    // tree); the chosen object, nil when none was chosen.
    virtual TqvTreeObject* SelectItemDialog(const QString& AHeader, const QString& ACaption, TqvTreeObject* ARoot)
    {
        return nullptr;
    }
};

// Never nil: the default answers when nothing is installed.
IqvScriptWindows* ScriptWindows();
// Nil installs the default.
void SetScriptWindows(IqvScriptWindows* AWindows);

// One key event of a typed text.
struct TqvKeyStroke
{
    int VirtualKey = 0;
    bool Down = true;
    bool operator==(const TqvKeyStroke&) const = default;
};
// The key events that type a text: "\" is key 220, "-" the numeric pad's
// minus, ":" Shift with key 186, "." key 190, every other character the key
// whose code is its character code; each key pressed and released.
QList<TqvKeyStroke> TypeKeysStrokes(const QString& AText);
