/*
 * Keeps a registry-like tree of keys and typed values in one INI file through QSettings. Key paths
 * are resolved segment by segment to stored group names; FCurrentGroup holds the open one below
 * the root group, and the value methods work in that group. Names are escaped when stored and
 * unescaped for comparing and listing, and a text prefix marks integers and binary data. QSettings
 * knows no empty groups, so a marker value keeps a created key in existence, and GetValueNames
 * leaves it out.
 */
#include "platform/qvRegistry.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {
QString& registryFileOverride()
{
    static QString name;
    return name;
}

// The marker value that keeps an empty key in the file, and the stored name
// of a key's default (unnamed) value.
const QString kKeyMarker = QStringLiteral("@@");
const QString kDefaultValue = QStringLiteral("@");

const QString kDword = QStringLiteral("dword:");
const QString kHex = QStringLiteral("hex:");
const QString kStr = QStringLiteral("str:");

// "/" separates groups in QSettings, so it is escaped inside one name.
QString encodeName(const QString& AName)
{
    if (AName.isEmpty())
        return kDefaultValue;
    QString r = AName;
    // The percent sign goes first, or the one in %2F would be escaped again: "50%/a" becomes
    // "50%25%2Fa".
    r.replace(QLatin1Char('%'), QStringLiteral("%25"));
    r.replace(QLatin1Char('/'), QStringLiteral("%2F"));
    return r;
}

QString decodeName(const QString& AName)
{
    if (AName == kDefaultValue)
        return QString();
    QString r = AName;
    // The order is the reverse of encodeName: with %25 first, a name "%2F", stored as "%252F",
    // would come back as "/".
    r.replace(QStringLiteral("%2F"), QStringLiteral("/"), Qt::CaseInsensitive);
    r.replace(QStringLiteral("%25"), QStringLiteral("%"));
    return r;
}

QString join(const QString& AGroup, const QString& AName)
{
    return AGroup.isEmpty() ? AName : AGroup + QLatin1Char('/') + AName;
}

// Returns the name as stored, whatever case the caller used, so that paths built from it match the
// file; empty when no child matches.
QString findChild(const QStringList& AChildren, const QString& AName)
{
    for (const QString& c : AChildren)
        if (decodeName(c).compare(AName, Qt::CaseInsensitive) == 0)
            return c;
    return QString();
}

QStringList childGroupsOf(QSettings& S, const QString& AGroup)
{
    // beginGroup and endGroup must stay paired: a group left open would be put in front of the
    // full paths used on S afterwards.
    S.beginGroup(AGroup);
    QStringList r = S.childGroups();
    S.endGroup();
    return r;
}

QStringList childKeysOf(QSettings& S, const QString& AGroup)
{
    S.beginGroup(AGroup);
    QStringList r = S.childKeys();
    S.endGroup();
    return r;
}
}

// Affects objects constructed afterwards; an existing one keeps the file its QSettings was opened
// with.
void TqvRegistry::SetRegistryFileName(const QString& AFileName) { registryFileOverride() = AFileName; }

QString TqvRegistry::RegistryFileName()
{
    if (!registryFileOverride().isEmpty())
        return registryFileOverride();
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/.config/Quarvelle");
    return dir + QStringLiteral("/registry.ini");
}

TqvRegistry::TqvRegistry(TqvRootKey ARoot)
    : FRoot(ARoot), FSettings(std::make_unique<QSettings>(RegistryFileName(), QSettings::IniFormat))
{
}

TqvRegistry::~TqvRegistry() { Flush(); }

void TqvRegistry::SetRootKey(TqvRootKey ARoot)
{
    FRoot = ARoot;
    // The open group was found under the old root, so the new root starts with no key open.
    FCurrentGroup.clear();
}

QString TqvRegistry::rootGroup() const
{
    return FRoot == HKEY_LOCAL_MACHINE ? QStringLiteral("HKEY_LOCAL_MACHINE") : QStringLiteral("HKEY_CURRENT_USER");
}

QString TqvRegistry::CurrentPath() const
{
    // Splitting before decoding keeps an escaped slash inside its key name: "A%2FB/C" gives
    // "A/B\C".
    QStringList parts = FCurrentGroup.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (QString& p : parts)
        p = decodeName(p);
    return parts.join(QLatin1Char('\\'));
}

bool TqvRegistry::findKey(const QString& AKey, QString& AGroup) const
{
    // With ACreate false resolveKey writes nothing, which is what allows the cast in a const
    // method.
    return const_cast<TqvRegistry*>(this)->resolveKey(AKey, false, AGroup);
}

// Walks the path one segment at a time, taking the stored spelling of each existing key. A path
// without segments resolves to its starting point: the open key or, for "\", the root. AGroup is
// set only on success.
bool TqvRegistry::resolveKey(const QString& AKey, bool ACreate, QString& AGroup)
{
    QString group = AKey.startsWith(QLatin1Char('\\')) ? QString() : FCurrentGroup;
    const QStringList segments = AKey.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    QSettings& S = *FSettings;
    for (const QString& seg : segments) {
        const QString full = join(rootGroup(), group);
        QString found = findChild(childGroupsOf(S, full), seg);
        if (found.isEmpty()) {
            if (!ACreate)
                return false;
            found = encodeName(seg);
            // A group exists only through the values in it, so each new level gets a marker:
            // creating "A\B" from the root of HKEY_CURRENT_USER stores HKEY_CURRENT_USER/A/@@ and
            // HKEY_CURRENT_USER/A/B/@@.
            S.setValue(join(join(full, found), kKeyMarker), QString());
        }
        group = join(group, found);
    }
    AGroup = group;
    return true;
}

bool TqvRegistry::OpenKey(const QString& AKey, bool ACanCreate)
{
    // Resolved into a local first, so a failed open leaves the previously open key in place.
    QString group;
    if (!resolveKey(AKey, ACanCreate, group))
        return false;
    FCurrentGroup = group;
    return true;
}

void TqvRegistry::CloseKey()
{
    Flush();
    FCurrentGroup.clear();
}

bool TqvRegistry::KeyExists(const QString& AKey) const
{
    QString group;
    return findKey(AKey, group);
}

bool TqvRegistry::CreateKey(const QString& AKey)
{
    QString group;
    return resolveKey(AKey, true, group);
}

bool TqvRegistry::DeleteKey(const QString& AKey)
{
    QString group;
    // A path without segments would resolve to the open key or the whole root, so it is refused
    // before anything is removed.
    if (AKey.split(QLatin1Char('\\'), Qt::SkipEmptyParts).isEmpty() || !findKey(AKey, group))
        return false;
    FSettings->remove(join(rootGroup(), group));
    return true;
}

QStringList TqvRegistry::GetKeyNames() const
{
    QStringList r;
    for (const QString& g : childGroupsOf(*FSettings, join(rootGroup(), FCurrentGroup)))
        r.append(decodeName(g));
    return r;
}

QStringList TqvRegistry::GetValueNames() const
{
    // The default value, when present, is listed as an empty name.
    QStringList r;
    for (const QString& k : childKeysOf(*FSettings, join(rootGroup(), FCurrentGroup)))
        if (k != kKeyMarker)
            r.append(decodeName(k));
    return r;
}

QString TqvRegistry::findValue(const QString& AName) const
{
    const QStringList keys = childKeysOf(*FSettings, join(rootGroup(), FCurrentGroup));
    if (AName.isEmpty())
        return keys.contains(kDefaultValue) ? kDefaultValue : QString();
    for (const QString& k : keys)
        if (k != kKeyMarker && k != kDefaultValue && decodeName(k).compare(AName, Qt::CaseInsensitive) == 0)
            return k;
    return QString();
}

QString TqvRegistry::rawValue(const QString& AName, bool* AFound) const
{
    const QString stored = findValue(AName);
    *AFound = !stored.isEmpty();
    if (stored.isEmpty())
        return QString();
    const QVariant v = FSettings->value(join(join(rootGroup(), FCurrentGroup), stored));
    // A hand-written value with commas reads as a list.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

bool TqvRegistry::ValueExists(const QString& AName) const { return !findValue(AName).isEmpty(); }

TqvRegDataType TqvRegistry::GetDataType(const QString& AName) const
{
    bool found = false;
    const QString raw = rawValue(AName, &found);
    if (!found)
        return rdUnknown;
    if (raw.startsWith(kDword))
        return rdInteger;
    if (raw.startsWith(kHex))
        return rdBinary;
    return rdString;
}

bool TqvRegistry::DeleteValue(const QString& AName)
{
    const QString stored = findValue(AName);
    if (stored.isEmpty())
        return false;
    FSettings->remove(join(join(rootGroup(), FCurrentGroup), stored));
    // Keep the key itself when its last value goes.
    FSettings->setValue(join(join(rootGroup(), FCurrentGroup), kKeyMarker), QString());
    return true;
}

QString TqvRegistry::ReadString(const QString& AName, const QString& ADefault) const
{
    bool found = false;
    const QString raw = rawValue(AName, &found);
    if (!found || raw.startsWith(kDword) || raw.startsWith(kHex))
        return ADefault;
    return raw.startsWith(kStr) ? raw.mid(kStr.size()) : raw;
}

int TqvRegistry::ReadInteger(const QString& AName, int ADefault) const
{
    bool found = false;
    const QString raw = rawValue(AName, &found);
    if (!found)
        return ADefault;
    // WriteInteger stores -1 as dword:ffffffff, which is parsed unsigned and cast back to -1.
    // Binary data leaves ok false, as does a text that is no number, and both give the default.
    bool ok = false;
    int r = 0;
    if (raw.startsWith(kDword))
        r = int(raw.mid(kDword.size()).toUInt(&ok, 16));
    else if (!raw.startsWith(kHex))
        r = raw.trimmed().toInt(&ok);
    return ok ? r : ADefault;
}

bool TqvRegistry::ReadBool(const QString& AName, bool ADefault) const
{
    // The default travels as 1 or 0, so a text such as "yes" gives ADefault, and a non-zero number
    // gives true.
    return ReadInteger(AName, ADefault ? 1 : 0) != 0;
}

QByteArray TqvRegistry::ReadBinaryData(const QString& AName) const
{
    bool found = false;
    const QString raw = rawValue(AName, &found);
    if (!found || !raw.startsWith(kHex))
        return QByteArray();
    return QByteArray::fromHex(raw.mid(kHex.size()).toLatin1());
}

void TqvRegistry::WriteString(const QString& AName, const QString& AValue)
{
    // "hex:ff" is stored as "str:hex:ff", and ReadString takes off just that first prefix; without
    // it the text would read back as binary data.
    const bool needsPrefix = AValue.startsWith(kDword) || AValue.startsWith(kHex) || AValue.startsWith(kStr);
    // Reuses the stored spelling, so writing "NAME" over "Name" updates that entry instead of
    // adding a second one.
    QString stored = findValue(AName);
    if (stored.isEmpty())
        stored = encodeName(AName);
    FSettings->setValue(join(join(rootGroup(), FCurrentGroup), stored), needsPrefix ? kStr + AValue : AValue);
}

void TqvRegistry::WriteInteger(const QString& AName, int AValue)
{
    QString stored = findValue(AName);
    if (stored.isEmpty())
        stored = encodeName(AName);
    // The unsigned cast keeps a minus sign out of the eight digits: 255 gives dword:000000ff.
    FSettings->setValue(join(join(rootGroup(), FCurrentGroup), stored),
                        kDword + QStringLiteral("%1").arg(uint32_t(AValue), 8, 16, QLatin1Char('0')));
}

void TqvRegistry::WriteBinaryData(const QString& AName, const QByteArray& AValue)
{
    QString stored = findValue(AName);
    if (stored.isEmpty())
        stored = encodeName(AName);
    FSettings->setValue(join(join(rootGroup(), FCurrentGroup), stored), kHex + QString::fromLatin1(AValue.toHex()));
}

void TqvRegistry::Flush()
{
    if (FSettings)
        FSettings->sync();
}
