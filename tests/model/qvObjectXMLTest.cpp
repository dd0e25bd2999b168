// The object XML: property elements, the attribute text, property lists
// written in place, and the "Item" element of tree objects.
#include "app/qvStartup.h"
#include "base/qvExceptions.h"
#include "base/qvNumberFormat.h"
#include "model/qvObjectXML.h"
#include "model/qvTreeLoading.h"
#include "qvTreeTestSupport.h"

#include <memory>

namespace {

// Returns the names in document order, so a comparison with a list checks the order of the
// attributes as well as their presence. The loop ends when pugixml hands back an empty attribute,
// which tests as false; an element without attributes gives an empty list.
QStringList AttributeNames(pugi::xml_node ANode)
{
    QStringList r;
    for (pugi::xml_attribute a = ANode.first_attribute(); a; a = a.next_attribute())
        r << QString::fromUtf8(a.name());
    return r;
}

// Messages and error boxes shown through the dialog service.
class BoxDialogs : public RecordingDialogs
{
public:
    // Records the text and answers mrOk at once, so code that shows a box goes on without a user.
    // Boxes holds only what comes through here; the tests read the Messages list separately, for
    // instance for the unregistered class reports.
    int MessageDlg(const QString& AMsg, TMsgDlgType, TMsgDlgButtons, const QString&, bool*) override
    {
        Boxes << AMsg;
        return mrOk;
    }
    QStringList Boxes;
};

// Fixture for all tests here. It puts its own dialog recorder in place and brings the class
// registry and the number format to a known state before each test, since some tests change them
// for the whole process.
class ObjectXMLTest : public TreeFixture
{
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        SetDialogService(&Boxes);
        // Registering again makes this class the one for "Item" elements, even if an earlier test
        // in the same process registered TqvLaterItem for the same identifier: the last
        // registration counts.
        RegisterQvClass(TqvTestItem::StaticClass());
        SetNumberFormat(TqvNumberFormat());
    }
    void TearDown() override
    {
        // Undoes the comma format that the order index test installs. Done here and not in that
        // test, it also runs when an assertion ends a test early.
        SetNumberFormat(TqvNumberFormat());
        // The service holds a pointer to Boxes, a member that dies with the fixture, so it has to
        // be pointed elsewhere before the fixture goes.
        SetDialogService(&Dialogs);
        TreeFixture::TearDown();
    }
    // A property of the number kind with every setting of the table away
    // from its default.
    static std::unique_ptr<TqvProperty> FullySetProperty()
    {
        std::unique_ptr<TqvProperty> p(TqvProperty::New<TqvNumberProperty>());
        p->ForceName(QStringLiteral("Width"));
        // The formula holds <, & and quotes, which have to be escaped in XML, so a round trip with
        // it also checks the escaping.
        p->SetFormula(QStringLiteral("[Length] * 2 < 3 & \"x\""));
        p->SetInheritAction(iaInheritResult);
        p->SetCalculateBefore(true);
        p->SetIsInput(true);
        p->SetInputCondition(QStringLiteral("[Kind] = 1"));
        p->SetUserLocked(true);
        p->SetUserHidden(true);
        p->SetSystemLocked(true);
        p->SetSystemHidden(true);
        p->SetRequired(true);
        p->SetUnits(QStringLiteral("ft"));
        p->SetInputUnits(QStringLiteral("in"));
        p->SetGroup(QStringLiteral("Sizes"));
        p->SetPullFrom(QStringLiteral("..\\Parent"));
        p->ForceOrderIndex(7);
        p->SetAdjust(QStringLiteral("*1.1"));
        p->SetDecimalPlaces(QStringLiteral("3"));
        p->SetListType(ltTreeList);
        p->SetSimpleList(QStringLiteral("a,b"));
        p->SetFixedSimpleList(true);
        p->SetList(QStringLiteral("Lists\\Sizes"));
        p->SetListResultColumn(QStringLiteral("Code"));
        p->SetTreeList(QStringLiteral("Types\\Walls"));
        p->SetListFromProperty(true);
        p->SetListShowSearch(true);
        p->SetListColumnAutoWidth(true);
        // Values with a CR LF pair test the escaping in attributes: an XML parser turns a literal
        // line break in an attribute value into a blank, so the pair is stored as %0D%0A.
        p->SetListVisibleColumnsInDropdown(QStringLiteral("Code\r\nName"));
        p->SetListPropertiesToSet(QStringLiteral("A=1\r\nB=2"));
        p->SetListShowOnlyTypes(QStringLiteral("Wall\r\nDoor"));
        p->SetListReturnFullPath(true);
        p->SetListShow1Level(true);
        p->SetPluginToExecute(QStringLiteral("Calc"));
        p->SetPluginToExecuteParams(QStringLiteral("-x"));
        p->SetPluginToExecuteButtonCaption(QStringLiteral("Go"));
        p->SetExpression(true);
        p->SetExpressionType(etBasic);
        p->SetRememberValue(true);
        // False is the setting away from the default here: an element without "ParseFormula" is
        // read as parsing turned on.
        p->SetParseFormula(false);
        p->SetParseFormulaInList(true);
        p->SetToolHint(QStringLiteral("Wall width"));
        return p;
    }

    // GoogleTest builds a new fixture object for each test, so both recorded lists start empty and
    // can be compared as a whole.
    BoxDialogs Boxes;
};

// ---- Property elements ----------------------------------------------------------------

TEST_F(ObjectXMLTest, DefaultPropertyWritesOnlyItsIdentityOrderIndexAndDecimalPlaces)
{
    std::unique_ptr<TqvProperty> p(TqvProperty::New<TqvNumberProperty>());
    p->ForceName(QStringLiteral("Qty"));
    p->ForceOrderIndex(3);
    pugi::xml_document doc;
    // The element is deliberately created under another name: saving has to rename it to
    // "Property", as the first check below expects.
    p->SaveToNXML(doc.append_child("X"));
    pugi::xml_node n = doc.document_element();
    EXPECT_STREQ(n.name(), "Property");
    // DecimalPlaces is written even at its default of 2, unlike the other settings. The full
    // reading path takes a missing attribute as empty, so leaving it out would turn 2 into an
    // empty text on the next read.
    EXPECT_EQ(AttributeNames(n), (QStringList{"Class", "GUID", "Name", "OrderIndex", "DecimalPlaces"}));
    EXPECT_STREQ(n.attribute("Class").value(), "Number");
    EXPECT_EQ(XMLText(n.attribute("GUID").value()), p->GetGUID());
    EXPECT_STREQ(n.attribute("OrderIndex").value(), "3");
    EXPECT_STREQ(n.attribute("DecimalPlaces").value(), "2");
}

TEST_F(ObjectXMLTest, FullySetPropertyWritesTheSettingsInTableOrderAndReadsThemBack)
{
    auto p = FullySetProperty();
    pugi::xml_document doc;
    p->SaveToXML(doc.append_child("Property"));
    pugi::xml_node n = doc.document_element();
    // The whole list is compared, so a setting that is added, dropped or moved in the saving code
    // fails here. A new setting needs its place in this list and a value in FullySetProperty.
    EXPECT_EQ(AttributeNames(n),
              (QStringList{"Class", "GUID", "Name", "inheritaction", "calculatebefore", "input", "inputcondition",
                           "locked", "hidden", "systemlocked", "systemhidden", "required", "units", "inputunits",
                           "group", "PullFrom", "OrderIndex", "Adjust", "DecimalPlaces", "ListType", "SimpleList",
                           "FixedSimpleList", "List", "ListResultColumn", "TreeList", "ListFromProperty",
                           "ListShowSearch", "ListColumnAutoWidth", "ListVisibleColumnsInDropdown",
                           "ListPropertiesToSet", "ListShowOnlyTypes", "ListReturnFullPath", "ListShow1Level",
                           "PluginToExecute", "PluginToExecuteParams", "PluginToExecuteButtonCaption", "Expression",
                           "ExpressionType", "RememberValue", "ParseFormula", "ListParseFormula", "ToolHint"}));
    EXPECT_STREQ(n.attribute("inheritaction").value(), "Inherit Result");
    // The text for true depends on the attribute: "-1" for calculatebefore, "True" for input. Both
    // spellings are part of the stored form and must not be unified.
    EXPECT_STREQ(n.attribute("calculatebefore").value(), "-1");
    EXPECT_STREQ(n.attribute("input").value(), "True");
    EXPECT_STREQ(n.attribute("ListType").value(), "Tree List");
    EXPECT_STREQ(n.attribute("ListShowOnlyTypes").value(), "Wall%0D%0ADoor");
    EXPECT_STREQ(n.attribute("ExpressionType").value(), "Basic");
    EXPECT_STREQ(n.attribute("ParseFormula").value(), "False");

    // Through text and back, on both reading paths.
    const QString text = XMLDocumentText(doc);
    // The simple path is LoadFromXML, the full path LoadFromNXML. They treat missing and malformed
    // values differently, but a completely written element must give the same property on both.
    for (bool native : {false, true}) {
        SCOPED_TRACE(native ? "full path" : "simple path");
        pugi::xml_document doc2;
        ASSERT_TRUE(ParseXMLText(doc2, text));
        std::unique_ptr<TqvProperty> q(TqvProperty::CreateOf(TqvNumberProperty::StaticClass()));
        if (native)
            q->LoadFromNXML(doc2.document_element());
        else
            q->LoadFromXML(doc2.document_element());
        QStringList a, b;
        // The attribute text covers the settings but not name, GUID and formula, which is why
        // those three are compared separately below.
        p->GetAttributes(a);
        q->GetAttributes(b);
        EXPECT_EQ(a, b);
        EXPECT_EQ(q->GetName(), p->GetName());
        EXPECT_EQ(q->GetGUID(), p->GetGUID());
        EXPECT_EQ(q->GetFormula(), p->GetFormula());
        EXPECT_EQ(q->ListShowOnlyTypes(), QStringLiteral("Wall\r\nDoor"));
    }
}

TEST_F(ObjectXMLTest, DecimalPlacesReadCopyAndSetExactly)
{
    // One attribute text, the path that reads it and the decimal places expected afterwards. The
    // same expected text must then survive copying and setting.
    struct Case
    {
        const char* Attribute; // nil: no attribute
        bool Native;
        const char* Expected;
    };
    // Decimal places are kept as text, not as a number: " 2" keeps its blank and an empty
    // attribute stays empty. Without the attribute the simple path leaves the 2 of a new property,
    // while the full path empties it.
    const Case cases[] = {
        {nullptr, false, "2"}, {nullptr, true, ""}, {"2", true, "2"},  {"0", true, "0"},
        {" 2", false, " 2"},   {"", true, ""},      {"12", false, "12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Attribute ? c.Attribute : "(none)") + (c.Native ? " full" : " simple"));
        pugi::xml_document doc;
        pugi::xml_node n = doc.append_child("Property");
        n.append_attribute("Name") = "Width";
        if (c.Attribute)
            n.append_attribute("DecimalPlaces") = c.Attribute;
        std::unique_ptr<TqvProperty> p(TqvProperty::CreateOf(TqvNumberProperty::StaticClass()));
        if (c.Native)
            p->LoadFromNXML(n);
        else
            p->LoadFromXML(n);
        EXPECT_EQ(p->DecimalPlaces(), QString::fromUtf8(c.Expected));
        // The target starts at "3", so an expected empty text shows that copying carries over the
        // empty value as well, and does not skip it as unset.
        auto full = FullySetProperty(); // "3" and every other setting
        full->CopyAttributesFrom(p.get());
        EXPECT_EQ(full->DecimalPlaces(), QString::fromUtf8(c.Expected));
        std::unique_ptr<TqvProperty> plain(TqvProperty::New<TqvNumberProperty>());
        plain->CopyAttributesFrom(p.get());
        EXPECT_EQ(plain->DecimalPlaces(), QString::fromUtf8(c.Expected));
        // Setting the value already held must not notify, whether it is the default, empty or "
        // 2". This fails if copying stored something other than the exact text.
        int changes = 0;
        plain->FOnChanged = [&](TqvObject*) { ++changes; };
        plain->SetDecimalPlaces(QString::fromUtf8(c.Expected));
        EXPECT_EQ(changes, 0);
        // No case expects "5", so the first call is a change in every case, and going back to "2"
        // is the second. Returning to the default value counts as a change like any other.
        plain->SetDecimalPlaces(QStringLiteral("5"));
        plain->SetDecimalPlaces(QStringLiteral("2"));
        EXPECT_EQ(changes, 2);
        EXPECT_EQ(plain->DecimalPlaces(), QStringLiteral("2"));
    }
}

TEST_F(ObjectXMLTest, FormulaKeepsLineBreaksAndBlanks)
{
    // Each text is one that plain XML reading tends to alter: a parser turns CR LF into LF,
    // pugixml by default drops text made only of blanks, and the last one consists of characters
    // that need escaping.
    for (const QString& formula : {QStringLiteral("a\r\nb\nc"), QStringLiteral("   "), QStringLiteral("<&>\"'")}) {
        SCOPED_TRACE(formula.toStdString());
        std::unique_ptr<TqvProperty> p(TqvProperty::New<TqvMemoProperty>());
        p->ForceName(QStringLiteral("Notes"));
        p->SetFormula(formula);
        std::unique_ptr<TqvProperty> q(TqvProperty::CreateOf(TqvMemoProperty::StaticClass()));
        q->SetAsXML(p->GetAsXML());
        EXPECT_EQ(q->GetFormula(), formula);
    }
}

TEST_F(ObjectXMLTest, OrderIndexUsesTheInjectedNumberFormat)
{
    TqvNumberFormat comma;
    // The separators swap the roles of comma and point, so 2.5 must be written as "2,5". Code that
    // formats the number with a fixed point would fail both the element and the attribute text
    // check.
    comma.DecimalSeparator = QLatin1Char(',');
    comma.ThousandSeparator = QLatin1Char('.');
    comma.ListSeparator = QLatin1Char(';');
    SetNumberFormat(comma);
    std::unique_ptr<TqvProperty> p(TqvProperty::New<TqvNumberProperty>());
    p->ForceOrderIndex(2.5);
    pugi::xml_document doc;
    p->SaveToNXML(doc.append_child("Property"));
    EXPECT_STREQ(doc.document_element().attribute("OrderIndex").value(), "2,5");
    QStringList lines;
    p->GetAttributes(lines);
    EXPECT_TRUE(lines.contains(QStringLiteral("OrderIndex=2,5")));
    std::unique_ptr<TqvProperty> q(TqvProperty::CreateOf(TqvNumberProperty::StaticClass()));
    // Read back while the comma format is still in force: writer and reader have to share one
    // format for the value to return as 2.5.
    q->LoadFromNXML(doc.document_element());
    EXPECT_EQ(q->GetOrderIndex(), 2.5);
}

struct BoolCase
{
    const char* Text;
    bool Simple;      // what the simple path reads
    int Native;       // what the full path reads; -1: raises
};

TEST_F(ObjectXMLTest, BooleansAreReadInEveryForm)
{
    // A number is true unless it is zero, so "2" is true and "-0" false, and blanks around the
    // word do not matter. Text that is neither word nor number, the empty one included, is false
    // on the simple path but an error on the full one. The last entry spells "false" with the long
    // s (U+017F), which equals s when case is ignored; its literal is split so that the final e is
    // not taken into the hex escape.
    const BoolCase cases[] = {{"True", true, 1},  {"true", true, 1},   {"-1", true, 1}, {"1", true, 1},
                              {"2", true, 1},     {"False", false, 0}, {"0", false, 0}, {"FALSE", false, 0},
                              {"abc", false, -1}, {"", false, -1},  {"tRuE", true, 1},  {" True ", true, 1},
                              {"-0", false, 0},   {"fal\xC5\xBF" "e", false, 0}};
    for (const BoolCase& c : cases) {
        SCOPED_TRACE(c.Text);
        pugi::xml_document doc;
        pugi::xml_node n = doc.append_child("Property");
        n.append_attribute("Class") = "Number";
        n.append_attribute("Name") = "P";
        n.append_attribute("locked") = c.Text;
        std::unique_ptr<TqvProperty> s(TqvProperty::CreateOf(TqvNumberProperty::StaticClass()));
        s->LoadFromXML(n);
        EXPECT_EQ(s->UserLocked(), c.Simple);
        std::unique_ptr<TqvProperty> f(TqvProperty::CreateOf(TqvNumberProperty::StaticClass()));
        if (c.Native < 0) {
            EXPECT_THROW(f->LoadFromNXML(n), EConvertError);
            // The loading state has to be left even when reading raises; otherwise the property
            // would go on behaving as if it were still being loaded.
            EXPECT_FALSE(f->Loading());
        } else {
            f->LoadFromNXML(n);
            EXPECT_EQ(f->UserLocked(), c.Native == 1);
        }
    }
}

TEST_F(ObjectXMLTest, ReadingPathsDifferAsStoredDocumentsNeed)
{
    pugi::xml_document doc;
    pugi::xml_node n = doc.append_child("Property");
    n.append_attribute("Class") = "Number";
    n.append_attribute("Name") = "P";
    n.append_attribute("OrderIndex") = "first";
    for (bool native : {false, true}) {
        SCOPED_TRACE(native ? "full path" : "simple path");
        std::unique_ptr<TqvProperty> p(TqvProperty::CreateOf(TqvNumberProperty::StaticClass()));
        // These values all differ from both possible results or defaults, so the checks can tell a
        // setting that was kept from one that was reset: 5 against 0, "4" against empty, and false
        // against true.
        p->ForceOrderIndex(5);
        p->SetDecimalPlaces(QStringLiteral("4"));
        p->SetParseFormula(false);
        if (native)
            p->LoadFromNXML(n);
        else
            p->LoadFromXML(n);
        // Order index that is not a number: 0 on the simple path, kept on the full one.
        EXPECT_EQ(p->GetOrderIndex(), native ? 5 : 0);
        // Missing decimal places: kept on the simple path, empty on the full one.
        EXPECT_EQ(p->DecimalPlaces(), native ? QString() : QStringLiteral("4"));
        // A missing "ParseFormula" turns parsing on.
        EXPECT_TRUE(p->ParseFormula());
        // The element carries no GUID, yet the property must end up with one on both paths.
        EXPECT_FALSE(p->GetGUID().isEmpty());
    }
}

TEST_F(ObjectXMLTest, AttributeNamesAreReadInAnyLetterCaseTheFirstOfEachCounting)
{
    pugi::xml_document doc;
    pugi::xml_node n = doc.append_child("Property");
    n.append_attribute("CLASS") = "Number";
    n.append_attribute("guid") = "{01234567-89AB-4000-8000-0123456789AB}";
    n.append_attribute("NAME") = "Wall";
    // A second spelling of the same name, with another value. Since names ignore letter case it is
    // a duplicate, and the first one, "Wall", has to win; the two units attributes below test the
    // same.
    n.append_attribute("nAmE") = "Other";
    n.append_attribute("UNITS") = "ft";
    n.append_attribute("Units") = "m";
    n.append_attribute("Inputs") = "True";       // no setting of that name
    n.append_attribute("listtype") = "List";
    n.append_attribute("TOOLHINT") = "Tip";
    n.append_attribute("orderindex") = "007";
    // Begins with the full name of a known setting. Matching by prefix or by a cut-off name would
    // wrongly store "x" in ListVisibleColumnsInDropdown, which must stay empty.
    n.append_attribute("ListVisibleColumnsInDropdownAndMore") = "x";
    std::unique_ptr<TqvProperty> p(TqvProperty::CreateOf(TqvNumberProperty::StaticClass()));
    p->LoadFromNXML(n);
    EXPECT_EQ(p->GetGUID(), QStringLiteral("{01234567-89AB-4000-8000-0123456789AB}"));
    EXPECT_EQ(p->GetName(), QStringLiteral("Wall"));
    EXPECT_EQ(p->Units(), QStringLiteral("ft"));
    EXPECT_FALSE(p->IsInput());
    EXPECT_EQ(p->ListType(), ltList);
    EXPECT_EQ(p->ToolHint(), QStringLiteral("Tip"));
    EXPECT_EQ(p->GetOrderIndex(), 7);
    EXPECT_EQ(p->ListVisibleColumnsInDropdown(), QString());

    // Read again from an element without those settings: each is reset, the
    // out-of-line ones too; an order index too long to be a plain number
    // still reads as a number.
    pugi::xml_node m = doc.append_child("Property");
    m.append_attribute("Name") = "Wall";
    m.append_attribute("OrderIndex") = "1234567890123456";
    p->LoadFromNXML(m);
    EXPECT_EQ(p->Units(), QString());
    EXPECT_EQ(p->ListType(), ltSimpleList);
    EXPECT_EQ(p->ToolHint(), QString());
    // The sixteen digits lie below 2 to the power 53 (9007199254740992), so a double holds the
    // value exactly and the comparison needs no tolerance.
    EXPECT_EQ(p->GetOrderIndex(), 1234567890123456.0);
}

// ---- Attribute text ----------------------------------------------------------------------

TEST_F(ObjectXMLTest, AttributeTextCopiesEverySettingButNameGuidAndFormula)
{
    auto p = FullySetProperty();
    // FullySetProperty leaves this setting alone, so it is turned on here to get its line into the
    // attribute text.
    p->SetStorageDefinition(true);
    QStringList lines;
    p->GetAttributes(lines);
    EXPECT_EQ(lines.first(), QStringLiteral("Units=ft"));
    // The attribute text has its own spellings: FixedSimpleList is "-1", StorageDefinition "True"
    // and ParseFormula "0", though the XML element writes "False" for that last one. Code that
    // shares the formatting between the two would break stored texts.
    EXPECT_TRUE(lines.contains(QStringLiteral("FixedSimpleList=-1")));
    EXPECT_TRUE(lines.contains(QStringLiteral("ListShowOnlyTypes=Wall%0D%0ADoor")));
    EXPECT_TRUE(lines.contains(QStringLiteral("StorageDefinition=True")));
    EXPECT_TRUE(lines.contains(QStringLiteral("ParseFormula=0")));
    for (const QString& l : lines)
        EXPECT_FALSE(l.startsWith(QLatin1String("Class=")) || l.startsWith(QLatin1String("GUID=")) ||
                     l.startsWith(QLatin1String("Name=")))
            << l.toStdString();

    std::unique_ptr<TqvProperty> q(TqvProperty::New<TqvNumberProperty>());
    q->ForceName(QStringLiteral("Other"));
    q->SetFormula(QStringLiteral("5"));
    // SetAttributes must leave identity and formula alone, so the GUID is remembered and the
    // target gets a name and formula of its own that differ from the source.
    const QString guid = q->GetGUID();
    q->SetAttributes(lines);
    QStringList back;
    q->GetAttributes(back);
    // Equal lists show that each line the writer makes is understood by the reader, and that
    // setting them adds no line.
    EXPECT_EQ(back, lines);
    EXPECT_EQ(q->ListShowOnlyTypes(), QStringLiteral("Wall\r\nDoor"));
    EXPECT_TRUE(q->FixedSimpleList());
    EXPECT_EQ(q->GetOrderIndex(), 7);
    EXPECT_EQ(q->GetName(), QStringLiteral("Other"));
    EXPECT_EQ(q->GetGUID(), guid);
    EXPECT_EQ(q->GetFormula(), QStringLiteral("5"));
}

TEST_F(ObjectXMLTest, SetAttributesReadsKeysIgnoringCaseAndSkipsWhatItDoesNotKnow)
{
    std::unique_ptr<TqvProperty> q(TqvProperty::New<TqvNumberProperty>());
    // Both values are set beforehand to show what is left untouched: the order index when its text
    // is no number, and the group when no line mentions it. Reading an element on the full path,
    // by contrast, resets settings that are missing.
    q->ForceOrderIndex(4);
    q->SetGroup(QStringLiteral("Keep"));
    // A line is split at its first equals sign, so "Units=m=2" gives "m=2". SYSLOCK reaches the
    // system lock, which the XML calls systemlocked. Lines with an unknown key, without an equals
    // sign or with an unreadable boolean are passed over without raising, and %0d%0a is decoded in
    // small letters too.
    q->SetAttributes({QStringLiteral("fixedsimplelist=-1"), QStringLiteral("SYSLOCK=True"),
                      QStringLiteral("Units=m=2"), QStringLiteral("OrderIndex=later"), QStringLiteral("Bogus=1"),
                      QStringLiteral("no equals sign"), QStringLiteral("ListShowSearch=perhaps"),
                      QStringLiteral("ListPropertiesToSet=A%0d%0aB")});
    EXPECT_TRUE(q->FixedSimpleList());
    EXPECT_TRUE(q->SystemLocked());
    EXPECT_EQ(q->Units(), QStringLiteral("m=2"));
    EXPECT_EQ(q->GetOrderIndex(), 4);
    EXPECT_EQ(q->Group(), QStringLiteral("Keep"));
    EXPECT_FALSE(q->ListShowSearch());
    EXPECT_EQ(q->ListPropertiesToSet(), QStringLiteral("A\r\nB"));
}

// ---- Property lists ---------------------------------------------------------------------

TEST_F(ObjectXMLTest, SavingAListTwiceKeepsOneElementPerPropertyAndDropsStaleOnes)
{
    TqvTreeObject* o = NewItem(Root, QStringLiteral("Wall"));
    o->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Length"), QStringLiteral("10"));
    o->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Notes"), QStringLiteral("n"));
    for (bool native : {false, true}) {
        SCOPED_TRACE(native ? "full path" : "simple path");
        pugi::xml_document doc;
        pugi::xml_node props = doc.append_child("Properties");
        props.append_child("Junk"); // no "Name": never a property of the list
        auto save = [&] {
            if (native)
                o->Properties()->SaveToNXML(props, false);
            else
                o->Properties()->SaveToXML(props, false);
        };
        save();
        const int count = int(std::distance(props.children().begin(), props.children().end()));
        // All children are counted, so equality with the list also shows that the junk element is
        // gone after the first save. The list is asked for its count instead of assuming the two
        // properties added here.
        EXPECT_EQ(count, o->Properties()->Count());
        // Taken after the first save, to show that the second save writes into the same node and
        // does not delete and recreate it.
        pugi::xml_node first = props.first_child();
        save();
        EXPECT_EQ(int(std::distance(props.children().begin(), props.children().end())), count);
        EXPECT_EQ(props.first_child(), first); // updated in place
        EXPECT_TRUE(NodeWithPropertyName(props, QStringLiteral("notes")));
    }
    pugi::xml_document doc;
    pugi::xml_node props = doc.append_child("Properties");
    o->Properties()->SaveToNXML(props, false);
    // The property is deleted between two saves into the same parent, so the second save has to
    // remove an element that no longer has a property behind it.
    ASSERT_TRUE(o->Properties()->Delete(QStringLiteral("Notes")));
    o->Properties()->SaveToNXML(props, false);
    EXPECT_FALSE(NodeWithPropertyName(props, QStringLiteral("Notes")));
    EXPECT_TRUE(NodeWithPropertyName(props, QStringLiteral("Length")));
}

TEST_F(ObjectXMLTest, InheritedPropertiesAreNotWrittenButTheirOldElementsStay)
{
    TqvTreeObject* o = NewItem(Root, QStringLiteral("Wall"));
    TqvProperty* p = o->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Height"), "3");
    pugi::xml_document doc;
    pugi::xml_node props = doc.append_child("Properties");
    o->Properties()->SaveToXML(props, false);
    p->SetIsInherited(true);
    p->SetFormula(QStringLiteral("4"));
    // Set once more after the formula, so the property is certain to count as inherited when it is
    // saved, whatever changing the formula did to the flag.
    p->SetIsInherited(true);
    o->Properties()->SaveToXML(props, false);
    pugi::xml_node n = NodeWithPropertyName(props, QStringLiteral("Height"));
    ASSERT_TRUE(n);
    // The old "3" must remain, not the current "4": an inherited property is neither written nor
    // treated as stale. A deleted property, by contrast, loses its element.
    EXPECT_STREQ(n.child_value(), "3");
}

TEST_F(ObjectXMLTest, StorageDefinitionsAreLeftOutWhenAsked)
{
    TqvTreeObject* o = NewItem(Root, QStringLiteral("Store"));
    o->Properties()->New(TqvFolderProperty::StaticClass(), QStringLiteral("Folder"), "/data")
        ->SetStorageDefinition(true);
    pugi::xml_document doc;
    pugi::xml_node props = doc.append_child("Properties");
    o->Properties()->SaveToNXML(props, false);
    // The first save shows that the element is really there, so its absence later is the work of
    // the second save.
    ASSERT_TRUE(FindPropertyNode(props, QStringLiteral("Folder")));
    // With true as the second argument a storage definition is not just skipped: its element from
    // the earlier save is removed as well.
    o->Properties()->SaveToNXML(props, true);
    EXPECT_FALSE(FindPropertyNode(props, QStringLiteral("Folder")));
}

TEST_F(ObjectXMLTest, UnregisteredAndBasePropertyElementsAreSkipped)
{
    // Three cases: a class nobody registered, the base class itself, and an element that names its
    // class in "Type" instead of "Class". Only the last gives a property.
    const char* xml = R"(<Properties>
        <Property Class="Gizmo" Name="A">1</Property>
        <Property Class="Property" Name="B">2</Property>
        <Property Type="Text" Name="C">3</Property>
      </Properties>)";
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml));
    TqvTreeObject* o = NewItem(Root, QStringLiteral("X"));
    o->Properties()->LoadFromNXML(doc.document_element());
    EXPECT_FALSE(o->Properties()->ByName(QStringLiteral("A")));
    EXPECT_FALSE(o->Properties()->ByName(QStringLiteral("B")));
    TqvProperty* c = o->Properties()->ByName(QStringLiteral("C"));
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->InheritsFrom(TqvTextProperty::StaticClass()));
    // Just the unknown class is reported. The element of the base class is left out without a
    // message.
    EXPECT_EQ(Boxes.Messages, QStringList{QStringLiteral("Unregistered property class: Gizmo")});
}

TEST_F(ObjectXMLTest, PropertyCreateFromXML)
{
    std::unique_ptr<TqvProperty> p(TqvProperty::New<TqvTextProperty>());
    p->ForceName(QStringLiteral("Code"));
    p->SetFormula(QStringLiteral("A-1"));
    std::unique_ptr<TqvProperty> q(TqvProperty::CreateFromXML(p->GetAsXML()));
    ASSERT_TRUE(q);
    EXPECT_TRUE(q->InheritsFrom(TqvTextProperty::StaticClass()));
    EXPECT_EQ(q->GetFormula(), QStringLiteral("A-1"));
    EXPECT_EQ(q->GetGUID(), p->GetGUID());
    // Text that is not XML gives null without a box; the next check makes sure of that before the
    // two calls that do show one.
    EXPECT_EQ(TqvProperty::CreateFromXML(QStringLiteral("not <xml")), nullptr);
    EXPECT_TRUE(Boxes.Boxes.isEmpty());
    EXPECT_EQ(TqvProperty::CreateFromXML(QStringLiteral("<Item Class=\"Text\"/>")), nullptr);
    // The small letters in "property" are accepted, so the failure comes from the class alone, and
    // the second box names it.
    EXPECT_EQ(TqvProperty::CreateFromXML(QStringLiteral("<property Class=\"Gizmo\"/>")), nullptr);
    // An assertion that ends the test, because the lines below index into the list.
    ASSERT_EQ(Boxes.Boxes.size(), 2);
    EXPECT_EQ(Boxes.Boxes[0],
              QStringLiteral("Invalid XML sent to CreateFromXML in TqvProperty.\r\n'property' expected but 'Item' found."));
    EXPECT_EQ(Boxes.Boxes[1], QStringLiteral("Unknown Property Class in CreateFromXML: Gizmo"));
}

// The property made for the text is freed when its reading raises (checked
// by the leak sanitizer of the sanitized test run).
TEST_F(ObjectXMLTest, PropertyCreateFromXMLFreesThePropertyWhenReadingRaises)
{
    for (const char* attr : {"Locked", "Input", "Required", "Expression"}) {
        SCOPED_TRACE(attr);
        const QString xml = QStringLiteral("<Property Class=\"Text\" Name=\"Code\" %1=\"maybe\">A-1</Property>")
                                .arg(QLatin1String(attr));
        // "maybe" is no boolean, and the conversion error has to reach the caller. It is not
        // turned into a null result or a message box, which the last check confirms.
        EXPECT_THROW(TqvProperty::CreateFromXML(xml), EConvertError);
    }
    EXPECT_TRUE(Boxes.Boxes.isEmpty());
}

TEST_F(ObjectXMLTest, CreateCopyCarriesSettingsFormulaAndGuid)
{
    auto p = FullySetProperty();
    std::unique_ptr<TqvProperty> c(p->CreateCopy(nullptr, QStringLiteral("<IGNORE>")));
    QStringList a, b;
    p->GetAttributes(a);
    c->GetAttributes(b);
    EXPECT_EQ(a, b);
    // The copy keeps the GUID of its source. New GUIDs are given only where an object is read with
    // FCreatingAsCopy set.
    EXPECT_EQ(c->GetGUID(), p->GetGUID());
    EXPECT_EQ(c->GetFormula(), p->GetFormula());
    EXPECT_TRUE(c->InheritsFrom(TqvNumberProperty::StaticClass()));
}

TEST_F(ObjectXMLTest, CopyingFromAPlainPropertyResetsEverySetting)
{
    std::unique_ptr<TqvProperty> plain(TqvProperty::New<TqvNumberProperty>());
    // FullySetProperty uses 7 as well, so the comparison of the two texts does not depend on
    // whether copying carries the order index.
    plain->ForceOrderIndex(7);
    QStringList expected;
    plain->GetAttributes(expected);

    // Onto a property with every setting away from its default; then settings
    // set back one by one, each once.
    auto full = FullySetProperty();
    // The source has nothing but defaults, so copying must actively put each setting back. Copying
    // only what the source has set would leave old values behind.
    full->CopyAttributesFrom(plain.get());
    QStringList lines;
    full->GetAttributes(lines);
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(full->ListType(), ltSimpleList);
    EXPECT_EQ(full->ExpressionType(), etPascal);

    auto reset = FullySetProperty();
    int changes = 0;
    reset->FOnChanged = [&](TqvObject*) { ++changes; };
    // Three calls but two changes: the second empty hint meets an empty hint and must not notify.
    reset->SetToolHint(QString());
    reset->SetToolHint(QString());
    reset->SetListType(ltSimpleList);
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(reset->ToolHint().isEmpty());
    std::unique_ptr<TqvProperty> back(reset->CreateCopy(nullptr, QStringLiteral("<IGNORE>")));
    back->GetAttributes(lines);
    QStringList fullLines;
    FullySetProperty()->GetAttributes(fullLines);
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const QString& l) {
        return l.startsWith(QLatin1String("ToolHint=")) || l.startsWith(QLatin1String("ListType="));
    }));
    // A setting back at its default gives no line, so exactly the two reset ones are missing; the
    // copy in between must neither bring them back nor lose others.
    EXPECT_EQ(lines.size(), fullLines.size() - 2);
}

// ---- "Item" elements --------------------------------------------------------------------

TEST_F(ObjectXMLTest, ItemElementCarriesClassNameGuidAndNoChildren)
{
    TqvTreeObject* o = NewItem(Root, QStringLiteral("Wall"));
    // The child exists only to be left out: the text of an object covers itself and its
    // properties, not the objects below it.
    NewItem(o, QStringLiteral("Child"));
    const QString xml = o->GetAsXML();
    pugi::xml_document doc;
    ASSERT_TRUE(ParseXMLText(doc, xml));
    pugi::xml_node n = doc.document_element();
    EXPECT_STREQ(n.name(), "Item");
    // Only the first three names are compared, as others may follow. The order is Class, Name,
    // GUID here, while a property element has Class, GUID, Name.
    EXPECT_EQ(AttributeNames(n).mid(0, 3), (QStringList{"Class", "Name", "GUID"}));
    EXPECT_STREQ(n.attribute("Class").value(), "Item");
    EXPECT_STREQ(n.attribute("Name").value(), "Wall");
    EXPECT_EQ(XMLText(n.attribute("GUID").value()), o->GetGUID());
    EXPECT_FALSE(xml.contains(QLatin1String("Child")));
    EXPECT_EQ(std::distance(n.children("Item").begin(), n.children("Item").end()), 0);
}

TEST_F(ObjectXMLTest, ElementsLoadIntoThePropertyOfTheirNameIgnoringSpacesAndCase)
{
    TqvTreeObject* o = NewItem(Root, QStringLiteral("Wall"));
    TqvPropertyList* list = o->Properties();
    TqvProperty* height = list->New(TqvNumberProperty::StaticClass(), QStringLiteral("Wall Height"), "1");
    TqvProperty* size = list->New(TqvNumberProperty::StaticClass(), QString::fromUtf8("Gr\xC3\xB6\xC3\x9F" "e"), "2");
    const int count = list->Count();
    pugi::xml_document doc;
    pugi::xml_node props = doc.append_child("Properties");
    auto element = [&](const char* AName, const char* AFormula) {
        pugi::xml_node n = props.append_child("Property");
        n.append_attribute("Class") = "Number";
        n.append_attribute("Name") = AName;
        n.text().set(AFormula);
    };
    // The names differ from the existing ones in case and blanks, with one at the end. "GRÖSSE"
    // matches "Größe" only under full case folding, where ß becomes ss; plain lowering of the
    // letters would add a second property instead.
    element("wallheight ", "10");
    element("GR\xC3\x96SSE", "20");
    element("Wall  Depth", "30");
    list->LoadFromNXML(props);
    EXPECT_EQ(height->GetFormula(), QStringLiteral("10"));
    EXPECT_EQ(size->GetFormula(), QStringLiteral("20"));
    // Only the name no property had is new.
    EXPECT_EQ(list->Count(), count + 1);
    // Found without the two blanks the element has in its name, so a property created by reading
    // gets the same blank-free key as one that was renamed.
    TqvProperty* depth = list->ByName(QStringLiteral("WallDepth"));
    ASSERT_TRUE(depth);
    EXPECT_EQ(depth->GetFormula(), QStringLiteral("30"));
}

TEST_F(ObjectXMLTest, ReadNamesTakeTheKeyAndKnownNameARenameGives)
{
    // Short names come from the reader's table of repeated texts (each read
    // twice, the second time from the table); long and non-ASCII names the
    // general way.
    const QString longName = QStringLiteral("Length ").repeated(10);
    const QString names[] = {QStringLiteral("Name"), QStringLiteral("order index"), QStringLiteral(" gu ID "),
                             QStringLiteral("Qty"), QStringLiteral("Wall Length"), longName,
                             QString::fromUtf8("Gr\xC3\xB6\xC3\x9F" "e")};
    for (int round = 0; round < 2; ++round) {
        TqvTreeObject* o = NewItem(Root, QStringLiteral("Wall"));
        pugi::xml_document doc;
        pugi::xml_node props = doc.append_child("Properties");
        for (const QString& name : names) {
            pugi::xml_node n = props.append_child("Property");
            n.append_attribute("Class") = "Number";
            n.append_attribute("Name") = name.toUtf8().constData();
        }
        o->Properties()->LoadFromNXML(props);
        for (const QString& name : names) {
            SCOPED_TRACE(name.toStdString());
            // A property named through SetName serves as the reference: reading may take a shorter
            // way to the key and the known name, but has to arrive at the same values. GetName
            // must still return the text with its blanks and letter case.
            std::unique_ptr<TqvProperty> renamed(TqvProperty::New<TqvNumberProperty>());
            renamed->SetName(name);
            TqvProperty* p = o->Properties()->ByName(name);
            ASSERT_TRUE(p);
            EXPECT_EQ(p->GetName(), name);
            EXPECT_EQ(p->NameFlat(), renamed->NameFlat());
            EXPECT_EQ(p->KnownName(), renamed->KnownName());
        }
    }
}

TEST_F(ObjectXMLTest, ReadingANamePropertyRenamesTheObject)
{
    TqvTreeObject* src = NewItem(Root, QStringLiteral("Door"));
    src->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Width"), "3");
    src->SetOrderIndex(4);
    const QString xml = src->GetAsXML();
    TqvTreeObject* o = NewItem(Root, QStringLiteral("Other"));
    o->SetAsXML(xml);
    // The target was called "Other"; name and order index come from the text along with the
    // properties.
    EXPECT_EQ(o->GetName(), QStringLiteral("Door"));
    EXPECT_EQ(o->GetOrderIndex(), 4);
    EXPECT_EQ(o->Properties()->GetFormula(QStringLiteral("Width")), QStringLiteral("3"));
    // An ordinary read takes over the GUIDs of the source, so both objects now have a Width
    // property with the same GUID.
    EXPECT_EQ(o->Properties()->ByName(QStringLiteral("Width"))->GetGUID(),
              src->Properties()->ByName(QStringLiteral("Width"))->GetGUID());

    // An object being created as a copy gives its properties new GUIDs.
    TqvTreeObject* c = NewItem(Root, QStringLiteral("Copy"));
    // The flag is on only around this one read. Left on, later reads of the object would go on
    // replacing GUIDs.
    c->FCreatingAsCopy = true;
    c->SetAsXML(xml);
    c->FCreatingAsCopy = false;
    TqvProperty* w = c->Properties()->ByName(QStringLiteral("Width"));
    ASSERT_TRUE(w);
    EXPECT_NE(w->GetGUID(), src->Properties()->ByName(QStringLiteral("Width"))->GetGUID());
    EXPECT_FALSE(w->GetGUID().isEmpty());
}

TEST_F(ObjectXMLTest, CreateFromXMLPicksTheRegisteredClass)
{
    std::unique_ptr<TqvTreeObject> item(TqvTreeObject::CreateFromXML(
        QStringLiteral("<Item Class=\"Item\" GUID=\"{11111111-2222-3333-4444-555555555555}\"/>")));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->ClassType(), TqvTestItem::StaticClass());
    // CreateFromXML only makes the object and gives it its GUID; it is not yet loaded. To fill in
    // the properties the caller passes the text to SetAsXML afterwards, as the round trip test of
    // an unknown class does.
    EXPECT_FALSE(item->Loaded());
    EXPECT_EQ(item->Properties()->Count(), 0);
    // The object can be found by the GUID of its element as soon as it is made.
    EXPECT_EQ(GUIDIndex()->Get(QStringLiteral("{11111111-2222-3333-4444-555555555555}")), item.get());
    // Without a "Class" attribute there is no object, and no message either. A class that is named
    // but unknown is handled differently: it gives a base object and a report.
    EXPECT_EQ(TqvTreeObject::CreateFromXML(QStringLiteral("<Item Name=\"x\"/>")), nullptr);
    EXPECT_TRUE(Boxes.Messages.isEmpty());
}

namespace {
// Carries the identifier of the test item: registered after it, it is the
// class an "Item" element makes.
class TqvLaterItem : public TqvTestItem
{
    QV_CLASS(TqvLaterItem)
};
}
QV_IMPLEMENT_CLASS(TqvLaterItem, TqvTestItem)
void TqvLaterItem::GetClassIdentifiers(QStringList& AList) { AList = QStringList{"Item"}; }

TEST_F(ObjectXMLTest, ItemElementsFollowTheClassRegistryAndReportEachUnknownClass)
{
    // The object is freed when the lambda returns; only its class, which outlives it, is handed
    // out. A null result means no object was made.
    auto classOf = [](const char* AXML) {
        std::unique_ptr<TqvTreeObject> o(TqvTreeObject::CreateFromXML(QString::fromUtf8(AXML)));
        return o ? o->ClassType() : nullptr;
    };
    EXPECT_EQ(classOf("<Item Class=\"Item\"/>"), TqvTestItem::StaticClass());
    EXPECT_EQ(classOf("<Item Class=\"ITEM\"/>"), TqvTestItem::StaticClass());
    // From here on the later class must answer for both spellings, although both were just looked
    // up with the other result. A lookup that remembers its answers has to forget them at each
    // registration.
    RegisterQvClass(TqvLaterItem::StaticClass());
    EXPECT_EQ(classOf("<Item Class=\"Item\"/>"), TqvLaterItem::StaticClass());
    EXPECT_EQ(classOf("<Item Class=\"ITEM\"/>"), TqvLaterItem::StaticClass());
    // Registering a class a second time is not ignored: it moves the class to the front again, so
    // "Item" returns to it.
    RegisterQvClass(TqvTestItem::StaticClass());
    EXPECT_EQ(classOf("<Item Class=\"Item\"/>"), TqvTestItem::StaticClass());
    EXPECT_TRUE(Boxes.Messages.isEmpty());
    EXPECT_EQ(classOf("<Item Class=\"Gadget\"/>"), TqvTreeObject::StaticClass());
    // The same unknown class again, because each element must be reported, not only the first of
    // its class.
    EXPECT_EQ(classOf("<Item Class=\"Gadget\"/>"), TqvTreeObject::StaticClass());
    EXPECT_EQ(Boxes.Messages, (QStringList{QStringLiteral("Unregistered class: Gadget"),
                                           QStringLiteral("Unregistered class: Gadget")}));
}

TEST_F(ObjectXMLTest, UnknownClassRoundTripsWithItsProperties)
{
    const char* xml = R"(<Item Class="Gadget" Name="G1" GUID="{AAAAAAAA-0000-0000-0000-000000000001}">
        <Properties>
          <Property Class="Text" GUID="{B}" Name="Name" OrderIndex="0" DecimalPlaces="2">G1</Property>
          <Property Class="Number" GUID="{C}" Name="Power" OrderIndex="1" DecimalPlaces="2" units="W">60</Property>
        </Properties>
      </Item>)";
    std::unique_ptr<TqvTreeObject> o(TqvTreeObject::CreateFromXML(QString::fromUtf8(xml)));
    ASSERT_TRUE(o);
    EXPECT_EQ(o->ClassType(), TqvTreeObject::StaticClass());
    EXPECT_EQ(Boxes.Messages, QStringList{QStringLiteral("Unregistered class: Gadget")});
    // CreateFromXML has made the object and reported the class; this second step reads the
    // properties, and with them the name.
    o->SetAsXML(QString::fromUtf8(xml));
    EXPECT_EQ(o->GetName(), QStringLiteral("G1"));

    pugi::xml_document doc;
    ASSERT_TRUE(ParseXMLText(doc, o->GetAsXML()));
    pugi::xml_node n = doc.document_element();
    // The object is of the base class, yet it has to write back the class name it was read with.
    // Writing its own class instead would lose the type of items whose class is not registered.
    EXPECT_STREQ(n.attribute("Class").value(), "Gadget");
    EXPECT_STREQ(n.attribute("GUID").value(), "{AAAAAAAA-0000-0000-0000-000000000001}");
    pugi::xml_node power = FindPropertyNode(n, QStringLiteral("Power"));
    ASSERT_TRUE(power);
    EXPECT_STREQ(power.child_value(), "60");
    EXPECT_STREQ(power.attribute("units").value(), "W");
    // The short GUID comes back as it was read: it is neither checked for its form nor replaced by
    // a new one.
    EXPECT_STREQ(power.attribute("GUID").value(), "{C}");
}

} // namespace
