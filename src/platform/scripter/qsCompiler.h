#pragma once
// The compact form of a script: register code per routine, with locals in
// resolved slots, constants folded and global routines bound at compile time.
// Host names are referred to through the program's symbol table and looked
// up by name in the engine that runs it.
#include "platform/scripter/qsAst.h"
#include "platform/scripter/qsEngine.h"

#include <cstdint>

enum TqsOp : uint8_t {
    opNop,
    opLoadK,    // R[A] = K[B]
    opLoadEmpty,// R[A] = Empty
    opMove,     // R[A] = R[B]
    opGetG,     // R[A] = G[B]
    opSetG,     // G[B] = R[A]
    opGetUp,    // R[A] = frame(B levels up)[C]
    opSetUp,    // frame(B levels up)[C] = R[A]
    opGetRef,   // R[A] = *R[B]
    opSetRef,   // *R[B] = R[A]
    opMkRef,    // R[A] = ref to R[B]
    opMkRefG,   // R[A] = ref to G[B]
    opMkRefUp,  // R[A] = ref to frame(B levels up)[C]
    opHConst,   // R[A] = value of symbol B (constant or class)
    opAdd, opSub, opMul, opDiv, opIntDiv, opMod, opAnd, opOr, opXor, opShl, opShr,
    opEq, opNe, opLt, opLe, opGt, opGe, opIn, opConcat,
                // R[A] = R[B] <op> R[C]; of opSub .. opMod and opEq .. opGe, with
                // NArgs 1: R[A] = R[B] <op> K[C]
    opAddK,     // R[A] = R[B] + K[C]
    opNeg,      // R[A] = -R[B]
    opNot,      // R[A] = not R[B]
    opIs,       // R[A] = R[B] is class of symbol C
    opJmp,      // pc = A
    opJmpF,     // if not R[A] then pc = B
    opJmpT,     // if R[A] then pc = B
    opJmpFB,    // if R[A] is Boolean false then pc = B (short-circuit "and")
    opJmpTB,    // if R[A] is Boolean true then pc = B (short-circuit "or")
    opForPrep,  // R[A] counter, R[A+1] limit; C = step (+1/-1); if empty range pc = B
    opForLoop,  // R[A] += C; if within R[A+1] then pc = B (a step past the integer range ends the loop)
    opCall,     // R[A] = routine B (args R[C+1..C+NArgs]); Hops: static links to follow
    opHCall,    // R[A] = host method of symbol B (args R[A..A+C-1])
    opHGet,     // R[A] = host global property of symbol B (indexes R[A..A+C-1])
    opHSet,     // host global property B := R[A+C] (indexes R[A..A+C-1])
    opMGet,     // R[A] = member K[B] of R[A] (args R[A+1..]); C = nargs | flags << 16
    opMSet,     // member K[B] of R[A] := R[A+1+C] (indexes R[A+1..A+C])
    opIdxGet,   // R[A] = R[A][R[A+1..A+C]]
    opIdxSet,   // R[A] (a ref or object)[R[A+1..A+C]] := R[A+C+1]
    opElemRef,  // R[A] = ref to element R[A][R[A+1]] (R[A] a ref)
    opNewArr,   // R[A] = array B..C
    opArrLit,   // R[A] = array of R[A..A+B-1]
    opArrRange, // R[A] (an array) gets the integers R[B]..R[C] appended
    opConv,     // R[A] = R[B] converted to kind C
    opTry,      // handler at B; C = 1 for finally; the exception goes to R[A]
    opPopTry,
    opEndFin,   // re-raise the pending exception in R[A], if any
    opRaise,    // raise R[A]; B = 1: re-raise the caught exception in R[A]
    opMatchExc, // R[A] = exception R[B] is of class symbol C
    opLen,      // R[A] = element count of R[B] (for-in)
    opElemAt,   // R[A] = B-th element (R[C] index) of collection (for-in): R[A] = R[B][R[C]] by position
    opRet,      // return R[A]
    opOnError,  // A = 1: a run-time error continues at the next statement; A = 0: errors propagate
    opForStep,  // R[A] += R[A+2] (the general for loop); an integer sum past the integer range: pc = B
    opLine,     // a statement of line A begins (only in programs compiled for a debugger)
    // if not (R[A] <op> X) then pc = B, X being K[C] when NArgs is 1, else R[C]:
    // a comparison and the conditional jump after it in one step.
    opJmpNotEq, opJmpNotNe, opJmpNotLt, opJmpNotLe, opJmpNotGt, opJmpNotGe,
};

// Flags of opMGet.
enum : uint32_t { mfCall = 1, mfIndex = 2 };

struct TqsInstr
{
    TqsOp Op;
    // Operands of opCall that fit beside the opcode, so that the call's
    // value can go straight to its target register.
    uint8_t Hops = 0;
    uint16_t NArgs = 0;
    int32_t A = 0, B = 0, C = 0;
};

// The member an opMGet/opMSet found last, for the class it found it on.
struct TqsMemberCache
{
    uint64_t Serial = 0;
    TqsMethod* Method = nullptr;
    TqsProperty* Property = nullptr;
};

struct TqsFunction
{
    QString Name;
    int NParams = 0;
    int NRegs = 0;
    int Depth = 0; // 0: the main block
    int ResultSlot = -1;
    std::vector<bool> ByRef;
    std::vector<TqsInstr> Code;
    std::vector<std::pair<int, int>> Pos; // line, column per instruction
    std::vector<int32_t> ResumeAt;        // per instruction: start of the next statement (for opOnError)
    std::vector<TqsVariant> K;
    mutable std::vector<TqsMemberCache> Cache; // one per instruction
    // Filled only for a debugger: the enclosing routine (the frame a static
    // link reaches), the names of the routine's variables and parameters
    // (lower case) with their registers, and its constants.
    const TqsFunction* Parent = nullptr;
    QHash<QString, int> DebugLocals;
    QHash<QString, TqsVariant> DebugConsts;
};

struct TqsProgram
{
    std::vector<std::unique_ptr<TqsFunction>> Funcs; // Funcs[0] is the main block
    std::vector<QString> SymbolNames;                 // resolved in the running engine
    std::vector<TqsSymbolKind> SymbolKinds;
    int ResultSlot = 0; // global slot of the run's value
    int NGlobals = 0;
};

// Compiles a syntax tree against the registrations of AEngine. Raises
// EqsError with the line and column of the fault.
std::shared_ptr<TqsProgram> qsCompile(const TqsAstProgram& AProgram, TqsEngine& AEngine);
