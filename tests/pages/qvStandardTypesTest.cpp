// The standard types a new data folder starts with: which types a first run
// adds and in which units, what an item of each kind then shows as its
// quantity on a scaled page, the colours new items take, and that all of it
// is stored like any other object.
#include "MeasuredItem.h"
#include "TempDataDir.h"
#include "base/qvActionLog.h"
#include "base/qvNumberFormat.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvNumberProperty.h"
#include "model/qvObjectPaths.h"
#include "model/qvProperties.h"
#include "model/qvSettings.h"
#include "pages/qvArea.h"
#include "pages/qvCount.h"
#include "pages/qvLinear.h"
#include "pages/qvPage.h"
#include "pages/qvPageLegend.h"
#include "pages/qvPoints.h"
#include "pages/qvSections.h"
#include "pages/qvSegment.h"
#include "pages/qvStandardTypes.h"
#include "storage/qvRoot.h"

#include <gtest/gtest.h>

namespace {

// Checks the types a new data folder is given and how items made from them show quantities, units
// and colours. Start opens the root on a temporary folder, writes the measurement type and only
// then adds the types, whose units follow that setting. OpenJob builds a job with a scaled page,
// and NewItem puts a measured item there for tests to read through Result and Units. Root, number
// format, log folder and change groups are program-wide state, so SetUp and TearDown reset them.
// Objects belong to the open root: tests that reopen it find them again by path or GUID.
class StandardTypesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Expected texts such as "200.00" depend on the number format, so a default one replaces
        // whatever an earlier test left.
        SetNumberFormat(TqvNumberFormat());
        SetActionLogFolder(Log.path());
        ResetChangeGroups();
    }
    void TearDown() override
    {
        // Tests that close the root themselves arrive here without one. Finalising it now, before
        // the members are destroyed, means that its data folder still exists.
        if (Root())
            FinalizeRoot();
        ResetChangeGroups();
        SetActionLogFolder(QString());
    }
    // The program's order: the root on the data folder, the measurement type
    // of a first run, then the standard types.
    void Start(const QString& AMeasurementType = QStringLiteral("English"))
    {
        InitializeRoot(Data.path());
        // An empty argument leaves the setting unwritten.
        if (!AMeasurementType.isEmpty())
            Settings()->SetSetting(QStringLiteral("Default Measurement Type"), Value(AMeasurementType));
        EnsureStandardTypes();
    }
    void Restart()
    {
        // The same folder is opened again and no setting is written, so whatever the new root
        // shows of a test's work was read from storage. Pointers into the old root, House, Page
        // and Takeoff included, must not be used after this.
        FinalizeRoot();
        InitializeRoot(Data.path());
        EnsureStandardTypes();
    }
    TqvTreeObject* Types() { return Root()->Items()->ByName(QStringLiteral("Types")); }
    // Takes a path below the Types folder, with a backslash between the levels.
    TqvTreeObject* Type(const QString& APath) { return Root()->FindObject(QStringLiteral("\\Types\\") + APath); }
    static TqvProperty* Prop(TqvTreeObject* AObject, const char* AName)
    {
        return AObject ? AObject->Properties()->ByName(QLatin1String(AName)) : nullptr;
    }
    static QString Result(TqvTreeObject* AObject, const char* AName)
    {
        TqvProperty* p = Prop(AObject, AName);
        return p ? p->GetResultText() : QStringLiteral("<none>");
    }
    static QString Units(TqvTreeObject* AObject, const char* AName)
    {
        TqvProperty* p = Prop(AObject, AName);
        return p ? p->GetUnits() : QStringLiteral("<none>");
    }

    // A job with one page scaled 50 pixels per foot both ways.
    void OpenJob()
    {
        TqvTreeObject* jobs = Root()->Items()->FindOrNew(QStringLiteral("Jobs"), TqvFolder::StaticClass());
        House = TqvTreeObject::New<TqvItem>(jobs, false, QStringLiteral("Job"), QStringLiteral("House"));
        Job()->Open(House);
        Page = TqvTreeObject::New<TqvPage>(House, false, QString(), QStringLiteral("Sheet"));
        Page->SetScaleX(50);
        Page->SetScaleY(50);
        Page->SetScaleUnits(QStringLiteral("FT"));
        Takeoff = House->Items()->FindOrNew(QStringLiteral("Takeoff"), TqvFolder::StaticClass());
        // Posting here closes the set-up, so that a test's own changes are not mixed with it.
        PostChanges();
    }
    // A new item of the kind with its type, as the Takeoff tab makes it, and
    // one section on the page with the points given in page pixels.
    template <class T>
    T* NewItem(const QString& AType, const TArrayOfFloatPoint& APoints)
    {
        return NewMeasuredItem<T>(Takeoff, {Page}, AType, AType, APoints);
    }
    // The 10 x 20 foot rectangle at 50 pixels per foot.
    static TArrayOfFloatPoint Rectangle() { return {{100, 100}, {600, 100}, {600, 1100}, {100, 1100}}; }

    TempDataDir Log;
    TempDataDir Data;
    // These three are null until OpenJob has run. It replaces them on each call, so a test that
    // opens several roots in a loop must call it again for each.
    TqvTreeObject* House = nullptr;
    TqvPage* Page = nullptr;
    TqvTreeObject* Takeoff = nullptr;
};

TEST_F(StandardTypesTest, AFirstRunAddsTheFourKindsWithTheirSectionTypesAndStoresThem)
{
    Start();
    QStringList names;
    // The list is compared as it stands, so the order of the types counts as well as their names.
    for (TqvObject* o : Types()->Items()->List())
        names << o->GetName();
    EXPECT_EQ(names, (QStringList{"Area", "Linear", "Segment", "Count"}));
    for (const char* path : {"Area\\Area Section", "Area\\Area Subtract Section", "Area\\Area Label",
                             "Area\\Subtract Area Label", "Linear\\Linear Section", "Segment\\Segment Section",
                             "Count\\Count Section"})
        EXPECT_TRUE(Type(QString::fromLatin1(path))) << path;

    // Stored: a fresh start reads them back with their settings.
    Restart();
    ASSERT_TRUE(Type(QStringLiteral("Area")));
    // Qty is stored as a reference to Takeoff, not as a figure, so an item made from the type
    // works out its own.
    EXPECT_EQ(Prop(Type(QStringLiteral("Area")), "Qty")->GetFormula(), QStringLiteral("[Takeoff]"));
    EXPECT_EQ(Units(Type(QStringLiteral("Area")), "Qty"), QStringLiteral("sq ft"));
    EXPECT_TRUE(Type(QStringLiteral("Count\\Count Section")));
    // Nothing of the start-up is left for Undo.
    EXPECT_TRUE(UndoGroupName().isEmpty());
}

TEST_F(StandardTypesTest, TypesAreAddedOnlyToAnEmptyTypesFolder)
{
    InitializeRoot(Data.path());
    // InitializeRoot alone already provides the Types folder. One type of the user's own in it is
    // enough to keep the standard ones out.
    TqvTreeObject::New<TqvItem>(Types(), false, QString(), QStringLiteral("Wall"))->Save();
    EXPECT_FALSE(EnsureStandardTypes());
    ASSERT_EQ(Types()->Items()->Count(), 1);

    // A user who deleted every type gets them again at the next start; one
    // who kept any keeps exactly those.
    Types()->Items()->GetItem(0)->Delete();
    PostChanges();
    Restart();
    EXPECT_TRUE(Type(QStringLiteral("Area")));
    // Restart has just added the types, so this call finds the folder filled and reports false.
    EXPECT_FALSE(EnsureStandardTypes());
}

TEST_F(StandardTypesTest, UnitsFollowTheMeasurementTypeOfTheFirstRun)
{
    // The lower-case "metric" row shows that the setting is read without regard to case. Segment
    // and Count stay in EA under both systems because they count pieces.
    const struct
    {
        const char* Measurement;
        const char* Area;
        const char* Length;
        const char* Each;
    } cases[] = {{"English", "sq ft", "LF", "EA"}, {"Metric", "m²", "m", "EA"}, {"metric", "m²", "m", "EA"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Measurement);
        // Types go only into an empty folder, so each case needs one of its own. The root is
        // finalised at the end of the pass, before this folder goes out of scope.
        TempDataDir data;
        InitializeRoot(data.path());
        Settings()->SetSetting(QStringLiteral("Default Measurement Type"), Value(QString::fromUtf8(c.Measurement)));
        ASSERT_TRUE(EnsureStandardTypes());
        // The tables are read as UTF-8 because "²" takes two bytes there; read as Latin-1 it would
        // become two characters and not match.
        EXPECT_EQ(Units(Type(QStringLiteral("Area")), "Qty"), QString::fromUtf8(c.Area));
        EXPECT_EQ(Units(Type(QStringLiteral("Area")), "Linear Total"), QString::fromUtf8(c.Length));
        EXPECT_EQ(Units(Type(QStringLiteral("Linear")), "Qty"), QString::fromUtf8(c.Length));
        EXPECT_EQ(Units(Type(QStringLiteral("Segment")), "Qty"), QString::fromUtf8(c.Each));
        EXPECT_EQ(Units(Type(QStringLiteral("Count")), "Qty"), QString::fromUtf8(c.Each));
        // Only the end of the label text is compared: a type has no section to measure, so the
        // figure before the unit is of no interest.
        EXPECT_EQ(Result(Type(QStringLiteral("Area\\Area Label")), "Text").right(QString::fromUtf8(c.Area).size()),
                  QString::fromUtf8(c.Area));
        FinalizeRoot();
    }
}

TEST_F(StandardTypesTest, EachKindShowsItsQuantityWithUnits)
{
    Start();
    OpenJob();
    auto* area = NewItem<TqvArea>(QStringLiteral("Area"), Rectangle());
    // The rectangle is 500 by 1000 pixels, which at 50 pixels per foot is 10 by 20 feet: 10 * 20 =
    // 200 square feet, and 2 * (10 + 20) = 60 feet around.
    EXPECT_EQ(Result(area, "Qty"), QStringLiteral("200.00"));
    EXPECT_EQ(Units(area, "Qty"), QStringLiteral("sq ft"));
    EXPECT_EQ(Result(area, "Linear Total"), QStringLiteral("60.00"));
    EXPECT_DOUBLE_EQ(area->TakeoffSumOnPage(Page), 200);

    auto* linear = NewItem<TqvLinear>(QStringLiteral("Linear"), {{0, 0}, {1000, 0}, {1000, 1500}});
    // The two legs are 1000 + 1500 = 2500 pixels, and 2500 / 50 = 50 feet.
    EXPECT_EQ(Result(linear, "Qty"), QStringLiteral("50.00"));
    EXPECT_EQ(Units(linear, "Qty"), QStringLiteral("LF"));

    auto* count = NewItem<TqvCount>(QStringLiteral("Count"), {{10, 10}, {20, 20}, {30, 30}, {40, 40}});
    EXPECT_EQ(Result(count, "Qty"), QStringLiteral("4"));
    EXPECT_EQ(Units(count, "Qty"), QStringLiteral("EA"));

    auto* segment = NewItem<TqvSegment>(QStringLiteral("Segment"), {{0, 0}, {500, 0}});
    // A segment's quantity is its number of sticks, here 1; its length, 500 / 50 = 10 feet, is
    // found in Linear Total.
    EXPECT_EQ(Result(segment, "Qty"), QStringLiteral("1"));
    EXPECT_EQ(Result(segment, "Linear Total"), QStringLiteral("10.00"));

    // Prices follow the quantity.
    Prop(area, "Price Each")->SetFormula(QStringLiteral("2.5"));
    // 200 * 2.5 = 500: the total takes up a price that was set after the item was measured.
    EXPECT_EQ(Result(area, "Price Total"), QStringLiteral("500.00"));

    // The legend's row reads the page total with the item's units.
    Page->SetLegendVisible(true);
    // The legend is looked up only after it has been made visible, as a child of the page.
    auto* legend = dynamic_cast<TqvPageLegend*>(Page->Items()->ByName(QStringLiteral("Legend")));
    ASSERT_TRUE(legend);
    QList<TqvTakeoffItem*> rows;
    ASSERT_TRUE(legend->LegendItems(rows));
    QImage buffer(400, 400, QImage::Format_ARGB32);
    legend->GetPoints()->UpdateAs8PointBox(FloatRect(0, 0, 2000, 2000));
    const TqvLegendLayout layout = legend->ComputeLayout(buffer, FloatRect(0, 0, 2000, 2000), rows);
    QStringList values;
    for (const auto& row : layout.Rows)
        values << row.ValueText;
    // Legend figures have one decimal, unlike the item's own Qty: 200.0 against 200.00, and 4.0
    // for a count that shows 4. On failure the joined rows are printed.
    EXPECT_TRUE(values.contains(QStringLiteral("200.0 sq ft"))) << values.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(values.contains(QStringLiteral("4.0 EA"))) << values.join(QLatin1Char('|')).toStdString();
}

TEST_F(StandardTypesTest, MetricAreaReadsSquareMetres)
{
    Start(QStringLiteral("Metric"));
    OpenJob();
    // Naming another unit leaves the 50 pixels per unit alone, so the same rectangle still
    // measures 200, now in square metres.
    Page->SetScaleUnits(QStringLiteral("M"));
    auto* area = NewItem<TqvArea>(QStringLiteral("Area"), Rectangle());
    EXPECT_EQ(Result(area, "Qty") + QLatin1Char(' ') + Units(area, "Qty"), QStringLiteral("200.00 m²"));
}

// Quantities carry the unit of the page they were measured on, whatever the
// data folder's or the job's measurement type: the item, its section and the
// section's area label read the page's units with the figures of the points
// (10 x 20 units and a run of 50 at 50 pixels a unit).
TEST_F(StandardTypesTest, QuantitiesCarryTheUnitsOfThePageTheyWereMeasuredOn)
{
    // Folder and job are set against the page on purpose: where they disagree, the expected unit
    // is the page's. In the third row the folder is metric but the page is in feet, which gives
    // "sq ft" and "LF". MM has no text of its own, so it is used as it is, with "sq" in front for
    // areas.
    const struct
    {
        const char* Folder;
        const char* Job;
        const char* PageUnits;
        const char* PageType;
        const char* Area;
        const char* Length;
    } cases[] = {
        {"English", "Metric", "M", "Metric", "m²", "m"},
        {"English", "English", "M", "Metric", "m²", "m"},
        {"Metric", "English", "FT", "English", "sq ft", "LF"},
        {"English", "English", "FT", "English", "sq ft", "LF"},
        {"Metric", "Metric", "M", "Metric", "m²", "m"},
        // Another unit is named as it stands.
        {"English", "Metric", "MM", "Metric", "sq MM", "MM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Folder << " folder, " << c.Job << " job, " << c.PageUnits << " page");
        TempDataDir data;
        InitializeRoot(data.path());
        Settings()->SetSetting(QStringLiteral("Default Measurement Type"), Value(QString::fromUtf8(c.Folder)));
        ASSERT_TRUE(EnsureStandardTypes());
        OpenJob();
        // The page gets its units before an item is made, because an item takes them from the page
        // of its first section.
        NewChangeGroup(QStringLiteral("Scale"));
        House->SetMeasurementType(QString::fromUtf8(c.Job));
        Page->SetScaleUnits(QString::fromUtf8(c.PageUnits));
        Page->SetMeasurementType(QString::fromUtf8(c.PageType));
        PostChanges();
        const QString area = QString::fromUtf8(c.Area), length = QString::fromUtf8(c.Length);

        auto* room = NewItem<TqvArea>(QStringLiteral("Area"), Rectangle());
        EXPECT_EQ(Result(room, "Qty") + QLatin1Char(' ') + Units(room, "Qty"), QStringLiteral("200.00 ") + area);
        EXPECT_EQ(Units(room, "Area"), area);
        EXPECT_EQ(Units(room, "Takeoff"), area);
        EXPECT_EQ(Result(room, "Linear Total") + QLatin1Char(' ') + Units(room, "Linear Total"),
                  QStringLiteral("60.00 ") + length);
        // The item holds the page's unit in a property of its own, spelled as on the page: FT
        // here, although lengths are shown in LF.
        EXPECT_EQ(Result(room, "Scale Units"), QString::fromUtf8(c.PageUnits));
        auto* section = dynamic_cast<TqvSection*>(room->GetFirstSection());
        ASSERT_TRUE(section);
        EXPECT_EQ(Result(section, "Area") + QLatin1Char(' ') + Units(section, "Area"), QStringLiteral("200.00 ") + area);
        EXPECT_EQ(Units(section, "Linear Total"), length);
        NewChangeGroup(QStringLiteral("Show/Hide Labels"));
        // Turning the labels on is what provides the section's Label object, so it is looked up
        // only after the change is posted.
        section->SetLabelsVisible(true);
        PostChanges();
        auto* label = dynamic_cast<TqvDrawObject*>(section->Items()->ByName(QStringLiteral("Label")));
        ASSERT_TRUE(label);
        EXPECT_EQ(Result(label, "Text"), QStringLiteral("200.00 ") + area);

        auto* run = NewItem<TqvLinear>(QStringLiteral("Linear"), {{0, 0}, {1000, 0}, {1000, 1500}});
        EXPECT_EQ(Result(run, "Qty") + QLatin1Char(' ') + Units(run, "Qty"), QStringLiteral("50.00 ") + length);
        EXPECT_EQ(Units(run->GetFirstSection(), "Takeoff"), length);
        // Pieces have no length, so a count reads EA whatever the page's unit is.
        auto* count = NewItem<TqvCount>(QStringLiteral("Count"), {{10, 10}, {20, 20}});
        EXPECT_EQ(Result(count, "Qty") + QLatin1Char(' ') + Units(count, "Qty"), QStringLiteral("2 EA"));

        // Stored as shown.
        const QString guid = room->GetGUID();
        Root()->SaveTree();
        FinalizeRoot();
        InitializeRoot(data.path());
        // The job's contents are loaded explicitly before the item is looked up by its GUID.
        Root()->FindObject(QStringLiteral("\\Jobs\\House"))->LoadTree();
        TqvTreeObject* again = Root()->FindObject(guid);
        ASSERT_TRUE(again);
        EXPECT_EQ(Result(again, "Qty") + QLatin1Char(' ') + Units(again, "Qty"), QStringLiteral("200.00 ") + area);
        // The root is closed before the local data folder goes out of scope, and the change groups
        // are cleared so that the next pass does not start with groups about objects that are
        // gone.
        FinalizeRoot();
        ResetChangeGroups();
    }
}

// A new item shows the units it will be measured in before it has a
// section; its first section's page decides them, and undoing that section
// gives the item back as it was.
TEST_F(StandardTypesTest, TheFirstSectionDecidesTheItemsUnitsAndUndoRestoresThem)
{
    Start();
    OpenJob();
    NewChangeGroup(QStringLiteral("Metric Job"));
    House->SetMeasurementType(QStringLiteral("Metric"));
    PostChanges();
    NewChangeGroup(QStringLiteral("New Area"));
    auto* room = TqvTreeObject::New<TqvArea>(Takeoff, false, QStringLiteral("Area"), QStringLiteral("Room"));
    PostChanges();
    // No page is shown: the metric job's units.
    EXPECT_EQ(Units(room, "Qty"), QStringLiteral("m²"));
    EXPECT_EQ(Units(room, "Linear Total"), QStringLiteral("m"));
    EXPECT_EQ(Prop(room, "Scale Units"), nullptr);
    // Taken after the item's own change group is posted, so this is the state that undoing the
    // later groups must bring back.
    const QString before = room->GetAsXML();

    // The page in feet decides.
    NewChangeGroup(QStringLiteral("New Section"));
    // The job is metric but this page is in feet, so the first section turns the item's unit from
    // m² to sq ft.
    TqvSection* s = room->NewSection(Page, QString(), false);
    for (const TFloatPoint& p : Rectangle())
        s->GetPoints()->New()->SetPoint(p);
    PostChanges();
    EXPECT_EQ(Result(room, "Qty") + QLatin1Char(' ') + Units(room, "Qty"), QStringLiteral("200.00 sq ft"));
    EXPECT_EQ(Result(room, "Scale Units"), QStringLiteral("FT"));
    // A second section keeps what the first decided.
    NewChangeGroup(QStringLiteral("Metre Page"));
    auto* metres = TqvTreeObject::New<TqvPage>(House, false, QString(), QStringLiteral("Metres"));
    metres->SetScaleX(50);
    metres->SetScaleUnits(QStringLiteral("M"));
    PostChanges();
    NewChangeGroup(QStringLiteral("New Section"));
    // This section reads the unit of its own page, M, while the item stays with FT from the first.
    // It gets no points because only units are compared.
    TqvSection* other = room->NewSection(metres, QString(), false);
    PostChanges();
    EXPECT_EQ(Units(other, "Area"), QStringLiteral("m²"));
    EXPECT_EQ(Units(room, "Qty"), QStringLiteral("sq ft"));

    // Three groups were posted since the snapshot: the first section, the metre page and the
    // second section. Last() is asked again each time, so they are undone newest first, and the
    // section on the metre page goes before the page itself.
    ASSERT_TRUE(CancelChangeGroup(ChangeGroupList()->Last()->ChangeGroupHandle()));
    ASSERT_TRUE(CancelChangeGroup(ChangeGroupList()->Last()->ChangeGroupHandle()));
    ASSERT_TRUE(CancelChangeGroup(ChangeGroupList()->Last()->ChangeGroupHandle()));
    EXPECT_EQ(room->GetFirstSection(), nullptr);
    // Comparing the whole XML also catches leftovers, such as a Scale Units property that stayed
    // on the item.
    EXPECT_EQ(room->GetAsXML(), before);
    EXPECT_EQ(Units(room, "Qty"), QStringLiteral("m²"));
}

// Unit conversions read the metric texts: "m²" is a square metre, "m" a
// metre, "LF" a foot.
TEST_F(StandardTypesTest, UnitConversionsReadTheStandardTexts)
{
    Start();
    // Either this call adds the units or they are there already; the conversions below need them
    // in both cases.
    ASSERT_TRUE(EnsureBaseTypesAndUnits() || Root()->FindObject(QStringLiteral("\\_Units\\M")));
    TqvTreeObject* holder = TqvTreeObject::New<TqvItem>(Root(), false, QString(), QStringLiteral("Holder"));
    // The quantity is 1 throughout, so the result is the factor itself: a metre is 3.28084 feet,
    // which squared gives 10.7639 and cubed 35.3147. "m²" and "SQ M" name the same unit and give
    // 1.
    const struct
    {
        const char* Input;
        const char* Output;
        const char* Result;
    } cases[] = {
        {"m²", "sq ft", "10.7639"}, {"sq ft", "m²", "0.0929"}, {"m", "LF", "3.2808"},
        {"LF", "m", "0.3048"},      {"m²", "SQ M", "1.0000"},  {"m³", "CU FT", "35.3147"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Input << " to " << c.Output);
        TqvProperty* p = holder->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Quantity"),
                                                   QStringLiteral("1"));
        p->SetInputUnits(QString::fromUtf8(c.Input));
        p->SetUnits(QString::fromUtf8(c.Output));
        p->SetDecimalPlaces(QStringLiteral("4"));
        EXPECT_EQ(p->GetResultText(), QString::fromUtf8(c.Result));
        // Removed so that the next case makes its property afresh, with no units left from this
        // one.
        holder->Properties()->Delete(QStringLiteral("Quantity"));
    }
}

TEST_F(StandardTypesTest, NewItemsTakeTheirOwnColoursAndAnEditedTypeColour)
{
    Start();
    OpenJob();
    auto* first = NewItem<TqvArea>(QStringLiteral("Area"), Rectangle());
    auto* second = NewItem<TqvArea>(QStringLiteral("Area"), Rectangle());
    const TColor a = first->GetColor(), b = second->GetColor();
    EXPECT_NE(a, clNone);
    EXPECT_NE(a, b);
    // Each keeps its colour as its own stored number.
    bool ok = false;
    // A plain number in Color shows that the item holds a value of its own. A reference to the
    // type would fail toInt, and the item's colour could then change with the type.
    Prop(first, "Color")->GetFormula().toInt(&ok);
    EXPECT_TRUE(ok) << Prop(first, "Color")->GetFormula().toStdString();
    EXPECT_EQ(first->GetColor(), a);
    // Areas fill about a quarter opaque; sections draw in their item's colour.
    EXPECT_EQ(first->GetTransparency(), 191);
    auto* section = dynamic_cast<TqvSection*>(first->GetFirstSection());
    ASSERT_TRUE(section);
    EXPECT_EQ(section->GetColor(), a);

    // Once the type has a fixed colour, new items take it instead of one of their own; items made
    // earlier keep the number they stored.
    Prop(Type(QStringLiteral("Area")), "Color")->SetFormula(QStringLiteral("255"));
    auto* third = NewItem<TqvArea>(QStringLiteral("Area"), Rectangle());
    EXPECT_EQ(third->GetColor(), 255);
    EXPECT_EQ(first->GetColor(), a);
}

TEST_F(StandardTypesTest, ARestartKeepsItemsTheirQuantitiesAndColours)
{
    Start();
    OpenJob();
    auto* area = NewItem<TqvArea>(QStringLiteral("Area"), Rectangle());
    // GUID and colour are copied out before Restart, since area belongs to the root that it
    // closes.
    const QString guid = area->GetGUID();
    const TColor color = area->GetColor();
    Root()->SaveTree();
    PostChanges();

    Restart();
    TqvTreeObject* house = Root()->FindObject(QStringLiteral("\\Jobs\\House"));
    ASSERT_TRUE(house);
    // The house is found by path first and its tree loaded, and only then is the area looked up
    // inside it.
    house->LoadTree();
    auto* again = dynamic_cast<TqvArea*>(Root()->FindObject(guid));
    ASSERT_TRUE(again);
    EXPECT_EQ(Result(again, "Qty"), QStringLiteral("200.00"));
    EXPECT_EQ(Units(again, "Qty"), QStringLiteral("sq ft"));
    EXPECT_EQ(again->GetColor(), color);
}

TEST_F(StandardTypesTest, ShowingAnAreaLabelMakesAVisibleNoteWithTheAreaOnTheSection)
{
    Start();
    OpenJob();
    auto* area = NewItem<TqvArea>(QStringLiteral("Area"), Rectangle());
    auto* section = dynamic_cast<TqvSection*>(area->GetFirstSection());
    ASSERT_TRUE(section);
    NewChangeGroup(QStringLiteral("Show/Hide Labels"));
    // The label starts out hidden or absent, so it is switched on within a change group and read
    // after the group is posted.
    section->SetLabelsVisible(true);
    PostChanges();
    EXPECT_TRUE(section->GetLabelsVisible());
    auto* label = dynamic_cast<TqvDrawObject*>(section->Items()->ByName(QStringLiteral("Label")));
    ASSERT_TRUE(label);
    EXPECT_TRUE(label->GetVisible());
    EXPECT_EQ(Result(label, "Text"), QStringLiteral("200.00 sq ft"));
    // Drawn once, it sizes itself to its text and sits on the section's centre.
    QImage buffer(1200, 1200, QImage::Format_ARGB32);
    buffer.fill(Qt::white);
    // Buffer and view are both 1200 pixels square, so the label is drawn one to one and its box
    // can be compared with page coordinates.
    label->Draw(buffer, FloatRect(0, 0, 1200, 1200), true);
    const TFloatRect box = label->Bounds();
    EXPECT_GT(RectWidth(box), 0);
    // The section spans 100 to 600 across and 100 to 1100 down, so its centre is at (350, 600);
    // the 2 pixels leave room for rounding in the text's size.
    EXPECT_NEAR((box.Left + box.Right) / 2, 350, 2);
    EXPECT_NEAR((box.Top + box.Bottom) / 2, 600, 2);
}

} // namespace
