/*
 * Keeps what a script may use (classes, routines, properties, constants), compiles source against
 * it and runs the program in a virtual machine. Registrations are described by a text, the shape;
 * shape and source together are the key of a process-wide program cache, so engines with equal
 * registrations share compiled programs. Definitions that alter the shape call Changed so that it
 * is built again. An engine may be derived from a prototype: lookups fall through to it, while new
 * definitions stay in the derived engine. Execute takes the program, runs it, and afterwards frees
 * the objects the run tracked and left behind.
 */
#include "platform/scripter/qsEngine.h"
#include "platform/scripter/qsDebugger.h"

#include "platform/scripter/qsBasicLib.h"
#include "platform/scripter/qsBasicParser.h"
#include "platform/scripter/qsCompiler.h"
#include "platform/scripter/qsPascalParser.h"
#include "platform/scripter/qsStdLib.h"
#include "platform/scripter/qsVM.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <list>
#include <unordered_map>

namespace {

// Shared by the whole process, so no two classes, nor two states of one class, carry the same
// serial.
std::atomic<uint64_t> gClassSerial{1};
// A new number is drawn at each rebuild of a shape; a derived engine compares numbers instead of
// long texts.
std::atomic<uint64_t> gShapeSerial{1};

// Indexed by TqsDialect, so the order has to follow the enum's values.
TqsParseFn gFrontEnds[2] = {&qsParsePascal, &qsParseBasic};

// The process-wide cache of compiled programs, least recently used last.
struct CacheEntry
{
    // Repeated here so that dropping the oldest entry can also remove it from the index.
    QString Key;
    std::shared_ptr<TqsProgram> Program;
};
constexpr size_t kCacheLimit = 512;
// A linked list, because the index stores iterators into it and these stay valid when entries are
// moved or others are removed.
std::list<CacheEntry>& cacheList()
{
    static std::list<CacheEntry> l;
    return l;
}
QHash<QString, std::list<CacheEntry>::iterator>& cacheIndex()
{
    static QHash<QString, std::list<CacheEntry>::iterator> h;
    return h;
}

} // namespace

void qsSetFrontEnd(TqsDialect ADialect, TqsParseFn AParse) { gFrontEnds[ADialect] = AParse; }

// ---- TqsMethod, TqsClass ----------------------------------------------------

TqsMethod* TqsMethod::SetVarArgs(std::initializer_list<int> APositions)
{
    for (int p : APositions) {
        // The flags grow to the highest position named: {0, 2} gives true, false, true. Positions
        // set by an earlier call stay set.
        if (p < 0) continue;
        if (ByRef.size() <= size_t(p)) ByRef.resize(size_t(p) + 1, false);
        ByRef[size_t(p)] = true;
    }
    // By-reference positions are part of the shape, so programs compiled before must not be taken
    // for the new signature.
    if (FEngineOf) FEngineOf->Changed();
    return this;
}

TqsClass::TqsClass(TqsEngine* AEngine, const QString& AName, TqsClass* AAncestor)
    : FEngine(AEngine), FName(AName), FAncestor(AAncestor), FSerial(gClassSerial++)
{
}

bool TqsClass::InheritsFrom(const TqsClass* AClass) const
{
    // A class counts as inheriting from itself; a null argument gives false.
    for (const TqsClass* c = this; c; c = c->FAncestor)
        if (c == AClass) return true;
    return false;
}

TqsMethod* TqsClass::DefineMethod(const QString& AName, int AArgCount, TqsKind AResultKind, TqsClass* AResultClass,
                                  TqsHandler AHandler, bool AIsClassMethod, int AOptionalCount)
{
    auto m = std::make_shared<TqsMethod>();
    m->Name = AName;
    m->ArgCount = AArgCount;
    // Optional arguments are part of AArgCount: with 2 arguments, a count of 5 becomes 2 and a
    // negative one becomes 0.
    m->OptionalCount = std::clamp(AOptionalCount, 0, AArgCount);
    m->ResultKind = AResultKind;
    m->ResultClass = AResultClass;
    m->Handler = std::move(AHandler);
    m->IsClassMethod = AIsClassMethod;
    m->FEngineOf = FEngine;
    const QString key = AName.toLower();
    // Within one class a name is either a method or a property; the later definition replaces the
    // other kind.
    FProperties.remove(key);
    FMethods.insert(key, m);
    FSerial = gClassSerial++; // members changed: caches must look again
    if (FEngine) FEngine->Changed();
    return m.get();
}

TqsProperty* TqsClass::DefineProperty(const QString& AName, TqsKind AKind, TqsHandler AGetter, TqsHandler ASetter,
                                      int AIndexCount, TqsClass* AValueClass)
{
    auto p = std::make_shared<TqsProperty>();
    p->Name = AName;
    p->Kind = AKind;
    p->Getter = std::move(AGetter);
    p->Setter = std::move(ASetter);
    p->IndexCount = AIndexCount;
    p->ValueClass = AValueClass;
    const QString key = AName.toLower();
    FMethods.remove(key);
    FProperties.insert(key, p);
    FSerial = gClassSerial++;
    if (FEngine) FEngine->Changed();
    return p.get();
}

void TqsClass::SetDefaultProperty(const QString& AName)
{
    // Just the name is kept. It is resolved at lookup, so the property may be defined afterwards.
    FDefaultProperty = AName.toLower();
    FSerial = gClassSerial++;
}

TqsMethod* TqsClass::FindMethod(const QString& AName) const
{
    const QString key = AName.toLower();
    for (const TqsClass* c = this; c; c = c->FAncestor) {
        auto it = c->FMethods.find(key);
        if (it != c->FMethods.end()) return it->get();
        // A property of a nearer class hides an ancestor's method of the same name, so the search
        // ends instead of going on up.
        if (c->FProperties.contains(key)) return nullptr;
    }
    return nullptr;
}

TqsProperty* TqsClass::FindProperty(const QString& AName) const
{
    const QString key = AName.toLower();
    for (const TqsClass* c = this; c; c = c->FAncestor) {
        auto it = c->FProperties.find(key);
        if (it != c->FProperties.end()) return it->get();
        // The counterpart of the rule in FindMethod: a nearer method hides the property.
        if (c->FMethods.contains(key)) return nullptr;
    }
    return nullptr;
}

TqsProperty* TqsClass::DefaultProperty() const
{
    // The nearest class that names a default decides the name, but the property is searched from
    // this class again, so a descendant's redefinition of it is used.
    for (const TqsClass* c = this; c; c = c->FAncestor)
        if (!c->FDefaultProperty.isEmpty()) return FindProperty(c->FDefaultProperty);
    return nullptr;
}

void TqsClass::AppendShape(QString& AOut) const
{
    AOut += FName + QLatin1Char('<') + (FAncestor ? FAncestor->FName : QString()) + (DynamicInvoke ? QLatin1String("*") : QLatin1String("")) + QLatin1Char('{');
    QStringList parts;
    // A method Add with 2 arguments, 1 of them optional, the first by reference and a result of
    // class TList gives add(2/1/i&0:TList). Handlers leave no trace in the text, so engines that
    // differ only in them share programs.
    for (auto it = FMethods.begin(); it != FMethods.end(); ++it) {
        QString s = it.key() + QLatin1Char('(') + QString::number((*it)->ArgCount) + QLatin1Char('/') +
                    QString::number((*it)->OptionalCount) + QLatin1Char('/') + ((*it)->IsClassMethod ? QLatin1Char('c') : QLatin1Char('i'));
        for (size_t i = 0; i < (*it)->ByRef.size(); ++i)
            if ((*it)->ByRef[i]) s += QLatin1Char('&') + QString::number(i);
        if ((*it)->ResultClass) s += QLatin1Char(':') + (*it)->ResultClass->Name();
        parts << s + QLatin1Char(')');
    }
    // A readable and writable property Items with one index and values of class TItem gives
    // items[1rw:TItem].
    for (auto it = FProperties.begin(); it != FProperties.end(); ++it)
        parts << it.key() + QLatin1Char('[') + QString::number((*it)->IndexCount) + ((*it)->Getter ? QLatin1String("r") : QLatin1String("")) +
                     ((*it)->Setter ? QLatin1String("w") : QLatin1String("")) +
                     ((*it)->ValueClass ? QLatin1Char(':') + (*it)->ValueClass->Name() : QString()) + QLatin1Char(']');
    // Sorted so that equal members give equal text in whatever order the tables list them.
    parts.sort();
    AOut += parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

// ---- TqsCallContext ---------------------------------------------------------

const TqsVariant& TqsCallContext::Arg(int AIndex) const
{
    // A static value, because a reference is returned. A handler that reads an argument beyond
    // those passed gets Empty.
    static const TqsVariant empty;
    if (AIndex < 0 || AIndex >= FArgCount) return empty;
    const TqsVariant& v = FArgs[AIndex];
    return v.Type == vtRef ? *v.R : v;
}

void TqsCallContext::SetArg(int AIndex, const TqsVariant& AValue)
{
    if (AIndex < 0 || AIndex >= FArgCount) return;
    TqsVariant& v = FArgs[AIndex];
    // For an argument passed by reference this writes the caller's variable; otherwise just the
    // argument slot changes.
    if (v.Type == vtRef) *v.R = AValue;
    else v = AValue;
}

const TqsVariant& TqsCallContext::Value() const
{
    static const TqsVariant empty;
    return FValue ? *FValue : empty;
}

TqsVariant TqsCallContext::MakeObject(void* AInstance, TqsClass* AClass)
{
    // Without a class given, the object gets the class the call was made on.
    TqsClass* c = AClass ? AClass : FClass;
    // A class without a destructor of its own frees like its ancestor.
    bool owned = false;
    for (TqsClass* k = c; k && !owned; k = k->Ancestor()) owned = bool(k->Destructor);
    // Objects without a destructor anywhere in their class chain are not tracked, so the end of a
    // run leaves them alone.
    if (AInstance && owned) FEngine->TrackObject(AInstance, c);
    return TqsVariant(AInstance, c);
}

// ---- TqsEngine --------------------------------------------------------------

TqsEngine::TqsEngine(TqsDialect ADialect)
    : UnitExtension(ADialect == qdPascal ? QStringLiteral(".pas") : QStringLiteral(".bas")), FDialect(ADialect),
      FGlobals(std::make_unique<TqsClass>(this, QStringLiteral("<global>"), nullptr))
{
    qsInitStandardLibrary(*this);
    // Added after the standard library, so a Basic definition of the same name replaces the
    // standard one.
    if (ADialect == qdBasic) {
        qsInitBasicLibrary(*this);
        qsInitBasicBuiltins(*this);
    }
    FExceptionClass = FindClass(QStringLiteral("Exception"));
}

// The prototype's globals become the ancestor of this engine's own, so its routines are found
// without being copied. Constants are copied, values included, and can then change here alone.
// FPrototype keeps the prototype alive, since its classes are used by pointer. Members are
// initialised in the order of their declaration: those that read APrototype must be declared
// before FPrototype, which moves it away, and FPrototypeConstCount after FConstValues.
TqsEngine::TqsEngine(std::shared_ptr<const TqsEngine> APrototype)
    : UseScriptFiles(APrototype->UseScriptFiles), AllowDLLCalls(APrototype->AllowDLLCalls),
      SearchPath(APrototype->SearchPath), UnitExtension(APrototype->UnitExtension), FDialect(APrototype->FDialect),
      FGlobals(std::make_unique<TqsClass>(this, QStringLiteral("<global>"), APrototype->FGlobals.get())),
      FConstSlots(APrototype->FConstSlots), FConstValues(APrototype->FConstValues),
      FConstClasses(APrototype->FConstClasses), FLibraries(APrototype->FLibraries),
      FLibraryNames(APrototype->FLibraryNames), FPrototype(std::move(APrototype)),
      FPrototypeConstCount(FConstValues.size())
{
    FExceptionClass = FPrototype->FExceptionClass;
}

TqsEngine::~TqsEngine()
{
    // Comes first, so that the debugger drops its pointer and its waiting stop can end.
    if (FDebugger) FDebugger->EngineFreed();
    // Set just while Execute is on the stack.
    if (FRunFreed) {
        // Freed from a debugger's wait while its run is paused: the run
        // unwinds after this returns, without touching the engine again; its
        // registers go with the machine.
        *FRunFreed = true;
        FVM->OrphanRegisters();
    }
    // The destructors called here need the classes, which are members and still exist in this
    // body.
    CleanupRun();
    // Every run gives its registers back cleared, also when it raised.
    TqsVM::GiveBackChunks(FRegChunks);
}

void TqsEngine::AddLibrary(std::shared_ptr<TqsLibrary> ALibrary)
{
    if (!ALibrary) return;
    const QString name = ALibrary->Name().toLower();
    if (FLibraryNames.contains(name)) return;
    // Entered before Init, so a library whose Init leads back to adding the same one returns at
    // once instead of recursing. A derived engine inherits the names and does not initialise those
    // libraries again.
    FLibraryNames.insert(name);
    ALibrary->Init(*this);
    FLibraries.push_back(std::move(ALibrary));
    Changed();
}

bool TqsEngine::HasLibrary(const QString& AName) const { return FLibraryNames.contains(AName.toLower()); }

TqsClass* TqsEngine::DefineClass(const QString& AName, TqsClass* AAncestor)
{
    // Defining a class again returns the existing one with its members, so several libraries can
    // extend the same class.
    if (TqsClass* c = FClassByName.value(AName.toLower(), nullptr)) {
        if (AAncestor) c->FAncestor = AAncestor;
        return c;
    }
    // A prototype's class is shared: it is never changed from here, and a
    // definition with another ancestor makes a class of this engine's own.
    if (TqsClass* c = FPrototype ? FPrototype->FindClass(AName) : nullptr)
        if (!AAncestor || c->FAncestor == AAncestor) return c;
    FClasses.push_back(std::make_unique<TqsClass>(this, AName, AAncestor));
    FClassByName.insert(AName.toLower(), FClasses.back().get());
    Changed();
    return FClasses.back().get();
}

TqsClass* TqsEngine::FindClass(const QString& AName) const
{
    // Own classes come first, so one defined here hides the prototype's class of that name.
    if (TqsClass* c = FClassByName.value(AName.toLower(), nullptr)) return c;
    return FPrototype ? FPrototype->FindClass(AName) : nullptr;
}

TqsMethod* TqsEngine::DefineMethod(const QString& AName, int AArgCount, TqsKind AResultKind, TqsClass* AResultClass,
                                   TqsHandler AHandler, int AOptionalCount)
{
    // Global routines are methods of a hidden class, which gives them the same lookup and hiding
    // rules as members.
    return FGlobals->DefineMethod(AName, AArgCount, AResultKind, AResultClass, std::move(AHandler), false, AOptionalCount);
}

TqsProperty* TqsEngine::DefineProperty(const QString& AName, TqsKind AKind, TqsHandler AGetter, TqsHandler ASetter,
                                       int AIndexCount, TqsClass* AValueClass)
{
    return FGlobals->DefineProperty(AName, AKind, std::move(AGetter), std::move(ASetter), AIndexCount, AValueClass);
}

int TqsEngine::ConstSlot(const QString& AKey) const
{
    // Slots of both tables index the same value and class lists; -1 means the name is unknown.
    auto own = FOwnConstSlots.constFind(AKey);
    if (own != FOwnConstSlots.cend()) return *own;
    auto it = FConstSlots.constFind(AKey);
    return it != FConstSlots.cend() ? *it : -1;
}

void TqsEngine::AddConstant(const QString& AName, const TqsVariant& AValue)
{
    const QString key = AName.toLower();
    const int slot = ConstSlot(key);
    TqsClass* cls = AValue.Type == vtObject ? AValue.O.Class : nullptr;
    if (slot >= 0) {
        // An existing constant keeps its slot. Changing Max from 10 to 20 leaves the shape as it
        // is, so compiled programs stay valid and read the new value; a new object class does
        // change the shape.
        FConstValues[size_t(slot)] = AValue;
        if (FConstClasses[size_t(slot)] != cls) {
            FConstClasses[size_t(slot)] = cls;
            Changed();
        }
        return;
    }
    (FPrototype ? FOwnConstSlots : FConstSlots).insert(key, int(FConstValues.size()));
    // The slot just entered is the list size before this append; both lists must grow together to
    // keep the index right.
    FConstValues.push_back(AValue);
    FConstClasses.push_back(cls);
    Changed();
}

void TqsEngine::AddObject(const QString& AName, void* AInstance, TqsClass* AClass)
{
    AddConstant(AName, TqsVariant(AInstance, AClass));
}

bool TqsEngine::FindConstant(const QString& AName, TqsVariant& AValue) const
{
    const int slot = ConstSlot(AName.toLower());
    if (slot < 0) return false;
    AValue = FConstValues[size_t(slot)];
    return true;
}

TqsSymbol TqsEngine::LookupGlobal(const QString& AName) const
{
    TqsSymbol s;
    const QString key = AName.toLower();
    const int c = ConstSlot(key);
    // Fixes the precedence of equal names: constant, routine, property, class. When none matches,
    // the symbol keeps its default kind.
    if (c >= 0) {
        s.Kind = skConstant;
        s.ConstantSlot = c;
        s.Class = FConstClasses[size_t(c)];
        return s;
    }
    if (TqsMethod* m = FGlobals->FindMethod(AName)) {
        s.Kind = skMethod;
        s.Method = m;
        return s;
    }
    if (TqsProperty* p = FGlobals->FindProperty(AName)) {
        s.Kind = skProperty;
        s.Property = p;
        return s;
    }
    if (TqsClass* cl = FindClass(AName)) {
        s.Kind = skClass;
        s.Class = cl;
    }
    return s;
}

const QString& TqsEngine::Shape() const
{
    // The prototype may have been given new definitions since this text was built; its serial
    // reveals that.
    if (FShapeValid && FPrototype && FPrototype->ShapeSerial() != FPrototypeShapeSerial) FShapeValid = false;
    if (!FShapeValid) {
        QString s;
        s += QString::number(int(FDialect)) + QLatin1Char('|');
        // A derived engine's shape is its prototype's (by serial) and what
        // it added or changed itself, so that making one costs little.
        if (FPrototype) {
            FPrototypeShapeSerial = FPrototype->ShapeSerial();
            s += QLatin1Char('P') + QString::number(FPrototypeShapeSerial) + QLatin1Char('|');
        }
        FGlobals->AppendShape(s);
        QStringList classes;
        for (const auto& c : FClasses) {
            QString t;
            c->AppendShape(t);
            classes << t;
        }
        classes.sort();
        s += classes.join(QLatin1Char(';'));
        QStringList consts;
        for (const QHash<QString, int>* table : {&FConstSlots, &FOwnConstSlots})
            for (auto it = table->cbegin(); it != table->cend(); ++it) {
                const size_t slot = size_t(*it);
                const TqsClass* cl = FConstClasses[slot];
                // An inherited constant with an unchanged class is already covered by the
                // prototype's serial. For the others the name and class are written, not the
                // value.
                if (FPrototype && slot < FPrototypeConstCount && cl == FPrototype->FConstClasses[slot]) continue;
                consts << it.key() + (cl ? QLatin1Char(':') + cl->Name() : QString());
            }
        consts.sort();
        s += QLatin1Char('|') + consts.join(QLatin1Char(','));
        // Units come from files: their availability is part of the key.
        s += QLatin1Char('|') + (UseScriptFiles ? SearchPath.join(QLatin1Char(';')) : QString()) + UnitExtension;
        // Programs compiled for a debugger carry line instructions.
        if (FDebugger) s += QLatin1String("|debug");
        FShape = s;
        FShapeValid = true;
        // Drawn even when the text came out the same, so engines derived from this one build
        // theirs again.
        FShapeSerial = gShapeSerial++;
    }
    return FShape;
}

uint64_t TqsEngine::ShapeSerial() const
{
    // Brings the shape up to date first; otherwise the serial could belong to an outdated text.
    Shape();
    return FShapeSerial;
}

void TqsEngine::TrackObject(void* AInstance, TqsClass* AClass)
{
    // An object tracked twice would be destroyed twice; the first registration and its class
    // stand.
    if (!AInstance || FTracked.contains(AInstance)) return;
    // Values taken from now on know when it is freed.
    qsGuardObject(AInstance);
    FTracked.insert(AInstance, AClass);
    FTrackOrder.push_back(AInstance);
}

bool TqsEngine::FreeObject(void* AInstance)
{
    auto it = FTracked.find(AInstance);
    // False tells the caller that the object is not owned by the run, or was freed before.
    if (it == FTracked.end()) return false;
    TqsClass* c = *it;
    // Taken out of both tables before the destructor runs, so a destructor that leads back here
    // for the same object finds nothing to free.
    FTracked.erase(it);
    std::erase(FTrackOrder, AInstance);
    qsObjectFreed(AInstance);
    // Just the nearest destructor in the class chain is called, as in MakeObject's test for
    // ownership.
    for (TqsClass* k = c; k; k = k->Ancestor())
        if (k->Destructor) { k->Destructor(AInstance); break; }
    return true;
}

void TqsEngine::CleanupRun()
{
    // Objects that the run made and did not free, newest first.
    while (!FTrackOrder.empty()) {
        // The list is read anew in each round, because a destructor may free other tracked objects
        // or add new ones.
        void* p = FTrackOrder.back();
        FTrackOrder.pop_back();
        TqsClass* c = FTracked.take(p);
        qsObjectFreed(p);
        for (TqsClass* k = c; k; k = k->Ancestor())
            if (k->Destructor) {
                // This runs inside destructors, where an escaping exception would end the process;
                // one failing object also must not keep the rest from being freed.
                try { k->Destructor(p); } catch (...) {}
                break;
            }
    }
    FTracked.clear();
}

bool TqsEngine::LoadUnitSource(const QString& AUnitName, QString& ASource, QString& AFileName) const
{
    if (!UseScriptFiles) return false;
    // A unit name is a plain identifier: never a path.
    for (QChar c : AUnitName)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.'))) return false;
    if (AUnitName.contains(QLatin1String(".."))) return false;
    for (const QString& dir : SearchPath) {
        const QDir d(dir);
        // Listing and comparing names finds a unit in either letter case on every file system:
        // Utils matches utils.PAS.
        const QStringList entries = d.entryList(QDir::Files);
        for (const QString& e : entries) {
            if (e.compare(AUnitName + UnitExtension, Qt::CaseInsensitive) != 0) continue;
            QFile f(d.filePath(e));
            // An unreadable file is passed over, and a later directory may still supply the unit.
            if (!f.open(QIODevice::ReadOnly)) continue;
            ASource = QString::fromUtf8(f.readAll());
            AFileName = f.fileName();
            return true;
        }
    }
    return false;
}

std::shared_ptr<TqsProgram> TqsEngine::Program()
{
    const QString source = Source();
    const QString& shape = Shape();
    // The quick path for repeated runs of the same source; it needs no key and no cache lookup.
    if (FProgram && FCompiledSource == source && FCompiledShape == shape) return FProgram;
    // The null character marks where the shape ends and the source begins.
    const QString key = shape + QChar(0) + source;
    auto& idx = cacheIndex();
    auto& lst = cacheList();
    auto it = idx.find(key);
    if (it != idx.end()) {
        // Moves the entry to the front as the most recently used; its iterator in the index stays
        // valid.
        lst.splice(lst.begin(), lst, *it);
        FProgram = (*it)->Program;
    } else {
        TqsParseFn parse = gFrontEnds[FDialect];
        if (!parse) throw EqsScriptError(QStringLiteral("No front end for this script language"), 0, 0, true);
        try {
            std::unique_ptr<TqsAstProgram> ast = parse(source, *this);
            // Assigned only on success. After an error FProgram still matches FCompiledSource and
            // FCompiledShape, and nothing enters the cache.
            FProgram = qsCompile(*ast, *this);
        } catch (const EqsError& e) {
            // Adds the phase to the error: true for compiling, where Execute passes false for an
            // error of the run. Position and unit are kept.
            throw EqsScriptError(e.Message(), e.Line, e.Col, true, e.UnitName);
        }
        lst.push_front(CacheEntry{key, FProgram});
        idx.insert(key, lst.begin());
        // Dropping an entry does not end its program while an engine or a run still holds it.
        while (lst.size() > kCacheLimit) {
            idx.remove(lst.back().Key);
            lst.pop_back();
        }
    }
    FCompiledSource = source;
    FCompiledShape = shape;
    return FProgram;
}

void TqsEngine::Compile() { Program(); }

std::unique_ptr<TqsAstProgram> TqsEngine::Parse(const QString& ASource)
{
    TqsParseFn parse = gFrontEnds[FDialect];
    if (!parse) throw EqsError(QStringLiteral("No front end for this script language"));
    // Stores neither a program nor a cache entry, so the debugger can parse an expression while a
    // run is paused.
    return parse(ASource, *this);
}

bool TqsEngine::ServeInterrupt()
{
    // Clears the poll request and learns whether it was set in one atomic step, leaving the other
    // bits, such as an abort, in place. Since it is cleared before OnPoll, a request made
    // meanwhile is served next time.
    if (FInterrupt.fetch_and(~cPollBit, std::memory_order_relaxed) & cPollBit)
        if (OnPoll)
            OnPoll();
    // Read after OnPoll, so an abort requested there takes effect at once.
    return AbortRequested();
}

TqsVariant TqsEngine::Execute()
{
    if (FRunning) throw EqsScriptError(QStringLiteral("The script engine is already running"), 0, 0, false);
    // A shared pointer of its own keeps the program alive through the run, even if the cache is
    // cleared or the engine freed meanwhile.
    std::shared_ptr<TqsProgram> prog = Program();
    SkippedError.clear();
    // Drops an abort or poll request left over from before this run.
    FInterrupt.store(0, std::memory_order_relaxed);
    FHalted = false;
    FRunning = true;
    // Set when the engine is freed while the run is paused in a debugger.
    bool freed = false;
    FRunFreed = &freed;
    // Ends the run on each way out, by return or by exception. When the engine was freed it
    // touches nothing, since e no longer points to an object.
    struct Done {
        TqsEngine* e;
        bool& freed;
        ~Done()
        {
            if (freed) return;
            e->FRunFreed = nullptr;
            e->FVM = nullptr;
            e->CleanupRun();
            e->FRunning = false;
            // Comes last: its handlers may start a new run or free the engine, so FRunning is
            // already false and no member is used afterwards.
            if (e->FDebugger) e->FDebugger->RunEnds();
        }
    } done{this, freed};
    if (FDebugger) FDebugger->RunBegins();
    try {
        // Lives inside the try, so the machine is gone before Done frees the objects the script
        // left.
        TqsVM vm(*this, *prog);
        FVM = &vm;
        return vm.RunMain();
    } catch (const EqsError& e) {
        // A halted run ends silently with Null.
        if (freed || FHalted) return TqsVariant::Null();
        throw EqsScriptError(e.Message(), e.Line, e.Col, false, e.UnitName);
    }
}

bool TqsEngine::CallRoutine(const QString& AName, std::vector<TqsVariant>& AArgs, TqsVariant* AResult)
{
    // Routines can be called only during a run, as the machine exists just then; false also means
    // that the script has no such routine.
    const TqsFunction* f = FVM ? FVM->FindRoutine(AName) : nullptr;
    if (!f) return false;
    // A run paused in a debugger is not re-entered (a host event arriving
    // during the debugger's wait).
    if (FDebugger && FDebugger->Paused()) return false;
    TqsVariant result;
    FVM->CallRoutine(*f, AArgs, result);
    if (AResult) *AResult = std::move(result);
    return true;
}

bool TqsEngine::HasRoutine(const QString& AName) const { return FVM && FVM->FindRoutine(AName); }

void TqsEngine::ClearCache()
{
    // The index goes first because its iterators point into the list. Engines keep the program
    // they hold.
    cacheIndex().clear();
    cacheList().clear();
}

int TqsEngine::CacheSize() { return int(cacheList().size()); }
