#include "model/qvFormulaTags.h"

#include "model/StExpression/StExpr.h"
#include "base/qvActionLog.h"
#include "base/qvFetchAhead.h"
#include "base/qvNumberFormat.h"
#include "model/qvPropertyKinds.h"
#include "model/qvServices.h"
#include "base/qvStrings.h"
#include "model/qvTreeObjects.h"
#include "model/qvAlias.h"

#include <QHash>
#include <QSet>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <pthread.h>
#include <limits>
#include <memory>
#include <vector>

const QString cTagErrorInvalidItem = QStringLiteral("Error (invalid item)");
const QString cTagErrorFuncMissingParen = QStringLiteral("Error (func missing ')')");
const QString cTagErrorSumParameter = QStringLiteral("Error (sum function requires parameter)");
const QString cTagErrorGetResultParameter = QStringLiteral("Error (GetResult function requires parameter)");
const QString cTagErrorGetResultItem = QStringLiteral("Error (GetResult item not found)");
const QString cTagErrorInvalidFunction = QStringLiteral("Error (invalid function)");
const QString cTagErrorInFunction = QStringLiteral("Error in function");
const QString cTagErrorPropertyResult = QStringLiteral("Error in property result");
const QString cTagErrorTooDeep = QStringLiteral("Error (Too deep)");

namespace {
uint64_t gDepthGuardTrips = 0;
// Live TqvScriptHold objects.
int gScriptHolds = 0;
// The evaluator in use, read by every evaluation without a guard.
TStExpression* gExpression = nullptr;
// StExpression, inline once the evaluator exists.
inline TStExpression* Evaluator() { return gExpression ? gExpression : StExpression(); }
int gMaxFormulaDepth = cMaxFormulaDepth;

// Stack kept free below the deepest formula for its own evaluation (the
// evaluator, scripts, text handling).
constexpr uintptr_t cStackReserve = 512 * 1024;

// The lowest address of this thread's stack; 0 when it cannot be told.
[[gnu::noinline]] uintptr_t FindStackLowEnd()
{
    uintptr_t r = 0;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void* addr = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attr, &addr, &size) == 0)
            r = reinterpret_cast<uintptr_t>(addr);
        pthread_attr_destroy(&attr);
    }
    return r;
}

// Told once per thread; a constant first value needs no guard on each read.
constexpr uintptr_t cStackLowEndUnknown = ~uintptr_t(0);
thread_local uintptr_t tStackLowEnd = cStackLowEndUnknown;

uintptr_t StackLowEnd()
{
    if (tStackLowEnd == cStackLowEndUnknown) [[unlikely]]
        tStackLowEnd = FindStackLowEnd();
    return tStackLowEnd;
}

// The chain has reached the configured depth, or the stack is nearly used up
// (a thread with a small stack, or a build with large frames).
bool TooDeep(qsizetype ADepth)
{
    if (ADepth >= gMaxFormulaDepth)
        return true;
    const uintptr_t lowEnd = StackLowEnd();
    const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    return lowEnd && here < lowEnd + cStackReserve;
}
}

uint64_t FormulaDepthGuardTrips() { return gDepthGuardTrips; }
int MaxFormulaDepth() { return gMaxFormulaDepth; }

int SetMaxFormulaDepth(int ADepth)
{
    const int old = gMaxFormulaDepth;
    gMaxFormulaDepth = ADepth;
    return old;
}

// ---- Generic tag replacement ---------------------------------------------------------------

namespace {
// TagReplace with AReplacements replacements made already.
bool TagReplaceFrom(QString& AString, QChar ATagStart, QChar ATagEnd, const TTagReplaceMethod& AMethod,
                    int AReplacements)
{
    int replacements = AReplacements;
    qsizetype e = AString.indexOf(ATagEnd);
    while (e >= 0) {
        const qsizetype s = AString.lastIndexOf(ATagStart, e);
        if (s < 0)
            break;
        if (++replacements > cMaxTagReplacements) {
            // A replacement keeps reproducing a tag: stop as a loop.
            AString = cLoopbackError;
            return false;
        }
        QString tag = AString.mid(s + 1, e - s - 1);
        if (!AMethod(tag)) {
            AString = tag;
            return false;
        }
        AString.replace(s, e - s + 1, tag);
        e = AString.indexOf(ATagEnd);
    }
    return true;
}
}

bool TagReplace(QString& AString, QChar ATagStart, QChar ATagEnd, const TTagReplaceMethod& AMethod)
{
    return TagReplaceFrom(AString, ATagStart, ATagEnd, AMethod, 0);
}

QString MyTagReplace(const QString& ASource, QChar ATagStart, QChar ATagEnd, const TMyTagReplaceProc& AProc)
{
    QString r = ASource;
    qsizetype k = 0;
    while (k < r.size()) {
        if (r.at(k) == ATagEnd) {
            const qsizetype l = k > 0 ? r.lastIndexOf(ATagStart, k - 1) : -1;
            if (l >= 0) {
                const QString replacement = AProc(r.mid(l + 1, k - l - 1));
                r.replace(l, k - l + 1, replacement);
                k = l + replacement.size();
                continue;
            }
        }
        ++k;
    }
    return r;
}

QString FastTagReplace(const QString& ASource, const QString& ATagStart, const QString& ATagEnd,
                       const TFastTagReplaceProc& AProc, quintptr AUserData, quintptr AUserData2)
{
    if (ASource.isEmpty() || ATagStart.isEmpty() || ATagEnd.isEmpty())
        return ASource;
    const qsizetype len = ASource.size();
    // The last position where a whole tag (both delimiters) still fits.
    const qsizetype lastStart = len - ATagStart.size() - ATagEnd.size();
    QString out;
    out.reserve(len);
    qsizetype pos = 0;
    while (pos <= lastStart) {
        const qsizetype s = ASource.indexOf(ATagStart, pos);
        if (s < 0 || s > lastStart)
            break;
        const qsizetype e = ASource.indexOf(ATagEnd, s + ATagStart.size());
        if (e < 0 || e > len - ATagEnd.size())
            break;
        out += QStringView(ASource).mid(pos, s - pos);
        QString tag = ASource.mid(s + ATagStart.size(), e - s - ATagStart.size());
        AProc(tag, AUserData, AUserData2);
        out += tag;
        pos = e + ATagEnd.size();
    }
    out += QStringView(ASource).mid(pos);
    return out;
}

// ---- Helpers of formula tags ------------------------------------------------------------------

namespace {

bool IsNumberKind(const TqvProperty* AProperty)
{
    return AProperty->InheritsFrom(TqvNumberProperty::StaticClass());
}

bool IsTextKind(const TqvProperty* AProperty)
{
    return AProperty->InheritsFrom(TqvTextProperty::StaticClass());
}

// A number as the evaluator reads it back whatever the user's format: "." as
// decimal separator. Other values are left as they are.
Value NumberWithDot(const Value& AValue)
{
    const uint16_t t = AValue.VType();
    if (t == varDouble || t == varSingle)
        return Value(FloatToStrDot(AValue.AsRawFloat()));
    return AValue;
}

// Step 8 of a property or function tag: the value V becomes the tag text.
bool ValueToTag(TqvProperty* P, const Value& V, QString& ATag, const QString& ANullError)
{
    if (VarIsGraphic(V) || VarIsStream(V))
        return P->HandleValueToCalculate(V, ATag);
    if (V.IsNull()) {
        ATag = ANullError;
        return false;
    }
    ATag = VarToStringDef(V, QString());
    return true;
}

// Surrounding single quotes removed, doubled quotes inside halved; a text
// that does not start with a quote is taken unchanged.
QString Dequote(const QString& AText)
{
    if (!AText.startsWith(QLatin1Char('\'')))
        return AText;
    QString r;
    for (qsizetype i = 1; i < AText.size(); ++i) {
        const QChar c = AText.at(i);
        if (c == QLatin1Char('\'')) {
            if (i + 1 < AText.size() && AText.at(i + 1) == QLatin1Char('\'')) {
                r += c;
                ++i;
                continue;
            }
            break;
        }
        r += c;
    }
    return r;
}

// A referenced property is brought up to date within the current chain:
// recalculated, or during a passive validation of P validated passively.
// False when a passive validation failed, or when the depth guard tripped
// below (ATag then holds "Error (Too deep)").
bool RefreshReferenced(TqvProperty* P, TqvProperty* A, TqvSimplePropertyList* AList, QString& ATag)
{
    if (A->Valid())
        return true;
    const uint64_t trips = gDepthGuardTrips;
    bool ok = true;
    if (P->PassiveValidating())
        ok = A->PassiveValidate(AList);
    else
        A->RecalculateResult(AList);
    if (gDepthGuardTrips != trips) {
        ATag = cTagErrorTooDeep;
        return false;
    }
    return ok;
}

// Running sum of "!sum": integers while every term is one, else doubles.
struct TSum
{
    bool IsFloat = false;
    bool IsNull = false;
    int64_t I = 0;
    double F = 0;
    void Add(const Value& V)
    {
        const uint16_t t = V.VType();
        if (t == varNull) {
            IsNull = true;
        } else if (t == varDouble || t == varSingle) {
            if (!IsFloat) {
                IsFloat = true;
                F = double(I);
            }
            F += V.AsRawFloat();
        } else {
            int32_t i = 0;
            if (t == varBoolean)
                i = V.AsRawBool() ? -1 : 0;
            else if (!V.IsEmpty())
                TryVarAsInteger(V, i);
            if (IsFloat)
                F += i;
            else
                I += i;
        }
    }
    QString Text() const
    {
        if (IsNull)
            return QString();
        if (IsFloat)
            return VarToStringDef(Value(F), QString());
        if (I >= std::numeric_limits<int32_t>::min() && I <= std::numeric_limits<int32_t>::max())
            return QString::number(I);
        return VarToStringDef(Value(double(I)), QString());
    }
};

// "!sum(Name)": the property Name of each direct child of O.
bool SumFunction(TqvProperty* P, TqvTreeObject* O, const QString& AName, QString& ATag,
                 TqvSimplePropertyList* AList)
{
    if (!O->GetChildListLoaded())
        O->LoadChildrenList();
    QList<TqvProperty*> terms;
    if (TqvTreeObjectList* items = O->Items())
        for (TqvObject* c : items->List())
            if (TqvProperty* a = TqvPropertyList::ByName(static_cast<TqvTreeObject*>(c)->Properties(), AName))
                terms.append(a);
    if (terms.isEmpty()) {
        ATag = QStringLiteral("0");
        return true;
    }
    TSum sum;
    for (TqvProperty* A : terms) {
        P->DependsOn(A);
        if (AList && AList->Contains(A)) {
            ATag = cLoopbackError;
            return false;
        }
        if (!RefreshReferenced(P, A, AList, ATag))
            return false;
        P->DependsOn(A);
        const Value& v = A->CachedResult();
        if (v.IsString()) {
            ATag = v.AsRawString();
            return false;
        }
        sum.Add(v);
    }
    ATag = sum.Text();
    return true;
}

// "!GetResult('path\Name'[,'default'])": no dependency, no loop-back check.
bool GetResultFunction(TqvTreeObject* O, const QString& AParams, QString& ATag)
{
    if (AParams.isEmpty()) {
        ATag = cTagErrorGetResultParameter;
        return false;
    }
    const QStringList params = AParams.split(QLatin1Char(','));
    const QString path = Dequote(params.at(0));
    const QString objectPart = ExtractPath(path);
    TqvTreeObject* target = objectPart.isEmpty() ? nullptr : O->FindObject(objectPart);
    if (!target) {
        ATag = cTagErrorGetResultItem;
        return false;
    }
    TqvPropertyList* props = target->Properties();
    const QString name = ExtractName(path);
    const Value v = params.size() > 1 ? props->GetValueDef(name, Value(Dequote(params.at(1))))
                                      : props->GetValue(name);
    ATag = VarToStringDef(v, QString());
    return true;
}

std::function<int32_t()>& randomColorSource()
{
    static std::function<int32_t()> source;
    return source;
}

bool FunctionTag(TqvProperty* P, TqvTreeObject* O, const QString& N, QString& ATag, TqvSimplePropertyList* AList)
{
    const qsizetype op = N.indexOf(QLatin1Char('('));
    const qsizetype cp = N.indexOf(QLatin1Char(')'));
    if (op >= 0 && cp < 0) {
        ATag = cTagErrorFuncMissingParen;
        return false;
    }
    const QString name = op >= 0 ? N.mid(1, op - 1) : N.mid(1);
    const QString params = op >= 0 && cp > op ? N.mid(op + 1, cp - op - 1) : QString();
    if (name.compare(QLatin1String("sum"), Qt::CaseInsensitive) == 0) {
        if (op < 0 || cp < 0) {
            ATag = cTagErrorSumParameter;
            return false;
        }
        return SumFunction(P, O, params, ATag, AList);
    }
    if (name.compare(QLatin1String("RandomColor"), Qt::CaseInsensitive) == 0) {
        const auto& source = randomColorSource();
        ATag = QString::number(source ? source() : 0);
        return true;
    }
    if (name.compare(QLatin1String("GetResult"), Qt::CaseInsensitive) == 0)
        return GetResultFunction(O, params, ATag);
    Value v;
    bool error = false;
    if (!O->CalculateFormulaFunction(name, params, P->PassiveValidating(), v, error)) {
        ATag = cTagErrorInvalidFunction;
        return false;
    }
    const bool ok = ValueToTag(P, v, ATag, cTagErrorInFunction);
    return ok && !error;
}

// Properties whose formula tags are being replaced, in any chain. A property
// met again here was re-entered through a path that starts a new chain
// (GetResult, object functions, units texts): a loop the loop-back list
// cannot see.
// Entries come and go by scope (last in, first out) and one property is in
// at most once. A short chain is searched directly; the part beyond it is
// also hashed, so a deep chain costs no more per level.
class TqvActiveFormulas
{
public:
    bool contains(TqvProperty* P) const
    {
        const size_t n = std::min(FItems.size(), cDirect);
        for (size_t i = 0; i < n; ++i)
            if (FItems[i] == P)
                return true;
        return FItems.size() > cDirect && FDeep.contains(P);
    }
    qsizetype size() const { return qsizetype(FItems.size()); }
    void insert(TqvProperty* P)
    {
        if (FItems.size() >= cDirect)
            FDeep.insert(P);
        FItems.push_back(P);
    }
    void remove(TqvProperty* P)
    {
        // The usual way out: the last entry leaves.
        if (!FItems.empty() && FItems.back() == P) {
            if (FItems.size() > cDirect)
                FDeep.remove(P);
            FItems.pop_back();
            return;
        }
        for (size_t i = FItems.size(); i-- > 0;)
            if (FItems[i] == P) {
                const bool last = i + 1 == FItems.size();
                FItems.erase(FItems.begin() + qsizetype(i));
                if (last) {
                    if (i >= cDirect)
                        FDeep.remove(P);
                } else { // out of order: the hashed part is rebuilt
                    FDeep.clear();
                    for (size_t k = cDirect; k < FItems.size(); ++k)
                        FDeep.insert(FItems[k]);
                }
                return;
            }
    }

private:
    static constexpr size_t cDirect = 16;
    std::vector<TqvProperty*> FItems;
    QSet<TqvProperty*> FDeep;
};

TqvActiveFormulas& activeFormulas()
{
    static auto* s = new TqvActiveFormulas();
    return *s;
}

// Units texts being resolved, per property and mode.
QSet<QPair<TqvProperty*, bool>>& activeUnits()
{
    static QSet<QPair<TqvProperty*, bool>> s;
    return s;
}

QSet<TqvProperty*>& activeScripts()
{
    static QSet<TqvProperty*> s;
    return s;
}

// Removes the entry on every way out, exceptions included.
template <class TSet, class TKey>
class TActiveEntry
{
public:
    TActiveEntry(TSet& ASet, const TKey& AKey) : FSet(ASet), FKey(AKey) { FSet.insert(FKey); }
    ~TActiveEntry() { FSet.remove(FKey); }
    TActiveEntry(const TActiveEntry&) = delete;
    TActiveEntry& operator=(const TActiveEntry&) = delete;

private:
    TSet& FSet;
    TKey FKey;
};

} // namespace

void SetRandomColorSource(std::function<int32_t()> ASource) { randomColorSource() = std::move(ASource); }

// ---- Formula tags ------------------------------------------------------------------------

bool ParseFormulaReplaceTag(TqvProperty* P, QString& ATag, TqvSimplePropertyList* AList)
{
    TqvTreeObject* owner = P->Owner();
    if (!owner)
        return false;
    if (ATag.endsWith(QLatin1String("..")))
        ATag += QLatin1Char('\\') + P->GetName();
    // The name part follows the last "\" outside single quotes. A property
    // tag's object is the text before its last "\"; a function tag's ends at
    // that unquoted "\", so that quoted paths among its parameters do not name
    // the tag's object.
    const int nameStart = LastDelimiterQuoted(QStringLiteral("\\"), ATag); // 1-based, 0 when none
    const QString N = ATag.mid(nameStart);
    const bool isFunction = N.startsWith(QLatin1Char('!'));
    const QString objectPart = isFunction ? (nameStart > 1 ? ATag.left(nameStart - 1) : QString()) : ExtractPath(ATag);
    TqvTreeObject* O = objectPart.isEmpty() ? owner : owner->FindObject(objectPart);
    if (!O) {
        const bool ok = P->CalculateOnInvalid(ATag);
        if (!ok)
            ATag = cTagErrorInvalidItem;
        return ok;
    }
    if (isFunction)
        return FunctionTag(P, O, N, ATag, AList);

    const QString name = ExtractName(ATag);
    TqvProperty* A = nullptr;
    Value V;
    const bool inherited = name.compare(QLatin1String("Inherited"), Qt::CaseInsensitive) == 0;
    const bool inheritedFormula = name.compare(QLatin1String("InheritedFormula"), Qt::CaseInsensitive) == 0;
    const bool inheritedResult = name.compare(QLatin1String("InheritedResult"), Qt::CaseInsensitive) == 0;
    if (inherited || inheritedFormula || inheritedResult) {
        TqvTreeObject* T = owner->InheritsFromObject();
        A = T ? TqvPropertyList::ByName(T->Properties(), P->GetName()) : nullptr;
        if (A) {
            P->DependsOn(A);
            if (AList && AList->Contains(A)) {
                ATag = cLoopbackError;
                return false;
            }
            if (!A->Valid()) {
                const uint64_t trips = gDepthGuardTrips;
                A->RecalculateResult(AList);
                if (gDepthGuardTrips != trips) {
                    ATag = cTagErrorTooDeep;
                    return false;
                }
            }
            if (inheritedResult || (inherited && A->InheritAction() == iaInheritResult))
                V = A->CachedResult();
            else
                V = Value(A->GetFormula());
        }
    } else {
        A = TqvPropertyList::ByName(O->Properties(), name);
        if (A) {
            P->DependsOn(A);
            if (AList && AList->Contains(A)) {
                ATag = cLoopbackError;
                return false;
            }
            if (!RefreshReferenced(P, A, AList, ATag))
                return false;
            const Value& r = A->CachedResult();
            if (IsTextKind(P) && IsNumberKind(A) && !r.IsNull() && !VarIsGraphic(r))
                V = Value(A->GetResultText());
            else if (IsNumberKind(P) && IsNumberKind(A))
                V = NumberWithDot(r);
            else
                V = r;
            P->DependsOn(A);
        }
    }
    if (!A)
        return P->CalculateOnInvalid(ATag);
    return ValueToTag(P, V, ATag, cTagErrorPropertyResult);
}


// ---- Analysed formulas ---------------------------------------------------------------------

namespace {
bool IsInheritedName(const QString& AName)
{
    return AName.compare(QLatin1String("Inherited"), Qt::CaseInsensitive) == 0 ||
           AName.compare(QLatin1String("InheritedFormula"), Qt::CaseInsensitive) == 0 ||
           AName.compare(QLatin1String("InheritedResult"), Qt::CaseInsensitive) == 0;
}

// A character next to a value in a number template that ends a number token
// whatever it is and cannot join it.
bool SeparatesNumber(QChar C)
{
    switch (C.unicode()) {
    case u'+': case u'-': case u'*': case u'/': case u'^': case u'(': case u')': case u' ': case u'\t':
        return true;
    default:
        return false;
    }
}

static_assert(std::numeric_limits<long double>::digits == 64, "slots are kept in their 10 bytes");
}

// The parts of a plan, named outside the file's anonymous namespace as the
// plan's own type is.
namespace FormulaPlans {
// What every evaluation reads of a tag, in 32 bytes: the tags of a usual
// formula share one cache line, next to the plan's own line.
struct TPlanTagState
{
    // The last resolution, valid while the plan's epoch and owner stand.
    TqvProperty* Property = nullptr;
    // The last double value read and its slot (text, plainness).
    uint64_t LastBits = 0;
    // The slot's long double, in the 10 bytes that hold its value.
    unsigned char LastSlot[10] = {};
    // Property is of the number kind (a kind change makes another property).
    bool PropertyIsNumber = false;
    bool HasLast = false;
    bool LastPlain = false;
    bool LastHasText = false;

    long double Slot() const
    {
        long double r = 0;
        std::memcpy(&r, LastSlot, sizeof LastSlot);
        return r;
    }
    void SetSlot(long double AValue) { std::memcpy(LastSlot, &AValue, sizeof LastSlot); }
};
static_assert(sizeof(TPlanTagState) == 32);

// The texts of a tag as the formula names it.
struct TPlanTag
{
    QString Full;       // the tag text as resolved ("..": the property's name appended)
    QString ObjectPart; // the text before its last "\"
    QString Name;       // the property name after it
    int UpLevels = -1;  // the object part is this many ".." (0: none); -1 any other path
};

// A formula text analysed into its literal pieces and tags, shared by every
// property holding the same text (and, where a tag ends in "..", the same
// name): a job's formulas are mostly a handful of texts, so each is
// analysed once. Freed with its last user.
struct TFormulaShape
{
    QString Formula;
    QString Key;          // its key in the table of shapes
    QString PropertyName; // names completed tags ending in ".."
    TStCompiledExpression Template; // the compiled number template
    int Users = 0;
    uint16_t TagCount = 0;
    bool Usable = false;
    bool NamesSelf = false; // a tag ends in "..": depends on the property's name
    bool NumberShape = false;
    bool TemplateFailed = false;
    bool FootOrInchMarks = false; // the text outside the tags holds ' or "
    std::vector<TPlanTag> Tags;
    QStringList Literals; // one more than Tags
    std::vector<qsizetype> TagEnds; // position of each tag's "]" in Formula
    // The number template: Formula with slot marks in place of tags.
    QString TemplateText;
};
} // namespace FormulaPlans
using FormulaPlans::TFormulaShape;
using FormulaPlans::TPlanTag;
using FormulaPlans::TPlanTagState;

// A property's own side of its analysed formula: the properties its tags
// resolved to and their last values. The fields read by every evaluation
// fill the first cache line (the plan is aligned to one), the states of up
// to two tags the second.
struct alignas(64) TqvFormulaPlan
{
    TFormulaShape* Shape = nullptr;
    // The structure epoch and owner under which the tags' kept properties
    // were resolved: a tag's property holds while both stand.
    uint64_t Epoch = 0;
    TqvTreeObject* Owner = nullptr;
    uint16_t TagCount = 0;
    bool OfNumberClass = false; // its property is of a number kind
    // The states of a plan of more tags.
    std::unique_ptr<TPlanTagState[]> MoreStates;
    // The last value text of each tag, kept only while a value cannot go as
    // a slot (made on the first such value).
    std::unique_ptr<QString[]> LastTexts;
    static constexpr int cInlineStates = 2;
    alignas(64) TPlanTagState InlineStates[cInlineStates];

    TPlanTagState* States() { return TagCount <= cInlineStates ? InlineStates : MoreStates.get(); }
    const TPlanTagState* States() const { return TagCount <= cInlineStates ? InlineStates : MoreStates.get(); }
    QString& LastText(qsizetype AIndex)
    {
        if (!LastTexts)
            LastTexts = std::make_unique<QString[]>(TagCount);
        return LastTexts[AIndex];
    }
    // Drops the kept properties unless the epoch and owner still stand.
    // AOwner is the owner at AOwnerEpoch: when the structure changed since,
    // nothing is kept until the owner is asked again.
    void KeepResolutionsFor(uint64_t AEpoch, TqvTreeObject* AOwner, uint64_t AOwnerEpoch)
    {
        if (Epoch == AEpoch && Owner == AOwner && Owner)
            return;
        TPlanTagState* states = States();
        for (int i = 0; i < TagCount; ++i)
            states[i].Property = nullptr;
        Epoch = AEpoch;
        Owner = AEpoch == AOwnerEpoch ? AOwner : nullptr;
    }

    static void* operator new(size_t ASize);
    static void operator delete(void* ABlock);
};
static_assert(sizeof(TqvFormulaPlan) == 128);

namespace {
// The shapes in use by their key: the formula text, followed by the property
// name when the text may hold a tag ending in "..". Left to the end of the
// process, as properties may outlive any static object.
QHash<QString, TFormulaShape*>& FormulaShapes()
{
    static auto* shapes = new QHash<QString, TFormulaShape*>();
    return *shapes;
}

void ReleaseShape(TFormulaShape* AShape)
{
    if (!AShape || --AShape->Users > 0)
        return;
    FormulaShapes().remove(AShape->Key);
    delete AShape;
}

#if !defined(__SANITIZE_ADDRESS__)
// Plans come from blocks of many, as a job makes one per formula property
// and a general aligned allocation costs more than the plan's own work. A
// freed plan's memory is kept for the next.
struct TPlanPool
{
    static constexpr size_t cPlansPerBlock = 512;
    void* Free = nullptr; // the first free plan, holding the next
    std::vector<void*> Blocks;
};
TPlanPool& PlanPool()
{
    static auto* pool = new TPlanPool();
    return *pool;
}
#endif
}

void* TqvFormulaPlan::operator new(size_t ASize)
{
    static_assert(alignof(TqvFormulaPlan) == 64);
    Q_ASSERT(ASize == sizeof(TqvFormulaPlan));
#if defined(__SANITIZE_ADDRESS__)
    // Each plan on its own, so that the sanitizer sees a use after its end.
    return ::operator new(ASize, std::align_val_t(alignof(TqvFormulaPlan)));
#else
    TPlanPool& pool = PlanPool();
    if (!pool.Free) {
        auto* block = static_cast<char*>(
            ::operator new(ASize * TPlanPool::cPlansPerBlock, std::align_val_t(alignof(TqvFormulaPlan))));
        pool.Blocks.push_back(block);
        for (size_t i = TPlanPool::cPlansPerBlock; i-- > 0;) {
            void* p = block + i * ASize;
            *static_cast<void**>(p) = pool.Free;
            pool.Free = p;
        }
    }
    void* r = pool.Free;
    pool.Free = *static_cast<void**>(r);
    return r;
#endif
}

void TqvFormulaPlan::operator delete(void* ABlock)
{
    if (!ABlock)
        return;
#if defined(__SANITIZE_ADDRESS__)
    ::operator delete(ABlock, std::align_val_t(alignof(TqvFormulaPlan)));
#else
    TPlanPool& pool = PlanPool();
    *static_cast<void**>(ABlock) = pool.Free;
    pool.Free = ABlock;
#endif
}

int FormulaShapesInUse() { return int(FormulaShapes().size()); }

void FreeFormulaPlan(TqvFormulaPlan* APlan)
{
    if (!APlan)
        return;
    ReleaseShape(APlan->Shape);
    delete APlan;
}

namespace {
// Analyses AFormula as TagReplace would walk it, provided that no value
// holds a bracket: the first "]" closes the tag opened by the last "["
// before it. A tag whose opening "[" lies before an earlier tag's end would
// hold that tag's value: such formulas stay textual, as do function and
// inheritance tags.
std::unique_ptr<TFormulaShape> BuildShape(const QString& AFormula, const QString& APropertyName)
{
    auto plan = std::make_unique<TFormulaShape>();
    plan->Formula = AFormula;
    plan->PropertyName = APropertyName;
    qsizetype c = 0;
    for (;;) {
        const qsizetype e = AFormula.indexOf(QLatin1Char(']'), c);
        const qsizetype s = e < 0 ? -1 : AFormula.lastIndexOf(QLatin1Char('['), e);
        if (s < 0) {
            plan->Literals.append(AFormula.mid(c));
            break;
        }
        if (s < c || int(plan->Tags.size()) >= cStMaxSlots)
            return plan;
        TPlanTag t;
        t.Full = AFormula.mid(s + 1, e - s - 1);
        if (t.Full.contains(QLatin1Char('!')))
            return plan;
        if (t.Full.endsWith(QLatin1String(".."))) {
            t.Full += QLatin1Char('\\') + APropertyName;
            plan->NamesSelf = true;
        }
        t.ObjectPart = ExtractPath(t.Full);
        t.Name = ExtractName(t.Full);
        if (IsInheritedName(t.Name))
            return plan;
        if (t.ObjectPart.isEmpty()) {
            t.UpLevels = 0;
        } else {
            const QStringList segments = t.ObjectPart.split(QLatin1Char('\\'));
            bool up = true;
            for (const QString& seg : segments)
                up = up && seg == QLatin1String("..");
            t.UpLevels = up ? int(segments.size()) : -1;
        }
        plan->Literals.append(AFormula.mid(c, s - c));
        plan->Tags.push_back(std::move(t));
        plan->TagEnds.push_back(e);
        c = e + 1;
    }
    plan->Usable = !plan->Tags.empty();
    plan->TagCount = uint16_t(plan->Tags.size());
    // A number template: every value stands alone as a number token, the text
    // cannot read as one number as a whole, and it defines nothing.
    bool op = false;
    bool shape = plan->Usable;
    for (const QString& l : plan->Literals) {
        for (QChar ch : l) {
            if (ch == QLatin1Char('=') || (ch.unicode() >= cStSlotMarker && ch.unicode() < cStSlotMarker + cStMaxSlots))
                shape = false;
            if (ch == QLatin1Char('*') || ch == QLatin1Char('/') || ch == QLatin1Char('^') || ch == QLatin1Char('(') ||
                ch == QLatin1Char(')'))
                op = true;
        }
    }
    const qsizetype n = qsizetype(plan->Tags.size());
    for (qsizetype i = 0; i < n && shape; ++i) {
        const QString& before = plan->Literals.at(i);
        const QString& after = plan->Literals.at(i + 1);
        const bool beforeOk = before.isEmpty() ? i == 0 : SeparatesNumber(before.back());
        const bool afterOk = after.isEmpty() ? i == n - 1 : SeparatesNumber(after.front());
        shape = beforeOk && afterOk;
    }
    plan->NumberShape = shape && op;
    if (plan->NumberShape) {
        for (qsizetype i = 0; i < n; ++i)
            plan->TemplateText += plan->Literals.at(i) + QChar(char16_t(cStSlotMarker + i));
        plan->TemplateText += plan->Literals.back();
        plan->FootOrInchMarks =
            plan->TemplateText.contains(QLatin1Char('\'')) || plan->TemplateText.contains(QLatin1Char('"'));
    }
    return plan;
}

// The shape of AFormula for a property named APropertyName, analysed when no
// property holds it yet.
TFormulaShape* AcquireShape(const QString& AFormula, const QString& APropertyName)
{
    // Only a tag ending in ".." reads the property's name.
    const bool byName = AFormula.contains(QLatin1String("..]"));
    QString key = AFormula;
    if (byName)
        key += QChar(u'\0') + APropertyName;
    auto& shapes = FormulaShapes();
    TFormulaShape*& slot = shapes[key];
    if (!slot) {
        slot = BuildShape(AFormula, APropertyName).release();
        slot->Key = key;
    }
    ++slot->Users;
    return slot;
}

// A new plan of P's formula AFormula.
TqvFormulaPlan* NewPlan(const TqvProperty* P, const QString& AFormula)
{
    auto* plan = new TqvFormulaPlan();
    plan->Shape = AcquireShape(AFormula, P->GetName());
    plan->TagCount = plan->Shape->TagCount;
    if (plan->TagCount > TqvFormulaPlan::cInlineStates)
        plan->MoreStates = std::make_unique<TPlanTagState[]>(plan->TagCount);
    // A property keeps its class: another kind is another property. The
    // kinds that only enter or show numbers differently compute as the
    // number kind does; whether a kind's own settings let it take the
    // template is asked at each evaluation, as they may change.
    plan->OfNumberClass = IsNumberKind(P);
    return plan;
}

// The object of a tag: looked up as ParseFormulaReplaceTag does, and for a
// path of ".." only, kept with its property while the structure stands.
// Paths through aliases (whose items and properties follow their link) are
// looked up each time.
void ResolvePlannedTag(TqvFormulaPlan& APlan, qsizetype AIndex, TPlanTagState& S, TqvTreeObject* AOwner,
                       uint64_t AOwnerEpoch, TqvTreeObject*& O, TqvProperty*& A)
{
    const uint64_t epoch = ObjectStructureEpoch();
    APlan.KeepResolutionsFor(epoch, AOwner, AOwnerEpoch);
    if (S.Property) {
        O = nullptr; // not needed once the property is known
        A = S.Property;
        return;
    }
    const TPlanTag& T = APlan.Shape->Tags[size_t(AIndex)];
    O = T.ObjectPart.isEmpty() ? AOwner : AOwner->FindObject(T.ObjectPart);
    A = O ? TqvPropertyList::ByName(O->Properties(), T.Name) : nullptr;
    if (!A || !APlan.Owner || T.UpLevels < 0 || ObjectStructureEpoch() != epoch)
        return;
    TqvTreeObject* c = AOwner;
    for (int i = 0; i <= T.UpLevels && c; ++i) {
        if (c->InheritsFrom(TqvAlias::StaticClass()))
            return;
        if (i < T.UpLevels)
            c = c->Parent();
    }
    if (c != O)
        return;
    S.Property = A;
    S.PropertyIsNumber = IsNumberKind(A);
}

// Plain number texts of recent non-integral doubles, as the evaluator reads
// them: formatting and reading back once per value, not per tag.
struct TNumberMemo
{
    uint64_t Bits = 0;
    bool Used = false;
    bool Plain = false;
    bool Whole = false; // a whole number: no text kept
    long double Slot = 0;
    QString Text;
};

// AText: the memo's text (good until the next call), nil for a whole number.
bool DoubleAsSlot(double D, long double& ASlot, const QString*& AText)
{
    // A value met lately is answered as it was then.
    static TNumberMemo memo[256];
    uint64_t bits;
    std::memcpy(&bits, &D, sizeof bits);
    TNumberMemo& m = memo[(bits ^ (bits >> 29) ^ (bits >> 43)) & 255];
    if (!m.Used || m.Bits != bits) {
        m.Used = true;
        m.Bits = bits;
        // A whole number below 1E15 is written as its digits alone.
        m.Whole = !std::signbit(D) && D < 1e15 && D == std::trunc(D);
        if (m.Whole) {
            m.Text.clear();
            m.Slot = static_cast<long double>(D);
            m.Plain = true;
        } else {
            m.Text = FloatToStrDot(D);
            m.Plain = StExpression()->PlainNumberValue(m.Text, m.Slot);
        }
    }
    AText = m.Whole ? nullptr : &m.Text;
    ASlot = m.Slot;
    return m.Plain;
}

// The last value noted that goes as a slot, which the tags of many formulas
// reading one changed property meet in turn.
struct TLastSlotNumber
{
    uint64_t Bits = 0;
    long double Slot = 0;
    bool Used = false;
};
TLastSlotNumber gLastSlotNumber;

// A tag's state takes the double D read from its number property: the slot it
// goes as and whether it goes as one, the text kept when it cannot.
[[gnu::noinline]] void NoteNewTagNumber(TqvFormulaPlan& APlan, qsizetype AIndex, TPlanTagState& S, double D,
                                        uint64_t ABits)
{
    // The text is kept only when the value cannot go as a slot; it is written
    // again from the value when the formula goes as text.
    const QString* text = nullptr;
    long double slot = 0;
    const bool hadText = S.LastHasText;
    S.LastPlain = DoubleAsSlot(D, slot, text);
    S.SetSlot(slot);
    S.LastHasText = text && !S.LastPlain;
    if (S.LastHasText)
        APlan.LastText(AIndex) = *text;
    else if (hadText)
        APlan.LastText(AIndex).clear();
    S.LastBits = ABits;
    S.HasLast = true;
    if (S.LastPlain)
        gLastSlotNumber = {ABits, slot, true};
}

inline void NoteTagNumber(TqvFormulaPlan& APlan, qsizetype AIndex, TPlanTagState& S, double D)
{
    uint64_t bits;
    std::memcpy(&bits, &D, sizeof bits);
    if (S.HasLast && S.LastBits == bits)
        return;
    // A state keeping no text takes the last slot value as it is.
    if (gLastSlotNumber.Used && gLastSlotNumber.Bits == bits && !S.LastHasText) {
        S.LastPlain = true;
        S.SetSlot(gLastSlotNumber.Slot);
        S.LastBits = bits;
        S.HasLast = true;
        return;
    }
    NoteNewTagNumber(APlan, AIndex, S, D, bits);
}

// How the value of a planned tag is held.
enum TPlanValue : uint8_t {
    pvText,   // ATag holds the value text
    pvNumber, // a number of a number property: its text is the tag's LastText
              // (written out on demand when empty) and holds no bracket
};

// One tag of a planned formula, as ParseFormulaReplaceTag resolves a property
// tag. On success the value is a slot number (ASlotValid) when the number
// template wants one and the value text is a plain number; AKind tells where
// its text is.
bool PlannedTag(TqvProperty* P, TqvTreeObject* AOwner, uint64_t AOwnerEpoch, TqvFormulaPlan& APlan, qsizetype AIndex,
                TqvSimplePropertyList* AList, bool AWantSlot, QString& ATag, long double& ASlot, bool& ASlotValid,
                TPlanValue& AKind)
{
    ASlotValid = false;
    AKind = pvText;
    TqvTreeObject* O = nullptr;
    TqvProperty* A = nullptr;
    // The tag's texts lie apart from its state: read only off the usual way.
    const auto texts = [&]() -> const TPlanTag& { return APlan.Shape->Tags[size_t(AIndex)]; };
    TPlanTagState& S = APlan.States()[AIndex];
    ResolvePlannedTag(APlan, AIndex, S, AOwner, AOwnerEpoch, O, A);
    // The kind of a kept resolution is known without reading the property's
    // class.
    const bool kept = A && S.Property == A;
    if (!A) {
        ATag = texts().Full;
        if (!O && !texts().ObjectPart.isEmpty()) {
            const bool ok = P->CalculateOnInvalid(ATag);
            if (!ok)
                ATag = cTagErrorInvalidItem;
            return ok;
        }
        return P->CalculateOnInvalid(ATag);
    }
    P->DependsOn(A);
    if (AList && AList->Contains(A)) {
        ATag = cLoopbackError;
        return false;
    }
    const bool refreshed = !A->Valid();
    if (refreshed) {
        ATag = texts().Full;
        if (!RefreshReferenced(P, A, AList, ATag))
            return false;
    }
    const Value& r = A->CachedResult();
    const bool numberA = kept ? S.PropertyIsNumber : IsNumberKind(A);
    if (AWantSlot && numberA && r.VType() == varDouble) {
        // The number-to-number case: the value written with a point. The
        // link made above stands unless the refresh ran other code.
        if (refreshed)
            P->DependsOn(A);
        NoteTagNumber(APlan, AIndex, S, r.AsRawFloat());
        ASlot = S.Slot();
        ASlotValid = S.LastPlain;
        AKind = pvNumber;
        return true;
    }
    Value V;
    if (IsTextKind(P) && numberA && !r.IsNull() && !VarIsGraphic(r))
        V = Value(A->GetResultText());
    else if (IsNumberKind(P) && numberA)
        V = NumberWithDot(r);
    else
        V = r;
    P->DependsOn(A);
    if (!ValueToTag(P, V, ATag, cTagErrorPropertyResult))
        return false;
    if (AWantSlot)
        ASlotValid = StExpression()->PlainNumberValue(ATag, ASlot);
    return true;
}

} // namespace

namespace {
// Compiled number templates by their text, shared by every plan of the same
// formula: one program for thousands of items keeps it in the cache. A
// program no longer current is compiled again; the table starts afresh when
// it grows large.
TStCompiledExpression SharedTemplate(TStExpression* AEvaluator, const QString& AText)
{
    static auto* templates = new QHash<QString, TStCompiledExpression>();
    auto it = templates->find(AText);
    if (it != templates->end() && AEvaluator->IsCurrent(*it))
        return *it;
    TStCompiledExpression compiled = AEvaluator->CompileTemplate(AText);
    if (it != templates->end()) {
        *it = compiled;
    } else {
        if (templates->size() >= 4096)
            templates->clear();
        templates->insert(AText, compiled);
    }
    return compiled;
}

// Whether a value text holds a tag delimiter (one scan for both).
bool HoldsBracket(const QString& AText)
{
    for (const QChar c : AText)
        if (c == QLatin1Char('[') || c == QLatin1Char(']'))
            return true;
    return false;
}

// Texts sharing their characters (the usual case: the formula the plan was
// made from) are equal without a compare.
bool SameFormulaText(const QString& A, const QString& B)
{
    return A.size() == B.size() && (A.constData() == B.constData() || A == B);
}
}

namespace {
// The most tags the usual evaluation takes without the general loop.
constexpr int cFastTags = 8;

// What an evaluation reads once the plan's lines are in: the results of the
// properties the tags kept, and what the result's event reads of the owner,
// wanted once the template has run. For the present structure epoch only.
void FetchPlanReads(TqvFormulaPlan* APlan)
{
    const TPlanTagState* states = APlan->States();
    for (int i = 0; i < APlan->TagCount; ++i)
        if (const TqvProperty* a = states[i].Property)
            FetchLineAhead(&a->CachedResult());
    if (const TqvTreeObject* owner = APlan->Owner)
        owner->FetchForPropertyEvent();
}

// The end of the property's links, where its links are looked for.
void FetchLinksEnd(const TqvProperty* P)
{
    if (const void* last = P->DependsOnList()->Last())
        FetchLineAhead(last);
}
}

void FetchFormulaPlan(const TqvProperty* P)
{
    // What an evaluation reads lies apart in memory: the owner's list, the
    // plan and the property's links are asked for together, not one after
    // another.
    FetchLineAhead(P->ParentList());
    // A first evaluation has no plan yet, and no line past it to ask for.
    if (const TqvFormulaPlan* plan = P->FormulaPlan()) {
        FetchLineAhead(plan);
        // The plan's second line: the states of its first tags.
        FetchLineAhead(plan->InlineStates);
    }
    FetchLineAhead(P->DependsOnList()->Block());
}

void FetchFormulaPlanReads(const TqvProperty* P)
{
    TqvFormulaPlan* plan = P->FormulaPlan();
    if (!plan || plan->Epoch != ObjectStructureEpoch())
        return;
    FetchPlanReads(plan);
    FetchLinksEnd(P);
}

namespace {
// Whether a number-kind property computes a formula of arithmetic on tag
// values through the compiled template. The kinds that only enter or show
// numbers differently compute as the number kind does; a dimension reads
// feet-inches-sixteenths, and feet or inch marks, from the text itself.
// Asked at each evaluation: a dimension's kind may change under its plan.
bool CalculatesByTemplate(const TqvProperty* P, const TqvFormulaPlan& APlan)
{
    if (P->ClassType() != TqvDimensionProperty::StaticClass())
        return true;
    const TqvDimensionPropertyKind kind = static_cast<const TqvDimensionProperty*>(P)->DimensionKind();
    return kind == dpkMetric || (kind == dpkEnglish && !APlan.Shape->FootOrInchMarks);
}
}

bool CalculatePlannedFormula(TqvProperty* P, const QString& AFormula, TqvSimplePropertyList* AList, Value& AResult,
                             bool& AOk)
{
    FetchFormulaPlan(P);
    TqvFormulaPlan* known = P->FormulaPlan();
    const uint64_t ownerEpoch = ObjectStructureEpoch();
    TqvTreeObject* owner = nullptr;
    if (known && known->Epoch == ownerEpoch) {
        // Asked for as soon as the plan's lines arrive rather than after the
        // checks below.
        FetchPlanReads(known);
        // The owner the plan knows for the present structure spares the
        // owner's list; the property's later asks find it too.
        owner = known->Owner;
        if (owner)
            NoteOwner(P, owner);
    }
    if (!owner)
        owner = P->Owner();
    if (!owner)
        return false;
    // The guards of ReplaceFormulaTags, with the same results; checked before
    // the plan is touched, so that no nested evaluation replaces a plan in use.
    auto& active = activeFormulas();
    if (active.contains(P)) {
        AResult = Value(cLoopbackError);
        AOk = false;
        return true;
    }
    if (TooDeep(active.size())) {
        ++gDepthGuardTrips;
        AResult = Value(cTagErrorTooDeep);
        AOk = false;
        return true;
    }
    TqvFormulaPlan* plan = P->FormulaPlan();
    if (!plan || !SameFormulaText(plan->Shape->Formula, AFormula) ||
        (plan->Shape->NamesSelf && plan->Shape->PropertyName != P->GetName())) {
        P->SetFormulaPlan(NewPlan(P, AFormula));
        plan = P->FormulaPlan();
    }
    TFormulaShape& shape = *plan->Shape;
    if (!shape.Usable)
        return false;
    // The usual evaluation: every tag's kept property is a valid number
    // property holding a double, and the formula goes through its number
    // template, compiled already. The tag loop below takes the same steps for
    // such tags; these spare its containers and guard entry (no other code
    // runs in between). At any other tag the loop starts over: the links and
    // values taken here stand, and taking them again changes nothing.
    if (shape.NumberShape && !shape.TemplateFailed && plan->OfNumberClass && plan->TagCount <= cFastTags &&
        plan->Epoch == ownerEpoch && plan->Owner == owner && ObjectStructureEpoch() == ownerEpoch &&
        !P->Expression() && Evaluator()->IsCurrent(shape.Template) &&
        CalculatesByTemplate(P, *plan)) {
        auto* number = static_cast<TqvNumberProperty*>(P);
        FetchLinksEnd(P);
        TPlanTagState* states = plan->States();
        const int count = plan->TagCount;
        long double tagSlots[cFastTags];
        bool plain = true;
        for (int i = 0; i < count && plain; ++i) {
            TPlanTagState& S = states[i];
            TqvProperty* A = S.Property;
            // The loop would refresh the property or read another value: it
            // takes this tag over, the ones before it done as it does them.
            if (!A || !S.PropertyIsNumber || !A->Valid() || A->CachedResult().VType() != varDouble) {
                plain = false;
                break;
            }
            P->DependsOn(A);
            if (AList && AList->Contains(A)) {
                AResult = Value(cLoopbackError);
                AOk = false;
                return true;
            }
            NoteTagNumber(*plan, i, S, A->CachedResult().AsRawFloat());
            tagSlots[i] = S.Slot();
            plain = S.LastPlain;
        }
        if (plain && number->CalculateTemplate(shape.Template, tagSlots, AResult)) {
            AOk = true;
            return true;
        }
    }

    // Otherwise each tag and the links that the tags look through are asked
    // for together (the results of the kept properties were, above).
    {
        TPlanTagState* states = plan->States();
        for (int i = 0; i < plan->TagCount; ++i)
            FetchLineAhead(&states[i]);
        FetchLinksEnd(P);
    }

    // The number template, when this property computes numbers itself.
    TqvNumberProperty* number = nullptr;
    if (shape.NumberShape && !shape.TemplateFailed && plan->OfNumberClass && !P->Expression() &&
        CalculatesByTemplate(P, *plan)) {
        TStExpression* e = Evaluator();
        if (!e->IsCurrent(shape.Template)) {
            try {
                shape.Template = SharedTemplate(e, shape.TemplateText);
            } catch (...) {
                // The text decides, through the textual way.
                shape.TemplateFailed = true;
            }
        }
        if (!shape.TemplateFailed)
            number = static_cast<TqvNumberProperty*>(P);
    }

    const qsizetype n = plan->TagCount;
    QVarLengthArray<long double, 8> slotValues(n);
    QVarLengthArray<TPlanValue, 8> kinds(n);
    // The value texts, made only once a value goes as text: a number of a
    // number property, the usual value, needs none.
    QVarLengthArray<QString, 8> values;
    const auto textSlots = [&]() -> QVarLengthArray<QString, 8>& {
        if (values.size() < n)
            values.resize(n);
        return values;
    };
    // The text of value i: a number of a number property is written as the
    // tag remembered it (or from its slot, a whole number, when it kept none).
    const auto valueText = [&](qsizetype i) -> const QString& {
        textSlots();
        if (kinds[i] == pvNumber) {
            const TPlanTagState& s = plan->States()[i];
            double d;
            std::memcpy(&d, &s.LastBits, sizeof d);
            values[i] = s.LastHasText ? plan->LastText(i) : FloatToStrDot(d);
            kinds[i] = pvText;
        }
        return values[i];
    };
    bool allSlots = number != nullptr;
    bool textual = false; // a value held a bracket: the rest went as text
    QString text;
    {
        TActiveEntry<TqvActiveFormulas, TqvProperty*> entry(active, P);
        QString tag;
        for (qsizetype i = 0; i < n; ++i) {
            bool slotValid = false;
            if (!PlannedTag(P, owner, ownerEpoch, *plan, i, AList, allSlots, tag, slotValues[i], slotValid, kinds[i])) {
                AResult = Value(tag);
                AOk = false;
                return true;
            }
            allSlots = allSlots && slotValid;
            if (kinds[i] == pvNumber)
                continue;
            const bool bracket = HoldsBracket(tag);
            textSlots()[i] = std::move(tag);
            tag = QString();
            if (!bracket)
                continue;
            // The value holds a bracket: TagReplace scans it again with the
            // rest of the text, from the start.
            for (qsizetype k = 0; k <= i; ++k)
                text += shape.Literals.at(k) + valueText(k);
            text += QStringView(shape.Formula).mid(shape.TagEnds[size_t(i)] + 1);
            AOk = TagReplaceFrom(
                text, QLatin1Char('['), QLatin1Char(']'),
                [P, AList](QString& ATag) { return ParseFormulaReplaceTag(P, ATag, AList); }, int(i) + 1);
            textual = true;
            break;
        }
    }
    if (textual) {
        if (AOk)
            P->Calculate(text, AResult);
        else
            AResult = Value(text);
        return true;
    }
    AOk = true;
    // The tags' own evaluations may have replaced the evaluator.
    if (allSlots && number && Evaluator()->IsCurrent(shape.Template) &&
        number->CalculateTemplate(shape.Template, slotValues.data(), AResult))
        return true;
    for (qsizetype i = 0; i < n; ++i)
        text += shape.Literals.at(i) + valueText(i);
    text += shape.Literals.back();
    P->Calculate(text, AResult);
    return true;
}

// ---- Units tags ------------------------------------------------------------------------------

namespace {
enum TUnitsAsk { uaResult, uaUnits, uaInputUnits };

QString ScaleUnitsOf(TqvTreeObject* AOwner) { return AOwner->AuditScaleUnits(); }

QString PropertyUnitsText(TqvProperty* AProperty, const QString& AUnits, bool AInputUnits)
{
    QString text = AUnits;
    const QPair<TqvProperty*, bool> key(AProperty, AInputUnits);
    // The units text names itself, or units texts nest too deep.
    if (activeUnits().contains(key))
        return cLoopbackError;
    if (TooDeep(activeUnits().size())) {
        ++gDepthGuardTrips;
        return cTagErrorTooDeep;
    }
    TActiveEntry<QSet<QPair<TqvProperty*, bool>>, QPair<TqvProperty*, bool>> entry(activeUnits(), key);
    TagReplace(text, QLatin1Char('['), QLatin1Char(']'),
               [AProperty, AInputUnits](QString& ATag) { return UnitsTagReplace(AProperty, ATag, AInputUnits); });
    return text;
}
}

bool UnitsTagReplace(TqvProperty* P, QString& ATag, bool AInputUnits)
{
    TqvTreeObject* owner = P->Owner();
    if (!owner) {
        ATag.clear();
        return true;
    }
    QString path = ATag;
    TUnitsAsk ask = uaResult;
    const auto wrapped = [&](const QLatin1String& APrefix) {
        return path.startsWith(APrefix, Qt::CaseInsensitive) && path.endsWith(QLatin1Char(')'));
    };
    if (path.endsWith(QLatin1String(".."))) {
        path += QLatin1Char('\\') + P->GetName();
        ask = AInputUnits ? uaInputUnits : uaUnits;
    } else if (wrapped(QLatin1String("!u("))) {
        path = path.mid(3, path.size() - 4);
        ask = uaUnits;
    } else if (wrapped(QLatin1String("!iu("))) {
        path = path.mid(4, path.size() - 5);
        ask = uaInputUnits;
    }
    TqvProperty* A = owner->FindProperty(path);
    if (!A) {
        if (StripSpaces(path).compare(QLatin1String("SCALEUNITS"), Qt::CaseInsensitive) == 0)
            ATag = ScaleUnitsOf(owner);
        else
            ATag.clear();
        return true;
    }
    switch (ask) {
    case uaResult:
        ATag = VarToStringDef(A->GetResultValue(), QString());
        break;
    case uaUnits:
        ATag = A->GetUnits();
        break;
    case uaInputUnits:
        ATag = A->GetInputUnits();
        break;
    }
    if (ATag.isEmpty() && A->NameFlatIs(QStringLiteral("SCALEUNITS"))) {
        AddToActionLog(QStringLiteral("**Scale Units property blank on ") + owner->FullPath());
        ATag = ScaleUnitsOf(owner);
    }
    return true;
}

// ---- The engine --------------------------------------------------------------------------

namespace {
class TqvTagFormulaEngine : public IqvFormulaEngine
{
public:
    bool ReplaceFormulaTags(TqvProperty* AProperty, QString& AText, TqvSimplePropertyList* ALoopbackList) override
    {
        auto& active = activeFormulas();
        if (active.contains(AProperty)) {
            AText = cLoopbackError;
            return false;
        }
        if (TooDeep(active.size())) {
            ++gDepthGuardTrips;
            AText = cTagErrorTooDeep;
            return false;
        }
        TActiveEntry<TqvActiveFormulas, TqvProperty*> entry(active, AProperty);
        return TagReplace(AText, QLatin1Char('['), QLatin1Char(']'), [AProperty, ALoopbackList](QString& ATag) {
            return ParseFormulaReplaceTag(AProperty, ATag, ALoopbackList);
        });
    }
    QString ReplaceUnitsTags(TqvProperty* AProperty, const QString& AUnits, bool AInputUnits) override
    {
        if (!AUnits.contains(QLatin1Char('[')))
            return AUnits;
        return PropertyUnitsText(AProperty, AUnits, AInputUnits);
    }
};
}

namespace {
// Constant-initialised: asked for by every number calculation.
constinit TqvTagFormulaEngine gTagEngine;
}

IqvFormulaEngine* TagFormulaEngine() { return &gTagEngine; }

// ---- Shared evaluators ---------------------------------------------------------------------

namespace {
struct TExpressionHolder
{
    std::unique_ptr<TStExpression> E;
    ~TExpressionHolder() { gExpression = nullptr; }
};
std::unique_ptr<TStExpression>& sharedExpression()
{
    static TExpressionHolder h;
    return h.E;
}

struct TFormulaScripts
{
    IqvScriptService* Service = nullptr;
    std::unique_ptr<IqvScript> Scripts[2];
    TqvFormulaScriptObjects Objects;
};
TFormulaScripts& formulaScripts()
{
    static TFormulaScripts s;
    return s;
}

IqvScript* FormulaScript(TqvScriptDialect ADialect)
{
    TFormulaScripts& s = formulaScripts();
    if (s.Service != ScriptService()) {
        s.Scripts[0].reset();
        s.Scripts[1].reset();
        s.Service = ScriptService();
    }
    auto& slot = s.Scripts[ADialect == sdBasic ? 1 : 0];
    if (!slot)
        slot = ScriptService()->CreateScript(ADialect);
    return slot.get();
}

}

TStExpression* StExpression()
{
    if (gExpression)
        return gExpression;
    auto& e = sharedExpression();
    if (!e)
        e = std::make_unique<TStExpression>();
    gExpression = e.get();
    return gExpression;
}

void ResetStExpression()
{
    gExpression = nullptr;
    sharedExpression().reset();
}

IqvScript* Scripter() { return FormulaScript(sdBasic); }

void SetFormulaScriptObjects(TqvFormulaScriptObjects AProvider) { formulaScripts().Objects = std::move(AProvider); }
const TqvFormulaScriptObjects& FormulaScriptObjects() { return formulaScripts().Objects; }

void ResetFormulaScripts()
{
    TFormulaScripts& s = formulaScripts();
    s.Scripts[0].reset();
    s.Scripts[1].reset();
    s.Service = nullptr;
}

TqvScriptHold::TqvScriptHold() { ++gScriptHolds; }
TqvScriptHold::~TqvScriptHold() { --gScriptHolds; }
bool ScriptsHeld() { return gScriptHolds > 0; }

Value RunFormulaScript(TqvProperty* AProperty, const QString& AFormula)
{
    if (ScriptsHeld()) {
        // Counted as a guard trip: the result is handed out, never cached.
        ++gDepthGuardTrips;
        return Value(QStringLiteral("error - Scripts are held"));
    }
    auto& active = activeScripts();
    if (active.contains(AProperty))
        return Value(cLoopbackError);
    TActiveEntry<QSet<TqvProperty*>, TqvProperty*> entry(active, AProperty);
    try {
        IqvScript* script = FormulaScript(AProperty->ExpressionType() == etBasic ? sdBasic : sdPascal);
        script->SourceCode = AFormula;
        script->qvProperty = AProperty;
        script->ScriptResult = QVariant();
        TqvTreeObject* owner = AProperty->Owner();
        // The automation server supplies its item and property objects; until
        // it does, scripts get the model objects themselves.
        QVariant item = QVariant::fromValue(static_cast<TqvObject*>(owner));
        QVariant property = QVariant::fromValue(static_cast<TqvObject*>(AProperty));
        if (formulaScripts().Objects)
            formulaScripts().Objects(AProperty, item, property);
        script->AddConstant(QStringLiteral("ItemPath"), owner ? owner->FullPath() : QString());
        script->AddConstant(QStringLiteral("ItemGUID"), owner ? owner->GetGUID() : QString());
        script->AddConstant(QStringLiteral("Item"), item);
        script->AddConstant(QStringLiteral("Property"), property);
        script->Execute(QStringList(), false, false, true);
        return ValueFromVariant(script->ScriptResult);
    } catch (const EqvException& e) {
        return Value(QStringLiteral("error - ") + e.Message());
    } catch (const std::exception& e) {
        return Value(QStringLiteral("error - ") + QString::fromUtf8(e.what()));
    }
}
