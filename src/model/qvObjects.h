#pragma once
// The object base: named objects with GUIDs and order indexes, owning and
// non-owning object lists, the class registry, the global selection and
// monitored variables.
#include "model/qvGUIDIndex.h"
#include "model/qvGUIDText.h"

#include <QHash>
#include <QSet>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <typeinfo>

class TqvObject;
class TqvObjectList;
class TqvTreeObject;
class TqvSimpleObjectList;

// ---- Change flags (bit number = ordinal; held in 16 bits) ----------------
enum TChangedFlag : uint16_t {
    cfPropertyGroup = 0, cfPropertyFormula = 1, cfNeedsInvalidate = 2, cfItemRemoved = 3, cfItemAdded = 4,
    cfPoint = 5, cfPointAdded = 6, cfPointRemoved = 7, cfInvalidateArcs = 8, cfOrderIndex = 9, cfScale = 10,
    cfIsInput = 11, cfPage = 12, cfUseNameForFileName = 13, cfNoInvalidateImage = 14
};

class TChangedFlags
{
public:
    constexpr TChangedFlags() = default;
    constexpr TChangedFlags(std::initializer_list<TChangedFlag> AFlags)
    {
        for (auto f : AFlags) FBits |= uint16_t(1u << f);
    }
    static constexpr TChangedFlags FromBits(uint16_t ABits) { TChangedFlags r; r.FBits = ABits; return r; }
    constexpr bool Contains(TChangedFlag AFlag) const { return FBits & (1u << AFlag); }
    constexpr bool IsEmpty() const { return FBits == 0; }
    constexpr uint16_t Bits() const { return FBits; }
    constexpr TChangedFlags& operator+=(TChangedFlags AOther) { FBits |= AOther.FBits; return *this; }
    constexpr TChangedFlags& operator+=(TChangedFlag AFlag) { FBits |= uint16_t(1u << AFlag); return *this; }
    constexpr TChangedFlags& operator-=(TChangedFlag AFlag) { FBits &= uint16_t(~(1u << AFlag)); return *this; }
    constexpr TChangedFlags operator+(TChangedFlags AOther) const { return FromBits(FBits | AOther.FBits); }
    constexpr bool operator==(const TChangedFlags&) const = default;
    void Clear() { FBits = 0; }

private:
    uint16_t FBits = 0;
};

// osGuarded: guarded references to the object exist (qvObjectGuard.h).
enum TqvObjectState { osDestroying = 1, osGuarded = 2 };
using TqvObjectStates = int;

using TqvNotifyEvent = std::function<void(TqvObject*)>;

// A change handler held out of line, so that an object without one carries
// a single pointer: assigned, tested and called like the function it holds.
class TqvNotifyHandler
{
public:
    TqvNotifyHandler() = default;
    TqvNotifyHandler& operator=(std::nullptr_t)
    {
        FEvent.reset();
        return *this;
    }
    template <class F>
    TqvNotifyHandler& operator=(F&& AHandler)
    {
        TqvNotifyEvent e(std::forward<F>(AHandler));
        FEvent = e ? std::make_unique<TqvNotifyEvent>(std::move(e)) : nullptr;
        return *this;
    }
    explicit operator bool() const { return FEvent != nullptr; }
    void operator()(TqvObject* AObject) const { (*FEvent)(AObject); }

private:
    std::unique_ptr<TqvNotifyEvent> FEvent;
};

constexpr double NOT_SET = -99999;

// True while the root is being finalized: change notifications, recording
// and removal notifications do nothing.
extern bool FinalizingRoot;

// ---- Class references ------------------------------------------------------
// The class registry maps identifier texts to classes. A class reference
// carries the class's parent (for "is a" tests), its virtual constructor and
// its class identifiers.
struct TqvClassInfo
{
    const char* ClassName;
    const TqvClassInfo* Parent;
    TqvObject* (*CreateInstance)(); // nil for abstract classes
    void (*GetClassIdentifiers)(QStringList& AList);

    bool InheritsFrom(const TqvClassInfo* AClass) const;
    QString DefaultClassIdentifier() const;
    QStringList ClassIdentifiers() const;
};
using TqvClass = const TqvClassInfo*;

// Declares the class reference of a model class. Use inside the class body.
#define QV_CLASS(Cls)                                       \
public:                                                     \
    static TqvClass StaticClass();                          \
    TqvClass ClassType() const override { return StaticClass(); } \
    static void GetClassIdentifiers(QStringList& AList);

// Defines the class reference in the source file.
#define QV_IMPLEMENT_CLASS(Cls, ParentCls)                                                     \
    TqvClass Cls::StaticClass()                                                                \
    {                                                                                          \
        static const TqvClassInfo info{#Cls, ParentCls::StaticClass(),                         \
                                       []() -> TqvObject* { return new Cls(); },               \
                                       &Cls::GetClassIdentifiers};                             \
        return &info;                                                                          \
    }
#define QV_IMPLEMENT_ABSTRACT_CLASS(Cls, ParentCls)                                            \
    TqvClass Cls::StaticClass()                                                                \
    {                                                                                          \
        static const TqvClassInfo info{#Cls, ParentCls::StaticClass(), nullptr,                \
                                       &Cls::GetClassIdentifiers};                             \
        return &info;                                                                          \
    }

// Names (without spaces, in upper case) that tree objects react to when a
// property of that name changes; an object keeps the key of its own name so
// that each property event needs no text compare.
enum TqvKnownName : uint8_t {
    knNone, knGUID, knName, knOrderIndex, knType, knQty, knMeasurementType, knEnglishDisplayType,
    knDragDropAction, knDoubleClickAction, knLaunchAction, knIcon
};
TqvKnownName KnownNameOf(const QString& ANameFlat);

// ---- TqvObject ------------------------------------------------------------------
class TqvObject
{
public:
    TqvObject();
    virtual ~TqvObject();
    TqvObject(const TqvObject&) = delete;
    TqvObject& operator=(const TqvObject&) = delete;

    static TqvClass StaticClass();
    virtual TqvClass ClassType() const { return StaticClass(); }
    static void GetClassIdentifiers(QStringList& AList);
    bool InheritsFrom(TqvClass AClass) const { return ClassType()->InheritsFrom(AClass); }
    QString DefaultClassIdentifier() const { return ClassType()->DefaultClassIdentifier(); }

    // Virtual operations, in their fixed order.
    virtual QString GetGUID() const { return FGUID.Text(); }
    // The GUID in its kept form: compared, tested and indexed without making
    // its text.
    const TqvGUIDText& GUIDText() const { return FGUID; }
    // What TqvObject::SetGUID does, for a GUID in its kept form: readers of
    // kinds that keep the base SetGUID set it without making its text.
    void SetGUIDText(const TqvGUIDText& AGUID);
    virtual void SetGUID(const QString& Value);
    virtual QString GetName() const { return FName; }
    // The name in place, for readers that only compare it: a copy of a
    // shared text costs two locked counter updates.
    const QString& NameText() const { return FName; }
    virtual void SetName(const QString& Value);
    virtual bool GetModified() const { return FModified; }
    virtual void SetModified(bool Value) { FModified = Value; }
    virtual bool GetSelected() const { return FSelected; }
    virtual void SetSelected(bool Value);
    virtual void SetOrderIndex(double Value);
    virtual double GetOrderIndex() const { return FOrderIndex; }
    virtual void DoBeginUpdate() {}
    virtual void DoEndUpdate() {}
    virtual void DoBeginLoading() {}
    virtual void DoEndLoading() {}
    virtual void DoBeginSaving() {}
    virtual void DoEndSaving() {}
    virtual void DoChanged(TChangedFlags AFlags);
    virtual void DoBeforeChanged(TChangedFlags AFlags) {}
    virtual void DoAdded() {}
    virtual void DoBeforeRemoved() {}
    virtual void DoRemoved() {}
    // Virtual constructor: a new object of this object's class.
    TqvObject* Create() const;
    virtual void Delete();

    void ForceName(const QString& AName);
    // What TqvObject::SetName does, for a name from the text pool given with
    // its key from the pool (InternText(StripSpacesUpper(AName))) and that
    // key's known name: the same events and fields, nothing looked up.
    void SetPooledName(const QString& AName, const QString& ANameFlat, TqvKnownName AKnown);
    void ForceOrderIndex(double AIndex);

    static void BeginUpdate(TqvObject* AObject) { if (AObject) AObject->BeginUpdate(); }
    static void EndUpdate(TqvObject* AObject) { if (AObject) AObject->EndUpdate(); }
    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return FUpdateCount > 0; }
    void BeginLoading();
    void EndLoading();
    bool Loading() const { return FLoadingCount > 0; }
    void BeginSaving();
    void EndSaving();
    bool Saving() const { return FSavingCount > 0; }

    void BeforeChanged(TChangedFlags AFlags);
    void Changed(TChangedFlags AFlags);

    void Added();
    void BeforeRemoved();
    void Removed();

    TqvObject* Parent() const;
    TqvObjectList* ParentList() const { return FParentList; }
    int GetIndex() const;
    void SetIndex(int Value);
    TqvObject* Next(bool Wrap) const;
    TqvObject* Prev(bool Wrap) const;

    bool NameIs(const QString& AName) const;
    bool NameFlatIs(const QString& AName) const;
    // Nil-safe forms: a nil object matches nothing.
    static bool NameIs(const TqvObject* AObject, const QString& AName) { return AObject && AObject->NameIs(AName); }
    static bool NameFlatIs(const TqvObject* AObject, const QString& AName) { return AObject && AObject->NameFlatIs(AName); }
    const QString& NameFlat() const { return FNameFlat; }
    TqvKnownName KnownName() const { return FKnownName; }

    TChangedFlags ChangedFlags() const { return FChangedFlags; }
    TqvObjectStates State() const { return FState; }
    bool Destroying() const { return FState & osDestroying; }
    bool Deleting() const { return FDeleting; }
    TqvObject* PrevParent() const { return FPrevParent; }

    TqvNotifyHandler FOnChanged;

protected:
    // Laid out so that the object takes 128 bytes: the one-byte and two-byte
    // fields sit in the last bytes of the GUID's storage, the flags share a
    // byte.
    QString FName;
    QString FNameFlat;
    [[no_unique_address]] TqvGUIDText FGUID;
    TqvKnownName FKnownName = knNone;
    TChangedFlags FChangedFlags;
    bool FChangedWhileUpdating : 1 = false;
    bool FModified : 1 = false;
    bool FSelected : 1 = false;
    bool FDeleting : 1 = false;
    // The name and its lookup key come from the text pool (InternText): set
    // by kinds whose objects share a few names, such as properties.
    bool FInternName : 1 = false;
    // TqvObjectState bits.
    uint8_t FState = 0;
    double FOrderIndex = NOT_SET;
    TqvObject* FPrevParent = nullptr;
    TqvObjectList* FParentList = nullptr;

public:
    int32_t FTag = 0;

protected:
    int32_t FUpdateCount = 0;
    int32_t FLoadingCount = 0;
    int32_t FSavingCount = 0;

private:
    void BeginCounted(int32_t& ACount, void (TqvObject::*ADoBegin)());
    friend std::shared_ptr<TqvObject*> ObjectGuardCell(TqvObject* AObject);
    friend void ReleaseObjectGuards(TqvObject* AObject);
    void EndCounted(int32_t& ACount, void (TqvObject::*ADoEnd)());
    // The name fields set, with the list's name index following.
    void StoreName(const QString& AName, const QString& ANameFlat, TqvKnownName AKnown);

    friend class TqvObjectList;
};

// ---- Structure epoch -------------------------------------------------------------
// Counts changes of the trees' shape: a name set, an item added to, removed
// from or moved in an owning list, a list made, freed or given a parent,
// loading begun or ended, an object freed. A look-up cached together with the
// count holds while the count stands.
extern uint64_t gObjectStructureEpoch;
inline uint64_t ObjectStructureEpoch() { return gObjectStructureEpoch; }
inline void ObjectStructureChanged() { ++gObjectStructureEpoch; }

// ---- Monitored variables ----------------------------------------------------------
// While an entry is on the stack, destroying the object the variable holds
// sets the variable to nil. The stack is strictly last-in first-out.
// The stack is a plain growing array, pushed and popped inline for every
// guarded scope of recalculation; it keeps its storage, and it is
// constant-initialised and never destroyed, so objects freed at exit may
// still walk it.
struct TqvMonitorVar
{
    void* AVar;
    TqvObject* (*Get)(void*);
    void (*Clear)(void*);
};
struct TqvMonitorVarStack
{
    TqvMonitorVar* Data = nullptr;
    qsizetype Size = 0;
    qsizetype Capacity = 0;
    // Doubles the storage (throws std::bad_alloc when it cannot).
    void Grow();
};
extern TqvMonitorVarStack gMonitorVars;
inline void BeginMonitorVarRaw(void* AVariable, TqvObject* (*AGet)(void*), void (*AClear)(void*))
{
    TqvMonitorVarStack& s = gMonitorVars;
    if (s.Size == s.Capacity)
        s.Grow();
    s.Data[s.Size++] = {AVariable, AGet, AClear};
}
inline void EndMonitorVar()
{
    if (gMonitorVars.Size > 0)
        --gMonitorVars.Size;
}
int MonitorVarCount();
template <class T>
void BeginMonitorVar(T*& AVariable)
{
    BeginMonitorVarRaw(
        &AVariable, [](void* a) -> TqvObject* { return static_cast<TqvObject*>(*static_cast<T**>(a)); },
        [](void* a) { *static_cast<T**>(a) = nullptr; });
}

// Guards a variable for one scope: BeginMonitorVar now, EndMonitorVar on exit.
template <class T>
class TqvMonitorGuard
{
public:
    explicit TqvMonitorGuard(T*& AVariable) { BeginMonitorVar(AVariable); }
    ~TqvMonitorGuard() { EndMonitorVar(); }
    TqvMonitorGuard(const TqvMonitorGuard&) = delete;
    TqvMonitorGuard& operator=(const TqvMonitorGuard&) = delete;
};

// ---- Non-owning lists ---------------------------------------------------------------
class TqvSimpleObjectList
{
public:
    virtual ~TqvSimpleObjectList() = default;
    int Add(TqvObject* Item) { FList.append(Item); return int(FList.size()) - 1; }
    void Insert(int Index, TqvObject* Item) { FList.insert(qBound(0, Index, int(FList.size())), Item); }
    void Delete(TqvObject* Item) { if (Item) FList.removeOne(Item); }
    TqvObject* Extract(TqvObject* Item) { return FList.removeOne(Item) ? Item : nullptr; }
    int Remove(TqvObject* Item)
    {
        const int i = int(FList.indexOf(Item));
        if (i >= 0) FList.removeAt(i);
        return i;
    }
    int IndexOf(TqvObject* Item) const { return int(FList.indexOf(Item)); }
    bool Contains(TqvObject* Item) const { return FList.contains(Item); }
    int Count() const { return int(FList.size()); }
    static int Count(const TqvSimpleObjectList* AList) { return AList ? AList->Count() : 0; }
    TqvObject* First() const { return FList.isEmpty() ? nullptr : FList.first(); }
    TqvObject* Last() const { return FList.isEmpty() ? nullptr : FList.last(); }
    TqvObject* GetItem(int Index) const { return FList.at(Index); }
    void PutItem(int Index, TqvObject* Value) { FList[Index] = Value; }
    TqvObject* operator[](int Index) const { return FList.at(Index); }
    void Clear() { FList.clear(); }
    // Sorted by name, descending, ignoring case.
    void SortByName();
    const QList<TqvObject*>& List() const { return FList; }
    auto begin() const { return FList.begin(); }
    auto end() const { return FList.end(); }

protected:
    QList<TqvObject*> FList;
};

class TqvSelectedList : public TqvSimpleObjectList
{
public:
    // A new copy; the caller owns it.
    TqvSimpleObjectList* AsList() const;
    // The selected object of that class (or derived) nearest the end.
    TqvObject* FindByClass(TqvClass AClass) const;
    void SetSelectedObjects(const TqvSimpleObjectList* AList);
    void SetSelectedObject(TqvObject* AObject);
    void UnselectAll();
};

// The current selection. Created on first use and registered as a monitored
// list, so that deleted objects leave it.
TqvSelectedList* SelectedObjects();

// ---- Owning list --------------------------------------------------------------------
class TqvObjectNameIndex;

class TqvObjectList
{
public:
    TqvObjectList();
    explicit TqvObjectList(TqvObject* AParent);
    virtual ~TqvObjectList();
    TqvObjectList(const TqvObjectList&) = delete;
    TqvObjectList& operator=(const TqvObjectList&) = delete;

    // Virtual operations, in their fixed order.
    virtual void DoChanged(TChangedFlags AFlags) {}
    virtual void DoBeforeChanged(TChangedFlags AFlags) {}
    virtual void DoBeginUpdate() {}
    virtual void DoEndUpdate() {}
    virtual void DoEndLoading() {}
    virtual int Add(TqvObject* Item);
    virtual int Remove(TqvObject* Item);
    virtual void ClearSelected();

    void Clear();
    void QuietAdd(TqvObject* Item);
    void QuietInsert(TqvObject* Item, int AIndex);
    void QuietRemove(TqvObject* Item);
    void Unload(TqvObject* Item);
    TqvObject* Extract(TqvObject* Item);
    void Move(int CurIndex, int NewIndex);

    TqvObject* GetItem(int Index) const { return FList.at(Index); }
    void PutItem(int Index, TqvObject* Value)
    {
        FList[Index] = Value;
        FInWalkOrder = false;
        DropNameIndex();
    }
    TqvObject* operator[](int Index) const { return FList.at(Index); }
    int IndexOf(const TqvObject* Item) const { return int(FList.indexOf(const_cast<TqvObject*>(Item))); }
    int Count() const { return int(FList.size()); }
    static int Count(const TqvObjectList* AList) { return AList ? AList->Count() : 0; }
    TqvObject* First() const { return FList.isEmpty() ? nullptr : FList.first(); }
    TqvObject* Last() const { return FList.isEmpty() ? nullptr : FList.last(); }
    const QList<TqvObject*>& List() const { return FList; }
    auto begin() const { return FList.begin(); }
    auto end() const { return FList.end(); }

    TqvObject* ByName(const QString& AName) const;
    TqvObject* ByGUID(const QString& AGUID) const;

    TqvSimpleObjectList* AsSimpleList() const;
    TqvSimpleObjectList* AsListOrdered() const;

    double MakeOrderIndexForInsert(int AItemIndex);
    double GetMaxOrderIndex() const;
    void UpdateOrderIndexes();
    // Order indexes 0, 1, 2, ... in list order, with no event and no move:
    // the list order already is the wanted one.
    void RenumberOrderIndexesQuietly();
    void SortByOrderIndex();

    void BeginUpdate();
    static void BeginUpdate(TqvObjectList* AList) { if (AList) AList->BeginUpdate(); }
    void EndUpdate();
    bool Updating() const { return FUpdateCount > 0; }
    void BeginLoading();
    void EndLoading();
    bool Loading() const { return FLoadingCount > 0; }
    void BeforeChanged(TChangedFlags AFlags);
    void Changed(TChangedFlags AFlags);

    TqvObject* Parent() const { return FParent; }
    void SetParent(TqvObject* Value);
    // The parent as a tree object, nil when it is none (qvTreeObjects.cpp).
    // Kept for the parent and its dynamic type: the cast gives nothing else
    // for them, while the parent is being made or freed as well.
    TqvTreeObject* TreeParent() const
    {
        if (FParent && FTreeParentType == &typeid(*FParent))
            return FTreeParent;
        return RenewTreeParent();
    }
    bool Modified() const { return FModified; }
    void SetModified(bool Value) { FModified = Value; }
    TqvObjectStates State() const { return FState; }

protected:
    // Widest first, so that the small fields share the last words.
    QList<TqvObject*> FList;
    TqvObject* FParent = nullptr;
    // GUID (upper case) to item; a second item with the same GUID is not
    // indexed. Made by the first lookup, from the items in list order, and
    // kept from then on: most lists (those of properties) are never searched
    // by GUID, and a job's load need not index each of their items.
    mutable std::unique_ptr<TqvGUIDIndex> FGUIDIndexList;
    // The dynamic type of FParent that FTreeParent was cast for; nil: none.
    mutable const std::type_info* FTreeParentType = nullptr;
    mutable TqvTreeObject* FTreeParent = nullptr;
    // Casts the parent again and keeps it for the parent's dynamic type.
    TqvTreeObject* RenewTreeParent() const;

    void IndexGUID(TqvObject* Item) const;
    void UnindexGUID(TqvObject* Item, const TqvGUIDText& AGUID);
    // Places the item before the first other item whose order index is >= its
    // own or unset; false when it would go to the end.
    bool InsertByOrderIndex(TqvObject* Item);
    // Runs AStep on every item of a snapshot, last to first, skipping items
    // that left the list meanwhile. A step may remove (and free) other items:
    // removals are collected by the list's removal paths while the walk runs.
    template <class TStep>
    void WalkBackwards(TStep&& AStep)
    {
        const QList<TqvObject*> snapshot = FList;
        TWalk walk;
        walk.Outer = FWalks;
        FWalks = &walk;
        // Ends the walk however the steps end.
        struct TEnd
        {
            TWalk*& Walks;
            ~TEnd() { Walks = Walks->Outer; }
        } end{FWalks};
        for (qsizetype i = snapshot.size() - 1; i >= 0; --i)
            if (!walk.Removed.contains(snapshot[i]))
                AStep(snapshot[i]);
    }
    void NoteRemoved(TqvObject* Item);
    // The walks in progress, innermost first, each collecting the items
    // removed meanwhile (nil when none runs).
    struct TWalk
    {
        QSet<TqvObject*> Removed;
        TWalk* Outer = nullptr;
    };
    TWalk* FWalks = nullptr;
    // Made by a name lookup in a long list; kept on an append and on a
    // rename of one of its items, dropped by every other change of the list.
    mutable std::unique_ptr<TqvObjectNameIndex> FNameIndex;
    void DropNameIndex()
    {
        if (FNameIndex)
            FreeNameIndex();
    }
    void FreeNameIndex();
    // The small fields last, sharing the last words.
    int32_t FUpdateCount = 0;
    int32_t FLoadingCount = 0;
    TqvObjectStates FState = 0;
    TChangedFlags FChangedFlags;
    bool FChangedWhileUpdating = false;
    bool FModified = false;
    // Every item stands where placing it by its order index puts it: the set
    // indexes first, not decreasing, the unset ones after them (qvObjects.cpp
    // keeps it; false when not known).
    bool FInWalkOrder = true;

public:
    bool Clearing = false;

private:

    friend class TqvObject;
};

// ---- Class registry -----------------------------------------------------------------
void RegisterQvClass(TqvClass AClass);
// The class registered last that carries the identifier (ignoring case); nil
// when none, after the message "Unregistered class: " when AShowError.
TqvClass FindQvClass(const QString& AIdentifier, bool AShowError = false);
void GetQvClassesOfType(TqvClass AClassType, QList<TqvClass>& AList);
void ClearRegisteredClasses();
// Counts the registry's changes (registrations and clears): a class found for
// an identifier stays the one found until the count moves.
uint64_t QvClassRegistryChanges();
// Registers TqvObject itself (once; repeating it does nothing).
void RegisterObjectClass();

// The unit's shut-down, after the tree is freed: the selection leaves the
// deletion monitor, a monitored variable
// still on the stack is reported as a debug message, the stack and the class
// registry are cleared and the selection list is freed (a later use makes a
// new one).
void FinalizeObjectUnit();

// Holds an object, or an object list, in its loading state for a scope, so
// that the state ends however the read ends.
template <class T>
class TqvLoadingScope
{
public:
    explicit TqvLoadingScope(T* AObject) : FObject(AObject) { FObject->BeginLoading(); }
    ~TqvLoadingScope() { FObject->EndLoading(); }
    TqvLoadingScope(const TqvLoadingScope&) = delete;
    TqvLoadingScope& operator=(const TqvLoadingScope&) = delete;

private:
    T* FObject;
};

// Whether the object's class is, or derives from, the class of that name.
// Model code asks for page and takeoff classes this way, without their units.
bool ClassNamed(const TqvObject* AObject, const char* AClassName);

// Upper case with every blank removed: the lookup key of names.
QString StripSpacesUpper(const QString& AText);
// Whether two names are one name to the lookups: equal ignoring case and
// blanks ("Order Index" is "OrderIndex").
bool SameName(const QString& A, const QString& B);

// StripSpacesUpper of a plain ASCII name, written into AOut (room for ACapacity
// characters) from QString or document characters alike. Returns the key's
// length, or -1 when a character is not ASCII or the key does not fit;
// AChanged tells whether the key differs from the name.
template <typename In, typename Out>
inline qsizetype FlattenAsciiName(const In* AName, qsizetype ALength, Out* AOut, qsizetype ACapacity, bool& AChanged)
{
    qsizetype n = 0;
    AChanged = false;
    for (qsizetype i = 0; i < ALength; ++i) {
        const auto u = static_cast<std::make_unsigned_t<In>>(AName[i]);
        if (u >= 0x80)
            return -1;
        if (u == ' ') {
            AChanged = true;
            continue;
        }
        if (n == ACapacity)
            return -1;
        if (u >= 'a' && u <= 'z') {
            AChanged = true;
            AOut[n++] = Out(u - ('a' - 'A'));
        } else {
            AOut[n++] = Out(u);
        }
    }
    return n;
}

// StripSpacesUpper of a name for the span of one lookup: a short plain ASCII
// name that changes is written on the stack and read in place, so that the
// key costs no allocation. The text must not outlive the key.
class TqvFlatKey
{
public:
    explicit TqvFlatKey(const QString& AName);
    TqvFlatKey(const TqvFlatKey&) = delete;
    TqvFlatKey& operator=(const TqvFlatKey&) = delete;
    const QString& Text() const { return FText; }
    // The text lies in the key's own buffer (copy it to keep it).
    bool OnStack() const { return FOnStack; }

private:
    static constexpr qsizetype cLongest = 64;
    char16_t FBuf[cLongest];
    QString FText;
    bool FOnStack = false;
};

// The pool's copy of a short text that many objects hold alike (property
// names and their lookup keys, groups, units): equal texts then share their
// characters. Texts no one else holds leave the pool as it grows. Empty and
// long texts come back as they are.
QString InternText(const QString& AText);
