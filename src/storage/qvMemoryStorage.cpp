#include "storage/qvMemoryStorage.h"

void RegisterMemoryStorageClass()
{
    QList<TqvClass> present;
    GetQvClassesOfType(TqvTreeObject::StaticClass(), present);
    if (!present.contains(TqvMemoryStorage::StaticClass()))
        RegisterQvClass(TqvMemoryStorage::StaticClass());
}

QV_IMPLEMENT_CLASS(TqvMemoryStorage, TqvStorage)

void TqvMemoryStorage::GetClassIdentifiers(QStringList& AList)
{
    AList.clear();
    AList << QStringLiteral("Memory Storage") << QStringLiteral("MemoryStorage") << QStringLiteral("TqvMemoryStorage");
}
