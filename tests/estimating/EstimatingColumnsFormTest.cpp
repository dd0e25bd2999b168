// The columns editor on a live estimating grid: rows for every column but
// units columns, the data types with their footers and alignment, the units
// column put right after its column, typed formats, Add and Delete.
#include "EstimatingTestSupport.h"
#include "estimating/EstimatingColumnsForm.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Drives a live columns editor over a three-column grid: the tests change its rows, combo boxes
// and buttons, then read the outcome from the grid's columns. Name, Qty and Price Each are logical
// columns 0, 1 and 2, and the editor lists them in the same order, so Row(1) and Grid->Column(1)
// both mean Qty. Columns the editor reports through its callback are gathered in Attached.
class EstimatingColumnsTest : public EstimatingFixture
{
protected:
    void SetUp() override
    {
        EstimatingFixture::SetUp();
        Grid = std::make_unique<TqvcxEstimatingTreeList>();
        Grid->resize(700, 300);
        for (const char* c : {"Name", "Qty", "Price Each"})
            Grid->AddColumn(QString::fromLatin1(c));
        // Set before the editor gets the grid, so Qty is numeric from the start; the other two
        // keep their default value type.
        Grid->Column(1)->ValueType = QMetaType::Double;
        Editor = std::make_unique<TEstimatingColumnsForm>();
        Editor->SetTreeList(Grid.get(), [this](TqvcxTreeListColumn* AColumn) { Attached << AColumn; });
    }
    void TearDown() override
    {
        // The editor was given a raw pointer to the grid and a callback into this fixture, so it
        // goes first; the order is the reverse of SetUp.
        Editor.reset();
        Grid.reset();
        EstimatingFixture::TearDown();
    }
    QTreeWidgetItem* Row(int AIndex) const { return Editor->tList->topLevelItem(AIndex); }
    QStringList VisualCaptions() const
    {
        // Walks positions as drawn and maps each to its logical index, since a moved column keeps
        // its logical index: logical column 3 drawn at position 2 is listed third. Hidden sections
        // are left out.
        QStringList r;
        QHeaderView* h = Grid->header();
        for (int v = 0; v < h->count(); ++v)
            if (!h->isSectionHidden(h->logicalIndex(v)))
                r << Grid->Column(h->logicalIndex(v))->Caption;
        return r;
    }
    // Logical index of the first units column, or -1 when the grid has none.
    int UnitsIndex() const
    {
        for (int i = 0; i < Grid->ColumnCount(); ++i)
            if (Grid->EstimatingColumn(i)->IsUnitsColumn)
                return i;
        return -1;
    }

    std::unique_ptr<TqvcxEstimatingTreeList> Grid;
    std::unique_ptr<TEstimatingColumnsForm> Editor;
    QList<TqvcxTreeListColumn*> Attached;
};

TEST_F(EstimatingColumnsTest, ShowUnitsPutsAUnitsColumnAfterItsColumnAndUntickingRemovesIt)
{
    TqvTreeObject* wall = NewItem(QStringLiteral("Wall"), QStringLiteral("12"), QStringLiteral("SF"));
    TqvcxTreeListNode* n = Grid->Model()->AddNode(nullptr, wall);
    // Setting the check state in code makes the tree widget emit itemChanged, as a user's tick
    // does, so no mouse event is needed.
    Row(1)->setCheckState(TEstimatingColumnsForm::colShowUnits, Qt::Checked);
    EXPECT_EQ(VisualCaptions(), QStringList({"Name", "Qty", "Units", "Price Each"}));
    const int u = UnitsIndex();
    ASSERT_GE(u, 0);
    EXPECT_EQ(Grid->header()->sectionSize(u), 50);
    EXPECT_EQ(Grid->EstimatingColumn(u)->UnitForColumn, QStringLiteral("Qty"));
    // The ShowUnits flag sits on the served column, while UnitForColumn on the units column names
    // the column it serves.
    EXPECT_TRUE(Grid->EstimatingColumn(1)->ShowUnits);
    EXPECT_EQ(n->Values(u).toString(), QStringLiteral("SF"));
    // The units live on the wall's Qty property; once the node's values are updated the cell
    // follows them from SF to CY.
    wall->Properties()->ByName(QStringLiteral("Qty"))->SetUnits(QStringLiteral("CY"));
    Grid->UpdateNodeValues(n);
    EXPECT_EQ(n->Values(u).toString(), QStringLiteral("CY"));

    // The editor lists the served column only, with its box ticked.
    Editor->SetTreeList(Grid.get(), nullptr);
    // The grid now has four columns; leaving out the units column gives three rows, so Row(1) is
    // still Qty.
    ASSERT_EQ(Editor->tList->topLevelItemCount(), 3);
    EXPECT_EQ(Row(1)->checkState(TEstimatingColumnsForm::colShowUnits), Qt::Checked);

    Row(1)->setCheckState(TEstimatingColumnsForm::colShowUnits, Qt::Unchecked);
    // VisualCaptions would also skip a column that was merely hidden; -1 here shows that the units
    // column is really gone.
    EXPECT_EQ(UnitsIndex(), -1);
    EXPECT_EQ(VisualCaptions(), QStringList({"Name", "Qty", "Price Each"}));
}

TEST_F(EstimatingColumnsTest, ARenamedColumnsUnitsColumnKeepsServingTheOldName)
{
    Row(1)->setCheckState(TEstimatingColumnsForm::colShowUnits, Qt::Checked);
    Row(1)->setText(TEstimatingColumnsForm::colName, QStringLiteral("Quantity"));
    EXPECT_EQ(Grid->Column(1)->Caption, QStringLiteral("Quantity"));
    // The link is a stored name, and the rename does not rewrite it: the caption reads Quantity
    // while the units column still serves Qty.
    EXPECT_EQ(Grid->EstimatingColumn(UnitsIndex())->UnitForColumn, QStringLiteral("Qty"));
}

TEST_F(EstimatingColumnsTest, DataTypesSetFooterAlignmentAndTheLabelEditor)
{
    // The cases run in order on the same column, so each starts from what the last one left: after
    // Number has set a sum footer and right alignment, the check box case must take both back.
    const struct
    {
        int Choice;
        QMetaType::Type Type;
        TqvFooterKind Footer;
        Qt::Alignment Alignment;
    } cases[] = {{edtNumber, QMetaType::Double, fsSum, Qt::AlignRight},
                 {edtCheckBox, QMetaType::Bool, fsNone, Qt::AlignLeft},
                 {edtText, QMetaType::QString, fsNone, Qt::AlignLeft}};
    for (const auto& c : cases) {
        QComboBox* box = Editor->DataTypeBox(Row(2));
        ASSERT_TRUE(box);
        // Changing the index in code does not emit activated, which Qt keeps for a choice by the
        // user, so the test emits it itself.
        box->setCurrentIndex(c.Choice);
        emit box->activated(c.Choice);
        TqvcxTreeListColumn* col = Grid->Column(2);
        EXPECT_EQ(col->ValueType, c.Type) << c.Choice;
        EXPECT_EQ(col->FooterKind, c.Footer) << c.Choice;
        EXPECT_EQ(col->Alignment, c.Alignment) << c.Choice;
        EXPECT_EQ(col->EditClassName, QStringLiteral("TcxLabelProperties"));
    }
}

TEST_F(EstimatingColumnsTest, ATypedFormatIsStoredAsTyped)
{
    QComboBox* box = Editor->FormatBox(Row(1));
    ASSERT_TRUE(box);
    // Changes the combo box's edit text alone, with no list entry chosen and no Enter pressed.
    box->setEditText(QStringLiteral("0.000"));
    EXPECT_EQ(Grid->Column(1)->FooterFormat, QStringLiteral("0.000"));
}

TEST_F(EstimatingColumnsTest, AddThenDeleteLeavesTheGridAsBefore)
{
    Editor->btnAddClick();
    ASSERT_EQ(Grid->ColumnCount(), 4);
    TqvcxTreeListColumn* added = Grid->Column(3);
    EXPECT_EQ(added->Caption, QStringLiteral("NewColumn"));
    EXPECT_EQ(added->Name, QStringLiteral("TreeListColumn"));
    EXPECT_EQ(added->ValueType, QMetaType::QString);
    // Just the added column is reported; the three that the grid already had when SetTreeList ran
    // are not.
    EXPECT_EQ(Attached, QList<TqvcxTreeListColumn*>({added}));
    ASSERT_EQ(Editor->tList->topLevelItemCount(), 4);
    // The new row must be current, because the Delete below is given no other selection.
    EXPECT_EQ(Editor->tList->currentItem(), Row(3));

    Editor->btnDeleteClick();
    EXPECT_EQ(Grid->ColumnCount(), 3);
    EXPECT_EQ(Editor->tList->topLevelItemCount(), 3);
    EXPECT_EQ(VisualCaptions(), QStringList({"Name", "Qty", "Price Each"}));
}

// Shown modally, the editor closes by its own Close button and by Esc, and
// its tool buttons show pictures.
TEST_F(EstimatingColumnsTest, TheEditorClosesByItsButtonAndByEscape)
{
    for (QAction* a : {Editor->btnAdd, Editor->btnCancel, Editor->btnClose})
        EXPECT_FALSE(a->icon().isNull()) << a->objectName().toStdString();
    // Both passes use the same form, so closing must leave it fit to be shown again.
    for (const bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "Esc" : "Close");
        TEstimatingColumnsForm* form = Editor.get();
        // ShowModal does not return until the form closes, so the steps are queued beforehand and
        // run from its event loop.
        QTimer::singleShot(0, form, [form, byKey] {
            QApplication::setActiveWindow(form);
            form->tList->setFocus();
            // A row made current (as the list's focus does when the window
            // opens) opens no cell editor: one Esc closes the window.
            form->tList->setCurrentItem(form->tList->topLevelItem(1), 0);
            EXPECT_EQ(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr) << "a cell editor has the focus";
            if (byKey)
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form->tList, Qt::Key_Escape);
            else {
                // A failed ASSERT returns from this lambda only; the form then stays open until
                // the watchdog hides it.
                ASSERT_NE(form->btnCloseForm, nullptr);
                ASSERT_TRUE(form->btnCloseForm->isVisible());
                QTest::mouseClick(form->btnCloseForm, Qt::LeftButton);
            }
        });
        // A modal form that stayed open would hang: a watchdog closes it.
        bool stuck = false;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, form, [form, &stuck] {
            // Read before hiding, as afterwards the form would look properly closed.
            stuck = form->isVisible();
            form->hide();
        });
        // Started before ShowModal, which blocks; the timer is local to the pass, so a form that
        // closes in time leaves no timeout behind.
        watchdog.start(5000);
        form->ShowModal();
        EXPECT_FALSE(stuck);
        EXPECT_FALSE(form->isVisible());
    }
}

} // namespace
