/*
 * Wraps the back-end operations of a storage in the bookkeeping they share: loading and saving
 * marks, failure reports, nesting counts and protection against objects freed on the way. A public
 * operation checks its argument and state, opens the matching marks, calls its Do... counterpart
 * and closes the marks again, also when that raises. Failed saves are kept by GUID in program-wide
 * lists until a save succeeds, and the innermost write-failure scope decides whether a failure is
 * shown, raised or only noted. Large images and files go to an outside folder when one is set,
 * else to the back-end. Staged objects are begun, committed or aborted through their nearest
 * storage.
 */
#include "storage/qvStorage.h"

#include "base/qvActionLog.h"
#include "base/qvExceptionText.h"
#include "model/qvProperties.h"
#include "model/qvPropertyKinds.h"
#include "model/qvServices.h"
#include "base/qvStrings.h"
#include "base/qvWholeFile.h"
#include "base/qvWindows.h"

#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QHash>
#include <QSet>

namespace {
constexpr int crLoading = 24;

// GUIDs of objects whose failed load has been reported: a failure that
// repeats on every later access is reported once.
QSet<QString>& reportedLoadFailures()
{
    static QSet<QString> set;
    return set;
}

void ReportLoadFailure(TqvTreeObject* AObject, const QString& AMessage)
{
    // The GUID is put in upper case so that its spelling does not matter. It is entered before the
    // dialog opens, so a load tried again while the dialog is up stays silent.
    const QString key = AObject->GetGUID().toUpper();
    if (reportedLoadFailures().contains(key))
        return;
    reportedLoadFailures().insert(key);
    const QString path = AObject->FullPath();
    AddToActionLog(QStringLiteral("***Error loading: ") + path + QStringLiteral("\r\n") + AMessage);
    DialogService()->MessageDlg(QStringLiteral("Error loading: ") + path + QStringLiteral("\r\n\r\n") + AMessage,
                                mtError, mbOK);
}

QHash<QString, QString>& couldntSaveReasons()
{
    static QHash<QString, QString> reasons;
    return reasons;
}

// GUIDs of objects whose failed save has been shown: a failure that repeats
// at every posting is shown once, until the object is saved.
QSet<QString>& reportedSaveFailures()
{
    static QSet<QString> set;
    return set;
}

// Lists the GUID once, however often the save fails, while the reason is replaced by the latest
// one. An object without a GUID is not listed, since TryCouldntSaveList could not find it again.
void MarkNotSaved(TqvTreeObject* AObject, const QString& AReason)
{
    const QString guid = AObject->GetGUID();
    if (guid.isEmpty())
        return;
    if (!CouldntSaveList().contains(guid, Qt::CaseInsensitive))
        CouldntSaveList().append(guid);
    couldntSaveReasons().insert(guid.toUpper(), AReason);
}

void MarkSaved(TqvTreeObject* AObject)
{
    const QString guid = AObject->GetGUID();
    QStringList& list = CouldntSaveList();
    // Runs from the end, so a removal does not shift the entries still to be visited.
    for (qsizetype i = list.size() - 1; i >= 0; --i)
        if (list[i].compare(guid, Qt::CaseInsensitive) == 0)
            list.removeAt(i);
    couldntSaveReasons().remove(guid.toUpper());
    // With the entry gone, a new failure after this save is shown to the user again.
    reportedSaveFailures().remove(guid.toUpper());
}
}

// ---- Globals ---------------------------------------------------------------------------------

const QStringList& PartialLoadPropertyNames()
{
    static const QStringList names{QStringLiteral("GUID"),       QStringLiteral("Name"),  QStringLiteral("Type"),
                                   QStringLiteral("OrderIndex"), QStringLiteral("Icon"),  QStringLiteral("Color"),
                                   QStringLiteral("Qty"),        QStringLiteral("TemplatesWindow_Expanded")};
    return names;
}

bool IsPartialLoadPropertyName(const QString& AName)
{
    return PartialLoadPropertyNames().contains(AName, Qt::CaseInsensitive);
}

std::function<void(TqvTreeObject*)> FOnLoadObject;

namespace {
TqvWriteFailureScope*& innermostWriteScope()
{
    static TqvWriteFailureScope* scope = nullptr;
    return scope;
}
}

// The scopes form a chain through FOuter, with the newest at its head. They must end in the
// reverse order of their making, as the destructor simply puts its own outer scope back at the
// head.
TqvWriteFailureScope::TqvWriteFailureScope(TqvWriteFailureMode AMode) : FMode(AMode), FOuter(innermostWriteScope())
{
    innermostWriteScope() = this;
}

TqvWriteFailureScope::~TqvWriteFailureScope() { innermostWriteScope() = FOuter; }

TqvWriteFailureMode WriteFailureMode()
{
    const TqvWriteFailureScope* scope = innermostWriteScope();
    return scope ? scope->FMode : wfAsk;
}

void NoteWriteFailure(const QString& AMessage)
{
    // Every open scope hears of the failure but keeps only its first. If an outer scope already
    // holds "A" when an inner one opens, a later failure "B" is kept by the inner scope while the
    // outer one still answers "A".
    for (TqvWriteFailureScope* s = innermostWriteScope(); s; s = s->FOuter)
        if (s->FFirstFailure.isEmpty())
            s->FFirstFailure = AMessage;
}

QStringList& CouldntSaveList()
{
    static QStringList list;
    return list;
}

QString CouldntSaveReason(const QString& AGUID) { return couldntSaveReasons().value(AGUID.toUpper()); }

void TryCouldntSaveList()
{
    // A save that succeeds takes its GUID off the list through MarkSaved, so the loop needs a
    // copy. A GUID that the index does not know is passed over and stays listed.
    const QStringList copy = CouldntSaveList();
    for (const QString& guid : copy)
        if (TqvTreeObject* o = GUIDIndex()->Get(guid))
            o->Save();
}

TqvLargePropertyHooks& LargePropertyHooks()
{
    static TqvLargePropertyHooks hooks;
    return hooks;
}

// ---- TqvStorage --------------------------------------------------------------------------------

QV_IMPLEMENT_CLASS(TqvStorage, TqvTreeObject)

void TqvStorage::GetClassIdentifiers(QStringList& AList)
{
    AList.clear();
    AList << QStringLiteral("Storage") << QStringLiteral("TqvStorage");
}

void TqvStorage::DoUpdateRapidFireVariables(TqvProperty* AProperty)
{
    TqvTreeObject::DoUpdateRapidFireVariables(AProperty);
    // Whenever the type property is reported here, it is marked as part of the storage's
    // definition; the check avoids setting a mark that is already there.
    if (AProperty && AProperty->NameFlatIs(QStringLiteral("TYPE")) && !AProperty->StorageDefinition())
        AProperty->SetStorageDefinition(true);
}

TqvStorage* TqvStorage::NearestStorage(const TqvTreeObject* AObject, bool IncludeSelf)
{
    // Without IncludeSelf the search starts at the parent, so a storage finds the one that holds
    // it instead of itself.
    const TqvTreeObject* o = AObject ? (IncludeSelf ? AObject : AObject->Parent()) : nullptr;
    for (; o; o = o->Parent())
        if (o->InheritsFrom(TqvStorage::StaticClass()))
            return static_cast<TqvStorage*>(const_cast<TqvTreeObject*>(o));
    return nullptr;
}

int TqvStorage::ObjectChildCount(TqvTreeObject* AObject)
{
    if (!AObject || !AObject->AllowSubItems())
        return 0;
    return DoObjectChildCount(AObject);
}

void TqvStorage::LoadObject(TqvTreeObject* AObject)
{
    if (!AObject || AObject->Loaded())
        return;
    // The hook runs before the guard below is set up, so it must leave the object alive.
    if (FOnLoadObject)
        FOnLoadObject(AObject);
    // The monitor sets guard to nil when the object is freed while it is being read; from then on
    // AObject must not be touched.
    TqvTreeObject* guard = AObject;
    TqvMonitorGuard<TqvTreeObject> monitor(guard);
    QString failure;
    bool failed = false;
    AObject->BeginLoading();
    {
        TqvCursorScope cursor(crLoading);
        try {
            DoLoadObject(AObject);
        } catch (const std::exception& e) {
            failed = true;
            failure = ExceptionText(e);
        }
    }
    if (!guard)
        return;
    AObject->EndLoading();
    if (failed) {
        // Not marked loaded: the object may hold a part of its record only.
        ReportLoadFailure(AObject, failure);
        return;
    }
    // A successful read forgets the earlier report, so a later failure of the same object is shown
    // anew.
    reportedLoadFailures().remove(AObject->GetGUID().toUpper());
    AObject->SetLoaded(true);
}

void TqvStorage::SaveObject(TqvTreeObject* AObject)
{
    if (!AObject)
        return;
    // A storage that saves its own record also has the storage above it write the partial record.
    // For any other object, the storage's own pending changes are saved first, through a nested
    // call that takes the first branch.
    if (AObject == this) {
        if (TqvStorage* above = NearestStorage(this, false))
            above->PartialSaveObject(this);
    } else if (GetModified()) {
        Save();
    }
    // A record is written whole: an object that holds only its light
    // properties is read first, and never written while it cannot be read.
    if (!AObject->Loaded() && !AObject->Loading()) {
        // LoadObject does not raise on a failed read but leaves the object not loaded, so the flag
        // is tested again. An object still being loaded skips this step.
        LoadObject(AObject);
        if (!AObject->Loaded()) {
            MarkNotSaved(AObject, QStringLiteral("Its record could not be read."));
            AddToActionLog(QStringLiteral("***Not saved (its record could not be read): ") + AObject->FullPath());
            return;
        }
    }
    QString failure;
    bool failed = false;
    // Set when the back-end has already told the user. The failure is still listed and logged
    // below; only the second dialog is left out.
    bool reported = false;
    AObject->BeginSaving();
    try {
        DoSaveObject(AObject);
    } catch (const EqvStorageReported& e) {
        failed = true;
        reported = true;
        failure = e.Message();
    } catch (const std::exception& e) {
        failed = true;
        failure = ExceptionText(e);
    }
    AObject->EndSaving();
    if (failed) {
        // Stays modified, so the next posting writes it again.
        MarkNotSaved(AObject, failure);
        const QString path = AObject->FullPath();
        AddToActionLog(QStringLiteral("***Error saving: ") + path + QStringLiteral("\r\n") + failure);
        // Listing and logging are done by now in every mode. wfRaise and wfQuiet both note the
        // failure in the open scopes, and wfRaise then throws; only wfAsk goes on to the dialog,
        // once per GUID until a save succeeds.
        const TqvWriteFailureMode mode = WriteFailureMode();
        if (mode != wfAsk) {
            NoteWriteFailure(failure);
            if (mode == wfRaise)
                throw EqvWriteFailed(failure);
            return;
        }
        const QString key = AObject->GetGUID().toUpper();
        if (!reported && !reportedSaveFailures().contains(key)) {
            reportedSaveFailures().insert(key);
            DialogService()->MessageDlg(QStringLiteral("Unable to save: ") + path + QStringLiteral("\r\n") + failure,
                                        mtError, mbOK);
        }
        return;
    }
    // Reached only after a successful write: the failure branch above leaves the modified flag
    // alone.
    AObject->SetModified(false);
    MarkSaved(AObject);
}

void TqvStorage::LoadObjectChildrenList(TqvTreeObject* AObject)
{
    // During the root's finalizing no child list is read any more, so taking the tree down does
    // not bring in new objects.
    if (!AObject || !AObject->AllowSubItems() || AObject->GetChildListLoaded() || FinalizingRoot)
        return;
    TqvCursorScope cursor(crLoading);
    IqvFormBroadcaster* forms = qvFormList();
    if (forms)
        forms->BeginUpdate();
    try {
        DoLoadObjectChildrenList(AObject);
        // Set only after the back-end has finished: a listing that raised is tried again at the
        // next access. The form updates are ended on both ways out, as each BeginUpdate needs its
        // EndUpdate.
        AObject->SetChildListLoaded(true);
    } catch (...) {
        if (forms)
            forms->EndUpdate();
        throw;
    }
    if (forms)
        forms->EndUpdate();
}

void TqvStorage::LoadObjectChildren(TqvTreeObject* AObject)
{
    // The flag belongs to the storage, not to the object: while one object's children are loading,
    // a nested call on this storage returns at once, whichever object it names.
    if (!AObject || !AObject->AllowSubItems() || FLoadingObjectChildren)
        return;
    TqvCursorScope cursor(crLoading);
    FLoadingObjectChildren = true;
    try {
        DoLoadObjectChildren(AObject);
        TqvTreeObjectList* items = AObject->Items();
        const int count = TqvObjectList::Count(items);
        // The first bound leaves out children added during the loop; the second, read anew on each
        // turn, stops the loop in time when the list has become shorter.
        for (int i = 0; i < count && i < TqvObjectList::Count(items); ++i) {
            TqvTreeObject* child = items->GetItem(i);
            if (!child->InheritsFrom(TqvStorage::StaticClass()))
                continue;
            try {
                // LoadObject returns at once for a loaded object, so the flag is cleared to make
                // the child storage read its own record again. An exception from one child is
                // shown and the remaining children still get their turn.
                child->SetLoaded(false);
                static_cast<TqvStorage*>(child)->LoadObject(child);
            } catch (const std::exception& e) {
                DialogService()->MessageDlg(ExceptionText(e), mtError, mbOK);
            }
        }
        AObject->SetChildListLoaded(true);
    } catch (...) {
        FLoadingObjectChildren = false;
        throw;
    }
    FLoadingObjectChildren = false;
}

void TqvStorage::LoadObjectTree(TqvTreeObject* AObject)
{
    if (!AObject || !AObject->AllowSubItems())
        return;
    // The outermost call makes the set and frees it; nested calls on this storage share it. An
    // object met again while the set exists is not loaded a second time, which also ends a cycle.
    const bool outermost = FTreeLoadingList == nullptr;
    if (outermost)
        FTreeLoadingList = new QSet<TqvTreeObject*>();
    auto freeList = [&] {
        if (outermost) {
            delete FTreeLoadingList;
            FTreeLoadingList = nullptr;
        }
    };
    if (FTreeLoadingList->contains(AObject)) {
        freeList();
        return;
    }
    FTreeLoadingList->insert(AObject);
    auto& hooks = TreeHooks();
    if (hooks.LockApplyType)
        hooks.LockApplyType(true);
    TqvTreeObject* guard = AObject;
    TqvMonitorGuard<TqvTreeObject> monitor(guard);
    AObject->SetTreeLoadingFlag(true);
    AObject->BeginLoading();
    AObject->Items()->BeginLoading();
    // An object already loaded reads no properties: its list keeps the order
    // it has (ending a load orders the list by group).
    const bool readsProperties = !AObject->Loaded();
    if (readsProperties)
        AObject->Properties()->BeginLoading();
    // Closes what was opened above, on success and on an exception alike. The type lock is held
    // until the EndLoading calls are through and is released even when the object has been freed;
    // the steps on the object itself are then left out.
    auto finish = [&] {
        if (guard) {
            if (readsProperties)
                guard->Properties()->EndLoading();
            guard->Items()->EndLoading();
            guard->EndLoading();
        }
        if (hooks.LockApplyType)
            hooks.LockApplyType(false);
        if (guard)
            guard->SetTreeLoadingFlag(false);
    };
    try {
        DoLoadObjectTree(AObject);
    } catch (...) {
        finish();
        freeList();
        throw;
    }
    finish();
    freeList();
}

void TqvStorage::LoadChildTrees(TqvTreeObject* AObject)
{
    TqvSimpleTreeObjectList snapshot;
    for (int i = 0; i < TqvObjectList::Count(AObject->Items()); ++i)
        snapshot.Add(AObject->Items()->GetItem(i));
    // EndMonitorList must run on both ways out, because the snapshot is a local list and is gone
    // after the return.
    BeginMonitorList(&snapshot);
    try {
        for (int i = 0; i < snapshot.Count(); ++i)
            snapshot.GetItem(i)->LoadTree();
    } catch (...) {
        EndMonitorList(&snapshot);
        throw;
    }
    EndMonitorList(&snapshot);
}

void TqvStorage::SaveObjectAndChildTrees(TqvTreeObject* AObject)
{
    // The object comes before its children, and the count is read on each turn, so the loop
    // follows a child list that changes during the saves.
    AObject->Save();
    TqvTreeObjectList* items = AObject->Items();
    for (int i = 0; i < TqvObjectList::Count(items); ++i)
        items->GetItem(i)->SaveTree();
}

void TqvStorage::SetTypeUnlessSet(const QString& AType)
{
    // Looks the property up without loading the storage. A type that is present but empty counts
    // as unset and is filled in.
    TqvProperty* type = PropertyNoLoad(Properties(), QStringLiteral("Type"));
    if (!type || type->ResultAsString().isEmpty())
        Properties()->SetValue(QStringLiteral("Type"), Value(AType), TqvTypeProperty::StaticClass(),
                               QStringLiteral("Item"));
}

void TqvStorage::AddDefinitionInput(const QString& AName, TqvClass AKind)
{
    // An existing property is reused, and both marks are set on it just as on a new one.
    TqvProperty* p = Properties()->FindOrNew(AName, AKind, QStringLiteral("Item"));
    p->SetStorageDefinition(true);
    p->SetIsInput(true);
}

void TqvStorage::BeginPostingChanges()
{
    // Only the outermost pair reaches the back-end. For Begin, Begin, End, End the counter runs 1,
    // 2, 1, 0: DoBeginPostingChanges is called at the first step and DoEndPostingChanges at the
    // last.
    if (++FPostingChanges == 1)
        DoBeginPostingChanges();
}

void TqvStorage::EndPostingChnages()
{
    // An End without its Begin is ignored, so the counter cannot go below zero and upset the next
    // pair.
    if (FPostingChanges <= 0) {
        FPostingChanges = 0;
        return;
    }
    if (--FPostingChanges == 0)
        DoEndPostingChanges();
}

// ---- Outside locations ---------------------------------------------------------------------------

QString TqvStorage::RelativeFolder(const TqvTreeObject* AObject) const
{
    // Walks up from the object and puts each name in front, so an object b inside a, with a
    // directly below this storage, gives "a/b". The storage itself gives an empty path.
    QStringList parts;
    const TqvTreeObject* o = AObject;
    for (; o && o != this; o = o->Parent()) {
        QString name = EncodeFileName(o->GetName());
        // "." and ".." would name the folder itself or its parent.
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
            name = QString(name).replace(QLatin1Char('.'), QLatin1String("%2E")).prepend(QLatin1Char('%'));
        parts.prepend(name);
    }
    // The walk passed the top of the tree without meeting this storage, so the object is not below
    // it.
    if (o != this)
        return QString();
    return parts.join(QLatin1Char('/'));
}

namespace {
QString LocationFolder(TqvStorage* AStorage, const char* AProperty, const TqvTreeObject* AObject)
{
    QString location =
        AStorage->Properties()->GetValueStringFlat(QLatin1String(AProperty), QString()).trimmed();
    if (location.isEmpty())
        return QString();
    // Both kinds of slash are accepted in the setting. The location "D:\img\" with the relative
    // folder "a/b" gives "D:/img//a/b", which cleanPath turns into "D:/img/a/b".
    location.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString rel = AStorage->RelativeFolder(AObject);
    return QDir::cleanPath(rel.isEmpty() ? location : location + QLatin1Char('/') + rel);
}

// Empty when the property's GUID is malformed: then no file is made or read.
QString GUIDFileName(TqvProperty* AProperty, const QString& AExtension)
{
    const QString base = PayloadFileBaseName(AProperty);
    if (base.isEmpty())
        return QString();
    return AExtension.isEmpty() ? base : base + QLatin1Char('.') + AExtension;
}

QString FileTypeOf(TqvLargeFileProperty* AProperty)
{
    auto& hook = LargePropertyHooks().FileType;
    // Without the hook the type is empty, and GUIDFileName then adds no dot and no extension.
    return hook ? hook(AProperty).trimmed() : QString();
}
}

QString TqvStorage::ImageFolder(const TqvTreeObject* AObject)
{
    return LocationFolder(this, "STOREIMAGELOCATION", AObject);
}

QString TqvStorage::FileFolder(const TqvTreeObject* AObject)
{
    return LocationFolder(this, "STOREFILELOCATION", AObject);
}

void TqvStorage::LoadLargeImage(TqvLargeImageProperty* AProperty)
{
    if (!AProperty)
        return;
    const QString folder = ImageFolder(AProperty->Owner());
    auto& load = LargePropertyHooks().LoadImageFromFolder;
    // When the hook answers false, the back-end is asked, so an image that the storage itself
    // holds can still be loaded after a location has been set.
    if (!folder.isEmpty() && load && load(AProperty, folder))
        return;
    DoLoadLargeImage(AProperty);
}

void TqvStorage::SaveLargeImage(TqvLargeImageProperty* AProperty)
{
    if (!AProperty)
        return;
    const QString folder = ImageFolder(AProperty->Owner());
    auto& save = LargePropertyHooks().SaveImageToFolder;
    // The back-end takes the image when no location is set, no hook is present or the folder
    // cannot be made. Once the hook has been called, the back-end is not.
    if (!folder.isEmpty() && save && QDir().mkpath(folder) && QFileInfo(folder).isDir()) {
        save(AProperty, folder);
        return;
    }
    DoSaveLargeImage(AProperty);
}

void TqvStorage::SaveLargeFile(TqvLargeFileProperty* AProperty, QIODevice* AStream)
{
    if (!AProperty)
        return;
    const QString folder = FileFolder(AProperty->Owner());
    if (!folder.isEmpty() && QDir().mkpath(folder) && QFileInfo(folder).isDir()) {
        const QString name = GUIDFileName(AProperty, FileTypeOf(AProperty));
        // Without a usable name nothing is written, and the back-end is not asked to store the
        // file either.
        if (name.isEmpty())
            return;
        TqvWholeFileWriter file(QDir(folder).filePath(name));
        if (AStream) {
            // The whole stream is written, wherever its position stands on entry, so it must be
            // seekable. With a nil stream the writer is committed without any content.
            AStream->seek(0);
            file.WriteFrom(AStream);
        }
        file.Commit();
        return;
    }
    DoSaveLargeFile(AProperty, AStream);
}

QString TqvStorage::GetFilePropertyLocation(TqvLargeFileProperty* AProperty)
{
    if (!AProperty)
        return QString();
    const QString folder = FileFolder(AProperty->Owner());
    const QString fileType = FileTypeOf(AProperty);
    // The outside folder has precedence, but only when the file is really there; otherwise the
    // search goes on in the back-end, which may hold a file stored before.
    if (!folder.isEmpty()) {
        const QString base = GUIDFileName(AProperty, fileType);
        const QString name = QDir(folder).filePath(base);
        if (!base.isEmpty() && QFileInfo(name).isFile())
            return name;
    }
    // The back-end is asked only for a property with a file type; without one the answer is empty.
    if (!fileType.isEmpty())
        return DoGetFilePropertyLocation(AProperty);
    return QString();
}

QString TqvStorage::GetLargeImageLocation(TqvLargeImageProperty* AProperty)
{
    if (!AProperty)
        return QString();
    const QString folder = ImageFolder(AProperty->Owner());
    auto& ext = LargePropertyHooks().GraphicExtension;
    if (!folder.isEmpty() && ext) {
        const QString base = GUIDFileName(AProperty, ext(AProperty));
        const QString name = QDir(folder).filePath(base);
        if (!base.isEmpty() && QFileInfo(name).isFile())
            return name;
    }
    // Unlike for files, the back-end is asked here even when no extension is known.
    return DoGetLargeImageLocation(AProperty);
}

bool TqvStorage::CanKeepLargeFile(TqvLargeFileProperty* AProperty)
{
    return AProperty && (!FileFolder(AProperty->Owner()).isEmpty() || DoKeepsLargeFiles());
}

void TqvStorage::LargeFileOptionChanged(TqvLargeFileProperty* AProperty)
{
    // An outside location always names its files after the GUID (so
    // SaveLargeFile and GetFilePropertyLocation keep finding them): nothing
    // to rename there.
    if (!AProperty || !FileFolder(AProperty->Owner()).isEmpty())
        return;
    DoLargeFileOptionChanged(AProperty);
}

TqvTreeObject* ChildForRecord(TqvTreeObjectList* AItems, const QString& AGUID, const QString& AName)
{
    if (!AItems)
        return nullptr;
    // A GUID that matches nothing gives nil without a try by name. The qualified calls run the
    // base list's own lookup rather than an override.
    if (!AGUID.trimmed().isEmpty())
        return AsTreeObject(AItems->TqvObjectList::ByGUID(AGUID.trimmed()));
    const QString name = AName.trimmed();
    return name.isEmpty() ? nullptr : AsTreeObject(AItems->TqvObjectList::ByName(name));
}

TqvProperty* PropertyNoLoad(TqvPropertyList* AList, const QString& AName)
{
    if (!AList)
        return nullptr;
    const QString flat = StripSpacesUpper(AName);
    // Searching from the end makes the last property win when several share the name. The name is
    // flattened once before the loop: "Store File Location" is compared as "STOREFILELOCATION".
    for (int i = AList->Count() - 1; i >= 0; --i)
        if (AList->GetProperty(i)->NameFlatIs(flat))
            return AList->GetProperty(i);
    return nullptr;
}

// ---- Staged objects ------------------------------------------------------------------------------

TqvStagedObject::TqvStagedObject(TqvTreeObject* AObject)
{
    // The search starts above the object, so a storage is staged in the one that holds it. With no
    // such storage both references stay empty, and Commit and Abort do nothing.
    TqvStorage* storage = AObject ? TqvStorage::NearestStorage(AObject, false) : nullptr;
    if (!storage)
        return;
    storage->DoBeginStagedObject(AObject);
    // Set only after the back-end has begun the staging, so an object whose staging raised is not
    // remembered.
    FObject = AObject;
    FStorage = storage;
}

TqvStagedObject::~TqvStagedObject()
{
    // A destructor must not let an exception out, so a failed commit is only logged here. A caller
    // that has to know of the failure calls Commit itself.
    try {
        Commit();
    } catch (const std::exception& e) {
        AddToActionLog(QStringLiteral("***Unable to put a new object in place: ") + ExceptionText(e));
    }
}

void TqvStagedObject::Commit()
{
    TqvTreeObject* object = FObject.Get();
    TqvStorage* storage = FStorage.Get();
    // Cleared before the back-end is called, so a second Commit, an Abort or the destructor does
    // nothing more, even when this commit raises.
    FObject.Clear();
    FStorage.Clear();
    if (!storage)
        return;
    // An object that was freed, or that no longer stands below the storage, is aborted instead;
    // for a freed one the back-end gets nil.
    if (object && object->HasAsParent(storage))
        storage->DoCommitStagedObject(object);
    else
        storage->DoAbortStagedObject(object);
}

void TqvStagedObject::Abort()
{
    TqvTreeObject* object = FObject.Get();
    TqvStorage* storage = FStorage.Get();
    // Clearing the references also keeps the destructor's Commit from putting the dropped object
    // in place.
    FObject.Clear();
    FStorage.Clear();
    if (object && storage)
        storage->DoAbortStagedObject(object);
}
