#include "model/qvObjectNameIndex.h"

#include "model/qvObjects.h"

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
    return h;
}

TqvObjectNameIndex::TqvObjectNameIndex(const QList<TqvObject*>& AList)
{
    FGroups.reserve(size_t(AList.size()));
    for (TqvObject* o : AList)
        Append(o);
}

void TqvObjectNameIndex::Append(TqvObject* AItem) { FGroups[Key(AItem->GetName())].push_back(AItem); }

const std::vector<TqvObject*>* TqvObjectNameIndex::Candidates(const QString& AName) const
{
    const auto it = FGroups.find(Key(AName));
    return it == FGroups.end() ? nullptr : &it->second;
}
