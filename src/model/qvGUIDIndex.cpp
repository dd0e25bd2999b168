/*
 * Maps each key to the first object entered under it, held in FEntries until FHash exists and in
 * FHash alone from then on, so lookups, inserts and removals test FHash first.
 */
#include "model/qvGUIDIndex.h"

TqvObject* TqvGUIDIndex::Value(const TqvGUIDText& AKey) const
{
    if (FHash)
        return FHash->value(AKey, nullptr);
    for (const TEntry& e : FEntries)
        if (e.Key == AKey)
            return e.Object;
    return nullptr;
}

void TqvGUIDIndex::InsertNew(const TqvGUIDText& AKey, TqvObject* AObject)
{
    if (FHash) {
        // QHash::insert would overwrite the value of a present key.
        if (!FHash->contains(AKey))
            FHash->insert(AKey, AObject);
        return;
    }
    for (const TEntry& e : FEntries)
        if (e.Key == AKey)
            return;
    // The 16th distinct key still fits the array; the 17th moves all of them to the table.
    if (FEntries.size() < cSmallIndexSize) {
        // Room for half the array at once: entries come one by one as a
        // list is read.
        if (FEntries.capacity() == 0)
            FEntries.reserve(cSmallIndexSize / 2);
        FEntries.append({AKey, AObject});
        return;
    }
    FHash = std::make_unique<QHash<TqvGUIDText, TqvObject*>>();
    FHash->reserve(FEntries.size() * 2);
    for (const TEntry& e : FEntries)
        FHash->insert(e.Key, e.Object);
    FEntries.clear();
    FEntries.squeeze();
    FHash->insert(AKey, AObject);
}

void TqvGUIDIndex::Remove(const TqvGUIDText& AKey, const TqvObject* AObject)
{
    if (FHash) {
        auto it = FHash->find(AKey);
        // An object whose key was already taken was never entered, so removing it must leave the
        // first object's entry.
        if (it != FHash->end() && it.value() == AObject)
            FHash->erase(it);
        return;
    }
    for (qsizetype i = 0; i < FEntries.size(); ++i)
        if (FEntries[i].Key == AKey) {
            if (FEntries[i].Object == AObject)
                FEntries.removeAt(i);
            return;
        }
}

void TqvGUIDIndex::Clear()
{
    FEntries.clear();
    // Without the table, the next insert starts in the array again.
    FHash.reset();
}
