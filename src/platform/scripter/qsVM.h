#pragma once
// The virtual machine that runs compiled programs (internal to the engine).
#include "platform/scripter/qsCompiler.h"

// The dispatch loop is too large for the inliner's budget: the small steps it
// repeats per instruction are inlined by force when optimising (an
// unoptimised build would only grow the loop's frame).
#ifdef __OPTIMIZE__
#define QS_INLINE inline __attribute__((always_inline))
#else
#define QS_INLINE inline
#endif

// The object behind a script exception ("on E: Exception do").
struct TqsExceptionObject
{
    QString Message;
    int Line = 0, Col = 0;
    QString UnitName;
};

class TqsVM
{
public:
    TqsVM(TqsEngine& AEngine, const TqsProgram& AProgram);
    ~TqsVM();
    // Runs the main block; returns the run's value.
    TqsVariant RunMain();
    // A routine declared at the script's top level; nil when none.
    const TqsFunction* FindRoutine(const QString& AName) const;
    // Calls such a routine while the main block runs (TqsEngine::CallRoutine).
    void CallRoutine(const TqsFunction& F, std::vector<TqsVariant>& AArgs, TqsVariant& AResult);

    // Member access on an object value, shared with the standard library.
    static void GetMember(TqsEngine& AEngine, TqsVariant& AObject, const QString& AName, TqsVariant* AArgs, int ANArgs,
                          uint32_t AFlags, TqsMemberCache* ACache);
    static void SetMember(TqsEngine& AEngine, const TqsVariant& AObject, const QString& AName, TqsVariant* AArgs,
                          int ANIndexes, TqsMemberCache* ACache);

private:
    // Fills ACtx for a host member AName over ACount arguments at AArgs.
    static void hostContext(TqsCallContext& ACtx, TqsEngine& AEngine, TqsVariant* AArgs, int ACount, const QString& AName);
    struct Frame
    {
        TqsVariant* R;
        Frame* Static;
    };
    struct Mark
    {
        size_t Chunk, Top;
    };
    // Registers come from the engine's chunks, used as a stack; each call
    // takes its routine's registers and gives them back cleared.
    TqsVariant* allocRegs(int ANRegs, Mark& AMark)
    {
        AMark = {Chunk, Top};
        if (Top + size_t(ANRegs) > kChunk || Chunks->empty()) [[unlikely]]
            nextChunk(ANRegs);
        TqsVariant* r = (*Chunks)[Chunk].get() + Top;
        Top += size_t(ANRegs);
        return r;
    }
    QS_INLINE void releaseRegs(TqsVariant* ARegs, int ANRegs, const Mark& AMark)
    {
        // Every register cleared whatever it held (stores, no branch on the
        // type); only strings and arrays have anything to free.
        for (int i = 0; i < ANRegs; ++i) {
            TqsVariant& r = ARegs[i];
            if (r.IsHeap()) [[unlikely]]
                r = TqsVariant();
            r.Type = vtEmpty;
            r.O = {nullptr, nullptr, 0};
        }
        Chunk = AMark.Chunk;
        Top = AMark.Top;
    }
    void nextChunk(int ANRegs);
    static constexpr size_t kChunk = 8192;

public:
    // Register chunks outlive their engine in a small per-thread pool (they
    // come back cleared), so an engine made for one run allocates none.
    static std::unique_ptr<TqsVariant[]> TakeChunk();
    static void GiveBackChunks(std::vector<std::unique_ptr<TqsVariant[]>>& AChunks);
    // The engine is being freed under its paused run: the machine takes the
    // registers over and touches the engine no more while the run unwinds.
    void OrphanRegisters();

private:
    // Runs F; its value goes to AResult when it returns (AResult keeps its
    // value when it raises).
    void run(const TqsFunction& F, Frame& AFrame, TqsVariant& AResult);
    TqsVariant makeException(const EqsError& AError);
    // A line instruction in a run with a debugger.
    void debugLine(const TqsFunction& F, Frame& AFrame, int ALine);

    friend class TqsDebugger;
    // The routine and frame of the line the debugger stopped at.
    const TqsFunction* StopF = nullptr;
    Frame* StopFrame = nullptr;
    bool EngineGone = false;
    std::vector<std::unique_ptr<TqsVariant[]>> OrphanChunks;

    TqsEngine& E;
    const TqsProgram& P;
    std::vector<TqsSymbol> Syms;
    std::vector<std::unique_ptr<TqsVariant[]>>* Chunks;
    size_t Chunk = 0, Top = 0;
    TqsVariant* G = nullptr;
    Frame* MainFrame = nullptr; // the static link of top-level routines
    int Depth = 0;
    // Calls stop with a stack overflow below this frame address (qsStackFloor).
    uintptr_t StackFloor = 0;
};
