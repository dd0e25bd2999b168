#pragma once
// Properties of tree objects: the property base class with its formula,
// cached result, settings and inheritance from the type; the property list of
// a tree object; the registry of property kinds.
#include "model/qvEditProperties.h"
#include "model/qvObjects.h"
#include "model/qvPropertyLinks.h"
#include "model/qvValue.h"

#include <memory>

class QPainter;
class QRect;
class TqvTreeObject;
class TqvProperty;
class TqvPropertyList;
struct TqvFormulaPlan;
class IqvScript;
namespace pugi { class xml_node; }

// ---- Settings enumerations ---------------------------------------------------------
// Text-to-value conversions compare ignoring case and give the first value
// when nothing matches.
enum TInheritAction : uint8_t { iaNormal, iaIgnore, iaInheritFormula, iaInheritResult, iaFlatten };
extern const QStringList InheritActionStrings;
TInheritAction InheritActionFromString(const QString& AText);

enum TListType : uint8_t { ltSimpleList, ltList, ltTreeList, ltExecutePlugin, ltAutoList };
extern const QStringList ListTypeStrings;
extern const QStringList ListTypeStrings2;
TListType ListTypeFromString(const QString& AText);

enum TExpressionType : uint8_t { etPascal, etBasic };
extern const QStringList ExpressionTypeStrings;
TExpressionType ExpressionTypeFromString(const QString& AText);

enum TScriptType { sptEvent, sptMethod };
extern const QStringList ScriptTypeStrings;
TScriptType ScriptTypeFromString(const QString& AText);

enum TScriptLanguage { qvlPascal, qvlBasic, qvlExecute };
extern const QStringList ScriptLanguageStrings;
TScriptLanguage ScriptLanguageFromString(const QString& AText);

enum TInputType : uint8_t { inpStoreLocal, inpStoreParent };
extern const QStringList InputTypeStrings;
TInputType InputTypeFromString(const QString& AText);

enum TMovePropertyAction { mpaAbove, mpaBelow };

// A text that nearly every holder leaves null, kept out of line so that it
// costs one pointer: assigned, compared and read as a QString.
class TqvRareText
{
public:
    TqvRareText() = default;
    TqvRareText(const QString& AText) { *this = AText; }
    TqvRareText(const TqvRareText& AOther) { *this = AOther; }
    TqvRareText& operator=(const TqvRareText& AOther)
    {
        if (this != &AOther)
            FText.reset(AOther.FText ? new QString(*AOther.FText) : nullptr);
        return *this;
    }
    TqvRareText& operator=(const QString& AText)
    {
        FText.reset(AText.isNull() ? nullptr : new QString(AText));
        return *this;
    }
    QString Text() const { return FText ? *FText : QString(); }
    operator QString() const { return Text(); }
    bool isEmpty() const { return !FText || FText->isEmpty(); }
    bool isNull() const { return !FText; }
    friend bool operator==(const TqvRareText& A, const QString& B) { return A.Text() == B; }
    friend bool operator==(const TqvRareText& A, const TqvRareText& B) { return A.Text() == B.Text(); }

private:
    std::unique_ptr<QString> FText;
};

struct TqvFormLayoutData
{
    int32_t InputOrder = 0;
    bool ShowUnits = false;
    bool SameLine = false;
    TqvRareText Tab;
};

// The formula text of "Error (Loopback)": a chain of formulas or pulled
// properties came back to a property under evaluation.
extern const QString cLoopbackError;

// ---- Non-owning property list ---------------------------------------------------------
class TqvSimplePropertyList : public TqvSimpleObjectList
{
public:
    // With AutoMonitor the list is registered with the deletion monitor, so a
    // deleted property drops out of it.
    explicit TqvSimplePropertyList(bool AutoMonitor = false);
    ~TqvSimplePropertyList() override;
    TqvSimplePropertyList(const TqvSimplePropertyList&) = delete;
    TqvSimplePropertyList& operator=(const TqvSimplePropertyList&) = delete;
    TqvProperty* GetItem(int Index) const;
    TqvProperty* operator[](int Index) const { return GetItem(Index); }
    // Removes an item searched from the end: items taken off in the reverse
    // order of their adding are found at once.
    void RemoveFromEnd(TqvObject* AItem)
    {
        const qsizetype i = FList.lastIndexOf(AItem);
        if (i >= 0)
            FList.removeAt(i);
    }
    // Removes an item looked for at both ends first: the members of a long
    // list freed in the order of their adding, or in its reverse, are found
    // at once (and the first goes without moving the rest).
    void RemoveNearEnds(TqvObject* AItem)
    {
        if (FList.isEmpty())
            return;
        if (FList.first() == AItem)
            FList.removeFirst();
        else if (FList.last() == AItem)
            FList.removeLast();
        else
            Remove(AItem);
    }

private:
    bool FAutoMonitor = false;
};

// ---- Formula engine ------------------------------------------------------------------
// The tag replacement of formulas and units texts. The tag engine of the
// formula unit answers unless another is installed; the base class leaves
// tags in the text.
class IqvFormulaEngine
{
public:
    virtual ~IqvFormulaEngine() = default;
    // Replaces the tags of AText in AProperty's context. False when a tag
    // failed; AText then holds the failing tag's error text.
    virtual bool ReplaceFormulaTags(TqvProperty* AProperty, QString& AText, TqvSimplePropertyList* ALoopbackList)
    {
        return true;
    }
    // Replaces the units tags of a units text (AInputUnits: the input-units
    // mode).
    virtual QString ReplaceUnitsTags(TqvProperty* AProperty, const QString& AUnits, bool AInputUnits)
    {
        return AUnits;
    }
};
IqvFormulaEngine* FormulaEngine();
// Nil restores the tag engine.
void SetFormulaEngine(IqvFormulaEngine* AEngine);

// Invalidation lock: properties invalidated while it is held are invalidated
// once each, in arrival order, when the outermost lock ends.
void InvalidateLock();
void InvalidateUnlock();
bool InvalidateLocked();

// ---- Property class references ---------------------------------------------------------
// Declares a property kind: its class reference and its kind identifiers.
#define QV_PROPERTY_CLASS(Cls)                                                               \
    QV_CLASS(Cls)                                                                            \
public:                                                                                      \
    static void GetPropertyClassIdentifiers(QStringList& AList);                             \
    static bool UserSelectable();                                                            \
    void PropertyClassIdentifiers(QStringList& AList) const override { Cls::GetPropertyClassIdentifiers(AList); } \
    bool IsUserSelectable() const override { return Cls::UserSelectable(); }

// ---- Rarely set settings ----------------------------------------------------------------
// The settings most properties leave at their defaults (input units, lists,
// plug-ins, input condition, pulling, adjusting, tool hints), kept out of line: a
// property makes the block when one of them is set to another value.
struct TqvPropertyExtra
{
    QString FInputUnits;
    // Read when the property has decimal places other than the usual "2".
    QString FDecimalPlaces;
    QString FPullFrom;
    QString FAdjust;
    QString FInputCondition;
    QString FSimpleList;
    QString FTreeList;
    QString FListVisibleColumnsInDropdown;
    QString FListPropertiesToSet;
    QString FPluginToExecute;
    QString FPluginToExecuteParams;
    QString FPluginToExecuteButtonCaption;
    QString FListShowOnlyTypes;
    QString FList;
    QString FListResultColumn;
    QString FToolHint;
    TListType FListType = ltSimpleList;
    TExpressionType FExpressionType = etPascal;
    bool FFixedSimpleList = false;
    bool FListShowSearch = false;
    bool FListColumnAutoWidth = false;
    bool FListReturnFullPath = false;
    bool FListShow1Level = false;
    bool FListFromProperty = false;
    bool FRememberValue = false;
    bool FParseFormulaInList = false;
};
// Every setting of the block at its default.
extern const TqvPropertyExtra cDefaultPropertyExtra;

// ---- TqvProperty -----------------------------------------------------------------------
class TqvProperty : public TqvObject
{
    QV_CLASS(TqvProperty)
public:
    static void GetPropertyClassIdentifiers(QStringList& AList);
    static bool UserSelectable() { return false; }
    virtual void PropertyClassIdentifiers(QStringList& AList) const { GetPropertyClassIdentifiers(AList); }
    virtual bool IsUserSelectable() const { return UserSelectable(); }
    QString DefaultPropertyClassIdentifier() const;
    TqvClass PropertyClassType() const { return ClassType(); }

    TqvProperty();
    ~TqvProperty() override;

    // Factories: a plain instance of the class named by the reference; Make
    // adds it to AParentList with name and formula; NewOf makes a new one
    // (new GUID, counted as new until added).
    static TqvProperty* CreateOf(TqvClass AClass);
    static TqvProperty* Make(TqvClass AClass, TqvPropertyList* AParentList, const QString& AName,
                             const QString& AFormula);
    static TqvProperty* NewOf(TqvClass AClass);
    template <class T>
    static T* New()
    {
        return static_cast<T*>(NewOf(T::StaticClass()));
    }
    // A copy carrying every setting, the formula, the GUID and the cached
    // result; its group becomes AGroup unless that is "<ignore>".
    TqvProperty* CreateCopy(TqvPropertyList* AParentList, const QString& AGroup);

    // Overrides of TqvObject.
    void SetName(const QString& Value) override;
    // SetName for a name given with its pooled key and known name (see
    // TqvObject::SetPooledName).
    void SetPooledName(const QString& AName, const QString& ANameFlat, TqvKnownName AKnown);
    void DoEndUpdate() override;
    void DoChanged(TChangedFlags AFlags) override;
    void DoBeforeChanged(TChangedFlags AFlags) override;
    void Delete() override;

    // Introduced here, in their fixed order.
    // Turns the tag-replaced formula text into the result. The base keeps the
    // text; the kinds compute.
    virtual void Calculate(const QString& AValue, Value& AResult);
    virtual void SetResultValue(const Value& AValue);
    virtual QString GetFormula() const { return FFormula; }
    // The formula in place, for readers that only compare it: a copy of a
    // shared text costs two locked counter updates.
    const QString& FormulaText() const { return FFormula; }
    virtual void SetFormula(const QString& AValue);
    virtual bool HandleValueToCalculate(const Value& AValue, QString& ATag);
    virtual void OnSetInheritedFrom(TqvProperty* AOldInheritedFrom);
    virtual void OnInvalidate();
    virtual void OnNew();
    virtual bool CalculateOnInvalid(QString& ATag)
    {
        ATag.clear();
        return true;
    }
    virtual bool AllowValidateOnInvalidate() const { return true; }
    virtual bool AllowPassiveValidate() const { return true; }
    virtual QString GetResultText();
    virtual bool CanEditFormula() const { return !FUserLocked && !FSystemLocked; }
    // A grid cell showing the result or the formula may be drawn by the
    // property itself (a colour swatch, a picture); true when it drew the
    // whole cell. The base draws nothing.
    virtual bool DrawResult(QPainter& /*ACanvas*/, const QRect& /*ARect*/, bool /*AAllowStretchUp*/) { return false; }
    virtual bool DrawFormula(QPainter& /*ACanvas*/, const QRect& /*ARect*/) { return false; }
    // The binary payload of kinds that carry one, written to and read from
    // the stream; the base has none and touches neither.
    virtual void GetData(QIODevice* /*AStream*/) {}
    virtual void SetData(QIODevice* /*AStream*/) {}
    // The "Property" element of the object XML, through the simple and the
    // full reading path (qvObjectXML.cpp); kinds append their own attributes.
    virtual void SaveToXML(pugi::xml_node ANode);
    virtual void SaveToNXML(pugi::xml_node ANode);
    virtual void LoadFromXML(pugi::xml_node ANode);
    virtual void LoadFromNXML(pugi::xml_node ANode);
    // Settings as "key=value" lines (qvObjectXML.cpp).
    virtual void GetAttributes(QStringList& AStrings) const;
    virtual void SetAttributes(const QStringList& AStrings);
    virtual void CopyAttributesFrom(const TqvProperty* AProperty);

    // The property as an XML document text and back; CreateFromXML makes a
    // property of the element's class from such a text (nil on failure).
    QString GetAsXML();
    void SetAsXML(const QString& AText);
    static TqvProperty* CreateFromXML(const QString& AXML);

    // Owner and paths.
    TqvPropertyList* List() const;
    TqvTreeObject* Owner() const;
    QString FullPath() const;

    // Formula and result.
    bool HasFormula() const { return FHasFormula; }
    bool Valid() const { return FValid; }
    Value GetResultValue();
    // The result as GetResultValue gives it, in place: valid until other
    // code runs. Readers that compare it spare a copy.
    const Value& ResultInPlace();
    // The cached result as it is, without recalculating.
    const Value& CachedResult() const { return FResultValue; }
    QString ResultAsString(const QString& ADefault = QString());
    bool ResultAsBoolean(bool ADefault = false);
    int32_t ResultAsInteger(int32_t ADefault = 0);
    double ResultAsFloat(double ADefault = 0);
    QString GetUnits();
    QString GetInputUnits();

    // Evaluation and invalidation.
    void RecalculateResult(TqvSimplePropertyList* ALoopbackCheckList);
    bool CalculateValue(const QString& AValue, Value& AResult, bool AsText = false,
                        TqvSimplePropertyList* ALoopbackCheckList = nullptr);
    bool PassiveValidate(TqvSimplePropertyList* ALoopbackCheckList);
    bool PassiveValidating() const { return FPassiveValidating; }
    void DependsOn(TqvProperty* AProperty);
    void InvalidateDependants();
    void Invalidate(bool IgnoreLock = false);
    void QuietInvalidate();
    const TqvSimplePropertyList* DependantList() const { return FDependantList; }
    const TqvPropertyLinks* DependsOnList() const { return &FDependsOnList; }
    const TqvSimplePropertyList* InheritedList() const { return FInheritedList; }
    // The analysed form of the formula last evaluated through it
    // (qvFormulaTags.cpp); setting one frees the one before.
    TqvFormulaPlan* FormulaPlan() const { return FFormulaPlan; }
    void SetFormulaPlan(TqvFormulaPlan* APlan);

    // Inheritance.
    bool IsInherited() const { return FIsInherited; }
    void SetIsInherited(bool AValue);
    TqvProperty* InheritedFrom() const { return FInheritedFrom; }
    void SetInheritedFrom(TqvProperty* AProperty);

    // Pulling, remembered values, input condition, moving.
    // False when the pulled value is final: the source is missing (empty
    // result) or the pulled chain came back to this property (loop error).
    bool DoPullFrom();
    QString GetRememberValue() const;
    bool MeetsInputCondition();
    void MoveTo(TqvProperty* AProperty, TMovePropertyAction AMoveAction);

    // Settings.
    bool IsNew() const { return FIsNew; }
    void ClearIsNew() { FIsNew = false; }
    TInheritAction InheritAction() const { return FInheritAction; }
    bool Required() const { return FRequired; }
    bool SystemLocked() const { return FSystemLocked; }
    bool SystemHidden() const { return FSystemHidden; }
    bool UserLocked() const { return FUserLocked; }
    bool UserHidden() const { return FUserHidden; }
    bool FormulaEdit() const { return FFormulaEdit; }
    QString PullFrom() const { return Extra().FPullFrom; }
    bool StorageDefinition() const { return FStorageDefinition; }
    bool IsInput() const { return FIsInput; }
    TInputType InputType() const { return FInputType; }
    QString InputCondition() const { return Extra().FInputCondition; }
    QString Group() const { return FGroup; }
    QString Adjust() const { return Extra().FAdjust; }
    QString DecimalPlaces() const { return FOwnDecimalPlaces ? Extra().FDecimalPlaces : QStringLiteral("2"); }
    TListType ListType() const { return Extra().FListType; }
    QString SimpleList() const { return Extra().FSimpleList; }
    bool FixedSimpleList() const { return Extra().FFixedSimpleList; }
    QString TreeList() const { return Extra().FTreeList; }
    bool ListShowSearch() const { return Extra().FListShowSearch; }
    bool ListColumnAutoWidth() const { return Extra().FListColumnAutoWidth; }
    QString ListVisibleColumnsInDropdown() const { return Extra().FListVisibleColumnsInDropdown; }
    QString ListPropertiesToSet() const { return Extra().FListPropertiesToSet; }
    QString PluginToExecute() const { return Extra().FPluginToExecute; }
    QString PluginToExecuteParams() const { return Extra().FPluginToExecuteParams; }
    QString PluginToExecuteButtonCaption() const { return Extra().FPluginToExecuteButtonCaption; }
    bool ListReturnFullPath() const { return Extra().FListReturnFullPath; }
    bool ListShow1Level() const { return Extra().FListShow1Level; }
    QString ListShowOnlyTypes() const { return Extra().FListShowOnlyTypes; }
    bool ListFromProperty() const { return Extra().FListFromProperty; }
    QString GetListText() const { return Extra().FList; }
    QString ListResultColumn() const { return Extra().FListResultColumn; }
    QString ToolHint() const { return Extra().FToolHint; }
    bool Expression() const { return FExpression; }
    TExpressionType ExpressionType() const { return Extra().FExpressionType; }
    bool CalculateBefore() const { return FCalculateBefore; }
    bool RememberValue() const { return Extra().FRememberValue; }
    bool ParseFormulaInList() const { return Extra().FParseFormulaInList; }
    bool ParseFormula() const { return FParseFormula; }
    QString Units() const { return FUnits; }
    QString InputUnits() const { return Extra().FInputUnits; }
    TqvTagList* StorageTags() const
    {
        TqvPropertyTools& t = Tools();
        if (!t.StorageTags)
            t.StorageTags = std::make_unique<TqvTagList>();
        return t.StorageTags.get();
    }

    void SetGroup(const QString& AValue) { SetField(FGroup, InternText(AValue), {cfPropertyGroup}); }
    void SetIsInput(bool AValue) { SetField(FIsInput, AValue, {cfIsInput}); }
    void SetUnits(const QString& AValue) { SetField(FUnits, InternText(AValue), {cfNeedsInvalidate}); }
    void SetInputUnits(const QString& AValue)
    {
        SetExtraField(&TqvPropertyExtra::FInputUnits, InternText(AValue), {cfNeedsInvalidate});
    }
    void SetAdjust(const QString& AValue) { SetExtraField(&TqvPropertyExtra::FAdjust, AValue, {cfNeedsInvalidate}); }
    void SetDecimalPlaces(const QString& AValue)
    {
        if (DecimalPlaces() == AValue)
            return;
        BeforeChanged({});
        StoreDecimalPlaces(InternText(AValue));
        Changed({cfNeedsInvalidate});
    }
    void SetExpression(bool AValue) { SetField(FExpression, AValue, {cfNeedsInvalidate}); }
    void SetExpressionType(TExpressionType AValue) { SetExtraField(&TqvPropertyExtra::FExpressionType, AValue, {cfNeedsInvalidate}); }
    void SetInheritAction(TInheritAction AValue) { SetField(FInheritAction, AValue, {cfNeedsInvalidate}); }
    void SetCalculateBefore(bool AValue) { SetField(FCalculateBefore, AValue, {cfNeedsInvalidate}); }
    void SetParseFormula(bool AValue) { SetField(FParseFormula, AValue, {cfNeedsInvalidate}); }
    void SetInputCondition(const QString& AValue) { SetExtraField(&TqvPropertyExtra::FInputCondition, AValue, {}); }
    void SetInputType(TInputType AValue) { SetField(FInputType, AValue, {}); }
    void SetRequired(bool AValue) { SetField(FRequired, AValue, {}); }
    void SetUserLocked(bool AValue) { SetField(FUserLocked, AValue, {}); }
    void SetUserHidden(bool AValue) { SetField(FUserHidden, AValue, {}); }
    void SetSystemLocked(bool AValue) { SetField(FSystemLocked, AValue, {}); }
    void SetSystemHidden(bool AValue) { SetField(FSystemHidden, AValue, {}); }
    void SetStorageDefinition(bool AValue) { SetField(FStorageDefinition, AValue, {}); }
    void SetPullFrom(const QString& AValue) { SetExtraField(&TqvPropertyExtra::FPullFrom, AValue, {}); }
    void SetRememberValue(bool AValue) { SetExtraField(&TqvPropertyExtra::FRememberValue, AValue, {}); }
    void SetToolHint(const QString& AValue) { SetExtraField(&TqvPropertyExtra::FToolHint, AValue, {}); }
    void SetListType(TListType AValue) { SetExtraField(&TqvPropertyExtra::FListType, AValue, {}); }
    void SetSimpleList(const QString& AValue) { SetExtraField(&TqvPropertyExtra::FSimpleList, AValue, {}); }
    void SetFixedSimpleList(bool AValue) { SetExtraField(&TqvPropertyExtra::FFixedSimpleList, AValue, {}); }
    void SetParseFormulaInList(bool AValue) { SetExtraField(&TqvPropertyExtra::FParseFormulaInList, AValue, {}); }
    void SetList(const QString& AValue) { SetExtraField(&TqvPropertyExtra::FList, AValue, {}); }
    void SetListResultColumn(const QString& AValue) { SetExtraField(&TqvPropertyExtra::FListResultColumn, AValue, {}); }
    void SetTreeList(const QString& AValue) { SetExtraField(&TqvPropertyExtra::FTreeList, AValue, {}); }
    void SetListFromProperty(bool AValue) { SetExtraField(&TqvPropertyExtra::FListFromProperty, AValue, {}); }
    void SetListShowSearch(bool AValue) { SetExtraField(&TqvPropertyExtra::FListShowSearch, AValue, {}); }
    void SetListColumnAutoWidth(bool AValue) { SetExtraField(&TqvPropertyExtra::FListColumnAutoWidth, AValue, {}); }
    void SetListVisibleColumnsInDropdown(const QString& AValue) { SetExtraField(&TqvPropertyExtra::FListVisibleColumnsInDropdown, AValue, {}); }
    void SetListPropertiesToSet(const QString& AValue) { SetExtraField(&TqvPropertyExtra::FListPropertiesToSet, AValue, {}); }
    void SetListShowOnlyTypes(const QString& AValue) { SetExtraField(&TqvPropertyExtra::FListShowOnlyTypes, AValue, {}); }
    void SetListReturnFullPath(bool AValue) { SetExtraField(&TqvPropertyExtra::FListReturnFullPath, AValue, {}); }
    void SetListShow1Level(bool AValue) { SetExtraField(&TqvPropertyExtra::FListShow1Level, AValue, {}); }
    void SetPluginToExecute(const QString& AValue) { SetExtraField(&TqvPropertyExtra::FPluginToExecute, AValue, {}); }
    void SetPluginToExecuteParams(const QString& AValue) { SetExtraField(&TqvPropertyExtra::FPluginToExecuteParams, AValue, {}); }
    void SetPluginToExecuteButtonCaption(const QString& AValue) { SetExtraField(&TqvPropertyExtra::FPluginToExecuteButtonCaption, AValue, {}); }
    // Plain stores used by loading and inheritance (no notification).
    void ForceFormula(const QString& AValue) { FFormula = AValue; }
    void ForceFormulaEdit(bool AValue) { FFormulaEdit = AValue; }

    // Editing support and property actions (qvPropertyEditing.cpp).
    // The editor family of the kind's value cell.
    virtual TqvEditorKind GetEditRepositoryItemClass() const { return ekPlain; }
    // Runs last when the editor settings are built; kinds adjust them.
    virtual void OnGetFormulaEditProperties(TqvEditProperties* AEditProperties) {}
    // The editor settings of the value cell, owned by the property.
    TqvEditProperties* GetFormulaEditProperties();
    // The editor family those settings have, without building them.
    TqvEditorKind FormulaEditKind() const;
    // Drop-down handlers of the combo box of the Simple List and Auto List
    // types: they fill ASender's items.
    void SimpleListPopup(TqvEditProperties* ASender);
    void AutoListPopup(TqvEditProperties* ASender);
    QString GetList();
    TqvTreeObject* GetListObject();
    const TqvRowStyle* GetStyle() const;
    bool ImmdediateEditFormula() const;
    // A new script (owned by the caller) whose source is the result text;
    // with an owner, bound to the property with the constants "ItemPath",
    // "ItemGUID", "Item" and "Property".
    virtual std::unique_ptr<IqvScript> CreateScript();
    // Runs the property as an action (see RunPropertyScript, qvEvents.h).
    void ExecuteScript(const QStringList& AParams, Value& AResult);
    // Opens a file, or starts it as a program, with the parameters and the
    // embedding mode of the sibling properties "<name>_Parameters" and
    // "<name>_Embed".
    void ExecuteFileCheckEmbed(const QString& AFileName);

protected:
    template <class T>
    void SetField(T& AField, const T& AValue, TChangedFlags AFlags)
    {
        if (AField == AValue)
            return;
        BeforeChanged({});
        AField = AValue;
        Changed(AFlags);
    }
    // Copies the cached result and validity (CreateCopy).
    void CopyResultFrom(const TqvProperty* AProperty);

    // Stores a setting of the out-of-line block, making the block only when
    // the value differs from the default.
    template <class T>
    void StoreExtra(T TqvPropertyExtra::*AField, const T& AValue)
    {
        if (!FExtra) {
            if (AValue == T{})
                return;
            FExtra = std::make_unique<TqvPropertyExtra>();
        }
        FExtra.get()->*AField = AValue;
    }
    template <class T>
    void SetExtraField(T TqvPropertyExtra::*AField, const T& AValue, TChangedFlags AFlags)
    {
        if (Extra().*AField == AValue)
            return;
        BeforeChanged({});
        StoreExtra(AField, AValue);
        Changed(AFlags);
    }
    // Decimal places other than "2" go to the out-of-line block.
    void StoreDecimalPlaces(const QString& AValue)
    {
        FOwnDecimalPlaces = AValue != QLatin1String("2");
        StoreExtra(&TqvPropertyExtra::FDecimalPlaces, FOwnDecimalPlaces ? AValue : QString());
    }
    // The out-of-line settings, the shared defaults when none was set.
    const TqvPropertyExtra& Extra() const { return FExtra ? *FExtra : cDefaultPropertyExtra; }

    // The storage tags and the editor settings, made on first use of either.
    struct TqvPropertyTools
    {
        std::unique_ptr<TqvTagList> StorageTags;
        std::unique_ptr<TqvEditProperties> EditProperties;
    };
    TqvPropertyTools& Tools() const
    {
        if (!FTools)
            FTools = std::make_unique<TqvPropertyTools>();
        return *FTools;
    }

    // The fields read by every invalidation and recalculation come first,
    // together: formula, the state flags, result, plan, links, out-of-line
    // settings and units. The validity flag lies next to the result, so that
    // a formula reading another property's result meets both in one line.
    QString FFormula;
    bool FHasFormula = false;
    bool FValid = false;
    bool FInvalidating = false;
    bool FNeedsOnInvalidate = false;
    bool FParseFormula = true;
    bool FExpression = false;

public:
    bool UpdatingRapidFireVariable = false;
    bool Freeing = false;

protected:
    Value FResultValue;
    TqvFormulaPlan* FFormulaPlan = nullptr;
    // While empty, the list points to one shared empty list, never added to;
    // OwnList makes a list of the property's own before the first Add.
    TqvSimplePropertyList* FDependantList = nullptr;
    TqvPropertyLinks FDependsOnList;
    std::unique_ptr<TqvPropertyExtra> FExtra;
    // Read by every number calculation (no units: no conversion).
    QString FUnits;
    TInheritAction FInheritAction = iaNormal;
    TInputType FInputType = inpStoreLocal;
    bool FPassiveValidating = false;
    bool FIsInherited = false;
    bool FRequired = false;
    bool FSystemLocked = false;
    bool FSystemHidden = false;
    bool FUserLocked = false;
    bool FUserHidden = false;
    bool FFormulaEdit = false;
    bool FStorageDefinition = false;
    bool FIsInput = false;
    bool FIsNew = false;
    bool FCalculateBefore = false;
    // The decimal places are Extra().FDecimalPlaces, not "2".
    bool FOwnDecimalPlaces = false;
    QString FGroup;
    TqvSimplePropertyList* FInheritedList = nullptr;
    static TqvSimplePropertyList* OwnList(TqvSimplePropertyList*& AList);
    TqvProperty* FInheritedFrom = nullptr;
    mutable std::unique_ptr<TqvPropertyTools> FTools;

public:
    TqvFormLayoutData FormLayoutData;

protected:
    friend class TqvPropertyList;
    friend struct TqvPropertyXML;
};

// ---- Property list ----------------------------------------------------------------------
class TqvPropertyList : public TqvObjectList
{
public:
    TqvPropertyList() = default;
    explicit TqvPropertyList(TqvObject* AParent) : TqvObjectList(AParent) {}
    ~TqvPropertyList() override;

    void DoChanged(TChangedFlags AFlags) override;
    void DoBeforeChanged(TChangedFlags AFlags) override;
    void DoEndLoading() override;
    // Deletes every property of the same name (ignoring case) first.
    int Add(TqvObject* AProperty) override;
    int Remove(TqvObject* AProperty) override;

    TqvProperty* GetProperty(int AIndex) const;
    TqvProperty* operator[](int AIndex) const { return GetProperty(AIndex); }
    TqvTreeObject* Owner() const;

    // Lookups (nil-safe through the static forms).
    TqvProperty* ByName(const QString& AName);
    TqvProperty* ByNameFlat(const QString& ANameFlat);
    static TqvProperty* ByName(TqvPropertyList* AList, const QString& AName)
    {
        return AList ? AList->ByName(AName) : nullptr;
    }
    static TqvProperty* ByNameFlat(TqvPropertyList* AList, const QString& ANameFlat)
    {
        return AList ? AList->ByNameFlat(ANameFlat) : nullptr;
    }
    void GetAll(TqvSimplePropertyList* AList, TqvClass AClass = nullptr) const;
    TqvSimplePropertyList* AsSimplePropertyList() const;
    QString GetFormula(const QString& AName, const QString& ADefault = QString());
    QString GetFormulaFlat(const QString& ANameFlat, const QString& ADefault = QString());

    Value GetValue(const QString& AName);
    Value GetValueFlat(const QString& ANameFlat);
    Value GetValueDef(const QString& AName, const Value& ADefault);
    Value GetValueDefFlat(const QString& ANameFlat, const Value& ADefault);
    double GetValueFloat(const QString& AName, double ADefault);
    double GetValueFloatFlat(const QString& ANameFlat, double ADefault);
    int32_t GetValueInt(const QString& AName, int32_t ADefault);
    int32_t GetValueIntFlat(const QString& ANameFlat, int32_t ADefault);
    bool GetValueBool(const QString& AName, bool ADefault);
    bool GetValueBoolFlat(const QString& ANameFlat, bool ADefault);
    QString GetValueString(const QString& AName, const QString& ADefault);
    QString GetValueStringFlat(const QString& ANameFlat, const QString& ADefault);
    Value GetUnitsDef(const QString& AName, const Value& ADefault);
    Value GetUnitsDefFlat(const QString& ANameFlat, const Value& ADefault);

    // Changing.
    TqvProperty* New(TqvClass APropertyClass, const QString& AName, const QString& AFormula);
    TqvProperty* FindOrNew(const QString& AName, TqvClass ADefaultType, const QString& DefaultGroup);
    TqvProperty* SetValue(const QString& AName, const Value& AValue, TqvClass DefaultType = nullptr,
                          const QString& DefaultGroup = QString(), bool Undoable = true);
    bool Delete(const QString& AName);
    bool DeleteFlat(const QString& ANameFlat);
    void DeleteAll();
    TqvProperty* CreateEventProperty(const QString& AName, const QStringList& Parameters);
    void Refactor(const QString& AOldName, const QString& ANewName);
    void Merge(TqvPropertyList* AProperties, const QString& SkipProperties, bool SkipInherited);
    Value CalculateAs(TqvClass APropertyClass, const QString& AFormula);
    void InvalidateAll();
    void InvalidateDigitizerProperties();
    void Load();
    void SortByGroup();

    // Input properties, laid out by the owner's "Form Layout" text.
    QString GetFormLayoutXML();
    void GetInputProperties(TqvSimplePropertyList* AList, bool RequireMeetInputCondition);
    QString GetInputPropertyNames(bool RequireMeetInputCondition);

    // The "Properties" element of the object XML (qvObjectXML.cpp).
    void SaveToXML(pugi::xml_node ANode, bool SkipStorageProperties);
    void SaveToNXML(pugi::xml_node ANode, bool SkipStorageProperties);
    void PartialSaveToXML(pugi::xml_node ANode);
    void LoadFromXML(pugi::xml_node ANode);
    void LoadFromNXML(pugi::xml_node ANode);
    TqvProperty* NewFromXML(pugi::xml_node ANode);
    TqvProperty* NewFromNXML(pugi::xml_node ANode);

    // Inheritance from a type object's list.
    void InheritFrom(TqvPropertyList* AProperties);
    TqvProperty* NewInherited(TqvProperty* AProperty);
    void PullCopyProperties(TqvPropertyList* AProperties);
};

// The quantities of takeoff objects.
extern const QStringList cDigitizers;

// ---- Registry of property kinds ---------------------------------------------------------
using TqvGetIdentifiersProc = void (*)(QStringList&);
void RegisterQvPropertyClass(TqvClass AClass, TqvGetIdentifiersProc AGetPropertyClassIdentifiers,
                             bool AUserSelectable);
template <class T>
void RegisterQvPropertyClass()
{
    RegisterQvPropertyClass(T::StaticClass(), &T::GetPropertyClassIdentifiers, T::UserSelectable());
}
// The first registered kind carrying the identifier (ignoring case); nil
// after the message "Unregistered property class: " when none does.
TqvClass FindQvPropertyClass(const QString& AIdentifier);
void GetQvPropertyClasses(QStringList& AStrings, bool OnlyUserSelectable);
void ClearRegisteredPropertyClasses();
// Counts the clears above: registering only appends, so a kind found for an
// identifier stays the one found until the next clear.
uint64_t PropertyClassRegistryClears();
// Registers the standard kinds (done on first use of the registry).
void RegisterStandardPropertyClasses();

// Splits a stored attribute line "key=value" at its first "=" (the key
// trimmed); false for a line without one.
bool SplitAttributeLine(const QString& ALine, QString& AKey, QString& AValue);
// Attribute keys are matched ignoring case.
inline bool KeyIs(const QString& AKey, const char* AName)
{
    return AKey.compare(QLatin1String(AName), Qt::CaseInsensitive) == 0;
}
