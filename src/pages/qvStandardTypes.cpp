#include "pages/qvStandardTypes.h"

#include "model/qvChangeGroups.h"
#include "model/qvCheckBoxProperty.h"
#include "model/qvItems.h"
#include "model/qvNumberKinds.h"
#include "model/qvNumberProperty.h"
#include "model/qvObjectPaths.h"
#include "model/qvProperties.h"
#include "model/qvSettings.h"
#include "model/qvTextProperty.h"
#include "model/qvTreeObjects.h"

#include <initializer_list>

namespace {

enum class Kind { Number, Color, Text, CheckBox };
// Which of the localized unit texts a property carries.
enum class Units { None, Area, Length, Each };

struct PropertyRow
{
    const char* Name;
    Kind PropertyKind;
    // "%A", "%L" and "%E" stand for the area, length and count units.
    const char* Formula;
    Units UnitsKind;
    const char* Decimals;
    const char* Group;
    bool Input = false;
    TInheritAction Action = iaNormal;
};

struct TypeRow
{
    const char* Name;
    std::initializer_list<PropertyRow> Properties;
    // The type this type is of, empty for none.
    const char* Type = "";
};

const char* const cQuantities = "Takeoff Data";
const char* const cEstimating = "Estimating";
const char* const cAppearance = "Appearance";
const char* const cSymbol = "Symbol Properties";
const char* const cLabel = "Label";

// The item's price rows, the same for every kind.
#define QV_PRICE_ROWS(UNITS, DECIMALS)                                                                                   \
    {"Qty", Kind::Number, "[Takeoff]", UNITS, DECIMALS, cEstimating, true},                                     \
        {"Price Each", Kind::Number, "0", Units::None, "2", cEstimating, true},                                  \
        {"Price Total", Kind::Number, "[Qty]*[Price Each]", Units::None, "2", cEstimating}

// Each new item flattens the colour cycle's next colour into its own formula,
// so every item keeps a colour of its own.
#define QV_COLOR_ROW {"Color", Kind::Color, "[!RandomColor]", Units::None, "", cAppearance, false, iaFlatten}
// A section draws with its item's colour and settings unless given its own.
#define QV_FROM_ITEM(NAME, KIND, GROUP) {NAME, KIND, "[..]", Units::None, "", GROUP}

const TypeRow cArea = {
    "Area",
    {{"Area", Kind::Number, "[!Area]", Units::Area, "2", cQuantities},
     {"Linear Total", Kind::Number, "[!Linear Total]", Units::Length, "2", cQuantities},
     {"Takeoff", Kind::Number, "[Area]", Units::Area, "2", cQuantities},
     QV_PRICE_ROWS(Units::Area, "2"),
     QV_COLOR_ROW,
     // About a quarter opaque: the plan stays readable under the fill.
     {"Transparency", Kind::Number, "191", Units::None, "0", cAppearance}}};
const TypeRow cLinear = {
    "Linear",
    {{"Linear Total", Kind::Number, "[!Linear Total]", Units::Length, "2", cQuantities},
     {"Point Count", Kind::Number, "[!Point Count]", Units::Each, "0", cQuantities},
     {"Takeoff", Kind::Number, "[Linear Total]", Units::Length, "2", cQuantities},
     QV_PRICE_ROWS(Units::Length, "2"),
     QV_COLOR_ROW,
     // 0: a thin line; a width in the page's units draws a band.
     {"Line Width", Kind::Number, "0", Units::None, "", cAppearance}}};
const TypeRow cSegment = {
    "Segment",
    {{"Segment Count", Kind::Number, "[!Segment Count]", Units::Each, "0", cQuantities},
     {"Linear Total", Kind::Number, "[!Linear Total]", Units::Length, "2", cQuantities},
     {"Takeoff", Kind::Number, "[Segment Count]", Units::Each, "0", cQuantities},
     QV_PRICE_ROWS(Units::Each, "0"),
     QV_COLOR_ROW,
     {"Line Width", Kind::Number, "0", Units::None, "", cAppearance}}};
const TypeRow cCount = {
    "Count",
    {{"Point Count", Kind::Number, "[!Point Count]", Units::Each, "0", cQuantities},
     {"Takeoff", Kind::Number, "[Point Count]", Units::Each, "0", cQuantities},
     QV_PRICE_ROWS(Units::Each, "0"),
     QV_COLOR_ROW,
     {"Symbol Type", Kind::Text, "Circle", Units::None, "", cSymbol}}};

// Section types: the quantities the item totals, per section.
const TypeRow cAreaSection = {
    "Area Section",
    {{"Area", Kind::Number, "[!Area]", Units::Area, "2", cQuantities},
     {"Linear Total", Kind::Number, "[!Linear Total]", Units::Length, "2", cQuantities},
     {"Point Count", Kind::Number, "[!Point Count]", Units::Each, "0", cQuantities},
     {"Takeoff", Kind::Number, "[Area]", Units::Area, "2", cQuantities},
     QV_FROM_ITEM("Color", Kind::Color, cAppearance)}};
const TypeRow cAreaSubtractSection = {
    "Area Subtract Section",
    {{"Area", Kind::Number, "[!Area]", Units::Area, "2", cQuantities},
     {"Linear Total", Kind::Number, "[!Linear Total]", Units::Length, "2", cQuantities},
     {"Point Count", Kind::Number, "[!Point Count]", Units::Each, "0", cQuantities}}};
const TypeRow cLinearSection = {
    "Linear Section",
    {{"Linear Total", Kind::Number, "[!Linear Total]", Units::Length, "2", cQuantities},
     {"Point Count", Kind::Number, "[!Point Count]", Units::Each, "0", cQuantities},
     {"Takeoff", Kind::Number, "[Linear Total]", Units::Length, "2", cQuantities},
     QV_FROM_ITEM("Color", Kind::Color, cAppearance)}};
const TypeRow cSegmentSection = {
    "Segment Section",
    {{"Segment Count", Kind::Number, "[!Segment Count]", Units::Each, "0", cQuantities},
     {"Linear Total", Kind::Number, "[!Linear Total]", Units::Length, "2", cQuantities},
     {"Takeoff", Kind::Number, "[Segment Count]", Units::Each, "0", cQuantities},
     QV_FROM_ITEM("Color", Kind::Color, cAppearance)}};
const TypeRow cCountSection = {
    "Count Section",
    {{"Point Count", Kind::Number, "[!Point Count]", Units::Each, "0", cQuantities},
     {"Takeoff", Kind::Number, "[Point Count]", Units::Each, "0", cQuantities},
     QV_FROM_ITEM("Color", Kind::Color, cAppearance),
     QV_FROM_ITEM("Symbol Type", Kind::Text, cSymbol)}};

// Area labels: a note under its section showing the section's area, sized to
// its text and centred on the section. Being of type "Label" makes it one of
// the section's labels, shown and hidden with them.
const TypeRow cAreaLabel = {
    "Area Label",
    {{"Text", Kind::Text, "[..\\Area] %A", Units::None, "", cLabel},
     {"AutoSize", Kind::CheckBox, "True", Units::None, "", cLabel},
     {"AutoCenter", Kind::CheckBox, "True", Units::None, "", cLabel}},
    "Label"};
const TypeRow cSubtractAreaLabel = {"Subtract Area Label", cAreaLabel.Properties, "Label"};
#undef QV_PRICE_ROWS
#undef QV_COLOR_ROW
#undef QV_FROM_ITEM

struct TypeTree
{
    const TypeRow* Item;
    std::initializer_list<const TypeRow*> Children;
};
const TypeTree cStandardTypes[] = {
    {&cArea, {&cAreaSection, &cAreaSubtractSection, &cAreaLabel, &cSubtractAreaLabel}},
    {&cLinear, {&cLinearSection}},
    {&cSegment, {&cSegmentSection}},
    {&cCount, {&cCountSection}},
};

TqvClass ClassOf(Kind AKind)
{
    switch (AKind) {
    case Kind::Color:
        return TqvColorProperty::StaticClass();
    case Kind::Text:
        return TqvTextProperty::StaticClass();
    case Kind::CheckBox:
        return TqvCheckBoxProperty::StaticClass();
    case Kind::Number:
        break;
    }
    return TqvNumberProperty::StaticClass();
}

QString UnitsText(Units AUnits, const TqvStandardUnits& AText)
{
    switch (AUnits) {
    case Units::Area:
        return AText.Area;
    case Units::Length:
        return AText.Length;
    case Units::Each:
        return AText.Each;
    case Units::None:
        break;
    }
    return QString();
}

QString Localized(const char* AFormula, const TqvStandardUnits& AUnits)
{
    QString r = QString::fromUtf8(AFormula);
    r.replace(QLatin1String("%A"), AUnits.Area);
    r.replace(QLatin1String("%L"), AUnits.Length);
    r.replace(QLatin1String("%E"), AUnits.Each);
    return r;
}

TqvTreeObject* NewType(TqvTreeObject* AParent, const TypeRow& ARow, const TqvStandardUnits& AUnits)
{
    TqvTreeObject* type =
        TqvTreeObject::New(TqvItem::StaticClass(), AParent, false, QString::fromUtf8(ARow.Type), QString::fromUtf8(ARow.Name));
    if (!type)
        return nullptr;
    for (const PropertyRow& row : ARow.Properties) {
        TqvProperty* p = type->Properties()->New(ClassOf(row.PropertyKind), QString::fromUtf8(row.Name),
                                                 Localized(row.Formula, AUnits));
        p->SetGroup(QString::fromUtf8(row.Group));
        p->SetUnits(UnitsText(row.UnitsKind, AUnits));
        p->SetDecimalPlaces(QString::fromUtf8(row.Decimals));
        p->SetIsInput(row.Input);
        p->SetInheritAction(row.Action);
    }
    return type;
}

// Change recording stays locked for the additions, also on the way out of
// an exception: they are start-up data, not a user's edit.
struct ChangesLock
{
    ChangesLock() { LockChanges(true); }
    ~ChangesLock() { LockChanges(false); }
};
}

TqvStandardUnits StandardTypeUnits(const QString& AMeasurementType)
{
    if (AMeasurementType.trimmed().compare(QLatin1String("Metric"), Qt::CaseInsensitive) == 0)
        return {QStringLiteral("m²"), QStringLiteral("m"), QStringLiteral("EA")};
    return {QStringLiteral("sq ft"), QStringLiteral("LF"), QStringLiteral("EA")};
}

bool EnsureStandardTypes()
{
    TqvTreeObject* root = RootObject();
    TqvTreeObject* types = root ? root->Items()->ByName(QStringLiteral("Types")) : nullptr;
    if (!types || types->Items()->Count() > 0)
        return false;
    const QString measurement =
        Settings() ? Settings()->GetSettingAsString(QStringLiteral("Default Measurement Type"), QStringLiteral("English"))
                   : QStringLiteral("English");
    const TqvStandardUnits units = StandardTypeUnits(measurement);
    ChangesLock lock;
    for (const TypeTree& tree : cStandardTypes) {
        TqvTreeObject* item = NewType(types, *tree.Item, units);
        if (!item)
            continue;
        for (const TypeRow* child : tree.Children)
            NewType(item, *child, units);
        item->SaveTree();
    }
    return true;
}
