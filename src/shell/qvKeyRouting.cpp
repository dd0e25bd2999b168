/*
 * Turns Qt key events into virtual-key codes and offers them to the program's own receivers before
 * the focused widget acts on them. The application-wide filter skips repeat deliveries to parents,
 * converts the event and calls RouteKey, whose answer decides whether the event stops there. A
 * press is normally routed at its shortcut override, and the result is kept for the key press that
 * follows. The order of the tests in RouteKey matters: those that leave a key alone come before
 * the forms, the tool and the settings.
 */
#include "shell/qvKeyRouting.h"

#include "model/qvChangeGroups.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "platform/qvKeys.h"
#include "shell/forms/qvForm.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

using namespace qvKeys;

namespace {
bool inside(QWidget* AWidget, const char* AClassName)
{
    // A null widget skips the loop and gives false, so having no focus counts as no match.
    for (QWidget* w = AWidget; w; w = w->parentWidget())
        if (w->inherits(AClassName))
            return true;
    return false;
}

bool isEditControl(QWidget* AWidget)
{
    return qobject_cast<QLineEdit*>(AWidget) || qobject_cast<QComboBox*>(AWidget)
        || qobject_cast<QAbstractSpinBox*>(AWidget) || qobject_cast<QTextEdit*>(AWidget)
        || qobject_cast<QPlainTextEdit*>(AWidget)
        // The viewport of a text edit holds the focus on some styles.
        || (AWidget && (qobject_cast<QTextEdit*>(AWidget->parentWidget())
                        || qobject_cast<QPlainTextEdit*>(AWidget->parentWidget())));
}

bool callForm(TqvForm* AForm, bool ADown, int AKey, TShiftState AShift, bool& Handled)
{
    if (ADown)
        AForm->ProcessKeyDown(AKey, AShift, Handled);
    else
        AForm->ProcessKeyUp(AKey, AShift, Handled);
    return Handled;
}
}

int KeyEventVirtualKey(const QKeyEvent* AEvent)
{
    return QtKeyToVirtualKey(AEvent->key(), AEvent->modifiers().testFlag(Qt::KeypadModifier));
}

TShiftState KeyEventShift(const QKeyEvent* AEvent)
{
    // Only Shift, Ctrl and Alt are carried over; the keypad flag matters to KeyEventVirtualKey
    // alone.
    TShiftState s = 0;
    const Qt::KeyboardModifiers m = AEvent->modifiers();
    if (m & Qt::ShiftModifier)
        s |= ssShift;
    if (m & Qt::ControlModifier)
        s |= ssCtrl;
    if (m & Qt::AltModifier)
        s |= ssAlt;
    return s;
}

bool TqvKeyRouter::RouteKey(bool ADown, bool ASystem, int AKey, TShiftState AShift)
{
    QWidget* focus = QApplication::focusWidget();
    // Embedded web pages keep their keys.
    if (inside(focus, "QWebEngineView"))
        return false;
    QWidget* active = TqvFormList::ActiveForm();
    TqvForm* modal = TqvFormList::GetModalForm();
    if (active && active->inherits("TScriptEditorForm"))
        return false;
    // A modal window that is not one of our forms (a message box) takes its
    // own keys.
    if (active && active->isWindow() && active->isModal() && active != modal)
        return false;
    bool handled = false;
    auto* activeForm = qobject_cast<TqvForm*>(active);
    if (modal) {
        // While a modal form is open, nothing else receives keys.
        if (activeForm && callForm(activeForm, ADown, AKey, AShift, handled))
            return true;
        // When the modal form is also the active one it was asked above; asking again would
        // deliver the same key twice.
        if (modal != active)
            callForm(modal, ADown, AKey, AShift, handled);
        return handled;
    }
    // Exactly Ctrl: Ctrl+Shift+Z goes on to the tests below. Standing before the edit control
    // test, this takes Ctrl+Z from a focused line edit too.
    if (ADown && !ASystem && AKey == 'Z' && (AShift & (ssShift | ssCtrl | ssAlt)) == ssCtrl) {
        CancelChanges();
        return true;
    }
    // This editor records combinations, and the edit control test below would let those with Ctrl
    // or Alt through to the commands.
    if (inside(focus, "QKeySequenceEdit"))
        return false;
    // An open drop-down (a popup window) keeps its keys: letters typed into
    // its list search it instead of starting commands.
    if (QApplication::activePopupWidget())
        return false;
    const bool functionKey = AKey >= VK_F1 && AKey <= VK_F24;
    // In an edit control a plain or shifted letter stays with the control, while Ctrl+C, Alt+X or
    // Shift+F5 is still offered to the receivers below.
    if (isEditControl(focus) && !(AShift & (ssAlt | ssCtrl)) && !functionKey)
        return false;
    TqvFormList* forms = FormList();
    if (ADown) {
        if (forms)
            forms->ProcessKeyDown(AKey, AShift, handled);
        if (!handled) {
            // The tool works on a copy, so the settings below still get the key this call came
            // with.
            int key = AKey;
            PointerTools()->KeyDown(key, AShift, handled);
        }
        if (!handled)
            if (TqvSettings* s = Settings())
                s->ProcessKeyDown(AKey, AShift, handled);
    } else {
        // Releases go to the forms and the settings only, not to the pointer tool.
        if (forms)
            forms->ProcessKeyUp(AKey, AShift, handled);
        if (!handled)
            if (TqvSettings* s = Settings())
                s->ProcessKeyUp(AKey, AShift, handled);
    }
    return handled;
}

bool TqvKeyRouter::FirstDelivery(QObject* AWatched, QEvent* AEvent)
{
    // A key event the receiver ignored goes on to its parent; only its first
    // receiver routes it.
    auto* w = qobject_cast<QWidget*>(AWatched);
    const bool propagated = AEvent == FLastEvent && FLastReceiver && w
        && qobject_cast<QWidget*>(FLastReceiver.data()) && static_cast<QWidget*>(FLastReceiver.data())->parentWidget() == w;
    // Recorded for repeats as well, so the chain holds over several levels: child, parent and
    // grandparent each compare with the receiver just before.
    FLastEvent = AEvent;
    FLastReceiver = AWatched;
    return !propagated;
}

bool TqvKeyRouter::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    const QEvent::Type type = AEvent->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return false;
    // Window objects pass key events on to the focused widget.
    if (!AWatched->isWidgetType() || !FirstDelivery(AWatched, AEvent))
        return false;
    auto* key = static_cast<QKeyEvent*>(AEvent);
    const int vk = KeyEventVirtualKey(key);
    const TShiftState shift = KeyEventShift(key);
    const bool system = shift & ssAlt;
    switch (type) {
    case QEvent::ShortcutOverride: {
        // Routed here, before a shortcut or a line edit's own undo can take
        // the key.
        const bool handled = vk != 0 && RouteKey(true, system, vk, shift);
        FPending = true;
        FPendingKey = key->key();
        FPendingModifiers = key->modifiers();
        FPendingHandled = handled;
        // Accepting the override tells Qt to deliver the key as an ordinary key press instead of
        // triggering a shortcut.
        if (handled)
            AEvent->accept();
        return handled;
    }
    case QEvent::KeyPress:
        // The press belonging to the override just routed takes over its result. For Ctrl+Z the
        // override cancels the changes and this press is only swallowed; routing it again would
        // undo twice.
        if (FPending && FPendingKey == key->key() && FPendingModifiers == key->modifiers()) {
            FPending = false;
            return FPendingHandled;
        }
        // A press that does not match its override, or came without one, is routed by itself.
        FPending = false;
        return vk != 0 && RouteKey(true, system, vk, shift);
    default:
        return vk != 0 && RouteKey(false, system, vk, shift);
    }
}

void InstallKeyRouting()
{
    // The application owns the router; the guarded pointer turns null when the router is deleted.
    static QPointer<TqvKeyRouter> router;
    if (router || !qApp)
        return;
    router = new TqvKeyRouter;
    router->setParent(qApp);
    qApp->installEventFilter(router);
}
