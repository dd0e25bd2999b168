#include "model/qvChangeGroups.h"
#include "model/qvChangeGroupSteps.h"

#include "base/qvActionLog.h"
#include "base/qvNumberFormat.h"
#include "model/qvItems.h"
#include "model/qvListJoining.h"
#include "model/qvObjectPaths.h"
#include "model/qvObjectXML.h"
#include "model/qvProperties.h"
#include "model/qvPropertyKinds.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "model/qvValue.h"
#include "base/qvWindows.h"
#include "storage/qvStorage.h"

#include <QAction>
#include <algorithm>
#include <QSet>
#include <pugixml.hpp>

uint32_t ChangeGroupCount = 0;
bool CancelingChanges = false;
int32_t NotUndoableCount = 0;
TPostingChangesEvent OnPostingChange;
TUngroupedChangeEvent OnUngroupedChange;

namespace {
int32_t FLockChangesCount = 0;

// Modified items whose snapshot was taken before the object was read from
// its storage: it lacks the stored properties, so the undo keeps properties
// it does not name.
QSet<const TChangeItem*>& PartialSnapshots()
{
    static auto* items = new QSet<const TChangeItem*>();
    return *items;
}

using TUndoStepList = QList<QPair<std::function<void()>, std::function<void()>>>;
// The undo steps of the groups that have any.
QHash<TChangeGroup*, TUndoStepList>& UndoSteps()
{
    // Never freed: groups may outlive it at shut-down.
    static auto* steps = new QHash<TChangeGroup*, TUndoStepList>();
    return *steps;
}
// The GUIDs of the properties the last undo removed, by owner GUID and
// property name (both upper case).
QHash<QString, QString>& UndonePropertyGUIDs()
{
    static auto* guids = new QHash<QString, QString>();
    return *guids;
}

QString UndonePropertyKey(TqvTreeObject* AOwner, const QString& AName)
{
    return AOwner->GetGUID().toUpper() + QLatin1Char('\n') + AName.toUpper();
}

// Writing to the storages.
constexpr int crPosting = crWaitRed;

void PostEvent(int AEvent, const QString& AText)
{
    AutomationEvents()->PostEvent(AEvent, AText.isEmpty() ? QStringLiteral("NONAME") : AText);
}

QString LastSegment(const QString& APath)
{
    const qsizetype i = APath.lastIndexOf(QLatin1Char('\\'));
    return i < 0 ? APath : APath.mid(i + 1);
}

// The path of the parent: the text before the last "\" (a trailing "\"
// removed first).
QString ParentPath(QString APath)
{
    if (APath.endsWith(QLatin1Char('\\')))
        APath.chop(1);
    const qsizetype i = APath.lastIndexOf(QLatin1Char('\\'));
    return i < 0 ? QString() : APath.left(i);
}

// The object a GUID path starts from: the root, or before a root exists the
// object of the path's first GUID.
TqvTreeObject* PathBase(const QString& APath)
{
    if (TqvTreeObject* root = RootObject())
        return root;
    const qsizetype i = APath.indexOf(QLatin1Char('\\'));
    return GUIDIndex()->Get(i < 0 ? APath : APath.left(i));
}

TqvTreeObject* FindAt(const QString& APath)
{
    TqvTreeObject* base = PathBase(APath);
    if (!base)
        return nullptr;
    return APath.isEmpty() ? base : base->FindObject(APath);
}

TqvStorage* StorageAt(const QString& APath)
{
    TqvTreeObject* base = PathBase(APath);
    return base ? dynamic_cast<TqvStorage*>(StorageOfPath(base, APath)) : nullptr;
}

// Whether the object's FullGUIDPath is APath, without making that path:
// the path's segments from its end, each compared in its GUID's kept form
// (a segment of the packed form is packed, not copied).
bool GUIDPathIs(const TqvTreeObject* AObject, const QString& APath)
{
    qsizetype end = APath.size();
    for (const TqvTreeObject* o = AObject; o; o = o->Parent()) {
        qsizetype start = 0;
        if (o->Parent()) {
            const qsizetype separator = end > 0 ? APath.lastIndexOf(QLatin1Char('\\'), end - 1) : -1;
            if (separator < 0)
                return false;
            start = separator + 1;
        }
        if (o->GUIDText() != QString::fromRawData(APath.constData() + start, end - start))
            return false;
        end = start - 1;
    }
    return true;
}

// Tells of a change that no open group takes.
void CheckGrouped(TChangeType AType, TqvTreeObject* AObject)
{
    if (!OnUngroupedChange)
        return;
    TChangeGroup* g = ChangeGroupList()->Last();
    if (!g || !g->Open())
        OnUngroupedChange(AType, AObject);
}

// The common guards of the three recorders.
bool Recordable(TqvTreeObject* AObject)
{
    if (!AObject || FLockChangesCount > 0 || CancelingChanges || FinalizingRoot)
        return false;
    if (AObject->Temporary())
        return false;
    return AObject == RootObject() || AObject->Parent();
}

// Saves the object (or its tree); false when a save failed, which the
// storage base shows by keeping the GUID on the retry list.
bool SaveChecked(TqvTreeObject* AObject, bool ATree)
{
    const QStringList before = CouldntSaveList();
    const QString guid = AObject->GetGUID();
    TqvTreeObject* guard = AObject;
    {
        TqvMonitorGuard<TqvTreeObject> monitor(guard);
        if (ATree)
            AObject->SaveTree();
        else
            AObject->Save();
    }
    const QStringList& after = CouldntSaveList();
    if (after.contains(guid, Qt::CaseInsensitive))
        return false;
    for (const QString& g : after)
        if (!before.contains(g, Qt::CaseInsensitive))
            return false;
    return true;
}

// Saves the object and every loaded object below it, one record each (a
// kind without tree writing keeps them this way too).
bool SaveEachLoaded(TqvTreeObject* AObject)
{
    bool ok = SaveChecked(AObject, false);
    TqvTreeObjectList* items = AObject->GetChildListLoaded() ? AObject->Items() : nullptr;
    for (int i = 0; i < TqvObjectList::Count(items); ++i)
        ok = SaveEachLoaded(items->GetItem(i)) && ok;
    return ok;
}

// A move in a storage that cannot carry it: the record at the old place
// goes first (so no two records share the GUID), then the object is written
// at the new place with fresh tags.
bool MoveBySavingAgain(TqvStorage* AStorage, TqvTreeObject* AObject, const QString& AOldGUIDPath,
                       TqvTagList* AOldTags)
{
    AStorage->DeleteObject(AOldGUIDPath, AOldTags);
    if (!AObject)
        return true;
    TqvTreeObject* guard = AObject;
    TqvMonitorGuard<TqvTreeObject> monitor(guard);
    const bool ok = SaveEachLoaded(AObject);
    return guard && ok;
}

// An added copy takes the large images and files of its source.
void PullCopiedPayloads(TqvTreeObject* AObject, TqvTreeObject* ASource)
{
    auto& hooks = CopyPayloadHooks();
    TqvPropertyList* props = AObject->Properties();
    for (int i = 0; i < props->Count(); ++i) {
        TqvProperty* p = props->GetProperty(i);
        if (p->IsInherited())
            continue;
        TqvProperty* source = ASource->Properties()->ByName(p->GetName());
        if (auto* image = dynamic_cast<TqvLargeImageProperty*>(p)) {
            auto* from = dynamic_cast<TqvLargeImageProperty*>(source);
            if (from && hooks.TakeImage) {
                from->GetResultValue();
                hooks.TakeImage(image, from);
            }
        } else if (auto* file = dynamic_cast<TqvLargeFileProperty*>(p)) {
            auto* from = dynamic_cast<TqvLargeFileProperty*>(source);
            TqvStorage* storage = from ? TqvStorage::NearestStorage(ASource, false) : nullptr;
            if (storage && hooks.SetFileFromFile) {
                const QString location = storage->GetFilePropertyLocation(from);
                if (!location.isEmpty())
                    hooks.SetFileFromFile(file, location);
            }
        }
    }
}
}

TqvCopyPayloadHooks& CopyPayloadHooks()
{
    static TqvCopyPayloadHooks hooks;
    return hooks;
}

TChangeGroupList* ChangeGroupList()
{
    static TChangeGroupList list;
    return &list;
}

// ---- Deleted properties -----------------------------------------------------------------------

TDeletedProperty::TDeletedProperty() : FStorageTags(new TqvTagList()) {}

TDeletedProperty::~TDeletedProperty() { delete FStorageTags; }

void TDeletedProperty::SetStorageTags(TqvTagList* AValue)
{
    if (AValue)
        FStorageTags->Assign(*AValue);
    else
        FStorageTags->Clear();
}

void TDeletedProperties::Add(TqvProperty* AProperty)
{
    auto* d = new TDeletedProperty();
    d->PropertyPath = AProperty->FullPath();
    d->SetStorageTags(AProperty->StorageTags());
    FList.append(d);
}

void TDeletedProperties::Clear()
{
    for (qsizetype i = FList.size() - 1; i >= 0; --i)
        delete FList[i];
    FList.clear();
}

void TDeletedProperties::PostToStorage(TqvStorage* AStorage)
{
    for (TDeletedProperty* d : FList)
        AStorage->DeleteProperty(d->PropertyPath, d->StorageTags());
}

// ---- TChangeItem --------------------------------------------------------------------------------

TChangeItem::TChangeItem()
    : DeletedProperties(new TDeletedProperties()), FOriginalStorageTags(new TqvTagList()),
      FPostedStorageTags(new TqvTagList())
{
}

TChangeItem::~TChangeItem()
{
    PartialSnapshots().remove(this);
    delete DeletedProperties;
    delete FPostedStorageTags;
    delete FOriginalStorageTags;
}

void TChangeItem::SetOriginalStorageTags(TqvTagList* AValue)
{
    if (AValue)
        FOriginalStorageTags->Assign(*AValue);
    else
        FOriginalStorageTags->Clear();
}

void TChangeItem::SetPostedStorageTags(TqvTagList* AValue)
{
    if (AValue)
        FPostedStorageTags->Assign(*AValue);
    else
        FPostedStorageTags->Clear();
}

void TChangeItem::PostChanges()
{
    // The storage is looked up only for the changes that use it: neither an
    // addition nor a modification without deleted properties does.
    TqvStorage* S = ChangeType == ctAdded || (ChangeType == ctModified && DeletedProperties->Count() == 0)
                        ? nullptr
                        : StorageAt(OriginalGUIDPath);
    auto announce = [this](TqvTreeObject* AObject) {
        if (OnPostingChange)
            OnPostingChange(ChangeType, AObject);
    };
    bool ok = true;
    switch (ChangeType) {
    case ctModified: {
        if (S)
            DeletedProperties->PostToStorage(S);
        TqvTreeObject* o = FindAt(OriginalGUIDPath);
        if (!o)
            break;
        PostEvent(4, o->GetGUID());
        // An added or moved item of the same object writes it anyway.
        if (FChangeGroup && (FChangeGroup->Find(ctAdded, o) || FChangeGroup->Find(ctMoved, o)))
            break;
        SavePostChangesLog(QStringLiteral("Post Modified - ") + o->FullPath());
        announce(o);
        ok = SaveChecked(o, false);
        if (ObjectIndexListContains(o))
            SetPostedStorageTags(o->StorageTags());
        break;
    }
    case ctAdded: {
        TqvTreeObject* o = FindAt(OriginalGUIDPath);
        if (!o)
            break;
        SavePostChangesLog(QStringLiteral("Post Added - ") + o->FullPath());
        announce(o);
        ok = SaveChecked(o, false);
        if (!ObjectIndexListContains(o))
            break;
        SetPostedStorageTags(o->StorageTags());
        if (o->FCopiedFrom) {
            // The source may have gone since the copy was made.
            if (ObjectIndexListContains(o->FCopiedFrom))
                PullCopiedPayloads(o, o->FCopiedFrom);
            o->FCopiedFrom = nullptr;
        }
        break;
    }
    case ctRemoved:
        if (S)
            S->DeleteObject(OriginalGUIDPath, FOriginalStorageTags);
        break;
    case ctMoved: {
        TqvStorage* T = StorageAt(NewGUIDPath);
        TqvTreeObject* o = FindAt(NewGUIDPath);
        if (S == T) {
            if (o) {
                SavePostChangesLog(QStringLiteral("Post Moved in same storage - ") + o->FullPath());
                announce(o);
            }
            if (T && T->ProvidesObjectMoved()) {
                T->ObjectMoved(OriginalGUIDPath, NewGUIDPath, FOriginalStorageTags);
                // A change of the object in the same group is written with it.
                if (o && FChangeGroup && FChangeGroup->Find(ctModified, o))
                    ok = SaveChecked(o, false);
            } else if (T) {
                ok = MoveBySavingAgain(T, o, OriginalGUIDPath, FOriginalStorageTags);
            }
            if (o && ObjectIndexListContains(o))
                SetPostedStorageTags(o->StorageTags());
        } else {
            if (o) {
                SavePostChangesLog(QStringLiteral("Post Moved to new storage - ") + o->FullPath());
                announce(o);
                ok = SaveChecked(o, true);
                if (ObjectIndexListContains(o))
                    SetPostedStorageTags(o->StorageTags());
            }
            if (S)
                S->DeleteObject(OriginalGUIDPath, FOriginalStorageTags);
        }
        break;
    }
    }
    Posted = ok;
}

namespace {
// The object's own properties take the order indexes of its record again,
// and those sharing an index the order the record had them in, among the
// places they hold (so properties not in the record keep theirs): a type
// applied again, or an index set again, may have changed either.
void RestorePropertyOrder(TqvTreeObject* AObject, const QString& AXMLData)
{
    pugi::xml_document doc;
    if (!AObject || !ParseXMLText(doc, AXMLData))
        return;
    TqvPropertyList* props = AObject->OwnProperties();
    QList<TqvProperty*> order;
    bool changed = false;
    for (pugi::xml_node el = doc.document_element().child("Properties").first_child(); el; el = el.next_sibling()) {
        if (el.type() != pugi::node_element)
            continue;
        TqvProperty* p = props->ByName(AttributeText(el, "Name"));
        if (!p || p->IsInherited() || order.contains(p))
            continue;
        order.append(p);
        double index = 0;
        if (el.attribute("OrderIndex") && TryStrToFloat(AttributeText(el, "OrderIndex"), index) &&
            p->GetOrderIndex() != index) {
            p->SetOrderIndex(index);
            changed = true;
        }
    }
    QList<int> places;
    for (TqvProperty* p : order)
        places.append(props->IndexOf(p));
    std::sort(places.begin(), places.end());
    for (qsizetype k = 0; k < order.size(); ++k) {
        const int cur = props->IndexOf(order[k]);
        const int to = places[k];
        if (cur == to)
            continue;
        // Exchanged with the one holding its place, the rest unmoved.
        const int a = std::min(cur, to), b = std::max(cur, to);
        props->Move(b, a);
        props->Move(a + 1, b);
        changed = true;
    }
    if (changed)
        AObject->Save();
}
}

void TChangeItem::CancelChanges()
{
    switch (ChangeType) {
    case ctAdded: {
        TqvTreeObject* o = FindAt(OriginalGUIDPath);
        if (!o)
            break;
        if (TqvStorage* s = TqvStorage::NearestStorage(o, false))
            s->DeleteObject(OriginalGUIDPath, o->StorageTags());
        o->Delete();
        break;
    }
    case ctRemoved: {
        TqvTreeObject* parent = FindAt(ParentPath(OriginalGUIDPath));
        if (!parent)
            break;
        pugi::xml_document doc;
        if (!ParseXMLText(doc, XMLData))
            break;
        TqvTreeObject* o = TqvTreeObject::CreateFromNXML(doc.document_element());
        if (!o)
            break;
        o->BeginLoading();
        o->SetAsXML(XMLData);
        o->EndLoading();
        // Back at its place among its siblings.
        if (OriginalOrderIndex != NOT_SET)
            o->SetOrderIndex(OriginalOrderIndex);
        // The properties its class made before the record was read come
        // first: the record's order again, as a fresh load gives it.
        RestorePropertyOrder(o, XMLData);
        // The snapshot holds the whole record; the children come from the
        // storage (or from their own removed items).
        o->SetLoaded(true);
        // The tags lead the storage back to the object's place: the old one
        // while the removal is not written; after it only when the storage
        // brings that place back, else the storage makes a new one.
        TqvTagList ownTags;
        ownTags.Assign(*o->StorageTags());
        o->StorageTags()->Assign(*FOriginalStorageTags);
        parent->Items()->Add(o);
        if (Posted) {
            TqvStorage* s = TqvStorage::NearestStorage(o, false);
            if (!s || !s->RestoreObject(o, OriginalGUIDPath, FOriginalStorageTags))
                o->StorageTags()->Assign(ownTags);
        }
        o->OwnProperties()->InvalidateAll();
        o->Save();
        break;
    }
    case ctModified: {
        if (!Undoable)
            break;
        TqvTreeObject* o = FindAt(OriginalGUIDPath);
        if (!o)
            break;
        pugi::xml_document doc;
        if (!ParseXMLText(doc, XMLData))
            break;
        pugi::xml_node item = doc.document_element();
        const QString name = AttributeText(item, "Name");
        if (!name.isEmpty())
            o->SetName(name);
        // The snapshot is the object's own record: a linked alias gets back
        // its own properties, never its target's.
        TqvPropertyList* props = o->OwnProperties();
        QSet<TqvProperty*> kept;
        for (pugi::xml_node el = item.child("Properties").first_child(); el; el = el.next_sibling()) {
            if (el.type() != pugi::node_element)
                continue;
            TqvProperty* p = props->ByName(AttributeText(el, "Name"));
            if (p && !kept.contains(p)) {
                // A property re-created as another kind comes back as the
                // kind it was.
                const QString kind = AttributeText(el, "Class");
                QStringList ids;
                p->PropertyClassIdentifiers(ids);
                if (!kind.isEmpty() && !ids.contains(kind, Qt::CaseInsensitive)) {
                    p->Delete();
                    p = nullptr;
                }
            }
            if (p)
                p->LoadFromNXML(el);
            else
                p = props->NewFromNXML(el);
            if (p) {
                p->Changed({cfNeedsInvalidate});
                kept.insert(p);
            }
        }
        // Properties made while the group was open go again, from the
        // storage too, so that the object is exactly as it was.
        QList<TqvProperty*> added;
        bool inheritAgain = false;
        TqvStorage* s = TqvStorage::NearestStorage(o, false);
        pugi::xml_document inherited;
        if (!InheritedProperties.isEmpty())
            ParseXMLText(inherited, InheritedProperties);
        const TqvTreeObject* type = o->InheritsFromObject();
        for (int i = 0; i < props->Count(); ++i) {
            TqvProperty* p = props->GetProperty(i);
            if (p->IsInherited() || kept.contains(p))
                continue;
            // One that inherited before the group does again: from its type
            // when the type still has it (the type's value comes back below,
            // and the element its own value left in the stored record goes,
            // as an inherited property has none), else as it was.
            if (const pugi::xml_node el = NodeWithPropertyName(inherited.document_element(), p->GetName())) {
                if (type && type->Properties()->ByName(p->GetName())) {
                    if (s && !PartialSnapshots().contains(this))
                        s->DeleteProperty(p->FullPath(), p->StorageTags());
                    inheritAgain = true;
                } else {
                    p->LoadFromNXML(el);
                    p->Changed({cfNeedsInvalidate});
                }
                p->SetIsInherited(true);
                continue;
            }
            added.append(p);
        }
        if (PartialSnapshots().contains(this))
            added.clear();
        for (TqvProperty* p : added) {
            if (s)
                s->DeleteProperty(p->FullPath(), p->StorageTags());
            UndonePropertyGUIDs().insert(UndonePropertyKey(o, p->GetName()), p->GetGUID());
            p->Delete();
        }
        // A local value that had overridden the type's gives the type's back.
        if (inheritAgain || !added.isEmpty())
            o->ApplyType(false);
        props->InvalidateAll();
        o->Save();
        break;
    }
    case ctMoved: {
        TqvTreeObject* o = FindAt(NewGUIDPath);
        TqvTreeObject* from = FindAt(ParentPath(NewGUIDPath));
        TqvTreeObject* to = FindAt(ParentPath(OriginalGUIDPath));
        if (!o || !from || !to)
            break;
        // Looked up as the posting did, with the object still at its new place.
        TqvStorage* S = StorageAt(OriginalGUIDPath);
        TqvStorage* T = StorageAt(NewGUIDPath);
        from->Items()->Remove(o);
        o->SetOrderIndex(OriginalOrderIndex);
        to->Items()->Add(o);
        // A move not yet written left the stored data at its old place.
        if (!Posted)
            break;
        if (S == T) {
            if (T && T->ProvidesObjectMoved())
                T->ObjectMoved(NewGUIDPath, OriginalGUIDPath, FPostedStorageTags);
            else if (T)
                MoveBySavingAgain(T, o, NewGUIDPath, FPostedStorageTags);
        } else {
            if (T)
                T->DeleteObject(NewGUIDPath, FPostedStorageTags);
            o->SaveTree();
        }
        break;
    }
    }
}

// ---- TChangeGroup --------------------------------------------------------------------------------

TChangeGroup::TChangeGroup() : FChangeGroupHandle(NextChangeGroupHandle()) {}

TChangeGroup::~TChangeGroup()
{
    for (qsizetype i = FList.size() - 1; i >= 0; --i)
        delete FList[i];
    const auto steps = UndoSteps().take(this);
    for (qsizetype i = steps.size() - 1; i >= 0; --i)
        if (steps[i].second)
            steps[i].second();
}

void AddUndoStep(TChangeGroup* AGroup, std::function<void()> AUndo, std::function<void()> ADrop)
{
    if (AGroup)
        UndoSteps()[AGroup].append(qMakePair(std::move(AUndo), std::move(ADrop)));
}

bool HasUndoSteps(const TChangeGroup* AGroup) { return UndoSteps().contains(const_cast<TChangeGroup*>(AGroup)); }

bool ChangesRecordedSince(uint32_t AHandle)
{
    TChangeGroupList* list = ChangeGroupList();
    int first = -1;
    for (int i = list->Count() - 1; i >= 0 && first < 0; --i)
        if (list->Item(i)->ChangeGroupHandle() == AHandle)
            first = i;
    if (first < 0)
        return true;
    for (int i = first; i < list->Count(); ++i)
        if (list->Item(i)->Count() > 0 || HasUndoSteps(list->Item(i)))
            return true;
    return false;
}

void TChangeGroup::Add(TChangeItem* AItem)
{
    AItem->FChangeGroup = this;
    FList.append(AItem);
    const auto key = qMakePair(int(AItem->ChangeType), LastSegment(AItem->OriginalGUIDPath).toUpper());
    if (!FIndex.contains(key))
        FIndex.insert(key, AItem);
}

void TChangeGroup::ItemBecameMoved(TChangeItem* AItem)
{
    const QString guid = LastSegment(AItem->OriginalGUIDPath).toUpper();
    const auto removed = qMakePair(int(ctRemoved), guid);
    if (FIndex.value(removed) == AItem)
        FIndex.remove(removed);
    const auto moved = qMakePair(int(ctMoved), guid);
    // The first moved item in list order answers.
    TChangeItem* first = FIndex.value(moved);
    if (!first || FList.indexOf(AItem) < FList.indexOf(first))
        FIndex.insert(moved, AItem);
}

void TChangeGroup::TakeOver(TChangeGroup* ALater)
{
    if (!ALater || ALater == this)
        return;
    for (TChangeItem* item : ALater->FList) {
        const QString guid = LastSegment(item->OriginalGUIDPath).toUpper();
        if (item->ChangeType == ctModified) {
            TChangeItem* older = FIndex.value(qMakePair(int(ctModified), guid));
            if (!older)
                older = FIndex.value(qMakePair(int(ctAdded), guid));
            if (older) {
                older->Undoable = older->Undoable || item->Undoable;
                older->Posted = older->Posted && item->Posted;
                delete item;
                continue;
            }
        }
        Add(item);
    }
    ALater->FList.clear();
    ALater->FIndex.clear();
    if (UndoSteps().contains(ALater))
        UndoSteps()[this].append(UndoSteps().take(ALater));
    for (TChangeItem* item : FList)
        if (!item->Posted)
            Posted = false;
}

TChangeItem* TChangeGroup::Find(TChangeType AChangeType, const TqvTreeObject* AObject) const
{
    if (!AObject)
        return nullptr;
    return FIndex.value(qMakePair(int(AChangeType), AObject->GetGUID().toUpper()));
}

bool TChangeGroup::HasUndoable() const
{
    if (HasUndoSteps(this))
        return true;
    for (TChangeItem* i : FList)
        if (i->Undoable)
            return true;
    return false;
}

void TChangeGroup::PostChanges()
{
    QList<TqvStorage*> storages;
    for (TChangeItem* i : FList)
        if (!i->Posted)
            if (TqvStorage* s = StorageAt(i->OriginalGUIDPath); s && !storages.contains(s))
                storages.append(s);
    for (TqvStorage* s : storages)
        s->BeginPostingChanges();
    auto endBrackets = [&storages] {
        for (qsizetype i = storages.size() - 1; i >= 0; --i)
            if (ObjectIndexListContains(storages[i]))
                storages[i]->EndPostingChnages();
    };
    bool all = true;
    try {
        // Items recorded while posting join the loop.
        for (int i = 0; i < int(FList.size()); ++i) {
            TChangeItem* item = FList[i];
            if (!item->Posted)
                item->PostChanges();
            all = all && item->Posted;
        }
    } catch (...) {
        FPostingTried = true;
        endBrackets();
        throw;
    }
    endBrackets();
    FPostingTried = true;
    Posted = all;
}

void TChangeGroup::CancelChanges()
{
    // The objects touched stay in an update until every item is undone, so
    // each is announced once.
    TqvSimpleTreeObjectList hold;
    BeginMonitorList(&hold);
    auto hold1 = [&hold](const QString& APath) {
        if (APath.isEmpty())
            return;
        if (TqvTreeObject* o = FindAt(APath)) {
            o->BeginUpdate();
            o->Items()->BeginUpdate();
            hold.Add(o);
        }
    };
    for (qsizetype i = FList.size() - 1; i >= 0; --i) {
        hold1(FList[i]->NewGUIDPath);
        hold1(FList[i]->OriginalGUIDPath);
        hold1(ParentPath(FList[i]->OriginalGUIDPath));
    }
    auto release = [&hold] {
        for (int i = 0; i < hold.Count(); ++i) {
            TqvTreeObject* o = hold.GetItem(i);
            if (!ObjectIndexListContains(o))
                continue;
            o->EndUpdate();
            if (ObjectIndexListContains(o))
                o->Items()->EndUpdate();
        }
        EndMonitorList(&hold);
    };
    try {
        for (qsizetype i = FList.size() - 1; i >= 0; --i)
            FList[i]->CancelChanges();
        // Siblings brought back one by one may have pushed each other on:
        // each takes its own index again.
        for (TChangeItem* item : FList)
            if (item->ChangeType == ctRemoved && item->OriginalOrderIndex != NOT_SET)
                if (TqvTreeObject* o = FindAt(item->OriginalGUIDPath); o && o->GetOrderIndex() != item->OriginalOrderIndex) {
                    o->SetOrderIndex(item->OriginalOrderIndex);
                    o->Save();
                }
        const auto steps = UndoSteps().value(this);
        for (qsizetype i = steps.size() - 1; i >= 0; --i)
            if (steps[i].first)
                steps[i].first();
    } catch (...) {
        release();
        throw;
    }
    release();
    // After the updates end, since a type applied at their end may have
    // given the properties the type's order.
    for (TChangeItem* item : FList)
        if (item->ChangeType == ctModified && item->Undoable)
            RestorePropertyOrder(FindAt(item->OriginalGUIDPath), item->XMLData);
}

void TChangeGroup::Delete() { ChangeGroupList()->Delete(this); }

// ---- TChangeGroupList ------------------------------------------------------------------------------

TChangeGroup* TChangeGroupList::LastActive()
{
    TChangeGroup* g = Last();
    if (g && g->Open())
        return g;
    if (g && !g->Posted) {
        // A group whose posting failed: its retry waits for the next posting
        // rather than running inside a recorder.
        g = New();
        PostEvent(14, QString());
        return g;
    }
    NewChangeGroup(QString());
    return Last();
}

TChangeGroup* TChangeGroupList::New()
{
    auto* g = new TChangeGroup();
    FList.append(g);
    return g;
}

void TChangeGroupList::UndoButtonClick() { CancelChanges(); }

void TChangeGroupList::Delete(TChangeGroup* AGroup)
{
    if (FList.removeOne(AGroup))
        delete AGroup;
}

void TChangeGroupList::Clear()
{
    while (!FList.isEmpty())
        delete FList.takeLast();
}

// ---- Operations -------------------------------------------------------------------------------------

uint32_t NextChangeGroupHandle() { return ++ChangeGroupCount; }

void LockChanges(bool ALock)
{
    if (ALock)
        ++FLockChangesCount;
    else if (FLockChangesCount > 0)
        --FLockChangesCount;
}

bool ChangeLocked() { return FLockChangesCount > 0; }

void BeginNotUndoable() { ++NotUndoableCount; }

void EndNotUndoable()
{
    if (NotUndoableCount > 0)
        --NotUndoableCount;
}

uint32_t NewChangeGroup(const QString& AName)
{
    if (CancelingChanges)
        return 0;
    PostChanges();
    TChangeGroupList* list = ChangeGroupList();
    TChangeGroup* g = list->Last();
    // An empty last group is reused with its handle.
    if (!g || g->Count() > 0 || HasUndoSteps(g))
        g = list->New();
    g->Reopen();
    g->Name = AName;
    PostEvent(14, AName);
    return g->ChangeGroupHandle();
}

void PostChanges() { PostChangesFrom(0); }

void PostChangesFrom(uint32_t AGroupHandle)
{
    if (CancelingChanges)
        return;
    TqvCursorScope cursor(crPosting);
    TChangeGroupList* list = ChangeGroupList();
    QList<TChangeGroup*> groups;
    for (int i = 0; i < list->Count(); ++i)
        if (list->Item(i)->ChangeGroupHandle() >= AGroupHandle)
            groups << list->Item(i);
    for (TChangeGroup* g : groups) {
        if (list->IndexOf(g) < 0 || g->Posted)
            continue;
        const QString name = g->Name;
        g->PostChanges();
        if (g->Posted)
            PostEvent(15, name);
    }
}

namespace {
// Runs an undo with the job's and the forms' updates held and the cancelling
// flag set, released on every path.
template<typename F>
void ChangeGroupsCancelScope(F AUndo)
{
    auto& hooks = TreeHooks();
    TqvTreeObject* job = hooks.Job ? hooks.Job() : nullptr;
    TqvMonitorGuard<TqvTreeObject> jobGuard(job);
    IqvFormBroadcaster* forms = qvFormList();
    if (job)
        job->BeginUpdate();
    if (forms)
        forms->BeginUpdate();
    CancelingChanges = true;
    // Only the properties this undo removes come back with their GUIDs.
    UndonePropertyGUIDs().clear();
    auto finish = [&] {
        CancelingChanges = false;
        if (forms)
            forms->EndUpdate();
        if (job)
            job->EndUpdate();
    };
    try {
        AUndo();
    } catch (...) {
        finish();
        throw;
    }
    finish();
}
}

void CancelChanges()
{
    if (CancelingChanges)
        return;
    if (PointerTools()->StepBackwards())
        return;
    ChangeGroupsCancelScope([] {
        TChangeGroupList* list = ChangeGroupList();
        bool done = false;
        while (!done) {
            TChangeGroup* g = list->Last();
            done = !g || g->HasUndoable();
            if (g) {
                g->CancelChanges();
                list->Delete(g);
            }
        }
    });
}

bool IsOpenChangeGroup(uint32_t AGroupHandle)
{
    TChangeGroup* g = ChangeGroupList()->Last();
    return AGroupHandle != 0 && g && g->ChangeGroupHandle() == AGroupHandle && g->Open();
}

bool CancelChangeGroup(uint32_t AGroupHandle)
{
    TChangeGroupList* list = ChangeGroupList();
    TChangeGroup* g = list->Last();
    if (CancelingChanges || AGroupHandle == 0 || !g || g->ChangeGroupHandle() != AGroupHandle)
        return false;
    ChangeGroupsCancelScope([list, g] {
        g->CancelChanges();
        list->Delete(g);
    });
    return true;
}

void JoinChangeGroups(uint32_t AFromHandle, uint32_t AIntoHandle)
{
    TChangeGroupList* list = ChangeGroupList();
    TChangeGroup* into = nullptr;
    for (int i = 0; i < list->Count() && !into; ++i)
        if (list->Item(i)->ChangeGroupHandle() == AIntoHandle)
            into = list->Item(i);
    if (!into)
        return;
    bool open = false;
    for (int i = list->IndexOf(into) + 1; i < list->Count();) {
        TChangeGroup* g = list->Item(i);
        if (g->ChangeGroupHandle() < AFromHandle) {
            ++i;
            continue;
        }
        open = g->Open();
        into->TakeOver(g);
        list->Delete(g);
    }
    // The last group taken over was still recording: the joined group goes on
    // recording in its place.
    if (open && list->Last() == into)
        into->Reopen();
}

uint32_t CancelChangesTo(uint32_t AGroupHandle)
{
    if (AGroupHandle == 0)
        return 0;
    TChangeGroupList* list = ChangeGroupList();
    CancelingChanges = true;
    UndonePropertyGUIDs().clear();
    try {
        while (TChangeGroup* g = list->Last()) {
            if (g->ChangeGroupHandle() < AGroupHandle)
                break;
            g->CancelChanges();
            list->Delete(g);
        }
    } catch (...) {
        CancelingChanges = false;
        throw;
    }
    CancelingChanges = false;
    TChangeGroup* last = list->Last();
    return last ? last->ChangeGroupHandle() : 0;
}

// ---- Recorders --------------------------------------------------------------------------------------

void NewAddedChange(TqvTreeObject* AObject)
{
    if (!Recordable(AObject))
        return;
    if (AObject->GetGUID().isEmpty()) {
        DebugMessage(QStringLiteral("AObject with no GUID in NewAddedChange"));
        return;
    }
    CheckGrouped(ctAdded, AObject);
    TChangeGroup* g = ChangeGroupList()->LastActive();
    if (TChangeItem* removed = g->Find(ctRemoved, AObject)) {
        removed->ChangeType = ctMoved;
        g->ItemBecameMoved(removed);
        removed->NewGUIDPath = AObject->FullGUIDPath();
        removed->NewPath = AObject->FullPath();
        return;
    }
    TChangeItem* item = g->Find(ctAdded, AObject);
    const bool isNew = !item;
    if (isNew)
        item = new TChangeItem();
    item->ChangeType = ctAdded;
    // No snapshot: undoing an addition deletes the object and posting it
    // writes the object as it is then, so an added item's snapshot is never
    // read, and taking it cost as much as the record's save.
    item->XMLData.clear();
    item->Posted = false;
    item->OriginalPath = AObject->FullPath();
    item->NewPath = item->OriginalPath;
    item->OriginalGUIDPath = AObject->FullGUIDPath();
    item->NewGUIDPath = item->OriginalGUIDPath;
    item->SetOriginalStorageTags(AObject->StorageTags());
    if (isNew)
        g->Add(item);
}

void NewRemovedChange(TqvTreeObject* AObject)
{
    if (!Recordable(AObject))
        return;
    if (AObject->GetGUID().isEmpty()) {
        DebugMessage(QStringLiteral("AObject with no GUID in NewRemovedChange"));
        return;
    }
    CheckGrouped(ctRemoved, AObject);
    TChangeGroup* g = ChangeGroupList()->LastActive();
    TChangeItem* item = g->Find(ctRemoved, AObject);
    const bool isNew = !item;
    if (isNew)
        item = new TChangeItem();
    item->ChangeType = ctRemoved;
    item->XMLData = AObject->GetAsXML();
    item->Posted = false;
    item->OriginalPath = AObject->FullPath();
    item->OriginalGUIDPath = AObject->FullGUIDPath();
    item->SetOriginalStorageTags(AObject->StorageTags());
    item->OriginalOrderIndex = AObject->GetOrderIndex();
    if (isNew)
        g->Add(item);
}

void NewModifiedChange(TqvTreeObject* AObject)
{
    if (!Recordable(AObject) || AObject->GetGUID().isEmpty())
        return;
    if ((AObject->TreeObjectState() & tosApplyingType) && !AObject->IsNew())
        return;
    if (AObject->GetTreeLoading() || !AObject->Parent())
        return;
    const bool undoable = NotUndoableCount == 0 && !AObject->NotUndoable();
    if (undoable)
        CheckGrouped(ctModified, AObject);
    TChangeGroup* g = ChangeGroupList()->LastActive();
    TChangeItem* item = g->Find(ctModified, AObject);
    const bool isNew = !item;
    if (isNew) {
        item = new TChangeItem();
        item->Undoable = undoable;
    } else {
        item->Undoable = item->Undoable || undoable;
    }
    // A group reopened after a posting may change an object it has written:
    // an added item writes the object whole, so it is written again.
    if (TChangeItem* a = g->Find(ctAdded, AObject); a && a->Posted && GUIDPathIs(AObject, a->OriginalGUIDPath))
        a->Posted = false;
    // The snapshot taken before the group stays: undo goes back to it.
    if (!isNew && item->Posted && GUIDPathIs(AObject, item->OriginalGUIDPath)) {
        item->Posted = false;
        return;
    }
    item->ChangeType = ctModified;
    // An object this group adds needs no snapshot: the added item's undo
    // deletes it (the modified item's undo, finding no snapshot, does
    // nothing) and its posting writes it whole. So for an object joining a
    // list from none, whose order index is set just before its addition is
    // recorded, when the group holds nothing else of it; and for one the
    // group holds as added at the place it still has. The item itself stays
    // for what its posting announces.
    const auto added = [&] {
        if (TChangeItem* a = g->Find(ctAdded, AObject))
            return GUIDPathIs(AObject, a->OriginalGUIDPath);
        return ObjectJoiningList(AObject) && !g->Find(ctRemoved, AObject) && !g->Find(ctMoved, AObject);
    };
    item->InheritedProperties.clear();
    if (isNew && added()) {
        item->XMLData.clear();
    } else {
        item->XMLData = AObject->GetAsXML();
        pugi::xml_document inherited;
        pugi::xml_node list = inherited.append_child("Properties");
        if (TqvPropertyList* props = AObject->OwnProperties())
            for (int i = 0; i < props->Count(); ++i)
                if (TqvProperty* p = props->GetProperty(i); p->IsInherited())
                    p->SaveToNXML(list.append_child("Property"));
        if (list.first_child())
            item->InheritedProperties = XMLDocumentText(inherited, false);
    }
    if (AObject->Loaded())
        PartialSnapshots().remove(item);
    else
        PartialSnapshots().insert(item);
    item->Posted = false;
    item->OriginalPath = AObject->FullPath();
    item->OriginalGUIDPath = AObject->FullGUIDPath();
    item->SetOriginalStorageTags(AObject->StorageTags());
    if (isNew)
        g->Add(item);
}

bool ObjectModifiedInCurrentGroup(TqvTreeObject* AObject)
{
    TChangeGroup* g = ChangeGroupList()->Last();
    if (!g || !g->Open() || !AObject)
        return false;
    // One modified item per object and group; it answers while the object
    // is still at the path it was recorded at and the change is not yet
    // written (a reopened group records the next change again).
    TChangeItem* item = g->Find(ctModified, AObject);
    if (!item || item->Posted || !GUIDPathIs(AObject, item->OriginalGUIDPath))
        return false;
    // A not-undoable change recorded first (a view reading the picture's
    // size, a zoom) does not stand for an undoable one that follows: that
    // one is recorded, with the snapshot from just before it.
    return item->Undoable || NotUndoableCount > 0 || AObject->NotUndoable();
}

bool ObjectRemovedInCurrentGroup(TqvTreeObject* AObject)
{
    TChangeGroup* g = ChangeGroupList()->Last();
    return g && g->Open() && g->Find(ctRemoved, AObject);
}

void PropertyDeleted(TqvProperty* AProperty)
{
    if (FLockChangesCount > 0 || CancelingChanges || !AProperty)
        return;
    TqvTreeObject* owner = AProperty->Owner();
    TChangeGroup* g = ChangeGroupList()->Last();
    if (!owner || !g)
        return;
    if (TChangeItem* item = g->Find(ctModified, owner))
        item->DeletedProperties->Add(AProperty);
}

QString TakeUndonePropertyGUID(TqvTreeObject* AOwner, const QString& AName)
{
    auto& guids = UndonePropertyGUIDs();
    if (guids.isEmpty() || !AOwner || CancelingChanges)
        return QString();
    return guids.take(UndonePropertyKey(AOwner, AName));
}

// ---- Undo button, log, installation -----------------------------------------------------------------

TChangeGroup* CurrentChangeGroup() { return ChangeGroupList()->LastActive(); }

void InCommandGroup(const QString& AName, const std::function<void()>& ACommand)
{
    const uint32_t group = NewChangeGroup(AName);
    try {
        ACommand();
    } catch (...) {
        PostChanges();
        throw;
    }
    TChangeGroup* last = ChangeGroupList()->Last();
    if (last && last->ChangeGroupHandle() == group)
        PostChanges();
}

void WithoutUndo(const std::function<void()>& AChange)
{
    TChangeGroupList* list = ChangeGroupList();
    TChangeGroup* g = list->New();
    try {
        AChange();
        g->PostChanges();
    } catch (...) {
        list->Delete(g);
        throw;
    }
    // A posting that failed part-way keeps its retry on the storages' list.
    list->Delete(g);
}

bool DropGroupsOfVanishedObject(const QString& AGUIDPath)
{
    if (AGUIDPath.isEmpty())
        return false;
    auto concerns = [&AGUIDPath](const QString& APath) {
        return APath.compare(AGUIDPath, Qt::CaseInsensitive) == 0 ||
               (APath.size() > AGUIDPath.size() && APath.startsWith(AGUIDPath, Qt::CaseInsensitive) &&
                APath.at(AGUIDPath.size()) == QLatin1Char('\\'));
    };
    TChangeGroupList* list = ChangeGroupList();
    bool removed = false;
    for (int i = list->Count() - 1; i >= 0; --i) {
        TChangeGroup* g = list->Item(i);
        if (!g->Posted || HasUndoSteps(g))
            return false;
        bool added = false;
        for (int k = 0; k < g->Count(); ++k) {
            const TChangeItem* item = g->Item(k);
            if (!concerns(item->OriginalGUIDPath) || (item->ChangeType == ctMoved && !concerns(item->NewGUIDPath)))
                return false;
            if (item->ChangeType == ctRemoved && item->OriginalGUIDPath.compare(AGUIDPath, Qt::CaseInsensitive) == 0)
                removed = true;
            if (item->ChangeType == ctAdded && item->OriginalGUIDPath.compare(AGUIDPath, Qt::CaseInsensitive) == 0)
                added = true;
        }
        if (added) {
            if (!removed)
                return false;
            while (list->Count() > i)
                list->Delete(list->Last());
            return true;
        }
    }
    return false;
}

QString UndoGroupName()
{
    TChangeGroup* g = ChangeGroupList()->Last();
    return g ? g->Name : QString();
}

QString UndoTargetName()
{
    // The groups after the last one holding an undoable change have nothing
    // to undo and go with it.
    const TChangeGroupList* list = ChangeGroupList();
    for (int i = list->Count() - 1; i >= 0; --i)
        if (list->Item(i)->HasUndoable())
            return list->Item(i)->Name;
    return UndoGroupName();
}

void SetupUndoButton(QAction* AAction)
{
    if (!AAction)
        return;
    const bool any = ChangeGroupList()->Last() != nullptr;
    AAction->setText(QStringLiteral("Undo ") + UndoTargetName());
    AAction->setEnabled(any);
    // Connected once, however often the entry is prepared.
    static const char* const cConnected = "qvUndoConnected";
    if (!AAction->property(cConnected).toBool()) {
        AAction->setProperty(cConnected, true);
        QObject::connect(AAction, &QAction::triggered, [] { ChangeGroupList()->UndoButtonClick(); });
    }
}

void SavePostChangesLog(const QString& AText)
{
    TqvSettings* settings = Settings();
    if (settings && settings->GetSettingAsBoolean(QStringLiteral("Log Post Changes"), false))
        AddToActionLog(AText);
}

void InstallChangeGroupHooks()
{
    auto& hooks = TreeHooks();
    hooks.NewAddedChange = &NewAddedChange;
    hooks.NewModifiedChange = &NewModifiedChange;
    hooks.NewRemovedChange = &NewRemovedChange;
    hooks.ObjectModifiedInCurrentGroup = &ObjectModifiedInCurrentGroup;
    hooks.ObjectRemovedInCurrentGroup = &ObjectRemovedInCurrentGroup;
    hooks.PropertyDeleted = &PropertyDeleted;
#ifndef NDEBUG
    // Debug builds name every change a command makes outside its group.
    if (!OnUngroupedChange)
        OnUngroupedChange = [](TChangeType, TqvTreeObject* AObject) {
            AddToActionLog(QStringLiteral("Change outside any change group: ") + AObject->FullPath());
        };
#endif
    // Posting and undo find the storage of a path through the storage class.
    if (!StorageClass())
        SetStorageClass(TqvStorage::StaticClass());
}

void ResetChangeGroups()
{
    ChangeGroupList()->Clear();
    UndonePropertyGUIDs().clear();
    ChangeGroupCount = 0;
    CancelingChanges = false;
    NotUndoableCount = 0;
    FLockChangesCount = 0;
    OnPostingChange = nullptr;
}
