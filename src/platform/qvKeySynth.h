#pragma once
// Keys typed into other programs and other programs' windows found and
// brought forward, on an X11 display (and for X11 clients under XWayland):
// keys are synthesized with the XTest extension, windows are activated
// through the window manager (_NET_ACTIVE_WINDOW). Elsewhere (another
// platform, no XTest) KeySynthAvailable is false and every call does nothing
// and answers "none".
//
// Keys are Windows virtual-key codes (qvKeys.h); a window is its X window id
// (the client window the window manager manages), 0 for none.
#include <QList>
#include <QRect>
#include <QString>
#include <cstdint>

using TqvNativeWindow = uint32_t;

// True on an X11 display whose server has the XTest extension.
bool KeySynthAvailable();

// The X key symbol that a virtual key sends; 0 for a code without one.
// Lower-case letters have no virtual key of their own: their character code
// is the code of a numeric-pad key ('a' = 97 = numeric pad 1), which is what
// typing them sends.
unsigned long VirtualKeyToKeySym(int AVirtualKey);
// Presses (ADown) or releases the key of a virtual-key code in whatever
// window has the keyboard focus; false when it cannot be synthesized. A key
// whose symbol lies on the Shift level (a capital letter) is typed with
// Shift unless Shift, Ctrl or Alt are held, so that capitals type
// themselves and shortcuts stay as pressed.
bool SynthesizeKey(int AVirtualKey, bool ADown);

// The managed top-level window under a screen point, skipping AIgnore (a
// window of ours laid over the others); 0 when none.
TqvNativeWindow TopWindowAt(const QPoint& AScreenPoint, TqvNativeWindow AIgnore = 0);
// The window's outer rectangle on the screen (its frame included).
QRect NativeWindowRect(TqvNativeWindow AWindow);
// The window's title (_NET_WM_NAME, else WM_NAME).
QString NativeWindowTitle(TqvNativeWindow AWindow);
// The windows the window manager manages, bottom to top.
QList<TqvNativeWindow> ManagedWindows();
// Asks the window manager to activate the window (as a pager would, so that
// focus-stealing prevention does not hold it back); false when it cannot be
// asked.
bool ActivateNativeWindow(TqvNativeWindow AWindow);
// The active window as the window manager announces it; 0 when unknown.
TqvNativeWindow ActiveNativeWindow();
// The last window of another program that was active: watched from the
// window manager's announcements once TrackActiveWindows has been called.
TqvNativeWindow PreviousActiveWindow();
// Starts watching which window is active (done by the program's start-up;
// nothing off X11). Forgetting the watched window is for tests.
void TrackActiveWindows();
void ForgetPreviousActiveWindow();
