/*
 * Fills a data folder with types, units and templates from constant tables, and moves the unit
 * texts of quantities from one scale unit to another. NewType turns one table row into a stored
 * item with its properties; EnsureStandardTypes and EnsureBaseTypes run it over their tables,
 * while EnsureStandardTemplates makes items that merely name the standard types. The Ensure
 * functions look at what is there first and leave existing entries alone. FollowScaleUnits reads
 * the same type tables to learn which property names are quantities, so a change to a row there
 * also changes which units follow a scale.
 */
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

#include <QSet>
#include <initializer_list>

namespace {

enum class Kind { Number, Color, Text, CheckBox };
// Which of the localized unit texts a property carries.
enum class Units { None, Area, Length, Each };

// Rows are filled by position, so the field order is part of every table below. The last two
// fields have defaults, which lets a plain row stop after its group.
struct StandardPropertyRow
{
    // Besides naming the stored property, this is the key by which FollowScaleUnits recognises a
    // quantity, compared in upper case.
    const char* Name;
    Kind PropertyKind;
    // "%A", "%L" and "%E" stand for the area, length and count units.
    const char* Formula;
    // Area and Length also enter the name in the set that FollowScaleUnits builds; Each and None
    // do not.
    Units UnitsKind;
    const char* Decimals;
    const char* Group;
    bool Input = false;
    TInheritAction Action = iaNormal;
};

struct TypeRow
{
    const char* Name;
    // An initializer_list only views its elements. The rows here are constants at namespace scope,
    // so their arrays last as long as the program; a row built inside a function would not keep
    // them alive after it returns.
    std::initializer_list<StandardPropertyRow> Properties;
    // The type this type is of, empty for none.
    const char* Type = "";
};

// TqvTakeoffItem files its "Scale Units" property under the same group text, written there as a
// literal, so renaming the group here alone would split the two.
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

// The formulas form a chain: "[!Area]" asks the item's formula function for the total of its
// sections, "Takeoff" reads that property, "Qty" reads "Takeoff", and "Price Total" multiplies.
// Sections of 100 and 50 at a price of 2 give an area of 150 and a total of 300.
const TypeRow cArea = {
    "Area",
    {{"Area", Kind::Number, "[!Area]", Units::Area, "2", cQuantities},
     {"Linear Total", Kind::Number, "[!Linear Total]", Units::Length, "2", cQuantities},
     {"Takeoff", Kind::Number, "[Area]", Units::Area, "2", cQuantities},
     QV_PRICE_ROWS(Units::Area, "2"),
     QV_COLOR_ROW,
     // About a quarter opaque: the plan stays readable under the fill.
     {"Transparency", Kind::Number, "191", Units::None, "0", cAppearance}}};
// The chain is the one of the area type, but starts from the length, so "Qty" and the price are
// per length unit.
const TypeRow cLinear = {
    "Linear",
    {{"Linear Total", Kind::Number, "[!Linear Total]", Units::Length, "2", cQuantities},
     {"Point Count", Kind::Number, "[!Point Count]", Units::Each, "0", cQuantities},
     {"Takeoff", Kind::Number, "[Linear Total]", Units::Length, "2", cQuantities},
     QV_PRICE_ROWS(Units::Length, "2"),
     QV_COLOR_ROW,
     // 0: a thin line; a width in the page's units draws a band.
     {"Line Width", Kind::Number, "0", Units::None, "", cAppearance}}};
// Takeoff counts sticks and not their length, hence the count units and no decimals for "Takeoff"
// and "Qty"; "Linear Total" is there beside it and does not enter the price.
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
// There is no "Takeoff" here: TakeoffSumOnPage passes over cut-outs, and the item's length, area
// and count totals read nothing from them but "Linear Total".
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
    {{"Text", Kind::Text, "[..\\Area] [..\\!Units('Area')]", Units::None, "", cLabel},
     {"AutoSize", Kind::CheckBox, "True", Units::None, "", cLabel},
     {"AutoCenter", Kind::CheckBox, "True", Units::None, "", cLabel}},
    "Label"};
// Copies the view and not the rows, so both label types share one set of properties and an edit to
// cAreaLabel changes both. It has to stay below cAreaLabel.
const TypeRow cSubtractAreaLabel = {"Subtract Area Label", cAreaLabel.Properties, "Label"};

// The hidden base types of the annotations, each of the one above it: the
// default-style items under "\Types" and the annotations themselves inherit
// from these. The colours are those the drawing uses without a type, inputs
// so that the default-style dialogs show them.
const TypeRow cBaseTypes[] = {
    {"_All", {}},
    {"_Page Item", {}, "_All"},
    {"_Note",
     {{"Color", Kind::Color, "65535", Units::None, "", cAppearance, true},
      {"Border Color", Kind::Color, "0", Units::None, "", cAppearance, true},
      {"Text Color", Kind::Color, "0", Units::None, "", cAppearance, true}},
     "_Page Item"},
    {"_Label", {}, "_Note"},
    {"_Dimension",
     {{"Color", Kind::Color, "16711680", Units::None, "", cAppearance, true},
      {"Text Color", Kind::Color, "255", Units::None, "", cAppearance, true}},
     "_Page Item"},
    {"_Legend", {}, "_Page Item"},
    {"_Highlighter", {}, "_Page Item"},
};
#undef QV_PRICE_ROWS
#undef QV_COLOR_ROW
#undef QV_FROM_ITEM

// One level of nesting: an item type and the types made directly below it. The pointers refer to
// the constants above.
struct TypeTree
{
    const TypeRow* Item;
    std::initializer_list<const TypeRow*> Children;
};
// The order here is the order of creation, both for the types under "\Types" and for the templates
// in the "Standard" tab.
const TypeTree cStandardTypes[] = {
    {&cArea, {&cAreaSection, &cAreaSubtractSection, &cAreaLabel, &cSubtractAreaLabel}},
    {&cLinear, {&cLinearSection}},
    {&cSegment, {&cSegmentSection}},
    {&cCount, {&cCountSection}},
};

// Number is answered after the switch, so that a value outside the enum also yields a class and
// every path returns.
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

QString StandardUnitsText(Units AUnits, const TqvStandardUnits& AText)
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

// With metric units "%A" turns into "m²". Under the empty units that EnsureBaseTypes passes, a
// marker is replaced by nothing.
QString Localized(const char* AFormula, const TqvStandardUnits& AUnits)
{
    QString r = QString::fromUtf8(AFormula);
    r.replace(QLatin1String("%A"), AUnits.Area);
    r.replace(QLatin1String("%L"), AUnits.Length);
    r.replace(QLatin1String("%E"), AUnits.Each);
    return r;
}

// Makes the type with its properties but does not save it, so that a caller can add child types
// first and save the whole tree once. Returns null when the object could not be made.
TqvTreeObject* NewType(TqvTreeObject* AParent, const TypeRow& ARow, const TqvStandardUnits& AUnits)
{
    TqvTreeObject* type =
        TqvTreeObject::New(TqvItem::StaticClass(), AParent, false, QString::fromUtf8(ARow.Type), QString::fromUtf8(ARow.Name));
    if (!type)
        return nullptr;
    for (const StandardPropertyRow& row : ARow.Properties) {
        TqvProperty* p = type->Properties()->New(ClassOf(row.PropertyKind), QString::fromUtf8(row.Name),
                                                 Localized(row.Formula, AUnits));
        p->SetGroup(QString::fromUtf8(row.Group));
        p->SetUnits(StandardUnitsText(row.UnitsKind, AUnits));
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

// The length units of a fresh "\_Units": name, measurement type and metres
// in one unit. Each unit holds its factor to every other one, since a
// conversion looks for the direct pair only.
struct UnitRow
{
    const char* Name;
    const char* MeasurementType;
    double Metres;
};
const UnitRow cUnits[] = {
    {"IN", "English", 0.0254}, {"FT", "English", 0.3048}, {"YD", "English", 0.9144}, {"MI", "English", 1609.344},
    {"MM", "Metric", 0.001},   {"CM", "Metric", 0.01},    {"M", "Metric", 1.0},       {"KM", "Metric", 1000.0},
};

// Tests row by row, so one missing base type is restored without touching the others. The "_Types"
// folder itself is not created here; without it nothing happens.
bool EnsureBaseTypes(TqvTreeObject* ARoot)
{
    TqvTreeObject* base = ARoot->Items()->ByName(QStringLiteral("_Types"));
    if (!base)
        return false;
    bool added = false;
    // The table lists a type before those that are of it, so a missing parent type is made before
    // its descendants.
    for (const TypeRow& row : cBaseTypes) {
        if (base->Items()->ByName(QString::fromUtf8(row.Name)))
            continue;
        if (TqvTreeObject* type = NewType(base, row, TqvStandardUnits())) {
            type->SaveTree();
            added = true;
        }
    }
    return added;
}

bool EnsureUnits(TqvTreeObject* ARoot)
{
    TqvTreeObject* units = ARoot->Items()->ByName(QStringLiteral("_Units"));
    // A single child is enough to leave the folder alone, so a unit the user has deleted does not
    // come back while others remain.
    if (!units || units->Items()->Count() > 0)
        return false;
    for (const UnitRow& row : cUnits) {
        TqvTreeObject* unit = TqvTreeObject::New(TqvItem::StaticClass(), units, false, QString(),
                                                 QString::fromLatin1(row.Name));
        if (!unit)
            continue;
        unit->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Measurement Type"),
                                QString::fromLatin1(row.MeasurementType));
        // The factor is the number of other units in one of this unit: for "FT", "Convert_IN" is
        // 0.3048 / 0.0254 = 12. Fifteen digits keep the rounding noise of the division out of the
        // text. The unit itself is left out by comparing addresses, as both loops walk the same
        // array.
        for (const UnitRow& other : cUnits)
            if (&other != &row)
                unit->Properties()->New(TqvNumberProperty::StaticClass(),
                                        QStringLiteral("Convert_") + QString::fromLatin1(other.Name),
                                        QString::number(row.Metres / other.Metres, 'g', 15));
        unit->SaveTree();
    }
    return true;
}
}

TqvStandardUnits StandardTypeUnits(const QString& AMeasurementType)
{
    // Surrounding blanks are ignored as well; an empty text falls through to the English units.
    if (AMeasurementType.trimmed().compare(QLatin1String("Metric"), Qt::CaseInsensitive) == 0)
        return {QStringLiteral("m²"), QStringLiteral("m"), QStringLiteral("EA")};
    return {QStringLiteral("sq ft"), QStringLiteral("LF"), QStringLiteral("EA")};
}

TqvStandardUnits StandardUnitsForScale(const QString& AScaleUnits)
{
    const QString u = AScaleUnits.trimmed();
    if (u.compare(QLatin1String("M"), Qt::CaseInsensitive) == 0)
        return StandardTypeUnits(QStringLiteral("Metric"));
    if (u.isEmpty() || u.compare(QLatin1String("FT"), Qt::CaseInsensitive) == 0)
        return StandardTypeUnits(QStringLiteral("English"));
    // The unit keeps the letters it came with, so "mm" gives "sq mm" and "mm"; FollowScaleUnits
    // later compares these texts with case.
    return {QStringLiteral("sq ") + u, u, QStringLiteral("EA")};
}

void FollowScaleUnits(TqvTreeObject* AObject, const QString& AScaleUnits, const QString& AFromUnits)
{
    if (!AObject)
        return;
    // Both standard sets are recognised whatever the old scale was. The "from" texts matter for
    // other units: leaving "MM" for "FT" turns "sq MM" into "sq ft" only when AFromUnits says
    // "MM", since an empty one means the English texts.
    const TqvStandardUnits english = StandardTypeUnits(QStringLiteral("English"));
    const TqvStandardUnits metric = StandardTypeUnits(QStringLiteral("Metric"));
    const TqvStandardUnits from = StandardUnitsForScale(AFromUnits);
    const TqvStandardUnits to = StandardUnitsForScale(AScaleUnits);
    // The quantity rows of the standard types, by name: only their texts
    // follow, never a user's own property that happens to share a text.
    static const QSet<QString> quantities = [] {
        // Built once, on the first call, as the tables never change. The result is AREA, LINEAR
        // TOTAL, TAKEOFF and QTY.
        QSet<QString> r;
        for (const TypeTree& tree : cStandardTypes) {
            QList<const TypeRow*> rows{tree.Item};
            for (const TypeRow* child : tree.Children)
                rows << child;
            for (const TypeRow* row : rows)
                for (const StandardPropertyRow& p : row->Properties)
                    if (p.UnitsKind == Units::Area || p.UnitsKind == Units::Length)
                        r.insert(QString::fromUtf8(p.Name).toUpper());
        }
        return r;
    }();
    for (TqvObject* o : AObject->Properties()->List()) {
        auto* p = static_cast<TqvProperty*>(o);
        if (!quantities.contains(p->GetName().toUpper()))
            continue;
        // The name alone is not enough: "Takeoff" and "Qty" of a count item are in the set too,
        // but carry "EA", which is neither a standard area nor a standard length text and so
        // stays.
        const QString units = p->Units();
        QString target;
        if (units == english.Area || units == metric.Area || units == from.Area)
            target = to.Area;
        else if (units == english.Length || units == metric.Length || units == from.Length)
            target = to.Length;
        // A text that is already right is not written again, which spares the property a needless
        // change.
        if (!target.isEmpty() && target != units)
            p->SetUnits(target);
    }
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
    // Taken after the early returns and held to the end of the function, so that the saving is
    // covered as well as the additions.
    ChangesLock lock;
    for (const TypeTree& tree : cStandardTypes) {
        TqvTreeObject* item = NewType(types, *tree.Item, units);
        // A type that could not be made is passed over together with its children, and the
        // remaining types are still added.
        if (!item)
            continue;
        for (const TypeRow* child : tree.Children)
            NewType(item, *child, units);
        // Saving waits until the child types are in place, because NewType leaves it to its
        // caller.
        item->SaveTree();
    }
    return true;
}

bool EnsureBaseTypesAndUnits()
{
    TqvTreeObject* root = RootObject();
    if (!root)
        return false;
    ChangesLock lock;
    // Both results are stored before they are combined; calling the functions inside the "||"
    // would skip the units whenever a base type had been added.
    const bool types = EnsureBaseTypes(root);
    const bool units = EnsureUnits(root);
    return types || units;
}

// Works without ChangesLock and without SaveTree, unlike the functions above, so a caller that
// needs either has to see to it.
TqvTreeObject* EnsureStandardTemplates(TqvTreeObject* AStorage)
{
    if (!AStorage)
        return nullptr;
    TqvTreeObject* templates = AStorage->Items()->FindOrNew(QStringLiteral("Templates"), TqvFolder::StaticClass());
    if (!templates || templates->Items()->Count() > 0)
        return nullptr;
    TqvTreeObject* tab =
        TqvTreeObject::New(TqvItem::StaticClass(), templates, false, QString(), QStringLiteral("Standard"));
    if (!tab)
        return nullptr;
    // A template of a type is an item of that type, as "New from Type" makes.
    for (const TypeTree& tree : cStandardTypes) {
        // The one name serves as both the type and the name of the template. Only the item types
        // get one; section and label types are left out.
        const QString name = QString::fromUtf8(tree.Item->Name);
        TqvTreeObject::New(TqvItem::StaticClass(), tab, false, name, name);
    }
    return tab;
}
