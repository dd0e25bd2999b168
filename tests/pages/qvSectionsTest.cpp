/*
 * Checks how takeoff sections measure themselves, inherit settings, run scripts and leave the
 * tree, using real tree objects on the page and item the fixture supplies. Sections are built from
 * pixel points, and their quantities follow from the page scale, with cut-outs taken off the
 * section they belong to. The fixture's Tools object stands for the drawing state, such as which
 * object is being recorded or modified, while Scripts and Events record what the sections trigger.
 * Tests that look at these records clear them first, so that only the step under test is seen.
 */
#include "qvTakeoffTestSupport.h"

#include "base/qvLocalize.h"
#include "platform/scripter/qsEngine.h"

#include <QCoreApplication>
#include <memory>

using SectionsTest = TakeoffFixture;

// The scale is in pixels per unit, so a 10 pixel side at scale 2 measures 5: area 25, closed
// length 20, and 15 for the open line, which lacks the fourth side.
TEST_F(SectionsTest, SquareQuantitiesFollowThePageScale)
{
    Page->SetScaleX(2);
    Page->SetScaleY(2);
    auto* area = NewSection(Item, Square(0, 0, 10));
    auto* open = NewSection<TqvSection>(Item, Square(0, 0, 10));
    EXPECT_DOUBLE_EQ(area->Area(), 25);
    EXPECT_DOUBLE_EQ(area->Linear(), 20); // closed: back to the first point
    EXPECT_DOUBLE_EQ(open->Linear(), 15);
    EXPECT_EQ(Function(area, "Area"), "25.00");
    // Function names are matched without regard to case, as "linear total" shows, and quantities
    // come back as text with two decimals.
    EXPECT_EQ(Function(area, "linear total"), "20.00");
    EXPECT_EQ(Function(area, "Point Count"), "4");
    EXPECT_EQ(Function(area, "Segment Count"), "4"); // an area counts its points
    EXPECT_EQ(Function(open, "Segment Count"), "3");
    EXPECT_EQ(Function(open, "Width"), "<unhandled>");

    // One axis unscaled falls back to the other; no scale at all measures 0.
    Page->SetScaleX(0);
    EXPECT_DOUBLE_EQ(area->Area(), 25);
    Page->SetScaleY(0);
    // A page without any scale must give 0 here, not a division by zero.
    EXPECT_DOUBLE_EQ(area->Area(), 0);
    EXPECT_DOUBLE_EQ(area->Linear(), 0);

    // Off any page a section measures in pixels.
    auto* loose = TqvDrawObject::NewOnPage<TqvAreaSection>(Item, nullptr, "Loose");
    for (const auto& p : Square(0, 0, 10))
        loose->GetPoints()->New()->SetPoint(p);
    EXPECT_DOUBLE_EQ(loose->Area(), 100);
}

// The 2 pixel cut-out measures 1 x 1 units at this scale, so the section falls from 25 to 24. The
// cut-out reports its own area as -1, but its length stays positive at 4.
TEST_F(SectionsTest, CutOutCountsNegativeUntilItLeaves)
{
    Page->SetScaleX(2);
    auto* s = NewSection(Item, Square(0, 0, 10));
    TqvSubtractSection* cut = NewCutOut(s, Square(4, 4, 2));
    ASSERT_TRUE(dynamic_cast<TqvAreaSubtractSection*>(cut));
    EXPECT_EQ(cut->GetName(), "Subtract Section");
    EXPECT_EQ(s->SubtractSections()->Count(), 1);
    EXPECT_DOUBLE_EQ(s->Area(), 24);
    EXPECT_DOUBLE_EQ(cut->Area(), -1);
    EXPECT_EQ(Function(cut, "Area"), "-1.00");
    EXPECT_EQ(Function(cut, "Linear Total"), "4.00");

    cut->Delete();
    EXPECT_EQ(s->SubtractSections()->Count(), 0);
    EXPECT_DOUBLE_EQ(s->Area(), 25);
}

TEST_F(SectionsTest, CutOutDeletesItselfWithItsLastPointUnlessBeingEdited)
{
    auto* s = NewSection(Item, Square(0, 0, 10));
    TqvSubtractSection* cut = NewCutOut(s, {{4, 4}});
    // While the cut-out is the object being modified, it may lose its last point and stay, so that
    // an edit can go on and add new points.
    Tools.Modifying = cut;
    cut->GetPoints()->Items(0)->Delete();
    ASSERT_EQ(s->SubtractSections()->Count(), 1);

    cut->GetPoints()->New()->SetPoint({5, 5});
    Tools.Modifying = nullptr;
    TqvSubtractSection* watched = cut;
    // The guard sets watched to null when the object is freed, which lets the test see the
    // deletion without touching freed memory.
    TqvMonitorGuard<TqvSubtractSection> g(watched);
    cut->GetPoints()->Items(0)->Delete();
    EXPECT_EQ(watched, nullptr);
    EXPECT_EQ(s->SubtractSections()->Count(), 0);
}

// During recording the last point follows the pointer and is not yet placed. It is left out only
// when both conditions hold: the section is being recorded and the pointer is in the view.
TEST_F(SectionsTest, PointUnderThePointerIsNotCountedWhileRecording)
{
    auto* s = NewSection(Item, Square(0, 0, 10));
    Tools.Recording = s;
    EXPECT_EQ(s->PointCount(), 4);
    Tools.PointerInView = true;
    EXPECT_EQ(s->PointCount(), 3);
    EXPECT_EQ(Function(s, "Point Count"), "3");
}

// A setting is looked up in the section first, then in its item, then in the defaults, so giving
// the item a value later changes what the section reports until the section has a value of its
// own.
TEST_F(SectionsTest, DefaultsComeFromTheItem)
{
    auto* s = NewSection(Item, Square(0, 0, 10));
    EXPECT_EQ(s->GetTransparency(), TqvAreaSection::DefaultTransparency());
    Item->Properties()->SetValue("Transparency", Value(int32_t(77)), TqvNumberProperty::StaticClass());
    Item->Properties()->SetValue("LineWidth", Value(2.5), TqvNumberProperty::StaticClass());
    Item->Properties()->SetValue("LineSide", Value("right"));
    s->Properties()->SetValue("Color", Value(int32_t(0x0000FF))); // refreshes nothing of the item
    EXPECT_EQ(s->GetTransparency(), 77);
    EXPECT_EQ(s->GetLineWidth(), 2.5);
    EXPECT_EQ(s->GetLineSide(), lsRight);
    s->SetTransparency(5); // its own value wins
    EXPECT_EQ(s->GetTransparency(), 5);

    // A section outside any item uses the draw object's defaults.
    auto* loose = TqvDrawObject::NewOnPage<TqvSection>(Root, Page, "Loose");
    EXPECT_EQ(loose->GetTransparency(), 180);
    EXPECT_EQ(loose->GetLineWidth(), -1);
    EXPECT_EQ(loose->ParentTakeoffItem(), nullptr);
}

TEST_F(SectionsTest, TextureSizePropertiesAreCreatedOnDemand)
{
    auto* s = NewSection(Item, Square(0, 0, 10));
    EXPECT_FALSE(s->Properties()->ByName("Texture Width"));
    // The getters are called for their side effect: reading a missing texture size creates the
    // property that the loop then inspects.
    s->GetTextureWidth();
    s->GetTextureHeight();
    for (const char* name : {"Texture Width", "Texture Height"}) {
        SCOPED_TRACE(name);
        TqvProperty* p = s->Properties()->ByName(name);
        ASSERT_TRUE(p);
        EXPECT_TRUE(p->InheritsFrom(TqvNumberProperty::StaticClass()));
        EXPECT_EQ(p->GetFormula(), "[..]");
        EXPECT_EQ(p->Group(), "Fill");
        EXPECT_EQ(p->Units(), "px");
        EXPECT_EQ(p->InputUnits(), "[..]");
    }
}

TEST_F(SectionsTest, ItemDigitizerScriptsRunAfterTheSectionsOwn)
{
    auto* s = NewSection(Item, Square(0, 0, 10));
    s->Properties()->New(TqvScriptProperty::StaticClass(), "OnPointAdded", "section");
    s->OnNewPoint(s->GetPoints()->Items(2));
    // Each record holds the script's name and the index of the point passed to it, here the third
    // point.
    EXPECT_EQ(Scripts.Runs, QStringList{"OnPointAdded(2)"}); // the item has none

    Item->Properties()->New(TqvScriptProperty::StaticClass(), "OnPointAdded", "item");
    Item->Properties()->New(TqvScriptProperty::StaticClass(), "OnDoneRecordingSection", "item");
    Scripts.Runs.clear();
    s->OnNewPoint(s->GetPoints()->Items(1));
    // One point now triggers two runs, the section's script and the item's, both with the same
    // index.
    EXPECT_EQ(Scripts.Runs, (QStringList{"OnPointAdded(1)", "OnPointAdded(1)"}));

    Scripts.Runs.clear();
    Events.Events.clear();
    // Starts as true so that the false expected below must have been written by RecordingDone.
    bool freed = true;
    s->RecordingDone(freed);
    EXPECT_FALSE(freed);
    EXPECT_EQ(Scripts.Runs, QStringList{"OnDoneRecordingSection()"});
    ASSERT_EQ(Events.Events.size(), 1);
    EXPECT_EQ(Events.Events[0], qMakePair(6, s->GetGUID()));
}

TEST_F(SectionsTest, DeletingASectionTellsClientsAndRunsTheItemScript)
{
    auto* s = NewSection(Item, Square(0, 0, 10));
    Item->Properties()->New(TqvScriptProperty::StaticClass(), "OnSectionDeleted", "x");
    Item->Properties()->New(TqvScriptProperty::StaticClass(), "OnSectionDelete", "x");
    // Selected beforehand so that the later check shows the deletion cleared the selection.
    Item->SetSelected(true);
    Events.Events.clear();
    // The section is gone after this call, so the checks below use only the page, the item and the
    // records.
    s->Delete();
    EXPECT_EQ(Page->GetDrawList()->Count(), 0);
    ASSERT_FALSE(Events.Events.isEmpty());
    // The last event carries the GUID of the item, not that of the deleted section.
    EXPECT_EQ(Events.Events.last(), qMakePair(11, Item->GetGUID()));
    EXPECT_FALSE(Item->GetSelected());
    EXPECT_TRUE(Scripts.Runs.contains("OnSectionDeleted()"));
}

TEST_F(SectionsTest, NewSectionGetsTypeAndVisibility)
{
    auto* s = NewSection(Item, Square(0, 0, 10));
    EXPECT_EQ(s->Properties()->GetValueString("Type", ""), "Area Section");
    EXPECT_TRUE(s->Properties()->ByName("Visible"));
    EXPECT_EQ(s->ParentTakeoffItem(), Item);
    TqvSubtractSection* cut = NewCutOut(s, Square(4, 4, 2));
    // A cut-out belongs to its section, yet its parent takeoff item is the one that owns the
    // section.
    EXPECT_EQ(cut->ParentTakeoffItem(), Item);
    EXPECT_EQ(cut->CutSection(), s);
    // A cut-out takes its page link from its section.
    EXPECT_EQ(cut->Properties()->GetFormula("PageGUID"), "[..]");

    // Leaving the item remembers it.
    TqvTreeObject* other = TqvTreeObject::New<TqvArea>(Root, false, QString(), "Other");
    // Adding the section to another item's list moves it there, which updates both the current and
    // the previous parent.
    other->Items()->Add(s);
    EXPECT_EQ(s->PreviousParentTakeoffItem(), Item);
    EXPECT_EQ(s->ParentTakeoffItem(), other);
}

// ---- Digitizer scripts through the real script engine ------------------------------------

namespace {
// Runs scripts on the program's script engine, in the dialect asked for.
class EngineScripts : public IqvScriptService
{
public:
    struct Script : IqvScript
    {
        explicit Script(TqsDialect ADialect) : Engine(ADialect) {}
        void AddConstant(const QString& AName, const QVariant& AValue) override
        {
            Engine.AddConstant(AName, TqsVariant::FromQVariant(AValue));
        }
        // The source is handed to the engine just before the run, and the result is converted for
        // the caller to read afterwards. The arguments and flags are ignored here.
        void Execute(const QStringList&, bool, bool, bool) override
        {
            Engine.SetSource(SourceCode);
            ScriptResult = Engine.Execute().ToQVariant();
        }
        TqsEngine Engine;
    };
    std::unique_ptr<IqvScript> CreateScript(TqvScriptDialect ADialect) override
    {
        return std::make_unique<Script>(ADialect == sdBasic ? qdBasic : qdPascal);
    }
};

class SectionAutomation : public RecordingEvents
{
public:
    // The prefix makes the value of the script's Section constant recognisable in the result.
    QVariant AutomationItem(const QString& AGUID) override { return QStringLiteral("item ") + AGUID; }
};
}

TEST_F(SectionsTest, DigitizerScriptRunsInTheDialectOfItsPropertyWithItsConstants)
{
    // The services are given the addresses of locals, so the fixture's own recorders have to be
    // set again before the test returns. No ASSERT stands in between, because its early return
    // would skip that.
    EngineScripts engine;
    SetScriptService(&engine);
    SectionAutomation automation;
    SetAutomationEvents(&automation);
    auto* section = NewSection(Item, Square(0, 0, 10));
    auto* p = static_cast<TqvScriptProperty*>(
        Item->Properties()->New(TqvScriptProperty::StaticClass(), QStringLiteral("OnGetMouseHintText"),
                                QStringLiteral("Result = ItemPath & \"|\" & ItemGUID & \"|\" & Section")));
    // The script joins its texts with & in Basic syntax, so the language has to be set on the
    // property before the script runs; the service picks the engine's dialect from it.
    p->SetScriptLanguage(qvlBasic);
    QVariant result;
    section->ExecuteDigitizerScript(QStringLiteral("OnGetMouseHintText"), {}, result);
    EXPECT_EQ(result.toString(), Item->FullPath() + "|" + Item->GetGUID() + "|item " + section->GetGUID());

    // The section's own scripts go through the tree's runner too.
    auto* own = static_cast<TqvScriptProperty*>(section->Properties()->New(
        TqvScriptProperty::StaticClass(), QStringLiteral("OnStartRecording"),
        QStringLiteral("Dim x\nx = ItemPath & ItemGUID")));
    own->SetScriptLanguage(qvlBasic);
    section->DoOnStartRecording();
    SetAutomationEvents(&Events);
    SetScriptService(&Scripts);
}

// The cut-out is emptied through its stored text instead of point by point. Its removal is posted
// to the event loop, because freeing it while its points are being read would leave the caller
// with a dead object. Neither its own nor the item's point-delete scripts may run.
TEST_F(SectionsTest, EmptyPointsTextRemovesTheCutOutAfterwardsWithoutDeleteScripts)
{
    Page->SetScaleX(1);
    auto* section = NewSection(Item, Square(0, 0, 10));
    auto* cut = NewCutOut(section, Square(2, 2, 2));
    for (const char* name : {"OnPointDelete", "OnPointDeleted"}) {
        cut->Properties()->SetValue(name, Value("x"), TqvScriptProperty::StaticClass());
        Item->Properties()->SetValue(name, Value("x"), TqvScriptProperty::StaticClass());
    }
    Scripts.Runs.clear();
    TqvSubtractSection* watched = cut;
    TqvMonitorGuard<TqvSubtractSection> guard(watched);
    cut->Properties()->SetValue(QStringLiteral("DigitizerData"), Value(QStringLiteral("<Points/>")),
                                TqvTextProperty::StaticClass());
    // Reading the points reloads them; the object stays while it is in use.
    EXPECT_EQ(cut->GetPoints()->Count(), 0);
    ASSERT_TRUE(watched);
    EXPECT_TRUE(Scripts.Runs.isEmpty()) << Scripts.Runs.join(' ').toStdString();
    EXPECT_DOUBLE_EQ(section->Area(), 100);

    // Delivers the posted removal now; until this call the cut-out exists with no points.
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(watched);
    EXPECT_TRUE(Scripts.Runs.isEmpty()) << Scripts.Runs.join(' ').toStdString();
    EXPECT_TRUE(Groups().contains(QStringLiteral("15:") + cgsDeleteItems)) << Groups().join(' ').toStdString();
}

// The same empty text as in the test before, but with the cut-out marked as being modified, so it
// must also outlive the posted events.
TEST_F(SectionsTest, CutOutBeingEditedKeepsAnEmptyPointsText)
{
    auto* section = NewSection(Item, Square(0, 0, 10));
    TqvSubtractSection* cut = NewCutOut(section, Square(2, 2, 2));
    TqvMonitorGuard<TqvSubtractSection> guard(cut);
    Tools.Modifying = cut;
    cut->Properties()->SetValue(QStringLiteral("DigitizerData"), Value(QStringLiteral("<Points/>")),
                                TqvTextProperty::StaticClass());
    EXPECT_EQ(cut->GetPoints()->Count(), 0);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(cut);
    Tools.Modifying = nullptr;
}

TEST_F(SectionsTest, DrawListCountsShowsAndHidesItsSections)
{
    auto* a = NewSection(Item, Square(0, 0, 10));
    NewSection(Item, Square(20, 0, 10));
    auto* cut = NewCutOut(a, Square(2, 2, 2));
    cut->SetPage(Page);
    auto* shape = NewShape("Not a section", {{0, 0}, {5, 5}});
    TqvDrawObjectList* list = Page->GetDrawList();
    // Two sections, one cut-out and one plain shape. The shape is in the list to show that
    // counting and hiding pass it over.
    ASSERT_EQ(list->Count(), 4);
    EXPECT_EQ(list->SectionCount(), 3); // cut-outs are sections too
    EXPECT_EQ(list->VisibleSectionCount(), 3);
    list->SetSectionsVisible(false);
    EXPECT_EQ(list->VisibleSectionCount(), 0);
    EXPECT_FALSE(a->GetVisible());
    EXPECT_TRUE(shape->GetVisible());
    list->SetSectionsVisible(true);
    EXPECT_EQ(list->VisibleSectionCount(), 3);
}
