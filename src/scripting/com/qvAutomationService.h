#pragma once
// The automation objects on the D-Bus session bus: one virtual object that
// dispatches every call by the type library's table. Items are
// "/Quarvelle/Item/<GUID as 32 hex digits>" ("X" and the hex digits of the
// text for a GUID of another form), resolved at each call (an item
// that is gone answers as a nil wrapper); a property adds
// "/Property/<its GUID>". Points, lines and selection lists are handles
// "/Quarvelle/Handle/<n>", owned by the connection that got them and dropped
// when it leaves the bus. D-Bus has no optional arguments: a call may leave
// out trailing parameters that have a default.
//
// "/Quarvelle" is the application object (IQuarvelle): every client
// connection has its own, so its BeginUpdate bracket is its own and is
// closed when the connection leaves the bus. Members that wait for the user
// run from the event loop and reply when the user is done. While a modal
// window, a nested event loop, a script or such a member is open, and while
// the program starts up or has change recording locked (a change would not be
// written), calls that only read are answered and every other gets the error
// "org.quarvelle.Quarvelle9.Error.Busy".
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusVirtualObject>

#include <QHash>

#include <memory>
#include <vector>

class QDBusServiceWatcher;
class TAutoIntfObject;
struct TAutoMember;
class TqvTreeObject;
class TqvProperty;
class TQuarvelle;

inline constexpr const char* cAutomationItemPath = "/Quarvelle/Item";
inline constexpr const char* cAutomationHandlePath = "/Quarvelle/Handle";
inline constexpr const char* cAutomationBusyError = "org.quarvelle.Quarvelle9.Error.Busy";
// A write that needs the open job while none is open.
inline constexpr const char* cAutomationNoJobError = "org.quarvelle.Quarvelle9.Error.NoJob";
// A write whose record could not be written; the message names the file
// and the reason, and the change is undone.
inline constexpr const char* cAutomationWriteError = "org.quarvelle.Quarvelle9.Error.WriteFailed";
// A script run by a call (ExecuteScript) that passed the time limit of the
// setting "HTTP Script Time Limit" (seconds, 60 unless set, 0: none).
inline constexpr const char* cAutomationTimeLimitError = "org.quarvelle.Quarvelle9.Error.TimeLimit";

class TqvAutomationService : public QDBusVirtualObject
{
    Q_OBJECT
public:
    explicit TqvAutomationService(const QDBusConnection& ABus, QObject* AParent = nullptr);
    ~TqvAutomationService() override;
    // Registers the object paths; false without a bus or when taken.
    bool Register();
    bool Registered() const { return FRegistered; }

    QString introspect(const QString& APath) const override;
    bool handleMessage(const QDBusMessage& AMessage, const QDBusConnection& AConnection) override;

    // The bus paths of an item and of a property ("/" for nil).
    static QString ItemPath(const TqvTreeObject* AItem);
    static QString PropertyPath(const TqvProperty* AProperty);
    // The handles a connection (its unique name) holds.
    int HandleCount(const QString& AOwner) const;
    // The application object of a connection; nil when it has none.
    TQuarvelle* ClientObject(const QString& AOwner) const;
    // True while outside callers may only read.
    static bool Busy();
    // Whether a member of an interface only reads. Reads run outside any
    // change group; every other member runs in one named group that is
    // posted before the call answers.
    static bool ReadsOnly(const QString& AInterface, const QString& AMember);
    // Raises EqvNoJob when AObject wraps the job alias (or an object below
    // it) while no job is open.
    static void RequireJobForWrite(TAutoIntfObject& AObject);

private slots:
    void ClientLeft(const QString& AService);

private:
    struct THandle
    {
        QString Owner;
        std::shared_ptr<TAutoIntfObject> Object;
    };
    // The wrapper a path names for a caller: a new one for items and
    // properties (AOwned), the handle's own otherwise. Nil: no such object.
    TAutoIntfObject* Resolve(const QString& APath, const QString& ACaller, std::unique_ptr<TAutoIntfObject>& AOwned) const;
    // The path of an interface result; the wrapper is consumed.
    QString ResultPath(TAutoIntfObject* AObject, const QString& ACaller);
    bool HandleProperties(const QDBusMessage& AMessage, TAutoIntfObject& AObject);
    // The argument of an interface parameter: the object its path names for
    // the caller (kept alive in AKeep), nil for "/".
    QVariant InterfaceArg(const QVariant& APath, const QString& ACaller, std::vector<std::shared_ptr<TAutoIntfObject>>& AKeep);
    // Runs a member and sends its reply (or its failure).
    void Answer(const QDBusMessage& AMessage, TAutoIntfObject& AObject, const TAutoMember& AMember, const QVariantList& AArgs);
    bool ReplyBusy(const QDBusMessage& AMessage);

    QDBusConnection FBus;
    QDBusServiceWatcher* FWatcher;
    QHash<quint64, THandle> FHandles;
    // The application object of each client connection.
    QHash<QString, std::shared_ptr<TQuarvelle>> FClients;
    quint64 FNextHandle = 1;
    bool FRegistered = false;
};

// The program's service (nil until installed or without a session bus).
TqvAutomationService* AutomationService();

// Installs the automation objects: the engine classes in every script, the
// objects "Item" and "Property" of property scripts, the automation item of
// the events service ("Section" of digitizer scripts), and the service on the
// session bus. Done by the program's start-up; later calls do nothing more.
void InstallAutomationObjects();
