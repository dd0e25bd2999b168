#include "model/qvObjects.h"
#include "model/qvClassRegistryOnce.h"

#include "model/qvListJoining.h"
#include "model/qvObjectGuard.h"
#include "model/qvObjectNameIndex.h"
#include "model/qvServices.h"
#include "base/qvStrings.h"
#include "base/qvWindows.h"

#include <QMutex>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <new>
#include <unordered_map>
#include <utility>

bool FinalizingRoot = false;

// ---- Class references ------------------------------------------------------------

bool TqvClassInfo::InheritsFrom(const TqvClassInfo* AClass) const
{
    for (const TqvClassInfo* c = this; c; c = c->Parent)
        if (c == AClass)
            return true;
    return false;
}

QStringList TqvClassInfo::ClassIdentifiers() const
{
    QStringList l;
    if (GetClassIdentifiers)
        GetClassIdentifiers(l);
    return l;
}

QString TqvClassInfo::DefaultClassIdentifier() const
{
    const QStringList l = ClassIdentifiers();
    return l.isEmpty() ? QString() : l.first();
}

TqvClass TqvObject::StaticClass()
{
    static const TqvClassInfo info{"TqvObject", nullptr, []() -> TqvObject* { return new TqvObject(); },
                                   &TqvObject::GetClassIdentifiers};
    return &info;
}

void TqvObject::GetClassIdentifiers(QStringList& AList)
{
    AList.clear();
    AList << QStringLiteral("TqvObject");
}

QString StripSpacesUpper(const QString& AText)
{
    // Plain ASCII names (nearly all) through the stack; the text itself when
    // it is upper case without spaces already.
    char16_t buf[128];
    bool changed = false;
    // Read through a view: QString::utf16() copies a literal or raw text to
    // end it with a NUL.
    const qsizetype n =
        FlattenAsciiName(QStringView(AText).utf16(), AText.size(), buf, qsizetype(std::size(buf)), changed);
    if (n < 0)
        return StripSpaces(AText).toUpper();
    if (!changed)
        return AText;
    return QString(reinterpret_cast<const QChar*>(buf), n);
}

bool SameName(const QString& A, const QString& B)
{
    return StripSpacesUpper(A).compare(StripSpacesUpper(B), Qt::CaseInsensitive) == 0;
}

namespace {
struct TTextPool
{
    QMutex Lock;
    QSet<QString> Texts;
    // The size at which texts held by the pool alone are dropped.
    qsizetype PurgeAt = 1024;
};
// Never freed: objects freed at exit may still intern or release texts.
TTextPool& textPool()
{
    static TTextPool* pool = new TTextPool();
    return *pool;
}
constexpr qsizetype cLongestPooledText = 64;
} // namespace

QString InternText(const QString& AText)
{
    if (AText.isEmpty() || AText.size() > cLongestPooledText)
        return AText;
    TTextPool& pool = textPool();
    QMutexLocker lock(&pool.Lock);
    const auto it = pool.Texts.constFind(AText);
    if (it != pool.Texts.cend())
        return *it;
    if (pool.Texts.size() >= pool.PurgeAt) {
        pool.Texts.removeIf([](const QString& AText) { return !AText.data_ptr().isShared(); });
        pool.PurgeAt = qMax<qsizetype>(1024, pool.Texts.size() * 2);
    }
    pool.Texts.insert(AText);
    return AText;
}

TqvFlatKey::TqvFlatKey(const QString& AName)
{
    bool changed = false;
    const qsizetype k = FlattenAsciiName(QStringView(AName).utf16(), AName.size(), FBuf, cLongest, changed);
    // Empty, long, not plain ASCII, already a key, or all blanks.
    if (k <= 0 || !changed) {
        FText = StripSpacesUpper(AName);
        return;
    }
    FText = QString::fromRawData(reinterpret_cast<const QChar*>(FBuf), k);
    FOnStack = true;
}

namespace {
// InternText(StripSpacesUpper(AName)): no text is made when the pool holds
// the key already.
QString InternNameFlat(const QString& AName)
{
    const TqvFlatKey key(AName);
    if (!key.OnStack())
        return InternText(key.Text());
    {
        TTextPool& pool = textPool();
        QMutexLocker lock(&pool.Lock);
        // The key in the stack buffer is only looked up, never kept.
        const auto it = pool.Texts.constFind(key.Text());
        if (it != pool.Texts.cend())
            return *it;
    }
    return InternText(QString(key.Text().constData(), key.Text().size()));
}
} // namespace

uint64_t gObjectStructureEpoch = 0;

// ---- Monitored variables -----------------------------------------------------------

constinit TqvMonitorVarStack gMonitorVars;

void TqvMonitorVarStack::Grow()
{
    const qsizetype cap = Capacity ? Capacity * 2 : 64;
    auto* data = static_cast<TqvMonitorVar*>(std::realloc(Data, size_t(cap) * sizeof(TqvMonitorVar)));
    if (!data)
        throw std::bad_alloc();
    Data = data;
    Capacity = cap;
}

int MonitorVarCount() { return int(gMonitorVars.Size); }

// ---- Order summaries of long lists ---------------------------------------------------

namespace {
// The items' largest order index and how many have none, kept for long
// owning lists so that an item appended after the others (the common way a
// list grows) needs no walk over the list. Kept by the paths of this unit
// that add, remove or renumber items; a summary holds only while its list
// has the size it was kept for (code that edits a list's items directly
// changes that size), anything else drops it, and the next question walks
// the list once. Held beside the lists, not in them, and only for lists of
// at least cOrderSummaryMinSize items: short lists are walked.
struct TOrderSummary
{
    double Max;
    qsizetype Unset;
    qsizetype Size;
    // How many items hold Max.
    qsizetype AtMax;
};
constexpr qsizetype cOrderSummaryMinSize = 64;
using TOrderSummaries = std::unordered_map<const TqvObjectList*, TOrderSummary>;
// Never destroyed: lists freed at exit still drop their entries.
TOrderSummaries& orderSummaries()
{
    static auto* m = new TOrderSummaries();
    return *m;
}

// The summary of a list of ASize items, nil when it has none that holds.
TOrderSummary* currentOrderSummary(const TqvObjectList* AList, qsizetype ASize)
{
    TOrderSummaries& m = orderSummaries();
    if (m.empty())
        return nullptr;
    auto it = m.find(AList);
    if (it == m.end())
        return nullptr;
    if (it->second.Size != ASize) {
        m.erase(it);
        return nullptr;
    }
    return &it->second;
}

void dropOrderSummary(const TqvObjectList* AList)
{
    TOrderSummaries& m = orderSummaries();
    if (!m.empty())
        m.erase(AList);
}

// An item with order index AIndex joined the list, which now has ASize items.
void orderSummaryJoined(const TqvObjectList* AList, qsizetype ASize, double AIndex)
{
    TOrderSummary* s = currentOrderSummary(AList, ASize - 1);
    if (!s) {
        dropOrderSummary(AList);
        return;
    }
    if (AIndex > s->Max) {
        s->Max = AIndex;
        s->AtMax = 1;
    } else if (AIndex == s->Max) {
        ++s->AtMax;
    }
    s->Unset += AIndex == NOT_SET ? 1 : 0;
    s->Size = ASize;
}

// An item with order index AIndex left the list, which now has ASize items.
void orderSummaryLeft(const TqvObjectList* AList, qsizetype ASize, double AIndex)
{
    TOrderSummary* s = currentOrderSummary(AList, ASize + 1);
    // The largest index leaving may leave a smaller one behind: count again.
    if (!s || !(AIndex < s->Max)) {
        dropOrderSummary(AList);
        return;
    }
    s->Unset -= AIndex == NOT_SET ? 1 : 0;
    s->Size = ASize;
}

// An item of the list (of ASize items) changed its order index.
void orderSummaryReindexed(const TqvObjectList* AList, qsizetype ASize, double AOld, double ANew)
{
    TOrderSummary* s = currentOrderSummary(AList, ASize);
    if (!s || (AOld == s->Max && ANew < AOld) || std::isnan(AOld) || std::isnan(ANew)) {
        dropOrderSummary(AList);
        return;
    }
    // A smaller index than the largest leaves the largest and its holders as
    // they were (the largest holder going lower dropped the summary above).
    if (ANew > s->Max) {
        s->Max = ANew;
        s->AtMax = 1;
    } else if (ANew == s->Max && AOld != ANew) {
        ++s->AtMax;
    }
    s->Unset += (ANew == NOT_SET ? 1 : 0) - (AOld == NOT_SET ? 1 : 0);
}

// The summary of the items of AList (walked once).
TOrderSummary summariseOrder(const QList<TqvObject*>& AList)
{
    double m = -2147483647.0;
    qsizetype unset = 0, atMax = 0;
    for (TqvObject* o : AList) {
        const double oi = o->GetOrderIndex();
        if (oi > m) {
            m = oi;
            atMax = 1;
        } else if (oi == m) {
            ++atMax;
        }
        unset += oi == NOT_SET ? 1 : 0;
    }
    return {m, unset, AList.size(), atMax};
}

// An order index of a number, not unset.
bool IsSetIndex(double AIndex) { return AIndex == AIndex && AIndex != NOT_SET; }

// Whether an item of index AIndex appended to a list in walk order whose last
// item has index ALast (nil when empty) leaves it in walk order.
bool AppendKeepsWalkOrder(const TqvObject* ALast, double AIndex)
{
    if (AIndex == NOT_SET || !ALast)
        return AIndex == AIndex;
    const double last = ALast->GetOrderIndex();
    return IsSetIndex(AIndex) && IsSetIndex(last) && last <= AIndex;
}
}

// ---- TqvObject -------------------------------------------------------------------------

TqvObject::TqvObject() = default;

TqvObject::~TqvObject()
{
    ObjectStructureChanged();
    FState |= osDestroying;
    ReleaseObjectGuards(this);
    PointerTools()->ObjectDestroying(this);
    if (FSelected)
        SelectedObjects()->Extract(this);
    const TqvMonitorVarStack& vars = gMonitorVars;
    for (qsizetype i = vars.Size - 1; i >= 0; --i)
        if (vars.Data[i].Get(vars.Data[i].AVar) == this)
            vars.Data[i].Clear(vars.Data[i].AVar);
    // An object freed while still listed would leave a dangling entry.
    if (FParentList && !(FParentList->FState & osDestroying))
        FParentList->QuietRemove(this);
    // Again at the end: nothing looked up while the object was going may
    // outlive it.
    ObjectStructureChanged();
}

TqvObject* TqvObject::Create() const
{
    const TqvClass c = ClassType();
    return c->CreateInstance ? c->CreateInstance() : nullptr;
}

void TqvObject::SetGUID(const QString& Value)
{
    // Read once: the text is compared and stored in its kept form.
    SetGUIDText(TqvGUIDText(Value));
}

void TqvObject::SetGUIDText(const TqvGUIDText& AGUID)
{
    if (FGUID == AGUID)
        return;
    BeforeChanged({});
    const TqvGUIDText old = FGUID;
    FGUID = AGUID;
    if (FParentList) {
        // An empty GUID is never indexed: a property read from XML gets its
        // first GUID here.
        if (!old.isEmpty())
            FParentList->UnindexGUID(this, old);
        FParentList->IndexGUID(this);
    }
    Changed({});
}

void TqvObject::SetName(const QString& Value)
{
    if (FName == Value)
        return;
    BeforeChanged({});
    ForceName(Value);
    Changed({});
}

void TqvObject::ForceName(const QString& AName)
{
    if (FInternName) {
        const QString name = InternText(AName);
        const QString flat = InternNameFlat(AName);
        StoreName(name, flat, KnownNameOf(flat));
    } else {
        const QString flat = StripSpacesUpper(AName);
        StoreName(AName, flat, KnownNameOf(flat));
    }
}

void TqvObject::StoreName(const QString& AName, const QString& ANameFlat, TqvKnownName AKnown)
{
    ObjectStructureChanged();
    // The list's name index follows the rename in place: dropping it would
    // make the next lookup index the whole list again.
    const bool indexed = FParentList && FParentList->FNameIndex;
    const QString old = indexed ? FName : QString();
    FName = AName;
    FNameFlat = ANameFlat;
    FKnownName = AKnown;
    if (indexed && !FParentList->FNameIndex->Renamed(this, old))
        FParentList->DropNameIndex();
}

void TqvObject::SetPooledName(const QString& AName, const QString& ANameFlat, TqvKnownName AKnown)
{
    // Kinds that keep their names as given make their keys as ForceName does.
    if (!FInternName) {
        TqvObject::SetName(AName);
        return;
    }
    if (FName == AName)
        return;
    BeforeChanged({});
    StoreName(AName, ANameFlat, AKnown);
    Changed({});
}

TqvKnownName KnownNameOf(const QString& ANameFlat)
{
    static constexpr struct
    {
        QLatin1StringView Flat;
        TqvKnownName Key;
    } names[] = {
        {QLatin1StringView("GUID"), knGUID},
        {QLatin1StringView("NAME"), knName},
        {QLatin1StringView("ORDERINDEX"), knOrderIndex},
        {QLatin1StringView("TYPE"), knType},
        {QLatin1StringView("QTY"), knQty},
        {QLatin1StringView("MEASUREMENTTYPE"), knMeasurementType},
        {QLatin1StringView("ENGLISHDISPLAYTYPE"), knEnglishDisplayType},
        {QLatin1StringView("DRAGDROPACTION"), knDragDropAction},
        {QLatin1StringView("DOUBLECLICKACTION"), knDoubleClickAction},
        {QLatin1StringView("LAUNCHACTION"), knLaunchAction},
        {QLatin1StringView("ICON"), knIcon},
    };
    // Most names are passed over on their length alone.
    static constexpr auto bounds = [] {
        qsizetype shortest = names[0].Flat.size(), longest = shortest;
        for (const auto& n : names) {
            shortest = std::min(shortest, n.Flat.size());
            longest = std::max(longest, n.Flat.size());
        }
        return std::pair{shortest, longest};
    }();
    const qsizetype size = ANameFlat.size();
    if (size < bounds.first || size > bounds.second)
        return knNone;
    for (const auto& n : names)
        if (size == n.Flat.size() && ANameFlat == n.Flat)
            return n.Key;
    return knNone;
}

void TqvObject::SetSelected(bool Value)
{
    if (FSelected == Value)
        return;
    FSelected = Value;
    if (!Value)
        SelectedObjects()->Extract(this);
    else if (!SelectedObjects()->Contains(this))
        SelectedObjects()->Add(this);
    if (auto* b = qvFormList())
        b->ObjectSelectedChanged(this);
}

void TqvObject::SetOrderIndex(double Value)
{
    if (Loading()) {
        ForceOrderIndex(Value);
        return;
    }
    if (FOrderIndex == Value)
        return;
    BeforeChanged({cfOrderIndex});
    ForceOrderIndex(Value);
    Changed({cfOrderIndex});
    if (auto* b = qvFormList())
        b->ObjectOrderChanged(this);
}

void TqvObject::ForceOrderIndex(double AIndex)
{
    const double old = FOrderIndex;
    if (!FParentList) {
        FOrderIndex = AIndex;
        return;
    }
    TqvObjectList* owner = FParentList;
    auto& list = owner->FList;
    // Newly added items stand last: search from the end.
    const qsizetype cur = list.lastIndexOf(this);
    FOrderIndex = AIndex;
    const bool ordered = owner->FInWalkOrder;
    // A list in walk order keeps it when a set index is placed as the walk
    // places it; an unset one may go before set ones.
    owner->FInWalkOrder = ordered && IsSetIndex(AIndex);
    // In a list in walk order, an item with a set index that follows a set,
    // smaller one (so all before it are) and precedes one that is not smaller
    // or is unset already stands where the walk puts it.
    if (ordered && cur >= 0 && IsSetIndex(AIndex)) {
        const bool afterSmaller = cur == 0 || [&] {
            const double before = list[cur - 1]->GetOrderIndex();
            return IsSetIndex(before) && before < AIndex;
        }();
        const bool beforeNotSmaller = cur == list.size() - 1 || [&] {
            const double after = list[cur + 1]->GetOrderIndex();
            return after >= AIndex || after == NOT_SET;
        }();
        if (afterSmaller && beforeNotSmaller) {
            orderSummaryReindexed(owner, list.size(), old, AIndex);
            return;
        }
    }
    // Beyond every other item's index, with none unset, the item goes last
    // without a walk (the summary still counts this item with its old index):
    // so does an unchanged index that this item alone holds as the largest.
    const TOrderSummary* summary = cur >= 0 ? currentOrderSummary(owner, list.size()) : nullptr;
    const bool last = summary && summary->Unset - (old == NOT_SET ? 1 : 0) == 0 &&
                      (summary->Max < AIndex || (AIndex == old && old == summary->Max && summary->AtMax == 1));
    if (cur < 0) {
        qsizetype pos = list.size();
        for (qsizetype i = 0; i < list.size(); ++i) {
            const double oi = list[i]->GetOrderIndex();
            if (oi >= AIndex || oi == NOT_SET) {
                pos = i;
                break;
            }
        }
        list.insert(pos, this);
    } else if (!last) {
        // The place among the other items is before the first whose index is
        // not smaller or is unset, else last; found without taking the item
        // out, which mostly stays where it stands.
        qsizetype to = list.size() - 1;
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i == cur)
                continue;
            const double oi = list[i]->GetOrderIndex();
            if (oi >= AIndex || oi == NOT_SET) {
                to = i < cur ? i : i - 1;
                break;
            }
        }
        if (to != cur)
            list.move(cur, to);
    } else if (cur != list.size() - 1) {
        list.move(cur, list.size() - 1);
    }
    if (cur >= 0)
        orderSummaryReindexed(owner, list.size(), old, AIndex);
    else
        orderSummaryJoined(owner, list.size(), AIndex);
}

void TqvObject::DoChanged(TChangedFlags)
{
    if (FOnChanged)
        FOnChanged(this);
}

void TqvObject::Delete()
{
    if (FDeleting)
        return;
    FDeleting = true;
    BeforeChanged({});
    SetModified(false);
    SetSelected(false);
    NotifyObjectDeleting(this);
    if (FParentList)
        FParentList->Remove(this);
    PointerTools()->ObjectDeleting(this);
    delete this;
}

void TqvObject::BeginUpdate()
{
    if (++FUpdateCount == 1)
        DoBeginUpdate();
}

void TqvObject::EndUpdate()
{
    if (FUpdateCount <= 0) {
        FUpdateCount = 0;
        return;
    }
    if (--FUpdateCount > 0)
        return;
    if (FChangedWhileUpdating) {
        FChangedWhileUpdating = false;
        TqvObject* self = this;
        TqvMonitorGuard guard(self);
        Changed({});
        if (!self)
            return;
    }
    DoEndUpdate();
}

void TqvObject::BeginLoading() { BeginCounted(FLoadingCount, &TqvObject::DoBeginLoading); }
void TqvObject::EndLoading() { EndCounted(FLoadingCount, &TqvObject::DoEndLoading); }
void TqvObject::BeginSaving() { BeginCounted(FSavingCount, &TqvObject::DoBeginSaving); }
void TqvObject::EndSaving() { EndCounted(FSavingCount, &TqvObject::DoEndSaving); }

// Loading and saving share one pattern: the bracket also opens an update, so
// a change made inside arrives once at its end.
void TqvObject::BeginCounted(int32_t& ACount, void (TqvObject::*ADoBegin)())
{
    if (++ACount == 1)
        (this->*ADoBegin)();
    BeginUpdate();
}

void TqvObject::EndCounted(int32_t& ACount, void (TqvObject::*ADoEnd)())
{
    if (ACount <= 0) {
        ACount = 0;
        return;
    }
    // The deferred change still arrives inside the bracket.
    TqvObject* self = this;
    {
        TqvMonitorGuard guard(self);
        EndUpdate();
    }
    if (!self)
        return;
    if (--ACount == 0)
        (this->*ADoEnd)();
}

void TqvObject::BeforeChanged(TChangedFlags AFlags)
{
    if (FinalizingRoot || Loading())
        return;
    DoBeforeChanged(AFlags);
}

void TqvObject::Changed(TChangedFlags AFlags)
{
    if (FinalizingRoot)
        return;
    TqvObject* self = this;
    TqvMonitorGuard guard(self);
    FChangedFlags += AFlags;
    if (Updating()) {
        FChangedWhileUpdating = true;
        return;
    }
    FChangedWhileUpdating = false;
    if (!Loading())
        SetModified(true);
    DoChanged(FChangedFlags);
    if (!self)
        return;
    if (auto* b = qvFormList())
        b->ObjectChanged(this);
    if (self)
        FChangedFlags.Clear();
}

void TqvObject::Added()
{
    DoAdded();
    if (auto* b = qvFormList())
        b->ObjectAdded(this);
}

void TqvObject::BeforeRemoved()
{
    if (FinalizingRoot)
        return;
    DoBeforeRemoved();
    FPrevParent = Parent();
}

void TqvObject::Removed()
{
    if (FinalizingRoot)
        return;
    DoRemoved();
    if (auto* b = qvFormList())
        b->ObjectRemoved(this);
}

TqvObject* TqvObject::Parent() const { return FParentList ? FParentList->Parent() : nullptr; }

int TqvObject::GetIndex() const { return FParentList ? FParentList->IndexOf(this) : -1; }

void TqvObject::SetIndex(int Value)
{
    if (!FParentList)
        return;
    if (Value < 0)
        Value = 0;
    if (Value >= FParentList->Count())
        return;
    const int cur = GetIndex();
    if (cur != Value)
        FParentList->Move(cur, Value);
}

TqvObject* TqvObject::Next(bool Wrap) const
{
    if (!FParentList)
        return nullptr;
    const int i = GetIndex();
    if (i + 1 < FParentList->Count())
        return FParentList->GetItem(i + 1);
    return Wrap ? FParentList->First() : nullptr;
}

TqvObject* TqvObject::Prev(bool Wrap) const
{
    if (!FParentList)
        return nullptr;
    const int i = GetIndex();
    if (i > 0)
        return FParentList->GetItem(i - 1);
    return Wrap ? FParentList->Last() : nullptr;
}

bool TqvObject::NameIs(const QString& AName) const
{
    return QString::compare(FNameFlat, TqvFlatKey(AName).Text(), Qt::CaseInsensitive) == 0;
}

bool TqvObject::NameFlatIs(const QString& AName) const
{
    return FNameFlat == AName;
}

// ---- Non-owning lists --------------------------------------------------------------

void TqvSimpleObjectList::SortByName()
{
    // Descending by name, ignoring case (the order this list has always had).
    std::stable_sort(FList.begin(), FList.end(), [](TqvObject* a, TqvObject* b) {
        return QString::compare(a->GetName(), b->GetName(), Qt::CaseInsensitive) > 0;
    });
}

TqvSimpleObjectList* TqvSelectedList::AsList() const
{
    auto* l = new TqvSimpleObjectList();
    for (TqvObject* o : FList)
        l->Add(o);
    return l;
}

TqvObject* TqvSelectedList::FindByClass(TqvClass AClass) const
{
    for (qsizetype i = FList.size() - 1; i >= 0; --i)
        if (FList[i]->InheritsFrom(AClass))
            return FList[i];
    return nullptr;
}

void TqvSelectedList::SetSelectedObjects(const TqvSimpleObjectList* AList)
{
    QList<TqvObject*> toUnselect;
    for (TqvObject* o : FList)
        if (!AList || !AList->Contains(o))
            toUnselect.append(o);
    for (qsizetype i = toUnselect.size() - 1; i >= 0; --i)
        toUnselect[i]->SetSelected(false);
    if (AList)
        for (TqvObject* o : AList->List())
            o->SetSelected(true);
}

void TqvSelectedList::SetSelectedObject(TqvObject* AObject)
{
    const QList<TqvObject*> snapshot = FList;
    for (qsizetype i = snapshot.size() - 1; i >= 0; --i)
        if (snapshot[i] != AObject && FList.contains(snapshot[i]))
            snapshot[i]->SetSelected(false);
    if (AObject)
        AObject->SetSelected(true);
}

void TqvSelectedList::UnselectAll()
{
    while (!FList.isEmpty()) {
        TqvObject* o = FList.first();
        o->SetSelected(false);
        FList.removeOne(o); // in case the object kept itself selected
    }
}

namespace {
TqvSelectedList* gSelectedObjects = nullptr;
// The room an owning list takes when its first item comes.
constexpr qsizetype cFirstListCapacity = 8;
}

TqvSelectedList* SelectedObjects()
{
    if (!gSelectedObjects) {
        gSelectedObjects = new TqvSelectedList();
        BeginMonitorList(gSelectedObjects);
    }
    return gSelectedObjects;
}

// ---- Owning list ---------------------------------------------------------------------

TqvObjectList::TqvObjectList() { ObjectStructureChanged(); }

TqvObjectList::TqvObjectList(TqvObject* AParent)
{
    ObjectStructureChanged();
    BeginLoading();
    SetParent(AParent);
    EndLoading();
}

TqvObjectList::~TqvObjectList()
{
    ObjectStructureChanged();
    FState |= osDestroying;
    BeginUpdate();
    Clear();
    dropOrderSummary(this);
}

void TqvObjectList::IndexGUID(TqvObject* Item) const
{
    const TqvGUIDText& guid = Item->FGUID;
    if (!FGUIDIndexList || guid.isEmpty())
        return;
    // A packed GUID is its own upper-case key: indexed without a copy.
    if (guid.IsUpperForm())
        FGUIDIndexList->InsertNew(guid, Item);
    else
        FGUIDIndexList->InsertNew(guid.ToUpper(), Item);
}

void TqvObjectList::UnindexGUID(TqvObject* Item, const TqvGUIDText& AGUID)
{
    if (!FGUIDIndexList)
        return;
    const TqvGUIDText key = AGUID.ToUpper();
    // Only the item that owns the entry removes it; a duplicate leaves the
    // first item findable.
    FGUIDIndexList->Remove(key, Item);
}

bool TqvObjectList::InsertByOrderIndex(TqvObject* Item)
{
    ObjectStructureChanged();
    // The item stands last; move it before the first other item whose order
    // index is unset or not smaller than its own.
    const double oi = Item->GetOrderIndex();
    const qsizetype last = FList.size() - 1;
    const auto before = [oi](const TqvObject* AOther) {
        const double ooi = AOther->GetOrderIndex();
        return ooi == NOT_SET || ooi >= oi;
    };
    qsizetype at = last;
    if (FInWalkOrder) {
        // The others stand in walk order (set indexes not decreasing, unset
        // ones after them), so the items it goes before are a tail of them:
        // found by halving, not by a walk that grows with the list.
        at = std::partition_point(FList.cbegin(), FList.cbegin() + last,
                                  [&before](const TqvObject* AOther) { return !before(AOther); }) -
             FList.cbegin();
    } else {
        for (qsizetype i = 0; i < last; ++i)
            if (before(FList[i])) {
                at = i;
                break;
            }
    }
    if (at >= last)
        return false;
    FList.move(last, at);
    DropNameIndex();
    return true;
}

int TqvObjectList::Add(TqvObject* Item)
{
    ObjectStructureChanged();
    BeforeChanged({});
    if (Loading())
        Item->BeginLoading();
    else if (Updating())
        Item->BeginUpdate();
    const bool fromNoList = !Item->FParentList;
    if (Item->FParentList && Item->FParentList != this)
        Item->FParentList->Remove(Item);
    if (Item->FParentList == this) {
        FList.removeAt(FList.lastIndexOf(Item));
        orderSummaryLeft(this, FList.size(), Item->GetOrderIndex());
        DropNameIndex();
    }
    Item->FParentList = this;
    // A list's first item brings room for a few: lists are read item by
    // item, and growing from one slot takes an allocation per doubling.
    if (FList.capacity() == 0)
        FList.reserve(cFirstListCapacity);
    // Unset, it joins the unset ones at the end; set, the walk below places it.
    FInWalkOrder = FInWalkOrder && Item->GetOrderIndex() == Item->GetOrderIndex();
    FList.append(Item);
    if (FNameIndex)
        FNameIndex->Append(Item);
    orderSummaryJoined(this, FList.size(), Item->GetOrderIndex());
    bool placed = false;
    if (Item->GetOrderIndex() != NOT_SET)
        placed = InsertByOrderIndex(Item);
    if (!placed) {
        if (!Item->Loading()) {
            const TqvJoiningList joining(fromNoList ? Item : nullptr);
            if (FList.size() == 1)
                Item->SetOrderIndex(0);
            else
                Item->SetOrderIndex(std::trunc(GetMaxOrderIndex()) + 1);
        }
    }
    IndexGUID(Item);
    Item->Added();
    Changed({cfItemAdded});
    // The item is listed once, mostly last: searched from the end.
    return int(FList.lastIndexOf(Item));
}

int TqvObjectList::Remove(TqvObject* Item)
{
    ObjectStructureChanged();
    // Searched from the end: Clear and undo remove the last items first.
    const int idx = int(FList.lastIndexOf(Item));
    if (idx < 0)
        return -1;
    BeforeChanged({});
    Item->BeforeRemoved();
    if (Loading())
        Item->EndLoading();
    else if (Updating())
        Item->EndUpdate();
    FList.removeAt(FList.lastIndexOf(Item));
    orderSummaryLeft(this, FList.size(), Item->GetOrderIndex());
    NoteRemoved(Item);
    Item->FParentList = nullptr;
    UnindexGUID(Item, Item->FGUID);
    Item->Removed();
    Changed({cfItemRemoved});
    return idx;
}

void TqvObjectList::Unload(TqvObject* Item)
{
    ObjectStructureChanged();
    if (IndexOf(Item) < 0)
        return;
    if (Loading())
        Item->EndLoading();
    else if (Updating())
        Item->EndUpdate();
    if (FList.removeOne(Item))
        orderSummaryLeft(this, FList.size(), Item->GetOrderIndex());
    NoteRemoved(Item);
    Item->FParentList = nullptr;
    UnindexGUID(Item, Item->FGUID);
    if (auto* b = qvFormList())
        b->ObjectRemoved(Item);
}

void TqvObjectList::ClearSelected()
{
    const QList<TqvObject*> snapshot = FList;
    for (TqvObject* o : snapshot)
        o->SetSelected(false);
}

void TqvObjectList::Clear()
{
    ObjectStructureChanged();
    Clearing = true;
    while (!FList.isEmpty()) {
        TqvObject* o = FList.last();
        Remove(o);
        // Remove may have been refused by an override.
        if (!FList.isEmpty() && FList.last() == o) {
            FList.removeLast();
            orderSummaryLeft(this, FList.size(), o->GetOrderIndex());
            NoteRemoved(o);
        }
        o->FParentList = nullptr;
        delete o;
    }
    FGUIDIndexList.reset();
    dropOrderSummary(this);
    FInWalkOrder = true;
    Clearing = false;
}

void TqvObjectList::QuietAdd(TqvObject* Item)
{
    ObjectStructureChanged();
    FInWalkOrder = FInWalkOrder && AppendKeepsWalkOrder(FList.isEmpty() ? nullptr : FList.last(), Item->GetOrderIndex());
    FList.append(Item);
    if (FNameIndex)
        FNameIndex->Append(Item);
    orderSummaryJoined(this, FList.size(), Item->GetOrderIndex());
    Item->FParentList = this;
    IndexGUID(Item);
}

void TqvObjectList::QuietInsert(TqvObject* Item, int AIndex)
{
    ObjectStructureChanged();
    FInWalkOrder = false;
    FList.insert(qBound(0, AIndex, int(FList.size())), Item);
    DropNameIndex();
    orderSummaryJoined(this, FList.size(), Item->GetOrderIndex());
    Item->FParentList = this;
    IndexGUID(Item);
}

void TqvObjectList::QuietRemove(TqvObject* Item)
{
    ObjectStructureChanged();
    if (!FList.removeOne(Item))
        return;
    orderSummaryLeft(this, FList.size(), Item->GetOrderIndex());
    NoteRemoved(Item);
    Item->FParentList = nullptr;
    UnindexGUID(Item, Item->FGUID);
}

TqvObject* TqvObjectList::Extract(TqvObject* Item)
{
    ObjectStructureChanged();
    if (!FList.removeOne(Item))
        return nullptr;
    orderSummaryLeft(this, FList.size(), Item->GetOrderIndex());
    NoteRemoved(Item);
    return Item;
}

void TqvObjectList::Move(int CurIndex, int NewIndex)
{
    ObjectStructureChanged();
    if (CurIndex < 0 || CurIndex >= FList.size() || NewIndex < 0 || NewIndex >= FList.size())
        return;
    FList.move(CurIndex, NewIndex);
    FInWalkOrder = FInWalkOrder && CurIndex == NewIndex;
    DropNameIndex();
}

namespace {
// Lists shorter than this are searched item by item.
const qsizetype cNameIndexFrom = 32;
}

TqvObject* TqvObjectList::ByName(const QString& AName) const
{
    if (AName == QLatin1String("..")) {
        return FParent ? FParent->Parent() : nullptr;
    }
    // A long list is searched through its name index: only the items that
    // may carry the name, still in list order.
    if (FList.size() >= cNameIndexFrom) {
        if (!FNameIndex)
            FNameIndex = std::make_unique<TqvObjectNameIndex>(FList);
        return FNameIndex->Find(AName);
    }
    for (TqvObject* o : FList)
        if (TqvObjectNameIndex::Named(o, AName))
            return o;
    return nullptr;
}

TqvObject* TqvObjectList::ByGUID(const QString& AGUID) const
{
    if (!FGUIDIndexList) {
        FGUIDIndexList = std::make_unique<TqvGUIDIndex>();
        for (TqvObject* o : FList)
            IndexGUID(o);
    }
    return FGUIDIndexList->Value(TqvGUIDText(AGUID).ToUpper());
}

TqvSimpleObjectList* TqvObjectList::AsSimpleList() const
{
    auto* l = new TqvSimpleObjectList();
    for (TqvObject* o : FList)
        l->Add(o);
    return l;
}

TqvSimpleObjectList* TqvObjectList::AsListOrdered() const
{
    QList<TqvObject*> sorted = FList;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](TqvObject* a, TqvObject* b) { return a->GetOrderIndex() < b->GetOrderIndex(); });
    auto* l = new TqvSimpleObjectList();
    for (TqvObject* o : sorted)
        l->Add(o);
    return l;
}

double TqvObjectList::GetMaxOrderIndex() const
{
    if (FList.isEmpty())
        return 0;
    // In walk order set indexes do not decrease and unset ones follow them:
    // a set last index means none is unset and none is larger.
    if (FInWalkOrder)
        if (const double last = FList.last()->GetOrderIndex(); IsSetIndex(last))
            return last;
    if (const TOrderSummary* summary = currentOrderSummary(this, FList.size()))
        return summary->Max;
    const TOrderSummary summary = summariseOrder(FList);
    if (FList.size() >= cOrderSummaryMinSize)
        orderSummaries()[this] = summary;
    return summary.Max;
}

void TqvObjectList::UpdateOrderIndexes()
{
    const QList<TqvObject*> snapshot = FList;
    for (qsizetype i = 0; i < snapshot.size(); ++i)
        snapshot[i]->SetOrderIndex(double(i));
}

void TqvObjectList::RenumberOrderIndexesQuietly()
{
    for (qsizetype i = 0; i < FList.size(); ++i)
        FList[i]->FOrderIndex = double(i);
    FInWalkOrder = true;
    if (FList.size() >= cOrderSummaryMinSize)
        orderSummaries()[this] = {double(FList.size() - 1), 0, FList.size(), 1};
    else
        dropOrderSummary(this);
}

void TqvObjectList::SortByOrderIndex()
{
    ObjectStructureChanged();
    std::stable_sort(FList.begin(), FList.end(),
                     [](TqvObject* a, TqvObject* b) { return a->GetOrderIndex() < b->GetOrderIndex(); });
    FInWalkOrder = false;
    DropNameIndex();
}

double TqvObjectList::MakeOrderIndexForInsert(int AItemIndex)
{
    if (FList.isEmpty())
        return 0;
    // First and last places need only the smallest or largest index: no
    // ordered copy, so appending many items stays linear.
    if (AItemIndex >= FList.size())
        return std::trunc(GetMaxOrderIndex() + 1);
    if (AItemIndex <= 0) {
        double least = FList.first()->GetOrderIndex();
        for (const TqvObject* o : FList)
            least = std::min(least, o->GetOrderIndex());
        return std::trunc(least - 1);
    }
    std::unique_ptr<TqvSimpleObjectList> ordered(AsListOrdered());
    TqvObject* before = ordered->GetItem(AItemIndex - 1);
    TqvObject* after = ordered->GetItem(AItemIndex);
    if (before->GetOrderIndex() == after->GetOrderIndex()) {
        UpdateOrderIndexes();
        ordered.reset(AsListOrdered());
        before = ordered->GetItem(AItemIndex - 1);
        after = ordered->GetItem(AItemIndex);
    }
    return (before->GetOrderIndex() + after->GetOrderIndex()) / 2;
}

void TqvObjectList::FreeNameIndex() { FNameIndex.reset(); }

void TqvObjectList::NoteRemoved(TqvObject* Item)
{
    DropNameIndex();
    for (TWalk* w = FWalks; w; w = w->Outer)
        w->Removed.insert(Item);
}

void TqvObjectList::BeginUpdate()
{
    if (++FUpdateCount == 1) {
        // Read through a const view: a non-const walk of a never-filled list
        // allocates its storage.
        for (TqvObject* o : std::as_const(FList))
            o->BeginUpdate();
        DoBeginUpdate();
    }
}

void TqvObjectList::EndUpdate()
{
    if (FUpdateCount <= 0) {
        FUpdateCount = 0;
        return;
    }
    if (--FUpdateCount > 0)
        return;
    WalkBackwards([](TqvObject* o) { o->EndUpdate(); });
    if (FChangedWhileUpdating) {
        FChangedWhileUpdating = false;
        if (!Loading())
            Changed({});
        FChangedFlags.Clear();
    }
    DoEndUpdate();
}

void TqvObjectList::BeginLoading()
{
    ObjectStructureChanged();
    if (++FLoadingCount == 1) {
        for (TqvObject* o : std::as_const(FList))
            o->BeginLoading();
    }
    BeginUpdate();
}

void TqvObjectList::EndLoading()
{
    ObjectStructureChanged();
    if (FLoadingCount <= 0) {
        FLoadingCount = 0;
        return;
    }
    if (FLoadingCount == 1)
        WalkBackwards([](TqvObject* o) { o->EndLoading(); });
    EndUpdate();
    if (--FLoadingCount == 0)
        DoEndLoading();
}

void TqvObjectList::BeforeChanged(TChangedFlags AFlags)
{
    if (FinalizingRoot || Loading())
        return;
    DoBeforeChanged(AFlags);
}

void TqvObjectList::Changed(TChangedFlags AFlags)
{
    FChangedFlags += AFlags;
    if (Updating()) {
        FChangedWhileUpdating = true;
        return;
    }
    FChangedWhileUpdating = false;
    if (!Loading())
        FModified = true;
    DoChanged(FChangedFlags);
    FChangedFlags.Clear();
}

void TqvObjectList::SetParent(TqvObject* Value)
{
    ObjectStructureChanged();
    if (FParent == Value)
        return;
    BeforeChanged({});
    FParent = Value;
    FTreeParentType = nullptr;
    // Again once set: a tree parent looked up meanwhile (by the handlers of
    // BeforeChanged) names the old parent.
    ObjectStructureChanged();
    Changed({});
}

// ---- Class registry ------------------------------------------------------------------

namespace {
struct TqvRegisteredClass
{
    QStringList Identifiers;
    TqvClass AClass;
};
QList<TqvRegisteredClass>& registeredClasses()
{
    static QList<TqvRegisteredClass> list{{QStringList{QStringLiteral("TqvObject")}, TqvObject::StaticClass()}};
    return list;
}
}

namespace {
// FindQvClass's answers by case-folded identifier (nil for none), dropped
// whenever the registry changes.
QHash<QString, TqvClass>& foundClasses()
{
    static QHash<QString, TqvClass> cache;
    return cache;
}

// The classes found, by the exact identifier asked for: a reader asks with
// the same text for every element, which then needs no case folding.
QHash<QString, TqvClass>& foundClassesExact()
{
    static QHash<QString, TqvClass> cache;
    return cache;
}

uint64_t gClassRegistryChanges = 0;
}

uint64_t QvClassRegistryChanges() { return gClassRegistryChanges; }

void RegisterQvClass(TqvClass AClass)
{
    if (!AClass)
        return;
    foundClasses().clear();
    foundClassesExact().clear();
    ++gClassRegistryChanges;
    // Registering a class again makes it the latest; it is listed once.
    registeredClasses().removeIf([AClass](const TqvRegisteredClass& r) { return r.AClass == AClass; });
    registeredClasses().append({AClass->ClassIdentifiers(), AClass});
}

TqvClass FindQvClass(const QString& AIdentifier, bool AShowError)
{
    auto& exact = foundClassesExact();
    if (const auto e = exact.constFind(AIdentifier); e != exact.constEnd())
        return e.value();
    // Texts equal ignoring case have the same case-folded text.
    const QString key = AIdentifier.toCaseFolded();
    auto& cache = foundClasses();
    auto it = cache.constFind(key);
    if (it == cache.constEnd()) {
        TqvClass found = nullptr;
        const auto& list = registeredClasses();
        for (qsizetype i = list.size() - 1; i >= 0 && !found; --i)
            if (list[i].Identifiers.contains(AIdentifier, Qt::CaseInsensitive))
                found = list[i].AClass;
        it = cache.insert(key, found);
    }
    if (it.value()) {
        exact.insert(AIdentifier, it.value());
        return it.value();
    }
    if (AShowError)
        DialogService()->ShowMessage(QStringLiteral("Unregistered class: ") + AIdentifier);
    return nullptr;
}

void GetQvClassesOfType(TqvClass AClassType, QList<TqvClass>& AList)
{
    for (const auto& e : registeredClasses())
        if (e.AClass->InheritsFrom(AClassType))
            AList.append(e.AClass);
}

void ClearRegisteredClasses()
{
    registeredClasses().clear();
    foundClasses().clear();
    foundClassesExact().clear();
    ++gClassRegistryChanges;
}

void RegisterQvClassOnce(TqvClass AClass)
{
    for (const auto& e : registeredClasses())
        if (e.AClass == AClass)
            return;
    RegisterQvClass(AClass);
}

void RegisterObjectClass() { RegisterQvClassOnce(TqvObject::StaticClass()); }

void FinalizeObjectUnit()
{
    // The deletion monitor here outlives the broadcaster: the list leaves it
    // whether or not a broadcaster exists, so nothing points at it once freed.
    if (gSelectedObjects)
        EndMonitorList(gSelectedObjects);
    if (gMonitorVars.Size > 0)
        DebugMessage(QStringLiteral("Somebody did a BeginMonitorVar without a EndMonitorVar somehwere!!!"));
    gMonitorVars.Size = 0;
    ClearRegisteredClasses();
    TqvSelectedList* selected = gSelectedObjects;
    gSelectedObjects = nullptr;
    delete selected;
}

bool ClassNamed(const TqvObject* AObject, const char* AClassName)
{
    if (!AObject)
        return false;
    for (TqvClass c = AObject->ClassType(); c; c = c->Parent)
        if (qstrcmp(c->ClassName, AClassName) == 0)
            return true;
    return false;
}
