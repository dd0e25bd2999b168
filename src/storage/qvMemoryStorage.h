#pragma once
// The memory storage: its objects live in memory only. Every storage
// operation does nothing, so what is below it stays as it is until the
// program ends and is never reloaded.
#include "storage/qvStorage.h"

class TqvMemoryStorage : public TqvStorage
{
    QV_CLASS(TqvMemoryStorage)
public:
    int DoObjectChildCount(TqvTreeObject* AObject) override { return 0; }
    QString DoGetFilePropertyLocation(TqvLargeFileProperty* AProperty) override { return QString(); }
    bool UserSelectable() override { return false; }
    // Nothing is stored, so a move has nothing to carry.
    bool ProvidesObjectMoved() const override { return true; }
};

// Registers TqvMemoryStorage in the class registry (once).
void RegisterMemoryStorageClass();
