/*
 * Gives the test item the class identifiers Item and TqvItem.
 */
#include "qvTreeTestSupport.h"

QV_IMPLEMENT_CLASS(TqvTestItem, TqvTreeObject)
void TqvTestItem::GetClassIdentifiers(QStringList& AList)
{
    AList.clear();
    AList << QStringLiteral("Item") << QStringLiteral("TqvItem");
}
