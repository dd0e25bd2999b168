// The properties dialog over a job in a real folder storage: Cancel takes
// every edit back (tree and files), OK is one undo step, the question on
// closing, the start page per caller, the geometry kept in the settings,
// remembered values and auto lists, keys, and the property grid's rows,
// permissions and write-back.
#include "../workspace/qvJobStateSupport.h"
#include "ScreenGrab.h"
#include "PropertiesDialogDriver.h"
#include "ScriptedDialogService.h"
#include "StorageTestFixture.h"
#include "app/qvStartup.h"
#include "WhenModal.h"
#include "editing/PropertiesForm.h"
#include "editing/qvInputGrid.h"
#include "editing/qvInputPanel.h"
#include "editing/qvPropertyGrid.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvNumberKinds.h"
#include "model/qvNumberProperty.h"
#include "model/qvObjectPaths.h"
#include "model/qvScriptProperty.h"
#include "model/qvSettings.h"
#include "model/qvTextProperty.h"
#include "model/qvTreeObjects.h"
#include "model/qvTypes.h"
#include "shell/qvIdleEvents.h"
#include "shell/qvTreeListModel.h"
#include "storage/qvFolderStorage.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QHeaderView>
#include <QTest>
#include <QToolButton>
#include <functional>

namespace {

// Runs the real dialog on "Wall", an item of a stored job whose Area is Length times Height, 4 * 3
// = 12 at the start. Open and TypeInput drive the dialog as a user would, while Now and ExpectSame
// compare the tree, the stored files and the undo caption before and after. The property grid
// tests further down derive from this fixture and start from the same item.
class PropertiesFormTest : public FolderStoreTestFixture
{
protected:
    void Build() override
    {
        // The windows hear the model's notifications once start-up is over.
        EndProgramStartup();
        // The job is built outside the undo history, so a test that looks at the undo caption or
        // takes a step back meets the dialog's own change and not the building of the job. Area is
        // made without Input, so it stays a computed property and gets no row on the Inputs page.
        WithoutUndo([&] {
            JobItem = TqvTreeObject::New<TqvItem>(Store, false, QStringLiteral("Job"), QStringLiteral("House"));
            Wall = TqvTreeObject::New<TqvItem>(JobItem, false, QString(), QStringLiteral("Wall"));
            Length = Input(Wall, QStringLiteral("Length"), QStringLiteral("4"));
            Height = Input(Wall, QStringLiteral("Height"), QStringLiteral("3"));
            Wall->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Area"),
                                    QStringLiteral("[Length]*[Height]"));
        });
        // The program's settings, outside the job's storage.
        RegisterSettingsClass();
        // The settings object has no parent, so Config owns it and SetSettings is handed a plain
        // pointer. That is why TearDown clears the pointer before it resets Config.
        Config.reset(TqvTreeObject::New<TqvSettings>(nullptr));
        SetSettings(Config.get());
        PostChanges();
        InstallPropertyEditing();
    }
    // The order matters: property editing and the settings pointer are cleared first, so neither
    // global is left set when the settings object is destroyed. The base fixture, which holds the
    // store, goes last.
    void TearDown() override
    {
        SetPropertyEditing(nullptr);
        SetSettings(nullptr);
        WithoutUndo([&] { Config.reset(); });
        FolderStoreTestFixture::TearDown();
    }
    static TqvProperty* Input(TqvTreeObject* AItem, const QString& AName, const QString& AFormula)
    {
        TqvProperty* p = AItem->Properties()->New(TqvNumberProperty::StaticClass(), AName, AFormula);
        p->SetIsInput(true);
        // The order number is the property count after the new one was added, so it rises with
        // each call and a later input lands below an earlier one. Length therefore comes before
        // Height, and the input added last is the last row, where Enter confirms the dialog. Tests
        // that need another order overwrite the number.
        p->FormLayoutData.InputOrder = int(AItem->Properties()->Count());
        return p;
    }
    // Null until something has been written there, since Build does not make the folder. Setting
    // copes with that; a test that uses the folder directly must have had it made first.
    static TqvTreeObject* SettingsFolder() { return Settings()->Items()->ByName(QStringLiteral("Properties Dialog")); }
    // A missing folder and a missing value both give an empty string, so a test for "not empty"
    // proves that the dialog stored something.
    static QString Setting(const QString& AName)
    {
        TqvTreeObject* f = SettingsFolder();
        return f ? f->Properties()->GetValueString(AName, QString()) : QString();
    }
    QString UndoCaption() const
    {
        // The caption is read from a throwaway action that is set up the way the program's Undo
        // button is, so tests compare the text the user would see.
        QAction undo;
        SetupUndoButton(&undo);
        return undo.text();
    }
    // Opens the dialog on the item and runs AAct on it once it shows.
    bool Open(TqvTreeObject* AItem, const QString& ACaller, std::function<void(TPropertiesForm*)> AAct)
    {
        // The action has to be queued before EditProperties, which does not return until the
        // dialog closes. AAct must therefore close the dialog itself, by a button or a key. An
        // ASSERT that fails inside AAct leaves just that function and not the test around it.
        whenModal([AAct](QWidget* w) {
            auto* f = dynamic_cast<TPropertiesForm*>(w);
            ASSERT_TRUE(f);
            AAct(f);
        });
        // True when the dialog was confirmed, false when it was cancelled.
        return AItem->EditProperties(ACaller);
    }
    // Types into the Value cell of an input row on the Inputs page.
    static bool TypeInput(TPropertiesForm* AForm, const QString& AName, const QString& AText, bool AEnter = true)
    {
        // The input rows can be edited on their own page, so the page is brought up first if the
        // dialog opened on another one or a test has switched away.
        if (AForm->ActivePage() != AForm->tsInput)
            QTest::mouseClick(AForm->btnInput, Qt::LeftButton);
        TqvInputGridTree* tree = AForm->InputGrid->TreeList();
        TqvcxTreeListNode* row = nullptr;
        // The rows are the siblings after the first top-level node. Nodes without a property are
        // passed over, and a name that is not there makes the function return false, which the
        // callers check with EXPECT_TRUE.
        for (TqvcxTreeListNode* n = tree->Root()->GetNodeItem(0); n; n = n->GetNext())
            if (n->GetDataAsProperty() && n->GetDataAsProperty()->GetName() == AName)
                row = n;
        if (!row)
            return false;
        tree->setCurrentIndex(tree->IndexOfNode(row, TqvInputGrid::ciFormula));
        tree->edit(tree->currentIndex());
        // There are three ways on from here: a line editor is typed into, an editable combo box is
        // typed into through its own line edit, and a fixed list has its value written directly.
        // With no editor of either kind the cell could not be edited, and the result is false.
        QLineEdit* editor = OpenCellEditor(tree);
        if (!editor) {
            // A list property edits in a combo box: its pick is written the
            // way the box writes it, then Enter goes to the grid.
            QComboBox* combo = tree->viewport()->findChild<QComboBox*>();
            if (!combo)
                return false;
            if (combo->isEditable()) {
                // An auto list takes typed text like a line editor.
                combo->setFocus();
                combo->lineEdit()->selectAll();
                QTest::keyClicks(combo->lineEdit(), AText);
                if (AEnter)
                    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
                QApplication::processEvents();
                return true;
            }
            // Escape puts the combo box away before the value is written through NodeChanged, so
            // the open editor does not compete with the write. The focus then goes to the tree,
            // because Enter has to reach the grid and not the box.
            QTest::keyClick(combo, Qt::Key_Escape);
            AForm->InputGrid->NodeChanged(row, TqvInputGrid::ciFormula, AText);
            tree->setFocus();
            if (AEnter)
                QTest::keyClick(tree, Qt::Key_Return);
            QApplication::processEvents();
            return true;
        }
        editor->setFocus();
        // Selecting all makes the typed text replace the old formula. Without it, typing 12 over 4
        // would add to the old text.
        editor->selectAll();
        QTest::keyClicks(editor, AText);
        // With AEnter false the text stays in the open editor, not yet confirmed by a key. Tests
        // use this to show that a click on OK takes over what is still being typed.
        if (AEnter)
            QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
        return true;
    }
    // What a cancelled or undone edit must bring back: the job's tree as text, a digest for each
    // stored file, and the caption of the Undo button.
    struct Snapshot
    {
        QString Tree;
        QMap<QString, QByteArray> Files;
        QString Undo;
    };
    Snapshot Now() const
    {
        // Pending changes are posted first, so that the files match the tree when their digests
        // are taken. This also closes an open change group, so Now must not be called while a test
        // still needs its group open.
        PostChanges();
        return {TreeText(JobItem), StoredFileDigests(Folder), UndoCaption()};
    }
    void ExpectSame(const Snapshot& AWant, const Snapshot& AGot) const
    {
        ExpectSameTree(AWant.Tree, AGot.Tree);
        ExpectSameFiles(AWant.Files, AGot.Files);
        EXPECT_EQ(AGot.Undo.toStdString(), AWant.Undo.toStdString());
    }

    // Answers are queued with answer() before the dialog opens and are used in that order, one for
    // each question. Calls keeps the questions asked, so a test can check their number, text and
    // buttons.
    ScriptedDialogService Dialogs;
    std::unique_ptr<TqvSettings> Config;
    TqvTreeObject* JobItem = nullptr;
    TqvTreeObject* Wall = nullptr;
    TqvProperty* Length = nullptr;
    TqvProperty* Height = nullptr;
};

// ---- Confirming and cancelling ------------------------------------------------------------

TEST_F(PropertiesFormTest, CancelAfterEditsAndAMoveLeavesTheJobAsItWas)
{
    const Snapshot before = Now();
    // The answer No belongs to the question whether to save, which comes up because Length and
    // Height were edited before the click on Cancel.
    Dialogs.answer(mrNo);
    bool closed = Open(Wall, QString(), [](TPropertiesForm* f) {
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Properties - [Wall]"));
        EXPECT_EQ(f->ActivePage(), f->tsInput);
        EXPECT_TRUE(TypeInput(f, QStringLiteral("Length"), QStringLiteral("12")));
        EXPECT_TRUE(TypeIntoPropertyCell(f, QStringLiteral("Height"), QStringLiteral("9")));
        // A move made by code ends no dragging by the user, so the test calls ExitSizeMove itself.
        // That is the step at which the dialog stores its position.
        f->move(f->pos() + QPoint(11, 13));
        f->ExitSizeMove();
        QTest::mouseClick(f->btnCancel, Qt::LeftButton);
    });
    EXPECT_FALSE(closed);
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls[0].Msg, QStringLiteral("Do you want to save changes?"));
    EXPECT_EQ(Dialogs.Calls[0].Buttons, mbYes | mbNo | mbCancel);
    EXPECT_EQ(Length->GetFormula(), QStringLiteral("4"));
    // The parts are compared one by one, with the check on the stored position between them. The
    // settings lie outside the job's store, so writing Left there changes neither the job's tree
    // nor its files.
    const Snapshot after = Now();
    // The move is kept, outside the undo history; everything else is as before.
    EXPECT_FALSE(Setting(QStringLiteral("Left")).isEmpty());
    ExpectSameFiles(before.Files, StoredFileDigests(Folder));
    EXPECT_EQ(after.Undo.toStdString(), before.Undo.toStdString());
    ExpectSameTree(before.Tree, after.Tree);
}

// Two answers are queued for two clicks on the dialog's Cancel button. The first answer, Cancel,
// returns to the dialog with the edits still in it; the second, Yes, confirms them, so
// EditProperties returns true although OK was never clicked.
TEST_F(PropertiesFormTest, TheQuestionsCancelKeepsTheDialogAndYesConfirmsAsOneUndoStep)
{
    const Snapshot before = Now();
    Dialogs.answer(mrCancel);
    Dialogs.answer(mrYes);
    bool stayed = false;
    const bool confirmed = Open(Wall, QString(), [&stayed](TPropertiesForm* f) {
        EXPECT_TRUE(TypeInput(f, QStringLiteral("Length"), QStringLiteral("12")));
        EXPECT_TRUE(TypeIntoPropertyCell(f, QStringLiteral("Height"), QStringLiteral("5")));
        QTest::mouseClick(f->btnCancel, Qt::LeftButton);
        stayed = f->isVisible();
        QTest::mouseClick(f->btnCancel, Qt::LeftButton);
    });
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(confirmed);
    // Both edits are in: Length 12 times Height 5 gives 60, where the job started with 12.
    EXPECT_EQ(Wall->Properties()->GetValueFloat(QStringLiteral("Area"), 0), 60);
    // Posted: the stored files changed, and one Undo takes both edits back.
    EXPECT_NE(StoredFileDigests(Folder), before.Files);
    EXPECT_EQ(UndoCaption(), QStringLiteral("Undo Edit Properties"));
    // The dialog's group is already posted, so CancelChanges works as one Undo here. A single call
    // must restore both formulas, which shows that the two edits were recorded as one step and not
    // one each.
    CancelChanges();
    EXPECT_EQ(Length->GetFormula(), QStringLiteral("4"));
    EXPECT_EQ(Height->GetFormula(), QStringLiteral("3"));
    ExpectSame(before, Now());
}

// Closes the dialog once by the Cancel button and once by Escape in the property grid, with no
// cell editor open that could use up the key. No answer is queued, because neither way may ask
// anything when nothing was edited; switching to the Advanced page does not count as a change.
TEST_F(PropertiesFormTest, ClosingWithoutAChangeAsksNothing)
{
    const Snapshot before = Now();
    for (const bool viaKey : {false, true}) {
        SCOPED_TRACE(viaKey);
        EXPECT_FALSE(Open(Wall, QString(), [viaKey](TPropertiesForm* f) {
            if (viaKey) {
                QTest::mouseClick(f->btnAdvanced, Qt::LeftButton);
                QTest::keyClick(f->cxTreeList1, Qt::Key_Escape);
            } else {
                QTest::mouseClick(f->btnCancel, Qt::LeftButton);
            }
        }));
    }
    EXPECT_TRUE(Dialogs.Calls.isEmpty());
    ExpectSame(before, Now());
}

// Each script writes its own name into the property "Ran", so the value left there tells which one
// had the last word, and a missing "Ran" tells that none has run.
TEST_F(PropertiesFormTest, SuppressedDialogAndTheScriptsRunAfterOk)
{
    WithoutUndo([&] {
        Wall->Properties()->New(TqvScriptProperty::StaticClass(), QStringLiteral("PropertiesChanged"),
                                QStringLiteral("SetPropertyFormula('', 'Ran', 'PropertiesChanged');"));
        Wall->Properties()->New(TqvScriptProperty::StaticClass(), QStringLiteral("OnPropertiesChanged"),
                                QStringLiteral("SetPropertyFormula('', 'Ran', 'OnPropertiesChanged');"));
    });
    // While suppressed, EditProperties reports success without showing a window and without
    // running either script. No modal action is queued here, so a dialog that did appear would
    // have nobody to close it.
    TqvTreeObject::SetSuppressEditProperties(Wall, true);
    EXPECT_TRUE(Wall->EditProperties(QString()));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(Wall->Properties()->ByName(QStringLiteral("Ran")), nullptr);
    TqvTreeObject::SetSuppressEditProperties(Wall, false);

    // The script's change and the dialog's edit are one undo step.
    EXPECT_TRUE(Open(Wall, QString(), [](TPropertiesForm* f) {
        // The text is left in its editor without Enter, so OK has to take it over before it closes
        // the dialog. The check for the formula 7 below depends on that.
        EXPECT_TRUE(TypeInput(f, QStringLiteral("Length"), QStringLiteral("7"), false));
        QTest::mouseClick(f->btnOk, Qt::LeftButton);
    }));
    // Had OnPropertiesChanged run after PropertiesChanged, its name would stand here instead. The
    // undo below must then remove "Ran" together with the edit of Length.
    EXPECT_EQ(Wall->Properties()->GetFormula(QStringLiteral("Ran")), QStringLiteral("PropertiesChanged"));
    EXPECT_EQ(Length->GetFormula(), QStringLiteral("7"));
    EXPECT_EQ(UndoCaption(), QStringLiteral("Undo Edit Properties"));
    CancelChanges();
    EXPECT_EQ(Wall->Properties()->ByName(QStringLiteral("Ran")), nullptr);
    EXPECT_EQ(Length->GetFormula(), QStringLiteral("4"));
}

// A caller that makes an object and opens the dialog on it keeps one group for both. OK leaves the
// edits in that group; Cancel takes back the edits and must leave the new object and the group
// alone, since it is for the caller to post or drop them.
TEST_F(PropertiesFormTest, EditsJoinTheCallersOpenGroupAndCancelTakesBackOnlyThem)
{
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok);
        const Snapshot before = Now();
        NewChangeGroup(QStringLiteral("New Wall"));
        TqvTreeObject* made = TqvTreeObject::New<TqvItem>(JobItem, false, QString(), QStringLiteral("Made"));
        Input(made, QStringLiteral("Width"), QStringLiteral("1"));
        // The guard becomes null once the object is destroyed, so the test can ask whether "Made"
        // still exists without touching a dead pointer. It must hold after the dialog closes, and
        // must be null after the caller's group has been undone.
        TqvGuardedRef<TqvTreeObject> alive(made);
        Dialogs.answer(mrNo);
        const bool result = Open(made, QString(), [ok](TPropertiesForm* f) {
            EXPECT_TRUE(TypeIntoPropertyCell(f, QStringLiteral("Name"), QStringLiteral("Typed")));
            EXPECT_TRUE(TypeIntoPropertyCell(f, QStringLiteral("Width"), QStringLiteral("7")));
            QTest::mouseClick(ok ? f->btnOk : f->btnCancel, Qt::LeftButton);
        });
        EXPECT_EQ(result, ok);
        ASSERT_TRUE(alive.Get());
        // After OK the name is "Typed" and Width is 7. After Cancel they are "Made" and 1, the
        // values set in the caller's group before the dialog opened, and not the state from before
        // that group.
        EXPECT_EQ(made->GetName(), ok ? QStringLiteral("Typed") : QStringLiteral("Made"));
        EXPECT_EQ(made->Properties()->GetFormula(QStringLiteral("Width")), ok ? QStringLiteral("7") : QStringLiteral("1"));
        // Still the caller's group: it records on and the caller posts it.
        ASSERT_TRUE(ChangeGroupList()->Last());
        EXPECT_TRUE(ChangeGroupList()->Last()->Open());
        EXPECT_EQ(ChangeGroupList()->Last()->Name, QStringLiteral("New Wall"));
        PostChanges();
        EXPECT_EQ(UndoCaption(), QStringLiteral("Undo New Wall"));
        // Undoes the whole group "New Wall": the object, its input and, in the OK round, the edits
        // made in the dialog. The job then has to match the snapshot taken at the start of the
        // round.
        CancelChanges();
        EXPECT_FALSE(alive.Get());
        ExpectSame(before, Now());
    }
}

// ---- Start page ------------------------------------------------------------------------------

TEST_F(PropertiesFormTest, StartPageByItemSettingThenByCallersRememberedPage)
{
    // Returns the page the dialog opened on, which is read before any switch. With AConfirmOn
    // empty the dialog is just cancelled; otherwise the test goes to that page and clicks OK,
    // which is what makes the dialog remember the page for this caller.
    auto startPage = [this](const QString& ACaller, const QString& AConfirmOn = QString()) {
        QString page;
        Open(Wall, ACaller, [&page, AConfirmOn](TPropertiesForm* f) {
            page = f->ActivePage()->objectName();
            if (AConfirmOn == QLatin1String("Advanced"))
                QTest::mouseClick(f->btnAdvanced, Qt::LeftButton);
            else if (AConfirmOn == QLatin1String("Form"))
                QTest::mouseClick(f->btnBasic, Qt::LeftButton);
            if (AConfirmOn.isEmpty())
                QTest::mouseClick(f->btnCancel, Qt::LeftButton);
            else
                QTest::mouseClick(f->btnOk, Qt::LeftButton);
        });
        return page;
    };
    // The first call still opens on the inputs, because nothing is stored for "Estimating" yet,
    // and its OK on Advanced writes the value. The next call opens there. "Reports" and an empty
    // caller are not affected, since the page is stored under the caller's name.
    EXPECT_EQ(startPage(QStringLiteral("Estimating"), QStringLiteral("Advanced")), QStringLiteral("tsInput"));
    EXPECT_EQ(Setting(QStringLiteral("DefaultPage_Estimating")), QStringLiteral("Advanced"));
    EXPECT_EQ(startPage(QStringLiteral("Estimating")), QStringLiteral("tsAdvanced"));
    EXPECT_EQ(startPage(QStringLiteral("Reports")), QStringLiteral("tsInput"));
    EXPECT_EQ(startPage(QString()), QStringLiteral("tsInput"));
    // Cancelling on another page remembers nothing.
    Open(Wall, QStringLiteral("Estimating"), [](TPropertiesForm* f) {
        QTest::mouseClick(f->btnBasic, Qt::LeftButton);
        QTest::mouseClick(f->btnCancel, Qt::LeftButton);
    });
    EXPECT_EQ(startPage(QStringLiteral("Estimating")), QStringLiteral("tsAdvanced"));

    struct Case
    {
        const char* forced;
        const char* page;
    };
    // The item's own setting is tried while "Estimating" still remembers Advanced. "Form" and
    // "basic" both lead to the Form page, and case does not matter. The unknown "xyz" opens the
    // inputs, so a setting on the item rules out the remembered page even when its text names no
    // page.
    const Case cases[] = {{"Form", "tsBasic"},     {"basic", "tsBasic"}, {"ADVANCED", "tsAdvanced"},
                          {"input", "tsInput"},   {"xyz", "tsInput"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.forced);
        WithoutUndo([&] {
            Wall->Properties()->SetValue(QStringLiteral("DefaultPropertiesView"), Value(QString::fromLatin1(c.forced)),
                                         TqvTextProperty::StaticClass());
        });
        EXPECT_EQ(startPage(QStringLiteral("Estimating")), QString::fromLatin1(c.page));
    }
}

// A colour input (the first, as on the note defaults) shows as its colour on
// the Inputs page and opens no picker over the dialog until asked for.
TEST_F(PropertiesFormTest, AColourInputShowsItsColourAndOpensNoPickerByItself)
{
    TqvTreeObject* note = nullptr;
    WithoutUndo([&] {
        note = TqvTreeObject::New<TqvItem>(JobItem, false, QString(), QStringLiteral("Note Defaults"));
        // 65535 is hexadecimal 00FFFF. With red in the lowest byte this gives red 255, green 255
        // and blue 0, the yellow that the pixel count below looks for.
        TqvProperty* color =
            note->Properties()->New(TqvColorProperty::StaticClass(), QStringLiteral("Color"), QStringLiteral("65535"));
        color->SetIsInput(true);
        color->FormLayoutData.InputOrder = 1;
        Input(note, QStringLiteral("Text Height"), QStringLiteral("9"))->FormLayoutData.InputOrder = 2;
    });
    QString page;
    QWidget* popup = nullptr;
    // Starts as true, and the page name starts empty, so the test fails if the action never ran on
    // the dialog.
    bool editing = true;
    int yellow = 0;
    Open(note, QString(), [&](TPropertiesForm* f) {
        // The editor's picker would drop down on the next turn of the loop.
        QTest::qWait(50);
        GrabScreenForReview(QStringLiteral("note-defaults-inputs"), f);
        page = f->ActivePage()->objectName();
        popup = QApplication::activePopupWidget();
        TqvInputGridTree* tree = f->InputGrid->TreeList();
        editing = false;
        // An open cell editor is a direct child widget of the tree's viewport. Any visible child
        // therefore means that a cell went into editing although nobody asked for it.
        for (QWidget* w : tree->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            editing = editing || w->isVisible();
        TqvcxTreeListNode* row = nullptr;
        for (TqvcxTreeListNode* n = tree->Root()->GetNodeItem(0); n; n = n->GetNext())
            if (n->GetDataAsProperty() && n->GetDataAsProperty()->GetName() == QLatin1String("Color"))
                row = n;
        if (row) {
            const QRect cell = tree->visualRect(tree->IndexOfNode(row, TqvInputGrid::ciFormula));
            // The Value cell is drawn into an image and its pure yellow pixels are counted. More
            // than 20 are required, so a few stray pixels do not pass for the swatch.
            const QImage shot = tree->viewport()->grab(cell).toImage();
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    yellow += shot.pixelColor(x, y) == QColor(255, 255, 0);
        }
        // An open popup receives mouse clicks before the window below it, so it is closed first.
        // Otherwise the click on Cancel could be lost and the dialog would stay open.
        if (popup)
            popup->close();
        QTest::mouseClick(f->btnCancel, Qt::LeftButton);
    });
    EXPECT_EQ(page, QStringLiteral("tsInput"));
    EXPECT_EQ(popup, nullptr) << "a picker dropped over the dialog";
    EXPECT_FALSE(editing) << "a cell editor opened by itself";
    EXPECT_GT(yellow, 20) << "the Color cell shows no yellow swatch";
}

// An item without inputs opens on its properties, not on an empty Inputs page;
// one with inputs still opens on them.
TEST_F(PropertiesFormTest, AnItemWithoutInputsOpensOnItsProperties)
{
    TqvTreeObject* legend = nullptr;
    WithoutUndo([&] {
        legend = TqvTreeObject::New<TqvItem>(JobItem, false, QString(), QStringLiteral("Legend Defaults"));
        legend->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Font Size"), QStringLiteral("10"));
    });
    struct Case {
        TqvTreeObject* Item;
        const char* Page;
    };
    // The legend has a number property that is not an input, so its Inputs page would be empty.
    // Both items are opened under the same caller name and both are cancelled, so the different
    // start page comes from the items and not from a remembered page.
    for (const Case& c : {Case{legend, "tsAdvanced"}, Case{Wall, "tsInput"}}) {
        SCOPED_TRACE(c.Page);
        QString page;
        int rows = -1;
        Open(c.Item, QStringLiteral("Job Properties"), [&](TPropertiesForm* f) {
            page = f->ActivePage()->objectName();
            // The rows of the property grid are counted whichever page is in front, so the grid
            // has to be filled even when the dialog opens on the inputs. The start value -1 makes
            // the check fail if the action did not run.
            rows = f->cxTreeList1->Root()->Count();
            GrabScreenForReview(QStringLiteral("properties-") + f->ActivePage()->objectName(), f);
            QTest::mouseClick(f->btnCancel, Qt::LeftButton);
        });
        EXPECT_EQ(page, QString::fromLatin1(c.Page));
        EXPECT_GT(rows, 0);
    }
}

// ---- Geometry ----------------------------------------------------------------------------------

TEST(PropertiesDialogLayout, RectanglesOnAFullHdScreen)
{
    const QRect screen(0, 0, 1920, 1080);
    const int L = TPropertiesDialogLayout::DefaultLeft(screen);
    const int T = TPropertiesDialogLayout::DefaultTop(screen);
    // An Advanced page of 900 by 700 is centred on the screen: (1920 - 900) / 2 = 510 and (1080 -
    // 700) / 2 = 190.
    EXPECT_EQ(QPoint(L, T), QPoint(510, 190));
    EXPECT_EQ(TPropertiesDialogLayout::Advanced(L, T, 900, 700, screen), QRect(510, 190, 900, 700));
    // Centred on the Advanced rectangle: the centre is (960, 540).
    EXPECT_EQ(TPropertiesDialogLayout::Form(L, T, 900, 700, 300), QRect(700, 390, 520, 300));
    // The centre lies at -400 + 350 = -50, so a Form page 300 high would start at -200. It is held
    // at 0, which keeps the title bar within reach.
    EXPECT_EQ(TPropertiesDialogLayout::Form(L, -400, 900, 700, 300).top(), 0);
    struct Case
    {
        int height;
        QRect want;
    };
    // The Inputs page is centred on y = 540 and its height is limited to 500. A height of 200
    // starts at 540 - 100 = 440; a height of 900 is cut to 500 and starts at 540 - 250 = 290.
    for (const Case& c : {Case{200, QRect(700, 440, 520, 200)}, Case{900, QRect(700, 290, 520, 500)}}) {
        SCOPED_TRACE(c.height);
        EXPECT_EQ(TPropertiesDialogLayout::Inputs(L, T, 900, 700, 520, c.height, screen), c.want);
    }
    // Kept inside the desktop.
    EXPECT_EQ(TPropertiesDialogLayout::Advanced(1500, 600, 900, 700, screen), QRect(1020, 380, 900, 700));
    // A Form page moved to (100, 50) keeps the Advanced page centred there.
    EXPECT_EQ(TPropertiesDialogLayout::CentredAdvancedCorner(QRect(100, 50, 520, 300), 900, 700),
              QPoint(100 + 260 - 450, 50 + 150 - 350));
}

// Width and Height are put into the settings but Left and Top are not, so the pages start from the
// default corner while their size comes from the stored 900 by 700. One dialog then visits the
// three pages, and each frame is noted before the next switch.
TEST_F(PropertiesFormTest, PagesSizeByTheRememberedRectangleAndMovesAreKeptOutsideTheHistory)
{
    const QRect desktop = QGuiApplication::primaryScreen()->geometry();
    const int L = TPropertiesDialogLayout::DefaultLeft(desktop);
    const int T = TPropertiesDialogLayout::DefaultTop(desktop);
    const QString undo = UndoCaption();
    WithoutUndo([] {
        TqvTreeObject* folder =
            Settings()->Items()->FindOrNew(QStringLiteral("Properties Dialog"), TqvFolder::StaticClass());
        folder->Properties()->SetValue(QStringLiteral("Width"), Value(900));
        folder->Properties()->SetValue(QStringLiteral("Height"), Value(700));
    });
    QRect advanced, form, inputs, moved;
    Open(Wall, QString(), [&](TPropertiesForm* f) {
        inputs = f->frameGeometry();
        QTest::mouseClick(f->btnAdvanced, Qt::LeftButton);
        advanced = f->frameGeometry();
        QTest::mouseClick(f->btnBasic, Qt::LeftButton);
        form = f->frameGeometry();
        f->move(form.topLeft() + QPoint(30, 20));
        // The frame is read after the move and before ExitSizeMove, so the expected corner is
        // worked out from where the window stood when its position was stored.
        moved = f->frameGeometry();
        f->ExitSizeMove();
        QTest::mouseClick(f->btnCancel, Qt::LeftButton);
    });
    EXPECT_EQ(advanced, TPropertiesDialogLayout::Advanced(L, T, 900, 700, desktop));
    EXPECT_EQ(form.width(), 520);
    EXPECT_EQ(inputs.width(), 520);
    EXPECT_LE(inputs.height(), 500);
    // Centred on the remembered rectangle (the Advanced page itself may have
    // been pushed inside a small screen).
    EXPECT_EQ(form.left(), L + 450 - 260);
    const QPoint corner =
        TPropertiesDialogLayout::CentredAdvancedCorner(moved, 900, 700);
    // What is stored is the corner of the Advanced rectangle around the moved form, not the form's
    // own corner. The width stays at 900 although the window was 520 wide at that time; storing
    // the form's size would shrink the Advanced page the next time it is shown.
    EXPECT_EQ(SettingsFolder()->Properties()->GetValueInt(QStringLiteral("Left"), 0), corner.x());
    EXPECT_EQ(SettingsFolder()->Properties()->GetValueInt(QStringLiteral("Top"), 0), corner.y());
    EXPECT_EQ(SettingsFolder()->Properties()->GetValueInt(QStringLiteral("Width"), 0), 900);
    // Cancel asked nothing and the undo caption is the same, so moving the window counts neither
    // as an edit nor as an undo step.
    EXPECT_EQ(UndoCaption(), undo);
}

// ---- Remembered values and auto lists ----------------------------------------------------

TEST_F(PropertiesFormTest, EnterInTheLastInputRowConfirmsAndTheJobItselfGetsNoRememberedValues)
{
    auto enter = [this](TqvTreeObject* AItem, const QString& AValue) {
        // Enter in the last input row confirms like OK.
        EXPECT_TRUE(Open(AItem, QString(), [AValue](TPropertiesForm* f) {
            // The value decides which input is typed into: "Smith" goes to "Client", any other
            // value to "Species".
            const QString name = AValue == QLatin1String("Smith") ? QStringLiteral("Client") : QStringLiteral("Species");
            EXPECT_TRUE(TypeInput(f, name, AValue));
            // If Enter did not confirm, the dialog is still open and would block the test. The
            // failure is noted and OK is clicked, so the test can go on to its end.
            if (f->isVisible()) {
                ADD_FAILURE() << "Enter in the last row did not confirm";
                QTest::mouseClick(f->btnOk, Qt::LeftButton);
            }
        }));
    };
    // The job itself has no job above it: nothing is made.
    WithoutUndo([&] {
        TqvProperty* p = JobItem->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Client"), QString());
        p->SetIsInput(true);
        p->SetRememberValue(true);
    });
    enter(JobItem, QStringLiteral("Smith"));
    EXPECT_EQ(JobItem->Properties()->GetFormula(QStringLiteral("Client")), QStringLiteral("Smith"));
    // Client asks to be remembered, but remembered values are kept below the job that contains the
    // item. The edited object is the job itself, so neither folder may appear.
    EXPECT_EQ(JobItem->Items()->ByName(QStringLiteral("RememberValues")), nullptr);
    EXPECT_EQ(JobItem->Items()->ByName(QStringLiteral("AutoLists")), nullptr);
}

// Wall and Floor share one list, because both lie below the same job. The entries are made one
// dialog at a time, and both the list and the remembered value are looked up under the job
// afterwards.
TEST_F(PropertiesFormTest, AutoListEntriesAreKeptOnceIgnoringCaseAndRememberedValuesFollowTheLastEntry)
{
    TqvTreeObject* floor = nullptr;
    auto species = [](TqvTreeObject* AItem) {
        TqvProperty* p = AItem->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Species"), QString());
        p->SetIsInput(true);
        p->SetListType(ltAutoList);
        p->SetRememberValue(true);
        p->FormLayoutData.InputOrder = int(AItem->Properties()->Count());
    };
    WithoutUndo([&] {
        floor = TqvTreeObject::New<TqvItem>(JobItem, false, QString(), QStringLiteral("Floor"));
        species(Wall);
        species(floor);
    });
    const struct
    {
        TqvTreeObject* Item;
        // "Oak" starts the list. "oak" differs from it by case alone and adds no entry, yet
        // Floor's own property keeps it as typed. "Pine" is new and is appended, which gives
        // "Oak", "Pine" in the list, each ended by a line break, and "Pine" as the remembered
        // value.
        const char* Value;
    } entries[] = {{Wall, "Oak"}, {floor, "oak"}, {floor, "Pine"}};
    for (const auto& e : entries) {
        const QString value = QString::fromLatin1(e.Value);
        EXPECT_TRUE(Open(e.Item, QString(), [value](TPropertiesForm* f) {
            EXPECT_TRUE(TypeInput(f, QStringLiteral("Species"), value, false));
            QTest::mouseClick(f->btnOk, Qt::LeftButton);
        }));
        EXPECT_EQ(e.Item->Properties()->GetFormula(QStringLiteral("Species")), value);
    }
    TqvTreeObject* lists = JobItem->Items()->ByName(QStringLiteral("AutoLists"));
    ASSERT_TRUE(lists);
    EXPECT_EQ(lists->Properties()->GetFormula(QStringLiteral("Species")), QStringLiteral("Oak\r\nPine\r\n"));
    TqvTreeObject* remember = JobItem->Items()->ByName(QStringLiteral("RememberValues"));
    ASSERT_TRUE(remember);
    EXPECT_EQ(remember->Properties()->GetFormula(QStringLiteral("Species")), QStringLiteral("Pine"));
}

// Types an item's type on the Form page. The type must take effect while the dialog is still open,
// and one Undo must remove it again.
TEST_F(PropertiesFormTest, TypeChangedOnTheFormPageAppliesDespiteTheLock)
{
    TqvTreeObject* brick = nullptr;
    WithoutUndo([&] {
        TqvTreeObject* types = TqvTreeObject::New<TqvItem>(RootObject(), false, QString(), QStringLiteral("Types"));
        brick = TqvTreeObject::New<TqvItem>(types, false, QString(), QStringLiteral("Brick"));
        brick->Properties()->SetValue(QStringLiteral("Finish"), Value(QStringLiteral("Paint")));
        // Each item brings a "Type" property with it, so the test turns the existing one into an
        // input instead of adding its own. Order 0 puts it before Length and Height.
        TqvProperty* type = Wall->Properties()->ByName(QStringLiteral("Type"));
        ASSERT_TRUE(type);
        type->SetIsInput(true);
        type->FormLayoutData.InputOrder = 0;
    });
    const Snapshot before = Now();
    TqvTreeObject* typeWhileOpen = nullptr;
    EXPECT_TRUE(Open(Wall, QString(), [&](TPropertiesForm* f) {
        QTest::mouseClick(f->btnBasic, Qt::LeftButton);
        QLineEdit* edit = nullptr;
        for (TqvItemPanel* c : f->InputPanel->Cells())
            if (c->Property() && c->Property()->GetName() == QLatin1String("Type"))
                edit = qobject_cast<QLineEdit*>(c->Control()) ? qobject_cast<QLineEdit*>(c->Control())
                                                               : c->Control()->findChild<QLineEdit*>();
        ASSERT_TRUE(edit);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("Brick"));
        QTest::keyClick(edit, Qt::Key_Return);
        QApplication::processEvents();
        // Read before OK is clicked. Checking just after the dialog closed would also pass if the
        // type were applied on closing.
        typeWhileOpen = Wall->InheritsFromObject();
        QTest::mouseClick(f->btnOk, Qt::LeftButton);
    }));
    // The type applied at once, while the dialog held the lock.
    EXPECT_EQ(typeWhileOpen, brick);
    EXPECT_EQ(Wall->InheritsFromObject(), brick);
    EXPECT_EQ(UndoCaption(), QStringLiteral("Undo Edit Properties"));
    CancelChanges();
    ExpectSame(before, Now());
}

// Twice = [Length]*2 shows 8.00; typing 5 into Length shows 10.00, as the
// Advanced page does. A formula field that has the focus when the form
// refreshes (Enter moved it there) keeps its formula and shows the new
// result when it is left; one without the focus shows it at once.
TEST_F(PropertiesFormTest, FormPageShowsTheNewResultOfAFormulaFieldAfterAFieldItReadsChanges)
{
    TqvProperty* twice = nullptr;
    TqvProperty* thrice = nullptr;
    WithoutUndo([&] {
        twice = Input(Wall, QStringLiteral("Twice"), QStringLiteral("[Length]*2"));
        thrice = Input(Wall, QStringLiteral("Thrice"), QStringLiteral("[Length]*3"));
        for (TqvProperty* p : {twice, thrice})
            p->SetDecimalPlaces(QStringLiteral("2"));
        // Length, Twice, Height, Thrice on the form.
        Length->FormLayoutData.InputOrder = 1;
        twice->FormLayoutData.InputOrder = 2;
        Height->FormLayoutData.InputOrder = 3;
        thrice->FormLayoutData.InputOrder = 4;
    });
    EXPECT_TRUE(Open(Wall, QString(), [&](TPropertiesForm* f) {
        QTest::mouseClick(f->btnBasic, Qt::LeftButton);
        // The editors of the fields, looked up each time (a reload may make
        // new ones).
        const auto editOf = [f](const QString& AName) -> QLineEdit* {
            for (TqvItemPanel* c : f->InputPanel->Cells())
                if (c->Property() && c->Property()->GetName() == AName)
                    return qobject_cast<QLineEdit*>(c->Control());
            return nullptr;
        };
        const auto text = [&](const QString& AName) {
            QLineEdit* e = editOf(AName);
            return e ? e->text() : QStringLiteral("(no editor)");
        };
        // The form refreshes once the application is idle.
        const auto settle = [] {
            // The refresh is queued as idle work, so waiting alone is not enough to see it. The
            // idle events are run by hand and the events they cause are processed before a text is
            // read.
            QTest::qWait(100);
            ExecuteIdleEvents();
            QApplication::processEvents();
        };
        // Length is still 4 here: 4 * 2 and 4 * 3, shown with the two decimal places set above.
        EXPECT_EQ(text(QStringLiteral("Twice")), QStringLiteral("8.00"));
        EXPECT_EQ(text(QStringLiteral("Thrice")), QStringLiteral("12.00"));

        QLineEdit* length = editOf(QStringLiteral("Length"));
        ASSERT_TRUE(length);
        length->setFocus();
        length->selectAll();
        QTest::keyClicks(length, QStringLiteral("5"));
        QTest::keyClick(length, Qt::Key_Return);
        settle();
        EXPECT_EQ(Length->GetFormula(), QStringLiteral("5"));
        EXPECT_EQ(text(QStringLiteral("Thrice")), QStringLiteral("15.00"));
        // The rest of the test needs the focus in Twice, so this is an ASSERT. While it has the
        // focus the field shows its formula; a refresh that wrote 10.00 into it would replace the
        // formula the user is about to edit.
        ASSERT_EQ(QApplication::focusWidget(), editOf(QStringLiteral("Twice")));
        EXPECT_EQ(text(QStringLiteral("Twice")), QStringLiteral("[Length]*2"));
        editOf(QStringLiteral("Height"))->setFocus();
        settle();
        EXPECT_EQ(text(QStringLiteral("Twice")), QStringLiteral("10.00"));
        QTest::mouseClick(f->btnOk, Qt::LeftButton);
    }));
    // Leaving the field changed what it shows and not what it holds. Had the displayed 10.00 been
    // written back, the formula would be lost and Twice would no longer follow Length.
    EXPECT_EQ(twice->GetFormula(), QStringLiteral("[Length]*2"));
    EXPECT_EQ(twice->GetResultText(), QStringLiteral("10.00"));
}

// ---- Property grid -------------------------------------------------------------------------------

class PropertyGridTest : public PropertiesFormTest
{
protected:
    // Runs AAct on the open dialog's Advanced page, then confirms.
    void OnGrid(std::function<void(TPropertiesForm*, TqvPropertyGrid*)> AAct)
    {
        // The dialog is confirmed unless AAct has closed it already, so changes made on the grid
        // are kept and can be checked after OnGrid returns. A test that expects no change
        // therefore proves that OK had nothing to save.
        Open(Wall, QString(), [AAct](TPropertiesForm* f) {
            QTest::mouseClick(f->btnAdvanced, Qt::LeftButton);
            AAct(f, f->cxTreeList1);
            if (f->isVisible())
                QTest::mouseClick(f->btnOk, Qt::LeftButton);
        });
    }
    // The rows as "[Group]" and property names, in order.
    static QStringList Rows(TqvPropertyGrid* AGrid)
    {
        // Group rows are nodes without a property and stand at the same level as the properties,
        // not above them. One pass over the siblings therefore gives both kinds in the order
        // shown, and a property belongs to the nearest bracketed name before it.
        QStringList r;
        for (TqvcxTreeListNode* n = AGrid->Root()->GetNodeItem(0); n; n = n->GetNext())
            r << (n->GetDataAsProperty() ? n->GetDataAsProperty()->GetName()
                                         : QLatin1Char('[') + n->Values(TqvPropertyGrid::ciGroup).toString() +
                                               QLatin1Char(']'));
        return r;
    }
};

// Area and Twice both read Length. Area has its own formula and becomes [Run]*[Height], while the
// inherited Twice keeps its text. That it writes [length] in small letters is not the reason, as
// names are compared without regard to case.
TEST_F(PropertyGridTest, RenamingRewritesReferencesInFormulasThatAreNotInherited)
{
    TqvProperty* inherited = nullptr;
    WithoutUndo([&] {
        inherited = Wall->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Twice"),
                                            QStringLiteral("[length]*2"));
        inherited->SetIsInherited(true);
    });
    OnGrid([](TPropertiesForm* f, TqvPropertyGrid* g) {
        EXPECT_TRUE(TypeIntoPropertyCell(f, QStringLiteral("Length"), QStringLiteral("Run"), TqvPropertyGrid::ciName));
        EXPECT_TRUE(PropertyRow(g, QStringLiteral("Run")));
    });
    EXPECT_TRUE(Wall->Properties()->ByName(QStringLiteral("Run")));
    EXPECT_EQ(Wall->Properties()->GetFormula(QStringLiteral("Area")), QStringLiteral("[Run]*[Height]"));
    EXPECT_EQ(inherited->GetFormula(), QStringLiteral("[length]*2"));
}

// Renaming Length onto Height would leave two properties called Height and
// Area reading [Height]*[Height]; an empty name names nothing. Both are
// refused with the definition editor's message and nothing changes.
TEST_F(PropertyGridTest, TheNameCellRefusesAnEmptyNameAndAnotherPropertysName)
{
    struct Case
    {
        QString Typed;
        QString Message;
    };
    // The whole message is compared, down to the two spaces at its end, so a changed wording in
    // the dialog must be changed here too.
    const QString empty = QStringLiteral("A \"Name\" value must be aasigned to continue.  ");
    const QString taken = QStringLiteral("There is already a property named \"Height\".  Please choose another name.  ");
    // " Hei ght " counts as Height: names are compared without case and without spaces, also those
    // inside the name. Text made of spaces alone is therefore an empty name and gets the other
    // message.
    const Case cases[] = {{QStringLiteral("Height"), taken},
                          {QStringLiteral("height"), taken},
                          {QStringLiteral(" Hei ght "), taken},
                          {QString(), empty},
                          {QStringLiteral("   "), empty}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Typed.toStdString());
        // Hides the fixture's member of the same name, so each case starts with no calls and the
        // count of 1 below belongs to this case alone.
        ScriptedDialogService Dialogs;
        OnGrid([&](TPropertiesForm* f, TqvPropertyGrid* g) {
            ASSERT_TRUE(TypeIntoPropertyCell(f, QStringLiteral("Length"), c.Typed, TqvPropertyGrid::ciName));
            ASSERT_EQ(Dialogs.Calls.size(), 1);
            EXPECT_EQ(Dialogs.Calls[0].Msg, c.Message);
            EXPECT_EQ(Dialogs.Calls[0].Type, mtError);
            // The row and its cell keep the name.
            TqvcxTreeListNode* row = PropertyRow(g, QStringLiteral("Length"));
            ASSERT_TRUE(row);
            EXPECT_EQ(row->Values(TqvPropertyGrid::ciName).toString(), QStringLiteral("Length"));
            EXPECT_EQ(Rows(g).count(QStringLiteral("Height")), 1);
        });
        EXPECT_EQ(Length->GetName(), QStringLiteral("Length"));
        EXPECT_EQ(Height->GetName(), QStringLiteral("Height"));
        EXPECT_EQ(Wall->Properties()->GetFormula(QStringLiteral("Area")), QStringLiteral("[Length]*[Height]"));
        // Still 4 * 3. If Area had come to read [Height]*[Height], it would give 9.
        EXPECT_EQ(Wall->Properties()->GetValueFloat(QStringLiteral("Area"), 0), 12);
    }
    // Its own name in other letters is no other property's.
    ScriptedDialogService Dialogs;
    OnGrid([](TPropertiesForm* f, TqvPropertyGrid*) {
        EXPECT_TRUE(TypeIntoPropertyCell(f, QStringLiteral("Length"), QStringLiteral("LENGTH"), TqvPropertyGrid::ciName));
    });
    EXPECT_TRUE(Dialogs.Calls.isEmpty());
    EXPECT_EQ(Length->GetName(), QStringLiteral("LENGTH"));
}

// Looks at the rows in Normal and in Input mode, and then after a property has changed its group
// while the grid was open.
TEST_F(PropertyGridTest, GroupRowsShowModesAndGroupsChangedElsewhere)
{
    WithoutUndo([&] {
        Length->SetGroup(QStringLiteral("Other"));
        Height->SetGroup(QStringLiteral("Size"));
        TqvProperty* secret = Input(Wall, QStringLiteral("Secret"), QStringLiteral("1"));
        secret->SetUserHidden(true);
        secret->SetGroup(QStringLiteral("Size"));
    });
    OnGrid([this](TPropertiesForm* f, TqvPropertyGrid* g) {
        // "Other" and no group share one row; hidden inputs only in Input mode.
        QStringList rows = Rows(g);
        EXPECT_EQ(rows.count(QStringLiteral("[Other]")), 1);
        EXPECT_FALSE(rows.contains(QStringLiteral("Secret")));
        // Area has no group of its own and still stands below the row "[Other]", which it shares
        // with Length.
        EXPECT_TRUE(rows.indexOf(QStringLiteral("Area")) > rows.indexOf(QStringLiteral("[Other]")));
        f->SetShowMode(smInput);
        // The show mode decides which properties get a row, and the grid is loaded again after
        // each change of mode. Input mode leaves out Area, which is no input, and brings in
        // Secret, which is an input hidden from the user.
        f->LoadProperties(Wall, QStringLiteral("Name"));
        EXPECT_EQ(f->tbShowMode->text(), QStringLiteral("Show: Input"));
        rows = Rows(g);
        EXPECT_TRUE(rows.contains(QStringLiteral("Secret")));
        EXPECT_FALSE(rows.contains(QStringLiteral("Area")));
        f->SetShowMode(smNormal);
        f->LoadProperties(Wall, QStringLiteral("Name"));
        // A group changed elsewhere moves the row; the emptied group goes.
        // (in the dialog's own group, as a script run from the dialog would)
        Height->SetGroup(QStringLiteral("Walls"));
        rows = Rows(g);
        EXPECT_FALSE(rows.contains(QStringLiteral("[Size]")));
        ASSERT_TRUE(rows.contains(QStringLiteral("[Walls]")));
        EXPECT_EQ(rows.indexOf(QStringLiteral("Height")), rows.indexOf(QStringLiteral("[Walls]")) + 1);
    });
}

// Each property gets a group of its own, so the order of the group rows alone shows how the
// setting is read.
TEST_F(PropertyGridTest, GroupRowsFollowTheSettingsOrder)
{
    WithoutUndo([&] {
        Length->SetGroup(QStringLiteral("A"));
        Height->SetGroup(QStringLiteral("B"));
        Wall->Properties()->ByName(QStringLiteral("Area"))->SetGroup(QStringLiteral("C"));
    });
    struct Case
    {
        const char* setting;
        QStringList want;
    };
    // With an empty setting the groups follow as A, B, C. With C, None and A listed, C and A come
    // in that order, "None" gets no row because no property is in it, and B, which is not listed,
    // follows at the end. "[Item]" stays first in both cases.
    const Case cases[] = {
        {"", {"[Item]", "[A]", "[B]", "[C]"}},
        {"C\r\nNone\r\nA", {"[Item]", "[C]", "[A]", "[B]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        WithoutUndo([&] { Settings()->Properties()->SetValue(QStringLiteral("PropertyGroups"), Value(QString::fromLatin1(c.setting))); });
        OnGrid([&c](TPropertiesForm*, TqvPropertyGrid* g) {
            QStringList groups;
            for (const QString& r : Rows(g))
                if (r.startsWith(QLatin1Char('[')))
                    groups << r;
            EXPECT_EQ(groups, c.want);
        });
    }
    WithoutUndo([] { Settings()->Properties()->Delete(QStringLiteral("PropertyGroups")); });
}

// Asks the grid which cells may be edited for a locked and for an inherited property, and writes
// check boxes through NodeChanged, without going through the mouse.
TEST_F(PropertyGridTest, PermissionsLockedInheritedAndHidden)
{
    WithoutUndo([&] {
        Length->SetUserLocked(true);
        Height->SetInheritAction(iaInheritFormula);
        Height->SetIsInherited(true);
    });
    // Both answers are for Height, whose Formula cell is asked about twice. The cells of Length
    // must not ask, or they would use up the answers; the count of two calls at the end confirms
    // this.
    Dialogs.answer(mrNo);
    Dialogs.answer(mrYes);
    OnGrid([this](TPropertiesForm*, TqvPropertyGrid* g) {
        TqvcxTreeListNode* length = PropertyRow(g, QStringLiteral("Length"));
        TqvcxTreeListNode* height = PropertyRow(g, QStringLiteral("Height"));
        ASSERT_TRUE(length && height);
        for (int c : {int(TqvPropertyGrid::ciFormula), int(TqvPropertyGrid::ciAdjust), int(TqvPropertyGrid::ciUnits),
                      int(TqvPropertyGrid::ciHidden)})
            EXPECT_FALSE(g->CanEditCell(length, c)) << c;
        // The lock's own cell stays open, since a locked property could not be unlocked otherwise.
        // The Result cell is computed and stays closed.
        EXPECT_TRUE(g->CanEditCell(length, TqvPropertyGrid::ciLocked));
        EXPECT_FALSE(g->CanEditCell(length, TqvPropertyGrid::ciResult));
        // Inherited with Inherit Formula: asks; No leaves it inherited.
        EXPECT_FALSE(g->CanEditCell(height, TqvPropertyGrid::ciFormula));
        EXPECT_TRUE(Height->IsInherited());
        EXPECT_TRUE(g->CanEditCell(height, TqvPropertyGrid::ciFormula));
        EXPECT_FALSE(Height->IsInherited());
        // Clearing the lock opens the other cells.
        g->NodeChanged(length, TqvPropertyGrid::ciLocked, false);
        // The row is looked up again after the change instead of reusing the earlier pointer,
        // which would be stale if the grid had rebuilt its rows.
        EXPECT_TRUE(g->CanEditCell(PropertyRow(g, QStringLiteral("Length")), TqvPropertyGrid::ciFormula));
        // Ticking the visibility box clears UserHidden; unticking sets it.
        g->NodeChanged(PropertyRow(g, QStringLiteral("Area")), TqvPropertyGrid::ciHidden, false);
    });
    EXPECT_EQ(Dialogs.Calls.size(), 2);
    EXPECT_EQ(Dialogs.Calls[0].Msg,
              QStringLiteral("Editing this property will cause it to no longer be inherited.\nDo you want to continue?"));
    EXPECT_FALSE(Length->UserLocked());
    TqvProperty* area = Wall->Properties()->ByName(QStringLiteral("Area"));
    EXPECT_TRUE(area->UserHidden());
    OnGrid([this](TPropertiesForm* f, TqvPropertyGrid* g) {
        // Area is hidden from the user now and has no row in Normal mode. Show All is needed to
        // reach its box and tick it again.
        f->SetShowMode(smShowAll);
        f->LoadProperties(Wall, QString());
        TqvcxTreeListNode* row = PropertyRow(g, QStringLiteral("Area"));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->Values(TqvPropertyGrid::ciHidden), QVariant(false));
        g->NodeChanged(row, TqvPropertyGrid::ciHidden, true);
    });
    EXPECT_FALSE(area->UserHidden());
}

// Ticking a box changes a property and can make the grid update its rows. Afterwards each property
// row must still have a place on the grid, and the names of those without one are collected for
// the failure message.
TEST_F(PropertyGridTest, ATickedBoxKeepsEveryRowInView)
{
    bool inputAfter = false;
    QStringList hiddenRows;
    OnGrid([&](TPropertiesForm*, TqvPropertyGrid* g) {
        TqvcxTreeListNode* row = PropertyRow(g, QStringLiteral("Area"));
        ASSERT_TRUE(row);
        // A click on the row's Input box, as the user gives it.
        const QRect box = g->visualRect(g->IndexOfNode(row, TqvPropertyGrid::ciInput));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, box.center());
        QApplication::processEvents();
        inputAfter = Wall->Properties()->ByName(QStringLiteral("Area"))->IsInput();
        for (TqvcxTreeListNode* n = g->Root()->GetNodeItem(0); n; n = n->GetNext())
            if (n->GetDataAsProperty() && !g->visualRect(g->IndexOfNode(n, TqvPropertyGrid::ciName)).isValid())
                hiddenRows << n->GetDataAsProperty()->GetName();
    });
    EXPECT_TRUE(inputAfter);
    EXPECT_TRUE(hiddenRows.isEmpty()) << hiddenRows.join(QLatin1Char(',')).toStdString();
}

// Name and Formula cells behave differently on purpose: a stray key on a name must not start a
// rename, which would rewrite other formulas, while a click on a formula leads straight to typing.
TEST_F(PropertyGridTest, TypedNameCharactersDoNotStartRenamingAndFormulaCellsOpenWithTheCaretAtTheEnd)
{
    OnGrid([](TPropertiesForm*, TqvPropertyGrid* g) {
        TqvcxTreeListNode* row = PropertyRow(g, QStringLiteral("Length"));
        ASSERT_TRUE(row);
        g->setFocus();
        g->setCurrentIndex(g->IndexOfNode(row, TqvPropertyGrid::ciName));
        QTest::keyClick(g, Qt::Key_X);
        // Both checks are needed: the grid must not be in editing state, and no editor widget may
        // have been left open by the key.
        EXPECT_FALSE(g->Editing());
        EXPECT_EQ(OpenCellEditor(g), nullptr);
        // A click on the Formula cell opens its editor at once.
        const QRect cell = g->visualRect(g->IndexOfNode(row, TqvPropertyGrid::ciFormula));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.center());
        QApplication::processEvents();
        QLineEdit* e = OpenCellEditor(g);
        ASSERT_TRUE(e);
        // The short wait lets events that follow the opening of the editor run first. A selection
        // or caret set by such an event would be missed if the editor were read at once.
        QTest::qWait(10);
        EXPECT_EQ(e->cursorPosition(), e->text().size());
        EXPECT_FALSE(e->hasSelectedText());
    });
}

// Every column shows its whole caption; the check-box columns, too narrow
// for a caption, show a picture and name themselves in their hints.
TEST_F(PropertyGridTest, EveryColumnShowsItsCaptionOrPicture)
{
    OnGrid([](TPropertiesForm*, TqvPropertyGrid* g) {
        QHeaderView* h = g->header();
        for (int c = 0; c < h->count(); ++c) {
            // A hidden column has no width to compare and would fail the check.
            if (h->isSectionHidden(c))
                continue;
            const QString caption = g->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            // The size hint is the width the header needs for its content, so a section at least
            // that wide cuts off nothing.
            EXPECT_GE(h->sectionSize(c), h->sectionSizeHint(c)) << caption.toStdString();
        }
        const struct
        {
            int Column;
            const char* Hint;
        } boxes[] = {{TqvPropertyGrid::ciLocked, "Locked"}, {TqvPropertyGrid::ciHidden, "Visible"},
                     {TqvPropertyGrid::ciInput, "Input"}};
        for (const auto& b : boxes) {
            SCOPED_TRACE(b.Hint);
            const QIcon icon = g->model()->headerData(b.Column, Qt::Horizontal, cHeaderIconRole).value<QIcon>();
            EXPECT_FALSE(icon.isNull());
            // An icon can be set and still have no picture in it, so a pixmap is drawn from it as
            // well.
            EXPECT_FALSE(icon.pixmap(16, 16).isNull());
            EXPECT_GE(h->sectionSize(b.Column), 20) << "room for the whole picture";
            EXPECT_EQ(g->model()->headerData(b.Column, Qt::Horizontal, Qt::ToolTipRole).toString(),
                      QString::fromLatin1(b.Hint));
        }
    });
}

// Product and Plain both come to 6, so the number cannot make the difference. Product is blue
// because its formula 2*3 has to be worked out; Plain holds the number itself. The colour covers
// the formula and the result but not the name.
TEST_F(PropertyGridTest, ComputedValuesAreBlue)
{
    WithoutUndo([&] {
        Wall->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Product"), QStringLiteral("2*3"));
        Wall->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Plain"), QStringLiteral("6"));
    });
    OnGrid([](TPropertiesForm*, TqvPropertyGrid* g) {
        for (int c : {int(TqvPropertyGrid::ciFormula), int(TqvPropertyGrid::ciResult)}) {
            EXPECT_TRUE(TqvPropertyGrid::CellIsBlue(PropertyRow(g, QStringLiteral("Product")), c));
            EXPECT_FALSE(TqvPropertyGrid::CellIsBlue(PropertyRow(g, QStringLiteral("Plain")), c));
        }
        EXPECT_FALSE(TqvPropertyGrid::CellIsBlue(PropertyRow(g, QStringLiteral("Product")), TqvPropertyGrid::ciName));
    });
}

} // namespace
