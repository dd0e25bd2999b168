#pragma once
// The limits of every XML text read from outside the program (the trees of
// job and template archives, online-takeoff archives, plugin packages, the
// files of the version-8 program): a text larger than the size limit is
// refused while it is read, and a document whose elements nest deeper than
// the depth limit is refused before anything walks it, so no file makes the
// program exhaust its memory or its stack.
#include <QString>
#include <QtGlobal>

#include <pugixml.hpp>

inline constexpr int cOutsideXMLMaxDepth = 256;
inline constexpr qint64 cOutsideXMLMaxBytes = qint64(128) * 1024 * 1024;
// The trees of job and template archives, which the program writes itself:
// a job of a million items gives about 1.4 GB of XML.
inline constexpr qint64 cArchiveTreeXMLMaxBytes = qint64(8) * 1024 * 1024 * 1024;
// XML unpacked from an archive that expands more than this many times its
// packed size is refused before it is read, once it is larger than the
// floor. The program's own trees pack far less tightly (every object holds
// a GUID, which does not pack); deflate's utmost, about a thousandfold, is
// what an archive built to exhaust memory uses.
inline constexpr qint64 cOutsideXMLMaxExpansion = 500;
inline constexpr qint64 cOutsideXMLExpansionFloor = qint64(16) * 1024 * 1024;
// A document whose markup would make a parsed tree of more than this many
// times its text is refused before it is parsed (the program's own trees
// stay near twice their text), once it is larger than the floor.
inline constexpr qint64 cOutsideXMLMaxTreeFactor = 6;

// The message for XML named ASource that passes the size limit (AMaxBytes,
// the general one when not given).
QString OutsideXMLTooLargeText(const QString& ASource, qint64 AMaxBytes = cOutsideXMLMaxBytes);
// Raises when ASize bytes of XML named ASource pass the size limit.
void CheckOutsideXMLSize(qint64 ASize, const QString& ASource);
// Raises when AUnpacked bytes of XML named ASource, packed into APacked
// bytes, pass the expansion limit.
void CheckOutsideXMLExpansion(qint64 AUnpacked, qint64 APacked, const QString& ASource);

// Counts the markup of a text read in pieces, and tells whether a parsed
// tree of it would pass the tree factor.
class TqvOutsideXMLMarkup
{
public:
    void Add(const char* AData, qint64 ASize);
    // The bytes a parsed tree of the text counted so far would take.
    qint64 TreeBytes() const;
    // Raises when the tree would pass the tree factor.
    void Check(const QString& ASource) const;

private:
    qint64 FBytes = 0;
    qint64 FElements = 0;
    qint64 FAttributes = 0;
};

// Raises when an element below ANode lies deeper than the depth limit
// (ANode's children are level 1). Walks the tree without recursion.
void CheckOutsideXMLDepth(const pugi::xml_node& ANode, const QString& ASource);
// The depth of the deepest element below ANode, counted without recursion,
// stopping once it passes AStopAt.
int OutsideXMLDepth(const pugi::xml_node& ANode, int AStopAt = cOutsideXMLMaxDepth);
