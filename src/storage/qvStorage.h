#pragma once
// The storage base: a tree object that loads and saves the objects at and
// below it. Tree objects call the non-virtual operations; each storage kind
// implements the Do... back-end operations (an operation a kind does not
// provide does nothing and answers empty).
#include "base/qvExceptions.h"
#include "model/qvObjectGuard.h"
#include "model/qvTreeObjects.h"

#include <QSet>
#include <QStringList>
#include <functional>

class QIODevice;
class TqvLargeImageProperty;
class TqvLargeFileProperty;
struct zip;

// A failure that the back-end has already shown to the user: SaveObject
// keeps the object modified and in CouldntSaveList without a second box.
class EqvStorageReported : public EqvException
{
public:
    using EqvException::EqvException;
};

// How a record that cannot be written ends. wfAsk: the storage asks the
// user (retry or give up; a record given up is listed for later). wfRaise:
// nobody is asked, the object is listed and EqvWriteFailed ends the save and
// the posting it belongs to, so the command or call that made the change
// ends with the error. wfQuiet: nobody is asked, the object is listed and
// the failure noted, for a caller that reports it itself (an undo after a
// failed write, which puts back what the disk holds).
enum TqvWriteFailureMode { wfAsk, wfRaise, wfQuiet };

// A record that could not be written, in wfRaise; the message names the
// file and the system's reason.
class EqvWriteFailed : public EqvException
{
public:
    using EqvException::EqvException;
};

// Sets the write-failure mode for its life (the innermost scope holds) and
// keeps the first failure written meanwhile.
class TqvWriteFailureScope
{
public:
    explicit TqvWriteFailureScope(TqvWriteFailureMode AMode);
    ~TqvWriteFailureScope();
    TqvWriteFailureScope(const TqvWriteFailureScope&) = delete;
    TqvWriteFailureScope& operator=(const TqvWriteFailureScope&) = delete;
    // The message of the first record that could not be written; empty
    // when every write succeeded.
    const QString& FirstFailure() const { return FFirstFailure; }

private:
    friend TqvWriteFailureMode WriteFailureMode();
    friend void NoteWriteFailure(const QString& AMessage);
    TqvWriteFailureMode FMode;
    TqvWriteFailureScope* FOuter;
    QString FFirstFailure;
};

// The mode of the innermost scope; wfAsk outside every scope.
TqvWriteFailureMode WriteFailureMode();
// Tells the open scopes of a record that could not be written.
void NoteWriteFailure(const QString& AMessage);

class TqvStorage : public TqvTreeObject
{
    QV_CLASS(TqvStorage)
public:
    void DoUpdateRapidFireVariables(TqvProperty* AProperty) override;

    // ---- Back-end operations, in their fixed order -------------------------
    virtual int DoObjectChildCount(TqvTreeObject* AObject) { return 0; }
    virtual void DoLoadObject(TqvTreeObject* AObject) {}
    virtual void DoDeleteObject(TqvTreeObject* AObject) {}
    virtual void DoSaveObject(TqvTreeObject* AObject) {}
    virtual void DoLoadObjectChildrenList(TqvTreeObject* AObject) {}
    virtual void DoDeleteObjectChildrenList(TqvTreeObject* AObject) {}
    virtual void DoSaveObjectChildrenList(TqvTreeObject* AObject) {}
    virtual void DoLoadObjectChildren(TqvTreeObject* AObject) {}
    virtual void DoDeleteObjectChildren(TqvTreeObject* AObject) {}
    virtual void DoSaveObjectChildren(TqvTreeObject* AObject) {}
    virtual void DoLoadObjectTree(TqvTreeObject* AObject) {}
    virtual void DoDeleteObjectTree(TqvTreeObject* AObject) {}
    virtual void DoSaveObjectTree(TqvTreeObject* AObject) {}
    virtual void DoLoadLargeImage(TqvLargeImageProperty* AProperty) {}
    virtual void DoSaveLargeImage(TqvLargeImageProperty* AProperty) {}
    virtual QString DoGetLargeImageLocation(TqvLargeImageProperty* AProperty) { return QString(); }
    virtual void DoSaveLargeFile(TqvLargeFileProperty* AProperty, QIODevice* AStream) {}
    virtual QString DoGetFilePropertyLocation(TqvLargeFileProperty* AProperty) { return QString(); }
    virtual void DoLargeFileOptionChanged(TqvLargeFileProperty* AProperty) {}
    virtual void DoZipExtraFiles(TqvTreeObject* AObject, zip* AArchive) {}
    virtual void DoUnZipExtraFiles(TqvTreeObject* AObject, zip* AArchive) {}
    virtual void DoPartialSaveObject(TqvTreeObject* AObject) {}
    // The object that stood at the GUID path has left the tree; the tags are
    // the ones it had.
    virtual void DoDeleteObject(const QString& AGUIDPath, TqvTagList* AStorageTags) {}
    virtual void DoDeleteProperty(const QString& APropertyPath, TqvTagList* AStorageTags) {}
    virtual void DoObjectMoved(const QString& AOriginalGUIDPath, const QString& ANewGUIDPath,
                               TqvTagList* AStorageTags) {}
    // Whether DoObjectMoved carries a posted move (the record goes with its
    // children to the new parent). A kind that answers false gets the move
    // as a removal at the old place and a save of the object's tree at the
    // new one.
    virtual bool ProvidesObjectMoved() const { return false; }
    // Whether the kind keeps the file of a large file property itself.
    virtual bool DoKeepsLargeFiles() const { return false; }
    virtual void DoBeginPostingChanges() {}
    virtual void DoEndPostingChanges() {}
    virtual QString BaseFolder() { return QString(); }
    virtual bool UserSelectable() { return false; }
    virtual void OnNewWizardFinish(bool& AStop) {}
    // Undo of a posted removal: the object that stood at the GUID path (with
    // those tags) is back in the tree as AObject; brings back what
    // DoDeleteObject kept of it for the session (its folder with the payload
    // files). True when something came back; a kind that keeps nothing
    // answers false.
    virtual bool DoRestoreObject(TqvTreeObject* AObject, const QString& AGUIDPath, TqvTagList* AStorageTags)
    {
        return false;
    }
    // An object whose stored form (its records and payload files, with
    // those of everything below it) changes out of sight until it is
    // committed, and then appears in one step: a run that ends before that
    // leaves, after the next start, nothing of a new object and a stored one
    // as it was. A kind without such a place stores the object as usual.
    // Begin and Commit raise when the stored form cannot be set up or put in
    // place; Abort drops what was staged (a stored object is as it was).
    virtual void DoBeginStagedObject(TqvTreeObject* AObject) {}
    virtual void DoCommitStagedObject(TqvTreeObject* AObject) {}
    virtual void DoAbortStagedObject(TqvTreeObject* AObject) {}

    // ---- Operations of the tree, the posting and the large properties ------
    int ObjectChildCount(TqvTreeObject* AObject);
    // Reads the object's own data once. A failed read leaves the object not
    // loaded (so a half-read object is never saved over its record) and is
    // reported; the next access tries again.
    void LoadObject(TqvTreeObject* AObject);
    // Writes the object's record. An object not loaded is loaded first; when
    // that or the write fails, the object stays modified and joins
    // CouldntSaveList.
    void SaveObject(TqvTreeObject* AObject);
    void LoadObjectChildrenList(TqvTreeObject* AObject);
    void LoadObjectChildren(TqvTreeObject* AObject);
    void LoadObjectTree(TqvTreeObject* AObject);
    void SaveObjectTree(TqvTreeObject* AObject) { DoSaveObjectTree(AObject); }
    void PartialSaveObject(TqvTreeObject* AObject) { DoPartialSaveObject(AObject); }
    void DeleteObject(const QString& AGUIDPath, TqvTagList* AStorageTags) { DoDeleteObject(AGUIDPath, AStorageTags); }
    void DeleteProperty(const QString& APropertyPath, TqvTagList* AStorageTags)
    {
        DoDeleteProperty(APropertyPath, AStorageTags);
    }
    void ObjectMoved(const QString& AOriginalGUIDPath, const QString& ANewGUIDPath, TqvTagList* AStorageTags)
    {
        DoObjectMoved(AOriginalGUIDPath, ANewGUIDPath, AStorageTags);
    }
    bool RestoreObject(TqvTreeObject* AObject, const QString& AGUIDPath, TqvTagList* AStorageTags)
    {
        return AObject && DoRestoreObject(AObject, AGUIDPath, AStorageTags);
    }
    void BeginPostingChanges();
    void EndPostingChnages();
    int PostingChanges() const { return FPostingChanges; }
    void ZipExtraFiles(TqvTreeObject* AObject, zip* AArchive) { DoZipExtraFiles(AObject, AArchive); }
    void UnZipExtraFiles(TqvTreeObject* AObject, zip* AArchive) { DoUnZipExtraFiles(AObject, AArchive); }
    void LoadLargeImage(TqvLargeImageProperty* AProperty);
    void SaveLargeImage(TqvLargeImageProperty* AProperty);
    void SaveLargeFile(TqvLargeFileProperty* AProperty, QIODevice* AStream);
    QString GetFilePropertyLocation(TqvLargeFileProperty* AProperty);
    QString GetLargeImageLocation(TqvLargeImageProperty* AProperty);
    void LargeFileOptionChanged(TqvLargeFileProperty* AProperty);
    // Whether a file handed to SaveLargeFile for the property is kept: an
    // outside file location is set, or the kind keeps large files.
    bool CanKeepLargeFile(TqvLargeFileProperty* AProperty);

    // Outside locations (the storage properties STOREIMAGELOCATION and
    // STOREFILELOCATION): the folder for the large images or files of
    // AObject, empty when the location is not set. Each object name becomes
    // one encoded folder name, so no name leads out of the location.
    QString RelativeFolder(const TqvTreeObject* AObject) const;
    QString ImageFolder(const TqvTreeObject* AObject);
    QString FileFolder(const TqvTreeObject* AObject);

    // The nearest storage of an object: itself when it is one (IncludeSelf),
    // else its nearest ancestor that is one.
    static TqvStorage* NearestStorage(const TqvTreeObject* AObject, bool IncludeSelf);

    // Runs ALoad on a child read from a record, between its BeginLoading and
    // EndLoading. When ALoad throws, a child made for this load (ACreated)
    // that is not yet in AItems is freed. False when the child was freed
    // while it loaded.
    template <class F>
    static bool LoadChildRecord(TqvTreeObject* AChild, const TqvTreeObjectList* AItems, bool ACreated, F&& ALoad)
    {
        TqvTreeObject* guard = AChild;
        TqvMonitorGuard<TqvTreeObject> monitor(guard);
        AChild->BeginLoading();
        try {
            ALoad();
        } catch (...) {
            if (guard) {
                guard->EndLoading();
                if (ACreated && guard->ParentList() != AItems)
                    delete guard;
            }
            throw;
        }
        if (!guard)
            return false;
        AChild->EndLoading();
        return true;
    }

protected:
    // Loads the tree of each child of AObject, over a monitored snapshot of
    // its child list: a child that leaves the tree meanwhile is passed over.
    void LoadChildTrees(TqvTreeObject* AObject);
    // Saves AObject, then the tree of each of its children.
    void SaveObjectAndChildTrees(TqvTreeObject* AObject);
    // For OnNew of a storage kind: the "Type" text, unless the storage has
    // a type of its own that is not empty.
    void SetTypeUnlessSet(const QString& AType);
    // For OnNew of a storage kind: the input property that says where it
    // stores, kept as a storage definition.
    void AddDefinitionInput(const QString& AName, TqvClass AKind);

    bool FLoadingObjectChildren = false;
    // The objects whose tree load is under way (a set: a large tree has many).
    QSet<TqvTreeObject*>* FTreeLoadingList = nullptr;
    int32_t FPostingChanges = 0;
};

// Stages an object in its nearest storage (see DoBeginStagedObject) for the
// life of the scope; Commit puts it in place, and so does the end of the
// scope for an object still in the tree (a removed one leaves nothing);
// Abort drops what was staged.
class TqvStagedObject
{
public:
    explicit TqvStagedObject(TqvTreeObject* AObject);
    ~TqvStagedObject();
    TqvStagedObject(const TqvStagedObject&) = delete;
    TqvStagedObject& operator=(const TqvStagedObject&) = delete;
    void Commit();
    void Abort();

private:
    TqvGuardedRef<TqvTreeObject> FObject;
    TqvGuardedRef<TqvStorage> FStorage;
};

// The properties a light load reads and a partial record holds, in order.
const QStringList& PartialLoadPropertyNames();
bool IsPartialLoadPropertyName(const QString& AName);

// Load progress: called with each object before it is read (nil by default).
extern std::function<void(TqvTreeObject*)> FOnLoadObject;

// GUIDs of objects whose record could not be written (retried by
// TryCouldntSaveList; a later successful save takes an object off).
QStringList& CouldntSaveList();
// Why the object with that GUID is on CouldntSaveList (the last failure's
// message); empty when it is not there.
QString CouldntSaveReason(const QString& AGUID);
void TryCouldntSaveList();

// What the large image and large file units supply for the outside
// locations; with a member empty the location is not used for that step.
struct TqvLargePropertyHooks
{
    // Loads the image named after the property's GUID from the folder.
    std::function<bool(TqvLargeImageProperty*, const QString&)> LoadImageFromFolder;
    std::function<bool(TqvLargeImageProperty*, const QString&)> SaveImageToFolder;
    // Extension registered for the property's graphic class, without dot.
    std::function<QString(TqvLargeImageProperty*)> GraphicExtension;
    // The large file's extension, without dot.
    std::function<QString(TqvLargeFileProperty*)> FileType;
    // Whether the large file is named after the property (else its GUID).
    std::function<bool(TqvLargeFileProperty*)> UseNameForFileName;
};
TqvLargePropertyHooks& LargePropertyHooks();

// The child of the list that a stored record stands for: the one with the
// record's GUID; when the record carries no GUID, the one with its name
// (trimmed, ignoring case). Nil when none; a list not loaded is not loaded.
// Two records of one name with their own GUIDs thus never meet in one
// object, and a renamed object still finds its record by its GUID.
TqvTreeObject* ChildForRecord(TqvTreeObjectList* AItems, const QString& AGUID, const QString& AName);

// The list's property of that name (spaces and letter case aside) without
// loading the list's owner on a miss; nil when none or without a list.
TqvProperty* PropertyNoLoad(TqvPropertyList* AList, const QString& AName);
