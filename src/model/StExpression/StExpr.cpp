/*
 * Turns formula text into a small postfix program once and then runs that program as often as its
 * value is wanted. Compile walks the text by recursive descent, one token ahead, and writes
 * operations straight into the program, computing at once what depends on numbers only. runOn
 * executes the operations on an operand stack, and named values, slots and host functions come in
 * at that point. Programs refer to identifiers by their index in eIdentList, so a change that
 * invalidates compiled programs raises eGeneration, and Evaluate compiles a program of an older
 * generation again from its text.
 */
#include "model/StExpression/StExpr.h"

#include "base/qvNumberFormat.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Postfix operations of a compiled program.
enum : uint8_t {
    opNum,    // push Value
    opConst,  // push the value of constant Index (a formula constant: may change)
    opHook,   // push constant Index if defined by now, else ask OnGetIdentValue
    // The five binary operations must stay in this order and without gaps, as must their N and S
    // forms: emitOp finds the fused form by offset, so opMul (opAdd + 2) becomes opAddN + 2, which
    // is opMulN.
    opAdd, opSub, opMul, opDiv, opPow,
    opAddN, opSubN, opMulN, opDivN, opPowN, // right operand is the op's Value
    opNeg,
    opCall0, opCall1, opCall2,
    opDefine, // make the top value the formula constant Index (value stays pushed)
    // Frequent built-ins computed in the loop, exactly as their functions do.
    opAbs, opSqr, opSqrt, opMax, opMin,
    // The slot array belongs to the caller of EvaluateTemplate; the program holds only the index,
    // so one compiled template serves many sets of values.
    opSlot, // push slot value Index of the template being evaluated
    opAddS, opSubS, opMulS, opDivS, opPowS, // right operand is slot value Index
};

// Deepest nesting of parentheses, signs and powers; each level recurses.
constexpr int32_t MaxNesting = 1000;
// Texts kept compiled for AnalyzeExpression before the cache starts afresh.
constexpr int MaxCachedTexts = 4096;

// Powers and transcendental functions run on double, whose library calls are
// many times faster than the 80-bit ones and far more precise than the 15
// digits shown. Where double cannot hold the argument or the result (out of its
// range, lost to underflow, or an exact 0, NaN or infinity) the 80-bit call
// decides, so such values stay as they were.
inline bool fitsDouble(long double X, double& AOut)
{
    // Narrowing turns 1e400 into infinity and 1e-400 into 0. The isnormal test refuses both, and
    // it also refuses subnormal results, which have already lost digits.
    AOut = static_cast<double>(X);
    return std::isnormal(AOut);
}

// F is tried first and FL decides whenever F's result is not a normal number. exp(1000) overflows
// to infinity in double, so the long double call gives the finite value near 1.97e434.
template <double (*F)(double), long double (*FL)(long double)>
long double viaDouble(long double X)
{
    double x;
    // Zero is not a normal number, so fitsDouble reports false for it although double holds it
    // exactly. The extra test lets cos(0) take the fast path; x has been set by then, because
    // fitsDouble stores it before testing.
    if (fitsDouble(X, x) || X == 0) {
        const double r = F(x);
        if (std::isnormal(r))
            return r;
    }
    return FL(X);
}

// Both arguments must fit; if one of them does not, the whole call goes to FL, so the two
// arguments are never taken at different precisions.
template <double (*F)(double, double), long double (*FL)(long double, long double)>
long double viaDouble2(long double X, long double Y)
{
    double x, y;
    if ((fitsDouble(X, x) || X == 0) && (fitsDouble(Y, y) || Y == 0)) {
        const double r = F(x, y);
        if (std::isnormal(r))
            return r;
    }
    return FL(X, Y);
}

// The overloads of <cmath> as plain function pointers.
double dPow(double X, double Y) { return std::pow(X, Y); }
long double lPow(long double X, long double Y) { return std::pow(X, Y); }

long double power(long double ABase, long double AExponent)
{
    // Squares, the most frequent power, exactly as the 80-bit power gives them.
    if (AExponent == 2)
        return ABase * ABase;
    // Other whole exponents get no special treatment: x^3 goes through pow in double when the
    // values fit.
    return viaDouble2<dPow, lPow>(ABase, AExponent);
}

// Used while compiling, to fold two numbers into one. It must give exactly what runOn gives for
// the same operation, or a formula's value would depend on whether its operands were literals.
long double applyBinary(uint8_t ACode, long double A, long double B)
{
    switch (ACode) {
    case opAdd: return A + B;
    case opSub: return A - B;
    case opMul: return A * B;
    case opDiv: return A / B;
    // emitOp passes nothing but the five plain binary codes, so what is left here is opPow.
    default: return power(A, B);
    }
}

// 64-bit and 32-bit integer conversions of the built-ins: in range exactly as
// the integer would give (also turning -0 into 0); outside it, the integral
// real itself rather than an undefined conversion.
constexpr long double Int64Lo = -9223372036854775808.0L;
// 2 to the power 63 is one more than the largest int64_t, so the upper comparison is strict while
// the lower one includes its bound.
constexpr long double Int64Hi = 9223372036854775808.0L;

// Expects a value that is already integral. NaN fails both comparisons and infinity fails one, so
// they come back unchanged without reaching the integer cast.
long double throughInt64(long double AIntegral)
{
    if (AIntegral >= Int64Lo && AIntegral < Int64Hi)
        return static_cast<long double>(static_cast<int64_t>(AIntegral));
    return AIntegral;
}

// Both 32-bit bounds are valid integers and exact in long double, so here both comparisons include
// them. ceil(-0.5) arrives as -0 and leaves as 0; ceil(3000000000.5) lies outside the range and
// stays 3000000001.
long double throughInt32(long double AIntegral)
{
    if (AIntegral >= -2147483648.0L && AIntegral <= 2147483647.0L)
        return static_cast<long double>(static_cast<int32_t>(AIntegral));
    return AIntegral;
}

// Nearest integer, halves to even (the rounding mode is always to-nearest).
long double roundHalfEven(long double X) { return throughInt64(std::nearbyint(X)); }

// The d and l functions come in pairs for viaDouble and viaDouble2. The parameter type picks the
// <cmath> overload, so an l function must keep long double or the fallback would lose its wider
// range.
double dAcos(double X) { return std::acos(X); }
long double lAcos(long double X) { return std::acos(X); }
double dAcosh(double X) { return std::acosh(X); }
long double lAcosh(long double X) { return std::acosh(X); }
double dAsin(double X) { return std::asin(X); }
long double lAsin(long double X) { return std::asin(X); }
double dAsinh(double X) { return std::asinh(X); }
long double lAsinh(long double X) { return std::asinh(X); }
double dAtan(double X) { return std::atan(X); }
long double lAtan(long double X) { return std::atan(X); }
double dAtanh(double X) { return std::atanh(X); }
long double lAtanh(long double X) { return std::atanh(X); }
double dCos(double X) { return std::cos(X); }
long double lCos(long double X) { return std::cos(X); }
double dCosh(double X) { return std::cosh(X); }
long double lCosh(long double X) { return std::cosh(X); }
double dExp(double X) { return std::exp(X); }
long double lExp(long double X) { return std::exp(X); }
double dLog(double X) { return std::log(X); }
long double lLog(long double X) { return std::log(X); }
double dLog10(double X) { return std::log10(X); }
long double lLog10(long double X) { return std::log10(X); }
double dLog1p(double X) { return std::log1p(X); }
long double lLog1p(long double X) { return std::log1p(X); }
double dLog2(double X) { return std::log2(X); }
long double lLog2(long double X) { return std::log2(X); }
double dSin(double X) { return std::sin(X); }
long double lSin(long double X) { return std::sin(X); }
double dSinh(double X) { return std::sinh(X); }
long double lSinh(long double X) { return std::sinh(X); }
double dTan(double X) { return std::tan(X); }
long double lTan(long double X) { return std::tan(X); }
double dTanh(double X) { return std::tanh(X); }
long double lTanh(long double X) { return std::tanh(X); }
double dAtan2(double Y, double X) { return std::atan2(Y, X); }
long double lAtan2(long double Y, long double X) { return std::atan2(Y, X); }
double dHypot(double X, double Y) { return std::hypot(X, Y); }
long double lHypot(long double X, long double Y) { return std::hypot(X, Y); }

long double fnAbs(long double X) { return std::fabs(X); }
long double fnArcTan(long double X) { return viaDouble<dAtan, lAtan>(X); }
long double fnCos(long double X) { return viaDouble<dCos, lCos>(X); }
long double fnExp(long double X) { return viaDouble<dExp, lExp>(X); }
// The fraction keeps the sign of its argument: frac(-2.5) is -2.5 - (-2) = -0.5.
long double fnFrac(long double X) { return X - std::trunc(X); }
long double fnInt(long double X) { return std::trunc(X); }
// Differs from fnInt by the pass through int64_t: for -0.5 fnInt gives -0, while this gives 0.
long double fnTrunc(long double X) { return throughInt64(std::trunc(X)); }
long double fnLn(long double X) { return viaDouble<dLog, lLog>(X); }
long double fnPi() { return 3.1415926535897932385L; }
long double fnRound(long double X) { return roundHalfEven(X); }
long double fnSin(long double X) { return viaDouble<dSin, lSin>(X); }
long double fnSqr(long double X) { return X * X; }
// Runs in long double directly, without viaDouble. runOn's opSqrt must keep doing the same, since
// a literal argument is computed here and a variable one there.
long double fnSqrt(long double X) { return std::sqrt(X); }
long double fnArcCos(long double X) { return viaDouble<dAcos, lAcos>(X); }
long double fnArcSin(long double X) { return viaDouble<dAsin, lAsin>(X); }
long double fnArcTan2(long double Y, long double X) { return viaDouble2<dAtan2, lAtan2>(Y, X); }
long double fnTan(long double X) { return viaDouble<dTan, lTan>(X); }
// There is no check for a zero tangent: cotan(0) divides by 0 and gives infinity, not an
// exception.
long double fnCotan(long double X) { return 1.0L / fnTan(X); }
long double fnHypot(long double X, long double Y) { return viaDouble2<dHypot, lHypot>(X, Y); }
long double fnCosh(long double X) { return viaDouble<dCosh, lCosh>(X); }
long double fnSinh(long double X) { return viaDouble<dSinh, lSinh>(X); }
long double fnTanh(long double X) { return viaDouble<dTanh, lTanh>(X); }
long double fnArcCosh(long double X) { return viaDouble<dAcosh, lAcosh>(X); }
long double fnArcSinh(long double X) { return viaDouble<dAsinh, lAsinh>(X); }
long double fnArcTanh(long double X) { return viaDouble<dAtanh, lAtanh>(X); }
long double fnLnXP1(long double X) { return viaDouble<dLog1p, lLog1p>(X); }
long double fnLog10(long double X) { return viaDouble<dLog10, lLog10>(X); }
long double fnLog2(long double X) { return viaDouble<dLog2, lLog2>(X); }
// Its quotients of logarithms often land on a whole number: kept in 80 bits.
long double fnLogN(long double Base, long double X) { return std::log(X) / std::log(Base); }
long double fnCeil(long double X) { return throughInt32(std::ceil(X)); }
long double fnFloor(long double X) { return throughInt32(std::floor(X)); }
// A comparison with NaN is false, so when either argument is NaN both fnMax and fnMin return the
// first argument. opMax and opMin in runOn repeat these comparisons and must change together with
// them.
long double fnMax(long double X, long double Y) { return Y >= X ? Y : X; }
long double fnMin(long double X, long double Y) { return X > Y ? Y : X; }
// Halves of a step go to the even multiple: roundtonearest(7, 2) rounds 3.5 to 4 and gives 8,
// while roundtonearest(5, 2) rounds 2.5 to 2 and gives 4. A step of 0 gives NaN.
long double fnRoundToNearest(long double X, long double Step) { return Step * roundHalfEven(X / Step); }
long double fnTrue() { return 1.0L; }
long double fnFalse() { return 0.0L; }

// ASCII letters and the underscore only. An accented or other non-ASCII letter cannot be part of a
// name.
inline bool isAlpha(QChar C)
{
    const char16_t u = C.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_';
}
inline bool isDigit(QChar C) { return C.unicode() >= '0' && C.unicode() <= '9'; }

} // namespace

// One operation of a program. Code decides which of the other fields mean anything, and emitOp may
// rewrite Code in place when it fuses an operand with its operation.
struct TStOp
{
    long double Value = 0;
    // The pointers share storage, so only the member that matches opCall0, opCall1 or opCall2 may
    // be read. The constructor sets F0 to null so that the union starts with a defined value.
    union {
        TStFunction0Param F0;
        TStFunction1Param F1;
        TStFunction2Param F2;
    };
    // An index into eIdentList for opConst, opHook and opDefine, and into the slot array for
    // opSlot and the S forms.
    int32_t Index = 0;
    // FErrorPos at the moment the operation was emitted, counted from 1. The compiler has by then
    // read one token further, so for f(2)+1 the call carries 5, the position of the plus sign.
    int32_t Column = 0;
    uint8_t Code = opNum;
    TStOp() : F0(nullptr) {}
};

// The result of one compile, shared by the handles that refer to it. Compile fills it and nothing
// changes it afterwards, so a nested evaluation can run the same program again.
struct TStProgram
{
    // Kept so that Evaluate can compile a program of an older generation again, and as the key
    // that AnalyzeExpression compares.
    QString Text;
    const TStExpression* Owner = nullptr;
    // Tells apart two expression objects that had the same address one after the other, which
    // Owner alone cannot do.
    uint64_t Instance = 0;
    // The owner's eGeneration at compile time. A different number now means that identifier
    // indexes, the name hook or the meaning of "=" may have changed.
    uint64_t Generation = 0;
    std::vector<TStOp> Ops;
    // The most operands that can be pending at once. It is counted before folding and so is an
    // upper bound: "1+2" records 2 although one number remains.
    int32_t MaxDepth = 0;
    // Calls a host function, the name hook or the definition event.
    bool CallsOut = false;
    // Holds no call, hook or definition: nothing it runs can fail or run
    // other code.
    bool Pure = false;
};

// An unlisted code gives a null string instead of failing, so a new error code needs its case here
// to carry a text.
QString StExprErrorMessage(int32_t ACode)
{
    switch (ACode) {
    case stscExprEmpty: return QStringLiteral("Empty expression");
    case stscExprBadNum: return QStringLiteral("Error in floating point number");
    case stscExprBadChar: return QStringLiteral("Unknown character");
    case stscExprOpndExp: return QStringLiteral("Expected function, number, sign, or (");
    case stscExprNumeric: return QStringLiteral("Numeric error");
    case stscExprBadExp: return QStringLiteral("Invalid expression");
    case stscExprUnkFunc: return QStringLiteral("Unknown function identifier");
    case stscExprLParExp: return QStringLiteral("Left parenthesis expected");
    case stscExprRParExp: return QStringLiteral("Right parenthesis expected");
    case stscExprCommExp: return QStringLiteral("List separator expected");
    case stscExprDupIdent: return QStringLiteral("Duplicate identifier");
    default: return QString();
    }
}

// Returns a reference: to the program's own text, valid while that program lives, or to a static
// empty string when the handle holds no program.
const QString& TStCompiledExpression::Text() const
{
    static const QString empty;
    return FProgram ? FProgram->Text : empty;
}

TStExpression::TStExpression(TStComponent* AOwner) : TStComponent(AOwner)
{
    // The separators are read once, here. A later change of the number format does not reach an
    // existing object, so the programs it has compiled keep their meaning.
    const TqvNumberFormat& f = NumberFormat();
    eDecimalSep = f.DecimalSeparator;
    // The order must match the tokens that follow ssLPar, because GetToken turns the position
    // found here into a token by adding it to ssLPar.
    const QChar ops[9] = {u'(', u')', f.ListSeparator, u'+', u'-', u'*', u'/', u'=', u'^'};
    std::copy(std::begin(ops), std::end(ops), eOperators);
    FAllowEqual = true;
    // Counts objects over the whole run of the program, so that no two of them get the same
    // eInstance.
    static uint64_t instances = 0;
    eInstance = ++instances;
    AddInternalFunctions();
}

TStExpression::~TStExpression() = default;

// With the flag off, "a=5" is an error rather than a definition. The same text would then compile
// differently, so the cache is emptied and programs held by callers become out of date.
void TStExpression::SetAllowEqual(bool AValue)
{
    if (FAllowEqual != AValue) {
        FAllowEqual = AValue;
        ++eGeneration;
        eCache.clear();
    }
}

// Whether a hook exists decides at compile time if an unknown name is an error or becomes an
// opHook, so programs compiled under the previous hook must not be reused.
void TStExpression::SetOnGetIdentValue(TStGetIdentValueEvent AEvent)
{
    FOnGetIdentValue = std::move(AEvent);
    ++eGeneration;
    eCache.clear();
}

// Does not return. FLastError is set before the throw, so the code can still be read after the
// exception has been handled. A column of 0 is passed where no position applies.
void TStExpression::RaiseExprError(int32_t ACode, int32_t AColumn)
{
    FLastError = ACode;
    throw EStExprError(StExprErrorMessage(ACode), ACode, AColumn);
}

// ---------------------------------------------------------------- identifiers

int32_t TStExpression::findSlot(const QString& AName) const { return eIdentIndex.value(AName, -1); }

// Gives -1 for a name that is only reserved. Compiling a formula can reserve a name that has no
// value yet, and callers must not take that for an existing identifier.
int32_t TStExpression::FindIdent(const QString& AName) const
{
    const int32_t i = findSlot(AName);
    return i >= 0 && !eIdentList[size_t(i)].Pending ? i : -1;
}

// Adds an identifier under its lower-case name and returns its index. A name that already has a
// meaning raises a duplicate error; a reserved one is filled in.
int32_t TStExpression::addIdent(TStIdentRecord ARecord)
{
    ARecord.Name = ARecord.Name.toLower();
    int32_t i = findSlot(ARecord.Name);
    if (i >= 0) {
        if (!eIdentList[size_t(i)].Pending)
            RaiseExprError(stscExprDupIdent, 0);
        // The reserved record is replaced in place. Programs compiled earlier hold this index, and
        // their opHook then finds the new constant without being compiled again.
        eIdentList[size_t(i)] = std::move(ARecord);
    } else {
        i = int32_t(eIdentList.size());
        eIdentIndex.insert(ARecord.Name, i);
        eIdentList.push_back(std::move(ARecord));
    }
    // eBusyFlag is set while the built-ins are registered, so the event reports later additions
    // only. It comes last, when the list and the index already agree.
    if (!eBusyFlag && FOnAddIdentifier)
        FOnAddIdentifier(this);
    return i;
}

// Common part of the three function kinds. The caller sets the one handler that goes with
// AParamCount, which GetFunction later uses to choose the pointer it calls.
TStExpression::TStIdentRecord TStExpression::functionRecord(const QString& AName, int AParamCount)
{
    TStIdentRecord r;
    r.Name = AName;
    r.Kind = ikFunction;
    r.ParamCount = AParamCount;
    // A function registered while eBusyFlag is set counts as built-in: GetFunction may then call
    // it during the compile and need not set CallsOut for it.
    r.BuiltIn = eBusyFlag;
    return r;
}

// Does not mark the constant as formula-defined. GetFunction therefore copies its value into the
// program as a number, where it can be folded with its neighbours.
void TStExpression::AddConstant(const QString& AName, long double AValue)
{
    TStIdentRecord r;
    r.Name = AName;
    r.Kind = ikConstant;
    r.Value = AValue;
    addIdent(std::move(r));
}

// The three function kinds differ only in their arity and handler slot.
void TStExpression::AddFunction0Param(const QString& AName, TStFunction0Param AFunction)
{
    TStIdentRecord r = functionRecord(AName, 0);
    r.Func0 = AFunction;
    addIdent(std::move(r));
}

void TStExpression::AddFunction1Param(const QString& AName, TStFunction1Param AFunction)
{
    TStIdentRecord r = functionRecord(AName, 1);
    r.Func1 = AFunction;
    addIdent(std::move(r));
}

void TStExpression::AddFunction2Param(const QString& AName, TStFunction2Param AFunction)
{
    TStIdentRecord r = functionRecord(AName, 2);
    r.Func2 = AFunction;
    addIdent(std::move(r));
}

void TStExpression::AddInternalFunctions()
{
    eBusyFlag = true;
    // Lowers the flag even if a registration throws. If it stayed up, later host functions would
    // be taken for built-ins and be called while compiling.
    struct Reset { bool& f; ~Reset() { f = false; } } reset{eBusyFlag};
    AddFunction1Param(QStringLiteral("abs"), fnAbs);
    AddFunction1Param(QStringLiteral("arctan"), fnArcTan);
    AddFunction1Param(QStringLiteral("cos"), fnCos);
    AddFunction1Param(QStringLiteral("exp"), fnExp);
    AddFunction1Param(QStringLiteral("frac"), fnFrac);
    AddFunction1Param(QStringLiteral("int"), fnInt);
    AddFunction1Param(QStringLiteral("trunc"), fnTrunc);
    AddFunction1Param(QStringLiteral("ln"), fnLn);
    // Functions without parameters are written without parentheses: "pi" is complete, and the "("
    // of "pi()" is left over and makes the expression invalid.
    AddFunction0Param(QStringLiteral("pi"), fnPi);
    AddFunction1Param(QStringLiteral("round"), fnRound);
    AddFunction1Param(QStringLiteral("sin"), fnSin);
    AddFunction1Param(QStringLiteral("sqr"), fnSqr);
    AddFunction1Param(QStringLiteral("sqrt"), fnSqrt);
    AddFunction1Param(QStringLiteral("arccos"), fnArcCos);
    AddFunction1Param(QStringLiteral("arcsin"), fnArcSin);
    AddFunction2Param(QStringLiteral("arctan2"), fnArcTan2);
    AddFunction1Param(QStringLiteral("tan"), fnTan);
    AddFunction1Param(QStringLiteral("cotan"), fnCotan);
    AddFunction2Param(QStringLiteral("hypot"), fnHypot);
    AddFunction1Param(QStringLiteral("cosh"), fnCosh);
    AddFunction1Param(QStringLiteral("sinh"), fnSinh);
    AddFunction1Param(QStringLiteral("tanh"), fnTanh);
    AddFunction1Param(QStringLiteral("arccosh"), fnArcCosh);
    AddFunction1Param(QStringLiteral("arcsinh"), fnArcSinh);
    AddFunction1Param(QStringLiteral("arctanh"), fnArcTanh);
    AddFunction1Param(QStringLiteral("lnxp1"), fnLnXP1);
    AddFunction1Param(QStringLiteral("log10"), fnLog10);
    AddFunction1Param(QStringLiteral("log2"), fnLog2);
    AddFunction2Param(QStringLiteral("logn"), fnLogN);
    AddFunction1Param(QStringLiteral("ceil"), fnCeil);
    AddFunction1Param(QStringLiteral("floor"), fnFloor);
    // Another name for ceil, so it rounds toward positive infinity and not away from zero:
    // roundup(-1.5) is -1 and rounddown(-1.5) is -2.
    AddFunction1Param(QStringLiteral("roundup"), fnCeil);
    AddFunction1Param(QStringLiteral("rounddown"), fnFloor);
    AddFunction2Param(QStringLiteral("max"), fnMax);
    AddFunction2Param(QStringLiteral("min"), fnMin);
    AddFunction2Param(QStringLiteral("roundtonearest"), fnRoundToNearest);
    AddFunction0Param(QStringLiteral("true"), fnTrue);
    AddFunction0Param(QStringLiteral("yes"), fnTrue);
    AddFunction0Param(QStringLiteral("false"), fnFalse);
    AddFunction0Param(QStringLiteral("no"), fnFalse);
}

// The built-in functions go too and are not registered again here. Every index in a compiled
// program loses its meaning, which is why the generation must rise along with the clearing.
void TStExpression::ClearIdentifiers()
{
    eIdentList.clear();
    eIdentIndex.clear();
    eCache.clear();
    ++eGeneration;
}

// ----------------------------------------------------------------- evaluation

long double TStExpression::AnalyzeExpression()
{
    FLastError = 0;
    if (FExpression.isEmpty())
        RaiseExprError(stscExprEmpty, 0);
    // The text of the last call again (a formula evaluated once more) needs
    // no look-up in the cache.
    const TStProgram* last = eLastCompiled.FProgram.get();
    // The generation is compared before the text because it is the cheaper test. An unchanged
    // formula is then found with a single string comparison.
    if (!last || last->Generation != eGeneration || last->Text != FExpression) {
        auto it = eCache.constFind(FExpression);
        if (it != eCache.constEnd() && it->FProgram->Generation == eGeneration) {
            eLastCompiled = *it;
        } else {
            // If the compile throws, neither the cache nor eLastCompiled has been touched, so a
            // faulty text is compiled again on the next call and raises its error again.
            TStCompiledExpression compiled = Compile(FExpression);
            if (eCache.size() >= MaxCachedTexts)
                eCache.clear();
            eCache.insert(FExpression, compiled);
            eLastCompiled = std::move(compiled);
        }
    }
    // Code called from the program may evaluate other texts: its program is
    // held alive meanwhile.
    if (eLastCompiled.FProgram->CallsOut) {
        // A nested AnalyzeExpression replaces eLastCompiled and may empty the cache, which could
        // release the last references to the running program. The copy holds one more reference.
        const TStCompiledExpression keep = eLastCompiled;
        return Evaluate(keep);
    }
    return Evaluate(eLastCompiled);
}

// Runs a compiled expression, and compiles its text anew when the program belongs to another
// object or an older generation.
long double TStExpression::Evaluate(const TStCompiledExpression& AExpression)
{
    FLastError = 0;
    const TStProgram* p = AExpression.FProgram.get();
    if (p && p->Owner == this && p->Generation == eGeneration)
        return run(*p);
    // The new program is dropped after this one run, so a caller that keeps an out-of-date handle
    // pays for a compile at each call. An empty handle has an empty text and ends in the
    // empty-expression error.
    const TStCompiledExpression fresh = Compile(AExpression.Text());
    return run(*fresh.FProgram);
}

// Compiles text in which single characters from cStSlotMarker upward stand for values supplied
// later. The flag is up during this compile only; in ordinary text such a character is not read as
// a slot.
TStCompiledExpression TStExpression::CompileTemplate(const QString& AText)
{
    struct Reset
    {
        bool& Flag;
        ~Reset() { Flag = false; }
    } reset{eTemplate};
    eTemplate = true;
    return Compile(AText);
}

// Tells whether EvaluateTemplate may run the handle as it is. An empty handle is not current.
bool TStExpression::IsCurrent(const TStCompiledExpression& AExpression) const
{
    const TStProgram* p = AExpression.FProgram.get();
    return p && p->Owner == this && p->Instance == eInstance && p->Generation == eGeneration;
}

// The program must be present and current, because unlike Evaluate this neither checks the
// generation nor compiles again. ASlots must hold a value for each slot index the text uses.
long double TStExpression::EvaluateTemplate(const TStCompiledExpression& AExpression, const long double* ASlots)
{
    FLastError = 0;
    const TStProgram& program = *AExpression.FProgram;
    if (program.Pure && program.MaxDepth < cLocalStack) {
        // Nothing can fail or evaluate again: no guard is needed around it.
        const long double* outer = eSlots;
        // eSlots is a member, so an evaluation nested in an outer template's call would replace
        // the outer values; the old pointer is put back before returning.
        eSlots = ASlots;
        long double local[cLocalStack];
        const long double r = runOn(program, local);
        eSlots = outer;
        return r;
    }
    // Does the same for programs that can throw, where the line that puts the pointer back by hand
    // might not be reached.
    struct Restore
    {
        const long double*& Slots;
        const long double* Outer;
        ~Restore() { Slots = Outer; }
    } restore{eSlots, eSlots};
    eSlots = ASlots;
    // Code called from the program may evaluate other texts: its program is
    // held alive meanwhile.
    if (AExpression.FProgram->CallsOut) {
        const TStCompiledExpression keep = AExpression;
        return run(*keep.FProgram);
    }
    return run(*AExpression.FProgram);
}

// Reads digits with at most one decimal point, without a sign, exponent or blank. "12.5" gives 12
// and then adds 5 * 0.1; ".5" and "5." are accepted; "", "." and "1.2.3" return false. AValue is
// written only on success.
bool TStExpression::PlainNumberValue(QStringView AText, long double& AValue) const
{
    // The number reading of TpVal for this form: whole digits accumulate,
    // then each fraction digit adds its place, both in long double.
    const auto isDecPt = [this](QChar C) { return C == u'.' || C == eDecimalSep; };
    long double value = 0;
    long double place = 0.1L;
    bool fraction = false;
    bool digits = false;
    for (const QChar c : AText) {
        if (isDigit(c)) {
            const int d = c.unicode() - '0';
            if (fraction) {
                value += d * place;
                place *= 0.1L;
            } else {
                // The same steps in the same order as TpVal, so a number read here is identical to
                // the one the compiler would get, down to the last bit.
                value = value * 10 + d;
            }
            digits = true;
        } else if (isDecPt(c) && !fraction) {
            fraction = true;
        } else {
            return false;
        }
    }
    if (!digits)
        return false;
    AValue = value;
    return true;
}

long double TStExpression::run(const TStProgram& AProgram)
{
    // A failing call leaves its operation in eFailingOp; an evaluation nested
    // in a call keeps the outer one's as it was.
    struct Restore
    {
        const TStOp*& Op;
        const TStOp* Outer;
        ~Restore() { Op = Outer; }
    };
    // The guard saves the outer operation before the next line clears it; in the opposite order
    // the outer evaluation would get null back.
    const Restore restore{eFailingOp, eFailingOp};
    eFailingOp = nullptr;
    try {
        return runOnStack(AProgram);
    } catch (...) {
        // No operation is recorded when the error came from a definition or from outside a call.
        // Such an exception keeps its own type, code and column.
        if (!eFailingOp)
            throw;
        // Called inside the handler because callFailed rethrows the current exception to look at
        // it. It always ends by throwing, so nothing is returned here.
        callFailed(*eFailingOp);
    }
}

long double TStExpression::runOnStack(const TStProgram& AProgram)
{
    // Shallow programs use an array on the machine stack and need no allocation. The first push
    // also stores the initial tos, so a program uses as many entries as its MaxDepth.
    if (AProgram.MaxDepth < cLocalStack) {
        long double local[cLocalStack];
        return runOn(AProgram, local);
    }
    // A deeper program takes the kept stack of its nesting level (code it
    // calls may evaluate again), grown when needed and reused after.
    struct Lease
    {
        TStExpression& E;
        ~Lease() { --E.eDeepLevel; }
    };
    // Each running level has a vector of its own, so a nested evaluation cannot overwrite or
    // resize the operands of the outer one.
    if (eDeepStacks.size() <= size_t(eDeepLevel))
        eDeepStacks.emplace_back();
    std::vector<long double>& stack = eDeepStacks[size_t(eDeepLevel)];
    if (stack.size() <= size_t(AProgram.MaxDepth))
        stack.resize(size_t(AProgram.MaxDepth) + 1);
    // Raised only after the allocations, so that one that throws leaves the level as it was; from
    // here on the lease lowers it.
    ++eDeepLevel;
    const Lease lease{*this};
    return runOn(AProgram, stack.data());
}

// Executes the operations in order. For a template reading slot 0 * 2 + slot 1 with the values 3
// and 4, opSlot makes tos 3, opMulN makes it 6 and opAddS makes it 10, so the fused forms never
// touch s.
long double TStExpression::runOn(const TStProgram& AProgram, long double* s)
{
    // The top of the operand stack stays in "tos"; s holds the values below it.
    long double tos = 0;
    int32_t sp = 0;
    const TStOp* op = AProgram.Ops.data();
    const TStOp* const end = op + AProgram.Ops.size();
    for (; op != end; ++op) {
        switch (op->Code) {
        case opNum:
            s[sp++] = tos;
            tos = op->Value;
            break;
        case opConst:
            s[sp++] = tos;
            // Read at run time and not copied into the program, because an opDefine earlier in the
            // same run may just have changed it.
            tos = eIdentList[size_t(op->Index)].Value;
            break;
        case opSlot:
            s[sp++] = tos;
            tos = eSlots[op->Index];
            break;
        case opAdd: tos = s[--sp] + tos; break;
        // The value taken from s is the left operand and tos is the right one, which matters for
        // subtraction, division and power.
        case opSub: tos = s[--sp] - tos; break;
        case opMul: tos = s[--sp] * tos; break;
        case opDiv: tos = s[--sp] / tos; break;
        case opPow:
            --sp;
            tos = power(s[sp], tos);
            break;
        case opAddS: tos = tos + eSlots[op->Index]; break;
        case opSubS: tos = tos - eSlots[op->Index]; break;
        case opMulS: tos = tos * eSlots[op->Index]; break;
        case opDivS: tos = tos / eSlots[op->Index]; break;
        case opPowS: tos = power(tos, eSlots[op->Index]); break;
        case opAddN: tos = tos + op->Value; break;
        case opSubN: tos = tos - op->Value; break;
        case opMulN: tos = tos * op->Value; break;
        case opDivN: tos = tos / op->Value; break;
        case opPowN: tos = power(tos, op->Value); break;
        case opNeg: tos = -tos; break;
        case opCall0:
            s[sp++] = tos;
            // Recorded before the call so that run knows which operation threw. It stays set
            // afterwards, which does no harm: arithmetic does not throw, and opDefine clears it
            // first.
            eFailingOp = op;
            tos = op->F0();
            break;
        case opCall1:
            eFailingOp = op;
            tos = op->F1(tos);
            break;
        case opCall2:
            --sp;
            eFailingOp = op;
            tos = op->F2(s[sp], tos);
            break;
        case opHook:
            s[sp++] = tos;
            eFailingOp = op;
            tos = identValue(*op);
            break;
        case opDefine:
            // Its errors pass as they are.
            eFailingOp = nullptr;
            define(*op, tos);
            break;
        case opAbs: tos = std::fabs(tos); break;
        case opSqr: tos = tos * tos; break;
        case opSqrt: tos = std::sqrt(tos); break;
        case opMax: {
            const long double x = s[--sp];
            // x is the first argument and tos the second, so ties and NaN come out as in fnMax.
            tos = tos >= x ? tos : x;
            break;
        }
        case opMin: {
            const long double x = s[--sp];
            tos = x > tos ? tos : x;
            break;
        }
        }
    }
    return tos;
}

// A name unknown when the text was compiled may have become a constant since, so the record is
// looked at first and the hook is asked only if there is still no constant. The hook's answer is
// not stored, and the next run asks again.
long double TStExpression::identValue(const TStOp& AOp)
{
    const TStIdentRecord& r = eIdentList[size_t(AOp.Index)];
    if (!r.Pending && r.Kind == ikConstant)
        return r.Value;
    if (!FOnGetIdentValue) {
        FErrorPos = AOp.Column;
        RaiseExprError(stscExprUnkFunc, AOp.Column);
    }
    // A copy, because the hook may add identifiers and so move the list that r refers to.
    const QString name = r.Name;
    // A hook that leaves the value alone makes the name count as 0.
    long double v = 0;
    FOnGetIdentValue(this, name, v);
    return v;
}

// Works only while an exception is being handled, since it rethrows that exception to learn its
// type. It leaves by an exception in every case.
void TStExpression::callFailed(const TStOp& AOp)
{
    // An unknown name passes as it is.
    try {
        throw;
    } catch (const EStExprError& e) {
        // The rethrow here is not caught by the catch-all below, which belongs to the same try. An
        // unknown name found inside a called function, rather than by the hook, does not pass this
        // test and becomes a numeric error.
        if (e.ErrorCode == stscExprUnkFunc && AOp.Code == opHook)
            throw;
    } catch (...) {
    }
    // Any other failure of a called function is a numeric error at its call.
    FErrorPos = AOp.Column;
    RaiseExprError(stscExprNumeric, AOp.Column);
}

// Runs at evaluation, not at compile. A reserved name becomes a constant and is announced, a
// constant made by a formula takes the new value without an event, and a name added by the host or
// built in raises a duplicate error.
void TStExpression::define(const TStOp& AOp, long double AValue)
{
    TStIdentRecord& r = eIdentList[size_t(AOp.Index)];
    if (r.Pending) {
        r.Pending = false;
        r.Kind = ikConstant;
        r.FormulaDefined = true;
        r.Value = AValue;
        if (FOnAddIdentifier)
            FOnAddIdentifier(this);
    } else if (r.FormulaDefined && r.Kind == ikConstant) {
        // A formula defining its name again gives the same result each time.
        r.Value = AValue;
    } else {
        RaiseExprError(stscExprDupIdent, 0);
    }
}

// ------------------------------------------------------------------- compiler

namespace {
// Restores the compiler's pointers when a compile ends, normally or by an error.
struct TCompileScope
{
    // References to the compiler's members. They are set to null rather than to earlier values, so
    // one compile cannot run inside another; the compiler calls nothing but built-in functions,
    // and these never compile.
    TStProgram*& Program;
    const QChar*& Text;
    ~TCompileScope()
    {
        Program = nullptr;
        Text = nullptr;
    }
};
} // namespace

inline void TStExpression::GetChar()
{
    // Positions count from 1. Past the end the character is 0, but GetToken tells the end by the
    // position, not by this value.
    eCurChar = eExprPos <= eTextLen ? eText[eExprPos - 1] : QChar(0);
}

TStCompiledExpression TStExpression::Compile(const QString& AText)
{
    FLastError = 0;
    if (AText.isEmpty())
        RaiseExprError(stscExprEmpty, 0);
    auto program = std::make_shared<TStProgram>();
    program->Text = AText;
    program->Owner = this;
    program->Instance = eInstance;
    program->Generation = eGeneration;
    program->Ops.reserve(16);

    TCompileScope scope{eProgram, eText};
    eProgram = program.get();
    // Points into AText without copying, so it is valid for this call only; the scope guard clears
    // it on every way out.
    eText = AText.constData();
    eTextLen = int32_t(AText.size());
    eExprPos = 1;
    eDepth = 0;
    eStackDepth = 0;
    eDefinedHere.clear();
    // The parser expects the current character and the current token to be loaded before its first
    // rule runs.
    GetChar();
    GetToken();
    GetExpression();
    // A rule stops at the first token it cannot use. For "2 3" the expression ends after 2 and the
    // 3 is still there, so the text is refused.
    if (eToken != ssEol)
        RaiseExprError(stscExprBadExp, FErrorPos);
    // Decided from the finished list, since folding may have removed calls: "sqrt(16)" ends as a
    // plain number and is pure. A built-in that is still called, such as sin of a slot, is not.
    program->Pure = std::none_of(program->Ops.begin(), program->Ops.end(), [](const TStOp& AOp) {
        switch (AOp.Code) {
        case opCall0: case opCall1: case opCall2: case opHook: case opDefine:
            return true;
        default:
            return false;
        }
    });

    TStCompiledExpression result;
    result.FProgram = std::move(program);
    return result;
}

// Reads the next token into eToken, with its text from eTokenStart up to but not including
// eTokenEnd. While it reads, eToken also serves as the state of the scanner.
void TStExpression::GetToken()
{
    const auto advance = [this] {
        ++eExprPos;
        GetChar();
    };
    const auto isNumeric = [this](QChar C) { return isDigit(C) || C == u'.' || C == eDecimalSep; };

    eToken = ssStart;
    for (;;) {
        const QChar c = eCurChar;
        switch (eToken) {
        case ssStart:
            // Set again after each skipped blank, so it ends up at the first character of the
            // token, where errors are reported.
            FErrorPos = eExprPos;
            // Only the end of the text ends it: a character 0 inside is unknown.
            if (eExprPos > eTextLen) {
                eToken = ssEol;
                return;
            }
            if (c == u' ' || c == u'\t') {
                advance();
                break;
            }
            eTokenStart = eExprPos;
            if (eTemplate && c.unicode() >= cStSlotMarker && c.unicode() < cStSlotMarker + cStMaxSlots) {
                eToken = ssSlot;
                advance();
                eTokenEnd = eExprPos;
                return;
            }
            if (isAlpha(c)) {
                eToken = ssInIdent;
                // Digits are accepted from the second character on, so "x1" is one name, while
                // "1x" is a number followed by a name and fails in Compile.
                advance();
            } else if (isNumeric(c)) {
                // Tested before the operators: a character that is both decimal and list separator
                // is read as part of a number.
                eToken = ssInNum;
                advance();
            } else {
                for (int k = 0; k < 9; ++k) {
                    if (eOperators[k] == c) {
                        eToken = TStToken(ssLPar + k);
                        advance();
                        eTokenEnd = eExprPos;
                        return;
                    }
                }
                RaiseExprError(stscExprBadChar, FErrorPos);
            }
            break;
        case ssInIdent:
            if (isAlpha(c) || isDigit(c)) {
                advance();
            } else {
                eToken = ssIdent;
                eTokenEnd = eExprPos;
                return;
            }
            break;
        case ssInNum:
            // Any run of digits and decimal points is taken as one token. "1.2.3" passes here and
            // is refused by TpVal.
            if (isNumeric(c)) {
                advance();
            } else if (c == u'e' || c == u'E') {
                advance();
                // Directly after the e there must be a sign, digit or decimal point, so "2e" fails
                // at once. "2e+" still forms a token, and TpVal refuses it.
                eToken = ssInSign;
            } else {
                eToken = ssNum;
                eTokenEnd = eExprPos;
                return;
            }
            break;
        case ssInSign:
            if (c == u'+' || c == u'-' || isNumeric(c)) {
                advance();
                eToken = ssInExp;
            } else {
                RaiseExprError(stscExprBadNum, FErrorPos);
            }
            break;
        case ssInExp:
            if (isNumeric(c)) {
                advance();
            } else {
                eToken = ssNum;
                eTokenEnd = eExprPos;
                return;
            }
            break;
        default:
            return;
        }
    }
}

// Reads the number text eText[AStart .. AEnd) (1-based) with the state machine
// of stored numbers; digits accumulate in long double as the value is read.
long double TStExpression::TpVal(int32_t AStart, int32_t AEnd)
{
    enum { vsStart, vsSign, vsWhole, vsDecimal, vsStartDecimal, vsFraction, vsE, vsExpSign, vsExponent, vsEndSpaces, vsBad };
    const auto isDecPt = [this](QChar C) { return C == u'.' || C == eDecimalSep; };

    // For "2.5e3" the digit 2 gives the value 2, the 5 adds 5 * 0.1, and the exponent becomes 3;
    // the loop at the end multiplies 2.5 by 10 three times and gives 2500.
    int state = vsStart;
    long double value = 0;
    long double place = 0.1L;
    bool negative = false;
    bool expNegative = false;
    int32_t exponent = 0;
    // A leading decimal point reads as "0" in front of it; a lone point stays
    // no number.
    if (AEnd - AStart > 1 && isDecPt(eText[AStart - 1]))
        state = vsWhole;

    for (int32_t i = AStart; i < AEnd && state != vsBad; ++i) {
        const QChar c = eText[i - 1];
        const bool digit = isDigit(c);
        const int d = digit ? c.unicode() - '0' : 0;
        switch (state) {
        case vsStart:
            if (c == u' ') {
            } else if (c == u'+' || c == u'-') {
                negative = c == u'-';
                state = vsSign;
            } else if (digit) {
                value = d;
                state = vsWhole;
            } else if (isDecPt(c)) {
                state = vsStartDecimal;
            } else if (c == u'e' || c == u'E') {
                value = 0;
                state = vsE;
            } else {
                state = vsBad;
            }
            break;
        case vsSign:
            if (digit) {
                value = value * 10 + d;
                state = vsWhole;
            } else if (isDecPt(c)) {
                state = vsDecimal;
            } else if (c == u'e' || c == u'E') {
                value = 0;
                state = vsE;
            } else {
                state = vsBad;
            }
            break;
        case vsWhole:
            if (digit)
                value = value * 10 + d;
            else if (isDecPt(c))
                state = vsDecimal;
            else if (c == u'e' || c == u'E')
                state = vsE;
            else if (c == u' ')
                state = vsEndSpaces;
            else
                state = vsBad;
            break;
        // These three states differ in what may follow. After digits or a sign the point may end
        // the number or be followed by an exponent; in vsStartDecimal a digit must come next.
        case vsDecimal:
        case vsFraction:
        case vsStartDecimal:
            if (digit) {
                value += d * place;
                place *= 0.1L;
                state = vsFraction;
            } else if (state != vsStartDecimal && (c == u'e' || c == u'E')) {
                state = vsE;
            } else if (state != vsStartDecimal && c == u' ') {
                state = vsEndSpaces;
            } else {
                state = vsBad;
            }
            break;
        case vsE:
            if (c == u'+' || c == u'-') {
                expNegative = c == u'-';
                state = vsExpSign;
            } else if (digit) {
                exponent = d;
                state = vsExponent;
            } else {
                state = vsBad;
            }
            break;
        case vsExpSign:
            if (digit) {
                exponent = d;
                state = vsExponent;
            } else {
                state = vsBad;
            }
            break;
        case vsExponent:
            if (digit) {
                // Tested before multiplying, so the sum cannot overflow. With 214748364 read so
                // far, a 7 is accepted and gives 2147483647, while an 8 lowers the limit to
                // 214748363 and throws.
                if (exponent > (std::numeric_limits<int32_t>::max() - d) / 10)
                    throw EIntOverflow();
                exponent = exponent * 10 + d;
            } else if (c == u' ') {
                state = vsEndSpaces;
            } else {
                state = vsBad;
            }
            break;
        case vsEndSpaces:
            if (c != u' ')
                state = vsBad;
            break;
        }
    }
    // Only these states end a complete number. Stopping after a sign, an e or the sign of an
    // exponent means that digits are missing.
    if (state != vsWhole && state != vsDecimal && state != vsFraction && state != vsExponent && state != vsEndSpaces)
        RaiseExprError(stscExprBadNum, FErrorPos);

    if (negative)
        value = -value;
    // Scaling stops once the value is 0 or infinite: it could not change any
    // more, and a huge exponent must not take a huge time.
    const long double factor = expNegative ? 0.1L : 10.0L;
    for (int32_t i = 0; i < exponent && value != 0 && !std::isinf(value); ++i)
        value *= factor;
    return value;
}

// Reads terms joined by plus and minus. The loop emits each operation as soon as its right operand
// is complete, which groups to the left: 7-2-1 is (7-2)-1 = 4.
void TStExpression::GetExpression()
{
    GetTerm();
    while (eToken == ssPlus || eToken == ssMinus) {
        // Noted before GetToken replaces eToken with the first token of the next term.
        const uint8_t code = eToken == ssPlus ? opAdd : opSub;
        GetToken();
        GetTerm();
        emitOp(code);
    }
}

// The same pattern one level tighter: 8/4/2 is (8/4)/2 = 1, and products are finished before
// GetExpression adds them.
void TStExpression::GetTerm()
{
    GetFactor();
    while (eToken == ssTimes || eToken == ssDiv) {
        const uint8_t code = eToken == ssTimes ? opMul : opDiv;
        GetToken();
        GetFactor();
        emitOp(code);
    }
}

void TStExpression::GetFactor()
{
    // Every nesting level (parenthesis, sign, power) passes here once.
    if (eDepth >= MaxNesting)
        RaiseExprError(stscExprBadExp, FErrorPos);
    // An error leaves the count raised; Compile sets it to 0 at the start of the next text.
    ++eDepth;
    GetBase();
    if (eToken == ssPower) {
        GetToken();
        // Calls itself for the exponent, so powers group to the right: 2^3^2 is 2^9 = 512.
        GetFactor();
        emitOp(opPow);
    }
    --eDepth;
}

void TStExpression::GetBase()
{
    switch (eToken) {
    case ssNum:
        emitNumber(TpVal(eTokenStart, eTokenEnd));
        GetToken();
        break;
    case ssSlot:
        // The marker's distance from cStSlotMarker is the slot index, so the first marker reads
        // ASlots[0].
        emitOp(opSlot, eText[eTokenStart - 1].unicode() - cStSlotMarker);
        GetToken();
        break;
    case ssIdent:
        GetFunction();
        break;
    case ssLPar:
        GetToken();
        GetExpression();
        if (eToken != ssRPar)
            RaiseExprError(stscExprBadExp, FErrorPos);
        GetToken();
        break;
    case ssPlus:
    case ssMinus: {
        const bool negate = eToken == ssMinus;
        GetToken();
        // The sign takes a whole factor including its power, so -2^2 is -(2^2) = -4. As a sign is
        // also allowed in an exponent, 2^-1 works and gives 0.5.
        GetFactor();
        if (negate)
            emitOp(opNeg);
        break;
    }
    default:
        // Reached when an operand is missing, as at the end of "3+" or at the ")" of "()".
        RaiseExprError(stscExprOpndExp, FErrorPos);
    }
}

void TStExpression::GetFunction()
{
    // Copied before GetToken moves eTokenStart on to the next token. Names are looked up in lower
    // case, as addIdent stores them.
    const QString name = QStringView(eText + eTokenStart - 1, eTokenEnd - eTokenStart).toString().toLower();
    GetToken();

    const auto reserve = [this](const QString& AName) {
        TStIdentRecord r;
        r.Name = AName;
        // Gives the name an index before it has a value, so that operations can refer to it. No
        // event is raised, and FindIdent does not show the record.
        r.Pending = true;
        const int32_t i = int32_t(eIdentList.size());
        eIdentIndex.insert(AName, i);
        eIdentList.push_back(std::move(r));
        return i;
    };

    if (FAllowEqual && eToken == ssEqual) {
        GetToken();
        // The definition takes everything to its right as its value and leaves that value as the
        // operand: 2*a=3+4 defines a as 7 and gives 14.
        GetExpression();
        // Looked up only now, because the right side may have reserved the same name, as in a=a+1
        // with a hook.
        int32_t slot = findSlot(name);
        if (slot >= 0) {
            const TStIdentRecord& r = eIdentList[size_t(slot)];
            if (!r.Pending && !(r.FormulaDefined && r.Kind == ikConstant))
                RaiseExprError(stscExprDupIdent, 0);
        } else {
            slot = reserve(name);
        }
        emitOp(opDefine, slot);
        // Remembered for the rest of this text: in (a=3)*a the second a may use the constant
        // although its record is still reserved, since opDefine will have run before it.
        eDefinedHere.push_back(slot);
        return;
    }

    int32_t slot = findSlot(name);
    const bool known = slot >= 0
        && (!eIdentList[size_t(slot)].Pending
            || std::find(eDefinedHere.begin(), eDefinedHere.end(), slot) != eDefinedHere.end());
    if (!known) {
        if (!FOnGetIdentValue)
            RaiseExprError(stscExprUnkFunc, FErrorPos);
        if (slot < 0)
            slot = reserve(name);
        // With a hook present an unknown name is not an error yet; identValue settles it on each
        // run.
        emitOp(opHook, slot);
        return;
    }

    // Copied: reading the arguments may add records and move the list.
    const TStIdentRecord r = eIdentList[size_t(slot)];
    if (r.Kind == ikConstant) {
        // The value of such a constant can change between runs, so it is read when the program
        // runs. Other constants become plain numbers.
        if (r.FormulaDefined || r.Pending)
            emitOp(opConst, slot);
        else
            emitNumber(r.Value);
        return;
    }
    if (r.Kind != ikFunction)
        RaiseExprError(stscExprUnkFunc, FErrorPos);
    GetParams(r.ParamCount);

    auto& ops = eProgram->Ops;
    // Tells whether the last n operations are plain numbers. In postfix order these are then
    // exactly the last n arguments.
    const auto lastNumbers = [&ops](size_t n) {
        if (ops.size() < n)
            return false;
        for (size_t i = 1; i <= n; ++i)
            if (ops[ops.size() - i].Code != opNum)
                return false;
        return true;
    };
    if (!r.BuiltIn)
        eProgram->CallsOut = true;
    // Built-ins are pure: on numbers they are computed now.
    if (r.ParamCount == 0) {
        if (r.BuiltIn) {
            emitNumber(r.Func0());
            return;
        }
        TStOp op;
        op.Code = opCall0;
        op.F0 = r.Func0;
        op.Column = FErrorPos;
        ops.push_back(op);
        if (++eStackDepth > eProgram->MaxDepth)
            eProgram->MaxDepth = eStackDepth;
    } else if (r.ParamCount == 1) {
        if (r.BuiltIn && lastNumbers(1)) {
            // The argument's operation is overwritten with the result, so sqrt(16) becomes the
            // number 4 and costs nothing at run time.
            ops.back().Value = r.Func1(ops.back().Value);
            return;
        }
        TStOp op;
        op.Code = opCall1;
        if (r.BuiltIn)
            op.Code = r.Func1 == fnAbs ? opAbs : r.Func1 == fnSqr ? opSqr : r.Func1 == fnSqrt ? opSqrt : opCall1;
        op.F1 = r.Func1;
        op.Column = FErrorPos;
        ops.push_back(op);
    } else {
        // Two operands become one result, whether the call is folded or emitted.
        --eStackDepth;
        if (r.BuiltIn && lastNumbers(2)) {
            // The second argument lies on top and is taken first; the first argument's operation
            // then receives the result.
            const long double y = ops.back().Value;
            ops.pop_back();
            ops.back().Value = r.Func2(ops.back().Value, y);
            return;
        }
        TStOp op;
        op.Code = opCall2;
        if (r.BuiltIn)
            op.Code = r.Func2 == fnMax ? opMax : r.Func2 == fnMin ? opMin : opCall2;
        op.F2 = r.Func2;
        op.Column = FErrorPos;
        ops.push_back(op);
    }
}

// Reads the arguments in parentheses, each a full expression whose operations are emitted in
// order, so the last argument ends up on top. On return the token after ")" is loaded.
void TStExpression::GetParams(int32_t ACount)
{
    if (ACount <= 0)
        return;
    if (eToken != ssLPar)
        RaiseExprError(stscExprLParExp, FErrorPos);
    for (int32_t i = 0; i < ACount; ++i) {
        // Skips the "(" on the first pass and the list separator on later ones.
        GetToken();
        GetExpression();
        if (i < ACount - 1) {
            if (eToken != ssComma)
                RaiseExprError(stscExprCommExp, FErrorPos);
        } else if (eToken != ssRPar) {
            RaiseExprError(stscExprRParExp, FErrorPos);
        }
    }
    GetToken();
}

void TStExpression::emitNumber(long double AValue)
{
    TStOp op;
    op.Code = opNum;
    op.Value = AValue;
    op.Column = FErrorPos;
    eProgram->Ops.push_back(op);
    if (++eStackDepth > eProgram->MaxDepth)
        eProgram->MaxDepth = eStackDepth;
}

// Appends an operation, or merges it with the operations before it, and keeps the stack depth in
// step. Operands must have been emitted already.
void TStExpression::emitOp(uint8_t ACode, int32_t AIndex)
{
    auto& ops = eProgram->Ops;
    switch (ACode) {
    case opAdd:
    case opSub:
    case opMul:
    case opDiv:
    case opPow:
        --eStackDepth;
        // Two numbers in a row are the operands: computed now.
        if (ops.size() >= 2 && ops.back().Code == opNum && ops[ops.size() - 2].Code == opNum) {
            // A number as the last operation is the whole right operand, and one just before it is
            // the whole left operand. In x+1+2 the 1 is already fused with its addition, so the
            // two numbers are not joined and the order of rounding is kept.
            const long double b = ops.back().Value;
            ops.pop_back();
            ops.back().Value = applyBinary(ACode, ops.back().Value, b);
            return;
        }
        // A number on the right rides with the operation.
        if (!ops.empty() && ops.back().Code == opNum) {
            // A square is the product that power gives for 2, without its call.
            if (ACode == opPow && ops.back().Value == 2) {
                // The number's own operation is turned into the square, so no separate operand is
                // pushed.
                ops.back().Code = opSqr;
                return;
            }
            // The value stays in the operation and only the code changes. This saves a push and a
            // pop on each run.
            ops.back().Code = uint8_t(opAddN + (ACode - opAdd));
            ops.back().Column = FErrorPos;
            return;
        }
        // So does a slot.
        if (!ops.empty() && ops.back().Code == opSlot) {
            // Index still holds the slot number, which the S forms read in the same way as opSlot.
            ops.back().Code = uint8_t(opAddS + (ACode - opAdd));
            ops.back().Column = FErrorPos;
            return;
        }
        break;
    case opNeg:
        if (!ops.empty() && ops.back().Code == opNum) {
            ops.back().Value = -ops.back().Value;
            return;
        }
        break;
    case opHook:
        // The hook is host code that may evaluate other texts, so the evaluating methods must hold
        // on to the program. The depth is counted in the shared case below.
        eProgram->CallsOut = true;
        [[fallthrough]];
    case opConst:
    case opSlot:
        if (++eStackDepth > eProgram->MaxDepth)
            eProgram->MaxDepth = eStackDepth;
        break;
    case opDefine:
        // A definition can raise the add-identifier event, which is host code as well. The depth
        // is unchanged because the value stays on the stack.
        eProgram->CallsOut = true;
        break;
    default:
        break;
    }
    TStOp op;
    op.Code = ACode;
    op.Index = AIndex;
    op.Column = FErrorPos;
    ops.push_back(op);
}
