#pragma once
// The base of the one-document storages (the XML file storage and the job
// folder storage): the storage object and its whole subtree in one XML
// document. The root element is the storage's own "Item" element; each
// child's "Item" element lies in its parent's "Items" element, to any depth.
// Elements are found by their objects' GUIDs first (an element without
// "GUID" by its name), so a renamed object keeps its element.
//
// Each kind reads and writes its document (BeginXMLNeeded, EndXMLNeeded) and
// decides how a failure at the end of an operation reaches the caller; the
// operations on the open document are the same for both.
#include "storage/qvStorage.h"

#include <pugixml.hpp>

#include <functional>
#include <memory>

class TqvXMLDocumentStorage : public TqvStorage
{
public:
    int DoObjectChildCount(TqvTreeObject* AObject) override;
    void DoLoadObject(TqvTreeObject* AObject) override;
    void DoDeleteObject(TqvTreeObject* AObject) override;
    void DoSaveObject(TqvTreeObject* AObject) override;
    void DoLoadObjectChildrenList(TqvTreeObject* AObject) override;
    void DoLoadObjectChildren(TqvTreeObject* AObject) override;
    void DoLoadObjectTree(TqvTreeObject* AObject) override;
    void DoSaveObjectTree(TqvTreeObject* AObject) override;
    void DoPartialSaveObject(TqvTreeObject* AObject) override;
    // The posted removal: the element found by following the GUIDs of the
    // path below the storage through the elements' "GUID" attributes.
    void DoDeleteObject(const QString& AGUIDPath, TqvTagList* AStorageTags) override;
    // The element at the old GUID path moves, with its children, into the
    // "Items" of the new parent's element in one change of the document;
    // an element the object got at the new place before gives way. Without
    // an element to move the object's tree is written at its new place.
    void DoObjectMoved(const QString& AOriginalGUIDPath, const QString& ANewGUIDPath,
                       TqvTagList* AStorageTags) override;
    bool ProvidesObjectMoved() const override { return true; }

    // The object's element, found by the GUIDs of the objects from the
    // storage down (an element without "GUID" attribute by its name); nil
    // when none or when no document is open.
    pugi::xml_node LocateNode(TqvTreeObject* AObject);

    bool XMLNeedsSaved = false;

protected:
    TqvXMLDocumentStorage() = default;

    // What an operation does to the document, for the kind to decide how a
    // failure at its end reaches the caller.
    enum TqvXMLWork { xwRead, xwChange, xwSaveObject };
    // Runs AWork between the kind's BeginXMLNeeded and EndXMLNeeded.
    virtual void WithXML(const std::function<void()>& AWork, TqvXMLWork AKind) = 0;
    // The object's record was written into the open document.
    virtual void ObjectWritten(TqvTreeObject* AObject) {}

    // The element the object's record is written into: its own, else a new
    // one appended under its parent's element; nil when the parent has none.
    pugi::xml_node ElementForWriting(TqvTreeObject* AObject);

    std::unique_ptr<pugi::xml_document> FXML;
    int32_t FXMLNeededCount = 0;
};

// ---- Element routines of the one-document storages ---------------------------------------------

// The first child element whose "GUID" attribute equals AGUID, ignoring
// case; an element without one reads as "YaddaYaddaYadda". (Its "Name"
// counterpart is NodeWithPropertyName of the object XML.)
pugi::xml_node NodeWithPropertyGUID(pugi::xml_node AParentNode, const QString& AGUID);
// The element of AItemsNode that stands for the object with that GUID and
// name: the first whose "GUID" equals AGUID, ignoring case; when none, the
// first without "GUID" attribute whose "Name" equals AName, ignoring case.
pugi::xml_node ItemElementFor(pugi::xml_node AItemsNode, const QString& AGUID, const QString& AName);
// The object's element below ARoot (the storage's element), found as
// ItemElementFor finds each object from the storage's child down. With
// ACreate a missing element of the object itself is appended under its
// parent's element ("Items" made when missing); nil when a parent has none.
pugi::xml_node ObjectElement(pugi::xml_node ARoot, TqvStorage* AStorage, TqvTreeObject* AObject, bool ACreate);
// Writes the object's record into its element ("Items" stays), leaving out
// the storage definitions of the storage itself; an image kept inside a
// large image's element stays when the property holds none in memory.
void WriteObjectElement(pugi::xml_node AElement, TqvStorage* AStorage, TqvTreeObject* AObject);
// Reads the object's properties from its element. The object's own name
// wins over the element's; true when the element was corrected to it.
bool ReadObjectElement(pugi::xml_node AElement, TqvTreeObject* AObject);
// Reads the children of AObject from the "Items" of its element AElement
// (nil: none): the light properties (everything for a nested storage), or
// with AFull every property. Children are matched with ChildForRecord. True
// when an element's "Name" was corrected to its object's name.
bool ReadChildElements(pugi::xml_node AElement, TqvStorage* AStorage, TqvTreeObject* AObject, bool AFull);
// Keeps one element per GUID in the document below ARoot: of elements with
// the same "GUID" the last one written (the last in document order) stays,
// the others are removed and logged. True when any was removed.
bool DropDuplicateGUIDElements(pugi::xml_node ARoot, const QString& AWhere);
// The number of elements in the element's "Items".
int ChildElementCount(pugi::xml_node AElement);
// The GUID path of a stored object relative to the storage: AGUIDPath
// without the storage's full GUID path and the "\" after it (ignoring
// case); empty when it does not start with them.
QString StoredRelativeGUIDPath(TqvStorage* AStorage, const QString& AGUIDPath);
// The element at a relative GUID path below ARoot, following the "GUID"
// attributes (ignoring case) through the "Items" elements; an empty path or
// "\" gives ARoot.
pugi::xml_node ElementAtGUIDPath(pugi::xml_node ARoot, const QString& ARelativeGUIDPath);
