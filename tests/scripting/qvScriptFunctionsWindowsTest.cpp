// The script functions that reach windows, picks and recording, on the real
// engine in both dialects with the windows, picks and pointer tools recorded:
// var arguments and ResultPoint after picks and cancels, the key strokes of
// TypeKeys and its relatives, window handles, zooming, recording, the item
// chooser, the script editor and blank pages.
#include "qvScriptFunctionsTestSupport.h"
#include "model/qvChangeGroups.h"
#include "model/qvScriptProperty.h"
#include "model/qvSettings.h"
#include "pages/qvArea.h"
#include "pages/qvDrawList.h"
#include "pages/qvPage.h"
#include "pages/qvPoints.h"
#include "pages/qvRasterGraphic.h"
#include "platform/qvKeys.h"
#include "scripting/qvScriptWindows.h"

#include <deque>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvScriptFunctionsWindowsTestFile {

namespace {

// Picks answered from a queue of points (an empty queue cancels).
class QueuedPicks : public IqvScriptWindows
{
public:
    // The hint is recorded before the queue is looked at, so a cancelled pick shows in Hints as
    // well. With no point queued X and Y are left untouched and the result is false.
    bool GetPoint(const QString& AHint, double& X, double& Y) override
    {
        Hints << QStringLiteral("point:") + AHint;
        if (Points.empty())
            return false;
        X = Points.front().X;
        Y = Points.front().Y;
        Points.pop_front();
        return true;
    }
    bool GetLine(const QString& AHint, double& X1, double& Y1, double& X2, double& Y2) override
    {
        Hints << QStringLiteral("line:") + AHint;
        return two(X1, Y1, X2, Y2);
    }
    bool GetRect(const QString& AHint, double& X1, double& Y1, double& X2, double& Y2) override
    {
        Hints << QStringLiteral("rect:") + AHint;
        return two(X1, Y1, X2, Y2);
    }
    // The common part of GetLine and GetRect: takes the two front points, the first into X1 and
    // Y1, the second into X2 and Y2. All or nothing: with a single point queued it returns false,
    // writes nothing and leaves that point for a later GetPoint.
    bool two(double& X1, double& Y1, double& X2, double& Y2)
    {
        if (Points.size() < 2)
            return false;
        X1 = Points[0].X;
        Y1 = Points[0].Y;
        X2 = Points[1].X;
        Y2 = Points[1].Y;
        // Both points leave the queue only after both were read by index. With {10, 20} and {30,
        // 40} queued, one call uses them up and the same call repeated is a cancel.
        Points.pop_front();
        Points.pop_front();
        return true;
    }
    std::deque<TFloatPoint> Points;
    QStringList Hints;
};

// Records every window call; FindWindow answers from Handle.
class RecordedWindows : public QueuedPicks
{
public:
    // Answers from InStack, which a test sets to pretend that the recording tool is at work;
    // StopRecording depends on this answer.
    bool RecordingToolInStack() override { return InStack; }
    bool InStack = false;
    void RefreshImage() override { Calls << QStringLiteral("RefreshImage"); }
    void ZoomToItem(TqvTreeObject* AObject, int AMargin) override
    {
        Calls << QStringLiteral("ZoomToItem %1 %2").arg(AObject->GetName()).arg(AMargin);
    }
    void FocusMainWindow() override { Calls << QStringLiteral("FocusMainWindow"); }
    int FindWindow(const QString& ATitle, const QString& AContains, const QString& AExclude, bool AExact) override
    {
        // The three texts go in with one arg call, so a percent sign in one of them is not taken
        // as a place for the next. The bool prints as 1 or 0, which gives "FindWindow
        // Quar|velle|Log|1".
        Calls << QStringLiteral("FindWindow %1|%2|%3|%4").arg(ATitle, AContains, AExclude).arg(AExact);
        return Handle;
    }
    void FocusWindow(int AHandle) override { Calls << QStringLiteral("FocusWindow %1").arg(AHandle); }
    // Strokes are kept apart from Calls as pairs of key and direction, so a test can compare the
    // exact order of downs and ups.
    void SendKeyStroke(int AVirtualKey, bool ADown) override { Strokes.append({AVirtualKey, ADown}); }
    void BeepAcknowledged() override { Calls << QStringLiteral("Beep"); }
    void ShowActionLog() override { Calls << QStringLiteral("ShowActionLog"); }
    TqvTreeObject* SelectItemDialog(const QString& AHeader, const QString& ACaption, TqvTreeObject* ARoot) override
    {
        // A null root is written as "nil", so a call without a root can be told from one with an
        // item.
        Calls << QStringLiteral("SelectItemDialog %1|%2|%3").arg(AHeader, ACaption, ARoot ? ARoot->GetName() : QStringLiteral("nil"));
        return Chosen;
    }
    QStringList Calls;
    QList<TqvKeyStroke> Strokes;
    int Handle = 0;
    TqvTreeObject* Chosen = nullptr;
};

// Stands in for the pointer tools: Active is the page handed out as the active one, Recording
// collects the objects given to BeginRecord, and Cancels counts the cancelled tools.
class RecordingTools : public IqvPointerTools
{
public:
    TqvObject* ActivePage() override { return Active; }
    void BeginRecord(TqvObject* ADrawObject) override { Recording << ADrawObject; }
    void CancelCurrentTool() override { ++Cancels; }
    TqvObject* Active = nullptr;
    QList<TqvObject*> Recording;
    int Cancels = 0;
};

// Derives from the engine's own script service and replaces just the opening of the editor. The
// property is noted before the error is thrown, so Opened shows the call even when Fail is set.
class RecordedEditor : public TqvEngineScriptService
{
public:
    void OpenScriptEditor(TqvObject* AScriptProperty) override
    {
        Opened << AScriptProperty;
        if (Fail)
            throw EqvException(QStringLiteral("editor failed"));
    }
    QList<TqvObject*> Opened;
    bool Fail = false;
};

class ScriptWindowFunctionsTest : public ScriptFunctionsTest
{
protected:
    // The base set-up has to come first, since it makes the root, House and Takeoff that the
    // objects here hang on. Floor is a takeoff item, and Section is its draw object on Page; the
    // tests use the two to tell the kinds apart. Page is also made the active page.
    void SetUp() override
    {
        ScriptFunctionsTest::SetUp();
        ResetChangeGroups();
        SetScriptWindows(&Windows);
        SetPointerTools(&Tools);
        Page = TqvTreeObject::New<TqvPage>(House, false, QString(), QStringLiteral("Page 1"));
        Tools.Active = Page;
        Floor = TqvTreeObject::New<TqvArea>(Takeoff, false, QString(), QStringLiteral("Floor"));
        Section = TqvDrawObject::NewOnPage<TqvAreaSection>(Floor, Page, QStringLiteral("Section"));
    }
    // The global hooks are cleared while the recorders, members of this fixture, still exist, and
    // the root goes last. The script service is cleared here too because the editor test installs
    // one and leaves the removal to this method.
    void TearDown() override
    {
        SetScriptService(nullptr);
        SetPointerTools(nullptr);
        SetScriptWindows(nullptr);
        ResetChangeGroups();
        ScriptFunctionsTest::TearDown();
    }
    // Takes the same script in both dialects and runs the one that fits. The result is turned into
    // text, so one expected string serves Pascal and Basic alike.
    static QString Run(TqsDialect ADialect, const QString& APascal, const QString& ABasic)
    {
        return RunScript(ADialect, ADialect == qdPascal ? APascal : ABasic).toString();
    }

    RecordedWindows Windows;
    // The same object as Windows, seen as its base class: points queued through Picks are the ones
    // the installed script windows hand out. Windows must stay declared before it.
    QueuedPicks& Picks = Windows;
    RecordingTools Tools;
    TqvPage* Page = nullptr;
    TqvArea* Floor = nullptr;
    TqvAreaSection* Section = nullptr;
};

}

TEST_F(ScriptWindowFunctionsTest, GetPointWritesThePickedPointOrLeavesTheArgumentsAfterACancel)
{
    for (TqsDialect d : cDialects) {
        SCOPED_TRACE(d);
        Picks.Hints.clear();
        Picks.Points = {{120.5, 80.25}};
        // The 7 and 8 are marks: after a pick they must be gone, after a cancel still there. The
        // text lists the return value, the two var arguments and then the result point, so the
        // queued point 120.5, 80.25 has to appear twice.
        EXPECT_EQ(Run(d,
                      "var x, y: Double; r: Integer; begin x := 7; y := 8; r := GetPoint(x, y, 'Corner');"
                      " Result := Format('%d %s %s %s %s', [r, FloatToStr(x), FloatToStr(y), FloatToStr(ResultPointX), FloatToStr(ResultPointY)]); end.",
                      "Dim x, y, r\nx = 7: y = 8\nr = GetPoint(x, y, \"Corner\")\n"
                      "Result = r & \" \" & x & \" \" & y & \" \" & ResultPointX & \" \" & ResultPointY"),
                  QStringLiteral("1 120.5 80.25 120.5 80.25"));
        // Cancelled: 0, the arguments as they were, the result point -1.
        EXPECT_EQ(Run(d,
                      "var x, y: Double; r: Integer; begin x := 7; y := 8; r := GetPoint(x, y, 'Corner');"
                      " Result := Format('%d %s %s %s %s', [r, FloatToStr(x), FloatToStr(y), FloatToStr(ResultPointX), FloatToStr(ResultPointY)]); end.",
                      "Dim x, y, r\nx = 7: y = 8\nr = GetPoint(x, y, \"Corner\")\n"
                      "Result = r & \" \" & x & \" \" & y & \" \" & ResultPointX & \" \" & ResultPointY"),
                  QStringLiteral("0 7 8 -1 -1"));
        // Two runs, two hints: the cancelled run asked for its point as well.
        EXPECT_EQ(Picks.Hints, QStringList({"point:Corner", "point:Corner"}));
        // Without arguments the result point alone tells.
        Picks.Points = {{3, 4}};
        // The return value 1 and the Y of the queued point 3, 4 are joined as texts, hence "14"
        // and not a sum.
        EXPECT_EQ(Run(d, "begin Result := IntToStr(GetPoint) + FloatToStr(ResultPointY); end.",
                      "Result = GetPoint() & ResultPointY"),
                  QStringLiteral("14"));
    }
}

// Both functions go through the same script with only the name exchanged, since they share the var
// arguments, the return value and the two result points. Only the hint's prefix tells which of
// them reached the windows.
TEST_F(ScriptWindowFunctionsTest, GetLineAndGetRectWriteBothPointsOrGiveMinusOnes)
{
    struct Case
    {
        const char* Name;
        const char* Hint;
    };
    for (const Case& c : {Case{"GetLine", "line:Span"}, Case{"GetRect", "rect:Span"}})
        for (TqsDialect d : cDialects) {
            SCOPED_TRACE(std::string(c.Name) + (d == qdBasic ? " Basic" : " Pascal"));
            // Only %1, the function's name, is filled in here. The %d and %s are no place marks
            // for QString and reach the script's own Format unchanged.
            const QString pascal = QStringLiteral(
                "var a, b, e, f: Double; r: Integer; begin a := 1; b := 2; e := 3; f := 4; r := %1(a, b, e, f, 'Span');"
                " Result := Format('%d %s,%s %s,%s %s,%s %s,%s', [r, FloatToStr(a), FloatToStr(b), FloatToStr(e), FloatToStr(f),"
                " FloatToStr(ResultPointX), FloatToStr(ResultPointY), FloatToStr(ResultPointX2), FloatToStr(ResultPointY2)]); end.")
                                       .arg(QLatin1String(c.Name));
            const QString basic = QStringLiteral(
                "Dim a, b, e, f, r\na = 1: b = 2: e = 3: f = 4\nr = %1(a, b, e, f, \"Span\")\n"
                "Result = r & \" \" & a & \",\" & b & \" \" & e & \",\" & f & \" \" & ResultPointX & \",\" & ResultPointY"
                " & \" \" & ResultPointX2 & \",\" & ResultPointY2").arg(QLatin1String(c.Name));
            Picks.Hints.clear();
            // Two points are enough for one run. The second run of the same source finds the queue
            // empty and so plays the cancel: the arguments keep 1 to 4 and both result points turn
            // to -1.
            Picks.Points = {{10, 20}, {30, 40}};
            EXPECT_EQ(Run(d, pascal, basic), QStringLiteral("1 10,20 30,40 10,20 30,40"));
            EXPECT_EQ(Run(d, pascal, basic), QStringLiteral("0 1,2 3,4 -1,-1 -1,-1"));
            EXPECT_EQ(Picks.Hints, QStringList({c.Hint, c.Hint}));
        }
}

TEST_F(ScriptWindowFunctionsTest, WithoutAPlanViewEveryPickIsCancelled)
{
    // Takes away the windows the fixture installed. The three picks then give 0 each and the
    // result point is -1, joined to "000-1".
    SetScriptWindows(nullptr);
    EXPECT_EQ(Eval(qdPascal, "IntToStr(GetPoint) + IntToStr(GetLine) + IntToStr(GetRect) + FloatToStr(ResultPointX2)").toString(),
              QStringLiteral("000-1"));
}

TEST_F(ScriptWindowFunctionsTest, TypeKeysMapsItsCharactersToKeyStrokes)
{
    using namespace qvKeys;
    // Builds the expected strokes of keys typed one after another: each key goes down and up
    // before the next. Two keys give four strokes.
    auto pressed = [](std::initializer_list<int> AKeys) {
        QList<TqvKeyStroke> r;
        for (int k : AKeys)
            r << TqvKeyStroke{k, true} << TqvKeyStroke{k, false};
        return r;
    };
    EXPECT_EQ(TypeKeysStrokes(QStringLiteral("12.5")), pressed({'1', '2', VK_OEM_PERIOD, '5'}));
    // The minus is expected as VK_SUBTRACT, the key of the number pad, and the backslash as
    // VK_OEM_5, while the letter and the blank are keys of their own codes.
    EXPECT_EQ(TypeKeysStrokes(QStringLiteral("A -\\")), pressed({'A', ' ', VK_SUBTRACT, VK_OEM_5}));
    // The colon needs Shift, which has to go down before the key and come up after it; the four
    // strokes are therefore nested and cannot come from pressed.
    EXPECT_EQ(TypeKeysStrokes(QStringLiteral(":")),
              QList<TqvKeyStroke>({{VK_SHIFT, true}, {VK_OEM_1, true}, {VK_OEM_1, false}, {VK_SHIFT, false}}));
    // Every other character is the key of its own code; none above 255.
    EXPECT_EQ(TypeKeysStrokes(QStringLiteral("a\r")), pressed({'a', '\r'}));
    // 0x20AC is 8364, above 255, so the character yields no stroke at all instead of a key with a
    // cut-off code.
    EXPECT_TRUE(TypeKeysStrokes(QString(QChar(0x20AC))).isEmpty());

    for (TqsDialect d : cDialects) {
        SCOPED_TRACE(d);
        Windows.Strokes.clear();
        // TypeKeys and SendKeys take text, TypeKey and SendKey one key code with its down and up,
        // KeyDown and KeyUp one half each. The codes 13, 9 and 16 come back as VK_RETURN, VK_TAB
        // and VK_SHIFT.
        Run(d, "begin TypeKeys('1.'); SendKeys('2'); TypeKey(13); SendKey(9); KeyDown(16); KeyUp(16); end.",
            "TypeKeys \"1.\"\nSendKeys \"2\"\nTypeKey 13\nSendKey 9\nKeyDown 16\nKeyUp 16");
        EXPECT_EQ(Windows.Strokes, pressed({'1', VK_OEM_PERIOD, '2', VK_RETURN, VK_TAB})
                                       + QList<TqvKeyStroke>({{VK_SHIFT, true}, {VK_SHIFT, false}}));
    }
}

TEST_F(ScriptWindowFunctionsTest, WindowFunctionsPassTheirArgumentsWithDefaults)
{
    Windows.Handle = 7;
    // The arguments left out arrive as empty texts and False, recorded as "|||0" after the title.
    // The 7 is the recorder's Handle, passed back to the script unchanged.
    EXPECT_EQ(Eval(qdPascal, "FindWindow('Quarvelle')").toInt(), 7);
    EXPECT_EQ(Eval(qdBasic, "FindWindow('Quar', 'velle', 'Log', True)").toInt(), 7);
    // ImageRefresh and RefreshImage are two names for one call, so RefreshImage is recorded twice.
    RunScript(qdPascal, "begin FocusWindow(7); FocusMainWindow; ImageRefresh; RefreshImage; ShowActionLog; end.");
    EXPECT_EQ(Windows.Calls, QStringList({"FindWindow Quarvelle|||0", "FindWindow Quar|velle|Log|1", "FocusWindow 7",
                                          "FocusMainWindow", "RefreshImage", "RefreshImage", "ShowActionLog"}));
}

TEST_F(ScriptWindowFunctionsTest, BeepAcknowledgedFollowsItsSetting)
{
    // The root's settings: on unless set off.
    TqvSettings* config = Settings();
    ASSERT_TRUE(config);
    // Three runs, two beeps: the first runs before the setting is written and beeps by default,
    // the second is silenced, the third beeps again.
    RunScript(qdPascal, "begin BeepAcknowledged; end.");
    config->SetSetting(QStringLiteral("BEEPACKNOWLEDGED"), Value(false), false);
    RunScript(qdBasic, "BeepAcknowledged");
    config->SetSetting(QStringLiteral("BEEPACKNOWLEDGED"), Value(true), false);
    RunScript(qdBasic, "BeepAcknowledged");
    EXPECT_EQ(Windows.Calls, QStringList({"Beep", "Beep"}));
}

TEST_F(ScriptWindowFunctionsTest, ZoomToItemTakesDrawObjectsAndTakeoffItemsOnly)
{
    // Margin is source text put behind the path, so an empty one leaves the argument out and shows
    // the default of 30. An empty Call means that no window call may happen, as for the plain
    // folder and for a path that leads nowhere.
    const struct
    {
        QString Path;
        const char* Margin;
        int Result;
        QString Call;
    } cases[] = {
        {Path(Section), "", 1, QStringLiteral("ZoomToItem Section 30")},
        {Path(Floor), ", 5", 1, QStringLiteral("ZoomToItem Floor 5")},
        {Path(Takeoff), "", 0, QString()},
        {QStringLiteral("\\Nowhere"), "", 0, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path.toStdString());
        Windows.Calls.clear();
        EXPECT_EQ(Eval(qdPascal, QStringLiteral("ZoomToItem('%1'%2)").arg(c.Path, QLatin1String(c.Margin))).toInt(), c.Result);
        EXPECT_EQ(Windows.Calls, c.Call.isEmpty() ? QStringList() : QStringList(c.Call));
    }
}

TEST_F(ScriptWindowFunctionsTest, StartRecordingFocusesAndRecordsADrawObject)
{
    EXPECT_EQ(Eval(qdPascal, QStringLiteral("StartRecording('%1')").arg(Path(Section))).toInt(), 1);
    EXPECT_EQ(Tools.Recording, QList<TqvObject*>({Section}));
    // The call also made Section the focused object of its page. The run without a path below
    // depends on that focus.
    EXPECT_EQ(Page->GetDrawList()->FocusedRaw(), Section);
    EXPECT_EQ(Windows.Calls, QStringList({"FocusMainWindow"}));

    // Without a path: the active page's focused object.
    Tools.Recording.clear();
    EXPECT_EQ(Eval(qdBasic, "StartRecording()").toInt(), 1);
    EXPECT_EQ(Tools.Recording, QList<TqvObject*>({Section}));

    // Anything else: 0 and nothing recorded.
    Tools.Recording.clear();
    // Floor exists but is a takeoff item and no draw object, so it is refused. With the active
    // page taken away next, there is no focused object to fall back on either.
    EXPECT_EQ(Eval(qdPascal, QStringLiteral("StartRecording('%1')").arg(Path(Floor))).toInt(), 0);
    Tools.Active = nullptr;
    EXPECT_EQ(Eval(qdPascal, "StartRecording").toInt(), 0);
    EXPECT_TRUE(Tools.Recording.isEmpty());
}

TEST_F(ScriptWindowFunctionsTest, StopRecordingCancelsOnlyTheRecordingTool)
{
    // InStack is still false, so another tool that may be active is left alone. Only the second
    // run, with the flag set, cancels once.
    RunScript(qdPascal, "begin StopRecording; end.");
    EXPECT_EQ(Tools.Cancels, 0);
    Windows.InStack = true;
    RunScript(qdBasic, "StopRecording");
    EXPECT_EQ(Tools.Cancels, 1);
}

TEST_F(ScriptWindowFunctionsTest, SelectItemDialogGivesTheChosenGuidOrEmpty)
{
    Windows.Chosen = Floor;
    EXPECT_EQ(Eval(qdPascal, QStringLiteral("SelectItemDialog('Pick one', 'Items', '%1')").arg(Path(Takeoff))).toString(),
              ScriptFunctions::GuidOf(Floor));
    Windows.Chosen = nullptr;
    // The brackets make the empty result visible as "[]". Called without arguments, the dialog
    // gets empty texts and no root, which the recorder writes as "nil".
    EXPECT_EQ(Eval(qdBasic, "\"[\" & SelectItemDialog() & \"]\"").toString(), QStringLiteral("[]"));
    EXPECT_EQ(Windows.Calls, QStringList({"SelectItemDialog Pick one|Items|Takeoff", "SelectItemDialog ||nil"}));
}

TEST_F(ScriptWindowFunctionsTest, EditScriptPropertyOpensTheEditorOnScriptPropertiesAndSwallowsItsErrors)
{
    RecordedEditor editor;
    SetScriptService(&editor);
    TqvTreeObject* wall = NewItem(Takeoff, QStringLiteral("Wall"));
    auto* script = wall->Properties()->New(TqvScriptProperty::StaticClass(), QStringLiteral("Macro"), QStringLiteral("begin end."));
    wall->Properties()->SetValue(QStringLiteral("Note"), Value(QStringLiteral("text")));
    const QString p = Path(wall);
    editor.Fail = true;
    // Only Macro is a script property: Note is a plain value and Missing does not exist, so the
    // editor opens once. RunScript passes errors on to the test, so the script getting through
    // shows that the editor's error was caught on the way.
    RunScript(qdPascal, QStringLiteral("begin EditScriptProperty('%1', 'Macro'); EditScriptProperty('%1', 'Note');"
                                       " EditScriptProperty('%1', 'Missing'); end.").arg(p));
    EXPECT_EQ(editor.Opened, QList<TqvObject*>({script}));
}

TEST_F(ScriptWindowFunctionsTest, NewBlankPageAddsAWhiteScaledPageUnderPages)
{
    // The doubled quote is Pascal's way to write one inside a text, so the scale reads 1/4" = 1'
    // 0". Width and height are in inches, followed by the dots per inch.
    const QString guid = Eval(qdPascal, "NewBlankPage('Blank', 11, 8.5, 100, '1/4\" = 1'' 0\"')").toString();
    TqvTreeObject* pages = House->FindChild(QStringLiteral("Pages"));
    ASSERT_TRUE(pages);
    auto* page = dynamic_cast<TqvPage*>(ScriptFunctions::ObjectAt(guid));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->Parent(), pages);
    EXPECT_EQ(page->GetName(), QStringLiteral("Blank"));
    // The shared pointer is held to the end of the test, so the plain graphic pointer taken from
    // it stays valid.
    const std::shared_ptr<TqvGraphic> image0 = page->GetImage();
    auto* graphic = dynamic_cast<TqvRasterGraphic*>(image0.get());
    ASSERT_TRUE(graphic);
    // 11 inches at 100 dots per inch are 1100 pixels, 8.5 inches are 850. The last pixel is
    // therefore 1099, 849, checked below together with the first one.
    EXPECT_EQ(graphic->Width(), 1100);
    EXPECT_EQ(graphic->Height(), 850);
    EXPECT_NEAR(graphic->DpiX(), 100, 0.5);
    const QImage& image = graphic->Image();
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(1099, 849), QColor(Qt::white));
    // A quarter inch a foot at 100 dots per inch: 25 pixels a foot.
    EXPECT_NEAR(page->GetScaleX(), 25, 1e-9);

    // A second page goes below the first in the same folder.
    Eval(qdBasic, "NewBlankPage(\"Second\", 1, 1, 72, \"\")");
    EXPECT_EQ(pages->Items()->Count(), 2);
    // 1e9 inches at 300 dots per inch would be 3e11 pixels across. The refusal has to arrive as an
    // error the script's own except can catch.
    EXPECT_EQ(RunScript(qdPascal, "begin try NewBlankPage('Huge', 1e9, 1, 300, ''); except Result := 'refused'; end; end.").toString(),
              QStringLiteral("refused"));
}

} // namespace qvScriptFunctionsWindowsTestFile
