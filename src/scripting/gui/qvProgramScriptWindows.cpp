/*
 * Gives scripts access to the running program's windows: picking on the active plan, finding and
 * focusing windows, sending keys and opening dialogs. Own windows get small numbers from HandleOf,
 * which WindowOf turns back into widgets, while windows of other programs go by their native id.
 * Key strokes share the held Shift, Ctrl and Alt flags, so a script presses a modifier before the
 * key it should affect and releases it afterwards. InstallProgramScriptWindows hands the single
 * instance to the script side.
 */
#include "scripting/gui/qvProgramScriptWindows.h"

#include "estimating/SelectItemForm.h"

#include "base/gui/qvFormWindows.h"
#include "platform/qvKeySynth.h"
#include "platform/qvKeys.h"
#include "base/qvWindows.h"
#include "shell/MainUnit.h"
#include "shell/forms/ActionLogViewForm.h"
#include "workspace/ImageForm.h"
#include "workspace/tools/qvActiveView.h"
#include "workspace/tools/qvMouseActionStack.h"
#include "workspace/tools/qvPickTools.h"
#include "workspace/tools/qvRecordTool.h"
#include "workspace/tools/qvToolView.h"

#include <QApplication>
#include <algorithm>
#include <QKeyEvent>

namespace {
// The property that keeps a window's handle with the window itself.
const char* const cHandleProperty = "qvScriptWindowHandle";

// Gives null when no view is active, so callers test the result and then do nothing.
TImageForm* activeScriptView()
{
    IqvToolView* view = ActiveImageFormIfAny();
    return view ? view->Form() : nullptr;
}
}

QString VirtualKeyText(int AVirtualKey, bool AShift)
{
    using namespace qvKeys;
    // Letters and digits have key codes equal to their capital ASCII characters, which is why the
    // code itself can be the result. Adding 32 makes the small letter: 65 ('A') becomes 97 ('a').
    const int k = AVirtualKey;
    if (k >= 'A' && k <= 'Z')
        return QString(QChar(AShift ? k : k + 32));
    // The digit is the index into the shifted characters: '2' - '0' is 2, which picks '@'.
    if (k >= '0' && k <= '9')
        return AShift ? QString(QChar(u")!@#$%^&*("[k - '0'])) : QString(QChar(k));
    if (k >= VK_NUMPAD0 && k <= VK_NUMPAD9)
        return QString(QChar('0' + k - VK_NUMPAD0));
    struct Pair
    {
        int Key;
        char16_t Plain, Shifted;
    };
    // Keypad operators carry the same character twice because Shift does not change them. A key
    // missing here falls through to the empty string.
    static const Pair pairs[] = {
        {VK_SPACE, u' ', u' '},      {VK_MULTIPLY, u'*', u'*'},  {VK_ADD, u'+', u'+'},
        {VK_SUBTRACT, u'-', u'-'},   {VK_DECIMAL, u'.', u'.'},   {VK_DIVIDE, u'/', u'/'},
        {VK_OEM_1, u';', u':'},      {VK_OEM_PLUS, u'=', u'+'},  {VK_OEM_COMMA, u',', u'<'},
        {VK_OEM_MINUS, u'-', u'_'},  {VK_OEM_PERIOD, u'.', u'>'}, {VK_OEM_2, u'/', u'?'},
        {VK_OEM_3, u'`', u'~'},      {VK_OEM_4, u'[', u'{'},     {VK_OEM_5, u'\\', u'|'},
        {VK_OEM_6, u']', u'}'},      {VK_OEM_7, u'\'', u'"'},    {VK_RETURN, u'\r', u'\r'},
        {VK_TAB, u'\t', u'\t'},
    };
    for (const Pair& p : pairs)
        if (p.Key == k)
            return QString(QChar(AShift ? p.Shifted : p.Plain));
    return QString();
}

bool TqvProgramScriptWindows::GetPoint(const QString& AHint, double& X, double& Y)
{
    // Without a plan view there is nothing to pick on.
    if (!ToolMappingView())
        return false;
    // The pick works on a copy, and X and Y are written back after success, so a failed pick
    // leaves the caller's values as they were.
    TFloatPoint p{X, Y};
    if (!TmaGetPoint::Execute(p, AHint, nullptr))
        return false;
    X = p.X;
    Y = p.Y;
    return true;
}

bool TqvProgramScriptWindows::GetLine(const QString& AHint, double& X1, double& Y1, double& X2, double& Y2)
{
    return PickTwoPoints(&TmaGetLine::Execute, AHint, X1, Y1, X2, Y2);
}

bool TqvProgramScriptWindows::GetRect(const QString& AHint, double& X1, double& Y1, double& X2, double& Y2)
{
    return PickTwoPoints(&TmaGetRect::Execute, AHint, X1, Y1, X2, Y2);
}

void TqvProgramScriptWindows::RefreshImage()
{
    if (TImageForm* view = activeScriptView())
        view->InvalidateImage();
}

void TqvProgramScriptWindows::ZoomToItem(TqvTreeObject* AObject, int AMargin)
{
    if (TImageForm* view = activeScriptView())
        view->ZoomTo(AObject, AMargin);
}

void TqvProgramScriptWindows::FocusMainWindow()
{
    if (MainForm)
        ForceForegroundWindow(MainForm);
}

int TqvProgramScriptWindows::FindWindow(const QString& ATitle, const QString& AContains, const QString& AExclude,
                                        bool AExact)
{
    if (QWidget* w = MyFindWindow(ATitle, AContains, AExclude, AExact))
        return HandleOf(w);
    // Other programs' windows, where the desktop lets them be seen: the
    // handle is the window's own id (far above our own handles). Topmost first.
    QList<TqvNativeWindow> windows = ManagedWindows();
    std::reverse(windows.begin(), windows.end());
    QStringList titles;
    for (TqvNativeWindow w : windows)
        titles.append(NativeWindowTitle(w));
    // Titles were collected in the order of the reversed list, so the index fits both lists. Zero
    // can stand for "not found" because own handles start at 1.
    const int i = FindWindowTitle(titles, ATitle, AContains, AExclude, AExact);
    return i < 0 ? 0 : int(windows.at(i));
}

void TqvProgramScriptWindows::FocusWindow(int AHandle)
{
    // Own handles are tried first. Another number counts as a native id if it is in the current
    // window list, so the number of a closed window does nothing.
    if (QWidget* w = WindowOf(AHandle))
        ForceForegroundWindow(w);
    else if (AHandle > 0 && ManagedWindows().contains(TqvNativeWindow(AHandle)))
        ActivateNativeWindow(TqvNativeWindow(AHandle));
}

int TqvProgramScriptWindows::HandleOf(QWidget* AWindow)
{
    bool known = false;
    // The number travels with the window as a property, so asking twice gives the same handle. The
    // counter just grows, which keeps the number of a dead window from passing to a new one.
    const int handle = AWindow->property(cHandleProperty).toInt(&known);
    if (known && handle > 0)
        return handle;
    const int made = FNextHandle++;
    AWindow->setProperty(cHandleProperty, made);
    FWindows.insert(made, AWindow);
    return made;
}

// An unknown handle yields a default QPointer and a destroyed window a cleared one; both come out
// as null.
QWidget* TqvProgramScriptWindows::WindowOf(int AHandle) const { return FWindows.value(AHandle).data(); }

void TqvProgramScriptWindows::SendKeyStroke(int AVirtualKey, bool ADown)
{
    using namespace qvKeys;
    const Qt::KeyboardModifier modifier = AVirtualKey == VK_SHIFT     ? Qt::ShiftModifier
                                          : AVirtualKey == VK_CONTROL ? Qt::ControlModifier
                                          : AVirtualKey == VK_MENU    ? Qt::AltModifier
                                                                      : Qt::NoModifier;
    // The held state changes before either way of sending is tried, so HeldModifiers is right even
    // when the stroke is synthesized.
    if (modifier != Qt::NoModifier)
        FModifiers.setFlag(modifier, ADown);
    // Where keys can be synthesized they go to whichever window has the
    // keyboard, ours or another program's.
    if (SynthesizeKey(AVirtualKey, ADown))
        return;
    bool keypad = false;
    const int key = VirtualKeyToQtKey(AVirtualKey, &keypad);
    if (key == Qt::Key_unknown)
        return;
    // The active window stands in when no widget has the focus; with neither, the stroke is
    // dropped, though a modifier stays recorded.
    QWidget* target = QApplication::focusWidget();
    if (!target)
        target = QApplication::activeWindow();
    if (!target)
        return;
    // Ctrl and Alt make a command, not text.
    const QString text = FModifiers & (Qt::ControlModifier | Qt::AltModifier)
                             ? QString()
                             : VirtualKeyText(AVirtualKey, FModifiers.testFlag(Qt::ShiftModifier));
    // The keypad flag goes into a copy, since it belongs to this one event and must not stick to
    // later strokes.
    Qt::KeyboardModifiers modifiers = FModifiers;
    if (keypad)
        modifiers |= Qt::KeypadModifier;
    // Posted, as typed keys are: they arrive when the event loop next runs,
    // and a target that dies first takes its events with it.
    QCoreApplication::postEvent(target, new QKeyEvent(ADown ? QEvent::KeyPress : QEvent::KeyRelease, key, modifiers, text));
}

void TqvProgramScriptWindows::BeepAcknowledged() { QApplication::beep(); }

void TqvProgramScriptWindows::ShowActionLog() { TViewActionLogForm::Execute(MainForm); }

TqvTreeObject* TqvProgramScriptWindows::SelectItemDialog(const QString& AHeader, const QString& ACaption,
                                                         TqvTreeObject* ARoot)
{
    return TSelectItemForm::Execute(AHeader, ACaption, ARoot);
}

bool TqvProgramScriptWindows::RecordingToolInStack()
{
    // Follows the chain down from the current action, so a recorder that lies beneath another tool
    // is found as well.
    for (TMouseAction* a = CurrentMouseAction(); a; a = a->PrevMouseAction())
        if (dynamic_cast<TmaRecord*>(a))
            return true;
    return false;
}

void InstallProgramScriptWindows()
{
    // Static because its address is handed out and must stay valid after this function returns.
    // Calling again passes the same object, with its handles intact.
    static TqvProgramScriptWindows windows;
    SetScriptWindows(&windows);
}
