/*
 * Reads one version-8 ".est" XML file into a Tqv8EstimatingItem. LoadFromFile takes the root's
 * attributes, then the sections under the first DigitizerObject, then the ItemProperty children,
 * and the helpers append what they find to the item's own lists. Attribute text goes through
 * TXmlNodeHelper, so a missing or unreadable number or flag falls back to a default instead of
 * stopping the load. Loading errors end up in LoadError rather than with the caller, and the tree
 * node's text is set last in either case.
 */
#include "jobs/import8/qvImport8EstItems.h"

#include "jobs/import8/qvImport8Files.h"
#include "jobs/import8/qvImport8Tree.h"

#include <QFileInfo>
#include <cmath>
#include <cstring>
#include <strings.h>

namespace {
// Ignores case for the repeated child elements; the root, DigitizerObject and DropDownList are
// matched exactly.
bool NameIs(const pugi::xml_node& ANode, const char* AName) { return ::strcasecmp(ANode.name(), AName) == 0; }

// The first element of that name below ANode, depth first.
pugi::xml_node FirstBelow(const pugi::xml_node& ANode, const char* AName)
{
    return ANode.find_node([AName](const pugi::xml_node& n) {
        return n.type() == pugi::node_element && std::strcmp(n.name(), AName) == 0;
    });
}

// A coordinate kept in the single-precision range of the points it becomes.
double Coordinate(const TXmlNodeHelper& ANode, const char* AName)
{
    // The float conversion is a test alone: 1e39 is finite as a double but beyond the float range,
    // so it gives 0, while a value in range is returned with its double precision.
    const double v = ANode.AttributeByNameFloat(AName, 0);
    return std::isfinite(float(v)) ? v : 0.0;
}

void ReadSections(const pugi::xml_node& ADigitizer, Tqv8EstimatingItem& AItem)
{
    for (pugi::xml_node s = ADigitizer.first_child(); s; s = s.next_sibling()) {
        if (s.type() != pugi::node_element || !NameIs(s, "section"))
            continue;
        const TXmlNodeHelper sn(s);
        Tqv8Section* section = AItem.Sections.New();
        section->GUID = sn.AttributeByName("GUID");
        section->PageGUID = sn.AttributeByName("PageGUID");
        section->AttachedToSectionGUID = sn.AttributeByName("AttachedToSectionGUID");
        section->Subtract = sn.AttributeByNameBool("Subtract", false);
        section->LabelGUID = sn.AttributeByName("LabelGUID");
        for (pugi::xml_node p = s.first_child(); p; p = p.next_sibling()) {
            if (p.type() != pugi::node_element || !NameIs(p, "node"))
                continue;
            const TXmlNodeHelper pn(p);
            Tqv8Node* node = section->Nodes.New();
            node->GUID = pn.AttributeByName("GUID");
            node->X = Coordinate(pn, "X");
            node->Y = Coordinate(pn, "Y");
            // The enumerations have int32_t as their fixed underlying type, so casting an unnamed
            // value such as 7 is well defined and keeps it.
            node->NodeType = Tqv8NodeType(pn.AttributeByNameInt("NodeType", 0));
            node->ArcNodeType = Tqv8ArcNodeType(pn.AttributeByNameInt("ArcNodeType", 0));
            node->ArcSegmentCount = pn.AttributeByNameInt("ArcSegmentCount", 0);
            node->ArcDegreesPerNode = pn.AttributeByNameInt("ArcDegreesPerNode", 0);
        }
    }
}

void ReadProperties(const pugi::xml_node& ARoot, Tqv8EstimatingItem& AItem)
{
    for (pugi::xml_node e = ARoot.first_child(); e; e = e.next_sibling()) {
        if (e.type() != pugi::node_element || !NameIs(e, "ItemProperty"))
            continue;
        const TXmlNodeHelper pn(e);
        // Tested before New, so a permanently locked property leaves no entry at all; that is why
        // PermanentLocked is plainly false below.
        if (pn.AttributeByNameBool("PermanentLocked", false))
            continue;
        Tqv8Property* p = AItem.Properties.New();
        p->GUID = pn.AttributeByName("GUID");
        p->Name = pn.AttributeByName("Property");
        p->Formula = pn.AttributeByName("Value");
        p->Locked = pn.AttributeByNameBool("Locked", false);
        p->PermanentLocked = false;
        p->Digits = pn.AttributeByNameInt("Digits", 0);
        p->Reserved = pn.AttributeByNameBool("Reserved", false);
        p->Units = pn.AttributeByName("Units");
        p->ValueType = Tqv8ValueType(pn.AttributeByNameInt("ValueType", 0));
        p->Category = pn.AttributeByName("Category");
        p->Adjust = pn.AttributeByName("Adjust");
        p->InputType = Tqv8InputType(pn.AttributeByNameInt("InputType", 0));
        if (const pugi::xml_node list = FirstBelow(e, "DropDownList")) {
            // Each choice adds its own line end, so an empty choice keeps its place as an empty
            // line.
            for (pugi::xml_node i = list.first_child(); i; i = i.next_sibling())
                if (i.type() == pugi::node_element && NameIs(i, "i"))
                    p->ListItems += QString::fromUtf8(i.child_value()) + QStringLiteral("\r\n");
        }
    }
}
} // namespace

void Tqv8EstimatingItem::LoadFromFile(const QString& AFileName)
{
    FileName = AFileName;
    LoadError.clear();
    // exists() follows links and is false for one whose target is gone. The second test sends such
    // a link on to Load8XmlFile, while a file that is simply missing skips the read and leaves
    // LoadError empty.
    if (QFileInfo::exists(AFileName) || QFileInfo(AFileName).isSymLink()) {
        try {
            pugi::xml_document doc;
            // Throws before the fields below are touched, so a file that cannot be loaded leaves
            // them as they were.
            Load8XmlFile(doc, AFileName);
            const pugi::xml_node root = doc.document_element();
            if (std::strcmp(root.name(), "EstimatingItem") == 0) {
                const TXmlNodeHelper n(root);
                ParentGUID = n.AttributeByName("ParentGUID");
                GUID = n.AttributeByName("GUID");
                Name = n.AttributeByName("Title");
                ItemType = Tqv8ItemType(n.AttributeByNameInt("ItemType", 0));
                PartType = Tqv8PartType(n.AttributeByNameInt("PartType", 0));
                OrderIndex = n.AttributeByNameInt("OrderIndex", 0);
                Encrypted = n.AttributeByNameBool("Encrypted", false);
                if (const pugi::xml_node digitizer = FirstBelow(root, "DigitizerObject")) {
                    const TXmlNodeHelper d(digitizer);
                    DigitizerType = Tqv8DigitizerType(d.AttributeByNameInt("Type", 0));
                    DrawColor = d.AttributeByNameInt("Color", 0);
                    Visible = d.AttributeByNameBool("Visible", false);
                    ReadSections(digitizer, *this);
                }
                ReadProperties(root, *this);
            }
        } catch (const EqvException& e) {
            LoadError = e.Message();
        } catch (const std::bad_alloc&) {
            LoadError = FileName + QStringLiteral(": not enough memory to read the file.");
        }
    }
    // Runs after a failed read too, with whatever Name holds by then; an item without a tree node
    // has a null Node.
    if (Node)
        Node->Text = Name;
}
