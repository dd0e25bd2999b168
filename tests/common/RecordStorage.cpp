/*
 * Holds the class identifiers and the process-wide banks, call counts and operation log.
 */
#include "RecordStorage.h"

QV_IMPLEMENT_CLASS(TqvStoreItem, TqvTreeObject)
void TqvStoreItem::GetClassIdentifiers(QStringList& AList)
{
    AList.clear();
    AList << QStringLiteral("Item") << QStringLiteral("TqvItem");
}

QV_IMPLEMENT_CLASS(TqvRecordStorage, TqvStorage)
void TqvRecordStorage::GetClassIdentifiers(QStringList& AList)
{
    AList.clear();
    AList << QStringLiteral("RecordStorage");
}

// Shared by all record storages and kept between tests, so a test needing empty banks must clear
// them.
QMap<QString, Bank>& Banks()
{
    static QMap<QString, Bank> banks;
    return banks;
}

QMap<QString, int>& Calls()
{
    static QMap<QString, int> calls;
    return calls;
}

QStringList& Ops()
{
    static QStringList ops;
    return ops;
}
