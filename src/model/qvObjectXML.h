#pragma once
// The object XML shared by every storage, archive and copy: the "Item"
// element of a tree object, its "Properties" child with one "Property"
// element per property, and the property attribute text (key=value lines).
// The members of TqvProperty and TqvPropertyList that read and write them are
// defined in qvObjectXML.cpp; these are the helpers they share with the
// property kinds and the storages.
//
// Two reading paths exist, as stored documents come from two writers: the
// "simple" path (XML forms) forgives malformed values, the "full" path (NXML
// forms) raises on a malformed Boolean and keeps an order index that is not a
// number. Writing is the same for both.
#include <QString>
#include <pugixml.hpp>

// Parse options of every object XML document: a whitespace-only formula is
// kept, indentation between elements is not, and line breaks inside formulas
// stay as written (CR LF included).
constexpr unsigned int cqvXMLParseOptions = (pugi::parse_default & ~pugi::parse_eol) | pugi::parse_ws_pcdata_single;

inline QString XMLText(const char* AText) { return QString::fromUtf8(AText); }
inline QByteArray XMLBytes(const QString& AText) { return AText.toUtf8(); }

// The attribute whose name matches, ignoring case (stored documents differ in
// the letter case of attribute names); an empty attribute when none.
pugi::xml_attribute FindAttributeNoCase(pugi::xml_node ANode, const char* AName);
// The attribute's text, ADefault when it is missing.
QString AttributeText(pugi::xml_node ANode, const char* AName, const QString& ADefault = QString());
bool HasAttribute(pugi::xml_node ANode, const char* AName);
// The first child element whose name matches, ignoring case; nil when none.
pugi::xml_node ChildNoCase(pugi::xml_node ANode, const char* AName);
void SetAttributeText(pugi::xml_node ANode, const char* AName, const QString& AValue);
// Replaces the text content of the element (its character data children).
void SetNodeText(pugi::xml_node ANode, const QString& AText);

// Boolean texts: "True"/"False" in any letter case, or a number (0 false,
// anything else true). False when the text is neither.
bool TryStrToBoolText(const QString& AText, bool& AValue);
// "True"/"False", or "-1"/"0" for the simple writer's Boolean attributes of
// property kinds.
QString BoolText(bool AValue, bool ANumeric = false);

// Simple path: the first child element of any name whose "Name" attribute
// equals AName ignoring case; a child without "Name" counts as named
// "YaddaYaddaYadda".
pugi::xml_node NodeWithPropertyName(pugi::xml_node AParentNode, const QString& AName);
// Full path: the first element named "Property" below ANode, depth first,
// whose "Name" equals AName ignoring case.
pugi::xml_node FindPropertyNode(pugi::xml_node ANode, const QString& AName);

// A document as text: readable (indented) or compact.
QString XMLDocumentText(const pugi::xml_document& ADocument, bool AReadable = true);
// Parses AText into ADocument; false (with the parser's description in
// *AError) when it is not well-formed.
bool ParseXMLText(pugi::xml_document& ADocument, const QString& AText, QString* AError = nullptr);
