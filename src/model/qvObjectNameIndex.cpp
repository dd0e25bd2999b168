#include "model/qvObjectNameIndex.h"

#include "model/qvObjects.h"

bool TqvObjectNameIndex::Named(const TqvObject* AItem, const QString& AName)
{
    // Texts equal ignoring case have the same length: most names are passed
    // over on their length alone.
    const QString& name = AItem->NameText();
    return name.size() == AName.size() && QString::compare(name, AName, Qt::CaseInsensitive) == 0;
}

size_t TqvObjectNameIndex::Key(const QString& AName)
{
    const char16_t cOther = 0x80;
    size_t h = 1469598103934665603ull ^ size_t(AName.size());
    for (const QChar c : AName) {
        char16_t u = c.unicode();
        if (u >= 0x80)
            u = cOther;
        else {
            if (u >= 'A' && u <= 'Z')
                u = char16_t(u + ('a' - 'A'));
            if (u == 'k' || u == 's')
                u = cOther;
        }
        h = (h ^ u) * 1099511628211ull;
    }
    return h ^ (h >> 29);
}

TqvObjectNameIndex::TqvObjectNameIndex(const QList<TqvObject*>& AList)
{
    size_t buckets = 64;
    while (buckets < size_t(AList.size()))
        buckets *= 2;
    FEntries.reserve(buckets);
    FFirst.assign(buckets, -1);
    FLast.assign(buckets, -1);
    for (TqvObject* o : AList)
        Append(o);
}

void TqvObjectNameIndex::Rehash(size_t ABuckets)
{
    FFirst.assign(ABuckets, -1);
    FLast.assign(ABuckets, -1);
    // Entries stand in list order: relinking them in that order keeps each
    // chain in list order.
    for (size_t i = 0; i < FEntries.size(); ++i) {
        TEntry& e = FEntries[i];
        e.Next = -1;
        const size_t b = e.Key & (ABuckets - 1);
        if (FLast[b] < 0)
            FFirst[b] = int32_t(i);
        else
            FEntries[size_t(FLast[b])].Next = int32_t(i);
        FLast[b] = int32_t(i);
    }
}

void TqvObjectNameIndex::Append(TqvObject* AItem)
{
    if (FEntries.size() >= FFirst.size())
        Rehash(FFirst.size() * 2);
    const size_t key = Key(AItem->NameText());
    const auto i = int32_t(FEntries.size());
    FEntries.push_back({key, AItem, -1});
    const size_t b = key & (FFirst.size() - 1);
    if (FLast[b] < 0)
        FFirst[b] = i;
    else
        FEntries[size_t(FLast[b])].Next = i;
    FLast[b] = i;
}

bool TqvObjectNameIndex::Renamed(TqvObject* AItem, const QString& AOldName)
{
    const size_t mask = FFirst.size() - 1;
    const size_t oldKey = Key(AOldName);
    const size_t oldBucket = oldKey & mask;
    int32_t prev = -1;
    int32_t at = FFirst[oldBucket];
    while (at >= 0 && FEntries[size_t(at)].Item != AItem) {
        prev = at;
        at = FEntries[size_t(at)].Next;
    }
    if (at < 0 || FEntries[size_t(at)].Key != oldKey)
        return false;
    // An item listed twice has a second entry: the rest of its chain is short.
    for (int32_t i = FEntries[size_t(at)].Next; i >= 0; i = FEntries[size_t(i)].Next)
        if (FEntries[size_t(i)].Item == AItem)
            return false;
    const size_t newKey = Key(AItem->NameText());
    if (newKey == oldKey)
        return true;
    TEntry& entry = FEntries[size_t(at)];
    // Out of the old chain.
    if (prev < 0)
        FFirst[oldBucket] = entry.Next;
    else
        FEntries[size_t(prev)].Next = entry.Next;
    if (FLast[oldBucket] == at)
        FLast[oldBucket] = prev;
    // Into the new one before the first later entry: entries stand in list
    // order, so chains are ordered by entry number.
    entry.Key = newKey;
    const size_t newBucket = newKey & mask;
    prev = -1;
    int32_t next = FFirst[newBucket];
    while (next >= 0 && next < at) {
        prev = next;
        next = FEntries[size_t(next)].Next;
    }
    entry.Next = next;
    if (prev < 0)
        FFirst[newBucket] = at;
    else
        FEntries[size_t(prev)].Next = at;
    if (next < 0)
        FLast[newBucket] = at;
    return true;
}

TqvObject* TqvObjectNameIndex::Find(const QString& AName) const
{
    const size_t key = Key(AName);
    for (int32_t i = FFirst[key & (FFirst.size() - 1)]; i >= 0; i = FEntries[size_t(i)].Next) {
        const TEntry& e = FEntries[size_t(i)];
        if (e.Key == key && Named(e.Item, AName))
            return e.Item;
    }
    return nullptr;
}
