// The inputs panel following a real plan view's page over a job in a
// temporary folder storage: which object it shows, loads coalesced through
// posted events, reloads only when the input names change, and the edit
// refusals and inheritance question of the value cells, and the value
// cells' editors: the one each property's kind asks for.
#include "SidePanelTestSupport.h"
#include "WhenModal.h"
#include "editing/editors/qvcxFormulaEdit.h"
#include "model/qvPropertyKinds.h"
#include "pages/qvSections.h"
#include "workspace/sidebars/InputsForm.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// Sets up an area with two inputs, a section of it on the page and one input on the page itself,
// then checks what the inputs panel loads and lets the user edit. Selection changes post a load
// that takes effect when RunPosted delivers it, while LoadItem loads directly. Tests of following
// therefore select and run the events, and tests of editing load the area and open a cell by its
// row. Rows follow the order in which the inputs were made, so Height is 0, Width is 1 and an
// input added by a test is 2.
class InputsPanelTest : public SidePanelFixture
{
protected:
    void SetUp() override
    {
        SidePanelFixture::SetUp();
        WithoutUndo([this] {
            Beam = NewArea(Takeoff, QStringLiteral("Beam"));
            Height = Input(Beam, QStringLiteral("Height"), QStringLiteral("8"));
            Width = Input(Beam, QStringLiteral("Width"), QStringLiteral("2"));
            Section = Beam->NewSection(Sheet, QString(), false);
            Input(Sheet, QStringLiteral("Floor"), QStringLiteral("1"));
        });
        Panel = NewPanel<TInputsSidebarForm>();
        // Clears the focus and runs what is still posted, so that no load from the set-up falls
        // into a test.
        Sheet->GetDrawList()->SetFocusedObject(nullptr);
        RunPosted();
    }
    static TqvProperty* Input(TqvTreeObject* AObject, const QString& AName, const QString& AFormula,
                              TqvClass AClass = TqvTextProperty::StaticClass())
    {
        TqvProperty* p = AObject->Properties()->New(AClass, AName, AFormula);
        // The panel lists inputs, so a property without this mark would give no row.
        p->SetIsInput(true);
        return p;
    }
    // Looked up by object name at each call; null means that no editor is open, which the refusal
    // tests check for.
    QLineEdit* Editor() const { return Panel->cxTreeList1->findChild<QLineEdit*>(QStringLiteral("ValueEditor")); }
    // Focuses the value cell of the row and asks for its editor with F2.
    void EditRow(int ARow)
    {
        Panel->cxTreeList1->setFocus();
        Panel->cxTreeList1->setCurrentIndex(Panel->cxTreeList1->model()->index(ARow, TInputsSidebarForm::colValue));
        // Goes through the key as a user would, so refusals and questions happen before an editor
        // exists. The events are run for an editor that opens late.
        QTest::keyClick(Panel->cxTreeList1, Qt::Key_F2);
        QApplication::processEvents();
    }

    TqvArea* Beam = nullptr;
    TqvProperty* Height = nullptr;
    TqvProperty* Width = nullptr;
    TqvSection* Section = nullptr;
    TInputsSidebarForm* Panel = nullptr;
};

TEST_F(InputsPanelTest, FocusedSectionShowsItsItemAndDeselectingShowsThePage)
{
    SetFocusedObject(Section);
    Section->SetSelected(true);
    RunPosted();
    EXPECT_EQ(Panel->LoadedItem(), Beam);
    EXPECT_EQ(Panel->LoadedPropertyNames(), QStringList({QStringLiteral("Height"), QStringLiteral("Width")}));
    Sheet->GetDrawList()->SetFocusedObject(nullptr);
    Section->SetSelected(false);
    // Makes sure that nothing is focused any more, so the panel's fallback to the page is what
    // gets tested.
    ASSERT_EQ(ActivePageFocusedObject(), nullptr);
    RunPosted();
    EXPECT_EQ(Panel->LoadedItem(), Sheet);
    EXPECT_EQ(Panel->LoadedPropertyNames(), QStringList({QStringLiteral("Floor")}));
}

TEST_F(InputsPanelTest, FiveQuickSelectionChangesCauseOneLoad)
{
    SetFocusedObject(Section);
    RunPosted();
    // Empties the panel, so finding Beam at the end proves that the posted load ran.
    Panel->LoadItem(nullptr);
    Section->SetSelected(true);
    const TqvEventHandle posted = Panel->FLoadItemEventHandle;
    ASSERT_NE(posted, 0u);
    // Together with the selection above this makes five changes: on, off, on, off, on. It ends
    // selected, so the one load has to find Beam.
    for (int i = 1; i < 5; ++i)
        Section->SetSelected(i % 2 == 0);
    // The same handle after all changes means that the later ones joined the waiting load instead
    // of posting their own; it returns to zero once the load has run.
    EXPECT_EQ(Panel->FLoadItemEventHandle, posted);
    RunPosted();
    EXPECT_EQ(Panel->FLoadItemEventHandle, 0u);
    EXPECT_EQ(Panel->LoadedItem(), Beam);
}

TEST_F(InputsPanelTest, OnlyAChangeOfTheInputNamesReloads)
{
    Panel->LoadItem(Beam);
    // Kept to compare identity: a reload would build new items, so the same pointer shows that the
    // rows were left alone.
    QTreeWidgetItem* first = Panel->cxTreeList1->topLevelItem(0);
    Height->SetFormula(QStringLiteral("9"));
    EXPECT_EQ(Panel->cxTreeList1->topLevelItem(0), first) << "a value change alone keeps the rows";
    EXPECT_EQ(Panel->ValueText(Height), QStringLiteral("9"));
    // The condition turning false takes the row out on its change notification.
    Width->SetInputCondition(QStringLiteral("False"));
    // Each name in this list ends with a line break, the last one too. Width drops out as its
    // condition is false.
    ASSERT_EQ(Beam->Properties()->GetInputPropertyNames(true), QStringLiteral("Height\r\n"));
    EXPECT_EQ(Panel->LoadedPropertyNames(), QStringList({QStringLiteral("Height")}));
    EXPECT_EQ(Panel->cxTreeList1->topLevelItemCount(), 1);
}

TEST_F(InputsPanelTest, InheritedResultAsksAndNoKeepsItInherited)
{
    Panel->LoadItem(Beam);
    Height->SetInheritAction(iaInheritResult);
    Height->SetIsInherited(true);
    ASSERT_TRUE(Height->IsInherited());
    Dialogs.answer(mrNo);
    EditRow(0);
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_TRUE(Dialogs.Calls.first().Msg.contains(QStringLiteral("no longer be inherited")));
    EXPECT_EQ(Editor(), nullptr);
    EXPECT_TRUE(Height->IsInherited());
    Dialogs.answer(mrYes);
    // This is more than a query: it asks again, and Yes ends the inheritance before it returns
    // true.
    EXPECT_TRUE(Panel->AllowValueEdit(0));
    EXPECT_FALSE(Height->IsInherited());
}

TEST_F(InputsPanelTest, LockedOrHiddenPropertiesCannotBeEdited)
{
    Panel->LoadItem(Beam);
    Height->SetSystemLocked(true);
    EditRow(0);
    EXPECT_EQ(Editor(), nullptr);
    EXPECT_FALSE(Panel->AllowValueEdit(0));
    // The first lock is lifted before the second is set, so each is shown to refuse by itself.
    Height->SetSystemLocked(false);
    Height->SetUserLocked(true);
    EXPECT_FALSE(Panel->AllowValueEdit(0));
    // Locks refuse silently, unlike the inherited result, which asks.
    EXPECT_TRUE(Dialogs.Calls.isEmpty());
}

TEST_F(InputsPanelTest, EditedFormulaIsPostedInOnePropertyEditGroup)
{
    Panel->LoadItem(Beam);
    // A formula that differs from its result, 9, so the test can tell which of the two the editor
    // received.
    Height->SetFormula(QStringLiteral("8 + 1"));
    EditRow(0);
    QLineEdit* editor = Editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("8 + 1")) << "the editor gets the formula, not its result";
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("12"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(Height->GetFormula(), QStringLiteral("12"));
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Property Edit"));
    bool stored = false;
    // Searches the files that mention the area for the new formula as the text of an element,
    // which shows that the edit was stored and not just set in memory.
    for (const QString& f : StoredFilesContaining(Beam->GetGUID())) {
        QFile file(f);
        file.open(QIODevice::ReadOnly);
        stored |= QString::fromUtf8(file.readAll()).contains(QStringLiteral(">12<"));
    }
    EXPECT_TRUE(stored);
}

TEST_F(InputsPanelTest, NumberInputEditsInTheFormulaEditorAndItsEllipsisOpensTheDialog)
{
    TqvProperty* depth = Input(Beam, QStringLiteral("Depth"), QStringLiteral("3"), TqvNumberProperty::StaticClass());
    depth->SetDecimalPlaces(QStringLiteral("1"));
    Panel->LoadItem(Beam);
    ASSERT_EQ(Panel->PropertyOf(2), depth);
    EditRow(2);
    auto* editor = qobject_cast<TqvcxFormulaEdit*>(Editor());
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->ButtonCount(), 1);
    QString title;
    // Has to be set up before the button is clicked: the dialog blocks that call, so the memo and
    // the OK button can be worked from this callback alone.
    whenModal([&title](QWidget* ADialog) {
        title = ADialog->windowTitle();
        auto* memo = ADialog->findChild<QPlainTextEdit*>();
        ASSERT_NE(memo, nullptr);
        memo->setPlainText(QStringLiteral("[Width] * 5"));
        auto* ok = ADialog->findChild<QPushButton*>(QStringLiteral("btnOk"));
        ASSERT_NE(ok, nullptr);
        ok->click();
    });
    editor->ClickButton(0);
    QApplication::processEvents();
    EXPECT_TRUE(title.startsWith(QStringLiteral("Formula Editor"))) << title.toStdString();
    // The dialog's text is posted at once, in the editor's group.
    EXPECT_EQ(depth->GetFormula(), QStringLiteral("[Width] * 5"));
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Property Edit"));
    // Width is 2, so the formula gives 2 * 5 = 10, written with the one decimal place set above.
    EXPECT_EQ(Panel->ValueText(depth), QStringLiteral("10.0"));
}

TEST_F(InputsPanelTest, APropertyOfTheBareKindOpensNoEditor)
{
    Input(Beam, QStringLiteral("Raw"), QStringLiteral("1"), TqvProperty::StaticClass());
    Panel->LoadItem(Beam);
    // The property does get a row; it is the editor that is missing, not the entry.
    ASSERT_EQ(Panel->LoadedPropertyNames().size(), 3);
    EditRow(2);
    EXPECT_EQ(Editor(), nullptr);
}

TEST_F(InputsPanelTest, TheEstimatingInstanceOnlyFollowsLoadItem)
{
    // With this off, the selection below posts nothing that changes the loaded item. Deleting Beam
    // leaves it alone too, since Sheet is what is loaded.
    Panel->RespondToSelectedObjectChanged = false;
    Panel->LoadItem(Sheet);
    SetFocusedObject(Section);
    Section->SetSelected(true);
    RunPosted();
    EXPECT_EQ(Panel->LoadedItem(), Sheet);
    Beam->Delete();
    EXPECT_EQ(Panel->LoadedItem(), Sheet);
    Panel->LoadItem(nullptr);
    EXPECT_EQ(Panel->cxTreeList1->topLevelItemCount(), 0);
}

} // namespace
