#pragma once
// Deferred calls on the main thread: idle events run at the next moment the
// event loop is idle; posted events run when their queued Qt event comes
// back through the loop (or at an idle pass before that). Callers keep the
// handle to coalesce requests and cancel the event when they go away.
#include <QObject>
#include <cstdint>
#include <exception>
#include <functional>

enum TqvEventType { etIdle = 0, etPost = 1 };
using TqvEventHandle = uint32_t;
// The method of an event; it gets the event's sender (not owned).
using TqvEventMethod = std::function<void(QObject* ASender)>;

class TqvEvent
{
public:
    TqvEventHandle FHandle = 0;
    TqvEventMethod FEvent;
    QObject* FSender = nullptr;
    TqvEventType FEventType = etIdle;
    bool Canceled = false;
    // Tells this event from a later one that got the same handle.
    uint64_t FSerial = 0;
    // Calls the method; exceptions propagate.
    void Execute();
};

TqvEventHandle RegisterIdleEvent(QObject* ASender, TqvEventMethod AEvent);
TqvEventHandle RegisterIdleEvent(std::function<void()> AEvent);
// Removes and frees the queued idle events with that handle.
void CancelIdleEvent(TqvEventHandle AHandle);
TqvEventHandle PostEvent(QObject* ASender, TqvEventMethod AEvent);
TqvEventHandle PostEvent(std::function<void()> AEvent);
// Marks the queued posted event canceled; it is freed unrun later.
void CancelPostEvent(TqvEventHandle AHandle);
// The idle pass over the events queued now. An exception leaves it; the
// events after the one that raised stay queued.
void ExecuteIdleEvents();
// How many events are queued (tests, diagnostics).
int QueuedEventCount();
// Sets the last handle given out (tests of the wrap-around).
void SetLastIdleEventHandle(TqvEventHandle AHandle);
// Frees every queued event unrun (at shut-down).
void ClearEventList();

// Runs the idle pass whenever the main thread's event loop is about to wait.
// An exception from an event goes to the application exception handler.
void InstallIdleEvents();

// Where exceptions end that leave an event run by the loop: each is written
// to the action log, then given to the handler (the program's start-up
// installs the crash hooks' one).
void SetApplicationExceptionHandler(std::function<void(std::exception_ptr)> AHandler);
void HandleApplicationException(std::exception_ptr AException);
