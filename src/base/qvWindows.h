#pragma once
// Routines every window shares that model code may call headless: the
// keyboard and mouse state the plan view and tools act on, stored shortcut
// tests, the stack of screen cursors, keeping rectangles on the desktop, the
// message dialog with a "Do not ask again" check box and the debug message.
// Widget-bound routines live in base/gui/qvFormWindows.h.
#include "base/qvBaseServices.h"

#include <QCursor>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <cstdint>

// ---- Cursors ---------------------------------------------------------------
// Cursor numbers of the class library (negative) and of the program (17-25).
enum : int {
    crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4, crSizeNESW = -6, crSizeNS = -7,
    crSizeNWSE = -8, crSizeWE = -9, crUpArrow = -10, crHourGlass = -11, crDrag = -12, crNoDrop = -13,
    crHSplit = -14, crVSplit = -15, crMultiDrag = -16, crSQLWait = -17, crNo = -18, crAppStart = -19,
    crHelp = -20, crHandPoint = -21, crSizeAll = -22,
    crCrosshairs = 17, crGrab = 18, crHand = 19, crWaitGreen = 20, crWaitBlue = 21, crWaitRed = 22,
    // 23 and 24 stay on screen while further cursors are pushed.
    crWaitRedSticky = 23, crWaitGreenSticky = 24, crNull = 25,
};

// The Qt cursor shown for a cursor number (an installed program cursor, or
// the nearest standard shape).
QCursor CursorForNumber(int ACursor);
// Replaces the image of a program cursor (17-25), e.g. with one loaded from
// the program's resources.
void SetProgramCursor(int ACursor, const QCursor& AImage);
// Installs the program cursors and shows cursor 24 for the start-up.
void InstallProgramCursors();

// The screen cursor: crDefault shows each window's own cursor, any other
// number overrides it for the whole application.
int ScreenCursor();
void SetScreenCursor(int ACursor);

// Remembers the screen cursor and shows ACursor, except that 23 and 24 stay
// on screen (the new cursor is pushed all the same).
void PushCursor(int ACursor);
// Shows the last remembered cursor and forgets it; crDefault when none.
void PopCursor();
int CursorStackDepth();
// Empties the stack (at shut-down).
void ClearCursorStack();

// Shows ACursor for a scope and restores the previous cursor when it ends,
// also after an exception.
class TqvCursorScope
{
public:
    explicit TqvCursorScope(int ACursor = crHourGlass) { PushCursor(ACursor); }
    ~TqvCursorScope() { PopCursor(); }
    TqvCursorScope(const TqvCursorScope&) = delete;
    TqvCursorScope& operator=(const TqvCursorScope&) = delete;
};

// ---- Keyboard and mouse -------------------------------------------------------
enum TShiftStateFlag : unsigned {
    ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32, ssDouble = 64
};
using TShiftState = unsigned;
// The stored form of a key with modifiers: the virtual-key code in the low
// 13 bits plus the Shift, Ctrl and Alt bits of qvKeys (hot-key settings).
uint16_t ShortCutOf(int AKey, TShiftState AShift);

// Watches the application's input events so the live key and button state
// can be asked from anywhere; installed once at start-up (needs a
// QGuiApplication). Deactivating the application forgets held keys.
void InstallKeyboardTracker();
// Forgets every held key and button.
void ResetKeyboardState();

bool ControlPressed();
bool ShiftPressed();
bool LeftButtonPressed();
// True when the key (a virtual-key code) is down or was pressed since the
// last query of that key.
bool KeyIsPressed(int AVirtualKey);
// The shift state from the live keyboard and mouse.
TShiftState CurrentShiftState();

void ShortCutToKey(uint16_t AShortCut, int& AKey, TShiftState& AShift);
// True when the shortcut's key is down and each of Shift, Alt and Ctrl is
// down exactly when the shortcut has it; false for 0.
bool ShortcutPressed(uint16_t AShortCut);
// True when the key is down and the whole current shift state (mouse
// buttons included) equals the shortcut's.
bool ShortCutIsPressed(uint16_t AShortCut);
// A direction in degrees for the arrow and numeric-pad keys, -1 otherwise.
int GetKeyAngle(int AVirtualKey);

// The mouse position; errors leave the point unchanged.
void GetCursorPos(QPoint& APoint);
void SetCursorPos(const QPoint& APoint);

// ---- Windows -----------------------------------------------------------------
// The rectangle moved inside the desktop (the bounding rectangle of all
// screens), keeping its size: bottom, then right, then left, then top, so a
// rectangle larger than the desktop ends at its top-left corner.
QRect ForceRectOntoDesktopWorkArea(const QRect& ARect);
QRect ForceRectOntoDesktopWorkArea(const QRect& ARect, const QRect& ADesktop);
QRect DesktopRect();

// The window-title match of MyFindWindow over titles in Z-order (trimmed
// here); the index of the first match, -1 when none. Case-sensitive.
int FindWindowTitle(const QStringList& ATitles, const QString& AStartsWith, const QString& AContains,
                    const QString& AExclude, bool AExact);

// ---- Dialogs ---------------------------------------------------------------------
// A message dialog with a check box (ANoAskText, or the localized "Do not
// ask again" when empty) whose state lands in ANoAsk. Returns the modal result.
int MyMessageDlg(const QString& AMsg, TMsgDlgType ADlgType, TMsgDlgButtons AButtons, TMsgDlgBtn ADefaultButton,
                 bool& ANoAsk, const QString& ANoAskText = QString());
// The notice that the first run needs an administrator.
void ShowAdminMessage();
QString AdminMessageText(int AWinVersion);
// Shows the message first when a debugger is attached (with a Break
// button), then always writes it to the action log.
void DebugMessage(const QString& AMsg);
bool IsDebuggerAttached();

// Writes a resource of the program (":/<type>/<name>") to a new temporary
// file named "~..." and returns its name; raises EqvException when the
// resource is missing or no file can be made.
QString SaveResourceAsTempFile(const QString& AResourceName, const QString& AResourceType);
