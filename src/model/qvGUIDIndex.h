#pragma once
// The GUID index of an object list: each key (an upper-case GUID text) maps
// to one object. A few entries sit in a plain array searched in order; past
// cSmallIndexSize the entries move into a hash table. Either way the index
// answers as a map does.
#include "model/qvGUIDText.h"

#include <QHash>
#include <QList>
#include <memory>

class TqvObject;

class TqvGUIDIndex
{
public:
    TqvObject* Value(const TqvGUIDText& AKey) const;
    bool Contains(const TqvGUIDText& AKey) const { return Value(AKey) != nullptr; }
    // Adds the entry unless the key has one.
    void InsertNew(const TqvGUIDText& AKey, TqvObject* AObject);
    // Removes the key's entry when it maps to AObject.
    void Remove(const TqvGUIDText& AKey, const TqvObject* AObject);
    void Clear();

private:
    static constexpr qsizetype cSmallIndexSize = 16;
    struct TEntry
    {
        TqvGUIDText Key;
        TqvObject* Object;
    };
    QList<TEntry> FEntries;
    std::unique_ptr<QHash<TqvGUIDText, TqvObject*>> FHash;
};
