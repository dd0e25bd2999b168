/*
 * Defines the test shape's class and replaces its inherited identifiers with two.
 */
#include "qvToolTestSupport.h"

QV_IMPLEMENT_CLASS(TqvToolTestShape, TqvDrawObject)
void TqvToolTestShape::GetClassIdentifiers(QStringList& AList)
{
    AList.clear();
    AList << QStringLiteral("ToolShape") << QStringLiteral("TqvToolTestShape");
}
