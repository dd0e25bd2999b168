#pragma once
// The plain item and the folder, the sorted object list, and the helpers that
// find the storage responsible for an object or a path and the tree object
// that owns a property.
#include "model/qvTreeObjects.h"

#include <QList>

// The generic tree object: jobs, groups of items, settings folders. Its first
// class identifier is written as the class of its XML element; an element of
// class "Job" is read as an item too.
class TqvItem : public TqvTreeObject
{
    QV_CLASS(TqvItem)
};

// A folder: a new one gets the type "Folder".
class TqvFolder : public TqvTreeObject
{
    QV_CLASS(TqvFolder)
public:
    void OnNew() override;
};

// Registers TqvItem and TqvFolder with the class registry (once; a second
// call does nothing). Called at start-up, before anything is loaded.
void RegisterItemClasses();

// ---- Sorted list ----------------------------------------------------------------------
enum TDuplicates { dupIgnore = 0, dupAccept = 1, dupError = 2 };

// Object references kept in ascending order of Compare for fast membership
// tests. The base orders by address; subclasses order by other keys.
class TqvSortedList
{
public:
    TqvSortedList() = default;
    virtual ~TqvSortedList() = default;
    TqvSortedList(const TqvSortedList&) = delete;
    TqvSortedList& operator=(const TqvSortedList&) = delete;

    // -1, 0 or 1. The base compares the addresses with their full width.
    virtual int Compare(const TqvObject* Item1, const TqvObject* Item2) const;

    // Binary search: true when an item comparing equal is present; AIndex is
    // its position, or the position where AObject belongs.
    bool Find(const TqvObject* AObject, int& AIndex) const;
    // Inserts at the searched position unless an equal item is present and
    // duplicates are ignored; the position either way. dupError inserts like
    // dupAccept.
    int Add(TqvObject* AObject);
    // Removes AObject itself when present.
    void Delete(const TqvObject* AObject);
    // The position of AObject itself, -1 when absent.
    int IndexOf(const TqvObject* AObject) const;
    int Count() const { return int(FList.size()); }
    TqvObject* GetObject(int AIndex) const { return FList.at(AIndex); }
    TqvObject* Objects(int AIndex) const { return GetObject(AIndex); }
    // Insertion at a position without search; the caller keeps the order.
    void InsertObject(int AIndex, TqvObject* AObject);
    void Clear() { FList.clear(); }

    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates AValue) { FDuplicates = AValue; }

private:
    QList<TqvObject*> FList;
    TDuplicates FDuplicates = dupIgnore;
};

// ---- Storage helpers ----------------------------------------------------------------------
// The storage class (TqvStorage). The storage unit installs it when it
// registers its classes; until then no object counts as a storage.
TqvClass StorageClass();
void SetStorageClass(TqvClass AClass);
bool IsStorage(const TqvTreeObject* AObject);
// The nearest storage strictly above AObject (its parents only); nil when
// none or for nil.
TqvTreeObject* Storage(const TqvTreeObject* AObject);
// The deepest storage on a path resolved from AObject: an empty path gives
// the root; a path starting neither with "\" nor with the root's GUID lies
// below AObject. The walk stops at the first segment that names nothing and
// gives the last storage met; nil when none.
TqvTreeObject* StorageOfPath(TqvTreeObject* AObject, const QString& APath);

// ---- Property helpers ----------------------------------------------------------------------
class TqvProperty;
class TqvPropertyList;
// The tree object that owns the property (or list); nil for nil or another
// kind of owner.
TqvTreeObject* TreeParent(const TqvProperty* AProperty);
TqvTreeObject* TreeParent(const TqvPropertyList* AList);
