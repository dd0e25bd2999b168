#pragma once
// The one application event filter that routes keys: the modal form alone
// while one is open, Ctrl+Z undoes, typing stays in edit controls, then the
// forms (active form first), the current pointer tool and the settings hot
// keys. Keys travel as virtual-key codes through the key table.
#include "base/qvWindows.h"

#include <QObject>
#include <QPointer>

class QKeyEvent;

class TqvKeyRouter : public QObject
{
    Q_OBJECT
public:
    // Routes one key; true when it was handled (it then goes no further).
    // ASystem: Alt was held (a system key).
    static bool RouteKey(bool ADown, bool ASystem, int AKey, TShiftState AShift);

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    bool FirstDelivery(QObject* AWatched, QEvent* AEvent);
    // The last event seen and its receiver: a key event that the receiver
    // ignores is offered to its parents, and is routed once.
    QEvent* FLastEvent = nullptr;
    QPointer<QObject> FLastReceiver;
    // A key routed at its shortcut override: its key press follows and must
    // not be routed again (swallowed when handled).
    bool FPending = false;
    int FPendingKey = 0;
    Qt::KeyboardModifiers FPendingModifiers;
    bool FPendingHandled = false;
};

// Installs the filter on the application (once).
void InstallKeyRouting();
// The virtual-key code and shift state of a key event.
int KeyEventVirtualKey(const QKeyEvent* AEvent);
TShiftState KeyEventShift(const QKeyEvent* AEvent);
