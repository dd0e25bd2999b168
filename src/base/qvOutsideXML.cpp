/*
 * Checks XML against limits on size, expansion, markup and depth, raising EqvException with the
 * source's name. The first three need only byte counts or raw text, so they can run before
 * parsing; the depth check walks a parsed tree. The markup counter gathers totals over successive
 * Add calls, and Check judges what has been added so far.
 */
#include "base/qvOutsideXML.h"

#include "base/qvExceptions.h"

#include <algorithm>

QString OutsideXMLTooLargeText(const QString& ASource, qint64 AMaxBytes)
{
    return QStringLiteral("%1 holds more than %2 MB of XML.").arg(ASource).arg(AMaxBytes / (1024 * 1024));
}

void CheckOutsideXMLExpansion(qint64 AUnpacked, qint64 APacked, const QString& ASource)
{
    // The floor is tested first, so 15 MB from 1 KB passes, while 20 MB from 40 KB gives 512 and
    // raises. The max keeps a packed size of 0 from dividing by zero.
    if (AUnpacked > cOutsideXMLExpansionFloor && AUnpacked / std::max<qint64>(APacked, 1) > cOutsideXMLMaxExpansion)
        throw EqvException(QStringLiteral("%1 expands from %2 KB to %3 MB, more than %4 times its packed size.")
                               .arg(ASource)
                               .arg(APacked / 1024)
                               .arg(AUnpacked / (1024 * 1024))
                               .arg(cOutsideXMLMaxExpansion));
}

void TqvOutsideXMLMarkup::Add(const char* AData, qint64 ASize)
{
    FBytes += ASize;
    // Every element starts with "<" (so do end tags, comments and
    // declarations, which overcounts a little) and every attribute has "=".
    FElements += std::count(AData, AData + ASize, '<');
    FAttributes += std::count(AData, AData + ASize, '=');
}

qint64 TqvOutsideXMLMarkup::TreeBytes() const
{
    // The parser's node and attribute records: eight and five pointers.
    return FElements * qint64(8 * sizeof(void*)) + FAttributes * qint64(5 * sizeof(void*));
}

void TqvOutsideXMLMarkup::Check(const QString& ASource) const
{
    // With 8-byte pointers, a text of repeated "<a/>" counts 64 bytes of tree for every 4 of text,
    // a factor of 16, and raises once past the floor.
    if (FBytes > cOutsideXMLExpansionFloor && TreeBytes() > cOutsideXMLMaxTreeFactor * FBytes)
        throw EqvException(QStringLiteral("%1 holds too much markup for its size: its tree would take %2 MB.")
                               .arg(ASource)
                               .arg(TreeBytes() / (1024 * 1024)));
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
            // Stopping here returns AStopAt + 1, which is why the caller tests for greater than
            // the limit and not for equality.
            if (deepest > AStopAt)
                return deepest;
            continue;
        }
        // Up to the first ancestor with a next sibling, never above ANode.
        while (n && n != ANode && !n.next_sibling()) {
            n = n.parent();
            --depth;
        }
        // Back at ANode, all its descendants have been visited; going on would walk into ANode's
        // own siblings.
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
