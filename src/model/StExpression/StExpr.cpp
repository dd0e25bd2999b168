#include "model/StExpression/StExpr.h"

#include "base/qvNumberFormat.h"

#include <cmath>
#include <limits>

namespace {

// Postfix operations of a compiled program.
enum : uint8_t {
    opNum,    // push Value
    opConst,  // push the value of constant Index (a formula constant: may change)
    opHook,   // push constant Index if defined by now, else ask OnGetIdentValue
    opAdd, opSub, opMul, opDiv, opPow,
    opAddN, opSubN, opMulN, opDivN, opPowN, // right operand is the op's Value
    opNeg,
    opCall0, opCall1, opCall2,
    opDefine, // make the top value the formula constant Index (value stays pushed)
};

// Deepest nesting of parentheses, signs and powers; each level recurses.
constexpr int32_t MaxNesting = 1000;
// Texts kept compiled for AnalyzeExpression before the cache starts afresh.
constexpr int MaxCachedTexts = 4096;

long double applyBinary(uint8_t ACode, long double A, long double B)
{
    switch (ACode) {
    case opAdd: return A + B;
    case opSub: return A - B;
    case opMul: return A * B;
    case opDiv: return A / B;
    default: return std::pow(A, B);
    }
}

// 64-bit and 32-bit integer conversions of the built-ins: in range exactly as
// the integer would give (also turning -0 into 0); outside it, the integral
// real itself rather than an undefined conversion.
constexpr long double Int64Lo = -9223372036854775808.0L;
constexpr long double Int64Hi = 9223372036854775808.0L;

long double throughInt64(long double AIntegral)
{
    if (AIntegral >= Int64Lo && AIntegral < Int64Hi)
        return static_cast<long double>(static_cast<int64_t>(AIntegral));
    return AIntegral;
}

long double throughInt32(long double AIntegral)
{
    if (AIntegral >= -2147483648.0L && AIntegral <= 2147483647.0L)
        return static_cast<long double>(static_cast<int32_t>(AIntegral));
    return AIntegral;
}

// Nearest integer, halves to even (the rounding mode is always to-nearest).
long double roundEven(long double X) { return throughInt64(std::nearbyint(X)); }

long double fnAbs(long double X) { return std::fabs(X); }
long double fnArcTan(long double X) { return std::atan(X); }
long double fnCos(long double X) { return std::cos(X); }
long double fnExp(long double X) { return std::exp(X); }
long double fnFrac(long double X) { return X - std::trunc(X); }
long double fnInt(long double X) { return std::trunc(X); }
long double fnTrunc(long double X) { return throughInt64(std::trunc(X)); }
long double fnLn(long double X) { return std::log(X); }
long double fnPi() { return 3.1415926535897932385L; }
long double fnRound(long double X) { return roundEven(X); }
long double fnSin(long double X) { return std::sin(X); }
long double fnSqr(long double X) { return X * X; }
long double fnSqrt(long double X) { return std::sqrt(X); }
long double fnArcCos(long double X) { return std::acos(X); }
long double fnArcSin(long double X) { return std::asin(X); }
long double fnArcTan2(long double Y, long double X) { return std::atan2(Y, X); }
long double fnTan(long double X) { return std::tan(X); }
long double fnCotan(long double X) { return 1.0L / std::tan(X); }
long double fnHypot(long double X, long double Y) { return std::hypot(X, Y); }
long double fnCosh(long double X) { return std::cosh(X); }
long double fnSinh(long double X) { return std::sinh(X); }
long double fnTanh(long double X) { return std::tanh(X); }
long double fnArcCosh(long double X) { return std::acosh(X); }
long double fnArcSinh(long double X) { return std::asinh(X); }
long double fnArcTanh(long double X) { return std::atanh(X); }
long double fnLnXP1(long double X) { return std::log1p(X); }
long double fnLog10(long double X) { return std::log10(X); }
long double fnLog2(long double X) { return std::log2(X); }
long double fnLogN(long double Base, long double X) { return std::log(X) / std::log(Base); }
long double fnCeil(long double X) { return throughInt32(std::ceil(X)); }
long double fnFloor(long double X) { return throughInt32(std::floor(X)); }
long double fnMax(long double X, long double Y) { return Y >= X ? Y : X; }
long double fnMin(long double X, long double Y) { return X > Y ? Y : X; }
long double fnRoundToNearest(long double X, long double Step) { return Step * roundEven(X / Step); }
long double fnTrue() { return 1.0L; }
long double fnFalse() { return 0.0L; }

inline bool isAlpha(QChar C)
{
    const char16_t u = C.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_';
}
inline bool isDigit(QChar C) { return C.unicode() >= '0' && C.unicode() <= '9'; }

} // namespace

struct TStOp
{
    long double Value = 0;
    union {
        TStFunction0Param F0;
        TStFunction1Param F1;
        TStFunction2Param F2;
    };
    int32_t Index = 0;
    int32_t Column = 0;
    uint8_t Code = opNum;
    TStOp() : F0(nullptr) {}
};

struct TStProgram
{
    QString Text;
    const TStExpression* Owner = nullptr;
    uint64_t Generation = 0;
    std::vector<TStOp> Ops;
    int32_t MaxDepth = 0;
};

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

const QString& TStCompiledExpression::Text() const
{
    static const QString empty;
    return FProgram ? FProgram->Text : empty;
}

TStExpression::TStExpression(TStComponent* AOwner) : TStComponent(AOwner)
{
    const TqvNumberFormat& f = NumberFormat();
    eDecimalSep = f.DecimalSeparator;
    const QChar ops[9] = {u'(', u')', f.ListSeparator, u'+', u'-', u'*', u'/', u'=', u'^'};
    std::copy(std::begin(ops), std::end(ops), eOperators);
    FAllowEqual = true;
    AddInternalFunctions();
}

TStExpression::~TStExpression() = default;

void TStExpression::SetAllowEqual(bool AValue)
{
    if (FAllowEqual != AValue) {
        FAllowEqual = AValue;
        ++eGeneration;
        eCache.clear();
    }
}

void TStExpression::SetOnGetIdentValue(TStGetIdentValueEvent AEvent)
{
    FOnGetIdentValue = std::move(AEvent);
    ++eGeneration;
    eCache.clear();
}

void TStExpression::RaiseExprError(int32_t ACode, int32_t AColumn)
{
    FLastError = ACode;
    throw EStExprError(StExprErrorMessage(ACode), ACode, AColumn);
}

// ---------------------------------------------------------------- identifiers

int32_t TStExpression::findSlot(const QString& AName) const { return eIdentIndex.value(AName, -1); }

int32_t TStExpression::FindIdent(const QString& AName) const
{
    const int32_t i = findSlot(AName);
    return i >= 0 && !eIdentList[size_t(i)].Pending ? i : -1;
}

int32_t TStExpression::addIdent(TStIdentRecord ARecord)
{
    ARecord.Name = ARecord.Name.toLower();
    int32_t i = findSlot(ARecord.Name);
    if (i >= 0) {
        if (!eIdentList[size_t(i)].Pending)
            RaiseExprError(stscExprDupIdent, 0);
        eIdentList[size_t(i)] = std::move(ARecord);
    } else {
        i = int32_t(eIdentList.size());
        eIdentIndex.insert(ARecord.Name, i);
        eIdentList.push_back(std::move(ARecord));
    }
    if (!eBusyFlag && FOnAddIdentifier)
        FOnAddIdentifier(this);
    return i;
}

TStExpression::TStIdentRecord TStExpression::functionRecord(const QString& AName, int AParamCount)
{
    TStIdentRecord r;
    r.Name = AName;
    r.Kind = ikFunction;
    r.ParamCount = AParamCount;
    r.BuiltIn = eBusyFlag;
    return r;
}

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
    struct Reset { bool& f; ~Reset() { f = false; } } reset{eBusyFlag};
    AddFunction1Param(QStringLiteral("abs"), fnAbs);
    AddFunction1Param(QStringLiteral("arctan"), fnArcTan);
    AddFunction1Param(QStringLiteral("cos"), fnCos);
    AddFunction1Param(QStringLiteral("exp"), fnExp);
    AddFunction1Param(QStringLiteral("frac"), fnFrac);
    AddFunction1Param(QStringLiteral("int"), fnInt);
    AddFunction1Param(QStringLiteral("trunc"), fnTrunc);
    AddFunction1Param(QStringLiteral("ln"), fnLn);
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
    auto it = eCache.constFind(FExpression);
    if (it != eCache.constEnd() && it->FProgram->Generation == eGeneration)
        return Evaluate(*it);
    TStCompiledExpression compiled = Compile(FExpression);
    if (eCache.size() >= MaxCachedTexts)
        eCache.clear();
    eCache.insert(FExpression, compiled);
    return Evaluate(compiled);
}

long double TStExpression::Evaluate(const TStCompiledExpression& AExpression)
{
    FLastError = 0;
    const TStProgram* p = AExpression.FProgram.get();
    if (p && p->Owner == this && p->Generation == eGeneration) {
        // Holds the program alive should a function replace cached texts.
        const std::shared_ptr<const TStProgram> keep = AExpression.FProgram;
        return run(*p);
    }
    const TStCompiledExpression fresh = Compile(AExpression.Text());
    return run(*fresh.FProgram);
}

long double TStExpression::run(const TStProgram& AProgram)
{
    // The top of the operand stack stays in "tos"; s holds the values below it.
    long double local[32];
    std::unique_ptr<long double[]> heap;
    long double* s = local;
    if (AProgram.MaxDepth >= 32) {
        heap.reset(new long double[size_t(AProgram.MaxDepth) + 1]);
        s = heap.get();
    }
    long double tos = 0;
    int32_t sp = 0;
    for (const TStOp& op : AProgram.Ops) {
        switch (op.Code) {
        case opNum:
            s[sp++] = tos;
            tos = op.Value;
            break;
        case opConst:
            s[sp++] = tos;
            tos = eIdentList[size_t(op.Index)].Value;
            break;
        case opAdd: tos = s[--sp] + tos; break;
        case opSub: tos = s[--sp] - tos; break;
        case opMul: tos = s[--sp] * tos; break;
        case opDiv: tos = s[--sp] / tos; break;
        case opPow: tos = std::pow(s[--sp], tos); break;
        case opAddN: tos = tos + op.Value; break;
        case opSubN: tos = tos - op.Value; break;
        case opMulN: tos = tos * op.Value; break;
        case opDivN: tos = tos / op.Value; break;
        case opPowN: tos = std::pow(tos, op.Value); break;
        case opNeg: tos = -tos; break;
        case opCall0:
        case opCall1:
        case opCall2:
        case opHook: {
            try {
                if (op.Code == opCall0) {
                    s[sp++] = tos;
                    tos = op.F0();
                } else if (op.Code == opCall1) {
                    tos = op.F1(tos);
                } else if (op.Code == opCall2) {
                    --sp;
                    tos = op.F2(s[sp], tos);
                } else {
                    s[sp++] = tos;
                    const TStIdentRecord& r = eIdentList[size_t(op.Index)];
                    if (!r.Pending && r.Kind == ikConstant) {
                        tos = r.Value;
                    } else if (FOnGetIdentValue) {
                        const QString name = r.Name;
                        long double v = 0;
                        FOnGetIdentValue(this, name, v);
                        tos = v;
                    } else {
                        FErrorPos = op.Column;
                        RaiseExprError(stscExprUnkFunc, op.Column);
                    }
                }
            } catch (const EStExprError& e) {
                if (e.ErrorCode == stscExprUnkFunc && op.Code == opHook)
                    throw;
                FErrorPos = op.Column;
                RaiseExprError(stscExprNumeric, op.Column);
            } catch (...) {
                FErrorPos = op.Column;
                RaiseExprError(stscExprNumeric, op.Column);
            }
            break;
        }
        case opDefine: {
            TStIdentRecord& r = eIdentList[size_t(op.Index)];
            if (r.Pending) {
                r.Pending = false;
                r.Kind = ikConstant;
                r.FormulaDefined = true;
                r.Value = tos;
                if (FOnAddIdentifier)
                    FOnAddIdentifier(this);
            } else if (r.FormulaDefined && r.Kind == ikConstant) {
                // A formula defining its name again gives the same result each time.
                r.Value = tos;
            } else {
                RaiseExprError(stscExprDupIdent, 0);
            }
            break;
        }
        }
    }
    return tos;
}

// ------------------------------------------------------------------- compiler

namespace {
// Restores the compiler's pointers when a compile ends, normally or by an error.
struct TCompileScope
{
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
    program->Generation = eGeneration;
    program->Ops.reserve(16);

    TCompileScope scope{eProgram, eText};
    eProgram = program.get();
    eText = AText.constData();
    eTextLen = int32_t(AText.size());
    eExprPos = 1;
    eDepth = 0;
    eStackDepth = 0;
    eDefinedHere.clear();
    GetChar();
    GetToken();
    GetExpression();
    if (eToken != ssEol)
        RaiseExprError(stscExprBadExp, FErrorPos);

    TStCompiledExpression result;
    result.FProgram = std::move(program);
    return result;
}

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
            if (isAlpha(c)) {
                eToken = ssInIdent;
                advance();
            } else if (isNumeric(c)) {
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
            if (isNumeric(c)) {
                advance();
            } else if (c == u'e' || c == u'E') {
                advance();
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

void TStExpression::GetExpression()
{
    GetTerm();
    while (eToken == ssPlus || eToken == ssMinus) {
        const uint8_t code = eToken == ssPlus ? opAdd : opSub;
        GetToken();
        GetTerm();
        emitOp(code);
    }
}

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
    ++eDepth;
    GetBase();
    if (eToken == ssPower) {
        GetToken();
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
        GetFactor();
        if (negate)
            emitOp(opNeg);
        break;
    }
    default:
        RaiseExprError(stscExprOpndExp, FErrorPos);
    }
}

void TStExpression::GetFunction()
{
    const QString name = QStringView(eText + eTokenStart - 1, eTokenEnd - eTokenStart).toString().toLower();
    GetToken();

    const auto reserve = [this](const QString& AName) {
        TStIdentRecord r;
        r.Name = AName;
        r.Pending = true;
        const int32_t i = int32_t(eIdentList.size());
        eIdentIndex.insert(AName, i);
        eIdentList.push_back(std::move(r));
        return i;
    };

    if (FAllowEqual && eToken == ssEqual) {
        GetToken();
        GetExpression();
        int32_t slot = findSlot(name);
        if (slot >= 0) {
            const TStIdentRecord& r = eIdentList[size_t(slot)];
            if (!r.Pending && !(r.FormulaDefined && r.Kind == ikConstant))
                RaiseExprError(stscExprDupIdent, 0);
        } else {
            slot = reserve(name);
        }
        emitOp(opDefine, slot);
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
        emitOp(opHook, slot);
        return;
    }

    // Copied: reading the arguments may add records and move the list.
    const TStIdentRecord r = eIdentList[size_t(slot)];
    if (r.Kind == ikConstant) {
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
    const auto lastNumbers = [&ops](size_t n) {
        if (ops.size() < n)
            return false;
        for (size_t i = 1; i <= n; ++i)
            if (ops[ops.size() - i].Code != opNum)
                return false;
        return true;
    };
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
            ops.back().Value = r.Func1(ops.back().Value);
            return;
        }
        TStOp op;
        op.Code = opCall1;
        op.F1 = r.Func1;
        op.Column = FErrorPos;
        ops.push_back(op);
    } else {
        --eStackDepth;
        if (r.BuiltIn && lastNumbers(2)) {
            const long double y = ops.back().Value;
            ops.pop_back();
            ops.back().Value = r.Func2(ops.back().Value, y);
            return;
        }
        TStOp op;
        op.Code = opCall2;
        op.F2 = r.Func2;
        op.Column = FErrorPos;
        ops.push_back(op);
    }
}

void TStExpression::GetParams(int32_t ACount)
{
    if (ACount <= 0)
        return;
    if (eToken != ssLPar)
        RaiseExprError(stscExprLParExp, FErrorPos);
    for (int32_t i = 0; i < ACount; ++i) {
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
            const long double b = ops.back().Value;
            ops.pop_back();
            ops.back().Value = applyBinary(ACode, ops.back().Value, b);
            return;
        }
        // A number on the right rides with the operation.
        if (!ops.empty() && ops.back().Code == opNum) {
            ops.back().Code = uint8_t(opAddN + (ACode - opAdd));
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
    case opConst:
    case opHook:
        if (++eStackDepth > eProgram->MaxDepth)
            eProgram->MaxDepth = eStackDepth;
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
