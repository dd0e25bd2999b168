#pragma once
// The job folder storage: the storage object and its whole subtree in one
// "Data.xml" inside the folder named by its property "Folder", laid out as
// every one-document storage lays it out. Every operation reads the file
// and, when it changed something, writes it; read and write failures go to
// the caller (a load that cannot read the file leaves the object not
// loaded).
#include "storage/qvXMLDocumentStorage.h"

class TqvJobFolderStorage : public TqvXMLDocumentStorage
{
    QV_CLASS(TqvJobFolderStorage)
public:
    void DoUpdateRapidFireVariables(TqvProperty* AProperty) override;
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
    using TqvXMLDocumentStorage::LocateNode;

    const QString& Folder() const { return FFolder; }
    QString DataFileName() const;

protected:
    // A write that fails at the end of a read is logged and kept for the
    // next one; at the end of any change it raises.
    void WithXML(const std::function<void()>& AWork, TqvXMLWork AKind) override;

private:
    QString FFolder;
};

// Registers TqvJobFolderStorage in the class registry (once).
void RegisterJobFolderStorageClass();
