// The form layout dialog on a real job: the stored record OK writes and one
// undo removes, Up and Down at the ends, the preview following Same Row at
// once, and Cancel giving the properties their opening layout back.
#include "editing/qvInputLayoutForm.h"

#include "FormulaDialogsTestSupport.h"
#include "editing/qvInputPanel.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Exercises the layout dialog in two ways: modally through Execute, where a callback clicks OK or
// Cancel, and as a form built directly on Wall, whose buttons and tree cells are then worked by
// hand. Edits in the tree reach the properties' layout data and the preview at once, while the
// stored record appears only after OK. That is why the tests compare tree, preview, properties and
// record separately. TreeNames and Cell read the tree and the preview for them.
class InputLayoutForm : public FormulaDialogsFixture
{
protected:
    // Wall's inputs Width and Length, and Height whose condition fails.
    void SetUp() override
    {
        // The base set-up comes first because it provides Wall. Height is then added in a group of
        // its own that is closed here, so the layout written later forms a separate undo step.
        FormulaDialogsFixture::SetUp();
        NewChangeGroup(QStringLiteral("Inputs"));
        Height = Number(Wall, "Height", 2);
        Height->SetIsInput(true);
        Height->SetInputCondition(QStringLiteral("False"));
        PostChanges();
    }
    static QStringList TreeNames(TInputLayoutForm& AForm)
    {
        QStringList r;
        for (int i = 0; i < AForm.tlLayout->topLevelItemCount(); ++i)
            r << AForm.tlLayout->topLevelItem(i)->text(TInputLayoutForm::ciName);
        return r;
    }
    // Finds a preview cell by its label text, which here equals the property name; null if no cell
    // carries it.
    static TqvItemPanel* Cell(TInputLayoutForm& AForm, const QString& AName)
    {
        for (TqvItemPanel* c : AForm.InputPanel->Cells())
            if (c->Label()->text() == AName)
                return c;
        return nullptr;
    }
    TqvProperty* Height = nullptr;
};

TEST_F(InputLayoutForm, OkWritesTheRecordHiddenAndOneUndoRemovesIt)
{
    // Shows that the record is missing beforehand, so finding it after Execute is the work of OK.
    ASSERT_EQ(Wall->Properties()->ByName(QStringLiteral("Form Layout")), nullptr);
    WhenModalForm<TInputLayoutForm>([](TInputLayoutForm* AForm) {
        EXPECT_EQ(AForm->windowTitle(), QStringLiteral("Form Layout"));
        // Row 1 is Length, so only its entry in the record carries a Tab; the Order values are the
        // row positions 0 to 2.
        AForm->tlLayout->topLevelItem(1)->setText(TInputLayoutForm::ciFormTab, QStringLiteral("Sizes"));
        AForm->btnOk->click();
    });
    ASSERT_TRUE(TInputLayoutForm::Execute(Wall));
    TqvProperty* layout = Wall->Properties()->ByName(QStringLiteral("Form Layout"));
    ASSERT_NE(layout, nullptr);
    EXPECT_TRUE(layout->SystemHidden());
    EXPECT_FALSE(layout->SystemLocked());
    EXPECT_TRUE(layout->InheritsFrom(TqvMemoProperty::StaticClass()));
    // Inputs whose condition fails are listed too.
    EXPECT_EQ(layout->GetFormula(),
              QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<Items>\n"
                             "  <Item Name=\"Width\" Order=\"0\" ShowUnits=\"False\" SameLine=\"False\" Tab=\"\" />\n"
                             "  <Item Name=\"Length\" Order=\"1\" ShowUnits=\"False\" SameLine=\"False\" Tab=\"Sizes\" />\n"
                             "  <Item Name=\"Height\" Order=\"2\" ShowUnits=\"False\" SameLine=\"False\" Tab=\"\" />\n"
                             "</Items>\n"));
    // The record is written under a named change group, and a single undo must remove the whole
    // property, not just empty its formula.
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Form Layout Changed"));
    ChangeGroupList()->UndoButtonClick();
    EXPECT_EQ(Wall->Properties()->ByName(QStringLiteral("Form Layout")), nullptr);
}

TEST_F(InputLayoutForm, EveryColumnShowsItsWholeHeader)
{
    WhenModalForm<TInputLayoutForm>([](TInputLayoutForm* AForm) {
        QHeaderView* h = AForm->tlLayout->header();
        // The size hint is the width a section needs for its header text, so a smaller section
        // would cut it off.
        for (int c = 0; c < h->count(); ++c)
            EXPECT_GE(h->sectionSize(c), h->sectionSizeHint(c)) << AForm->tlLayout->headerItem()->text(c).toStdString();
        AForm->btnCancel->click();
    });
    TInputLayoutForm::Execute(Wall);
}

TEST_F(InputLayoutForm, UpAndDownSwapOrdersButNotPastTheEnds)
{
    // Built directly and never run modally, so the button handlers can be called one after another
    // without a callback.
    TInputLayoutForm form(Wall);
    // Both buttons show pictures, as the properties dialog's move buttons do.
    for (QToolButton* b : {form.btnUp, form.btnDown}) {
        EXPECT_EQ(b->arrowType(), Qt::NoArrow) << b->objectName().toStdString();
        EXPECT_FALSE(b->icon().isNull()) << b->objectName().toStdString();
    }
    EXPECT_EQ(TreeNames(form), (QStringList{"Width", "Length", "Height"}));
    // The cases share one form, so each starts from the order the last one left. The first two
    // push at the ends and change nothing. Moving row 2 up swaps Height with Length, and moving
    // row 0 down then swaps Width with Height, giving Height, Width, Length.
    const struct
    {
        int Row;
        bool Up;
        QStringList After;
    } cases[] = {
        {0, true, {"Width", "Length", "Height"}},
        {2, false, {"Width", "Length", "Height"}},
        {2, true, {"Width", "Height", "Length"}},
        {0, false, {"Height", "Width", "Length"}},
    };
    for (const auto& c : cases) {
        form.tlLayout->setCurrentItem(form.tlLayout->topLevelItem(c.Row));
        // The name is noted before the move because the selection must travel with the item, not
        // stay on the row number.
        const QString moved = form.tlLayout->currentItem()->text(TInputLayoutForm::ciName);
        c.Up ? form.btnUpClick() : form.btnDownClick();
        EXPECT_EQ(TreeNames(form), c.After) << c.Row << c.Up;
        EXPECT_EQ(form.tlLayout->currentItem()->text(TInputLayoutForm::ciName), moved);
        // The preview follows the order.
        EXPECT_EQ(form.InputPanel->LoadedPropertyNames(), c.After);
    }
    // The moves have already changed the properties' order, so the form is rejected to give them
    // their opening layout back.
    form.reject();
}

TEST_F(InputLayoutForm, SameRowJoinsThePreviousPreviewRowAtOnceAndCancelRestores)
{
    // Set before the form is built, so "Main" belongs to the opening layout that Cancel has to
    // restore.
    Width->FormLayoutData.Tab = QStringLiteral("Main");
    TInputLayoutForm form(Wall);
    EXPECT_TRUE(form.InputPanel->DesignMode());
    // Cells of one preview row share a parent widget, so different parents mean different rows.
    EXPECT_NE(Cell(form, QStringLiteral("Length"))->parentWidget(), Cell(form, QStringLiteral("Width"))->parentWidget());

    for (QTreeWidgetItem* n : {form.tlLayout->topLevelItem(1)}) {
        // Length opens with an empty tab while Width is on Main, so it is brought to the same tab
        // before being asked to share Width's row.
        n->setText(TInputLayoutForm::ciFormTab, QStringLiteral("Main"));
        n->setCheckState(TInputLayoutForm::ciSameRow, Qt::Checked);
        n->setCheckState(TInputLayoutForm::ciShowUnits, Qt::Checked);
    }
    EXPECT_EQ(Cell(form, QStringLiteral("Length"))->parentWidget(), Cell(form, QStringLiteral("Width"))->parentWidget());
    EXPECT_NE(Cell(form, QStringLiteral("Length"))->UnitsControl(), nullptr);
    // The property itself already holds the change while the dialog is open, so Cancel has to undo
    // it actively.
    EXPECT_TRUE(Length->FormLayoutData.SameLine);

    form.tlLayout->setCurrentItem(form.tlLayout->topLevelItem(0));
    // Swaps Width and Length, so that Cancel must restore the order as well: back to 0 for Width
    // and 1 for Length.
    form.btnDownClick();
    form.btnCancel->click();
    EXPECT_EQ(form.result(), int(QDialog::Rejected));
    EXPECT_FALSE(Length->FormLayoutData.SameLine);
    EXPECT_FALSE(Length->FormLayoutData.ShowUnits);
    EXPECT_EQ(Length->FormLayoutData.Tab, QString());
    // Width returns to its opening value, not to an empty default as Length's tab does.
    EXPECT_EQ(Width->FormLayoutData.Tab, QStringLiteral("Main"));
    EXPECT_EQ(Width->FormLayoutData.InputOrder, 0);
    EXPECT_EQ(Length->FormLayoutData.InputOrder, 1);
    EXPECT_EQ(Wall->Properties()->ByName(QStringLiteral("Form Layout")), nullptr);
}

} // namespace
