#pragma once
// Change groups: every edit of the tree is recorded in a named group with an
// XML snapshot of each object as it was, so that the group can be written to
// the storages (PostChanges) or undone (CancelChanges). The groups form one
// history, oldest first; there is no redo.
#include "model/qvTreeObjects.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <cstdint>
#include <functional>

class QAction;
class TqvStorage;
class TqvTagList;
class TqvProperty;
class TqvLargeImageProperty;
class TqvLargeFileProperty;
class TChangeGroup;

enum TChangeType { ctAdded = 0, ctRemoved = 1, ctModified = 2, ctMoved = 3 };

// A property deleted while its object's group was open: its path and the
// storage tags it had, so that the storage can drop it from the record.
class TDeletedProperty
{
public:
    TDeletedProperty();
    ~TDeletedProperty();
    TDeletedProperty(const TDeletedProperty&) = delete;
    TDeletedProperty& operator=(const TDeletedProperty&) = delete;
    TqvTagList* StorageTags() const { return FStorageTags; }
    void SetStorageTags(TqvTagList* AValue);
    QString PropertyPath;

private:
    TqvTagList* FStorageTags;
};

class TDeletedProperties
{
public:
    TDeletedProperties() = default;
    ~TDeletedProperties() { Clear(); }
    TDeletedProperties(const TDeletedProperties&) = delete;
    TDeletedProperties& operator=(const TDeletedProperties&) = delete;
    void Add(TqvProperty* AProperty);
    void Clear();
    void PostToStorage(TqvStorage* AStorage);
    int Count() const { return int(FList.size()); }
    TDeletedProperty* Item(int AIndex) const { return FList.at(AIndex); }

private:
    QList<TDeletedProperty*> FList;
};

// One recorded change of one object.
class TChangeItem
{
public:
    TChangeItem();
    ~TChangeItem();
    TChangeItem(const TChangeItem&) = delete;
    TChangeItem& operator=(const TChangeItem&) = delete;

    TqvTagList* OriginalStorageTags() const { return FOriginalStorageTags; }
    TqvTagList* PostedStorageTags() const { return FPostedStorageTags; }
    void SetOriginalStorageTags(TqvTagList* AValue);
    void SetPostedStorageTags(TqvTagList* AValue);
    TChangeGroup* ChangeGroup() const { return FChangeGroup; }

    // Writes the change to its storages. Posted stays false when a save
    // failed (the object is then on CouldntSaveList), so the next posting
    // tries it again.
    void PostChanges();
    // Restores the tree from the snapshot.
    void CancelChanges();

    TChangeType ChangeType = ctAdded;
    QString OriginalPath;
    QString NewPath;
    QString OriginalGUIDPath;
    double OriginalOrderIndex = NOT_SET;
    QString NewGUIDPath;
    QString XMLData;
    // The elements of a modified object's properties that inherited from its
    // type when the snapshot was taken (the snapshot leaves them out): undo
    // makes them inherit again.
    QString InheritedProperties;
    bool Posted = false;
    TDeletedProperties* DeletedProperties;
    bool Undoable = true;

private:
    friend class TChangeGroup;
    TqvTagList* FOriginalStorageTags;
    TqvTagList* FPostedStorageTags;
    TChangeGroup* FChangeGroup = nullptr;
};

// A named group of changes; owns its items.
class TChangeGroup
{
public:
    TChangeGroup();
    ~TChangeGroup();
    TChangeGroup(const TChangeGroup&) = delete;
    TChangeGroup& operator=(const TChangeGroup&) = delete;

    void Add(TChangeItem* AItem);
    // The first item of that type whose GUID path ends with the object's GUID
    // (ignoring case); nil when none.
    TChangeItem* Find(TChangeType AChangeType, const TqvTreeObject* AObject) const;
    bool HasUndoable() const;
    // Writes the items not yet posted inside the posting brackets of their
    // storages. The group counts as posted once every item is.
    void PostChanges();
    void CancelChanges();
    // Takes the group out of the global list and frees it.
    void Delete();

    int Count() const { return int(FList.size()); }
    TChangeItem* Item(int AIndex) const { return FList.at(AIndex); }
    uint32_t ChangeGroupHandle() const { return FChangeGroupHandle; }
    // Open for recording: not posted and no posting tried yet. A group whose
    // posting failed part-way is closed; its unposted items are retried.
    bool Open() const { return !Posted && !FPostingTried; }
    void Reopen()
    {
        Posted = false;
        FPostingTried = false;
    }
    // A removed item has become a move (the recorder saw the object added).
    void ItemBecameMoved(TChangeItem* AItem);
    // Takes over the items and undo steps of a later group, which is left
    // empty: a modification of an object this group already holds as added
    // or modified adds nothing, since this group's snapshot is the older one.
    void TakeOver(TChangeGroup* ALater);

    bool Posted = false;
    QString Name;

private:
    QList<TChangeItem*> FList;
    // Type and upper-case GUID to the first such item, so the recorders find
    // an object's item without a walk over large groups.
    QHash<QPair<int, QString>, TChangeItem*> FIndex;
    uint32_t FChangeGroupHandle;
    bool FPostingTried = false;
};

class TChangeGroupList
{
public:
    TChangeGroupList() = default;
    ~TChangeGroupList() { Clear(); }
    TChangeGroupList(const TChangeGroupList&) = delete;
    TChangeGroupList& operator=(const TChangeGroupList&) = delete;

    TChangeGroup* Last() const { return FList.isEmpty() ? nullptr : FList.last(); }
    // The last group when it is open, else a new unnamed group.
    TChangeGroup* LastActive();
    TChangeGroup* New();
    void UndoButtonClick();
    int Count() const { return int(FList.size()); }
    TChangeGroup* Item(int AIndex) const { return FList.at(AIndex); }
    int IndexOf(const TChangeGroup* AGroup) const { return int(FList.indexOf(const_cast<TChangeGroup*>(AGroup))); }
    // Takes the group out and frees it.
    void Delete(TChangeGroup* AGroup);
    void Clear();

private:
    QList<TChangeGroup*> FList;
};

using TPostingChangesEvent = std::function<void(TChangeType AType, TqvTreeObject* AObject)>;

// ---- Unit state ---------------------------------------------------------------------------
TChangeGroupList* ChangeGroupList();
extern uint32_t ChangeGroupCount;
extern bool CancelingChanges;
extern int32_t NotUndoableCount;
extern TPostingChangesEvent OnPostingChange;

// ---- Operations -----------------------------------------------------------------------------
uint32_t NewChangeGroup(const QString& AName);
void PostChanges();
// Posts the unposted groups from the one with that handle on (event 15 for
// each posted), leaving earlier ones as they are.
void PostChangesFrom(uint32_t AGroupHandle);
void CancelChanges();
uint32_t CancelChangesTo(uint32_t AGroupHandle);
// Whether the newest group has this handle and still records (0 never has).
bool IsOpenChangeGroup(uint32_t AGroupHandle);
// Undoes the newest group when it has this handle and tells whether it did.
// A group that later groups followed stays: undoing it would undo theirs.
bool CancelChangeGroup(uint32_t AGroupHandle);
void LockChanges(bool ALock);
bool ChangeLocked();
void BeginNotUndoable();
void EndNotUndoable();
uint32_t NextChangeGroupHandle();

void NewAddedChange(TqvTreeObject* AObject);
void NewRemovedChange(TqvTreeObject* AObject);
void NewModifiedChange(TqvTreeObject* AObject);
bool ObjectModifiedInCurrentGroup(TqvTreeObject* AObject);
bool ObjectRemovedInCurrentGroup(TqvTreeObject* AObject);
void PropertyDeleted(TqvProperty* AProperty);

// The name of the last group, empty when none.
QString UndoGroupName();
// The name of the group an undo reverts: the last one holding an undoable
// change, else the last one; empty when there is none.
QString UndoTargetName();
// An undo menu entry: caption "Undo " + the name of the group it reverts,
// enabled when a group exists; triggering it undoes.
void SetupUndoButton(QAction* AAction);
// Writes the text to the action log when the setting "Log Post Changes" is on.
void SavePostChangesLog(const QString& AText);

// Installs the recorder into TreeHooks() (at start-up; tests after resetting
// the hooks).
void InstallChangeGroupHooks();
// Frees every group and resets the counters and locks (tests).
void ResetChangeGroups();

// How an added copy takes the large payloads of its source's same-named
// properties; installed by the large image and large file units.
struct TqvCopyPayloadHooks
{
    // The source's image (its result already read, so it is loaded) into
    // the copy's property; both then clear their buffers.
    std::function<void(TqvLargeImageProperty* ACopy, TqvLargeImageProperty* ASource)> TakeImage;
    // The copy's property reads its file from the source's location.
    std::function<void(TqvLargeFileProperty* ACopy, const QString& AFileName)> SetFileFromFile;
};
TqvCopyPayloadHooks& CopyPayloadHooks();
