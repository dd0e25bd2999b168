// The Estimating tab's item commands on a real job in a temporary folder
// storage: new items and their scripts, delete, copy and paste, moves,
// sorting, hot keys and Go To Item. Each command that changes the job is
// undone with the window's Undo button and the job found as it was, in
// memory and on disk.
#include "EstimatingTestSupport.h"
#include "../workspace/qvJobStateSupport.h"
#include "base/qvActionLog.h"
#include "model/qvScriptProperty.h"
#include "model/qvServices.h"
#include "model/qvTypes.h"
#include "pages/qvArea.h"
#include "pages/qvCount.h"
#include "pages/qvLinear.h"
#include "pages/qvSegment.h"
#include "pages/qvPage.h"
#include "pages/qvPageCreation.h"
#include "pages/qvRasterGraphic.h"
#include "pages/qvSections.h"
#include "scripting/qvScript.h"
#include "shell/forms/qvRibbon.h"
#include "shell/forms/qvTabButtons.h"
#include "shell/qvKeyRouting.h"
#include "storage/qvObjectClipboard.h"

#include <QAction>
#include <QDirIterator>
#include <QFile>
#include <QPushButton>
#include <QLineEdit>
#include <QClipboard>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace EstimatingCommandsTestFile {

namespace {

// The properties dialog as the items see it: records each opening.
class PropertiesRecorder : public IqvPropertyEditing
{
public:
    // Answers true at once without showing anything, so the calling command carries on. The object
    // is ignored; only the requested page is kept.
    bool EditProperties(TqvObject*, const QString& APageSetting) override
    {
        Pages << APageSetting;
        return true;
    }
    // One entry for each opening, in order. It is not cleared within a test, so comparing the
    // whole list also shows that no earlier command opened the dialog.
    QStringList Pages;
};

// Runs the tab's commands through their actions, keys or click methods and compares snapshots of
// the job taken around them. The usual path is AddTo to build the rows, ShowForm, a helper that
// sets the focus or the selection, Now() for the state before, the command, then Undo() and
// ExpectSame. Answers to questions are queued in Dialogs before the command that asks them.
class EstimatingCommandsTest : public EstimatingFixture
{
protected:
    void SetUp() override
    {
        EstimatingFixture::SetUp();
        SetPropertyEditing(&Editing);
        InstallScriptService();
        InstallKeyRouting();
    }
    void TearDown() override
    {
        EstimatingFixture::TearDown();
        // Unregistered after the base teardown, so the recorder is in place while that runs, and
        // before the Editing member itself is destroyed.
        SetPropertyEditing(nullptr);
    }
    // The job's records and stored files.
    struct State
    {
        // The records of House and everything below it, as built by ObjectRecords.
        QString Tree;
        // Contents of the stored files by full path; the map keeps its keys sorted, so two key
        // lists can be compared directly.
        QMap<QString, QString> Files;
    };
    // Writes an object's GUID and XML, then does the same for its children in their order, depth
    // first. With A holding B, and C after A, the text runs A, B, C, so a changed order or parent
    // alters it even if no object's own XML changed.
    static QString ObjectRecords(TqvTreeObject* AObject)
    {
        QString text = AObject->GetGUID() + QLatin1Char(' ') + AObject->GetAsXML() + QLatin1Char('\n');
        // The list is made for this call and belongs to the caller; the objects in it stay in the
        // tree.
        std::unique_ptr<TqvSimpleObjectList> ordered(AObject->Items()->AsListOrdered());
        for (TqvObject* o : *ordered)
            text += ObjectRecords(AsTreeObject(o));
        return text;
    }
    State Now()
    {
        // Saves first, so the files read below match the tree in memory. Taking a snapshot
        // therefore writes to disk.
        Root()->SaveTree();
        State s{ObjectRecords(House), {}};
        QDirIterator it(Scope.Data.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            // A file that cannot be opened gets no entry and shows up in ExpectSame as a missing
            // key.
            if (f.open(QIODevice::ReadOnly))
                s.Files.insert(f.fileName(), QString::fromUtf8(f.readAll()));
        }
        return s;
    }
    static void ExpectSame(const State& AWant, const State& AGot)
    {
        ExpectSameTree(AWant.Tree, AGot.Tree);
        // The loop below visits wanted files only, so an extra file is noticed here. A missing one
        // is named here too, as value() would just give an empty string for it.
        EXPECT_EQ(AGot.Files.keys(), AWant.Files.keys());
        for (auto it = AWant.Files.begin(); it != AWant.Files.end(); ++it)
            EXPECT_EQ(AGot.Files.value(it.key()).toStdString(), it.value().toStdString()) << it.key().toStdString();
    }
    // Fills a throwaway action the way the window's button is filled and reads its text, which
    // names the step that Undo would take back, such as "Undo New Area".
    static QString UndoCaption()
    {
        QAction undo;
        SetupUndoButton(&undo);
        return undo.text();
    }
    void Undo()
    {
        // Goes through the window's own button, then lets queued events run so that work posted by
        // the undo is done before the test looks.
        Main->TabButtons()->UndoButton()->click();
        QApplication::processEvents();
    }
    // The window active with the keyboard focus on AWidget.
    void FocusOn(QWidget* AWidget)
    {
        // Activation is asynchronous, and a widget has the keyboard focus only in the active
        // window, hence the wait before setFocus. A failed wait returns from this helper, not from
        // the calling test.
        Main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Main));
        AWidget->setFocus();
        QApplication::processEvents();
    }
    // Leaves one row both focused and selected, with the keyboard focus in the grid. All three
    // matter: commands place new items by the focused row only while the grid has the focus.
    void FocusRow(TqvTreeObject* AObject)
    {
        FocusOn(Grid());
        Grid()->clearSelection();
        Grid()->SetFocusedNode(RowOf(AObject));
        Grid()->SetNodeSelected(RowOf(AObject), true);
    }
    // Selects exactly these rows and focuses the first, so the list must not be empty. It does not
    // give the grid the keyboard focus; tests that need it call FocusOn(Grid()) before.
    void SelectRows(const QList<TqvTreeObject*>& AObjects)
    {
        Grid()->clearSelection();
        Grid()->SetFocusedNode(RowOf(AObjects.first()));
        // Cleared again because moving the focused node may itself select a row.
        Grid()->clearSelection();
        for (TqvTreeObject* o : AObjects)
            Grid()->SetNodeSelected(RowOf(o), true);
    }
    TqvTreeObject* Child(TqvTreeObject* AParent, const QString& AName) const
    {
        return AParent->Items()->ByName(AName);
    }
    // Names in the job's own order rather than the grid's, so they show where a command really put
    // an object.
    QStringList ChildNames(TqvTreeObject* AParent) const
    {
        QStringList r;
        std::unique_ptr<TqvSimpleObjectList> ordered(AParent->Items()->AsListOrdered());
        for (TqvObject* o : *ordered)
            r << AsTreeObject(o)->GetName();
        return r;
    }
    TqvTreeObject* AddTo(TqvTreeObject* AParent, const QString& AName, TqvClass AClass = TqvItem::StaticClass(),
                         const QString& AType = QString())
    {
        // The object gets a posted change group of its own, so undoing the command under test
        // leaves it in place.
        NewChangeGroup(QStringLiteral("Fixture"));
        TqvTreeObject* o = TqvTreeObject::New(AClass, AParent, false, AType, AName);
        PostChanges();
        return o;
    }
    TqvTreeObject* LastTakeoffChild() const
    {
        std::unique_ptr<TqvSimpleObjectList> ordered(Takeoff->Items()->AsListOrdered());
        // Null when Takeoff is empty. Otherwise the last child in order, which is the new item
        // only if the command appended one; callers check that it is not an older child.
        return ordered->Count() ? AsTreeObject(ordered->GetItem(ordered->Count() - 1)) : nullptr;
    }
    // A scripted type below \Types.
    void TypeWithScript(const QString& AType, const QString& AScript, const QString& ASource)
    {
        // Stores the script as a property of the type, with the event's name as the property name.
        // FindOrNew lets a second call reuse the Types folder and an existing type.
        NewChangeGroup(QStringLiteral("Fixture"));
        TqvTreeObject* types = Root()->Items()->FindOrNew(QStringLiteral("Types"), TqvFolder::StaticClass());
        TqvTreeObject* type = types->Items()->FindOrNew(AType, TqvItem::StaticClass());
        type->Properties()->New(TqvScriptProperty::StaticClass(), AScript, ASource);
        PostChanges();
    }

    // Registered by address in SetUp, so it has to live as long as the fixture.
    PropertiesRecorder Editing;
};

TEST_F(EstimatingCommandsTest, NewAreaWithTheGridUnfocusedIsOneUndoStepAtTheEndOfTakeoff)
{
    TqvTreeObject* wall = AddTo(Takeoff, QStringLiteral("Wall"));
    AddTo(wall, QStringLiteral("Paint"));
    ShowForm();
    // The focused row does not count while the grid has no keyboard focus.
    Grid()->SetFocusedNode(RowOf(wall));
    FocusOn(Form->tlLayout);
    // Taken after the form is shown and the focus set, so that the command is the only change
    // between the two snapshots.
    const State before = Now();

    Form->btnNewArea->trigger();
    TqvTreeObject* area = LastTakeoffChild();
    // Had nothing been made, the last child would still be the wall.
    ASSERT_TRUE(area && area != wall);
    EXPECT_TRUE(dynamic_cast<TqvArea*>(area));
    EXPECT_EQ(area->ItemType(), QStringLiteral("Area"));
    EXPECT_EQ(area->GetName(), QStringLiteral("New Area"));
    EXPECT_EQ(area->Parent(), Takeoff);
    EXPECT_EQ(Grid()->GetFocusedTreeObject(), area);
    EXPECT_TRUE(Editing.Pages.isEmpty()) << "no properties dialog";
    EXPECT_TRUE(Dialogs.Calls.isEmpty());
    EXPECT_EQ(UndoCaption(), QStringLiteral("Undo New Area"));

    Undo();
    ExpectSame(before, Now());
    EXPECT_FALSE(RowOf(area));
}

TEST_F(EstimatingCommandsTest, EveryNewButtonMakesItsClassAndType)
{
    ShowForm();
    // With the focus outside the grid each new item is appended to Takeoff, which is where
    // LastTakeoffChild looks.
    FocusOn(Form->tlLayout);
    // Class and type are checked apart because Item, Assembly and Part share TqvItem and differ
    // only in their type name.
    const struct
    {
        QAction* TEstimatingForm::*Button;
        TqvClass Class;
        const char* Type;
    } cases[] = {
        {&TEstimatingForm::btnNewFolder, TqvFolder::StaticClass(), "Folder"},
        {&TEstimatingForm::btnNewItem, TqvItem::StaticClass(), "Item"},
        {&TEstimatingForm::btnNewLinear, TqvLinear::StaticClass(), "Linear"},
        {&TEstimatingForm::btnNewSegment, TqvSegment::StaticClass(), "Segment"},
        {&TEstimatingForm::btnNewCount, TqvCount::StaticClass(), "Count"},
        {&TEstimatingForm::btnNewAssembly, TqvItem::StaticClass(), "Assembly"},
        {&TEstimatingForm::btnNewPart, TqvItem::StaticClass(), "Part"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Type);
        (Form->*c.Button)->trigger();
        TqvTreeObject* o = LastTakeoffChild();
        ASSERT_TRUE(o);
        EXPECT_EQ(o->ClassType(), c.Class);
        EXPECT_EQ(o->ItemType(), QString::fromLatin1(c.Type));
        // The caption carries the type, not the class: an assembly gives "Undo New Assembly"
        // although its class is TqvItem.
        EXPECT_EQ(UndoCaption(), QStringLiteral("Undo New ") + QString::fromLatin1(c.Type));
    }
}

// A new item keeps the name its row shows, in the job as in the grid, also
// once the tab was left and shown again.
TEST_F(EstimatingCommandsTest, NewItemsKeepTheNameTheirRowShows)
{
    ShowForm();
    FocusOn(Form->tlLayout);
    // The assembly button is the odd one: its item has the type Assembly but is named "New Item".
    const struct
    {
        QAction* TEstimatingForm::*Button;
        const char* Name;
    } cases[] = {
        {&TEstimatingForm::btnNewArea, "New Area"},
        {&TEstimatingForm::btnNewLinear, "New Linear"},
        {&TEstimatingForm::btnNewFolder, "New Folder"},
        {&TEstimatingForm::btnNewAssembly, "New Item"},
    };
    QList<TqvTreeObject*> made;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        (Form->*c.Button)->trigger();
        made << LastTakeoffChild();
        ASSERT_TRUE(made.last());
        EXPECT_EQ(made.last()->GetName(), QString::fromLatin1(c.Name));
        EXPECT_EQ(CellText(made.last(), QStringLiteral("Name")), QString::fromLatin1(c.Name));
    }
    // Filling the row must not pass for a user's edit, which would log a rename.
    EXPECT_FALSE(GetActionLogText().contains(QStringLiteral("Item renamed")));
    Form->hide();
    QApplication::processEvents();
    Form->show();
    QApplication::processEvents();
    // The objects were collected in the order of the cases, so the same index finds the name each
    // one should still show.
    for (int i = 0; i < made.size(); ++i)
        EXPECT_EQ(CellText(made[i], QStringLiteral("Name")), QString::fromLatin1(cases[i].Name));
}

// Inside an open cell editor Ctrl+C, Ctrl+X and Ctrl+V copy, cut and paste
// the editor's text: no item is copied or pasted, and no question asked.
TEST_F(EstimatingCommandsTest, ClipboardKeysInsideACellEditorActOnItsText)
{
    TqvTreeObject* wall = AddTo(Takeoff, QStringLiteral("Wall"));
    ShowForm();
    FocusRow(wall);
    // The wall on the clipboard: an item paste would copy it.
    Form->btnCopy->trigger();
    // Taken before the editor opens, so it holds the wall under its own name.
    const State before = Now();
    QLineEdit* line = OpenCellEditor(Grid(), Grid()->IndexOfNode(RowOf(wall), ColumnOf(QStringLiteral("Name"))));
    ASSERT_TRUE(line) << "the cell editor has the focus";
    // The copied text is pasted behind itself, so North becomes NorthNorth.
    CopyAndPasteWithKeys(line, QStringLiteral("North"));
    EXPECT_EQ(line->text(), QStringLiteral("NorthNorth"));
    line->selectAll();
    QTest::keyClick(line, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(line->text(), QString());
    // The cut text has replaced the copied wall on the clipboard, which is why the wall is copied
    // again further down.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("NorthNorth"));
    EXPECT_TRUE(Dialogs.Calls.isEmpty());
    EXPECT_EQ(ChildNames(Takeoff), QStringList{QStringLiteral("Wall")});

    // Escape drops the editor's text, by now empty, so the wall keeps its name and the job its
    // state.
    QTest::keyClick(line, Qt::Key_Escape);
    QApplication::processEvents();
    ExpectSame(before, Now());
    // With the editor closed the keys are the item commands again.
    FocusRow(wall);
    QTest::keyClick(Grid(), Qt::Key_C, Qt::ControlModifier);
    // Queued before the key press, since a question put by the paste has to find its answer
    // waiting.
    Dialogs.answer(mrNo);
    QTest::keyClick(Grid(), Qt::Key_V, Qt::ControlModifier);
    // The copy keeps the name of its source, so two children called Wall mean that one paste took
    // place.
    EXPECT_EQ(ChildNames(Takeoff), (QStringList{"Wall", "Wall"}));
}

TEST_F(EstimatingCommandsTest, TheNewItemsScriptsRunAndADecliningOnEditTakesTheItemAway)
{
    // The two scripts belong to different types, so each button runs just one: the area's reports
    // that it was made, the count's answers False to OnEdit.
    TypeWithScript(QStringLiteral("Area"), QStringLiteral("OnNewTemplate"),
                   QStringLiteral("begin ShowMessage('made'); end."));
    TypeWithScript(QStringLiteral("Count"), QStringLiteral("OnEdit"), QStringLiteral("begin Result := False; end."));
    ShowForm();
    FocusOn(Form->tlLayout);

    Form->btnNewArea->trigger();
    EXPECT_EQ(Dialogs.Messages, QStringList{QStringLiteral("made")});
    ASSERT_TRUE(dynamic_cast<TqvArea*>(LastTakeoffChild()));

    const State before = Now();
    const QString undoBefore = UndoCaption();
    Form->btnNewCount->trigger();
    // With the count taken away the last child is the area again, so the cast gives null.
    EXPECT_FALSE(dynamic_cast<TqvCount*>(LastTakeoffChild()));
    EXPECT_TRUE(Editing.Pages.isEmpty());
    // Nothing is left to undo.
    EXPECT_EQ(UndoCaption(), undoBefore);
    ExpectSame(before, Now());
}

TEST_F(EstimatingCommandsTest, NewWithoutAJobSaysSoAndMakesNothing)
{
    ShowForm();
    Job()->Close();
    QApplication::processEvents();
    // Read after the job has closed, so that a change of caption made by closing is not blamed on
    // the button.
    const QString undoBefore = UndoCaption();
    Form->btnNewArea->trigger();
    // An ASSERT, because the next line indexes the first call.
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls[0].Msg, QStringLiteral("No job is currently open."));
    EXPECT_EQ(UndoCaption(), undoBefore);
}

TEST_F(EstimatingCommandsTest, NewAsSubItemOnAFocusedFolderRowBecomesItsLastChildAndOpensTheRow)
{
    TqvTreeObject* folder = AddTo(Takeoff, QStringLiteral("Walls"), TqvFolder::StaticClass(), QStringLiteral("Folder"));
    AddTo(folder, QStringLiteral("North"));
    AddTo(Takeoff, QStringLiteral("After"));
    ShowForm();
    FocusRow(folder);
    // The row must start closed, or finding it open later would prove nothing about the command.
    ASSERT_FALSE(Grid()->isExpanded(Grid()->IndexOfNode(RowOf(folder))));

    Form->btnNewItemSubItem->trigger();
    ASSERT_EQ(folder->Items()->Count(), 2);
    // The temporary list lives until the end of the statement, while the object belongs to the
    // tree and stays. Item 1 is the second child, after North.
    TqvTreeObject* made = AsTreeObject(std::unique_ptr<TqvSimpleObjectList>(folder->Items()->AsListOrdered())->GetItem(1));
    EXPECT_EQ(made->ItemType(), QStringLiteral("Item"));
    EXPECT_TRUE(Grid()->isExpanded(Grid()->IndexOfNode(RowOf(folder))));
    EXPECT_EQ(Grid()->GetFocusedTreeObject(), made);

    // Placed below the focused row as its sibling.
    FocusRow(folder);
    Form->btnNewItem->trigger();
    // Here the grid has the focus, so the item goes right below the focused Walls row and not to
    // the end behind After.
    EXPECT_EQ(ChildNames(Takeoff), (QStringList{"Walls", "New Item", "After"}));
}

TEST_F(EstimatingCommandsTest, DeletingAFolderWithItsChildDeletesItOnceAndNoDeletesNothing)
{
    TqvTreeObject* folder = AddTo(Takeoff, QStringLiteral("Walls"), TqvFolder::StaticClass(), QStringLiteral("Folder"));
    TqvTreeObject* north = AddTo(folder, QStringLiteral("North"));
    AddTo(Takeoff, QStringLiteral("Roof"));
    ShowForm();
    FocusOn(Grid());
    // Opened so that North has a row of its own to select together with its folder.
    Grid()->expand(Grid()->IndexOfNode(RowOf(folder)));
    // North is selected both by itself and as part of the folder; deleting the folder already
    // takes it along, so it must not be deleted a second time.
    SelectRows({folder, north});
    const State before = Now();

    Dialogs.answer(mrNo);
    Form->btnDelete->trigger();
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls[0].Msg, QStringLiteral("Are you sure you want to delete all of the selected objects?\n"
                                                   "The contents of all selected folders will be deleted also."));
    EXPECT_EQ(Dialogs.Calls[0].Type, mtConfirmation);
    ExpectSame(before, Now());

    Dialogs.answer(mrYes);
    Form->btnDelete->trigger();
    // Roof was not selected and stays. The folder and its child are one undo step, so a single
    // Undo brings both back.
    EXPECT_EQ(ChildNames(Takeoff), QStringList{"Roof"});
    EXPECT_EQ(UndoCaption(), QStringLiteral("Undo Delete Items"));
    Undo();
    ExpectSame(before, Now());

    // Items alone: the plain question.
    TqvTreeObject* roof = Child(Takeoff, QStringLiteral("Roof"));
    SelectRows({roof});
    Dialogs.answer(mrYes);
    Form->miDelete->trigger();
    // Calls keeps growing during a test, so the latest question is the last entry. The sentence
    // about folder contents is missing because no folder is selected.
    EXPECT_EQ(Dialogs.Calls.last().Msg, QStringLiteral("Are you sure you want to delete all of the selected objects?"));
    EXPECT_FALSE(Child(Takeoff, QStringLiteral("Roof")));
}

TEST_F(EstimatingCommandsTest, MovesKeepABlockInOrderAndAreUndone)
{
    TqvTreeObject* a = AddTo(Takeoff, QStringLiteral("A"));
    TqvTreeObject* b = AddTo(Takeoff, QStringLiteral("B"));
    TqvTreeObject* c = AddTo(Takeoff, QStringLiteral("C"));
    TqvTreeObject* d = AddTo(Takeoff, QStringLiteral("D"));
    ShowForm();
    FocusOn(Grid());
    const State before = Now();
    // Every case starts from A, B, C, D. Moving C and D up carries them over B, giving A, C, D, B;
    // moving A and B down carries them over C, giving C, A, B, D; moving B and C right puts them
    // into A and leaves A, D.
    const struct
    {
        const char* Name;
        QList<TqvTreeObject*> Rows;
        void (TEstimatingForm::*Move)();
        QString Group;
        // Expected names of Takeoff's children after the move, read as k.Takeoff; plain Takeoff
        // below is still the fixture's object.
        QStringList Takeoff;
    } cases[] = {
        {"up with the block", {c, d}, &TEstimatingForm::btnMoveUpClick, "Move Items Up", {"A", "C", "D", "B"}},
        {"up at the top", {a, b}, &TEstimatingForm::btnMoveUpClick, "Move Items Up", {"A", "B", "C", "D"}},
        {"down with the block", {a, b}, &TEstimatingForm::btnMoveDownClick, "Move Items Down", {"C", "A", "B", "D"}},
        {"right into the previous row", {b, c}, &TEstimatingForm::btnMoveRightClick, "Move Item Right", {"A", "D"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        const QString undoBefore = UndoCaption();
        SelectRows(k.Rows);
        (Form->*k.Move)();
        EXPECT_EQ(ChildNames(Takeoff), k.Takeoff);
        // A move that changed nothing made no undo step. Undoing here would take back the last
        // fixture group instead, so the pass ends.
        if (ChildNames(Takeoff) == QStringList({"A", "B", "C", "D"}))
            continue;
        EXPECT_EQ(UndoCaption(), QStringLiteral("Undo ") + k.Group);
        // Restores the order that the next case starts from.
        Undo();
        ExpectSame(before, Now());
    }
    // Move Right: the rows became A's last children in order, A's row opened.
    SelectRows({b, c});
    // Run once more without an undo, to look inside A and to prepare the move left.
    Form->btnMoveRightClick();
    EXPECT_EQ(ChildNames(a), (QStringList{"B", "C"}));
    EXPECT_TRUE(Grid()->isExpanded(Grid()->IndexOfNode(RowOf(a))));
    EXPECT_EQ(RowOf(b)->Parent(), RowOf(a)) << "the rows move with their objects";

    // Move Left: back below their former parent, in order; a top-level row
    // stays.
    SelectRows({b, c});
    Form->btnMoveLeftClick();
    // B and C land directly after A, before D, and not at the end of Takeoff.
    EXPECT_EQ(ChildNames(Takeoff), (QStringList{"A", "B", "C", "D"}));
    // A new snapshot is needed because the two moves were not undone; the last check compares with
    // this state.
    const State flat = Now();
    SelectRows({a});
    Form->btnMoveLeftClick();
    ExpectSame(flat, Now());
}

TEST_F(EstimatingCommandsTest, PasteAsksForTheDigitizerPoints)
{
    // A blank 40 by 30 image is enough, as the page only has to exist for the section to be drawn
    // on.
    TqvRasterGraphic graphic(TdxPNGImageClass(), QImage(40, 30, QImage::Format_RGB32));
    NewChangeGroup(QStringLiteral("Fixture"));
    TqvPage* page = AddPage(House, maIntoBottom, QStringLiteral("Sheet"), &graphic);
    auto* area = TqvTreeObject::New<TqvArea>(Takeoff, false, QStringLiteral("Area"), QStringLiteral("Floor"));
    // The section gives the area digitizer points, the subject of the paste's question.
    TqvDrawObject::NewOnPage<TqvAreaSection>(area, page, QStringLiteral("Section"));
    PostChanges();
    ShowForm();
    FocusRow(area);
    Form->btnCopy->trigger();

    Dialogs.answer(mrCancel);
    // Serves two checks: a cancelled paste must change nothing, and undoing a completed one must
    // lead back to the same state.
    const State before = Now();
    Form->btnPaste->trigger();
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls[0].Msg, QStringLiteral("Do you want to copy the digitizer points?"));
    EXPECT_EQ(Dialogs.Calls[0].Buttons, TMsgDlgButtons(mbYes | mbNo | mbCancel));
    ExpectSame(before, Now());

    Dialogs.answer(mrNo);
    Form->btnPaste->trigger();
    ASSERT_EQ(Takeoff->Items()->Count(), 2);
    // Fetches the second child only if it bears the source's name; otherwise the null fails the
    // ASSERT below.
    TqvTreeObject* copy = ChildNames(Takeoff)[1] == QLatin1String("Floor")
                              ? AsTreeObject(std::unique_ptr<TqvSimpleObjectList>(Takeoff->Items()->AsListOrdered())->GetItem(1))
                              : nullptr;
    ASSERT_TRUE(copy && copy != area);
    // Answering No leaves the section out, so the copy has no children while the original keeps
    // its one.
    EXPECT_EQ(copy->Items()->Count(), 0) << "no sections";
    EXPECT_EQ(Grid()->GetFocusedTreeObject(), copy);
    Undo();
    ExpectSame(before, Now());

    Dialogs.answer(mrYes);
    // The paste had moved the focus to the copy, which the undo removed, so the area is focused
    // again as the target.
    FocusRow(area);
    Form->btnPasteAsSubItem->trigger();
    // The area's own section and the pasted copy make two.
    ASSERT_EQ(area->Items()->Count(), 2);
}

TEST_F(EstimatingCommandsTest, SortByNameOrdersTheFocusedRowsSiblings)
{
    AddTo(Takeoff, QStringLiteral("Roof"));
    // Added as Roof, Floor, Attic, the reverse of the alphabetical order, so the sort has to swap
    // the outer two while Floor stays at index 1.
    TqvTreeObject* floor = AddTo(Takeoff, QStringLiteral("Floor"));
    AddTo(Takeoff, QStringLiteral("Attic"));
    ShowForm();
    FocusRow(floor);
    const State before = Now();
    Form->miSortByName->trigger();
    EXPECT_EQ(ChildNames(Takeoff), (QStringList{"Attic", "Floor", "Roof"}));
    EXPECT_EQ(RowOf(floor)->Index(), 1);
    EXPECT_EQ(UndoCaption(), QStringLiteral("Undo Sort By Name"));
    Undo();
    ExpectSame(before, Now());
}

TEST_F(EstimatingCommandsTest, HotKeysReachTheCommandsWhileTheTabIsActive)
{
    TqvTreeObject* wall = AddTo(Takeoff, QStringLiteral("Wall"));
    ShowForm();
    // Ctrl+F makes a folder under Takeoff also with the grid unfocused.
    FocusOn(Form->tlLayout);
    // Sent to the layout list rather than the grid, so the key has to reach the command through
    // the tab's key routing.
    QTest::keyClick(Form->tlLayout, Qt::Key_F, Qt::ControlModifier);
    TqvTreeObject* folder = LastTakeoffChild();
    ASSERT_TRUE(folder && folder != wall);
    EXPECT_EQ(folder->ItemType(), QStringLiteral("Folder"));

    // Insert: a new item below the focused row; Delete asks first.
    FocusRow(wall);
    QTest::keyClick(Grid(), Qt::Key_Insert);
    // Insert puts the item below the focused Wall, so the folder made before it moves to third
    // place.
    EXPECT_EQ(ChildNames(Takeoff), (QStringList{"Wall", "New Item", "New Folder"}));
    FocusRow(wall);
    Dialogs.answer(mrYes);
    QTest::keyClick(Grid(), Qt::Key_Delete);
    EXPECT_FALSE(Child(Takeoff, QStringLiteral("Wall")));

    // F2 opens the focused row's properties on the "Estimating" page.
    FocusRow(folder);
    QTest::keyClick(Grid(), Qt::Key_F2);
    // The list holds this one entry, so neither Ctrl+F nor Insert opened the dialog.
    EXPECT_EQ(Editing.Pages, QStringList{QStringLiteral("Estimating")});

    // Ctrl+Up moves the focused row above the new item.
    QTest::keyClick(Grid(), Qt::Key_Up, Qt::ControlModifier);
    std::unique_ptr<TqvSimpleObjectList> ordered(Takeoff->Items()->AsListOrdered());
    EXPECT_EQ(ordered->GetItem(0), folder);
    EXPECT_EQ(UndoCaption(), QStringLiteral("Undo Move Items Up"));
}

TEST_F(EstimatingCommandsTest, GoToItemShowsTheRowWithItsAncestorsOpen)
{
    TqvTreeObject* walls = AddTo(Takeoff, QStringLiteral("Walls"), TqvFolder::StaticClass(), QStringLiteral("Folder"));
    TqvTreeObject* north = AddTo(walls, QStringLiteral("North"));
    TqvTreeObject* paint = AddTo(north, QStringLiteral("Paint"));
    TqvTreeObject* roof = AddTo(Takeoff, QStringLiteral("Roof"));
    ShowForm();
    // Selects a different row first, so that GoToItem has to replace a selection and not merely
    // add to it.
    SelectRows({roof});

    // Paint lies two levels below Takeoff's children, so both Walls and North must be opened
    // before its row can be seen.
    EXPECT_TRUE(Form->GoToItem(paint));
    EXPECT_TRUE(Grid()->isExpanded(Grid()->IndexOfNode(RowOf(walls))));
    EXPECT_TRUE(Grid()->isExpanded(Grid()->IndexOfNode(RowOf(north))));
    EXPECT_EQ(Grid()->GetFocusedTreeObject(), paint);
    TqvSimpleTreeObjectList selected;
    Grid()->GetSelectedTreeObjects(&selected);
    // A count of one shows that Roof did not stay selected.
    ASSERT_EQ(selected.Count(), 1);
    EXPECT_EQ(selected.GetItem(0), paint);

    // An object outside the takeoff has no row.
    EXPECT_FALSE(Form->GoToItem(DefaultLayout()));
}

} // namespace

} // namespace EstimatingCommandsTestFile
