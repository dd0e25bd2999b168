#pragma once
// The items of a long object list by name, for lookups ignoring case. Names
// are grouped by a key that every spelling equal ignoring case shares; each
// group chains its items in list order, so the first item of a group that
// matches is the first such item of the list. The list drops the index on
// any change but an append or a rename of one of its items.
#include <QList>
#include <QString>

#include <cstdint>
#include <vector>

class TqvObject;

class TqvObjectNameIndex
{
public:
    // The items of AList, in its order.
    explicit TqvObjectNameIndex(const QList<TqvObject*>& AList);
    // AItem now stands last in the list.
    void Append(TqvObject* AItem);
    // AItem, named AOldName until now, has its current name: its entry moves
    // to the group of that name, still in list order. False when the index
    // does not hold AItem exactly once under AOldName (drop it then).
    bool Renamed(TqvObject* AItem, const QString& AOldName);
    // The first item named AName ignoring case; nil when none.
    TqvObject* Find(const QString& AName) const;

    // Whether AItem is named AName ignoring case.
    static bool Named(const TqvObject* AItem, const QString& AName);
    // Shared by every spelling of a name equal ignoring case: its length, and
    // per code unit the lower case of an ASCII character, with one mark for
    // every other unit and for K and S, which the Kelvin sign and the long s
    // fold to.
    static size_t Key(const QString& AName);

private:
    struct TEntry
    {
        size_t Key;
        TqvObject* Item;
        int32_t Next;
    };
    std::vector<TEntry> FEntries;
    // Per bucket the first and the last entry of its chain; -1 when empty.
    std::vector<int32_t> FFirst;
    std::vector<int32_t> FLast;
    void Rehash(size_t ABuckets);
};
