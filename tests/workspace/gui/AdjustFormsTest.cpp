// The adjust dialogs on real labels and notes of the active page: the
// common values they start from, live edits, Cancel, and notes that leave
// labels alone.
#include "BatchDialogsTestSupport.h"
#include "shell/qvColorEdit.h"
#include "workspace/gui/AdjustDimensionsForm.h"
#include "workspace/gui/AdjustLabelsForm.h"
#include "workspace/gui/AdjustNotesForm.h"
#include "workspace/gui/qvHeightEdit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

namespace {

// Runs the modal adjust dialogs against notes drawn on one active page and checks which objects an
// edit reaches and when. The fixture creates default "Note" and "Label" types with different text
// heights, then shows a blank sheet as the active page. Each test adds its own labels or notes,
// registers a callback for the coming dialog and calls Execute, which blocks until that callback
// presses OK or Cancel. Values read from the form inside the callback are kept in locals, and the
// objects are examined after Execute returns.
class AdjustFormsTest : public DialogsFixture
{
protected:
    void SetUp() override
    {
        // This must run first: it opens the job and creates the "Pages" folder that NewPage puts
        // the sheet in.
        DialogsFixture::SetUp();
        DefaultType(QStringLiteral("Note"), {{QStringLiteral("Type"), Value(QStringLiteral("Note"))},
                                             {QStringLiteral("Text Height"), Value(12.0)}});
        // The "Label" type carries "Note" as its "Type" value, so a label also answers
        // IsType("Note"). Its height of 9 differs from the 12 of "Note", which shows whose default
        // a dialog took.
        DefaultType(QStringLiteral("Label"), {{QStringLiteral("Type"), Value(QStringLiteral("Note"))},
                                              {QStringLiteral("Text Height"), Value(9.0)}});
        Sheet = NewPage(QStringLiteral("Sheet 1"), 400, 300);
        Show(Sheet);
    }
    // Labels of the given heights and transparencies, posted.
    QList<TqvNote*> Labels(const QList<std::pair<double, int>>& AValues)
    {
        QList<TqvNote*> r;
        // Creating the labels outside the undo history keeps the dialog's own undo group apart
        // from the preparation.
        WithoutUndo([&] {
            for (const auto& [height, transparency] : AValues)
                r << NewNote(Sheet, QStringLiteral("Label"), height, transparency);
        });
        return r;
    }
    TqvPage* Sheet = nullptr;
};

// Heights 4, 4 and 6 share no common value, so the edit starts empty. Typing 5 sets all three
// labels, emptying the edit leaves them at 5, typing 8 sets them again, and Cancel brings back 4,
// 4 and 6 rather than one value for all.
TEST_F(AdjustFormsTest, MixedHeightsStartEmptyClearingChangesNothingAndCancelRestoresAll)
{
    const QList<TqvNote*> labels = Labels({{4, 0}, {4, 0}, {6, 0}});
    ASSERT_TRUE(labels.first()->IsType(QStringLiteral("Note")));
    QString start;
    QList<double> afterClear, afterTyping;
    // The callback has to be registered before Execute, because Execute does not return while the
    // dialog is open.
    WhenModalShown<TAdjustLabelsForm>([&](TAdjustLabelsForm* f) {
        start = f->edtHeight->Text();
        QLineEdit* e = f->edtHeight->Edit();
        QTest::keyClicks(e, QStringLiteral("5"));
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        // The heights are read while the dialog is still open, which is what shows that edits
        // apply live and not only on OK.
        for (TqvNote* l : labels)
            afterClear << Height(l);
        QTest::keyClicks(e, QStringLiteral("8"));
        for (TqvNote* l : labels)
            afterTyping << Height(l);
        f->btnCancel->click();
    });
    EXPECT_FALSE(TAdjustLabelsForm::Execute());
    EXPECT_EQ(start, QString());
    // Clearing leaves what the last valid height set.
    EXPECT_EQ(afterClear, (QList<double>{5, 5, 5}));
    // This also gives the Cancel check its meaning: the labels really had changed before they were
    // restored.
    EXPECT_EQ(afterTyping, (QList<double>{8, 8, 8}));
    EXPECT_EQ((QList<double>{Height(labels[0]), Height(labels[1]), Height(labels[2])}), (QList<double>{4, 4, 6}));
    EXPECT_TRUE(Dialogs.Calls.isEmpty());
}

// Two labels of height 4 share a value, so the edit starts with "4". Here nothing valid is typed
// before the edit is emptied, and even OK must then leave both labels at 4 instead of writing a
// zero or the default height.
TEST_F(AdjustFormsTest, ClearingTheHeightFirstChangesNoLabel)
{
    const QList<TqvNote*> labels = Labels({{4, 0}, {4, 0}});
    QString start;
    WhenModalShown<TAdjustLabelsForm>([&start](TAdjustLabelsForm* f) {
        start = f->edtHeight->Text();
        f->edtHeight->Edit()->selectAll();
        QTest::keyClick(f->edtHeight->Edit(), Qt::Key_Backspace);
        f->btnOk->click();
    });
    EXPECT_TRUE(TAdjustLabelsForm::Execute());
    EXPECT_EQ(start, QStringLiteral("4"));
    EXPECT_EQ(Height(labels[0]), 4);
    EXPECT_EQ(Height(labels[1]), 4);
}

TEST_F(AdjustFormsTest, TheSliderShowsASharedTransparencyElse105)
{
    // Equal values are shown as they are, while 50 and 60 give 105. The 0/0 case keeps a shared
    // zero distinct from "no common value".
    struct Case
    {
        int First;
        int Second;
        int Shown;
    } const cases[] = {{50, 50, 50}, {50, 60, 105}, {0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.First << "/" << c.Second);
        const QList<TqvNote*> labels = Labels({{4, c.First}, {4, c.Second}});
        // No case expects -1, so a callback that never ran fails the comparison.
        int shown = -1;
        WhenModalShown<TAdjustLabelsForm>([&shown](TAdjustLabelsForm* f) {
            shown = f->tbTransparency->value();
            f->btnCancel->click();
        });
        TAdjustLabelsForm::Execute();
        EXPECT_EQ(shown, c.Shown);
        // The labels of one case must be gone before the next. Left in place, the 50s of the first
        // case would mix with the zeros of the last and the slider would show 105 instead of 0.
        WithoutUndo([&] {
            for (TqvNote* l : labels)
                l->Delete();
        });
    }
}

// The labels start with different heights and transparencies, and every edited control must write
// the same value to both. The height edit is not touched here.
TEST_F(AdjustFormsTest, OkKeepsTheEditsOfEveryControlAndPostsThem)
{
    const QList<TqvNote*> labels = Labels({{4, 10}, {6, 20}});
    WhenModalShown<TAdjustLabelsForm>([](TAdjustLabelsForm* f) {
        f->cboFont->setEditText(QStringLiteral("Serif"));
        f->cboTextColor->SetColorValue(RGBToColor(1, 2, 3));
        f->cboColor->SetColorValue(RGBToColor(4, 5, 6));
        f->cboBorderColor->SetColorValue(RGBToColor(7, 8, 9));
        f->tbTransparency->setValue(77);
        f->btnOk->click();
    });
    EXPECT_TRUE(TAdjustLabelsForm::Execute());
    for (TqvNote* l : labels) {
        TqvPropertyList* p = l->Properties();
        EXPECT_EQ(p->GetValueString(QStringLiteral("Font Name"), QString()), QStringLiteral("Serif"));
        // The fallback 0 differs from the expected colour, so a property that was never written
        // fails instead of matching by chance.
        EXPECT_EQ(p->GetValueInt(QStringLiteral("Text Color"), 0), RGBToColor(1, 2, 3));
        EXPECT_EQ(p->GetValueInt(QStringLiteral("Color"), 0), RGBToColor(4, 5, 6));
        EXPECT_EQ(p->GetValueInt(QStringLiteral("Border Color"), 0), RGBToColor(7, 8, 9));
        EXPECT_EQ(p->GetValueInt(QStringLiteral("Transparency"), 0), 77);
    }
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Edit Label Properties"));
}

TEST_F(AdjustFormsTest, CancelAfterEveryControlLeavesTheLabelsAsTheyWere)
{
    // Labels without font or colours of their own: the edits make them.
    const QList<TqvNote*> labels = Labels({{4, 10}, {6, 20}});
    // Comparing the whole XML also catches a property that the edits added and Cancel failed to
    // remove, which reading single values with a fallback could miss.
    QStringList before;
    for (TqvNote* l : labels)
        before << l->GetAsXML();
    QStringList during;
    WhenModalShown<TAdjustLabelsForm>([&](TAdjustLabelsForm* f) {
        f->cboFont->setEditText(QStringLiteral("Serif"));
        f->cboTextColor->SetColorValue(RGBToColor(1, 2, 3));
        f->cboColor->SetColorValue(RGBToColor(4, 5, 6));
        f->cboBorderColor->SetColorValue(RGBToColor(7, 8, 9));
        f->tbTransparency->setValue(77);
        for (TqvNote* l : labels)
            during << l->GetAsXML();
        f->btnCancel->click();
    });
    EXPECT_FALSE(TAdjustLabelsForm::Execute());
    // Without this guard the final comparison would also pass if the edits had never reached the
    // labels.
    ASSERT_NE(during, before);
    QStringList after;
    for (TqvNote* l : labels)
        after << l->GetAsXML();
    EXPECT_EQ(after, before);
}

// A label passes IsType("Note") just as a note does, so that test alone cannot separate the two.
// The notes dialog must still take its starting height from the note only and write only to it.
TEST_F(AdjustFormsTest, AdjustNotesLeavesLabelsAlone)
{
    TqvNote* label = NewNote(Sheet, QStringLiteral("Label"), 4, 0);
    TqvNote* note = NewNote(Sheet, QStringLiteral("Note"), 6, 0);
    PostChanges();
    ASSERT_TRUE(label->IsType(QStringLiteral("Note")));
    QString start;
    WhenModalShown<TAdjustNotesForm>([&start](TAdjustNotesForm* f) {
        start = f->edtHeight->Text();
        f->edtHeight->Edit()->selectAll();
        QTest::keyClicks(f->edtHeight->Edit(), QStringLiteral("11"));
        f->cboTextColor->SetColorValue(RGBToColor(9, 9, 9));
        f->btnOk->click();
    });
    EXPECT_TRUE(TAdjustNotesForm::Execute());
    // Had the label's 4 been counted along with the note's 6, the heights would be mixed and the
    // edit would start empty.
    EXPECT_EQ(start, QStringLiteral("6"));
    EXPECT_EQ(Height(note), 11);
    EXPECT_EQ(note->Properties()->GetValueInt(QStringLiteral("Text Color"), 0), RGBToColor(9, 9, 9));
    EXPECT_EQ(Height(label), 4);
    // The fallback -1 coming back means the label has no text colour of its own, so the dialog did
    // not write one.
    EXPECT_EQ(label->Properties()->GetValueInt(QStringLiteral("Text Color"), -1), -1);
}

// The fixture defines no dimension type and the sheet holds no dimensions, so the dialog has
// neither a common height nor a default. It reports the missing default once and still opens; the
// up button then has no number to step from and leaves the edit empty.
TEST_F(AdjustFormsTest, WithoutObjectsOrDefaultTheErrorShowsAndTheSpinLeavesTheEdit)
{
    // The answer is queued beforehand because the message box comes up during Execute.
    Dialogs.answer(mrOk);
    QStringList heights;
    WhenModalShown<TAdjustDimensionsForm>([&heights](TAdjustDimensionsForm* f) {
        heights << f->edtHeight->Text();
        f->edtHeight->btnUp->click();
        heights << f->edtHeight->Text();
        f->btnCancel->click();
    });
    EXPECT_FALSE(TAdjustDimensionsForm::Execute());
    // This has to be an ASSERT: the next line reads the first call, which an empty list does not
    // have.
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls.first().Msg, QStringLiteral("Default dimension not found.\r\nYou may need to reinstall."));
    EXPECT_EQ(heights, (QStringList{QString(), QString()}));
}

// Heights 4 and 6 leave the edit empty, so the first press of up fills in the label type's default
// 9 without adding a step. The second press goes to 10, and down returns to 9, which OK leaves on
// both labels.
TEST_F(AdjustFormsTest, TheSpinStepsANumberAndFillsTheDefaultsHeight)
{
    const QList<TqvNote*> labels = Labels({{4, 0}, {6, 0}});
    QStringList heights;
    WhenModalShown<TAdjustLabelsForm>([&heights](TAdjustLabelsForm* f) {
        f->edtHeight->btnUp->click();
        heights << f->edtHeight->Text();
        f->edtHeight->btnUp->click();
        heights << f->edtHeight->Text();
        f->edtHeight->btnDown->click();
        heights << f->edtHeight->Text();
        f->btnOk->click();
    });
    EXPECT_TRUE(TAdjustLabelsForm::Execute());
    EXPECT_EQ(heights, (QStringList{QStringLiteral("9"), QStringLiteral("10"), QStringLiteral("9")}));
    EXPECT_EQ(Height(labels[0]), 9);
    EXPECT_EQ(Height(labels[1]), 9);
}

TEST_F(AdjustFormsTest, TheViewTabsButtonsOpenTheDialogs)
{
    Labels({{4, 0}});
    QStringList opened;
    WhenModalShown<TAdjustLabelsForm>([&opened](TAdjustLabelsForm* f) {
        opened << f->windowTitle();
        f->btnCancel->click();
    });
    // Triggering the action runs the dialog to its end, so the callback for the notes dialog is
    // registered only after this one has closed.
    Form->btnAdjustLabels->trigger();
    WhenModalShown<TAdjustNotesForm>([&opened](TAdjustNotesForm* f) {
        opened << f->windowTitle();
        f->btnCancel->click();
    });
    Form->btnAdjustNotes->trigger();
    EXPECT_EQ(opened, (QStringList{QStringLiteral("Adjust Labels"), QStringLiteral("Adjust Notes")}));
    EXPECT_TRUE(GetActionLogText().contains(QStringLiteral("Adjust Labels Button Clicked")));
}

} // namespace
