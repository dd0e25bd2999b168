#pragma once
// The folder storage: one folder per object. The storage's folder holds its
// own "Data.xml" and one subfolder per child; each object folder holds the
// object's record ("Data.xml", found in any letter case), its large images
// and files, and one subfolder per child. An object's folder name lives in
// its "FolderName" storage tag.
#include "storage/qvFolderListing.h"
#include "storage/qvStorage.h"

#include <pugixml.hpp>

#include <QHash>
#include <QSet>
#include <QString>

#include <memory>
#include <unordered_map>

class TqvFolderStorage : public TqvStorage
{
    QV_CLASS(TqvFolderStorage)
public:
    void OnNew() override;
    void DoUpdateRapidFireVariables(TqvProperty* AProperty) override;

    int DoObjectChildCount(TqvTreeObject* AObject) override;
    // Raises when the record exists but cannot be read, so the object stays
    // not loaded and is never written over its record.
    void DoLoadObject(TqvTreeObject* AObject) override;
    using TqvStorage::DoDeleteObject;
    void DoDeleteObject(TqvTreeObject* AObject) override;
    void DoSaveObject(TqvTreeObject* AObject) override;
    void DoLoadObjectChildrenList(TqvTreeObject* AObject) override;
    void DoLoadObjectChildren(TqvTreeObject* AObject) override;
    void DoLoadObjectTree(TqvTreeObject* AObject) override;
    void DoDeleteObjectTree(TqvTreeObject* AObject) override;
    void DoSaveObjectTree(TqvTreeObject* AObject) override;
    void DoLoadLargeImage(TqvLargeImageProperty* AProperty) override;
    void DoSaveLargeImage(TqvLargeImageProperty* AProperty) override;
    QString DoGetLargeImageLocation(TqvLargeImageProperty* AProperty) override;
    void DoSaveLargeFile(TqvLargeFileProperty* AProperty, QIODevice* AStream) override;
    QString DoGetFilePropertyLocation(TqvLargeFileProperty* AProperty) override;
    void DoLargeFileOptionChanged(TqvLargeFileProperty* AProperty) override;
    void DoZipExtraFiles(TqvTreeObject* AObject, zip* AArchive) override;
    void DoUnZipExtraFiles(TqvTreeObject* AObject, zip* AArchive) override;
    void DoPartialSaveObject(TqvTreeObject* AObject) override;
    // Moves the removed object's folder into the session trash (deletes it
    // when that fails), so that an undo can bring it back with its files.
    void DoDeleteObject(const QString& AGUIDPath, TqvTagList* AStorageTags) override;
    bool DoRestoreObject(TqvTreeObject* AObject, const QString& AGUIDPath, TqvTagList* AStorageTags) override;
    // A staged object's folder is made under a working name (".new:...",
    // which the next start removes) and renamed to its own at the commit; a
    // stored object's folder is first copied there, and the commit swaps
    // the two folders in one step.
    void DoBeginStagedObject(TqvTreeObject* AObject) override;
    void DoCommitStagedObject(TqvTreeObject* AObject) override;
    void DoAbortStagedObject(TqvTreeObject* AObject) override;
    void DoObjectMoved(const QString& AOriginalGUIDPath, const QString& ANewGUIDPath,
                       TqvTagList* AStorageTags) override;
    QString BaseFolder() override { return FFolder; }
    bool UserSelectable() override { return true; }
    bool ProvidesObjectMoved() const override { return true; }
    bool DoKeepsLargeFiles() const override { return true; }
    void OnNewWizardFinish(bool& AStop) override;

    // The object's folder. The storage itself gives its folder (existing or
    // not); any other object needs a "FolderName" tag on itself and on each
    // ancestor below the storage, and an existing folder, unless Force
    // creates what is missing.
    bool GetFolderPathToObject(TqvTreeObject* AObject, QString& APath, bool Force);
    // Creates the folders down to the object, naming those that have no
    // folder name yet.
    bool ForceFolderPathToObject(TqvTreeObject* AObject, QString& APath);

    // The storage's folder ("/"-separated, no trailing "/"); empty until the
    // property "Folder" has a result.
    const QString& Folder() const { return FFolder; }

protected:
    QString FFolder;

private:
    // A child's folder as its parent's load found and listed it.
    struct ListedFolder
    {
        TqvTreeObject* Parent;
        QString Name;
        QString Path;
        TqvFolderListing Listing;
    };
    // Within one tree load, the folders of the children just read, by
    // child: each child's own children load takes its folder and listing
    // from here (once) instead of finding and listing the folder again.
    // Anything this storage changes on disk drops them all.
    std::unordered_map<TqvTreeObject*, ListedFolder> FListedFolders;
    int FTreeLoadDepth = 0;
    void DropListedFolders() { FListedFolders.clear(); }
    // The objects staged and not yet committed, with the folder name of a
    // stored object (empty for a new one).
    struct TStaged
    {
        TqvGuardedRef<TqvTreeObject> Object;
        QString Replaces;
    };
    QList<TStaged> FStaged;
    // Below a staged object, the folders and records of new objects are made
    // by a writer thread in the order they are saved, while the tree goes on
    // saving: nothing of a staged tree is found until its commit, which
    // waits for the writer, syncs the disk once and puts the tree in place.
    class TStagedWriter;
    std::shared_ptr<TStagedWriter> FWriter;
    // The folders the writer makes or has made since it last finished, and
    // the names taken in each: nothing else writes there meanwhile, so a
    // child's folder is named without asking the disk.
    QHash<QString, QSet<QString>> FFreshFolders;
    // Waits until the writer has made everything handed to it: a step that
    // reads the folders or rewrites a record starts with it.
    void WaitForStagedWrites();
    // The same, for a step that may add names to the folders: the names the
    // writer made are the disk's again.
    void FinishStagedWrites();
    // The first failure of the writer, raised (once finished) as it was.
    void RaiseStagedWriteFailure();
    // Frees the writer (and its thread) once nothing is staged.
    void DropWriterWhenUnstaged();
    TStaged* FindStaged(const TqvTreeObject* AObject);
    bool IsStaged(const TqvTreeObject* AObject);
    // Whether AObject lies below an object staged in this storage.
    bool InsideStaged(const TqvTreeObject* AObject);
    // EnsureObjectFolder for an object below a staged one: its folder made
    // in place in AParentFolder, with the record (ARecord, else its own).
    QString MakeFolderInStaged(TqvTreeObject* AObject, const QString& AParentFolder,
                               const pugi::xml_document* ARecord, bool* AWritten);

    void LoadChildren(TqvTreeObject* AObject, bool AFull);
    // Renames the object's folder after its present name (the save's first
    // steps); AFolderName is the name computed for it.
    void RenameObjectFolder(TqvTreeObject* AObject, const QString& AFolderName);
    // Writes a record, keeping an unreadable record (or a link, pipe or
    // device in its place) beside it first.
    void WriteRecord(TqvTreeObject* AObject, const pugi::xml_document& ADocument, const QString& AFolder);
    // The record this storage writes for the object in its folder.
    void BuildRecord(TqvTreeObject* AObject, pugi::xml_document& ADocument);
    // Writes AObject's record (ARecord, or one built now) as the new file
    // AFile; the log names it at AShownFile, where it will be found.
    void WriteNewRecord(TqvTreeObject* AObject, const pugi::xml_document* ARecord, const QString& AShownFile,
                        const QString& AFile);
    // The object's folder as it is or would be made (for messages).
    QString IntendedFolder(TqvTreeObject* AObject);
    // The object's folder, made when missing (with its missing ancestors)
    // complete with its record: ARecord, else the object's own. AWritten
    // tells whether ARecord went into a new folder. Raises when the folder
    // cannot be made.
    QString EnsureObjectFolder(TqvTreeObject* AObject, const pugi::xml_document* ARecord, bool* AWritten);
    QString LargeFileName(TqvLargeFileProperty* AProperty, bool AUseName) const;
};

// ---- Unit routines ---------------------------------------------------------------------------

// The folder name made from an object's "Name" formula: trimmed, cut to 20
// characters, one final "." removed (unless AKeepFinalDot), characters a file
// name cannot hold written as "%XX".
QString FolderNameForName(const QString& AName, bool AKeepFinalDot = false);
QString FolderNameForObject(TqvTreeObject* AObject, bool AKeepFinalDot = false);
// AFolderName, else AFolderName followed by 1, 2, 3 ...: the first candidate
// naming nothing inside ABaseFolder, or the first equal to CurrentName.
QString MakeUniqueFolderName(const QString& ABaseFolder, const QString& AFolderName, const QString& CurrentName);

// A storage folder as it is stored: relative to the data folder (the root's
// folder) when it lies inside it, so that a data folder copied or moved
// elsewhere uses its own files; any other folder as it stands.
QString StoredStorageFolder(const QString& AFolder);
// A folder setting as a path: "\" is a separator, no trailing separator.
QString NormalizedStorageFolder(const QString& AFolder);
// A stored storage folder as a path: a relative one is inside the data
// folder; an absolute one (as older data keep) stands.
QString ResolvedStorageFolder(const QString& AFolder);

// The object record of a folder: "Data.xml" in any letter case; the path of
// "Data.xml" when there is none.
QString DataFileInFolder(const QString& AFolder);

// A record document that is not well-formed XML.
class EXMLParseError : public EqvException
{
public:
    using EqvException::EqvException;
};
// Writes a document whole (temporary file and rename): a failed write never
// leaves a truncated file in place of the old one. Raises EqvException.
void SaveXML(const pugi::xml_document& ADocument, const QString& AFileName);
// Reads a document, denying others write access while reading. Raises
// EXMLParseError for a malformed file, ENotRegularFile for a link, pipe or
// device (never opened), EqvException when it cannot be read.
void LoadXML(pugi::xml_document& ADocument, const QString& AFileName);
// Keeps a regular file that is not well-formed XML under a new name beside
// it ("Data.xml" becomes "Data.unreadable.xml") and tells the user, before a
// new document is written in its place; nothing happens to a readable file
// or to none. Raises when it cannot be kept, so it is never overwritten.
void KeepUnreadableXMLFile(const QString& AFileName);
// Logs the text with the time when the setting "Log File Saving" is true.
void SaveFileSaveLog(const QString& AText);

// A Data.xml that cannot be written is tried again this many times, waiting
// this long between attempts, before the user is asked.
extern int FolderStorageSaveRetries;
extern int FolderStorageSaveRetryDelayMs;

// The session trash of a storage folder: removed objects' folders wait here,
// one per object GUID, until the program ends. Its name holds ":", which an
// object folder name always writes as "%3A", so it never names an object
// folder; the children loads skip it.
extern const QString cSessionTrashFolderName;
QString SessionTrashFolder(const QString& AStorageFolder);
// Deletes the folders moved into a trash in this session (those brought
// back by an undo are gone from it already) and the trash folders left
// empty.
void EmptySessionTrash();

// Registers TqvFolderStorage in the class registry and makes TqvStorage the
// storage class of the tree helpers (once; repeating it does nothing).
void RegisterFolderStorageClass();
