// The script functions that act on takeoff items, sections, pages, the
// selection and list data, on a job with a scaled active page: sections and
// their labels and drawing order, hit tests, trimming, the segment layouts
// (the Get forms answered through the line pick), the view port, selection
// and editing, deleting, type re-application and list datasets.
#include "RecordingServices.h"
#include "qvScriptFunctionsTestSupport.h"
#include "base/qvActionLog.h"
#include "model/qvChangeGroups.h"
#include "model/qvScriptProperty.h"
#include "model/qvSettings.h"
#include "model/qvTypes.h"
#include "pages/qvArea.h"
#include "pages/qvDrawList.h"
#include "pages/qvPage.h"
#include "pages/qvPoints.h"
#include "pages/qvSegment.h"
#include "storage/qvADOList.h"
#include "storage/qvDBConnection.h"

#include <algorithm>
#include <deque>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvScriptFunctionsTakeoffTestFile {

namespace {

class ActivePageTools : public IqvPointerTools
{
public:
    TqvObject* ActivePage() override { return Active; }
    TqvObject* Active = nullptr;
};

// Answers the properties dialog from a queue (empty: cancelled) and keeps
// the objects it was shown for.
class QueuedPropertyEditing : public IqvPropertyEditing
{
public:
    bool EditProperties(TqvObject* AItem, const QString&) override
    {
        Shown << AItem;
        if (Answers.empty())
            return false;
        const bool a = Answers.front();
        Answers.pop_front();
        return a;
    }
    std::deque<bool> Answers;
    QList<TqvObject*> Shown;
};

class ScriptTakeoffFunctionsTest : public ScriptFunctionsTest
{
protected:
    void SetUp() override
    {
        ScriptFunctionsTest::SetUp();
        ResetChangeGroups();
        SetPointerTools(&Tools);
        SetLinePick(&Pick);
        SetPropertyEditing(&Editing);
        SetAutomationEvents(&Events);
        Page = TqvTreeObject::New<TqvPage>(House, false, QString(), QStringLiteral("Page 1"));
        // 48 pixels a foot: a spacing of 16 inches is 64 pixels.
        Page->SetScaleX(48);
        Page->SetMeasurementType(QStringLiteral("English"));
        Tools.Active = Page;
        Floor = TqvTreeObject::New<TqvArea>(Takeoff, false, QString(), QStringLiteral("Floor"));
        Joists = TqvTreeObject::New<TqvSegment>(Takeoff, false, QString(), QStringLiteral("Joists"));
    }
    void TearDown() override
    {
        SetAutomationEvents(nullptr);
        SetPropertyEditing(nullptr);
        SetLinePick(nullptr);
        SetPointerTools(nullptr);
        ResetChangeGroups();
        ScriptFunctionsTest::TearDown();
    }
    template <class T = TqvAreaSection>
    T* NewSection(TqvTreeObject* AParent, const TArrayOfFloatPoint& APoints)
    {
        auto* s = TqvDrawObject::NewOnPage<T>(AParent, Page, QStringLiteral("Section"));
        for (const auto& p : APoints)
            s->GetPoints()->New()->SetPoint(p);
        return s;
    }
    static TArrayOfFloatPoint Square(double ALeft, double ATop, double ASize)
    {
        return {{ALeft, ATop}, {ALeft + ASize, ATop}, {ALeft + ASize, ATop + ASize}, {ALeft, ATop + ASize}};
    }
    // The sticks of the joists as "x1,y1-x2,y2" (ends in either order),
    // sorted; sticks trimmed away entirely (no points left) are left out.
    QStringList Sticks() const
    {
        QStringList r;
        for (int i = 0; TqvSection* s = Joists->GetSection(i); ++i) {
            if (s->GetPoints()->Count() == 0)
                continue;
            if (s->GetPoints()->Count() != 2) {
                r << QStringLiteral("%1 points").arg(s->GetPoints()->Count());
                continue;
            }
            TFloatPoint a = s->GetPoints()->Items(0)->Point(), b = s->GetPoints()->Items(1)->Point();
            if (b.X < a.X || (b.X == a.X && b.Y < a.Y))
                std::swap(a, b);
            r << QStringLiteral("%1,%2-%3,%4").arg(std::round(a.X)).arg(std::round(a.Y)).arg(std::round(b.X)).arg(std::round(b.Y));
        }
        r.sort();
        return r;
    }
    // A Pascal script property of the object.
    static TqvScriptProperty* NewScript(TqvTreeObject* AObject, const QString& AName, const QString& ASource)
    {
        auto* p = static_cast<TqvScriptProperty*>(
            AObject->Properties()->New(TqvScriptProperty::StaticClass(), AName, ASource));
        p->SetScriptLanguage(qvlPascal);
        return p;
    }
    // The named change groups opened (14) or posted (15); the root's own
    // unnamed groups are left out.
    QStringList Groups(int AEvent) const { return Events.Texts(AEvent).filter(QStringLiteral("Layout")); }
    QString NewestLogLine() const { return ActionLogList()->Lines().value(0); }

    ActivePageTools Tools;
    QueuedLinePick Pick;
    QueuedPropertyEditing Editing;
    AutomationEventRecorder Events;
    TqvPage* Page = nullptr;
    TqvArea* Floor = nullptr;
    TqvSegment* Joists = nullptr;
};

// ---- Sections, labels, drawing order and hit tests ------------------------------------

TEST_F(ScriptTakeoffFunctionsTest, NewSectionsGoOnTheActivePageAndTakeItsFocus)
{
    const QString made = Eval(qdPascal, "NewSection('" + Path(Floor) + "', 'North')").toString();
    auto* section = dynamic_cast<TqvAreaSection*>(Root()->FindObject(made));
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->Parent(), Floor);
    EXPECT_EQ(section->GetName(), QStringLiteral("North"));
    EXPECT_EQ(section->GetPage(), Page);
    EXPECT_EQ(Page->GetDrawList()->FocusedRaw(), section);
    // Without a name the section gets the default one.
    const QString unnamed = Eval(qdBasic, "NewSection('" + Path(Floor) + "')").toString();
    ASSERT_NE(Root()->FindObject(unnamed), nullptr);
    EXPECT_FALSE(Root()->FindObject(unnamed)->GetName().isEmpty());

    // A cut-out of an area section, focused too.
    const QString cut = Eval(qdBasic, "NewSubtractSection('" + made + "')").toString();
    auto* subtract = dynamic_cast<TqvSubtractSection*>(Root()->FindObject(cut));
    ASSERT_NE(subtract, nullptr);
    EXPECT_EQ(subtract->Parent(), section);
    EXPECT_EQ(Page->GetDrawList()->FocusedRaw(), subtract);

    // Anything else gives the empty text and makes nothing.
    const int children = Floor->Items()->Count();
    for (const QString& call : {"NewSection('" + Path(Takeoff) + "')", QStringLiteral("NewSection('\\None')"),
                                "NewSubtractSection('" + Path(Floor) + "')", "NewSubtractSection('" + cut + "')"}) {
        SCOPED_TRACE(call.toStdString());
        EXPECT_EQ(Eval(qdPascal, call).toString(), QString());
    }
    EXPECT_EQ(Floor->Items()->Count(), children);
    EXPECT_EQ(section->Items()->Count(), 1);
}

TEST_F(ScriptTakeoffFunctionsTest, LabelsAndDrawingOrderFollowTheScript)
{
    TqvAreaSection* a1 = NewSection(Floor, Square(0, 0, 10));
    TqvAreaSection* a2 = NewSection(Floor, Square(20, 0, 10));
    auto* other = TqvTreeObject::New<TqvArea>(Takeoff, false, QString(), QStringLiteral("Ceiling"));
    TqvAreaSection* b = NewSection(other, Square(40, 0, 10));
    TqvDrawObjectList* list = Page->GetDrawList();
    auto index = [list](TqvDrawObject* o) { return list->IndexOf(o); };

    RunScript(qdPascal, "ShowLabel('" + Path(a1) + "', False);");
    EXPECT_FALSE(a1->GetLabelsVisible());
    RunScript(qdBasic, "ShowLabel \"" + Path(a1) + "\", True");
    EXPECT_TRUE(a1->GetLabelsVisible());
    // A takeoff item is no section: nothing happens.
    RunScript(qdPascal, "ShowLabel('" + Path(Floor) + "', False);");

    // The front is the start of the draw list. An item moves all its sections.
    RunScript(qdPascal, "SendToBack('" + Path(Floor) + "');");
    EXPECT_LT(index(b), index(a1));
    EXPECT_LT(index(b), index(a2));
    RunScript(qdBasic, "BringToFront \"" + Path(Floor) + "\"");
    EXPECT_GT(index(b), index(a1));
    EXPECT_GT(index(b), index(a2));
    RunScript(qdPascal, "BringToFront('" + Path(b) + "');");
    EXPECT_EQ(index(b), 0);
    RunScript(qdBasic, "SendToBack \"" + Path(b) + "\"");
    EXPECT_EQ(index(b), list->Count() - 1);
    // Paths that name nothing drawn change nothing.
    const QList<TqvDrawObject*> before = list->List();
    RunScript(qdPascal, "BringToFront('\\None'); SendToBack('" + Path(Takeoff) + "');");
    EXPECT_EQ(list->List(), before);
}

TEST_F(ScriptTakeoffFunctionsTest, HitTestAsksTheSectionOrAnyOfTheItemsSections)
{
    TqvAreaSection* left = NewSection(Floor, Square(0, 0, 100));
    NewSection(Floor, Square(200, 0, 100));
    const struct
    {
        QString Path;
        double X, Y;
        int Hit;
    } cases[] = {
        {Path(left), 50, 50, 1},      {Path(left), 250, 50, 0},  {Path(Floor), 250, 50, 1},
        {Path(Floor), 150, 50, 0},    {Path(Takeoff), 50, 50, 0}, {QStringLiteral("\\None"), 50, 50, 0},
    };
    for (TqsDialect d : cDialects)
        for (const auto& c : cases) {
            SCOPED_TRACE(QStringLiteral("%1 at %2,%3 (%4)").arg(c.Path).arg(c.X).arg(c.Y).arg(int(d)).toStdString());
            EXPECT_EQ(Eval(d, QStringLiteral("HitTest('%1', %2, %3)").arg(c.Path).arg(c.X).arg(c.Y)).toInt(), c.Hit);
        }
}

// ---- Trimming and segment layouts -----------------------------------------------------

TEST_F(ScriptTakeoffFunctionsTest, TrimToAreaCutsTheSegmentItemToAnAreaOrASection)
{
    TqvAreaSection* outline = NewSection(Floor, Square(100, 100, 200));
    NewSection(Floor, Square(400, 100, 200));
    auto* stick = NewSection<TqvSegmentSection>(Joists, {{200, 200}, {500, 200}});
    // Another kind, or a missing object, changes nothing.
    RunScript(qdPascal, "TrimToArea('" + Path(Takeoff) + "', '" + Path(Joists) + "'); TrimToArea('" + Path(Floor) +
                            "', '" + Path(Floor) + "'); TrimToArea('\\None', '" + Path(Joists) + "');");
    EXPECT_EQ(Sticks(), QStringList{"200,200-500,200"});
    // An area item keeps the pieces inside any of its sections.
    RunScript(qdPascal, "TrimToArea('" + Path(Floor) + "', '" + Path(Joists) + "');");
    EXPECT_EQ(Sticks(), (QStringList{"200,200-300,200", "400,200-500,200"}));
    for (int i = Joists->Items()->Count() - 1; i >= 0; --i)
        Joists->Items()->GetItem(i)->Delete();

    // A segment section names its item; an area section trims to itself alone.
    stick = NewSection<TqvSegmentSection>(Joists, {{200, 250}, {500, 250}});
    RunScript(qdBasic, "TrimToArea \"" + Path(outline) + "\", \"" + Path(stick) + "\"");
    EXPECT_EQ(Sticks(), QStringList{"200,250-300,250"});
}

TEST_F(ScriptTakeoffFunctionsTest, DrawLayoutsMakeSticksInOneChangeGroup)
{
    AddToActionLog(QStringLiteral("marker"));
    // A vertical span at x 100 repeated along a run of 200 pixels.
    EXPECT_EQ(Eval(qdPascal, "DrawOneWayLayout('" + Path(Joists) +
                                 "', 100, 0, 100, 200, 100, 100, 300, 100, False, False, 16, '')")
                  .toInt(),
              1);
    EXPECT_EQ(Sticks(), (QStringList{"100,0-100,200", "164,0-164,200", "228,0-228,200", "292,0-292,200"}));
    EXPECT_TRUE(NewestLogLine().endsWith(QStringLiteral(" - Joist Script Function Executed: DrawOneWayLayout")));
    EXPECT_EQ(Groups(14), QStringList{"One Way Layout"});
    EXPECT_EQ(Groups(15), QStringList{"One Way Layout"});
    // The grid of the two-way form.
    auto clear = [this] {
        for (int i = Joists->Items()->Count() - 1; i >= 0; --i)
            Joists->Items()->GetItem(i)->Delete();
    };
    clear();
    EXPECT_EQ(Eval(qdBasic, "DrawTwoWayLayout('" + Path(Joists) + "', 0, 0, 0, 128, 0, 0, 128, 0, False, False, 16, '')")
                  .toInt(),
              1);
    EXPECT_EQ(Sticks(), (QStringList{"0,0-0,128", "0,0-128,0", "0,128-128,128", "0,64-128,64", "128,0-128,128",
                                     "64,0-64,128"}));
    EXPECT_EQ(Groups(15), (QStringList{"One Way Layout", "Two Way Layout"}));
    // With an area section the sticks reach across it and are trimmed to it.
    clear();
    TqvAreaSection* outline = NewSection(Floor, Square(100, 100, 200));
    EXPECT_EQ(Eval(qdBasic, "DrawOneWayLayout('" + Path(Joists) + "', 150, 200, 250, 200, 200, 100, 200, 300, False, "
                                "False, 16, '" + Path(outline) + "')")
                  .toInt(),
              1);
    EXPECT_EQ(Sticks(), (QStringList{"100,136-300,136", "100,200-300,200", "100,264-300,264"}));

    // A failing layout (a spacing of 0) still posts its group and gives 1;
    // its message reaches the user.
    Events.List.clear();
    EXPECT_EQ(Eval(qdPascal, "DrawOneWayLayout('" + Path(Joists) +
                                 "', 100, 0, 100, 200, 100, 100, 300, 100, False, False, 0, '')")
                  .toInt(),
              1);
    EXPECT_EQ(Groups(15), QStringList{"One Way Layout"});
    EXPECT_EQ(Dialogs.Messages, QStringList{"The spacing must be greater than 0."});
}

TEST_F(ScriptTakeoffFunctionsTest, GetLayoutsAskForTheSpanAndTheRunLines)
{
    Pick.Lines = {FloatLine(100, 0, 100, 200), FloatLine(100, 100, 300, 100)};
    EXPECT_EQ(Eval(qdPascal, "GetOneWayLayout('" + Path(Joists) + "', 'Pick the span', 'Pick the run', False, False, 16, '')")
                  .toInt(),
              1);
    EXPECT_EQ(Pick.Hints, (QStringList{"Pick the span", "Pick the run"}));
    EXPECT_EQ(Sticks(), (QStringList{"100,0-100,200", "164,0-164,200", "228,0-228,200", "292,0-292,200"}));
    EXPECT_TRUE(NewestLogLine().endsWith(QStringLiteral(" - Joist Script Function Executed: GetOneWayLayout")));

    // A cancelled pick draws nothing; the group is posted and the result is 1.
    const QStringList before = Sticks();
    Pick.Hints.clear();
    EXPECT_EQ(Eval(qdBasic, "GetTwoWayLayout('" + Path(Joists) + "', 'Span', 'Run', True, False, 16, '')").toInt(), 1);
    EXPECT_EQ(Pick.Hints, QStringList{"Span"});
    EXPECT_EQ(Sticks(), before);
    EXPECT_EQ(Groups(15), (QStringList{"One Way Layout", "Two Way Layout"}));
    // Seven arguments naming anything else than a segment item give 0 and no line.
    AddToActionLog(QStringLiteral("marker"));
    EXPECT_EQ(Eval(qdPascal, "GetOneWayLayout('" + Path(Floor) + "', 'a', 'b', False, False, 16, '')").toInt(), 0);
    EXPECT_TRUE(NewestLogLine().endsWith(QStringLiteral(" - marker")));
    EXPECT_EQ(Pick.Hints, QStringList{"Span"});
}

TEST_F(ScriptTakeoffFunctionsTest, LayoutsHoldTheDisplayUpdateOnlyWhileTheyRun)
{
    BroadcastRecorder forms;
    // The layout ends the display update in every case, also one the script
    // began: a BeginUpdate after it begins (and the run ends) a second one.
    const std::pair<const char*, int> cases[] = {
        {"DrawOneWayLayout('%1', 100, 0, 100, 200, 100, 100, 300, 100, False, False, 16, '');", 1},
        {"BeginUpdate; DrawOneWayLayout('%1', 100, 0, 100, 200, 100, 100, 300, 100, False, False, 16, ''); "
         "Result := IntToStr(ChildCount('%1'));",
         1},
        {"BeginUpdate; DrawOneWayLayout('%1', 100, 0, 100, 200, 100, 100, 300, 100, False, False, 16, ''); "
         "BeginUpdate;",
         2},
        {"BeginUpdate; DrawOneWayLayout('%1', 100, 0, 100, 200, 100, 100, 300, 100, False, False, 16); BeginUpdate;",
         2},
    };
    for (const auto& [source, updates] : cases) {
        SCOPED_TRACE(source);
        TScript s(&TatPascalScripter);
        s.GetScripter();
        s.SourceCode = QString::fromLatin1(source).arg(Path(Joists));
        forms.Calls.clear();
        SetFormBroadcaster(&forms);
        s.Execute(QStringList(), false, false, true);
        SetFormBroadcaster(nullptr);
        // Each display update is ended once, whether the layout took it or
        // the script held it (the open job's own updates nest inside).
        EXPECT_EQ(forms.Calls.count(QStringLiteral("RefreshForms")), updates);
        EXPECT_EQ(forms.Calls.value(forms.Calls.size() - 1), QStringLiteral("RefreshForms"));
        EXPECT_EQ(forms.Calls.count(QStringLiteral("BeginUpdate")), forms.Calls.count(QStringLiteral("EndUpdate")));
    }
}

// ---- The view port -----------------------------------------------------------------------

TEST_F(ScriptTakeoffFunctionsTest, CurrentViewPortGivesTheActivePagesZoomRectangle)
{
    Page->SetZoomRect(FloatRect(10, 20, 310.5, 420));
    EXPECT_EQ(RunScript(qdPascal, "var l, t, r, b: Double; n: Integer; begin n := CurrentViewPort(l, t, r, b); "
                                  "Result := IntToStr(n) + ':' + FloatToStr(l) + ',' + FloatToStr(t) + ',' + "
                                  "FloatToStr(r) + ',' + FloatToStr(b); end.")
                  .toString(),
              QStringLiteral("1:10,20,310.5,420"));
    EXPECT_EQ(RunScript(qdBasic, "Dim l, t\nn = CurrentViewPort(l, t)\nResult = VarToStr(n) & \":\" & VarToStr(l) & \",\" & VarToStr(t)")
                  .toString(),
              QStringLiteral("1:10,20"));
    // Without an active page nothing is written and the result is left unset.
    Tools.Active = nullptr;
    EXPECT_EQ(RunScript(qdPascal, "var l: Double; n: Variant; begin l := -5; n := CurrentViewPort(l); "
                                  "Result := FloatToStr(l) + ' ' + BoolToStr(VarIsEmpty(n), True); end.")
                  .toString(),
              QStringLiteral("-5 True"));
}

// ---- Selection, editing and deleting -------------------------------------------------------

TEST_F(ScriptTakeoffFunctionsTest, SelectionFunctionsSetClearAndListTheSelection)
{
    TqvTreeObject* wall = NewItem(Takeoff, QStringLiteral("Wall"));
    TqvTreeObject* door = NewItem(Takeoff, QStringLiteral("Door"));
    EXPECT_EQ(Eval(qdPascal, "SelectItem('" + Path(wall) + "') + SelectItem('" + Path(door) + "', True)").toInt(), 2);
    EXPECT_TRUE(wall->GetSelected());
    EXPECT_TRUE(door->GetSelected());
    EXPECT_EQ(Eval(qdBasic, "SelectItem('\\None')").toInt(), 0);
    EXPECT_EQ(RunScript(qdPascal, "var l: TStringList; begin l := GetSelectionList; "
                                  "Result := IntToStr(l.Count) + ' ' + l.Strings[0] + ' ' + l.Strings[1]; end.")
                  .toString(),
              QStringLiteral("2 %1 %2").arg(wall->GetGUID(), door->GetGUID()));
    // The run owns the lists: a script that frees one, or leaves it, leaks
    // nothing and frees nothing twice (the sanitizer build checks).
    EXPECT_EQ(RunScript(qdBasic, "Set l = GetSelectionList\nl.Free\nSet m = GetSelectionList\nResult = m.Count").toInt(), 2);

    RunScript(qdBasic, "SelectItem \"" + Path(wall) + "\", False");
    EXPECT_FALSE(wall->GetSelected());
    EXPECT_TRUE(door->GetSelected());
    RunScript(qdPascal, "ClearSelection;");
    EXPECT_FALSE(door->GetSelected());
    EXPECT_EQ(SelectedObjects()->Count(), 0);
    EXPECT_EQ(Eval(qdPascal, "GetSelectionList.Count").toInt(), 0);
}

TEST_F(ScriptTakeoffFunctionsTest, EditItemGivesWhatTheDialogAnswered)
{
    TqvTreeObject* wall = NewItem(Takeoff, QStringLiteral("Wall"));
    Editing.Answers = {true, false};
    EXPECT_EQ(Eval(qdPascal, "BoolToStr(EditItem('" + Path(wall) + "', 'ignored'), True)").toString(),
              QStringLiteral("True"));
    EXPECT_EQ(Eval(qdBasic, "EditItem('" + Path(wall) + "')").toBool(), false);
    EXPECT_EQ(Editing.Shown, (QList<TqvObject*>{wall, wall}));
    EXPECT_EQ(Eval(qdPascal, "EditItem('\\None')").toBool(), false);
    EXPECT_EQ(Editing.Shown.size(), 2);
    // An OnEdit script answers in place of the dialog.
    NewScript(wall, QStringLiteral("OnEdit"), QStringLiteral("Result := True;"));
    EXPECT_EQ(Eval(qdPascal, "EditItem('" + Path(wall) + "')").toBool(), true);
    EXPECT_EQ(Editing.Shown.size(), 2);
}

TEST_F(ScriptTakeoffFunctionsTest, DeleteItemAndDeletePropertyRemoveWhatTheyName)
{
    TqvTreeObject* wall = NewItem(Takeoff, QStringLiteral("Wall"));
    TqvTreeObject* door = NewItem(Takeoff, QStringLiteral("Door"));
    wall->Properties()->SetValue(QStringLiteral("Height"), Value(QStringLiteral("8")));
    wall->Properties()->SetValue(QStringLiteral("Width"), Value(QStringLiteral("3")));
    const QString wallPath = Path(wall);

    RunScript(qdPascal, "DeleteProperty('" + wallPath + "', 'Height'); DeleteProperty('" + wallPath +
                            "', 'Missing'); DeleteProperty('\\None', 'Width');");
    EXPECT_EQ(wall->Properties()->ByName(QStringLiteral("Height")), nullptr);
    EXPECT_NE(wall->Properties()->ByName(QStringLiteral("Width")), nullptr);
    // With an empty path the script's own object is meant.
    Value ignored;
    NewScript(wall, QStringLiteral("Cleanup"), QStringLiteral("DeleteProperty('', 'Width');"))
        ->ExecuteScript(QStringList(), ignored);
    EXPECT_EQ(wall->Properties()->ByName(QStringLiteral("Width")), nullptr);

    EXPECT_EQ(Eval(qdBasic, "DeleteItem('" + Path(door) + "')").toInt(), 1);
    EXPECT_EQ(Root()->FindObject(wallPath), wall);
    EXPECT_EQ(Takeoff->Items()->IndexOf(door), -1);
    EXPECT_EQ(Eval(qdPascal, "DeleteItem('\\None')").toInt(), 0);
    EXPECT_EQ(Eval(qdPascal, "DeleteItem('" + wallPath + "') + ChildCount('" + Path(Takeoff) + "')").toInt(), 3);
}

// ---- Settings, types and lists -----------------------------------------------------------

TEST_F(ScriptTakeoffFunctionsTest, SetRecordModeWritesTheSettingTheRecordingToolReads)
{
    // The recording tool reads "RecordMode " + the recorded object's class.
    const QStringList keys{QStringLiteral("RecordMode"), QStringLiteral("RecordMode TqvAreaSection"),
                           QStringLiteral("RecordMode TqvLinearSection")};
    for (const auto& [mode, expected] : {std::pair{"box", 1}, {"BOX", 1}, {"points", 0}, {"", 0}}) {
        SCOPED_TRACE(mode);
        for (const QString& key : keys)
            Settings()->SetSetting(key, Value(int32_t(7)));
        RunScript(qdPascal, QStringLiteral("SetRecordMode('%1');").arg(QLatin1String(mode)));
        for (const QString& key : keys)
            EXPECT_EQ(Settings()->GetSettingAsInteger(key, -1), expected) << key.toStdString();
    }
}

TEST_F(ScriptTakeoffFunctionsTest, ReApplyAllOfTypeAppliesEveryHeirUnderTheLock)
{
    TqvTreeObject* types = TqvTreeObject::New<TqvFolder>(Root(), false, QString(), QStringLiteral("Types"));
    TqvTreeObject* wallType = NewItem(types, QStringLiteral("Wall"));
    wallType->Properties()->SetValue(QStringLiteral("Color"), Value(QStringLiteral("red")));
    TqvTreeObject* north = NewItem(Takeoff, QStringLiteral("North"), QStringLiteral("Wall"));
    TqvTreeObject* south = NewItem(Takeoff, QStringLiteral("South"), QStringLiteral("Wall"));
    NewItem(Takeoff, QStringLiteral("Door"), QStringLiteral("Door"));
    ASSERT_EQ(north->InheritsFromObject(), wallType);

    QStringList applied;
    FOnApplyType = [&](TqvTreeObject* O) { applied << O->GetName(); };
    RunScript(qdPascal, "ReApplyAllOfType('Wall'); ReApplyAllOfType('NoSuchType');");
    FOnApplyType = nullptr;
    // The run's own settings folder may be applied too; only the heirs matter.
    EXPECT_TRUE(applied.contains(QStringLiteral("North")));
    EXPECT_TRUE(applied.contains(QStringLiteral("South")));
    EXPECT_FALSE(applied.contains(QStringLiteral("Door")));
    EXPECT_EQ(LockApplyTypeCount(), 0);
    EXPECT_EQ(LockApplyTypeList()->Count(), 0);
    EXPECT_EQ(south->Properties()->GetValueString(QStringLiteral("Color"), QString()), QStringLiteral("red"));
}

TEST_F(ScriptTakeoffFunctionsTest, ListDataGivesADatasetOfTheListsRows)
{
    const QString file = Data.filePath(QStringLiteral("stock.db"));
    ASSERT_TRUE(CreateAccessDatabase(file));
    const QString connection = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + file;
    {
        TqvDBConnection db(connection);
        db.ExecDirect(QStringLiteral("CREATE TABLE Stock (Name VARCHAR(50), Qty INTEGER)"));
        db.Exec(QStringLiteral("INSERT INTO Stock (Name, Qty) VALUES (?, ?)"), {QStringLiteral("Nails"), 5}).finish();
        db.Exec(QStringLiteral("INSERT INTO Stock (Name, Qty) VALUES (?, ?)"), {QStringLiteral("Bolts"), 12}).finish();
    }
    auto* list = TqvTreeObject::New<TqvADOList>(House, false, QString(), QStringLiteral("Stock"));
    list->Properties()->ByName(QStringLiteral("ConnectionString"))->SetFormula(connection);
    list->Properties()->ByName(QStringLiteral("SQL"))->SetFormula(QStringLiteral("SELECT Name, Qty FROM Stock ORDER BY Qty"));
    const QString p = Path(list);

    EXPECT_EQ(RunScript(qdPascal, "var d: TDataSet; s: string; begin d := ListData('" + p + "'); d.First; "
                                  "while not d.Eof do begin s := s + d.Fields[0].AsString + '=' + "
                                  "d.FieldByName('Qty').AsString + ';'; d.Next; end; "
                                  "Result := IntToStr(d.FieldCount) + ' ' + s; d.Free; end.")
                  .toString(),
              QStringLiteral("2 Nails=5;Bolts=12;"));
    EXPECT_EQ(RunScript(qdBasic, "Set d = ListData(\"" + p + "\")\ns = \"\"\nWhile Not d.Eof\n"
                                 "s = s & d.FieldByName(\"name\").AsString & \";\"\nd.Next\nWend\nResult = s")
                  .toString(),
              QStringLiteral("Nails;Bolts;"));
    // Anything but a list gives 0; a field that is not there is an error.
    EXPECT_EQ(Eval(qdPascal, "VarToStr(ListData('" + Path(Takeoff) + "'))").toString(), QStringLiteral("0"));
    EXPECT_EQ(Eval(qdBasic, "VarToStr(ListData('\\None'))").toString(), QStringLiteral("0"));
    EXPECT_THROW(RunScript(qdPascal, "ListData('" + p + "').FieldByName('Price');"), EqvException);
    EXPECT_THROW(RunScript(qdPascal, "ListData('" + p + "').Fields[2];"), EqvException);
}

} // namespace

} // namespace qvScriptFunctionsTakeoffTestFile
