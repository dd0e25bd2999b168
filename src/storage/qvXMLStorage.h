#pragma once
// The XML file storage: the storage object and its whole subtree in one XML
// file (the property "FileName"), laid out as every one-document storage
// lays it out, large images kept inside their "Property" element. The
// document is read at the outermost BeginXMLNeeded and written (through a
// temporary file and a rename) at the outermost EndXMLNeeded that follows a
// change; a posting run keeps it open from start to end.
#include "storage/qvXMLDocumentStorage.h"

#include <QSet>
#include <QStringList>
#include <functional>

class TqvXMLStorage : public TqvXMLDocumentStorage
{
    QV_CLASS(TqvXMLStorage)
public:
    void OnNew() override;
    void DoUpdateRapidFireVariables(TqvProperty* AProperty) override;

    void DoLoadLargeImage(TqvLargeImageProperty* AProperty) override;
    void DoSaveLargeImage(TqvLargeImageProperty* AProperty) override;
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
    using TqvXMLDocumentStorage::LocateNode;

    const QString& FileName() const { return FFileName; }
    int XMLNeededCount() const { return FXMLNeededCount; }

protected:
    // A write that fails at the end of a saved object's operation raises
    // EqvStorageReported; at the end of any other it waits for the next
    // closing run.
    void WithXML(const std::function<void()>& AWork, TqvXMLWork AKind) override;
    void ObjectWritten(TqvTreeObject* AObject) override;

private:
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

// Registers TqvXMLStorage in the class registry (once).
void RegisterXMLStorageClass();
