/*
 * Publishes the type library's dual interfaces to the script engine. A script's call passes
 * through one handler: Self finds the wrapper, Args builds one QVariant per parameter, Invoke runs
 * the member, and ResultValue turns the answer into a script value. The handlers keep pointers
 * into the type library's tables, so those must stay in place as long as the engine's classes are
 * used.
 */
#include "scripting/com/qvAutomationScript.h"

#include "scripting/com/qvAutomationObjects.h"

namespace {

TqsKind ScriptKind(TAutoTypeKind AKind)
{
    switch (AKind) {
    case akVoid: return tkNone;
    case akString: return tkString;
    case akBool: return tkBoolean;
    case akLong:
    case akEnum: return tkInteger;
    case akDouble:
    case akSingle: return tkFloat;
    case akVariant: return tkVariant;
    case akInterface: return tkObject;
    }
    return tkVariant;
}

QVariant ArgValue(const TqsVariant& AValue, const TAutoParam& AParam)
{
    switch (AParam.Kind) {
    case akString: return AValue.ToString();
    case akBool: return AValue.ToBool();
    case akLong:
    case akEnum: return qlonglong(AValue.ToInt());
    case akDouble: return AValue.ToDouble();
    // Rounded to single precision and widened again, so 0.1 reaches the member as about
    // 0.10000000149.
    case akSingle: return double(float(AValue.ToDouble()));
    case akInterface: {
        void* instance = qsLiveInstance(AValue);
        return QVariant::fromValue(static_cast<TAutoIntfObject*>(instance));
    }
    case akVariant:
    case akVoid: break;
    }
    return AValue.ToQVariant();
}

// The arguments of a call: those given, then the defaults of the left-out
// trailing ones.
QVariantList Args(const TqsCallContext& C, const TAutoMember& AMember)
{
    QVariantList args;
    // The list always gets one entry per parameter, as Invoke expects. An Empty value counts as
    // left out even in the middle: with three parameters and the arguments (5, Empty), the second
    // and third both take their defaults, or an invalid variant where there is none.
    for (size_t i = 0; i < AMember.Params.size(); ++i) {
        const TAutoParam& p = AMember.Params[i];
        if (int(i) < C.ArgCount() && !C.Arg(int(i)).IsEmpty())
            args << ArgValue(C.Arg(int(i)), p);
        else
            args << (p.HasDefault ? p.Default : QVariant());
    }
    return args;
}

TqsVariant ResultValue(TqsCallContext& C, const TAutoMember& AMember, const QVariant& AResult)
{
    if (AMember.ResultKind == akInterface) {
        TAutoIntfObject* o = AutoObjectOf(AResult);
        if (!o)
            return TqsVariant(nullptr, nullptr);
        // The run owns it: freed with the class's destructor when it ends.
        TqsClass* cls = C.Engine().FindClass(o->Interface().Name);
        return C.MakeObject(o, cls);
    }
    if (!AResult.isValid())
        return TqsVariant();
    return TqsVariant::FromQVariant(AResult);
}

TAutoIntfObject* Self(const TqsCallContext& C)
{
    // The cast from void* adjusts nothing, so instances must be stored as TAutoIntfObject
    // pointers, not as pointers to a derived class.
    auto* o = static_cast<TAutoIntfObject*>(C.Instance());
    if (!o)
        throw EqsError(QStringLiteral("Object has no instance"));
    return o;
}

} // namespace

void DefineAutomationClasses(TqsEngine& AEngine)
{
    const TAutoTypeLibrary& library = Quarvelle9TypeLibrary();
    // Classes first, so that results can name their class.
    for (const TAutoInterface& i : library.Interfaces) {
        if (i.Kind != aiDual)
            continue;
        TqsClass* c = AEngine.DefineClass(i.Name);
        c->Destructor = [](void* AInstance) { delete static_cast<TAutoIntfObject*>(AInstance); };
    }
    for (const TAutoInterface& i : library.Interfaces) {
        if (i.Kind != aiDual)
            continue;
        TqsClass* c = AEngine.FindClass(i.Name);
        for (const TAutoMember& m : i.Members) {
            TqsClass* resultClass = m.ResultKind == akInterface ? AEngine.FindClass(m.ResultTypeName) : nullptr;
            // The handlers outlive this loop, so they capture the address of the table entry and
            // not the loop's reference.
            const TAutoMember* member = &m;
            TqsHandler call = [member](TqsCallContext& C) {
                C.SetResult(ResultValue(C, *member, Self(C)->Invoke(*member, false, Args(C, *member))));
            };
            if (!m.IsProperty()) {
                c->DefineMethod(m.Name, int(m.Params.size()), ScriptKind(m.ResultKind), resultClass, call, false, m.OptionalCount());
                continue;
            }
            // Stays empty for a read-only property.
            TqsHandler put;
            if (m.Writable())
                put = [member](TqsCallContext& C) {
                    // Index arguments come first and the new value last, the order Invoke asks
                    // for: writing an indexed property with one parameter passes {index, value}.
                    QVariantList args = Args(C, *member);
                    // A parameter made up from the property's kind lets ArgValue convert the new
                    // value by the same rules as an argument.
                    TAutoParam value;
                    value.Kind = member->ResultKind;
                    args << ArgValue(C.Value(), value);
                    Self(C)->Invoke(*member, true, args);
                };
            c->DefineProperty(m.Name, ScriptKind(m.ResultKind), call, put, int(m.Params.size()), resultClass);
            if (m.IsDefault())
                c->SetDefaultProperty(m.Name);
        }
    }
    for (const TAutoEnum& e : library.Enums)
        for (const TAutoEnumValue& v : e.Values)
            AEngine.AddConstant(v.Name, TqsVariant(int64_t(v.Value)));
}

TqsVariant AutomationScriptValue(TqsEngine& AEngine, TAutoIntfObject* AObject)
{
    if (!AObject)
        return TqsVariant(nullptr, nullptr);
    // The wrapper stays the caller's, so it is guarded here and not handed to the run as
    // ResultValue does through MakeObject.
    qsGuardObject(AObject);
    return TqsVariant(AObject, AEngine.FindClass(AObject->Interface().Name));
}
