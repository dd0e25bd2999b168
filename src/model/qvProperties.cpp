#include "model/qvProperties.h"
#include "model/qvFormLayout.h"

#include "model/qvChangeGroupSteps.h"
#include "model/qvFormulaTags.h"
#include "model/qvPropertyKinds.h"
#include "model/qvServices.h"
#include "base/qvFetchAhead.h"
#include "base/qvNumberFormat.h"
#include "base/qvStrings.h"
#include "model/qvTreeObjects.h"

#include <pugixml.hpp>

#include <QSet>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <memory>
#include <sstream>
#include <typeinfo>
#include <vector>

const QString cLoopbackError = QStringLiteral("Error (Loopback)");
const QStringList cDigitizers{QStringLiteral("Area"), QStringLiteral("Linear Total"), QStringLiteral("Point Count"),
                              QStringLiteral("Segment Count")};

// ---- Settings enumerations ------------------------------------------------------------

const QStringList InheritActionStrings{QString(), QStringLiteral("Ignore"), QStringLiteral("Inherit Formula"),
                                       QStringLiteral("Inherit Result"), QStringLiteral("Flatten")};
const QStringList ListTypeStrings{QStringLiteral("Simple List"), QStringLiteral("List"), QStringLiteral("Tree List"),
                                  QStringLiteral("Execute Plugin"), QStringLiteral("Auto List")};
const QStringList ListTypeStrings2{QStringLiteral("SimpleList"), QStringLiteral("List"), QStringLiteral("TreeList"),
                                   QStringLiteral("ExecutePlugin"), QStringLiteral("AutoList")};
const QStringList ExpressionTypeStrings{QStringLiteral("Pascal"), QStringLiteral("Basic")};
const QStringList ScriptTypeStrings{QStringLiteral("Event"), QStringLiteral("Method")};
const QStringList ScriptLanguageStrings{QStringLiteral("Pascal"), QStringLiteral("Basic"), QStringLiteral("Execute")};
const QStringList InputTypeStrings{QStringLiteral("StoreLocal"), QStringLiteral("StoreParent")};

namespace {
int IndexOfText(const QStringList& AStrings, const QString& AText)
{
    for (qsizetype i = 0; i < AStrings.size(); ++i)
        if (AStrings[i].compare(AText, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}
int FromText(const QStringList& AStrings, const QString& AText)
{
    const int i = IndexOfText(AStrings, AText);
    return i < 0 ? 0 : i;
}
}

TInheritAction InheritActionFromString(const QString& AText)
{
    return TInheritAction(FromText(InheritActionStrings, AText));
}

TListType ListTypeFromString(const QString& AText)
{
    int i = IndexOfText(ListTypeStrings, AText);
    if (i < 0)
        i = IndexOfText(ListTypeStrings2, AText);
    return TListType(i < 0 ? 0 : i);
}

TExpressionType ExpressionTypeFromString(const QString& AText)
{
    return TExpressionType(FromText(ExpressionTypeStrings, AText));
}
TScriptType ScriptTypeFromString(const QString& AText) { return TScriptType(FromText(ScriptTypeStrings, AText)); }
TScriptLanguage ScriptLanguageFromString(const QString& AText)
{
    return TScriptLanguage(FromText(ScriptLanguageStrings, AText));
}
TInputType InputTypeFromString(const QString& AText) { return TInputType(FromText(InputTypeStrings, AText)); }

// ---- TqvSimplePropertyList ------------------------------------------------------------------

TqvSimplePropertyList::TqvSimplePropertyList(bool AutoMonitor) : FAutoMonitor(AutoMonitor)
{
    if (FAutoMonitor)
        BeginMonitorList(this);
}

TqvSimplePropertyList::~TqvSimplePropertyList()
{
    if (FAutoMonitor)
        EndMonitorList(this);
}

TqvProperty* TqvSimplePropertyList::GetItem(int Index) const { return static_cast<TqvProperty*>(FList.at(Index)); }

// ---- Formula engine and invalidation lock ----------------------------------------------------

namespace {
// Null: the tag engine of formulas answers.
IqvFormulaEngine* gEngine = nullptr;
IqvFormulaEngine* engine() { return gEngine ? gEngine : TagFormulaEngine(); }
int32_t gInvalidateLockCount = 0;
QList<TqvProperty*>& invalidateLockList()
{
    static QList<TqvProperty*> list;
    return list;
}
// The same properties, for the once-each test of a long queue.
QSet<TqvProperty*>& invalidateLockSet()
{
    static QSet<TqvProperty*> set;
    return set;
}
// Properties whose pull is running, to stop cycles of pulled properties.
QList<TqvProperty*>& pullChain()
{
    static QList<TqvProperty*> list;
    return list;
}
}

IqvFormulaEngine* FormulaEngine() { return engine(); }
void SetFormulaEngine(IqvFormulaEngine* AEngine) { gEngine = AEngine; }

void InvalidateLock() { ++gInvalidateLockCount; }

void InvalidateUnlock()
{
    if (gInvalidateLockCount <= 0) {
        gInvalidateLockCount = 0;
        return;
    }
    if (--gInvalidateLockCount > 0)
        return;
    gInvalidateLockCount = 1;
    auto& queue = invalidateLockList();
    try {
        // A property freed while queued has left the queue in its destructor.
        while (!queue.isEmpty()) {
            TqvProperty* p = queue.takeFirst();
            invalidateLockSet().remove(p);
            p->Invalidate(true);
        }
    } catch (...) {
        queue.clear();
        invalidateLockSet().clear();
        gInvalidateLockCount = 0;
        throw;
    }
    queue.clear();
    invalidateLockSet().clear();
    gInvalidateLockCount = 0;
}

bool InvalidateLocked() { return gInvalidateLockCount > 0; }

// ---- Loop-back lists -------------------------------------------------------------------------

namespace {
// The loop-back lists of evaluations started afresh, one per nesting level,
// kept with their storage: every formula read starts one. Never freed, so
// that objects freed at exit may still evaluate.
std::vector<std::unique_ptr<TqvSimplePropertyList>>& loopbackLists()
{
    static auto* lists = new std::vector<std::unique_ptr<TqvSimplePropertyList>>();
    return *lists;
}
size_t gLoopbackDepth = 0;

// An empty list for one evaluation, emptied again when it ends.
class TqvLoopbackListLease
{
public:
    TqvLoopbackListLease() = default;
    ~TqvLoopbackListLease()
    {
        if (FList) {
            FList->Clear();
            --gLoopbackDepth;
        }
    }
    TqvLoopbackListLease(const TqvLoopbackListLease&) = delete;
    TqvLoopbackListLease& operator=(const TqvLoopbackListLease&) = delete;
    TqvSimplePropertyList* List()
    {
        auto& lists = loopbackLists();
        if (lists.size() <= gLoopbackDepth)
            lists.push_back(std::make_unique<TqvSimplePropertyList>());
        FList = lists[gLoopbackDepth].get();
        ++gLoopbackDepth;
        return FList;
    }

private:
    TqvSimplePropertyList* FList = nullptr;
};
}

// ---- TqvProperty --------------------------------------------------------------------------

namespace {
// Whether a text holds a tag opening; empty texts (most units) answer at once
// and short ones (most formulas) are scanned here without a library call.
inline bool HasBracket(const QString& AText)
{
    const qsizetype n = AText.size();
    if (n > 32)
        return AText.contains(QLatin1Char('['));
    const QChar* c = AText.constData();
    for (qsizetype i = 0; i < n; ++i)
        if (c[i] == QLatin1Char('['))
            return true;
    return false;
}

// Whether a result written as text differs from the formula. A number's text
// holds only digits, signs, separators and the letters of "E", "NAN" and
// "INF": a formula with any other character differs without the number being
// written out.
bool ResultTextDiffers(const Value& AResult, const QString& AFormula)
{
    // The characters of "0".."9", signs, separators, "E", "NAN" and "INF".
    static constexpr auto cNumberChars = [] {
        std::array<bool, 128> t{};
        for (char c = '0'; c <= '9'; ++c)
            t[size_t(c)] = true;
        for (char c : {'-', '+', '.', ',', 'E', 'N', 'A', 'I', 'F'})
            t[size_t(c)] = true;
        return t;
    }();
    const uint16_t t = AResult.VType();
    if ((t >= varSmallint && t <= varDouble) || t == varShortInt) { // numeric
        for (const QChar c : AFormula) {
            const char16_t u = c.unicode();
            const bool numberChar = (u < 128 && cNumberChars[u]) || c == NumberFormat().DecimalSeparator;
            if (!numberChar)
                return true;
        }
        // A formula of up to 15 digits without a leading zero is the text of
        // exactly one whole number below 1E15, which numbers write as those
        // digits alone: compared as numbers, without writing one out.
        const qsizetype n = AFormula.size();
        if (AResult.VType() == varDouble && n > 0 && n <= 15 && (n == 1 || AFormula.at(0) != QLatin1Char('0'))) {
            double whole = 0;
            bool digits = true;
            for (const QChar c : AFormula) {
                if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
                    digits = false;
                    break;
                }
                whole = whole * 10 + (c.unicode() - u'0');
            }
            if (digits)
                return AResult.AsRawFloat() != whole;
        }
        if (AResult.VType() == varDouble)
            return !FloatToStrIs(AResult.AsRawFloat(), AFormula);
    }
    // A text result is compared as it is held, without a copy.
    if (AResult.IsString())
        return AResult.AsRawString() != AFormula;
    return VarToStringDef(AResult, QString()) != AFormula;
}
}

QV_IMPLEMENT_CLASS(TqvProperty, TqvObject)

void TqvProperty::GetClassIdentifiers(QStringList& AList)
{
    AList.clear();
    AList << QStringLiteral("Property") << QStringLiteral("TqvProperty");
}

void TqvProperty::GetPropertyClassIdentifiers(QStringList& AList)
{
    AList.clear();
    AList << QStringLiteral("Property") << QStringLiteral("TqvProperty");
}

QString TqvProperty::DefaultPropertyClassIdentifier() const
{
    QStringList l;
    PropertyClassIdentifiers(l);
    return l.isEmpty() ? QString() : l.first();
}

const TqvPropertyExtra cDefaultPropertyExtra;

namespace {
// The list every empty dependants, depends-on and inheritors list points to.
// Never freed: properties freed at exit may still read it.
TqvSimplePropertyList* SharedEmptyList()
{
    static TqvSimplePropertyList* list = new TqvSimplePropertyList();
    return list;
}
} // namespace

TqvSimplePropertyList* TqvProperty::OwnList(TqvSimplePropertyList*& AList)
{
    // The shared list is always empty: a list holding items is the owner's.
    if (AList->Count() == 0 && AList == SharedEmptyList())
        AList = new TqvSimplePropertyList();
    return AList;
}

TqvProperty::TqvProperty()
{
    FInternName = true;
    TqvSimplePropertyList* empty = SharedEmptyList();
    FDependantList = empty;
    FInheritedList = empty;
}

TqvProperty::~TqvProperty()
{
    Freeing = true;
    for (TqvProperty* p : FDependsOnList.List())
        p->FDependantList->RemoveNearEnds(this);
    for (TqvObject* o : FDependantList->List())
        static_cast<TqvProperty*>(o)->FDependsOnList.RemoveFromEnd(this);
    const QList<TqvObject*> inheritors = FInheritedList->List();
    for (TqvObject* o : inheritors) {
        auto* p = static_cast<TqvProperty*>(o);
        if (p->FInheritedFrom == this)
            p->FInheritedFrom = nullptr;
    }
    if (FInheritedFrom)
        FInheritedFrom->FInheritedList->Remove(this);
    FInheritedFrom = nullptr;
    if (invalidateLockSet().remove(this))
        invalidateLockList().removeAll(this);
    pullChain().removeAll(this);
    FreeFormulaPlan(FFormulaPlan);
    for (TqvSimplePropertyList* l : {FDependantList, FInheritedList})
        if (l != SharedEmptyList())
            delete l;
}

void TqvProperty::SetFormulaPlan(TqvFormulaPlan* APlan)
{
    if (APlan == FFormulaPlan)
        return;
    FreeFormulaPlan(FFormulaPlan);
    FFormulaPlan = APlan;
}

TqvProperty* TqvProperty::CreateOf(TqvClass AClass)
{
    if (!AClass || !AClass->CreateInstance || !AClass->InheritsFrom(TqvProperty::StaticClass()))
        return nullptr;
    return static_cast<TqvProperty*>(AClass->CreateInstance());
}

TqvProperty* TqvProperty::Make(TqvClass AClass, TqvPropertyList* AParentList, const QString& AName,
                               const QString& AFormula)
{
    TqvProperty* p = CreateOf(AClass);
    if (!p)
        return nullptr;
    p->ForceName(AName);
    p->FFormula = AFormula;
    if (AParentList)
        AParentList->Add(p);
    return p;
}

TqvProperty* TqvProperty::NewOf(TqvClass AClass)
{
    TqvProperty* p = CreateOf(AClass);
    if (!p)
        return nullptr;
    p->FIsNew = true;
    p->OnNew();
    return p;
}

void TqvProperty::CopyResultFrom(const TqvProperty* AProperty)
{
    FResultValue = AProperty->FResultValue;
    FValid = AProperty->FValid;
    FHasFormula = AProperty->FHasFormula;
}

TqvProperty* TqvProperty::CreateCopy(TqvPropertyList* AParentList, const QString& AGroup)
{
    // Through the property's own XML, so the settings of every kind travel.
    TqvProperty* p = CreateOf(ClassType());
    p->SetAsXML(GetAsXML());
    p->FFormulaEdit = FFormulaEdit;
    p->FIsInherited = FIsInherited;
    p->CopyResultFrom(this);
    if (AGroup.compare(QLatin1String("<ignore>"), Qt::CaseInsensitive) != 0)
        p->SetGroup(AGroup);
    if (AParentList)
        AParentList->Add(p);
    return p;
}

TqvPropertyList* TqvProperty::List() const
{
    // A property's list is almost always exactly a property list: told by
    // its type alone, without a cast search.
    if (FParentList && typeid(*FParentList) == typeid(TqvPropertyList))
        return static_cast<TqvPropertyList*>(FParentList);
    return dynamic_cast<TqvPropertyList*>(FParentList);
}

namespace {
// The owner last told for a property: kept while the structure epoch stands
// (a property changing list, a list changing parent and a freed object all
// change it), as a recalculation asks for it several times in a row.
struct TOwnerMemo
{
    const TqvProperty* Property = nullptr;
    uint64_t Epoch = 0;
    TqvTreeObject* Owner = nullptr;
};
TOwnerMemo gOwnerMemo;
} // namespace

void NoteOwner(const TqvProperty* AProperty, TqvTreeObject* AOwner)
{
    gOwnerMemo = {AProperty, ObjectStructureEpoch(), AOwner};
}

TqvTreeObject* TqvProperty::Owner() const
{
    const uint64_t epoch = ObjectStructureEpoch();
    if (gOwnerMemo.Property == this && gOwnerMemo.Epoch == epoch)
        return gOwnerMemo.Owner;
    TqvTreeObject* o = FParentList ? FParentList->TreeParent() : nullptr;
    gOwnerMemo = {this, epoch, o};
    return o;
}

QString TqvProperty::FullPath() const
{
    TqvTreeObject* o = Owner();
    return o ? o->FullPath() + QLatin1Char('\\') + FName : FName;
}

void TqvProperty::SetName(const QString& AValue)
{
    const QString old = FName;
    TqvObject::SetName(AValue);
    if (old != FName)
        if (TqvTreeObject* o = Owner())
            o->PropertyRenamed(this, old);
}

void TqvProperty::SetPooledName(const QString& AName, const QString& ANameFlat, TqvKnownName AKnown)
{
    const QString old = FName;
    TqvObject::SetPooledName(AName, ANameFlat, AKnown);
    if (old != FName)
        if (TqvTreeObject* o = Owner())
            o->PropertyRenamed(this, old);
}

void TqvProperty::DoEndUpdate()
{
    TqvObject::DoEndUpdate();
    if (FNeedsOnInvalidate)
        OnInvalidate();
}

void TqvProperty::DoBeforeChanged(TChangedFlags AFlags)
{
    TqvTreeObject* o = Owner();
    if (o && FIsInherited && !(o->TreeObjectState() & tosApplyingType) && !o->Loading() &&
        !AFlags.Contains(cfOrderIndex)) {
        // The owner's snapshot for undo is taken while the property is still
        // inherited, so that an undo makes it inherited again.
        if (TqvPropertyList* l = List())
            l->BeforeChanged({});
        SetInheritedFrom(nullptr);
        FIsInherited = false;
    }
    TqvObject::DoBeforeChanged(AFlags);
    if (TqvPropertyList* l = List())
        if (!FIsInherited)
            l->BeforeChanged({});
}

void TqvProperty::DoChanged(TChangedFlags AFlags)
{
    TqvProperty* self = this;
    TqvMonitorGuard<TqvProperty> guard(self);
    if (AFlags.Contains(cfNeedsInvalidate)) {
        Invalidate(false);
        if (!self)
            return;
    }
    const QList<TqvObject*> inheritors = FInheritedList->List();
    for (qsizetype i = inheritors.size() - 1; i >= 0 && self; --i)
        if (FInheritedList->Contains(inheritors[i]))
            static_cast<TqvProperty*>(inheritors[i])->SetInheritedFrom(this);
    if (!self)
        return;
    if (TqvTreeObject* o = Owner())
        o->PropertyChanged(this);
    if (!self)
        return;
    DoPullFrom();
    if (!self)
        return;
    TqvObject::DoChanged(AFlags);
    if (!self)
        return;
    if (TqvPropertyList* l = List())
        l->Changed(FChangedFlags);
}

void TqvProperty::Delete()
{
    if (FDeleting)
        return;
    if (!FIsInherited)
        BeforeChanged({});
    TqvTreeObject* o = Owner();
    auto& hooks = TreeHooks();
    if (FIsInherited && o) {
        if (hooks.LockApplyType)
            hooks.LockApplyType(true);
        o->LockChanged(true);
        TqvObject::Delete();
        o->LockChanged(false);
        if (hooks.LockApplyType)
            hooks.LockApplyType(false);
    } else {
        if (hooks.PropertyDeleted)
            hooks.PropertyDeleted(this);
        TqvObject::Delete();
    }
}

void TqvProperty::Calculate(const QString& AValue, Value& AResult) { AResult = Value(AValue); }

void TqvProperty::SetResultValue(const Value& AValue)
{
    if (AValue.SameAs(FResultValue) && AValue.Reserved1() == FResultValue.Reserved1()) {
        FValid = true;
        return;
    }
    FResultValue = AValue;
    FValid = true;
    FHasFormula = ResultTextDiffers(FResultValue, FFormula);
    if (TqvTreeObject* o = Owner())
        o->PropertyResultChanged(this);
    FValid = true;
}

void TqvProperty::SetFormula(const QString& AValue) { SetField(FFormula, AValue, {cfPropertyFormula, cfNeedsInvalidate}); }

bool TqvProperty::HandleValueToCalculate(const Value&, QString& ATag)
{
    ATag = QStringLiteral("error in HandleValueToCalculate");
    return false;
}

void TqvProperty::OnNew() { FGUID = NewGUIDText(); }

void TqvProperty::OnInvalidate()
{
    if (TqvTreeObject* o = Owner())
        o->PropertyInvalidated(this);
    FNeedsOnInvalidate = false;
}

QString TqvProperty::GetResultText() { return VarToStringDef(GetResultValue(), QString()); }

void TqvProperty::CopyAttributesFrom(const TqvProperty* P)
{
    if (!P || P == this)
        return;
    FUnits = P->FUnits;
    FInheritAction = P->FInheritAction;
    TqvTreeObject* o = Owner();
    if (!o || !o->IsUnderAJob())
        FIsInherited = P->FIsInherited;
    else if (FInheritAction != iaInheritFormula && FInheritAction != iaInheritResult)
        FIsInherited = false;
    FCalculateBefore = P->FCalculateBefore;
    FSystemLocked = P->FSystemLocked;
    FSystemHidden = P->FSystemHidden;
    FRequired = P->FRequired;
    FIsInput = P->FIsInput;
    // The out-of-line settings as one block; a block once made stays, so
    // references to its texts held meanwhile stay good.
    if (FExtra)
        *FExtra = P->Extra();
    else if (P->FExtra)
        FExtra = std::make_unique<TqvPropertyExtra>(*P->FExtra);
    FUserLocked = P->FUserLocked;
    FUserHidden = P->FUserHidden;
    FGroup = P->FGroup;
    FStorageDefinition = P->FStorageDefinition;
    ForceOrderIndex(P->FOrderIndex);
    FOwnDecimalPlaces = P->FOwnDecimalPlaces;
    FExpression = P->FExpression;
    FParseFormula = P->FParseFormula;
    FFormulaEdit = P->FFormulaEdit;
}

// ---- Result ------------------------------------------------------------------------------------

namespace {
// Asks for the lines of a property that a calculation reads: its first
// four, from the class pointer to the units. On a large job a property read
// after the others is in memory only: asked for together, its lines arrive
// in one wait instead of one wait each.
constexpr size_t cCalculationLinesSize = 256;
inline void FetchCalculationLines(const TqvProperty* AProperty) { FetchLinesAhead(AProperty, cCalculationLinesSize); }

// The dependants that the last wide invalidation made stale, in the order of
// their input's list, which is the order in which they were last read: a
// grid, a report or a sum reads them again in that order. A stale read that
// takes the next of them asks for what the reads a few places on will read,
// so that it arrives while this one computes. Hints only; the properties are
// read only while the structure epoch stands (freeing any object moves it).
struct TStaleReadAhead
{
    std::vector<const TqvProperty*> Order;
    size_t Next = 0;
    uint64_t Epoch = 0;
};
thread_local TStaleReadAhead gStaleReadAhead;
// Fewer dependants than this are not kept: their lines stay in the cache.
constexpr qsizetype cReadAheadLeast = 64;
// How many reads ahead each step is asked for: the property's lines, then
// what they point to, then what that points to.
constexpr size_t cReadAheadLines = 24;
constexpr size_t cReadAheadPlan = 12;
constexpr size_t cReadAheadReads = 6;

void KeepStaleOrder(const TqvProperty* const* AOrder, qsizetype ACount)
{
    TStaleReadAhead& r = gStaleReadAhead;
    r.Order.assign(AOrder, AOrder + ACount);
    r.Next = 0;
    r.Epoch = ObjectStructureEpoch();
}

inline void ReadAhead(const TqvProperty* AProperty)
{
    TStaleReadAhead& r = gStaleReadAhead;
    size_t k = r.Next;
    const size_t n = r.Order.size();
    if (k >= n)
        return;
    // One property passed over (a row the reader does not show) keeps the
    // order; any other read leaves it where it was.
    if (r.Order[k] != AProperty && !(k + 1 < n && r.Order[++k] == AProperty))
        return;
    r.Next = k + 1;
    if (r.Epoch != ObjectStructureEpoch()) {
        r.Order.clear();
        return;
    }
    if (k + cReadAheadLines < n)
        FetchCalculationLines(r.Order[k + cReadAheadLines]);
    if (k + cReadAheadPlan < n)
        FetchFormulaPlan(r.Order[k + cReadAheadPlan]);
    if (k + cReadAheadReads < n)
        FetchFormulaPlanReads(r.Order[k + cReadAheadReads]);
}

// The cached result, calculated first when not valid, read in place: the
// conversions below make no copy of it.
inline const Value& FreshResult(TqvProperty* AProperty)
{
    FetchCalculationLines(AProperty);
    // A cached picture reference whose owner has freed the picture counts as
    // not calculated: the borrower reads it afresh.
    const Value& r = AProperty->CachedResult();
    if (!AProperty->Valid() || (r.VType() == varByRef && VarIsDeadReference(r)))
        AProperty->RecalculateResult(nullptr);
    return r;
}
} // namespace

Value TqvProperty::GetResultValue() { return FreshResult(this); }
const Value& TqvProperty::ResultInPlace() { return FreshResult(this); }

QString TqvProperty::ResultAsString(const QString& ADefault) { return VarToStringDef(FreshResult(this), ADefault); }
bool TqvProperty::ResultAsBoolean(bool ADefault) { return VarToBoolDef(FreshResult(this), ADefault); }
int32_t TqvProperty::ResultAsInteger(int32_t ADefault) { return VarToIntDef(FreshResult(this), ADefault); }
double TqvProperty::ResultAsFloat(double ADefault) { return VarToFloatDef(FreshResult(this), ADefault); }

QString TqvProperty::GetUnits()
{
    return engine()->ReplaceUnitsTags(this, FUnits.isEmpty() ? Extra().FInputUnits : FUnits, false);
}

QString TqvProperty::GetInputUnits()
{
    return engine()->ReplaceUnitsTags(this, Extra().FInputUnits.isEmpty() ? FUnits : Extra().FInputUnits, true);
}

void TqvProperty::RecalculateResult(TqvSimplePropertyList* ALoopbackCheckList)
{
    // The calculation reads these lines in turn: asked for together, they
    // arrive side by side.
    Q_ASSERT(size_t(reinterpret_cast<const char*>(&FUnits + 1) - reinterpret_cast<const char*>(this)) <=
             cCalculationLinesSize);
    FetchCalculationLines(this);
    ReadAhead(this);
    TqvProperty* self = this;
    TqvMonitorGuard<TqvProperty> guard(self);
    // Without out-of-line settings there is no pull to make.
    if (FExtra && !DoPullFrom()) { // a missing source or a pulled chain that came back here decides the result
        if (self)
            FValid = true;
        return;
    }
    if (!self)
        return;
    Value r;
    const uint64_t trips = FormulaDepthGuardTrips();
    CalculateValue(GetFormula(), r, false, ALoopbackCheckList);
    if (!self)
        return;
    if (FormulaDepthGuardTrips() != trips) {
        // Made by the depth guard: handed to this read only, so that the
        // next read (perhaps from a shallower start) evaluates afresh.
        FResultValue = r;
        FValid = false;
        return;
    }
    SetResultValue(r);
    if (self)
        FValid = true;
}

bool TqvProperty::CalculateValue(const QString& AValue, Value& AResult, bool AsText,
                                 TqvSimplePropertyList* ALoopbackCheckList)
{
    AResult = Value();
    if (!HasBracket(AValue)) {
        if (AsText)
            AResult = Value(AValue);
        else
            Calculate(AValue, AResult);
        return true;
    }
    TqvLoopbackListLease own;
    // A list of its own is emptied when the lease ends.
    const bool owned = !ALoopbackCheckList;
    if (owned)
        ALoopbackCheckList = own.List();
    ALoopbackCheckList->Add(this);
    bool ok = true;
    // The analysed form of the formula computes without replacing its tags
    // as text; formulas it cannot take go the textual way.
    if (!(FParseFormula && !AsText && !gEngine &&
          CalculatePlannedFormula(this, AValue, ALoopbackCheckList, AResult, ok))) {
        QString s = AValue;
        ok = FParseFormula ? engine()->ReplaceFormulaTags(this, s, ALoopbackCheckList) : true;
        if (AsText || !ok)
            AResult = Value(s);
        else
            Calculate(s, AResult);
    }
    if (!owned)
        ALoopbackCheckList->Remove(this);
    return ok;
}

bool TqvProperty::PassiveValidate(TqvSimplePropertyList* ALoopbackCheckList)
{
    if (!AllowPassiveValidate())
        return false;
    FPassiveValidating = true;
    bool ok = false;
    try {
        if (DoPullFrom()) {
            Value r;
            const uint64_t trips = FormulaDepthGuardTrips();
            ok = CalculateValue(GetFormula(), r, false, ALoopbackCheckList);
            // A result made by the depth guard is never cached.
            ok = ok && FormulaDepthGuardTrips() == trips;
            if (ok) {
                SetResultValue(r);
                FValid = true;
            }
        }
    } catch (...) {
        FPassiveValidating = false;
        throw;
    }
    FPassiveValidating = false;
    return ok;
}

void TqvProperty::DependsOn(TqvProperty* AProperty)
{
    if (!AProperty || AProperty == this)
        return;
    // Both links are made and dropped together, so this property's own short
    // list tells whether AProperty's (perhaps very long) list holds it. The
    // search starts at the end, where the link just made again usually is.
    if (FDependsOnList.Contains(AProperty))
        return;
    // Kept out of line, so that finding the link costs no more than the search.
    const auto link = [this, AProperty]() __attribute__((noinline)) {
        FDependsOnList.Add(AProperty);
        OwnList(AProperty->FDependantList)->Add(this);
    };
    link();
}

namespace {
// How far ahead the walks over dependants fetch the properties they reach.
// Dependants lie apart in memory and a long list leaves the cache before its
// walk ends, so each would otherwise be read from memory at its turn.
constexpr qsizetype cFetchAhead = 24;
} // namespace

void TqvProperty::InvalidateDependants()
{
    if (FDependantList->Count() == 0)
        return;
    // Each dependant is guarded, so one freed meanwhile is skipped. The
    // guards point into this array, which therefore never grows after.
    QVarLengthArray<TqvProperty*, 16> guarded;
    guarded.reserve(FDependantList->Count());
    for (TqvObject* o : FDependantList->List())
        guarded.append(static_cast<TqvProperty*>(o));
    const qsizetype count = guarded.size();
    const uint64_t epoch = ObjectStructureEpoch();
    for (qsizetype i = count - 1; i >= 0; --i)
        BeginMonitorVar(guarded[i]);
    // Every dependant is inside an update while any is invalidated, and each
    // hears of its invalidation when its update ends. A dependant whose
    // invalidation runs no code but its own (its formula has tags, so it is
    // not computed at once; it has no dependants and no pull) begins its
    // update and is invalidated in one step: no code can tell the order of
    // the two from that of the whole list. At the first other one, the rest
    // begin their updates before any of them is invalidated.
    // Dependants from index begun on are inside their update.
    qsizetype begun = count;
    // Fetches ahead of a walk at index i what the dependants met next will
    // read, in steps, each reading only what the one before fetched: the
    // property, then its links' block and the text it points to (when
    // ending, the owner's list), then the links' end (when ending, the
    // owner's class line), then the owner's fields.
    const auto prefetch = [&guarded](qsizetype i, bool AEnding) {
        if (i >= cFetchAhead)
            if (const TqvProperty* d = guarded[i - cFetchAhead])
                // The fields the walks read lie in the calculation's lines.
                FetchCalculationLines(d);
        if (i >= cFetchAhead / 2)
            if (const TqvProperty* d = guarded[i - cFetchAhead / 2]) {
                if (AEnding) {
                    FetchLineAhead(d->ParentList());
                } else {
                    // The block's address only: its count, which locates the
                    // end, is read once the block has arrived.
                    FetchLineAhead(d->FDependsOnList.Block());
                    FetchLineAhead(d->FFormula.constData());
                }
            }
        if (i >= cFetchAhead / 4)
            if (const TqvProperty* d = guarded[i - cFetchAhead / 4]) {
                if (!AEnding)
                    FetchLineAhead(d->FDependsOnList.Last());
                // The owner, which hears of the invalidation: first its class
                // line, which its cast as a tree object reads.
                else if (const TqvObjectList* l = d->ParentList())
                    FetchLineAhead(l->Parent());
            }
        if (AEnding && i >= cFetchAhead / 8)
            if (const TqvProperty* d = guarded[i - cFetchAhead / 8])
                if (const TqvObjectList* l = d->ParentList())
                    if (const TqvTreeObject* o = l->TreeParent())
                        o->FetchForPropertyEvent();
    };
    const auto invalidate = [this](TqvProperty* d) {
        // Links are made once each, this one usually last.
        d->FDependsOnList.RemoveFromEnd(this);
        // Walking from the last, each dependant is at the end of the list.
        FDependantList->RemoveFromEnd(d);
        d->Invalidate(false);
    };
    try {
        qsizetype i = count - 1;
        for (; i >= 0; --i) {
            prefetch(i, false);
            TqvProperty* d = guarded[i];
            if (d && !(d->FDependantList->Count() == 0 && !d->FExtra && HasBracket(d->FFormula)))
                break;
            begun = i;
            if (!d)
                continue;
            d->BeginUpdate();
            invalidate(d);
        }
        if (i >= 0) {
            for (qsizetype k = i; k >= 0; --k) {
                if (guarded[k])
                    guarded[k]->BeginUpdate();
                begun = k;
            }
            for (; i >= 0; --i)
                if (TqvProperty* d = guarded[i])
                    invalidate(d);
        }
    } catch (...) {
        for (qsizetype i = count - 1; i >= begun; --i)
            if (guarded[i])
                guarded[i]->EndUpdate();
        for (qsizetype i = 0; i < count; ++i)
            EndMonitorVar();
        throw;
    }
    for (qsizetype i = count - 1; i >= 0; --i) {
        prefetch(i, true);
        if (guarded[i])
            guarded[i]->EndUpdate();
    }
    for (qsizetype i = 0; i < count; ++i)
        EndMonitorVar();
    // Kept only when nothing was freed or reshaped meanwhile: every entry
    // is then still a live property.
    if (count >= cReadAheadLeast && ObjectStructureEpoch() == epoch)
        KeepStaleOrder(guarded.constData(), count);
}

void TqvProperty::Invalidate(bool IgnoreLock)
{
    // Re-entry through the property's own dependants does nothing; this also
    // ends cycles through the immediate recomputation of tag-free formulas.
    if (FInvalidating)
        return;
    // The owner is asked last: a formula with tags never needs it here.
    const bool immediate = AllowValidateOnInvalidate() && !HasBracket(FFormula) && !HasBracket(FUnits) &&
                           !HasBracket(Extra().FInputUnits) && !([this] {
                               TqvTreeObject* o = Owner();
                               return o && o->Unloading();
                           }());
    if (!immediate && InvalidateLocked() && !IgnoreLock) {
        if (!invalidateLockSet().contains(this)) {
            invalidateLockSet().insert(this);
            invalidateLockList().append(this);
        }
        return;
    }
    TqvProperty* self = this;
    TqvMonitorGuard<TqvProperty> guard(self);
    FInvalidating = true;
    FValid = false;
    if (immediate) {
        RecalculateResult(nullptr);
    } else {
        FResultValue = Value();
        if (FExtra) // else no pull to make
            DoPullFrom();
    }
    if (!self)
        return;
    InvalidateDependants();
    if (!self)
        return;
    if (Updating())
        FNeedsOnInvalidate = true;
    else
        OnInvalidate();
    if (self)
        FInvalidating = false;
}

void TqvProperty::QuietInvalidate()
{
    FValid = false;
    FResultValue = Value();
}

// ---- Inheritance ----------------------------------------------------------------------------

void TqvProperty::SetIsInherited(bool AValue)
{
    if (FIsInherited == AValue)
        return;
    BeforeChanged({});
    SetInheritedFrom(nullptr);
    FIsInherited = AValue;
    Changed({cfNeedsInvalidate});
}

void TqvProperty::SetInheritedFrom(TqvProperty* AProperty)
{
    TqvProperty* old = FInheritedFrom;
    FInheritedFrom = AProperty;
    OnSetInheritedFrom(old);
    // A copy that does not inherit (normal or flatten under a job) is not on
    // its source's list, so the source could not clear this link when freed.
    if (FInheritedFrom && !FInheritedFrom->FInheritedList->Contains(this))
        FInheritedFrom = nullptr;
}

void TqvProperty::OnSetInheritedFrom(TqvProperty* AOldInheritedFrom)
{
    TqvProperty* F = FInheritedFrom;
    if (F) {
        TqvTreeObject* o = Owner();
        const bool underJob = o && o->IsUnderAJob();
        TInheritAction A = F->FInheritAction;
        if (!underJob && (A == iaNormal || A == iaFlatten))
            A = iaInheritFormula;
        const bool byResult = A == iaInheritResult || A == iaFlatten;
        if (A == iaNormal || A == iaInheritFormula) {
            FFormula = F->FFormula;
        } else if (byResult && F->FCalculateBefore) {
            F->Invalidate(false);
            FFormula = VarToStringDef(F->GetResultValue(), QString());
            FExpression = false;
        }
        BeginUpdate();
        ForceName(F->FName);
        FInheritAction = F->FInheritAction;
        FResultValue = F->FResultValue;
        FFormulaEdit = F->FFormulaEdit;
        FUnits = F->FUnits;
        StoreExtra(&TqvPropertyExtra::FInputUnits, F->Extra().FInputUnits);
        // Copies the pull-from path with every other setting.
        CopyAttributesFrom(F);
        EndUpdate();
        if (byResult && !F->FCalculateBefore) {
            FFormula = F->FFormula;
            RecalculateResult(nullptr);
            FFormula = VarToStringDef(FResultValue, QString());
            FExpression = false;
        }
        FIsInherited = A == iaInheritFormula || A == iaInheritResult;
        if (FIsInherited && !F->FInheritedList->Contains(this))
            OwnList(F->FInheritedList)->Add(this);
    }
    // Re-inheriting from the same source keeps the link, so that later edits
    // of the source still arrive.
    if (AOldInheritedFrom && AOldInheritedFrom != F)
        AOldInheritedFrom->FInheritedList->Remove(this);
}

// ---- Pulling, remembered values, input condition, moving -------------------------------------

bool TqvProperty::DoPullFrom()
{
    if (Extra().FPullFrom.isEmpty())
        return true;
    TqvTreeObject* o = Owner();
    if (!o)
        return true;
    auto& chain = pullChain();
    if (chain.contains(this)) // re-entered through this property's own change
        return true;
    QString path = Extra().FPullFrom;
    if (!path.endsWith(QLatin1Char('\\')))
        path += QLatin1Char('\\');
    path += FName;
    TqvProperty* src = o->FindProperty(path);
    if (!src) { // the result stays empty: nothing is evaluated in its place
        SetResultValue(Value());
        return false;
    }
    if (src == this || chain.contains(src)) {
        SetResultValue(Value(cLoopbackError));
        return false;
    }
    chain.append(this);
    TqvProperty* self = this;
    TqvProperty* source = src;
    TqvMonitorGuard<TqvProperty> g1(self);
    TqvMonitorGuard<TqvProperty> g2(source);
    bool loop = false;
    try {
        SetFormula(source->GetFormula());
        if (self && source) {
            FUnits = source->FUnits;
            StoreExtra(&TqvPropertyExtra::FInputUnits, source->Extra().FInputUnits);
            SetUserHidden(source->FUserHidden);
            SetUserLocked(source->FUserLocked);
            SetIsInput(source->FIsInput);
            SetInputCondition(source->Extra().FInputCondition);
        }
        if (self && source) {
            const Value r = source->GetResultValue();
            loop = VarToStringDef(r, QString()) == cLoopbackError;
            if (self)
                SetResultValue(r);
        }
        if (self && source) {
            QStringList attrs;
            source->GetAttributes(attrs);
            SetAttributes(attrs);
            if (!loop)
                DependsOn(source);
        }
    } catch (...) {
        chain.removeOne(self);
        throw;
    }
    chain.removeOne(this);
    return !loop;
}

QString TqvProperty::GetRememberValue() const
{
    TqvTreeObject* o = Owner();
    TqvTreeObject* job = o ? o->ParentOfType(QStringLiteral("Job"), false) : nullptr;
    if (!job)
        return QString();
    TqvTreeObject* rv = job->Items()->ByName(QStringLiteral("RememberValues"));
    if (!rv)
        return QString();
    return VarToStringDef(rv->Properties()->GetValueDef(FName, Value(FFormula)), QString());
}

bool TqvProperty::MeetsInputCondition()
{
    if (!FIsInput)
        return false;
    if (Extra().FInputCondition.isEmpty())
        return true;
    TqvPropertyList* l = List();
    if (!l)
        return false;
    return VarToBoolDef(l->CalculateAs(TqvCheckBoxProperty::StaticClass(), Extra().FInputCondition), false);
}

void TqvProperty::MoveTo(TqvProperty* AProperty, TMovePropertyAction AMoveAction)
{
    if (!AProperty || !AProperty->FParentList || AProperty == this)
        return;
    TqvObjectList* target = AProperty->FParentList;
    auto orderFor = [&]() {
        std::unique_ptr<TqvSimpleObjectList> ordered(target->AsListOrdered());
        const int idx = ordered->IndexOf(AProperty) + (AMoveAction == mpaBelow ? 1 : 0);
        return target->MakeOrderIndexForInsert(idx);
    };
    if (FParentList == target) {
        target->BeginUpdate();
        SetOrderIndex(orderFor());
        target->EndUpdate();
        return;
    }
    if (TqvObjectList* own = FParentList) {
        own->BeginUpdate();
        own->Remove(this);
        own->EndUpdate();
    }
    SetOrderIndex(orderFor());
    target->BeginUpdate();
    target->Add(this);
    target->EndUpdate();
}

// ---- TqvPropertyList ---------------------------------------------------------------------------

TqvPropertyList::~TqvPropertyList()
{
    // Cleared here so that removals reach the owner through this class.
    FState |= osDestroying;
    BeginUpdate();
    Clear();
}

TqvProperty* TqvPropertyList::GetProperty(int AIndex) const { return static_cast<TqvProperty*>(FList.at(AIndex)); }

TqvTreeObject* TqvPropertyList::Owner() const { return TreeParent(); }

void TqvPropertyList::DoBeforeChanged(TChangedFlags AFlags)
{
    if (FParent)
        FParent->BeforeChanged(AFlags);
}

void TqvPropertyList::DoChanged(TChangedFlags AFlags)
{
    if (FParent)
        FParent->Changed(AFlags);
    if (!Loading())
        FChangedFlags -= cfIsInput;
}

void TqvPropertyList::DoEndLoading() { SortByGroup(); }

int TqvPropertyList::Add(TqvObject* AItem)
{
    auto* p = static_cast<TqvProperty*>(AItem);
    // The names are read in place: GetName is not overridden by any kind, and
    // a copy per listed property made adding a property cost as much as a
    // walk of the list's texts.
    const QString& name = p->FName;
    // An empty name (a property added before it is read) matches only empty
    // names: told by their size, with no compare.
    const bool unnamed = name.isEmpty();
    auto namesake = [&](TqvObject* o) {
        const QString& other = static_cast<TqvProperty*>(o)->FName;
        return o != p && (unnamed ? other.isEmpty() : other.compare(name, Qt::CaseInsensitive) == 0);
    };
    // Most properties have no namesake: the list is then neither copied nor
    // shared, so that appending to it does not copy it either.
    if (std::any_of(FList.cbegin(), FList.cend(), namesake)) {
        const QList<TqvObject*> snapshot = FList;
        for (qsizetype i = snapshot.size() - 1; i >= 0; --i) {
            TqvObject* o = snapshot[i];
            // The name first: the membership test (a property deleted
            // meanwhile may have taken others with it) runs only for a
            // namesake.
            if (namesake(o) && FList.contains(o))
                o->Delete();
        }
    }
    TqvTreeObject* owner = Owner();
    if (p->FIsNew && owner && !unnamed)
        if (const QString guid = TakeUndonePropertyGUID(owner, name); !guid.isEmpty())
            p->FGUID = guid;
    TqvObjectList::Add(p);
    if (owner)
        owner->PropertyAdded(p);
    p->FIsNew = false;
    return IndexOf(p);
}

int TqvPropertyList::Remove(TqvObject* AItem)
{
    auto* p = static_cast<TqvProperty*>(AItem);
    const int r = TqvObjectList::Remove(p);
    TqvTreeObject* o = Owner();
    if (o)
        o->PropertyRemoved(p);
    if (o && !Loading() && !FinalizingRoot && !Clearing && !o->GetTreeLoading() && TreeHooks().Job)
        if (TqvTreeObject* job = TreeHooks().Job())
            job->InvalidateTree();
    return r;
}

namespace {
// Loads the owner once on a miss, unless the name is read by a light load.
bool LoadOwnerOnMiss(TqvTreeObject* AOwner, const QString& AName, const char* AWhere)
{
    if (!AOwner || AOwner->Loaded() || AOwner->Loading())
        return false;
    auto& hooks = TreeHooks();
    if (!hooks.IsPartialLoadPropertyName) {
        DialogService()->DebugMessage(QStringLiteral("PartialLoadPropertyNames not assigned in ") +
                                      QLatin1String(AWhere));
        return false;
    }
    if (hooks.IsPartialLoadPropertyName(AName))
        return false;
    AOwner->Load();
    return true;
}
}

TqvProperty* TqvPropertyList::ByName(const QString& AName)
{
    const TqvFlatKey key(AName);
    const QString& flat = key.Text();
    auto find = [&]() -> TqvProperty* {
        for (qsizetype i = FList.size() - 1; i >= 0; --i)
            if (FList[i]->NameFlat().compare(flat, Qt::CaseInsensitive) == 0)
                return static_cast<TqvProperty*>(FList[i]);
        return nullptr;
    };
    TqvProperty* r = find();
    if (!r && LoadOwnerOnMiss(Owner(), AName, "TqvPropertyList.ByName"))
        r = find();
    return r;
}

TqvProperty* TqvPropertyList::ByNameFlat(const QString& ANameFlat)
{
    auto find = [&]() -> TqvProperty* {
        for (qsizetype i = FList.size() - 1; i >= 0; --i)
            if (FList[i]->NameFlatIs(ANameFlat))
                return static_cast<TqvProperty*>(FList[i]);
        return nullptr;
    };
    TqvProperty* r = find();
    if (!r && LoadOwnerOnMiss(Owner(), ANameFlat, "TqvPropertyList.ByNameFlat"))
        r = find();
    return r;
}

void TqvPropertyList::GetAll(TqvSimplePropertyList* AList, TqvClass AClass) const
{
    for (TqvObject* o : FList)
        if (!AClass || o->InheritsFrom(AClass))
            AList->Add(o);
}

TqvSimplePropertyList* TqvPropertyList::AsSimplePropertyList() const
{
    auto* l = new TqvSimplePropertyList();
    GetAll(l);
    return l;
}

QString TqvPropertyList::GetFormula(const QString& AName, const QString& ADefault)
{
    TqvProperty* p = ByName(AName);
    return p ? p->GetFormula() : ADefault;
}

QString TqvPropertyList::GetFormulaFlat(const QString& ANameFlat, const QString& ADefault)
{
    TqvProperty* p = ByNameFlat(ANameFlat);
    return p ? p->GetFormula() : ADefault;
}

Value TqvPropertyList::GetValue(const QString& AName) { return GetValueDef(AName, Value()); }
Value TqvPropertyList::GetValueFlat(const QString& ANameFlat) { return GetValueDefFlat(ANameFlat, Value()); }

Value TqvPropertyList::GetValueDef(const QString& AName, const Value& ADefault)
{
    TqvProperty* p = ByName(AName);
    return p ? p->GetResultValue() : ADefault;
}

Value TqvPropertyList::GetValueDefFlat(const QString& ANameFlat, const Value& ADefault)
{
    TqvProperty* p = ByNameFlat(ANameFlat);
    return p ? p->GetResultValue() : ADefault;
}

double TqvPropertyList::GetValueFloat(const QString& AName, double ADefault)
{
    TqvProperty* p = ByName(AName);
    return p ? VarToFloatDef(p->GetResultValue(), ADefault) : ADefault;
}

double TqvPropertyList::GetValueFloatFlat(const QString& ANameFlat, double ADefault)
{
    TqvProperty* p = ByNameFlat(ANameFlat);
    return p ? VarToFloatDef(p->GetResultValue(), ADefault) : ADefault;
}

int32_t TqvPropertyList::GetValueInt(const QString& AName, int32_t ADefault)
{
    TqvProperty* p = ByName(AName);
    return p ? VarToIntDef(p->GetResultValue(), ADefault) : ADefault;
}

int32_t TqvPropertyList::GetValueIntFlat(const QString& ANameFlat, int32_t ADefault)
{
    TqvProperty* p = ByNameFlat(ANameFlat);
    return p ? VarToIntDef(p->GetResultValue(), ADefault) : ADefault;
}

bool TqvPropertyList::GetValueBool(const QString& AName, bool ADefault)
{
    TqvProperty* p = ByName(AName);
    return p ? VarToBoolDef(p->GetResultValue(), ADefault) : ADefault;
}

bool TqvPropertyList::GetValueBoolFlat(const QString& ANameFlat, bool ADefault)
{
    TqvProperty* p = ByNameFlat(ANameFlat);
    return p ? VarToBoolDef(p->GetResultValue(), ADefault) : ADefault;
}

QString TqvPropertyList::GetValueString(const QString& AName, const QString& ADefault)
{
    TqvProperty* p = ByName(AName);
    return p ? p->GetResultText() : ADefault;
}

QString TqvPropertyList::GetValueStringFlat(const QString& ANameFlat, const QString& ADefault)
{
    TqvProperty* p = ByNameFlat(ANameFlat);
    return p ? p->GetResultText() : ADefault;
}

Value TqvPropertyList::GetUnitsDef(const QString& AName, const Value& ADefault)
{
    TqvProperty* p = ByName(AName);
    return p ? Value(p->GetUnits()) : ADefault;
}

Value TqvPropertyList::GetUnitsDefFlat(const QString& ANameFlat, const Value& ADefault)
{
    TqvProperty* p = ByNameFlat(ANameFlat);
    return p ? Value(p->GetUnits()) : ADefault;
}

TqvProperty* TqvPropertyList::New(TqvClass APropertyClass, const QString& AName, const QString& AFormula)
{
    TqvProperty* p = TqvProperty::NewOf(APropertyClass);
    if (!p)
        return nullptr;
    p->SetName(AName);
    p->SetFormula(AFormula);
    Add(p);
    // A tag-free formula was calculated when it was set, before the property
    // had an owner; kinds that read the owner (".." types, unit factors)
    // calculate again now that it has one.
    if (p->Valid())
        p->Invalidate();
    return p;
}

TqvProperty* TqvPropertyList::FindOrNew(const QString& AName, TqvClass ADefaultType, const QString& DefaultGroup)
{
    if (TqvProperty* p = ByName(AName))
        return p;
    TqvProperty* p = New(ADefaultType, AName, QString());
    if (p)
        p->SetGroup(DefaultGroup);
    return p;
}

TqvProperty* TqvPropertyList::SetValue(const QString& AName, const Value& AValue, TqvClass DefaultType,
                                       const QString& DefaultGroup, bool Undoable)
{
    TqvTreeObject* owner = Owner();
    if (!Undoable && owner)
        owner->BeginNotUndoable();
    TqvProperty* p = ByName(AName);
    const QString text = VarToStringDef(AValue, QString());
    if (p) {
        p->SetFormula(text);
    } else {
        TqvClass cls = DefaultType;
        if (!cls)
            cls = AValue.IsString()    ? TqvTextProperty::StaticClass()
                  : AValue.IsBoolean() ? TqvCheckBoxProperty::StaticClass()
                                       : TqvNumberProperty::StaticClass();
        p = New(cls, AName, text);
        if (p) {
            p->SetGroup(DefaultGroup);
            TqvTreeObject* job = OpenJob();
            if (job && owner && (owner == job || owner->HasAsParent(job)))
                job->InvalidateTree();
        }
    }
    if (p) {
        p->SetInheritedFrom(nullptr);
        p->SetIsInherited(false);
    }
    if (!Undoable && owner)
        owner->EndNotUndoable();
    return p;
}

bool TqvPropertyList::Delete(const QString& AName)
{
    TqvProperty* p = ByName(AName);
    if (p)
        p->Delete();
    return p != nullptr;
}

bool TqvPropertyList::DeleteFlat(const QString& ANameFlat)
{
    TqvProperty* p = ByNameFlat(ANameFlat);
    if (p)
        p->Delete();
    return p != nullptr;
}

void TqvPropertyList::DeleteAll()
{
    BeginUpdate();
    TqvSimplePropertyList snapshot(true);
    GetAll(&snapshot);
    while (snapshot.Count() > 0) {
        TqvObject* p = snapshot.Last();
        snapshot.Remove(p);
        p->Delete();
    }
    EndUpdate();
}

TqvProperty* TqvPropertyList::CreateEventProperty(const QString& AName, const QStringList& Parameters)
{
    TqvProperty* p = FindOrNew(AName, TqvScriptProperty::StaticClass(), QStringLiteral("Events"));
    if (p && !p->InheritsFrom(TqvScriptProperty::StaticClass())) {
        // Rebuilt as a script property from the old one's stored form, so it
        // keeps its GUID, settings and formula.
        const QString xml = p->GetAsXML();
        p->Delete();
        TqvProperty* s = TqvProperty::New<TqvScriptProperty>();
        if (!xml.isEmpty())
            s->SetAsXML(xml);
        Add(s);
        p = s;
    }
    if (p) {
        p->SetGroup(QStringLiteral("Events"));
        static_cast<TqvScriptProperty*>(p)->SetParameters(Parameters.join(QLatin1Char(',')));
    }
    return p;
}

void TqvPropertyList::Refactor(const QString& AOldName, const QString& ANewName)
{
    const QString from = QLatin1Char('[') + AOldName + QLatin1Char(']');
    const QString to = QLatin1Char('[') + ANewName + QLatin1Char(']');
    const QList<TqvObject*> snapshot = FList;
    for (TqvObject* o : snapshot) {
        auto* p = static_cast<TqvProperty*>(o);
        if (p->IsInherited())
            continue;
        QString f = p->GetFormula();
        f.replace(from, to, Qt::CaseInsensitive);
        p->SetFormula(f);
    }
}

void TqvPropertyList::Merge(TqvPropertyList* AProperties, const QString& SkipProperties, bool SkipInherited)
{
    if (!AProperties)
        return;
    const QStringList skip = SkipProperties.split(QLatin1Char(','));
    const QList<TqvObject*> snapshot = AProperties->List();
    for (TqvObject* o : snapshot) {
        auto* p = static_cast<TqvProperty*>(o);
        if (SkipInherited && p->IsInherited())
            continue;
        if (skip.contains(p->GetName(), Qt::CaseInsensitive))
            continue;
        TqvProperty* q = FindOrNew(p->GetName(), p->ClassType(), QString());
        if (!q)
            continue;
        q->SetFormula(p->GetFormula());
        q->CopyAttributesFrom(p);
        q->Invalidate(false);
    }
}

Value TqvPropertyList::CalculateAs(TqvClass APropertyClass, const QString& AFormula)
{
    std::unique_ptr<TqvProperty> p(TqvProperty::CreateOf(APropertyClass));
    if (!p)
        return Value();
    QuietAdd(p.get());
    Value r;
    try {
        p->CalculateValue(AFormula, r);
    } catch (...) {
        QuietRemove(p.get());
        throw;
    }
    QuietRemove(p.get());
    return r;
}

void TqvPropertyList::InvalidateAll()
{
    InvalidateLock();
    const QList<TqvObject*> snapshot = FList;
    for (TqvObject* o : snapshot)
        if (FList.contains(o))
            static_cast<TqvProperty*>(o)->Invalidate(false);
    InvalidateUnlock();
}

void TqvPropertyList::InvalidateDigitizerProperties()
{
    InvalidateLock();
    BeginUpdate();
    const QList<TqvObject*> snapshot = FList;
    for (TqvObject* o : snapshot)
        if (FList.contains(o) && cDigitizers.contains(o->GetName(), Qt::CaseInsensitive))
            static_cast<TqvProperty*>(o)->Invalidate(false);
    EndUpdate();
    InvalidateUnlock();
}

void TqvPropertyList::Load()
{
    if (TqvTreeObject* o = Owner())
        o->Load();
}

void TqvPropertyList::SortByGroup()
{
    BeginUpdate();
    int i = 0;
    while (i < FList.size()) {
        const QString group = GetProperty(i)->Group();
        int runEnd = i + 1;
        for (int j = runEnd; j < FList.size(); ++j)
            if (GetProperty(j)->Group() == group)
                Move(j, runEnd++);
        i = runEnd;
    }
    EndUpdate();
}

// ---- Input properties -------------------------------------------------------------------------

QString TqvPropertyList::GetFormLayoutXML()
{
    TqvTreeObject* o = Owner();
    TqvProperty* p = o ? o->Properties()->ByNameFlat(QStringLiteral("FORMLAYOUT")) : nullptr;
    return p ? p->GetResultText() : QStringLiteral("<Items/>");
}

namespace {
pugi::xml_attribute AttributeNoCase(const pugi::xml_node& ANode, const char* AName)
{
    for (pugi::xml_attribute a : ANode.attributes())
        if (QString::fromUtf8(a.name()).compare(QLatin1String(AName), Qt::CaseInsensitive) == 0)
            return a;
    return {};
}

bool AttributeBool(const pugi::xml_node& ANode, const char* AName)
{
    const pugi::xml_attribute a = AttributeNoCase(ANode, AName);
    return a ? VarToBoolDef(Value(QString::fromUtf8(a.value())), false) : false;
}
}

void TqvPropertyList::GetInputProperties(TqvSimplePropertyList* AList, bool RequireMeetInputCondition)
{
    pugi::xml_document doc;
    const QByteArray text = GetFormLayoutXML().toUtf8();
    const pugi::xml_parse_result res = doc.load_buffer(text.constData(), size_t(text.size()));
    if (!res) {
        DialogService()->DebugMessage(QStringLiteral("**Error loading Form Layout XML: ") +
                                      QString::fromUtf8(res.description()));
        // What was read before the error does not count: the layout is empty.
        doc.reset();
    }
    const pugi::xml_node root = doc.document_element();
    const QList<TqvObject*> snapshot = FList;
    for (TqvObject* o : snapshot) {
        auto* p = static_cast<TqvProperty*>(o);
        if (!p->IsInput() || (RequireMeetInputCondition && !p->MeetsInputCondition()))
            continue;
        for (pugi::xml_node n : root.children()) {
            if (QString::fromUtf8(n.name()).compare(QLatin1String("Item"), Qt::CaseInsensitive) != 0)
                continue;
            const pugi::xml_attribute name = AttributeNoCase(n, "Name");
            // The element applies only to the property of exactly that name.
            if (!name || QString::fromUtf8(name.value()) != p->GetName())
                continue;
            bool ok = false;
            const pugi::xml_attribute order = AttributeNoCase(n, "Order");
            const int v = order ? QString::fromUtf8(order.value()).trimmed().toInt(&ok) : 0;
            p->FormLayoutData.InputOrder = ok ? v : 999;
            p->FormLayoutData.ShowUnits = AttributeBool(n, "ShowUnits");
            p->FormLayoutData.SameLine = AttributeBool(n, "SameLine");
            p->FormLayoutData.Tab = QString::fromUtf8(AttributeNoCase(n, "Tab").value());
            break;
        }
        AList->Add(p);
    }
    SortByInputOrder(AList);
    for (int i = 0; i < AList->Count(); ++i)
        AList->GetItem(i)->FormLayoutData.InputOrder = int32_t(i);
}

void SortByInputOrder(TqvSimplePropertyList* AList)
{
    QList<TqvObject*> items = AList->List();
    for (qsizetype i = 0; i < items.size(); ++i)
        for (qsizetype j = i + 1; j < items.size(); ++j)
            if (static_cast<TqvProperty*>(items[j])->FormLayoutData.InputOrder <
                static_cast<TqvProperty*>(items[i])->FormLayoutData.InputOrder)
                items.move(j, i);
    AList->Clear();
    for (TqvObject* o : items)
        AList->Add(o);
}

QString FormLayoutXMLText(const TqvSimplePropertyList* AList)
{
    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node root = doc.append_child("Items");
    for (TqvObject* o : AList->List()) {
        auto* p = static_cast<TqvProperty*>(o);
        pugi::xml_node n = root.append_child("Item");
        n.append_attribute("Name") = p->GetName().toUtf8().constData();
        n.append_attribute("Order") = QByteArray::number(p->FormLayoutData.InputOrder).constData();
        n.append_attribute("ShowUnits") = p->FormLayoutData.ShowUnits ? "True" : "False";
        n.append_attribute("SameLine") = p->FormLayoutData.SameLine ? "True" : "False";
        n.append_attribute("Tab") = p->FormLayoutData.Tab.Text().toUtf8().constData();
    }
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
    return QString::fromStdString(out.str());
}

QString TqvPropertyList::GetInputPropertyNames(bool RequireMeetInputCondition)
{
    TqvSimplePropertyList l;
    GetInputProperties(&l, RequireMeetInputCondition);
    QString r;
    for (TqvObject* o : l.List())
        r += o->GetName() + QStringLiteral("\r\n");
    return r;
}

// ---- Inheritance ------------------------------------------------------------------------------

void TqvPropertyList::InheritFrom(TqvPropertyList* AProperties)
{
    TqvTreeObject* owner = Owner();
    TqvObject::BeginUpdate(owner);
    BeginUpdate();
    {
        TqvSimplePropertyList inherited(qvFormList() != nullptr);
        for (TqvObject* o : FList)
            if (static_cast<TqvProperty*>(o)->IsInherited())
                inherited.Add(o);
        for (qsizetype i = inherited.Count() - 1; i >= 0; --i) {
            TqvObject* o = i < inherited.Count() ? inherited.GetItem(int(i)) : nullptr;
            if (o && FList.contains(o))
                o->Delete();
        }
    }
    if (AProperties) {
        AProperties->Load();
        const bool isNew = owner && owner->IsNew();
        const bool underJob = owner && owner->IsUnderAJob();
        const QList<TqvObject*> source = AProperties->List();
        for (TqvObject* o : source) {
            auto* P = static_cast<TqvProperty*>(o);
            if (TqvProperty* q = ByName(P->GetName())) {
                if (isNew) {
                    q->SetIsInput(P->IsInput());
                    q->SetOrderIndex(P->GetOrderIndex());
                }
                continue;
            }
            const TInheritAction a = P->InheritAction();
            if (a == iaIgnore)
                continue;
            if (underJob && !isNew && (a == iaNormal || a == iaFlatten))
                continue;
            NewInherited(P);
        }
    }
    EndUpdate();
    TqvObject::EndUpdate(owner);
}

TqvProperty* TqvPropertyList::NewInherited(TqvProperty* AProperty)
{
    TqvProperty* p = TqvProperty::NewOf(AProperty->ClassType());
    if (!p)
        return nullptr;
    p->FOrderIndex = NOT_SET;
    TqvTreeObject* owner = Owner();
    const TInheritAction a = AProperty->InheritAction();
    if (a != iaInheritFormula && a != iaInheritResult && owner && owner->IsUnderAJob()) {
        Add(p);
    } else {
        if (owner)
            owner->LockChanged(true);
        Add(p);
        if (owner)
            owner->LockChanged(false);
    }
    p->SetInheritedFrom(AProperty);
    if (p->RememberValue() && !p->IsInherited())
        p->SetFormula(p->GetRememberValue());
    p->Invalidate(false);
    return p;
}

void TqvPropertyList::PullCopyProperties(TqvPropertyList* AProperties)
{
    TqvTreeObject* owner = Owner();
    TqvObject::BeginUpdate(owner);
    BeginUpdate();
    if (AProperties) {
        AProperties->Load();
        const QList<TqvObject*> source = AProperties->List();
        for (TqvObject* o : source) {
            auto* P = static_cast<TqvProperty*>(o);
            if (P->NameIs(QStringLiteral("GUID")) || ByName(P->GetName()))
                continue;
            if (P->InheritAction() == iaNormal) {
                NewInherited(P);
            } else if (P->InheritAction() == iaFlatten) {
                if (TqvProperty* q = NewInherited(P))
                    q->SetExpression(false);
            }
        }
    }
    EndUpdate();
    TqvObject::EndUpdate(owner);
}

// ---- Registry of property kinds ------------------------------------------------------------------

namespace {
struct TqvRegisteredPropertyClass
{
    QStringList Identifiers;
    TqvClass AClass;
    bool UserSelectable;
};
struct TRegistry
{
    QList<TqvRegisteredPropertyClass> List;
    bool Initialized = false;
};
TRegistry& propertyClassRegistry()
{
    static TRegistry r;
    if (!r.Initialized) {
        r.Initialized = true;
        RegisterStandardPropertyClasses();
    }
    return r;
}
}

void RegisterQvPropertyClass(TqvClass AClass, TqvGetIdentifiersProc AGetPropertyClassIdentifiers,
                             bool AUserSelectable)
{
    if (!AClass)
        return;
    QStringList ids;
    if (AGetPropertyClassIdentifiers)
        AGetPropertyClassIdentifiers(ids);
    propertyClassRegistry().List.append({ids, AClass, AUserSelectable});
}

TqvClass FindQvPropertyClass(const QString& AIdentifier)
{
    const auto& list = propertyClassRegistry().List;
    if (list.isEmpty())
        return nullptr;
    for (const auto& e : list)
        if (e.Identifiers.contains(AIdentifier, Qt::CaseInsensitive))
            return e.AClass;
    DialogService()->ShowMessage(QStringLiteral("Unregistered property class: ") + AIdentifier);
    return nullptr;
}

void GetQvPropertyClasses(QStringList& AStrings, bool OnlyUserSelectable)
{
    for (const auto& e : propertyClassRegistry().List)
        if (!OnlyUserSelectable || e.UserSelectable)
            AStrings.append(e.Identifiers.isEmpty() ? QString() : e.Identifiers.first());
}

namespace {
uint64_t gPropertyClassClears = 0;
}

void ClearRegisteredPropertyClasses()
{
    propertyClassRegistry().List.clear();
    ++gPropertyClassClears;
}

uint64_t PropertyClassRegistryClears() { return gPropertyClassClears; }

bool SplitAttributeLine(const QString& ALine, QString& AKey, QString& AValue)
{
    const qsizetype p = ALine.indexOf(QLatin1Char('='));
    if (p < 0)
        return false;
    AKey = ALine.left(p).trimmed();
    AValue = ALine.mid(p + 1);
    return true;
}
