#pragma once
// The node of the object tree: a named object with a GUID that owns its
// children and its property list, keeps its name, GUID, order index and type
// in step with the properties that store them, and records its changes.
#include "base/qvFetchAhead.h"
#include "model/qvObjects.h"
#include "model/qvValue.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <functional>

class TqvTreeObject;
class TqvTreeObjectList;
class TqvProperty;
class TqvPropertyList;
class TqvSimplePropertyList;
class TqvGUIDMap;
namespace pugi { class xml_node; }

enum TqvTreeObjectStateFlag { tosMoving = 1, tosApplyingType = 2, tosTemporary = 4 };
using TqvTreeObjectState = int;

enum TMoveAction { maAbove, maBelow, maIntoTop, maIntoBottom };

// Template actions (qvTypes.h defines the values).
enum TqvTemplateAction : int;

// Cache records of derived classes (pages and takeoff items).
enum TRapidFireStatus { rfsInvalid, rfsValid, rfsLoading };
struct TqvRapidFireVariable
{
    TRapidFireStatus Status = rfsInvalid;
    Value FValue;
};
struct TqvRapidFireVariableFloat
{
    TRapidFireStatus Status = rfsInvalid;
    double FValue = 0;
    QString Units;
};

// ---- Calls into units built on top of this one -----------------------------
// Change groups, types, storages, object paths, aliases, the job alias and
// the action log install their part at start-up; with a member left empty the
// call does nothing (or gives the stated answer).
struct TqvTreeHooks
{
    // Change recorder: one added, modified or removed entry per object and
    // change group.
    std::function<void(TqvTreeObject*)> NewAddedChange;
    std::function<void(TqvTreeObject*)> NewModifiedChange;
    std::function<void(TqvTreeObject*)> NewRemovedChange;
    std::function<bool(TqvTreeObject*)> ObjectModifiedInCurrentGroup; // empty: false
    std::function<bool(TqvTreeObject*)> ObjectRemovedInCurrentGroup;  // empty: false
    std::function<void(TqvProperty*)> PropertyDeleted;
    // Types: applies the object's type (Force), the apply-type lock and block
    // counters, and the queue of objects waiting for their type.
    std::function<void(TqvTreeObject*, bool)> ApplyType;
    std::function<void(bool)> LockApplyType;
    std::function<void(bool)> BlockApplyType;
    std::function<void(TqvTreeObject*)> LeaveApplyTypeQueue;
    // Storages: loading of an object, of its children list and of its tree,
    // and the nearest storage's child count (-1: no storage answers).
    std::function<void(TqvTreeObject*)> Load;
    std::function<void(TqvTreeObject*)> LoadChildrenList;
    std::function<void(TqvTreeObject*)> LoadTree;
    std::function<int(TqvTreeObject*)> StorageChildCount;
    // Light load: whether a property name is read by a light load. Empty
    // while the storage unit has not installed the names.
    std::function<bool(const QString&)> IsPartialLoadPropertyName;
    // Aliases: breaks the link of an alias to the object being destroyed.
    std::function<void(TqvTreeObject*)> BreakAliasLink;
    // Scripts of object events (OnSelectedChanged).
    std::function<void(TqvProperty*)> ExecuteScript;
    // The open job (nil when none).
    std::function<TqvTreeObject*()> Job;
};
TqvTreeHooks& TreeHooks();
// The open job through its hook; nil when none.
TqvTreeObject* OpenJob();

// ---- Lists --------------------------------------------------------------------
class TqvSimpleTreeObjectList : public TqvSimpleObjectList
{
public:
    TqvTreeObject* GetItem(int Index) const;
    TqvTreeObject* operator[](int Index) const { return GetItem(Index); }
    TqvTreeObject* Last() const;
    using TqvSimpleObjectList::Extract;
    // Nil when the index is out of range.
    TqvTreeObject* Extract(int ItemIndex);
    // Drops entries whose object no longer lives.
    void Audit();
    bool HasAParentOf(const TqvTreeObject* AItem) const;
    void RemoveChildObjects();
    int CountOfType(const QString& AType) const;
    void RemoveAllOfType(const QString& AType);
    int SelectedCount() const;
};

class TqvTreeObjectList : public TqvObjectList
{
public:
    TqvTreeObjectList() = default;
    explicit TqvTreeObjectList(TqvObject* AParent) : TqvObjectList(AParent) {}

    int Add(TqvObject* Item) override;
    void ClearSelected() override;

    TqvTreeObject* GetItem(int Index) const;
    TqvTreeObject* operator[](int Index) const { return GetItem(Index); }
    TqvTreeObject* Parent() const;
    // Trimmed name, ignoring case, ".." the owner's parent; a list not loaded
    // is loaded once on a miss.
    TqvTreeObject* ByName(const QString& AName);
    TqvTreeObject* ByGUID(const QString& AGUID);
    TqvTreeObject* FindOrNew(const QString& AName, TqvClass ADefaultType);
    void GetAllOfClassWithProperty(TqvClass AClassType, const QString& APropertyName, TqvSimpleTreeObjectList* AList,
                                   const Value& AValue) const;
    void SelectAllTree(bool ASelected);
    void ClearSelectedExceptType(TqvClass ATreeObjectClass);
    void SortByName();
    TqvSimpleTreeObjectList* AsSimpleList() const;
    // Deletes every child, last to first (qvCopyMove.cpp).
    void DeleteAll();
};

// ---- GUID index ------------------------------------------------------------------
// GUID (ignoring case) to tree object; a second object with a GUID already
// present is not indexed.
class TGUIDIndexList
{
public:
    void Add(TqvTreeObject* AObject);
    void Remove(const TqvGUIDText& AGUID);
    void Delete(const TqvTreeObject* AObject);
    TqvTreeObject* Get(const QString& AGUID) const;
    TqvTreeObject* Get(const TqvGUIDText& AGUID) const;
    int Count() const { return int(FList.size()); }

private:
    // Keyed by the upper-cased GUID, packed into 16 bytes when it has the
    // usual form.
    QHash<TqvGUIDText, TqvTreeObject*> FList;
};
TGUIDIndexList* GUIDIndex();
// Whether the pointer denotes a live tree object.
bool ObjectIndexListContains(const void* AObject);
int ObjectIndexListCount();

// While true no cached field is refreshed from its property.
extern bool FBlockUpdateRapidFireVariables;

// A new GUID text in braces.
QString NewGUIDText();

// ---- TqvTreeObject -----------------------------------------------------------------
class TqvTreeObject : public TqvObject
{
    QV_CLASS(TqvTreeObject)
public:
    TqvTreeObject();
    ~TqvTreeObject() override;

    // Factories (the class's virtual constructor, then the named set-up).
    static TqvTreeObject* CreateStored(TqvClass AClass, TqvTreeObject* AParent, const QString& AGUID,
                                       const QString& AType, const QString& AName);
    static TqvTreeObject* CreateTemporary(TqvClass AClass);
    static TqvTreeObject* New(TqvClass AClass, TqvTreeObject* AParent, bool Temporary = false,
                              const QString& AType = QString(), const QString& AName = QString());
    static TqvTreeObject* NewAt(TqvClass AClass, TqvTreeObject* AObject, const QString& AType,
                                const QString& AName, TMoveAction AMoveAction);
    template <class T>
    static T* New(TqvTreeObject* AParent, bool Temporary = false, const QString& AType = QString(),
                  const QString& AName = QString())
    {
        return static_cast<T*>(New(T::StaticClass(), AParent, Temporary, AType, AName));
    }

    // Overrides of TqvObject.
    void SetGUID(const QString& Value) override;
    void SetName(const QString& Value) override;
    void SetSelected(bool Value) override;
    void SetOrderIndex(double Value) override;
    void DoBeginUpdate() override;
    void DoEndUpdate() override;
    void DoChanged(TChangedFlags AFlags) override;
    void DoBeforeChanged(TChangedFlags AFlags) override;
    void DoAdded() override;
    void DoBeforeRemoved() override;
    void DoRemoved() override;

    // Introduced here, in their fixed order.
    virtual Value GetMeasurementType();
    virtual bool GetChildListLoaded() const { return FChildListLoaded; }
    virtual TqvTreeObjectList* GetItems() const { return FItems; }
    virtual TqvPropertyList* GetProperties() const { return FProperties; }
    virtual void OnNew();
    virtual void DoUpdateRapidFireVariables(TqvProperty* AProperty);
    virtual void DoUnloaded();
    virtual void PropertyRemoved(TqvProperty* AProperty);
    virtual void PropertyChanged(TqvProperty* AProperty);
    virtual void PropertyAdded(TqvProperty* AProperty);
    virtual void PropertyInvalidated(TqvProperty* AProperty);
    virtual void PropertyResultChanged(TqvProperty* AProperty);
    virtual void PropertyRenamed(TqvProperty* AProperty, const QString& AOldName);
    virtual bool HasChildren();
    virtual void Load();
    virtual void LoadChildrenList();
    virtual void LoadTree();
    virtual void Unload();
    // Object functions of formulas; the events unit extends them.
    // Returns whether the function was handled (qvEvents.cpp).
    virtual bool CalculateFormulaFunction(const QString& AFunction, const QString& AParams, bool APassive,
                                          Value& AResult, bool& AError);
    // The "!" functions of object paths (qvObjectPaths.cpp).
    virtual TqvTreeObject* ExecuteFindObjectFunction(const QString& AFunc, const QString& AParams);
    virtual void InvalidateTree();
    // The creation step after a user made the object and the event step of
    // its deletion (qvEvents.cpp).
    virtual void DoOnNew(bool& Handled, const QString& DefaultPropertiesPageSetting, bool AllowNeedNewLocation,
                         bool DoEditIfNoOnNew);
    virtual void DoOnDelete();
    virtual void PointChanged(TqvObject* APoint) {}
    virtual QString AuditScaleUnits();
    virtual bool AllowSubItems() const { return true; }

    // Loading, saving and the object XML (qvTreeLoading.cpp).
    void LoadChildren();
    void ChildListNeeded();
    void Save();
    void SaveTree();
    void SaveToXML(pugi::xml_node ANode, bool SkipStorageProperties);
    void SaveToNXML(pugi::xml_node ANode, bool SkipStorageProperties);
    void PartialSaveToXML(pugi::xml_node ANode);
    void LoadFromXML(pugi::xml_node ANode);
    void LoadFromNXML(pugi::xml_node ANode);
    QString GetAsXML();
    void SetAsXML(const QString& AValue);
    static TqvTreeObject* CreateFromXML(pugi::xml_node ANode);
    static TqvTreeObject* CreateFromXML(const QString& XMLData);
    static TqvTreeObject* CreateFromNXML(pugi::xml_node ANode);

    // Nil-safe accessors.
    static TqvTreeObjectList* GetItems(const TqvTreeObject* AObject) { return AObject ? AObject->GetItems() : nullptr; }
    static TqvPropertyList* GetProperties(const TqvTreeObject* AObject)
    {
        return AObject ? AObject->GetProperties() : nullptr;
    }
    TqvTreeObjectList* Items() const { return GetItems(); }
    TqvPropertyList* Properties() const { return GetProperties(); }
    // The object's own list, also while an alias forwards Properties() to
    // its target: what its record, undo snapshots and undo work on.
    TqvPropertyList* OwnProperties() const { return FProperties; }
    TqvTreeObject* Parent() const;

    void SetChildListLoaded(bool Value) { FChildListLoaded = Value; }
    bool Loaded() const { return FLoaded; }
    void SetLoaded(bool Value) { FLoaded = Value; }
    bool GetTreeLoading() const;
    void SetTreeLoadingFlag(bool Value) { FTreeLoading = Value; }
    TqvSimpleTreeObjectList* GetAliases();
    // The templates tree lists in which the object shows expanded, in memory
    // only; a tree list that is gone drops out. False for nil.
    bool GetExpandedInTemplatesTree(QObject* ATreeList) const;
    void SetExpandedInTemplatesTree(QObject* ATreeList, bool AValue);
    TqvSimpleTreeObjectList* GetInheritFromMe();
    static void SetSuppressEditProperties(TqvTreeObject* AObject, bool Value)
    {
        if (AObject)
            AObject->FSuppressEditProperties = Value;
    }
    bool SuppressEditProperties() const { return FSuppressEditProperties; }
    void SetHasChildren(bool AHasChildren) { FHasChildren = Value(AHasChildren && AllowSubItems()); }

    // Locks (counters clamped at 0).
    void LockChanged(bool ALock);
    bool ChangeLocked() const { return FLockChangeCount > 0; }
    void LockLoad(bool ALock);
    bool LoadLocked() const { return FLockLoadCount > 0; }
    void BeginNotUndoable() { ++FNotUndoableCount; }
    void EndNotUndoable() { FNotUndoableCount = FNotUndoableCount > 0 ? FNotUndoableCount - 1 : 0; }
    bool NotUndoable() const { return FNotUndoableCount > 0; }

    QString SetNameUnique(const QString& AName);
    static void ForceGUID(TqvTreeObject* AObject, const QString& AGUID);
    // ForceGUID for a GUID in its kept form (as read from a document).
    static void ForceGUIDText(TqvTreeObject* AObject, const TqvGUIDText& AGUID);
    void ForceGUID(const QString& AGUID) { ForceGUID(this, AGUID); }
    QString ItemType() const { return FType; }
    void SetType(const QString& Value);

    void UpdateRapidFireVariables(TqvProperty* AProperty);

    // Type links.
    TqvTreeObject* InheritsFromObject() const { return FInheritsFrom; }
    // Links to the type object and brings in its properties.
    void SetInheritsFrom(TqvTreeObject* Value);
    bool IsType(const QString& AType) const;
    void ApplyType(bool Force);

    // Types and templates (qvTypes.cpp). Lists returned new belong to the
    // caller.
    TqvTreeObject* FindType();
    TqvSimpleTreeObjectList* GetInheritanceParentList() const;
    QString GetInheritancePath() const;
    void ReApplyTypesOnTree(const QString& AType = QString());
    TqvTreeObject* ApplyAsTemplate(bool SuppressInput, const QString& NewLocation);
    TqvTreeObject* ApplyTemplate(TqvTreeObject* ATemplate, bool SuppressInput, const QString& NewLocation);
    void ExecuteTemplateAction(TqvTemplateAction AAction, bool SuppressInput, const QString& NewLocation,
                               TqvTreeObject* AObject = nullptr);
    void DoOnNewTemplate();

    // Editing, scripts, measurement type, icons and template actions
    // (qvEvents.cpp).
    bool DoEdit(const QString& DefaultPageSetting);
    bool EditProperties(const QString& DefaultPageSetting);
    bool ExecuteRenameDialog();
    void ExecuteScript(const QString& AScriptName, const QStringList& Params, Value& Result);
    void ExecuteScript(const QString& AScriptName, const QStringList& Params);
    void SetMeasurementType(const QString& AValue);
    Value GetEnglishDisplayType();
    void SetEnglishDisplayType(const QString& AValue);
    QString MeasurementToString(double AMeasurement);
    TqvGraphic* Icon();
    TqvGraphic* LargeIcon();
    TqvTemplateAction GetDragDropAction();
    TqvTemplateAction GetDoubleClickAction();
    TqvTemplateAction GetLaunchAction();

    // Paths, lookup and tree queries (defined in qvObjectPaths.cpp). Lists
    // returned new belong to the caller.
    QString FullPath() const;
    QString FullGUIDPath() const;
    QString RelativePath(const TqvTreeObject* ARelative) const;
    QString RelativePath(const QString& APath) const;
    QString RelativeGUIDPath(const TqvTreeObject* ARelative) const;
    QString RelativeGUIDPath(const QString& AGUIDPath) const;
    TqvTreeObject* FindObject(const QString& AObjectPath);
    TqvProperty* FindProperty(const QString& APropertyPath);
    TqvTreeObject* FindChild(const QString& AName);
    TqvTreeObject* FindChildOfType(const QString& AType);
    TqvTreeObject* ParentOfClass(TqvClass AClass, bool IncludeSelf) const;
    TqvTreeObject* ParentOfType(const QString& AType, bool IncludeSelf) const;
    bool HasAsParent(const TqvTreeObject* AParent) const;
    bool HasParentOfType(const QString& AType) const;
    TqvSimpleTreeObjectList* GetParents(const TqvTreeObject* ABaseParent, bool IncludeBase) const;
    bool IsAType() const;
    bool IsUnderAJob() const;
    void GetAllChildrenOfClass(TqvClass AClass, TqvSimpleTreeObjectList* AList) const;
    TqvSimpleTreeObjectList* GetAllChildrenOfClass(TqvClass AClass) const;
    void GetAllChildrenOfType(const QString& AType, TqvSimpleTreeObjectList* AList, bool Recursive) const;
    void GetAllDrawObjectChildrenOnPage(const TqvTreeObject* APage, TqvSimpleTreeObjectList* AList) const;
    void GetAllPropertiesWithName(const QString& AName, TqvSimplePropertyList* AList, bool IncludeSelf,
                                  bool DirectChildrenOnly) const;
    TqvTreeObject* NextTreeItem(bool IncludeChildren) const;
    TqvSimpleTreeObjectList* GetChildrenOrdered() const;
    TqvTreeObject* ForceFolders(const QString& AFolderPath);

    void ClearSelectedTree();
    void ClearSelectedExceptType(TqvClass ATreeObjectClass);

    // Copy and delete (defined in qvCopyMove.cpp). Options are the
    // TCreateCopyOption bits; the last two arguments carry the GUID map and
    // the loop guard through the recursion and are left out by callers.
    TqvTreeObject* CreateCopy(TqvTreeObject* AParent, int Options, const QString& ANewName = QString(),
                              const QString& ANewType = QString(), TqvClass AClassType = nullptr,
                              TqvGUIDMap* OriginalGUIDList = nullptr,
                              TqvSimpleTreeObjectList* LoopbackCheckList = nullptr);
    void Delete() override;
    bool QueryDelete();
    void UpdateGUIDsInFormulas(const TqvGUIDMap* OriginalGUIDList);
    void UpdateGUIDsInAttachedExcelFiles(const TqvGUIDMap* OriginalGUIDList);
    friend void RebuildObject(TqvTreeObject*& AObject);

    TqvTreeObjectState TreeObjectState() const { return FTreeObjectState; }
    bool Temporary() const { return FTreeObjectState & tosTemporary; }
    void SetTreeObjectState(TqvTreeObjectState AState) { FTreeObjectState = AState; }
    bool IsNew() const { return FIsNew; }
    bool Unloading() const { return FUnloading; }
    TqvTagList* StorageTags() const
    {
        if (!FStorageTags)
            FStorageTags = new TqvTagList();
        return FStorageTags;
    }

    // The Qty flags: whether formula Qty mentions each takeoff quantity.
    bool QtyUsesArea() const { return FQtyUsesArea; }
    bool QtyUsesLinear() const { return FQtyUsesLinear; }
    bool QtyUsesSegment() const { return FQtyUsesSegment; }
    bool QtyUsesCount() const { return FQtyUsesCount; }
    // Fetches ahead what a property's invalidation event reads of its owner:
    // the line of the class (the event calls are virtual) and the Qty formula
    // last read, which a Qty property's event compares with its own.
    void FetchForPropertyEvent() const
    {
        FetchLineAhead(this);
        FetchLinesAhead(&FQtyFormulaRead, sizeof(FQtyFormulaRead));
    }

    // Cached fields: Unassigned (use the fallback), pending (read the property
    // again) or the value.
    enum TCache { rfMeasurementType, rfEnglishDisplayType, rfDragDropAction, rfDoubleClickAction, rfLaunchAction,
                  rfIcon, rfCacheCount };
    const Value& Cache(TCache ACache) const { return FCaches ? FCaches[ACache] : NoCache(); }
    void SetCache(TCache ACache, const Value& AValue)
    {
        if (!FCaches)
            FCaches = std::make_unique<Value[]>(rfCacheCount);
        FCaches[ACache] = AValue;
    }
    Value HasChildrenCache() const { return FHasChildren; }

    TqvTreeObject* FCopiedFrom = nullptr;
    Value Tag;
    QString NewLocation;

protected:
    void SetIsNew(bool Value) { FIsNew = Value; }
    void SetNameProperty(const QString& Value);

    // Widest first, so that the small fields share the last words.
    // Made on first use (StorageTags()).
    mutable TqvTagList* FStorageTags = nullptr;
    QList<QPointer<QObject>> FTemplatesExpandedList;
    TqvSimpleTreeObjectList* FAliases = nullptr;
    TqvPropertyList* FProperties = nullptr;
    TqvTreeObjectList* FItems = nullptr;
    TqvTreeObject* FInheritsFrom = nullptr;
    TqvSimpleTreeObjectList* FInheritsFromMe = nullptr;
    QString FType;
    // The Qty formula the four flags were last read from.
    QString FQtyFormulaRead;
    Value FHasChildren;
    // Made when the first cache is set: most objects carry none of the names.
    std::unique_ptr<Value[]> FCaches;
    int32_t FLockChangeCount = 0;
    int32_t FLockLoadCount = 0;
    int32_t FNotUndoableCount = 0;
    TqvTreeObjectState FTreeObjectState = 0;

public:
    bool FShowInPropertiesDialog = false;
    bool FCreatingAsCopy = false;
    bool NeedsNewFolder = false;
    bool TypeAppliedWhileUpdating = false;

protected:
    bool FChildListLoaded = false;
    bool FLoaded = false;
    bool FTreeLoading = false;
    bool FInvalidatingTree = false;
    bool FChildListLoading = false;
    bool FUnloading = false;
    bool FNeedsInvalidateTree = false;
    bool FQtyUsesArea = false;
    bool FQtyUsesLinear = false;
    bool FQtyUsesSegment = false;
    bool FQtyUsesCount = false;
    bool FSuppressEditProperties = false;
    bool FInOnEditScript = false;
    bool FIsNew = false;
    // Every cache of an object that has set none: unassigned.
    static const Value& NoCache();

    friend struct TqvTreeLoading;
};

// Safe downcast of a model object to a tree object (nil for others).
inline TqvTreeObject* AsTreeObject(TqvObject* AObject) { return dynamic_cast<TqvTreeObject*>(AObject); }
