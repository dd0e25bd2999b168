/*
 * Turns loads, saves, deletes and moves of tree objects into searches and edits on one pugixml
 * document. Each Do method hands its work as a lambda to WithXML; inside it the object is mapped
 * to its element by walking down from the root, and free routines then read or write that element.
 * Objects held in memory are mapped through ObjectElement, while deletes and moves given as GUID
 * paths follow the path itself with ElementAtGUIDPath. XMLNeedsSaved is the state these operations
 * share: it records that the document was changed, which a read can also do when it corrects a
 * name.
 */
#include "storage/qvXMLDocumentStorage.h"

#include "model/qvImageProperty.h"
#include "model/qvObjectXML.h"
#include "model/qvProperties.h"
#include "model/qvServices.h"
#include "base/qvActionLog.h"

#include <cctype>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {
// Stands in for a missing attribute in AttributeIs, so an element without "GUID" does not match a
// search for an empty GUID.
const char* const cAbsentName = "YaddaYaddaYadda";

pugi::xml_node ChildOrAppend(pugi::xml_node ANode, const char* AName)
{
    pugi::xml_node c = ChildNoCase(ANode, AName);
    return c ? c : ANode.append_child(AName);
}

bool HasElementChild(pugi::xml_node ANode)
{
    // Only element nodes count, so an "Items" holding nothing but comments or text has no
    // children. A null node has no first child and gives false.
    for (pugi::xml_node c = ANode.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            return true;
    return false;
}

bool AttributeIs(pugi::xml_node ANode, const char* AAttribute, const QString& AText)
{
    const QString value = HasAttribute(ANode, AAttribute) ? AttributeText(ANode, AAttribute) : QLatin1String(cAbsentName);
    return value.compare(AText, Qt::CaseInsensitive) == 0;
}

// The object's own "Name" formula, without loading it.
QString OwnNameFormula(TqvTreeObject* AObject)
{
    // Searched from the end, so the last property wins if several answer to NAME. Without a list
    // the index starts at -1 and the result is empty, which callers take as "no name of its own".
    TqvPropertyList* list = AObject->OwnProperties();
    for (int i = list ? list->Count() - 1 : -1; i >= 0; --i)
        if (list->GetProperty(i)->NameFlatIs(QStringLiteral("NAME")))
            return list->GetProperty(i)->GetFormula();
    return QString();
}

// Gives the element the object's name again: its "Name" attribute and the
// element of its "Name" property.
void CorrectElementName(pugi::xml_node AElement, TqvTreeObject* AObject)
{
    // The attribute is set even when the element has no "Properties" or the object has no such
    // property; the property's element is rewritten only if it is already there, and none is added
    // here.
    SetAttributeText(AElement, "Name", OwnNameFormula(AObject));
    pugi::xml_node props = ChildNoCase(AElement, "Properties");
    TqvProperty* name = TqvPropertyList::ByNameFlat(AObject->OwnProperties(), QStringLiteral("NAME"));
    if (!props || !name)
        return;
    if (pugi::xml_node n = NodeWithPropertyName(props, QStringLiteral("Name")))
        name->SaveToXML(n);
}

}

// ---- Element routines ---------------------------------------------------------------------------

pugi::xml_node NodeWithPropertyGUID(pugi::xml_node AParentNode, const QString& AGUID)
{
    for (pugi::xml_node c = AParentNode.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && AttributeIs(c, "GUID", AGUID))
            return c;
    return pugi::xml_node();
}

pugi::xml_node ItemElementFor(pugi::xml_node AItemsNode, const QString& AGUID, const QString& AName)
{
    if (!AItemsNode)
        return pugi::xml_node();
    // The name is a fallback for elements that carry no "GUID" at all. With an object {A} named
    // "Cam", an element with GUID {B} and Name "Cam" is passed over as another object's, while one
    // with just Name "cam" is taken.
    if (!AGUID.isEmpty())
        if (pugi::xml_node n = NodeWithPropertyGUID(AItemsNode, AGUID))
            return n;
    const QString name = AName.trimmed();
    if (name.isEmpty())
        return pugi::xml_node();
    for (pugi::xml_node c = AItemsNode.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && !HasAttribute(c, "GUID") &&
            AttributeText(c, "Name").trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return pugi::xml_node();
}

pugi::xml_node ObjectElement(pugi::xml_node ARoot, TqvStorage* AStorage, TqvTreeObject* AObject, bool ACreate)
{
    if (!ARoot || !AObject)
        return pugi::xml_node();
    if (AObject == AStorage)
        return ARoot;
    // Collected from the object upwards but prepended, so the chain reads from the storage's child
    // down to the object. For storage S with S > A > B, asking for B gives [A, B].
    QList<TqvTreeObject*> chain;
    TqvTreeObject* o = AObject;
    for (; o && o != AStorage; o = o->Parent())
        chain.prepend(o);
    // The climb ended at null instead of the storage, so the object does not lie below this
    // storage and has no place in its document.
    if (o != AStorage)
        return pugi::xml_node();
    pugi::xml_node current = ARoot;
    for (TqvTreeObject* c : chain) {
        pugi::xml_node next = ItemElementFor(ChildNoCase(current, "Items"), c->GetGUID(), OwnNameFormula(c));
        if (!next) {
            // Only the last link may be created. If A in S > A > B has no element, B gets none
            // either, even with ACreate, because an element made for A here would lack A's record.
            if (!ACreate || c != AObject)
                return pugi::xml_node();
            // The new element is bare: no name, GUID or class. The caller has to write the record
            // into it before it can be found again.
            next = ChildOrAppend(current, "Items").append_child("Item");
        }
        current = next;
    }
    return current;
}

void WriteObjectElement(pugi::xml_node AElement, TqvStorage* AStorage, TqvTreeObject* AObject)
{
    // A large image's picture lives in its element only; the property's own
    // writer knows nothing of it.
    QHash<QString, QByteArray> images;
    // Must run before SaveToXML. QByteArray copies the text, so the pictures outlast whatever the
    // write does to these nodes. The keys are upper-cased names, which makes the later lookup
    // independent of case.
    if (pugi::xml_node props = ChildNoCase(AElement, "Properties"))
        for (pugi::xml_node n = props.first_child(); n; n = n.next_sibling())
            if (pugi::xml_attribute data = FindAttributeNoCase(n, "ImageData"))
                images.insert(AttributeText(n, "Name").toUpper(), QByteArray(data.value()));
    AObject->SaveToXML(AElement, AObject == AStorage);
    if (images.isEmpty())
        return;
    // Looked up afresh, because the handle used above dates from before the write.
    pugi::xml_node props = ChildNoCase(AElement, "Properties");
    for (pugi::xml_node n = props.first_child(); n; n = n.next_sibling()) {
        const QString key = AttributeText(n, "Name").toUpper();
        // Skips properties that had no picture before and those for which the write has just
        // produced "ImageData": a picture written from memory takes precedence over the kept one.
        if (!images.contains(key) || FindAttributeNoCase(n, "ImageData"))
            continue;
        // The picture returns only if the property is still a large image. One that has since
        // become another kind, or is no longer among the object's own properties, loses its old
        // data.
        auto* p = dynamic_cast<TqvLargeImageProperty*>(
            TqvPropertyList::ByName(AObject->OwnProperties(), AttributeText(n, "Name")));
        if (p)
            n.append_attribute("ImageData").set_value(images.value(key).constData());
    }
}

bool ReadObjectElement(pugi::xml_node AElement, TqvTreeObject* AObject)
{
    // The tree's name wins: a renamed object not yet saved keeps its name
    // and the element is corrected.
    const QString own = OwnNameFormula(AObject);
    // An object without a name takes the element's before loading. As own is empty, the correction
    // below is then skipped.
    if (own.isEmpty() && HasAttribute(AElement, "Name"))
        AObject->SetName(AttributeText(AElement, "Name"));
    AObject->LoadFromXML(AElement);
    if (own.isEmpty() || OwnNameFormula(AObject) == own)
        return false;
    // The name has to be restored before CorrectElementName, which copies whatever name the object
    // holds at that moment. Example: the object is "B" and its element "A"; if loading sets "A",
    // the object goes back to "B", the element becomes "B" and the caller learns that the document
    // changed.
    AObject->SetName(own);
    CorrectElementName(AElement, AObject);
    return true;
}

bool ReadChildElements(pugi::xml_node AElement, TqvStorage* AStorage, TqvTreeObject* AObject, bool AFull)
{
    TqvTreeObjectList* items = AObject->Items();
    TqvLoadingScope<TqvObjectList> listLoading(items);
    pugi::xml_node itemsNode = AElement ? ChildNoCase(AElement, "Items") : pugi::xml_node();
    bool corrected = false;
    // A null itemsNode makes this loop run zero times. Objects in the list that have no element
    // are left alone; the loop adds and updates but does not remove.
    for (pugi::xml_node el = itemsNode.first_child(); el; el = el.next_sibling()) {
        if (el.type() != pugi::node_element)
            continue;
        const QString name = AttributeText(el, "Name");
        if (AFull && name.isEmpty())
            continue;
        TqvTreeObject* child = ChildForRecord(items, AttributeText(el, "GUID"), name);
        bool created = false;
        if (!child) {
            // An element that matches no child can become an object only if it names its class;
            // otherwise it is skipped and stays in the document.
            if (!HasAttribute(el, "Class"))
                continue;
            child = TqvTreeObject::CreateFromNXML(el);
            if (!child)
                continue;
            created = true;
        }
        // Remembered before the record is read, since a full load can overwrite it. A child just
        // created has no unsaved rename to protect, so its own name stays empty.
        const QString own = created ? QString() : OwnNameFormula(child);
        const bool loaded = TqvStorage::LoadChildRecord(child, items, created, [&] {
            if (created)
                child->SetName(name);
            const bool storage = child->InheritsFrom(TqvStorage::StaticClass()) && child != AStorage;
            pugi::xml_node props = ChildNoCase(el, "Properties");
            if (AFull) {
                child->LoadFromXML(el);
            } else if (props) {
                // The light properties, read as a list of their own so that
                // name, GUID and order index follow them.
                pugi::xml_document light;
                // A scratch document: append_copy leaves the stored elements where they are. For
                // an ordinary child the copies follow the order of PartialLoadPropertyNames, not
                // that of the document, and names without an element are left out.
                pugi::xml_node list = light.append_child("Properties");
                if (storage) {
                    for (pugi::xml_node n = props.first_child(); n; n = n.next_sibling())
                        if (n.type() == pugi::node_element)
                            list.append_copy(n);
                } else {
                    for (const QString& p : PartialLoadPropertyNames())
                        if (pugi::xml_node n = NodeWithPropertyName(props, p))
                            list.append_copy(n);
                }
                child->Properties()->LoadFromXML(list);
            }
            // The properties a nested storage has in its parent's document are what defines it
            // there, so all of them are marked as such.
            if (storage && !AFull)
                for (int i = 0; i < child->Properties()->Count(); ++i)
                    child->Properties()->GetProperty(i)->SetStorageDefinition(true);
            if (child->GetGUID().isEmpty())
                child->ForceGUID(NewGUIDText());
            if (!storage) {
                // A light read doesn't load grandchildren, so whether there are any is judged from
                // the element. With none, the child's list counts as loaded at once, as there is
                // nothing left to fetch. Nested storages are exempt from this judgement.
                const bool has = HasElementChild(ChildNoCase(el, "Items"));
                child->SetHasChildren(has);
                if (!has)
                    child->SetChildListLoaded(true);
            }
            if (child->ParentList() != items)
                items->Add(child);
        });
        // A light read ends here, so only a full one marks the child as loaded and corrects names.
        if (!loaded || !AFull)
            continue;
        child->SetLoaded(true);
        if (!own.isEmpty() && OwnNameFormula(child) != own)
            child->SetName(own);
        // Compared with case, so a change from "cam" to "Cam" is also written back. For a created
        // child the two differ when loading gave it another name than the attribute; the attribute
        // then follows the object.
        if (AttributeText(el, "Name") != OwnNameFormula(child)) {
            CorrectElementName(el, child);
            corrected = true;
        }
    }
    return corrected;
}

bool DropDuplicateGUIDElements(pugi::xml_node ARoot, const QString& AWhere)
{
    if (!ARoot)
        return false;
    // Document order: a later element of a GUID replaces the earlier one.
    std::unordered_map<std::string, pugi::xml_node> last;
    std::vector<pugi::xml_node> dropped;
    std::vector<pugi::xml_node> stack{ARoot};
    while (!stack.empty()) {
        const pugi::xml_node node = stack.back();
        stack.pop_back();
        pugi::xml_node items = ChildNoCase(node, "Items");
        // Pushed in reverse so that they come off the stack in order.
        std::vector<pugi::xml_node> children;
        for (pugi::xml_node c = items.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element)
                children.push_back(c);
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(*it);
        // The root is neither registered nor compared, so it can't end up among the dropped
        // elements.
        if (node == ARoot)
            continue;
        pugi::xml_attribute guid = FindAttributeNoCase(node, "GUID");
        if (!guid || !*guid.value())
            continue;
        // GUIDs are compared without regard to case, hence the upper-cased key. The cast matters
        // because toupper is undefined for negative char values.
        std::string key = guid.value();
        for (char& ch : key)
            ch = char(std::toupper(static_cast<unsigned char>(ch)));
        // try_emplace leaves an existing entry as it is, so at still holds the earlier element.
        // For e1, e2, e3 with one GUID, e1 and then e2 go to dropped and last ends up with e3.
        auto [at, fresh] = last.try_emplace(key, node);
        if (!fresh) {
            dropped.push_back(at->second);
            at->second = node;
        }
    }
    if (dropped.empty())
        return false;
    std::unordered_set<pugi::xml_node_struct*> droppedSet;
    for (pugi::xml_node n : dropped)
        droppedSet.insert(n.internal_object());
    // An element inside another dropped one goes with it (and is never
    // touched after that one is gone).
    std::vector<pugi::xml_node> outermost;
    for (pugi::xml_node n : dropped) {
        bool inside = false;
        for (pugi::xml_node p = n.parent(); p && !inside; p = p.parent())
            inside = droppedSet.count(p.internal_object()) > 0;
        if (!inside)
            outermost.push_back(n);
    }
    // Logged before the removal, while the attributes can still be read. The log names each
    // dropped element, including those that go with an outer one.
    for (pugi::xml_node n : dropped)
        AddToActionLog(QStringLiteral("***Duplicate GUID ") + AttributeText(n, "GUID") + QStringLiteral(" in ") +
                       AWhere + QStringLiteral(": the earlier element named \"") + AttributeText(n, "Name") +
                       QStringLiteral("\" was dropped, the later one kept."));
    bool removed = false;
    for (pugi::xml_node n : outermost)
        removed = n.parent().remove_child(n) || removed;
    return removed;
}

int ChildElementCount(pugi::xml_node AElement)
{
    int count = 0;
    pugi::xml_node items = AElement ? ChildNoCase(AElement, "Items") : pugi::xml_node();
    for (pugi::xml_node c = items.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            ++count;
    return count;
}

QString StoredRelativeGUIDPath(TqvStorage* AStorage, const QString& AGUIDPath)
{
    // The separator is part of the prefix, so a sibling with a similar path doesn't match. With
    // the storage at "X\S", "X\S\A\B" gives "A\B", while "X\S2\A" and "X\S" itself give an empty
    // string.
    const QString own = AStorage->FullGUIDPath() + QLatin1Char('\\');
    return AGUIDPath.startsWith(own, Qt::CaseInsensitive) ? AGUIDPath.mid(own.size()) : QString();
}

pugi::xml_node ElementAtGUIDPath(pugi::xml_node ARoot, const QString& ARelativeGUIDPath)
{
    pugi::xml_node current = ARoot;
    const QStringList guids = ARelativeGUIDPath.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    for (const QString& guid : guids) {
        pugi::xml_node items = ChildNoCase(current, "Items");
        // A GUID not found makes current null and ends the walk, so a partly matching path yields
        // no element rather than its nearest parent.
        current = items ? NodeWithPropertyGUID(items, guid) : pugi::xml_node();
        if (!current)
            break;
    }
    return current;
}

// ---- TqvXMLDocumentStorage ------------------------------------------------------------------------

pugi::xml_node TqvXMLDocumentStorage::LocateNode(TqvTreeObject* AObject)
{
    return FXML ? ObjectElement(FXML->document_element(), this, AObject, false) : pugi::xml_node();
}

pugi::xml_node TqvXMLDocumentStorage::ElementForWriting(TqvTreeObject* AObject)
{
    if (!FXML || !AObject)
        return pugi::xml_node();
    pugi::xml_node root = FXML->document_element();
    // Only saving the storage itself may start an empty document. For any other object root stays
    // null, ObjectElement returns null and nothing is written.
    if (!root && AObject == this)
        root = FXML->append_child("Item");
    return ObjectElement(root, this, AObject, true);
}

int TqvXMLDocumentStorage::DoObjectChildCount(TqvTreeObject* AObject)
{
    int count = 0;
    WithXML([&] { count = ChildElementCount(LocateNode(AObject)); }, xwRead);
    return count;
}

void TqvXMLDocumentStorage::DoLoadObject(TqvTreeObject* AObject)
{
    WithXML(
        [&] {
            // The work is announced as a read, yet it can leave the document changed when the
            // element's name was corrected, hence the flag.
            if (pugi::xml_node el = LocateNode(AObject))
                if (ReadObjectElement(el, AObject))
                    XMLNeedsSaved = true;
        },
        xwRead);
}

void TqvXMLDocumentStorage::DoDeleteObject(TqvTreeObject* AObject)
{
    WithXML(
        [&] {
            // The storage's element is the document's root and is not removed here. An object
            // without an element leaves the document and the flag untouched.
            pugi::xml_node el = AObject == this ? pugi::xml_node() : LocateNode(AObject);
            if (el && el.parent().remove_child(el))
                XMLNeedsSaved = true;
        },
        xwChange);
}

void TqvXMLDocumentStorage::DoDeleteObject(const QString& AGUIDPath, TqvTagList* AStorageTags)
{
    const QString relative = StoredRelativeGUIDPath(this, AGUIDPath);
    if (relative.isEmpty())
        return;
    WithXML(
        [&] {
            pugi::xml_node root = FXML->document_element();
            pugi::xml_node el = root ? ElementAtGUIDPath(root, relative) : pugi::xml_node();
            // A relative path made only of separators leads back to the root, which must not be
            // removed.
            if (el && el != root && el.parent().remove_child(el))
                XMLNeedsSaved = true;
        },
        xwChange);
}

void TqvXMLDocumentStorage::DoObjectMoved(const QString& AOriginalGUIDPath, const QString& ANewGUIDPath,
                                          TqvTagList* AStorageTags)
{
    const QString from = StoredRelativeGUIDPath(this, AOriginalGUIDPath);
    // Looked up at the new path, so the object tree must already show the move when this is
    // called; the document is then brought in line with it.
    TqvTreeObject* moved = FindObject(ANewGUIDPath);
    if (from.isEmpty() || !moved || moved == this)
        return;
    WithXML(
        [&] {
            pugi::xml_node root = FXML->document_element();
            if (!root)
                return;
            pugi::xml_node el = ElementAtGUIDPath(root, from);
            if (el == root)
                return;
            pugi::xml_node parentEl = ObjectElement(root, this, moved->Parent(), false);
            if (!el || !parentEl) {
                // Nothing to carry, or no place for it: the old element goes
                // and the object's tree is written where it now stands.
                if (el && el.parent().remove_child(el))
                    XMLNeedsSaved = true;
                SaveObjectAndChildTrees(moved);
                return;
            }
            pugi::xml_node items = ChildOrAppend(parentEl, "Items");
            // The element already lies under the right parent, so nothing changes and the flag is
            // not set.
            if (el.parent() == items)
                return;
            const QString guid = AttributeText(el, "GUID");
            for (pugi::xml_node c = items.first_child(); c;) {
                // Fetched before the removal, because c is destroyed by remove_child. The moving
                // element can't be hit by this loop, as it is known to lie outside items.
                pugi::xml_node next = c.next_sibling();
                if (c.type() == pugi::node_element && AttributeIs(c, "GUID", guid))
                    items.remove_child(c);
                c = next;
            }
            // append_move carries the whole subtree, so the children's records need no rewriting.
            // It returns a null node if the move is impossible, and the flag is then not set.
            if (items.append_move(el))
                XMLNeedsSaved = true;
        },
        xwChange);
}

void TqvXMLDocumentStorage::DoSaveObject(TqvTreeObject* AObject)
{
    WithXML(
        [&] {
            pugi::xml_node el = ElementForWriting(AObject);
            if (!el)
                return;
            WriteObjectElement(el, this, AObject);
            XMLNeedsSaved = true;
            // Reached only when a record really went into the document; without an element for the
            // parent the method has returned before.
            ObjectWritten(AObject);
        },
        xwSaveObject);
}

void TqvXMLDocumentStorage::DoPartialSaveObject(TqvTreeObject* AObject)
{
    WithXML(
        [&] {
            pugi::xml_node el = ElementForWriting(AObject);
            if (!el)
                return;
            // ElementForWriting may just have appended this element, in which case it holds only
            // what the partial save writes.
            AObject->PartialSaveToXML(el);
            XMLNeedsSaved = true;
            ObjectWritten(AObject);
        },
        xwSaveObject);
}

void TqvXMLDocumentStorage::DoLoadObjectChildrenList(TqvTreeObject* AObject)
{
    WithXML(
        [&] {
            // If the object has no element, LocateNode passes null on and the list stays as it
            // was.
            if (ReadChildElements(LocateNode(AObject), this, AObject, false))
                XMLNeedsSaved = true;
        },
        xwRead);
}

void TqvXMLDocumentStorage::DoLoadObjectChildren(TqvTreeObject* AObject)
{
    WithXML(
        [&] {
            TqvLoadingScope<TqvObject> self(this);
            if (ReadChildElements(LocateNode(AObject), this, AObject, true))
                XMLNeedsSaved = true;
        },
        xwRead);
}

void TqvXMLDocumentStorage::DoLoadObjectTree(TqvTreeObject* AObject)
{
    if (!AObject)
        return;
    WithXML(
        [&] {
            // The order matters: the object's own record first, then its children, and only then
            // the trees below the children that are now in the list.
            LoadObject(AObject);
            AObject->LoadChildren();
            LoadChildTrees(AObject);
        },
        xwRead);
}

void TqvXMLDocumentStorage::DoSaveObjectTree(TqvTreeObject* AObject)
{
    if (!AObject)
        return;
    WithXML([&] { SaveObjectAndChildTrees(AObject); }, xwChange);
}
