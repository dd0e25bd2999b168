// The program's global script functions on the real engine, in both
// dialects: numbers and lengths, the tree, properties and points of a small
// job, dialogs, the display update, the layouts' argument check and nested
// ExecuteScript runs.
#include "qvScriptFunctionsTestSupport.h"
#include "base/qvActionLog.h"
#include "model/qvScriptProperty.h"
#include "pages/qvArea.h"
#include "pages/qvPage.h"
#include "pages/qvPoints.h"

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvScriptFunctionsTestFile {

namespace {

// Each row is evaluated once per dialect and compared as text, so numbers, integers and texts
// share one table. Lengths round to the nearest sixteenth of an inch and carry upward: 10.99 feet
// leaves 11.88 inches, which is 14.08 sixteenths, shown as 11-7/8, while 11.999 rolls over to 12'
// 0".
TEST_F(ScriptFunctionsTest, NumberAndLengthFunctionsGiveTheirTableInBothDialects)
{
    // The rows pin down edge cases. RoundToNearest sends halves to the even multiple: 12.5 / 5 is
    // 2.5 and gives 2 * 5 = 10, while 17.5 / 5 is 3.5 and gives 4 * 5 = 20. RGB keeps the low byte
    // of a part, so 300 becomes 300 - 256 = 44, and puts red lowest: 1 + 2 * 256 + 3 * 65536 =
    // 197121.
    const struct
    {
        // Must be an expression both dialects accept, since the loop below runs the same text in
        // each.
        const char* Expression;
        // An empty text stands for no value found: GetPairedValue gives it for a key in another
        // case, a pair without a key, and 'a=1=2'.
        QString Expected;
    } cases[] = {
        {"DecToEnglish(2.5)", QStringLiteral("2' 6\"")},
        {"DecToEnglish(10.99)", QStringLiteral("10' 11-7/8\"")},
        {"DecToEnglish(-1.25)", QStringLiteral("-1' 3\"")},
        {"DecToEnglish(11.999)", QStringLiteral("12' 0\"")},
        {"DecToEnglish(0)", QStringLiteral("0' 0\"")},
        {"DecToEnglish(0.5 + 1 / 192)", QStringLiteral("0' 6-1/16\"")},
        {"RoundToNearest(17, 5)", QStringLiteral("15")},
        {"RoundToNearest(12.5, 5)", QStringLiteral("10")},
        {"RoundToNearest(17.5, 5)", QStringLiteral("20")},
        {"FormatFloat('0.00', KingFactor(12, 12, False))", QStringLiteral("14.70")},
        {"KingFactor(12, 12, True)", QStringLiteral("0")},
        {"GetPairedValue('a', 'x=2' + CrLf + 'a=1')", QStringLiteral("1")},
        {"GetPairedValue('a', 'a==1')", QStringLiteral("1")},
        {"GetPairedValue('a', 'a=1=2')", QString()},
        {"GetPairedValue('a', '=1')", QString()},
        {"GetPairedValue('A', 'a=1')", QString()},
        {"RGB(300, 0, 0)", QStringLiteral("44")},
        {"RGB(1, 2, 3)", QStringLiteral("197121")},
        {"RoundUp(1.2)", QStringLiteral("2")},
        {"RoundDown(-1.2)", QStringLiteral("-2")},
        {"CompareVersion('4.1', '4.10')", QStringLiteral("-1")},
        {"Max(2, 3.5)", QStringLiteral("3.5")},
        // No active page: both scales count as 1.
        {"DistanceBetweenPoints(0, 0, 3, 4)", QStringLiteral("5")},
    };
    for (TqsDialect d : cDialects)
        for (const auto& c : cases) {
            // Names the expression and dialect in a failure, which the shared expectation line
            // could not tell apart.
            SCOPED_TRACE(std::string(c.Expression) + (d == qdBasic ? " (Basic)" : " (Pascal)"));
            EXPECT_EQ(Eval(d, QLatin1String(c.Expression)).toString(), c.Expected);
        }
}

// Results written through var arguments must come back to the script's own variables, typed ones
// in Pascal and untyped ones in Basic.
TEST_F(ScriptFunctionsTest, VarArgumentsReceiveTheGeometryResults)
{
    // Y grows downwards, so an angle of 90 degrees goes up the page: from 10,10 over a distance of
    // 5 it ends at 10, 10 - 5.
    EXPECT_EQ(RunScript(qdPascal, "var x, y: Double; begin PointOnAngle(10, 10, 90, 5, x, y); "
                            "Result := FloatToStr(x) + ',' + FloatToStr(y); end.")
                  .toString(),
              QStringLiteral("10,5"));
    // The two diagonals of a 10 by 10 square cross in its middle, and the function's own result of
    // 1 reports that they meet.
    EXPECT_EQ(RunScript(qdBasic, "Dim x, y\nr = GetIntersectPoint(0, 0, 10, 10, 0, 10, 10, 0, x, y)\n"
                           "Result = VarToStr(r) & \":\" & VarToStr(x) & \",\" & VarToStr(y)")
                  .toString(),
              QStringLiteral("1:5,5"));
}

// A default is returned both when the property is missing and when its text does not convert; a
// value that converts wins over it.
TEST_F(ScriptFunctionsTest, PropertyResultsConvertOrKeepTheDefault)
{
    TqvTreeObject* wall = NewItem(Takeoff, QStringLiteral("Wall"));
    wall->Properties()->SetValue(QStringLiteral("Note"), Value(QStringLiteral("tall")));
    wall->Properties()->SetValue(QStringLiteral("Height"), Value(QStringLiteral("8")));
    const QString p = Path(wall);
    EXPECT_EQ(Eval(qdPascal, "GetResultAsFloat('" + p + "', 'Note', 2.5)").toDouble(), 2.5);
    // With the default left out, text that is no number counts as 0.
    EXPECT_EQ(Eval(qdPascal, "GetResultAsFloat('" + p + "', 'Note')").toDouble(), 0.0);
    EXPECT_EQ(Eval(qdBasic, "GetResultAsFloat('" + p + "', 'Height', 2.5)").toDouble(), 8.0);
    EXPECT_EQ(Eval(qdBasic, "GetResultAsFloat('" + p + "', 'Missing', 2.5)").toDouble(), 2.5);
    EXPECT_EQ(Eval(qdPascal, "GetResultAsInteger('" + p + "', 'Height')").toInt(), 8);
    EXPECT_EQ(Eval(qdPascal, "GetResultAsString('" + p + "', 'Note')").toString(), QStringLiteral("tall"));
}

// An empty path means the object that owns the running script, so the script is run here as a
// property of the wall.
TEST_F(ScriptFunctionsTest, OwnerRelativePathsResolveFromTheScriptsObject)
{
    TqvTreeObject* wall = NewItem(Takeoff, QStringLiteral("Wall"));
    wall->Properties()->SetValue(QStringLiteral("Height"), Value(QStringLiteral("8")));
    auto* script = static_cast<TqvScriptProperty*>(wall->Properties()->New(
        TqvScriptProperty::StaticClass(), QStringLiteral("Run"),
        QStringLiteral("SetPropertyFormula('', 'Width', '3'); Result := GetResultAsString('', 'Height') + "
                       "GetPropertyFormula('', 'Width');")));
    // The source uses Pascal assignments, so the language has to be set before the property is
    // executed.
    script->SetScriptLanguage(qvlPascal);
    Value result;
    script->ExecuteScript(QStringList(), result);
    // Both parts are texts, so + joins "8" and "3" to "83" instead of adding them to 11.
    EXPECT_EQ(VarToStringDef(result, QString()), QStringLiteral("83"));
    // The wall had no Width before the run, so setting the formula also created the property.
    EXPECT_EQ(wall->Properties()->GetValueString(QStringLiteral("Width"), QString()), QStringLiteral("3"));
}

TEST_F(ScriptFunctionsTest, TreeFunctionsWalkCopyAndMoveItems)
{
    TqvTreeObject* wall = NewItem(Takeoff, QStringLiteral("Wall"));
    TqvTreeObject* stud = NewItem(wall, QStringLiteral("Stud"));
    TqvTreeObject* door = NewItem(Takeoff, QStringLiteral("Door"));
    const QString t = Path(Takeoff);
    // Counts direct children only: the wall and the door, not the stud inside the wall.
    EXPECT_EQ(Eval(qdPascal, "ChildCount('" + t + "')").toInt(), 2);
    // Indexes start at 0, so 1 is the second child; 2 and -1 below fall outside the range and give
    // the empty text, not an error.
    EXPECT_EQ(Eval(qdPascal, "ChildItem('" + t + "', 1)").toString(), door->GetGUID());
    EXPECT_EQ(Eval(qdBasic, "ChildItem('" + t + "', 2)").toString(), QString());
    EXPECT_EQ(Eval(qdBasic, "ChildItem('" + t + "', -1)").toString(), QString());
    EXPECT_EQ(Eval(qdPascal, "ParentItem('" + Path(stud) + "')").toString(), wall->GetGUID());
    EXPECT_EQ(Eval(qdPascal, "GetItem('\\No\\Such')").toString(), QString());

    // Two arguments copy the children too.
    const QString copy = Eval(qdPascal, "CopyItem('" + Path(wall) + "', '" + Path(door) + "')").toString();
    // The function returns a text that finds the new object again, which lets the test check the
    // copy itself.
    TqvTreeObject* copied = Root()->FindObject(copy);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->Parent(), door);
    EXPECT_EQ(TqvObjectList::Count(copied->Items()), 1);
    // IncludeChildren false leaves them out.
    const QString bare = Eval(qdPascal, "CopyItem('" + Path(wall) + "', '" + Path(door) + "', False)").toString();
    ASSERT_NE(Root()->FindObject(bare), nullptr);
    EXPECT_EQ(TqvObjectList::Count(Root()->FindObject(bare)->Items()), 0);

    // "intotop" in any case moves into the top; other texts to the bottom.
    TqvTreeObject* a = NewItem(Takeoff, QStringLiteral("A"));
    EXPECT_EQ(Eval(qdPascal, "MoveItemTo('" + Path(a) + "', '" + Path(door) + "', 'intotop')").toBool(), true);
    EXPECT_EQ(a->Parent(), door);
    // The door already holds the two copies made above, so index 0 shows that the item went in
    // front of them.
    EXPECT_EQ(a->GetIndex(), 0);
    TqvTreeObject* b = NewItem(Takeoff, QStringLiteral("B"));
    Eval(qdBasic, "MoveItemTo('" + Path(b) + "', '" + Path(door) + "', 'sideways')");
    EXPECT_EQ(b->Parent(), door);
    // An unknown position text is no error. The door now holds two copies, A and B, so B is last
    // at index 3.
    EXPECT_EQ(b->GetIndex(), door->Items()->Count() - 1);
    EXPECT_EQ(Eval(qdBasic, "MoveItemTo('\\None', '" + Path(door) + "')").toBool(), false);

    // New items get the class of their type, else a plain item.
    const QString made = Eval(qdBasic, "NewItem('" + t + "', 'Window', 'W1')").toString();
    ASSERT_NE(Root()->FindObject(made), nullptr);
    EXPECT_EQ(Root()->FindObject(made)->GetName(), QStringLiteral("W1"));
    EXPECT_EQ(Root()->FindObject(made)->ItemType(), QStringLiteral("Window"));
}

// Attribute names match in any case, and neither a value that does not convert nor an unknown name
// raises an error or changes what was set.
TEST_F(ScriptFunctionsTest, SetPropertyAttributeTakesKnownKeysAndIgnoresBadValues)
{
    TqvTreeObject* wall = NewItem(Takeoff, QStringLiteral("Wall"));
    TqvProperty* p = wall->Properties()->SetValue(QStringLiteral("Height"), Value(QStringLiteral("8")));
    const QString call = "SetPropertyAttribute('" + Path(wall) + "', 'Height', ";
    RunScript(qdPascal, call + "'userlocked', 'True');");
    EXPECT_TRUE(p->UserLocked());
    RunScript(qdPascal, call + "'UserLocked', 'maybe');");
    // 'maybe' is no Boolean, so the True set before stays.
    EXPECT_TRUE(p->UserLocked());
    // The shared prefix quotes its texts the Pascal way; this Basic statement needs double quotes,
    // so every apostrophe is swapped before the run.
    RunScript(qdBasic, QString(call + "'Group', 'Sizes')").replace(QLatin1Char('\''), QLatin1Char('"')));
    EXPECT_EQ(p->Group(), QStringLiteral("Sizes"));
    RunScript(qdPascal, call + "'NoSuchKey', 'x');");
    // Reads back after the unknown key was tried, so it also shows that the group survived that
    // call.
    EXPECT_EQ(Eval(qdPascal, "GetPropertyAttribute('" + Path(wall) + "', 'Height', 'group')").toString(),
              QStringLiteral("Sizes"));
}

// After the first script the section holds the points 1,2 and 5,6, because SetPoint with index 1
// replaces the second one.
TEST_F(ScriptFunctionsTest, PointFunctionsReadAndChangeADrawObjectsPoints)
{
    auto* page = TqvTreeObject::New<TqvPage>(House, false, QString(), QStringLiteral("Page 1"));
    auto* area = TqvTreeObject::New<TqvArea>(Takeoff, false, QString(), QStringLiteral("Floor"));
    auto* section = TqvDrawObject::NewOnPage<TqvAreaSection>(area, page, QStringLiteral("Section"));
    const QString s = Path(section);
    RunScript(qdPascal, "AddPoint('" + s + "', 1, 2); AddPoint('" + s + "', 3, 4); SetPoint('" + s + "', 1, 5, 6);");
    EXPECT_EQ(Eval(qdPascal, "PointCount('" + s + "')").toInt(), 2);
    EXPECT_EQ(Eval(qdPascal, "PointX('" + s + "', 1)").toDouble(), 5.0);
    EXPECT_EQ(Eval(qdBasic, "PointY('" + s + "', 0)").toDouble(), 2.0);
    // The last valid index is the count less one, so asking at the count itself gives -1, the
    // answer for no such point.
    EXPECT_EQ(Eval(qdPascal, "PointX('" + s + "', PointCount('" + s + "'))").toDouble(), -1.0);
    // The area is a takeoff item and has no points of its own to read; it gives -1 too, although
    // its section has points.
    EXPECT_EQ(Eval(qdBasic, "PointX('" + Path(area) + "', 0)").toDouble(), -1.0);
    RunScript(qdBasic, "DeletePoint \"" + s + "\", 0");
    EXPECT_EQ(section->GetPoints()->Count(), 1);
}

// The sum goes down through nested items: 2.5 from North and 4 from Inner inside it make 6.5. The
// door's 100 is of another type, and the text "n/a" adds nothing.
TEST_F(ScriptFunctionsTest, GetJobTotalSumsTheTypeBelowTheJobsTakeoff)
{
    TqvTreeObject* wall = NewItem(Takeoff, QStringLiteral("North"), QStringLiteral("Wall"));
    wall->Properties()->SetValue(QStringLiteral("Qty"), Value(QStringLiteral("2.5")));
    TqvTreeObject* nested = NewItem(wall, QStringLiteral("Inner"), QStringLiteral("Wall"));
    nested->Properties()->SetValue(QStringLiteral("Qty"), Value(QStringLiteral("4")));
    TqvTreeObject* door = NewItem(Takeoff, QStringLiteral("Door"), QStringLiteral("Door"));
    door->Properties()->SetValue(QStringLiteral("Qty"), Value(QStringLiteral("100")));
    NewItem(Takeoff, QStringLiteral("Blank"), QStringLiteral("Wall"))
        ->Properties()
        ->SetValue(QStringLiteral("Qty"), Value(QStringLiteral("n/a")));
    EXPECT_EQ(Eval(qdPascal, "GetJobTotal('Qty', 'Wall')").toDouble(), 6.5);
    // Leaving out the type gives 0, not the total over all types.
    EXPECT_EQ(Eval(qdBasic, "GetJobTotal('Qty')").toDouble(), 0.0);
}

// Scripts pass plain ordinals for the type and the buttons: 3 is the confirmation type, 0 is Yes
// and 1 is No. They are turned into the combined button flags the dialog receives.
TEST_F(ScriptFunctionsTest, MessageDlgOffersTheNumberedButtons)
{
    // The answer has to be in place before the script runs, since the call returns it at once as
    // the number 6.
    Dialogs.answer(mrYes);
    EXPECT_EQ(Eval(qdPascal, "MessageDlg('Go on?', 3, 0, 1)").toInt(), 6);
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls[0].Buttons, TMsgDlgButtons(mbYes | mbNo));
    EXPECT_EQ(Dialogs.Calls[0].Type, mtConfirmation);
    // The library constants are the same numbers.
    Dialogs.answer(mrOk);
    EXPECT_EQ(Eval(qdBasic, "MessageDlg('Done', mtInformation, mbOK, mbHelp)").toInt(), int(mrOk));
    EXPECT_EQ(Dialogs.Calls[1].Buttons, TMsgDlgButtons(mbOK | mbHelp));
    // The joined digits are 0, 10, 10 and 4; the leading 0 is mbYes.
    EXPECT_EQ(Eval(qdPascal, "IntToStr(mbYes) + IntToStr(mbHelp) + IntToStr(mrYesToAll) + IntToStr(mtCustom)")
                  .toString(),
              QStringLiteral("010104"));
}

TEST_F(ScriptFunctionsTest, AnOpenBeginUpdateEndsWithTheRun)
{
    // Without a linked job only the script's own update reaches the forms;
    // the engine is configured before the forms listen.
    Job()->Close();
    for (TqsDialect d : cDialects) {
        TScript s(d == qdBasic ? &TatBasicScripter : &TatPascalScripter);
        s.GetScripter();
        // Two updates are begun and none ended, to leave the run with an open nested one.
        s.SourceCode = d == qdBasic ? QStringLiteral("BeginUpdate\nBeginUpdate") : QStringLiteral("BeginUpdate; BeginUpdate;");
        BroadcastRecorder forms;
        SetFormBroadcaster(&forms);
        s.Execute(QStringList(), false, false, true);
        // The recorder lives only for this pass of the loop, so it must be detached before it goes
        // out of scope.
        SetFormBroadcaster(nullptr);
        // Nested calls reach the forms as one BeginUpdate, and the end of the run closes both
        // levels with one EndUpdate followed by a refresh.
        EXPECT_EQ(forms.Calls, (QStringList{"BeginUpdate", "EndUpdate", "RefreshForms"}));
        EXPECT_FALSE(s.BeginUpdateCalled());
    }
}

TEST_F(ScriptFunctionsTest, LayoutsCheckTheirArgumentCount)
{
    // The log holds its lines newest first.
    AddToActionLog(QStringLiteral("marker"));
    // Reads the log afresh at each call, so it can be asked again after every evaluation.
    auto newest = [] { return ActionLogList()->Lines().first(); };
    // Twelve arguments are one short of the thirteen a layout takes, which gives 0 and a line in
    // the log.
    EXPECT_EQ(Eval(qdPascal, "DrawOneWayLayout('\\Job\\Takeoff', 1, 2, 3, 4, 5, 6, 7, 8, True, True, 12)").toInt(), 0);
    EXPECT_TRUE(newest().endsWith(QStringLiteral(" - Invalid argument list passed: DrawOneWayLayout")));
    EXPECT_TRUE(Eval(qdPascal, "GetActionLog").toString().startsWith(newest() + QStringLiteral("\r\n")));
    AddToActionLog(QStringLiteral("marker"));
    // A blank first argument gives 0 without a log line even though the count is wrong here too;
    // the marker staying newest proves it.
    EXPECT_EQ(Eval(qdBasic, "DrawOneWayLayout('  ', 1, 2, 3, 4, 5, 6, 7, 8, True, True, 12)").toInt(), 0);
    EXPECT_TRUE(newest().endsWith(QStringLiteral(" - marker")));
    // Thirteen arguments naming no segment item: 0, nothing logged.
    EXPECT_EQ(Eval(qdPascal, "DrawTwoWayLayout('\\Job\\Takeoff', 1, 2, 3, 4, 5, 6, 7, 8, True, True, 12, '')").toInt(), 0);
    EXPECT_TRUE(newest().endsWith(QStringLiteral(" - marker")));
}

// Arguments after the path fill the property's named parameters in the called script, so X is 'ab'
// and X + X gives 'abab'.
TEST_F(ScriptFunctionsTest, ExecuteScriptRunsAPropertyAndStopsEndlessNesting)
{
    TqvTreeObject* wall = NewItem(Takeoff, QStringLiteral("Wall"));
    auto* twice = static_cast<TqvScriptProperty*>(
        wall->Properties()->New(TqvScriptProperty::StaticClass(), QStringLiteral("Twice"), QStringLiteral("Result := X + X;")));
    twice->SetScriptLanguage(qvlPascal);
    twice->SetParameters(QStringLiteral("X"));
    EXPECT_EQ(Eval(qdPascal, "ExecuteScript('" + Path(wall) + "\\Twice', 'ab')").toString(), QStringLiteral("abab"));
    // A path that names no property gives the empty text and no error.
    EXPECT_EQ(Eval(qdBasic, "ExecuteScript('" + Path(wall) + "\\Nothing')").toString(), QString());

    // A property that runs itself stops with one script error.
    auto* self = static_cast<TqvScriptProperty*>(wall->Properties()->New(
        TqvScriptProperty::StaticClass(), QStringLiteral("Self"), QStringLiteral("Result := ExecuteScript('Self');")));
    self->SetScriptLanguage(qvlPascal);
    Value result;
    // The script calls itself by a path relative to its own object, so only the engine's nesting
    // limit can end it.
    self->ExecuteScript(QStringList(), result);
    // One message for the whole chain: the levels above the one that hit the limit must not report
    // again. The size is asserted because the next line indexes the list.
    ASSERT_EQ(Dialogs.Messages.size(), 1);
    // The message names the limit of 64, so changing that limit means changing this text.
    EXPECT_TRUE(Dialogs.Messages[0].contains(QStringLiteral("64")));
}

} // namespace

} // namespace qvScriptFunctionsTestFile
