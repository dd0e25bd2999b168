#pragma once
// The syntax tree that every dialect's front end produces and the compiler
// consumes. Names are kept as written; the compiler compares them
// case-insensitively.
#include "platform/scripter/qsVariant.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

enum TqsNodeKind : uint8_t {
    // Expressions
    nkConst,  // Value
    nkName,   // Name
    nkMember, // Kids[0].Name
    nkIndex,  // Kids[0][Kids[1..]]
    nkCall,   // Kids[0](Kids[1..]); Flag: written with parentheses
    nkUnary,  // Op: uoNeg, uoNot; Kids[0]
    nkBinary, // Op: TqsBinOp or boAndThen/boOrElse/boIn; Kids[0], Kids[1]
    nkIs,     // Kids[0] is Name
    nkSet,    // [Kids...]; an element may be nkRange
    nkRange,  // Kids[0]..Kids[1]
    nkNil,
    // Statements
    nkBlock,      // Kids
    nkAssign,     // Kids[0] := Kids[1]
    nkExprStmt,   // Kids[0] (a call or a name)
    nkIf,         // Kids[0] cond, Kids[1] then, Kids[2] else (optional)
    nkCase,       // Kids[0] selector, Kids[1..] nkCaseArm; Flag: last kid is the else block
    nkCaseArm,    // Kids[0..n-2] labels (values or nkRange), Kids[n-1] statement
    nkFor,        // Kids[0] variable, Kids[1] from, Kids[2] to, Kids[3] body, Kids[4] step (optional); Flag: downto
    nkForEach,    // Kids[0] variable, Kids[1] collection, Kids[2] body
    nkWhile,      // Kids[0] cond, Kids[1] body
    nkRepeat,     // Kids[0] cond, Kids[1] body; Flag: loop while cond (else until)
    nkTryExcept,  // Kids[0] body, Kids[1..] nkOnHandler; Flag: the last kid is a bare handler block
    nkOnHandler,  // Name: variable (may be empty), Name2: class, Kids[0] statement
    nkTryFinally, // Kids[0] body, Kids[1] finally block
    nkRaise,      // Kids[0] (optional: re-raise)
    nkWith,       // Kids[0..n-2] objects, Kids[n-1] body
    nkBreak,
    nkContinue,
    nkExit,       // Kids[0] (optional value)
    nkOnError,    // Flag: resume with the next statement after a run-time error (else: errors propagate)
};
// Loops may carry a kind in Op, and nkBreak an Op naming the kind of loop it
// leaves (0: the innermost loop), so "Exit For" inside a "Do" leaves the For.

// uoAddr: "@x"; of a script routine, the routine's name (what host events
// call), of anything else the value itself.
enum : uint8_t { uoNeg = 0, uoNot = 1, uoAddr = 2 };
// Binary operators beyond TqsBinOp.
enum : uint8_t { boAndThen = 100, boOrElse = 101, boIn = 102 };

struct TqsNode;
using TqsNodeP = std::unique_ptr<TqsNode>;

struct TqsNode
{
    TqsNodeKind Kind;
    uint8_t Op = 0;
    bool Flag = false;
    int Line = 0, Col = 0;
    QString Name, Name2;
    TqsVariant Value;
    std::vector<TqsNodeP> Kids;

    TqsNode(TqsNodeKind AKind, int ALine, int ACol) : Kind(AKind), Line(ALine), Col(ACol) {}
    TqsNode(const TqsNode&) = delete;
    TqsNode& operator=(const TqsNode&) = delete;
    // Frees the subtree without recursion: a chain such as a + b + c + ...
    // is as deep as it is long.
    ~TqsNode()
    {
        if (Kids.empty()) return;
        std::vector<TqsNodeP> pending = std::move(Kids);
        while (!pending.empty()) {
            TqsNodeP n = std::move(pending.back());
            pending.pop_back();
            if (!n) continue;
            for (auto& k : n->Kids) pending.push_back(std::move(k));
            n->Kids.clear(); // n now dies without children
        }
    }
    TqsNode* Add(TqsNodeP AKid) { Kids.push_back(std::move(AKid)); return Kids.back().get(); }
};

struct TqsVarDecl
{
    QString Name;
    QString TypeName;       // as written; values stay variants
    TqsNodeP Init;          // optional initial value
    TqsNodeP ArrayLow, ArrayHigh; // "array[Low..High] of T"
    int Line = 0, Col = 0;
};

struct TqsConstDecl
{
    QString Name;
    TqsNodeP Value;
    int Line = 0, Col = 0;
};

struct TqsParamDecl
{
    QString Name;
    bool ByRef = false;
    TqsNodeP Default;
    int Line = 0, Col = 0;
};

struct TqsFuncDecl
{
    QString Name;
    bool IsFunction = false;
    std::vector<TqsParamDecl> Params;
    std::vector<TqsVarDecl> Vars;
    std::vector<TqsConstDecl> Consts;
    std::vector<std::unique_ptr<TqsFuncDecl>> Funcs;
    TqsNodeP Body; // nkBlock; null for a forward declaration
    int Line = 0, Col = 0;
};

struct TqsAstProgram
{
    // Main.Vars are the script's globals, Main.Funcs its routines and
    // Main.Body the main block.
    TqsFuncDecl Main;
    // The source was a bare expression: its value is the run's value.
    bool BareExpression = false;
    // The name of the variable that holds the run's value ("Result").
    QString ResultName = QStringLiteral("Result");
};
