/*
 * Executes compiled script functions on a register machine with a threaded interpreter loop. The
 * constructor ties the program's symbol names to one engine's registrations, RunMain runs function
 * 0, whose registers double as the globals, and run interprets one function and calls itself for
 * script calls. Registers are cut from chunks in stack order, so guard objects give them back in
 * reverse order, also when an exception passes. Objects are reached through GetMember and
 * SetMember, which pass arguments to host handlers in a TqsCallContext. Errors surface as C++
 * exceptions that run turns into EqsError, places in the source and offers to the routine's own
 * handlers before its caller sees them.
 */
#include "platform/scripter/qsVM.h"

#include <mutex>

#include "platform/scripter/qsDebugger.h"
#include "platform/scripter/qsErrors.h"
#include "platform/scripter/qsStack.h"

#include <cmath>

namespace {

// Script calls nest at most this deep, and never into the stack's reserve
// (qsStack.h), whichever comes first.
constexpr int kMaxDepth = 3000;

// AClass names a script exception class; makeException looks it up when a handler catches the
// error. No position is given here: run fills in that of the failing instruction as long as the
// line is still 0.
[[noreturn]] void error(const QString& AText, const char* AClass = "Exception")
{
    throw EqsError(AText, QLatin1String(AClass));
}

// The class name matters: the catch block in run passes an EAbort on as it is and replaces other
// errors by one while an abort is requested.
[[noreturn]] void aborted()
{
    throw EqsError(QStringLiteral("Script aborted"), QStringLiteral("EAbort"));
}

// Follows a single step, so a reference to a reference would still come out as vtRef. The result
// aliases the variable, and writing to it changes that variable.
inline TqsVariant& refTarget(TqsVariant& v) { return v.Type == vtRef ? *v.R : v; }

// Both operands plain numbers (Integer or Double, not Date): their values as
// doubles. Arithmetic and comparison on such a pair is exactly what qsBinary
// does after converting both operands to Double.
QS_INLINE bool floatPair(const TqsVariant& a, const TqsVariant& b, double& x, double& y)
{
    // A Boolean, date, string or other type sends the caller on to qsBinary, with x and y left as
    // they were.
    if ((a.Type != vtDouble && a.Type != vtInteger) || (b.Type != vtDouble && b.Type != vtInteger)) return false;
    // Integer 3 and Double 0.5 give x = 3.0 and y = 0.5. Callers test for two integers first,
    // because converting them would round values beyond 2^53.
    x = a.Type == vtDouble ? a.D : double(a.I);
    y = b.Type == vtDouble ? b.D : double(b.I);
    return true;
}

// The inline payload word by word: numbers were stored as one word, and a
// wider load over a narrower store that has not reached memory yet stalls.
QS_INLINE void copyPayload(TqsVariant& d, const TqsVariant& v)
{
    d.I = v.I;
    d.O.Class = v.O.Class;
    d.O.Life = v.O.Life;
}

// Copies a value into a register; numbers and Booleans without a call.
QS_INLINE void copyTo(TqsVariant& d, const TqsVariant& v)
{
    // Both sides have to be free of heap data: an old heap value in d must be released first, and
    // a heap value in v needs more than its words copied. The assignment operator takes care of
    // both.
    if (!d.IsHeap() && !v.IsHeap()) {
        d.Type = v.Type;
        copyPayload(d, v);
    } else
        d = v;
}

// Moves a value into a register, leaving the source Empty as a move does.
QS_INLINE void moveTo(TqsVariant& d, TqsVariant& v)
{
    if (!d.IsHeap() && !v.IsHeap()) {
        d.Type = v.Type;
        copyPayload(d, v);
        // Changing the tag is enough, as nothing on the heap hangs on the source in this branch.
        v.Type = vtEmpty;
    } else
        d = std::move(v);
}

// Stores a number or Boolean into a register without building a variant.
QS_INLINE void setInt(TqsVariant& d, int64_t v)
{
    // Overwriting the payload of a heap value would lose what it owns, so it is released first. v
    // comes by value, which lets d be the register an operand was read from.
    if (d.IsHeap()) d = TqsVariant();
    d.Type = vtInteger;
    d.I = v;
}
QS_INLINE void setDouble(TqsVariant& d, double v)
{
    if (d.IsHeap()) d = TqsVariant();
    d.Type = vtDouble;
    d.D = v;
}
QS_INLINE void setBool(TqsVariant& d, bool v)
{
    if (d.IsHeap()) d = TqsVariant();
    d.Type = vtBoolean;
    d.I = v ? 1 : 0; // B, with the rest of the word cleared, in one store
}

// Index into an array, a string (1-based character) or an object's default
// property.
TqsVariant indexValue(TqsEngine& AEngine, TqsVariant& ABase, TqsVariant* AIdx, int AN)
{
    // Works on a copy that each index replaces by the element found, so ABase itself keeps its
    // value. With no index at all the result is the base value.
    TqsVariant cur = refTarget(ABase);
    for (int i = 0; i < AN; ++i) {
        if (cur.Type == vtArray) {
            const auto& a = *cur.Arr();
            // Script indexes start at the array's own lower bound: with Low = 5, index 6 gives k =
            // 1, the second item.
            const int64_t k = AIdx[i].ToInt() - a.Low;
            if (k < 0 || k >= int64_t(a.Items.size()))
                error(QStringLiteral("Index %1 out of bounds").arg(AIdx[i].ToInt()), "ERangeError");
            // The element is copied out before cur changes: a refers to the array that cur holds,
            // and assigning to cur may release that array.
            TqsVariant next = a.Items[size_t(k)];
            cur = std::move(next);
        } else if (cur.Type == vtString) {
            const int64_t k = AIdx[i].ToInt();
            // In 'abc' index 3 gives 'c', while 0 and 4 raise ERangeError.
            if (k < 1 || k > cur.Str().size()) error(QStringLiteral("Index %1 out of bounds").arg(k), "ERangeError");
            cur = TqsVariant(QString(cur.Str()[int(k - 1)]));
        } else if (cur.Type == vtObject) {
            TqsVariant obj = cur;
            // GetMember overwrites the object variant with its result, so it gets a copy. All
            // remaining indexes go along, since it goes on indexing into the property's value when
            // the property takes fewer of them.
            TqsVM::GetMember(AEngine, obj, QString(), AIdx + i, AN - i, mfIndex, nullptr);
            return obj;
        } else
            error(QStringLiteral("Array type required"));
    }
    return cur;
}

// The element that an index names inside an array held by ATarget, made
// unshared first.
TqsVariant* elementRef(TqsVariant& ATarget, const TqsVariant& AIndex)
{
    // The pointer returned leads into the array's item vector, so it holds only until that vector
    // is resized or replaced. Callers use it at once or wrap it in a reference.
    TqsVariant& t = refTarget(ATarget);
    if (t.Type != vtArray) error(QStringLiteral("Array type required"));
    // Without unsharing, a write through the returned pointer would also show in other variables
    // that share the same array.
    TqsArray& a = t.MutableArr();
    const int64_t k = AIndex.ToInt() - a.Low;
    if (k < 0 || k >= int64_t(a.Items.size())) error(QStringLiteral("Index %1 out of bounds").arg(AIndex.ToInt()), "ERangeError");
    return &a.Items[size_t(k)];
}

} // namespace

// Syms runs parallel to P.SymbolNames, so the symbol number in an instruction indexes it directly.
// The constructor raises for the first name whose kind here differs from the one recorded in the
// program; instructions therefore use their symbol without testing its kind again.
TqsVM::TqsVM(TqsEngine& AEngine, const TqsProgram& AProgram) : E(AEngine), P(AProgram), Chunks(&AEngine.FRegChunks)
{
    // Link the program's host names to this engine's registrations.
    Syms.resize(P.SymbolNames.size());
    for (size_t i = 0; i < P.SymbolNames.size(); ++i) {
        Syms[i] = E.LookupGlobal(P.SymbolNames[i]);
        // A constant can carry the same name as a class. Where the program means the class, the
        // constant is dropped and the class lookup below decides alone.
        if (Syms[i].Kind == skConstant && P.SymbolKinds[i] == skClass) {
            Syms[i].Kind = skNone;
        }
        if (P.SymbolKinds[i] == skClass) {
            // For a name recorded as a class FindClass has the last word, whatever kind
            // LookupGlobal found.
            TqsClass* c = E.FindClass(P.SymbolNames[i]);
            if (c) { Syms[i].Kind = skClass; Syms[i].Class = c; }
        }
        if (Syms[i].Kind != P.SymbolKinds[i])
            throw EqsError(QStringLiteral("Undeclared identifier: '%1'").arg(P.SymbolNames[i]));
    }
}

// OrphanChunks is empty unless OrphanRegisters ran; otherwise the chunks belong to the engine's
// store and stay there.
TqsVM::~TqsVM() { GiveBackChunks(OrphanChunks); }

// Takes over the engine's chunk store so that the registers of a run in progress outlive the
// engine. Moving the vector leaves the chunk arrays where they are, so register pointers such as G
// and those in the frames remain valid. EngineGone then makes run pass exceptions straight on
// without touching E.
void TqsVM::OrphanRegisters()
{
    OrphanChunks = std::move(*Chunks);
    Chunks = &OrphanChunks;
    EngineGone = true;
}

// Publishes the current routine and its registers in StopF and StopFrame for the length of the
// stop. The former values come back on return and on an exception alike, so a stop within a stop
// leaves the outer one's place intact.
void TqsVM::debugLine(const TqsFunction& F, Frame& AFrame, int ALine)
{
    TqsDebugger* d = E.FDebugger;
    if (!d || !d->WantsStop(ALine, Depth)) return;
    const TqsFunction* outerF = StopF;
    Frame* outerFrame = StopFrame;
    StopF = &F;
    StopFrame = &AFrame;
    // The destructor writes to the VM only, not to the engine, because the engine may be gone by
    // the time the stop ends.
    struct Restore {
        TqsVM* vm; const TqsFunction* f; Frame* fr;
        ~Restore() { vm->StopF = f; vm->StopFrame = fr; }
    } restore{this, outerF, outerFrame};
    // Returns when the run goes on; raises when it is halted (also when the
    // engine or the debugger was freed meanwhile).
    d->Stop(ALine, Depth);
}

namespace {
// At most this many idle chunks are kept for the whole process; the surplus is freed.
constexpr size_t kSpareChunks = 4;
// Never destroyed: engines that live in static objects give their chunks
// back at program end too.
struct SpareChunks
{
    // Guards Chunks, which engines on different threads share.
    std::mutex Lock;
    std::vector<std::unique_ptr<TqsVariant[]>> Chunks;
};
SpareChunks& spareChunks()
{
    // C++ makes the first initialisation of a local static thread-safe, so no lock is needed to
    // create the store.
    static SpareChunks* spare = new SpareChunks;
    return *spare;
}
}

// A spare chunk is handed out as it is, so its registers must have been cleared before it was
// given back. A new one starts with kChunk empty variants.
std::unique_ptr<TqsVariant[]> TqsVM::TakeChunk()
{
    SpareChunks& spare = spareChunks();
    {
        std::lock_guard<std::mutex> lock(spare.Lock);
        if (!spare.Chunks.empty()) {
            std::unique_ptr<TqsVariant[]> c = std::move(spare.Chunks.back());
            spare.Chunks.pop_back();
            return c;
        }
    }
    // Allocated after the lock is released, so building a large array does not hold up other
    // threads.
    return std::unique_ptr<TqsVariant[]>(new TqsVariant[kChunk]);
}

void TqsVM::GiveBackChunks(std::vector<std::unique_ptr<TqsVariant[]>>& AChunks)
{
    if (AChunks.empty()) return;
    SpareChunks& spare = spareChunks();
    {
        std::lock_guard<std::mutex> lock(spare.Lock);
        for (auto& c : AChunks)
            if (spare.Chunks.size() < kSpareChunks) spare.Chunks.push_back(std::move(c));
    }
    // The chunks that were kept are null pointers by now, so this frees just the surplus, and does
    // so outside the lock.
    AChunks.clear();
}

// Makes sure that ANRegs adjacent registers are free at Top. A frame does not span two chunks:
// with Top at kChunk - 10 and 20 registers wanted, the last 10 stay unused and the frame starts at
// 0 in the next chunk. ANRegs must not exceed kChunk, as the fresh chunk is not tested again.
// Chunks once added stay in the list, so a later call at the same depth reuses them.
void TqsVM::nextChunk(int ANRegs)
{
    if (Chunks->empty()) Chunks->push_back(TakeChunk());
    if (Top + size_t(ANRegs) > kChunk) {
        ++Chunk;
        Top = 0;
        if (Chunk >= Chunks->size()) Chunks->push_back(TakeChunk());
    }
}

TqsVariant TqsVM::RunMain()
{
    const TqsFunction& main = *P.Funcs[0];
    // opCall compares its frame address with this floor, so it has to be set before the first
    // instruction runs.
    StackFloor = qsStackFloor();
    Mark m;
    TqsVariant* regs = allocRegs(main.NRegs, m);
    // opGetG and opSetG work on this pointer from routines at any depth, which is why the main
    // program's registers must stay in place for the whole run.
    G = regs;
    Frame f{regs, nullptr};
    MainFrame = &f;
    // Runs also when the script ends with an error. With MainFrame back at null, CallRoutine
    // refuses further calls, since the globals are gone.
    struct Release {
        TqsVM* vm; TqsVariant* r; int n; Mark m;
        ~Release() { vm->MainFrame = nullptr; vm->releaseRegs(r, n, m); }
    } rel{this, regs, main.NRegs, m};
    TqsVariant result;
    run(main, f, result);
    return result;
}

// The search starts at 1 because function 0 is the main program. Only routines of depth 1 qualify:
// a nested routine needs the frame of the routine around it, and CallRoutine can offer just the
// main frame. The first match wins, in any letter case.
const TqsFunction* TqsVM::FindRoutine(const QString& AName) const
{
    if (AName.isEmpty()) return nullptr;
    for (size_t i = 1; i < P.Funcs.size(); ++i) {
        const TqsFunction& f = *P.Funcs[i];
        if (f.Depth == 1 && f.Name.compare(AName, Qt::CaseInsensitive) == 0) return &f;
    }
    return nullptr;
}

// Lets the host call a script routine while RunMain is active. Missing arguments become Empty and
// surplus ones are ignored. By-reference results reach AArgs only after a normal return; if the
// routine raises, AArgs keeps its old values.
void TqsVM::CallRoutine(const TqsFunction& F, std::vector<TqsVariant>& AArgs, TqsVariant& AResult)
{
    if (!MainFrame) error(QStringLiteral("No script is running"));
    if (E.FInterrupt.load(std::memory_order_relaxed) && E.ServeInterrupt()) aborted();
    // Tested here as well as in opCall, because a script that calls the host, which calls the
    // script again, nests through this method.
    if (Depth >= kMaxDepth || qsStackLow()) error(QStringLiteral("Stack overflow"), "EStackOverflow");
    // By-reference parameters refer to copies that go back to AArgs after
    // the call; they outlive the routine's registers.
    std::vector<TqsVariant> byRef(size_t(F.NParams));
    Mark m;
    TqsVariant* regs = allocRegs(F.NRegs, m);
    // Undoes both the registers and the depth count, so an error in the routine leaves the VM as
    // it was before the call.
    struct Guard {
        TqsVM* vm; TqsVariant* r; int n; Mark m;
        ~Guard() { --vm->Depth; vm->releaseRegs(r, n, m); }
    } g{this, regs, F.NRegs, m};
    ++Depth;
    for (int i = 0; i < F.NParams; ++i) {
        TqsVariant v = size_t(i) < AArgs.size() ? AArgs[size_t(i)] : TqsVariant();
        // F.ByRef may be shorter than the parameter list; parameters past its end count as passed
        // by value.
        if (size_t(i) < F.ByRef.size() && F.ByRef[size_t(i)]) {
            // byRef got its full size at the start, so the address taken on the next line is not
            // moved by later parameters.
            byRef[size_t(i)] = std::move(v);
            regs[i] = TqsVariant::Ref(&byRef[size_t(i)]);
        } else
            regs[i] = std::move(v);
    }
    // A depth 1 routine has the main program as its enclosing scope, whoever calls it.
    Frame f{regs, MainFrame};
    run(F, f, AResult);
    for (int i = 0; i < F.NParams && size_t(i) < AArgs.size(); ++i)
        if (size_t(i) < F.ByRef.size() && F.ByRef[size_t(i)]) AArgs[size_t(i)] = byRef[size_t(i)];
}

// Builds the object that an except block sees. A class name the engine does not know, or one
// outside the exception classes, falls back to the base exception class, so a handler for that
// base still matches. The new object is registered with the engine, not owned by the variant.
TqsVariant TqsVM::makeException(const EqsError& AError)
{
    auto* o = new TqsExceptionObject{AError.Message(), AError.Line, AError.Col, AError.UnitName};
    TqsClass* c = E.FindClass(AError.ClassName);
    if (!c || !c->InheritsFrom(E.ExceptionClass())) c = E.ExceptionClass();
    E.TrackObject(o, c);
    return TqsVariant(static_cast<void*>(o), c);
}

// Sets only what all host calls share; the caller adds instance, class and value where they apply.
// The arguments are passed in place, so the registers behind AArgs must stay put until the handler
// returns.
inline void TqsVM::hostContext(TqsCallContext& ACtx, TqsEngine& AEngine, TqsVariant* AArgs, int ACount, const QString& AName)
{
    ACtx.FEngine = &AEngine;
    ACtx.FArgs = AArgs;
    ACtx.FArgCount = ACount;
    ACtx.FMemberName = AName;
}

// AObject is both input and output: the object goes in and the member's value comes out. The order
// of search is registered method, registered property, the built-in ClassName, Free and Destroy,
// and last the class's DynamicInvoke; a class can thus replace a built-in by registering its name.
// An empty name stands for the default property. If AObject is a reference, the variable behind it
// is read, but only AObject is overwritten.
void TqsVM::GetMember(TqsEngine& AEngine, TqsVariant& AObject, const QString& AName, TqsVariant* AArgs, int ANArgs,
                      uint32_t AFlags, TqsMemberCache* ACache)
{
    TqsVariant& ov = refTarget(AObject);
    // A class reference has a Class but no Instance and passes; a nil object has neither and is
    // refused.
    if (ov.Type != vtObject || (!ov.O.Instance && !ov.O.Class)) {
        if (AName.isEmpty() && (ov.Type == vtArray || ov.Type == vtString)) {
            TqsVariant r = indexValue(AEngine, ov, AArgs, ANArgs);
            // ov may be AObject itself, so the result is complete before it is stored.
            AObject = std::move(r);
            return;
        }
        error(AName.isEmpty() ? QStringLiteral("Object or array required")
                              : QStringLiteral("Object required to reach '%1'").arg(AName));
    }
    // Has to come before the instance is handed to a handler, which would otherwise work on memory
    // that is gone.
    if (qsIsFreedObject(ov)) {
        // A freed object is nil: freeing it again does nothing.
        if (AName.compare(QLatin1String("free"), Qt::CaseInsensitive) == 0) {
            AObject = TqsVariant();
            return;
        }
        error(QStringLiteral("Object has been freed"));
    }
    // Kept apart from the variant, since storing the result in AObject also changes ov when the
    // two are the same.
    TqsClass* cls = ov.O.Class;
    void* inst = ov.O.Instance;
    TqsCallContext ctx;
    hostContext(ctx, AEngine, AArgs, ANArgs, AName);
    ctx.FInstance = inst;
    ctx.FClass = cls;

    TqsMethod* m = nullptr;
    TqsProperty* p = nullptr;
    // The cache belongs to one instruction and counts only for the class whose serial it was
    // stored under. A loop over objects of one class looks the name up once; an object of another
    // class replaces the entry. Names that match neither method nor property are not stored and
    // are searched anew each time.
    if (ACache && ACache->Serial == cls->Serial()) {
        m = ACache->Method;
        p = ACache->Property;
    } else if (AName.isEmpty()) {
        p = cls->DefaultProperty();
    } else {
        m = cls->FindMethod(AName);
        if (!m) p = cls->FindProperty(AName);
        if ((m || p) && ACache) *ACache = TqsMemberCache{cls->Serial(), m, p};
    }
    if (m) {
        // With ArgCount 3 and MinArgs 2, a call may pass 2 or 3 arguments. The check stands before
        // the handler so that the handler can rely on the count.
        if (ANArgs < m->MinArgs()) error(qsArityMessage(false, m->Name, m->MinArgs(), m->ArgCount));
        if (ANArgs > m->ArgCount) error(qsArityMessage(true, m->Name, m->MinArgs(), m->ArgCount));
        if (!inst && !m->IsClassMethod) error(QStringLiteral("Method '%1' needs an object").arg(m->Name));
        m->Handler(ctx);
        // The result waits in the context until the handler is done, so AObject still holds the
        // object if the handler raises.
        AObject = std::move(ctx.FResult);
        return;
    }
    if (p) {
        if (!p->Getter) error(QStringLiteral("Cannot read a write-only property"));
        if (!inst && cls) error(QStringLiteral("Property '%1' needs an object").arg(p->Name));
        // The property takes as many indexes as it declares and the rest apply to its value. With
        // IndexCount 1 and three arguments, the getter sees one and indexValue gets the other two.
        const int nIdx = std::min(ANArgs, p->IndexCount);
        if (nIdx < p->IndexCount) error(QStringLiteral("Not enough indexes for property '%1'").arg(p->Name));
        ctx.FArgCount = nIdx;
        p->Getter(ctx);
        AObject = std::move(ctx.FResult);
        if (ANArgs > nIdx) { // index into the property's value
            TqsVariant r = indexValue(AEngine, AObject, AArgs + nIdx, ANArgs - nIdx);
            AObject = std::move(r);
        }
        return;
    }
    // Reached only when the class has registered no method or property of this name.
    const QString lower = AName.toLower();
    if (lower == QLatin1String("classname")) {
        AObject = TqsVariant(cls->Name());
        return;
    }
    if (lower == QLatin1String("free") || lower == QLatin1String("destroy")) {
        // On a class reference there is no instance to free, and the call simply gives Empty.
        if (inst) AEngine.FreeObject(inst);
        AObject = TqsVariant();
        return;
    }
    // The class's last chance to supply the member at run time. A result of False means the name
    // is unknown there too and leads to the error below; the kind passed tells a call from a plain
    // read.
    if (cls->DynamicInvoke && cls->DynamicInvoke(ctx, AName, (AFlags & mfCall) ? ikCall : ikGet)) {
        AObject = std::move(ctx.FResult);
        return;
    }
    if (AName.isEmpty()) error(QStringLiteral("Class '%1' has no default property").arg(cls->Name()));
    error(QStringLiteral("Undeclared identifier: '%1'").arg(AName));
}

// AArgs holds the indexes followed by the new value, so with two indexes the value is AArgs[2].
// Callers have to lay out their registers in that order. The object variant is left unchanged.
void TqsVM::SetMember(TqsEngine& AEngine, const TqsVariant& AObject, const QString& AName, TqsVariant* AArgs,
                      int ANIndexes, TqsMemberCache* ACache)
{
    const TqsVariant& ov = AObject.Type == vtRef ? *AObject.R : AObject;
    // Unlike in GetMember, a class reference is not enough: assigning needs an instance.
    if (ov.Type != vtObject || !ov.O.Instance)
        error(QStringLiteral("Object required to reach '%1'").arg(AName));
    if (qsIsFreedObject(ov)) error(QStringLiteral("Object has been freed"));
    TqsClass* cls = ov.O.Class;
    TqsCallContext ctx;
    hostContext(ctx, AEngine, AArgs, ANIndexes, AName);
    ctx.FValue = &AArgs[ANIndexes];
    ctx.FInstance = ov.O.Instance;
    ctx.FClass = cls;
    TqsProperty* p = nullptr;
    if (ACache && ACache->Serial == cls->Serial()) p = ACache->Property;
    else {
        p = AName.isEmpty() ? cls->DefaultProperty() : cls->FindProperty(AName);
        // Only properties are stored, with a null method. Reads and writes do not mix in one
        // entry, as each instruction has its own.
        if (p && ACache) *ACache = TqsMemberCache{cls->Serial(), nullptr, p};
    }
    if (p) {
        // Applies only when the property declares no indexes of its own; one that does gets them
        // through its setter.
        if (ANIndexes > 0 && p->IndexCount == 0 && p->Getter) {
            // "obj.Lines[i] := v": the indexes go to the default property of
            // the object the property holds.
            TqsCallContext get;
            hostContext(get, AEngine, AArgs, 0, AName);
            get.FInstance = ov.O.Instance;
            get.FClass = cls;
            p->Getter(get);
            const TqsVariant inner = std::move(get.FResult);
            // The value still follows the indexes in AArgs, so the same array serves the inner
            // object. No cache goes along, because the entry belongs to the outer object's class.
            SetMember(AEngine, inner, QString(), AArgs, ANIndexes, nullptr);
            return;
        }
        if (!p->Setter) error(QStringLiteral("Cannot assign to a read-only property"));
        // Here the count must match exactly, whereas a read may pass surplus indexes on to the
        // property's value.
        if (ANIndexes != p->IndexCount) error(QStringLiteral("Wrong number of indexes for property '%1'").arg(p->Name));
        p->Setter(ctx);
        return;
    }
    if (cls->DynamicInvoke && cls->DynamicInvoke(ctx, AName, ikSet)) return;
    error(QStringLiteral("Undeclared identifier: '%1'").arg(AName));
}

// Interprets F until its opRet and puts the value into AResult. Script calls recurse into this
// method, one native frame each, which is why its frame is kept small. Handlers, held errors and
// pc live outside the try block, so they survive a caught error and the loop can go on at the
// handler.
void TqsVM::run(const TqsFunction& F, Frame& AFrame, TqsVariant& AResult)
{
    struct Handler
    {
        // Target is the instruction to continue at. Reg receives the exception object or, for a
        // finally block, the number of the held error.
        int Target, Reg;
        bool Finally;
    };
    // The innermost try block is last. opTry adds an entry, and either opPopTry or the error
    // itself takes it off.
    std::vector<Handler> handlers;
    // Errors that wait for a finally block to finish. Entries stay until the routine returns, so a
    // number stored in a register remains valid.
    std::vector<std::exception_ptr> pending;
    bool resumeNext = false; // "On Error Resume Next" in this routine
    TqsVariant* R = AFrame.R;
    const TqsInstr* code = F.Code.data();
    const TqsVariant* K = F.K.data();
    // Already points past the instruction being executed, whose own index is therefore pc - 1.
    // Positions, resume points and caches are looked up with that index.
    size_t pc = 0;
    // The operands of a number fast path, shared by all of them so that an
    // unoptimised build's frame (recursion depth) does not grow per operator.
    double x, y;
    // Read at every backward jump and call: a relaxed load is a plain move.
    const std::atomic<int>& interrupt = E.FInterrupt;
    // A nonzero flag alone does not end the run: ServeInterrupt deals with the request and returns
    // True only if the script has to stop.
    auto checkAbort = [&interrupt, this] {
        if (interrupt.load(std::memory_order_relaxed) && E.ServeInterrupt()) aborted();
    };

    // Follows the enclosing scopes in the source, not the chain of callers. Zero hops is this
    // routine's own frame, one hop the routine it is declared in.
    auto upFrame = [&](int hops) -> Frame* {
        Frame* f = &AFrame;
        for (int i = 0; i < hops; ++i) f = f->Static;
        return f;
    };

    // Threaded dispatch: the frequent instructions end in a jump of their own
    // to the next one (one indirect jump per place, each predicted on its
    // own); the rest go through the switch. One entry per TqsOp, in its
    // order.
    static const void* const kNext[] = {
        &&L_other, &&L_opLoadK, &&L_other, &&L_opMove, &&L_opGetG, &&L_opSetG,
        &&L_other, &&L_other, &&L_other, &&L_other, &&L_other, &&L_other,
        &&L_other, &&L_other, &&L_opAdd, &&L_opSub, &&L_opMul, &&L_opDiv,
        &&L_opIntDiv, &&L_opMod, &&L_other, &&L_other, &&L_other, &&L_other,
        &&L_other, &&L_opEq, &&L_opNe, &&L_opLt, &&L_opLe, &&L_opGt,
        &&L_opGe, &&L_other, &&L_other, &&L_opAddK, &&L_other, &&L_other,
        &&L_other, &&L_opJmp, &&L_opJmpF, &&L_opJmpT, &&L_other, &&L_other,
        &&L_other, &&L_opForLoop, &&L_opCall, &&L_opHCall, &&L_other, &&L_other,
        &&L_other, &&L_other, &&L_other, &&L_other, &&L_other, &&L_other,
        &&L_other, &&L_other, &&L_other, &&L_other, &&L_other, &&L_other,
        &&L_other, &&L_other, &&L_other, &&L_other, &&L_opRet, &&L_other,
        &&L_opForStep, &&L_other, &&L_opJmpNotEq, &&L_opJmpNotNe, &&L_opJmpNotLt, &&L_opJmpNotLe,
        &&L_opJmpNotGt, &&L_opJmpNotGe,
    };
    // Compares the length only. A new instruction must be put into the table at the same position
    // as in TqsOp, or later ones jump to the wrong code.
    static_assert(sizeof(kNext) / sizeof(kNext[0]) == size_t(opJmpNotGe) + 1, "one entry per instruction");
#define QS_NEXT                       \
    do {                              \
        ip = &code[pc++];             \
        goto* kNext[ip->Op];          \
    } while (0)
// Gives an instruction both a case and a label, so the table can jump straight to its body.
#define QS_OP(OPC) case OPC: L_##OPC:
    const TqsInstr* ip = nullptr;

    // Entered again after each error that was handled: the catch block sets pc to the handler and
    // the next round opens a new try block.
    for (;;) {
        try {
            for (;;) {
                ip = &code[pc++];
                goto* kNext[ip->Op];
            L_other:
                switch (ip->Op) {
                case opNop: break;
                QS_OP(opLoadK) copyTo(R[ip->A], K[ip->B]); QS_NEXT;
                case opLoadEmpty: R[ip->A] = TqsVariant(); break;
                QS_OP(opMove) copyTo(R[ip->A], R[ip->B]); QS_NEXT;
                QS_OP(opGetG) copyTo(R[ip->A], G[ip->B]); QS_NEXT;
                QS_OP(opSetG) copyTo(G[ip->B], R[ip->A]); QS_NEXT;
                case opGetUp: copyTo(R[ip->A], upFrame(ip->B)->R[ip->C]); break;
                case opSetUp: copyTo(upFrame(ip->B)->R[ip->C], R[ip->A]); break;
                case opGetRef: copyTo(R[ip->A], *R[ip->B].R); break;
                case opSetRef: copyTo(*R[ip->A].R, R[ip->B]); break;
                // The reference is a bare pointer to a register, so it must not outlive the frame
                // that owns the register.
                case opMkRef: R[ip->A] = TqsVariant::Ref(&R[ip->B]); break;
                case opMkRefG: R[ip->A] = TqsVariant::Ref(&G[ip->B]); break;
                case opMkRefUp: R[ip->A] = TqsVariant::Ref(&upFrame(ip->B)->R[ip->C]); break;
                // A class name yields a class reference, an object value without an instance. A
                // constant is fetched from the engine by its slot each time the instruction runs.
                case opHConst: {
                    const TqsSymbol& s = Syms[size_t(ip->B)];
                    if (s.Kind == skClass) R[ip->A] = TqsVariant(nullptr, s.Class);
                    else R[ip->A] = E.ConstantValue(s.ConstantSlot);
                    break;
                }
                // Integer sums go through unsigned arithmetic, where overflow is defined:
                // 9223372036854775807 + 1 wraps to -9223372036854775808. The in-place append is
                // open only to a destination that is also the left operand; otherwise the left
                // string would be changed by a mere read.
                QS_OP(opAdd) {
                    TqsVariant& a = R[ip->B];
                    const TqsVariant& b = R[ip->C];
                    if (a.Type == vtInteger && b.Type == vtInteger)
                        setInt(R[ip->A], int64_t(uint64_t(a.I) + uint64_t(b.I)));
                    else if (floatPair(a, b, x, y))
                        setDouble(R[ip->A], x + y);
                    else if (a.Type == vtString && b.Type == vtString && ip->A == ip->B)
                        a.Str().append(b.Str()); // s := s + t grows in place
                    else
                        R[ip->A] = qsBinary(boAdd, a, b);
                }
                QS_NEXT;
                // The right operand comes from the constant table. Strings have no in-place path
                // here and go through qsBinary.
                QS_OP(opAddK) {
                    const TqsVariant& a = R[ip->B];
                    const TqsVariant& b = K[ip->C];
                    if (a.Type == vtInteger && b.Type == vtInteger)
                        setInt(R[ip->A], int64_t(uint64_t(a.I) + uint64_t(b.I)));
                    else if (floatPair(a, b, x, y))
                        setDouble(R[ip->A], x + y);
                    else
                        R[ip->A] = qsBinary(boAdd, a, b);
                }
                QS_NEXT;
// Integer pairs compute as integers; other number pairs as doubles (FEXPR
// over x and y); anything else goes through the variant rules. The right
// operand is K[C] when NArgs is 1 (a constant), else R[C].
#define QS_NUM_OP(OPC, BOP, IEXPR, FEXPR)                                                                 \
    QS_OP(OPC) {                                                                                          \
        const TqsVariant& a = R[ip->B];                                                                   \
        const TqsVariant& b = ip->NArgs ? K[ip->C] : R[ip->C];                                            \
        if (a.Type == vtInteger && b.Type == vtInteger) {                                                 \
            const int64_t i = a.I, j = b.I;                                                               \
            TqsVariant& d = R[ip->A];                                                                      \
            IEXPR;                                                                                        \
        } else if (floatPair(a, b, x, y)) {                                                               \
            TqsVariant& d = R[ip->A];                                                                      \
            FEXPR;                                                                                        \
        } else                                                                                            \
            R[ip->A] = qsBinary(BOP, a, b);                                                                \
    }                                                                                                     \
    QS_NEXT;
                // Subtraction and multiplication wrap around as opAdd does. opDiv turns integers
                // into doubles, so 7 / 2 gives 3.5 and a zero divisor raises nothing in this fast
                // path, unlike in opMod and opIntDiv.
                QS_NUM_OP(opSub, boSub, setInt(d, int64_t(uint64_t(i) - uint64_t(j))), setDouble(d, x - y))
                QS_NUM_OP(opMul, boMul, setInt(d, int64_t(uint64_t(i) * uint64_t(j))), setDouble(d, x * y))
                QS_NUM_OP(opDiv, boDivide, setDouble(d, double(i) / double(j)), setDouble(d, x / y))
                QS_NUM_OP(opLt, boLt, setBool(d, i < j), setBool(d, x < y))
                QS_NUM_OP(opLe, boLe, setBool(d, i <= j), setBool(d, x <= y))
                QS_NUM_OP(opGt, boGt, setBool(d, i > j), setBool(d, x > y))
                QS_NUM_OP(opGe, boGe, setBool(d, i >= j), setBool(d, x >= y))
                QS_NUM_OP(opEq, boEq, setBool(d, i == j), setBool(d, x == y))
                QS_NUM_OP(opNe, boNe, setBool(d, i != j), setBool(d, x != y))
#undef QS_NUM_OP
#define QS_INT_OP(OPC, BOP, EXPR)                                                                         \
    QS_OP(OPC) {                                                                                          \
        const TqsVariant& a = R[ip->B];                                                                   \
        const TqsVariant& b = ip->NArgs ? K[ip->C] : R[ip->C];                                            \
        if (a.Type == vtInteger && b.Type == vtInteger) {                                                 \
            const int64_t x = a.I, y = b.I;                                                               \
            TqsVariant& d = R[ip->A];                                                                      \
            if (d.IsHeap()) d = TqsVariant();                                                             \
            EXPR;                                                                                         \
        } else                                                                                            \
            R[ip->A] = qsBinary(BOP, a, b);                                                                \
    }                                                                                                     \
    QS_NEXT;
                QS_INT_OP(opMod, boMod, if (y == 0) error(QStringLiteral("Division by zero"), "EDivByZero"); d.Type = vtInteger; d.I = y == -1 ? 0 : x % y)
                QS_INT_OP(opIntDiv, boIntDiv, if (y == 0) error(QStringLiteral("Division by zero"), "EDivByZero"); d.Type = vtInteger; d.I = y == -1 ? int64_t(0 - uint64_t(x)) : x / y)
#undef QS_INT_OP
                case opAnd: R[ip->A] = qsBinary(boAnd, R[ip->B], R[ip->C]); break;
                case opOr: R[ip->A] = qsBinary(boOr, R[ip->B], R[ip->C]); break;
                case opXor: R[ip->A] = qsBinary(boXor, R[ip->B], R[ip->C]); break;
                case opShl: R[ip->A] = qsBinary(boShl, R[ip->B], R[ip->C]); break;
                case opShr: R[ip->A] = qsBinary(boShr, R[ip->B], R[ip->C]); break;
                case opConcat:
                    // Needs a string destination that is also the left operand, and a different
                    // register on the right. The right side may have any type that converts to
                    // text: 'a' & 5 appends '5'. Other cases build a new value.
                    if (ip->A == ip->B && R[ip->A].Type == vtString && ip->C != ip->A)
                        R[ip->A].Str().append(R[ip->C].ToString()); // s = s & t grows in place
                    else
                        R[ip->A] = qsBinary(boConcat, R[ip->B], R[ip->C]);
                    break;
                // In an array, the items are compared one by one until one is equal. In a string,
                // the value is searched as text, so 'bc' is found in 'abcd'; letter case counts.
                case opIn: {
                    const TqsVariant& v = R[ip->B];
                    const TqsVariant& set = refTarget(R[ip->C]);
                    bool found = false;
                    if (set.Type == vtArray) {
                        for (const auto& x : set.Arr()->Items)
                            if (qsEquals(v, x)) { found = true; break; }
                    } else if (set.Type == vtString)
                        found = set.Str().contains(v.ToString());
                    else
                        error(QStringLiteral("Set or array required for 'in'"));
                    R[ip->A] = TqsVariant(found);
                    break;
                }
                case opNeg: {
                    const TqsVariant& a = R[ip->B];
                    if (a.Type == vtDouble) setDouble(R[ip->A], -a.D);
                    else R[ip->A] = qsNegate(a);
                    break;
                }
                case opNot: R[ip->A] = qsNot(R[ip->B]); break;
                case opIs: {
                    const TqsVariant& v = refTarget(R[ip->B]);
                    const TqsClass* c = Syms[size_t(ip->C)].Class;
                    // Nil and values that are no objects give False instead of an error.
                    R[ip->A] = TqsVariant(v.Type == vtObject && v.O.Instance && v.O.Class && v.O.Class->InheritsFrom(c));
                    break;
                }
                // pc already points to the next instruction, so a smaller target means a jump
                // back, and these are what loops are made of. The check comes before pc changes,
                // so an abort is reported at the jump itself.
                QS_OP(opJmp)
                    if (size_t(ip->A) < pc) checkAbort();
                    pc = size_t(ip->A);
                    QS_NEXT;
                QS_OP(opJmpF) {
                    const TqsVariant& c = R[ip->A];
                    if (!(c.Type == vtBoolean ? c.B : c.ToBool())) {
                        if (size_t(ip->B) < pc) checkAbort();
                        pc = size_t(ip->B);
                    }
                }
                QS_NEXT;
                // Values that are not Boolean are converted with ToBool, as in opJmpF.
                QS_OP(opJmpT) {
                    const TqsVariant& c = R[ip->A];
                    if (c.Type == vtBoolean ? c.B : c.ToBool()) {
                        if (size_t(ip->B) < pc) checkAbort();
                        pc = size_t(ip->B);
                    }
                }
                QS_NEXT;
                // Jumps only on a real Boolean False. A value of another type is not converted and
                // falls through, so the code that follows still gets to run.
                case opJmpFB:
                    if (R[ip->A].Type == vtBoolean && !R[ip->A].B) pc = size_t(ip->B);
                    break;
                // The counterpart for a Boolean True, with the same rule for other types.
                case opJmpTB:
                    if (R[ip->A].Type == vtBoolean && R[ip->A].B) pc = size_t(ip->B);
                    break;
// A comparison and its jump: number pairs compare inline, anything else
// through the variant rules and the truth of their value, as opJmpF has it.
#define QS_CMP_JMP(OPC, BOP, CMP)                                                                         \
    QS_OP(OPC) {                                                                                          \
        const TqsVariant& a = R[ip->A];                                                                    \
        const TqsVariant& b = ip->NArgs ? K[ip->C] : R[ip->C];                                               \
        bool t;                                                                                           \
        if (a.Type == vtInteger && b.Type == vtInteger)                                                   \
            t = a.I CMP b.I;                                                                              \
        else if (floatPair(a, b, x, y))                                                                   \
            t = x CMP y;                                                                                  \
        else {                                                                                            \
            const TqsVariant c = qsBinary(BOP, a, b);                                                     \
            t = c.Type == vtBoolean ? c.B : c.ToBool();                                                   \
        }                                                                                                 \
        if (!t) {                                                                                         \
            if (size_t(ip->B) < pc) checkAbort();                                                          \
            pc = size_t(ip->B);                                                                            \
        }                                                                                                 \
    }                                                                                                     \
    QS_NEXT;
                // Each jumps when its comparison is false instead of testing the opposite one,
                // which matters for NaN: NaN < 1 is false, so opJmpNotLt jumps, while a test for
                // NaN >= 1 would not.
                QS_CMP_JMP(opJmpNotEq, boEq, ==)
                QS_CMP_JMP(opJmpNotNe, boNe, !=)
                QS_CMP_JMP(opJmpNotLt, boLt, <)
                QS_CMP_JMP(opJmpNotLe, boLe, <=)
                QS_CMP_JMP(opJmpNotGt, boGt, >)
                QS_CMP_JMP(opJmpNotGe, boGe, >=)
#undef QS_CMP_JMP
                case opForPrep: {
                    // Counter in R[A] and limit in R[A + 1] become integers once, before the first
                    // round, so opForLoop can read the limit without converting it.
                    R[ip->A] = TqsVariant(R[ip->A].ToInt());
                    R[ip->A + 1] = TqsVariant(R[ip->A + 1].ToInt());
                    // The sign of the step C gives the direction. An empty range skips the body:
                    // with step 1, counting from 5 to 4 jumps to B at once.
                    if (ip->C > 0 ? R[ip->A].I > R[ip->A + 1].I : R[ip->A].I < R[ip->A + 1].I) pc = size_t(ip->B);
                    break;
                }
                QS_OP(opForLoop) {
                    TqsVariant& c = R[ip->A];
                    // The loop body may have assigned another type to the counter.
                    if (c.Type != vtInteger) c = TqsVariant(c.ToInt());
                    // A step past the integer range ends the loop: a loop up
                    // to the largest integer stops after it.
                    int64_t next;
                    // With limit 4 and step 1, a counter of 3 becomes 4 and the body runs again;
                    // from 4 the next value 5 is past the limit, so the loop ends and the counter
                    // keeps 4.
                    if (!__builtin_add_overflow(c.I, int64_t(ip->C), &next) &&
                        (ip->C > 0 ? next <= R[ip->A + 1].I : next >= R[ip->A + 1].I)) {
                        checkAbort();
                        c.I = next;
                        pc = size_t(ip->B);
                    }
                }
                QS_NEXT;
                // Adds a step that is held in a register, R[A + 2]. The limit is not compared
                // here; the instruction leaves the loop for B only when the integer sum overflows.
                QS_OP(opForStep) {
                    TqsVariant& c = R[ip->A];
                    const TqsVariant& step = R[ip->A + 2];
                    if (c.Type == vtInteger && step.Type == vtInteger) {
                        int64_t next;
                        if (__builtin_add_overflow(c.I, step.I, &next)) pc = size_t(ip->B);
                        else c.I = next;
                    } else
                        c = qsBinary(boAdd, c, step);
                }
                QS_NEXT;
                QS_OP(opCall) {
                    const TqsFunction& callee = *P.Funcs[size_t(ip->B)];
                    checkAbort();
                    // The native stack grows downwards, so a frame address below StackFloor means
                    // that the reserve is reached. All checks stand before the registers are
                    // allocated, so raising here leaves nothing to undo.
                    if (Depth >= kMaxDepth || reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < StackFloor)
                        error(QStringLiteral("Stack overflow"), "EStackOverflow");
                    Mark m;
                    TqsVariant* regs = allocRegs(callee.NRegs, m);
                    // The arguments lie behind R[C] and are moved, not copied, which leaves the
                    // caller's argument registers Empty.
                    TqsVariant* args = &R[ip->C + 1];
                    for (int i = 0; i < ip->NArgs; ++i) moveTo(regs[i], args[i]);
                    // Hops leads from this frame to the scope the callee is declared in: 0 for a
                    // routine nested directly in this one, 1 for a sibling or for this routine
                    // calling itself.
                    Frame f{regs, upFrame(ip->Hops)};
                    struct Guard {
                        TqsVM* vm; TqsVariant* r; int n; Mark m;
                        QS_INLINE ~Guard() { --vm->Depth; vm->releaseRegs(r, n, m); }
                    } g{this, regs, callee.NRegs, m};
                    ++Depth;
                    // The result goes straight into the caller's register. That address survives
                    // the call even if new chunks are added, because only the list of chunks grows
                    // and the chunks themselves stay where they are.
                    run(callee, f, R[ip->A]);
                }
                QS_NEXT;
                // Arguments start at R[A + 1] and the result replaces R[A]. It stays in the
                // context until the handler returns, so an error leaves R[A] unchanged.
                QS_OP(opHCall) {
                    const TqsMethod* m = Syms[size_t(ip->B)].Method;
                    TqsCallContext ctx;
                    hostContext(ctx, E, &R[ip->A + 1], ip->C, m->Name);
                    m->Handler(ctx);
                    R[ip->A] = std::move(ctx.FResult);
                }
                QS_NEXT;
                case opHGet: {
                    const TqsProperty* p = Syms[size_t(ip->B)].Property;
                    TqsCallContext ctx;
                    hostContext(ctx, E, &R[ip->A + 1], ip->C, p->Name);
                    p->Getter(ctx);
                    R[ip->A] = std::move(ctx.FResult);
                    break;
                }
                // There is no result, so the indexes start at R[A] itself and the value follows
                // them: with C = 1 the index is in R[A] and the value in R[A + 1].
                case opHSet: {
                    const TqsProperty* p = Syms[size_t(ip->B)].Property;
                    TqsCallContext ctx;
                    hostContext(ctx, E, &R[ip->A], ip->C, p->Name);
                    ctx.FValue = &R[ip->A + ip->C];
                    p->Setter(ctx);
                    break;
                }
                case opMGet:
                    // C packs two numbers: the argument count in the low 16 bits and the flags
                    // above them, so 0x10002 means 2 arguments and flag value 1. The cast to
                    // unsigned keeps the shift from dragging a sign bit along.
                    GetMember(E, R[ip->A], K[ip->B].Str(), &R[ip->A + 1], ip->C & 0xFFFF, uint32_t(ip->C) >> 16, &F.Cache[pc - 1]);
                    break;
                case opMSet:
                    SetMember(E, R[ip->A], K[ip->B].Str(), &R[ip->A + 1], ip->C, &F.Cache[pc - 1]);
                    break;
                case opIdxGet: {
                    TqsVariant v = indexValue(E, R[ip->A], &R[ip->A + 1], ip->C);
                    R[ip->A] = std::move(v);
                    break;
                }
                // R[A] holds the target, the next n registers the indexes and the one after them
                // the value. The same layout serves SetMember, which expects the value right
                // behind the indexes.
                case opIdxSet: {
                    TqsVariant& target = refTarget(R[ip->A]);
                    const int n = ip->C;
                    TqsVariant& value = R[ip->A + 1 + n];
                    if (target.Type == vtObject) {
                        SetMember(E, target, QString(), &R[ip->A + 1], n, nullptr);
                        break;
                    }
                    TqsVariant* t = &target;
                    // Walks down all indexes but the last, unsharing each array on the way. For
                    // a[1, 2] := v it takes one step with index 1 and leaves index 2 to the
                    // assignment below.
                    for (int i = 0; i + 1 < n; ++i) t = elementRef(*t, R[ip->A + 1 + i]);
                    if (t->Type == vtString) {
                        const int64_t k = R[ip->A + n].ToInt();
                        QString& s = t->Str();
                        if (k < 1 || k > s.size()) error(QStringLiteral("Index %1 out of bounds").arg(k), "ERangeError");
                        const QString c = value.ToString();
                        // Exactly one character is replaced, so the length stays the same: of a
                        // longer text only the first character counts, and an empty text stores
                        // the character with code 0.
                        s.replace(int(k - 1), 1, c.isEmpty() ? QString(QChar(0)) : c.left(1));
                    } else if (t->Type == vtObject) {
                        // The array's element is an object, so the last index goes to its default
                        // property. The value sits one register further on, where SetMember looks
                        // for it.
                        SetMember(E, *t, QString(), &R[ip->A + n], 1, nullptr);
                    } else
                        *elementRef(*t, R[ip->A + n]) = value;
                    break;
                }
                case opElemRef: {
                    TqsVariant* e = elementRef(R[ip->A], R[ip->A + 1]);
                    R[ip->A] = TqsVariant::Ref(e);
                    break;
                }
                case opNewArr: R[ip->A] = TqsVariant::NewArray(ip->B, ip->C); break;
                case opArrLit: {
                    // The items start in R[A], which is also the destination, so the array is
                    // built aside and stored last. With B = 0 the bounds are 0 to -1, an empty
                    // array.
                    TqsVariant a = TqsVariant::NewArray(0, ip->B - 1);
                    for (int i = 0; i < ip->B; ++i) a.Arr()->Items[size_t(i)] = R[ip->A + i];
                    R[ip->A] = std::move(a);
                    break;
                }
                case opArrRange: {
                    // Appends to the array already in R[A]. Two strings of one character each span
                    // a character range, so 'a' to 'c' adds three strings; anything else is
                    // converted to integers.
                    auto& items = R[ip->A].MutableArr().Items;
                    const TqsVariant& lo = R[ip->B];
                    const TqsVariant& hi = R[ip->C];
                    if (lo.Type == vtString && hi.Type == vtString && lo.Str().size() == 1 && hi.Str().size() == 1) {
                        for (char16_t c = lo.Str()[0].unicode(); c <= hi.Str()[0].unicode(); ++c) {
                            items.emplace_back(QString(QChar(c)));
                            // Incrementing a char16_t of 0xFFFF gives 0, and the loop would not
                            // end.
                            if (c == 0xFFFF) break;
                        }
                    } else {
                        const int64_t a = lo.ToInt(), b = hi.ToInt();
                        // Keeps a mistyped bound from filling the memory. A range whose upper
                        // bound is the smaller one, such as 5 to 3, adds nothing.
                        if (b - a > 1000000) error(QStringLiteral("Set range too large"));
                        for (int64_t v = a; v <= b; ++v) items.emplace_back(v);
                    }
                    break;
                }
                case opConv: {
                    const TqsVariant& v = refTarget(R[ip->B]);
                    switch (ip->C) {
                    case 0: R[ip->A] = TqsVariant(v.ToInt()); break;
                    case 1: R[ip->A] = TqsVariant(v.ToDouble()); break;
                    case 2: R[ip->A] = TqsVariant(v.ToString()); break;
                    case 3: R[ip->A] = TqsVariant(v.ToBool()); break;
                    case 5: R[ip->A] = TqsVariant::Date(v.ToDouble()); break;
                    // Other codes leave the type alone, but a reference is still resolved to its
                    // value.
                    default: R[ip->A] = v; break;
                    }
                    break;
                }
                // A is the register for the error, B the place to continue at, and C = 1 marks a
                // finally block.
                case opTry: handlers.push_back(Handler{ip->B, ip->A, ip->C == 1}); break;
                case opPopTry: handlers.pop_back(); break;
                // An integer in R[A] means that an error led into the finally block; on the normal
                // way in, the register must hold another type. The error thrown again goes to the
                // next outer handler, because this block's own entry is already off the list.
                case opEndFin:
                    if (R[ip->A].Type == vtInteger) {
                        std::exception_ptr e = pending[size_t(R[ip->A].I)];
                        R[ip->A] = TqsVariant();
                        std::rethrow_exception(e);
                    }
                    break;
                case opRaise: {
                    const TqsVariant& v = refTarget(R[ip->A]);
                    if (qsIsFreedObject(v)) error(QStringLiteral("Object has been freed"));
                    if (v.Type == vtObject && v.O.Instance && v.O.Class && v.O.Class->InheritsFrom(E.ExceptionClass())) {
                        auto* o = static_cast<TqsExceptionObject*>(v.O.Instance);
                        // With B set, the error keeps the place recorded in the exception object.
                        // Otherwise the line is 0 and the catch block below fills in that of this
                        // instruction.
                        EqsError err(o->Message, v.O.Class->Name(), ip->B ? o->Line : 0, ip->B ? o->Col : 0);
                        if (ip->B) err.UnitName = o->UnitName;
                        throw err;
                    }
                    // A value that is no exception object is raised as an error with its text as
                    // the message.
                    throw EqsError(v.ToString());
                }
                case opMatchExc: {
                    const TqsVariant& v = R[ip->B];
                    R[ip->A] = TqsVariant(v.Type == vtObject && v.O.Class && v.O.Class->InheritsFrom(Syms[size_t(ip->C)].Class));
                    break;
                }
                case opLen: {
                    // A copy, since GetMember overwrites the variant it is given. An object has to
                    // offer a Count member. Empty and Null have length 0, so iterating over them
                    // does nothing.
                    TqsVariant v = refTarget(R[ip->B]);
                    if (v.Type == vtArray) R[ip->A] = TqsVariant(int64_t(v.Arr()->Items.size()));
                    else if (v.Type == vtString) R[ip->A] = TqsVariant(int64_t(v.Str().size()));
                    else if (v.Type == vtObject) {
                        GetMember(E, v, QStringLiteral("Count"), nullptr, 0, 0, nullptr);
                        R[ip->A] = TqsVariant(v.ToInt());
                    } else if (v.Type == vtEmpty || v.Type == vtNull)
                        R[ip->A] = TqsVariant(int64_t(0));
                    else
                        error(QStringLiteral("Cannot iterate over a value of type %1").arg(v.TypeName()));
                    break;
                }
                case opElemAt: {
                    TqsVariant v = refTarget(R[ip->B]);
                    // Counts from 0 whatever the array's lower bound is: bounds 5 to 7 are read
                    // with 0, 1 and 2. The index must be an integer below the length that opLen
                    // gave.
                    const int64_t i = R[ip->C].I;
                    if (v.Type == vtArray) R[ip->A] = v.Arr()->Items[size_t(i)];
                    else if (v.Type == vtString) R[ip->A] = TqsVariant(QString(v.Str()[int(i)]));
                    else {
                        TqsVariant idx(i);
                        GetMember(E, v, QString(), &idx, 1, mfIndex, nullptr);
                        R[ip->A] = std::move(v);
                    }
                    break;
                }
                QS_OP(opRet)
                    // The routine's registers are cleared on return: the
                    // value moves out.
                    moveTo(AResult, R[ip->A]);
                    return;
                // Takes effect for this routine's call only, because resumeNext is local to run.
                case opOnError: resumeNext = ip->A != 0; break;
                case opLine:
                    // Only in programs compiled for a debugger.
                    checkAbort();
                    debugLine(F, AFrame, ip->A);
                    break;
                // Every opcode the compiler makes has its case: the jump
                // needs no range check.
                default: __builtin_unreachable();
                }
            }
        } catch (...) {
            // The engine was freed while the run was paused: unwind only.
            if (EngineGone) throw;
            // Give the error its place in the source and hand it to the
            // innermost handler of this routine, if any.
            EqsError err(QString{});
            // Throws the current exception again to sort it by type. One that matches none of the
            // types below leaves run from here, past the script's handlers.
            try {
                throw;
            } catch (const EqsError& e) {
                err = e;
            } catch (const EqvException& e) {
                err = EqsError(e.Message());
            } catch (const std::bad_alloc&) {
                err = EqsError(QStringLiteral("Out of memory"), QStringLiteral("EOutOfMemory"));
            } catch (const std::exception& e) {
                err = EqsError(QString::fromUtf8(e.what()));
            }
            // Filled in only once: an error that comes up from a called routine already has its
            // line, and it keeps the innermost place on its way through the callers.
            if (err.Line == 0 && pc > 0) {
                err.Line = F.Pos[pc - 1].first;
                err.Col = F.Pos[pc - 1].second;
            }
            // An aborted run ends here, whatever error was on its way: no
            // handler or finally block runs.
            if (E.AbortRequested()) {
                // Whatever went wrong during an abort, the caller gets an EAbort, with the place
                // of the original error.
                if (err.ClassName != QLatin1String("EAbort"))
                    err = EqsError(QStringLiteral("Script aborted"), QStringLiteral("EAbort"), err.Line, err.Col);
                throw err;
            }
            if (handlers.empty()) {
                // Errors resume at the next statement; try blocks of this
                // routine take precedence.
                if (resumeNext && pc > 0 && F.ResumeAt[pc - 1] >= 0) {
                    // The message is kept for the script to ask about. An empty one is replaced,
                    // so that a text is there even for an error without a message.
                    E.SkippedError = err.Message().isEmpty() ? QStringLiteral("Error") : err.Message();
                    pc = size_t(F.ResumeAt[pc - 1]);
                    continue;
                }
                throw err;
            }
            // The entry is taken off before its block runs, so an error inside that except or
            // finally block goes to the next outer handler and not back to the same one.
            const Handler h = handlers.back();
            handlers.pop_back();
            if (h.Finally) {
                // Stored with its position already filled in, so opEndFin later raises it with the
                // original place and not that of the finally block.
                pending.push_back(std::make_exception_ptr(err));
                R[h.Reg] = TqsVariant(int64_t(pending.size() - 1));
            } else
                R[h.Reg] = makeException(err);
            pc = size_t(h.Target);
        }
    }
#undef QS_NEXT
#undef QS_OP
}
