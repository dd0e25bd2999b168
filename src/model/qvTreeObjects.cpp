/*
 * Keeps the objects of a tree, each with a property list and a list of children, together with an
 * index from GUID to object and a set of the live objects. Name, GUID, type and order index stand
 * both in a field and in a property: property events pass through UpdateRapidFireVariables, which
 * brings the field into line, and comparisons with the present value end the round trip. Children
 * and own properties may still lie in storage, so a lookup that misses can start a load. Loading,
 * types, scripts and change records are reached through TreeHooks(), whose entries are tested
 * before each call. Changes that belong together stand between BeginUpdate and EndUpdate.
 */
#include "model/qvTreeObjects.h"

#include "base/qvActionLog.h"
#include "base/qvLocalize.h"

#include "model/qvObjectPaths.h"
#include "model/qvProperties.h"
#include "model/qvPropertyKinds.h"
#include "base/qvNumberFormat.h"
#include "model/qvObjectGuard.h"
#include "model/qvPointerSet.h"
#include "model/qvServices.h"
#include "base/qvStrings.h"

#include <QSet>
#include <QUuid>
#include <algorithm>

// While true, UpdateRapidFireVariables returns at once for every object, so fields and caches stop
// following the property events.
bool FBlockUpdateRapidFireVariables = false;

// Gives null when no Job hook is installed, so a caller has to accept null.
TqvTreeObject* OpenJob() { return TreeHooks().Job ? TreeHooks().Job() : nullptr; }

TqvTreeHooks& TreeHooks()
{
    // Made on the first call, so that code running during static initialisation can already
    // install or ask for hooks, whatever the order of the units.
    static TqvTreeHooks hooks;
    return hooks;
}

namespace {
// The live tree objects: a flat set, so that making and freeing an object
// adds one probe of one array.
TqvPointerSet& objectIndex()
{
    static TqvPointerSet index;
    return index;
}


// Adds one to a decimal digit text of any length.
QString IncrementDigits(QString ADigits)
{
    // Works from the last digit to the left: a nine turns to zero and carries on, and the first
    // other digit takes the one and ends the work. 199 becomes 190, then 100, then 200.
    int i = int(ADigits.size()) - 1;
    while (i >= 0) {
        if (ADigits[i] == QLatin1Char('9')) {
            ADigits[i] = QLatin1Char('0');
            --i;
        } else {
            ADigits[i] = QChar(ADigits[i].unicode() + 1);
            return ADigits;
        }
    }
    // Reached when no digit was left to take the carry: 99 has become 00 by now and is returned as
    // 100. An empty text gives 1.
    return QLatin1Char('1') + ADigits;
}
}

// Upper case matches the keys of the GUID index, which are upper-cased as well.
QString NewGUIDText() { return QUuid::createUuid().toString(QUuid::WithBraces).toUpper(); }

// Asks by address alone and reads nothing through the pointer, so it can be asked about an object
// that has been freed.
bool ObjectIndexListContains(const void* AObject) { return objectIndex().Contains(AObject); }
int ObjectIndexListCount() { return int(objectIndex().Size()); }

// ---- GUID index ------------------------------------------------------------------

TGUIDIndexList* GUIDIndex()
{
    static TGUIDIndexList index;
    return &index;
}

void TGUIDIndexList::Add(TqvTreeObject* AObject)
{
    if (!AObject)
        return;
    // Remove, Delete and Get upper-case the text in the same way, so a GUID is found whatever its
    // case.
    const TqvGUIDText key = AObject->GUIDText().ToUpper();
    // Objects without a GUID stay out of the index; they would otherwise share one entry.
    if (key.isEmpty())
        return;
    // One search: a new key's entry is made empty and filled; the entries
    // are never empty, so a filled one was there and stays.
    TqvTreeObject*& entry = FList[key];
    // With two objects under one GUID the first stays reachable and the second is not indexed at
    // all. An object therefore may not assume that the entry under its GUID is its own.
    if (!entry)
        entry = AObject;
}

// Drops the entry whichever object it points to. The callers below first ask Get whether the entry
// is their own, so as not to take out another object with the same GUID.
void TGUIDIndexList::Remove(const TqvGUIDText& AGUID) { FList.remove(AGUID.ToUpper()); }

void TGUIDIndexList::Delete(const TqvTreeObject* AObject)
{
    // The entry under the object's own GUID first; a linear search only when
    // the object is indexed under another text.
    auto it = FList.find(AObject->GUIDText().ToUpper());
    // The entry found may belong to another object with the same GUID; the address decides, and
    // the search below goes on if it differs.
    if (it != FList.end() && it.value() == AObject) {
        FList.erase(it);
        return;
    }
    for (auto i = FList.begin(); i != FList.end(); ++i)
        if (i.value() == AObject) {
            FList.erase(i);
            return;
        }
}

TqvTreeObject* TGUIDIndexList::Get(const QString& AGUID) const { return Get(TqvGUIDText(AGUID)); }

TqvTreeObject* TGUIDIndexList::Get(const TqvGUIDText& AGUID) const
{
    return FList.value(AGUID.ToUpper(), nullptr);
}

// ---- TqvSimpleTreeObjectList ----------------------------------------------------------

TqvTreeObject* TqvSimpleTreeObjectList::GetItem(int Index) const { return static_cast<TqvTreeObject*>(FList.at(Index)); }

TqvTreeObject* TqvSimpleTreeObjectList::Last() const
{
    return static_cast<TqvTreeObject*>(TqvSimpleObjectList::Last());
}

// Takes the item out of the list without freeing it. An index outside the list gives null.
TqvTreeObject* TqvSimpleTreeObjectList::Extract(int ItemIndex)
{
    if (ItemIndex < 0 || ItemIndex >= FList.size())
        return nullptr;
    return static_cast<TqvTreeObject*>(FList.takeAt(ItemIndex));
}

void TqvSimpleTreeObjectList::Audit()
{
    // Going backwards, a removal shifts only items already visited. The test uses the address
    // alone, since an entry may point to an object that is gone.
    for (qsizetype i = FList.size() - 1; i >= 0; --i)
        if (!ObjectIndexListContains(FList[i]))
            FList.removeAt(i);
}

bool TqvSimpleTreeObjectList::HasAParentOf(const TqvTreeObject* AItem) const
{
    if (!AItem)
        return false;
    // Starts at the parent, so an item that is in the list itself does not count as its own
    // ancestor.
    for (TqvTreeObject* p = AItem->Parent(); p; p = p->Parent())
        if (FList.contains(p))
            return true;
    return false;
}

// Leaves the topmost objects, each once. With B a child of A, the list A, B, A loses the last A as
// a repeat of an earlier entry, then B because its parent is listed, and A remains. Removing an
// entry never uncovers another: either an earlier copy of it stays or an ancestor that covers its
// descendants too.
void TqvSimpleTreeObjectList::RemoveChildObjects()
{
    for (qsizetype i = FList.size() - 1; i >= 0; --i) {
        auto* item = static_cast<TqvTreeObject*>(FList[i]);
        bool covered = HasAParentOf(item);
        for (qsizetype j = 0; j < i && !covered; ++j)
            covered = FList[j] == item;
        if (covered)
            FList.removeAt(i);
    }
}

int TqvSimpleTreeObjectList::CountOfType(const QString& AType) const
{
    int n = 0;
    // IsType follows the chain of types, so an object is counted for the types it inherits from as
    // well as for its own. The cast requires that the list holds tree objects alone.
    for (TqvObject* o : FList)
        if (static_cast<TqvTreeObject*>(o)->IsType(AType))
            ++n;
    return n;
}

void TqvSimpleTreeObjectList::RemoveAllOfType(const QString& AType)
{
    for (qsizetype i = FList.size() - 1; i >= 0; --i)
        if (static_cast<TqvTreeObject*>(FList[i])->IsType(AType))
            FList.removeAt(i);
}

int TqvSimpleTreeObjectList::SelectedCount() const
{
    int n = 0;
    for (TqvObject* o : FList)
        if (o->GetSelected())
            ++n;
    return n;
}

// ---- TqvTreeObjectList -------------------------------------------------------------------

TqvTreeObject* TqvTreeObjectList::GetItem(int Index) const { return static_cast<TqvTreeObject*>(FList.at(Index)); }

TqvTreeObject* TqvTreeObjectList::Parent() const { return TreeParent(); }

int TqvTreeObjectList::Add(TqvObject* Item)
{
    const int r = TqvObjectList::Add(Item);
    // The results of an object's formulas can depend on where it stands in the tree, so they are
    // dropped when it enters a list. While the list loads this is skipped.
    if (!Loading())
        if (auto* t = AsTreeObject(Item))
            if (t->Properties())
                t->Properties()->InvalidateAll();
    return r;
}

TqvTreeObject* TqvTreeObjectList::ByName(const QString& AName)
{
    const QString name = AName.trimmed();
    TqvTreeObject* r = AsTreeObject(TqvObjectList::ByName(name));
    TqvTreeObject* owner = Parent();
    // A miss is final only once the children list is loaded: until then it is loaded from storage
    // and searched again. The Loading() test keeps a lookup made during that load from starting
    // another.
    if (!r && owner && !owner->GetChildListLoaded() && !Loading()) {
        owner->LoadChildrenList();
        r = AsTreeObject(TqvObjectList::ByName(name));
    }
    return r;
}

TqvTreeObject* TqvTreeObjectList::ByGUID(const QString& AGUID)
{
    TqvTreeObject* r = AsTreeObject(TqvObjectList::ByGUID(AGUID));
    TqvTreeObject* owner = Parent();
    // The same second try as in ByName, so a lookup by GUID can also cause a read from storage.
    if (!r && owner && !owner->GetChildListLoaded() && !Loading()) {
        owner->LoadChildrenList();
        r = AsTreeObject(TqvObjectList::ByGUID(AGUID));
    }
    return r;
}

TqvTreeObject* TqvTreeObjectList::FindOrNew(const QString& AName, TqvClass ADefaultType)
{
    if (TqvTreeObject* r = ByName(AName))
        return r;
    // The new object is added through Parent(), so the list needs a tree parent to receive it.
    // ByName has already loaded the children list where needed, so an object still in storage is
    // found rather than made twice.
    return TqvTreeObject::New(ADefaultType, Parent(), false, QString(), AName);
}

void TqvTreeObjectList::GetAllOfClassWithProperty(TqvClass AClassType, const QString& APropertyName,
                                                  TqvSimpleTreeObjectList* AList, const Value& AValue) const
{
    // Looks at the direct children only, and adds to AList without clearing it first.
    for (TqvObject* o : FList) {
        auto* t = static_cast<TqvTreeObject*>(o);
        if (t->InheritsFrom(AClassType) && t->Properties()->GetValue(APropertyName) == AValue)
            AList->Add(t);
    }
}

namespace {
void SelectTree(TqvTreeObjectList* AList, bool ASelected)
{
    // Runs over a copy, because SetSelected can run the object's OnSelectedChanged script, and
    // other code may then change the list.
    const QList<TqvObject*> snapshot = AList->List();
    for (TqvObject* o : snapshot) {
        auto* t = static_cast<TqvTreeObject*>(o);
        t->SetSelected(ASelected);
        SelectTree(t->Items(), ASelected);
    }
}

void ClearSelectedTreeExcept(TqvTreeObjectList* AList, TqvClass AExcept)
{
    const QList<TqvObject*> snapshot = AList->List();
    for (TqvObject* o : snapshot) {
        auto* t = static_cast<TqvTreeObject*>(o);
        // Only the object itself is spared; its children are visited all the same. With a null
        // AExcept nothing is spared.
        if (!AExcept || !t->InheritsFrom(AExcept))
            t->SetSelected(false);
        ClearSelectedTreeExcept(t->Items(), AExcept);
    }
}
}

void TqvTreeObjectList::SelectAllTree(bool ASelected)
{
    // Fetched once, so that BeginUpdate and EndUpdate reach the same broadcaster. Null means that
    // no forms have to be told.
    IqvFormBroadcaster* b = qvFormList();
    if (b)
        b->BeginUpdate();
    SelectTree(this, ASelected);
    if (b)
        b->EndUpdate();
}

void TqvTreeObjectList::ClearSelected() { ClearSelectedTreeExcept(this, nullptr); }

void TqvTreeObjectList::ClearSelectedExceptType(TqvClass ATreeObjectClass)
{
    ClearSelectedTreeExcept(this, ATreeObjectClass);
}

void TqvTreeObjectList::SortByName()
{
    IqvFormBroadcaster* b = qvFormList();
    // Messages stay locked while each object gets its index, and the forms are refreshed once at
    // the end instead of once per object.
    if (b)
        b->LockMessages(true);
    TqvTreeObject* job = OpenJob();
    TqvObject::BeginUpdate(job);
    // A copy is sorted, as SetOrderIndex runs other code while the loop walks through it. The
    // stable sort keeps objects whose names compare equal in their present list order.
    QList<TqvObject*> sorted = FList;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](TqvObject* a, TqvObject* c) { return CompareNatural(a->GetName(), c->GetName()) < 0; });
    // Numbers the objects 0, 1, 2 and so on; the new order is kept in these indexes, not by moving
    // entries of FList here.
    for (qsizetype i = 0; i < sorted.size(); ++i)
        sorted[i]->SetOrderIndex(double(i));
    TqvObject::EndUpdate(job);
    if (b) {
        b->LockMessages(false);
        b->RefreshForms();
    }
}

TqvSimpleTreeObjectList* TqvTreeObjectList::AsSimpleList() const
{
    // The caller gets a new list and has to delete it; later changes of this list do not show in
    // it.
    auto* l = new TqvSimpleTreeObjectList();
    for (TqvObject* o : FList)
        l->Add(o);
    return l;
}

// ---- TqvTreeObject: construction and destruction -----------------------------------------

QV_IMPLEMENT_CLASS(TqvTreeObject, TqvObject)
void TqvTreeObject::GetClassIdentifiers(QStringList& AList) { TqvObject::GetClassIdentifiers(AList); }

TqvTreeObject::TqvTreeObject()
{
    // Entered before the two lists are made, so the object counts as live for any code their
    // constructors run. The destructor takes it out near its end.
    objectIndex().Insert(this);
    FProperties = new TqvPropertyList(this);
    FItems = new TqvTreeObjectList(this);
}

TqvTreeObject::~TqvTreeObject()
{
    // Set before anything is taken down, so that code called from here on can tell.
    // DoBeforeChanged, for one, records nothing for an object being destroyed.
    FState |= osDestroying;
    // Guarded references read nil before the children go.
    ReleaseObjectGuards(this);
    // Detach from the type, so that it holds no dangling inheritor (also
    // while the root is finalized: the type may outlive this object).
    if (FInheritsFrom && FInheritsFrom->FInheritsFromMe)
        FInheritsFrom->FInheritsFromMe->Remove(this);
    FInheritsFrom = nullptr;
    if (!FinalizingRoot) {
        // Breaking one link may take several entries out of the list, so the index is checked
        // against the count again on each round.
        if (FAliases && TreeHooks().BreakAliasLink)
            for (qsizetype i = FAliases->Count() - 1; i >= 0; --i)
                if (i < FAliases->Count())
                    TreeHooks().BreakAliasLink(FAliases->GetItem(int(i)));
    }
    delete FAliases;
    FAliases = nullptr;
    // The children go before the properties, so that a child being freed can still read the
    // properties of its parent.
    try {
        delete FItems;
    } catch (const std::exception&) {
        DialogService()->DebugMessage(QStringLiteral("Error freeing items!? ") + FName);
    }
    FItems = nullptr;
    try {
        delete FProperties;
    } catch (...) {
    }
    // Set to null because SetOrderIndex, DoEndUpdate, InvalidateTree and IsType test this field
    // and may still be called during the remaining steps.
    FProperties = nullptr;
    // The inheritors live on, so their pointers to this object are cleared. The field is written
    // directly: SetInheritsFrom would edit the list being walked and apply types again.
    if (FInheritsFromMe) {
        for (TqvObject* o : FInheritsFromMe->List())
            static_cast<TqvTreeObject*>(o)->FInheritsFrom = nullptr;
        delete FInheritsFromMe;
        FInheritsFromMe = nullptr;
    }
    if (!FinalizingRoot && TreeHooks().LeaveApplyTypeQueue)
        TreeHooks().LeaveApplyTypeQueue(this);
    // Needs FGUID as it was indexed, since the index looks there first and searches all its
    // entries only when that fails.
    GUIDIndex()->Delete(this);
    objectIndex().Remove(this);
    // Last: the steps above may still ask for the tags (made on first use).
    delete FStorageTags;
    FStorageTags = nullptr;
}

TqvTreeObject* TqvTreeObject::CreateStored(TqvClass AClass, TqvTreeObject* AParent, const QString& AGUID,
                                           const QString& AType, const QString& AName)
{
    // Null comes back for a null class, for a class that cannot make instances and for an instance
    // that is not a tree object.
    auto* obj = AsTreeObject(AClass && AClass->CreateInstance ? AClass->CreateInstance() : nullptr);
    if (!obj)
        return nullptr;
    obj->BeginUpdate();
    // Marks the object as light: its own properties and its children are still in storage. With
    // FChildListLoaded false, a missed lookup in its list loads the children.
    obj->FLoaded = false;
    obj->FChildListLoaded = false;
    obj->FIsNew = false;
    if (!AType.isEmpty())
        obj->Properties()->SetValue(QStringLiteral("Type"), Value(AType), TqvTypeProperty::StaticClass(),
                                    QStringLiteral("Item"));
    if (!AName.isEmpty())
        obj->SetName(AName);
    if (!AGUID.isEmpty())
        obj->SetGUID(AGUID);
    // Added after type, name and GUID are set, so the parent's list receives an object that can
    // already be told apart.
    if (AParent)
        AParent->Items()->Add(obj);
    obj->EndUpdate();
    return obj;
}

TqvTreeObject* TqvTreeObject::CreateTemporary(TqvClass AClass)
{
    // The object gets no GUID, name or parent here, and OnNew is not called; the caller holds the
    // only pointer this function gives out.
    auto* obj = AsTreeObject(AClass && AClass->CreateInstance ? AClass->CreateInstance() : nullptr);
    if (obj)
        obj->FTreeObjectState |= tosTemporary;
    return obj;
}

TqvTreeObject* TqvTreeObject::New(TqvClass AClass, TqvTreeObject* AParent, bool Temporary, const QString& AType,
                                  const QString& AName)
{
    auto* obj = AsTreeObject(AClass && AClass->CreateInstance ? AClass->CreateInstance() : nullptr);
    if (!obj)
        return nullptr;
    if (Temporary)
        obj->FTreeObjectState |= tosTemporary;
    // EndUpdate and OnNew run other code that may free the object. The guard pointer then turns
    // null, and New returns null instead of a dangling pointer.
    TqvTreeObject* guard = obj;
    {
        TqvMonitorGuard<TqvTreeObject> g(guard);
        obj->BeginUpdate();
        // A new object has nothing in storage, so it counts as fully loaded; otherwise a missed
        // lookup among its children would go to storage.
        obj->FLoaded = true;
        obj->FChildListLoaded = true;
        obj->FIsNew = true;
        // Writes the field and the index directly. OnNew copies the GUID into the property later.
        ForceGUID(obj, NewGUIDText());
        if (!AType.isEmpty())
            obj->Properties()->SetValue(QStringLiteral("Type"), Value(AType), TqvTypeProperty::StaticClass(),
                                        QStringLiteral("Item"));
        // Only an object with a parent gets a made-up name: an empty name becomes "New " and the
        // class identifier. Without a parent it stays unnamed.
        if (AParent) {
            obj->SetName(AName.isEmpty() ? QStringLiteral("New ") + obj->DefaultClassIdentifier() : AName);
            obj->SetOrderIndex(NOT_SET);
            AParent->Items()->Add(obj);
        } else if (!AName.isEmpty()) {
            obj->SetName(AName);
        }
        obj->EndUpdate();
        if (!guard)
            return nullptr;
        obj->OnNew();
        if (!guard)
            return nullptr;
        // Cleared only after OnNew, because SetInheritsFrom copies properties from the types into
        // an object while it is new.
        obj->FIsNew = false;
    }
    return obj;
}

TqvTreeObject* TqvTreeObject::NewAt(TqvClass AClass, TqvTreeObject* AObject, const QString& AType,
                                    const QString& AName, TMoveAction AMoveAction)
{
    auto* obj = AsTreeObject(AClass && AClass->CreateInstance ? AClass->CreateInstance() : nullptr);
    if (!obj)
        return nullptr;
    obj->BeginUpdate();
    obj->FLoaded = true;
    obj->FChildListLoaded = true;
    obj->FIsNew = true;
    ForceGUID(obj, NewGUIDText());
    if (!AType.isEmpty())
        obj->Properties()->SetValue(QStringLiteral("Type"), Value(AType), TqvTypeProperty::StaticClass(),
                                    QStringLiteral("Item"));
    obj->SetName(AName.isEmpty() ? QStringLiteral("New ") + obj->DefaultClassIdentifier() : AName);
    // Placement above, below or first or last inside the target (the move
    // routine of the copy-and-move unit does the same for moved objects).
    if (AObject) {
        TqvTreeObjectList* list = nullptr;
        int pos = 0;
        switch (AMoveAction) {
        case maAbove:
        case maBelow:
            // Above and below refer to the siblings, so a target without a parent offers no list;
            // the object is then made but not placed.
            list = AObject->Parent() ? AObject->Parent()->Items() : nullptr;
            if (list) {
                // The position is counted in order-index order, which the plain list need not
                // follow. For the third sibling, above gives 2 and below gives 3.
                std::unique_ptr<TqvSimpleObjectList> ordered(list->AsListOrdered());
                pos = ordered->IndexOf(AObject) + (AMoveAction == maBelow ? 1 : 0);
            }
            break;
        case maIntoTop:
            list = AObject->Items();
            pos = 0;
            break;
        case maIntoBottom:
            list = AObject->Items();
            pos = list->Count();
            break;
        }
        if (list) {
            // Given before the object is added, so that it enters the list with its final place.
            // The index is worked out while the list still lacks the object, which is what the
            // position was counted for.
            obj->SetOrderIndex(list->MakeOrderIndexForInsert(pos));
            list->Add(obj);
        }
    }
    // Unlike in New, OnNew runs here while the object is still updating.
    obj->OnNew();
    obj->EndUpdate();
    obj->FIsNew = false;
    return obj;
}

// ---- TqvTreeObject: overrides of the object base ---------------------------------------

// The parent list's cached tree parent: the same cast, made once per change
// of the tree's structure rather than on every step up a path.
TqvTreeObject* TqvTreeObject::Parent() const { return ParentList() ? ParentList()->TreeParent() : nullptr; }

void TqvTreeObject::SetNameProperty(const QString& AValue)
{
    TqvProperty* p = FProperties->ByName(QStringLiteral("Name"));
    if (p) {
        // The name becomes the object's own: an adjustment from before is cleared and the mark of
        // an inherited value is taken off.
        p->SetAdjust(QString());
        p->SetFormula(AValue);
        p->SetIsInherited(false);
    } else {
        p = FProperties->New(TqvTextProperty::StaticClass(), QStringLiteral("Name"), AValue);
        p->SetGroup(QStringLiteral("Item"));
    }
    p->SetStorageDefinition(true);
}

void TqvTreeObject::SetName(const QString& AValue)
{
    // No file or folder name can hold a NUL: such an object could never be
    // stored.
    if (AValue.contains(QChar(0))) {
        DialogService()->MessageDlg(gsvalidName + QStringLiteral("\r\nA name cannot hold a NUL character."),
                                    mtError, mbOK);
        return;
    }
    // Comes before any change, so that a record made of the object still holds the old name.
    BeforeChanged({});
    // The field goes first. The event of the property then finds a result equal to FName, so it
    // neither sets the name again nor logs a renaming.
    TqvObject::SetName(AValue);
    SetNameProperty(AValue);
}

void TqvTreeObject::SetGUID(const QString& AValue)
{
    // Only the property is written here. FGUID and the GUID index follow when its event reaches
    // DoUpdateRapidFireVariables; ForceGUID is the way to set them at once.
    TqvProperty* p = FProperties->ByName(QStringLiteral("GUID"));
    if (!p)
        p = FProperties->New(TqvTextProperty::StaticClass(), QStringLiteral("GUID"), AValue);
    else
        p->SetFormula(AValue);
    p->SetStorageDefinition(true);
    p->SetInheritAction(iaIgnore);
}

void TqvTreeObject::ForceGUID(TqvTreeObject* AObject, const QString& AGUID)
{
    if (AObject)
        ForceGUIDText(AObject, TqvGUIDText(AGUID));
}

void TqvTreeObject::ForceGUIDText(TqvTreeObject* AObject, const TqvGUIDText& AGUID)
{
    if (!AObject)
        return;
    // Another object with the same GUID may hold the entry, and that entry must stay.
    const bool indexed = GUIDIndex()->Get(AObject->FGUID) == AObject;
    // Loading reads an item's GUID again from its "GUID" property: the
    // same GUID, indexed for the object already, is left as it stands.
    if (indexed && !AGUID.isEmpty() && AObject->FGUID == AGUID)
        return;
    // The index is keyed by the text, so the old entry has to go while FGUID still holds the old
    // GUID, and the new one is made after the field has changed.
    if (indexed)
        GUIDIndex()->Remove(AObject->FGUID);
    AObject->FGUID = AGUID;
    GUIDIndex()->Add(AObject);
}

namespace {
// Whether setting the "OrderIndex" property to this text would change
// nothing: the property (found as the list's ByName finds it) is a plain
// number property of its own that holds the text already. Loading sets the
// index once per event of that property.
bool OrderIndexPropertyHolds(const TqvPropertyList* AList, double AIndex)
{
    static const QString flat = QStringLiteral("ORDERINDEX");
    const QList<TqvObject*>& list = AList->List();
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        // The key is set for exactly this flat name: only other names that
        // match it ignoring case need the text compare.
        if (list[i]->KnownName() != knOrderIndex) {
            // The lengths are compared first, which rules out most names without reading their
            // characters.
            const QString& n = list[i]->NameFlat();
            if (n.size() != flat.size() || n.compare(flat, Qt::CaseInsensitive) != 0)
                continue;
        }
        auto* p = static_cast<TqvProperty*>(list[i]);
        // The first match decides, also when the answer is no: an inherited property, one of
        // another class or one with another text has to go through SetValue.
        return p->ClassType() == TqvNumberProperty::StaticClass() && !p->IsInherited() && !p->InheritedFrom() &&
               FloatToStrIs(AIndex, p->FormulaText());
    }
    return false;
}
}

void TqvTreeObject::SetOrderIndex(double AValue)
{
    // The base sets FOrderIndex, and the steps below use that field rather than AValue, so that
    // property and field agree on what was stored.
    TqvObject::SetOrderIndex(AValue);
    if (!FProperties)
        return;
    // Ends a round trip: SetValue below raises an event of the property,
    // DoUpdateRapidFireVariables calls this method again, and the text then matches.
    if (OrderIndexPropertyHolds(FProperties, FOrderIndex))
        return;
    const Value index(FOrderIndex);
    auto& hooks = TreeHooks();
    // Types are not applied for a mere change of order. Both calls have to stay in pairs around
    // SetValue.
    if (hooks.BlockApplyType)
        hooks.BlockApplyType(true);
    FProperties->SetValue(QStringLiteral("OrderIndex"), index, TqvNumberProperty::StaticClass());
    if (hooks.BlockApplyType)
        hooks.BlockApplyType(false);
}

void TqvTreeObject::SetSelected(bool AValue)
{
    // Compared with the field after the base call, not with AValue, so the script runs only if the
    // selection has really changed.
    const bool was = FSelected;
    TqvObject::SetSelected(AValue);
    if (was != FSelected && TreeHooks().ExecuteScript)
        if (TqvProperty* p = FProperties->ByName(QStringLiteral("OnSelectedChanged")))
            TreeHooks().ExecuteScript(p);
}

void TqvTreeObject::SetType(const QString& AValue)
{
    // The comparison is exact, so a change of case alone is applied as a new type, although IsType
    // ignores case. It also ends the round when the event of the "Type" property brings back the
    // same text.
    if (FType == AValue)
        return;
    BeforeChanged({});
    FType = AValue;
    ApplyType(false);
    Changed({});
}

void TqvTreeObject::ApplyType(bool Force)
{
    if (TreeHooks().ApplyType)
        TreeHooks().ApplyType(this, Force);
}

void TqvTreeObject::DoBeginUpdate()
{
    if (FProperties)
        FProperties->BeginUpdate();
}

void TqvTreeObject::DoEndUpdate()
{
    // Types held back during the update are applied while the property list is still in its own
    // update, so the properties they change belong to the same batch.
    if (TypeAppliedWhileUpdating)
        ApplyType(false);
    if (FProperties)
        FProperties->EndUpdate();
    // Makes up for a call that InvalidateTree put off because the object was updating.
    if (FNeedsInvalidateTree)
        InvalidateTree();
}

void TqvTreeObject::DoChanged(TChangedFlags AFlags)
{
    TqvObject::DoChanged(AFlags);
    // The inheritors take nothing from the place of this object among its siblings, so a change of
    // order does not make them apply their type again.
    if (FShowInPropertiesDialog || AFlags.Contains(cfOrderIndex) || !FInheritsFromMe)
        return;
    // ApplyType can change who inherits from this object. The loop therefore runs over a copy and
    // skips those that have left the list meanwhile.
    const QList<TqvObject*> snapshot = FInheritsFromMe->List();
    for (qsizetype i = snapshot.size() - 1; i >= 0; --i)
        if (FInheritsFromMe->Contains(snapshot[i]))
            static_cast<TqvTreeObject*>(snapshot[i])->ApplyType(false);
}

void TqvTreeObject::DoBeforeChanged(TChangedFlags)
{
    auto& hooks = TreeHooks();
    // One record per object is enough within a group, as the first already holds the state before
    // the group's changes.
    if (hooks.ObjectModifiedInCurrentGroup && hooks.ObjectModifiedInCurrentGroup(this))
        return;
    if (Destroying() || Loading() || ChangeLocked())
        return;
    if (hooks.NewModifiedChange)
        hooks.NewModifiedChange(this);
}

void TqvTreeObject::DoAdded()
{
    if (!Loading() && TreeHooks().NewAddedChange)
        TreeHooks().NewAddedChange(this);
}

void TqvTreeObject::DoBeforeRemoved()
{
    // Emptied rather than set to false, since other children may remain; HasChildren works the
    // answer out again. This has to happen before the removal, while Parent() still leads to the
    // parent.
    if (TqvTreeObject* p = Parent())
        p->FHasChildren = Value();
    auto& hooks = TreeHooks();
    if (hooks.ObjectRemovedInCurrentGroup && hooks.ObjectRemovedInCurrentGroup(this))
        return;
    if (hooks.NewRemovedChange)
        hooks.NewRemovedChange(this);
}

void TqvTreeObject::DoRemoved() {}

void TqvTreeObject::DoUnloaded()
{
    if (auto* b = qvFormList())
        b->ObjectUnloaded(this);
}

// ---- Name ------------------------------------------------------------------------------------

QString TqvTreeObject::SetNameUnique(const QString& AName)
{
    // Tells whether another object in the same list bears the name, ignoring case. The object's
    // own present name does not count, and without a parent list every name is free.
    auto taken = [this](const QString& ACandidate) {
        if (!FParentList)
            return false;
        for (TqvObject* o : FParentList->List())
            if (o != this && o->GetName().compare(ACandidate, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    if (!taken(AName)) {
        SetName(AName);
        return AName;
    }
    qsizetype d = AName.size();
    // Only the digits 0 to 9 are accepted, because IncrementDigits counts by character code and
    // expects a nine to be the last digit.
    while (d > 0 && AName[d - 1].isDigit() && AName[d - 1].unicode() < 128)
        --d;
    const bool hasDigits = d < AName.size();
    // The counter is joined as it was: a taken "Wall 7" leads to "Wall 8" and a taken "Wall7" to
    // "Wall8". A name without digits gets a space, so "Wall" is followed by "Wall 2".
    const QString sep = !hasDigits || (d > 0 && AName[d - 1] == QLatin1Char(' ')) ? QStringLiteral(" ") : QString();
    QString base;
    // The counter as a digit text, so that a counter of any length still
    // counts up.
    QString counter;
    QString candidate;
    if (hasDigits) {
        base = AName.left(d).trimmed();
        counter = AName.mid(d);
        // Leading zeros are dropped, so a taken "Wall007" first tries "Wall7". A single zero stays
        // as a digit to count from.
        while (counter.size() > 1 && counter[0] == QLatin1Char('0'))
            counter.remove(0, 1);
        candidate = base + sep + counter;
    } else {
        base = AName;
        counter = QStringLiteral("1");
        candidate = AName;
    }
    // Ends for certain: each round makes a new, higher number and the list holds a finite count of
    // names.
    while (taken(candidate)) {
        counter = IncrementDigits(counter);
        candidate = base + sep + counter;
    }
    SetName(candidate);
    return candidate;
}

// ---- Tree parent of a list --------------------------------------------------------------------

TqvTreeObject* TqvObjectList::RenewTreeParent() const
{
    if (!FParent)
        return nullptr;
    // The cast depends on the parent and its dynamic type alone; the type
    // changes while the parent is made and freed.
    FTreeParent = AsTreeObject(FParent);
    FTreeParentType = &typeid(*FParent);
    return FTreeParent;
}

// ---- Rapid-fire update -----------------------------------------------------------------------

void TqvTreeObject::PropertyChanged(TqvProperty* AProperty)
{
    // Changes during unloading are not copied into the fields, so the object keeps the name, GUID
    // and type last read.
    if (!FUnloading)
        UpdateRapidFireVariables(AProperty);
}

void TqvTreeObject::PropertyInvalidated(TqvProperty* AProperty) { UpdateRapidFireVariables(AProperty); }

void TqvTreeObject::PropertyResultChanged(TqvProperty* AProperty) { UpdateRapidFireVariables(AProperty); }

void TqvTreeObject::PropertyAdded(TqvProperty* AProperty)
{
    // The remembered value goes in before the fields are updated, so that they read it and not the
    // formula the property was made with.
    if (AProperty->IsNew() && AProperty->RememberValue() && !AProperty->IsInherited())
        AProperty->SetFormula(AProperty->GetRememberValue());
    UpdateRapidFireVariables(AProperty);
}

void TqvTreeObject::PropertyRenamed(TqvProperty*, const QString&) {}

namespace {
// The caches kept for properties of these names.
bool CacheOfName(TqvKnownName AName, TqvTreeObject::TCache& ACache)
{
    // For any other name ACache is left unset, so a caller may use it only after a true result.
    switch (AName) {
    case knMeasurementType: ACache = TqvTreeObject::rfMeasurementType; return true;
    case knEnglishDisplayType: ACache = TqvTreeObject::rfEnglishDisplayType; return true;
    case knDragDropAction: ACache = TqvTreeObject::rfDragDropAction; return true;
    case knDoubleClickAction: ACache = TqvTreeObject::rfDoubleClickAction; return true;
    case knLaunchAction: ACache = TqvTreeObject::rfLaunchAction; return true;
    case knIcon: ACache = TqvTreeObject::rfIcon; return true;
    default: return false;
    }
}

// The text of a property's result as ResultAsString gives it, in place when
// the result holds a text (else made in AScratch): valid until other code
// runs. A copy of a shared text costs two locked counter updates.
const QString& ResultTextInPlace(TqvProperty* AProperty, QString& AScratch)
{
    const Value& r = AProperty->ResultInPlace();
    if (r.IsString())
        return r.AsRawString();
    AScratch = VarToStringDef(r, QString());
    return AScratch;
}

// Whether AText is the text of AGUID, as comparing their GUID forms tells.
// The form of the text last asked about is kept: the events of one GUID
// property read the same text (shared with its formula) one after the other.
// Only text in counted storage is known again by where its characters lie:
// the copy kept here makes any change of them go to a copy.
bool GUIDTextIs(const QString& AText, const TqvGUIDText& AGUID)
{
    struct TLast
    {
        QString Text;
        TqvGUIDText GUID;
    };
    thread_local TLast last;
    const bool counted = const_cast<QString&>(AText).data_ptr().d_ptr() != nullptr;
    if (!counted)
        return AGUID == TqvGUIDText(AText);
    // Equal address and length prove equal text without reading it, because the copy in last holds
    // on to the storage: it cannot be freed and used again for another text.
    if (AText.constData() != last.Text.constData() || AText.size() != last.Text.size()) {
        last.GUID = AText;
        last.Text = AText;
    }
    return AGUID == last.GUID;
}
}

const Value& TqvTreeObject::NoCache()
{
    static const Value none;
    return none;
}

void TqvTreeObject::PropertyRemoved(TqvProperty* AProperty)
{
    TCache cache;
    // A removed property leaves an empty cache, whereas a changed one is marked with varPending()
    // in DoUpdateRapidFireVariables.
    if (CacheOfName(AProperty->KnownName(), cache))
        if (FCaches)
            FCaches[cache] = Value();
}

void TqvTreeObject::UpdateRapidFireVariables(TqvProperty* AProperty)
{
    // The flag on the property stops recursion: the update below may set attributes or values of
    // the same property, whose events lead back here.
    if (FBlockUpdateRapidFireVariables || FinalizingRoot || !AProperty || AProperty->UpdatingRapidFireVariable)
        return;
    AProperty->UpdatingRapidFireVariable = true;
    // The update may free the property, for instance through a change of type. The guard pointer
    // then turns null, and the flag is reset only on a property that still exists.
    TqvProperty* guard = AProperty;
    TqvMonitorGuard<TqvProperty> g(guard);
    try {
        // The flag is reset on an exception too; otherwise the property would be shut out of later
        // updates.
        DoUpdateRapidFireVariables(AProperty);
    } catch (...) {
        if (guard)
            guard->UpdatingRapidFireVariable = false;
        throw;
    }
    if (guard)
        guard->UpdatingRapidFireVariable = false;
}

void TqvTreeObject::DoUpdateRapidFireVariables(TqvProperty* AProperty)
{
    // The key of the name settles each event without a text compare.
    const TqvKnownName known = AProperty->KnownName();
    if (known == knNone)
        return;
    if (known == knGUID) {
        QString scratch;
        if (!GUIDTextIs(ResultTextInPlace(AProperty, scratch), FGUID)) {
            // Copied: the changes below run other code.
            const QString guid = AProperty->ResultAsString();
            // The old entry is taken out under the old GUID, and only if it is this object's own.
            // The new one can be added only after the field has changed.
            if (GUIDIndex()->Get(FGUID) == this)
                GUIDIndex()->Remove(FGUID);
            // The base version sets the field alone; this class's own SetGUID would write the
            // property that is just being read.
            TqvObject::SetGUID(guid);
            GUIDIndex()->Add(this);
        }
        AProperty->SetSystemLocked(true);
        AProperty->SetSystemHidden(true);
        AProperty->SetInheritAction(iaIgnore);
    } else if (known == knName) {
        QString scratch;
        if (ResultTextInPlace(AProperty, scratch) != FName) {
            const QString name = AProperty->ResultAsString();
            // Logged before the name changes, so that FullPath() still shows the old one.
            AddToActionLog(QStringLiteral("Item renamed: ") + FullPath() + QStringLiteral(" to ") + name);
            TqvObject::SetName(name);
        }
        AProperty->SetRequired(true);
        AProperty->SetInheritAction(iaIgnore);
    } else if (known == knOrderIndex) {
        // A result that is not a number counts as 0.
        SetOrderIndex(AProperty->ResultAsFloat(0));
        AProperty->SetSystemHidden(true);
        AProperty->SetStorageDefinition(true);
    } else if (known == knType) {
        const Value& r = AProperty->ResultInPlace();
        if (r.IsString()) {
            // The usual case, compared in place: SetType changes nothing
            // for the type the object has.
            if (r.AsRawString() != FType)
                SetType(QString(r.AsRawString()));
        } else if (QString t; TryVarAsString(r, t)) {
            // Reached only if the result could be turned into a text; otherwise the object keeps
            // its type.
            SetType(t);
        }
    } else if (known == knQty) {
        const QString& f = AProperty->FormulaText();
        // The same text (usually sharing its characters) was read already.
        if (f.size() == FQtyFormulaRead.size() && (f.constData() == FQtyFormulaRead.constData() || f == FQtyFormulaRead) &&
            !f.isNull())
            return;
        // The four flags depend on the formula text alone, so they are worked out once per text.
        // The formula "[Area] * 2" sets FQtyUsesArea and clears the other three.
        FQtyFormulaRead = f;
        FQtyUsesArea = f.contains(QLatin1String("[area]"), Qt::CaseInsensitive);
        FQtyUsesLinear = f.contains(QLatin1String("[linear total]"), Qt::CaseInsensitive);
        FQtyUsesSegment = f.contains(QLatin1String("[segment count]"), Qt::CaseInsensitive);
        FQtyUsesCount = f.contains(QLatin1String("[point count]"), Qt::CaseInsensitive);
    } else {
        TCache cache;
        // The new result is not evaluated here; the cache is only marked as pending.
        if (CacheOfName(known, cache))
            SetCache(cache, varPending());
    }
}

// ---- OnNew, loading, children ------------------------------------------------------------------

void TqvTreeObject::OnNew()
{
    if (!FProperties->ByName(QStringLiteral("Type")))
        FProperties->New(TqvTypeProperty::StaticClass(), QStringLiteral("Type"), QString())
            ->SetGroup(QStringLiteral("Item"));
    // New and NewAt have given a GUID already; an object that reaches this point without one gets
    // it here.
    if (FGUID.isEmpty())
        ForceGUID(NewGUIDText());
    TqvProperty* p = FProperties->ByName(QStringLiteral("GUID"));
    if (!p)
        p = FProperties->New(TqvTextProperty::StaticClass(), QStringLiteral("GUID"), FGUID);
    // Here the property follows the field. Its event then finds the GUID the object already has
    // and leaves the index alone.
    p->SetFormula(FGUID);
    p->SetSystemLocked(true);
    p->SetSystemHidden(true);
    p->SetInheritAction(iaIgnore);
}

bool TqvTreeObject::HasChildren()
{
    const int count = TqvObjectList::Count(FItems);
    // With the children list loaded, the count in memory is the truth and replaces any earlier
    // answer.
    if (GetChildListLoaded())
        FHasChildren = Value(count > 0);
    if (FHasChildren.IsEmpty()) {
        bool has = count > 0;
        // Storage is asked only if no child is in memory and no answer is kept. The answer is then
        // kept until DoBeforeRemoved empties it.
        if (!has && TreeHooks().StorageChildCount)
            has = TreeHooks().StorageChildCount(this) > 0;
        FHasChildren = Value(has);
    }
    // Children in memory outweigh a kept answer: if false was kept for a light object and one
    // child has been added since, the count of 1 makes it true.
    const bool r = VarToBoolDef(FHasChildren, false) || count > 0;
    FHasChildren = Value(r);
    return r;
}

void TqvTreeObject::Load()
{
    // FLoaded stays as it is while loading is locked, so a later call can still load the object.
    if (LoadLocked())
        return;
    if (TreeHooks().Load)
        TreeHooks().Load(this);
    else
        FLoaded = true; // nothing to load from
}

void TqvTreeObject::LoadChildrenList()
{
    // Without a hook the list is marked as loaded, since ByName and ByGUID would otherwise call
    // this again on each miss.
    if (TreeHooks().LoadChildrenList)
        TreeHooks().LoadChildrenList(this);
    else
        FChildListLoaded = true;
}

void TqvTreeObject::LoadTree()
{
    if (TreeHooks().LoadTree)
        TreeHooks().LoadTree(this);
}

bool TqvTreeObject::GetTreeLoading() const
{
    // A tree load is marked on the object where it started, so everything below it has to look
    // upwards to find out.
    for (const TqvTreeObject* o = this; o; o = o->Parent())
        if (o->FTreeLoading)
            return true;
    return false;
}

bool TqvTreeObject::GetExpandedInTemplatesTree(QObject* ATreeList) const
{
    // Compared by address only: a tree list that is gone is null here.
    return ATreeList && std::any_of(FTemplatesExpandedList.cbegin(), FTemplatesExpandedList.cend(),
                                    [ATreeList](const QPointer<QObject>& p) { return p.data() == ATreeList; });
}

void TqvTreeObject::SetExpandedInTemplatesTree(QObject* ATreeList, bool AValue)
{
    // Removing the old entry first keeps each tree list in at most once, and entries of tree lists
    // that are gone are cleared out on the way.
    FTemplatesExpandedList.removeIf([ATreeList](const QPointer<QObject>& p) { return p.isNull() || p.data() == ATreeList; });
    if (ATreeList && AValue)
        FTemplatesExpandedList.append(ATreeList);
}

TqvSimpleTreeObjectList* TqvTreeObject::GetAliases()
{
    // Made when first asked for, so the result is not null. The object owns the list and frees it
    // in its destructor.
    if (!FAliases)
        FAliases = new TqvSimpleTreeObjectList();
    return FAliases;
}

TqvSimpleTreeObjectList* TqvTreeObject::GetInheritFromMe()
{
    // Asking is enough to make the list; code that only wants to know whether there are inheritors
    // tests FInheritsFromMe instead.
    if (!FInheritsFromMe)
        FInheritsFromMe = new TqvSimpleTreeObjectList();
    return FInheritsFromMe;
}

void TqvTreeObject::LockChanged(bool ALock)
{
    // Locks are counted: two locks need two unlocks, and an unlock too many is ignored. LockLoad
    // counts in the same way.
    if (ALock)
        ++FLockChangeCount;
    else if (FLockChangeCount > 0)
        --FLockChangeCount;
}

void TqvTreeObject::LockLoad(bool ALock)
{
    if (ALock)
        ++FLockLoadCount;
    else if (FLockLoadCount > 0)
        --FLockLoadCount;
}

void TqvTreeObject::InvalidateTree()
{
    // While the root loads, the formulas are read afresh when first asked.
    const TqvTreeObject* root = RootObject();
    // FInvalidatingTree stops a second run on the same object when an event from the loop below
    // leads back here.
    if (FinalizingRoot || (root && root->Loading()) || FInvalidatingTree || GetTreeLoading())
        return;
    // Put off until the update ends; DoEndUpdate sees the flag and calls again.
    if (Updating()) {
        FNeedsInvalidateTree = true;
        return;
    }
    FInvalidatingTree = true;
    TqvTreeObject* self = this;
    TqvMonitorGuard<TqvTreeObject> g(self);
    if (FProperties) {
        // PropertyInvalidated runs other code that may add or free properties. The loop runs over
        // a copy, and each pointer is looked up in the live list before it is used.
        const QList<TqvObject*> snapshot = FProperties->List();
        for (qsizetype i = snapshot.size() - 1; i >= 0 && self; --i) {
            auto* p = static_cast<TqvProperty*>(snapshot[i]);
            if (!FProperties->List().contains(p))
                continue;
            const QString f = p->GetFormula();
            // Only a formula with a reference in brackets can change its result with the
            // surroundings, so a plain "24" is left alone. "PageGUID" is invalidated whatever its
            // formula.
            if ((f.contains(QLatin1Char('[')) && f.contains(QLatin1Char(']'))) ||
                p->GetName() == QLatin1String("PageGUID")) {
                p->QuietInvalidate();
                PropertyInvalidated(p);
            }
        }
    }
    if (self && FItems) {
        // Handling one child may remove another or free this object, so both are checked before
        // each step.
        const QList<TqvObject*> children = FItems->List();
        for (TqvObject* c : children)
            if (self && FItems->List().contains(c))
                static_cast<TqvTreeObject*>(c)->InvalidateTree();
    }
    // The flags are members, so they are reset only if the object has outlived the loops.
    if (self) {
        FInvalidatingTree = false;
        FNeedsInvalidateTree = false;
    }
}

void TqvTreeObject::ClearSelectedTree()
{
    SetSelected(false);
    FItems->ClearSelected();
}

void TqvTreeObject::ClearSelectedExceptType(TqvClass ATreeObjectClass)
{
    // A null class spares nothing, as in the lists.
    if (!ATreeObjectClass || !InheritsFrom(ATreeObjectClass))
        SetSelected(false);
    FItems->ClearSelectedExceptType(ATreeObjectClass);
}

// ---- Types ----------------------------------------------------------------------------------

void TqvTreeObject::SetInheritsFrom(TqvTreeObject* AValue)
{
    BeginUpdate();
    // Both ends of the link change together: the object leaves the list of its old type before the
    // pointer moves, and enters the list of the new one at most once.
    if (AValue != FInheritsFrom) {
        ObjectStructureChanged();
        if (FInheritsFrom && FInheritsFrom->FInheritsFromMe)
            FInheritsFrom->FInheritsFromMe->Remove(this);
        FInheritsFrom = AValue;
        if (AValue && !AValue->GetInheritFromMe()->Contains(this))
            AValue->GetInheritFromMe()->Add(this);
    }
    // Done even if the type is the same object as before, so that applying a type again picks up
    // what has changed in its properties.
    FProperties->InheritFrom(AValue ? AValue->Properties() : nullptr);
    if (FIsNew || !IsUnderAJob()) {
        // Holding this object from the start ends the walk if the types form a ring, such as A
        // inheriting from B and B from A. The nearest type is pulled from first.
        QSet<TqvTreeObject*> seen{this};
        for (TqvTreeObject* t = AValue; t && !seen.contains(t); t = t->FInheritsFrom) {
            seen.insert(t);
            FProperties->PullCopyProperties(t->Properties());
        }
    }
    if (FInheritsFromMe) {
        // What the inheritors get through this object may have changed with its type, so they
        // apply theirs again. The copy is needed because that can edit the list.
        const QList<TqvObject*> snapshot = FInheritsFromMe->List();
        for (qsizetype i = snapshot.size() - 1; i >= 0; --i)
            static_cast<TqvTreeObject*>(snapshot[i])->ApplyType(false);
    }
    EndUpdate();
}

bool TqvTreeObject::IsType(const QString& AType) const
{
    // The set ends the walk if the chain of types runs in a ring.
    QSet<const TqvTreeObject*> seen;
    for (const TqvTreeObject* o = this; o && !seen.contains(o); o = o->FInheritsFrom) {
        seen.insert(o);
        // Reads the result of the "Type" property at each step, not FType. An object of type "Base
        // Cabinet" whose type object has the type "Cabinet" answers true to both, in any case of
        // letters.
        TqvProperty* p = o->FProperties ? o->FProperties->ByNameFlat(QStringLiteral("TYPE")) : nullptr;
        const QString t = p ? VarToStringDef(p->GetResultValue(), QString()) : QString();
        if (t.compare(AType, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}
