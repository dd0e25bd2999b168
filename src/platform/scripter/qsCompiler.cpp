/*
 * Translates a parsed syntax tree into register instructions, one code list per routine, with the
 * main program as function 0. For each routine a Scope is filled with slots, constants and nested
 * routines first; nested bodies are compiled next and the routine's own body last, so a call can
 * refer to a routine by index before its code exists. Statements and expressions recurse over the
 * tree, take temporaries from a rising register counter that is reset when a statement ends, and
 * emit jumps whose targets are patched once known. Names are resolved from the innermost scope
 * outwards, then against the engine's globals. Failures leave as an EqsError carrying a source
 * position.
 */
#include "platform/scripter/qsCompiler.h"

#include <limits>

#include "platform/scripter/qsErrors.h"
#include "platform/scripter/qsStack.h"

#include <QHash>
#include <cstdint>
#include <QSet>

namespace {

// For errors that belong to a tree node; the node supplies the position. Being noreturn, it lets
// callers go on without a return after the call, as the default branches of the switches do.
[[noreturn]] void fail(const QString& AMsg, const TqsNode& n)
{
    throw EqsError(AMsg, QStringLiteral("ECompileError"), n.Line, n.Col);
}

// For errors placed at a declaration's own line and column, or at the position of the code being
// emitted, where no node is at hand.
[[noreturn]] void failAt(const QString& AMsg, int ALine, int ACol)
{
    throw EqsError(AMsg, QStringLiteral("ECompileError"), ALine, ACol);
}

// Type names that act as conversions when called: Integer(x).
int conversionKind(const QString& ALower)
{
    static const QHash<QString, int> kinds = {
        {QStringLiteral("integer"), 0}, {QStringLiteral("int64"), 0}, {QStringLiteral("cardinal"), 0},
        {QStringLiteral("longint"), 0}, {QStringLiteral("byte"), 0}, {QStringLiteral("word"), 0},
        {QStringLiteral("double"), 1}, {QStringLiteral("extended"), 1}, {QStringLiteral("single"), 1},
        {QStringLiteral("real"), 1}, {QStringLiteral("currency"), 1},
        {QStringLiteral("string"), 2}, {QStringLiteral("widestring"), 2}, {QStringLiteral("ansistring"), 2},
        {QStringLiteral("boolean"), 3}, {QStringLiteral("variant"), 4}, {QStringLiteral("olevariant"), 4},
        {QStringLiteral("tdatetime"), 5}};
    return kinds.value(ALower, -1);
}

// How deep the compiler recurses into the syntax tree. Operator chains
// (a + b + c ...) are parsed without recursion but are as deep as they are
// long, so this is the limit on their length as well.
constexpr int kMaxTreeDepth = 4000;

// Where a variable lives, seen from the scope being compiled. Slot is a register number in the
// owning routine; Hops counts the static levels up to that routine and is set for Up alone. A
// routine at depth 3 that reads a local of the one at depth 1 gets Up with Hops 2.
struct Loc
{
    enum Kind { None, Local, Global, Up } K = None;
    int Slot = 0;
    int Hops = 0;
    bool IsRef = false; // a by-reference parameter: the slot holds a reference
};

// A try block that surrounds the code being compiled. FinBlock is read just when Finally is true;
// tryExcept stores null there.
struct TryCtx
{
    bool Finally;
    const TqsNode* FinBlock;
};

struct LoopCtx
{
    // Indexes of the opJmp instructions emitted for break and continue. Their targets lie further
    // on in the code as a rule, so they are collected here and patched when the loop is closed.
    std::vector<int> Breaks, Continues;
    // Size of the scope's Tries when the loop began. Try blocks at or above this index were
    // entered inside the loop and have to be left before a jump out of the body.
    size_t TryDepth;
    uint8_t Kind = 0; // the loop node's Op, matched by a break that names a kind
};

struct WithCtx
{
    // Register that holds the object for the whole with statement; it is released with the
    // statement's other temporaries.
    int Reg;
    TqsClass* Class; // null when not known at compile time
};

// Compile-time state of one routine. Parent links follow the nesting in the source, not the calls,
// and names are looked up along them. The keys of Locals, Consts and Funcs are lower-case names,
// which makes lookup independent of case.
struct Scope
{
    Scope* Parent = nullptr;
    TqsFunction* F = nullptr;
    int Depth = 0;
    const TqsFuncDecl* Decl = nullptr;
    QHash<QString, int> Locals;
    // Slots of by-reference parameters. Such a slot holds a reference, so loads and stores have to
    // go through it. compileFunction is the one place that fills the set, so the main program's
    // scope has none.
    QSet<int> RefSlots;
    QHash<int, TqsClass*> SlotClass;
    QHash<QString, TqsVariant> Consts;
    QHash<QString, int> Funcs;
    // Next free register. Parameters, result and variables come first; temporaries are stacked
    // above them, and setting this back to an earlier mark releases those taken since.
    int NextReg = 0;
    std::vector<TryCtx> Tries;
    std::vector<LoopCtx> Loops;
    std::vector<WithCtx> Withs;
    std::vector<int> ExcRegs; // the caught exception of the handlers being compiled
};

class Compiler
{
public:
    // Whether a debugger is attached is read once, here. It decides for the whole compilation
    // whether line instructions and the tables of local names are produced.
    Compiler(const TqsAstProgram& AAst, TqsEngine& AEngine)
        : Ast(AAst), Engine(AEngine), Debug(AEngine.Debugger() != nullptr) {}

    std::shared_ptr<TqsProgram> Run()
    {
        Prog = std::make_shared<TqsProgram>();
        auto main = std::make_unique<TqsFunction>();
        main->Name = QStringLiteral("main");
        Prog->Funcs.push_back(std::move(main));
        Scope s;
        // Prog->Funcs holds the functions by unique_ptr, so this raw pointer stays valid when
        // later routines make the vector grow.
        s.F = Prog->Funcs[0].get();
        s.Decl = &Ast.Main;
        declareLocals(s, Ast.Main);
        const QString res = Ast.ResultName.toLower();
        // The result shares the slot of a declared variable of that name if there is one;
        // otherwise it gets a slot of its own after the declared variables.
        if (!s.Locals.contains(res))
            s.Locals.insert(res, s.NextReg++);
        Prog->ResultSlot = s.Locals.value(res);
        // Taken before the body is compiled, so the count covers the declared variables and the
        // result but none of the temporaries that follow.
        Prog->NGlobals = s.NextReg;
        compileBody(s, Ast.Main);
        return Prog;
    }

private:
    // Held by each recursive step over the tree: a tree deeper than
    // kMaxTreeDepth, or deeper than the stack allows, fails at the node where
    // it goes too deep.
    class Nest
    {
    public:
        Nest(Compiler& AC, const TqsNode& AAt) : FC(AC)
        {
            // The check comes before the increment: when it throws, the constructor has not
            // finished, the destructor won't run, and Depth keeps its balance.
            if (FC.Depth >= kMaxTreeDepth || qsStackLow()) fail(QStringLiteral("Nesting too deep"), AAt);
            ++FC.Depth;
        }
        ~Nest() { --FC.Depth; }
        Nest(const Nest&) = delete;
        Nest& operator=(const Nest&) = delete;

    private:
        Compiler& FC;
    };

    // ---- Emitting ----------------------------------------------------------
    int gen(Scope& s, TqsOp op, int a = 0, int b = 0, int c = 0, const TqsNode* APos = nullptr)
    {
        s.F->Code.push_back(TqsInstr{.Op = op, .A = a, .B = b, .C = c});
        s.F->Pos.emplace_back(APos ? APos->Line : CurLine, APos ? APos->Col : CurCol);
        return int(s.F->Code.size()) - 1;
    }
    int here(const Scope& s) const { return int(s.F->Code.size()); }
    // opJmp keeps its target in A. Conditional jumps, opTry, opForPrep and opForStep keep theirs
    // in B, because A names a register there. Using the wrong one of the two methods would
    // overwrite an operand.
    void patchA(Scope& s, int at, int target) { s.F->Code[size_t(at)].A = target; }
    void patchB(Scope& s, int at, int target) { s.F->Code[size_t(at)].B = target; }
    // Returns the index of v in the routine's constant table and adds it when no equal entry
    // exists. The types have to match too, so the integer 1 and the double 1.0 stay separate
    // entries.
    int constant(Scope& s, const TqsVariant& v)
    {
        auto& K = s.F->K;
        for (size_t i = 0; i < K.size(); ++i)
            if (K[i].Type == v.Type && (v.Type == vtString ? K[i].Str() == v.Str() : K[i].I == v.I)) return int(i);
        K.push_back(v);
        return int(K.size()) - 1;
    }
    // Reserves n consecutive registers and returns the first. Calls and indexed access depend on
    // the block being consecutive. NRegs records the highest use and does not shrink when NextReg
    // is set back, so it can serve as the frame size.
    int alloc(Scope& s, int n = 1)
    {
        const int r = s.NextReg;
        s.NextReg += n;
        if (s.NextReg > s.F->NRegs) s.F->NRegs = s.NextReg;
        if (s.NextReg > 8000) failAt(QStringLiteral("Routine too large"), CurLine, CurCol);
        return r;
    }
    int symbol(const QString& AName, TqsSymbolKind AKind)
    {
        // The kind is part of the key, so one name used both as a property and as a class gets two
        // entries. Spellings that differ in case share an entry, which keeps the first spelling
        // met.
        const QString key = AName.toLower() + QLatin1Char('/') + QString::number(int(AKind));
        auto it = SymIndex.find(key);
        if (it != SymIndex.end()) return *it;
        Prog->SymbolNames.push_back(AName);
        Prog->SymbolKinds.push_back(AKind);
        const int idx = int(Prog->SymbolNames.size()) - 1;
        SymIndex.insert(key, idx);
        return idx;
    }
    void setPos(const TqsNode& n) { CurLine = n.Line; CurCol = n.Col; }

    // ---- Scopes ------------------------------------------------------------
    void declareLocals(Scope& s, const TqsFuncDecl& d)
    {
        for (const auto& v : d.Vars) {
            const QString l = v.Name.toLower();
            // Inside a routine the parameters and, outside Basic, "result" are in Locals already,
            // so a variable with one of those names is refused here. At depth 0 a repeated
            // declaration is accepted and reuses the first one's slot.
            if (s.Locals.contains(l) && s.Depth > 0) failAt(QStringLiteral("Identifier redeclared: '%1'").arg(v.Name), v.Line, v.Col);
            const int slot = s.Locals.contains(l) ? s.Locals.value(l) : s.NextReg++;
            s.Locals.insert(l, slot);
            if (TqsClass* c = Engine.FindClass(v.TypeName)) s.SlotClass.insert(slot, c);
        }
        for (const auto& c : d.Consts) {
            TqsVariant v;
            setPos(*c.Value);
            // constValue reports failure for a non-constant operand and also for an operation that
            // raises an error, so both end in this message.
            if (!constValue(s, *c.Value, v)) failAt(QStringLiteral("Constant expression expected"), c.Line, c.Col);
            s.Consts.insert(c.Name.toLower(), v);
        }
        // Routines are known before any body is compiled, so they may call
        // each other in any order.
        for (const auto& f : d.Funcs) {
            const QString l = f->Name.toLower();
            // The first declaration of a name creates the function and fixes its index. A later
            // one with a body, as after a forward declaration, replaces the entry in FuncDecls, so
            // calls check their arguments against the declaration that is compiled.
            if (!s.Funcs.contains(l)) {
                auto fn = std::make_unique<TqsFunction>();
                fn->Name = f->Name;
                fn->Depth = s.Depth + 1;
                Prog->Funcs.push_back(std::move(fn));
                s.Funcs.insert(l, int(Prog->Funcs.size()) - 1);
                FuncDecls.insert(int(Prog->Funcs.size()) - 1, f.get());
            } else if (f->Body) {
                FuncDecls.insert(s.Funcs.value(l), f.get());
            }
        }
        // The slots above were taken by raising NextReg directly and not through alloc, so the
        // register count has to catch up here.
        s.F->NRegs = std::max(s.F->NRegs, s.NextReg);
    }

    // Emits a routine: nested routines into their own code lists, then variable initialisers, the
    // body and the closing return. Needs the scope as declareLocals left it. The passes over the
    // finished code come last, since they need the jump targets patched and the final code size.
    void compileBody(Scope& s, const TqsFuncDecl& d)
    {
        for (const auto& f : d.Funcs) {
            if (!f->Body) continue;
            compileFunction(s, *f, s.Funcs.value(f->Name.toLower()));
        }
        // Variable initialisers and static arrays.
        for (const auto& v : d.Vars) {
            const int slot = s.Locals.value(v.Name.toLower());
            // Compiling the nested routines has moved the current position, so it is set to this
            // routine's body before the initialisers are emitted.
            setPos(*d.Body);
            if (v.ArrayLow) {
                TqsVariant lo, hi;
                if (!constValue(s, *v.ArrayLow, lo) || !constValue(s, *v.ArrayHigh, hi))
                    failAt(QStringLiteral("Constant expression expected"), v.Line, v.Col);
                // The bounds are compile-time constants and travel as plain integers in the
                // instruction: for an array from 1 to 10 in slot 4 the operands are 4, 1, 10.
                gen(s, opNewArr, slot, int(lo.ToInt()), int(hi.ToInt()));
            } else if (v.Init)
                expr(s, *v.Init, slot);
        }
        if (d.Body) stmt(s, *d.Body);
        // A procedure has no result slot, so its closing return needs a register holding Empty. An
        // exit from a procedure lands on the opLoadEmpty and not on the return, and so is not
        // folded into a return by the loop below.
        if (s.Depth > 0 && s.F->ResultSlot < 0) {
            // A procedure returns Empty.
            const int r = alloc(s);
            gen(s, opLoadEmpty, r);
            gen(s, opRet, r);
        } else
            gen(s, opRet, s.Depth == 0 ? Prog->ResultSlot : s.F->ResultSlot);
        // A jump to a return returns at once.
        for (TqsInstr& in : s.F->Code)
            if (in.Op == opJmp && s.F->Code[size_t(in.A)].Op == opRet) in = s.F->Code[size_t(in.A)];
        // Cache and ResumeAt run parallel to Code, so they are sized when no more instructions can
        // follow. Instructions outside a statement, such as initialisers and the closing return,
        // keep -1: there is no statement to resume after.
        s.F->Cache.resize(s.F->Code.size());
        s.F->ResumeAt.resize(s.F->Code.size(), -1);
        if (Debug) {
            s.F->Parent = s.Parent ? s.Parent->F : nullptr;
            s.F->DebugLocals = s.Locals;
            // Without an entry "result", as in the Basic-like dialect, the function's value would
            // have no name in the debugger's table; it is listed under the function's own name,
            // unless a local has that name.
            if (s.Depth > 0 && s.F->ResultSlot >= 0 && !s.F->DebugLocals.contains(d.Name.toLower()))
                s.F->DebugLocals.insert(d.Name.toLower(), s.F->ResultSlot);
            s.F->DebugConsts = s.Consts;
        }
    }

    // Compiles one routine into the function that declareLocals created at index. Slots are given
    // in a fixed order: parameters from 0, then the result, then the variables. A function with
    // two parameters has them in 0 and 1, its result in 2 and its first variable in 3.
    void compileFunction(Scope& parent, const TqsFuncDecl& d, int index)
    {
        TqsFunction* f = Prog->Funcs[size_t(index)].get();
        // A function with code has been compiled before, so this is a second body under the same
        // name in one scope.
        if (!f->Code.empty()) failAt(QStringLiteral("Identifier redeclared: '%1'").arg(d.Name), d.Line, d.Col);
        Scope s;
        s.Parent = &parent;
        s.F = f;
        s.Depth = parent.Depth + 1;
        s.Decl = &d;
        f->NParams = int(d.Params.size());
        for (const auto& p : d.Params) {
            const int slot = s.NextReg++;
            s.Locals.insert(p.Name.toLower(), slot);
            f->ByRef.push_back(p.ByRef);
            if (p.ByRef) s.RefSlots.insert(slot);
        }
        if (d.IsFunction) {
            f->ResultSlot = s.NextReg++;
            // In the Basic-like dialect a function returns through its own
            // name; "Result" stays the script's global value.
            if (Engine.Dialect() != qdBasic) s.Locals.insert(QStringLiteral("result"), f->ResultSlot);
        }
        declareLocals(s, d);
        compileBody(s, d);
    }

    // Looks a variable up from the scope outwards.
    Loc findVar(Scope& s, const QString& lower)
    {
        Loc l;
        for (Scope* sc = &s; sc; sc = sc->Parent) {
            auto it = sc->Locals.find(lower);
            if (it == sc->Locals.end()) {
                if (sc->Consts.contains(lower) || sc->Funcs.contains(lower)) return l;
                continue;
            }
            l.Slot = *it;
            l.IsRef = sc->RefSlots.contains(*it);
            if (sc == &s) l.K = Loc::Local;
            else if (sc->Depth == 0) l.K = Loc::Global;
            else { l.K = Loc::Up; l.Hops = s.Depth - sc->Depth; }
            return l;
        }
        return l;
    }

    // The class declared for the nearest variable of this name, or null when its type is not a
    // known class. Callers make sure first, through findVar, that the name is a variable.
    TqsClass* varClass(Scope& s, const QString& lower)
    {
        for (Scope* sc = &s; sc; sc = sc->Parent) {
            auto it = sc->Locals.find(lower);
            if (it != sc->Locals.end()) return sc->SlotClass.value(*it, nullptr);
        }
        return nullptr;
    }

    bool findConst(Scope& s, const QString& lower, TqsVariant& v)
    {
        for (Scope* sc = &s; sc; sc = sc->Parent) {
            // A variable hides a constant of the same name, both in the same scope and from a
            // nearer one; the search ends there.
            if (sc->Locals.contains(lower)) return false;
            auto it = sc->Consts.find(lower);
            if (it != sc->Consts.end()) { v = *it; return true; }
        }
        return false;
    }

    // A script routine: its index and the static-link hops from scope s.
    bool findFunc(Scope& s, const QString& lower, int& index, int& hops)
    {
        for (Scope* sc = &s; sc; sc = sc->Parent) {
            // A variable hides a routine of the same name. The exception lets a function that is
            // itself named "Result" call itself, though that name stands for its value among its
            // own locals.
            if (sc->Locals.contains(lower) && !(sc == &s && lower == QLatin1String("result"))) return false;
            auto it = sc->Funcs.find(lower);
            if (it != sc->Funcs.end()) {
                index = *it;
                hops = s.Depth - sc->Depth; // the callee's parent is sc
                return true;
            }
        }
        return false;
    }

    // The current routine's own name used as a variable means its result.
    bool isOwnResult(Scope& s, const QString& lower) const
    {
        return s.Depth > 0 && s.Decl && s.Decl->IsFunction && s.Decl->Name.toLower() == lower && s.F->ResultSlot >= 0;
    }

    // A variable, or inside a function its own result under the function's
    // name: what an assignment or a by-reference argument can reach.
    Loc findTarget(Scope& s, const QString& lower)
    {
        // In a function F the assignment F := 1 finds no variable, because F is known as a routine
        // in the enclosing scope. It is then turned into a Local at the function's result slot.
        // This holds for the function being compiled, not for one that encloses it.
        Loc loc = findVar(s, lower);
        if (loc.K == Loc::None && isOwnResult(s, lower)) {
            loc.K = Loc::Local;
            loc.Slot = s.F->ResultSlot;
        }
        return loc;
    }

    // A member of a with-object whose class is known at compile time.
    const WithCtx* withMember(Scope& s, const QString& name, bool knownOnly)
    {
        for (auto it = s.Withs.rbegin(); it != s.Withs.rend(); ++it) {
            if (it->Class) {
                if (hasMember(it->Class, name)) return &*it;
            } else if (!knownOnly)
                return &*it;
        }
        return nullptr;
    }

    static bool isBuiltinMember(const QString& lower)
    {
        return lower == QLatin1String("free") || lower == QLatin1String("destroy") || lower == QLatin1String("classname");
    }
    // The built-in members count as present in every class, so checkMember accepts them though
    // neither lookup finds them.
    static bool hasMember(TqsClass* c, const QString& name)
    {
        return c->FindMethod(name) || c->FindProperty(name) || isBuiltinMember(name.toLower());
    }

    // ---- Constant folding --------------------------------------------------
    bool constValue(Scope& s, const TqsNode& n, TqsVariant& v)
    {
        const Nest nest(*this, n);
        switch (n.Kind) {
        case nkConst: v = n.Value; return true;
        case nkNil: v = TqsVariant(nullptr, nullptr); return true;
        case nkName: return findConst(s, n.Name.toLower(), v);
        case nkUnary: {
            TqsVariant a;
            if (!constValue(s, *n.Kids[0], a)) return false;
            if (n.Op == uoAddr) { v = a; return true; }
            try { v = n.Op == uoNeg ? qsNegate(a) : qsNot(a); } catch (const EqsError&) { return false; }
            return true;
        }
        case nkBinary: {
            if (n.Op == boIn) return false;
            TqsVariant a, b;
            if (!constValue(s, *n.Kids[0], a) || !constValue(s, *n.Kids[1], b)) return false;
            // Both sides have been evaluated as constants and have no side effects, so the
            // short-circuit forms can be computed by their plain counterparts.
            const TqsBinOp op = n.Op == boAndThen ? boAnd : (n.Op == boOrElse ? boOr : TqsBinOp(n.Op));
            try { v = qsBinary(op, a, b); } catch (const EqsError&) { return false; }
            return true;
        }
        default: return false;
        }
    }

    // ---- Statements --------------------------------------------------------
    void stmt(Scope& s, const TqsNode& n)
    {
        const Nest nest(*this, n);
        const int start = here(s);
        // For a debugger: a line instruction where a statement begins,
        // unless it shares the line of the statement it belongs to.
        const int outerLine = StmtLine;
        if (Debug && n.Kind != nkBlock) {
            if (n.Line != StmtLine) LineAt = gen(s, opLine, n.Line, 0, 0, &n);
            else LineAt = -1;
            StmtLine = n.Line;
        }
        stmtCode(s, n);
        // The next statement is compared with the line of the statement around it, not with that
        // of the nested one just finished.
        StmtLine = outerLine;
        // An error in these instructions resumes after the statement
        // ("On Error Resume Next"); inner statements set theirs first.
        auto& resume = s.F->ResumeAt;
        // If an outer statement covers instructions 10 to 20 and an inner one 14 to 16, then 14 to
        // 16 resume at 17, and the others, still at -1 here, resume at 21.
        resume.resize(s.F->Code.size(), -1);
        for (int i = start; i < here(s); ++i)
            if (resume[size_t(i)] < 0) resume[size_t(i)] = here(s);
    }

    void stmtCode(Scope& s, const TqsNode& n)
    {
        setPos(n);
        // Temporaries taken by this statement lie from mark upwards and are released at its end.
        // No register above the mark may be expected to keep its value into the next statement.
        const int mark = s.NextReg;
        switch (n.Kind) {
        case nkBlock:
            for (const auto& k : n.Kids) stmt(s, *k);
            break;
        case nkAssign: assign(s, *n.Kids[0], *n.Kids[1]); break;
        case nkExprStmt: {
            const TqsNode& e = *n.Kids[0];
            if (e.Kind != nkCall && e.Kind != nkName && e.Kind != nkMember && e.Kind != nkIndex)
                fail(QStringLiteral("Statement expected"), e);
            const int r = alloc(s);
            expr(s, e, r, true);
            break;
        }
        case nkIf: {
            const int jf = jumpUnless(s, *n.Kids[0], 0);
            // The jump has already consumed the condition, so its temporaries can be used again by
            // the branches.
            s.NextReg = mark;
            stmt(s, *n.Kids[1]);
            if (n.Kids.size() > 2) {
                const int j = gen(s, opJmp);
                patchB(s, jf, here(s));
                stmt(s, *n.Kids[2]);
                patchA(s, j, here(s));
            } else
                patchB(s, jf, here(s));
            break;
        }
        case nkWhile: {
            // Every test of the condition passes its line for a debugger.
            const int top = Debug && LineAt >= 0 && LineAt == here(s) - 1 ? LineAt : here(s);
            const int jf = jumpUnless(s, *n.Kids[0], 0);
            s.NextReg = mark;
            loopBody(s, *n.Kids[1], top, [&] { patchB(s, jf, here(s)); }, top, n.Op);
            break;
        }
        case nkRepeat: {
            const int top = here(s);
            s.Loops.push_back(LoopCtx{{}, {}, s.Tries.size(), n.Op});
            stmt(s, *n.Kids[1]);
            LoopCtx loop = std::move(s.Loops.back());
            s.Loops.pop_back();
            // The test follows the body, so continue jumps ahead to this point and the condition
            // is still evaluated.
            for (int c : loop.Continues) patchA(s, c, here(s));
            setPos(*n.Kids[0]);
            if (Debug && n.Kids[0]->Line != StmtLine) gen(s, opLine, n.Kids[0]->Line, 0, 0, n.Kids[0].get());
            // With Flag set the loop repeats while the condition is true, otherwise until it
            // becomes true.
            if (n.Flag)
                gen(s, opJmpT, condition(s, *n.Kids[0]), top);
            else
                jumpUnless(s, *n.Kids[0], top);
            for (int b : loop.Breaks) patchA(s, b, here(s));
            break;
        }
        case nkFor: forLoop(s, n); break;
        case nkForEach: forEach(s, n); break;
        case nkCase: caseStmt(s, n); break;
        case nkTryExcept: tryExcept(s, n); break;
        case nkTryFinally: {
            // Register p tells the two ways into the finally block apart. On the normal path it is
            // still Empty; opTry names it as the place for the error. Both paths enter the block
            // at the same instruction, and opEndFin looks at p when the block is done.
            const int p = alloc(s);
            gen(s, opLoadEmpty, p);
            const int t = gen(s, opTry, p, 0, 1);
            s.Tries.push_back(TryCtx{true, n.Kids[1].get()});
            stmt(s, *n.Kids[0]);
            // Taken off before the finally block is compiled: an exit or break inside that block
            // must not leave this try a second time or run the block again.
            s.Tries.pop_back();
            gen(s, opPopTry);
            patchB(s, t, here(s));
            stmt(s, *n.Kids[1]);
            gen(s, opEndFin, p);
            break;
        }
        case nkRaise: {
            if (n.Kids.empty()) {
                // ExcRegs belongs to the routine's scope, so a bare raise needs a handler in the
                // same routine. The innermost handler's exception is the one raised again.
                if (s.ExcRegs.empty()) fail(QStringLiteral("Re-raising an exception only allowed in exception handler"), n);
                gen(s, opRaise, s.ExcRegs.back(), 1);
            } else {
                const int r = exprAny(s, *n.Kids[0]);
                setPos(n);
                gen(s, opRaise, r, 0);
            }
            break;
        }
        case nkWith: {
            for (size_t i = 0; i + 1 < n.Kids.size(); ++i) {
                const int r = alloc(s);
                // The objects are handled from left to right, and each is pushed before the next
                // is compiled, so a later object may be named as a member of an earlier one.
                TqsClass* c = staticClass(s, *n.Kids[i]);
                expr(s, *n.Kids[i], r);
                s.Withs.push_back(WithCtx{r, c});
            }
            stmt(s, *n.Kids.back());
            for (size_t i = 0; i + 1 < n.Kids.size(); ++i) s.Withs.pop_back();
            break;
        }
        case nkBreak:
        case nkContinue: {
            if (s.Loops.empty()) fail(n.Kind == nkBreak ? QStringLiteral("BREAK outside a loop") : QStringLiteral("CONTINUE outside a loop"), n);
            size_t target = s.Loops.size() - 1;
            // A break that names a kind walks outwards to the nearest loop of that kind. For a
            // While inside a For, a break with the For's kind passes the While and records its
            // jump with the For. The try blocks to leave are then counted from the For as well.
            if (n.Kind == nkBreak && n.Op != 0) { // leave the innermost loop of a kind
                while (s.Loops[target].Kind != n.Op) {
                    if (target == 0) fail(QStringLiteral("No loop of this kind to leave"), n);
                    --target;
                }
            }
            unwindTries(s, s.Loops[target].TryDepth);
            const int j = gen(s, opJmp);
            (n.Kind == nkBreak ? s.Loops[target].Breaks : s.Loops[target].Continues).push_back(j);
            break;
        }
        case nkOnError: gen(s, opOnError, n.Flag ? 1 : 0); break;
        case nkExit: {
            if (!n.Kids.empty()) {
                // The value is stored before the try blocks are left, so finally blocks run with
                // the result already in place.
                if (s.Depth == 0) expr(s, *n.Kids[0], Prog->ResultSlot);
                else if (s.F->ResultSlot >= 0) expr(s, *n.Kids[0], s.F->ResultSlot);
                else fail(QStringLiteral("A procedure cannot return a value"), n);
            }
            unwindTries(s, 0);
            // The final return instruction carries the right register.
            ExitJumps.push_back({s.F, gen(s, opJmp)});
            break;
        }
        default: fail(QStringLiteral("Statement expected"), n);
        }
        s.NextReg = mark;
        // Exits jump to the routine's closing return, patched when known.
        if (n.Kind == nkBlock && &n == s.Decl->Body.get()) {
            // The end of the routine's outermost block is where compileBody puts the closing
            // return, so exits can be aimed at the next instruction now. The entries are then
            // dropped, so that they cannot be patched twice.
            for (auto& e : ExitJumps)
                if (e.first == s.F) patchA(s, e.second, here(s));
            std::erase_if(ExitJumps, [&](const auto& e) { return e.first == s.F; });
        }
    }

    // Leaving try blocks by break, continue or exit: their handlers are
    // dropped and finally blocks run on the way out.
    void unwindTries(Scope& s, size_t ADownTo)
    {
        std::vector<TryCtx> saved = s.Tries;
        for (size_t i = saved.size(); i-- > ADownTo;) {
            gen(s, opPopTry);
            if (saved[i].Finally) {
                // While the copy of the finally block is compiled just the outer try blocks count
                // as open; without this, an exit inside it would unwind the same block endlessly.
                s.Tries.resize(i);
                stmt(s, *saved[i].FinBlock);
            }
        }
        // The jump leaves the blocks at run time alone. The source after the break or exit is
        // still inside them, so the compile-time list is put back.
        s.Tries = saved;
    }

    template <typename AfterCond>
    void loopBody(Scope& s, const TqsNode& body, int continueTarget, AfterCond patchExit, int backTo, uint8_t kind)
    {
        s.Loops.push_back(LoopCtx{{}, {}, s.Tries.size(), kind});
        stmt(s, body);
        LoopCtx loop = std::move(s.Loops.back());
        s.Loops.pop_back();
        gen(s, opJmp, backTo);
        patchExit();
        for (int c : loop.Continues) patchA(s, c, continueTarget);
        for (int b : loop.Breaks) patchA(s, b, here(s));
    }

    void forLoop(Scope& s, const TqsNode& n)
    {
        // Integer counting with a constant integer step runs on opForPrep and
        // opForLoop; other steps and fractional bounds take the general loop.
        const TqsNode* stepNode = n.Kids.size() > 4 ? n.Kids[4].get() : nullptr;
        int step = n.Flag ? -1 : 1;
        bool fast = true;
        TqsVariant k;
        if (stepNode) {
            // The step is stored in the instruction as an int; the limits keep it in range, also
            // after the sign is turned for a loop that counts down. With Flag set, a step of 2
            // becomes -2.
            fast = constValue(s, *stepNode, k) && k.Type == vtInteger && k.I > -(int64_t(1) << 30) && k.I < (int64_t(1) << 30);
            if (fast) step = int(n.Flag ? -k.I : k.I);
        }
        // Looks at the start and the limit. A constant such as 2.5 rules out integer counting.
        for (int i = 1; i <= 2 && fast; ++i)
            if (constValue(s, *n.Kids[size_t(i)], k) && k.Type == vtDouble) fast = false;
        if (!fast) {
            forLoopGeneral(s, n, stepNode);
            return;
        }
        // Counter and limit have registers of their own, and the loop variable receives a copy at
        // the start of each round. Assigning to the variable in the body therefore changes neither
        // the number of rounds nor the next value. The limit is evaluated once.
        const int base = alloc(s, 2);
        expr(s, *n.Kids[1], base);
        expr(s, *n.Kids[2], base + 1);
        const int prep = gen(s, opForPrep, base, 0, step);
        // The back jump comes here, before the store, so that each round refreshes the loop
        // variable.
        const int body = here(s);
        storeTo(s, *n.Kids[0], base);
        s.Loops.push_back(LoopCtx{{}, {}, s.Tries.size(), n.Op});
        stmt(s, *n.Kids[3]);
        LoopCtx loop = std::move(s.Loops.back());
        s.Loops.pop_back();
        // Continue goes to opForLoop, which advances the counter. A jump to the start of the body
        // would repeat the same round forever.
        for (int c : loop.Continues) patchA(s, c, here(s));
        gen(s, opForLoop, base, body, step);
        patchB(s, prep, here(s));
        for (int b : loop.Breaks) patchA(s, b, here(s));
    }

    // Counter, limit and step as variants; the step's sign, taken once,
    // chooses the end test.
    void forLoopGeneral(Scope& s, const TqsNode& n, const TqsNode* stepNode)
    {
        // The five registers stay reserved for the whole loop, since the body's temporaries are
        // stacked above them. The last one first holds zero for the sign test and later the result
        // of the end test.
        const int base = alloc(s, 5); // counter, limit, step, step >= 0, test
        expr(s, *n.Kids[1], base);
        expr(s, *n.Kids[2], base + 1);
        if (stepNode) {
            expr(s, *stepNode, base + 2);
            if (n.Flag) gen(s, opNeg, base + 2, base + 2);
        } else
            gen(s, opLoadK, base + 2, constant(s, TqsVariant(int64_t(n.Flag ? -1 : 1))));
        gen(s, opLoadK, base + 4, constant(s, TqsVariant(int64_t(0))));
        gen(s, opGe, base + 3, base + 2, base + 4);
        const int top = here(s);
        // The test depends on the sign of the step. With a step of -0.5 the flag is false, so the
        // code jumps to opLt and ends when the counter is below the limit; with 0.5 it ends when
        // opGt finds the counter above it. A step of zero counts as upward.
        const int down = gen(s, opJmpF, base + 3, 0);
        gen(s, opGt, base + 4, base, base + 1);
        const int done1 = gen(s, opJmpT, base + 4, 0);
        const int toBody = gen(s, opJmp);
        patchB(s, down, here(s));
        gen(s, opLt, base + 4, base, base + 1);
        const int done2 = gen(s, opJmpT, base + 4, 0);
        patchA(s, toBody, here(s));
        storeTo(s, *n.Kids[0], base);
        s.Loops.push_back(LoopCtx{{}, {}, s.Tries.size(), n.Op});
        stmt(s, *n.Kids[3]);
        LoopCtx loop = std::move(s.Loops.back());
        s.Loops.pop_back();
        for (int c : loop.Continues) patchA(s, c, here(s));
        // opForStep has an exit of its own in B, patched to the end of the loop like those of the
        // two end tests.
        const int stepAt = gen(s, opForStep, base, 0);
        gen(s, opJmp, top);
        patchB(s, stepAt, here(s));
        patchB(s, done1, here(s));
        patchB(s, done2, here(s));
        for (int b : loop.Breaks) patchA(s, b, here(s));
    }

    void forEach(Scope& s, const TqsNode& n)
    {
        const int coll = alloc(s);
        const int idx = alloc(s);
        const int cnt = alloc(s);
        const int tmp = alloc(s);
        expr(s, *n.Kids[1], coll);
        gen(s, opLoadK, idx, constant(s, TqsVariant(int64_t(0))));
        // The length is read once before the first round, so the number of rounds does not follow
        // later changes to the collection. An empty collection fails the first test, and the loop
        // variable is not assigned.
        gen(s, opLen, cnt, coll);
        const int top = here(s);
        gen(s, opLt, tmp, idx, cnt);
        const int jf = gen(s, opJmpF, tmp, 0);
        gen(s, opElemAt, tmp, coll, idx);
        storeTo(s, *n.Kids[0], tmp);
        s.Loops.push_back(LoopCtx{{}, {}, s.Tries.size(), n.Op});
        stmt(s, *n.Kids[2]);
        LoopCtx loop = std::move(s.Loops.back());
        s.Loops.pop_back();
        for (int c : loop.Continues) patchA(s, c, here(s));
        gen(s, opAddK, idx, idx, constant(s, TqsVariant(int64_t(1))));
        gen(s, opJmp, top);
        patchB(s, jf, here(s));
        for (int b : loop.Breaks) patchA(s, b, here(s));
    }

    void caseStmt(Scope& s, const TqsNode& n)
    {
        // The selector is evaluated once and compared with the labels in source order. The tests
        // of an arm come before its body, and a failed arm goes on to the next. For the labels
        // 1..3, 5 and the value 5, the range's upper test fails, opEq matches and the body is
        // entered.
        const int sel = alloc(s);
        const int t = alloc(s);
        expr(s, *n.Kids[0], sel);
        std::vector<int> toEnd;
        const size_t arms = n.Kids.size() - (n.Flag ? 1 : 0);
        for (size_t i = 1; i < arms; ++i) {
            const TqsNode& arm = *n.Kids[i];
            std::vector<int> toBody;
            for (size_t l = 0; l + 1 < arm.Kids.size(); ++l) {
                const TqsNode& lab = *arm.Kids[l];
                setPos(lab);
                if (lab.Kind == nkRange) {
                    const int lo = exprAny(s, *lab.Kids[0]);
                    gen(s, opGe, t, sel, lo);
                    // Below the lower bound the upper one is skipped altogether, so its expression
                    // is not evaluated.
                    const int skip = gen(s, opJmpF, t, 0);
                    const int hi = exprAny(s, *lab.Kids[1]);
                    gen(s, opLe, t, sel, hi);
                    toBody.push_back(gen(s, opJmpT, t, 0));
                    patchB(s, skip, here(s));
                } else {
                    const int v = exprAny(s, lab);
                    gen(s, opEq, t, sel, v);
                    toBody.push_back(gen(s, opJmpT, t, 0));
                }
                // Drops the registers taken for this label's bounds but keeps the selector and the
                // test register, so a long list of labels does not use up registers.
                s.NextReg = t + 1;
            }
            const int next = gen(s, opJmp);
            for (int j : toBody) patchB(s, j, here(s));
            stmt(s, *arm.Kids.back());
            toEnd.push_back(gen(s, opJmp));
            patchA(s, next, here(s));
        }
        if (n.Flag) stmt(s, *n.Kids.back());
        for (int j : toEnd) patchA(s, j, here(s));
    }

    void tryExcept(Scope& s, const TqsNode& n)
    {
        // One register receives the caught exception for every handler of this try. It stays
        // reserved until the statement ends, which lets a handler's variable be that register
        // itself.
        const int exc = alloc(s);
        const int t = alloc(s);
        const int tr = gen(s, opTry, exc, 0, 0);
        s.Tries.push_back(TryCtx{false, nullptr});
        stmt(s, *n.Kids[0]);
        // Handlers run outside their own try: a break or exit in one of them must not emit another
        // opPopTry for it.
        s.Tries.pop_back();
        gen(s, opPopTry);
        std::vector<int> toEnd{gen(s, opJmp)};
        patchB(s, tr, here(s));
        s.ExcRegs.push_back(exc);
        const size_t handlers = n.Kids.size() - (n.Flag ? 1 : 0);
        for (size_t i = 1; i < handlers; ++i) {
            const TqsNode& h = *n.Kids[i];
            setPos(h);
            TqsClass* c = Engine.FindClass(h.Name2);
            if (!c) fail(QStringLiteral("Undeclared identifier: '%1'").arg(h.Name2), h);
            gen(s, opMatchExc, t, exc, symbol(h.Name2, skClass));
            const int skip = gen(s, opJmpF, t, 0);
            if (!h.Name.isEmpty()) {
                // The handler's variable is a local of the handler only.
                const QString l = h.Name.toLower();
                const bool had = s.Locals.contains(l);
                const int old = s.Locals.value(l);
                const bool hadClass = s.SlotClass.contains(exc);
                // The name stands for the exception's register while the handler is compiled.
                // Afterwards an outer variable of the same name gets its slot back, and the class
                // entry goes, since the register number can be used again for something else.
                s.Locals.insert(l, exc);
                s.SlotClass.insert(exc, c);
                stmt(s, *h.Kids[0]);
                if (had) s.Locals.insert(l, old);
                else s.Locals.remove(l);
                if (!hadClass) s.SlotClass.remove(exc);
            } else
                stmt(s, *h.Kids[0]);
            toEnd.push_back(gen(s, opJmp));
            patchB(s, skip, here(s));
        }
        if (n.Flag) stmt(s, *n.Kids.back());
        else gen(s, opRaise, exc, 1);
        s.ExcRegs.pop_back();
        for (int j : toEnd) patchA(s, j, here(s));
    }

    // Evaluates a condition into a register.
    int condition(Scope& s, const TqsNode& e) { return exprAny(s, e); }

    // Jumps to ATarget when the condition e is false; returns the jump for
    // patching its target (B). A comparison jumps in the same instruction,
    // its right operand read from the constants when it is one.
    int jumpUnless(Scope& s, const TqsNode& e, int ATarget)
    {
        TqsVariant whole;
        // A comparison that is constant as a whole is left to the general path at the end, where
        // it folds to a single value. The others are compiled into one compare-and-jump
        // instruction.
        if (e.Kind == nkBinary && e.Op >= boEq && e.Op <= boGe && !constValue(s, e, whole)) {
            const Nest nest(*this, e);
            const int mark = s.NextReg;
            const int a = exprAny(s, *e.Kids[0]);
            TqsVariant k;
            const bool isK = constValue(s, *e.Kids[1], k);
            const int c = isK ? constant(s, k) : exprAny(s, *e.Kids[1]);
            setPos(e);
            // The opcode is computed by offset, so the negated jump opcodes must stand in the same
            // order as boEq to boGe.
            const int j = gen(s, TqsOp(opJmpNotEq + (e.Op - boEq)), a, ATarget, c);
            // Marks C as an index into the constants instead of a register. The same mark is used
            // by binary.
            s.F->Code[size_t(j)].NArgs = isK ? 1 : 0;
            s.NextReg = mark;
            return j;
        }
        return gen(s, opJmpF, condition(s, e), ATarget);
    }

    // Stores register r into the variable or designator n.
    void storeTo(Scope& s, const TqsNode& n, int r)
    {
        setPos(n);
        if (n.Kind == nkName) {
            const QString l = n.Name.toLower();
            Loc loc = findTarget(s, l);
            if (loc.K != Loc::None) {
                storeLoc(s, loc, r);
                return;
            }
            if (const WithCtx* w = withMember(s, n.Name, true)) {
                setMember(s, w->Reg, n.Name, {}, r, n);
                return;
            }
            TqsVariant cv;
            if (findConst(s, l, cv)) fail(QStringLiteral("Left side cannot be assigned to"), n);
            const TqsSymbol sym = Engine.LookupGlobal(n.Name);
            if (sym.Kind == skProperty) {
                if (!sym.Property->Setter) fail(QStringLiteral("Cannot assign to a read-only property"), n);
                const int base = alloc(s);
                gen(s, opMove, base, r);
                gen(s, opHSet, base, symbol(n.Name, skProperty), 0);
                return;
            }
            if (sym.Kind != skNone) fail(QStringLiteral("Left side cannot be assigned to"), n);
            if (const WithCtx* w = withMember(s, n.Name, false)) {
                setMember(s, w->Reg, n.Name, {}, r, n);
                return;
            }
            fail(QStringLiteral("Undeclared identifier: '%1'").arg(n.Name), n);
        }
        if (n.Kind == nkMember) {
            const int obj = alloc(s);
            expr(s, *n.Kids[0], obj);
            // The -1 stands for "no argument count", so the member's existence is checked but not
            // its number of parameters.
            checkMember(s, *n.Kids[0], n.Name, n, -1);
            setMember(s, obj, n.Name, {}, r, n);
            return;
        }
        if (n.Kind == nkIndex || (n.Kind == nkCall && n.Kids[0]->Kind == nkMember)) {
            const TqsNode& base = *n.Kids[0];
            std::vector<const TqsNode*> idx;
            for (size_t i = 1; i < n.Kids.size(); ++i) idx.push_back(n.Kids[i].get());
            if (base.Kind == nkMember) {
                // obj.Items[i] := v
                const int obj = alloc(s);
                expr(s, *base.Kids[0], obj);
                setMember(s, obj, base.Name, idx, r, n);
                return;
            }
            if (base.Kind == nkName) {
                const QString l = base.Name.toLower();
                // A variable hides a host property of the same name; the engine is asked just when
                // no variable is found.
                const TqsSymbol sym = findVar(s, l).K == Loc::None ? Engine.LookupGlobal(base.Name) : TqsSymbol();
                if (sym.Kind == skProperty) {
                    // Indexes first, then the value. For Prop[2, 3] := v, registers b and b+1 hold
                    // the indexes, b+2 the value, and C is 2.
                    const int b = alloc(s, int(idx.size()) + 1);
                    for (size_t i = 0; i < idx.size(); ++i) expr(s, *idx[i], b + int(i));
                    gen(s, opMove, b + int(idx.size()), r);
                    gen(s, opHSet, b, symbol(base.Name, skProperty), int(idx.size()));
                    return;
                }
            }
            // Reference, indexes, value in consecutive registers. For a[2, 3] := v, b holds the
            // reference to a, b+1 and b+2 the indexes and b+3 the value. The reference must be
            // made first, because refTo may use b+1 as scratch space.
            const int b = alloc(s, int(idx.size()) + 2);
            refTo(s, base, b);
            for (size_t i = 0; i < idx.size(); ++i) expr(s, *idx[i], b + 1 + int(i));
            gen(s, opMove, b + 1 + int(idx.size()), r);
            gen(s, opIdxSet, b, 0, int(idx.size()));
            return;
        }
        fail(QStringLiteral("Left side cannot be assigned to"), n);
    }

    // Puts into register r a reference to the storage of designator n (a
    // variable, or an element of one), or the object value it holds.
    void refTo(Scope& s, const TqsNode& n, int r)
    {
        const Nest nest(*this, n);
        if (n.Kind == nkName) {
            const QString l = n.Name.toLower();
            Loc loc = findTarget(s, l);
            if (loc.K != Loc::None) {
                mkRef(s, loc, r);
                return;
            }
        }
        if (n.Kind == nkIndex || isElementCall(s, n)) {
            refTo(s, *n.Kids[0], r);
            for (size_t i = 1; i < n.Kids.size(); ++i) {
                // The index is computed in a fresh register and then moved to r+1, where opElemRef
                // expects it. Several indexes are applied one after the other.
                const int t = alloc(s);
                expr(s, *n.Kids[i], t);
                if (t != r + 1) gen(s, opMove, r + 1, t);
                gen(s, opElemRef, r, 0, 1);
            }
            return;
        }
        // Anything else: its value (objects are references already).
        expr(s, n, r);
    }

    // a(i) on a variable: an element, as Basic writes indexes.
    bool isElementCall(Scope& s, const TqsNode& n)
    {
        return n.Kind == nkCall && n.Kids.size() > 1 && n.Kids[0]->Kind == nkName && findVar(s, n.Kids[0]->Name.toLower()).K != Loc::None;
    }

    // Puts a reference to the variable into r. For a by-reference parameter the reference it holds
    // is handed on, so the callee reaches the original variable and not the parameter's slot. The
    // main program has no such parameters, hence no Global case there.
    void mkRef(Scope& s, const Loc& loc, int r)
    {
        if (loc.IsRef) { // already a reference: pass it on
            if (loc.K == Loc::Local) gen(s, opMove, r, loc.Slot);
            else if (loc.K == Loc::Up) gen(s, opGetUp, r, loc.Hops, loc.Slot);
            return;
        }
        switch (loc.K) {
        case Loc::Local: gen(s, opMkRef, r, loc.Slot); break;
        case Loc::Global: gen(s, opMkRefG, r, loc.Slot); break;
        case Loc::Up: gen(s, opMkRefUp, r, loc.Hops, loc.Slot); break;
        default: break;
        }
    }

    void storeLoc(Scope& s, const Loc& loc, int r)
    {
        if (loc.IsRef) {
            if (loc.K == Loc::Local) gen(s, opSetRef, loc.Slot, r);
            else {
                // The slot belongs to an enclosing routine, so the reference is fetched into a
                // temporary first and then written through.
                const int t = alloc(s);
                gen(s, opGetUp, t, loc.Hops, loc.Slot);
                gen(s, opSetRef, t, r);
            }
            return;
        }
        switch (loc.K) {
        case Loc::Local: if (loc.Slot != r) gen(s, opMove, loc.Slot, r); break;
        case Loc::Global: gen(s, opSetG, r, loc.Slot); break;
        case Loc::Up: gen(s, opSetUp, r, loc.Hops, loc.Slot); break;
        default: break;
        }
    }

    void loadLoc(Scope& s, const Loc& loc, int r)
    {
        switch (loc.K) {
        case Loc::Local:
            if (loc.IsRef) gen(s, opGetRef, r, loc.Slot);
            else if (loc.Slot != r) gen(s, opMove, r, loc.Slot);
            break;
        case Loc::Global: gen(s, opGetG, r, loc.Slot); break;
        case Loc::Up:
            // For a by-reference parameter of an enclosing routine, this brings the reference
            // itself, which the next line replaces by the value it refers to.
            gen(s, opGetUp, r, loc.Hops, loc.Slot);
            if (loc.IsRef) gen(s, opGetRef, r, r);
            break;
        default: break;
        }
    }

    // Stores value into a member of the object in register obj. For obj.Cells[2, 3] := v the block
    // holds the object, 2, 3 and v, and C is 2; B is the member's name among the constants. The
    // object and the value are copied in, so the caller's registers stay as they are.
    void setMember(Scope& s, int obj, const QString& name, const std::vector<const TqsNode*>& idx, int value, const TqsNode& at_)
    {
        // Layout: obj, indexes..., value in consecutive registers.
        const int b = alloc(s, int(idx.size()) + 2);
        gen(s, opMove, b, obj);
        for (size_t i = 0; i < idx.size(); ++i) expr(s, *idx[i], b + 1 + int(i));
        gen(s, opMove, b + 1 + int(idx.size()), value);
        setPos(at_);
        gen(s, opMSet, b, constant(s, TqsVariant(name)), int(idx.size()));
    }

    void assign(Scope& s, const TqsNode& lhs, const TqsNode& rhs)
    {
        if (lhs.Kind == nkName) {
            const QString l = lhs.Name.toLower();
            Loc loc = findTarget(s, l);
            if (loc.K == Loc::Local && !loc.IsRef) {
                // Straight into the variable's register.
                if (needsTemp(rhs)) {
                    const int t = alloc(s);
                    expr(s, rhs, t);
                    gen(s, opMove, loc.Slot, t);
                } else
                    expr(s, rhs, loc.Slot);
                return;
            }
        }
        // The right side is evaluated before the object and the indexes of the left side, so a
        // call on the right takes effect before they are read.
        const int r = exprAny(s, rhs);
        storeTo(s, lhs, r);
    }

    // Expressions that read their target after writing part of it.
    static bool needsTemp(const TqsNode& n)
    {
        // binary puts the left operand of these two into the target before it reads the right one.
        // In ok := a and ok, written straight into ok's register, the right side would read a
        // instead of the old ok.
        return n.Kind == nkBinary && (n.Op == boAndThen || n.Op == boOrElse);
    }

    // ---- Expressions -------------------------------------------------------
    // Compiles n and returns a register that holds its value: a local's own
    // register when n names one, else a fresh temporary.
    int exprAny(Scope& s, const TqsNode& n)
    {
        if (n.Kind == nkName) {
            const Loc loc = findVar(s, n.Name.toLower());
            // The caller gets the variable's own register and must treat it as read-only. Writing
            // a result there would change the variable.
            if (loc.K == Loc::Local && !loc.IsRef) return loc.Slot;
        }
        const int r = alloc(s);
        expr(s, n, r);
        return r;
    }

    // Finds the class of an expression from declarations, without emitting code. Null means
    // unknown and is no error: members are then looked up at run time. Names are resolved in the
    // same sense as elsewhere, with variables, constants and script routines hiding host names.
    TqsClass* staticClass(Scope& s, const TqsNode& n)
    {
        const Nest nest(*this, n);
        if (n.Kind == nkName) {
            const QString l = n.Name.toLower();
            if (findVar(s, l).K != Loc::None) return varClass(s, l);
            TqsVariant cv;
            if (findConst(s, l, cv)) return nullptr;
            int fi, fh;
            if (findFunc(s, l, fi, fh)) return nullptr;
            const TqsSymbol sym = Engine.LookupGlobal(n.Name);
            if (sym.Kind == skConstant || sym.Kind == skClass) return sym.Class;
            if (sym.Kind == skMethod) return sym.Method->ResultClass;
            if (sym.Kind == skProperty) return sym.Property->ValueClass;
            return nullptr;
        }
        if (n.Kind == nkMember || (n.Kind == nkCall && n.Kids[0]->Kind == nkMember)) {
            const TqsNode& m = n.Kind == nkMember ? n : *n.Kids[0];
            // Goes along the chain from the left: for a.B.C the class of a gives that of B, and
            // that the class of C. One unknown link makes the whole unknown.
            TqsClass* c = staticClass(s, *m.Kids[0]);
            if (!c) return nullptr;
            if (TqsMethod* mm = c->FindMethod(m.Name)) {
                // A constructor makes the class it was called on.
                if (mm->IsClassMethod && m.Name.compare(QLatin1String("create"), Qt::CaseInsensitive) == 0) return c;
                return mm->ResultClass;
            }
            if (TqsProperty* p = c->FindProperty(m.Name)) return p->ValueClass;
        }
        return nullptr;
    }

    // Checks a member of an expression whose class is known.
    void checkMember(Scope& s, const TqsNode& obj, const QString& name, const TqsNode& at_, int nargs)
    {
        TqsClass* c = staticClass(s, obj);
        // An object of unknown class, or of one that resolves members dynamically, cannot be
        // checked here; its errors appear at run time.
        if (!c || c->DynamicInvoke) return;
        if (TqsMethod* m = c->FindMethod(name)) {
            if (nargs >= 0) checkArity(m, nargs, at_);
            return;
        }
        if (!c->FindProperty(name) && !isBuiltinMember(name.toLower()))
            fail(QStringLiteral("Undeclared identifier: '%1'").arg(name), at_);
    }

    void checkArity(const TqsMethod* m, int nargs, const TqsNode& at_)
    {
        if (nargs < m->MinArgs()) fail(qsArityMessage(false, m->Name, m->MinArgs(), m->ArgCount), at_);
        if (nargs > m->ArgCount) fail(qsArityMessage(true, m->Name, m->MinArgs(), m->ArgCount), at_);
    }

    // Compiles expression n into register r. AStatement: the value is not
    // used (procedure calls are fine).
    void expr(Scope& s, const TqsNode& n, int r, bool AStatement = false)
    {
        const Nest nest(*this, n);
        setPos(n);
        TqsVariant cv;
        // Folds a constant subtree into a single load. In 2 * 3 + x the sum is not constant, but
        // its left side comes through here by itself and is loaded as 6.
        if (n.Kind != nkConst && (n.Kind == nkUnary || n.Kind == nkBinary) && constValue(s, n, cv)) {
            gen(s, opLoadK, r, constant(s, cv));
            return;
        }
        switch (n.Kind) {
        case nkConst: gen(s, opLoadK, r, constant(s, n.Value)); return;
        case nkNil: gen(s, opLoadK, r, constant(s, TqsVariant(nullptr, nullptr))); return;
        case nkName: name(s, n, r, {}, false); return;
        case nkCall: {
            std::vector<const TqsNode*> args;
            for (size_t i = 1; i < n.Kids.size(); ++i) args.push_back(n.Kids[i].get());
            const TqsNode& callee = *n.Kids[0];
            if (callee.Kind == nkName) { name(s, callee, r, args, true); return; }
            if (callee.Kind == nkMember) { member(s, callee, r, args, mfCall); return; }
            // (expr)(args): the default member of the value.
            callDefault(s, callee, r, args, mfCall);
            return;
        }
        case nkMember: member(s, n, r, {}, 0); return;
        case nkIndex: {
            std::vector<const TqsNode*> args;
            for (size_t i = 1; i < n.Kids.size(); ++i) args.push_back(n.Kids[i].get());
            const TqsNode& base = *n.Kids[0];
            if (base.Kind == nkMember) {
                // obj.Items[i]: an indexed property, or an index into its value.
                member(s, base, r, args, mfIndex);
                return;
            }
            if (base.Kind == nkName) {
                const QString l = base.Name.toLower();
                // When no variable, own result, constant or script routine claims the name, an
                // indexed host property takes the indexes itself. In the other cases the value is
                // read first and then indexed.
                if (findVar(s, l).K == Loc::None && !isOwnResult(s, l)) {
                    TqsVariant c2;
                    int fi, fh;
                    if (!findConst(s, l, c2) && !findFunc(s, l, fi, fh)) {
                        const TqsSymbol sym = Engine.LookupGlobal(base.Name);
                        if (sym.Kind == skProperty && sym.Property->IndexCount > 0) {
                            name(s, base, r, args, true);
                            return;
                        }
                    }
                }
            }
            const int b = alloc(s, int(args.size()) + 1);
            expr(s, base, b);
            for (size_t i = 0; i < args.size(); ++i) expr(s, *args[i], b + 1 + int(i));
            // Compiling the indexes has moved the position; it is set back so that an error in the
            // access is reported at the index expression.
            setPos(n);
            gen(s, opIdxGet, b, 0, int(args.size()));
            if (b != r) gen(s, opMove, r, b);
            return;
        }
        case nkUnary: {
            if (n.Op == uoAddr) {
                const TqsNode& k = *n.Kids[0];
                int fi = 0, fh = 0;
                const QString l = k.Kind == nkName ? k.Name.toLower() : QString();
                // The address of a script routine is represented by the routine's name as a string
                // constant. For other operands the operator simply yields the value.
                if (k.Kind == nkName && findVar(s, l).K == Loc::None && findFunc(s, l, fi, fh))
                    gen(s, opLoadK, r, constant(s, TqsVariant(Prog->Funcs[size_t(fi)]->Name)));
                else
                    expr(s, k, r);
                return;
            }
            const int a = exprAny(s, *n.Kids[0]);
            setPos(n);
            gen(s, n.Op == uoNeg ? opNeg : opNot, r, a);
            return;
        }
        case nkBinary: binary(s, n, r); return;
        case nkIs: {
            if (!Engine.FindClass(n.Name)) fail(QStringLiteral("Undeclared identifier: '%1'").arg(n.Name), n);
            const int a = exprAny(s, *n.Kids[0]);
            gen(s, opIs, r, a, symbol(n.Name, skClass));
            return;
        }
        case nkSet: {
            // Plain elements first into consecutive registers, ranges after.
            std::vector<const TqsNode*> plain, ranges;
            for (const auto& k : n.Kids) (k->Kind == nkRange ? ranges : plain).push_back(k.get());
            // At least one register is needed even when the set has no plain elements, because the
            // array is built there. For [1, 5..7, 9] the array starts with 1 and 9, and the range
            // from 5 to 7 is added afterwards.
            const int b = alloc(s, std::max<int>(1, int(plain.size())));
            for (size_t i = 0; i < plain.size(); ++i) expr(s, *plain[i], b + int(i));
            gen(s, opArrLit, b, int(plain.size()));
            for (const TqsNode* rg : ranges) {
                const int lo = exprAny(s, *rg->Kids[0]);
                const int hi = exprAny(s, *rg->Kids[1]);
                gen(s, opArrRange, b, lo, hi);
            }
            if (b != r) gen(s, opMove, r, b);
            return;
        }
        default: fail(QStringLiteral("Expression expected"), n);
        }
        (void)AStatement;
    }

    void binary(Scope& s, const TqsNode& n, int r)
    {
        if (n.Op == boAndThen || n.Op == boOrElse) {
            // Booleans short-circuit; other operands combine bitwise.
            const int a = exprAny(s, *n.Kids[0]);
            if (a != r) gen(s, opMove, r, a);
            // The left operand is already in r, so when the jump is taken it is the result: False
            // and f(x) gives False without calling f. Otherwise the right side is evaluated and
            // combined with r.
            const int j = gen(s, n.Op == boAndThen ? opJmpFB : opJmpTB, r, 0);
            const int b = exprAny(s, *n.Kids[1]);
            setPos(n);
            gen(s, n.Op == boAndThen ? opAnd : opOr, r, r, b);
            patchB(s, j, here(s));
            return;
        }
        // x + constant: one instruction.
        TqsVariant k;
        if (n.Op == boAdd && constValue(s, *n.Kids[1], k) && k.IsNumeric()) {
            const int a = exprAny(s, *n.Kids[0]);
            setPos(n);
            gen(s, opAddK, r, a, constant(s, k));
            return;
        }
        // x - number is x + (-number) for every operand x: the same value
        // (integers wrap alike, doubles subtract as adding the negation) and
        // the same conversion errors. Not for the integers 0 and the
        // smallest, whose negation is themselves: -0.0 - 0 is -0.0, but
        // -0.0 + 0 is 0.0.
        if (n.Op == boSub && constValue(s, *n.Kids[1], k)
            && (k.Type == vtDouble
                || (k.Type == vtInteger && k.I != 0 && k.I != std::numeric_limits<int64_t>::min()))) {
            const int a = exprAny(s, *n.Kids[0]);
            setPos(n);
            // The negation is computed on unsigned numbers, where wrapping is defined. x - 5
            // becomes x + (-5).
            const TqsVariant neg = k.Type == vtInteger ? TqsVariant(int64_t(0 - uint64_t(k.I))) : TqsVariant(-k.D);
            gen(s, opAddK, r, a, constant(s, neg));
            return;
        }
        const int mark = s.NextReg;
        // x <op> constant: the constant read in place.
        if (((n.Op >= boSub && n.Op <= boMod) || (n.Op >= boEq && n.Op <= boGe)) && constValue(s, *n.Kids[1], k)) {
            const int a = exprAny(s, *n.Kids[0]);
            setPos(n);
            // Indexed by the operator's number, so the table must follow the order of TqsBinOp,
            // including the entries the condition above keeps out.
            static const TqsOp kOps[] = {opAdd, opSub, opMul, opDiv, opIntDiv, opMod, opAnd, opOr, opXor,
                                         opShl, opShr, opEq, opNe, opLt, opLe, opGt, opGe};
            const int j = gen(s, kOps[n.Op], r, a, constant(s, k));
            s.F->Code[size_t(j)].NArgs = 1;
            s.NextReg = mark;
            return;
        }
        const int a = exprAny(s, *n.Kids[0]);
        const int b = exprAny(s, *n.Kids[1]);
        setPos(n);
        static const TqsOp ops[] = {opAdd, opSub, opMul, opDiv, opIntDiv, opMod, opAnd, opOr, opXor, opShl, opShr,
                                    opEq, opNe, opLt, opLe, opGt, opGe, opConcat};
        // boIn has no place in the table and is chosen separately; the short-circuit operators
        // have returned before this point.
        const TqsOp op = n.Op == boIn ? opIn : ops[n.Op];
        gen(s, op, r, a, b);
        s.NextReg = mark;
    }

    // A call of a value's default member, or an index into it.
    void callDefault(Scope& s, const TqsNode& callee, int r, const std::vector<const TqsNode*>& args, uint32_t flags)
    {
        const int b = alloc(s, int(args.size()) + 1);
        expr(s, callee, b);
        for (size_t i = 0; i < args.size(); ++i) expr(s, *args[i], b + 1 + int(i));
        setPos(callee);
        // C packs two things: the number of arguments in the low 16 bits and the call flags above
        // them. The result replaces the object in b.
        gen(s, opMGet, b, constant(s, TqsVariant(QString())), int(args.size()) | int(flags << 16));
        if (b != r) gen(s, opMove, r, b);
    }

    // obj.Name, obj.Name(args), obj.Name[args].
    void member(Scope& s, const TqsNode& m, int r, const std::vector<const TqsNode*>& args, uint32_t flags)
    {
        // A member without arguments is checked as having zero of them, so a method that needs an
        // argument is refused even without parentheses.
        checkMember(s, *m.Kids[0], m.Name, m, int(args.size()));
        const int b = alloc(s, int(args.size()) + 1);
        expr(s, *m.Kids[0], b);
        memberCall(s, b, m.Name, args, flags, m);
        if (b != r) gen(s, opMove, r, b);
    }

    // The object is in register b; arguments follow; the result replaces it.
    void memberCall(Scope& s, int b, const QString& name, const std::vector<const TqsNode*>& args, uint32_t flags, const TqsNode& at_)
    {
        for (size_t i = 0; i < args.size(); ++i) expr(s, *args[i], b + 1 + int(i));
        setPos(at_);
        gen(s, opMGet, b, constant(s, TqsVariant(name)), int(args.size()) | int(flags << 16));
        // Late-bound methods may write back arguments that are variables.
        for (size_t i = 0; i < args.size(); ++i)
            if (args[i]->Kind == nkName && findVar(s, args[i]->Name.toLower()).K != Loc::None)
                storeTo(s, *args[i], b + 1 + int(i));
    }

    // A name, possibly called or indexed.
    void name(Scope& s, const TqsNode& n, int r, const std::vector<const TqsNode*>& args, bool called)
    {
        const QString l = n.Name.toLower();
        const int nargs = int(args.size());
        // Variables.
        Loc loc = findVar(s, l);
        // A function whose own name also stands for its result is not read as a variable when it
        // is called; it goes on to findFunc as a recursive call.
        if (loc.K != Loc::None && !(called && isOwnResult(s, l))) {
            if (!called) { loadLoc(s, loc, r); return; }
            // A variable called with arguments: its default member.
            callDefault(s, n, r, args, mfCall);
            return;
        }
        TqsVariant cv;
        if (findConst(s, l, cv)) {
            if (called) fail(QStringLiteral("Constant cannot be called: '%1'").arg(n.Name), n);
            gen(s, opLoadK, r, constant(s, cv));
            return;
        }
        // Built-in forms compiled in place.
        if (called && (l == QLatin1String("inc") || l == QLatin1String("dec")) && (nargs == 1 || nargs == 2)) {
            int fi, fh;
            // A script routine named Inc or Dec takes precedence over the built-in form.
            if (!findFunc(s, l, fi, fh)) {
                const int v = alloc(s);
                // Read, change, store back: Inc(x, 2) copies x into v, adds 2 there and writes v
                // to x. The argument must therefore be something storeTo accepts.
                expr(s, *args[0], v);
                if (nargs == 2) {
                    const int d = exprAny(s, *args[1]);
                    gen(s, l == QLatin1String("inc") ? opAdd : opSub, v, v, d);
                } else
                    gen(s, opAddK, v, v, constant(s, TqsVariant(int64_t(l == QLatin1String("inc") ? 1 : -1))));
                storeTo(s, *args[0], v);
                return;
            }
        }
        if (called && nargs == 1) {
            const int kind = conversionKind(l);
            // A global of the host with the same name wins over the conversion.
            if (kind >= 0 && !Engine.LookupGlobal(n.Name).Kind) {
                const int a = exprAny(s, *args[0]);
                gen(s, opConv, r, a, kind);
                return;
            }
        }
        // Script routines.
        int fi = 0, hops = 0;
        if (findFunc(s, l, fi, hops)) {
            callScript(s, n, fi, hops, args, r);
            return;
        }
        // With-objects of known classes.
        if (const WithCtx* w = withMember(s, n.Name, true)) {
            const int b = alloc(s, nargs + 1);
            gen(s, opMove, b, w->Reg);
            if (TqsMethod* m = w->Class->FindMethod(n.Name)) checkArity(m, nargs, n);
            memberCall(s, b, n.Name, args, called ? uint32_t(mfCall) : 0u, n);
            if (b != r) gen(s, opMove, r, b);
            return;
        }
        // Host names.
        const TqsSymbol sym = Engine.LookupGlobal(n.Name);
        switch (sym.Kind) {
        case skMethod: {
            checkArity(sym.Method, nargs, n);
            // Register b is for the result and the arguments follow from b+1.
            const int b = alloc(s, nargs + 1);
            for (int i = 0; i < nargs; ++i) {
                expr(s, *args[size_t(i)], b + 1 + i);
            }
            setPos(n);
            gen(s, opHCall, b, symbol(n.Name, skMethod), nargs);
            // By-reference arguments work by copying back: after the call the changed registers
            // are stored into the variables. This precedes the move of the result, so in x := F(x)
            // the returned value is what x keeps.
            for (int i = 0; i < nargs; ++i)
                if (sym.Method->IsByRef(i)) storeTo(s, *args[size_t(i)], b + 1 + i);
            if (b != r) gen(s, opMove, r, b);
            return;
        }
        case skProperty: {
            // Accepts the exact number of indexes, or some arguments on a property that takes
            // none; in that case they are applied to the property's value below.
            if (nargs != sym.Property->IndexCount && !(nargs > 0 && sym.Property->IndexCount == 0)) 
                fail(QStringLiteral("Wrong number of indexes for property '%1'").arg(n.Name), n);
            if (!sym.Property->Getter) fail(QStringLiteral("Cannot read a write-only property"), n);
            const int ni = sym.Property->IndexCount;
            const int b = alloc(s, std::max(nargs, ni) + 1);
            for (int i = 0; i < ni; ++i) expr(s, *args[size_t(i)], b + 1 + i);
            setPos(n);
            gen(s, opHGet, b, symbol(n.Name, skProperty), ni);
            if (nargs > ni) { // Prop(i) on a property without indexes: index its value
                for (int i = 0; i < nargs; ++i) expr(s, *args[size_t(i)], b + 1 + i);
                gen(s, opMGet, b, constant(s, TqsVariant(QString())), nargs | int(mfCall << 16));
            }
            if (b != r) gen(s, opMove, r, b);
            return;
        }
        case skConstant:
        case skClass: {
            if (called && sym.Kind == skClass && nargs == 1) { // TStringList(x): a type cast
                // A cast emits no check and no conversion; the value passes through unchanged.
                expr(s, *args[0], r);
                return;
            }
            gen(s, opHConst, r, symbol(n.Name, sym.Kind));
            if (called) {
                // Other calls of a class or constant go to its default member. The value is moved
                // to the start of a block so that the arguments can follow it.
                const int b = alloc(s, nargs + 1);
                gen(s, opMove, b, r);
                for (int i = 0; i < nargs; ++i) expr(s, *args[size_t(i)], b + 1 + i);
                gen(s, opMGet, b, constant(s, TqsVariant(QString())), nargs | int(mfCall << 16));
                gen(s, opMove, r, b);
            }
            return;
        }
        default: break;
        }
        if (const WithCtx* w = withMember(s, n.Name, false)) {
            const int b = alloc(s, nargs + 1);
            gen(s, opMove, b, w->Reg);
            memberCall(s, b, n.Name, args, called ? uint32_t(mfCall) : 0u, n);
            if (b != r) gen(s, opMove, r, b);
            return;
        }
        fail(QStringLiteral("Undeclared identifier: '%1'").arg(n.Name), n);
    }

    // Checks the arguments against the declaration and lays them out from b+1. The callee receives
    // a register for each parameter, since left-out ones are filled by compiling their default
    // expressions at the call. By-value parameters get a value, by-reference ones a reference made
    // from a variable, an element or a temporary.
    void callScript(Scope& s, const TqsNode& n, int fi, int hops, const std::vector<const TqsNode*>& args, int r)
    {
        const TqsFuncDecl* d = FuncDecls.value(fi);
        if (!d) fail(QStringLiteral("Unsatisfied forward declaration: '%1'").arg(n.Name), n);
        const int nargs = int(args.size());
        int required = 0;
        for (const auto& p : d->Params)
            if (!p.Default) ++required;
        const int maxArgs = int(d->Params.size());
        if (nargs < required) fail(qsArityMessage(false, d->Name, required, maxArgs), n);
        if (nargs > maxArgs) fail(qsArityMessage(true, d->Name, required, maxArgs), n);
        const int b = alloc(s, maxArgs + 1);
        for (int i = 0; i < maxArgs; ++i) {
            const TqsParamDecl& p = d->Params[size_t(i)];
            // A left-out by-reference argument refers to a temporary.
            const bool temp = i >= nargs || Engine.Dialect() == qdBasic;
            const TqsNode& a = i >= nargs ? *p.Default : *args[size_t(i)];
            if (!p.ByRef) {
                expr(s, a, b + 1 + i);
                continue;
            }
            Loc loc;
            if (a.Kind == nkName && i < nargs) {
                const QString l = a.Name.toLower();
                loc = findTarget(s, l);
            }
            {
                if (loc.K != Loc::None) {
                    mkRef(s, loc, b + 1 + i);
                } else if (i >= nargs) {
                    // The temporary has to stay reserved until the call is made, because the
                    // reference points to its register. It lies above the argument block and is
                    // released later with the other temporaries.
                    const int t = alloc(s);
                    expr(s, a, t);
                    gen(s, opMkRef, b + 1 + i, t);
                } else if (a.Kind == nkIndex || isElementCall(s, a)) {
                    // Two registers, because refTo uses the one after its target for the index.
                    const int t = alloc(s, 2);
                    refTo(s, a, t);
                    gen(s, opMove, b + 1 + i, t);
                } else if (temp) {
                    // Basic passes any other expression through a temporary.
                    const int t = alloc(s);
                    expr(s, a, t);
                    gen(s, opMkRef, b + 1 + i, t);
                } else
                    fail(QStringLiteral("Variable required"), a);
            }
        }
        // The instruction keeps the hops in 8 bits and the argument count in 16, so larger numbers
        // are refused rather than cut off.
        if (hops > UINT8_MAX) fail(QStringLiteral("Nesting too deep"), n);
        if (maxArgs > UINT16_MAX) fail(QStringLiteral("Too many parameters"), n);
        setPos(n);
        // The value goes to r itself: no move after the call.
        TqsInstr& call = s.F->Code[size_t(gen(s, opCall, r, fi, b))];
        call.Hops = uint8_t(hops);
        call.NArgs = uint16_t(maxArgs);
    }

    const TqsAstProgram& Ast;
    TqsEngine& Engine;
    std::shared_ptr<TqsProgram> Prog;
    QHash<QString, int> SymIndex;
    // From a function's index to the declaration that supplies its parameters and defaults, used
    // to check calls.
    QHash<int, const TqsFuncDecl*> FuncDecls;
    std::vector<std::pair<TqsFunction*, int>> ExitJumps;
    // Source position given to instructions emitted without a node of their own. setPos changes
    // it, and compiling a nested expression leaves it at that expression.
    int CurLine = 0, CurCol = 0;
    int Depth = 0; // recursive steps in progress (Nest)
    // Compiling for a debugger: the line of the statement being compiled
    // and the line instruction emitted last for a statement (-1: none).
    const bool Debug;
    int StmtLine = 0;
    int LineAt = -1;
};

} // namespace

// The compiler object lives for this call alone and holds references to both arguments. The first
// error ends the compilation with an exception, so no partly built program is returned.
std::shared_ptr<TqsProgram> qsCompile(const TqsAstProgram& AProgram, TqsEngine& AEngine)
{
    return Compiler(AProgram, AEngine).Run();
}
