/*
 * Out-of-line parts of the test shape: class registration and its identifier list.
 */
#include "qvDrawTestSupport.h"

QV_IMPLEMENT_CLASS(TqvTestShape, TqvDrawObject)
void TqvTestShape::GetClassIdentifiers(QStringList& AList)
{
    AList.clear();
    AList << QStringLiteral("Shape") << QStringLiteral("TqvTestShape");
}
