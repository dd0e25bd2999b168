/*
 * Registers the memory storage class and fills a list with its identifiers, first clearing
 * whatever the caller's list held.
 */
#include "storage/qvMemoryStorage.h"

#include "model/qvClassRegistryOnce.h"

void RegisterMemoryStorageClass()
{
    RegisterQvClassOnce(TqvMemoryStorage::StaticClass());
}

QV_IMPLEMENT_CLASS(TqvMemoryStorage, TqvStorage)

void TqvMemoryStorage::GetClassIdentifiers(QStringList& AList)
{
    AList.clear();
    AList << QStringLiteral("Memory Storage") << QStringLiteral("MemoryStorage") << QStringLiteral("TqvMemoryStorage");
}
