#pragma once
// The registry layer: an INI file under the user's config folder whose top
// groups are HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER. Keys are "\"-separated
// paths below a root; key and value names compare without case, as in the
// system registry. Values keep their kind: texts are written as they are,
// integers as "dword:" and eight hex digits, binary data as "hex:" and hex
// digits; a text that itself begins with one of these prefixes (or "str:") is
// written with "str:" in front. Hand-edited plain values read as texts.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

class QSettings;

enum TqvRootKey { HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER };

enum TqvRegDataType { rdUnknown, rdString, rdInteger, rdBinary };

class TqvRegistry
{
public:
    // The file every registry object works on; tests point it at a temporary
    // file. Empty restores the default (registry.ini in the user's config
    // folder for this program).
    static void SetRegistryFileName(const QString& AFileName);
    static QString RegistryFileName();

    explicit TqvRegistry(TqvRootKey ARoot = HKEY_CURRENT_USER);
    ~TqvRegistry();
    TqvRegistry(const TqvRegistry&) = delete;
    TqvRegistry& operator=(const TqvRegistry&) = delete;

    TqvRootKey RootKey() const { return FRoot; }
    void SetRootKey(TqvRootKey ARoot);

    // Opens a key: a path beginning with "\" is taken from the root, any
    // other from the open key. False when it is missing and ACanCreate is
    // false.
    bool OpenKey(const QString& AKey, bool ACanCreate);
    // Opens an existing key only.
    bool OpenKeyReadOnly(const QString& AKey) { return OpenKey(AKey, false); }
    void CloseKey();
    // The open key's path from the root without leading "\"; empty at the root.
    QString CurrentPath() const;

    bool KeyExists(const QString& AKey) const;
    bool CreateKey(const QString& AKey);
    // Deletes the key with its values and subkeys; false when missing.
    bool DeleteKey(const QString& AKey);
    QStringList GetKeyNames() const;
    QStringList GetValueNames() const;
    bool HasSubKeys() const { return !GetKeyNames().isEmpty(); }

    bool ValueExists(const QString& AName) const;
    TqvRegDataType GetDataType(const QString& AName) const;
    bool DeleteValue(const QString& AName);

    // Readers return the default when the value is missing or of another kind
    // that cannot be read as asked (a number text reads as an integer).
    QString ReadString(const QString& AName, const QString& ADefault = QString()) const;
    int ReadInteger(const QString& AName, int ADefault = 0) const;
    bool ReadBool(const QString& AName, bool ADefault = false) const;
    QByteArray ReadBinaryData(const QString& AName) const;

    void WriteString(const QString& AName, const QString& AValue);
    void WriteInteger(const QString& AName, int AValue);
    void WriteBool(const QString& AName, bool AValue) { WriteInteger(AName, AValue ? 1 : 0); }
    void WriteBinaryData(const QString& AName, const QByteArray& AValue);

    // Writes pending changes to the file (also done when the object dies).
    void Flush();

private:
    // The stored group of a key path (relative to the open key unless it
    // begins with "\"), matched without case; empty optional when missing.
    bool resolveKey(const QString& AKey, bool ACreate, QString& AGroup);
    bool findKey(const QString& AKey, QString& AGroup) const;
    QString findValue(const QString& AName) const;
    QString rootGroup() const;
    QString rawValue(const QString& AName, bool* AFound) const;

    TqvRootKey FRoot;
    QString FCurrentGroup; // stored names joined by "/", below the root group
    std::unique_ptr<QSettings> FSettings;
};
