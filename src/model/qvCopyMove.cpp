/*
 * Copies, deletes, moves and rebuilds tree objects. CreateCopy calls itself for the children,
 * handing down one GUID map and one list of the copies made so far. The call that created the map
 * is the outermost one: it rewrites the formulas, posts the changes and then rewrites the attached
 * workbooks. An open TqvCopyBatch puts off the posting and the workbooks until it closes, through
 * a depth counter and a pending list shared by the whole file. MoveObject relinks an object within
 * one storage but uses CreateCopy and Delete between storages. Scripts can remove objects in the
 * middle of these steps, so pointers are monitored or checked again before use.
 */
#include "model/qvCopyMove.h"

#include "model/qvTypes.h"

#include "base/qvActionLog.h"
#include "model/qvChangeGroups.h"
#include "model/qvEvents.h"
#include "model/qvExcelGUIDs.h"
#include "model/qvItems.h"
#include "base/qvLocalize.h"
#include "model/qvProperties.h"
#include "model/qvPropertyKinds.h"
#include "model/qvServices.h"
#include "base/qvWindows.h"
#include "pages/qvDrawObjects.h"
#include "pages/qvSections.h"
#include "storage/qvStorage.h"

#include <QFileInfo>
#include <vector>

// The entries have no leading dot: UpdateGUIDsInAttachedExcelFiles strips one and compares without
// case, so ".XLSX" matches "xlsx".
const QStringList ExcelExt{QStringLiteral("xls"), QStringLiteral("xlsx"), QStringLiteral("xlm"),
                           QStringLiteral("xlmx")};
// Set for each workbook rewritten and cleared by TellAboutWorkbooks, so several workbooks lead to
// a single message.
bool FCopiedExcelFiles = false;


// ---- GUID map -------------------------------------------------------------------------------------------

void TqvGUIDMap::Add(const QString& AGUID, TqvTreeObject* ACopy)
{
    const QString key = AGUID.toUpper();
    if (key.isEmpty())
        return;
    // A GUID added again keeps its first place in FOrder while FMap takes the newer copy: adding
    // A, B, A leaves the order A, B with A pointing to the last copy.
    if (!FMap.contains(key))
        FOrder << AGUID;
    FMap.insert(key, ACopy);
}

TqvTreeObject* TqvGUIDMap::Copy(const QString& AGUID) const
{
    TqvTreeObject* c = FMap.value(AGUID.trimmed().toUpper(), nullptr);
    // The map does not own the copies, so a stored pointer may outlive its object. It is handed
    // out only while the object index still lists it.
    return c && ObjectIndexListContains(c) ? c : nullptr;
}

namespace {


// Runs an event script of the object: through the events unit when it is
// installed, else directly through the script engine.
void RunEventScript(TqvTreeObject* AObject, const QString& AName)
{
    TqvProperty* p = AObject->Properties()->ByName(AName);
    if (!p)
        return;
    if (TreeHooks().ExecuteScript) {
        TreeHooks().ExecuteScript(p);
        return;
    }
    CreatePropertyScript(p)->Execute(QStringList());
}

// ---- Copy batches -------------------------------------------------------------------------------------

struct TPendingWorkbooks
{
    // Not owned. The copy may be deleted before the batch closes, so RewriteWorkbooks looks it up
    // in the object index before using it.
    TqvTreeObject* Copy;
    // Owned here, because the map must outlive the CreateCopy call that built it: the workbooks
    // are rewritten only when the batch closes.
    std::unique_ptr<TqvGUIDMap> Map;
};
// Counts nested batches. Only the close that brings it back to 0 posts the changes.
int gBatchDepth = 0;
std::vector<TPendingWorkbooks>& pendingWorkbooks()
{
    static std::vector<TPendingWorkbooks> list;
    return list;
}

// Shows at most two messages, one for rewritten workbooks and one for those left unchanged, and
// resets both records so that the next copy does not report them again.
void TellAboutWorkbooks()
{
    if (FCopiedExcelFiles)
        DialogService()->MessageDlg(
            QStringLiteral("Your Excel file(s) have been copied and updated. This required the\r\n"
                           "workbook(s) to be disconnected from the original Quarvelle job(s). You\r\n"
                           "can reconnect the workbook(s) to the new (copied) job(s) from the Excel\r\n"
                           "right click menu, just select Quarvelle > Connect"),
            mtInformation, mbOK);
    FCopiedExcelFiles = false;
    if (!LegacyExcelFiles().isEmpty())
        DialogService()->MessageDlg(
            QStringLiteral("These Excel file(s) are in the old .xls format and were copied unchanged.\r\n"
                           "They still refer to the original Quarvelle job(s):\r\n") +
                LegacyExcelFiles().join(QStringLiteral("\r\n")),
            mtInformation, mbOK);
    LegacyExcelFiles().clear();
}

// The attached workbooks of a copy are rewritten once its files are stored,
// that is after the posting.
void RewriteWorkbooks(TqvTreeObject* ACopy, const TqvGUIDMap* AMap)
{
    if (!ObjectIndexListContains(ACopy))
        return;
    // A failing workbook is only logged: the changes are posted by now, and in a batch the
    // remaining workbooks still get their turn.
    try {
        ACopy->UpdateGUIDsInAttachedExcelFiles(AMap);
    } catch (const std::exception& e) {
        DebugMessage(QStringLiteral("Error updating Excel file data in ReplaceGUIDsInExcel.\r\n") +
                     QString::fromUtf8(e.what()));
    }
}

// The outermost copy's closing step: its formulas refer to its own objects,
// its changes are written and its workbooks rewritten (or, inside a batch,
// left to the batch).
void FinishOutermostCopy(TqvTreeObject* ACopy, std::unique_ptr<TqvGUIDMap> AMap)
{
    TqvTreeObject* copy = ACopy;
    // Updating formulas and posting can remove the copy, so the local pointer is monitored and
    // tested again before each use.
    TqvMonitorGuard<TqvTreeObject> guard(copy);
    // Rewritten before the posting, so that the records written hold the
    // copy's own references and the rewrite is part of the copy's group.
    if (copy)
        copy->UpdateGUIDsInFormulas(AMap.get());
    // The map moves into the pending list along with the copy. Posting and the messages are left
    // to the batch's destructor.
    if (gBatchDepth > 0) {
        pendingWorkbooks().push_back({copy, std::move(AMap)});
        return;
    }
    // Posting comes before the workbooks because UpdateGUIDsInAttachedExcelFiles works on the
    // stored files and skips a file that is not there yet.
    PostChanges();
    if (copy)
        RewriteWorkbooks(copy, AMap.get());
    TellAboutWorkbooks();
}

// The class the copy is made of.
TqvClass CopyClass(const TqvTreeObject* ASource, TCreateCopyOptions AOptions, const QString& ANewType,
                   TqvClass AClassType)
{
    // An explicit class wins, then the class of the type, then the storage conversion. The steps
    // do not combine: with options 34 (32 + 2), a storage whose type has no class keeps its own
    // class and does not become a TqvItem.
    if (AClassType)
        return AClassType;
    if (AOptions & ccAutoClassFromType) {
        if (TqvClass c = FindClassByType(ANewType))
            return c;
        return ASource->ClassType();
    }
    if ((AOptions & ccConvertStoragesToItems) && IsStorage(ASource))
        return TqvItem::StaticClass();
    return ASource->ClassType();
}
}

TqvCopyBatch::TqvCopyBatch() { ++gBatchDepth; }

TqvCopyBatch::~TqvCopyBatch()
{
    if (--gBatchDepth > 0)
        return;
    // Taken out of the shared list before posting, so that a batch opened and closed by code
    // running during the posting does not process these entries too. The clear() is needed because
    // a moved-from vector has no specified content.
    std::vector<TPendingWorkbooks> pending = std::move(pendingWorkbooks());
    pendingWorkbooks().clear();
    // Errors are logged here because an exception that leaves a destructor ends the program.
    try {
        PostChanges();
        for (TPendingWorkbooks& p : pending)
            RewriteWorkbooks(p.Copy, p.Map.get());
        TellAboutWorkbooks();
    } catch (const std::exception& e) {
        DebugMessage(QStringLiteral("Error posting copied objects.\r\n") + QString::fromUtf8(e.what()));
    }
}

// ---- GUID references ------------------------------------------------------------------------------------

QString ReplaceGUIDsInFormulasProc(const QString& ATag, const TqvGUIDMap* AUserData)
{
    // The scan in ReplaceGUIDsInFormula cuts the braces off. They are put back to form the lookup
    // key, and also the text returned when nothing is found.
    const QString group = QLatin1Char('{') + ATag + QLatin1Char('}');
    if (AUserData)
        if (TqvTreeObject* copy = AUserData->Copy(group))
            return copy->GetGUID();
    // A group that names no copied object stays as it is, so references to objects outside the
    // copied branch keep pointing to the originals.
    return group;
}

QString ReplaceGUIDsInFormula(const QString& AFormula, const TqvGUIDMap* AMap)
{
    QString r;
    qsizetype pos = 0;
    // Copies the text between groups as it is and passes each group on. With {A} mapped to {C},
    // "{A}+{B}" gives "{C}" and goes on at position 3, then adds "+" and the unmapped "{B}", so
    // the result is "{C}+{B}".
    while (pos < AFormula.size()) {
        const qsizetype open = AFormula.indexOf(QLatin1Char('{'), pos);
        const qsizetype close = open < 0 ? -1 : AFormula.indexOf(QLatin1Char('}'), open + 1);
        // Without a further complete group the rest is taken over as it stands, including an
        // unclosed "{".
        if (close < 0) {
            r += AFormula.mid(pos);
            break;
        }
        r += AFormula.mid(pos, open - pos);
        r += ReplaceGUIDsInFormulasProc(AFormula.mid(open + 1, close - open - 1), AMap);
        pos = close + 1;
    }
    return r;
}

void TqvTreeObject::UpdateGUIDsInFormulas(const TqvGUIDMap* OriginalGUIDList)
{
    if (!OriginalGUIDList)
        return;
    // Works on a copy of the list, since setting a formula may change the property list during the
    // loop.
    const QList<TqvObject*> props = FProperties->List();
    for (TqvObject* o : props) {
        auto* p = static_cast<TqvProperty*>(o);
        const QString f = p->GetFormula();
        if (!f.contains(QLatin1Char('{')))
            continue;
        const QString g = ReplaceGUIDsInFormula(f, OriginalGUIDList);
        // Set only when the text differs, so that a formula without a mapped reference is not
        // written needlessly.
        if (g != f)
            p->SetFormula(g);
    }
    const QList<TqvObject*> children = FItems->List();
    for (qsizetype i = 0; i < children.size(); ++i) {
        TqvObject* c = children[i];
        // A child still in the list (mostly still at its place: no search)
        // is updated; one an update took out is not.
        const QList<TqvObject*>& now = FItems->List();
        if ((i < now.size() && now[i] == c) || now.contains(c))
            static_cast<TqvTreeObject*>(c)->UpdateGUIDsInFormulas(OriginalGUIDList);
    }
}

void TqvTreeObject::UpdateGUIDsInAttachedExcelFiles(const TqvGUIDMap* OriginalGUIDList)
{
    auto& fileType = LargePropertyHooks().FileType;
    auto* storage = dynamic_cast<TqvStorage*>(::Storage(this));
    // Without the file type hook or a storage above, this object's own files are skipped, but the
    // children are still visited.
    if (fileType && storage) {
        const QList<TqvObject*> props = FProperties->List();
        for (TqvObject* o : props) {
            auto* p = dynamic_cast<TqvLargeFileProperty*>(o);
            if (!p)
                continue;
            QString type = fileType(p).trimmed();
            if (type.startsWith(QLatin1Char('.')))
                type.remove(0, 1);
            if (!ExcelExt.contains(type, Qt::CaseInsensitive))
                continue;
            const QString location = storage->GetFilePropertyLocation(p);
            if (location.isEmpty() || !QFileInfo(location).isFile())
                continue;
            // Only a workbook that was really rewritten raises the flag. Any other result leaves
            // the message out.
            if (ReplaceGUIDsInExcel(location, OriginalGUIDList) == erRewritten)
                FCopiedExcelFiles = true;
        }
    }
    const QList<TqvObject*> children = FItems->List();
    for (TqvObject* c : children)
        if (FItems->List().contains(c))
            static_cast<TqvTreeObject*>(c)->UpdateGUIDsInAttachedExcelFiles(OriginalGUIDList);
}

// ---- CreateCopy ------------------------------------------------------------------------------------------

TqvTreeObject* TqvTreeObject::CreateCopy(TqvTreeObject* AParent, int Options, const QString& ANewName,
                                         const QString& ANewType, TqvClass AClassType, TqvGUIDMap* OriginalGUIDList,
                                         TqvSimpleTreeObjectList* LoopbackCheckList)
{
    // The properties are merged from this object below, so it must be loaded first.
    if (!FLoaded)
        Load();
    const QString newType = ANewType.isEmpty() ? FType : ANewType;
    TqvClass cls = CopyClass(this, Options, newType, AClassType);
    if (!cls || !cls->CreateInstance)
        return nullptr;
    QString name = ANewName;
    if (name.isEmpty())
        name = FProperties->GetFormula(QStringLiteral("Name"), FName);

    // Only the outermost call gets no map and makes its own. Nested calls leave ownMap empty,
    // which is how finish() knows whether to do the closing step.
    std::unique_ptr<TqvGUIDMap> ownMap;
    if (!OriginalGUIDList) {
        ownMap = std::make_unique<TqvGUIDMap>();
        OriginalGUIDList = ownMap.get();
    }

    TqvTreeObject* copy = nullptr;
    if (Options & ccAsNew) {
        copy = New(cls, AParent, Options & ccTemporary, newType, name);
        if (!copy)
            return nullptr;
        copy->BeginUpdate();
    } else {
        copy = AsTreeObject(cls->CreateInstance());
        if (!copy)
            return nullptr;
        // Built whole in memory: nothing to read from a storage.
        copy->FLoaded = true;
        copy->FChildListLoaded = true;
        if (Options & ccTemporary)
            copy->FTreeObjectState |= tosTemporary;
        copy->SetGUID(NewGUIDText());
        // Both branches leave the copy with one open BeginUpdate, which finish() ends.
        copy->BeginUpdate();
        copy->SetName(name);
        if (AParent) {
            // Written here because the Merge below skips Type. newType may differ from the
            // source's type.
            copy->Properties()->SetValue(QStringLiteral("Type"), Value(newType), TqvTypeProperty::StaticClass(),
                                         QStringLiteral("Item"));
            AParent->Items()->Add(copy);
        }
    }
    copy->FCreatingAsCopy = true;
    copy->FCopiedFrom = this;

    TqvTreeObject* guard = copy;
    TqvMonitorGuard<TqvTreeObject> monitor(guard);
    // Runs on success and on failure. The closing step comes first, while the copy is still in its
    // update. The guard is tested after each part because the copy may be gone by then.
    auto finish = [&] {
        if (ownMap)
            FinishOutermostCopy(guard, std::move(ownMap));
        if (guard) {
            guard->Properties()->InvalidateAll();
            guard->EndUpdate();
        }
        if (guard)
            guard->FCreatingAsCopy = false;
    };

    std::unique_ptr<TqvSimpleTreeObjectList> ownGuard;
    try {
        // Entered before the children are copied, so that they can already find their copied
        // parent, as a drawing does with its page.
        OriginalGUIDList->Add(FGUID, copy);
        // The copy has its own GUID and its own place in the order, and its type is already
        // decided, so the source's values must not overwrite them.
        QString skip = QStringLiteral("GUID,OrderIndex,Type");
        // A name given by the caller was set above and must survive the merge. Without one, the
        // source's Name is merged like any other property.
        if (!ANewName.isEmpty())
            skip += QStringLiteral(",Name");
        copy->Properties()->Merge(FProperties, skip, true);

        // Drawings copied together with their page stay on the copied page.
        if (dynamic_cast<TqvDrawObject*>(copy))
            if (TqvProperty* pg = copy->Properties()->ByNameFlat(QStringLiteral("PAGEGUID")))
                if (TqvTreeObject* page = OriginalGUIDList->Copy(VarToStringDef(pg->GetResultValue(), QString())))
                    pg->SetFormula(page->GetGUID());

        // True when the source is itself a copy made in this run. Its children are then left out,
        // which keeps a copy into its own branch from going on without end.
        const bool isACopy = LoopbackCheckList && LoopbackCheckList->Contains(this);
        if (!(Options & ccIgnoreSubitems) && !isACopy) {
            if (!LoopbackCheckList) {
                ownGuard = std::make_unique<TqvSimpleTreeObjectList>();
                // Monitored so that copies deleted during the run drop out of the list. The list
                // is local to this call, so the monitoring must end on every way out.
                BeginMonitorList(ownGuard.get());
                LoopbackCheckList = ownGuard.get();
            }
            // Added before the children are listed. When A is copied into itself, the new copy is
            // already one of A's children, and the check in the loop skips it.
            LoopbackCheckList->Add(copy);
            LoadChildrenList();
            const QList<TqvObject*> children = FItems->List();
            for (TqvObject* o : children) {
                if (!guard)
                    break;
                auto* child = static_cast<TqvTreeObject*>(o);
                // A script run for an earlier child may have deleted this one, so it is looked up
                // before use.
                if (!ObjectIndexListContains(child) || LoopbackCheckList->Contains(child))
                    continue;
                if ((Options & ccSkipSections) && dynamic_cast<TqvSection*>(child))
                    continue;
                // Name, type and class are left empty so that each child keeps its own, while the
                // options still apply: a nested storage is converted too when
                // ccConvertStoragesToItems is set.
                child->CreateCopy(copy, Options, QString(), QString(), nullptr, OriginalGUIDList, LoopbackCheckList);
            }
        }
    } catch (...) {
        if (ownGuard)
            EndMonitorList(ownGuard.get());
        finish();
        throw;
    }
    if (ownGuard)
        EndMonitorList(ownGuard.get());
    finish();
    if (!guard)
        return nullptr;

    // Copies of templates get no events.
    if (!FullPath().contains(QLatin1String("\\Templates\\"), Qt::CaseInsensitive)) {
        // Whether this is a template depends on the source's path, not the copy's. Nested calls
        // return first, so children run their script before their parent does, and before the
        // outermost call has rewritten the formulas.
        RunEventScript(copy, QStringLiteral("OnCopyItem"));
        // The script may have deleted the copy.
        if (guard)
            AutomationEvents()->PostEvent(10, copy->GetGUID());
    }
    return guard;
}

// ---- Move ------------------------------------------------------------------------------------------------

void MoveObject(TqvTreeObject*& AObject, TqvTreeObject* ADest, TMoveAction AMoveAction)
{
    if (!AObject || !ADest || ADest == AObject)
        return;
    TqvTreeObjectList* list = nullptr;
    bool below = true;
    switch (AMoveAction) {
    case maIntoTop:
    case maIntoBottom:
        // The position is worked out from the list, so the children must be in it first.
        if (!ADest->GetChildListLoaded())
            ADest->LoadChildrenList();
        list = ADest->Items();
        break;
    case maAbove:
        below = false;
        [[fallthrough]];
    default:
        list = dynamic_cast<TqvTreeObjectList*>(ADest->ParentList());
        break;
    }
    // A target without a parent list has no place above or below it.
    if (!list)
        return;
    // Sorted first, so that the position and the order index agree.
    list->SortByOrderIndex();
    // With ADest at index 2, above gives 2 and below gives 3. Into the bottom of a list of five
    // gives 5.
    int pos = 0;
    if (AMoveAction == maIntoTop)
        pos = 0;
    else if (AMoveAction == maIntoBottom)
        pos = list->Count();
    else
        pos = list->IndexOf(ADest) + (below ? 1 : 0);
    const double n = list->MakeOrderIndexForInsert(pos);

    TqvObjectList* oldList = AObject->ParentList();
    // Within one list only the order index changes. The object is neither removed nor added.
    if (oldList == list) {
        BlockApplyType(true);
        try {
            AObject->SetOrderIndex(n);
        } catch (...) {
            BlockApplyType(false);
            throw;
        }
        BlockApplyType(false);
        return;
    }
    // An object that is in no list yet is simply inserted. There is no old place to leave and no
    // storage to compare.
    if (!oldList) {
        list->BeginUpdate();
        try {
            AObject->SetOrderIndex(n);
            list->Add(AObject);
        } catch (...) {
            list->EndUpdate();
            throw;
        }
        list->EndUpdate();
        return;
    }
    TqvTreeObject* owner = list->Parent();
    if (!owner)
        return;
    // The storage that holds the destination list: its owner when that is a
    // storage, else the nearest storage above it.
    const TqvTreeObject* destStorage = IsStorage(owner) ? owner : ::Storage(owner);
    if (destStorage == ::Storage(AObject)) {
        // An object cannot go into itself or its own branch: the branch would lose its link to the
        // rest of the tree.
        if (owner == AObject || owner->HasAsParent(AObject))
            return;
        IqvFormBroadcaster* forms = qvFormList();
        if (forms) {
            forms->LockMessages(true);
            forms->BeginUpdate();
        }
        list->BeginUpdate();
        oldList->BeginUpdate();
        PushCursor(crHourGlass);
        TqvTreeObject* moved = AObject;
        // Undoes the preparations on success and on failure. The messages are unlocked before
        // RefreshForms, so that the refresh is not held back.
        auto done = [&] {
            oldList->EndUpdate();
            list->EndUpdate();
            if (TqvTreeObject* job = OpenJob())
                job->InvalidateTree();
            if (forms)
                forms->EndUpdate();
            PopCursor();
            if (forms) {
                forms->LockMessages(false);
                forms->RefreshForms();
            }
        };
        try {
            moved->LoadTree();
            // The flag covers just the span from Remove to Add, and is cleared on failure too.
            moved->SetTreeObjectState(moved->TreeObjectState() | tosMoving);
            oldList->Remove(moved);
            moved->SetOrderIndex(n);
            list->Add(moved);
            moved->SetTreeObjectState(moved->TreeObjectState() & ~tosMoving);
        } catch (...) {
            moved->SetTreeObjectState(moved->TreeObjectState() & ~tosMoving);
            done();
            throw;
        }
        done();
        return;
    }
    // Another storage: the object is copied there and removed here.
    TqvTreeObject* copy = AObject->CreateCopy(owner, 0);
    PostChanges();
    AObject->Delete();
    AObject = copy;
}

// ---- Delete ------------------------------------------------------------------------------------------------

void TqvTreeObjectList::DeleteAll()
{
    BeginUpdate();
    TqvSimpleTreeObjectList snapshot;
    for (TqvObject* o : FList)
        snapshot.Add(o);
    // Children deleted meanwhile (by scripts) drop out of the snapshot.
    BeginMonitorList(&snapshot);
    try {
        while (snapshot.Count() > 0) {
            TqvObject* o = snapshot.Last();
            // Taken out before its Delete, so each pass shortens the snapshot and the loop ends
            // even when Delete returns at once because that object is already being deleted.
            snapshot.Remove(o);
            o->Delete();
        }
    } catch (...) {
        // The snapshot is a local variable, so it must leave the monitoring before it goes out of
        // scope.
        EndMonitorList(&snapshot);
        EndUpdate();
        throw;
    }
    EndMonitorList(&snapshot);
    EndUpdate();
}

void TqvTreeObject::Delete()
{
    // Scripts and notifications below may call Delete again on the same object. The second call
    // must not free it twice.
    if (FDeleting)
        return;
    FDeleting = true;
    TqvTreeObject* job = OpenJob();
    // The job may be the object being deleted, so its pointer is monitored until the update is
    // ended.
    TqvMonitorGuard<TqvTreeObject> jobGuard(job);
    TqvObject::BeginUpdate(job);
    std::unique_ptr<IqvScript> onDeleted;
    try {
        // Prepared now, so that it can run after the object is gone.
        if (TqvProperty* p = FProperties->ByNameFlat(QStringLiteral("ONDELETED")))
            onDeleted = CreatePropertyScript(p);
        // Children first: their removals stand before this one in the group.
        FItems->DeleteAll();
        // Recorded while the properties are still there, since they are deleted a few steps
        // further on.
        if (TreeHooks().NewRemovedChange)
            TreeHooks().NewRemovedChange(this);
        BeginUpdate(); // never ended: the object goes
        DoOnDelete();
        // The removal above already holds the snapshot: the properties
        // deleted now are not a modification to record.
        LockChanged(true);
        BeforeChanged({});
        FProperties->DeleteAll();
        // The GUID and the path are read before the object leaves its list and is freed.
        AddToActionLog(QStringLiteral("Item Deleted: ") + FGUID + QLatin1Char(' ') + FullPath());
        SetModified(false);
        SetSelected(false);
        NotifyObjectDeleting(this);
        if (FParentList)
            FParentList->Remove(this);
        PointerTools()->ObjectDeleting(this);
        // From here on only the locals job and onDeleted may be used, no members.
        delete this;
    } catch (...) {
        TqvObject::EndUpdate(job);
        throw;
    }
    TqvObject::EndUpdate(job);
    if (onDeleted) {
        // Its property went with the object.
        onDeleted->qvProperty = nullptr;
        try {
            // Runs after the job's update has ended. The object is already gone, so a script error
            // is shown to the user and does not undo the deletion.
            onDeleted->Execute(QStringList());
        } catch (const std::exception& e) {
            DialogService()->MessageDlg(QStringLiteral("Error executing OnDelete script.\r\n\r\n") +
                                            QString::fromUtf8(e.what()),
                                        mtError, mbOK);
        }
    }
}

bool TqvTreeObject::QueryDelete()
{
    // Read before the deletion, since it also names the change group.
    const QString identifier = DefaultClassIdentifier();
    if (DialogService()->MessageDlg(gsGenericDeleteObject + QLatin1Char(' ') + identifier + QLatin1Char('?'),
                                    mtConfirmation, mbYes | mbNo) != mrYes)
        return false;
    PushCursor(crHourGlass);
    try {
        // Opened before Delete, so that the removals of the object and its children fall into one
        // group, which PostChanges then writes.
        NewChangeGroup(cgsDelete + QLatin1Char(' ') + identifier);
        // The object frees itself here, so the lines after it must not touch any member.
        Delete();
        PostChanges();
    } catch (...) {
        PopCursor();
        throw;
    }
    PopCursor();
    return true;
}

// ---- Rebuild -------------------------------------------------------------------------------------------------

void RebuildObject(TqvTreeObject*& AObject)
{
    if (!AObject)
        return;
    TqvClass cls = FindClassByType(AObject->ItemType());
    // Nothing is done when the type has no class that can be created, or when the object already
    // has the right one.
    if (!cls || !cls->CreateInstance || cls == AObject->ClassType())
        return;
    IqvFormBroadcaster* forms = qvFormList();
    if (forms) {
        forms->LockMessages(true);
        forms->BeginUpdate();
    }
    TqvTreeObject* old = AObject;
    TqvTreeObject* made = nullptr;
    try {
        old->BeforeChanged({});
        old->SetSelected(false);
        made = AsTreeObject(cls->CreateInstance());
        if (made) {
            // The lists change hands whole, so the property and child objects stay the same and
            // pointers to them remain valid. Each list still names its former owner, hence the
            // SetParent calls that follow.
            std::swap(old->FProperties, made->FProperties);
            std::swap(old->FItems, made->FItems);
            old->FProperties->SetParent(old);
            old->FItems->SetParent(old);
            made->FProperties->SetParent(made);
            made->FItems->SetParent(made);
            made->FLoaded = old->FLoaded;
            made->FChildListLoaded = old->FChildListLoaded;
            made->StorageTags()->Assign(*old->StorageTags());
            made->FTreeObjectState = old->FTreeObjectState;
            // The new instance takes the old one's place, also in the GUID
            // indexes.
            const QString guid = old->GetGUID();
            // The old instance leaves the index before the new one takes over its GUID, so that
            // the two do not stand there under the same GUID.
            GUIDIndex()->Delete(old);
            TqvTreeObject::ForceGUID(made, guid);
            if (TqvObjectList* list = old->FParentList) {
                // The index is read before the removal, so that the new instance goes in at
                // exactly the same place. The order index is carried over to agree with it.
                const int idx = list->IndexOf(old);
                list->QuietRemove(old);
                made->ForceOrderIndex(old->GetOrderIndex());
                list->QuietInsert(made, idx);
            }
            // The old instance goes detached, with the new one's empty lists.
            delete old;
            // The new instance received its properties in one swap and not one by one, so each is
            // passed on here to bring the values derived from them up to date.
            const QList<TqvObject*> props = made->FProperties->List();
            for (TqvObject* p : props)
                made->DoUpdateRapidFireVariables(static_cast<TqvProperty*>(p));
            AObject = made;
        }
    } catch (...) {
        if (forms) {
            forms->EndUpdate();
            forms->LockMessages(false);
        }
        throw;
    }
    if (forms)
        forms->EndUpdate();
    // Reported once the new instance is complete and in place, while the form messages are still
    // locked. The forms catch up through RefreshForms.
    if (made)
        made->Changed({});
    if (forms) {
        forms->LockMessages(false);
        forms->RefreshForms();
    }
    PostChanges();
}
