#include "model/qvFormulaTags.h"

#include "model/StExpression/StExpr.h"
#include "base/qvActionLog.h"
#include "base/qvNumberFormat.h"
#include "model/qvPropertyKinds.h"
#include "model/qvServices.h"
#include "base/qvStrings.h"
#include "model/qvTreeObjects.h"

#include <QHash>
#include <QSet>

#include <cmath>
#include <pthread.h>
#include <limits>
#include <memory>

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
int gMaxFormulaDepth = cMaxFormulaDepth;

// Stack kept free below the deepest formula for its own evaluation (the
// evaluator, scripts, text handling).
constexpr uintptr_t cStackReserve = 512 * 1024;

// The lowest address of this thread's stack; 0 when it cannot be told.
uintptr_t StackLowEnd()
{
    thread_local const uintptr_t lowEnd = [] {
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
    }();
    return lowEnd;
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

bool TagReplace(QString& AString, QChar ATagStart, QChar ATagEnd, const TTagReplaceMethod& AMethod)
{
    int replacements = 0;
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
QSet<TqvProperty*>& activeFormulas()
{
    static QSet<TqvProperty*> s;
    return s;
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

// ---- Units tags ------------------------------------------------------------------------------

namespace {
enum TUnitsAsk { uaResult, uaUnits, uaInputUnits };

QString ScaleUnitsOf(TqvTreeObject* AOwner) { return AOwner->AuditScaleUnits(); }

QString UnitsText(TqvProperty* AProperty, const QString& AUnits, bool AInputUnits)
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
        TActiveEntry<QSet<TqvProperty*>, TqvProperty*> entry(active, AProperty);
        return TagReplace(AText, QLatin1Char('['), QLatin1Char(']'), [AProperty, ALoopbackList](QString& ATag) {
            return ParseFormulaReplaceTag(AProperty, ATag, ALoopbackList);
        });
    }
    QString ReplaceUnitsTags(TqvProperty* AProperty, const QString& AUnits, bool AInputUnits) override
    {
        if (!AUnits.contains(QLatin1Char('[')))
            return AUnits;
        return UnitsText(AProperty, AUnits, AInputUnits);
    }
};
}

IqvFormulaEngine* TagFormulaEngine()
{
    static TqvTagFormulaEngine engine;
    return &engine;
}

// ---- Shared evaluators ---------------------------------------------------------------------

namespace {
std::unique_ptr<TStExpression>& sharedExpression()
{
    static std::unique_ptr<TStExpression> e;
    return e;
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
    auto& e = sharedExpression();
    if (!e)
        e = std::make_unique<TStExpression>();
    return e.get();
}

void ResetStExpression() { sharedExpression().reset(); }

IqvScript* Scripter() { return FormulaScript(sdBasic); }

void SetFormulaScriptObjects(TqvFormulaScriptObjects AProvider) { formulaScripts().Objects = std::move(AProvider); }

void ResetFormulaScripts()
{
    TFormulaScripts& s = formulaScripts();
    s.Scripts[0].reset();
    s.Scripts[1].reset();
    s.Service = nullptr;
}

Value RunFormulaScript(TqvProperty* AProperty, const QString& AFormula)
{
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
