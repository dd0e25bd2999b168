#pragma once
// Automation events on the D-Bus session bus. Posters (the model, pages,
// shell and job dialogs) call AutomationEvents()->PostEvent; the text goes
// into EventQue and the number with its id reaches the receiver through the
// main thread's event loop, after the posting code has finished. The
// receiver broadcasts every post and turns the known numbers into the
// signals of the events interface that other programs watch.
#include "model/qvServices.h"

#include <QtDBus/QDBusConnection>
#include <QObject>

inline constexpr const char* cAutomationService = "org.quarvelle.Quarvelle9";
inline constexpr const char* cAutomationPath = "/Quarvelle";
inline constexpr const char* cAutomationEventsInterface = "org.quarvelle.Quarvelle9.IQuarvelleEvents";
inline constexpr const char* cAutomationBroadcastInterface = "org.quarvelle.Quarvelle9.Broadcast";
inline constexpr const char* cAutomationBroadcastSignal = "QV9_COMEVENT";

// The name of the event interface's signal for an event number; empty for
// the numbers that have none (-1, 12, 13, above 15).
QString AutomationEventName(int AEventNumber);

// Receives the posted events of this process and emits them on the session
// bus. Every instance asks for the service name in the bus's queue: the
// first one owns it and, when it quits or releases it, the next one in line
// takes it over. Every instance also owns the name with ".Instance<pid>"
// appended. Ids are looked up in this process's own queue: another
// instance's events are its own signals and never pass through here.
class TqvAutomationEventReceiver : public QObject
{
    Q_OBJECT
public:
    explicit TqvAutomationEventReceiver(QObject* AParent = nullptr);
    // On the given connection (tests run several on one bus).
    explicit TqvAutomationEventReceiver(const QDBusConnection& ABus, QObject* AParent = nullptr);
    // False without a session bus: events are then dropped.
    bool Available() const { return FAvailable; }
    // True while this process holds the service name itself.
    bool OwnsServiceName() const { return FOwnsServiceName; }
    // This process's own name on the bus.
    static QString InstanceServiceName();
    // Gives the service name up (the next queued instance gets it) and
    // waits, at most AMilliseconds, until the bus no longer names this
    // connection as its owner; true when released.
    bool ReleaseServiceName(int AMilliseconds = 5000);
    // Queues for the service name again.
    void RequestServiceName();

    // One posted event: the broadcast, then the interface's signal.
    void Receive(int AEventNumber, int AEventID);
    // Returns once everything emitted so far has reached the bus.
    void Flush();

private slots:
    void OwnerChanged(const QString& AService, const QString& AOldOwner, const QString& ANewOwner);

private:
    void Start();
    void Emit(const char* AInterface, const QString& AName, const QVariantList& AArguments);
    QDBusConnection FBus;
    bool FAvailable = false;
    bool FOwnsServiceName = false;
};

class TqvAutomationEvents : public IqvAutomationEvents
{
public:
    TqvAutomationEvents();
    ~TqvAutomationEvents() override;
    int PostEvent(int AEventNumber, const QString& AText) override;
    // An item object (TqvAutomationRef) of the tree object with that GUID,
    // nil when none has it.
    QVariant AutomationItem(const QString& AGUID) override;
    TqvAutomationEventReceiver* Receiver() const { return FReceiver; }
    // The receiver of the program's events (nil before they are installed).
    static TqvAutomationEventReceiver* ProgramReceiver();

private:
    TqvAutomationEventReceiver* FReceiver;
};

// Installs the program's automation events (once; later calls install the
// same object again).
void InstallAutomationEvents();
