#pragma once
// The XML file storage: the storage object and its whole subtree in one XML
// file (the property "FileName"). The root element is the storage's own
// "Item" element; each child's "Item" element lies in its parent's "Items"
// element, to any depth, and large images are kept inside their "Property"
// element. The document is read at the outermost BeginXMLNeeded and written
// (through a temporary file and a rename) at the outermost EndXMLNeeded that
// follows a change; a posting run keeps it open from start to end.
//
// The element routines at the end serve the job folder storage too, which
// keeps the same layout in its folder's "Data.xml".
#include "storage/qvStorage.h"

#include <pugixml.hpp>

#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>

class TqvXMLStorage : public TqvStorage
{
    QV_CLASS(TqvXMLStorage)
public:
    void OnNew() override;
    void DoUpdateRapidFireVariables(TqvProperty* AProperty) override;

    int DoObjectChildCount(TqvTreeObject* AObject) override;
    void DoLoadObject(TqvTreeObject* AObject) override;
    void DoDeleteObject(TqvTreeObject* AObject) override;
    void DoSaveObject(TqvTreeObject* AObject) override;
    void DoLoadObjectChildrenList(TqvTreeObject* AObject) override;
    void DoLoadObjectChildren(TqvTreeObject* AObject) override;
    void DoLoadObjectTree(TqvTreeObject* AObject) override;
    void DoSaveObjectTree(TqvTreeObject* AObject) override;
    void DoLoadLargeImage(TqvLargeImageProperty* AProperty) override;
    void DoSaveLargeImage(TqvLargeImageProperty* AProperty) override;
    void DoPartialSaveObject(TqvTreeObject* AObject) override;
    void DoDeleteObject(const QString& AGUIDPath, TqvTagList* AStorageTags) override;
    // A failed write at the end of a run is shown and kept for the next
    // run; it never stops the posting of the other storages.
    void DoBeginPostingChanges() override;
    void DoEndPostingChanges() override;
    bool UserSelectable() override { return false; }

    // Bracket every operation that reads or changes the document; they nest.
    // The outermost begin reads the file (an unreadable one is reported once
    // and read as empty); the outermost end writes it when something changed
    // and closes the document. A write that fails is shown ("Error saving to
    // XML Storage file."); the document then stays open with its changes,
    // and the objects saved into it since the last good write stay modified
    // and on CouldntSaveList, so the next outermost end writes again.
    void BeginXMLNeeded();
    void EndXMLNeeded();
    // The element at the GUID path relative to the storage (empty or "\" the
    // root element); nil when none or when no document is open.
    pugi::xml_node LocateNode(const QString& AGUIDPath);
    // The object's element, found by the GUIDs of the objects from the
    // storage down (an element without "GUID" attribute by its name); nil
    // when none.
    pugi::xml_node LocateNode(TqvTreeObject* AObject);

    const QString& FileName() const { return FFileName; }
    int XMLNeededCount() const { return FXMLNeededCount; }
    bool XMLNeedsSaved = false;

private:
    // The element the object's record is written into: its own, else a new
    // one appended under its parent's element; nil when the parent has none.
    pugi::xml_node ElementForWriting(TqvTreeObject* AObject);
    // Runs AWork between BeginXMLNeeded and EndXMLNeeded; with ARaise a
    // write that fails at that end raises EqvStorageReported.
    template <class F> void WithXML(F AWork, bool ARaise = false);

    std::unique_ptr<pugi::xml_document> FXML;
    int32_t FXMLNeededCount = 0;
    bool FLoadingErrorShown = false;
    QString FFileName;
    // The open document came from a file that could not be read: that file
    // is kept beside before the document is written in its place.
    bool FReadFailed = false;
    // GUIDs (upper case) of the objects saved into the open document since
    // its last write.
    QSet<QString> FPendingObjects;
    // The message of the last write that failed; empty after a good one.
    QString FWriteFailure;
};

// What the XML file storage reads and writes, for tests and logs: called
// with the file name after each read of the file and each write.
struct TqvXMLStorageHooks
{
    std::function<void(const QString&)> FileRead;
    std::function<void(const QString&)> FileWritten;
};
TqvXMLStorageHooks& XMLStorageHooks();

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

// Registers TqvXMLStorage in the class registry (once).
void RegisterXMLStorageClass();
