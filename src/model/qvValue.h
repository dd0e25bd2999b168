#pragma once
// The tagged value of property results, settings and cached fields, the two
// cache markers, picture and stream references that do not own their object,
// the conversions that never raise, and the storage tag list.
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <variant>

class QImage;
class QIODevice;

// Type codes kept in a value.
enum TqvVarType : uint16_t {
    varEmpty = 0,
    varNull = 1,
    varSmallint = 2,
    varInteger = 3,
    varSingle = 4,
    varDouble = 5,
    varBoolean = 11,
    varShortInt = 16,
    varString = 256,
    varByRef = 0x4000,
};

// A picture as it travels in values (pages/qvGraphic.h).
class TqvGraphic;

class Value
{
public:
    Value() : FData{} {}
    Value(bool AValue) : FType(varBoolean), FData{} { FData.b = AValue; }
    Value(int32_t AValue) : FType(varInteger), FData{} { FData.i = AValue; }
    Value(double AValue) : FType(varDouble), FData{} { FData.d = AValue; }
    Value(const QString& AValue) : FType(varString), FString(AValue) {}
    Value(const char* AValue) : FType(varString), FString(QString::fromUtf8(AValue)) {}
    Value(const Value& AOther) : FType(AOther.FType), FReserved1(AOther.FReserved1) { CopyPayload(AOther); }
    Value(Value&& AOther) noexcept : FType(AOther.FType), FReserved1(AOther.FReserved1) { MovePayload(AOther); }
    Value& operator=(const Value& AOther)
    {
        if (this != &AOther) {
            Release();
            FType = AOther.FType;
            FReserved1 = AOther.FReserved1;
            CopyPayload(AOther);
        }
        return *this;
    }
    Value& operator=(Value&& AOther) noexcept
    {
        if (this != &AOther) {
            Release();
            FType = AOther.FType;
            FReserved1 = AOther.FReserved1;
            MovePayload(AOther);
        }
        return *this;
    }
    ~Value() { Release(); }
    static Value Null() { Value v; v.FType = varNull; return v; }
    static Value Smallint(int16_t AValue) { Value v; v.FType = varSmallint; v.FData.i = AValue; return v; }
    static Value ShortInt(int8_t AValue) { Value v; v.FType = varShortInt; v.FData.i = AValue; return v; }
    static Value Single(float AValue) { Value v; v.FType = varSingle; v.FData.d = AValue; return v; }

    uint16_t VType() const { return FType; }
    // First reserved word: 1 marks the pending marker, 2 the loading marker.
    uint16_t Reserved1() const { return FReserved1; }
    bool IsEmpty() const { return FType == varEmpty; }
    bool IsNull() const { return FType == varNull; }
    // Empty or null.
    bool IsEmptyOrNull() const { return FType == varEmpty || FType == varNull; }
    bool IsNumeric() const;
    bool IsString() const { return FType == varString; }
    bool IsBoolean() const { return FType == varBoolean; }

    // Payload access without conversion (meaningful for the matching type).
    // Texts and references share the payload's storage: their numbers read 0.
    int32_t AsRawInt() const { return HasNumberPayload() ? FData.i : 0; }
    double AsRawFloat() const { return HasNumberPayload() ? FData.d : 0; }
    bool AsRawBool() const { return HasNumberPayload() && FData.b; }
    const QString& AsRawString() const { return FType == varString ? FString : EmptyText(); }

    // Same type and same payload; two references are the same when they name
    // the same object.
    bool SameAs(const Value& AOther) const;
    // Variant equality: numbers compare by value across numeric types, texts
    // case-sensitively, a text and a number by the text's number.
    bool operator==(const Value& AOther) const;
    bool operator!=(const Value& AOther) const { return !(*this == AOther); }

private:
    friend Value varPending();
    friend Value varLoading();
    friend Value GraphicAsVariant(const std::shared_ptr<TqvGraphic>&);
    friend Value GraphicHeldAsVariant(const std::shared_ptr<TqvGraphic>&);
    friend Value StreamAsVariant(const std::shared_ptr<QIODevice>&);
    friend TqvGraphic* GraphicFromVar(const Value&);
    friend std::shared_ptr<TqvGraphic> GraphicSharedFromVar(const Value&);
    friend bool VarIsDeadReference(const Value&);
    friend QIODevice* StreamFromVar(const Value&);
    enum TRefKind : uint8_t { rkNone, rkGraphic, rkStream };

    // A reference as a rule does not own its object: its owner holds it in a
    // shared pointer, and the weak pointer tells whether it still lives. A
    // held reference (a picture made for the value itself) shares ownership.
    // Only pictures and streams carry one, so it lives in a block of its own
    // that copies of the value share (counted); the block never changes once
    // made.
    struct TRef {
        std::variant<std::weak_ptr<void>, std::shared_ptr<void>> Ref;
        const void* Address = nullptr;
        TRefKind Kind = rkNone;
        mutable std::atomic<int> Count{1};
    };
    // A new value of type varByRef holding a new block.
    static Value MakeRef(std::variant<std::weak_ptr<void>, std::shared_ptr<void>> ARef, const void* AAddress,
                         TRefKind AKind);

    // Whether the referenced object still lives, and a share of it.
    bool RefExpired() const;
    std::shared_ptr<void> RefLock() const;
    const TRef* Ref() const { return FType == varByRef ? FRef : nullptr; }
    TRefKind RefKind() const { return Ref() ? Ref()->Kind : rkNone; }
    const void* RefAddress() const { return Ref() ? Ref()->Address : nullptr; }

    bool HasNumberPayload() const { return FType != varString && FType != varByRef; }
    static const QString& EmptyText();
    // The payload follows the type: a text, a reference block or a number.
    void CopyPayload(const Value& AOther)
    {
        if (FType == varString)
            new (&FString) QString(AOther.FString);
        else if (FType == varByRef) {
            FRef = AOther.FRef;
            if (FRef)
                FRef->Count.fetch_add(1, std::memory_order_relaxed);
        } else
            FData = AOther.FData;
    }
    void MovePayload(Value& AOther)
    {
        if (FType == varString)
            new (&FString) QString(std::move(AOther.FString));
        else if (FType == varByRef) {
            FRef = AOther.FRef;
            AOther.FRef = nullptr;
        } else
            FData = AOther.FData;
    }
    void Release()
    {
        if (FType == varString)
            FString.~QString();
        else if (FType == varByRef)
            ReleaseRef();
    }
    void ReleaseRef();

    uint16_t FType = varEmpty;
    uint16_t FReserved1 = 0;
    union TData {
        int32_t i;
        double d;
        bool b;
    };
    // One payload at a time, chosen by FType.
    union {
        TData FData;
        QString FString;
        const TRef* FRef;
    };
};

// ---- Markers ---------------------------------------------------------------------
// Both are empty values; only these tests tell them from an ordinary empty one.
Value varPending();
bool VarIsPending(const Value& AValue);
Value varLoading();
bool VarIsLoading(const Value& AValue);

// ---- References --------------------------------------------------------------------
// The value names the picture or stream without owning it; it reads as no
// reference once the owner has released the object.
Value GraphicAsVariant(const std::shared_ptr<TqvGraphic>& AGraphic);
// A reference that shares the picture's ownership: for a picture made for the
// value alone (a frame a formula function takes out of a file). The picture
// lives while any copy of the value does and is freed with the last one.
Value GraphicHeldAsVariant(const std::shared_ptr<TqvGraphic>& AGraphic);
bool VarIsGraphic(const Value& AValue);
TqvGraphic* GraphicFromVar(const Value& AValue);
// The picture with a share of its ownership, for a holder that must keep it
// alive (or borrow it weakly); nil as GraphicFromVar.
std::shared_ptr<TqvGraphic> GraphicSharedFromVar(const Value& AValue);
Value StreamAsVariant(const std::shared_ptr<QIODevice>& AStream);
bool VarIsStream(const Value& AValue);
QIODevice* StreamFromVar(const Value& AValue);
// A picture or stream reference whose owner has released the object: a
// cached result holding one must be calculated again.
bool VarIsDeadReference(const Value& AValue);

// ---- Conversions that never raise ---------------------------------------------------
bool TryVarAsFloat(const Value& AValue, double& AResult);
bool TryVarAsInteger(const Value& AValue, int32_t& AResult);
bool TryVarAsString(const Value& AValue, QString& AResult);
bool TryVarAsBoolean(const Value& AValue, bool& AResult);
bool TryVarAsType(const Value& AValue, uint16_t AType, Value& AResult);

int32_t VarToIntDef(const Value& AValue, int32_t ADefault);
double VarToFloatDef(const Value& AValue, double ADefault);
QString VarToStringDef(const Value& AValue, const QString& ADefault);
bool VarToBoolDef(const Value& AValue, bool ADefault);

// ---- Storage tags ---------------------------------------------------------------------
class TqvTag
{
public:
    const Value& GetValue() const { return FValue; }
    void SetValue(const Value& AValue) { FValue = AValue; }
    QString AsString() const;

private:
    Value FValue;
};

// Named values a storage keeps for itself on an object or property
// ("FolderName", "DBID", "String1", "String2"). Names ignore letter case;
// tags stay in insertion order.
class TqvTagList
{
public:
    TqvTagList() = default;
    ~TqvTagList();
    TqvTagList(const TqvTagList&) = delete;
    TqvTagList& operator=(const TqvTagList&) = delete;

    // A missing name gets a new empty tag appended.
    TqvTag* GetTag(const QString& AName);
    // Empty when missing; nothing is added.
    Value GetValue(const QString& AName) const;
    void SetValue(const QString& AName, const Value& AValue);
    bool HasTag(const QString& AName) const;
    int32_t GetIntValue(const QString& AName) const;
    QString GetStrValue(const QString& AName) const;
    void Clear();
    void Assign(const TqvTagList& AOther);
    // "name = value" per tag, each line ended by CR LF.
    QString Report() const;
    int Count() const { return int(FNames.size()); }

private:
    int IndexOf(const QString& AName) const;
    QStringList FNames;
    QList<TqvTag*> FTags;
};

class QVariant;
// A script result as a value: invalid gives Unassigned, null gives Null.
Value ValueFromVariant(const QVariant& AValue);
