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

// The message for XML named ASource that passes the size limit.
QString OutsideXMLTooLargeText(const QString& ASource);
// Raises when ASize bytes of XML named ASource pass the size limit.
void CheckOutsideXMLSize(qint64 ASize, const QString& ASource);
// Raises when an element below ANode lies deeper than the depth limit
// (ANode's children are level 1). Walks the tree without recursion.
void CheckOutsideXMLDepth(const pugi::xml_node& ANode, const QString& ASource);
// The depth of the deepest element below ANode, counted without recursion,
// stopping once it passes AStopAt.
int OutsideXMLDepth(const pugi::xml_node& ANode, int AStopAt = cOutsideXMLMaxDepth);
