// The formula editor dialog on its real widgets over a real job: what OK,
// Cancel and Escape hand back, the operator buttons and the special menu on
// the selection, the result line, the caption, and Insert Property through
// the reference picker.
#include "FormulaDialogsTestSupport.h"
#include "editing/qvFormulaEditForm.h"
#include "editing/qvInsertIntoFormulaForm.h"
#include "shell/qvcxTreeList.h"

#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QToolBar>
#include <QToolButton>

namespace {

// Each test runs the formula editor modally through Run: a callback acts on the live widgets and
// closes the dialog, and the test then checks the caller's string, which carries the formula both
// in and out. Click and Select imitate the user on the toolbar and in the text. Values seen inside
// the callback are copied to locals and compared once the dialog is gone. Width, Area and Sib come
// from the shared fixture.
class FormulaEditFormTest : public FormulaDialogsFixture
{
protected:
    // Runs the dialog on AText, doing AAct on it while it is shown.
    bool Run(QString& AText, TqvProperty* AProperty, std::function<void(TFormulaEditForm*)> AAct)
    {
        // The callback has to be armed before Execute, which returns only when the dialog closes.
        // AAct must therefore end by closing the form, or the call would not come back.
        WhenModalForm<TFormulaEditForm>(std::move(AAct));
        return TFormulaEditForm::Execute(AText, AProperty);
    }
    static void Click(TFormulaEditForm* AForm, QAction* AButton)
    {
        // widgetForAction gives the tool button that the bar made for the action, and null for an
        // action that is not on the bar, so menu-only actions cannot go through here.
        QTest::mouseClick(AForm->Toolbar->widgetForAction(AButton), Qt::LeftButton);
    }
    static void Select(TFormulaEditForm* AForm, int AStart, int AEnd)
    {
        // textCursor returns a copy, so the selection takes effect only when the cursor is set
        // back. The first setPosition places the anchor and the second moves just the caret; equal
        // AStart and AEnd leave a bare caret with nothing selected.
        QTextCursor c = AForm->cxMemo1->textCursor();
        c.setPosition(AStart);
        c.setPosition(AEnd, QTextCursor::KeepAnchor);
        AForm->cxMemo1->setTextCursor(c);
    }
};

TEST_F(FormulaEditFormTest, OkReturnsTheEditedTextAndCancelOrEscapeKeepTheCallers)
{
    QString text;
    // A non-empty start value makes the later check for empty text prove that the callback really
    // ran; the -1 caret does the same.
    QString shown = QStringLiteral("unset");
    int caret = -1;
    QSize size;
    EXPECT_TRUE(Run(text, nullptr, [&](TFormulaEditForm* F) {
        shown = F->cxMemo1->toPlainText();
        caret = F->cxMemo1->textCursor().position();
        size = F->size();
        QTest::mouseClick(F->btnOk, Qt::LeftButton);
    }));
    EXPECT_EQ(text, QString());
    EXPECT_EQ(shown, QString());
    EXPECT_EQ(caret, 0);
    EXPECT_EQ(size, QSize(396, 331));

    struct TCase
    {
        const char* Name;
        std::function<void(TFormulaEditForm*)> Close;
    };
    const std::vector<TCase> closes = {
        {"Cancel", [](TFormulaEditForm* F) { QTest::mouseClick(F->btnCancel, Qt::LeftButton); }},
        {"Escape in the text", [](TFormulaEditForm* F) { QTest::keyClick(F->cxMemo1, Qt::Key_Escape); }},
        {"Escape on the form", [](TFormulaEditForm* F) { QTest::keyClick(F, Qt::Key_Escape); }},
    };
    for (const TCase& c : closes) {
        // Run takes the string by reference, so every case starts from a fresh copy. The text is
        // changed in the dialog before closing, otherwise an unchanged result would prove nothing.
        QString kept = QStringLiteral("[Width]*2");
        EXPECT_FALSE(Run(kept, Width, [&](TFormulaEditForm* F) {
            F->cxMemo1->setPlainText(QStringLiteral("changed"));
            c.Close(F);
        })) << c.Name;
        EXPECT_EQ(kept, QStringLiteral("[Width]*2")) << c.Name;
    }
}

TEST_F(FormulaEditFormTest, ButtonsReplaceTheSelectionAndTheSpecialMenuWrapsIt)
{
    struct TCase
    {
        const char* Text;
        // Character positions in Text; when both are equal there is no selection, only a caret.
        int SelStart;
        int SelEnd;
        const char* Button;
        const char* Expected;
        const char* LogLine;
    };
    // With no selection the special functions wrap the whole text, whether the caret is at the end
    // (3) or the start (0). With 2 to 5 selected in A+B*C, N2 wraps just B*C and gives A+(B*C).
    // Operators replace the selection instead: 1 to 2 in A-B is the minus sign, which becomes " +
    // ", while a bare caret at 1 in AB simply inserts " / ".
    const std::vector<TCase> cases = {
        {"A+B", 3, 3, "RoundUp1", "RoundUp(A+B)", "() Button Clicked in Formula Edit Dialog"},
        {"A+B", 0, 0, "RoundDown1", "RoundDown(A+B)", "() Button Clicked in Formula Edit Dialog"},
        {"A+B*C", 2, 5, "N2", "A+(B*C)", "() Button Clicked in Formula Edit Dialog"},
        {"A-B", 1, 2, "tbInsertPlusProperty", "A + B", " +  Button Clicked in Formula Edit Dialog"},
        {"AB", 1, 1, "tbInsertDivideProperty", "A / B", " /  Button Clicked in Formula Edit Dialog"},
        {"AB", 2, 2, "tbInsertRightParanProperty", "AB)", ") Button Clicked in Formula Edit Dialog"},
    };
    for (const TCase& c : cases) {
        QString text = QString::fromLatin1(c.Text);
        EXPECT_TRUE(Run(text, nullptr, [&](TFormulaEditForm* F) {
            Select(F, c.SelStart, c.SelEnd);
            // The table names actions by object name, so one lookup serves toolbar and menu
            // actions alike.
            auto* a = F->findChild<QAction*>(QString::fromLatin1(c.Button));
            ASSERT_NE(a, nullptr) << c.Button;
            if (F->pmInsertSpecial->actions().contains(a))
                a->trigger();
            else
                Click(F, a);
            QTest::mouseClick(F->btnOk, Qt::LeftButton);
        })) << c.Button;
        EXPECT_EQ(text, QString::fromLatin1(c.Expected)) << c.Button;
        EXPECT_TRUE(LogText().contains(QString::fromLatin1(c.LogLine))) << c.LogLine;
    }
}

TEST_F(FormulaEditFormTest, TheResultLineShowsTheResultOrTheErrorTextAndTheCaptionNamesTheProperty)
{
    QString title;
    QStringList results;
    // The formula and the number of change groups are noted before the dialog opens, to show
    // afterwards that neither moved even though OK was clicked.
    const QString formula = Area->GetFormula();
    const int groups = ChangeGroupList()->Count();
    QString text = QStringLiteral("[Width]*2");
    EXPECT_TRUE(Run(text, Area, [&](TFormulaEditForm* F) {
        title = F->windowTitle();
        // The first result is there before any typing: 8 for [Width]*2, so Width is 4. Later
        // entries are read straight after setPlainText, which requires the line to follow each
        // text change at once.
        results << F->lblResult->text();
        // A tag that fails (the property names itself) shows its error text.
        F->cxMemo1->setPlainText(QStringLiteral("[Area]*2"));
        results << F->lblResult->text();
        F->cxMemo1->setPlainText(QStringLiteral("[Length]+1"));
        results << F->lblResult->text();
        // A property the item lacks reads as 0; it is no failed tag.
        F->cxMemo1->setPlainText(QStringLiteral("[Nope]*2"));
        results << F->lblResult->text();
        // The unclosed bracket spoils the expression itself, so the text differs from the one
        // shown for a failed tag.
        F->cxMemo1->setPlainText(QStringLiteral("2*(3"));
        results << F->lblResult->text();
        QTest::mouseClick(F->btnOk, Qt::LeftButton);
    }));
    EXPECT_EQ(title, QStringLiteral("Formula Editor - Area"));
    EXPECT_EQ(results, (QStringList{QStringLiteral("8"), QStringLiteral("Error (Loopback)"), QStringLiteral("4"),
                                    QStringLiteral("0"), QStringLiteral("error - Invalid expression")}));
    // The dialog never writes the property.
    EXPECT_EQ(Area->GetFormula(), formula);
    EXPECT_EQ(ChangeGroupList()->Count(), groups);

    // Without a property: the plain caption, no result, Insert Property does nothing.
    QString plain = QStringLiteral("[Width]*2");
    EXPECT_TRUE(Run(plain, nullptr, [&](TFormulaEditForm* F) {
        title = F->windowTitle();
        // Assigning replaces the five results of the first run, leaving one entry to compare.
        results = {F->lblResult->text()};
        // No callback for the picker is armed here, so the run depends on this trigger opening no
        // dialog.
        F->tbInsertPropertyFormula->trigger();
        QTest::mouseClick(F->btnOk, Qt::LeftButton);
    }));
    EXPECT_EQ(title, QStringLiteral("Formula Editor"));
    EXPECT_EQ(results, QStringList{QString()});
    EXPECT_EQ(plain, QStringLiteral("[Width]*2"));
}

TEST_F(FormulaEditFormTest, InsertPropertyPutsThePickedReferenceInPlaceOfTheSelection)
{
    QString text = QStringLiteral("1 + X");
    EXPECT_TRUE(Run(text, Area, [this](TFormulaEditForm* F) {
        // Positions 4 to 5 cover the X in "1 + X", the part the reference must replace.
        Select(F, 4, 5);
        // The picker opens modally on top of the editor, so its callback is armed from inside the
        // editor's own callback and before the trigger that opens it.
        WhenModalForm<TInsertIntoFormulaForm>([this](TInsertIntoFormulaForm* P) {
            // The focused item decides whose properties are offered, so Sib is focused before
            // Width is looked up. The exact match keeps out names that merely contain Width.
            P->cxTreeList1->SetFocusedTreeObject(Sib);
            const QList<QListWidgetItem*> found = P->cxListBox1->findItems(QStringLiteral("Width"), Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1);
            P->cxListBox1->setCurrentItem(found.first());
            QTest::mouseClick(P->btnOk, Qt::LeftButton);
        });
        F->tbInsertPropertyFormula->trigger();
        QTest::mouseClick(F->btnOk, Qt::LeftButton);
    }));
    // The reference is relative to the item of the edited property: up one level with "..", then
    // down to Sib and its Width.
    EXPECT_EQ(text, QStringLiteral("1 + [..\\Sib\\Width]"));
}

} // namespace
