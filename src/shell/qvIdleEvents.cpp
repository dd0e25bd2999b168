/*
 * Keeps one queue of deferred calls for the main thread and runs each call at most once. Idle and
 * posted events share the queue; a posted one also sends a Qt message carrying its serial.
 * Whichever comes first, that message or an idle pass, takes the event out by serial and runs it,
 * and the later one finds nothing. Handles serve callers for cancelling and can repeat after a
 * wrap, so the queue itself looks events up by serial. The list has no lock, so its users belong
 * on one thread. InstallIdleEvents must have hooked the dispatcher before idle events run by
 * themselves.
 */
#include "shell/qvIdleEvents.h"

#include "base/qvActionLog.h"
#include "base/qvExceptions.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <memory>
#include <vector>

namespace {
// The last handle before numbering starts again at 1; it is the largest signed 32-bit value,
// although the handle type is unsigned.
constexpr TqvEventHandle MaxHandle = 2147483647;

std::vector<std::unique_ptr<TqvEvent>>& eventList()
{
    static std::vector<std::unique_ptr<TqvEvent>> list;
    return list;
}

TqvEventHandle gLastIdleEventHandle = 0;
uint64_t gLastSerial = 0;
std::function<void(std::exception_ptr)> gExceptionHandler;

// The queued Qt event of a posted event.
class TqvPostEventMessage : public QEvent
{
public:
    explicit TqvPostEventMessage(uint64_t ASerial) : QEvent(EventType()), Serial(ASerial) {}
    static QEvent::Type EventType()
    {
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }
    uint64_t Serial;
};

// Takes the event out of the queue; nil when it has left it already.
std::unique_ptr<TqvEvent> takeEvent(uint64_t ASerial)
{
    auto& list = eventList();
    for (auto it = list.begin(); it != list.end(); ++it)
        if ((*it)->FSerial == ASerial) {
            // Moved out and erased before it runs, so its method may register or cancel events
            // without disturbing a walk over the list.
            std::unique_ptr<TqvEvent> e = std::move(*it);
            list.erase(it);
            return e;
        }
    return nullptr;
}

// Owns the event while it runs, so it is freed afterwards even when Execute throws; a null or
// canceled one is dropped.
void runTaken(std::unique_ptr<TqvEvent> AEvent)
{
    if (AEvent && !AEvent->Canceled)
        AEvent->Execute();
}

// Receives the posted events' messages on the main thread.
class TqvEventReceiver : public QObject
{
public:
    bool event(QEvent* AEvent) override
    {
        if (AEvent->type() != TqvPostEventMessage::EventType())
            return QObject::event(AEvent);
        const uint64_t serial = static_cast<TqvPostEventMessage*>(AEvent)->Serial;
        try {
            runTaken(takeEvent(serial));
        } catch (...) {
            HandleApplicationException(std::current_exception());
        }
        return true;
    }
};

QObject* receiver()
{
    static QPointer<TqvEventReceiver> r;
    if (!r)
        r = new TqvEventReceiver;
    return r;
}

TqvEvent* newEvent(QObject* ASender, TqvEventMethod AEvent, TqvEventType AType)
{
    auto e = std::make_unique<TqvEvent>();
    e->FEvent = std::move(AEvent);
    e->FSender = ASender;
    e->FEventType = AType;
    // After 2147483647 the counter goes to 0 and the increment below yields 1, so the wrap skips
    // 0.
    if (gLastIdleEventHandle == MaxHandle)
        gLastIdleEventHandle = 0;
    e->FHandle = ++gLastIdleEventHandle;
    e->FSerial = ++gLastSerial;
    eventList().push_back(std::move(e));
    return eventList().back().get();
}

TqvEventMethod wrap(std::function<void()> AEvent)
{
    // The lambda itself is never an empty function, so Execute's test passes; an empty AEvent has
    // to be caught in here.
    return [f = std::move(AEvent)](QObject*) {
        if (f)
            f();
    };
}
}

void TqvEvent::Execute()
{
    if (FEvent)
        FEvent(FSender);
}

TqvEventHandle RegisterIdleEvent(QObject* ASender, TqvEventMethod AEvent)
{
    TqvEvent* e = newEvent(ASender, std::move(AEvent), etIdle);
    // Let the loop come round to an idle moment even when it is waiting.
    if (auto* d = QAbstractEventDispatcher::instance())
        d->wakeUp();
    return e->FHandle;
}

TqvEventHandle RegisterIdleEvent(std::function<void()> AEvent) { return RegisterIdleEvent(nullptr, wrap(std::move(AEvent))); }

void CancelIdleEvent(TqvEventHandle AHandle)
{
    auto& list = eventList();
    // Runs backwards so that an erase does not shift entries still to be visited; the signed index
    // ends the loop on an empty list.
    for (qsizetype i = qsizetype(list.size()) - 1; i >= 0; --i)
        if (list[i]->FHandle == AHandle && list[i]->FEventType == etIdle)
            list.erase(list.begin() + i);
}

TqvEventHandle PostEvent(QObject* ASender, TqvEventMethod AEvent)
{
    TqvEvent* e = newEvent(ASender, std::move(AEvent), etPost);
    QCoreApplication::postEvent(receiver(), new TqvPostEventMessage(e->FSerial));
    return e->FHandle;
}

TqvEventHandle PostEvent(std::function<void()> AEvent) { return PostEvent(nullptr, wrap(std::move(AEvent))); }

void CancelPostEvent(TqvEventHandle AHandle)
{
    for (auto& e : eventList())
        if (e->FHandle == AHandle && e->FEventType == etPost)
            e->Canceled = true;
}

void ExecuteIdleEvents()
{
    // Serials, not pointers: a method may change the list, and events it adds are left out of this
    // pass.
    std::vector<uint64_t> pass;
    for (auto& e : eventList())
        pass.push_back(e->FSerial);
    // An event of the pass may have left the queue meanwhile (run by its
    // message, cancelled): takeEvent then finds nothing.
    for (uint64_t e : pass)
        runTaken(takeEvent(e));
}

int QueuedEventCount() { return int(eventList().size()); }

void SetLastIdleEventHandle(TqvEventHandle AHandle) { gLastIdleEventHandle = AHandle; }

void ClearEventList() { eventList().clear(); }

void InstallIdleEvents()
{
    static bool installed = false;
    QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread());
    // Without a dispatcher the flag stays false, so a later call can still install.
    if (installed || !d)
        return;
    installed = true;
    QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, receiver(), [] {
        if (eventList().empty())
            return;
        try {
            ExecuteIdleEvents();
        } catch (...) {
            HandleApplicationException(std::current_exception());
        }
        // Events queued during the pass run at the next idle moment.
        if (!eventList().empty())
            if (auto* dd = QAbstractEventDispatcher::instance())
                dd->wakeUp();
    });
}

void SetApplicationExceptionHandler(std::function<void(std::exception_ptr)> AHandler)
{
    gExceptionHandler = std::move(AHandler);
}

void HandleApplicationException(std::exception_ptr AException)
{
    try {
        // Rethrown only to learn its type; AException must not be null.
        std::rethrow_exception(AException);
    } catch (const EqvException& e) {
        AddToActionLog(QStringLiteral("Exception: ") + e.Message());
    } catch (const std::exception& e) {
        AddToActionLog(QStringLiteral("Exception: ") + QString::fromLocal8Bit(e.what()));
    } catch (...) {
        AddToActionLog(QStringLiteral("Exception: unknown"));
    }
    if (gExceptionHandler)
        gExceptionHandler(AException);
}
