// Object events, editing, item formula functions, the measurement type chain
// and cached template actions on a small standard tree.
#include "qvStandardTreeSupport.h"

#include "base/qvMeasurement.h"
#include "base/qvWindows.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace {

// Drives tree objects through their creation, edit, delete, rename, script, formula and
// measurement calls and compares what comes back with what the fixture recorded. The inherited
// fixture supplies the tree (Root, House, JobAlias, SettingsObject) and the recorders: Events for
// posted events, Editing for dialog pages, Scripts for script runs, Dialogs for input queries.
// SetUp opens House, which the tests using the job alias depend on. Canned replies such as
// Editing.Confirm or Scripts.Answers must be set before the call they are meant to steer.
class EventsTest : public StandardTreeFixture
{
protected:
    void SetUp() override
    {
        StandardTreeFixture::SetUp();
        OpenHouse();
    }
    // The source text doubles as the key under which a test registers a reply in Scripts.Answers,
    // so "calc" here is answered by Answers["calc"].
    TqvProperty* Script(TqvTreeObject* AObject, const QString& AName, const QString& ASource)
    {
        return AObject->Properties()->New(TqvScriptProperty::StaticClass(), AName, ASource);
    }
    // Calls a "!" function; the text and whether it failed.
    QPair<QString, bool> Call(TqvTreeObject* AObject, const QString& AFunction, const QString& AParams)
    {
        // The return value and the error flag are separate. True means the function name was
        // recognised, even when its parameters were wrong; the error flag then marks the text in v
        // as a message.
        Value v;
        bool error = false;
        EXPECT_TRUE(AObject->CalculateFormulaFunction(AFunction, AParams, false, v, error)) << AFunction.toStdString();
        return qMakePair(VarToStringDef(v, QString()), error);
    }
};

TEST_F(EventsTest, NewObjectRejectedByItsScriptIsDeletedAndPosted)
{
    NewChangeGroup("New Item");
    TqvTreeObject* item = NewItem(House, "Rejected");
    Script(item, "OnNew", "Result = False");
    // The guard sets item to null when the object is deleted. It has to exist before DoOnNew,
    // because otherwise item would dangle and the null check below could not work.
    TqvMonitorGuard<TqvTreeObject> guard(item);
    bool handled = false;
    item->DoOnNew(handled, "New Item", false, true);
    EXPECT_FALSE(handled);
    EXPECT_EQ(item, nullptr);
    EXPECT_TRUE(Editing.Pages.isEmpty()); // the script answered, no dialog
    ASSERT_NE(ChangeGroupList()->Last(), nullptr);
    EXPECT_TRUE(ChangeGroupList()->Last()->Posted);
    EXPECT_EQ(Events.Numbers(), (QList<int>{5, 3})); // created, then deleted
}

// Covers the other outcomes of DoOnNew: a script that accepts, a call whose last argument allows
// no dialog, and a dialog that is declined. Only the last one deletes the object.
TEST_F(EventsTest, NewObjectAcceptedByScriptOrDialogStays)
{
    TqvTreeObject* scripted = NewItem(House, "Scripted");
    Script(scripted, "OnNew", "Result = True");
    bool handled = false;
    scripted->DoOnNew(handled, "New Item", false, true);
    EXPECT_TRUE(handled);

    // Already handled: nothing happens at all.
    Events.List.clear();
    // handled is still true from the call above, and that is the case under test. The event list
    // was cleared first so that the events of the creation do not count.
    scripted->DoOnNew(handled, "New Item", false, true);
    EXPECT_TRUE(Events.List.isEmpty());

    TqvTreeObject* plain = NewItem(House, "Plain");
    // Needed because handled is still true, and DoOnNew does nothing for an object already
    // handled.
    handled = false;
    plain->DoOnNew(handled, "Page", false, false);
    EXPECT_TRUE(handled);
    EXPECT_TRUE(Editing.Pages.isEmpty());

    TqvTreeObject* cancelled = NewItem(House, "Cancelled");
    // The dialog will be declined. With no OnNew script and a last argument of true, DoOnNew opens
    // the page and then deletes the object, just as a rejecting script would.
    Editing.Confirm = false;
    TqvMonitorGuard<TqvTreeObject> guard(cancelled);
    handled = false;
    cancelled->DoOnNew(handled, "Page", false, true);
    EXPECT_EQ(Editing.Pages, QStringList{"Page"});
    EXPECT_EQ(cancelled, nullptr);
}

TEST_F(EventsTest, NewLocationMovesIntoFoldersUnderTheJobsTakeoff)
{
    TqvTreeObject* item = NewItem(House, "Slab");
    // A relative path of folders that do not exist yet. With the third argument of DoOnNew true,
    // Slab leaves House for \Job\Takeoff\first\second, the missing folders being created as
    // TqvFolder. The request is used up by the move, so NewLocation ends empty.
    item->NewLocation = QStringLiteral("first\\second");
    bool handled = false;
    item->DoOnNew(handled, "New Item", true, false);
    ASSERT_TRUE(handled);
    EXPECT_EQ(Root->FindObject("\\Job\\Takeoff\\first\\second\\Slab"), item);
    EXPECT_EQ(item->Parent()->ClassType(), TqvFolder::StaticClass());
    EXPECT_TRUE(item->NewLocation.isEmpty());
    EXPECT_FALSE(item->NeedsNewFolder);
}

TEST_F(EventsTest, ShiftOpensThePropertiesDialogInsteadOfOnEdit)
{
    // The reset follows the installation so that a key state left over from another test cannot
    // turn the first DoEdit into a dialog call.
    InstallKeyboardTracker();
    ResetKeyboardState();
    TqvTreeObject* item = NewItem(House, "Edited");
    Script(item, "OnEdit", "Result = True");
    EXPECT_TRUE(item->DoEdit("Page"));
    EXPECT_EQ(Scripts.Runs.size(), 1);
    EXPECT_TRUE(Editing.Pages.isEmpty());

    // A bare QObject is enough as the receiver, since the tracker notices the key whichever object
    // gets it. sendEvent delivers synchronously, so ShiftPressed can be checked straight away.
    QObject target;
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    QCoreApplication::sendEvent(&target, &down);
    ASSERT_TRUE(ShiftPressed());
    // The script would answer True, so the False expected from DoEdit can only come from the
    // declined dialog. The run count staying at 1 confirms that OnEdit was skipped.
    Editing.Confirm = false;
    EXPECT_FALSE(item->DoEdit("Page"));
    EXPECT_EQ(Scripts.Runs.size(), 1);
    EXPECT_EQ(Editing.Pages, QStringList{"Page"});
    // Without this, Shift would still count as pressed and the blank script below would reach the
    // dialog for the wrong reason.
    ResetKeyboardState();

    // A blank OnEdit counts as none.
    TqvTreeObject* blank = NewItem(House, "Blank");
    Script(blank, "OnEdit", "   ");
    blank->DoEdit("Other");
    EXPECT_EQ(Editing.Pages.last(), QStringLiteral("Other"));
}

TEST_F(EventsTest, DeleteEventAndRenameDialog)
{
    TqvTreeObject* item = NewItem(House, "Old");
    Script(item, "OnDelete", "bye");
    // The reply is an invalid QVariant, because OnDelete is run for its effect and no result is
    // needed.
    Scripts.Answers["bye"] = [] { return QVariant(); };
    item->DoOnDelete();
    EXPECT_EQ(Events.Numbers(), QList<int>{3});
    EXPECT_TRUE(Events.List.contains(qMakePair(3, item->GetGUID())));
    EXPECT_EQ(Scripts.Runs.last().Source, QStringLiteral("bye"));

    // No input answer is set yet, so the dialog counts as cancelled and the name must stay.
    EXPECT_FALSE(item->ExecuteRenameDialog());
    EXPECT_EQ(item->GetName(), QStringLiteral("Old"));
    Dialogs.InputAnswer = QStringLiteral("New");
    EXPECT_TRUE(item->ExecuteRenameDialog());
    EXPECT_EQ(item->GetName(), QStringLiteral("New"));
    // A query is recorded as title, prompt and preset text. The first one belongs to the cancelled
    // call, so its preset is still the old name.
    EXPECT_EQ(Dialogs.Queries.first(), QStringLiteral("Rename|Enter New Name:|Old"));
}

// The last part of the path names the property and the parts before it lead from the calling
// object to its owner. A path that finds nothing must empty the result, not leave the 42 of the
// previous call in it.
TEST_F(EventsTest, ExecuteScriptFindsThePropertyByPath)
{
    TqvTreeObject* child = NewItem(House, "Child");
    Script(child, "Calc", "calc");
    Scripts.Answers["calc"] = [] { return QVariant(42); };
    Value r = Value(QStringLiteral("stale"));
    House->ExecuteScript("Child\\Calc", {"a", "b"}, r);
    EXPECT_EQ(VarToIntDef(r, 0), 42);
    EXPECT_EQ(Scripts.Runs.last().Params, (QStringList{"a", "b"}));
    House->ExecuteScript("Child\\Missing", {}, r);
    EXPECT_TRUE(r.IsEmpty());
}

TEST_F(EventsTest, FormulaFunctionsAndTheirErrors)
{
    // Builds \Jobs\House\Takeoff\Level 1\Walls\Wall A. For the wall, takeoffpath is the stretch
    // between Takeoff and the object, "Level 1\Walls", and takeofffolder is its last part,
    // "Walls".
    TqvTreeObject* takeoff = House->Items()->FindOrNew("Takeoff", TqvFolder::StaticClass());
    TqvTreeObject* folder = takeoff->ForceFolders("Level 1\\Walls");
    TqvTreeObject* wall = NewItem(folder, "Wall A");
    wall->Properties()->New(TqvNumberProperty::StaticClass(), "Length", "12")->SetUnits("FT");
    NewItem(wall, "one");
    NewItem(wall, "two");

    // Each row holds a function, its raw parameter text, the expected text and the error flag.
    // Names match in either case, as path and PATH show. An unknown path gives ItemList an empty
    // text without an error, while a missing parameter is an error. The row "1>0,Yes,No" must stay
    // the first that runs a script, since Runs[0] is checked after the loop.
    const struct
    {
        const char* Function;
        const char* Params;
        const char* Text;
        bool Error;
    } cases[] = {
        {"path", "", "\\Jobs\\House\\Takeoff\\Level 1\\Walls\\Wall A", false},
        {"PATH", "x", "Error - No Params Allowed", true},
        {"takeoffpath", "", "Level 1\\Walls", false},
        {"takeofffolder", "", "Walls", false},
        {"date", "1", "Error - No Params Allowed", true},
        {"units", "Length", "FT", false},
        {"units", "'Length'", "FT", false},
        {"units", "", "Error - Units required 1 params", true},
        {"units", "a,b", "Error - Units required 1 params", true},
        {"inputunits", "a,b", "Error - InputUnits required 1 params", true},
        {"units", "Nothing", "Error - Invalid Property", true},
        {"if", "1>0,Yes,No", "Yes", false},
        {"if", "1<0,Yes,No", "No", false},
        {"if", "1>0,Yes", "Error - If required 3 params", true},
        {"if", "bad,Yes,No", "Syntax error: Result = bad", true},
        {"ItemList", "'\\Job\\Takeoff\\Level 1\\Walls\\Wall A'", "one\r\ntwo", false},
        {"ItemList", "Nowhere", "", false},
        {"ItemList", "", "Error - ItemList required 1 param", true},
        {"RibbonGroups", "", "Error - RibbonGroups required 1 param", true},
        {"RibbonGroups", "Takeoff", "Error - Tab Not Found", true},
        {"Area", "", "0", false},
        {"Section Count", "", "0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Function) + "(" + c.Params + ")");
        const auto r = Call(wall, QString::fromUtf8(c.Function), QString::fromUtf8(c.Params));
        EXPECT_EQ(r.first, QString::fromUtf8(c.Text));
        EXPECT_EQ(r.second, c.Error);
    }
    // Objects without a Takeoff folder above them: House gets an empty path and its parent's name
    // as folder, while an object directly under Root gets an empty folder.
    EXPECT_EQ(Call(House, "takeoffpath", "").first, QString());
    EXPECT_EQ(Call(House, "takeofffolder", "").first, QStringLiteral("Jobs"));
    EXPECT_EQ(Call(NewItem(Root, "Loose"), "takeofffolder", "").first, QString());
    // The path depends on the machine, so only its form is checked.
    EXPECT_FALSE(Call(wall, "exepath", "").first.endsWith('/'));
    EXPECT_EQ(Scripts.Runs[0].Dialect, sdBasic);
    EXPECT_EQ(Scripts.Runs[0].Source, QStringLiteral("Result = 1>0"));

    // Called directly because the Call helper expects the name to be recognised.
    Value v;
    bool error = false;
    EXPECT_FALSE(wall->CalculateFormulaFunction("NoSuchFunction", "", false, v, error));
}

TEST_F(EventsTest, IfFunctionInsideAFormulaRunsThroughTheScriptService)
{
    TqvTreeObject* item = NewItem(House, "Item");
    TqvProperty* p = item->Properties()->New(TqvTextProperty::StaticClass(), "Answer", "[!if(1>0,Yes,No)]");
    EXPECT_EQ(p->ResultAsString(), QStringLiteral("Yes"));
}

TEST_F(EventsTest, MeasurementTypeComesFromObjectPageJobOrSetting)
{
    TqvTreeObject* page = NewItem(House, "Page 1", "Page");
    TqvTreeObject* onPage = NewItem(page, "on page");
    TqvTreeObject* inJob = NewItem(House, "in job");
    TqvTreeObject* outside = NewItem(Root, "outside");
    // The fallback for objects with no type on themselves, their page or their job. SettingsObject
    // does not follow it and still answers English below.
    SettingsObject->Properties()->SetValue("DefaultMeasurementType", Value(QStringLiteral("Metric")));

    EXPECT_EQ(VarToStringDef(outside->GetMeasurementType(), {}), QStringLiteral("Metric"));
    EXPECT_EQ(VarToStringDef(inJob->GetMeasurementType(), {}), QStringLiteral("Metric"));
    EXPECT_EQ(VarToStringDef(SettingsObject->GetMeasurementType(), {}), QStringLiteral("English"));
    House->SetMeasurementType("Imperial");
    EXPECT_EQ(VarToStringDef(inJob->GetMeasurementType(), {}), QStringLiteral("Imperial"));
    EXPECT_EQ(VarToStringDef(onPage->GetMeasurementType(), {}), QStringLiteral("Imperial"));
    page->SetMeasurementType("Metric");
    EXPECT_EQ(VarToStringDef(onPage->GetMeasurementType(), {}), QStringLiteral("Metric"));
    // Through the job alias the open job answers.
    EXPECT_EQ(VarToStringDef(JobAlias->GetMeasurementType(), {}), QStringLiteral("Imperial"));
    // Removing the property that SetMeasurementType filled lets the lookup fall through to the
    // setting again, so Imperial gives way to Metric.
    House->Properties()->Delete("Measurement Type");
    EXPECT_EQ(VarToStringDef(inJob->GetMeasurementType(), {}), QStringLiteral("Metric"));
}

TEST_F(EventsTest, MeasurementTextAndScaleUnits)
{
    TqvTreeObject* page = NewItem(House, "Page 1", "Page");
    page->Properties()->SetValue("Scale Units", Value(QStringLiteral("M")));
    TqvTreeObject* item = NewItem(page, "item");
    item->SetMeasurementType("Metric");
    // The expected text is built with the same formatter, so the test pins the chosen format and
    // the suffix taken from the page's Scale Units, not the digits.
    EXPECT_EQ(item->MeasurementToString(2.5), MeasurementToStr(mtDec, 16, true, 2.5) + " M");
    EXPECT_EQ(page->AuditScaleUnits(), QStringLiteral("M"));

    TqvTreeObject* english = NewItem(House, "english");
    english->SetMeasurementType("English");
    EXPECT_EQ(english->MeasurementToString(3.5), MeasurementToStr(mtEng, 16, true, 3.5));
    english->SetEnglishDisplayType("FIS");
    EXPECT_EQ(english->MeasurementToString(3.5), MeasurementToStr(mtFIS, 16, true, 3.5));
    EXPECT_EQ(english->AuditScaleUnits(), QStringLiteral("FT"));

    TqvTreeObject* metric = NewItem(House, "metric");
    metric->SetMeasurementType("metric");
    EXPECT_EQ(metric->AuditScaleUnits(), QStringLiteral("M"));
    // The same object answered M a moment ago, so the setting has to be looked up again on each
    // call.
    SettingsObject->Properties()->SetValue("DefaultMetricUnits", Value(QStringLiteral("MM")));
    EXPECT_EQ(metric->AuditScaleUnits(), QStringLiteral("MM"));
}

TEST_F(EventsTest, TemplateActionsAreCachedFromTheirProperties)
{
    TqvTreeObject* t = NewItem(House, "Template");
    // Reading before the property exists puts taNone in the cache, so the later checks prove that
    // setting, changing and deleting a property each refresh it.
    EXPECT_EQ(t->GetDragDropAction(), taNone);
    t->Properties()->SetValue("DragDropAction", Value(QStringLiteral("Record SubItem")));
    t->Properties()->SetValue("DoubleClickAction", Value(QStringLiteral("Merge")));
    EXPECT_EQ(t->GetDragDropAction(), taRecordSubItem);
    EXPECT_EQ(t->GetDoubleClickAction(), taMerge);
    EXPECT_EQ(t->GetLaunchAction(), taNone);
    t->Properties()->SetValue("DragDropAction", Value(QStringLiteral("SubitemPart")));
    EXPECT_EQ(t->GetDragDropAction(), taSubItem);
    t->Properties()->Delete("DragDropAction");
    EXPECT_EQ(t->GetDragDropAction(), taNone);
}

// A missing property and a text that is no picture both give a null icon, so callers have to be
// ready for null.
TEST_F(EventsTest, IconIsTheGraphicOfItsProperty)
{
    TqvTreeObject* item = NewItem(House, "item");
    EXPECT_EQ(item->Icon(), nullptr);
    item->Properties()->SetValue("Icon", Value(QStringLiteral("not a picture")));
    EXPECT_EQ(item->Icon(), nullptr);
    EXPECT_EQ(item->LargeIcon(), nullptr);
}

} // namespace
