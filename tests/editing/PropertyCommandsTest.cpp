// The Advanced page's property commands on a job in a real folder storage:
// add and insert through "Edit Property", renames from three places, deletes
// and moves of rows and groups, formula composing in the open cell editor,
// event scripts with the real script editor, drags inside the grid and the
// dialog's keys. Each change is taken back by the dialog's Cancel or by one
// undo after its OK.
#include "PropertyDefinitionTestSupport.h"
#include "editing/qvPropertyCommands.h"
#include "editing/qvPropertyGrid.h"
#include "model/qvScriptProperty.h"
#include "model/qvTextProperty.h"
#include "scripting/gui/qvScriptEditorForm.h"
#include "shell/qvTreeListModel.h"
#include "storage/qvObjectClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

namespace {

// The steps of a test run in a callback while the properties dialog is modal, so OnAdvancedPage
// returns after the dialog has closed. Answers for message boxes are therefore queued in Dialogs
// beforehand, and checks on the final state come after the call.
class PropertyCommandsTest : public PropertyDefinitionFixture
{
protected:
    // The name of the last posted change group that took something.
    static QString LastPostedGroup()
    {
        // Searches from the end of the list. Open groups are passed over, and so are groups with
        // neither entries nor undo steps, so an empty group posted later does not hide the command
        // that did the work.
        TChangeGroupList* list = ChangeGroupList();
        for (int i = list->Count() - 1; i >= 0; --i) {
            TChangeGroup* g = list->Item(i);
            if (!g->Open() && (g->Count() > 0 || HasUndoSteps(g)))
                return g->Name;
        }
        return QString();
    }
    // Reads the text of either kind of cell editor, single-line or multi-line. Another widget, or
    // null, gives an empty string, so a comparison with a formula fails instead of crashing.
    static QString EditorText(QWidget* AEditor)
    {
        if (auto* e = qobject_cast<QLineEdit*>(AEditor))
            return e->text();
        if (auto* m = qobject_cast<QPlainTextEdit*>(AEditor))
            return m->toPlainText();
        return QString();
    }
    // Looks for an exact caption among the menu's own actions and does not go into submenus. A
    // miss is reported with ADD_FAILURE because the fatal ASSERT macros cannot be used in a
    // function that returns a value.
    static QAction* MenuItem(QMenu* AMenu, const QString& ACaption)
    {
        for (QAction* a : AMenu->actions())
            if (a->text() == ACaption)
                return a;
        ADD_FAILURE() << "no menu item " << ACaption.toStdString();
        return nullptr;
    }
    // Gives the three properties known groups and the order indexes 1, 2 and 3, on which the
    // insert and move tests build. It runs without undo and posts the changes, so a snapshot taken
    // afterwards already holds this layout. An empty group name shows in the grid as the row
    // "[Other]".
    void SetGroups(const QString& ALength, const QString& AHeight, const QString& AArea)
    {
        WithoutUndo([&] {
            Length->SetGroup(ALength);
            Height->SetGroup(AHeight);
            Area->SetGroup(AArea);
            Length->SetOrderIndex(1);
            Height->SetOrderIndex(2);
            Area->SetOrderIndex(3);
        });
        PostChanges();
    }
    // The order of the test's own properties (the item's standard ones left out).
    QStringList Ordered() const
    {
        QStringList names;
        // The returned list belongs to the caller, hence the unique_ptr. It is read from Wall, not
        // from the grid, so the move tests can check the stored order apart from the rows on
        // display.
        std::unique_ptr<TqvSimpleObjectList> ordered(Wall->Properties()->AsListOrdered());
        for (int i = 0; i < ordered->Count(); ++i) {
            const QString n = static_cast<TqvProperty*>(ordered->GetItem(i))->GetName();
            // Keeps four fixed names. A test that adds a property under another name will not find
            // it in the result.
            if (QStringList({"Length", "Height", "Width", "Area"}).contains(n))
                names << n;
        }
        return names;
    }
    // The rows from the first group row AFrom on.
    static QStringList RowsFrom(TqvPropertyGrid* AGrid, const QString& AFrom)
    {
        const QStringList rows = Rows(AGrid);
        // When AFrom is not among the rows, indexOf gives -1 and the start becomes 0. The whole
        // list comes back, and the failed comparison then shows what the grid really holds.
        return rows.mid(std::max<qsizetype>(0, rows.indexOf(AFrom)));
    }
};

TEST_F(PropertyCommandsTest, AddOpensEditPropertyAndOkAddsItUnderTheFocusedGroup)
{
    // Height alone is in a group, so the "Size" expected in the dialog's group box can come from
    // the focused row and from no other property.
    SetGroups(QString(), QStringLiteral("Size"), QString());
    const Snapshot before = Now();
    EXPECT_TRUE(OnAdvancedPage(Wall, [](TPropertiesForm* f, TqvPropertyGrid* g) {
        Focus(g, QStringLiteral("Height"));
        // Must be set up before the click below: the click opens a modal dialog and does not
        // return until that dialog is closed, so the handler has to be waiting by then.
        whenModalOf<TEditPropertyForm>([](TEditPropertyForm* e) {
            EXPECT_EQ(e->cmbGroup->currentText(), QStringLiteral("Size"));
            e->txtName->setText(QStringLiteral("Waste"));
            e->txtDecimalPlaces->setText(QStringLiteral("1"));
            e->adjustSize();
            e->grab().save(QStringLiteral("/tmp/propdef-edit-property.png"));
            QTest::mouseClick(e->btnOK, Qt::LeftButton);
        });
        QTest::mouseClick(f->Commands->tbAddProperty, Qt::LeftButton);
        const QStringList rows = Rows(g);
        // A failed ASSERT leaves just this callback. OnAdvancedPage then still presses OK on the
        // visible dialog, so the modal loop ends and the test does not hang.
        ASSERT_TRUE(rows.contains(QStringLiteral("Waste")));
        // Group rows and property rows are in one flat list, so a higher position than "[Size]"
        // shows that the new row comes after that heading.
        EXPECT_GT(rows.indexOf(QStringLiteral("Waste")), rows.indexOf(QStringLiteral("[Size]")));
        EXPECT_EQ(g->FocusedNode(), PropertyRow(g, QStringLiteral("Waste")));
        EXPECT_EQ(LastPostedGroup(), QStringLiteral("Add Property"));
        f->grab().save(QStringLiteral("/tmp/propdef-advanced.png"));
    }));
    TqvProperty* waste = Wall->Properties()->ByName(QStringLiteral("Waste"));
    ASSERT_TRUE(waste);
    EXPECT_EQ(waste->Group(), QStringLiteral("Size"));
    EXPECT_EQ(waste->DecimalPlaces(), QStringLiteral("1"));
    // The dialog's OK is one step: one undo takes the new property back.
    CancelChanges();
    EXPECT_FALSE(Wall->Properties()->ByName(QStringLiteral("Waste")));
    // Compares the tree text, the digests of the stored files and the undo caption. Now() posts
    // pending changes first, so the undo itself is part of what is compared.
    ExpectSame(before, Now());
}

TEST_F(PropertyCommandsTest, InsertTakesTheFocusedOrderIndexAndItsRowGoesAbove)
{
    SetGroups(QString(), QString(), QString());
    const Snapshot before = Now();
    // Answers the save question that Cancel raises at the end. It has to be queued before the
    // dialog runs, since the call below blocks until the dialog closes.
    Dialogs.answer(mrNo);
    OnAdvancedPage(Wall, [](TPropertiesForm* f, TqvPropertyGrid* g) {
        Focus(g, QStringLiteral("Area"));
        whenModalOf<TEditPropertyForm>([](TEditPropertyForm* e) {
            e->txtName->setText(QStringLiteral("Extra"));
            QTest::mouseClick(e->btnOK, Qt::LeftButton);
        });
        QTest::mouseClick(f->Commands->tbInsertProperty, Qt::LeftButton);
        TqvProperty* extra = f->Item()->Properties()->ByName(QStringLiteral("Extra"));
        ASSERT_TRUE(extra);
        // SetGroups gave Area the index 3, and the inserted property must read 3 as well. The row
        // check below then settles that the new one is shown directly above Area.
        EXPECT_EQ(extra->GetOrderIndex(), 3);
        const QStringList rows = Rows(g);
        EXPECT_EQ(rows.indexOf(QStringLiteral("Extra")), rows.indexOf(QStringLiteral("Area")) - 1);
        EXPECT_EQ(g->FocusedNode(), PropertyRow(g, QStringLiteral("Extra")));
        // Not just the row but the cell matters here: after an insert the current cell is the new
        // property's formula.
        EXPECT_EQ(g->currentIndex().column(), int(TqvPropertyGrid::ciFormula));
        // Cancel, with "No" to saving, takes it back.
        QTest::mouseClick(f->btnCancel, Qt::LeftButton);
    });
    ExpectSame(before, Now());
}

TEST_F(PropertyCommandsTest, RenamingFromTheMenuTheToolbarOrADoubleClickRewritesReferences)
{
    const Snapshot before = Now();
    // The three ways share one set of expectations, so a difference between the menu, the toolbar
    // and the mouse shows up as a failure with the way's name in the trace.
    const QStringList ways = {"menu", "toolbar", "double click"};
    for (const QString& way : ways) {
        SCOPED_TRACE(way.toStdString());
        // Each pass cancels the dialog once with a change made, so each pass needs its own "No".
        Dialogs.answer(mrNo);
        OnAdvancedPage(Wall, [way](TPropertiesForm* f, TqvPropertyGrid* g) {
            Focus(g, QStringLiteral("Length"));
            whenModalOf<TEditPropertyForm>([](TEditPropertyForm* e) {
                EXPECT_EQ(e->txtName->text(), QStringLiteral("Length"));
                e->txtName->setText(QStringLiteral("Run"));
                QTest::mouseClick(e->btnOK, Qt::LeftButton);
            });
            if (way == QLatin1String("menu"))
                f->Commands->miProperties->trigger();
            else if (way == QLatin1String("toolbar"))
                QTest::mouseClick(f->Commands->tbEditProperty, Qt::LeftButton);
            else {
                // visualRect gives viewport coordinates, so the double click goes to the viewport
                // and not to the grid widget. It is aimed at the result cell of the row.
                const QRect cell = g->visualRect(g->IndexOfNode(PropertyRow(g, QStringLiteral("Length")),
                                                                TqvPropertyGrid::ciResult));
                QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, cell.center());
            }
            // Renaming Length to Run must turn Area's "[Length]*[Height]" into "[Run]*[Height]";
            // the reference to Height stays as it is.
            EXPECT_EQ(f->Item()->Properties()->GetFormula(QStringLiteral("Area")), QStringLiteral("[Run]*[Height]"));
            EXPECT_EQ(g->FocusedNode(), PropertyRow(g, QStringLiteral("Run")));
            EXPECT_EQ(LastPostedGroup(), QStringLiteral("Edit Property"));
            QTest::mouseClick(f->btnCancel, Qt::LeftButton);
        });
        // After the cancel the fixture's own Area must read the old name again. The snapshot
        // comparison that follows also makes sure that the next pass starts from the same state.
        EXPECT_EQ(Area->GetFormula(), QStringLiteral("[Length]*[Height]"));
        ExpectSame(before, Now());
    }
}

TEST_F(PropertyCommandsTest, AGroupRowAndOneOfItsRowsDeleteEachPropertyOnceAndOneUndoRestoresAll)
{
    SetGroups(QString(), QStringLiteral("Size"), QStringLiteral("Size"));
    WithoutUndo([&] {
        // Waste uses Area in its formula but has no group. It must outlive the deletion of Area,
        // which shows that a delete takes the selected properties and not those that depend on
        // them.
        Wall->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Waste"), QStringLiteral("[Area]*0.1"));
    });
    const Snapshot before = Now();
    // The answers are used in order: "No" for the toolbar delete, "Yes" for the menu delete. No
    // third one is needed, because the callback leaves the dialog open and OnAdvancedPage closes
    // it with OK.
    Dialogs.answer(mrNo);
    Dialogs.answer(mrYes);
    OnAdvancedPage(Wall, [this](TPropertiesForm* f, TqvPropertyGrid* g) {
        // "No" keeps everything.
        FocusGroup(g, QStringLiteral("Size"));
        QTest::mouseClick(f->Commands->tbDeleteProperty, Qt::LeftButton);
        EXPECT_TRUE(PropertyRow(g, QStringLiteral("Area")));
        // The group row stands for Height and Area, and Area is then selected by itself too. The
        // command thus meets Area twice and must still delete it once.
        g->SetNodeSelected(g->GroupNode(QStringLiteral("Size"), false), true);
        g->SetNodeSelected(PropertyRow(g, QStringLiteral("Area")), true);
        f->Commands->miDelete->trigger();
        EXPECT_EQ(Dialogs.Calls.last().Msg, QStringLiteral("Are you sure you want to delete the selected properties?"));
        EXPECT_EQ(Dialogs.Calls.last().Buttons, mbYes | mbNo);
        EXPECT_EQ(LastPostedGroup(), QStringLiteral("Delete Properties"));
        // With both of its properties gone the group has nothing left to show, so its heading must
        // disappear as well.
        EXPECT_FALSE(Rows(g).contains(QStringLiteral("[Size]")));
    });
    EXPECT_FALSE(Wall->Properties()->ByName(QStringLiteral("Height")));
    EXPECT_FALSE(Wall->Properties()->ByName(QStringLiteral("Area")));
    EXPECT_TRUE(Wall->Properties()->ByName(QStringLiteral("Waste")));
    EXPECT_TRUE(Wall->Properties()->ByName(QStringLiteral("Length")));
    CancelChanges();
    // Looked up by name again, so the check does not depend on the restored properties being the
    // same objects that the fixture's pointers refer to.
    EXPECT_TRUE(Wall->Properties()->ByName(QStringLiteral("Height")));
    EXPECT_TRUE(Wall->Properties()->ByName(QStringLiteral("Area")));
    ExpectSame(before, Now());
}

TEST_F(PropertyCommandsTest, MovingRowsAndGroups)
{
    SetGroups(QStringLiteral("A"), QStringLiteral("B"), QString());
    WithoutUndo([&] {
        TqvProperty* width = Wall->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Width"), QStringLiteral("2"));
        width->SetGroup(QStringLiteral("B"));
        // 2.5 lies between Height's 2 and Area's 3, so Width comes second in group B without
        // renumbering the others.
        width->SetOrderIndex(2.5);
    });
    PostChanges();
    const Snapshot before = Now();
    Dialogs.answer(mrNo);
    OnAdvancedPage(Wall, [this](TPropertiesForm* f, TqvPropertyGrid* g) {
        // The starting point for the moves below: the groups stand in the order of their
        // properties' indexes, 1 for A, 2 and 2.5 for B, and 3 for the property without a group.
        ASSERT_EQ(RowsFrom(g, QStringLiteral("[A]")), QStringList({"[A]", "Length", "[B]", "Height", "Width", "[Other]", "Area"}));
        // A property row moves within its group only; the key does it too.
        Focus(g, QStringLiteral("Height"));
        QTest::mouseClick(f->Commands->tbMovePropertyDown, Qt::LeftButton);
        EXPECT_EQ(LastPostedGroup(), QStringLiteral("Property Move Down"));
        EXPECT_EQ(RowsFrom(g, QStringLiteral("[A]")), QStringList({"[A]", "Length", "[B]", "Width", "Height", "[Other]", "Area"}));
        EXPECT_EQ(g->FocusedNode(), PropertyRow(g, QStringLiteral("Height")));
        // Height is now the last row of B. A second move down must not carry it into "Other",
        // although Area's row lies further down.
        QTest::mouseClick(f->Commands->tbMovePropertyDown, Qt::LeftButton);
        EXPECT_EQ(RowsFrom(g, QStringLiteral("[A]")), QStringList({"[A]", "Length", "[B]", "Width", "Height", "[Other]", "Area"}));
        // The key goes to the grid itself while no cell editor is open. It undoes the one move
        // that took effect, so B is back to Height, Width.
        QTest::keyClick(g, Qt::Key_Up, Qt::ControlModifier);
        EXPECT_EQ(LastPostedGroup(), QStringLiteral("Property Move Up"));
        EXPECT_EQ(RowsFrom(g, QStringLiteral("[A]")), QStringList({"[A]", "Length", "[B]", "Height", "Width", "[Other]", "Area"}));
        // The last group down: nothing.
        const QStringList order = Ordered();
        FocusGroup(g, QStringLiteral("Other"));
        QTest::mouseClick(f->Commands->tbMovePropertyDown, Qt::LeftButton);
        EXPECT_EQ(Ordered(), order);
        // "Other" up: its properties go above the previous group's first.
        QTest::mouseClick(f->Commands->tbMovePropertyUp, Qt::LeftButton);
        EXPECT_EQ(LastPostedGroup(), QStringLiteral("Property Group Up"));
        // Area was last with Length, Height, Width before it. Moving its group above B puts it
        // before Height, B's first property, and leaves Length in front.
        EXPECT_EQ(Ordered(), QStringList({"Length", "Area", "Height", "Width"}));
        EXPECT_EQ(RowsFrom(g, QStringLiteral("[A]")), QStringList({"[A]", "Length", "[Other]", "Area", "[B]", "Height", "Width"}));
        // The heading reads "Other" but the group's real name is empty, so the node is fetched
        // with an empty string. The focus must follow the group to its new place.
        EXPECT_EQ(g->FocusedNode(), g->GroupNode(QString(), false));
        // Group B is the last now: its key down does nothing; group A down
        // goes after the next group's last property.
        FocusGroup(g, QStringLiteral("B"));
        QTest::keyClick(g, Qt::Key_Down, Qt::ControlModifier);
        EXPECT_EQ(Ordered(), QStringList({"Length", "Area", "Height", "Width"}));
        FocusGroup(g, QStringLiteral("A"));
        QTest::keyClick(g, Qt::Key_Down, Qt::ControlModifier);
        EXPECT_EQ(LastPostedGroup(), QStringLiteral("Property Group Down"));
        // The group after A is now "Other", whose last property is Area. Length therefore goes
        // behind Area but stays before Height, the first of B.
        EXPECT_EQ(Ordered(), QStringList({"Area", "Length", "Height", "Width"}));
        QTest::mouseClick(f->btnCancel, Qt::LeftButton);
    });
    ExpectSame(before, Now());
}

TEST_F(PropertyCommandsTest, OperatorsAndInsertSpecialWorkOnTheOpenFormulaEditor)
{
    Dialogs.answer(mrNo);
    OnAdvancedPage(Wall, [](TPropertiesForm* f, TqvPropertyGrid* g) {
        Focus(g, QStringLiteral("Area"));
        // With nothing selected RoundUp wraps the whole formula.
        MenuItem(f->Commands->pmInsertSpecial, QStringLiteral("RoundUp( )"))->trigger();
        QWidget* editor = f->Commands->OpenCellEditor();
        ASSERT_TRUE(editor);
        EXPECT_EQ(EditorText(editor), QStringLiteral("RoundUp([Length]*[Height])"));
        // An operator goes in at the caret; a selection is replaced or wrapped.
        auto* line = qobject_cast<QLineEdit*>(editor);
        ASSERT_TRUE(line);
        // Moves the caret to the end and drops the selection, so the plus sign is added after the
        // closing parenthesis with a space on both sides.
        line->end(false);
        QTest::mouseClick(f->Commands->tbInsertPlusProperty, Qt::LeftButton);
        EXPECT_EQ(line->text(), QStringLiteral("RoundUp([Length]*[Height]) + "));
        // "RoundUp(" takes positions 0 to 7, so 8 characters from position 8 are exactly
        // "[Length]". The parentheses must close around that part and leave the rest alone.
        line->setSelection(8, 8);
        MenuItem(f->Commands->pmInsertSpecial, QStringLiteral("( )"))->trigger();
        EXPECT_EQ(line->text(), QStringLiteral("RoundUp(([Length])*[Height]) + "));
        // A selection of length zero just puts the caret at the start, so the parenthesis is
        // inserted there. Unlike the plus sign it gets no spaces around it.
        line->setSelection(0, 0);
        QTest::mouseClick(f->Commands->tbInsertLeftParanProperty, Qt::LeftButton);
        EXPECT_EQ(line->text(), QStringLiteral("(RoundUp(([Length])*[Height]) + "));
        QTest::keyClick(line, Qt::Key_Escape);
        // A locked property takes nothing.
        WithoutUndo([&] { f->Item()->Properties()->ByName(QStringLiteral("Length"))->SetUserLocked(true); });
        Focus(g, QStringLiteral("Length"));
        QTest::mouseClick(f->Commands->tbInsertMultiplyProperty, Qt::LeftButton);
        // No editor at all is the expected result: the operator must be refused before a locked
        // formula is opened for typing.
        EXPECT_FALSE(f->Commands->OpenCellEditor());
        QTest::mouseClick(f->btnCancel, Qt::LeftButton);
    });
    EXPECT_EQ(Area->GetFormula(), QStringLiteral("[Length]*[Height]"));
}

TEST_F(PropertyCommandsTest, EventsMakeTheirScriptPropertyOpenTheScriptEditorAndShowBold)
{
    WithoutUndo([&] {
        // A same-named text property becomes a script property keeping its text.
        Wall->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("OnPointAdded"), QStringLiteral("// old"));
    });
    const Snapshot before = Now();
    Dialogs.answer(mrNo);
    OnAdvancedPage(Wall, [this](TPropertiesForm* f, TqvPropertyGrid*) {
        TqvPropertyCommands* c = f->Commands;
        // The menu is not popped up in this test, so its state is brought up to date by hand. The
        // bold captions are read after this call.
        c->UpdateEventItems();
        QAction* change = MenuItem(c->pmEvents, QStringLiteral("OnPropertyChange"));
        QAction* added = MenuItem(c->pmEvents, QStringLiteral("OnPointAdded"));
        EXPECT_FALSE(change->font().bold());
        // Bold depends on a property of the event's name being there: OnPointAdded is still a
        // plain text property at this point and counts already.
        EXPECT_TRUE(added->font().bold());
        change->trigger();
        EXPECT_EQ(LastPostedGroup(), QStringLiteral("Add Event"));
        // The menu caption is "OnPropertyChange" but the property is named "OnPropertyChanged".
        // The lookup uses the property's name, and a check below makes sure that nothing was
        // created under the caption.
        auto* script = dynamic_cast<TqvScriptProperty*>(f->Item()->Properties()->ByName(QStringLiteral("OnPropertyChanged")));
        ASSERT_TRUE(script);
        EXPECT_EQ(script->Group(), QStringLiteral("Events"));
        EXPECT_FALSE(f->Item()->Properties()->ByName(QStringLiteral("OnPropertyChange")));
        TScriptEditorForm* editor = nullptr;
        // The script editor is still open after trigger() has returned, unlike the modal property
        // dialog, so it is searched for among the visible top-level windows.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* e = dynamic_cast<TScriptEditorForm*>(w); e && e->isVisible())
                editor = e;
        ASSERT_TRUE(editor);
        editor->close();
        // Lets the events that the close has posted run before the menu state is refreshed and
        // read again.
        QApplication::processEvents();
        c->UpdateEventItems();
        // The same action objects are read before and after the refresh, so UpdateEventItems has
        // to change the existing menu items and not replace them.
        EXPECT_TRUE(change->font().bold());
        added->trigger();
        // The cast fails for a text property, so a non-null result proves the change of type. The
        // checks below then cover what the conversion must add, the parameter and the group, and
        // what it must keep, the old text.
        auto* point = dynamic_cast<TqvScriptProperty*>(f->Item()->Properties()->ByName(QStringLiteral("OnPointAdded")));
        ASSERT_TRUE(point);
        EXPECT_EQ(point->Parameters(), QStringLiteral("PointIndex"));
        EXPECT_EQ(point->GetFormula(), QStringLiteral("// old"));
        EXPECT_EQ(point->Group(), QStringLiteral("Events"));
        // The second script editor is closed before the dialog is cancelled. topLevelWidgets
        // returns a list of its own, so closing a window inside the loop does not disturb the
        // iteration.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* e = dynamic_cast<TScriptEditorForm*>(w); e && e->isVisible())
                e->close();
        QApplication::processEvents();
        QTest::mouseClick(f->btnCancel, Qt::LeftButton);
    });
    ExpectSame(before, Now());
}

TEST_F(PropertyCommandsTest, DraggingARowOntoAFormulaCellOrAGroupRow)
{
    WithoutUndo([&] {
        // A formula with one reference makes the effect of a drop easy to read. Cost is there to
        // give the grid a "Costs" heading to drop on.
        Area->SetFormula(QStringLiteral("[Length]"));
        TqvProperty* width = Wall->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Width"), QStringLiteral("2"));
        width->SetOrderIndex(10);
        TqvProperty* cost = Wall->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Cost"), QStringLiteral("5"));
        cost->SetGroup(QStringLiteral("Costs"));
    });
    PostChanges();
    const Snapshot before = Now();
    Dialogs.answer(mrNo);
    OnAdvancedPage(Wall, [this](TPropertiesForm* f, TqvPropertyGrid* g) {
        // Every tick is a second later: the press turns into a drag at once.
        uint32_t tick = 0;
        // The first reading is 1000, the next 2000 and so on, so the test needs no real waiting
        // between press and move.
        g->TickCount = [&tick] { return tick += 1000; };
        // Plays a whole drag from the name cell of AFrom to ATo: press, a first move of 8 pixels,
        // a move onto the target, release. Both points are worked out before the press, while the
        // layout is still at rest.
        auto drag = [g](const QString& AFrom, const QModelIndex& ATo) {
            const QPoint from = g->visualRect(g->IndexOfNode(PropertyRow(g, AFrom), TqvPropertyGrid::ciName)).center();
            const QPoint to = g->visualRect(ATo).center();
            QTest::mousePress(g->viewport(), Qt::LeftButton, {}, from);
            // A move event is caused by no button, hence NoButton, while the held left button is
            // passed in the buttons state. The event is built by hand so that both values are
            // certain.
            QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(0, 8)), g->viewport()->mapToGlobal(QPointF(from)),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(g->viewport(), &move);
            QMouseEvent over(QEvent::MouseMove, QPointF(to), g->viewport()->mapToGlobal(QPointF(to)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(g->viewport(), &over);
            QTest::mouseRelease(g->viewport(), Qt::LeftButton, {}, to);
        };
        drag(QStringLiteral("Width"), g->IndexOfNode(PropertyRow(g, QStringLiteral("Area")), TqvPropertyGrid::ciFormula));
        QApplication::processEvents();
        // The reference is added to the end of "[Length]" without an operator between the two. The
        // editor is expected to be open on Area afterwards.
        EXPECT_EQ(f->Item()->Properties()->GetFormula(QStringLiteral("Area")), QStringLiteral("[Length][Width]"));
        QWidget* editor = f->Commands->OpenCellEditor();
        ASSERT_TRUE(editor);
        EXPECT_EQ(g->FocusedNode(), PropertyRow(g, QStringLiteral("Area")));
        // Closes the editor before the next drag. The drop has already written the formula to the
        // property, so Escape does not take it back; the check after the last drag still expects
        // "[Length][Width]".
        QTest::keyClick(editor, Qt::Key_Escape);
        // Onto the group row "Costs": the group is set, the grid never moves rows itself.
        drag(QStringLiteral("Width"), g->IndexOfNode(g->GroupNode(QStringLiteral("Costs"), false), 0));
        EXPECT_EQ(f->Item()->Properties()->ByName(QStringLiteral("Width"))->Group(), QStringLiteral("Costs"));
        // The rows are read anew, since the changed group must also have moved Width's row below
        // the "[Costs]" heading.
        const QStringList rows = Rows(g);
        EXPECT_EQ(rows.indexOf(QStringLiteral("Width")) > rows.indexOf(QStringLiteral("[Costs]")), true);
        // Onto a Name cell: not accepted.
        drag(QStringLiteral("Height"), g->IndexOfNode(PropertyRow(g, QStringLiteral("Area")), TqvPropertyGrid::ciName));
        EXPECT_EQ(f->Item()->Properties()->GetFormula(QStringLiteral("Area")), QStringLiteral("[Length][Width]"));
        QTest::mouseClick(f->btnCancel, Qt::LeftButton);
    });
    ExpectSame(before, Now());
}

TEST_F(PropertyCommandsTest, DroppingOnAnInheritedFormulaAsksFirst)
{
    WithoutUndo([&] {
        // Both settings are made: the action says what would be inherited, the flag says that it
        // is inherited now. The flag is what the checks below follow.
        Area->SetInheritAction(iaInheritFormula);
        Area->SetIsInherited(true);
    });
    Dialogs.answer(mrNo);  // the question: keep the inheritance
    Dialogs.answer(mrYes); // then break it
    Dialogs.answer(mrNo);  // closing: do not save
    OnAdvancedPage(Wall, [this](TPropertiesForm* f, TqvPropertyGrid*) {
        TqvProperty* area = f->Item()->Properties()->ByName(QStringLiteral("Area"));
        TqvProperty* height = f->Item()->Properties()->ByName(QStringLiteral("Height"));
        // Calls the drop handler directly with the dragged property first and the target second,
        // so no mouse events are needed here.
        f->Commands->DropOnFormula(height, area);
        EXPECT_EQ(area->GetFormula(), QStringLiteral("[Length]*[Height]"));
        EXPECT_TRUE(area->IsInherited());
        EXPECT_EQ(Dialogs.Calls.last().Msg, QStringLiteral("Editing this property will cause it to no longer be inherited.\n"
                                                           "Do you want to continue?"));
        // The first answer kept the inheritance, so the same question comes again. With "Yes" the
        // reference is appended, which gives "[Height][Height]" at the end, and the inherited flag
        // is cleared.
        f->Commands->DropOnFormula(height, area);
        EXPECT_EQ(area->GetFormula(), QStringLiteral("[Length]*[Height][Height]"));
        EXPECT_FALSE(area->IsInherited());
        // Ends an editor the drop may have left open, so that Cancel acts on the dialog alone.
        if (QWidget* e = f->Commands->OpenCellEditor())
            QTest::keyClick(e, Qt::Key_Escape);
        QTest::mouseClick(f->btnCancel, Qt::LeftButton);
    });
    EXPECT_EQ(Area->GetFormula(), QStringLiteral("[Length]*[Height]"));
}

TEST_F(PropertyCommandsTest, CopyAndPasteByKeysAndTheMenusClipboardTexts)
{
    TqvTreeObject* door = nullptr;
    TqvProperty* doorWidth = nullptr;
    WithoutUndo([&] {
        // A second item with its own property in a group, so the paste can be checked for what it
        // takes from the target and not from the source.
        door = TqvTreeObject::New<TqvItem>(JobItem, false, QString(), QStringLiteral("Door"));
        doorWidth = door->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Width"), QStringLiteral("3"));
        doorWidth->SetGroup(QStringLiteral("Size"));
    });
    PostChanges();
    OnAdvancedPage(Wall, [](TPropertiesForm* f, TqvPropertyGrid* g) {
        Focus(g, QStringLiteral("Area"));
        f->Commands->miCopyFormula->trigger();
        EXPECT_EQ(ClipboardService()->Text(), QStringLiteral("[Length]*[Height]"));
        f->Commands->miCopyResult->trigger();
        EXPECT_EQ(ClipboardService()->Text(), f->Item()->Properties()->ByName(QStringLiteral("Area"))->GetResultText());
        // 4 times 3 gives 12. Just the start is compared, because the result text may go on with
        // decimals.
        EXPECT_TRUE(ClipboardService()->Text().startsWith(QStringLiteral("12")));
        g->SetNodeSelected(PropertyRow(g, QStringLiteral("Length")), true);
        g->SetNodeSelected(PropertyRow(g, QStringLiteral("Area")), true);
        // Sent to the grid with two rows selected, this copies properties, in contrast to the two
        // menu items above, which put plain text on the clipboard.
        QTest::keyClick(g, Qt::Key_C, Qt::ControlModifier);
    });
    // Taken between the copy and the paste, after the first dialog has closed, so the single undo
    // at the end has to take back the paste and nothing else.
    const Snapshot before = Now();
    OnAdvancedPage(door, [](TPropertiesForm* f, TqvPropertyGrid* g) {
        Focus(g, QStringLiteral("Width"));
        QTest::keyClick(g, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(LastPostedGroup(), QStringLiteral("Paste Properties"));
        // Length and Area had no group on the wall. Pasted with the focus on Width they must join
        // its group "Size" and follow it there.
        EXPECT_EQ(RowsFrom(g, QStringLiteral("[Size]")).mid(0, 4), QStringList({"[Size]", "Width", "Length", "Area"}));
    });
    EXPECT_EQ(door->Properties()->GetValueFloat(QStringLiteral("Area"), 0), 12);
    EXPECT_EQ(door->Properties()->ByName(QStringLiteral("Length"))->Group(), QStringLiteral("Size"));
    CancelChanges();
    ExpectSame(before, Now());
}

// In an open cell editor the copy and paste keys work on the editor's text;
// the grid's property copy does not take them.
TEST_F(PropertyCommandsTest, CopyAndPasteKeysInAnOpenCellEditorWorkOnItsText)
{
    const Snapshot before = Now();
    OnAdvancedPage(Wall, [](TPropertiesForm* f, TqvPropertyGrid* g) {
        // The formula column is chosen because edit() below opens the editor of the current cell.
        Focus(g, QStringLiteral("Area"), TqvPropertyGrid::ciFormula);
        g->setFocus();
        g->edit(g->currentIndex());
        auto* e = qobject_cast<QLineEdit*>(f->Commands->OpenCellEditor());
        ASSERT_TRUE(e);
        ASSERT_EQ(e->text(), QStringLiteral("[Length]*[Height]"));
        e->setFocus();
        // Six characters from position 1 are "Length" without its brackets, which tells a copy of
        // text from a copy of the property.
        e->setSelection(1, 6);
        QTest::keyClick(e, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "Length");
        // Also clears the selection, so the paste adds to the end and does not replace the
        // selected word.
        e->setCursorPosition(int(e->text().size()));
        QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(e->text().toStdString(), "[Length]*[Height]Length");
        EXPECT_EQ(f->Commands->OpenCellEditor(), e);
        EXPECT_EQ(Rows(g).count(QStringLiteral("Length")), 1) << "no property was pasted";
        // Puts the original formula back into the editor, so Cancel finds nothing to save. No
        // answer is queued in this test, and the check below expects that no question was asked.
        e->setText(QStringLiteral("[Length]*[Height]"));
        QTest::mouseClick(f->btnCancel, Qt::LeftButton);
    });
    EXPECT_TRUE(Dialogs.Calls.isEmpty());
    EXPECT_EQ(Area->GetFormula().toStdString(), "[Length]*[Height]");
    ExpectSame(before, Now());
}

// Esc in an open cell editor takes back the cell's typing and leaves the
// dialog open; the next Esc closes the dialog as cancelled.
TEST_F(PropertyCommandsTest, EscapeInAnOpenCellEditorCancelsTheCellOnly)
{
    const Snapshot before = Now();
    // The result must be false, which is what EditProperties gives for a dialog closed without OK.
    EXPECT_FALSE(OnAdvancedPage(Wall, [](TPropertiesForm* f, TqvPropertyGrid* g) {
        Focus(g, QStringLiteral("Area"), TqvPropertyGrid::ciFormula);
        g->setFocus();
        g->edit(g->currentIndex());
        auto* e = qobject_cast<QLineEdit*>(f->Commands->OpenCellEditor());
        ASSERT_TRUE(e);
        e->setFocus();
        // With the whole formula selected the typed "12" replaces it, so a leftover of the edit
        // would be plain to see in the final check of Area.
        e->selectAll();
        QTest::keyClicks(e, QStringLiteral("12"));
        QTest::keyClick(e, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_TRUE(f->isVisible());
        EXPECT_EQ(f->Commands->OpenCellEditor(), nullptr);
        // Must still be false after the typing was dropped; otherwise the second Escape would lead
        // to a save question.
        EXPECT_FALSE(f->ChangesMade);
        // With the cell editor gone the key goes to the grid, and from there it has to reach the
        // dialog and close it.
        QTest::keyClick(g, Qt::Key_Escape);
        EXPECT_FALSE(f->isVisible());
    }));
    EXPECT_TRUE(Dialogs.Calls.isEmpty());
    EXPECT_EQ(Area->GetFormula().toStdString(), "[Length]*[Height]");
    ExpectSame(before, Now());
}

// A command whose dialog is cancelled changes nothing, so closing the
// properties dialog afterwards asks no question.
TEST_F(PropertyCommandsTest, CommandsCancelledInTheirDialogLeaveNothingToSave)
{
    const Snapshot before = Now();
    // Covers adding with false and editing with true. Both open the same dialog class, so the same
    // handler can cancel it.
    for (const bool edit : {false, true}) {
        SCOPED_TRACE(edit ? "Edit Property" : "Add Property");
        EXPECT_FALSE(OnAdvancedPage(Wall, [edit](TPropertiesForm* f, TqvPropertyGrid* g) {
            Focus(g, QStringLiteral("Height"));
            whenModalOf<TEditPropertyForm>([](TEditPropertyForm* e) { QTest::mouseClick(e->btnCancel, Qt::LeftButton); });
            QTest::mouseClick(edit ? f->Commands->tbEditProperty : f->Commands->tbAddProperty, Qt::LeftButton);
            EXPECT_FALSE(f->ChangesMade);
            QTest::mouseClick(f->btnCancel, Qt::LeftButton);
            EXPECT_FALSE(f->isVisible());
        }));
    }
    EXPECT_TRUE(Dialogs.Calls.isEmpty());
    ExpectSame(before, Now());
}

TEST_F(PropertyCommandsTest, BreakInheritanceAndFormulaEdit)
{
    WithoutUndo([&] { Area->SetIsInherited(true); });
    // "Yes" is for the question about breaking the inheritance, "No" for the save question when
    // the dialog is cancelled.
    Dialogs.answer(mrYes);
    Dialogs.answer(mrNo);
    OnAdvancedPage(Wall, [this](TPropertiesForm* f, TqvPropertyGrid* g) {
        Focus(g, QStringLiteral("Area"));
        // The menu is not popped up, so its signal is sent by hand to bring the items up to date
        // for the focused property.
        emit f->Commands->pmProperty->aboutToShow();
        EXPECT_TRUE(f->Commands->miBreakInheritance->isEnabled());
        EXPECT_FALSE(f->Commands->miFormulaEdit->isChecked());
        f->Commands->miBreakInheritance->trigger();
        EXPECT_EQ(Dialogs.Calls.last().Msg, QStringLiteral("Are you sure you want to break the inheritance on this property?"));
        TqvProperty* area = f->Item()->Properties()->ByName(QStringLiteral("Area"));
        EXPECT_FALSE(area->IsInherited());
        EXPECT_EQ(LastPostedGroup(), QStringLiteral("Break Inheritance"));
        // The inheritance has changed since the last refresh, so the signal is sent again before
        // the item is read.
        emit f->Commands->pmProperty->aboutToShow();
        EXPECT_FALSE(f->Commands->miBreakInheritance->isEnabled());
        // The run-time flag only.
        Focus(g, QStringLiteral("Area"));
        f->Commands->miFormulaEdit->trigger();
        EXPECT_TRUE(area->FormulaEdit());
        // The item works as a switch: the first trigger sets the flag and this one clears it.
        f->Commands->miFormulaEdit->trigger();
        EXPECT_FALSE(area->FormulaEdit());
        QTest::mouseClick(f->btnCancel, Qt::LeftButton);
    });
    EXPECT_FALSE(Area->FormulaEdit());
}

} // namespace
