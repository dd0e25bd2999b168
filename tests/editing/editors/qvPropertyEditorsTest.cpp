// The property value editors over real properties: the editor each setting
// gets, the settings copy that survives the property's next request, locks,
// list combos, the memo's button standalone and in a grid cell, Ctrl+A,
// the ellipsis and the formula editor, and the idle-result display of a
// formula editor on a form.
#include "base/qvIgnoreEvent.h"
#include "editing/editors/qvPropertyEditorDelegate.h"
#include "editing/editors/qvPropertyEditors.h"
#include "editing/editors/qvcxFormulaEdit.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvPropertyKinds.h"
#include "model/qvTreeObjects.h"
#include "shell/qvcxTreeList.h"

#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Answers the formula editor dialog while it is shown: records its title and
// text, then OK with a new text, or Cancel. Stops with the fixture.
class FormulaDialogAnswer
{
public:
    // Arms the answer and returns at once. Call it before the click that opens the dialog, since
    // that click does not return until the dialog closes. The answer stays in force until the next
    // call of Ok or Cancel.
    void Ok(const QString& AText) { Start(true, AText); }
    void Cancel() { Start(false, QString()); }
    // Counts over the whole life of the object and is not reset by a new answer. Title and
    // TextShown hold what the latest dialog showed.
    int Shown = 0;
    QString Title;
    QString TextShown;

private:
    void Start(bool AOk, const QString& AText)
    {
        // Replacing the timer destroys the old one together with its connection, so the earlier
        // answer can no longer act.
        FTimer = std::make_unique<QTimer>();
        FTimer->setInterval(10);
        QObject::connect(FTimer.get(), &QTimer::timeout, [this, AOk, AText] {
            // The timer also fires inside the dialog's own event loop, which is how the answer
            // gets in while the caller is blocked. A tick without a modal window just waits for
            // the next one.
            QWidget* w = QApplication::activeModalWidget();
            if (!w)
                return;
            ++Shown;
            Title = w->windowTitle();
            auto* memo = w->findChild<QPlainTextEdit*>();
            TextShown = memo ? memo->toPlainText() : QString();
            if (AOk && memo)
                memo->setPlainText(AText);
            // The caption is compared without its mnemonic sign and without regard to case, so
            // "&Ok" matches "OK".
            for (QPushButton* b : w->findChildren<QPushButton*>())
                // The form's captions are localized ("Ok").
                if (b->text().remove(QLatin1Char('&')).compare(AOk ? QStringLiteral("OK") : QStringLiteral("Cancel"),
                                                               Qt::CaseInsensitive) == 0) {
                    b->click();
                    // Leaves at once, because the click may close the dialog and the remaining
                    // buttons should not be touched after that.
                    return;
                }
        });
        FTimer->start();
    }
    std::unique_ptr<QTimer> FTimer;
};

// Works on an item in a tree without a root or a storage. A test adds a property, makes its editor
// in a shared window and fills it as a host would. Dialog answers the formula editor for tests
// that open it.
class PropertyEditors : public ::testing::Test
{
protected:
    // The window goes first, so the editors are gone before the properties they refer to. Freeing
    // the tree would otherwise count as a change to undo.
    void TearDown() override
    {
        FWindow.reset();
        WithoutUndo([this] { Owner.reset(); });
    }
    // The fixture's properties and their settings are no user's command:
    // they are made outside the undo history.
    TqvProperty* Add(TqvClass AClass, const QString& AName, const QString& AFormula = QString())
    {
        TqvProperty* p = nullptr;
        WithoutUndo([&] { p = Item->Properties()->New(AClass, AName, AFormula); });
        return p;
    }
    // A window that holds the editors, shown and active, so that focus and
    // shortcuts behave as on screen.
    QWidget* Window()
    {
        // Created at the first call but not shown, so a test can add all its editors before
        // ShowWindow.
        if (!FWindow) {
            FWindow = std::make_unique<QWidget>();
            FWindow->setLayout(new QVBoxLayout);
            FWindow->resize(300, 200);
        }
        return FWindow.get();
    }
    void ShowWindow()
    {
        Window()->show();
        // Keyboard focus and window shortcuts work only in the active window, so the test waits
        // until the window has become it.
        QApplication::setActiveWindow(Window());
        EXPECT_TRUE(QTest::qWaitForWindowActive(Window()));
    }
    // Returns null when the factory gives no editor of class T. AInplace asks for the grid cell
    // form of the editor, which for a memo means one with a button.
    template <class T>
    T* Editor(TqvProperty* AProperty, bool AInplace = false)
    {
        QWidget* w = CreatePropertyEditor(AProperty->GetFormulaEditProperties(), Window(), AInplace);
        Window()->layout()->addWidget(w);
        return qobject_cast<T*>(w);
    }

    // Must stay declared before Item: members are initialized in the order of declaration, and
    // Item is created under this owner.
    std::unique_ptr<TqvTreeObject> Owner{TqvTreeObject::New<TqvItem>(nullptr, false, QStringLiteral("Job"), QStringLiteral("J"))};
    TqvTreeObject* Item = [this] {
        TqvTreeObject* item = nullptr;
        WithoutUndo([&] { item = TqvTreeObject::New<TqvItem>(Owner.get(), false, QString(), QStringLiteral("Wall")); });
        return item;
    }();
    FormulaDialogAnswer Dialog;
    std::unique_ptr<QWidget> FWindow;
};

// Checks the order in which the settings decide: the formula flag first, then the list type, then
// the kind of the property. An empty simple list counts as no list, so the kind decides there as
// well.
TEST_F(PropertyEditors, EachSettingGetsItsEditor)
{
    const struct
    {
        TqvClass Class;
        TListType ListType;
        const char* SimpleList;
        bool FormulaEdit;
        const char* Editor; // class name; empty: no editor
    } cases[] = {
        // The formula-edit flag wins over the list type.
        {TqvNumberProperty::StaticClass(), ltList, "", true, "TqvcxFormulaEdit"},
        // An empty simple list gives the kind's own editor.
        {TqvNumberProperty::StaticClass(), ltSimpleList, "", false, "TqvcxFormulaEdit"},
        {TqvTextProperty::StaticClass(), ltSimpleList, "a\nb", false, "TqvcxComboBox"},
        {TqvTextProperty::StaticClass(), ltAutoList, "", false, "TqvcxComboBox"},
        {TqvMemoProperty::StaticClass(), ltSimpleList, "", false, "TqvcxMemoFormulaEdit"},
        {TqvCheckBoxProperty::StaticClass(), ltSimpleList, "", false, "TqvcxCheckBox"},
        {TqvSliderProperty::StaticClass(), ltSimpleList, "", false, "TqvcxTrackBar"},
        {TqvFontNameProperty::StaticClass(), ltSimpleList, "", false, "TqvcxFontNameComboBox"},
        // Stream and bare properties have no editor.
        {TqvStreamProperty::StaticClass(), ltSimpleList, "", false, ""},
        {TqvProperty::StaticClass(), ltSimpleList, "", false, ""},
    };
    // Numbers the trace and gives each property its own name, as they all stay on one item.
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(i);
        TqvProperty* p = Add(c.Class, QStringLiteral("P%1").arg(i++));
        WithoutUndo([&] { p->SetListType(c.ListType); });
        WithoutUndo([&] { p->SetSimpleList(QString::fromLatin1(c.SimpleList)); });
        WithoutUndo([&] { p->ForceFormulaEdit(c.FormulaEdit); });
        // Asked for after the three settings are in place, since the editor is chosen from what
        // the property returns here.
        std::unique_ptr<QWidget> editor(CreatePropertyEditor(p->GetFormulaEditProperties(), nullptr));
        // A missing editor becomes a null QString, which compares equal to the empty class name in
        // the table.
        EXPECT_EQ(editor ? QString::fromLatin1(editor->metaObject()->className()) : QString(),
                  QString::fromLatin1(c.Editor));
    }
}

// For a check box the caption and the value are two things: text() stays the property's name while
// EditorValue gives True or False. A slider takes its limits from the property.
TEST_F(PropertyEditors, CheckBoxShowsTheNameAndSliderItsRange)
{
    TqvProperty* done = Add(TqvCheckBoxProperty::StaticClass(), QStringLiteral("Painted"), QStringLiteral("False"));
    auto* check = Editor<TqvcxCheckBox>(done);
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->text(), QStringLiteral("Painted"));
    SetEditorValue(check, QStringLiteral("True"));
    EXPECT_EQ(check->text(), QStringLiteral("Painted"));
    EXPECT_EQ(EditorValue(check), QStringLiteral("True"));
    // A null value is not kept as a third state; reading it back gives False.
    SetEditorValue(check, QString());
    EXPECT_EQ(EditorValue(check), QStringLiteral("False")) << "null shows unchecked";

    auto* slider = static_cast<TqvSliderProperty*>(Add(TqvSliderProperty::StaticClass(), QStringLiteral("Level")));
    // The range is set before the editor is made, and 12 lies inside 2 to 40, so the track bar has
    // no reason to clip it.
    WithoutUndo([&] { slider->SetMin(2); });
    WithoutUndo([&] { slider->SetMax(40); });
    auto* track = Editor<TqvcxTrackBar>(slider);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->minimum(), 2);
    EXPECT_EQ(track->maximum(), 40);
    SetEditorValue(track, QStringLiteral("12"));
    EXPECT_EQ(EditorValue(track), QStringLiteral("12"));
}

// A fixed list takes only its own items, whether a host sets the value or a user types it. The
// list is read again at each drop-down, so an editor that is already open follows a changed
// property.
TEST_F(PropertyEditors, FixedSimpleListRefusesOtherTextsAndListsRefillAtEachDropDown)
{
    TqvProperty* p = Add(TqvTextProperty::StaticClass(), QStringLiteral("Finish"), QStringLiteral("a"));
    WithoutUndo([&] { p->SetSimpleList(QStringLiteral("a\nb")); });
    WithoutUndo([&] { p->SetFixedSimpleList(true); });
    ShowWindow();
    auto* combo = Editor<TqvcxComboBox>(p);
    ASSERT_NE(combo, nullptr);
    EXPECT_FALSE(combo->isEditable());
    SetEditorValue(combo, QStringLiteral("b"));
    EXPECT_EQ(EditorValue(combo), QStringLiteral("b"));
    SetEditorValue(combo, QStringLiteral("c"));
    // Only says that "c" was refused. What the combo shows instead is left open here.
    EXPECT_NE(EditorValue(combo), QStringLiteral("c"));
    combo->setFocus();
    // A combo that cannot be edited uses typed keys to search its items, and neither "a" nor "b"
    // starts with "c".
    QTest::keyClicks(combo, QStringLiteral("c"));
    EXPECT_NE(EditorValue(combo), QStringLiteral("c"));

    // The list changed after the editor was made: the next drop-down shows it.
    WithoutUndo([&] { p->SetSimpleList(QStringLiteral("a\nb\nc")); });
    // Opening the popup is what refills the list; closing it again leaves the three items in
    // place.
    combo->showPopup();
    combo->hidePopup();
    ASSERT_EQ(combo->count(), 3);
    // The same value was refused before the refill, so the rule depends on the items the combo
    // holds at that moment.
    SetEditorValue(combo, QStringLiteral("c"));
    EXPECT_EQ(EditorValue(combo), QStringLiteral("c"));

    // Without the fixed flag any text can be typed.
    TqvProperty* free = Add(TqvTextProperty::StaticClass(), QStringLiteral("Note"));
    WithoutUndo([&] { free->SetSimpleList(QStringLiteral("a\nb")); });
    auto* open = Editor<TqvcxComboBox>(free);
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(open->isEditable());
    SetEditorValue(open, QStringLiteral("c"));
    EXPECT_EQ(EditorValue(open), QStringLiteral("c"));
}

// The property frees its settings object when it makes a new one, so an editor must not keep the
// pointer it was given. The test changes the list type behind an open editor and then deletes the
// property.
TEST_F(PropertyEditors, EditorKeepsItsCopyWhenThePropertyFreesItsSettings)
{
    TqvProperty* p = Add(TqvTextProperty::StaticClass(), QStringLiteral("Room"));
    WithoutUndo([&] { p->SetListType(ltTreeList); });
    TqvEditProperties* first = p->GetFormulaEditProperties();
    std::unique_ptr<QWidget> editor(CreatePropertyEditor(first, nullptr));
    ASSERT_NE(editor, nullptr);
    WithoutUndo([&] { p->SetListType(ltList); });
    TqvEditProperties* second = p->GetFormulaEditProperties();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->Kind, ekListEdit);
    // The editor reads only its own copy (the first object is freed: ASan
    // would stop here on a read of it).
    TqvcxCustomEditProperties* copy = EditorProperties(editor.get());
    ASSERT_NE(copy, nullptr);
    // Still the kind from before the change: an editor that is already open is not adapted to the
    // new setting.
    EXPECT_EQ(copy->Kind(), ekTreeListEdit);
    EXPECT_EQ(copy->GetProperty(), p);
    // Its property reference is guarded.
    WithoutUndo([&] { Item->Properties()->Delete(QStringLiteral("Room")); });
    // The copy outlives the property, and its reference turns null instead of pointing at freed
    // memory.
    EXPECT_EQ(copy->GetProperty(), nullptr);
}

// Tries both locks on a number and on a memo, four rounds in all. In each the editor is read-only
// and its button opens no dialog.
TEST_F(PropertyEditors, LockedPropertiesAreReadOnlyAndTheirEllipsisDoesNothing)
{
    for (const bool system : {false, true})
        for (TqvClass kind : {TqvNumberProperty::StaticClass(), TqvMemoProperty::StaticClass()}) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(system).arg(QLatin1String(kind->ClassName)).toStdString());
            TqvProperty* p = Add(kind, QStringLiteral("Locked"), QStringLiteral("5"));
            if (system)
                WithoutUndo([&] { p->SetSystemLocked(true); });
            else
                WithoutUndo([&] { p->SetUserLocked(true); });
            // Made as a cell editor, because a standalone memo has no button to click.
            QWidget* w = CreatePropertyEditor(p->GetFormulaEditProperties(), Window(), true);
            // If the lock failed, this would count the dialog and close it, so the test would
            // report the error instead of hanging in a modal window.
            Dialog.Cancel();
            if (auto* edit = qobject_cast<TqvcxFormulaEdit*>(w)) {
                EXPECT_TRUE(edit->isReadOnly());
                edit->ClickButton(0);
            } else if (auto* memo = qobject_cast<TqvcxMemoFormulaEdit*>(w)) {
                EXPECT_TRUE(memo->isReadOnly());
                ASSERT_EQ(memo->ButtonCount(), 1);
                memo->ClickButton(0);
            } else {
                ADD_FAILURE() << "no formula editor";
            }
            // Three times the 10 ms interval of the answer's timer, so a dialog that opened late
            // would still be seen.
            QTest::qWait(30);
            EXPECT_EQ(Dialog.Shown, 0);
            delete w;
            // Frees the name "Locked" for the next round. The editor is deleted before its
            // property.
            WithoutUndo([&] { Item->Properties()->Delete(QStringLiteral("Locked")); });
        }
}

// The dialog's text comes back as if the user had typed it: the editor is marked as modified and
// posts once. Writing the property is left to the host, so its formula is still 4 at the end.
TEST_F(PropertyEditors, EllipsisEditsInTheFormulaEditorAsIfTyped)
{
    TqvProperty* width = Add(TqvNumberProperty::StaticClass(), QStringLiteral("Width"), QStringLiteral("4"));
    auto* edit = Editor<TqvcxFormulaEdit>(width, true);
    ASSERT_NE(edit, nullptr);
    ASSERT_EQ(edit->ButtonCount(), 1);
    // The test plays the host here and fills the editor itself.
    SetEditorValue(edit, QStringLiteral("4"));
    int posted = 0;
    QObject::connect(edit, &TqvcxCustomEdit::PostValue, [&posted] { ++posted; });

    // Armed before the click, which returns only after the dialog has closed; the checks can
    // therefore follow directly.
    Dialog.Cancel();
    edit->ClickButton(0);
    EXPECT_EQ(Dialog.Shown, 1);
    EXPECT_EQ(edit->text(), QStringLiteral("4")) << "Cancel keeps the text";
    EXPECT_EQ(posted, 0);

    Dialog.Ok(QStringLiteral("4 + 1"));
    edit->ClickButton(0);
    EXPECT_EQ(Dialog.Title, QStringLiteral("Formula Editor - Width"));
    EXPECT_EQ(Dialog.TextShown, QStringLiteral("4"));
    EXPECT_EQ(edit->text(), QStringLiteral("4 + 1"));
    EXPECT_TRUE(edit->isModified());
    EXPECT_EQ(posted, 1) << "the returned text is posted at once";
    EXPECT_EQ(width->GetFormula(), QStringLiteral("4")) << "the editor never writes the property itself";
}

// The same settings give a memo without a button when it stands alone and one with an ellipsis in
// a cell of the tree list. The rest follows the cell: when it writes back, where it ends and what
// the dialog does to it.
TEST_F(PropertyEditors, StandaloneMemoHasNoButtonAndAGridCellHasTheEllipsis)
{
    TqvProperty* notes = Add(TqvMemoProperty::StaticClass(), QStringLiteral("Notes"), QStringLiteral("line 1"));
    TqvProperty* width = Add(TqvNumberProperty::StaticClass(), QStringLiteral("Width"), QStringLiteral("4"));
    auto* standalone = Editor<TqvcxMemoFormulaEdit>(notes);
    ASSERT_NE(standalone, nullptr);
    EXPECT_EQ(standalone->ButtonCount(), 0);

    // The same settings in a cell of the tree list.
    TqvcxTreeList list;
    list.AddColumn(QStringLiteral("Name"));
    TqvcxTreeListColumn* value = list.AddColumn(QStringLiteral("Value"));
    QString written;
    // Fetched anew for each edit, since an earlier settings object may already have been freed by
    // the property.
    value->GetPropertiesForEdit = [](TqvcxTreeListNode* ANode) {
        return ANode->GetDataAsProperty()->GetFormulaEditProperties();
    };
    // Keeps only the latest write, as name and text. The test clears it between steps to tell one
    // write from the next.
    value->OnEdited = [&written](TqvcxTreeListNode* ANode, const QString& AText) {
        written = ANode->GetDataAsProperty()->GetName() + QLatin1Char('=') + AText;
    };
    // Row 0 is the memo and row 1 the number; the indexes below depend on this order.
    for (TqvProperty* p : {notes, width})
        list.Model()->AddNode(nullptr, nullptr)->SetDataAsProperty(p);
    list.resize(400, 200);
    list.show();
    QApplication::setActiveWindow(&list);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&list));

    list.setCurrentIndex(list.Model()->index(0, 1, QModelIndex()));
    list.edit(list.currentIndex());
    auto* cellMemo = list.findChild<TqvcxMemoFormulaEdit*>();
    ASSERT_NE(cellMemo, nullptr);
    EXPECT_EQ(cellMemo->ButtonCount(), 1);
    EXPECT_EQ(cellMemo->toPlainText(), QStringLiteral("line 1")) << "the cell edits the formula";
    // Moving on closes the memo (and writes its text back).
    list.setCurrentIndex(list.Model()->index(1, 1, QModelIndex()));
    QApplication::processEvents();
    // The text was not changed, yet leaving the cell still writes it back.
    EXPECT_EQ(written, QStringLiteral("Notes=line 1"));
    written.clear();
    // A value column wider than the list: the editor ends at the list's
    // visible edge, so its button stays in view.
    list.header()->setStretchLastSection(false);
    // The column becomes 900 wide in a list of 400. Stretching is switched off first because a
    // stretched last column would not keep the size it is given.
    list.header()->resizeSection(1, 900);
    list.edit(list.currentIndex());
    QApplication::processEvents();
    auto* cellEdit = list.findChild<TqvcxFormulaEdit*>();
    ASSERT_NE(cellEdit, nullptr);
    EXPECT_EQ(cellEdit->ButtonCount(), 1);
    EXPECT_LE(cellEdit->geometry().right(), list.viewport()->rect().right());
    // The ellipsis, Cancel: the cell is unchanged; OK: the text is written back.
    Dialog.Cancel();
    cellEdit->ClickButton(0);
    EXPECT_EQ(written, QString());
    // The dialog takes the focus away, and losing the focus can end the edit of a cell. The editor
    // has to survive this to receive the dialog's text.
    ASSERT_NE(list.findChild<TqvcxFormulaEdit*>(), nullptr) << "the dialog leaves the editor open";
    Dialog.Ok(QStringLiteral("6"));
    cellEdit->ClickButton(0);
    // OK writes at once, without a move to another cell first.
    EXPECT_EQ(written, QStringLiteral("Width=6"));
}

// Qt offers a key to the focused widget before it runs a matching shortcut. The editors must claim
// Ctrl+A at that point, or the window's command would take it and nothing would be selected.
TEST_F(PropertyEditors, CtrlAReachesTheEditOverAWindowCommand)
{
    TqvProperty* p = Add(TqvNumberProperty::StaticClass(), QStringLiteral("Width"), QStringLiteral("4 + 1"));
    int commands = 0;
    auto* selectAll = new QAction(Window());
    selectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    selectAll->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(selectAll, &QAction::triggered, [&commands] { ++commands; });
    Window()->addAction(selectAll);
    auto* edit = Editor<TqvcxFormulaEdit>(p);
    auto* memo = Editor<TqvcxMemoFormulaEdit>(Add(TqvMemoProperty::StaticClass(), QStringLiteral("Notes")));
    ASSERT_TRUE(edit && memo);
    SetEditorValue(edit, p->GetFormula());
    SetEditorValue(memo, QStringLiteral("one\ntwo"));
    ShowWindow();
    edit->setFocus();
    // Starts with the cursor at the front and nothing selected, so the selection found below can
    // only come from the key.
    edit->setCursorPosition(0);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(edit->selectedText(), QStringLiteral("4 + 1"));
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
    // Compares lengths, because a text cursor gives the break between two blocks as a paragraph
    // separator and not as a newline. Both texts have 7 characters.
    EXPECT_EQ(memo->textCursor().selectedText().size(), QStringLiteral("one\ntwo").size());
    EXPECT_EQ(commands, 0);
}

// A formula counts as an expression when it has both brackets, in whatever order, or an assignment
// sign with a space on each side. So "]a[" is one, while "[a" and "x:=3" are not.
TEST(FormulaExpressions, ExpressionsHaveATagOrAnAssignment)
{
    const struct
    {
        const char* Formula;
        bool Expression;
    } cases[] = {
        {"[Width]*2", true}, {"x := 3", true}, {"]a[", true}, {"a]b", false},
        {"[a", false},       {"x:=3", false},  {"12", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsExpressionFormula(QString::fromLatin1(c.Formula)), c.Expression) << c.Formula;
}

// A form host as the input form fills a formula editor: the editor shows the
// result of an expression while idle and the formula while focused.
TEST_F(PropertyEditors, FormEditorShowsTheResultIdleAndTheFormulaFocused)
{
    Add(TqvNumberProperty::StaticClass(), QStringLiteral("Width"), QStringLiteral("4"));
    TqvProperty* area = Add(TqvNumberProperty::StaticClass(), QStringLiteral("Area"), QStringLiteral("[Width]*2"));
    // With no decimals the result of 4 * 2 is shown as plain 8, which the checks below compare as
    // text.
    WithoutUndo([&] { area->SetDecimalPlaces(QStringLiteral("0")); });
    auto* edit = Editor<TqvcxFormulaEdit>(area);
    auto* other = new QLineEdit(Window());
    Window()->layout()->addWidget(other);
    ASSERT_NE(edit, nullptr);
    // The host's part: the formula, its result, the switch on.
    const QString formula = area->GetFormula();
    ASSERT_TRUE(IsExpressionFormula(formula));
    SetEditorValue(edit, formula);
    // Both texts are stored before the switch goes on and Initialize runs, so the editor has a
    // formula and a result to swap between from the start.
    edit->sActualFormula = formula;
    edit->sParsedFormula = area->GetResultText();
    SetEditorValue(edit, edit->sParsedFormula);
    edit->bHasExpression = true;
    edit->Initialize();
    // The host's value-changed handler would write the property.
    int userChanges = 0;
    // The editor raises bIgnoreEvent while it swaps its own text, so a host can tell a swap from
    // typing. The text changes from 8 to the formula and back, and still none of it counts as a
    // user's change.
    QObject::connect(edit, &QLineEdit::textChanged, [&userChanges] { userChanges += bIgnoreEvent ? 0 : 1; });
    // Taken after the setup, so a group added by the mere showing or focusing of the editor would
    // be noticed at the end.
    const int groups = ChangeGroupList()->Count();
    ShowWindow();
    other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(edit->text(), QStringLiteral("8"));

    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(10, edit->height() / 2));
    QApplication::processEvents();
    EXPECT_EQ(edit->text(), QStringLiteral("[Width]*2"));
    // A mouse press normally sets the cursor and drops a selection, so the editor has to select
    // the formula after the click has been handled.
    EXPECT_EQ(edit->selectedText(), QStringLiteral("[Width]*2"));

    QTest::mouseClick(other, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(edit->text(), QStringLiteral("8"));
    EXPECT_EQ(area->GetFormula(), QStringLiteral("[Width]*2"));
    EXPECT_EQ(userChanges, 0);
    EXPECT_EQ(ChangeGroupList()->Count(), groups);
    // The flag is global. If it stayed on after a swap, handlers that test it would ignore real
    // input as well.
    EXPECT_FALSE(bIgnoreEvent);

    // Without an expression the editor keeps its formula at all times.
    edit->bHasExpression = false;
    // The stored formula and result are still there from before, but with the switch off they are
    // not used: 5 stays through gaining and losing the focus.
    SetEditorValue(edit, QStringLiteral("5"));
    edit->setFocus();
    other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(edit->text(), QStringLiteral("5"));
}

// A click elsewhere whose release is already queued when its press moves the
// focus out of an expression editor: the editor switches back to the result
// and the clicked button still gets the whole click.
TEST_F(PropertyEditors, LeavingAnExpressionEditorKeepsTheClickThatLeftIt)
{
    Add(TqvNumberProperty::StaticClass(), QStringLiteral("Width"), QStringLiteral("4"));
    TqvProperty* twice = Add(TqvNumberProperty::StaticClass(), QStringLiteral("Twice"), QStringLiteral("[Width]*2"));
    WithoutUndo([&] { twice->SetDecimalPlaces(QStringLiteral("0")); });
    auto* edit = Editor<TqvcxFormulaEdit>(twice);
    ASSERT_NE(edit, nullptr);
    // A push button takes the focus when it is pressed and reports a click only for a press
    // followed by a release, so it shows whether both arrived in order.
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), Window());
    Window()->layout()->addWidget(cancel);
    int clicks = 0;
    QObject::connect(cancel, &QPushButton::clicked, [&clicks] { ++clicks; });
    edit->sActualFormula = twice->GetFormula();
    edit->sParsedFormula = twice->GetResultText();
    SetEditorValue(edit, edit->sParsedFormula);
    edit->bHasExpression = true;
    edit->Initialize();
    ShowWindow();

    // Two rounds, so that entering and leaving also works a second time after the first swap back.
    for (int round = 0; round < 2; ++round) {
        QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(10, edit->height() / 2));
        QApplication::processEvents();
        // Without the focus in the editor the press would leave nothing, and the round would prove
        // nothing.
        ASSERT_TRUE(edit->hasFocus());
        ASSERT_EQ(edit->text(), QStringLiteral("[Width]*2"));
        // The release waits in the queue while the press is handled.
        QMetaObject::invokeMethod(
            cancel, [cancel] { QTest::mouseRelease(cancel, Qt::LeftButton); }, Qt::QueuedConnection);
        // The press moves the focus and so starts the swap back to 8. If that swap ran the event
        // loop, the queued release would reach the button before its press: no click would be
        // counted, and the button would stay down.
        QTest::mousePress(cancel, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_EQ(clicks, round + 1) << "round " << round;
        EXPECT_FALSE(cancel->isDown());
        EXPECT_EQ(edit->text(), QStringLiteral("8"));
        EXPECT_FALSE(bIgnoreEvent);
    }
}

} // namespace
