// The script window functions on the program's windows, offscreen: GetPoint
// and GetRect on a real plan view (a queued click snaps, Esc cancels),
// TypeKeys into a focused edit box, window handles that never outlive their
// windows, zooming the plan view, the item chooser and the script editor.
#include "../workspace/qvPlanViewTestSupport.h"
#include "model/qvChangeGroups.h"
#include "model/qvScriptProperty.h"
#include "pages/qvArea.h"
#include "pages/qvPoints.h"
#include "platform/qvKeys.h"
#include "estimating/SelectItemForm.h"
#include "scripting/gui/qvProgramScriptWindows.h"
#include "shell/qvcxTreeList.h"
#include "scripting/gui/qvScriptEditorForm.h"
#include <Qsci/qsciscintilla.h>
#include "scripting/qvScript.h"
#include "scripting/qvScriptFunctions.h"
#include "scripting/qvScriptWindows.h"
#include "storage/qvRoot.h"
#include "workspace/tools/qvPickTools.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

// A plain draw object whose points the pick tools snap to.
class TqvScriptTestShape : public TqvDrawObject
{
    // The body holds only this macro, so it also has to declare GetClassIdentifiers, which is
    // defined below.
    QV_CLASS(TqvScriptTestShape)
};
QV_IMPLEMENT_CLASS(TqvScriptTestShape, TqvDrawObject)
void TqvScriptTestShape::GetClassIdentifiers(QStringList& AList)
{
    // Clearing first leaves exactly these two names, whatever the list held before.
    AList.clear();
    AList << QStringLiteral("ScriptTestShape") << QStringLiteral("TqvScriptTestShape");
}

namespace {

// Runs a script and gives its result as text; errors reach the test.
QString runScript(TqsDialect ADialect, const QString& ASource)
{
    // The dialect picks the scripter class, so the source must be written in that language.
    TScript s(ADialect == qdBasic ? &TatBasicScripter : &TatPascalScripter);
    s.SourceCode = ASource;
    s.Execute(QStringList(), false, false, true);
    return s.ScriptResult.toString();
}

// Runs AStep from the event loop once the script waits (a pick or a modal
// dialog).
void later(std::function<void()> AStep) { QTimer::singleShot(0, qApp, std::move(AStep)); }

// Gives each test a storage root, the program's script windows and a blank 1000 by 800 page open
// in the plan view.
class ScriptWindowFunctionsTest : public PlanViewFixture
{
protected:
    void SetUp() override
    {
        PlanViewFixture::SetUp();
        // Script paths (GUIDs) resolve through the storage root; the
        // fixture's settings stay the program's.
        InitializeRoot(Data.path());
        SetSettings(Config);
        InstallProgramScriptWindows();
        // With snapping on, a click near a point returns the point itself, which the GetPoint test
        // depends on.
        Set(QStringLiteral("DigitizerSnap"), Value(true));
        Set(QStringLiteral("QuarvelleSnap"), Value(true));
        Sheet = RasterPage(Filled(1000, 800));
        View->SetPage(Sheet);
        Enter();
    }
    // Undoes SetUp in reverse: the script windows go first, then the root, and the base fixture
    // last.
    void TearDown() override
    {
        SetScriptWindows(nullptr);
        FinalizeRoot();
        PlanViewFixture::TearDown();
    }
    // Holds the root's files. As a member it lasts until after TearDown, so the directory still
    // exists when FinalizeRoot runs.
    TempDataDir Data;
    TqvPage* Sheet = nullptr;
};

// x and y start at 5 and 6 so that a cancelled pick can be seen to leave them alone. The result
// lists the return value, x, y, and then ResultPointX and ResultPointY.
const char* const cPickPascal =
    "var x, y: Double; r: Integer; begin x := 5; y := 6; r := GetPoint(x, y, 'Corner');"
    " Result := Format('%d %s %s %s %s', [r, FloatToStr(x), FloatToStr(y), FloatToStr(ResultPointX), FloatToStr(ResultPointY)]); end.";
const char* const cPickBasic =
    "Dim x, y, r\nx = 5: y = 6\nr = GetPoint(x, y, \"Corner\")\n"
    "Result = r & \" \" & x & \" \" & y & \" \" & ResultPointX & \" \" & ResultPointY";

}

// A pick returns 1 and puts the point in both the variables and ResultPoint. Escape returns 0,
// leaves x and y at 5 and 6, and sets ResultPoint to -1 -1.
TEST_F(ScriptWindowFunctionsTest, GetPointSnapsAQueuedClickAndEscapeGivesMinusOne)
{
    auto* shape = TqvDrawObject::NewOnPage<TqvScriptTestShape>(Root, Sheet, QStringLiteral("Shape"));
    // The fractions .25 and .5 are exact in binary, so they print unchanged, and they differ from
    // what a whole coordinate would give.
    for (const TFloatPoint& p : {TFloatPoint{300.25, 200.5}, TFloatPoint{700, 600}})
        shape->GetPoints()->New()->SetPoint(p);
    for (TqsDialect d : {qdPascal, qdBasic}) {
        SCOPED_TRACE(d);
        // 8 by 6 screen pixels from a corner: the corner itself comes back.
        const QPoint near = ViewAt({300.25, 200.5}) + QPoint(8, 6);
        // Queued before the script starts, since GetPoint doesn't return until it has its click.
        // Capturing near by reference works because runScript ends before near goes out of scope.
        later([&] { Click(near); });
        EXPECT_EQ(runScript(d, QLatin1String(d == qdPascal ? cPickPascal : cPickBasic)),
                  QStringLiteral("1 300.25 200.5 300.25 200.5"));
        // The pick tool must leave the mouse action stack after a pick as well as after Escape, or
        // it would still be there for the next one.
        EXPECT_FALSE(MouseAction()->IsInStack<TmaGetPoint>());

        later([] { Escape(); });
        EXPECT_EQ(runScript(d, QLatin1String(d == qdPascal ? cPickPascal : cPickBasic)), QStringLiteral("0 5 6 -1 -1"));
        EXPECT_FALSE(MouseAction()->IsInStack<TmaGetPoint>());
    }
}

// The four variables receive the press corner first and the release corner second.
TEST_F(ScriptWindowFunctionsTest, GetRectTakesAPressDragAndRelease)
{
    const QPoint a = ViewAt({100, 120}), b = ViewAt({400, 300});
    later([&] {
        Move(a, Qt::NoButton);
        Press(Qt::LeftButton, a);
        Move(b, Qt::LeftButton);
        Release(Qt::LeftButton, b);
    });
    const QString r = runScript(qdPascal, "var a, b, c, d: Double; begin Result := IntToStr(GetRect(a, b, c, d, 'Box'))"
                                          " + Format(' %.0f %.0f %.0f %.0f', [a, b, c, d]); end.");
    // The expected corners are computed back from the whole view pixels that the mouse events
    // used, because rounding to pixels can shift them from (100, 120) and (400, 300). Both sides
    // are then rounded to whole page units.
    const TFloatPoint e1 = View->ViewToPage(QPointF(a)), e2 = View->ViewToPage(QPointF(b));
    EXPECT_EQ(r, QStringLiteral("1 %1 %2 %3 %4").arg(std::round(e1.X)).arg(std::round(e1.Y)).arg(std::round(e2.X)).arg(std::round(e2.Y)));
}

TEST_F(ScriptWindowFunctionsTest, TypeKeysTypesIntoTheFocusedEditBox)
{
    // In the last case 'AB' types "ab". KeyDown(16) holds Shift while key 67 types a C, KeyUp(16)
    // releases it, key 8 is Backspace and removes that C, and key 68 adds a small d, giving "abd".
    // Without the KeyUp the last letter would be a capital.
    const struct
    {
        TqsDialect Dialect;
        const char* Source;
        const char* Typed;
    } cases[] = {
        {qdPascal, "begin TypeKeys('12.5'); end.", "12.5"},
        {qdBasic, "SendKeys \"-3:\"", "-3:"},
        // Letters are keys: without Shift they type small letters.
        {qdPascal, "begin TypeKeys('AB'); KeyDown(16); TypeKey(67); KeyUp(16); SendKey(8); SendKey(68); end.", "abd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Source);
        QLineEdit edit;
        edit.show();
        // The edit box gets the application's focus only in the active window, and the events have
        // to be processed before that takes effect.
        QApplication::setActiveWindow(&edit);
        edit.setFocus();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), &edit);
        runScript(c.Dialect, QLatin1String(c.Source));
        // Delivers keys that are still queued before the text is read.
        QApplication::processEvents();
        EXPECT_EQ(edit.text(), QLatin1String(c.Typed));
    }
}

// The expected characters follow the US layout, such as Shift+1 for "!" and Shift with VK_OEM_1
// for ":". Keys that type nothing, like Shift and F1, give an empty text.
TEST_F(ScriptWindowFunctionsTest, KeyTextFollowsShift)
{
    const struct
    {
        int Key;
        bool Shift;
        const char* Text;
    } cases[] = {
        {'A', false, "a"}, {'A', true, "A"}, {'1', true, "!"}, {qvKeys::VK_OEM_1, true, ":"},
        {qvKeys::VK_OEM_PERIOD, false, "."}, {qvKeys::VK_SUBTRACT, false, "-"}, {qvKeys::VK_NUMPAD7, false, "7"},
        {qvKeys::VK_OEM_5, false, "\\"}, {qvKeys::VK_SHIFT, false, ""}, {qvKeys::VK_F1, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Key);
        EXPECT_EQ(VirtualKeyText(c.Key, c.Shift), QLatin1String(c.Text));
    }
}

TEST_F(ScriptWindowFunctionsTest, WindowHandlesStayWithTheirWindowAndDieWithIt)
{
    // On the heap, unlike the second window, because the test deletes it halfway to see what
    // becomes of its handle.
    auto* first = new QWidget;
    first->setWindowTitle(QStringLiteral("Takeoff Notes"));
    first->show();
    QWidget second;
    second.setWindowTitle(QStringLiteral("Takeoff Notes (old)"));
    second.show();
    QApplication::processEvents();
    // The cast is valid because SetUp installed the program's script windows.
    auto* windows = static_cast<TqvProgramScriptWindows*>(ScriptWindows());

    // Both titles contain 'Takeoff Notes'; with True as the fourth argument the search must settle
    // on the window whose title is exactly that.
    const int h = runScript(qdPascal, "begin Result := FindWindow('Takeoff Notes', '', '', True); end.").toInt();
    EXPECT_GT(h, 0);
    EXPECT_EQ(windows->WindowOf(h), first);
    // The same window keeps its handle; the other gets its own.
    EXPECT_EQ(runScript(qdBasic, "Result = FindWindow(\"Takeoff\", \"\", \"old\")").toInt(), h);
    // Here "old" is the second argument and must occur in the title; in the search before, it was
    // the third and ruled a title out.
    const int h2 = runScript(qdBasic, "Result = FindWindow(\"Takeoff\", \"old\")").toInt();
    EXPECT_NE(h2, h);
    EXPECT_EQ(windows->WindowOf(h2), &second);
    EXPECT_EQ(runScript(qdPascal, "begin Result := FindWindow('Nothing like it'); end."), QStringLiteral("0"));

    runScript(qdPascal, QStringLiteral("begin FocusWindow(%1); end.").arg(h2));
    delete first;
    // A handle whose window is gone reaches nothing.
    EXPECT_EQ(windows->WindowOf(h), nullptr);
    // Neither a handle whose window was deleted nor an arbitrary number may stop the script with
    // an error.
    runScript(qdPascal, QStringLiteral("begin FocusWindow(%1); FocusWindow(12345); end.").arg(h));
}

// The section spans 100 to 200 across and 100 to 150 down. Its left edge must land 10 view pixels
// from the left side, which is the margin passed to ZoomToItem, with 2 pixels allowed for
// rounding.
TEST_F(ScriptWindowFunctionsTest, ZoomToItemFramesTheSectionInThePlanView)
{
    auto* area = TqvTreeObject::New<TqvArea>(Root, false, QString(), QStringLiteral("Floor"));
    auto* section = TqvDrawObject::NewOnPage<TqvAreaSection>(area, Sheet, QStringLiteral("Section"));
    for (const TFloatPoint& p : {TFloatPoint{100, 100}, TFloatPoint{200, 100}, TFloatPoint{200, 150}})
        section->GetPoints()->New()->SetPoint(p);
    // ZoomToItem gets an item and a margin but no view, so the active plan view has to be set
    // before the script runs.
    SetFActiveImageForm(View);
    const double before = View->ZoomScale();
    EXPECT_EQ(runScript(qdPascal, QStringLiteral("begin Result := ZoomToItem('%1', 10); end.").arg(ScriptFunctions::GuidOf(section))),
              QStringLiteral("1"));
    EXPECT_GT(View->ZoomScale(), before);
    const QPointF left = View->PageToView({100, 125});
    EXPECT_NEAR(left.x(), 10, 2);
}

// North sits below Walls, so it isn't among the top-level names collected, yet it can still be
// chosen. The list shows that the first argument becomes the header and the second the window
// title; "Sheet" is the fixture's page, which stands beside Walls under the root.
TEST_F(ScriptWindowFunctionsTest, SelectItemDialogListsTheTreeAndGivesTheChosenGuid)
{
    auto* walls = TqvTreeObject::New<TqvItem>(Root, false, QString(), QStringLiteral("Walls"));
    auto* north = TqvTreeObject::New<TqvItem>(walls, false, QString(), QStringLiteral("North"));
    QStringList seen;
    later([&] {
        // Gives null if the modal window is of another class; the ASSERT then leaves only this
        // lambda.
        auto* dialog = qobject_cast<TSelectItemForm*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        seen << dialog->windowTitle() << dialog->lblHeader->text();
        TqvcxTreeList* tree = dialog->cxTreeList1;
        for (TqvcxTreeListNode* n = tree->Root()->GetNext(); n; n = n->GetNext())
            if (n->Parent()->IsRoot())
                seen << n->Values(0).toString();
        TqvcxTreeListNode* wall = tree->Model()->FindTreeObject(north);
        ASSERT_TRUE(wall);
        // OK returns the GUID of the focused node, so the focus must be set before the click.
        tree->SetFocusedNode(wall);
        dialog->btnOk->click();
    });
    const QString guid = runScript(qdPascal, QStringLiteral("begin Result := SelectItemDialog('Choose a wall', 'Walls', '%1'); end.")
                                                 .arg(ScriptFunctions::GuidOf(Root)));
    EXPECT_EQ(guid, ScriptFunctions::GuidOf(north));
    EXPECT_EQ(seen, QStringList({"Walls", "Choose a wall", "Sheet", "Walls"}));

    // Closing without a choice gives an empty text; the brackets in the script make that visible
    // as "[]".
    later([] { QApplication::activeModalWidget()->close(); });
    EXPECT_EQ(runScript(qdBasic, "Result = \"[\" & SelectItemDialog(\"x\") & \"]\""), QStringLiteral("[]"));
}

TEST_F(ScriptWindowFunctionsTest, EditScriptPropertyOpensTheScriptEditor)
{
    // Replaced for this test only; InstallScriptService at the end puts the plain service in its
    // place.
    InstallProgramScriptService();
    NewChangeGroup(QStringLiteral("Add Item"));
    auto* wall = TqvTreeObject::New<TqvItem>(Root, false, QString(), QStringLiteral("Wall"));
    // The cast holds because New is given the class of TqvScriptProperty.
    auto* macro = static_cast<TqvScriptProperty*>(
        wall->Properties()->New(TqvScriptProperty::StaticClass(), QStringLiteral("Macro"), QStringLiteral("begin end.")));
    PostChanges();
    // The editor is not modal: the script goes on while it stays open.
    EXPECT_EQ(runScript(qdPascal, QStringLiteral("begin EditScriptProperty('%1', 'Macro'); Result := 5; end.")
                                      .arg(ScriptFunctions::GuidOf(wall))),
              QStringLiteral("5"));
    // Looks up the open editor by its property and gives null when there is none, so the same call
    // later shows that the editor is gone.
    TScriptEditorForm* editor = TScriptEditorForm::EditorOf(macro);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->Editor->text(), QStringLiteral("begin end."));
    // Calling it again (Basic) brings the same window.
    runScript(qdBasic, QStringLiteral("EditScriptProperty \"%1\", \"Macro\"").arg(ScriptFunctions::GuidOf(wall)));
    EXPECT_EQ(TScriptEditorForm::EditorOf(macro), editor);
    editor->Editor->setText(QStringLiteral("begin Result := 2; end."));
    // Accept writes the edited text to the property; setText alone changes just the editor.
    editor->Accept();
    EXPECT_EQ(macro->GetFormula(), QStringLiteral("begin Result := 2; end."));
    // The closed editor is deleted through a deferred delete event. The test doesn't return to an
    // event loop, so that event has to be sent by hand before EditorOf can give null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TScriptEditorForm::EditorOf(macro), nullptr);
    InstallScriptService();
}
