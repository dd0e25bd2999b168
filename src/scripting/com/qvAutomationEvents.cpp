#include "scripting/com/qvAutomationEvents.h"

#include "base/qvActionLog.h"
#include "model/qvTreeObjects.h"
#include "scripting/com/qvAutomationObjects.h"
#include "scripting/com/qvEventQue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusReply>
#include <QtDBus/QDBusServiceWatcher>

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
    Start();
}

TqvAutomationEventReceiver::TqvAutomationEventReceiver(const QDBusConnection& ABus, QObject* AParent)
    : QObject(AParent), FBus(ABus)
{
    Start();
}

void TqvAutomationEventReceiver::Start()
{
    FAvailable = FBus.isConnected();
    if (!FAvailable) {
        const QString reason = FBus.lastError().message();
        AddToActionLog(QStringLiteral("Automation events not available: ") +
                       (reason.isEmpty() ? QStringLiteral("no session bus") : reason));
        return;
    }
    // The owner of the service name is followed, so that this instance
    // knows when the name came to it from the queue.
    auto* watcher = new QDBusServiceWatcher(QString::fromLatin1(cAutomationService), FBus,
                                            QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &TqvAutomationEventReceiver::OwnerChanged);
    RequestServiceName();
    FBus.registerService(InstanceServiceName());
}

void TqvAutomationEventReceiver::RequestServiceName()
{
    if (!FAvailable || !FBus.interface())
        return;
    // Queued behind a running instance: the name comes once that one quits,
    // as a program restarted after an import needs it.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = FBus.interface()->registerService(
        QString::fromLatin1(cAutomationService), QDBusConnectionInterface::QueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    FOwnsServiceName = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
}

bool TqvAutomationEventReceiver::ReleaseServiceName(int AMilliseconds)
{
    if (!FAvailable || !FBus.interface())
        return true;
    const QString name = QString::fromLatin1(cAutomationService);
    // Also leaves the queue when this instance only waited in it.
    FBus.interface()->unregisterService(name);
    FOwnsServiceName = false;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const QDBusReply<QString> owner = FBus.interface()->serviceOwner(name);
        if (!owner.isValid() || owner.value() != FBus.baseService())
            return true;
        if (waited.elapsed() >= AMilliseconds)
            return false;
        QThread::msleep(20);
    }
}

void TqvAutomationEventReceiver::OwnerChanged(const QString& AService, const QString& AOldOwner, const QString& ANewOwner)
{
    Q_UNUSED(AService);
    Q_UNUSED(AOldOwner);
    FOwnsServiceName = !ANewOwner.isEmpty() && ANewOwner == FBus.baseService();
}

void TqvAutomationEventReceiver::Flush()
{
    if (!FAvailable)
        return;
    // The bus answers in the order it reads: once the ping is answered,
    // every message sent before it has left this process.
    QDBusMessage ping = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    FBus.call(ping, QDBus::Block, 2000);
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
    // The close is the last event: the loop that would deliver a posted one
    // ends right after it, so it is emitted at once and sent out before
    // the program goes on closing.
    if (AEventNumber == 0) {
        FReceiver->Receive(AEventNumber, id);
        FReceiver->Flush();
        return id;
    }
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

namespace {
TqvAutomationEvents*& programEvents()
{
    static TqvAutomationEvents* events = nullptr;
    return events;
}
} // namespace

TqvAutomationEventReceiver* TqvAutomationEvents::ProgramReceiver()
{
    return programEvents() ? programEvents()->Receiver() : nullptr;
}

void InstallAutomationEvents()
{
    // Made on first install and kept for the life of the process, like the
    // queue it feeds.
    if (!programEvents())
        programEvents() = new TqvAutomationEvents;
    SetAutomationEvents(programEvents());
}
