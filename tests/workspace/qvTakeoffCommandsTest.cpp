// The Takeoff tab's item commands on a real plan view over a root in a
// temporary folder storage: Area from the ribbon to a square on disk, the
// scale question that resumes with the chosen type, Count without a scale,
// a declined properties dialog, the type menus, and New Section in its own
// change group.
#include "StorageTestFixture.h"
#include "WhenModal.h"
#include "pages/gui/DimenFrame.h"
#include "pages/gui/ScaleForm.h"
#include "pages/qvArea.h"
#include "pages/qvCount.h"
#include "pages/qvLinear.h"
#include "pages/qvSections.h"
#include "qvTakeoffTestSupport.h"
#include "shell/qvIdleEvents.h"
#include "storage/qvFolderStorage.h"

#include "model/qvProperties.h"

#include <QCheckBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

namespace {

// These tests press the Takeoff tab's ribbon buttons or menu entries, draw with simulated pointer
// events, and then check the item tree, the stored files, the event list and the action log. A
// test that draws opens a job and shows a page first, because the item commands refuse to run
// without a job. Recording() tells whether a drawing tool is running: it is set once a command has
// started and is null again after the closing double click. On a page shown with scale 10, 10
// pixels make a foot, so the square from RecordSquare measures 100 square feet.
class TakeoffCommandsTest : public TakeoffFixture
{
protected:
    // A type object 3 deep under \Types: Types\Concrete\Floors\<AName>.
    TqvTreeObject* NestedType(const QString& AName, const QString& AType)
    {
        // The check is an EXPECT because the method returns a value, and the ASSERT macros compile
        // only in functions returning void.
        TqvTreeObject* types = Root()->Items()->ByName(QStringLiteral("Types"));
        EXPECT_TRUE(types);
        // FindOrNew lets several calls share one Concrete\Floors branch, so Slab and Curb end up
        // side by side in the same folder.
        TqvTreeObject* concrete = types->Items()->FindOrNew(QStringLiteral("Concrete"), TqvFolder::StaticClass());
        TqvTreeObject* floors = concrete->Items()->FindOrNew(QStringLiteral("Floors"), TqvFolder::StaticClass());
        return TqvTreeObject::New<TqvItem>(floors, false, AType, AName);
    }
    // Fills the menu the way opening it does, then reads the captions in menu order. Calling it
    // twice on one menu also shows whether refilling leaves duplicates behind.
    QStringList Captions(QMenu* AMenu)
    {
        Form->NewDigitizerPopup(AMenu);
        QStringList r;
        for (QAction* a : AMenu->actions())
            r << a->text();
        return r;
    }
    // Fills the menu first, since the type entries are made from the tree when it opens. Returns
    // the first entry with exactly this caption, or null, so callers assert before they trigger
    // it.
    QAction* Entry(QMenu* AMenu, const QString& ACaption)
    {
        Form->NewDigitizerPopup(AMenu);
        for (QAction* a : AMenu->actions())
            if (a->text() == ACaption)
                return a;
        return nullptr;
    }
    // Records the 100 x 100 px square with its top-left corner at (100, 100).
    void RecordSquare()
    {
        Enter();
        // The pointer moves onto the plan away from the first corner, so the tool has seen a move
        // before the first click.
        MoveTo({50, 50});
        Click({100, 100});
        Click({200, 100});
        Click({200, 200});
        Click({100, 200});
        // The double click on the last corner ends the recording; until then the tool keeps asking
        // for points.
        DoubleClickAt({100, 200});
    }
    // Returns -1 for null or for an object that is no section. No real area has that value, so a
    // wrong object fails the comparison instead of crashing the test.
    static double AreaOf(TqvTreeObject* ASection)
    {
        auto* section = dynamic_cast<TqvSection*>(ASection);
        return section ? section->Area() : -1;
    }
};

TEST_F(TakeoffCommandsTest, AreaOnAScaledPageRecordsASquareOf100SquareFeetToDisk)
{
    OpenJob();
    ShowPage(1000, 1000, 10);
    ClickButton(Form->btnNewArea);
    ASSERT_NE(Recording(), nullptr);
    // The list must hold exactly one page title, so the properties dialog came up once for the
    // item and not again for its section.
    EXPECT_EQ(Editing.Pages, QStringList{QStringLiteral("New Takeoff Item")});
    // The button pressed while the tool runs.
    EXPECT_TRUE(Form->btnRecord->isChecked());
    RecordSquare();
    EXPECT_EQ(Recording(), nullptr);
    EXPECT_FALSE(Form->btnRecord->isChecked());

    TqvTreeObject* takeoff = TakeoffFolder();
    ASSERT_TRUE(takeoff);
    ASSERT_EQ(takeoff->Items()->Count(), 1);
    auto* item = dynamic_cast<TqvArea*>(takeoff->Items()->GetItem(0));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->GetName(), QStringLiteral("Area"));
    EXPECT_TRUE(item->IsType(QStringLiteral("Area")));
    TqvSection* section = item->GetFirstSection();
    ASSERT_TRUE(section);
    // Each side is 100 px, which at 10 px per foot is 10 ft, and 10 x 10 gives 100. The tolerance
    // only absorbs floating-point rounding.
    EXPECT_NEAR(AreaOf(section), 100, 1e-6);
    Value total;
    bool error = true;
    // The same area is now asked for through the formula function, whose result reads as text with
    // two decimals.
    ASSERT_TRUE(section->CalculateFormulaFunction(QStringLiteral("Area"), QString(), false, total, error));
    EXPECT_EQ(VarToStringDef(total, QString()), QStringLiteral("100.00"));

    for (int event : {5, 6, 7, 14, 15})
        EXPECT_FALSE(Events.Texts(event).isEmpty()) << "event " << event;
    // Comparing the whole list shows that event 5 came once, for the item; the section made along
    // with it adds no second one.
    EXPECT_EQ(Events.Texts(5), QStringList{item->GetGUID()});
    const QString log = GetActionLogText();
    EXPECT_TRUE(log.contains(QStringLiteral("New Area Button Clicked")));
    EXPECT_TRUE(log.contains(QStringLiteral("Recording Done")));

    EXPECT_FALSE(StoredFileOf(item).isEmpty());
    EXPECT_FALSE(StoredFileOf(section).isEmpty());
    // Read again from the folder, the section gives the same area.
    const QString sectionGUID = section->GetGUID();
    // A second storage over the same folder builds its own objects from the files, so what it
    // finds was really written and is not left over in memory. LoadTree has to run before anything
    // can be found in it.
    TqvFolderStorage* again = NewFolderStorage(Shell.Data.path());
    again->LoadTree();
    TqvTreeObject* reread = again->FindObject(QStringLiteral("Jobs\\House\\Takeoff\\Area"));
    ASSERT_TRUE(reread);
    ASSERT_EQ(reread->Items()->Count(), 1);
    // The two trees hold different instances, so the section is recognised by its GUID and not by
    // its pointer.
    EXPECT_EQ(reread->Items()->GetItem(0)->GetGUID(), sectionGUID);
    EXPECT_NEAR(AreaOf(reread->Items()->GetItem(0)), 100, 1e-6);
    // Freeing the second reading is no change to record.
    LockChanges(true);
    delete again;
    // The lock is released right after the delete, so that later changes are recorded again.
    LockChanges(false);
}

// One trigger leads through a question, the scale form and two clicks on the plan before the item
// appears. The test follows that chain and makes sure the menu entry chosen at the start still
// decides the type at the end.
TEST_F(TakeoffCommandsTest, AnUnscaledPageAsksForTheScaleAndResumesWithTheChosenType)
{
    NestedType(QStringLiteral("Slab"), QStringLiteral("Area"));
    OpenJob();
    TqvPage* page = ShowPage(1000, 1000, 0);
    ScriptedDialogService dialogs;
    dialogs.answer(mrYes);
    // The handler is set up before the command starts, because a modal form blocks the code that
    // opened it until something closes it.
    whenModal([](QWidget* w) {
        auto* form = qobject_cast<TScaleForm*>(w);
        ASSERT_TRUE(form);
        QTest::keyClicks(form->DimenFrame1->txtFeet, QStringLiteral("10"));
        form->cbAutoCreateDimen->setChecked(false);
        QTest::mouseClick(form->btnOk, Qt::LeftButton);
    });
    QAction* slab = Entry(Form->pmNewArea, QStringLiteral("Slab"));
    ASSERT_TRUE(slab);
    slab->trigger();
    ASSERT_EQ(dialogs.Calls.size(), 1);
    EXPECT_TRUE(dialogs.Calls[0].Msg.startsWith(QStringLiteral("This tool requires you to scale the page first.")));
    // While the scale is still missing no item may exist; the folder itself may be absent or
    // empty.
    EXPECT_FALSE(TakeoffFolder() && TakeoffFolder()->Items()->Count() > 0);
    // The two ends of the 10 ft dimension: 100 px apart.
    Enter();
    // With 10 ft typed into the form, ends at x = 0 and x = 100 give 100 / 10 = 10 px per foot,
    // the same scale the other tests pass to ShowPage.
    Click({0, 500});
    Click({100, 500});
    EXPECT_TRUE(page->IsScaled());
    // The command goes on at the next idle time, with the same entry.
    ExecuteIdleEvents();
    ASSERT_NE(Recording(), nullptr);
    ASSERT_TRUE(TakeoffFolder());
    ASSERT_EQ(TakeoffFolder()->Items()->Count(), 1);
    TqvTreeObject* item = TakeoffFolder()->Items()->GetItem(0);
    EXPECT_TRUE(dynamic_cast<TqvArea*>(item));
    EXPECT_EQ(item->GetName(), QStringLiteral("Slab"));
    // The chosen type serves as the item's type and its name, while the class is still the area
    // class.
    EXPECT_EQ(item->ItemType(), QStringLiteral("Slab"));
    RecordSquare();
    EXPECT_NEAR(AreaOf(TqvTakeoffItem::From(item)->GetFirstSection()), 100, 1e-6);
}

// A count needs no lengths, so it must start on a page with scale 0 without the question that an
// area asks there.
TEST_F(TakeoffCommandsTest, CountOnAnUnscaledPageAsksNothing)
{
    OpenJob();
    ShowPage(800, 600, 0);
    ScriptedDialogService dialogs;
    ClickButton(Form->btnNewCount);
    EXPECT_TRUE(dialogs.Calls.isEmpty());
    ASSERT_NE(Recording(), nullptr);
    ASSERT_TRUE(TakeoffFolder());
    ASSERT_EQ(TakeoffFolder()->Items()->Count(), 1);
    auto* count = dynamic_cast<TqvCount*>(TakeoffFolder()->Items()->GetItem(0));
    ASSERT_TRUE(count);
    EXPECT_TRUE(count->IsType(QStringLiteral("Count")));
    // The first section exists as soon as the tool starts, before any click, and it is the object
    // the tool records into.
    EXPECT_EQ(dynamic_cast<TqvDrawObject*>(Recording()->Item()), count->GetFirstSection());
    EXPECT_TRUE(GetActionLogText().contains(QStringLiteral("New Count Button Clicked")));
}

TEST_F(TakeoffCommandsTest, ADeclinedPropertiesDialogLeavesNoItemAndNothingNewOnDisk)
{
    OpenJob();
    ShowPage(1000, 1000, 10);
    // The folder is made and saved beforehand. Otherwise the command could add it, which would
    // change the file list, and the count below needs a folder to look into.
    House->Items()->FindOrNew(QStringLiteral("Takeoff"), TqvFolder::StaticClass());
    PostChanges();
    Root()->SaveTree();
    // The snapshot comes after PostChanges and SaveTree, so nothing pending from the setup can
    // turn up later as a new file.
    const QStringList before = DataFiles();
    Editing.Accept = false;
    for (QAction* button : {Form->btnNewArea, Form->btnNewLinear}) {
        ClickButton(button);
        EXPECT_EQ(Recording(), nullptr);
        EXPECT_EQ(TakeoffFolder()->Items()->Count(), 0);
    }
    // One page per button shows that both commands did reach the dialog and were stopped by its
    // refusal, not by something earlier.
    EXPECT_EQ(Editing.Pages.size(), 2);
    // DataFiles gives file names, so this compares which files exist and not what is in them.
    EXPECT_EQ(DataFiles(), before);
}

TEST_F(TakeoffCommandsTest, TypeMenusListTheirKindsAtAnyDepthOnce)
{
    NestedType(QStringLiteral("Slab"), QStringLiteral("Area"));
    NestedType(QStringLiteral("Curb"), QStringLiteral("Linear"));
    // A type inheriting from an area type is an area type too.
    TqvTreeObject* slab = Root()->FindObject(QStringLiteral("Types\\Concrete\\Floors\\Slab"));
    ASSERT_TRUE(slab);
    // The type text is left empty, so the inheritance set on the next line is the only thing that
    // makes this an area type.
    TqvTreeObject* thick = TqvTreeObject::New<TqvItem>(slab->Parent(), false, QString(), QStringLiteral("Thick Slab"));
    thick->SetInheritsFrom(slab);
    EXPECT_EQ(Captions(Form->pmNewArea),
              QStringList({QStringLiteral("New Area"), QStringLiteral("Slab"), QStringLiteral("Thick Slab")}));
    EXPECT_EQ(Captions(Form->pmNewLinear), QStringList({QStringLiteral("New Linear"), QStringLiteral("Curb")}));
    // No count type was added, so only the default entry is there; the area and linear types do
    // not leak into this menu.
    EXPECT_EQ(Captions(Form->pmNewCount), QStringList{QStringLiteral("New Count")});
    // Opening again lists each once.
    EXPECT_EQ(Captions(Form->pmNewArea).size(), 3);
}

// The first entry must behave like the plain ribbon button: the item takes the standard type and
// is named after it.
TEST_F(TakeoffCommandsTest, TheFirstMenuEntryGivesTheDefaultType)
{
    OpenJob();
    ShowPage(1000, 1000, 10);
    QAction* first = Entry(Form->pmNewLinear, QStringLiteral("New Linear"));
    ASSERT_TRUE(first);
    first->trigger();
    ASSERT_TRUE(TakeoffFolder());
    ASSERT_EQ(TakeoffFolder()->Items()->Count(), 1);
    auto* linear = dynamic_cast<TqvLinear*>(TakeoffFolder()->Items()->GetItem(0));
    ASSERT_TRUE(linear);
    EXPECT_EQ(linear->GetName(), QStringLiteral("Linear"));
    EXPECT_EQ(linear->ItemType(), QStringLiteral("Linear"));
    EXPECT_TRUE(GetActionLogText().contains(QStringLiteral("New Linear Button Clicked")));
}

// The ribbon's first area gives an item with one section; New Section then has to add to that item
// instead of making another.
TEST_F(TakeoffCommandsTest, NewSectionRecordsInItsOwnChangeGroup)
{
    OpenJob();
    TqvPage* page = ShowPage(1000, 1000, 10);
    ClickButton(Form->btnNewArea);
    RecordSquare();
    auto* item = TqvTakeoffItem::From(TakeoffFolder()->Items()->GetItem(0));
    ASSERT_TRUE(item);
    SelectedObjects()->SetSelectedObject(item);
    // The button's enabled state follows the selection once pending events have run, so they are
    // processed before it is checked.
    QApplication::processEvents();
    ASSERT_TRUE(Form->btnNewSection->isEnabled());
    ClickButton(Form->btnNewSection);
    ASSERT_NE(Recording(), nullptr);
    // The second section is in the tree from the moment the tool starts, not only when the drawing
    // ends.
    EXPECT_EQ(item->Items()->Count(), 2);
    EXPECT_EQ(dynamic_cast<TqvDrawObject*>(Recording()->Item())->GetPage(), page);
    EXPECT_TRUE(GetActionLogText().contains(QStringLiteral("New Section Button Clicked")));
    Click({300, 300});
    Click({400, 300});
    DoubleClickAt({400, 400});
    ASSERT_EQ(Recording(), nullptr);
    // The last undo step is the new section's own group: undoing it leaves
    // the first section alone.
    TqvTreeObject* second = item->Items()->GetItem(1);
    EXPECT_FALSE(StoredFileOf(second).isEmpty());
    // Event 14 carries the name of a change group as its text, so collecting those texts gives the
    // groups recorded so far.
    QStringList groups;
    for (int i = 0; i < Events.List.size(); ++i)
        if (Events.List[i].first == 14)
            groups << Events.List[i].second;
    EXPECT_TRUE(groups.contains(QStringLiteral("New Section")));
}

TEST_F(TakeoffCommandsTest, TheScaleToolAsksForItsTwoPointsInTheStatusBar)
{
    OpenJob();
    TqvPage* page = ShowPage(1000, 1000, 0);
    // The form is answered here as soon as it opens, leaving only the two clicks for the test to
    // make.
    whenModal([](QWidget* w) {
        auto* form = qobject_cast<TScaleForm*>(w);
        ASSERT_TRUE(form);
        QTest::keyClicks(form->DimenFrame1->txtFeet, QStringLiteral("10"));
        form->cbAutoCreateDimen->setChecked(false);
        QTest::mouseClick(form->btnOk, Qt::LeftButton);
    });
    ClickButton(Form->btnScale);
    EXPECT_EQ(Form->ToolStatus->text(), QStringLiteral("Click First Point of Dimension for Scaling"));
    Enter();
    Click({0, 500});
    EXPECT_EQ(Form->ToolStatus->text(), QStringLiteral("Click End Point of Dimension for Scaling"));
    Click({100, 500});
    EXPECT_TRUE(page->IsScaled());
    // The prompt must be gone once the scale is set, or it would look as if the tool still wanted
    // a point.
    EXPECT_EQ(Form->ToolStatus->text(), QString());
    // The recording tool tells what it waits for, until it ends.
    ClickButton(Form->btnNewArea);
    ASSERT_NE(Recording(), nullptr);
    EXPECT_EQ(Form->ToolStatus->text(), QStringLiteral("Click Next Point"));
    RecordSquare();
    EXPECT_EQ(Form->ToolStatus->text(), QString());
}

TEST_F(TakeoffCommandsTest, WithoutAJobTheJobCommandsSayToOpenOneFirst)
{
    ScriptedDialogService dialogs;
    QAction* const commands[] = {Form->btnNewArea,  Form->btnNewLinear,   Form->btnNewSegment, Form->btnNewCount,
                                 Form->btnScale,    Form->btnDimension,   Form->btnNote,       Form->btnHighlighter,
                                 Form->btnNewImage, Form->btnAddPages,    Form->btnBatchRename, Form->btnBatchRotate,
                                 Form->btnZip,      Form->btnAttachExcel, Form->btnOpenExcel,  Form->btnDownloadToMobile};
    for (QAction* command : commands) {
        SCOPED_TRACE(command->objectName().toStdString());
        // Cleared on each round so that the count of one below belongs to this command alone.
        dialogs.Calls.clear();
        EXPECT_TRUE(command->isEnabled());
        ClickButton(command);
        ASSERT_EQ(dialogs.Calls.size(), 1);
        EXPECT_EQ(dialogs.Calls[0].Msg, QStringLiteral("No job is currently open."));
        EXPECT_EQ(Recording(), nullptr);
    }
    // A checkable button flips when clicked, so a refused command has to release it again.
    EXPECT_FALSE(Form->btnBatchRename->isChecked());
    EXPECT_EQ(Jobs->Items()->Count(), 1) << "nothing was made";
}

TEST_F(TakeoffCommandsTest, TheFirstUndoAfterARecordingTakesTheSection)
{
    OpenJob();
    ShowPage(1000, 1000, 10);
    ClickButton(Form->btnNewArea);
    RecordSquare();
    ASSERT_EQ(Recording(), nullptr);
    auto* item = TqvTakeoffItem::From(TakeoffFolder()->Items()->GetItem(0));
    ASSERT_TRUE(item);
    ASSERT_EQ(item->Items()->Count(), 1);
    // The GUID is copied while the section exists, since it is still searched for after the undo
    // has taken the section out of the tree.
    const QString sectionGUID = item->Items()->GetItem(0)->GetGUID();
    // Looks through the content of each data file for the GUID, ignoring case, so it finds the
    // section wherever the storage put it. It reads the disk afresh on each call and can be asked
    // before and after the undo.
    auto stored = [this, sectionGUID] {
        for (const QString& name : DataFiles()) {
            QFile f(name);
            if (f.open(QIODevice::ReadOnly) && QString::fromUtf8(f.readAll()).contains(sectionGUID, Qt::CaseInsensitive))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(stored());
    // The Undo of the plan view's menu names the step it takes back.
    QAction caption;
    SetupUndoButton(&caption);
    EXPECT_EQ(caption.text(), QStringLiteral("Undo New Section"));
    // The main window's Undo button; its hint names the step too.
    auto* undo = Main->findChild<QPushButton*>(QStringLiteral("UndoButton"));
    ASSERT_TRUE(undo);
    // The event is sent directly instead of waiting for a real hover. The button sets its tooltip
    // while handling it, so the text is read only afterwards.
    QHelpEvent hint(QEvent::ToolTip, QPoint(2, 2), undo->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(undo, &hint);
    EXPECT_EQ(undo->toolTip(), QStringLiteral("Undo New Section"));
    QTest::mouseClick(undo, Qt::LeftButton);
    EXPECT_EQ(item->Items()->Count(), 0) << "the first undo takes the section";
    EXPECT_FALSE(stored()) << "and takes it from the disk";
    SetupUndoButton(&caption);
    EXPECT_TRUE(caption.text().startsWith(QStringLiteral("Undo New Area"))) << caption.text().toStdString();
    QTest::mouseClick(undo, Qt::LeftButton);
    // Either outcome is right: the folder may go with the item it was made for, or stay behind
    // empty.
    EXPECT_TRUE(!TakeoffFolder() || TakeoffFolder()->Items()->Count() == 0) << "the second takes the item";
}

TEST_F(TakeoffCommandsTest, NoteAndHighlighterStartRecordingOnTheActivePage)
{
    OpenJob();
    TqvPage* page = ShowPage(1000, 1000, 10);
    ClickButton(Form->btnNote);
    ASSERT_NE(Recording(), nullptr);
    EXPECT_EQ(Recording()->Item()->GetPage(), page);
    EXPECT_TRUE(GetActionLogText().contains(QStringLiteral("Note button clicked in Takeoff Window")));
    // Ends the note's recording, so the tool found after the next button can only be the
    // highlighter's.
    ResetMouseActions();
    ClickButton(Form->btnHighlighter);
    ASSERT_NE(Recording(), nullptr);
    EXPECT_EQ(Recording()->Item()->Parent(), page);
    EXPECT_TRUE(GetActionLogText().contains(QStringLiteral("New Highlighter Button Clicked")));
}

// Picking a colour stores it in its own step and starts a highlighter; Esc
// before any point leaves no highlighter and no empty step, so Undo takes
// back the colour.
TEST_F(TakeoffCommandsTest, HighlighterColourThenEscLeavesTheColourAsTheStepToUndo)
{
    OpenJob();
    TqvPage* page = ShowPage(1000, 1000, 10);
    // Counted before the highlighter starts, since the page may already hold objects of its own.
    const int objects = page->Items()->Count();
    auto caption = [] {
        QAction undo;
        SetupUndoButton(&undo);
        return undo.text();
    };
    const QString before = caption();
    // Both reads use the same default, so the comparison at the end also holds when no colour was
    // stored at first.
    const int32_t colour = Settings()->GetSettingAsInteger(QStringLiteral("Highlighter Color"), 0xFFFF);
    Form->HighlighterColorClick(QColor(255, 0, 0));
    ASSERT_NE(Recording(), nullptr);
    Enter();
    MoveTo({50, 50});
    QTest::keyClick(Viewport(), Qt::Key_Escape);
    EXPECT_EQ(Recording(), nullptr);
    EXPECT_EQ(page->Items()->Count(), objects) << "no empty highlighter stays";
    EXPECT_EQ(caption(), QStringLiteral("Undo Highlighter Color"));
    // Undoes one step. If Esc had left an empty highlighter step on top, this would take that one
    // and the colour would stay changed.
    CancelChanges();
    EXPECT_EQ(Settings()->GetSettingAsInteger(QStringLiteral("Highlighter Color"), 0xFFFF), colour);
    EXPECT_EQ(caption(), before);
}

TEST_F(TakeoffCommandsTest, AutoCountErrorsAndTheWizardSeam)
{
    struct Wizard : IqvAutoCount
    {
        void Execute(TqvObject* APage) override { Pages << APage; }
        QList<TqvObject*> Pages;
    } wizard;
    SetAutoCount(&wizard);
    ScriptedDialogService dialogs;
    OpenJob();
    TqvPage* page = ShowPage(400, 300, 10);
    page->Properties()->SetValue(QStringLiteral("Type"), Value(QStringLiteral(".PNG Page")));
    // The button is normally hidden until its setting is on. It is shown, enabled and pressed by
    // hand because the click handler is called directly, and the handler is expected to release it
    // when it refuses.
    Form->btnSymbolCount->setVisible(true);
    Form->btnSymbolCount->setEnabled(true);
    Form->btnSymbolCount->setChecked(true);
    Form->btnSymbolCountClick();
    // What the command answers depends on whether the page has a 32-bit image buffer. With one,
    // the page type decides: PNG is refused with a message and TIF goes to the wizard. Without
    // one, it stops earlier and the button comes up again.
    if (!page->ImageBuffer32().isNull()) {
        ASSERT_EQ(dialogs.Calls.size(), 1);
        EXPECT_EQ(dialogs.Calls[0].Msg, QStringLiteral("File type not \"currently\" supported under ZuriZezir interface.  "));
        page->Properties()->SetValue(QStringLiteral("Type"), Value(QStringLiteral(".TIF Page")));
        Form->btnSymbolCountClick();
        EXPECT_EQ(wizard.Pages, QList<TqvObject*>{page});
    } else {
        EXPECT_FALSE(Form->btnSymbolCount->isChecked());
        EXPECT_EQ(dialogs.Messages, QStringList{QStringLiteral("Auto Count can only operate in Anti-Alias Mode...")});
    }
    // Nothing focused in the pages panel: nothing to count into.
    EXPECT_FALSE(Form->MaunallyCountAfterAutoCount(nullptr));
    EXPECT_EQ(Recording(), nullptr);
    // The wizard is a local variable, so its registration is taken back before it goes out of
    // scope.
    SetAutoCount(nullptr);
}

} // namespace
