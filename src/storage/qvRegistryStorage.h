#pragma once
// The registry storage: one registry key per object below a base key
// (property "Key", in the hive named by "RootKey"), keyed by the objects'
// names; the value ".Type" holds the object's class and one value per own
// property holds the property's XML text. Value names beginning with "."
// are reserved. It stores and reads single objects; it cannot list the
// objects below it.
#include "platform/qvRegistry.h"
#include "storage/qvStorage.h"

#include <memory>

class TqvRegistryStorage : public TqvStorage
{
    QV_CLASS(TqvRegistryStorage)
public:
    int DoObjectChildCount(TqvTreeObject* AObject) override;
    // Adds the stored properties the object does not have; its own stay.
    void DoLoadObject(TqvTreeObject* AObject) override;
    // Removes the object's key with its subkeys.
    void DoDeleteObject(TqvTreeObject* AObject) override;
    // Rewrites the object's key: ".Type" and every own property.
    void DoSaveObject(TqvTreeObject* AObject) override;
    // Raises "Registry Storage is not functional...".
    void DoLoadObjectChildrenList(TqvTreeObject* AObject) override;
    // Writes ".Type" and the light properties; the key's other values stay.
    void DoPartialSaveObject(TqvTreeObject* AObject) override;
    // The posted removal: the key the object had (its "String1" tag), when
    // it lies below the base key.
    void DoDeleteObject(const QString& AGUIDPath, TqvTagList* AStorageTags) override;
    bool UserSelectable() override { return false; }

    // The base key path below the hive ("Key" as text).
    QString Key();
    TqvRootKey RootKey();
    // A new accessor on the selected hive; the caller owns it.
    std::unique_ptr<TqvRegistry> NewReg();
    // The object's key path: the base key, "\" and the names from the
    // storage's child down to the object (the storage: the base key and
    // "\"); empty when the object is not the storage or below it.
    QString ObjectKey(TqvTreeObject* AObject);

private:
    void WriteObject(TqvTreeObject* AObject, bool APartial);
};

// Registers TqvRegistryStorage in the class registry (once).
void RegisterRegistryStorageClass();
