#pragma once
// The automation type library: one reflective table of the interfaces,
// classes and enumerations that scripts and other programs see. The script
// engine's classes, the D-Bus service's dispatch and introspection XML, and
// the client headers are all made from this table alone.
//
// The table depends on QtCore only, so the build's generator of the checked-in
// XML links it without the model.
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

// How a parameter or result is passed.
enum TAutoTypeKind {
    akVoid,      // no result
    akString,    // BSTR
    akBool,      // VARIANT_BOOL (true is -1)
    akLong,      // 32-bit integer (long, HRESULT)
    akEnum,      // an enumeration of the library: 32-bit integer
    akDouble,    // double
    akSingle,    // single-precision floating point
    akVariant,   // VARIANT
    akInterface, // a reference to an interface of the library
};

struct TAutoParam
{
    QString Name;
    QString TypeName; // as the library names it: "BSTR", "long", "IItem", "PropertyTypes", ...
    TAutoTypeKind Kind = akVariant;
    bool HasDefault = false;
    QVariant Default; // of the parameter's kind
};

enum TAutoMemberKind {
    amMethod,
    amPropertyRead,      // property, read only
    amPropertyReadWrite, // property, read and write: one reading and one writing accessor
};

struct TAutoMember
{
    int DispID = 0;
    QString Name;
    TAutoMemberKind Kind = amMethod;
    std::vector<TAutoParam> Params; // without the result
    QString ResultTypeName;         // empty: nothing
    TAutoTypeKind ResultKind = akVoid;
    QString ResultName = QStringLiteral("Value");
    QString HelpString;

    bool IsProperty() const { return Kind != amMethod; }
    bool IsDefault() const { return DispID == 0; }
    bool Writable() const { return Kind == amPropertyReadWrite; }
    // Trailing parameters with a default.
    int OptionalCount() const;
    // A property without parameters: a plain property of D-Bus.
    bool IsPlainProperty() const { return IsProperty() && Params.empty(); }
};

enum TAutoInterfaceKind { aiDual, aiDispatch };

struct TAutoInterface
{
    QString Name;
    QString GUID;
    TAutoInterfaceKind Kind = aiDual;
    QString HelpString;
    std::vector<TAutoMember> Members; // in the order of the interface

    const TAutoMember* FindMember(const QString& AName) const; // ignoring case
    const TAutoMember* FindDispID(int ADispID) const;
};

struct TAutoEnumValue
{
    QString Name;
    int32_t Value = 0;
};

struct TAutoEnum
{
    QString Name;
    QString GUID;
    std::vector<TAutoEnumValue> Values;
};

struct TAutoClass
{
    QString Name;
    QString GUID;
    QString DefaultInterface;
    QString SourceInterface; // empty: none
    QStringList Flags;       // "appobject", "creatable", "predeclid"; empty: none
    QString HelpString;
};

enum TAutoTypeEntryKind { atInterface, atClass, atEnum };

struct TAutoTypeEntry
{
    TAutoTypeEntryKind Kind;
    QString Name;
};

struct TAutoTypeLibrary
{
    QString Name;
    QString GUID;
    QString HelpString;
    int MajorVersion = 1;
    int MinorVersion = 0;
    int LCID = 1033;
    QString Target; // "win32"
    std::vector<TAutoTypeEntry> Order; // every type in the library's order
    std::vector<TAutoInterface> Interfaces;
    std::vector<TAutoClass> Classes;
    std::vector<TAutoEnum> Enums;

    const TAutoInterface* FindInterface(const QString& AName) const;
    const TAutoEnum* FindEnum(const QString& AName) const;
};

// The library of the program (made once).
const TAutoTypeLibrary& Quarvelle9TypeLibrary();

// The kind of a type name of the library.
TAutoTypeKind AutoTypeKindOf(const QString& ATypeName);

// The D-Bus side: the prefix of the interface names, and the signature of a
// kind ("s", "b", "i", "d", "v", "o"; empty for akVoid).
inline constexpr const char* cAutoDBusInterfacePrefix = "org.quarvelle.Quarvelle9.";
inline constexpr const char* cAutoDBusAnnotationPrefix = "org.quarvelle.Quarvelle9.";
QString AutoDBusSignature(TAutoTypeKind AKind);
// The introspection XML of one interface (indented for a node) and of the
// whole library (a complete document; the checked-in Quarvelle9.xml).
QString AutoDBusInterfaceXML(const TAutoInterface& AInterface, const QString& AIndent = QStringLiteral("  "));
QString AutoDBusLibraryXML(const TAutoTypeLibrary& ALibrary);
// The members of IQuarvelle that may wait for the user before they reply.
const QStringList& AutoWaitingMembers();
// A C++ header with the library's enumerations, for D-Bus clients.
QString AutoEnumerationHeader(const TAutoTypeLibrary& ALibrary);
