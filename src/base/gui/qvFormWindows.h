#pragma once
// Window routines bound to the program's own widgets. Other programs'
// windows cannot be searched or brought forward portably, so the search and
// foreground routines act on this program's top-level windows only.
#include <QString>

class QWidget;
class QWizard;

// Gives a widget made in code its object name (which tests and styles find it
// by) and hands it back, so that it can be named where it is made.
template <class T>
T* Named(T* AWidget, const char* AName)
{
    AWidget->setObjectName(QLatin1String(AName));
    return AWidget;
}

// The first of our visible top-level windows (in stacking order as Qt lists
// them) whose title matches as FindWindowTitle says; nullptr when none.
QWidget* MyFindWindow(const QString& AStartsWith, const QString& AContains, const QString& AExclude, bool AExact);
QString GetWindowTitle(QWidget* AWindow);
QString GetWindowClass(QWidget* AWindow);
// Restores a minimized window, raises and activates it; true when it is the
// active window afterwards (a window manager may refuse).
bool ForceForegroundWindow(QWidget* AWindow);
void SetStayOnTop(QWidget* AWindow, bool ATopMost);
// Removes or restores the window frame and caption for full-screen work;
// nothing for a frameless window or when already in the wanted state. The
// outer height changes by the caption height, the client area keeps its size.
void HideTitlebar(QWidget* AForm);
void ShowTitlebar(QWidget* AForm);
// Moves the form inside the desktop (see ForceRectOntoDesktopWorkArea).
void ForceFormOntoDesktopWorkArea(QWidget* AForm);
// True when the control was visible and enabled and took the focus.
bool SetFocusToControl(QWidget* AControl);
// A tool window (shown without a modal loop of its own) closes on Esc as by
// its title bar's close button, whichever of its controls has the focus.
void CloseOnEscape(QWidget* AWindow);
// Enter presses the focused button of a dialog before its default one: when
// the focus sits on one of the wizard's own buttons (left there as the
// buttons changed with the page) and the page has a default button, the
// focus goes to the default button, so Enter does what the page draws.
void FocusWizardDefaultButton(QWizard* AWizard);
// Moves the mouse to the control's centre.
bool SetCursorOnControl(QWidget* AControl);
// Stops or resumes the control's redrawing; resuming repaints it with its
// children.
void LockControl(QWidget* AControl, bool ALock);
