#include "base/qvOutsideXML.h"

#include "base/qvExceptions.h"

#include <algorithm>

QString OutsideXMLTooLargeText(const QString& ASource)
{
    return QStringLiteral("%1 holds more than %2 MB of XML.").arg(ASource).arg(cOutsideXMLMaxBytes / (1024 * 1024));
}

void CheckOutsideXMLSize(qint64 ASize, const QString& ASource)
{
    if (ASize > cOutsideXMLMaxBytes)
        throw EqvException(OutsideXMLTooLargeText(ASource));
}

int OutsideXMLDepth(const pugi::xml_node& ANode, int AStopAt)
{
    int depth = 0;
    int deepest = 0;
    pugi::xml_node n = ANode.first_child();
    if (n)
        depth = deepest = 1;
    while (n) {
        if (pugi::xml_node child = n.first_child()) {
            n = child;
            deepest = std::max(deepest, ++depth);
            if (deepest > AStopAt)
                return deepest;
            continue;
        }
        // Up to the first ancestor with a next sibling, never above ANode.
        while (n && n != ANode && !n.next_sibling()) {
            n = n.parent();
            --depth;
        }
        if (!n || n == ANode)
            break;
        n = n.next_sibling();
    }
    return deepest;
}

void CheckOutsideXMLDepth(const pugi::xml_node& ANode, const QString& ASource)
{
    if (OutsideXMLDepth(ANode, cOutsideXMLMaxDepth) > cOutsideXMLMaxDepth)
        throw EqvException(QStringLiteral("%1 nests its XML more than %2 levels deep.")
                               .arg(ASource)
                               .arg(cOutsideXMLMaxDepth));
}
