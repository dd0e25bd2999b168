/*
 * Compares and converts tagged values, and manages the counted reference blocks and the named tags
 * built on them. The TryVarAs functions branch on the type code and report failure through their
 * result; the Def functions, TryVarAsType and mixed-type equality rest on them, so a changed
 * conversion shows in all of these. Picture and stream values carry an address plus a weak or
 * shared pointer, and the accessors check kind and lifetime before they hand the address out. Tag
 * lists own their tags and read them through the same conversions.
 */
#include "model/qvValue.h"

#include <QVariant>

#include "base/qvNumberFormat.h"

#include <QIODevice>
#include <QImage>
#include <cmath>
#include <limits>

namespace {
bool IsIntegerType(uint16_t t) { return t == varSmallint || t == varInteger || t == varShortInt; }
bool IsFloatType(uint16_t t) { return t == varSingle || t == varDouble; }

// Round to the nearest integer, ties to even; false outside 32 bits.
bool RoundToInt32(double d, int32_t& AResult)
{
    // NaN would pass both range comparisons below and reach the cast, so it has to be refused
    // here.
    if (!std::isfinite(d))
        return false;
    // Rounding comes before the range check: 2.5 gives 2 and 3.5 gives 4, 2147483647.4 still fits,
    // and 2147483647.5 becomes 2147483648 and is refused.
    const double r = std::nearbyint(d);
    if (r < double(std::numeric_limits<int32_t>::min()) || r > double(std::numeric_limits<int32_t>::max()))
        return false;
    AResult = int32_t(r);
    return true;
}

bool TextToInt(const QString& AText, int32_t& AResult)
{
    bool ok = false;
    // Only whole decimal numbers pass: " 42 " gives 42, while "2.5" fails although the number 2.5
    // converts to 2. AResult keeps its old content on failure.
    const int v = AText.trimmed().toInt(&ok, 10);
    if (ok)
        AResult = v;
    return ok;
}
}

bool Value::IsNumeric() const { return IsIntegerType(FType) || IsFloatType(FType); }

bool Value::SameAs(const Value& AOther) const
{
    if (FType != AOther.FType)
        return false;
    switch (FType) {
    // The reserved word is not compared, so a pending or loading marker is the same as an ordinary
    // empty value here; use VarIsPending and VarIsLoading to tell them apart.
    case varEmpty:
    case varNull:
        return true;
    case varSmallint:
    case varInteger:
    case varShortInt:
        return FData.i == AOther.FData.i;
    case varSingle:
    case varDouble:
        return FData.d == AOther.FData.d;
    case varBoolean:
        return FData.b == AOther.FData.b;
    case varString:
        return FString == AOther.FString;
    case varByRef:
        return RefAddress() == AOther.RefAddress();
    }
    return false;
}

// Values of one type go to SameAs, so two texts compare as texts even when both hold numbers.
// Across types, empty, null and references equal nothing, and the rest compare as floats: True
// equals -1 but not 1.
bool Value::operator==(const Value& AOther) const
{
    if (FType == AOther.FType)
        return SameAs(AOther);
    if (IsEmptyOrNull() || AOther.IsEmptyOrNull())
        return false;
    if (FType == varByRef || AOther.FType == varByRef)
        return false;
    double a, b;
    if (TryVarAsFloat(*this, a) && TryVarAsFloat(AOther, b))
        return a == b;
    return false;
}

// ---- Markers ---------------------------------------------------------------------

Value varPending()
{
    // The type stays varEmpty and only the reserved word marks the value. Copies and moves carry
    // that word along, so a marker survives being stored in a cache.
    Value v;
    v.FReserved1 = 1;
    return v;
}

bool VarIsPending(const Value& AValue) { return AValue.VType() == varEmpty && AValue.Reserved1() == 1; }

Value varLoading()
{
    Value v;
    v.FReserved1 = 2;
    return v;
}

bool VarIsLoading(const Value& AValue) { return AValue.VType() == varEmpty && AValue.Reserved1() == 2; }

// ---- References --------------------------------------------------------------------

const QString& Value::EmptyText()
{
    static const QString empty;
    return empty;
}

// fetch_sub returns the count before the decrement, so 1 means this value was the last holder and
// frees the block. A moved-from value has a null FRef and is skipped. The release ordering lets
// the deleting thread see what other holders did before letting go.
void Value::ReleaseRef()
{
    if (FRef && FRef->Count.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete FRef;
    FRef = nullptr;
}

// The pointer type the caller passes decides ownership: a weak_ptr only watches the object, a
// shared_ptr keeps it alive. The new block starts with a count of 1, which belongs to the returned
// value.
Value Value::MakeRef(std::variant<std::weak_ptr<void>, std::shared_ptr<void>> ARef, const void* AAddress,
                     TRefKind AKind)
{
    Value v;
    v.FType = varByRef;
    v.FRef = new TRef{std::move(ARef), AAddress, AKind};
    return v;
}

bool Value::RefExpired() const
{
    // A value that is no reference also reads as expired, so callers that need the difference test
    // the type first. A held reference expires only if it was made from an empty pointer.
    const TRef* ref = Ref();
    if (!ref)
        return true;
    if (const auto* held = std::get_if<std::shared_ptr<void>>(&ref->Ref))
        return !*held;
    return std::get<std::weak_ptr<void>>(ref->Ref).expired();
}

std::shared_ptr<void> Value::RefLock() const
{
    const TRef* ref = Ref();
    if (!ref)
        return nullptr;
    if (const auto* held = std::get_if<std::shared_ptr<void>>(&ref->Ref))
        return *held;
    return std::get<std::weak_ptr<void>>(ref->Ref).lock();
}

Value GraphicAsVariant(const std::shared_ptr<TqvGraphic>& AGraphic)
{
    return Value::MakeRef(std::weak_ptr<void>(AGraphic), AGraphic.get(), Value::rkGraphic);
}

Value GraphicHeldAsVariant(const std::shared_ptr<TqvGraphic>& AGraphic)
{
    return Value::MakeRef(std::shared_ptr<void>(AGraphic), AGraphic.get(), Value::rkGraphic);
}

// The kind check is what makes the cast from void valid, as a stream shares the same type code.
// The result is a bare pointer that keeps nothing alive; a holder that outlasts the owner needs
// GraphicSharedFromVar.
TqvGraphic* GraphicFromVar(const Value& AValue)
{
    if (AValue.FType != varByRef || AValue.RefKind() != Value::rkGraphic || !AValue.RefAddress() ||
        AValue.RefExpired())
        return nullptr;
    return static_cast<TqvGraphic*>(const_cast<void*>(AValue.RefAddress()));
}

bool VarIsGraphic(const Value& AValue) { return GraphicFromVar(AValue) != nullptr; }

std::shared_ptr<TqvGraphic> GraphicSharedFromVar(const Value& AValue)
{
    if (AValue.FType != varByRef || AValue.RefKind() != Value::rkGraphic || !AValue.RefAddress())
        return nullptr;
    // Locking tests and takes the share in one step; a separate RefExpired test could be outdated
    // by the time the share is taken.
    std::shared_ptr<void> owner = AValue.RefLock();
    if (!owner)
        return nullptr;
    // Shares the owner's count while pointing at the picture itself.
    return std::shared_ptr<TqvGraphic>(owner, static_cast<TqvGraphic*>(const_cast<void*>(AValue.RefAddress())));
}

Value StreamAsVariant(const std::shared_ptr<QIODevice>& AStream)
{
    return Value::MakeRef(std::weak_ptr<void>(AStream), AStream.get(), Value::rkStream);
}

QIODevice* StreamFromVar(const Value& AValue)
{
    if (AValue.FType != varByRef || AValue.RefKind() != Value::rkStream || !AValue.RefAddress() ||
        AValue.RefExpired())
        return nullptr;
    return static_cast<QIODevice*>(const_cast<void*>(AValue.RefAddress()));
}

bool VarIsStream(const Value& AValue) { return StreamFromVar(AValue) != nullptr; }

// A reference made from an empty pointer counts as dead too, while values of other types never do.
bool VarIsDeadReference(const Value& AValue)
{
    return AValue.FType == varByRef && AValue.RefKind() != Value::rkNone && AValue.RefExpired();
}

// ---- Conversions ---------------------------------------------------------------------

bool TryVarAsFloat(const Value& AValue, double& AResult)
{
    // Empty, null and reference values fail and leave AResult untouched, so callers must test the
    // result before using it.
    const uint16_t t = AValue.VType();
    if (IsIntegerType(t)) {
        AResult = AValue.AsRawInt();
        return true;
    }
    if (IsFloatType(t)) {
        AResult = AValue.AsRawFloat();
        return true;
    }
    // True counts as -1 in all the numeric conversions, not as 1.
    if (t == varBoolean) {
        AResult = AValue.AsRawBool() ? -1 : 0;
        return true;
    }
    if (t == varString)
        return TryStrToFloat(AValue.AsRawString(), AResult);
    return false;
}

bool TryVarAsInteger(const Value& AValue, int32_t& AResult)
{
    const uint16_t t = AValue.VType();
    if (IsIntegerType(t)) {
        AResult = AValue.AsRawInt();
        return true;
    }
    if (IsFloatType(t))
        return RoundToInt32(AValue.AsRawFloat(), AResult);
    if (t == varBoolean) {
        AResult = AValue.AsRawBool() ? -1 : 0;
        return true;
    }
    if (t == varString)
        return TextToInt(AValue.AsRawString(), AResult);
    return false;
}

bool TryVarAsString(const Value& AValue, QString& AResult)
{
    // Unlike the other TryVarAs functions, a failure here leaves AResult empty rather than
    // unchanged.
    AResult.clear();
    const uint16_t t = AValue.VType();
    if (IsFloatType(t)) {
        AResult = FloatToStr(AValue.AsRawFloat());
        return true;
    }
    if (IsIntegerType(t)) {
        AResult = QString::number(AValue.AsRawInt());
        return true;
    }
    // These words differ from TryVarAsType, which turns True into the text "-1".
    if (t == varBoolean) {
        AResult = AValue.AsRawBool() ? QStringLiteral("True") : QStringLiteral("False");
        return true;
    }
    if (t == varString) {
        AResult = AValue.AsRawString();
        return true;
    }
    return false;
}

bool TryVarAsBoolean(const Value& AValue, bool& AResult)
{
    const uint16_t t = AValue.VType();
    if (t == varBoolean) {
        AResult = AValue.AsRawBool();
        return true;
    }
    if (IsIntegerType(t)) {
        AResult = AValue.AsRawInt() != 0;
        return true;
    }
    if (IsFloatType(t)) {
        AResult = AValue.AsRawFloat() != 0;
        return true;
    }
    if (t == varString) {
        const QString s = AValue.AsRawString().trimmed();
        if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
            AResult = true;
            return true;
        }
        if (s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
            AResult = false;
            return true;
        }
        // Text that is neither word still converts when it reads as a number, with zero giving
        // false; other text fails.
        double d;
        if (TryStrToFloat(s, d)) {
            AResult = d != 0;
            return true;
        }
    }
    return false;
}

bool TryVarAsType(const Value& AValue, uint16_t AType, Value& AResult)
{
    // The result is cleared before the source is read, so AResult must not be the same object as
    // AValue.
    AResult = Value();
    const uint16_t t = AValue.VType();
    if (t == varEmpty)
        return false;
    // An equal type is copied as it is, which is the one way a null or a reference succeeds. Empty
    // was refused above even when varEmpty is asked for.
    if (t == AType) {
        AResult = AValue;
        return true;
    }
    if (t == varByRef)
        return false;
    switch (AType) {
    case varNull:
        return false;
    case varSingle:
    case varDouble: {
        double d;
        if (!TryVarAsFloat(AValue, d))
            return false;
        // A text asked for as varSingle comes back as varDouble, so callers must not assume that
        // the result has exactly the type AType.
        AResult = AType == varSingle && t != varString ? Value::Single(float(d)) : Value(d);
        return true;
    }
    case varSmallint:
    case varInteger:
    case varShortInt: {
        int32_t i;
        if (!TryVarAsInteger(AValue, i))
            return false;
        if (t == varString) { // texts become 32-bit integers whatever was asked
            AResult = Value(i);
            return true;
        }
        // Numbers outside the narrow range are refused rather than wrapped: 40000 fails as
        // varSmallint and 200 fails as varShortInt. The text "40000" has already left above as a
        // varInteger.
        if (AType == varSmallint) {
            if (i < -32768 || i > 32767)
                return false;
            AResult = Value::Smallint(int16_t(i));
        } else if (AType == varShortInt) {
            if (i < -128 || i > 127)
                return false;
            AResult = Value::ShortInt(int8_t(i));
        } else {
            AResult = Value(i);
        }
        return true;
    }
    case varBoolean: {
        bool b;
        if (!TryVarAsBoolean(AValue, b))
            return false;
        AResult = Value(b);
        return true;
    }
    case varString: {
        if (t == varBoolean) { // the numeric form, not the words
            AResult = Value(QString::number(AValue.AsRawBool() ? -1 : 0));
            return true;
        }
        QString s;
        if (!TryVarAsString(AValue, s))
            return false;
        AResult = Value(s);
        return true;
    }
    }
    return false;
}

// The default stands in for each failed conversion: 2.6 gives 3, but the text "2.6" gives
// ADefault.
int32_t VarToIntDef(const Value& AValue, int32_t ADefault)
{
    int32_t r;
    return TryVarAsInteger(AValue, r) ? r : ADefault;
}

double VarToFloatDef(const Value& AValue, double ADefault)
{
    if (AValue.VType() == varDouble)
        return AValue.AsRawFloat();
    double r;
    return TryVarAsFloat(AValue, r) ? r : ADefault;
}

// An empty text is still a text and comes back empty; ADefault answers for empty, null and
// reference values.
QString VarToStringDef(const Value& AValue, const QString& ADefault)
{
    // A text goes out as it is held, with one shared copy.
    if (AValue.IsString())
        return AValue.AsRawString();
    QString r;
    if (TryVarAsString(AValue, r))
        return r;
    return ADefault;
}

bool VarToBoolDef(const Value& AValue, bool ADefault)
{
    bool r;
    return TryVarAsBoolean(AValue, r) ? r : ADefault;
}

// ---- Storage tags -----------------------------------------------------------------------

QString TqvTag::AsString() const { return VarToStringDef(FValue, QString()); }

TqvTagList::~TqvTagList() { Clear(); }

// FNames and FTags run in parallel, so an index found here serves both, and code that changes one
// must change the other.
int TqvTagList::IndexOf(const QString& AName) const
{
    for (qsizetype i = 0; i < FNames.size(); ++i)
        if (FNames[i].compare(AName, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// Each tag is allocated on its own, so the returned pointer survives later additions and stays
// valid until Clear, Assign or the list's end. The list keeps ownership, and the spelling that
// first added the name stays.
TqvTag* TqvTagList::GetTag(const QString& AName)
{
    const int i = IndexOf(AName);
    if (i >= 0)
        return FTags[i];
    auto* tag = new TqvTag();
    FNames.append(AName);
    FTags.append(tag);
    return tag;
}

Value TqvTagList::GetValue(const QString& AName) const
{
    // A missing tag and a tag holding an empty value look alike here; HasTag tells them apart.
    const int i = IndexOf(AName);
    return i >= 0 ? FTags[i]->GetValue() : Value();
}

void TqvTagList::SetValue(const QString& AName, const Value& AValue) { GetTag(AName)->SetValue(AValue); }

bool TqvTagList::HasTag(const QString& AName) const { return IndexOf(AName) >= 0; }

int32_t TqvTagList::GetIntValue(const QString& AName) const { return VarToIntDef(GetValue(AName), 0); }

QString TqvTagList::GetStrValue(const QString& AName) const { return VarToStringDef(GetValue(AName), QString()); }

void TqvTagList::Clear()
{
    // qDeleteAll frees the tags but leaves their pointers in the list, so both lists are emptied
    // afterwards.
    qDeleteAll(FTags);
    FTags.clear();
    FNames.clear();
}

void TqvTagList::Assign(const TqvTagList& AOther)
{
    // Without this test, Clear would delete the very tags about to be copied.
    if (&AOther == this)
        return;
    Clear();
    for (qsizetype i = 0; i < AOther.FNames.size(); ++i) {
        // Each list deletes its own tags, so the copy needs new ones rather than the other list's
        // pointers.
        auto* tag = new TqvTag();
        tag->SetValue(AOther.FTags[i]->GetValue());
        FNames.append(AOther.FNames[i]);
        FTags.append(tag);
    }
}

QString TqvTagList::Report() const
{
    QString r;
    // Empty, null and reference values show nothing after the equals sign.
    for (qsizetype i = 0; i < FNames.size(); ++i)
        r += FNames[i] + QStringLiteral(" = ") + FTags[i]->AsString() + QStringLiteral("\r\n");
    return r;
}

// Script results arrive as QVariant: Bool, small integers and the other
// numbers keep their kinds, anything else becomes text.
Value ValueFromVariant(const QVariant& AValue)
{
    // An invalid QVariant also reports isNull, so this test must come first to keep Empty apart
    // from Null.
    if (!AValue.isValid())
        return Value();
    if (AValue.isNull())
        return Value::Null();
    switch (AValue.typeId()) {
    case QMetaType::Bool:
        return Value(AValue.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return Value(int32_t(AValue.toInt()));
    // These kinds may exceed 32 bits, so they become doubles: an unsigned 3000000000 would not fit
    // an int32_t. Whole numbers beyond 2 to the power of 53 can lose their last digits.
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::UInt:
        return Value(AValue.toDouble());
    // A type that QVariant cannot turn into text ends up as an empty text, not as an empty value.
    default:
        return Value(AValue.toString());
    }
}
