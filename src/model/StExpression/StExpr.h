#pragma once
// Numeric expression evaluator: numbers, + - * / ^, parentheses, unary signs,
// named constants and functions of zero to two arguments, in 80-bit long double
// (powers and transcendental functions run on double wherever it holds them).
//
// A text is compiled once into a compact postfix program (constant parts folded)
// that can be evaluated any number of times; AnalyzeExpression compiles the
// assigned Expression (through a small cache of recent texts) and evaluates it.
// Errors carry the code, message and the 1-based column where the scan stopped.
#include "base/qvExceptions.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Plain base of the evaluator; the owner is informational only.
class TStComponent
{
public:
    explicit TStComponent(TStComponent* AOwner = nullptr) : FOwner(AOwner) {}
    virtual ~TStComponent() = default;
    TStComponent* Owner() const { return FOwner; }

private:
    TStComponent* FOwner;
};

class EStException : public EqvException
{
public:
    EStException(const QString& AMessage, int32_t AErrorCode) : EqvException(AMessage), ErrorCode(AErrorCode) {}
    int32_t ErrorCode;
};

class EStExprError : public EStException
{
public:
    EStExprError(const QString& AMessage, int32_t AErrorCode, int32_t AErrorColumn)
        : EStException(AMessage, AErrorCode), ErrorColumn(AErrorColumn) {}
    int32_t ErrorColumn;
};

// Raised when the digits of a number's exponent overflow a 32-bit integer.
class EIntOverflow : public EqvException
{
public:
    EIntOverflow() : EqvException(QStringLiteral("Integer overflow")) {}
};

// Error codes of EStExprError.
enum : int32_t {
    stscExprEmpty = 150,
    stscExprBadNum = 151,
    stscExprBadChar = 152,
    stscExprOpndExp = 153,
    stscExprNumeric = 154,
    stscExprBadExp = 155,
    stscExprUnkFunc = 157,
    stscExprLParExp = 158,
    stscExprRParExp = 159,
    stscExprCommExp = 160,
    stscExprDupIdent = 161,
};
// The message text of an error code.
QString StExprErrorMessage(int32_t ACode);

// Scanner states and token kinds.
enum TStToken {
    ssStart, ssInIdent, ssInNum, ssInSign, ssInExp, ssEol, ssNum, ssIdent,
    ssLPar, ssRPar, ssComma, ssPlus, ssMinus, ssTimes, ssDiv, ssEqual, ssPower,
    ssSlot // a value slot of a compiled template (CompileTemplate only)
};

// The first character that marks a value slot in the text given to
// CompileTemplate: slot i is the character cStSlotMarker + i.
constexpr char16_t cStSlotMarker = 0xE000;
constexpr int cStMaxSlots = 256;

// Kinds of identifier records; only constants and functions are registered.
enum TStIdentKind : int32_t { ikConstant = 0, ikVariable = 1, ikFunction = 2, ikMethod = 3 };

using TStFunction0Param = long double (*)();
using TStFunction1Param = long double (*)(long double);
using TStFunction2Param = long double (*)(long double, long double);

class TStExpression;
struct TStOp;
struct TStProgram;

// A compiled expression: immutable and cheap to copy. Valid for the evaluator
// that compiled it; after identifiers were cleared or the evaluator's options
// changed, Evaluate compiles its text again.
class TStCompiledExpression
{
public:
    TStCompiledExpression() = default;
    const QString& Text() const;
    bool IsCompiled() const { return FProgram != nullptr; }

private:
    friend class TStExpression;
    std::shared_ptr<const TStProgram> FProgram;
};

class TStExpression : public TStComponent
{
public:
    using TStNotifyEvent = std::function<void(TStExpression* Sender)>;
    using TStGetIdentValueEvent = std::function<void(TStExpression* Sender, const QString& Identifier, long double& Value)>;

    // Captures the decimal and list separators from the injected number format
    // and registers the built-in functions.
    explicit TStExpression(TStComponent* AOwner = nullptr);
    ~TStExpression() override;

    // Evaluates Expression. Raises EStExprError (or EIntOverflow).
    long double AnalyzeExpression();
    // Compiles a text without evaluating it. Raises EStExprError (or EIntOverflow)
    // for every error the text itself holds.
    TStCompiledExpression Compile(const QString& AText);
    // Evaluates a compiled expression: definitions take effect, constants are
    // read at this moment. Raises 154 when a function fails, 161 when a
    // definition meets a name that is not a formula constant.
    long double Evaluate(const TStCompiledExpression& AExpression);
    // Compiles a text in which the characters cStSlotMarker + i stand for
    // number tokens whose values are given when evaluating: each slot is read
    // exactly as a number written at its place. Raises as Compile does.
    TStCompiledExpression CompileTemplate(const QString& AText);
    // Evaluates a compiled template with the slot values ASlots. The template
    // must be current (IsCurrent); nothing is compiled again here.
    long double EvaluateTemplate(const TStCompiledExpression& AExpression, const long double* ASlots);
    // True while a compiled text keeps its meaning in this evaluator (made by
    // it, and no identifier or option changed since).
    bool IsCurrent(const TStCompiledExpression& AExpression) const;
    // The value a plain number text (digits with at most one decimal point,
    // "." or the evaluator's decimal separator, and at least one digit) reads
    // as when it stands in an expression; false for any other text.
    bool PlainNumberValue(QStringView AText, long double& AValue) const;

    void AddConstant(const QString& AName, long double AValue);
    void AddFunction0Param(const QString& AName, TStFunction0Param AFunction);
    void AddFunction1Param(const QString& AName, TStFunction1Param AFunction);
    void AddFunction2Param(const QString& AName, TStFunction2Param AFunction);
    void AddInternalFunctions();
    int32_t FindIdent(const QString& AName) const;
    void ClearIdentifiers();

    const QString& Expression() const { return FExpression; }
    void SetExpression(const QString& AValue) { FExpression = AValue; }
    bool AllowEqual() const { return FAllowEqual; }
    void SetAllowEqual(bool AValue);
    int32_t LastError() const { return FLastError; }
    int32_t ErrorPosition() const { return FErrorPos; }
    const TStNotifyEvent& OnAddIdentifier() const { return FOnAddIdentifier; }
    void SetOnAddIdentifier(TStNotifyEvent AEvent) { FOnAddIdentifier = std::move(AEvent); }
    const TStGetIdentValueEvent& OnGetIdentValue() const { return FOnGetIdentValue; }
    void SetOnGetIdentValue(TStGetIdentValueEvent AEvent);

protected:
    [[noreturn]] void RaiseExprError(int32_t ACode, int32_t AColumn);

private:
    struct TStIdentRecord
    {
        QString Name;
        int32_t Kind = ikConstant;
        long double Value = 0;
        int32_t ParamCount = 0;
        TStFunction0Param Func0 = nullptr;
        TStFunction1Param Func1 = nullptr;
        TStFunction2Param Func2 = nullptr;
        bool BuiltIn = false;     // pure: calls on numbers are folded when compiling
        bool Pending = false;     // reserved by a compiled definition not yet evaluated
        bool FormulaDefined = false; // defined by "name = expression": may be redefined
    };

    int32_t addIdent(TStIdentRecord ARecord);
    // A function record of the given arity; the caller sets its handler.
    TStIdentRecord functionRecord(const QString& AName, int AParamCount);
    int32_t findSlot(const QString& AName) const;
    long double run(const TStProgram& AProgram);
    long double runOnStack(const TStProgram& AProgram);
    // Operand stack room of a program run on the machine stack.
    static constexpr int32_t cLocalStack = 32;
    // The evaluation loop; free of exception handlers, which would keep its
    // top value out of a register.
    [[gnu::noinline]] long double runOn(const TStProgram& AProgram, long double* AStack);
    long double identValue(const TStOp& AOp);
    void define(const TStOp& AOp, long double AValue);
    // Called while an operation's exception is handled: raises the error it gives.
    [[noreturn]] void callFailed(const TStOp& AOp);

    // Compiler: recursive descent over the text, emitting postfix code.
    void GetChar();
    void GetToken();
    void GetExpression();
    void GetTerm();
    void GetFactor();
    void GetBase();
    void GetFunction();
    void GetParams(int32_t ACount);
    long double TpVal(int32_t AStart, int32_t AEnd);
    void emitNumber(long double AValue);
    void emitOp(uint8_t ACode, int32_t AIndex = 0);

    bool FAllowEqual = true;
    int32_t FLastError = 0;
    int32_t FErrorPos = 0;
    QString FExpression;
    TStNotifyEvent FOnAddIdentifier;
    TStGetIdentValueEvent FOnGetIdentValue;

    bool eBusyFlag = false;
    std::vector<TStIdentRecord> eIdentList;
    QHash<QString, int32_t> eIdentIndex;
    // Bumped whenever a compiled program may have lost its meaning.
    uint64_t eGeneration = 1;
    // Recently compiled texts of AnalyzeExpression.
    QHash<QString, TStCompiledExpression> eCache;
    // The program of AnalyzeExpression's last text.
    TStCompiledExpression eLastCompiled;
    // Operand stacks of programs too deep for the machine stack, one per
    // nesting level of evaluations, kept for reuse.
    std::vector<std::vector<long double>> eDeepStacks;
    int32_t eDeepLevel = 0;
    // The call the running program is in, for its error; none during a definition.
    const TStOp* eFailingOp = nullptr;
    // Slot values of the template being evaluated.
    const long double* eSlots = nullptr;
    // Tells programs of a freed evaluator from this one's.
    uint64_t eInstance = 0;
    // Compiling a template: slot markers are number tokens.
    bool eTemplate = false;

    // Separators captured at creation.
    QChar eDecimalSep;
    QChar eOperators[9];

    // Scanner and compiler state, valid during Compile only.
    const QChar* eText = nullptr;
    int32_t eTextLen = 0;
    QChar eCurChar;
    int32_t eExprPos = 0;
    TStToken eToken = ssStart;
    int32_t eTokenStart = 0; // 1-based start of the current token's text
    int32_t eTokenEnd = 0;   // 1-based position after it
    int32_t eDepth = 0;
    int32_t eStackDepth = 0;
    TStProgram* eProgram = nullptr;
    std::vector<int32_t> eDefinedHere;
};
