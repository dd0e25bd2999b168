/*
 * Serves the program's objects to other programs over D-Bus. handleMessage finds the object a path
 * names, checks member and arguments against the type library, and passes the call to Answer,
 * which invokes the member in the fitting change group and turns its result or exception into a
 * reply; property access goes through HandleProperties instead. Application objects and handles
 * are kept per bus client, and ClientLeft drops them when the watcher reports that the client is
 * gone. InstallAutomationObjects sets up the script side first and then the bus, so scripts have
 * their objects even without a session bus.
 */
#include "scripting/com/qvAutomationService.h"

#include "base/qvActionLog.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvChangeGroups.h"
#include "model/qvFormulaTags.h"
#include "model/qvProperties.h"
#include "model/qvTreeObjects.h"
#include "scripting/com/qvAutomationObjects.h"
#include "scripting/com/qvAutomationScript.h"
#include "scripting/com/qvAutomationEvents.h"
#include "scripting/com/qvQuarvelle.h"
#include "model/qvSettings.h"
#include "scripting/qvOutsideWrites.h"
#include "scripting/qvScript.h"
#include "platform/scripter/qsDebugger.h"
#include "scripting/qvScriptRunWatch.h"

#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusMetaType>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusServiceWatcher>
#include <QtDBus/QDBusVariant>

#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>

namespace {
// The wrapper a member made for its result belongs to the reply; a call
// that fails afterwards answers an error, so nobody else would free it.
template <class R>
void DropResultWrapper(R& AResult)
{
    // Other result types own nothing and pass untouched. AutoObjectOf gives null for a variant
    // without a wrapper, which delete accepts, and clearing the variant keeps the freed pointer
    // from being used again.
    if constexpr (std::is_same_v<R, QVariant>) {
        delete AutoObjectOf(AResult);
        AResult = QVariant();
    }
}

// Runs a writing bus call in a change group named after its member, posted
// before the call answers, also when the member fails: what an outside
// program changes is one undo step and on disk when its call returns (see
// RunOutsideWrite for a write that fails).
template <class F>
auto InMemberGroup(const QString& AMember, F&& ACall)
{
    if constexpr (std::is_void_v<decltype(ACall())>) {
        RunOutsideWrite(AMember, [&] { ACall(); });
    } else {
        // The result is declared outside the lambda because the group is posted after the member
        // has returned. If posting throws, the wrapper already made can still be reached and freed
        // in the catch block.
        decltype(ACall()) result{};
        try {
            RunOutsideWrite(AMember, [&] { result = ACall(); });
        } catch (...) {
            DropResultWrapper(result);
            throw;
        }
        return result;
    }
}

// Members of the application object that open and post change groups of
// their own, or change none: they run outside a member group.
bool KeepsOwnGroups(const QString& AMember)
{
    // The names are compared with case, as the type library spells them. A member that opens or
    // posts groups itself must be listed here, or Answer would wrap it in a member group as well.
    static const QSet<QString> own{
        QStringLiteral("OpenJob"), QStringLiteral("CloseJob"), QStringLiteral("OpenJobEx"), QStringLiteral("NewJobEx"),
        QStringLiteral("NewChangeGroup"), QStringLiteral("PostChanges"), QStringLiteral("BeginUpdate"),
        QStringLiteral("EndUpdate"), QStringLiteral("RefreshStorages"), QStringLiteral("DrawOneWayLayout"),
        QStringLiteral("DrawTwoWayLayout"), QStringLiteral("GetOneWayLayout"), QStringLiteral("GetTwoWayLayout")};
    return own.contains(AMember);
}

// Whether a group is open for recording.
bool GroupOpen()
{
    // Looks at the last group of the list; an empty list counts as none open.
    TChangeGroup* last = ChangeGroupList()->Last();
    return last && last->Open();
}

// Runs a member that keeps its own groups. Only NewChangeGroup may leave a
// group open (the client asked for it); any other that left one open, also
// by failing, has it posted. Nobody is asked about a record that cannot be
// written: the call fails with the first such record once the member is done.
template <class F>
QVariant InOwnGroups(const QString& AMember, F&& ACall)
{
    // A group that was open before the call is not this member's to post. After a client's
    // NewChangeGroup, for example, a following RefreshStorages finds wasOpen true and leaves the
    // group open, whereas a group that OpenJob itself opened and left is posted.
    const bool wasOpen = GroupOpen();
    TqvWriteFailureScope quiet(wfQuiet);
    auto finish = [&] {
        if (!wasOpen && GroupOpen() && AMember != QLatin1String("NewChangeGroup"))
            PostChanges();
    };
    QVariant result;
    try {
        result = ACall();
    } catch (...) {
        finish();
        throw;
    }
    finish();
    // Tested after finish(), so that failures while posting count too. The error takes the place
    // of the reply, so a wrapper in the result has to be freed first.
    if (!quiet.FirstFailure().isEmpty()) {
        DropResultWrapper(result);
        throw EqvWriteFailed(quiet.FirstFailure());
    }
    return result;
}

const QString cInvalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
const QString cUnknownMethod = QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod");
const QString cUnknownInterface = QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface");
const QString cUnknownObject = QStringLiteral("org.freedesktop.DBus.Error.UnknownObject");
const QString cUnknownProperty = QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty");
const QString cPropertyReadOnly = QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly");
// For failures inside a member, as opposed to the standard names above, which tell the client that
// the call itself was malformed or misdirected.
const QString cMemberFailed = QStringLiteral("org.quarvelle.Quarvelle9.Error.Failed");
const QString cPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// A GUID text as one element of a bus path and back. The usual
// "{8-4-4-4-12}" form becomes its 32 hex digits; any other text the tree
// holds as a GUID (the settings' fixed one has a short last group) becomes
// "X" and the hex digits of its UTF-8 bytes, so that every object has a path.
QString HexOfGUID(const QString& AGUID)
{
    static const QRegularExpression usual(
        QStringLiteral("^\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}$"));
    if (AGUID.isEmpty())
        return QString();
    // The hex digits are put in upper case, so one GUID gives one path however its letters were
    // written.
    if (usual.match(AGUID).hasMatch()) {
        QString hex = AGUID.mid(1, AGUID.size() - 2);
        hex.remove(QLatin1Char('-'));
        return hex.toUpper();
    }
    // The braces are encoded with the rest: "{AB}" has the bytes 7B 41 42 7D and becomes
    // "X7B41427D".
    return QLatin1Char('X') + QString::fromLatin1(AGUID.toUtf8().toHex().toUpper());
}
// Undoes HexOfGUID. The two forms cannot be confused, since X is no hex digit. Text in neither
// form gives an empty string, which Resolve takes as a path that names nothing. A GUID of the
// usual form comes back with upper-case letters.
QString GUIDOfHex(const QString& AHex)
{
    static const QRegularExpression usual(QStringLiteral("^[0-9A-Fa-f]{32}$"));
    static const QRegularExpression other(QStringLiteral("^X([0-9A-Fa-f]{2})+$"));
    // The 32 digits are cut at 0, 8, 12, 16 and 20 into groups of 8, 4, 4, 4 and 12.
    if (usual.match(AHex).hasMatch())
        return QLatin1Char('{') + AHex.mid(0, 8) + QLatin1Char('-') + AHex.mid(8, 4) + QLatin1Char('-') +
               AHex.mid(12, 4) + QLatin1Char('-') + AHex.mid(16, 4) + QLatin1Char('-') + AHex.mid(20, 12) +
               QLatin1Char('}');
    if (other.match(AHex).hasMatch())
        return QString::fromUtf8(QByteArray::fromHex(AHex.mid(1).toLatin1()));
    return QString();
}

QString InterfaceName(const TAutoInterface& AInterface)
{
    return QLatin1String(cAutoDBusInterfacePrefix) + AInterface.Name;
}

// Whether a D-Bus argument has the parameter's type.
bool HasSignature(const QVariant& AValue, TAutoTypeKind AKind)
{
    // The type has to match exactly and nothing is converted: an integer sent for a double
    // parameter is refused, and the client gets an error naming the expected signature.
    const int t = AValue.userType();
    switch (AKind) {
    case akString: return t == QMetaType::QString;
    case akBool: return t == QMetaType::Bool;
    case akLong:
    case akEnum: return t == QMetaType::Int;
    case akDouble:
    case akSingle: return t == QMetaType::Double;
    case akVariant: return t == qMetaTypeId<QDBusVariant>();
    case akInterface: return t == qMetaTypeId<QDBusObjectPath>();
    case akVoid: break;
    }
    return false;
}

// A D-Bus argument in the parameter's kind.
QVariant FromBus(const QVariant& AValue, TAutoTypeKind AKind)
{
    switch (AKind) {
    case akVariant: return AValue.value<QDBusVariant>().variant();
    // D-Bus has no single-precision type, so the value travels as a double and is rounded here,
    // just as for a call from a script.
    case akSingle: return double(float(AValue.toDouble()));
    case akInterface: return QVariant::fromValue<TAutoIntfObject*>(nullptr);
    default: return AValue;
    }
}

QVariant ToBus(const QVariant& AValue, TAutoTypeKind AKind)
{
    // The signature of a reply follows from the type held in the variant, so each result is forced
    // into its declared type. An invalid variant from a text member thus goes out as empty text
    // and not as a missing value.
    switch (AKind) {
    case akString: return AValue.toString();
    case akBool: return AValue.toBool();
    case akLong:
    case akEnum: return AValue.toInt();
    case akDouble:
    case akSingle: return AValue.toDouble();
    case akVariant: {
        // D-Bus has no empty variant: Empty and Null travel as empty text.
        const QVariant v = AValue.isValid() && !AValue.isNull() ? AValue : QVariant(QString());
        return QVariant::fromValue(QDBusVariant(v));
    }
    default: return AValue;
    }
}

// The text without control characters (tabs and line breaks too) and
// invisible format characters such as direction marks and overrides (U+202E
// shows the rest of a name reversed): a name must read as it is stored.
QString WithoutControlCharacters(const QString& AText)
{
    // Goes by UTF-16 unit. The halves of a surrogate pair have a category of their own and are
    // kept, so characters beyond U+FFFF survive. "A", tab, "B" becomes "AB".
    QString r;
    r.reserve(AText.size());
    for (QChar c : AText)
        if (c.category() != QChar::Other_Control && c.category() != QChar::Other_Format)
            r.append(c);
    return r;
}

// A writing call's names of objects and properties lose control and
// direction characters, and so does the text it writes into a property named
// "Name" (which renames the object): the tree would keep them as sent.
void CleanNames(const TAutoMember& AMember, QVariantList& AArgs)
{
    // Parameters are recognized by their names in the type library. A new member that takes an
    // object or property name under another parameter name is not covered until that name is added
    // here.
    static const QSet<QString> names{QStringLiteral("AName"),         QStringLiteral("SectionName"),
                                     QStringLiteral("PropertyName"),  QStringLiteral("APropertyName"),
                                     QStringLiteral("JobName"),       QStringLiteral("GroupName")};
    const qsizetype count = std::min(qsizetype(AMember.Params.size()), AArgs.size());
    bool renames = false;
    for (qsizetype i = 0; i < count; ++i) {
        const TAutoParam& p = AMember.Params[size_t(i)];
        if (p.Kind != akString || !names.contains(p.Name))
            continue;
        AArgs[i] = WithoutControlCharacters(AArgs[i].toString());
        // The ending covers both PropertyName and APropertyName. The cleaned text is compared, so
        // a hidden character inside "Name" does not keep the call from being seen as a rename.
        renames = renames || (p.Name.endsWith(QLatin1String("PropertyName")) &&
                              StripSpacesUpper(AArgs[i].toString()) == QLatin1String("NAME"));
    }
    // A second pass, because whether the call renames is known only once the parameters have all
    // been looked at. Text written to other properties is left as sent, so line breaks in it
    // survive.
    for (qsizetype i = 0; renames && i < count; ++i) {
        const TAutoParam& p = AMember.Params[size_t(i)];
        if (p.Kind == akString && (p.Name == QLatin1String("Value") || p.Name == QLatin1String("AFormula")))
            AArgs[i] = WithoutControlCharacters(AArgs[i].toString());
    }
}

QString SignatureName(TAutoTypeKind AKind) { return QLatin1Char('"') + AutoDBusSignature(AKind) + QLatin1Char('"'); }

// Returns a reference, so that InstallAutomationObjects can set the pointer that
// AutomationService() reads. It is null until a service has been registered.
TqvAutomationService*& service()
{
    static TqvAutomationService* s = nullptr;
    return s;
}

} // namespace

TqvAutomationService::TqvAutomationService(const QDBusConnection& ABus, QObject* AParent)
    : QDBusVirtualObject(AParent), FBus(ABus), FWatcher(new QDBusServiceWatcher(this))
{
    // The watcher starts with no names. Clients are added when they first get an application
    // object or a handle, since before that there is nothing to clean up for them.
    FWatcher->setConnection(FBus);
    FWatcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(FWatcher, &QDBusServiceWatcher::serviceUnregistered, this, &TqvAutomationService::ClientLeft);
}

TqvAutomationService::~TqvAutomationService()
{
    if (FRegistered) {
        // The item and handle paths were registered with their sub-paths and so are removed as
        // trees, the application path as a single node.
        FBus.unregisterObject(QString::fromLatin1(cAutomationPath));
        FBus.unregisterObject(QString::fromLatin1(cAutomationItemPath), QDBusConnection::UnregisterTree);
        FBus.unregisterObject(QString::fromLatin1(cAutomationHandlePath), QDBusConnection::UnregisterTree);
    }
}

bool TqvAutomationService::Register()
{
    // A second call does not register again and returns true; without a connection the answer is
    // false.
    if (FRegistered || !FBus.isConnected())
        return FRegistered;
    // With SubPath, calls to any path below these two reach handleMessage, so objects need no
    // registration one by one. The application path comes last: it is served only once the paths
    // its results may point to are served as well.
    FRegistered = FBus.registerVirtualObject(QString::fromLatin1(cAutomationItemPath), this, QDBusConnection::SubPath) &&
                  FBus.registerVirtualObject(QString::fromLatin1(cAutomationHandlePath), this, QDBusConnection::SubPath) &&
                  FBus.registerVirtualObject(QString::fromLatin1(cAutomationPath), this, QDBusConnection::SingleNode);
    return FRegistered;
}

QString TqvAutomationService::ItemPath(const TqvTreeObject* AItem)
{
    // A D-Bus object path cannot be empty, so "/" stands for nil here; InterfaceArg reads it back
    // as nil.
    const QString hex = AItem ? HexOfGUID(AItem->GetGUID()) : QString();
    return hex.isEmpty() ? QStringLiteral("/") : QLatin1String(cAutomationItemPath) + QLatin1Char('/') + hex;
}

QString TqvAutomationService::PropertyPath(const TqvProperty* AProperty)
{
    const QString item = AProperty ? ItemPath(AProperty->Owner()) : QStringLiteral("/");
    const QString hex = AProperty ? HexOfGUID(AProperty->GetGUID()) : QString();
    // A property is found through its owner, so both parts are needed. The result is the item's
    // path followed by "/Property/" and the property's own hex form, the five-part path that
    // Resolve takes apart.
    if (item == QLatin1String("/") || hex.isEmpty())
        return QStringLiteral("/");
    return item + QStringLiteral("/Property/") + hex;
}

int TqvAutomationService::HandleCount(const QString& AOwner) const
{
    int n = 0;
    for (const THandle& h : FHandles)
        n += h.Owner == AOwner;
    return n;
}

TQuarvelle* TqvAutomationService::ClientObject(const QString& AOwner) const
{
    // Only looks the client up; its application object is made in handleMessage by its first call
    // to the application path.
    auto it = FClients.constFind(AOwner);
    return it != FClients.constEnd() ? it->get() : nullptr;
}

bool TqvAutomationService::Busy()
{
    // A debug run, paused or not, holds its script's objects like any run.
    return TQuarvelle::WaitingCalls() > 0 || TqsDebugger::ActiveRuns() > 0 || QuarvelleWindows()->ModalStateActive() ||
           OutsideWritesMustWait();
}

void TqvAutomationService::RequireJobForWrite(TAutoIntfObject& AObject)
{
    // Wrappers other than items pass without a check. Callers run this before they open a change
    // group, so a refused write leaves no group behind.
    if (auto* item = dynamic_cast<XItem*>(&AObject))
        RequireJobFor(item->Item());
}

bool TqvAutomationService::ReadsOnly(const QString& AInterface, const QString& AMember)
{
    if (AInterface == QLatin1String("IQuarvelle"))
        return TQuarvelle::ReadsOnly(AMember);
    // One list serves the interfaces other than IQuarvelle, so a name in it counts as reading on
    // each of them. A name that is missing counts as writing: it is refused while the program is
    // busy and runs in a change group. A new member should therefore be added only if it changes
    // nothing.
    static const QSet<QString> reads{
        // IItem
        QStringLiteral("FullPath"), QStringLiteral("ChildCount"), QStringLiteral("ChildItem"),
        QStringLiteral("PropertyCount"), QStringLiteral("PropertyItem"), QStringLiteral("CanRecord"),
        QStringLiteral("ParentItem"), QStringLiteral("PointCount"), QStringLiteral("GetProperty"),
        QStringLiteral("GetPropertyFormula"), QStringLiteral("GetPropertyResult"),
        QStringLiteral("GetPropertyResultAsBoolean"), QStringLiteral("GetPropertyResultAsFloat"),
        QStringLiteral("GetPropertyResultAsInteger"), QStringLiteral("GetPropertyResultAsString"),
        QStringLiteral("GetItem"), QStringLiteral("GUID"), QStringLiteral("GetItemByGUID"), QStringLiteral("GetPoint"),
        QStringLiteral("HasChildren"),
        // IPropertyObject
        QStringLiteral("PropertyType"), QStringLiteral("ResultAsString"), QStringLiteral("ResultAsFloat"),
        QStringLiteral("ResultAsVariant"), QStringLiteral("ResultAsInteger"), QStringLiteral("SystemHidden"),
        QStringLiteral("SystemLocked"), QStringLiteral("MeetsInputCondition"),
        // ISelectionList
        QStringLiteral("Items")};
    return reads.contains(AMember);
}

void TqvAutomationService::ClientLeft(const QString& AService)
{
    // erase returns the next valid iterator; stepping on from an erased one would be undefined.
    for (auto it = FHandles.begin(); it != FHandles.end();)
        it = it->Owner == AService ? FHandles.erase(it) : std::next(it);
    // A client that ends with its update bracket open would leave every
    // form frozen: the bracket goes with it.
    if (auto it = FClients.find(AService); it != FClients.end()) {
        // This copy keeps the application object alive after its entry is erased, so that
        // EndUpdate can still be called on it.
        std::shared_ptr<TQuarvelle> client = *it;
        FClients.erase(it);
        if (client->BeginUpdateCalled())
            client->EndUpdate();
    }
    FWatcher->removeWatchedService(AService);
}

TAutoIntfObject* TqvAutomationService::Resolve(const QString& APath, const QString& ACaller,
                                               std::unique_ptr<TAutoIntfObject>& AOwned) const
{
    // Empty parts are skipped, so the leading slash adds none: "/Quarvelle/Item/<hex>" gives three
    // parts, and with "/Property/<hex>" five.
    const QStringList parts = APath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Quarvelle, Item|Handle, id [, Property, id]
    if (parts.size() < 3 || parts[0] != QLatin1String("Quarvelle"))
        return nullptr;
    if (parts[1] == QLatin1String("Handle")) {
        if (parts.size() != 3)
            return nullptr;
        // An id that is no number finds nothing. A handle given to another client is treated the
        // same way, so a client reaches just its own handles. AOwned stays empty here because
        // FHandles owns the object.
        bool ok = false;
        const quint64 id = parts[2].toULongLong(&ok);
        auto it = ok ? FHandles.constFind(id) : FHandles.constEnd();
        return it != FHandles.constEnd() && it->Owner == ACaller ? it->Object.get() : nullptr;
    }
    if (parts[1] != QLatin1String("Item") || (parts.size() != 3 && parts.size() != 5))
        return nullptr;
    const QString guid = GUIDOfHex(parts[2]);
    if (guid.isEmpty())
        return nullptr;
    // An item that is gone answers as a nil wrapper.
    TqvTreeObject* item = GUIDIndex() ? GUIDIndex()->Get(guid) : nullptr;
    // Null means that the path is malformed and leads to an error reply. A well-formed path whose
    // object is gone gives a wrapper around null instead, which answers reads with nil values. The
    // new wrapper belongs to AOwned, and the returned pointer is valid no longer than that.
    if (parts.size() == 3) {
        AOwned = std::make_unique<XItem>(item);
        return AOwned.get();
    }
    if (parts[3] != QLatin1String("Property"))
        return nullptr;
    const QString propertyGUID = GUIDOfHex(parts[4]);
    if (propertyGUID.isEmpty())
        return nullptr;
    // Searched among this item's own properties, so a property's GUID under another item's path
    // gives a nil wrapper.
    TqvProperty* p = nullptr;
    if (item && item->Properties())
        p = static_cast<TqvProperty*>(item->Properties()->ByGUID(propertyGUID));
    AOwned = std::make_unique<XProperty>(p);
    return AOwned.get();
}

QString TqvAutomationService::ResultPath(TAutoIntfObject* AObject, const QString& ACaller)
{
    // Takes over AObject in every case, so the caller must not use it afterwards. Items and
    // properties are freed at once, since Resolve can find them again by GUID; other wrappers have
    // no such name and must be kept under a handle.
    if (!AObject)
        return QStringLiteral("/");
    if (auto* item = dynamic_cast<XItem*>(AObject)) {
        const QString path = ItemPath(item->Item());
        // The path has to be taken before the wrapper is deleted.
        delete AObject;
        return path;
    }
    if (auto* property = dynamic_cast<XProperty*>(AObject)) {
        const QString path = PropertyPath(property->Prop());
        delete AObject;
        return path;
    }
    // Each result gets a new number, also when the same point or list is returned twice. A handle
    // stays in the table until ClientLeft removes it.
    const quint64 id = FNextHandle++;
    FHandles.insert(id, THandle{ACaller, std::shared_ptr<TAutoIntfObject>(AObject)});
    // Without the watch, ClientLeft would not be called for a client whose first kept object is a
    // handle.
    if (!FWatcher->watchedServices().contains(ACaller))
        FWatcher->addWatchedService(ACaller);
    return QLatin1String(cAutomationHandlePath) + QLatin1Char('/') + QString::number(id);
}

QString TqvAutomationService::introspect(const QString& APath) const
{
    // Chooses the interface by the shape of the path. An item or property need not exist to be
    // described, as its path already tells the interface, but a handle must, because its interface
    // is known only from the stored object.
    const QStringList parts = APath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const TAutoTypeLibrary& library = Quarvelle9TypeLibrary();
    const TAutoInterface* intf = nullptr;
    if (APath == QLatin1String(cAutomationPath))
        intf = library.FindInterface(QStringLiteral("IQuarvelle"));
    else if (parts.size() == 3 && parts[1] == QLatin1String("Item") && !GUIDOfHex(parts[2]).isEmpty())
        intf = library.FindInterface(QStringLiteral("IItem"));
    else if (parts.size() == 5 && parts[1] == QLatin1String("Item") && parts[3] == QLatin1String("Property"))
        intf = library.FindInterface(QStringLiteral("IPropertyObject"));
    else if (parts.size() == 3 && parts[1] == QLatin1String("Handle")) {
        bool ok = false;
        // Text that is no number converts to 0, so ok is tested along with the search result.
        auto it = FHandles.constFind(parts[2].toULongLong(&ok));
        if (ok && it != FHandles.constEnd())
            intf = &it->Object->Interface();
    }
    if (!intf)
        return QString();
    QString xml = AutoDBusInterfaceXML(*intf);
    // The application object's path also carries the event signals.
    if (APath == QLatin1String(cAutomationPath)) {
        if (const TAutoInterface* events = library.FindInterface(QStringLiteral("IQuarvelleEvents")))
            xml += AutoDBusInterfaceXML(*events);
        xml += QStringLiteral("  <interface name=\"%1\">\n    <signal name=\"%2\">\n"
                              "      <arg name=\"EventNumber\" type=\"i\" direction=\"out\"/>\n"
                              "      <arg name=\"EventID\" type=\"i\" direction=\"out\"/>\n"
                              "    </signal>\n  </interface>\n")
                   .arg(QLatin1String(cAutomationBroadcastInterface), QLatin1String(cAutomationBroadcastSignal));
    }
    return xml;
}

bool TqvAutomationService::HandleProperties(const QDBusMessage& AMessage, TAutoIntfObject& AObject)
{
    // Returns true on each path because a reply has been sent, errors included. Exceptions of the
    // model are left to handleMessage, which makes the error reply.
    const TAutoInterface& intf = AObject.Interface();
    const QVariantList in = AMessage.arguments();
    const QString member = AMessage.member();
    auto fail = [&](const QString& AName, const QString& AText) {
        FBus.send(AMessage.createErrorReply(AName, AText));
        return true;
    };
    if (in.isEmpty() || in[0].userType() != QMetaType::QString)
        return fail(cInvalidArgs, QStringLiteral("Parameter interface_name must be of type \"s\""));
    // An empty interface name is taken as the object's own interface.
    if (!in[0].toString().isEmpty() && in[0].toString() != InterfaceName(intf))
        return fail(cUnknownInterface, QStringLiteral("No interface %1 here").arg(in[0].toString()));
    if (member == QLatin1String("GetAll")) {
        QVariantMap all;
        // Properties that take parameters cannot be read through this D-Bus interface, which has
        // no place for an index; they are left out here and refused below.
        for (const TAutoMember& m : intf.Members)
            if (m.IsPlainProperty()) {
                // Interface values go out as object paths. ResultPath takes over their wrappers,
                // and one that is neither item nor property leaves a handle behind for this
                // client.
                QVariant v = AObject.Invoke(m, false, {});
                all.insert(m.Name, m.ResultKind == akInterface ? QVariant::fromValue(QDBusObjectPath(ResultPath(AutoObjectOf(v), AMessage.service())))
                                                               : ToBus(v, m.ResultKind));
            }
        FBus.send(AMessage.createReply(QVariant::fromValue(all)));
        return true;
    }
    if (in.size() < 2 || in[1].userType() != QMetaType::QString)
        return fail(cInvalidArgs, QStringLiteral("Parameter property_name must be of type \"s\""));
    const TAutoMember* m = intf.FindMember(in[1].toString());
    if (!m || !m->IsPlainProperty())
        return fail(cUnknownProperty, QStringLiteral("No property %1 in %2").arg(in[1].toString(), intf.Name));
    if (member == QLatin1String("Get")) {
        const QVariant v = AObject.Invoke(*m, false, {});
        const QVariant out = m->ResultKind == akInterface ? QVariant::fromValue(QDBusObjectPath(ResultPath(AutoObjectOf(v), AMessage.service())))
                                                          : ToBus(v, m->ResultKind);
        FBus.send(AMessage.createReply(QVariant::fromValue(QDBusVariant(out))));
        return true;
    }
    if (member == QLatin1String("Set")) {
        if (!m->Writable())
            return fail(cPropertyReadOnly, QStringLiteral("Property %1 is read-only").arg(m->Name));
        // Set wraps each value in a variant, and that layer is removed here. A property that is
        // itself of variant kind therefore needs a second variant inside the first. A missing
        // third argument gives an invalid value, which the signature test refuses.
        QVariant value = in.size() > 2 ? in[2].value<QDBusVariant>().variant() : QVariant();
        if (!HasSignature(value, m->ResultKind))
            return fail(cInvalidArgs, QStringLiteral("Parameter value must be of type %1").arg(SignatureName(m->ResultKind)));
        // CleanNames sees method arguments only, so a rename through Set is cleaned here.
        if (m->Name == QLatin1String("Name") && m->ResultKind == akString)
            value = WithoutControlCharacters(value.toString());
        try {
            RequireJobForWrite(AObject);
        } catch (const EqvNoJob& e) {
            return fail(QString::fromLatin1(cAutomationNoJobError), e.Message());
        }
        // The reply is sent after the group has been posted. If the write throws, that reply is
        // skipped and handleMessage sends an error, so the client gets one answer either way.
        InMemberGroup(m->Name, [&] { AObject.Invoke(*m, true, {FromBus(value, m->ResultKind)}); });
        FBus.send(AMessage.createReply());
        return true;
    }
    return fail(cUnknownMethod, QStringLiteral("No method %1 in %2").arg(member, cPropertiesInterface));
}

bool TqvAutomationService::ReplyBusy(const QDBusMessage& AMessage)
{
    FBus.send(AMessage.createErrorReply(QString::fromLatin1(cAutomationBusyError),
                                        QStringLiteral("Quarvelle is busy: a window, a pick or a script is open. "
                                                       "Calls that only read are answered; try this one again later.")));
    return true;
}

QVariant TqvAutomationService::InterfaceArg(const QVariant& APath, const QString& ACaller,
                                            std::vector<std::shared_ptr<TAutoIntfObject>>& AKeep)
{
    // "/" means nil, and so does a path that Resolve does not know: the member then gets a null
    // object.
    const QString path = APath.value<QDBusObjectPath>().path();
    std::unique_ptr<TAutoIntfObject> owned;
    TAutoIntfObject* o = path == QLatin1String("/") ? nullptr : Resolve(path, ACaller, owned);
    if (owned) {
        // The argument list holds bare pointers, so the wrapper has to outlive this function. It
        // moves into AKeep, which the caller holds until the member has run.
        AKeep.emplace_back(std::move(owned));
        return QVariant::fromValue<TAutoIntfObject*>(AKeep.back().get());
    }
    // Resolve returned a bare pointer to an object in the handle table. Sharing its ownership
    // keeps it alive if the client leaves while the call still waits for the event loop.
    if (o)
        for (const THandle& h : FHandles)
            if (h.Object.get() == o)
                AKeep.push_back(h.Object);
    return QVariant::fromValue<TAutoIntfObject*>(o);
}

void TqvAutomationService::Answer(const QDBusMessage& AMessage, TAutoIntfObject& AObject, const TAutoMember& AMember,
                                  const QVariantList& AArgs)
{
    // A script run for a caller stops at the same time limit as one sent to
    // the local script endpoint; the caller gets an error, whatever the run
    // did with its own.
    const bool script = AMember.Name.compare(QLatin1String("ExecuteScript"), Qt::CaseInsensitive) == 0;
    // The setting is in seconds, 60 where there is none, and the guard takes milliseconds, so 60
    // becomes 60000. A limit of 0 or less, and any member other than ExecuteScript, passes 0.
    const int limit = script && Settings() ? Settings()->GetSettingAsInteger(QStringLiteral("HTTP Script Time Limit"), 60)
                                           : 60;
    TqvScriptTimeLimit timeLimit(script && limit > 0 ? limit * 1000 : 0);
    // Sends the error itself when the limit was hit. A true answer means that the call has its
    // reply and nothing more may be sent.
    auto timedOut = [&] {
        if (!script || !timeLimit.TimedOut())
            return false;
        FBus.send(AMessage.createErrorReply(QString::fromLatin1(cAutomationTimeLimitError),
                                            QStringLiteral("Script stopped after its time limit of %1 s").arg(limit)));
        return true;
    };
    try {
        // APut is false because method calls never write a property; that is done in
        // HandleProperties.
        auto call = [&] { return AObject.Invoke(AMember, false, AArgs); };
        const QString& intf = AObject.Interface().Name;
        QVariant result;
        // Reads run outside any group: they change nothing and announce
        // nothing.
        if (ReadsOnly(intf, AMember.Name))
            result = call();
        else if (intf == QLatin1String("IQuarvelle") && KeepsOwnGroups(AMember.Name))
            result = InOwnGroups(AMember.Name, call);
        else {
            // Checked before the group is opened; EqvNoJob ends in its own error reply below.
            RequireJobForWrite(AObject);
            result = InMemberGroup(AMember.Name, call);
        }
        if (timedOut())
            return;
        // Built after the change group has been posted, so a client that has the reply can rely on
        // the write being done. A void member answers with an empty reply, and a wrapper passes to
        // ResultPath.
        QDBusMessage reply = AMessage.createReply();
        if (AMember.ResultKind == akInterface)
            reply << QVariant::fromValue(QDBusObjectPath(ResultPath(AutoObjectOf(result), AMessage.service())));
        else if (AMember.ResultKind != akVoid)
            reply << ToBus(result, AMember.ResultKind);
        FBus.send(reply);
    } catch (const EqvNoJob& e) {
        // Handlers are tried in order, so those with an error name of their own stand before the
        // general EqvException. Clients can then tell a missing job or a failed write from other
        // failures.
        FBus.send(AMessage.createErrorReply(QString::fromLatin1(cAutomationNoJobError), e.Message()));
    } catch (const EqvWriteFailed& e) {
        FBus.send(AMessage.createErrorReply(QString::fromLatin1(cAutomationWriteError), e.Message()));
    } catch (const EqvBadArgument& e) {
        FBus.send(AMessage.createErrorReply(cInvalidArgs, e.Message()));
    } catch (const EqvException& e) {
        // Stopping a script can itself surface as an exception; the time limit's error is then
        // sent in place of the exception's text.
        if (!timedOut())
            FBus.send(AMessage.createErrorReply(cMemberFailed, e.Message()));
    } catch (const std::exception& e) {
        if (!timedOut())
            FBus.send(AMessage.createErrorReply(cMemberFailed, QString::fromUtf8(e.what())));
    }
}

bool TqvAutomationService::handleMessage(const QDBusMessage& AMessage, const QDBusConnection&)
{
    // False tells Qt that the message was not handled here.
    if (AMessage.type() != QDBusMessage::MethodCallMessage)
        return false;
    const QString interfaceName = AMessage.interface();
    // Qt answers these two itself and calls introspect for the interface part.
    if (interfaceName == QLatin1String("org.freedesktop.DBus.Introspectable") ||
        interfaceName == QLatin1String("org.freedesktop.DBus.Peer"))
        return false;
    auto fail = [&](const QString& AName, const QString& AText) {
        FBus.send(AMessage.createErrorReply(AName, AText));
        return true;
    };
    const QString caller = AMessage.service();
    std::shared_ptr<TAutoIntfObject> application;
    std::unique_ptr<TAutoIntfObject> owned;
    // Points into application, owned or the handle table, whichever holds the object; it owns
    // nothing itself.
    TAutoIntfObject* object = nullptr;
    if (AMessage.path() == QLatin1String(cAutomationPath)) {
        // One application object per client connection.
        std::shared_ptr<TQuarvelle>& client = FClients[caller];
        if (!client) {
            client = std::make_shared<TQuarvelle>();
            if (!FWatcher->watchedServices().contains(caller))
                FWatcher->addWatchedService(caller);
        }
        // A second reference next to the entry in FClients: ClientLeft may erase that entry while
        // the call still waits or runs.
        application = client;
        object = client.get();
    } else {
        object = Resolve(AMessage.path(), caller, owned);
    }
    if (!object)
        return fail(cUnknownObject, QStringLiteral("No object at %1").arg(AMessage.path()));
    const TAutoInterface& intf = object->Interface();
    try {
        // Get and GetAll are answered even while the program is busy; only Set has to wait.
        if (interfaceName == cPropertiesInterface) {
            if (AMessage.member() == QLatin1String("Set") && Busy())
                return ReplyBusy(AMessage);
            try {
                return HandleProperties(AMessage, *object);
            } catch (const EqvWriteFailed& e) {
                return fail(QString::fromLatin1(cAutomationWriteError), e.Message());
            }
        }
        // D-Bus lets a client leave the interface out; the object's own one is then meant.
        if (!interfaceName.isEmpty() && interfaceName != InterfaceName(intf))
            return fail(cUnknownInterface, QStringLiteral("No interface %1 at %2").arg(interfaceName, AMessage.path()));
        const TAutoMember* m = intf.FindMember(AMessage.member());
        // Plain properties are reached through the Properties interface and are no methods. The
        // last test demands the exact spelling whatever FindMember matched, because the name lists
        // used further on compare with case.
        if (!m || m->IsPlainProperty() || m->Name != AMessage.member())
            return fail(cUnknownMethod, QStringLiteral("No method %1 in %2").arg(AMessage.member(), intf.Name));
        const QVariantList in = AMessage.arguments();
        const int most = int(m->Params.size());
        // With three parameters of which one is optional, two or three arguments are accepted.
        const int least = most - m->OptionalCount();
        if (in.size() < least || in.size() > most)
            return fail(cInvalidArgs, least == most ? QStringLiteral("%1 takes %2 arguments, not %3").arg(m->Name).arg(most).arg(in.size())
                                                    : QStringLiteral("%1 takes %2 to %3 arguments, not %4")
                                                          .arg(m->Name).arg(least).arg(most).arg(in.size()));
        // Tested before the arguments are converted, so a refused call has resolved no objects
        // yet.
        if (!ReadsOnly(intf.Name, m->Name) && Busy())
            return ReplyBusy(AMessage);
        QVariantList args;
        // Owns the wrappers that args merely points to, so it must live as long as args does.
        std::vector<std::shared_ptr<TAutoIntfObject>> keep;
        for (int i = 0; i < most; ++i) {
            const TAutoParam& p = m->Params[size_t(i)];
            // Only trailing arguments can be left out on the bus, so from here on the defaults
            // apply.
            if (i >= in.size()) {
                args << p.Default;
                continue;
            }
            if (!HasSignature(in[i], p.Kind))
                return fail(cInvalidArgs, QStringLiteral("Parameter %1 of %2 must be of type %3").arg(p.Name, m->Name, SignatureName(p.Kind)));
            args << (p.Kind == akInterface ? InterfaceArg(in[i], caller, keep) : FromBus(in[i], p.Kind));
        }
        // Reading calls pass their names unchanged, so an object stored with such characters can
        // still be looked up.
        if (!ReadsOnly(intf.Name, m->Name))
            CleanNames(*m, args);
        if (application && TQuarvelle::WaitsForUser(m->Name, args)) {
            // Runs from the event loop, so that this call returns and the
            // bus goes on serving others while the user picks or answers;
            // the reply goes when the user is done.
            AMessage.setDelayedReply(true);
            QPointer<TqvAutomationService> self(this);
            // The capture copies whatever the call needs later: application and keep hold the
            // objects alive, while m points into the type library's table. The locals of
            // handleMessage are gone by the time this runs.
            QTimer::singleShot(0, this, [self, AMessage, application, m, args, keep] {
                if (!self)
                    return;
                // Tested again, because a window or script may have been opened between the first
                // test and this turn of the event loop.
                if (Busy()) {
                    self->ReplyBusy(AMessage);
                    return;
                }
                self->Answer(AMessage, *application, *m, args);
            });
            return true;
        }
        // Answer sends the reply, with an error for a failing member, so the message counts as
        // handled in any case.
        Answer(AMessage, *object, *m, args);
        return true;
    } catch (const EqvException& e) {
        // Catches what is thrown outside Answer, such as a failing property read. EqvWriteFailed
        // from a Set has been answered above under its own error name.
        return fail(cMemberFailed, e.Message());
    } catch (const std::exception& e) {
        return fail(cMemberFailed, QString::fromUtf8(e.what()));
    }
}

// Null when there is no session bus, when registration failed, or before InstallAutomationObjects
// has run.
TqvAutomationService* AutomationService() { return service(); }

void InstallAutomationObjects()
{
    static bool installed = false;
    if (installed)
        return;
    // Set before the work starts, so a later call does nothing, even if the bus could not be
    // reached the first time.
    installed = true;
    // The steps up to the bus connection do not depend on it, so scripts and formulas get their
    // objects either way.
    RegisterScriptFunctions(DefineAutomationClasses);
    // The program's own application object: "Application" and "Quarvelle"
    // of every script.
    InstallQuarvelleObject();
    SetFormulaScriptObjects([](TqvProperty* AProperty, QVariant& AItemObject, QVariant& APropertyObject) {
        // Without a property the application object is asked for.
        if (!AProperty) {
            // When there is no application object either, AItemObject keeps the value it came
            // with.
            if (std::shared_ptr<TAutoIntfObject> application = QuarvelleCom())
                AItemObject = QVariant::fromValue(TqvAutomationRef{application});
            return;
        }
        // The wrappers are shared through the variants and are freed with the last copy. They
        // refer to the model through guarded references, so they may outlast the property they
        // were made for.
        AItemObject = QVariant::fromValue(TqvAutomationRef{std::make_shared<XItem>(AProperty->Owner())});
        APropertyObject = QVariant::fromValue(TqvAutomationRef{std::make_shared<XProperty>(AProperty)});
    });
    QDBusConnection bus = QDBusConnection::sessionBus();
    // A missing session bus is no error: the program runs on without the service, and nothing is
    // logged.
    if (!bus.isConnected())
        return;
    auto* s = new TqvAutomationService(bus);
    if (!s->Register()) {
        AddToActionLog(QStringLiteral("Automation objects not available on the session bus"));
        delete s;
        return;
    }
    // Published only after registration succeeded, so a pointer from AutomationService() that is
    // not null belongs to a service reachable on the bus.
    service() = s;
}
