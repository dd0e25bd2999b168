#pragma once
// The script engine's one value type: a tagged union with Delphi-like
// conversions. Numbers and Booleans live inline so the virtual machine can
// move them without touching the heap; strings share their QString data.
#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

class TqsClass;
struct TqsVariant;

enum TqsVarType : uint8_t {
    vtEmpty,
    vtNull,
    vtInteger,
    vtDouble,
    vtBoolean,
    vtString,
    vtDate,
    vtArray,
    vtObject,
    vtRef, // internal: a by-reference parameter slot; never seen by scripts
};

// A one-dimensional array with its low bound (multi-dimensional arrays are
// arrays of arrays). Shared copy-on-write between variants.
struct TqsArray
{
    int64_t Low = 0;
    std::vector<TqsVariant> Items;
};

// An object reference: the instance and the class it was registered with. A
// null instance with a class is a class reference (TStringList in
// "TStringList.Create").
struct TqsObjectRef
{
    void* Instance;
    TqsClass* Class;
    // The life of a guarded instance the reference was taken in (0: the
    // instance is not guarded). See qsGuardObject.
    uint64_t Life;
};

struct TqsVariant
{
    TqsVarType Type = vtEmpty;
    union {
        int64_t I;
        double D; // also the date (days since 1899-12-30)
        bool B;
        TqsObjectRef O;
        TqsVariant* R;
        alignas(QString) unsigned char S[sizeof(QString)];
        alignas(std::shared_ptr<TqsArray>) unsigned char A[sizeof(std::shared_ptr<TqsArray>)];
    };

    TqsVariant() : O{nullptr, nullptr, 0} {}
    TqsVariant(int32_t V) : Type(vtInteger), O{nullptr, nullptr, 0} { I = V; }
    TqsVariant(int64_t V) : Type(vtInteger), O{nullptr, nullptr, 0} { I = V; }
    TqsVariant(double V) : Type(vtDouble), O{nullptr, nullptr, 0} { D = V; }
    TqsVariant(bool V) : Type(vtBoolean), O{nullptr, nullptr, 0} { B = V; }
    TqsVariant(const QString& V) : Type(vtString) { new (S) QString(V); }
    TqsVariant(QString&& V) : Type(vtString) { new (S) QString(std::move(V)); }
    TqsVariant(const char* V) : Type(vtString) { new (S) QString(QString::fromUtf8(V)); }
    TqsVariant(std::shared_ptr<TqsArray> V) : Type(vtArray) { new (A) std::shared_ptr<TqsArray>(std::move(V)); }
    // Takes the current life of a guarded instance.
    TqsVariant(void* AInstance, TqsClass* AClass);
    static TqsVariant Null() { TqsVariant v; v.Type = vtNull; return v; }
    static TqsVariant Date(double V) { TqsVariant v(V); v.Type = vtDate; return v; }
    static TqsVariant Ref(TqsVariant* P) { TqsVariant v; v.Type = vtRef; v.R = P; return v; }
    static TqsVariant NewArray(int64_t ALow, int64_t AHigh);

    TqsVariant(const TqsVariant& V) : Type(V.Type) { CopyPayload(V); }
    TqsVariant(TqsVariant&& V) noexcept : Type(V.Type) { MovePayload(std::move(V)); }
    ~TqsVariant() { if (IsHeap()) DestroyHeap(); }
    TqsVariant& operator=(const TqsVariant& V)
    {
        if (this == &V) return *this;
        if (!IsHeap() && !V.IsHeap()) { Type = V.Type; O = V.O; return *this; }
        TqsVariant tmp(V);
        return *this = std::move(tmp);
    }
    TqsVariant& operator=(TqsVariant&& V) noexcept
    {
        if (this == &V) return *this;
        if (IsHeap()) DestroyHeap();
        Type = V.Type;
        MovePayload(std::move(V));
        return *this;
    }

    bool IsHeap() const { return Type == vtString || Type == vtArray; }
    bool IsEmpty() const { return Type == vtEmpty; }
    bool IsNull() const { return Type == vtNull; }
    bool IsNumeric() const { return Type == vtInteger || Type == vtDouble || Type == vtDate; }
    QString& Str() { return *std::launder(reinterpret_cast<QString*>(S)); }
    const QString& Str() const { return *std::launder(reinterpret_cast<const QString*>(S)); }
    std::shared_ptr<TqsArray>& Arr() { return *std::launder(reinterpret_cast<std::shared_ptr<TqsArray>*>(A)); }
    const std::shared_ptr<TqsArray>& Arr() const { return *std::launder(reinterpret_cast<const std::shared_ptr<TqsArray>*>(A)); }
    // The array for writing: unshared first (copy on write).
    TqsArray& MutableArr();

    // Conversions; each raises EqsConvertError when the value cannot convert.
    QString ToString() const;
    int64_t ToInt() const;
    double ToDouble() const;
    bool ToBool() const;
    QVariant ToQVariant() const;
    static TqsVariant FromQVariant(const QVariant& V);
    // The Delphi name of the type, for messages: "Integer", "String", ...
    QString TypeName() const;

private:
    void CopyPayload(const TqsVariant& V)
    {
        if (V.Type == vtString) new (S) QString(V.Str());
        else if (V.Type == vtArray) new (A) std::shared_ptr<TqsArray>(V.Arr());
        else O = V.O;
    }
    void MovePayload(TqsVariant&& V)
    {
        if (V.Type == vtString) { new (S) QString(std::move(V.Str())); V.Str().~QString(); }
        else if (V.Type == vtArray) { new (A) std::shared_ptr<TqsArray>(std::move(V.Arr())); V.Arr().~shared_ptr(); }
        else O = V.O;
        V.Type = vtEmpty;
    }
    void DestroyHeap()
    {
        if (Type == vtString) Str().~QString();
        else if (Type == vtArray) Arr().~shared_ptr();
        Type = vtEmpty;
    }
};

// Object lifetime. Scripts and the host hold raw instance pointers; an
// instance that can die while scripts still hold it is guarded: each guarded
// instance has a life number, every object value taken from it remembers that
// number, and ending the life (the engine freeing what a script made, the
// host deleting its object) makes every such value a freed object: member
// access raises "Object has been freed", Free on it does nothing, and it
// equals nil. Main thread only.
// Guards an instance (no change when already guarded); returns its life.
uint64_t qsGuardObject(void* AInstance);
// The instance is gone (or about to go): its life ends.
void qsObjectFreed(void* AInstance);
// The instance an object value holds, nil when the value holds no object or
// an instance whose life has ended.
void* qsLiveInstance(const TqsVariant& AValue);
// An object value whose instance's life has ended.
bool qsIsFreedObject(const TqsVariant& AValue);

// Operators with the variant rules of the Pascal-like dialect. Each raises a
// conversion error when its operands do not fit.
enum TqsBinOp : uint8_t {
    boAdd, boSub, boMul, boDivide, boIntDiv, boMod, boAnd, boOr, boXor, boShl, boShr,
    boEq, boNe, boLt, boLe, boGt, boGe, boConcat,
};
TqsVariant qsBinary(TqsBinOp AOp, const TqsVariant& A, const TqsVariant& B);
TqsVariant qsNegate(const TqsVariant& A);
TqsVariant qsNot(const TqsVariant& A);
// Equality as "=" sees it (also used by case labels and "in").
bool qsEquals(const TqsVariant& A, const TqsVariant& B);
// Text of a double as FloatToStr writes it (15 significant digits, the
// injected decimal separator).
QString qsFloatToStr(double AValue);
// Reads a number from a text as variant conversion does; false when it is none.
bool qsTextToNumber(const QString& AText, TqsVariant& AResult);
