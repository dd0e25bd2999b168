// The automation objects for items, properties and points, driven the three
// ways clients reach them: scripts of both dialects and calls on the real
// session bus (the tests run under dbus-run-session), from a second bus
// connection as another program would, on a job in the root folder storage.
#include "qvScriptFunctionsTestSupport.h"
#include "Quarvelle9Proxy.h"
#include "base/qvNumberFormat.h"
#include "model/qvChangeGroups.h"
#include "model/qvNumberProperty.h"
#include "model/qvScriptProperty.h"
#include "model/qvSettings.h"
#include "model/qvTextProperty.h"
#include "model/qvTreeObjects.h"
#include "pages/qvArea.h"
#include "pages/qvPage.h"
#include "pages/qvPoints.h"
#include "scripting/com/qvAutomationObjects.h"
#include "scripting/com/qvAutomationService.h"
#include "scripting/com/qvTypeLibrary.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusPendingCall>
#include <QtDBus/QDBusVariant>
#include <QtTest/QTest>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvAutomationObjectsTestFile {

namespace {

// Answers for the active page with whatever Active points at. SetUp installs one through
// SetPointerTools, and the point test names its page simply by setting Active; in the other tests
// it stays null.
class PageTools : public IqvPointerTools
{
public:
    TqvObject* ActivePage() override { return Active; }
    TqvObject* Active = nullptr;
};

// A second connection to the session bus: an outside program.
class BusClient
{
public:
    // Qt keeps connections in a table by name, and connectToBus with a new name opens a separate
    // connection with a unique bus name of its own. The service therefore sees a caller different
    // from the connection it is served on. Two clients alive at the same time need different
    // names.
    explicit BusClient(const QString& AName)
        : FName(AName), Bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, AName))
    {
    }
    ~BusClient() { Leave(); }
    void Leave()
    {
        // The connection closes only when no object refers to it.
        Bus = QDBusConnection(QStringLiteral("left"));
        // disconnectFromBus drops the reference Qt's own table holds under this name. An empty
        // name marks that Leave has already run, so the destructor does nothing more after an
        // explicit Leave.
        if (!FName.isEmpty())
            QDBusConnection::disconnectFromBus(FName);
        FName.clear();
    }
    // Calls and waits, serving this process's own service meanwhile.
    QDBusMessage Call(const QString& APath, const QString& AInterface, const QString& AMember, const QVariantList& AArgs = {})
    {
        QDBusMessage m = QDBusMessage::createMethodCall(Service(), APath, AInterface, AMember);
        m.setArguments(AArgs);
        // The reply comes from this same process, so the call is sent without blocking and Wait
        // runs the event loop until the answer is in.
        return Wait(Bus.asyncCall(m));
    }
    QDBusMessage CallItem(const QString& APath, const QString& AMember, const QVariantList& AArgs = {})
    {
        return Call(APath, QStringLiteral("org.quarvelle.Quarvelle9.IItem"), AMember, AArgs);
    }
    // Copies of a pending call share their state, so waiting on this copy also finishes the
    // caller's one. After 10 seconds without a reply the expectation fails, but the test goes on.
    static QDBusMessage Wait(QDBusPendingCall ACall)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return ACall.isFinished(); }, 10000));
        return ACall.reply();
    }
    // The unique name of the default session connection addresses exactly this process, even if
    // another program on the bus owns a well-known name.
    static QString Service() { return QDBusConnection::sessionBus().baseService(); }
    // Expects a normal reply and gives its first argument. An error reply is recorded as a failure
    // with the bus error text; a reply without arguments gives an invalid QVariant, which converts
    // to 0 or an empty string.
    static QVariant First(const QDBusMessage& AReply)
    {
        EXPECT_EQ(AReply.type(), QDBusMessage::ReplyMessage) << AReply.errorMessage().toStdString();
        return AReply.arguments().value(0);
    }

    // Name in Qt's connection table, empty once the client has left.
    QString FName;
    QDBusConnection Bus;
};

// Builds the small job the tests share. Takeoff holds Walls at index 0, Wall at 1 and Door at 2;
// Walls holds North and South. Door has the number property Qty with the formula 12, and Wall has
// Half with 2.5. Many expected values below rest on this order and these counts, so a further item
// in SetUp would change them.
class AutomationObjectsTest : public ScriptFunctionsTest
{
protected:
    void SetUp() override
    {
        // The base class comes first, because Takeoff and the storage used below are set up there.
        ScriptFunctionsTest::SetUp();
        ResetChangeGroups();
        // Kept so that TearDown can put it back: the number format is global, and
        // ResultConversions changes its decimal separator.
        Format = NumberFormat();
        SetPointerTools(&Tools);
        // A fatal failure in SetUp makes the test framework skip the test body, so without a
        // session bus each test stops here with this hint.
        ASSERT_TRUE(AutomationService() && AutomationService()->Registered()) << "no session bus: run under dbus-run-session";
        Walls = TqvTreeObject::New<TqvFolder>(Takeoff, false, QString(), QStringLiteral("Walls"));
        Wall = NewItem(Takeoff, QStringLiteral("Wall"));
        Door = NewItem(Takeoff, QStringLiteral("Door"));
        Door->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Qty"), QStringLiteral("12"));
        // No member of the fixture points at these two items, so UnloadWalls can free them without
        // leaving a dangling pointer here.
        NewItem(Walls, QStringLiteral("North"));
        NewItem(Walls, QStringLiteral("South"));
        // Exactly halfway between two integers, so reading it as an integer shows the rounding
        // rule.
        Half = Wall->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Half"), QStringLiteral("2.5"));
    }
    void TearDown() override
    {
        // Tools is a member of this fixture and is destroyed with it, so the global pointer is
        // withdrawn first. The base class goes last, in reverse of SetUp.
        SetPointerTools(nullptr);
        SetNumberFormat(Format);
        ResetChangeGroups();
        ScriptFunctionsTest::TearDown();
    }
    // Runs a source with "Item" bound to an item object of AItem.
    QVariant Run(TqsDialect ADialect, TqvTreeObject* AItem, const QString& ASource)
    {
        TScript s(ADialect == qdBasic ? &TatBasicScripter : &TatPascalScripter);
        // The reference holds the new wrapper through a shared pointer, so the wrapper lives as
        // long as the script's constant or a copy of it does. The wrapper does not own AItem,
        // which belongs to the tree.
        s.AddConstant(QStringLiteral("Item"), QVariant::fromValue(TqvAutomationRef{std::make_shared<XItem>(AItem)}));
        s.SourceCode = ASource;
        s.Execute(QStringList(), false, false, true);
        return s.ScriptResult;
    }
    // "IsNil(x)" becomes "(x = nil)" or "(x Is Nothing)".
    QVariant Expr(TqsDialect ADialect, TqvTreeObject* AItem, QString AExpression)
    {
        // The greedy group and the anchor at the end keep inner parentheses together:
        // "IsNil(Item.ChildItem(-1))" captures "Item.ChildItem(-1)", which becomes
        // "(Item.ChildItem(-1) Is Nothing)" in Basic. IsNil must therefore be the last thing in
        // the expression.
        static const QRegularExpression isNil(QStringLiteral("IsNil\\((.*)\\)$"));
        AExpression.replace(isNil, ADialect == qdBasic ? QStringLiteral("(\\1 Is Nothing)") : QStringLiteral("(\\1 = nil)"));
        // Expressions are written with Pascal quotes. For Basic every single quote becomes a
        // double quote, so a test expression cannot carry an apostrophe inside its text.
        if (ADialect == qdBasic)
            return Run(ADialect, AItem, QStringLiteral("Result = ") + AExpression.replace(QLatin1Char('\''), QLatin1Char('"')));
        return Run(ADialect, AItem, QStringLiteral("Result := ") + AExpression + QLatin1Char(';'));
    }
    // Saves the Walls folder and frees its children: they are on disk only.
    void UnloadWalls()
    {
        // Saving has to come before Unload, which frees the children; LoadChildren can then bring
        // them back from disk.
        Walls->SaveTree();
        Walls->Unload();
        ASSERT_FALSE(Walls->GetChildListLoaded());
    }
    // Calls through the table the way both clients do.
    static QVariant Call(TAutoIntfObject& AObject, const QString& AMember, QVariantList AArgs = {})
    {
        const TAutoMember* m = AObject.Interface().FindMember(AMember);
        EXPECT_TRUE(m) << AMember.toStdString();
        // Trailing arguments left out are filled from the table's defaults. NewProperty has three
        // parameters, two of them optional, so a call with just "X" gets two defaults appended
        // before Invoke sees the list.
        for (size_t i = size_t(AArgs.size()); i < m->Params.size(); ++i)
            AArgs << m->Params[i].Default;
        // The second argument tells a write from a read or a method call: false here, true where
        // the tests below assign a property.
        return AObject.Invoke(*m, false, AArgs);
    }

    PageTools Tools;
    TqvNumberFormat Format;
    TqvTreeObject* Walls = nullptr;
    TqvTreeObject* Wall = nullptr;
    TqvTreeObject* Door = nullptr;
    TqvProperty* Half = nullptr;
};

// ---- The table --------------------------------------------------------------------

TEST_F(AutomationObjectsTest, TableKeepsDispIdsDefaultsAndTheCheckedInDescription)
{
    const TAutoTypeLibrary& l = Quarvelle9TypeLibrary();
    // Adding or removing an interface changes this count, so such a change has to be made here as
    // well.
    ASSERT_EQ(l.Order.size(), 18u);
    const TAutoInterface* item = l.FindInterface(QStringLiteral("IItem"));
    ASSERT_TRUE(item);
    // In automation, the member with DispID 0 is the default member. It is what lets a script
    // write Item(1) for Item.ChildItem(1).
    EXPECT_EQ(item->FindDispID(0)->Name, QStringLiteral("ChildItem"));
    EXPECT_EQ(l.FindInterface(QStringLiteral("ISelectionList"))->FindDispID(0)->Name, QStringLiteral("Items"));
    const TAutoMember* zoom = item->FindMember(QStringLiteral("ZoomTo"));
    EXPECT_EQ(zoom->OptionalCount(), 1);
    EXPECT_EQ(zoom->Params[0].Default.toInt(), 30);
    EXPECT_EQ(item->FindMember(QStringLiteral("NewProperty"))->OptionalCount(), 2);
    EXPECT_EQ(item->FindMember(QStringLiteral("HasChildren"))->ResultName, QStringLiteral("Param1"));
    EXPECT_EQ(l.FindEnum(QStringLiteral("PointTypes"))->Values.back().Name, QStringLiteral("ptArcChild"));

    QFile f(QStringLiteral(QV_TEST_FIXTURES "/../../src/scripting/com/Quarvelle9.xml"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The whole text is compared, white space included. A change to the table, even to a default
    // or the order of members, therefore needs the checked-in XML brought into line with what
    // AutoDBusLibraryXML now gives.
    EXPECT_EQ(QString::fromUtf8(f.readAll()), AutoDBusLibraryXML(l));
}

// ---- One table through scripts of both dialects ------------------------------------

TEST_F(AutomationObjectsTest, ItemMembersInScriptsOfBothDialects)
{
    struct Case { QString Expression; QString Expected; };
    // Takeoff is the item bound to "Item". Indexes start at 0, and one outside the range, such as
    // -1 or ChildCount, gives nil rather than a script error. A path is resolved from the item it
    // is asked of: from Wall, "..\Door\Qty" goes up to Takeoff, then to Door and its property Qty.
    // Half reads as 2, since 2.5 rounds to the even neighbour. The last row shows that the
    // enumeration names are known to scripts without a qualifier.
    const Case cases[] = {
        {QStringLiteral("Item.ChildCount"), QStringLiteral("3")},
        {QStringLiteral("IsNil(Item.ChildItem(-1))"), QStringLiteral("true")},
        {QStringLiteral("IsNil(Item.ChildItem(Item.ChildCount))"), QStringLiteral("true")},
        {QStringLiteral("Item(1).Name"), QStringLiteral("Wall")},
        {QStringLiteral("Item.ChildItem(1).Name"), QStringLiteral("Wall")},
        {QStringLiteral("Item.ChildItem(1).GetPropertyFormula('..\\Door\\Qty')"), QStringLiteral("12")},
        {QStringLiteral("Item.ChildItem(1).GetProperty('..\\Door\\Qty').ResultAsInteger"), QStringLiteral("12")},
        {QStringLiteral("Item.ChildItem(1).GetPropertyResultAsString('Missing', 'none')"), QStringLiteral("none")},
        {QStringLiteral("Item.ChildItem(1).GetProperty('Half').ResultAsInteger"), QStringLiteral("2")},
        {QStringLiteral("Item.ChildItem(1).ParentItem.Name"), QStringLiteral("Takeoff")},
        {QStringLiteral("Item.GetItem('Walls\\North').Name"), QStringLiteral("North")},
        {QStringLiteral("IsNil(Item.GetItem('No\\Such'))"), QStringLiteral("true")},
        {QStringLiteral("Item.CanRecord"), QStringLiteral("false")},
        {QStringLiteral("Item.PointCount"), QStringLiteral("0")},
        {QStringLiteral("IsNil(Item.GetPoint(0))"), QStringLiteral("true")},
        {QStringLiteral("ptDimension + ptArcChild"), QStringLiteral("17")},
    };
    for (TqsDialect d : cDialects)
        for (const Case& c : cases) {
            SCOPED_TRACE((d == qdBasic ? "Basic: " : "Pascal: ") + c.Expression.toStdString());
            // Both sides are lowered, so the case in which a dialect writes its booleans does not
            // matter.
            EXPECT_EQ(Expr(d, Takeoff, c.Expression).toString().toLower(), c.Expected.toLower());
        }
}

// ChildCount and ChildItem see just the children in memory, while HasChildren also answers true
// for children still on disk. A client can thus tell an empty folder from one that needs
// LoadChildren.
TEST_F(AutomationObjectsTest, ChildrenInMemoryOnlyUntilLoaded)
{
    UnloadWalls();
    for (TqsDialect d : cDialects) {
        SCOPED_TRACE(d == qdBasic ? "Basic" : "Pascal");
        // The first dialect's LoadChildren leaves the folder loaded, so the second round has to
        // unload it again to start from the same state.
        if (Walls->GetChildListLoaded())
            UnloadWalls();
        EXPECT_EQ(Expr(d, Walls, QStringLiteral("Item.ChildCount")).toInt(), 0);
        EXPECT_TRUE(Expr(d, Walls, QStringLiteral("Item.HasChildren")).toBool());
        EXPECT_EQ(Expr(d, Walls, QStringLiteral("IsNil(Item.ChildItem(0))")).toBool(), true);
        const QString load = d == qdBasic ? QStringLiteral("Item.LoadChildren\nResult = Item.ChildCount")
                                          : QStringLiteral("Item.LoadChildren; Result := Item.ChildCount;");
        // North and South are back from disk, and the count is right in the same script that
        // loaded them.
        EXPECT_EQ(Run(d, Walls, load).toInt(), 2);
        EXPECT_TRUE(Expr(d, Walls, QStringLiteral("Item.HasChildren")).toBool());
    }
}

TEST_F(AutomationObjectsTest, NamesWrittenStayUniqueAmongSiblings)
{
    struct Case { QString Sibling; QString Written; QString Expected; };
    // A taken name gets a number: "Wall" becomes "Wall 2". A name that already ends in a number
    // counts up instead, so "Wall 7" becomes "Wall 8" and not "Wall 7 2". A free name is stored as
    // written.
    const Case cases[] = {
        {QStringLiteral("Wall"), QStringLiteral("Wall"), QStringLiteral("Wall 2")},
        {QStringLiteral("Wall 7"), QStringLiteral("Wall 7"), QStringLiteral("Wall 8")},
        {QStringLiteral("Beam"), QStringLiteral("Column"), QStringLiteral("Column")},
    };
    for (TqsDialect d : cDialects)
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Written.toStdString());
            // Wall plays the sibling that already holds the name; the second item then tries to
            // take it through a script.
            Wall->SetName(c.Sibling);
            TqvTreeObject* other = NewItem(Takeoff, QStringLiteral("Other"));
            const QString source = d == qdBasic ? QStringLiteral("Item.Name = \"%1\"\nResult = Item.Name") : QStringLiteral("Item.Name := '%1'; Result := Item.Name;");
            EXPECT_EQ(Run(d, other, source.arg(c.Written)).toString(), c.Expected);
            // Left in place, this item would keep a name such as "Wall 2" taken, and the second
            // dialect would get a different number for the same case.
            other->Delete();
        }
}

TEST_F(AutomationObjectsTest, NewPropertyMakesANumberAndReplacesByName)
{
    XItem item(Wall);
    QVariant made = Call(item, QStringLiteral("NewProperty"), {QStringLiteral("X")});
    // AutoObjectOf gives the caller an object to own, or null when the result was nil, hence the
    // unique_ptr.
    std::unique_ptr<TAutoIntfObject> first(AutoObjectOf(made));
    ASSERT_TRUE(first);
    TqvProperty* x = Wall->Properties()->ByName(QStringLiteral("X"));
    ASSERT_TRUE(x);
    // Just the name was passed, so the number type and the empty formula come from the defaults in
    // the table.
    EXPECT_TRUE(dynamic_cast<TqvNumberProperty*>(x));
    EXPECT_TRUE(x->GetFormula().isEmpty());
    EXPECT_EQ(Call(*first, QStringLiteral("PropertyType")).toString(), x->DefaultPropertyClassIdentifier());
    const int count = Wall->Properties()->Count();
    // The same name with type 2 gives a text property. The unchanged count shows that it took the
    // place of the number property instead of standing beside it.
    std::unique_ptr<TAutoIntfObject> second(AutoObjectOf(Call(item, QStringLiteral("NewProperty"), {QStringLiteral("X"), QStringLiteral("'a'"), 2})));
    EXPECT_EQ(Wall->Properties()->Count(), count);
    EXPECT_TRUE(dynamic_cast<TqvTextProperty*>(Wall->Properties()->ByName(QStringLiteral("X"))));
    // The first wrapper's property was replaced: it answers as nil.
    EXPECT_FALSE(first->Assigned());
    // Reading through a wrapper whose property is gone gives the empty value of the member's type
    // and raises no error.
    EXPECT_EQ(Call(*first, QStringLiteral("Formula")).toString(), QString());
    // Values outside the enumeration make numbers.
    std::unique_ptr<TAutoIntfObject> third(AutoObjectOf(Call(item, QStringLiteral("NewProperty"), {QStringLiteral("Y"), QString(), 99})));
    EXPECT_TRUE(dynamic_cast<TqvNumberProperty*>(Wall->Properties()->ByName(QStringLiteral("Y"))));
}

TEST_F(AutomationObjectsTest, SetPropertyFormulaMakesATextPropertyOneUndoRemoves)
{
    XItem item(Wall);
    // The group collects both the creation of the property and its formula, so a single undo takes
    // the two back together.
    NewChangeGroup(QStringLiteral("Set Formula"));
    Call(item, QStringLiteral("SetPropertyFormula"), {QStringLiteral("Finish"), QStringLiteral("Paint")});
    PostChanges();
    TqvProperty* finish = Wall->Properties()->ByName(QStringLiteral("Finish"));
    ASSERT_TRUE(finish);
    // Wall had no Finish before. A formula set under an unknown name creates a text property,
    // whereas NewProperty makes a number by default.
    EXPECT_TRUE(dynamic_cast<TqvTextProperty*>(finish));
    EXPECT_EQ(finish->GetFormula(), QStringLiteral("Paint"));
    ChangeGroupList()->UndoButtonClick();
    EXPECT_FALSE(Wall->Properties()->ByName(QStringLiteral("Finish")));

    // A write to a system-locked property is ignored without an error: the formula stays at 2.5,
    // not 9.
    Half->SetSystemLocked(true);
    Call(item, QStringLiteral("SetPropertyFormula"), {QStringLiteral("Half"), QStringLiteral("9")});
    EXPECT_EQ(Half->GetFormula(), QStringLiteral("2.5"));
}

TEST_F(AutomationObjectsTest, ResultConversions)
{
    struct Case { QString Formula; QChar Separator; QString AsString; int AsInteger; };
    // As text, 1/3 has 15 significant digits and follows the separator in force. As an integer,
    // halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. Plain rounding
    // away from zero would give 3, 4 and -3.
    const Case cases[] = {
        {QStringLiteral("1/3"), QLatin1Char('.'), QStringLiteral("0.333333333333333"), 0},
        {QStringLiteral("1/3"), QLatin1Char(','), QStringLiteral("0,333333333333333"), 0},
        {QStringLiteral("2.5"), QLatin1Char('.'), QStringLiteral("2.5"), 2},
        {QStringLiteral("3.5"), QLatin1Char('.'), QStringLiteral("3.5"), 4},
        {QStringLiteral("-2.5"), QLatin1Char('.'), QStringLiteral("-2.5"), -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Formula.toStdString() + " " + QString(c.Separator).toStdString());
        // Starts from the saved format, so just the separator differs between the rounds; TearDown
        // restores the global format afterwards.
        TqvNumberFormat f = Format;
        f.DecimalSeparator = c.Separator;
        SetNumberFormat(f);
        // The formula is parsed with "." whatever the separator shown.
        Half->SetFormula(c.Formula);
        XProperty p(Half);
        EXPECT_EQ(Call(p, QStringLiteral("ResultAsString")).toString(), c.AsString);
        EXPECT_EQ(Call(p, QStringLiteral("ResultAsInteger")).toInt(), c.AsInteger);
    }
}

TEST_F(AutomationObjectsTest, KindSpecificMembersReadZeroOnOtherKinds)
{
    XProperty p(Half);
    // ScriptType belongs to script properties, and Half is a number. Reading it gives 0, and
    // writing 1 is dropped, so the second read gives 0 again.
    const TAutoMember* scriptType = p.Interface().FindMember(QStringLiteral("ScriptType"));
    EXPECT_EQ(p.Invoke(*scriptType, false, {}).toInt(), 0);
    p.Invoke(*scriptType, true, {1});
    EXPECT_EQ(p.Invoke(*scriptType, false, {}).toInt(), 0);
    EXPECT_EQ(Call(p, QStringLiteral("SliderMax")).toInt(), 0);
    EXPECT_FALSE(Call(p, QStringLiteral("ImageTransparent")).toBool());
    EXPECT_TRUE(Call(p, QStringLiteral("ExecuteScript")).isNull());
    // DecimalPlaces: text that is no number reads 0.
    Half->SetDecimalPlaces(QStringLiteral("abc"));
    EXPECT_EQ(Call(p, QStringLiteral("DecimalPlaces")).toInt(), 0);
    // The property keeps its decimal places as text while the automation member is an integer, so
    // the wrapper converts both ways: "abc" reads as 0, and writing 3 stores "3".
    p.Invoke(*p.Interface().FindMember(QStringLiteral("DecimalPlaces")), true, {3});
    EXPECT_EQ(Half->DecimalPlaces(), QStringLiteral("3"));
}

TEST_F(AutomationObjectsTest, PointFromGetPointMovesTheDrawnPointAndReachesTheDisk)
{
    auto* page = TqvTreeObject::New<TqvPage>(House, false, QString(), QStringLiteral("Page 1"));
    // The page has to be the active one before scripts touch points that are drawn on it.
    Tools.Active = page;
    auto* area = TqvTreeObject::New<TqvArea>(Takeoff, false, QString(), QStringLiteral("Floor"));
    auto* section = TqvDrawObject::NewOnPage<TqvAreaSection>(area, page, QStringLiteral("Section"));
    // The point at index 1 starts at (10, 0); it is the one moved below, in X by the scripts and
    // in Y by the direct call.
    for (const TFloatPoint& pt : {TFloatPoint{0, 0}, TFloatPoint{10, 0}, TFloatPoint{10, 10}})
        section->GetPoints()->New()->SetPoint(pt);
    House->SaveTree();
    for (TqsDialect d : cDialects) {
        SCOPED_TRACE(d == qdBasic ? "Basic" : "Pascal");
        NewChangeGroup(QStringLiteral("Move Point"));
        // Basic needs Set to keep an object in a variable; Pascal can assign to X on the returned
        // object directly.
        const QString source = d == qdBasic ? QStringLiteral("Dim P\nSet P = Item.GetPoint(1)\nP.X = 42\nResult = Item.PointCount")
                                            : QStringLiteral("Item.GetPoint(1).X := 42; Result := Item.PointCount;");
        EXPECT_EQ(Run(d, section, source).toInt(), 3);
        PostChanges();
        // The change is read from the section's own point, which shows that the wrapper works on
        // the model and not on a copy.
        EXPECT_EQ(section->GetPoints()->Items(1)->Point().X, 42.0);
        // Puts X back to 10, so that the second dialect's 42 is a real change and not a value left
        // over from the first.
        section->GetPoints()->Items(1)->SetX(10);
    }
    // On disk after posting: a fresh load reads the moved point.
    XItem item(section);
    NewChangeGroup(QStringLiteral("Move Point"));
    std::unique_ptr<TAutoIntfObject> point(AutoObjectOf(Call(item, QStringLiteral("GetPoint"), {1})));
    ASSERT_TRUE(point);
    // Written through the table as a client would do it, inside the open group; PostChanges then
    // closes the group and brings the change to disk.
    point->Invoke(*point->Interface().FindMember(QStringLiteral("Y")), true, {77.0});
    PostChanges();
    // Unload frees the section, so its GUID is taken beforehand. After LoadTree, the GUID is the
    // way to the newly built object; the old section, area and page pointers must not be used
    // again.
    const QString guid = section->GetGUID();
    House->Unload();
    House->LoadTree();
    auto* fresh = dynamic_cast<TqvDrawObject*>(GUIDIndex()->Get(guid));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->GetPoints()->Items(1)->Point().Y, 77.0);
    // The old point was freed with its section: the wrapper answers nil.
    EXPECT_FALSE(point->Assigned());
    EXPECT_EQ(Call(*point, QStringLiteral("X")).toDouble(), 0.0);
}

TEST_F(AutomationObjectsTest, WrapperOfADeletedItemAnswersNilInScripts)
{
    for (TqsDialect d : cDialects) {
        SCOPED_TRACE(d == qdBasic ? "Basic" : "Pascal");
        // Made anew for each dialect, since the script deletes it.
        NewItem(Takeoff, QStringLiteral("Gone"));
        const QString source = d == qdBasic
            ? QStringLiteral("Dim W, S\nSet W = Item.GetItem(\"Gone\")\nW.Delete\nW.Name = \"Back\"\n"
                             "If W.ParentItem Is Nothing Then S = \"nil\" Else S = \"set\"\n"
                             "Result = \"[\" & W.Name & \"]\" & W.ChildCount & W.HasChildren & S")
            : QStringLiteral("var W: Variant; S: String; begin W := Item.GetItem('Gone'); W.Delete; W.Name := 'Back'; "
                             "if W.ParentItem = nil then S := 'nil' else S := 'set'; "
                             "Result := '[' + W.Name + ']' + IntToStr(W.ChildCount) + S; end.");
        // Traced from the script: the name reads empty and gives "[]", ChildCount gives 0,
        // HasChildren gives False and the nil parent gives "nil". The Pascal source leaves out
        // HasChildren, so its text has no False.
        const QString expected = d == qdBasic ? QStringLiteral("[]0Falsenil") : QStringLiteral("[]0nil");
        EXPECT_EQ(Run(d, Takeoff, source).toString(), expected);
        // The assignment of "Back" after the deletion must not have reached an item in the tree.
        EXPECT_FALSE(Takeoff->FindChild(QStringLiteral("Back")));
    }
}

// The objects the program hands to property scripts and digitizer scripts.
TEST_F(AutomationObjectsTest, PropertyScriptsGetItemAndPropertyObjects)
{
    for (TqsDialect d : cDialects) {
        SCOPED_TRACE(d == qdBasic ? "Basic" : "Pascal");
        // The dialect is set before the formula, so the text that follows is taken in the right
        // language.
        Half->SetExpressionType(d == qdBasic ? etBasic : etPascal);
        Half->SetExpression(true);
        Half->SetFormula(d == qdBasic ? QStringLiteral("Result = Item.Name & \"/\" & Property.Name & \"/\" & Item.ParentItem.Name")
                                      : QStringLiteral("Result := Item.Name + '/' + Property.Name + '/' + Item.ParentItem.Name;"));
        QString text;
        ASSERT_TRUE(TryVarAsString(Half->GetResultValue(), text));
        EXPECT_EQ(text, QStringLiteral("Wall/Half/Takeoff"));
    }
    // The digitizer side names its item by GUID and gets the same kind of reference that Run binds
    // to "Item".
    const QVariant section = AutomationEvents()->AutomationItem(Door->GetGUID());
    // A fatal check, because the next line dereferences the object held in the variant.
    ASSERT_EQ(section.metaType(), QMetaType::fromType<TqvAutomationRef>());
    EXPECT_EQ(Call(*section.value<TqvAutomationRef>().Object, QStringLiteral("Name")).toString(), QStringLiteral("Door"));
}

// Reports a selection as the focused form would.
class SelectionForms : public IqvFormBroadcaster
{
public:
    bool GetSelectedObjects(TqvSimpleTreeObjectList* AList) override
    {
        for (TqvTreeObject* o : Selected)
            AList->Add(o);
        return true;
    }
    // Borrowed pointers; the items belong to the tree.
    std::vector<TqvTreeObject*> Selected;
};

TEST_F(AutomationObjectsTest, SelectionListSnapshotsTheSelection)
{
    SelectionForms forms;
    forms.Selected = {Wall, Door};
    // The broadcaster has to be in place before the list is built, because XSelectionList reads
    // the selection at that moment and not when it is asked for Count or Items.
    SetFormBroadcaster(&forms);
    XSelectionList list;
    // Later changes of the selection do not reach the snapshot.
    forms.Selected = {Takeoff};
    EXPECT_EQ(Call(list, QStringLiteral("Count")).toInt(), 2);
    std::unique_ptr<TAutoIntfObject> second(AutoObjectOf(Call(list, QStringLiteral("Items"), {1})));
    ASSERT_TRUE(second);
    EXPECT_EQ(Call(*second, QStringLiteral("Name")).toString(), QStringLiteral("Door"));
    // With two entries, the valid indexes are 0 and 1; one past the end and a negative index both
    // give nil.
    EXPECT_FALSE(AutoObjectOf(Call(list, QStringLiteral("Items"), {2})));
    EXPECT_FALSE(AutoObjectOf(Call(list, QStringLiteral("Items"), {-1})));
    // An object deleted after the snapshot reads as nil.
    Door->Delete();
    EXPECT_FALSE(AutoObjectOf(Call(list, QStringLiteral("Items"), {1})));
    // forms is local to this test, so the global pointer is cleared before it goes out of scope.
    SetFormBroadcaster(nullptr);
}

TEST_F(AutomationObjectsTest, NewItemDoneAndUndone)
{
    XItem item(Takeoff);
    const int before = Takeoff->Items()->Count();
    // Calls made directly through the table need a group opened by the caller. The bus service
    // opens its own, as the undo test further down shows.
    NewChangeGroup(QStringLiteral("New Item"));
    std::unique_ptr<TAutoIntfObject> made(AutoObjectOf(Call(item, QStringLiteral("NewItem"), {QString(), QStringLiteral("Slab")})));
    PostChanges();
    ASSERT_TRUE(made);
    EXPECT_EQ(Takeoff->Items()->Count(), before + 1);
    EXPECT_EQ(Call(*made, QStringLiteral("Name")).toString(), QStringLiteral("Slab"));
    ChangeGroupList()->UndoButtonClick();
    EXPECT_EQ(Takeoff->Items()->Count(), before);
    // Undoing the creation counts as removal for the wrapper too: it answers as nil, just as after
    // Delete.
    EXPECT_FALSE(made->Assigned());
}

// ---- The same objects on the session bus -------------------------------------------

TEST_F(AutomationObjectsTest, BusCallsFillDefaultsAndCheckTypes)
{
    BusClient client(QStringLiteral("calls"));
    ASSERT_TRUE(client.Bus.isConnected());
    const QString takeoff = TqvAutomationService::ItemPath(Takeoff);
    EXPECT_EQ(BusClient::First(client.CallItem(takeoff, QStringLiteral("ChildCount"))).toInt(), 3);
    // Objects travel over the bus as object paths. Index 1 gives the same path that ItemPath
    // computes for Wall, and nil is sent as "/", as the call for index 3 shows.
    const QString wall = BusClient::First(client.CallItem(takeoff, QStringLiteral("ChildItem"), {1})).value<QDBusObjectPath>().path();
    EXPECT_EQ(wall, TqvAutomationService::ItemPath(Wall));
    EXPECT_EQ(BusClient::First(client.CallItem(takeoff, QStringLiteral("ChildItem"), {3})).value<QDBusObjectPath>().path(), QStringLiteral("/"));
    // The default of Default is left out.
    EXPECT_EQ(BusClient::First(client.CallItem(wall, QStringLiteral("GetPropertyResultAsString"), {QStringLiteral("..\\Door\\Qty")})).toString(),
              QStringLiteral("12"));
    // A plain property through the properties interface.
    const QVariant name = BusClient::First(client.Call(wall, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                                       {QStringLiteral("org.quarvelle.Quarvelle9.IItem"), QStringLiteral("Name")}));
    // The reply of Get wraps the value in a D-Bus variant of its own, so it has to be unwrapped
    // before it can be read as text.
    EXPECT_EQ(name.value<QDBusVariant>().variant().toString(), QStringLiteral("Wall"));

    // An integer where text is expected is refused and not converted, and the error text names the
    // parameter concerned, here "Default".
    QDBusMessage wrong = client.CallItem(wall, QStringLiteral("GetPropertyResultAsString"), {QStringLiteral("Qty"), 5});
    EXPECT_EQ(wrong.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
    EXPECT_TRUE(wrong.errorMessage().contains(QLatin1String("Default"))) << wrong.errorMessage().toStdString();
    // Parameters without a default must be sent; a call with none of them fails in the same way as
    // one with a wrong type.
    QDBusMessage few = client.CallItem(wall, QStringLiteral("GetPropertyResultAsString"));
    EXPECT_EQ(few.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
}

// ExecuteScript over the bus stops at the script time limit with a bus
// error; a script within the limit answers, and the service serves on.
TEST_F(AutomationObjectsTest, BusExecuteScriptStopsAtTheTimeLimitWithABusError)
{
    const QString setting = QStringLiteral("HTTP Script Time Limit");
    // One second keeps the test short and lies well under the 10 seconds Wait allows, so the bus
    // error arrives before the client gives up.
    Settings()->SetSetting(setting, Value(int32_t(1)), false);
    Wall->Properties()->New(TqvScriptProperty::StaticClass(), QStringLiteral("Endless"),
                            QStringLiteral("while True do\nbegin\nend;"));
    Wall->Properties()->New(TqvScriptProperty::StaticClass(), QStringLiteral("Quick"), QStringLiteral("Result := 3;"));
    BusClient client(QStringLiteral("limit"));
    ASSERT_TRUE(client.Bus.isConnected());
    const QString wall = TqvAutomationService::ItemPath(Wall);
    const QString property = QStringLiteral("org.quarvelle.Quarvelle9.IPropertyObject");
    // GetProperty answers with the path of a property object; the script is then run by calling
    // ExecuteScript on that path.
    const QString endless =
        BusClient::First(client.CallItem(wall, QStringLiteral("GetProperty"), {QStringLiteral("Endless")}))
            .value<QDBusObjectPath>()
            .path();
    const QDBusMessage stopped = client.Call(endless, property, QStringLiteral("ExecuteScript"), {QString()});
    EXPECT_EQ(stopped.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(stopped.errorName(), QString::fromLatin1(cAutomationTimeLimitError));
    EXPECT_TRUE(stopped.errorMessage().contains(QLatin1String("time limit of 1 s"))) << stopped.errorMessage().toStdString();
    const QString quick =
        BusClient::First(client.CallItem(wall, QStringLiteral("GetProperty"), {QStringLiteral("Quick")}))
            .value<QDBusObjectPath>()
            .path();
    // This call goes out after the endless script was stopped, so its reply also shows that the
    // stop left the service working.
    const QDBusMessage answered = client.Call(quick, property, QStringLiteral("ExecuteScript"), {QString()});
    EXPECT_EQ(answered.type(), QDBusMessage::ReplyMessage) << answered.errorMessage().toStdString();
    // The setting would otherwise stay at one second for tests that run later in the same program.
    Settings()->SetSetting(setting, Value(int32_t(60)), false);
}

// Names a client gives lose their control characters, on a new item and on
// a renamed one, and the stored folder holds none.
TEST_F(AutomationObjectsTest, BusNamesLoseTheirControlCharacters)
{
    BusClient client(QStringLiteral("names"));
    ASSERT_TRUE(client.Bus.isConnected());
    const QString takeoff = TqvAutomationService::ItemPath(Takeoff);
    // The escape character, the line feed and the tab are dropped, while the printable characters
    // after the escape stay: what remains is "Sl[2Jab", the name looked up next.
    const QString made = BusClient::First(client.CallItem(takeoff, QStringLiteral("NewItem"),
                                                          {QString(), QStringLiteral("Sl\x1b[2Jab\n\t")}))
                             .value<QDBusObjectPath>()
                             .path();
    TqvTreeObject* slab = Takeoff->Items()->ByName(QStringLiteral("Sl[2Jab"));
    ASSERT_NE(slab, nullptr) << made.toStdString();
    // A rename goes through Set of the properties interface, which takes its value wrapped in a
    // variant. The bell character and the delete character (0x7f) are both removed, which leaves
    // "Beam".
    const QDBusMessage renamed =
        client.Call(TqvAutomationService::ItemPath(slab), QStringLiteral("org.freedesktop.DBus.Properties"),
                    QStringLiteral("Set"),
                    {QStringLiteral("org.quarvelle.Quarvelle9.IItem"), QStringLiteral("Name"),
                     QVariant::fromValue(QDBusVariant(QStringLiteral("Bea\x07m\x7f")))});
    EXPECT_EQ(renamed.type(), QDBusMessage::ReplyMessage) << renamed.errorMessage().toStdString();
    EXPECT_EQ(slab->GetName(), QStringLiteral("Beam"));
}

TEST_F(AutomationObjectsTest, BusCallsThatChangeTheJobAreOneNamedUndoStepEach)
{
    BusClient client(QStringLiteral("undo"));
    ASSERT_TRUE(client.Bus.isConnected());
    const QString takeoff = TqvAutomationService::ItemPath(Takeoff);
    const int before = Takeoff->Items()->Count();
    // No group of the program's is open: the call opens its own.
    PostChanges();
    // Counted after posting, so that a group still open from SetUp cannot be mistaken for the step
    // made by the bus call.
    const int steps = ChangeGroupList()->Count();
    // A call that only reads leaves the history as it was.
    EXPECT_EQ(BusClient::First(client.CallItem(takeoff, QStringLiteral("ChildCount"))).toInt(), before);
    EXPECT_EQ(ChangeGroupList()->Count(), steps);
    // A call that changes the job is posted as one step named after it.
    const QString made = BusClient::First(client.CallItem(takeoff, QStringLiteral("NewItem"), {QString(), QStringLiteral("Slab")}))
                             .value<QDBusObjectPath>()
                             .path();
    EXPECT_NE(made, QStringLiteral("/"));
    EXPECT_EQ(Takeoff->Items()->Count(), before + 1);
    // A fatal check, because Last is read next and must be the step this call added.
    ASSERT_EQ(ChangeGroupList()->Count(), steps + 1);
    TChangeGroup* last = ChangeGroupList()->Last();
    EXPECT_EQ(last->Name, QStringLiteral("NewItem"));
    // The step is already closed when the reply arrives, so a change made later cannot slip into
    // it.
    EXPECT_FALSE(last->Open());
    ChangeGroupList()->UndoButtonClick();
    EXPECT_EQ(Takeoff->Items()->Count(), before);
}

TEST_F(AutomationObjectsTest, BusItemDeletedAnswersNilAndHandlesGoWithTheirClient)
{
    auto* page = TqvTreeObject::New<TqvPage>(House, false, QString(), QStringLiteral("Page 1"));
    auto* area = TqvTreeObject::New<TqvArea>(Takeoff, false, QString(), QStringLiteral("Floor"));
    auto* section = TqvDrawObject::NewOnPage<TqvAreaSection>(area, page, QStringLiteral("Section"));
    section->GetPoints()->New()->SetPoint(TFloatPoint{3, 4});
    auto client = std::make_unique<BusClient>(QStringLiteral("handles"));
    const QString sectionPath = TqvAutomationService::ItemPath(section);
    // Items have a path that can be computed from the item itself, but a point is given out as a
    // handle, registered for the connection that asked for it.
    const QString point = BusClient::First(client->CallItem(sectionPath, QStringLiteral("GetPoint"), {0})).value<QDBusObjectPath>().path();
    ASSERT_TRUE(point.startsWith(QLatin1String("/Quarvelle/Handle/"))) << point.toStdString();
    // The unique name is read while the client is connected; it is needed after Leave to ask for
    // the handles left under it.
    const QString owner = client->Bus.baseService();
    EXPECT_EQ(AutomationService()->HandleCount(owner), 1);
    const QDBusMessage x = client->Call(point, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                        {QStringLiteral("org.quarvelle.Quarvelle9.IPoint"), QStringLiteral("X")});
    EXPECT_EQ(BusClient::First(x).value<QDBusVariant>().variant().toDouble(), 3.0);

    // Another connection cannot use the handle.
    BusClient other(QStringLiteral("other"));
    // The handle is live at this moment, yet another connection gets the same error as for a path
    // that does not exist.
    EXPECT_EQ(other.Call(point, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                         {QStringLiteral("org.quarvelle.Quarvelle9.IPoint"), QStringLiteral("X")}).errorName(),
              QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"));

    // The section is deleted: its path and the point answer nil.
    NewChangeGroup(QStringLiteral("Delete"));
    section->Delete();
    PostChanges();
    // The path of a deleted item still answers, with empty values and not with an error, so a
    // client holding an old path gets the same nil behaviour as a script.
    EXPECT_EQ(BusClient::First(client->CallItem(sectionPath, QStringLiteral("FullPath"))).toString(), QString());
    EXPECT_EQ(BusClient::First(client->CallItem(sectionPath, QStringLiteral("PointCount"))).toInt(), 0);
    // The handle also outlives its point: X read 3 before the deletion and reads 0 now.
    const QDBusMessage gone = client->Call(point, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                           {QStringLiteral("org.quarvelle.Quarvelle9.IPoint"), QStringLiteral("X")});
    EXPECT_EQ(BusClient::First(gone).value<QDBusVariant>().variant().toDouble(), 0.0);

    client->Leave();
    // News that a connection has left the bus arrives through the event loop, so the count falls
    // to 0 some time after Leave and has to be waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return AutomationService()->HandleCount(owner) == 0; }, 5000));
}

TEST_F(AutomationObjectsTest, IntrospectionListsTheMembersInOrderAndTheProxyCalls)
{
    const QString wall = TqvAutomationService::ItemPath(Wall);
    QProcess gdbus;
    // gdbus asks this very process for its description, so the event loop has to run while it
    // works. QProcess::waitForFinished would block the thread that must answer.
    gdbus.start(QStringLiteral("gdbus"), {QStringLiteral("introspect"), QStringLiteral("--session"), QStringLiteral("--dest"),
                                          BusClient::Service(), QStringLiteral("--object-path"), wall});
    // A process that failed to start also counts as not running; the output is then empty and the
    // next assertion reports it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gdbus.state() == QProcess::NotRunning; }, 10000));
    const QString out = QString::fromUtf8(gdbus.readAllStandardOutput());
    ASSERT_TRUE(out.contains(QLatin1String("interface org.quarvelle.Quarvelle9.IItem"))) << out.toStdString();
    qsizetype at = 0;
    // Each search starts where the previous member was found, so a member listed too early is
    // missed and the test fails. A miss leaves the position as it was, and the members after it
    // are still checked. Plain properties are skipped because they are listed without the
    // parenthesis searched for.
    for (const TAutoMember& m : Quarvelle9TypeLibrary().FindInterface(QStringLiteral("IItem"))->Members) {
        if (m.IsPlainProperty())
            continue;
        const qsizetype next = out.indexOf(m.Name + QLatin1Char('('), at);
        EXPECT_GE(next, at) << m.Name.toStdString();
        if (next >= 0)
            at = next;
    }
    // The default member's number reaches bus clients as an annotation, since D-Bus itself has no
    // such notion.
    EXPECT_TRUE(out.contains(QLatin1String("@org.quarvelle.Quarvelle9.DispId(\"0\")")));

    BusClient client(QStringLiteral("proxy"));
    // The typed proxy class talks over the client's connection, so it takes the same way through
    // the bus as the calls put together by hand.
    org::quarvelle::Quarvelle9::IItem proxy(BusClient::Service(), wall, client.Bus);
    QDBusPendingReply<QString> reply = proxy.GetPropertyResultAsString(QStringLiteral("..\\Door\\Qty"), QStringLiteral("none"));
    // Waits on a copy that shares its state with reply, so the value can be read from reply itself
    // afterwards.
    BusClient::Wait(reply);
    EXPECT_EQ(reply.value(), QStringLiteral("12"));
}

} // namespace

} // namespace qvAutomationObjectsTestFile
