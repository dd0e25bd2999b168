#pragma once
// The script engine's hosting interface: engine instances per dialect, host
// classes with methods and properties, global functions, constants and
// objects, the source, and execution.
//
// One runtime serves every dialect: a front end parses its dialect into the
// common syntax tree (qsAst.h), the compiler turns that into register code
// (qsCompiler.h) and the virtual machine runs it (qsVM.cpp). Compiled
// programs are cached process-wide, keyed by dialect, source and the shape of
// the engine's registrations, since formulas run the same text many times.
//
// Dynamic-library calls: the permission flag is stored for the host, but no
// script can call native libraries in this engine.
//
// All engines run on the main thread only; Abort and RequestPoll are the
// calls that any thread may make.
#include "platform/scripter/qsErrors.h"
#include "platform/scripter/qsVariant.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class TqsEngine;
class TqsVM;
class TqsDebugger;
struct TqsAstProgram;
class TqsClass;
class TqsCallContext;
struct TqsProgram;
struct TqsMethod;
struct TqsProperty;

enum TqsDialect { qdPascal, qdBasic };

// The kind of a result or property value: a hint for the host and for
// conversion of handler results; values stay variants.
enum TqsKind { tkNone, tkVariant, tkInteger, tkFloat, tkString, tkBoolean, tkDate, tkObject, tkArray };

using TqsHandler = std::function<void(TqsCallContext&)>;

struct TqsMethod
{
    QString Name;
    int ArgCount = 0;      // the most arguments it takes
    int OptionalCount = 0; // trailing arguments that may be left out
    TqsKind ResultKind = tkNone;
    TqsClass* ResultClass = nullptr;
    TqsHandler Handler;
    bool IsClassMethod = false;
    std::vector<bool> ByRef; // per argument position

    int MinArgs() const { return ArgCount - OptionalCount; }
    bool IsByRef(int AIndex) const { return AIndex >= 0 && size_t(AIndex) < ByRef.size() && ByRef[size_t(AIndex)]; }
    // Marks argument positions (0-based) as passed by reference: the handler
    // writes them back with TqsCallContext::SetArg.
    TqsMethod* SetVarArgs(std::initializer_list<int> APositions);
    TqsEngine* FEngineOf = nullptr; // told when the by-reference positions change
};

struct TqsProperty
{
    QString Name;
    TqsKind Kind = tkVariant;
    TqsHandler Getter; // empty: write-only
    TqsHandler Setter; // empty: read-only
    int IndexCount = 0;
    TqsClass* ValueClass = nullptr;
};

// How a late-bound member is used (TqsClass::DynamicInvoke).
enum TqsInvokeKind { ikGet, ikCall, ikSet };

class TqsClass
{
public:
    TqsClass(TqsEngine* AEngine, const QString& AName, TqsClass* AAncestor);
    const QString& Name() const { return FName; }
    TqsClass* Ancestor() const { return FAncestor; }
    TqsEngine* Engine() const { return FEngine; }
    // Never reused, so caches can tell classes apart across engines.
    uint64_t Serial() const { return FSerial; }
    bool InheritsFrom(const TqsClass* AClass) const;

    // Defining a member of a name that exists replaces it.
    TqsMethod* DefineMethod(const QString& AName, int AArgCount, TqsKind AResultKind, TqsClass* AResultClass,
                            TqsHandler AHandler, bool AIsClassMethod = false, int AOptionalCount = 0);
    TqsProperty* DefineProperty(const QString& AName, TqsKind AKind, TqsHandler AGetter, TqsHandler ASetter,
                                int AIndexCount = 0, TqsClass* AValueClass = nullptr);
    // The property that "obj[i]" and "obj(i)" reach.
    void SetDefaultProperty(const QString& AName);

    // Lookups walk the ancestors; names are case-insensitive.
    TqsMethod* FindMethod(const QString& AName) const;
    TqsProperty* FindProperty(const QString& AName) const;
    TqsProperty* DefaultProperty() const;

    // Frees an instance that a script made with a constructor and did not
    // free itself (also used by Free). Empty: instances are the host's.
    std::function<void(void*)> Destructor;
    // Late binding: called for members that are not defined (automation
    // objects). Returns false when the member does not exist. The name is
    // empty for the default member.
    std::function<bool(TqsCallContext&, const QString&, TqsInvokeKind)> DynamicInvoke;

    // A text that changes when the members change (part of the cache key).
    void AppendShape(QString& AOut) const;

private:
    friend class TqsEngine;
    friend class TqsCompletion;
    TqsEngine* FEngine;
    QString FName;
    TqsClass* FAncestor;
    uint64_t FSerial;
    QHash<QString, std::shared_ptr<TqsMethod>> FMethods;
    QHash<QString, std::shared_ptr<TqsProperty>> FProperties;
    QString FDefaultProperty;
};

// The call context of one handler call.
class TqsCallContext
{
public:
    int ArgCount() const { return FArgCount; }
    const TqsVariant& Arg(int AIndex) const;
    QString ArgString(int AIndex) const { return Arg(AIndex).ToString(); }
    int64_t ArgInt(int AIndex) const { return Arg(AIndex).ToInt(); }
    double ArgFloat(int AIndex) const { return Arg(AIndex).ToDouble(); }
    bool ArgBool(int AIndex) const { return Arg(AIndex).ToBool(); }
    // Writes a value back into a by-reference argument.
    void SetArg(int AIndex, const TqsVariant& AValue);
    void SetResult(const TqsVariant& AValue) { FResult = AValue; }
    TqsVariant& Result() { return FResult; }
    // The instance a method or property is called on (null for globals and
    // class methods) and its class.
    void* Instance() const { return FInstance; }
    TqsClass* InstanceClass() const { return FClass; }
    // The class a constructor makes: the class the script named.
    TqsClass* ConstructClass() const { return FClass; }
    // Index i of an indexed property (the same as argument i).
    const TqsVariant& Index(int AIndex) const { return Arg(AIndex); }
    // The value being assigned, in a property setter.
    const TqsVariant& Value() const;
    TqsEngine& Engine() const { return *FEngine; }
    // The member being called (for DynamicInvoke and shared handlers).
    const QString& MemberName() const { return FMemberName; }
    // Registers an instance made by a constructor: it is freed with its
    // class's Destructor at the end of the run unless the script frees it.
    TqsVariant MakeObject(void* AInstance, TqsClass* AClass = nullptr);

private:
    friend class TqsVM;
    friend class TqsEngine;
    friend class TqsDebugger;
    TqsEngine* FEngine = nullptr;
    TqsVariant* FArgs = nullptr;
    int FArgCount = 0;
    const TqsVariant* FValue = nullptr;
    void* FInstance = nullptr;
    TqsClass* FClass = nullptr;
    QString FMemberName;
    TqsVariant FResult;
};

// A library adds classes, functions and constants to an engine.
class TqsLibrary
{
public:
    virtual ~TqsLibrary() = default;
    virtual QString Name() const = 0;
    virtual void Init(TqsEngine& AEngine) = 0;
};

// What a compiled program refers to outside itself, looked up in the engine
// when it runs.
enum TqsSymbolKind { skNone, skMethod, skProperty, skConstant, skClass };

struct TqsSymbol
{
    TqsSymbolKind Kind = skNone;
    TqsMethod* Method = nullptr;
    TqsProperty* Property = nullptr;
    TqsClass* Class = nullptr; // skClass; for skConstant the object's class when known
    int ConstantSlot = -1;
};

class TqsEngine
{
public:
    explicit TqsEngine(TqsDialect ADialect);
    // An engine made from a configured prototype: it looks up the
    // prototype's classes, global routines and libraries (shared, not
    // copied) and starts with copies of its constants and library options;
    // what it defines itself stays its own. Hosts that run many short-lived
    // scripts configure one prototype per dialect instead of each engine.
    // The prototype must not be changed while engines made from it live.
    explicit TqsEngine(std::shared_ptr<const TqsEngine> APrototype);
    virtual ~TqsEngine();
    TqsEngine(const TqsEngine&) = delete;
    TqsEngine& operator=(const TqsEngine&) = delete;

    TqsDialect Dialect() const { return FDialect; }
    const TqsEngine* Prototype() const { return FPrototype.get(); }
    // The host object the engine runs for; handlers shared through a
    // prototype find their host here.
    void* Host = nullptr;
    // True while Execute runs, also while a debugger holds the run paused; a
    // running engine is never re-entered.
    bool Running() const { return FRunning; }
    // The debugger attached to the engine (TqsDebugger), or nil. Programs
    // compiled while one is attached carry a line instruction per statement;
    // without one the engine runs no line events at all.
    TqsDebugger* Debugger() const { return FDebugger; }

    // Stops the run in progress; safe from any thread (a watchdog timer, the
    // shell's cancel command) and from the run's own host handlers. The
    // script stops at its next loop turn or routine call with the run-time
    // error "Script aborted" at that line; try blocks, finally blocks and
    // "On Error Resume Next" do not see it. A handler that is running when
    // Abort comes finishes first. Without a run in progress it does nothing:
    // each Execute starts with the request cleared.
    void Abort() { FInterrupt.fetch_or(cAbortBit, std::memory_order_relaxed); }
    bool AbortRequested() const { return FInterrupt.load(std::memory_order_relaxed) & cAbortBit; }
    // Asks the run in progress to call OnPoll once, on its own thread, at its
    // next loop turn or routine call; safe from any thread. The host keeps
    // its windows answering during a long run this way (and may call Abort
    // from OnPoll). Without a run in progress it does nothing.
    void RequestPoll() { FInterrupt.fetch_or(cPollBit, std::memory_order_relaxed); }
    std::function<void()> OnPoll;

    // Library options.
    bool UseScriptFiles = false; // "uses" may load units from script files
    bool AllowDLLCalls = false;  // stored for the host; native calls are not supported
    QStringList SearchPath;      // folders searched for unit files, in order
    QString UnitExtension;       // ".pas" for the Pascal-like dialect

    // Adds a library once (by name); the standard library is always present.
    void AddLibrary(std::shared_ptr<TqsLibrary> ALibrary);
    bool HasLibrary(const QString& AName) const;

    // Classes and the global scope.
    TqsClass* DefineClass(const QString& AName, TqsClass* AAncestor = nullptr);
    TqsClass* FindClass(const QString& AName) const;
    TqsMethod* DefineMethod(const QString& AName, int AArgCount, TqsKind AResultKind, TqsClass* AResultClass,
                            TqsHandler AHandler, int AOptionalCount = 0);
    TqsProperty* DefineProperty(const QString& AName, TqsKind AKind, TqsHandler AGetter, TqsHandler ASetter,
                                int AIndexCount = 0, TqsClass* AValueClass = nullptr);
    // Constants keep their slot when given a new value, so compiled programs
    // stay valid.
    void AddConstant(const QString& AName, const TqsVariant& AValue);
    void AddObject(const QString& AName, void* AInstance, TqsClass* AClass);
    bool FindConstant(const QString& AName, TqsVariant& AValue) const;

    // The source, as lines.
    QStringList Lines;
    void SetSource(const QString& ASource) { Lines = ASource.split(QLatin1Char('\n')); }
    QString Source() const { return Lines.join(QLatin1Char('\n')); }

    // Compiles (when the source or the registrations changed) and runs the
    // main block; returns the run's value. Raises EqsScriptError.
    TqsVariant Execute();
    // The last error that "On Error Resume Next" passed over in this run
    // (Basic's Err object); empty when none.
    QString SkippedError;
    // Compiles only; raises EqsScriptError on a compile error.
    void Compile();

    // Calls a routine declared at the top level of the running script, by
    // name (case-insensitive), from a host handler of the current run: the
    // events of host objects (a button's OnClick) reach their script this
    // way. Arguments past the routine's parameters are left out, missing
    // ones are Empty; by-reference parameters write back into AArgs. Returns
    // false, calling nothing, when no run is in progress or the script has
    // no such routine. An error of the routine raises EqsError.
    bool CallRoutine(const QString& AName, std::vector<TqsVariant>& AArgs, TqsVariant* AResult = nullptr);
    // Whether the running script declares such a routine.
    bool HasRoutine(const QString& AName) const;

    // Looks up a global name for the compiler.
    TqsSymbol LookupGlobal(const QString& AName) const;
    // The text of every registration that the compiler relies on.
    const QString& Shape() const;

    // Objects made by constructors during the current run.
    void TrackObject(void* AInstance, TqsClass* AClass);
    bool IsTracked(void* AInstance) const { return FTracked.contains(AInstance); }
    // Frees a tracked object; false when the object is not the engine's.
    bool FreeObject(void* AInstance);

    // Loads the source of a unit named in "uses"; empty when not found or
    // script files are off.
    bool LoadUnitSource(const QString& AUnitName, QString& ASource, QString& AFileName) const;

    // Parses a source in the engine's dialect; raises EqsError.
    std::unique_ptr<TqsAstProgram> Parse(const QString& ASource);
    // The program compiled last (nil before the first compile).
    const TqsProgram* CompiledProgram() const { return FProgram.get(); }

    // Process-wide compiled program cache.
    static void ClearCache();
    static int CacheSize();

    TqsClass* ExceptionClass() const { return FExceptionClass; }
    // The global scope as a class (methods and properties without instance).
    TqsClass* GlobalScope() const { return FGlobals.get(); }
    TqsVariant& ConstantValue(int ASlot) { return FConstValues[size_t(ASlot)]; }

private:
    void Changed() { FShapeValid = false; }
    // The serial of the shape text (a new one whenever it is rebuilt), the
    // part of a derived engine's shape that stands for its prototype.
    uint64_t ShapeSerial() const;
    void CleanupRun();
    std::shared_ptr<TqsProgram> Program();

    friend class TqsClass;
    friend struct TqsMethod;
    friend class TqsVM;
    friend class TqsDebugger;
    friend class TqsCompletion;
    TqsDialect FDialect;
    bool FRunning = false;
    // Called by the run when FInterrupt is set: serves a poll request and
    // answers true when the run is to stop.
    bool ServeInterrupt();
    static constexpr int cAbortBit = 1;
    static constexpr int cPollBit = 2;
    std::atomic<int> FInterrupt{0};
    std::unique_ptr<TqsClass> FGlobals;
    std::vector<std::unique_ptr<TqsClass>> FClasses;
    QHash<QString, TqsClass*> FClassByName;
    QHash<QString, int> FConstSlots;
    // Names an engine made from a prototype added itself (the prototype's
    // names in FConstSlots stay shared, never copied).
    QHash<QString, int> FOwnConstSlots;
    int ConstSlot(const QString& AKey) const;
    std::vector<TqsVariant> FConstValues;
    std::vector<TqsClass*> FConstClasses;
    std::vector<std::shared_ptr<TqsLibrary>> FLibraries;
    QSet<QString> FLibraryNames;
    QHash<void*, TqsClass*> FTracked;
    std::vector<void*> FTrackOrder;
    mutable QString FShape;
    mutable bool FShapeValid = false;
    mutable uint64_t FShapeSerial = 0;
    mutable uint64_t FPrototypeShapeSerial = 0;
    std::shared_ptr<const TqsEngine> FPrototype;
    size_t FPrototypeConstCount = 0;
    QString FCompiledSource;
    QString FCompiledShape;
    std::shared_ptr<TqsProgram> FProgram;
    TqsClass* FExceptionClass = nullptr;
    // The machine of the run in progress.
    TqsVM* FVM = nullptr;
    TqsDebugger* FDebugger = nullptr;
    // Set by the debugger's Halt: the run ends with Null, raising nothing.
    bool FHalted = false;
    // Points at the running Execute's flag that tells it the engine was freed
    // under it (from a debugger's wait while paused).
    bool* FRunFreed = nullptr;
    // Register storage of the virtual machine, kept between runs.
    std::vector<std::unique_ptr<TqsVariant[]>> FRegChunks;
};

// The front end of a dialect: parses source into the common syntax tree.
using TqsParseFn = std::unique_ptr<TqsAstProgram> (*)(const QString& ASource, TqsEngine& AEngine);
// Installs the parser of a dialect (both dialects are built in).
void qsSetFrontEnd(TqsDialect ADialect, TqsParseFn AParse);
