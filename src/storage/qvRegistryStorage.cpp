/*
 * Keeps the properties of single tree objects as values of registry keys. ObjectKey builds the key
 * path from the base key and the object names, and loading, saving, counting and deleting an
 * object start from it. Loading and saving leave the path in the object's storage tags, from which
 * the removal by tags finds the key without the object. Counting and both removals do nothing
 * while the base key is empty.
 */
#include "storage/qvRegistryStorage.h"

#include "model/qvClassRegistryOnce.h"
#include "base/qvWindows.h"
#include "model/qvProperties.h"

namespace {
const QString cTypeValue = QStringLiteral(".Type");
// On an object this tag holds its key path, on a loaded property the name of its value.
const QString cKeyTag = QStringLiteral("String1");
// A partial save records its path under this tag and so leaves the one of a full save or load as
// it was.
const QString cPartialKeyTag = QStringLiteral("String2");

bool IsReservedName(const QString& AName) { return AName.startsWith(QLatin1Char('.')); }

// "\"-separated key path from the hive: no empty segments.
QString CleanKeyPath(const QString& APath) { return APath.split(QLatin1Char('\\'), Qt::SkipEmptyParts).join(QLatin1Char('\\')); }

}

void RegisterRegistryStorageClass()
{
    RegisterQvClassOnce(TqvRegistryStorage::StaticClass());
}

QV_IMPLEMENT_CLASS(TqvRegistryStorage, TqvStorage)

void TqvRegistryStorage::GetClassIdentifiers(QStringList& AList)
{
    AList.clear();
    AList << QStringLiteral("RegistryStorage") << QStringLiteral("TqvRegistryStorage");
}

QString TqvRegistryStorage::Key()
{
    // A missing property gives an empty text, the same as an empty base key.
    TqvProperty* p = PropertyNoLoad(OwnProperties(), QStringLiteral("Key"));
    return p ? p->ResultAsString() : QString();
}

TqvRootKey TqvRegistryStorage::RootKey()
{
    TqvProperty* p = PropertyNoLoad(OwnProperties(), QStringLiteral("RootKey"));
    // Only this exact spelling, blanks around it aside, selects the user's hive; a missing
    // property or other text means the machine's.
    return p && p->ResultAsString().trimmed() == QLatin1String("HKEY_CURRENT_USER") ? HKEY_CURRENT_USER
                                                                                  : HKEY_LOCAL_MACHINE;
}

std::unique_ptr<TqvRegistry> TqvRegistryStorage::NewReg() { return std::make_unique<TqvRegistry>(RootKey()); }

QString TqvRegistryStorage::ObjectKey(TqvTreeObject* AObject)
{
    QStringList names;
    TqvTreeObject* o = AObject;
    // Climbs from the object to this storage. With the base key "Software\App", an object B inside
    // A gives "Software\App\A\B". A climb that ends at null, as for a null AObject, means the
    // object is not in this storage. The names are the current ones, so a rename changes the path.
    for (; o && o != this; o = o->Parent())
        names.prepend(o->GetName());
    if (o != this)
        return QString();
    return Key() + QLatin1Char('\\') + names.join(QLatin1Char('\\'));
}

int TqvRegistryStorage::DoObjectChildCount(TqvTreeObject* AObject)
{
    if (!AObject || (AObject != this && !AObject->HasAsParent(this))) {
        DebugMessage(QStringLiteral("Warning: Object is not child of called storage!"));
        return 0;
    }
    if (CleanKeyPath(Key()).isEmpty())
        return 0;
    std::unique_ptr<TqvRegistry> reg = NewReg();
    if (!reg->OpenKey(QLatin1Char('\\') + ObjectKey(AObject), false))
        return 0;
    // Counts the subkeys in the registry, not the children loaded in the tree.
    return int(reg->GetKeyNames().size());
}

void TqvRegistryStorage::DoLoadObject(TqvTreeObject* AObject)
{
    // May run before the null test, since ObjectKey answers null with an empty path.
    const QString key = ObjectKey(AObject);
    if (!AObject || key.isEmpty())
        return;
    TqvPropertyList* props = AObject->OwnProperties();
    TqvLoadingScope<TqvObjectList> loading(props);
    std::unique_ptr<TqvRegistry> reg = NewReg();
    if (!reg->OpenKey(QLatin1Char('\\') + key, true))
        return;
    for (const QString& name : reg->GetValueNames()) {
        // ".Type" is passed over here as a reserved name, so loading does not look at the stored
        // class.
        if (IsReservedName(name) || PropertyNoLoad(props, name))
            continue;
        TqvProperty* p = TqvProperty::CreateFromXML(reg->ReadString(name));
        // A value whose text gives no property is skipped, and the other values still load.
        if (!p)
            continue;
        props->Add(p);
        p->StorageTags()->SetValue(cKeyTag, Value(name));
    }
    reg->CloseKey();
    AObject->StorageTags()->SetValue(cKeyTag, Value(key));
}

// Serves both saves. A full one clears the key's values first, so a property the object no longer
// has does not come back on the next load; subkeys, which belong to the children, are not touched.
void TqvRegistryStorage::WriteObject(TqvTreeObject* AObject, bool APartial)
{
    const QString key = ObjectKey(AObject);
    if (!AObject || key.isEmpty())
        return;
    std::unique_ptr<TqvRegistry> reg = NewReg();
    if (reg->OpenKey(QLatin1Char('\\') + key, true)) {
        // A partial save keeps what a full one wrote.
        if (!APartial)
            for (const QString& name : reg->GetValueNames())
                reg->DeleteValue(name);
        // Written after the clearing, which removes the old ".Type" too.
        reg->WriteString(cTypeValue, AObject->DefaultClassIdentifier());
        TqvPropertyList* props = AObject->OwnProperties();
        for (int i = 0; i < props->Count(); ++i) {
            TqvProperty* p = props->GetProperty(i);
            // A reserved name would never be read back.
            if (p->IsInherited() || IsReservedName(p->GetName()) ||
                (APartial && !IsPartialLoadPropertyName(p->GetName())))
                continue;
            reg->WriteString(p->GetName(), p->GetAsXML());
            // Only the properties written lose their modified mark; those passed over above keep
            // it.
            p->SetModified(false);
        }
        reg->CloseKey();
    }
    AObject->StorageTags()->SetValue(APartial ? cPartialKeyTag : cKeyTag, Value(key));
}

void TqvRegistryStorage::DoSaveObject(TqvTreeObject* AObject) { WriteObject(AObject, false); }

void TqvRegistryStorage::DoPartialSaveObject(TqvTreeObject* AObject) { WriteObject(AObject, true); }

void TqvRegistryStorage::DoLoadObjectChildrenList(TqvTreeObject* AObject)
{
    throw EqvException(QStringLiteral("Registry Storage is not functional..."));
}

void TqvRegistryStorage::DoDeleteObject(TqvTreeObject* AObject)
{
    // The storage itself is refused, since its path is the base key and deleting that would take
    // the keys of its objects along.
    if (!AObject || AObject == this)
        return;
    const QString key = CleanKeyPath(ObjectKey(AObject));
    if (!key.isEmpty() && !CleanKeyPath(Key()).isEmpty())
        NewReg()->DeleteKey(QLatin1Char('\\') + key);
}

void TqvRegistryStorage::DoDeleteObject(const QString& AGUIDPath, TqvTagList* AStorageTags)
{
    if (!AStorageTags)
        return;
    // Only a key strictly below the base key goes.
    const QString key = CleanKeyPath(AStorageTags->GetStrValue(cKeyTag));
    const QString base = CleanKeyPath(Key());
    // The added backslash makes the test end at a whole name: with the base "Software\App", the
    // key "Software\AppOld" and the base itself stay, while "Software\App\A" goes. Case is ignored
    // because registry key names ignore it.
    if (base.isEmpty() || !key.startsWith(base + QLatin1Char('\\'), Qt::CaseInsensitive))
        return;
    NewReg()->DeleteKey(QLatin1Char('\\') + key);
}
