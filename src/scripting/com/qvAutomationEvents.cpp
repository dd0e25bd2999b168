#include "scripting/com/qvAutomationEvents.h"

#include "base/qvActionLog.h"
#include "model/qvTreeObjects.h"
#include "scripting/com/qvAutomationObjects.h"
#include "scripting/com/qvEventQue.h"

#include <QCoreApplication>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>

namespace {
// Events 3 to 11, 14 and 15 carry a text through the queue; the others
// carry none.
bool HasText(int AEventNumber)
{
    return (AEventNumber >= 3 && AEventNumber <= 11) || AEventNumber == 14 || AEventNumber == 15;
}
}

QString AutomationEventName(int AEventNumber)
{
    static const char* const names[] = {
        "OnClose", "OnJobOpen", "OnJobClose", "OnItemDelete", "OnItemChange", "OnNewItem",
        "OnDoneRecording", "OnDoneRecordingDigitizer", "OnSelectedPageChanged", "OnNewJob",
        "OnCopyItem", "OnDigitizerSectionDelete", nullptr, nullptr, "OnNewChangeGroup", "OnPostChanges"};
    // Taken as unsigned, -1 is above 15.
    const unsigned n = unsigned(AEventNumber);
    if (n >= std::size(names) || !names[n])
        return QString();
    return QString::fromLatin1(names[n]);
}

TqvAutomationEventReceiver::TqvAutomationEventReceiver(QObject* AParent)
    : QObject(AParent), FBus(QDBusConnection::sessionBus())
{
    FAvailable = FBus.isConnected();
    if (!FAvailable) {
        const QString reason = FBus.lastError().message();
        AddToActionLog(QStringLiteral("Automation events not available: ") +
                       (reason.isEmpty() ? QStringLiteral("no session bus") : reason));
        return;
    }
    // The service name goes to the first instance only; a later one keeps
    // its instance name alone.
    FOwnsServiceName = FBus.registerService(QString::fromLatin1(cAutomationService));
    FBus.registerService(InstanceServiceName());
}

QString TqvAutomationEventReceiver::InstanceServiceName()
{
    return QString::fromLatin1(cAutomationService) + QStringLiteral(".Instance") +
           QString::number(QCoreApplication::applicationPid());
}

void TqvAutomationEventReceiver::Emit(const char* AInterface, const QString& AName, const QVariantList& AArguments)
{
    QDBusMessage m = QDBusMessage::createSignal(QString::fromLatin1(cAutomationPath), QString::fromLatin1(AInterface), AName);
    m.setArguments(AArguments);
    FBus.send(m);
}

void TqvAutomationEventReceiver::Receive(int AEventNumber, int AEventID)
{
    if (!FAvailable)
        return;
    Emit(cAutomationBroadcastInterface, QString::fromLatin1(cAutomationBroadcastSignal), {AEventNumber, AEventID});
    const QString name = AutomationEventName(AEventNumber);
    if (name.isEmpty())
        return;
    if (!HasText(AEventNumber)) {
        Emit(cAutomationEventsInterface, name, {});
        return;
    }
    // An id this process never queued or no longer holds, and an event
    // queued with an empty text (no active page), reach nobody.
    const QString text = EventQue().Event(AEventID);
    if (text.isEmpty())
        return;
    Emit(cAutomationEventsInterface, name, {text});
}

TqvAutomationEvents::TqvAutomationEvents() : FReceiver(new TqvAutomationEventReceiver) {}

TqvAutomationEvents::~TqvAutomationEvents() { delete FReceiver; }

int TqvAutomationEvents::PostEvent(int AEventNumber, const QString& AText)
{
    const int id = HasText(AEventNumber) ? EventQue().Add(AText) : 0;
    // Never synchronous: the poster finishes before anyone hears of it.
    QMetaObject::invokeMethod(
        FReceiver, [r = FReceiver, AEventNumber, id] { r->Receive(AEventNumber, id); }, Qt::QueuedConnection);
    return id;
}

QVariant TqvAutomationEvents::AutomationItem(const QString& AGUID)
{
    TqvTreeObject* o = GUIDIndex() && !AGUID.isEmpty() ? GUIDIndex()->Get(AGUID) : nullptr;
    return QVariant::fromValue(TqvAutomationRef{std::make_shared<XItem>(o)});
}

void InstallAutomationEvents()
{
    // Made on first install and kept for the life of the process, like the
    // queue it feeds.
    static TqvAutomationEvents* events = new TqvAutomationEvents;
    SetAutomationEvents(events);
}
