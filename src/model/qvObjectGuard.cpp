#include "model/qvObjectGuard.h"

#include <QHash>

namespace {
// One cell per guarded object, kept while the object lives (a window that
// shows it again takes the same cell, made once); the entry goes when the
// object dies.
QHash<const TqvObject*, std::shared_ptr<TqvObject*>>& guardCells()
{
    static QHash<const TqvObject*, std::shared_ptr<TqvObject*>> cells;
    return cells;
}
}

std::shared_ptr<TqvObject*> ObjectGuardCell(TqvObject* AObject)
{
    if (!AObject || AObject->Destroying())
        return nullptr;
    std::shared_ptr<TqvObject*>& cell = guardCells()[AObject];
    if (!cell)
        cell = std::make_shared<TqvObject*>(AObject);
    // The destructor looks the object up only when this bit is set.
    AObject->FState |= osGuarded;
    return cell;
}

void ReserveObjectGuards(qsizetype ACount)
{
    if (ACount > 0)
        guardCells().reserve(guardCells().size() + ACount);
}

void ReleaseObjectGuards(TqvObject* AObject)
{
    if (!AObject || !(AObject->FState & osGuarded))
        return;
    AObject->FState &= ~osGuarded;
    const auto it = guardCells().find(AObject);
    if (it == guardCells().end())
        return;
    if (*it)
        **it = nullptr;
    guardCells().erase(it);
}
