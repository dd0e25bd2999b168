/*
 * Edits a grid's columns through a dialog in which each row stands for one live column, and
 * provides the functions that set a column's data type and show or delete its units column.
 * Execute builds the form, hands it the grid and blocks until it closes. LoadRows turns the
 * columns into rows that each keep a pointer to their column. Edits come back through RowChanged,
 * DataTypeChosen and FormatChosen, which look the column up again with ColumnOf, write to it and
 * tell the grid that its layout changed. FFilling is set while rows are built, so that filling a
 * cell is not taken for an edit.
 */
#include "estimating/EstimatingColumnsForm.h"

#include "base/qvActionLog.h"
#include "base/qvLocalize.h"
#include "shell/qvHelpVideos.h"
#include "shell/qvImageLists.h"
#include "workspace/sidebars/TreeListColumnsForm.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QLineEdit>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

namespace {
// The item data role under which AddRow stores the column pointer that ColumnOf reads back.
constexpr int cEstimatingColumnRole = Qt::UserRole + 1;
const QString cLabelClass = QStringLiteral("TcxLabelProperties");

QStringList TakenNames(const TqvcxTreeList* AList)
{
    QStringList r;
    for (int i = 0; i < AList->ColumnCount(); ++i)
        r << AList->Column(i)->Name;
    return r;
}
}

// Numeric is tested first, then Bool; any other value type shows as text. AddRow uses the result
// directly as the index in the Data Type box, so the enum values and the order of the box's
// entries have to match.
TEstimatingDataType EstimatingDataTypeOf(const TqvcxTreeListColumn* AColumn)
{
    if (AColumn->IsNumeric())
        return edtNumber;
    return AColumn->ValueType == QMetaType::Bool ? edtCheckBox : edtText;
}

// Each branch sets all three properties, so nothing of the former type stays behind: a column
// going from Number to Text loses its sum and its right alignment. Any value other than number or
// check box takes the text branch.
void SetEstimatingDataType(TqvcxTreeListColumn* AColumn, TEstimatingDataType AType)
{
    if (AColumn->EditClassName.isEmpty())
        AColumn->EditClassName = cLabelClass;
    switch (AType) {
    case edtNumber:
        AColumn->ValueType = QMetaType::Double;
        AColumn->FooterKind = fsSum;
        AColumn->Alignment = Qt::AlignRight;
        break;
    case edtCheckBox:
        AColumn->ValueType = QMetaType::Bool;
        AColumn->FooterKind = fsNone;
        AColumn->Alignment = Qt::AlignLeft;
        break;
    default:
        AColumn->ValueType = QMetaType::QString;
        AColumn->FooterKind = fsNone;
        AColumn->Alignment = Qt::AlignLeft;
        break;
    }
}

// Both columns are found without regard to case, the units column by its UnitForColumn and the
// served one by its caption. When no column has that caption, the units column is still made and
// shown, but it is not moved. The result is null only when the list's new column is not an
// estimating column.
TqvcxEstimatingTreeListColumn* ShowUnitsColumn(TqvcxTreeList* AList, const QString& AName)
{
    TqvcxEstimatingTreeListColumn* units = nullptr;
    TqvcxTreeListColumn* served = nullptr;
    for (int i = 0; i < AList->ColumnCount(); ++i) {
        auto* c = AsEstimatingColumn(AList->Column(i));
        if (!units && c && c->IsUnitsColumn && c->UnitForColumn.compare(AName, Qt::CaseInsensitive) == 0)
            units = c;
    }
    for (int i = 0; i < AList->ColumnCount() && !served; ++i) {
        auto* c = AList->Column(i);
        const auto* e = AsEstimatingColumn(c);
        // Units columns are passed over, so that one whose own caption equals AName is not taken
        // for the column it has to stand behind.
        if (!(e && e->IsUnitsColumn) && c->Caption.compare(AName, Qt::CaseInsensitive) == 0)
            served = c;
    }
    AList->MyBeginUpdate();
    if (!units) {
        units = AsEstimatingColumn(AList->AddColumn(QStringLiteral("Units")));
        if (units) {
            units->Name = UniqueColumnName(QStringLiteral("GridUntsColumn"), TakenNames(AList));
            units->ValueType = QMetaType::QString;
            units->IsUnitsColumn = true;
            units->UnitForColumn = AName;
        }
    }
    AList->MyEndUpdate();
    if (!units)
        return nullptr;
    QHeaderView* h = AList->header();
    const int u = AList->Model()->ColumnIndex(units);
    if (served) {
        const int s = AList->Model()->ColumnIndex(served);
        // Taking the units section out of the header shifts the sections to its right by one, so
        // the target depends on its side. With the served column at 2 and units at 5, the target
        // is 3. With units at 0 the target is 2, because the served column slides to 1 and units
        // lands right behind it.
        const int target = h->visualIndex(s) + (h->visualIndex(u) > h->visualIndex(s) ? 1 : 0);
        if (h->visualIndex(u) != target)
            h->moveSection(h->visualIndex(u), target);
    }
    AList->setColumnHidden(u, false);
    // A resize to the width a section already has is no change, and the header signals nothing for
    // it. Going through 51 makes the step to 50 a real resize even when the column was 50 wide
    // before.
    h->resizeSection(u, 51);
    h->resizeSection(u, 50);
    AList->Model()->UpdateValues();
    AList->SetLayoutDidChange();
    return units;
}

void DeleteUnitsColumn(TqvcxTreeList* AList, const QString& AName)
{
    for (int i = 0; i < AList->ColumnCount(); ++i) {
        auto* c = AsEstimatingColumn(AList->Column(i));
        if (c && c->IsUnitsColumn && c->UnitForColumn.compare(AName, Qt::CaseInsensitive) == 0) {
            // The loop ends here because the deletion changes the column count and the indexes it
            // runs on.
            AList->DeleteColumn(c);
            return;
        }
    }
}

// ---- The dialog ----------------------------------------------------------------------------------

TEstimatingColumnsForm::TEstimatingColumnsForm(QWidget* AOwner) : TqvForm(AOwner, Qt::Dialog)
{
    setObjectName(QStringLiteral("EstimatingColumnsForm"));
    setWindowTitle(QStringLiteral("Estimating Columns"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PagesToolbar = new QToolBar(this);
    PagesToolbar->setObjectName(QStringLiteral("PagesToolbar"));
    btnAdd = PagesToolbar->addAction(ProgramIcon(QStringLiteral("list-add")), QStringLiteral("Add"), this,
                                     &TEstimatingColumnsForm::btnAddClick);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnCancel = PagesToolbar->addAction(ProgramIcon(QStringLiteral("edit-delete")), QStringLiteral("Delete"), this,
                                        &TEstimatingColumnsForm::btnDeleteClick);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnClose = PagesToolbar->addAction(ProgramIcon(QStringLiteral("window-close")), QStringLiteral("Close"), this,
                                       &TEstimatingColumnsForm::btnCloseClick);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    layout->addWidget(PagesToolbar);
    tList = new QTreeWidget(this);
    tList->setObjectName(QStringLiteral("tList"));
    tList->setColumnCount(5);
    tList->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Data Type"), QStringLiteral("Visible"),
                            QStringLiteral("Show Units"), QStringLiteral("Format")});
    tList->setRootIsDecorated(false);
    tList->header()->setSectionsMovable(false);
    // Every trigger but the current row's change: the window opens with no
    // cell being edited, so one Esc closes it.
    tList->setEditTriggers(QAbstractItemView::EditTriggers(QAbstractItemView::AllEditTriggers) &
                           ~QAbstractItemView::EditTriggers(QAbstractItemView::CurrentChanged));
    layout->addWidget(tList);
    pnlFooter = new QWidget(this);
    pnlFooter->setObjectName(QStringLiteral("pnlFooter"));
    auto* footer = new QHBoxLayout(pnlFooter);
    btnShowMeHow = new QPushButton(QStringLiteral("Show Me How"), pnlFooter);
    btnShowMeHow->setObjectName(QStringLiteral("btnShowMeHow"));
    footer->addWidget(btnShowMeHow);
    footer->addStretch(1);
    // Every change is live: closing is all that is left to do.
    btnCloseForm = new QPushButton(QStringLiteral("Close"), pnlFooter);
    btnCloseForm->setObjectName(QStringLiteral("btnCloseForm"));
    btnCloseForm->setDefault(true);
    connect(btnCloseForm, &QPushButton::clicked, this, &TEstimatingColumnsForm::btnCloseClick);
    footer->addWidget(btnCloseForm);
    layout->addWidget(pnlFooter);
    SetShowMeHowButtonVisible(btnShowMeHow, QStringLiteral("Estimating Columns"));
    // itemChanged also fires for cells that the code sets, which is why RowChanged ignores it
    // while FFilling is set. The two combo boxes are cell widgets and report through their own
    // connections, made in AddRow.
    connect(tList, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* ARow, int AColumn) { RowChanged(ARow, AColumn); });
    resize(560, 320);
}

void TEstimatingColumnsForm::Localize()
{
    TqvForm::Localize();
    setWindowTitle(rs(34200, QStringLiteral("Estimating Columns")));
    btnAdd->setToolTip(rs(16, QStringLiteral("Add")));
    btnCancel->setToolTip(rs(11, QStringLiteral("Cancel")));
    btnClose->setToolTip(rs(19, QStringLiteral("Close")));
    btnCloseForm->setText(rs(19, QStringLiteral("Close")));
    // Show Units is given without a text id, so this heading reads the same in every language.
    tList->setHeaderLabels({rs(50, QStringLiteral("Name")), rs(55, QStringLiteral("Data Type")),
                            rs(54, QStringLiteral("Visible")), QStringLiteral("Show Units"),
                            rs(56, QStringLiteral("Format"))});
}

// The form lives only for this call: the unique_ptr frees it once ShowModal returns. The caption
// is set after Create, so it replaces the title the constructor gave.
void TEstimatingColumnsForm::Execute(QWidget* AOwner, TqvcxTreeList* ATreeList, const TColumnEvents& AAttachEvents,
                                     const QString& ACaption)
{
    std::unique_ptr<TEstimatingColumnsForm> form(TqvForm::Create<TEstimatingColumnsForm>(AOwner));
    form->setWindowTitle(ACaption);
    form->SetTreeList(ATreeList, AAttachEvents);
    form->ShowModal();
}

// Keeps a plain pointer to the grid, so the grid has to outlive the form's use of it. A null grid
// gives an empty list, and Add then does nothing beyond its log entry.
void TEstimatingColumnsForm::SetTreeList(TqvcxTreeList* ATreeList, const TColumnEvents& AAttachEvents)
{
    FTreeList = ATreeList;
    FAttachEvents = AAttachEvents;
    LoadRows();
}

void TEstimatingColumnsForm::showEvent(QShowEvent* AEvent)
{
    TqvForm::showEvent(AEvent);
    AddToActionLog(QStringLiteral("Estimating Columns Form shown"));
    // SetTreeList has filled the rows already; filling them again here makes the form start from
    // the columns as they are when it is shown.
    LoadRows();
}

void TEstimatingColumnsForm::closeEvent(QCloseEvent* AEvent)
{
    AddToActionLog(QStringLiteral("Estimating Columns Form closed"));
    TqvForm::closeEvent(AEvent);
}

// A row can outlast its column, so the stored pointer is returned only if the model still has an
// index for it. Callers treat null as nothing to do.
TqvcxTreeListColumn* TEstimatingColumnsForm::ColumnOf(QTreeWidgetItem* ARow) const
{
    if (!ARow || !FTreeList)
        return nullptr;
    auto* c = static_cast<TqvcxTreeListColumn*>(ARow->data(0, cEstimatingColumnRole).value<void*>());
    return FTreeList->Model()->ColumnIndex(c) >= 0 ? c : nullptr;
}

// Null when the row has no combo box in that cell, since qobject_cast passes a null widget
// through.
QComboBox* TEstimatingColumnsForm::DataTypeBox(QTreeWidgetItem* ARow) const
{
    return qobject_cast<QComboBox*>(tList->itemWidget(ARow, colDataType));
}

QComboBox* TEstimatingColumnsForm::FormatBox(QTreeWidgetItem* ARow) const
{
    return qobject_cast<QComboBox*>(tList->itemWidget(ARow, colFormat));
}

// Rebuilds all rows from the live columns. Units columns get no row, because the Show Units box of
// the column they serve makes and deletes them.
void TEstimatingColumnsForm::LoadRows()
{
    FFilling = true;
    tList->clear();
    for (int i = 0; FTreeList && i < FTreeList->ColumnCount(); ++i) {
        TqvcxTreeListColumn* c = FTreeList->Column(i);
        const auto* e = AsEstimatingColumn(c);
        if (!(e && e->IsUnitsColumn))
            AddRow(c);
    }
    FFilling = false;
}

QTreeWidgetItem* TEstimatingColumnsForm::AddRow(TqvcxTreeListColumn* AColumn)
{
    // The former value is put back at the end, not simply false: LoadRows calls this in the middle
    // of its own fill, btnAddClick with the flag clear.
    const bool filling = FFilling;
    FFilling = true;
    // The constructor appends the row to tList at once, so the cells set below already raise
    // itemChanged.
    auto* row = new QTreeWidgetItem(tList);
    row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
    row->setData(0, cEstimatingColumnRole, QVariant::fromValue(static_cast<void*>(AColumn)));
    row->setText(colName, AColumn->Caption);
    const int index = FTreeList->Model()->ColumnIndex(AColumn);
    row->setCheckState(colVisible, FTreeList->isColumnHidden(index) ? Qt::Unchecked : Qt::Checked);
    const auto* e = AsEstimatingColumn(AColumn);
    row->setCheckState(colShowUnits, e && e->ShowUnits ? Qt::Checked : Qt::Unchecked);
    auto* type = new QComboBox(tList);
    type->addItems({QStringLiteral("Text"), QStringLiteral("Number"), QStringLiteral("Check Box")});
    type->setCurrentIndex(EstimatingDataTypeOf(AColumn));
    tList->setItemWidget(row, colDataType, type);
    // Unlike currentIndexChanged, activated is raised by the user's choice and not by
    // setCurrentIndex, so this handler needs no FFilling test.
    connect(type, &QComboBox::activated, this, [this, row](int AIndex) { DataTypeChosen(row, AIndex); });
    auto* format = new QComboBox(tList);
    format->setEditable(true);
    format->addItems({QStringLiteral("0.00"), QStringLiteral("0.0#"), QStringLiteral("0.0"), QStringLiteral("0.#"),
                      QStringLiteral("0"), QStringLiteral("#,##0.00"), QStringLiteral("#,##0.0#"),
                      QStringLiteral("#,##0.0"), QStringLiteral("#,##0.#"), QStringLiteral("#,##0"),
                      QStringLiteral("$0.00"), QStringLiteral("$#,##0.00")});
    // With no entry selected, the edit field can show the column's own format, even an empty one
    // or one that is not in the list.
    format->setCurrentIndex(-1);
    format->setEditText(AColumn->FooterFormat);
    tList->setItemWidget(row, colFormat, format);
    // This is raised whenever the text changes, so a format reaches the grid while it is being
    // typed, without waiting for Enter.
    connect(format, &QComboBox::currentTextChanged, this, [this, row](const QString& AText) {
        if (!FFilling)
            FormatChosen(row, AText);
    });
    FFilling = filling;
    return row;
}

void TEstimatingColumnsForm::RowChanged(QTreeWidgetItem* ARow, int AColumn)
{
    if (FFilling)
        return;
    TqvcxTreeListColumn* c = ColumnOf(ARow);
    if (!c)
        return;
    // The index is looked up for each change, because added or deleted columns shift it.
    const int index = FTreeList->Model()->ColumnIndex(c);
    switch (AColumn) {
    case colName:
        if (c->Caption != ARow->text(colName)) {
            // The units column keeps the name it serves.
            c->Caption = ARow->text(colName);
            // The caption was written straight to the column, so the header has to be told to draw
            // this section again.
            emit FTreeList->Model()->headerDataChanged(Qt::Horizontal, index, index);
            FTreeList->Model()->UpdateValues();
            FTreeList->SetLayoutDidChange();
        }
        break;
    case colVisible:
        FTreeList->setColumnHidden(index, ARow->checkState(colVisible) != Qt::Checked);
        FTreeList->SetLayoutDidChange();
        break;
    case colShowUnits: {
        const bool on = ARow->checkState(colShowUnits) == Qt::Checked;
        // A column that is not an estimating column has no ShowUnits flag to keep, but its units
        // column is made or deleted all the same.
        if (auto* e = AsEstimatingColumn(c))
            e->ShowUnits = on;
        if (on)
            ShowUnitsColumn(FTreeList, ARow->text(colName));
        else
            DeleteUnitsColumn(FTreeList, ARow->text(colName));
        FTreeList->SetLayoutDidChange();
        break;
    }
    default:
        break;
    }
    FTreeList->viewport()->update();
}

// AIndex is cast straight to the enum: index 1, Number, becomes edtNumber and gives double values,
// right aligned, with a sum. The footer is updated because a new type can switch the sum on or
// off.
void TEstimatingColumnsForm::DataTypeChosen(QTreeWidgetItem* ARow, int AIndex)
{
    TqvcxTreeListColumn* c = ColumnOf(ARow);
    if (!c)
        return;
    SetEstimatingDataType(c, TEstimatingDataType(AIndex));
    FTreeList->Model()->UpdateValues();
    FTreeList->UpdateFooter();
    FTreeList->SetLayoutDidChange();
}

void TEstimatingColumnsForm::FormatChosen(QTreeWidgetItem* ARow, const QString& AText)
{
    TqvcxTreeListColumn* c = ColumnOf(ARow);
    if (!c)
        return;
    c->FooterFormat = AText;
    FTreeList->UpdateFooter();
    FTreeList->viewport()->update();
    FTreeList->SetLayoutDidChange();
}

void TEstimatingColumnsForm::btnAddClick()
{
    AddToActionLog(QStringLiteral("Estimating Columns Form: Add toolbar button clicked"));
    if (!FTreeList)
        return;
    FTreeList->MyBeginUpdate();
    TqvcxTreeListColumn* c = FTreeList->AddColumn(QStringLiteral("NewColumn"));
    c->Name = UniqueColumnName(QStringLiteral("TreeListColumn"), TakenNames(FTreeList));
    c->ValueType = QMetaType::QString;
    if (c->EditClassName.isEmpty())
        c->EditClassName = cLabelClass;
    c->Alignment = c->IsNumeric() ? Qt::AlignRight : Qt::AlignLeft;
    // The caller's callbacks are attached once the name, value type and alignment are set, and
    // before the update ends.
    if (FAttachEvents)
        FAttachEvents(c);
    FTreeList->MyEndUpdate();
    FTreeList->setColumnHidden(FTreeList->Model()->ColumnIndex(c), false);
    FTreeList->SetLayoutDidChange();
    // Only the new row is added, so the other rows stay as they are. Opening its name cell lets
    // the user type the caption at once, and RowChanged carries it to the column.
    QTreeWidgetItem* row = AddRow(c);
    tList->setCurrentItem(row, colName);
    tList->editItem(row, colName);
}

void TEstimatingColumnsForm::btnDeleteClick()
{
    AddToActionLog(QStringLiteral("Estimating Columns Form: Delete toolbar button clicked"));
    QTreeWidgetItem* row = tList->currentItem();
    // ColumnOf accepts a null row, so a click with no current row ends at the test below.
    TqvcxTreeListColumn* c = ColumnOf(row);
    if (!row || !c)
        return;
    try {
        FTreeList->DeleteColumn(c);
    } catch (...) {
        // The row goes whatever happened to the column.
    }
    // Deleting the item also takes it out of the tree. The last remaining row then becomes
    // current, so further Delete clicks continue from the end of the list.
    delete row;
    if (tList->topLevelItemCount() > 0)
        tList->setCurrentItem(tList->topLevelItem(tList->topLevelItemCount() - 1), colName);
}

void TEstimatingColumnsForm::btnCloseClick() { close(); }
