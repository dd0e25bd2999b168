#include "model/qvObjectGuard.h"

#include <QHash>

namespace {
// One cell per guarded object; the entry goes when the object dies.
QHash<const TqvObject*, std::weak_ptr<TqvObject*>>& guardCells()
{
    static QHash<const TqvObject*, std::weak_ptr<TqvObject*>> cells;
    return cells;
}
}

std::shared_ptr<TqvObject*> ObjectGuardCell(TqvObject* AObject)
{
    if (!AObject || AObject->Destroying())
        return nullptr;
    std::weak_ptr<TqvObject*>& entry = guardCells()[AObject];
    std::shared_ptr<TqvObject*> cell = entry.lock();
    if (!cell) {
        cell = std::make_shared<TqvObject*>(AObject);
        entry = cell;
    }
    // The destructor looks the object up only when this bit is set.
    AObject->FState |= osGuarded;
    return cell;
}

void ReleaseObjectGuards(TqvObject* AObject)
{
    if (!AObject || !(AObject->FState & osGuarded))
        return;
    AObject->FState &= ~osGuarded;
    const auto it = guardCells().find(AObject);
    if (it == guardCells().end())
        return;
    if (std::shared_ptr<TqvObject*> cell = it->lock())
        *cell = nullptr;
    guardCells().erase(it);
}
