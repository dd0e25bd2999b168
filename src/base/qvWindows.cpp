/*
 * Provides the window-system services of the program on top of Qt: numbered cursors with a stack,
 * key and button state, shortcuts, screen geometry, title search, message dialogs and resource
 * files. Cursor calls work on one shared state, in which PushCursor and PopCursor go through
 * SetScreenCursor. An event filter on the application records key and mouse events in a second
 * shared state, from which the key, modifier and shortcut queries answer. InstallKeyboardTracker
 * must therefore run after the application object exists and before those queries mean anything.
 * Neither state has a lock.
 */
#include "base/qvWindows.h"

#include "base/qvActionLog.h"
#include "base/qvExceptions.h"
#include "base/qvLocalize.h"
#include "base/qvSystem.h"
#include "platform/qvKeys.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QSet>
#include <QTemporaryFile>
#include <csignal>
#include <vector>

using namespace qvKeys;

// ---- Cursors -------------------------------------------------------------------
namespace {
// Screen is the number last asked for, even if no graphical application could show it. OverrideSet
// tells whether Qt's override stack holds an entry of ours. Stack holds the numbers PushCursor
// saved, and ProgramCursors the images that take precedence over standard shapes.
struct TCursorState
{
    int Screen = crDefault;
    bool OverrideSet = false;
    std::vector<int> Stack;
    QHash<int, QCursor> ProgramCursors;
};

// Created on first use, so it does not depend on the order in which static objects are set up.
TCursorState& cursors()
{
    static TCursorState s;
    return s;
}

Qt::CursorShape shapeFor(int ACursor)
{
    switch (ACursor) {
    case crNone: case crNull: return Qt::BlankCursor;
    case crCross: case crCrosshairs: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crSizeNESW: return Qt::SizeBDiagCursor;
    case crSizeNS: return Qt::SizeVerCursor;
    case crSizeNWSE: return Qt::SizeFDiagCursor;
    case crSizeWE: return Qt::SizeHorCursor;
    case crUpArrow: return Qt::UpArrowCursor;
    case crHourGlass: case crSQLWait: return Qt::WaitCursor;
    case crDrag: case crMultiDrag: return Qt::DragCopyCursor;
    case crNoDrop: case crNo: return Qt::ForbiddenCursor;
    case crHSplit: return Qt::SplitHCursor;
    case crVSplit: return Qt::SplitVCursor;
    case crAppStart: return Qt::BusyCursor;
    case crHelp: return Qt::WhatsThisCursor;
    case crHandPoint: case crHand: return Qt::PointingHandCursor;
    case crSizeAll: return Qt::SizeAllCursor;
    case crGrab: return Qt::ClosedHandCursor;
    // The animated wait cursors: Qt cursors are not animated, so the
    // platform's own busy and wait cursors stand in.
    case crWaitGreen: case crWaitGreenSticky: return Qt::WaitCursor;
    case crWaitBlue: return Qt::BusyCursor;
    case crWaitRed: case crWaitRedSticky: return Qt::WaitCursor;
    // Unknown numbers and crDefault end here as the arrow.
    default: return Qt::ArrowCursor;
    }
}
}

QCursor CursorForNumber(int ACursor)
{
    const auto it = cursors().ProgramCursors.constFind(ACursor);
    if (it != cursors().ProgramCursors.constEnd())
        return *it;
    return QCursor(shapeFor(ACursor));
}

// Replaces an earlier image of the same number. A cursor already on screen keeps its old look
// until SetScreenCursor is called again.
void SetProgramCursor(int ACursor, const QCursor& AImage) { cursors().ProgramCursors.insert(ACursor, AImage); }

// Leaves a sticky wait cursor in force, so PushCursor changes nothing on screen until
// SetScreenCursor sets another number.
void InstallProgramCursors()
{
    // Images come from SetProgramCursor when the resources provide them;
    // until then the standard shapes of CursorForNumber serve.
    SetScreenCursor(crWaitGreenSticky);
}

int ScreenCursor() { return cursors().Screen; }

void SetScreenCursor(int ACursor)
{
    TCursorState& s = cursors();
    s.Screen = ACursor;
    // Without a graphical application only the number is kept, so that ScreenCursor and the stack
    // still work.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    // At most one override of ours is on Qt's stack at a time.
    if (ACursor == crDefault) {
        // The default removes our override instead of showing an arrow, so each widget's own
        // cursor appears again. Restoring without one of ours would take off an override set
        // elsewhere.
        if (s.OverrideSet)
            QGuiApplication::restoreOverrideCursor();
        s.OverrideSet = false;
    } else if (s.OverrideSet) {
        QGuiApplication::changeOverrideCursor(CursorForNumber(ACursor));
    } else {
        QGuiApplication::setOverrideCursor(CursorForNumber(ACursor));
        s.OverrideSet = true;
    }
}

// Saves the present number even when a sticky cursor blocks the change, so every push can be
// matched by one PopCursor. From crDefault, pushing crHourGlass stores crDefault and shows the
// hourglass; from crWaitRedSticky it stores that number and leaves the screen alone.
void PushCursor(int ACursor)
{
    TCursorState& s = cursors();
    s.Stack.push_back(s.Screen);
    if (s.Screen != crWaitRedSticky && s.Screen != crWaitGreenSticky)
        SetScreenCursor(ACursor);
}

void PopCursor()
{
    TCursorState& s = cursors();
    // A pop too many falls back to the default cursor.
    if (s.Stack.empty()) {
        SetScreenCursor(crDefault);
        return;
    }
    const int c = s.Stack.back();
    s.Stack.pop_back();
    SetScreenCursor(c);
}

int CursorStackDepth() { return int(cursors().Stack.size()); }
// Forgets the saved numbers but leaves the cursor on screen as it is; the next PopCursor then
// gives the default.
void ClearCursorStack() { cursors().Stack.clear(); }

// ---- Keyboard and mouse --------------------------------------------------------
namespace {
// The keyboard and mouse as the program's own events last told it. Down holds virtual key codes
// now held; PressedSinceQuery holds presses KeyIsPressed has not yet reported, so that a short tap
// between two queries is not lost.
struct TKeyboardState
{
    QSet<int> Down;
    QSet<int> PressedSinceQuery;
    Qt::KeyboardModifiers Modifiers;
    Qt::MouseButtons Buttons;
};

TKeyboardState& keyboard()
{
    static TKeyboardState s;
    return s;
}

// Keeps the flag and the key set in step. keyDown answers for these keys from the flags, and their
// presses are not put into PressedSinceQuery.
void setModifier(Qt::KeyboardModifier AModifier, int AVirtualKey, bool ADown)
{
    TKeyboardState& k = keyboard();
    k.Modifiers.setFlag(AModifier, ADown);
    if (ADown)
        k.Down.insert(AVirtualKey);
    else
        k.Down.remove(AVirtualKey);
}

// Only observes: the filter returns the base class's result, false, so every event goes on to its
// receiver.
class TKeyboardTracker : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override
    {
        TKeyboardState& k = keyboard();
        switch (AEvent->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* e = static_cast<QKeyEvent*>(AEvent);
            const bool down = AEvent->type() == QEvent::KeyPress;
            // The keypad flag tells where a key sits, not that a modifier is held, so it is left
            // out here and only helps to choose the virtual key below.
            k.Modifiers = e->modifiers() & ~Qt::KeypadModifier;
            const int vk = QtKeyToVirtualKey(e->key(), e->modifiers() & Qt::KeypadModifier);
            // The modifier keys' own events report the state before or after
            // the key depending on the platform; the key itself decides.
            if (vk == VK_SHIFT)
                setModifier(Qt::ShiftModifier, vk, down);
            else if (vk == VK_CONTROL)
                setModifier(Qt::ControlModifier, vk, down);
            else if (vk == VK_MENU)
                setModifier(Qt::AltModifier, vk, down);
            else if (vk != 0) {
                // Both are sets, so auto-repeat or an event seen at several receivers adds no
                // second entry. Code 0 is skipped above.
                if (down) {
                    k.Down.insert(vk);
                    k.PressedSinceQuery.insert(vk);
                } else {
                    k.Down.remove(vk);
                }
            }
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(AEvent);
            // Qt's buttons() gives the state after the event: a released button is already
            // missing, a pressed one included.
            k.Buttons = e->buttons();
            k.Modifiers = e->modifiers() & ~Qt::KeypadModifier;
            break;
        }
        // Once another program has the focus, key releases no longer arrive here, and a key held
        // during the switch would seem down for good.
        case QEvent::ApplicationDeactivate:
            ResetKeyboardState();
            break;
        default:
            break;
        }
        return QObject::eventFilter(AWatched, AEvent);
    }
};
}

// Further calls do nothing while a tracker lives. The application owns it; when it is destroyed
// the pointer is cleared, so a later application object can get a tracker of its own.
void InstallKeyboardTracker()
{
    static TKeyboardTracker* tracker = nullptr;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || tracker)
        return;
    tracker = new TKeyboardTracker(app);
    app->installEventFilter(tracker);
    QObject::connect(tracker, &QObject::destroyed, [] { tracker = nullptr; });
}

// Drops the unreported presses and the mouse buttons as well as the held keys.
void ResetKeyboardState() { keyboard() = TKeyboardState(); }

// These three tell the state as of the last event handled, not that of the hardware; without the
// tracker they stay false.
bool ControlPressed() { return keyboard().Modifiers.testFlag(Qt::ControlModifier); }
bool ShiftPressed() { return keyboard().Modifiers.testFlag(Qt::ShiftModifier); }
bool LeftButtonPressed() { return keyboard().Buttons.testFlag(Qt::LeftButton); }

namespace {
// Modifier keys and mouse buttons are read from their flags, which each mouse event refreshes too;
// other keys come from the set.
bool keyDown(int AVirtualKey)
{
    const TKeyboardState& k = keyboard();
    switch (AVirtualKey) {
    case VK_SHIFT: return k.Modifiers.testFlag(Qt::ShiftModifier);
    case VK_CONTROL: return k.Modifiers.testFlag(Qt::ControlModifier);
    case VK_MENU: return k.Modifiers.testFlag(Qt::AltModifier);
    case VK_LBUTTON: return k.Buttons.testFlag(Qt::LeftButton);
    case VK_RBUTTON: return k.Buttons.testFlag(Qt::RightButton);
    case VK_MBUTTON: return k.Buttons.testFlag(Qt::MiddleButton);
    default: return k.Down.contains(AVirtualKey);
    }
}
}

bool KeyIsPressed(int AVirtualKey)
{
    // Removed before the held state is looked at, and not inside the || expression: there a held
    // key would skip the removal, and its old press would be reported once more after the release.
    // A key tapped between two queries gives true once, then false.
    const bool pressedSince = keyboard().PressedSinceQuery.remove(AVirtualKey);
    return keyDown(AVirtualKey) || pressedSince;
}

// Mouse buttons are part of the result, which matters to callers that compare it as a whole.
TShiftState CurrentShiftState()
{
    const TKeyboardState& k = keyboard();
    TShiftState r = 0;
    if (k.Modifiers.testFlag(Qt::ShiftModifier)) r |= ssShift;
    if (k.Modifiers.testFlag(Qt::AltModifier)) r |= ssAlt;
    if (k.Modifiers.testFlag(Qt::ControlModifier)) r |= ssCtrl;
    if (k.Buttons.testFlag(Qt::LeftButton)) r |= ssLeft;
    if (k.Buttons.testFlag(Qt::RightButton)) r |= ssRight;
    if (k.Buttons.testFlag(Qt::MiddleButton)) r |= ssMiddle;
    return r;
}

// Takes the packed form apart: the bits under scKeyMask are the virtual key, and three flag bits
// become shift-state flags. ShortCutOf is the reverse.
void ShortCutToKey(uint16_t AShortCut, int& AKey, TShiftState& AShift)
{
    AKey = AShortCut & scKeyMask;
    AShift = 0;
    if (AShortCut & scShift) AShift |= ssShift;
    if (AShortCut & scCtrl) AShift |= ssCtrl;
    if (AShortCut & scAlt) AShift |= ssAlt;
}

bool ShortcutPressed(uint16_t AShortCut)
{
    if (AShortCut == 0)
        return false;
    int key = 0;
    TShiftState shift = 0;
    ShortCutToKey(AShortCut, key, shift);
    if (!keyDown(key))
        return false;
    const TShiftState now = CurrentShiftState();
    // Shift, Alt and Ctrl must match exactly, while mouse buttons are ignored. A shortcut of
    // Ctrl+A is not pressed while Ctrl+Shift+A is held.
    for (TShiftState flag : {unsigned(ssShift), unsigned(ssAlt), unsigned(ssCtrl)})
        if (bool(now & flag) != bool(shift & flag))
            return false;
    return true;
}

// Stricter than ShortcutPressed: the whole shift state is compared, so a held mouse button makes
// it false. An empty shortcut needs no test, as key 0 is never recorded as down.
bool ShortCutIsPressed(uint16_t AShortCut)
{
    int key = 0;
    TShiftState shift = 0;
    ShortCutToKey(AShortCut, key, shift);
    return keyDown(key) && CurrentShiftState() == shift;
}

// Degrees run counterclockwise from the right, as in mathematics: up is 90, left 180, down 270. A
// key without a direction gives -1, since 0 is a real angle.
int GetKeyAngle(int AVirtualKey)
{
    switch (AVirtualKey) {
    case VK_RIGHT: case VK_NUMPAD6: return 0;
    case VK_NUMPAD9: return 45;
    case VK_UP: case VK_NUMPAD8: return 90;
    case VK_NUMPAD7: return 135;
    case VK_LEFT: case VK_NUMPAD4: return 180;
    case VK_NUMPAD1: return 225;
    case VK_DOWN: case VK_NUMPAD2: return 270;
    case VK_NUMPAD3: return 315;
    default: return -1;
    }
}

// Without a graphical application the caller's point keeps its value, so it should be initialised
// beforehand.
void GetCursorPos(QPoint& APoint)
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        APoint = QCursor::pos();
}

void SetCursorPos(const QPoint& APoint)
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QCursor::setPos(APoint);
}

// ---- Windows ---------------------------------------------------------------------
QRect DesktopRect()
{
    // The bounding rectangle of all screens, starting from a null rectangle that united() ignores.
    // Two screens of 1920 x 1080 side by side give 3840 x 1080; with screens of unequal size it
    // also covers spots no screen shows. It stays empty without a graphical application.
    QRect r;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        for (QScreen* s : QGuiApplication::screens())
            r = r.united(s->geometry());
    return r;
}

QRect ForceRectOntoDesktopWorkArea(const QRect& ARect) { return ForceRectOntoDesktopWorkArea(ARect, DesktopRect()); }

QRect ForceRectOntoDesktopWorkArea(const QRect& ARect, const QRect& ADesktop)
{
    // With no known desktop there is nothing to fit into, and the rectangle is returned unchanged.
    if (ADesktop.isEmpty())
        return ARect;
    // The rectangle is moved, never resized. On a desktop 1920 wide, one at x 1800 with width 400
    // has its right edge at 2199 and moves to x 1520. Left and top come last, so that an oversized
    // rectangle keeps its top left corner visible: width 2000 first goes to x -80, then back to 0.
    QRect r = ARect;
    if (r.bottom() > ADesktop.bottom())
        r.moveBottom(ADesktop.bottom());
    if (r.right() > ADesktop.right())
        r.moveRight(ADesktop.right());
    if (r.left() < ADesktop.left())
        r.moveLeft(ADesktop.left());
    if (r.top() < ADesktop.top())
        r.moveTop(ADesktop.top());
    return r;
}

// Gives the index of the first fitting title, or -1. Titles are trimmed first and compared with
// regard to case.
int FindWindowTitle(const QStringList& ATitles, const QString& AStartsWith, const QString& AContains,
                    const QString& AExclude, bool AExact)
{
    for (int i = 0; i < ATitles.size(); ++i) {
        const QString title = ATitles.at(i).trimmed();
        // An exact search compares with AStartsWith alone; AContains and AExclude play no part.
        if (AExact) {
            if (title == AStartsWith)
                return i;
            continue;
        }
        // Empty texts set no condition, so with all three empty the first title fits.
        if (!AStartsWith.isEmpty() && !title.startsWith(AStartsWith))
            continue;
        if (!AExclude.isEmpty() && title.contains(AExclude))
            continue;
        if (AContains.isEmpty() || title.contains(AContains))
            return i;
    }
    return -1;
}

// ---- Dialogs ----------------------------------------------------------------------
int MyMessageDlg(const QString& AMsg, TMsgDlgType ADlgType, TMsgDlgButtons AButtons, TMsgDlgBtn ADefaultButton,
                 bool& ANoAsk, const QString& ANoAskText)
{
    const QString check = ANoAskText.isEmpty() ? gsDoNotAskAgain : ANoAskText;
    // Starts as false and always overwrites ANoAsk, so the caller's earlier value does not survive
    // the call.
    bool checked = false;
    const int r = DialogService()->MessageDlgEx(AMsg, ADlgType, AButtons, ADefaultButton, check, &checked);
    ANoAsk = checked;
    return r;
}

// Only version code 8 adds the paragraph for Windows Vista; other codes get the first sentence
// alone.
QString AdminMessageText(int AWinVersion)
{
    QString text = QStringLiteral("You must be logged in as an administrator to run this program for the first time.");
    if (AWinVersion == 8)
        text += QStringLiteral(
            "\n\nWINDOWS VISTA USERS READ THIS:\n"
            "Right-click the setup file and choose \"Run as Administrator\", even if you are the computer's "
            "administrator.\n"
            "This is a Windows Vista security setting, not an error of this program. Please close the program "
            "and re-run the install in that way.");
    return text;
}

void ShowAdminMessage() { DialogService()->MessageDlg(AdminMessageText(GetWinVersion()), mtError, mbOK); }

bool IsDebuggerAttached()
{
    // The Linux kernel lists the process id of a tracer in this file, 0 meaning none. "TracerPid:"
    // has 10 characters, and what follows is trimmed of its tab before conversion. Where the file
    // cannot be read, the answer is false.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("TracerPid:"))
            return line.mid(10).trimmed().toInt() != 0;
    return false;
}

void DebugMessage(const QString& AMsg)
{
    // The dialog appears only under a debugger, while the action log gets the message either way.
    // The splash window gives up its topmost place first, or it could cover the dialog.
    if (IsDebuggerAttached()) {
        ShellServices()->SetSplashTopmost(false);
        DialogService()->DebugMessage(AMsg);
    }
    AddToActionLog(AMsg);
}

// Copies the resource ":/type/name" to a new file in the temporary folder and returns its name.
// Failures to find, create or write raise EqvException.
QString SaveResourceAsTempFile(const QString& AResourceName, const QString& AResourceType)
{
    QFile res(QStringLiteral(":/") + AResourceType + QLatin1Char('/') + AResourceName);
    if (!res.open(QIODevice::ReadOnly))
        throw EqvException(QStringLiteral("Resource %1 of type %2 not found").arg(AResourceName, AResourceType));
    QTemporaryFile tmp(QDir::tempPath() + QStringLiteral("/~XXXXXX"));
    // The file must outlive this object, so deleting it later falls to the caller.
    tmp.setAutoRemove(false);
    if (!tmp.open())
        throw EqvException(tmp.errorString());
    const QByteArray data = res.readAll();
    if (tmp.write(data) != data.size()) {
        // The text is taken before remove(), which may change it. The file has to be removed by
        // hand because automatic removal is off.
        const QString err = tmp.errorString();
        tmp.remove();
        throw EqvException(err);
    }
    tmp.close();
    return tmp.fileName();
}

// Packs a key and its shift state into the form ShortCutToKey reads. The key is masked so that it
// cannot spill into the flag bits, and mouse buttons in AShift are dropped.
uint16_t ShortCutOf(int AKey, TShiftState AShift)
{
    uint16_t r = uint16_t(AKey & qvKeys::scKeyMask);
    if (AShift & ssShift)
        r |= qvKeys::scShift;
    if (AShift & ssCtrl)
        r |= qvKeys::scCtrl;
    if (AShift & ssAlt)
        r |= qvKeys::scAlt;
    return r;
}
