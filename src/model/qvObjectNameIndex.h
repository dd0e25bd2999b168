#pragma once
// The items of a long object list by name, for lookups ignoring case. Names
// are grouped by a key that every spelling equal ignoring case shares; each
// group keeps its items in list order, so the first item of a group that
// matches is the first such item of the list. The list drops the index on
// any change but an append, and on a rename of one of its items.
#include <QList>
#include <QString>

#include <unordered_map>
#include <vector>

class TqvObject;

class TqvObjectNameIndex
{
public:
    // The items of AList, in its order.
    explicit TqvObjectNameIndex(const QList<TqvObject*>& AList);
    // AItem now stands last in the list.
    void Append(TqvObject* AItem);
    // The items that may be named AName ignoring case, in list order.
    const std::vector<TqvObject*>* Candidates(const QString& AName) const;

    // Shared by every spelling of a name equal ignoring case: its length, and
    // per code unit the lower case of an ASCII character, with one mark for
    // every other unit and for K and S, which the Kelvin sign and the long s
    // fold to.
    static size_t Key(const QString& AName);

private:
    std::unordered_map<size_t, std::vector<TqvObject*>> FGroups;
};
