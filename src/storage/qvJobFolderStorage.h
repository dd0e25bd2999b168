#pragma once
// The job folder storage: the storage object and its whole subtree in one
// "Data.xml" inside the folder named by its property "Folder", nested as
// the XML file storage nests it. Every operation reads the file and, when
// it changed something, writes it; read and write failures go to the
// caller. Elements are found by their objects' GUIDs first (an element
// without "GUID" by its name), so a renamed object keeps its element.
#include "storage/qvStorage.h"

#include <pugixml.hpp>

#include <memory>

class TqvJobFolderStorage : public TqvStorage
{
    QV_CLASS(TqvJobFolderStorage)
public:
    void DoUpdateRapidFireVariables(TqvProperty* AProperty) override;

    int DoObjectChildCount(TqvTreeObject* AObject) override;
    // Raises when Data.xml cannot be read: the object stays not loaded.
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
    bool UserSelectable() override { return false; }

    // The outermost begin reads Folder/Data.xml (a failure raises, naming
    // the file, and leaves no document open); the outermost end writes it
    // when something changed, unless the storage's "TempFolderDecl" is true.
    // A write that fails raises and keeps the document and its changes for
    // the next closing call.
    void BeginXMLNeeded();
    void EndXMLNeeded();
    // The element at the name path relative to the storage (empty or "\" the
    // root element); nil when none.
    pugi::xml_node LocateNode(const QString& APath);
    // The object's element (by GUIDs, else names, from the storage down).
    pugi::xml_node LocateNode(TqvTreeObject* AObject);

    const QString& Folder() const { return FFolder; }
    QString DataFileName() const;
    bool XMLNeedsSaved = false;

private:
    // Runs AWork between BeginXMLNeeded and EndXMLNeeded; without ARaise a
    // write that fails at that end is logged and kept for the next one.
    template <class F> void WithXML(F AWork, bool ARaise = true);
    pugi::xml_node ElementForWriting(TqvTreeObject* AObject);

    QString FFolder;
    std::unique_ptr<pugi::xml_document> FXML;
    int32_t FXMLNeededCount = 0;
};

// Registers TqvJobFolderStorage in the class registry (once).
void RegisterJobFolderStorageClass();
