/*
 * Implements the rules by which script values change type, compare and combine. Operators first
 * look at the operand types: Null, objects, text and Booleans have their own branches, and what
 * remains goes through numericOperand, then is computed as Integer when both sides are integers,
 * otherwise as Double. Text is read as a number in one place, qsTextToNumber, which the
 * conversions and operators share. Object values rest on a global table from instance address to
 * life number: a value copies the number when it is made, and a later mismatch marks it as freed.
 * That table has no lock, and an instance must be guarded before values are taken from it.
 */
#include "platform/scripter/qsVariant.h"

#include <QHash>

#include "platform/scripter/qsErrors.h"
#include "platform/scripter/qsEngine.h"
#include "base/qvNumberFormat.h"

#include <QDateTime>

#include <cmath>

namespace {

// Being noreturn lets the conversion switches end in this call without returning a value.
[[noreturn]] void convertError(const TqsVariant& V, const char* ATo)
{
    throw EqsError(QStringLiteral("Could not convert variant of type (%1) into type (%2)").arg(V.TypeName(), QLatin1String(ATo)),
                   QStringLiteral("EConvertError"));
}

// Delphi rounds a double to an integer with banker's rounding when a
// variant converts.
int64_t doubleToInt(double D, const TqsVariant& V)
{
    // The limit lies just under 2^63 (about 9.223e18), because casting a double outside the int64
    // range is undefined. NaN and the infinities are refused for the same reason.
    if (!std::isfinite(D) || std::fabs(D) > 9.2e18)
        convertError(V, "Integer");
    // nearbyint follows the current rounding mode, by default half to even: 2.5 gives 2 and 3.5
    // gives 4.
    return static_cast<int64_t>(std::nearbyint(D));
}

bool isIntLike(const TqsVariant& V) { return V.Type == vtInteger || V.Type == vtBoolean || V.Type == vtEmpty; }

// Integer view of an operand known to be Integer, Boolean (True = -1) or Empty.
int64_t intOf(const TqsVariant& V) { return V.Type == vtBoolean ? (V.B ? -1 : 0) : (V.Type == vtInteger ? V.I : 0); }

// A numeric view of a string operand: Integer when the text is a whole
// number, else Double; conversion error otherwise.
TqsVariant numericOperand(const TqsVariant& V)
{
    if (V.Type == vtString) {
        TqsVariant r;
        if (!qsTextToNumber(V.Str(), r))
            convertError(V, "Double");
        return r;
    }
    // Of the callers here only qsNegate brings a Null this far: compareValues and qsBinary deal
    // with it before they ask for numbers.
    if (V.Type == vtNull)
        throw EqsError(QStringLiteral("Invalid variant operation (Null)"), QStringLiteral("EVariantError"));
    if (V.Type == vtArray || V.Type == vtObject)
        convertError(V, "Double");
    if (V.Type == vtEmpty)
        return TqsVariant(int64_t(0));
    if (V.Type == vtBoolean)
        return TqsVariant(int64_t(V.B ? -1 : 0));
    // A Date keeps its type, so that qsBinary and qsNegate can still tell it from a plain Double
    // and return a Date.
    return V;
}

// NaN would come out as 0, that is equal, so compareValues has to sort it out before calling.
int compareNumbers(double A, double B) { return A < B ? -1 : (A > B ? 1 : 0); }

// Three-way comparison for the ordering operators; "unordered" (NaN, Null)
// gives 2 so that every ordering test is false.
int compareValues(const TqsVariant& A, const TqsVariant& B)
{
    if (A.Type == vtNull || B.Type == vtNull)
        return 2;
    // QString::compare may return any negative or positive number, while qsBinary tests for
    // exactly -1 and 1, hence the mapping. Case counts: 'B' sorts before 'a'.
    if (A.Type == vtString && B.Type == vtString)
        return QString::compare(A.Str(), B.Str(), Qt::CaseSensitive) < 0 ? -1 : (A.Str() == B.Str() ? 0 : 1);
    // Empty reads as '' beside text, so Empty < 'abc' is true. Sent on to numericOperand, 'abc'
    // would raise a conversion error instead.
    if ((A.Type == vtString && B.Type == vtEmpty) || (A.Type == vtEmpty && B.Type == vtString))
        return A.ToString().compare(B.ToString()) < 0 ? -1 : (A.ToString() == B.ToString() ? 0 : 1);
    // Objects have no order. The same live instance gives 0, so <= and >= hold; two different ones
    // give 2 and every ordering test fails.
    if (A.Type == vtObject || B.Type == vtObject) {
        const void* pa = qsLiveInstance(A);
        const void* pb = qsLiveInstance(B);
        return pa == pb ? 0 : 2;
    }
    TqsVariant na = numericOperand(A), nb = numericOperand(B);
    // Two integers are compared as integers, since doubles cannot tell neighbouring values apart
    // above 2^53.
    if (na.Type == vtInteger && nb.Type == vtInteger)
        return na.I < nb.I ? -1 : (na.I > nb.I ? 1 : 0);
    double da = na.ToDouble(), db = nb.ToDouble();
    if (std::isnan(da) || std::isnan(db))
        return 2;
    return compareNumbers(da, db);
}

} // namespace

// Both bounds are inclusive: 1 to 3 makes three Empty items. A high bound below the low one makes
// an array without items, which FromQVariant uses for an empty list (0 to -1).
TqsVariant TqsVariant::NewArray(int64_t ALow, int64_t AHigh)
{
    auto a = std::make_shared<TqsArray>();
    a->Low = ALow;
    if (AHigh >= ALow)
        a->Items.resize(size_t(AHigh - ALow + 1));
    return TqsVariant(std::move(a));
}

// The value must already be an array. The copy goes one level deep: inner arrays stay shared with
// the old one, so a write to a nested element has to unshare at each level on its way down.
TqsArray& TqsVariant::MutableArr()
{
    auto& p = Arr();
    if (p.use_count() > 1)
        p = std::make_shared<TqsArray>(*p);
    return *p;
}

QString TqsVariant::TypeName() const
{
    switch (Type) {
    case vtEmpty: return QStringLiteral("Empty");
    case vtNull: return QStringLiteral("Null");
    case vtInteger: return QStringLiteral("Integer");
    case vtDouble: return QStringLiteral("Double");
    case vtBoolean: return QStringLiteral("Boolean");
    case vtString: return QStringLiteral("String");
    case vtDate: return QStringLiteral("Date");
    case vtArray: return QStringLiteral("Array");
    case vtObject: return QStringLiteral("Object");
    // A reference reports its target's type, so error messages name the type of the value and not
    // the slot.
    case vtRef: return R->TypeName();
    }
    return QString();
}

QString qsFloatToStr(double AValue)
{
    if (std::isnan(AValue)) return QStringLiteral("NAN");
    if (std::isinf(AValue)) return AValue > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    return FloatToStr(AValue);
}

// Tries a decimal integer, then '$' hexadecimal, then a float, so '12' becomes Integer 12 and
// '$FF' becomes 255. Whole numbers too large for int64 fail the first step and are tried as
// floats. AResult is left untouched when the answer is false.
bool qsTextToNumber(const QString& AText, TqsVariant& AResult)
{
    const QString t = AText.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    qint64 i = t.toLongLong(&ok, 10);
    if (ok) { AResult = TqsVariant(int64_t(i)); return true; }
    if (t.startsWith(QLatin1Char('$'))) {
        i = t.mid(1).toLongLong(&ok, 16);
        if (ok) { AResult = TqsVariant(int64_t(i)); return true; }
        // Text starting with '$' is not tried as a float. Hexadecimal is read as signed, so a
        // value above $7FFFFFFFFFFFFFFF fails too.
        return false;
    }
    double d = 0;
    if (TryStrToFloat(t, d)) { AResult = TqsVariant(d); return true; }
    return false;
}

QString TqsVariant::ToString() const
{
    switch (Type) {
    case vtEmpty:
    case vtNull: return QString();
    case vtInteger: return QString::number(I);
    case vtDouble: return qsFloatToStr(D);
    case vtBoolean: return B ? QStringLiteral("True") : QStringLiteral("False");
    case vtString: return Str();
    case vtDate: {
        // Whole days print as a date, a fraction adds the time.
        const QDateTime base(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
        // A day has 86400000 milliseconds. Rounding instead of truncating matters because most
        // times have no exact binary fraction and could print one second early. For example, 1.5
        // is 1899-12-31 12:00:00.
        const QDateTime dt = base.addMSecs(static_cast<qint64>(std::llround(D * 86400000.0)));
        if (D == std::floor(D)) return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
        // Zero was already printed as a date by the line above, so only a real fraction gets here:
        // 0.25 prints as 06:00:00.
        if (std::fabs(D) < 1) return dt.time().toString(QStringLiteral("HH:mm:ss"));
        return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    case vtRef: return R->ToString();
    case vtArray:
    case vtObject: convertError(*this, "String");
    }
    return QString();
}

// Null, arrays and objects raise, while Empty counts as 0.
int64_t TqsVariant::ToInt() const
{
    switch (Type) {
    case vtEmpty: return 0;
    case vtInteger: return I;
    case vtBoolean: return B ? -1 : 0;
    case vtDouble:
    case vtDate: return doubleToInt(D, *this);
    case vtString: {
        TqsVariant n;
        if (!qsTextToNumber(Str(), n)) convertError(*this, "Integer");
        // Goes through the number so that fractions in text round as doubles do: text read as 2.5
        // gives 2. The recursion ends there, as qsTextToNumber yields only Integer or Double.
        return n.ToInt();
    }
    case vtRef: return R->ToInt();
    default: convertError(*this, "Integer");
    }
}

double TqsVariant::ToDouble() const
{
    switch (Type) {
    case vtEmpty: return 0;
    case vtInteger: return double(I);
    case vtBoolean: return B ? -1 : 0;
    case vtDouble:
    case vtDate: return D;
    case vtString: {
        TqsVariant n;
        if (!qsTextToNumber(Str(), n)) convertError(*this, "Double");
        return n.ToDouble();
    }
    case vtRef: return R->ToDouble();
    default: convertError(*this, "Double");
    }
}

// Text is matched against the two words first and then read as a number, so '0' is false and '2'
// is true. Empty text is neither and raises, although an Empty value is false.
bool TqsVariant::ToBool() const
{
    switch (Type) {
    case vtEmpty: return false;
    case vtBoolean: return B;
    case vtInteger: return I != 0;
    case vtDouble:
    case vtDate: return D != 0;
    case vtString: {
        const QString t = Str().trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
        if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
        TqsVariant n;
        if (qsTextToNumber(t, n)) return n.ToBool();
        convertError(*this, "Boolean");
    }
    case vtRef: return R->ToBool();
    default: convertError(*this, "Boolean");
    }
}

QVariant TqsVariant::ToQVariant() const
{
    switch (Type) {
    case vtEmpty: return QVariant();
    case vtNull: return QVariant::fromValue(nullptr);
    case vtInteger:
        // Values that fit 32 bits go out as int, larger ones as qlonglong; FromQVariant takes both
        // back as Integer.
        if (I >= INT32_MIN && I <= INT32_MAX) return QVariant(int(I));
        return QVariant(qlonglong(I));
    case vtDouble: return QVariant(D);
    case vtBoolean: return QVariant(B);
    case vtString: return QVariant(Str());
    case vtDate: {
        const QDateTime base(QDate(1899, 12, 30), QTime(0, 0));
        return QVariant(base.addMSecs(static_cast<qint64>(std::llround(D * 86400000.0))));
    }
    // Converts nested arrays recursively. The low bound is lost: an array 1..3 returns through
    // FromQVariant as 0..2.
    case vtArray: {
        QVariantList l;
        for (const auto& v : Arr()->Items) l << v.ToQVariant();
        return l;
    }
    // An object does not cross over: it leaves as an invalid QVariant, which FromQVariant would
    // read back as Empty.
    case vtObject: return QVariant();
    case vtRef: return R->ToQVariant();
    }
    return QVariant();
}

TqsVariant TqsVariant::FromQVariant(const QVariant& V)
{
    if (!V.isValid()) return TqsVariant();
    switch (V.typeId()) {
    case QMetaType::Nullptr: return Null();
    case QMetaType::Bool: return TqsVariant(V.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short: return TqsVariant(int64_t(V.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float: return TqsVariant(V.toDouble());
    case QMetaType::QDateTime:
    case QMetaType::QDate: {
        const QDateTime base(QDate(1899, 12, 30), QTime(0, 0));
        return Date(double(base.msecsTo(V.toDateTime())) / 86400000.0);
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        const QVariantList l = V.toList();
        TqsVariant a = NewArray(0, l.size() - 1);
        // Writing through Arr() without unsharing is fine here because the array was just made and
        // has no other owner.
        for (int i = 0; i < l.size(); ++i) a.Arr()->Items[size_t(i)] = FromQVariant(l[i]);
        return a;
    }
    default: break;
    }
    // A null QString stays text and becomes '', while other null values of types not handled above
    // become Null. The rest arrive as their toString text.
    if (V.isNull() && V.typeId() != QMetaType::QString) return Null();
    return TqsVariant(V.toString());
}

namespace {
// Never destroyed: objects that static owners free at program exit still end
// their lives here.
QHash<void*, uint64_t>& lives()
{
    static auto* map = new QHash<void*, uint64_t>;
    return *map;
}
// Starts at 1 because 0 stands for "not guarded". Numbers are not reused, so a new object at an
// old address gets a different life from the one before it.
uint64_t gNextLife = 1;
}

// The life is read once, here. A value taken before qsGuardObject was called keeps 0 and will not
// be recognised as freed later.
TqsVariant::TqsVariant(void* AInstance, TqsClass* AClass) : Type(vtObject)
{
    O = {AInstance, AClass, AInstance ? lives().value(AInstance, 0) : 0};
}

uint64_t qsGuardObject(void* AInstance)
{
    if (!AInstance) return 0;
    auto it = lives().find(AInstance);
    if (it == lives().end()) it = lives().insert(AInstance, gNextLife++);
    return *it;
}

// Has to run before the address is used again: if the old entry were still there, qsGuardObject
// would hand its number to the new object and old values would seem alive. Null and unguarded
// instances are ignored.
void qsObjectFreed(void* AInstance)
{
    if (AInstance) lives().remove(AInstance);
}

// Take a value with life 7. Once the object is freed the lookup gives 0, and if the address is
// later guarded again it gives, say, 8; both differ from 7, so the value stays freed. The instance
// itself is not dereferenced.
bool qsIsFreedObject(const TqsVariant& AValue)
{
    return AValue.Type == vtObject && AValue.O.Instance && AValue.O.Life &&
           lives().value(AValue.O.Instance, 0) != AValue.O.Life;
}

void* qsLiveInstance(const TqsVariant& AValue)
{
    if (AValue.Type != vtObject || qsIsFreedObject(AValue)) return nullptr;
    return AValue.O.Instance;
}

// The order of the tests sets the meaning: Null equals only Null, objects and arrays go by
// identity, and only what is left compares as values.
bool qsEquals(const TqsVariant& A, const TqsVariant& B)
{
    if (A.Type == vtNull || B.Type == vtNull)
        return A.Type == B.Type;
    if (A.Type == vtObject || B.Type == vtObject) {
        // nil equals an unassigned variable as well as a nil object.
        // A freed object counts as nil.
        auto inst = [](const TqsVariant& v) -> const void* { return qsLiveInstance(v); };
        auto isNilLike = [](const TqsVariant& v) {
            return v.Type == vtEmpty || (v.Type == vtObject && ((!v.O.Instance && !v.O.Class) || qsIsFreedObject(v)));
        };
        if (A.Type == vtObject && B.Type == vtObject) {
            if (isNilLike(A) || isNilLike(B)) return isNilLike(A) && isNilLike(B);
            // Without instances both sides are class references, which are equal when they name
            // the same class.
            return A.O.Instance == B.O.Instance && (A.O.Instance || A.O.Class == B.O.Class);
        }
        const TqsVariant& other = A.Type == vtObject ? B : A;
        const TqsVariant& obj = A.Type == vtObject ? A : B;
        return !inst(obj) && isNilLike(other);
    }
    if (A.Type == vtString && B.Type == vtString)
        return A.Str() == B.Str();
    if (A.Type == vtBoolean && B.Type == vtBoolean)
        return A.B == B.B;
    // Arrays are equal when they share the same storage, not when their items match. A copy
    // therefore stops being equal once MutableArr has unshared it. The type test comes first
    // because Arr() is valid only on an array.
    if (A.Type == vtArray || B.Type == vtArray)
        return A.Type == B.Type && A.Arr() == B.Arr();
    // A string against a Boolean compares as Boolean text.
    if (A.Type == vtBoolean || B.Type == vtBoolean) {
        const TqsVariant& other = A.Type == vtBoolean ? B : A;
        const bool b = A.Type == vtBoolean ? A.B : B.B;
        // '1' = True holds, and text that is no Boolean raises. Other types go on to
        // compareValues, where True counts as -1: -1 = True holds but 1 = True does not.
        if (other.Type == vtString) return other.ToBool() == b;
    }
    if ((A.Type == vtString && B.Type == vtEmpty) || (A.Type == vtEmpty && B.Type == vtString))
        return A.ToString() == B.ToString();
    // NaN yields 2 there and so equals nothing, itself included.
    return compareValues(A, B) == 0;
}

// Works on the numeric view: '5' gives -5 and True, being -1, gives 1. Null raises here, whereas
// qsBinary passes it through.
TqsVariant qsNegate(const TqsVariant& A)
{
    TqsVariant n = numericOperand(A);
    if (n.Type == vtInteger) return TqsVariant(int64_t(-n.I));
    if (n.Type == vtDate) return TqsVariant::Date(-n.D);
    return TqsVariant(-n.ToDouble());
}

// Logical for Booleans and bitwise for numbers, including numeric text: '5' gives -6, 'true' gives
// False and Empty gives -1.
TqsVariant qsNot(const TqsVariant& A)
{
    if (A.Type == vtBoolean) return TqsVariant(!A.B);
    if (A.Type == vtString) {
        TqsVariant n;
        if (!qsTextToNumber(A.Str(), n)) return TqsVariant(!A.ToBool());
        return TqsVariant(int64_t(~n.ToInt()));
    }
    return TqsVariant(int64_t(~A.ToInt()));
}

TqsVariant qsBinary(TqsBinOp AOp, const TqsVariant& A, const TqsVariant& B)
{
    if (A.Type == vtRef) return qsBinary(AOp, *A.R, B);
    if (B.Type == vtRef) return qsBinary(AOp, A, *B.R);
    // Comparisons and concatenation come before the Null rule below, so they return a Boolean or
    // text even for Null: Null <= 1 is False, and Null joins as ''.
    switch (AOp) {
    case boEq: return TqsVariant(qsEquals(A, B));
    case boNe: return TqsVariant(!qsEquals(A, B));
    case boLt: return TqsVariant(compareValues(A, B) == -1);
    case boLe: { int c = compareValues(A, B); return TqsVariant(c == -1 || c == 0); }
    case boGt: return TqsVariant(compareValues(A, B) == 1);
    case boGe: { int c = compareValues(A, B); return TqsVariant(c == 1 || c == 0); }
    case boConcat: return TqsVariant(A.ToString() + B.ToString());
    default: break;
    }
    // Null propagates through arithmetic.
    if (A.Type == vtNull || B.Type == vtNull)
        return TqsVariant::Null();
    // Empty counts as text here: Empty + 'a' is 'a' and '2' + '3' is '23'. With a number on one
    // side, '2' + 3 goes on to the arithmetic and gives 5.
    if (AOp == boAdd && (A.Type == vtString || B.Type == vtString)) {
        // Text plus text joins; text plus number adds as numbers, as
        // variants do.
        if ((A.Type == vtString || A.Type == vtEmpty) && (B.Type == vtString || B.Type == vtEmpty))
            return TqsVariant(A.ToString() + B.ToString());
    }
    if (AOp == boAnd || AOp == boOr || AOp == boXor) {
        if (A.Type == vtBoolean && B.Type == vtBoolean) {
            switch (AOp) {
            case boAnd: return TqsVariant(A.B && B.B);
            case boOr: return TqsVariant(A.B || B.B);
            default: return TqsVariant(A.B != B.B);
            }
        }
        // One Boolean makes the operation logical, so True and 2 is True; with two numbers, 6 and
        // 3 is the bitwise 2.
        if (A.Type == vtBoolean || B.Type == vtBoolean) {
            const bool a = A.ToBool(), b = B.ToBool();
            switch (AOp) {
            case boAnd: return TqsVariant(a && b);
            case boOr: return TqsVariant(a || b);
            default: return TqsVariant(a != b);
            }
        }
        const int64_t a = A.ToInt(), b = B.ToInt();
        switch (AOp) {
        case boAnd: return TqsVariant(int64_t(a & b));
        case boOr: return TqsVariant(int64_t(a | b));
        default: return TqsVariant(int64_t(a ^ b));
        }
    }
    if (AOp == boShl || AOp == boShr || AOp == boIntDiv || AOp == boMod) {
        // Fractions are rounded before the operation, not after: 7.5 div 2 becomes 8 div 2, which
        // is 4.
        const int64_t a = A.ToInt(), b = B.ToInt();
        switch (AOp) {
        // The mask keeps the count within 0 to 63, since shifting by 64 or more is undefined; a
        // count of 64 shifts by 0.
        case boShl: return TqsVariant(int64_t(uint64_t(a) << (b & 63)));
        // Unsigned, so zeros come in from the left: -1 shr 60 is 15.
        case boShr: return TqsVariant(int64_t(uint64_t(a) >> (b & 63)));
        default:
            if (b == 0) throw EqsError(QStringLiteral("Division by zero"), QStringLiteral("EDivByZero"));
            // The lowest int64 divided by -1 does not fit and would be undefined, so the quotient
            // is a wrapping negation and the remainder is 0.
            if (b == -1) return TqsVariant(int64_t(AOp == boIntDiv ? int64_t(0 - uint64_t(a)) : 0));
            // Division truncates toward zero: -7 div 2 is -3 and -7 mod 2 is -1.
            return TqsVariant(int64_t(AOp == boIntDiv ? a / b : a % b));
        }
    }
    const TqsVariant na = numericOperand(A), nb = numericOperand(B);
    if (isIntLike(na) && isIntLike(nb)) {
        const int64_t a = intOf(na), b = intOf(nb);
        switch (AOp) {
        // Computed unsigned because signed overflow is undefined; the result wraps around instead
        // of raising or turning into a Double.
        case boAdd: return TqsVariant(int64_t(uint64_t(a) + uint64_t(b)));
        case boSub: return TqsVariant(int64_t(uint64_t(a) - uint64_t(b)));
        case boMul: return TqsVariant(int64_t(uint64_t(a) * uint64_t(b)));
        // The result is a Double even when it is whole: 6 / 3 is 2.0. Dividing by zero gives an
        // infinity or NaN, not the EDivByZero that div and mod raise.
        case boDivide: return TqsVariant(double(a) / double(b));
        default: break;
        }
    }
    const double a = na.ToDouble(), b = nb.ToDouble();
    // True when exactly one side is a Date. A date plus or minus a number stays a Date, while one
    // date minus another is a plain number of days, as is a number minus a date.
    const bool date = (na.Type == vtDate) != (nb.Type == vtDate);
    switch (AOp) {
    case boAdd: return date ? TqsVariant::Date(a + b) : TqsVariant(a + b);
    case boSub: return (date && na.Type == vtDate) ? TqsVariant::Date(a - b) : TqsVariant(a - b);
    case boMul: return TqsVariant(a * b);
    case boDivide: return TqsVariant(a / b);
    default: break;
    }
    return TqsVariant();
}
