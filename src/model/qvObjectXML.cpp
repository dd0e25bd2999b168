#include "model/qvObjectXML.h"

#include "base/qvExceptions.h"
#include "base/qvNumberFormat.h"
#include "model/qvProperties.h"
#include "model/qvServices.h"
#include "base/qvStrings.h"
#include "model/qvTreeObjects.h"

#include <QHash>
#include <array>
#include <cctype>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>
#include <strings.h>

// ---- Helpers ------------------------------------------------------------------------------

namespace {
// ASCII letters of one case differ from the other case in bit 0x20 alone:
// names whose first bytes are ASCII and differ elsewhere are not equal
// ignoring case, with no call to strcasecmp.
inline bool FirstMayMatch(const char* A, const char* B)
{
    const unsigned a = static_cast<unsigned char>(*A);
    const unsigned b = static_cast<unsigned char>(*B);
    return (a | b) >= 0x80 || ((a ^ b) & ~0x20u) == 0;
}
}

pugi::xml_attribute FindAttributeNoCase(pugi::xml_node ANode, const char* AName)
{
    for (pugi::xml_attribute a = ANode.first_attribute(); a; a = a.next_attribute()) {
        const char* name = a.name();
        if (FirstMayMatch(name, AName) && strcasecmp(name, AName) == 0)
            return a;
    }
    return pugi::xml_attribute();
}

QString AttributeText(pugi::xml_node ANode, const char* AName, const QString& ADefault)
{
    pugi::xml_attribute a = FindAttributeNoCase(ANode, AName);
    return a ? XMLText(a.value()) : ADefault;
}

bool HasAttribute(pugi::xml_node ANode, const char* AName) { return bool(FindAttributeNoCase(ANode, AName)); }

pugi::xml_node ChildNoCase(pugi::xml_node ANode, const char* AName)
{
    for (pugi::xml_node c = ANode.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && strcasecmp(c.name(), AName) == 0)
            return c;
    return pugi::xml_node();
}

void SetAttributeText(pugi::xml_node ANode, const char* AName, const QString& AValue)
{
    pugi::xml_attribute a = ANode.attribute(AName);
    if (!a)
        a = ANode.append_attribute(AName);
    a.set_value(XMLBytes(AValue).constData());
}

void SetNodeText(pugi::xml_node ANode, const QString& AText)
{
    for (pugi::xml_node c = ANode.first_child(); c;) {
        pugi::xml_node next = c.next_sibling();
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            ANode.remove_child(c);
        c = next;
    }
    if (!AText.isEmpty())
        ANode.prepend_child(pugi::node_pcdata).set_value(XMLBytes(AText).constData());
}

bool TryStrToBoolText(const QString& AText, bool& AValue)
{
    const QString t = AText.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
        AValue = true;
        return true;
    }
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
        AValue = false;
        return true;
    }
    double d = 0;
    if (TryStrToFloat(t, d)) {
        AValue = d != 0;
        return true;
    }
    return false;
}

QString BoolText(bool AValue, bool ANumeric)
{
    if (ANumeric)
        return AValue ? QStringLiteral("-1") : QStringLiteral("0");
    return AValue ? QStringLiteral("True") : QStringLiteral("False");
}

namespace {
const char* const cNoSuchName = "YaddaYaddaYadda";

inline uint64_t Load8(const char* P)
{
    uint64_t v;
    memcpy(&v, P, sizeof v);
    return v;
}

// Whether the N bytes at A and B are equal. Names and setting texts are a
// few bytes long: compared inline eight at a time (the last eight overlapping
// the ones before), where a library call costs more than the compare.
inline bool EqualBytes(const char* A, const char* B, size_t N)
{
    if (N < 8) {
        for (size_t i = 0; i < N; ++i)
            if (A[i] != B[i])
                return false;
        return true;
    }
    for (size_t i = 0; i + 8 <= N; i += 8)
        if (Load8(A + i) != Load8(B + i))
            return false;
    return Load8(A + N - 8) == Load8(B + N - 8);
}

// Equal ignoring the case of ASCII letters only.
inline bool AsciiEqualNoCase(const char* A, const char* B)
{
    for (;; ++A, ++B) {
        const unsigned char a = static_cast<unsigned char>(*A);
        const unsigned char b = static_cast<unsigned char>(*B);
        if (a != b) {
            const unsigned char la = a | 0x20;
            if (la != (b | 0x20) || la < 'a' || la > 'z')
                return false;
        } else if (!a) {
            return true;
        }
    }
}

// The Boolean of the texts the writer uses ("True", "False" in any letter
// case, "-1", "0"), read without a copy: 1 or 0, -1 for any other text.
int PlainBoolText(const char* AText)
{
    if (AsciiEqualNoCase(AText, "True") || strcmp(AText, "-1") == 0)
        return 1;
    if (AsciiEqualNoCase(AText, "False") || strcmp(AText, "0") == 0)
        return 0;
    return -1;
}

// A text of 1 to 15 decimal digits and nothing else (the usual order index)
// read straight from the bytes: every number parser gives that whole number.
bool PlainWholeNumber(const char* AText, double& AValue)
{
    int64_t n = 0;
    int digits = 0;
    for (; *AText; ++AText, ++digits) {
        if (*AText < '0' || *AText > '9' || digits == 15)
            return false;
        n = n * 10 + (*AText - '0');
    }
    if (digits == 0)
        return false;
    AValue = double(n);
    return true;
}

bool NameAttributeIs(pugi::xml_node ANode, const QByteArray& AName, const char* AMissing)
{
    pugi::xml_attribute a = FindAttributeNoCase(ANode, "Name");
    const QString name = XMLText(a ? a.value() : AMissing);
    return name.compare(QString::fromUtf8(AName), Qt::CaseInsensitive) == 0;
}
}

pugi::xml_node NodeWithPropertyName(pugi::xml_node AParentNode, const QString& AName)
{
    const QByteArray name = XMLBytes(AName);
    for (pugi::xml_node c = AParentNode.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && NameAttributeIs(c, name, cNoSuchName))
            return c;
    return pugi::xml_node();
}

pugi::xml_node FindPropertyNode(pugi::xml_node ANode, const QString& AName)
{
    const QByteArray name = XMLBytes(AName);
    for (pugi::xml_node c = ANode.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        if (strcmp(c.name(), "Property") == 0 && HasAttribute(c, "Name") && NameAttributeIs(c, name, ""))
            return c;
        if (pugi::xml_node d = FindPropertyNode(c, AName))
            return d;
    }
    return pugi::xml_node();
}

namespace {
struct StringWriter : pugi::xml_writer
{
    std::string Data;
    void write(const void* AData, size_t ASize) override { Data.append(static_cast<const char*>(AData), ASize); }
};
}

QString XMLDocumentText(const pugi::xml_document& ADocument, bool AReadable)
{
    StringWriter w;
    ADocument.save(w, "  ", AReadable ? pugi::format_default : pugi::format_raw, pugi::encoding_utf8);
    return QString::fromUtf8(w.Data.data(), qsizetype(w.Data.size()));
}

bool ParseXMLText(pugi::xml_document& ADocument, const QString& AText, QString* AError)
{
    const QByteArray bytes = XMLBytes(AText);
    const pugi::xml_parse_result r =
        ADocument.load_buffer(bytes.constData(), size_t(bytes.size()), cqvXMLParseOptions, pugi::encoding_utf8);
    if (!r && AError)
        *AError = QString::fromUtf8(r.description()) + QStringLiteral(" at offset ") + QString::number(r.offset);
    return bool(r);
}

// ---- Settings of a property -------------------------------------------------------------

namespace {
// The settings read from a "Property" element, in the table order of the
// XML; the index of each attribute name is found once per attribute.
enum TSetting {
    sInheritAction, sCalculateBefore, sInput, sInputCondition, sLocked, sHidden, sSystemLocked, sSystemHidden,
    sRequired, sUnits, sInputUnits, sGroup, sPullFrom, sOrderIndex, sAdjust, sDecimalPlaces, sListType,
    sSimpleList, sFixedSimpleList, sList, sListResultColumn, sTreeList, sListFromProperty, sListShowSearch,
    sListColumnAutoWidth, sListVisibleColumns, sListPropertiesToSet, sListShowOnlyTypes, sListReturnFullPath,
    sListShow1Level, sPluginToExecute, sPluginToExecuteParams, sPluginToExecuteButtonCaption, sExpression,
    sExpressionType, sRememberValue, sParseFormula, sListParseFormula, sToolHint, sCount
};
const char* const cSettingAttributes[sCount] = {
    "inheritaction", "calculatebefore", "input", "inputcondition", "locked", "hidden", "systemlocked",
    "systemhidden", "required", "units", "inputunits", "group", "PullFrom", "OrderIndex", "Adjust",
    "DecimalPlaces", "ListType", "SimpleList", "FixedSimpleList", "List", "ListResultColumn", "TreeList",
    "ListFromProperty", "ListShowSearch", "ListColumnAutoWidth", "ListVisibleColumnsInDropdown",
    "ListPropertiesToSet", "ListShowOnlyTypes", "ListReturnFullPath", "ListShow1Level", "PluginToExecute",
    "PluginToExecuteParams", "PluginToExecuteButtonCaption", "Expression", "ExpressionType", "RememberValue",
    "ParseFormula", "ListParseFormula", "ToolHint"};

// The setting of an attribute name, its letters in any case (ASCII only:
// the names are ASCII), or -1. The names are looked up among those of the
// same length: no copy and no hashing per attribute.
int SettingIndex(const char* AName)
{
    constexpr size_t cLongest = 32;
    struct TByLength
    {
        int8_t Index[sCount];
        int8_t Count = 0;
    };
    static const auto byLength = [] {
        std::array<TByLength, cLongest + 1> t{};
        for (int i = 0; i < sCount; ++i) {
            const size_t n = strlen(cSettingAttributes[i]);
            TByLength& b = t[n];
            b.Index[b.Count++] = int8_t(i);
        }
        return t;
    }();
    size_t n = 0;
    while (n <= cLongest && AName[n])
        ++n;
    if (n > cLongest)
        return -1;
    // The first letter passes over the other names of that length.
    const TByLength& b = byLength[n];
    const unsigned char first = static_cast<unsigned char>(*AName) | 0x20;
    for (int8_t k = 0; k < b.Count; ++k) {
        const char* setting = cSettingAttributes[b.Index[k]];
        // The writer's own spelling is met first; other letter cases after.
        if ((static_cast<unsigned char>(*setting) | 0x20) == first &&
            (EqualBytes(AName, setting, n) || AsciiEqualNoCase(AName, setting)))
            return b.Index[k];
    }
    return -1;
}

// The settings kept in the out-of-line block: with none of them given and no
// block yet, reading them would store only defaults, which needs no block.
constexpr uint64_t SettingBit(int ASetting) { return uint64_t(1) << ASetting; }
constexpr uint64_t cExtraSettings =
    SettingBit(sInputCondition) | SettingBit(sInputUnits) | SettingBit(sPullFrom) | SettingBit(sAdjust) |
    SettingBit(sListType) | SettingBit(sSimpleList) | SettingBit(sFixedSimpleList) | SettingBit(sList) |
    SettingBit(sListResultColumn) | SettingBit(sTreeList) | SettingBit(sListFromProperty) |
    SettingBit(sListShowSearch) | SettingBit(sListColumnAutoWidth) | SettingBit(sListVisibleColumns) |
    SettingBit(sListPropertiesToSet) | SettingBit(sListShowOnlyTypes) | SettingBit(sListReturnFullPath) |
    SettingBit(sListShow1Level) | SettingBit(sPluginToExecute) | SettingBit(sPluginToExecuteParams) |
    SettingBit(sPluginToExecuteButtonCaption) | SettingBit(sExpressionType) | SettingBit(sRememberValue) |
    SettingBit(sListParseFormula) | SettingBit(sToolHint);
static_assert(sCount <= 64);

// Lower-cased keys of the attribute text.
enum TKey {
    kUnits, kInputUnits, kInheritAction, kCalculateBefore, kSysLock, kSysHidden, kRequired, kInput,
    kInputCondition, kUserLocked, kUserHidden, kGroup, kPullFrom, kStorageDefinition, kOrderIndex, kAdjust,
    kDecimalPlaces, kListType, kSimpleList, kFixedSimpleList, kList, kListResultColumn, kTreeList,
    kListFromProperty, kListShowSearch, kListColumnAutoWidth, kListVisibleColumns, kListPropertiesToSet,
    kListShowOnlyTypes, kListReturnFullPath, kListShow1Level, kPluginToExecute, kPluginToExecuteParams,
    kPluginToExecuteButtonCaption, kExpression, kExpressionType, kRememberValue, kParseFormula,
    kListParseFormula, kToolHint, kCount
};
const char* const cKeys[kCount] = {
    "Units", "InputUnits", "InheritAction", "CalculateBefore", "SysLock", "SysHidden", "Required", "Input",
    "InputCondition", "UserLocked", "UserHidden", "Group", "PullFrom", "StorageDefinition", "OrderIndex", "Adjust",
    "DecimalPlaces", "ListType", "SimpleList", "FixedSimpleList", "List", "ListResultColumn", "TreeList",
    "ListFromProperty", "ListShowSearch", "ListColumnAutoWidth", "ListVisibleColumnsInDropdown",
    "ListPropertiesToSet", "ListShowOnlyTypes", "ListReturnFullPath", "ListShow1Level", "PluginToExecute",
    "PluginToExecuteParams", "PluginToExecuteButtonCaption", "Expression", "ExpressionType", "RememberValue",
    "ParseFormula", "ListParseFormula", "ToolHint"};

int KeyIndex(const QString& AKey)
{
    // The keys as written and in lower case: a key as the program writes it
    // is found without making its lower-case copy.
    static const QHash<QString, int> index = [] {
        QHash<QString, int> h;
        for (int i = 0; i < kCount; ++i) {
            h.insert(QString::fromLatin1(cKeys[i]), i);
            h.insert(QString::fromLatin1(cKeys[i]).toLower(), i);
        }
        return h;
    }();
    const int key = index.value(AKey, -1);
    return key >= 0 ? key : index.value(AKey.toLower(), -1);
}

QString ListTypeText(TListType AType) { return ListTypeStrings.value(int(AType)); }
}

// ---- TqvProperty: element -------------------------------------------------------------------

namespace {
void WritePropertyElement(TqvProperty* P, pugi::xml_node ANode)
{
    ANode.set_name("Property");
    ANode.remove_attributes();
    auto text = [&](const char* AName, const QString& AValue) {
        ANode.append_attribute(AName).set_value(XMLBytes(AValue).constData());
    };
    auto textIf = [&](const char* AName, const QString& AValue) {
        if (!AValue.isEmpty())
            text(AName, AValue);
    };
    auto flag = [&](const char* AName, bool AValue) {
        if (AValue)
            ANode.append_attribute(AName).set_value("True");
    };
    text("Class", P->DefaultPropertyClassIdentifier());
    text("GUID", P->GetGUID());
    text("Name", P->GetName());
    if (P->InheritAction() != iaNormal)
        text("inheritaction", InheritActionStrings.value(int(P->InheritAction())));
    if (P->CalculateBefore())
        text("calculatebefore", QStringLiteral("-1"));
    flag("input", P->IsInput());
    textIf("inputcondition", P->InputCondition());
    flag("locked", P->UserLocked());
    flag("hidden", P->UserHidden());
    flag("systemlocked", P->SystemLocked());
    flag("systemhidden", P->SystemHidden());
    flag("required", P->Required());
    textIf("units", P->Units());
    textIf("inputunits", P->InputUnits());
    textIf("group", P->Group());
    textIf("PullFrom", P->PullFrom());
    text("OrderIndex", FloatToStr(P->GetOrderIndex()));
    textIf("Adjust", P->Adjust());
    text("DecimalPlaces", P->DecimalPlaces());
    if (P->ListType() != ltSimpleList)
        text("ListType", ListTypeText(P->ListType()));
    textIf("SimpleList", P->SimpleList());
    flag("FixedSimpleList", P->FixedSimpleList());
    textIf("List", P->GetListText());
    textIf("ListResultColumn", P->ListResultColumn());
    textIf("TreeList", P->TreeList());
    flag("ListFromProperty", P->ListFromProperty());
    flag("ListShowSearch", P->ListShowSearch());
    flag("ListColumnAutoWidth", P->ListColumnAutoWidth());
    textIf("ListVisibleColumnsInDropdown", EncodeCharReturns(P->ListVisibleColumnsInDropdown()));
    textIf("ListPropertiesToSet", EncodeCharReturns(P->ListPropertiesToSet()));
    textIf("ListShowOnlyTypes", EncodeCharReturns(P->ListShowOnlyTypes()));
    flag("ListReturnFullPath", P->ListReturnFullPath());
    flag("ListShow1Level", P->ListShow1Level());
    textIf("PluginToExecute", P->PluginToExecute());
    textIf("PluginToExecuteParams", P->PluginToExecuteParams());
    textIf("PluginToExecuteButtonCaption", P->PluginToExecuteButtonCaption());
    flag("Expression", P->Expression());
    if (P->ExpressionType() != etPascal)
        text("ExpressionType", ExpressionTypeStrings.value(int(P->ExpressionType())));
    flag("RememberValue", P->RememberValue());
    if (!P->ParseFormula())
        text("ParseFormula", QStringLiteral("False"));
    flag("ListParseFormula", P->ParseFormulaInList());
    textIf("ToolHint", P->ToolHint());
    SetNodeText(ANode, P->GetFormula());
}
}

// ---- TqvProperty: reading --------------------------------------------------------------------

namespace {
// Names and short setting texts repeat across the properties of a job: each
// is decoded once and then given out as the text pool's copy (InternText).
// This front table is keyed by the raw bytes so a repeat needs no decoding:
// open addressing on a hash of the bytes, a repeat found with one compare.
// It grows to a bound and is emptied when full there. GUID texts, which do
// not repeat, are decoded and not kept.
class TqvInternedTexts
{
public:
    QString Get(const char* AText)
    {
        if (const TSlot* s = Slot(AText))
            return s->Text;
        return *AText ? XMLText(AText) : QString();
    }

    // What Get gives, in place: a kept text is the slot's own, valid until
    // the next lookup; another is decoded into AScratch. The caller copies
    // it before other code runs, sparing the copy's locked counter updates.
    const QString& Ref(const char* AText, QString& AScratch)
    {
        if (const TSlot* s = Slot(AText))
            return s->Text;
        if (*AText)
            AScratch = XMLText(AText);
        return AScratch;
    }

    // The text as a name, with its name key and that key's known name, all
    // kept with the text; false for a text not kept (empty, long or a GUID).
    // The texts are the slot's own, valid until the next lookup: the caller
    // copies them before it runs other code.
    bool GetName(const char* AText, const QString*& AName, const QString*& ANameFlat, TqvKnownName& AKnown)
    {
        TSlot* s = Slot(AText);
        if (!s)
            return false;
        if (!s->Keyed) {
            s->NameFlat = InternText(StripSpacesUpper(s->Text));
            s->Known = KnownNameOf(s->NameFlat);
            s->Keyed = true;
        }
        AName = &s->Text;
        ANameFlat = &s->NameFlat;
        AKnown = s->Known;
        return true;
    }

    // InheritActionFromString of the text, kept with a kept text.
    TInheritAction GetInheritAction(const char* AText)
    {
        TSlot* s = Slot(AText);
        if (!s)
            return InheritActionFromString(*AText ? XMLText(AText) : QString());
        if (s->InheritAction < 0)
            s->InheritAction = int8_t(InheritActionFromString(s->Text));
        return TInheritAction(s->InheritAction);
    }

    // The property kind kept with a kept text for the registry generation
    // AClears; false when the text is not kept or not yet decided then.
    bool GetClass(const char* AText, uint64_t AClears, TqvClass& AClass)
    {
        const TSlot* s = Slot(AText);
        if (!s || !s->ClassDecided || s->ClassClears != AClears)
            return false;
        AClass = s->Class;
        return true;
    }
    void KeepClass(const char* AText, uint64_t AClears, TqvClass AClass)
    {
        if (TSlot* s = Slot(AText)) {
            s->Class = AClass;
            s->ClassClears = AClears;
            s->ClassDecided = true;
        }
    }

private:
    struct TSlot;
    // The slot of a text, added when missing; nil for a text not kept. Valid
    // until the next call.
    TSlot* Slot(const char* AText)
    {
        // The hash and the length in one pass; longer texts are not kept.
        uint32_t hash = 2166136261u;
        size_t size = 0;
        for (; AText[size]; ++size) {
            if (size == cLongest)
                return nullptr;
            hash = (hash ^ static_cast<unsigned char>(AText[size])) * 16777619u;
        }
        if (size == 0)
            return nullptr;
        // A GUID text is met once per object that has it: keeping each one
        // would only fill the table and the pool.
        if (size == cGUIDSize && AText[0] == '{' && AText[cGUIDSize - 1] == '}' && AText[9] == '-' &&
            AText[14] == '-' && AText[19] == '-' && AText[24] == '-')
            return nullptr;
        size_t mask = FSlots.size() - 1;
        size_t i = hash & mask;
        for (;; i = (i + 1) & mask) {
            TSlot& s = FSlots[i];
            if (!s.Size)
                break;
            if (s.Hash == hash && s.Size == size && EqualBytes(s.Bytes.get(), AText, size))
                return &s;
        }
        if (2 * (FCount + 1) > FSlots.size()) {
            Rebuild(FSlots.size() < cMostSlots ? FSlots.size() * 2 : FSlots.size());
            mask = FSlots.size() - 1;
            for (i = hash & mask; FSlots[i].Size; i = (i + 1) & mask) {
            }
        }
        TSlot& s = FSlots[i];
        s.Hash = hash;
        s.Size = uint32_t(size);
        s.Bytes.reset(new char[size]);
        memcpy(s.Bytes.get(), AText, size);
        s.Text = InternText(XMLText(AText));
        ++FCount;
        return &s;
    }

    static constexpr size_t cLongest = 64;
    static constexpr size_t cGUIDSize = 38;
    static constexpr size_t cMostSlots = 8192;
    struct TSlot
    {
        uint32_t Hash = 0;
        uint32_t Size = 0; // 0: a free slot
        std::unique_ptr<char[]> Bytes;
        QString Text;
        // Made when the text is first read as a name.
        QString NameFlat;
        TqvKnownName Known = knNone;
        bool Keyed = false;
        // Made when the text is first read as an inherit action; -1: not yet.
        int8_t InheritAction = -1;
        // Made when the text is first read as a property kind, for the
        // registry generation ClassClears.
        bool ClassDecided = false;
        TqvClass Class = nullptr;
        uint64_t ClassClears = 0;
    };
    // Moves the entries to a table of ASlots slots; at the bound the entries
    // are dropped instead.
    void Rebuild(size_t ASlots)
    {
        std::vector<TSlot> old(ASlots);
        old.swap(FSlots);
        FCount = 0;
        if (ASlots == old.size())
            return;
        const size_t mask = ASlots - 1;
        for (TSlot& s : old) {
            if (!s.Size)
                continue;
            size_t i = s.Hash & mask;
            while (FSlots[i].Size)
                i = (i + 1) & mask;
            FSlots[i] = std::move(s);
            ++FCount;
        }
    }
    std::vector<TSlot> FSlots = std::vector<TSlot>(256);
    size_t FCount = 0;
};

TqvInternedTexts& InternedTexts()
{
    thread_local TqvInternedTexts* texts = nullptr;
    if (!texts)
        texts = new TqvInternedTexts();
    return *texts;
}

QString InternedText(const char* AText) { return InternedTexts().Get(AText); }
}

namespace {
// The Boolean of a given setting's text; a text that is none raises in the
// native reading and reads as false in the other.
bool FlagText(const char* AText, bool ANative)
{
    if (const int plain = PlainBoolText(AText); plain >= 0)
        return plain == 1;
    bool b = false;
    if (TryStrToBoolText(XMLText(AText), b))
        return b;
    if (ANative)
        throw EConvertError(QStringLiteral("'") + XMLText(AText) + QStringLiteral("' is not a valid boolean value"));
    return false;
}
}

struct TqvPropertyXML
{
    static void Read(TqvProperty* P, pugi::xml_node ANode, bool ANative);
    static void SetAttributes(TqvProperty* P, const QStringList& AStrings);
};

void TqvPropertyXML::Read(TqvProperty* P, pugi::xml_node ANode, bool ANative)
{
    TqvLoadingScope<TqvObject> scope(P);
    // One pass over the attributes: the first of each setting, "GUID" and
    // "Name" (any letter case) kept as the element's own texts.
    const char* v[sCount] = {};
    uint64_t given = 0;
    const char* guidText = nullptr;
    const char* nameText = nullptr;
    for (pugi::xml_attribute a = ANode.first_attribute(); a; a = a.next_attribute()) {
        const char* name = a.name();
        const int i = SettingIndex(name);
        if (i >= 0) {
            if (!v[i]) {
                v[i] = a.value();
                given |= SettingBit(i);
            }
        } else if (!guidText && (*name | 0x20) == 'g' && AsciiEqualNoCase(name, "GUID")) {
            guidText = a.value();
        } else if (!nameText && (*name | 0x20) == 'n' && AsciiEqualNoCase(name, "Name")) {
            nameText = a.value();
        }
    }
    TqvTreeObject* owner = P->Owner();
    if (owner && owner->FCreatingAsCopy) {
        P->SetGUID(NewGUIDText());
    } else {
        if (guidText)
            P->SetGUIDText(TqvGUIDText::FromUtf8(guidText));
        if (P->FGUID.isEmpty())
            P->SetGUID(NewGUIDText());
    }
    if (nameText) {
        const QString* name = nullptr;
        const QString* flat = nullptr;
        TqvKnownName known = knNone;
        // A loading property stores the name before any other code runs (its
        // events wait for the end of loading): the slot's texts are copied
        // straight into it.
        if (InternedTexts().GetName(nameText, name, flat, known))
            P->SetPooledName(*name, *flat, known);
        else
            P->SetName(InternedText(nameText));
    }

    auto text = [&](int i) { return v[i] ? InternedText(v[i]) : QString(); };
    auto decoded = [&](int i) { return v[i] ? DecodeCharReturns(InternedText(v[i])) : QString(); };
    const bool extras = P->FExtra || (given & cExtraSettings);
    // Small enough to inline: most settings are not given.
    auto flag = [&](int i, bool ADefault) { return v[i] ? FlagText(v[i], ANative) : ADefault; };

    P->FInheritAction = v[sInheritAction] ? InternedTexts().GetInheritAction(v[sInheritAction]) : iaNormal;
    P->FCalculateBefore = flag(sCalculateBefore, false);
    P->FIsInput = flag(sInput, false);
    if (extras)
        P->StoreExtra<QString>(&TqvPropertyExtra::FInputCondition, text(sInputCondition));
    P->FUserLocked = flag(sLocked, false);
    P->FUserHidden = flag(sHidden, false);
    P->FSystemLocked = flag(sSystemLocked, false);
    P->FSystemHidden = flag(sSystemHidden, false);
    P->FRequired = flag(sRequired, false);
    P->FUnits = text(sUnits);
    if (extras)
        P->StoreExtra<QString>(&TqvPropertyExtra::FInputUnits, text(sInputUnits));
    P->FGroup = text(sGroup);
    if (extras)
        P->StoreExtra<QString>(&TqvPropertyExtra::FPullFrom, text(sPullFrom));
    if (v[sOrderIndex]) {
        double d = 0;
        if (PlainWholeNumber(v[sOrderIndex], d) || TryStrToFloat(text(sOrderIndex), d))
            P->ForceOrderIndex(d);
        else if (!ANative)
            P->ForceOrderIndex(0);
    }
    if (v[sDecimalPlaces] || ANative) {
        // Compared and, unless "2", stored: read in place.
        QString scratch;
        P->StoreDecimalPlaces(v[sDecimalPlaces] ? InternedTexts().Ref(v[sDecimalPlaces], scratch) : scratch);
    }
    if (extras) {
        P->StoreExtra<QString>(&TqvPropertyExtra::FAdjust, text(sAdjust));
        P->StoreExtra<TListType>(&TqvPropertyExtra::FListType, v[sListType] ? ListTypeFromString(text(sListType)) : ltSimpleList);
        P->StoreExtra<QString>(&TqvPropertyExtra::FSimpleList, text(sSimpleList));
        P->StoreExtra<bool>(&TqvPropertyExtra::FFixedSimpleList, flag(sFixedSimpleList, false));
        P->StoreExtra<QString>(&TqvPropertyExtra::FList, text(sList));
        P->StoreExtra<QString>(&TqvPropertyExtra::FListResultColumn, text(sListResultColumn));
        P->StoreExtra<QString>(&TqvPropertyExtra::FTreeList, text(sTreeList));
        P->StoreExtra<bool>(&TqvPropertyExtra::FListFromProperty, flag(sListFromProperty, false));
        P->StoreExtra<bool>(&TqvPropertyExtra::FListShowSearch, flag(sListShowSearch, false));
        P->StoreExtra<bool>(&TqvPropertyExtra::FListColumnAutoWidth, flag(sListColumnAutoWidth, false));
        P->StoreExtra<QString>(&TqvPropertyExtra::FListVisibleColumnsInDropdown, decoded(sListVisibleColumns));
        P->StoreExtra<QString>(&TqvPropertyExtra::FListPropertiesToSet, decoded(sListPropertiesToSet));
        P->StoreExtra<QString>(&TqvPropertyExtra::FListShowOnlyTypes, decoded(sListShowOnlyTypes));
        P->StoreExtra<bool>(&TqvPropertyExtra::FListReturnFullPath, flag(sListReturnFullPath, false));
        P->StoreExtra<bool>(&TqvPropertyExtra::FListShow1Level, flag(sListShow1Level, false));
        P->StoreExtra<QString>(&TqvPropertyExtra::FPluginToExecute, text(sPluginToExecute));
        P->StoreExtra<QString>(&TqvPropertyExtra::FPluginToExecuteParams, text(sPluginToExecuteParams));
        P->StoreExtra<QString>(&TqvPropertyExtra::FPluginToExecuteButtonCaption, text(sPluginToExecuteButtonCaption));
    }
    P->FExpression = flag(sExpression, false);
    if (extras) {
        P->StoreExtra<TExpressionType>(&TqvPropertyExtra::FExpressionType, v[sExpressionType] ? ExpressionTypeFromString(text(sExpressionType)) : etPascal);
        P->StoreExtra<bool>(&TqvPropertyExtra::FRememberValue, flag(sRememberValue, false));
    }
    P->FParseFormula = flag(sParseFormula, true);
    if (extras) {
        P->StoreExtra<bool>(&TqvPropertyExtra::FParseFormulaInList, flag(sListParseFormula, false));
        P->StoreExtra<QString>(&TqvPropertyExtra::FToolHint, text(sToolHint));
    }
    // Read in place: the loading property stores it before any other code
    // runs (its events wait for the end of loading).
    QString formula;
    P->SetFormula(InternedTexts().Ref(ANode.child_value(), formula));
}

void TqvProperty::SaveToXML(pugi::xml_node ANode) { WritePropertyElement(this, ANode); }
void TqvProperty::SaveToNXML(pugi::xml_node ANode) { WritePropertyElement(this, ANode); }
void TqvProperty::LoadFromXML(pugi::xml_node ANode) { TqvPropertyXML::Read(this, ANode, false); }
void TqvProperty::LoadFromNXML(pugi::xml_node ANode) { TqvPropertyXML::Read(this, ANode, true); }

QString TqvProperty::GetAsXML()
{
    pugi::xml_document doc;
    SaveToNXML(doc.append_child("Property"));
    return XMLDocumentText(doc, true);
}

void TqvProperty::SetAsXML(const QString& AText)
{
    pugi::xml_document doc;
    QString error;
    if (!ParseXMLText(doc, AText, &error))
        throw EqvException(QStringLiteral("Invalid property XML: ") + error);
    LoadFromNXML(doc.document_element());
}

TqvProperty* TqvProperty::CreateFromXML(const QString& AXML)
{
    pugi::xml_document doc;
    if (!ParseXMLText(doc, AXML))
        return nullptr;
    pugi::xml_node root = doc.document_element();
    const QString rootName = XMLText(root.name());
    if (rootName.compare(QLatin1String("property"), Qt::CaseInsensitive) != 0) {
        DialogService()->MessageDlg(
            QStringLiteral("Invalid XML sent to CreateFromXML in TqvProperty.\r\n'property' expected but '") +
                rootName + QStringLiteral("' found."),
            mtError, mbOK);
        return nullptr;
    }
    QString classText = AttributeText(root, "Class");
    if (classText.isEmpty())
        classText = AttributeText(root, "Type");
    TqvClass cls = FindQvPropertyClass(classText);
    if (!cls || !cls->InheritsFrom(TqvProperty::StaticClass())) {
        DialogService()->MessageDlg(QStringLiteral("Unknown Property Class in CreateFromXML: ") + classText, mtError,
                                    mbOK);
        return nullptr;
    }
    // Owned here until read whole: a reader that raises (a bad Boolean) must
    // not leave the new property behind.
    std::unique_ptr<TqvProperty> p(CreateOf(cls));
    if (!p)
        return nullptr;
    p->LoadFromNXML(root);
    return p.release();
}

// ---- TqvProperty: attribute text -----------------------------------------------------------

void TqvProperty::GetAttributes(QStringList& AStrings) const
{
    AStrings.clear();
    const TqvPropertyExtra& x = Extra();
    auto line = [&](int AKey, const QString& AValue) {
        AStrings.append(QLatin1String(cKeys[AKey]) + QLatin1Char('=') + AValue);
    };
    auto textIf = [&](int AKey, const QString& AValue) {
        if (!AValue.isEmpty())
            line(AKey, AValue);
    };
    auto flag = [&](int AKey, bool AValue, bool ANumeric) {
        if (AValue)
            line(AKey, BoolText(true, ANumeric));
    };
    textIf(kUnits, FUnits);
    textIf(kInputUnits, x.FInputUnits);
    if (FInheritAction != iaNormal)
        line(kInheritAction, InheritActionStrings.value(int(FInheritAction)));
    flag(kCalculateBefore, FCalculateBefore, true);
    flag(kSysLock, FSystemLocked, false);
    flag(kSysHidden, FSystemHidden, false);
    flag(kRequired, FRequired, false);
    flag(kInput, FIsInput, false);
    textIf(kInputCondition, x.FInputCondition);
    flag(kUserLocked, FUserLocked, false);
    flag(kUserHidden, FUserHidden, false);
    textIf(kGroup, FGroup);
    textIf(kPullFrom, x.FPullFrom);
    flag(kStorageDefinition, FStorageDefinition, false);
    line(kOrderIndex, FloatToStr(FOrderIndex));
    textIf(kAdjust, x.FAdjust);
    textIf(kDecimalPlaces, DecimalPlaces());
    if (x.FListType != ltSimpleList)
        line(kListType, ListTypeText(x.FListType));
    textIf(kSimpleList, x.FSimpleList);
    flag(kFixedSimpleList, x.FFixedSimpleList, true);
    textIf(kList, x.FList);
    textIf(kListResultColumn, x.FListResultColumn);
    textIf(kTreeList, x.FTreeList);
    flag(kListFromProperty, x.FListFromProperty, false);
    flag(kListShowSearch, x.FListShowSearch, false);
    flag(kListColumnAutoWidth, x.FListColumnAutoWidth, false);
    textIf(kListVisibleColumns, EncodeCharReturns(x.FListVisibleColumnsInDropdown));
    textIf(kListPropertiesToSet, EncodeCharReturns(x.FListPropertiesToSet));
    textIf(kListShowOnlyTypes, EncodeCharReturns(x.FListShowOnlyTypes));
    flag(kListReturnFullPath, x.FListReturnFullPath, true);
    flag(kListShow1Level, x.FListShow1Level, true);
    textIf(kPluginToExecute, x.FPluginToExecute);
    textIf(kPluginToExecuteParams, x.FPluginToExecuteParams);
    textIf(kPluginToExecuteButtonCaption, x.FPluginToExecuteButtonCaption);
    flag(kExpression, FExpression, true);
    if (x.FExpressionType != etPascal)
        line(kExpressionType, ExpressionTypeStrings.value(int(x.FExpressionType)));
    flag(kRememberValue, x.FRememberValue, true);
    if (!FParseFormula)
        line(kParseFormula, BoolText(false, true));
    flag(kListParseFormula, x.FParseFormulaInList, true);
    textIf(kToolHint, x.FToolHint);
}

void TqvPropertyXML::SetAttributes(TqvProperty* P, const QStringList& AStrings)
{
    for (const QString& s : AStrings) {
        const qsizetype eq = s.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const int key = KeyIndex(s.left(eq));
        if (key < 0)
            continue;
        const QString value = s.mid(eq + 1);
        // A Boolean line that is not a Boolean text leaves its setting as it is.
        auto setFlag = [&](bool& AField) {
            bool b = false;
            if (TryStrToBoolText(value, b))
                AField = b;
        };
        auto setExtraFlag = [&](bool TqvPropertyExtra::*AField) {
            bool b = false;
            if (TryStrToBoolText(value, b))
                P->StoreExtra(AField, b);
        };
        switch (key) {
        case kUnits: P->FUnits = InternText(value); break;
        case kInputUnits: P->StoreExtra<QString>(&TqvPropertyExtra::FInputUnits, InternText(value)); break;
        case kInheritAction: P->FInheritAction = InheritActionFromString(value); break;
        case kCalculateBefore: setFlag(P->FCalculateBefore); break;
        case kSysLock: setFlag(P->FSystemLocked); break;
        case kSysHidden: setFlag(P->FSystemHidden); break;
        case kRequired: setFlag(P->FRequired); break;
        case kInput: setFlag(P->FIsInput); break;
        case kInputCondition: P->StoreExtra<QString>(&TqvPropertyExtra::FInputCondition, value); break;
        case kUserLocked: setFlag(P->FUserLocked); break;
        case kUserHidden: setFlag(P->FUserHidden); break;
        case kGroup: P->FGroup = InternText(value); break;
        case kPullFrom: P->StoreExtra<QString>(&TqvPropertyExtra::FPullFrom, value); break;
        case kStorageDefinition: setFlag(P->FStorageDefinition); break;
        case kOrderIndex: {
            double d = 0;
            if (TryStrToFloat(value, d))
                P->ForceOrderIndex(d);
            break;
        }
        case kAdjust: P->StoreExtra<QString>(&TqvPropertyExtra::FAdjust, value); break;
        case kDecimalPlaces: P->StoreDecimalPlaces(InternText(value)); break;
        case kListType: P->StoreExtra<TListType>(&TqvPropertyExtra::FListType, ListTypeFromString(value)); break;
        case kSimpleList: P->StoreExtra<QString>(&TqvPropertyExtra::FSimpleList, value); break;
        case kFixedSimpleList: setExtraFlag(&TqvPropertyExtra::FFixedSimpleList); break;
        case kList: P->StoreExtra<QString>(&TqvPropertyExtra::FList, value); break;
        case kListResultColumn: P->StoreExtra<QString>(&TqvPropertyExtra::FListResultColumn, value); break;
        case kTreeList: P->StoreExtra<QString>(&TqvPropertyExtra::FTreeList, value); break;
        case kListFromProperty: setExtraFlag(&TqvPropertyExtra::FListFromProperty); break;
        case kListShowSearch: setExtraFlag(&TqvPropertyExtra::FListShowSearch); break;
        case kListColumnAutoWidth: setExtraFlag(&TqvPropertyExtra::FListColumnAutoWidth); break;
        case kListVisibleColumns: P->StoreExtra<QString>(&TqvPropertyExtra::FListVisibleColumnsInDropdown, DecodeCharReturns(value)); break;
        case kListPropertiesToSet: P->StoreExtra<QString>(&TqvPropertyExtra::FListPropertiesToSet, DecodeCharReturns(value)); break;
        case kListShowOnlyTypes: P->StoreExtra<QString>(&TqvPropertyExtra::FListShowOnlyTypes, DecodeCharReturns(value)); break;
        case kListReturnFullPath: setExtraFlag(&TqvPropertyExtra::FListReturnFullPath); break;
        case kListShow1Level: setExtraFlag(&TqvPropertyExtra::FListShow1Level); break;
        case kPluginToExecute: P->StoreExtra<QString>(&TqvPropertyExtra::FPluginToExecute, value); break;
        case kPluginToExecuteParams: P->StoreExtra<QString>(&TqvPropertyExtra::FPluginToExecuteParams, value); break;
        case kPluginToExecuteButtonCaption: P->StoreExtra<QString>(&TqvPropertyExtra::FPluginToExecuteButtonCaption, value); break;
        case kExpression: setFlag(P->FExpression); break;
        case kExpressionType: P->StoreExtra<TExpressionType>(&TqvPropertyExtra::FExpressionType, ExpressionTypeFromString(value)); break;
        case kRememberValue: setExtraFlag(&TqvPropertyExtra::FRememberValue); break;
        case kParseFormula: setFlag(P->FParseFormula); break;
        case kListParseFormula: setExtraFlag(&TqvPropertyExtra::FParseFormulaInList); break;
        case kToolHint: P->StoreExtra<QString>(&TqvPropertyExtra::FToolHint, value); break;
        default: break;
        }
    }
}

void TqvProperty::SetAttributes(const QStringList& AStrings) { TqvPropertyXML::SetAttributes(this, AStrings); }

// ---- TqvPropertyList ---------------------------------------------------------------------------

namespace {
// The texts of a property element's first "Name", "Class" and "Type"
// attributes (names in any ASCII letter case), found in one pass.
struct TElementKeys
{
    const char* Name = nullptr;
    const char* Class = nullptr;
    const char* Type = nullptr;

    explicit TElementKeys(pugi::xml_node ANode)
    {
        // Told apart by the first letter; done once the name and a class
        // are known.
        for (pugi::xml_attribute a = ANode.first_attribute(); a; a = a.next_attribute()) {
            const char* name = a.name();
            switch (*name | 0x20) {
            case 'n':
                if (!Name && AsciiEqualNoCase(name, "Name"))
                    Name = a.value();
                break;
            case 'c':
                if (!Class && AsciiEqualNoCase(name, "Class"))
                    Class = a.value();
                break;
            case 't':
                if (!Type && AsciiEqualNoCase(name, "Type"))
                    Type = a.value();
                break;
            default: break;
            }
            if (Name && Class && *Class)
                break;
        }
    }
    // The class text, the type text when that is missing or empty.
    const char* ClassText() const
    {
        if (Class && *Class)
            return Class;
        return Type ? Type : "";
    }
};

// The list's property of that name, as ByName finds it, without loading the
// owner on a miss (the list is being written or read).
TqvProperty* LocalProperty(const TqvPropertyList* AList, const QString& AName)
{
    const QString flat = StripSpacesUpper(AName);
    for (int i = AList->Count() - 1; i >= 0; --i)
        if (AList->GetItem(i)->NameFlat().size() == flat.size() &&
            AList->GetItem(i)->NameFlat().compare(flat, Qt::CaseInsensitive) == 0)
            return static_cast<TqvProperty*>(AList->GetItem(i));
    return nullptr;
}

// AName.compare(AKey, Qt::CaseInsensitive) == 0 for an ASCII key: a plain
// ASCII name is compared here, folding ASCII letters as that compare does;
// any other name goes to that compare.
bool NameIsNoCase(const QString& AName, QLatin1StringView AKey)
{
    if (AName.size() != AKey.size())
        return AName.compare(AKey, Qt::CaseInsensitive) == 0;
    const char16_t* c = reinterpret_cast<const char16_t*>(AName.constData());
    for (qsizetype i = 0; i < AKey.size(); ++i) {
        const char16_t a = c[i];
        if (a >= 0x80)
            return AName.compare(AKey, Qt::CaseInsensitive) == 0;
        const char16_t b = char16_t(static_cast<unsigned char>(AKey[i].toLatin1()));
        if (a != b && !(unsigned(a - u'A') < 26u && a + 0x20 == b) && !(unsigned(b - u'A') < 26u && b + 0x20 == a))
            return false;
    }
    return true;
}

// LocalProperty for the name text of an element, without a copy when the
// name is plain ASCII (spaces dropped and letters upper-cased as
// StripSpacesUpper does).
TqvProperty* LocalPropertyOfText(const TqvPropertyList* AList, const char* AName)
{
    char flat[128];
    qsizetype n = 0;
    for (const char* c = AName; *c; ++c) {
        const unsigned char u = static_cast<unsigned char>(*c);
        if (u >= 0x80 || n == qsizetype(sizeof(flat)))
            return LocalProperty(AList, XMLText(AName));
        if (u != ' ')
            flat[n++] = char(u >= 'a' && u <= 'z' ? u - ('a' - 'A') : u);
    }
    const QLatin1StringView text(flat, n);
    for (int i = AList->Count() - 1; i >= 0; --i) {
        const QString& name = AList->GetItem(i)->NameFlat();
        if (name.size() == n && NameIsNoCase(name, text))
            return static_cast<TqvProperty*>(AList->GetItem(i));
    }
    return nullptr;
}

bool IsPartialLoadName(const QString& AName)
{
    auto& hook = TreeHooks().IsPartialLoadPropertyName;
    return hook && hook(AName);
}

// Removes, last to first, every child element whose "Name" is not kept.
template <class Keep>
void RemoveStaleElements(pugi::xml_node ANode, Keep AKeep)
{
    for (pugi::xml_node c = ANode.last_child(); c;) {
        pugi::xml_node prev = c.previous_sibling();
        if (c.type() == pugi::node_element && !AKeep(AttributeText(c, "Name", QLatin1String(cNoSuchName))))
            ANode.remove_child(c);
        c = prev;
    }
}

void SaveList(TqvPropertyList* AList, pugi::xml_node ANode, bool ASkipStorageProperties, bool ANative)
{
    for (int i = 0; i < AList->Count(); ++i) {
        TqvProperty* p = AList->GetProperty(i);
        if (p->IsInherited() || (ASkipStorageProperties && p->StorageDefinition()))
            continue;
        pugi::xml_node n = ANative ? FindPropertyNode(ANode, p->GetName()) : NodeWithPropertyName(ANode, p->GetName());
        if (!n)
            n = ANode.append_child("Property");
        if (ANative)
            p->SaveToNXML(n);
        else
            p->SaveToXML(n);
    }
    RemoveStaleElements(ANode, [&](const QString& AName) {
        TqvProperty* p = LocalProperty(AList, AName);
        return p && !(ASkipStorageProperties && p->StorageDefinition());
    });
}

TqvProperty* NewFromElement(TqvPropertyList* AList, pugi::xml_node ANode, const char* AClassText, bool ANative);

void LoadList(TqvPropertyList* AList, pugi::xml_node ANode, bool ANative)
{
    TqvLoadingScope<TqvObjectList> scope(AList);
    TqvTreeObject* owner = AList->Owner();
    for (pugi::xml_node c = ANode.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        TElementKeys keys(c);
        TqvProperty* p = LocalPropertyOfText(AList, keys.Name ? keys.Name : "");
        if (p) {
            if (ANative)
                p->LoadFromNXML(c);
            else
                p->LoadFromXML(c);
        } else {
            p = NewFromElement(AList, c, keys.ClassText(), ANative);
        }
        if (!p || !owner)
            continue;
        // A name equal to one of these ignoring case has its key too, so
        // the key rules out the other properties without a text compare.
        const TqvKnownName known = p->KnownName();
        if (known != knName && known != knGUID && known != knOrderIndex)
            continue;
        const QString& name = p->GetName();
        if (!owner->FCreatingAsCopy) {
            if (known == knName && NameIsNoCase(name, QLatin1String("Name")))
                owner->SetName(p->GetFormula());
            else if (known == knGUID && NameIsNoCase(name, QLatin1String("GUID")))
                owner->ForceGUID(p->FormulaText());
        }
        if (known == knOrderIndex && NameIsNoCase(name, QLatin1String("OrderIndex")))
            owner->SetOrderIndex(StrToFloatDef(p->FormulaText(), 0));
    }
}

// The kind of property an element's class text makes, nil for none; an
// unregistered text is reported each time it is met.
TqvClass PropertyClassOfText(const char* AText)
{
    // Decided once per distinct text (until the registry is cleared): the
    // registry only grows, and an added kind never changes what an earlier
    // one was found for.
    struct TCache
    {
        QHash<QByteArray, TqvClass> Classes;
        uint64_t Clears = 0;
    };
    thread_local TCache cache;
    const uint64_t clears = PropertyClassRegistryClears();
    // A text the reader's table keeps has its kind kept with it; the others
    // (long ones) go through the table here.
    TqvClass kept = nullptr;
    if (InternedTexts().GetClass(AText, clears, kept))
        return kept;
    if (cache.Clears != clears) {
        cache.Classes.clear();
        cache.Clears = clears;
    }
    const QByteArray key = QByteArray::fromRawData(AText, qsizetype(strlen(AText)));
    const auto it = cache.Classes.constFind(key);
    if (it != cache.Classes.constEnd())
        return it.value();
    const QString classText = XMLText(AText);
    // The base class makes no property, silently.
    static const QStringList baseIds = [] {
        QStringList l;
        TqvProperty::GetPropertyClassIdentifiers(l);
        return l;
    }();
    TqvClass cls = nullptr;
    if (!baseIds.contains(classText, Qt::CaseInsensitive)) {
        cls = FindQvPropertyClass(classText);
        if (!cls)
            return nullptr;
        if (cls == TqvProperty::StaticClass() || !cls->InheritsFrom(TqvProperty::StaticClass()))
            cls = nullptr;
    }
    if (cache.Classes.size() >= 256)
        cache.Classes.clear();
    cache.Classes.insert(QByteArray(AText, key.size()), cls);
    InternedTexts().KeepClass(AText, clears, cls);
    return cls;
}

TqvProperty* NewFromElement(TqvPropertyList* AList, pugi::xml_node ANode, const char* AClassText, bool ANative)
{
    TqvClass cls = PropertyClassOfText(AClassText);
    if (!cls)
        return nullptr;
    TqvProperty* p = TqvProperty::CreateOf(cls);
    if (!p)
        return nullptr;
    AList->Add(p);
    if (ANative) {
        TqvLoadingScope<TqvObject> scope(p);
        p->LoadFromNXML(ANode);
    } else {
        p->LoadFromXML(ANode);
    }
    return p;
}
}

void TqvPropertyList::SaveToXML(pugi::xml_node ANode, bool SkipStorageProperties)
{
    SaveList(this, ANode, SkipStorageProperties, false);
}

void TqvPropertyList::SaveToNXML(pugi::xml_node ANode, bool SkipStorageProperties)
{
    SaveList(this, ANode, SkipStorageProperties, true);
}

void TqvPropertyList::PartialSaveToXML(pugi::xml_node ANode)
{
    // The light record: the partial-load properties and the storage
    // definitions, so that a nested storage can be found and opened.
    auto kept = [](TqvProperty* p) { return p->StorageDefinition() || IsPartialLoadName(p->GetName()); };
    for (int i = 0; i < Count(); ++i) {
        TqvProperty* p = GetProperty(i);
        if (p->IsInherited() || !kept(p))
            continue;
        pugi::xml_node n = NodeWithPropertyName(ANode, p->GetName());
        if (!n)
            n = ANode.append_child("Property");
        p->SaveToXML(n);
    }
    RemoveStaleElements(ANode, [&](const QString& AName) {
        TqvProperty* p = LocalProperty(this, AName);
        return p && kept(p);
    });
}

void TqvPropertyList::LoadFromXML(pugi::xml_node ANode) { LoadList(this, ANode, false); }
void TqvPropertyList::LoadFromNXML(pugi::xml_node ANode) { LoadList(this, ANode, true); }
TqvProperty* TqvPropertyList::NewFromXML(pugi::xml_node ANode)
{
    return NewFromElement(this, ANode, TElementKeys(ANode).ClassText(), false);
}

TqvProperty* TqvPropertyList::NewFromNXML(pugi::xml_node ANode)
{
    return NewFromElement(this, ANode, TElementKeys(ANode).ClassText(), true);
}
