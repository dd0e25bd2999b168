/*
 * Lists the columns of the reports grid in a tree and applies edits to them at once. Name, formula
 * and check cells arrive through itemChanged in ColumnTreeNodeChanged, while the list cells are
 * combo boxes whose text changes go to SetCellText. Both find the grid column through ColumnOf,
 * which checks the row's stored pointer against the model. FFilling is raised while code fills
 * cells, so that these handlers don't mistake the filling for a user's edit. SetView must come
 * before the dialog is shown, as it supplies the view and loads the rows.
 */
#include "estimating/reports/ReportsColumnsForm.h"

#include "estimating/reports/ReportsForm.h"

#include "base/qvActionLog.h"
#include "base/qvLocalize.h"
#include "shell/qvHelpVideos.h"
#include "shell/qvImageLists.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

namespace {
// Holds the row's grid column as a void pointer, stored on cell 0; ColumnOf is its reader.
constexpr int cReportsColumnRole = Qt::UserRole + 1;
// The position of a text is the numeric value of its TqvFooterKind, and the code converts both
// ways by index. Reordering the list alone would apply the wrong summaries.
const QStringList cKindTexts{QString(), QStringLiteral("Sum"), QStringLiteral("Min"), QStringLiteral("Max"),
                             QStringLiteral("Count"), QStringLiteral("Average")};

// An unknown text gives index -1 and an empty one 0, and both mean no summary; "Count" gives 4,
// which is cast to the kind.
TqvFooterKind KindOfText(const QString& AText)
{
    const qsizetype i = cKindTexts.indexOf(AText);
    return i > 0 ? TqvFooterKind(i) : fsNone;
}

// Reduces the column's value type to one of the three texts of the Data Type box. What is neither
// numeric nor boolean shows as Text. The spellings must match the list in AddRow and the
// comparisons in SetCellText.
QString DataTypeText(const TqvcxTreeListColumn* AColumn)
{
    if (AColumn->IsNumeric())
        return QStringLiteral("Number");
    if (AColumn->ValueType == QMetaType::Bool)
        return QStringLiteral("Check Box");
    return QStringLiteral("Text");
}
}

TReportsColumnsForm::TReportsColumnsForm(QWidget* AOwner) : TqvForm(AOwner, Qt::Dialog)
{
    setObjectName(QStringLiteral("ReportsColumnsForm"));
    setWindowTitle(QStringLiteral("Reports Columns"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Toolbar = new QToolBar(this);
    Toolbar->setObjectName(QStringLiteral("Toolbar"));
    btnAdd = Toolbar->addAction(ProgramIcon(QStringLiteral("list-add")), QStringLiteral("Add"), this, &TReportsColumnsForm::btnAddClick);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnDelete = Toolbar->addAction(ProgramIcon(QStringLiteral("edit-delete")), QStringLiteral("Delete"), this, &TReportsColumnsForm::btnDeleteClick);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    btnRefresh = Toolbar->addAction(ProgramIcon(QStringLiteral("view-refresh")), QStringLiteral("Refresh"), this, &TReportsColumnsForm::btnRefreshClick);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    btnClose = Toolbar->addAction(ProgramIcon(QStringLiteral("window-close")), QStringLiteral("Close"), this, &TReportsColumnsForm::btnCloseClick);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    layout->addWidget(Toolbar);
    ColumnTree = new QTreeWidget(this);
    ColumnTree->setObjectName(QStringLiteral("ColumnTree"));
    ColumnTree->setColumnCount(EditorColumnCount);
    ColumnTree->setRootIsDecorated(false);
    ColumnTree->header()->setSectionsMovable(false);
    // A row made current (as the list's focus does when the window opens)
    // opens no cell editor, so one Esc closes the window.
    ColumnTree->setEditTriggers(QAbstractItemView::EditTriggers(QAbstractItemView::AllEditTriggers) &
                                ~QAbstractItemView::EditTriggers(QAbstractItemView::CurrentChanged));
    layout->addWidget(ColumnTree);
    auto* footer = new QWidget(this);
    auto* footerLayout = new QHBoxLayout(footer);
    btnShowMeHow = new QPushButton(QStringLiteral("Show Me How"), footer);
    btnShowMeHow->setObjectName(QStringLiteral("btnShowMeHow"));
    footerLayout->addWidget(btnShowMeHow);
    footerLayout->addStretch(1);
    RzBitBtn1 = new QPushButton(QStringLiteral("Close"), footer);
    RzBitBtn1->setObjectName(QStringLiteral("RzBitBtn1"));
    connect(RzBitBtn1, &QPushButton::clicked, this, &TReportsColumnsForm::btnCloseClick);
    footerLayout->addWidget(RzBitBtn1);
    layout->addWidget(footer);
    SetShowMeHowButtonVisible(btnShowMeHow, QStringLiteral("Report Columns"));
    // This signal covers the text and check cells. The combo boxes sit on top of their cells and
    // don't raise it, so AddRow connects them separately.
    connect(ColumnTree, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* ARow, int AColumn) { ColumnTreeNodeChanged(ARow, AColumn); });
    // Runs after the widgets exist, because it writes to the actions and the tree header.
    Localize();
    resize(1000, 360);
}

void TReportsColumnsForm::Localize()
{
    TqvForm::Localize();
    setWindowTitle(rs(6100, QStringLiteral("Reports Columns")));
    btnAdd->setToolTip(rs(16, QStringLiteral("Add")));
    btnDelete->setToolTip(rs(17, QStringLiteral("Delete")));
    btnRefresh->setToolTip(rs(18, QStringLiteral("Refresh")));
    btnClose->setToolTip(rs(19, QStringLiteral("Close")));
    // The labels follow the order of the column enum, from colName to colGroupFooterFormat; a new
    // editor column needs its label at the same position.
    ColumnTree->setHeaderLabels({rs(50, QStringLiteral("Name")), rs(55, QStringLiteral("Data Type")),
                                 rs(57, QStringLiteral("Formula")), rs(54, QStringLiteral("Visible")),
                                 QStringLiteral("Show Units"), rs(56, QStringLiteral("Format")),
                                 QStringLiteral("Group Summary"), rs(6101, QStringLiteral("Group Format")),
                                 rs(6102, QStringLiteral("Group Footer Format"))});
}

void TReportsColumnsForm::Execute(TReportsForm* AReports, TqvcxTreeList* AView)
{
    // The pointer owns the dialog and deletes it when Execute returns, so nothing may keep the
    // form afterwards.
    std::unique_ptr<TReportsColumnsForm> form(TqvForm::Create<TReportsColumnsForm>(AReports));
    form->SetView(AReports, AView);
    AddToActionLog(QStringLiteral("Reports Columns Form shown"));
    form->ShowModal();
    // Drops the rows, and with them the stored column pointers, before the reports window goes on
    // with its own handling of the columns.
    form->ColumnTree->clear();
    if (AReports)
        AReports->cxGrid1TableView1Customization();
}

void TReportsColumnsForm::SetView(TReportsForm* AReports, TqvcxTreeList* AView)
{
    // Both pointers are set before LoadColumns, which reads the view to build the rows.
    FReports = AReports;
    fview = AView;
    LoadColumns();
}

void TReportsColumnsForm::closeEvent(QCloseEvent* AEvent)
{
    // An open cell editor writes its text first.
    if (QWidget* w = ColumnTree->focusWidget())
        w->clearFocus();
    TqvForm::closeEvent(AEvent);
}

// Row positions can't serve as column numbers, since LoadColumns leaves some columns out, so the
// row carries a pointer. The pointer is looked up in the model on each call, and a column that has
// gone gives null. A null result also covers a missing row or view, which callers rely on.
TqvcxTreeListColumn* TReportsColumnsForm::ColumnOf(QTreeWidgetItem* ARow) const
{
    if (!ARow || !fview)
        return nullptr;
    auto* c = static_cast<TqvcxTreeListColumn*>(ARow->data(0, cReportsColumnRole).value<void*>());
    return fview->Model()->ColumnIndex(c) >= 0 ? c : nullptr;
}

// Returns null for a cell without a combo box, such as Name or Visible, so callers test the
// result.
QComboBox* TReportsColumnsForm::Box(QTreeWidgetItem* ARow, int AEditorColumn) const
{
    return ARow ? qobject_cast<QComboBox*>(ColumnTree->itemWidget(ARow, AEditorColumn)) : nullptr;
}

QTreeWidgetItem* TReportsColumnsForm::Row(int AIndex) const { return ColumnTree->topLevelItem(AIndex); }

void TReportsColumnsForm::LoadColumns()
{
    // Setting check states and texts raises itemChanged, which would write the values just read
    // back to the columns and mark the layout as changed.
    FFilling = true;
    ColumnTree->clear();
    for (int i = 0; fview && i < fview->ColumnCount(); ++i) {
        TqvcxTreeListColumn* c = fview->Column(i);
        // Null for a column that isn't a grid column; such a column has no units flag, so
        // Customizable alone decides whether it gets a row.
        const auto* g = AsGridColumn(c);
        if (c->Customizable && !(g && g->IsUnitsColumn))
            AddRow(c);
    }
    FFilling = false;
}

QTreeWidgetItem* TReportsColumnsForm::AddRow(TqvcxTreeListColumn* AColumn)
{
    // The former value is restored at the end instead of false: when LoadColumns calls, the flag
    // must stay up for the rows still to come.
    const bool filling = FFilling;
    FFilling = true;
    const auto* g = AsGridColumn(AColumn);
    // The row belongs to the tree from here on, so the settings below already raise itemChanged
    // and need the flag.
    auto* row = new QTreeWidgetItem(ColumnTree);
    row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
    row->setData(0, cReportsColumnRole, QVariant::fromValue(static_cast<void*>(AColumn)));
    row->setText(colName, AColumn->Caption);
    row->setText(colFormula, g ? g->Formula : QString());
    const int index = fview->Model()->ColumnIndex(AColumn);
    row->setCheckState(colVisible, fview->isColumnHidden(index) ? Qt::Unchecked : Qt::Checked);
    row->setCheckState(cxColumnShowUnits, g && g->ShowUnits ? Qt::Checked : Qt::Unchecked);
    // Builds one list cell. An editable box shows the column's text even if it isn't among the
    // items; a fixed box can only select an item, so an unknown text falls back to the first. The
    // tree owns the box once it is set as the item's widget.
    const auto list = [this, row](int AColumn, const QStringList& AItems, bool AEditable, const QString& AText) {
        auto* box = new TqvRefillComboBox(ColumnTree);
        box->setEditable(AEditable);
        box->addItems(AItems);
        if (AEditable)
            box->setEditText(AText);
        else
            box->setCurrentIndex(std::max<qsizetype>(0, AItems.indexOf(AText)));
        ColumnTree->setItemWidget(row, AColumn, box);
        connect(box, &QComboBox::currentTextChanged, this, [this, row, AColumn](const QString& AValue) {
            // Without this test, the refilling done by code would come back as edits.
            if (!FFilling)
                SetCellText(row, AColumn, AValue);
        });
        return box;
    };
    list(colDataType, {QStringLiteral("Text"), QStringLiteral("Number"), QStringLiteral("Check Box")}, false,
         DataTypeText(AColumn));
    list(colFormat,
         {QStringLiteral("0.00"), QStringLiteral("#,##0.00"), QStringLiteral("$0.00"), QStringLiteral("$#,##0.00"),
          QStringLiteral("Grand Total: 0.00"), QStringLiteral("Grand Total: #,##0.00"),
          QStringLiteral("Grand Total: $0.00"), QStringLiteral("Grand Total: $#,##0.00")},
         true, AColumn->FooterFormat);
    auto* kinds = static_cast<TqvRefillComboBox*>(
        list(colGroupSummary, GroupSummaryChoices(row), false, cKindTexts.value(AColumn->GroupSummary.Kind)));
    // The kinds offered follow the column's type at each drop-down.
    kinds->OnInitPopup = [this, row](TqvRefillComboBox* ABox) {
        const QString current = ABox->currentText();
        // Clearing the box changes its text to empty, which would otherwise reach SetCellText and
        // remove the column's group summary just by opening the list.
        const QSignalBlocker block(ABox);
        ABox->clear();
        ABox->addItems(GroupSummaryChoices(row));
        // The choice is found again by text because its position depends on the type: Max is item
        // 3 for a number but item 2 for a date.
        ABox->setCurrentIndex(std::max<qsizetype>(0, GroupSummaryChoices(row).indexOf(current)));
    };
    list(colGroupFormat,
         {QStringLiteral("0.00"), QStringLiteral("#,##0.00"), QStringLiteral("$0.00"), QStringLiteral("$#,##0.00")},
         true, AColumn->GroupSummary.Format);
    list(colGroupFooterFormat,
         {QStringLiteral("0.00"), QStringLiteral("#,##0.00"), QStringLiteral("$0.00"), QStringLiteral("$#,##0.00"),
          QStringLiteral("Sub Total: 0.00"), QStringLiteral("Sub Total: #,##0.00"), QStringLiteral("Sub Total: $0.00"),
          QStringLiteral("Sub Total: $#,##0.00")},
         true, AColumn->GroupFooterSummary.Format);
    FFilling = filling;
    return row;
}

// Decides by the column's type: a number gets every kind, a date gets Min and Max, and other types
// get neither. No summary and Count are offered in every case, even for a null column, since
// counting needs no arithmetic.
bool TReportsColumnsForm::GetKindEnabled(const TqvcxTreeListColumn* AColumn, TqvFooterKind AKind)
{
    if (AKind == fsNone || AKind == fsCount)
        return true;
    // A lookup column is turned away even when its values are numbers, so it is left with Count.
    if (!AColumn || AColumn->EditClassName.contains(QStringLiteral("Lookup"), Qt::CaseInsensitive)
        || AColumn->ValueType == QMetaType::UnknownType)
        return false;
    const bool date = AColumn->ValueType == QMetaType::QDateTime || AColumn->ValueType == QMetaType::QDate;
    const bool numeric = AColumn->IsNumeric() || date || AColumn->ValueType == QMetaType::UChar;
    if (!numeric)
        return false;
    // Dates can be compared but not added up, so Sum and Average are refused.
    return !(date && (AKind == fsSum || AKind == fsAverage));
}

QStringList TReportsColumnsForm::GroupSummaryChoices(QTreeWidgetItem* ARow) const
{
    const TqvcxTreeListColumn* c = ColumnOf(ARow);
    QStringList result;
    // Relies on the kinds being consecutive from fsNone to fsAverage. The empty text comes first
    // because fsNone is always enabled; a text column yields the empty text and Count.
    for (int k = fsNone; k <= fsAverage; ++k)
        if (GetKindEnabled(c, TqvFooterKind(k)))
            result << cKindTexts[k];
    return result;
}

// Reached from two sides. A call from code finds the box showing another text, changes the box and
// returns; the box's signal then calls again with matching text, and that second pass changes the
// column. The change is thus applied once, whichever side it started from.
void TReportsColumnsForm::SetCellText(QTreeWidgetItem* ARow, int AEditorColumn, const QString& AText)
{
    TqvcxTreeListColumn* c = ColumnOf(ARow);
    QComboBox* box = Box(ARow, AEditorColumn);
    if (!c)
        return;
    if (box && box->currentText() != AText) {
        // The box's own change signal comes back here.
        if (box->isEditable()) {
            box->setEditText(AText);
        } else {
            const int i = box->findText(AText);
            // A fixed box can't show a text it doesn't list, so the text is added before it is
            // selected.
            if (i < 0)
                box->addItem(AText);
            box->setCurrentIndex(box->findText(AText));
        }
        return;
    }
    // Changes a neighbouring box without its signal running this method again. The caller must
    // then update the column itself, as the quiet change reaches only the screen. The old flag
    // value is put back, so nesting works.
    const auto setBoxQuietly = [this, ARow](int AColumn, const QString& AValue) {
        const bool filling = FFilling;
        FFilling = true;
        if (QComboBox* b = Box(ARow, AColumn)) {
            if (b->isEditable()) {
                b->setEditText(AValue);
            } else {
                if (b->findText(AValue) < 0)
                    b->addItem(AValue);
                b->setCurrentIndex(b->findText(AValue));
            }
        }
        FFilling = filling;
    };
    auto* g = AsGridColumn(c);
    switch (AEditorColumn) {
    case colDataType:
        // A grid column takes its type by name, another column takes the meta type directly. The
        // alignment follows the type: numbers to the right, the rest to the left.
        if (AText == QLatin1String("Number")) {
            if (g)
                g->SetValueTypeName(QStringLiteral("Float"));
            else
                c->ValueType = QMetaType::Double;
            c->Alignment = Qt::AlignRight;
        } else if (AText == QLatin1String("Check Box")) {
            if (g)
                g->SetValueTypeName(QStringLiteral("Boolean"));
            else
                c->ValueType = QMetaType::Bool;
            c->Alignment = Qt::AlignLeft;
        } else {
            if (g)
                g->SetValueTypeName(QStringLiteral("String"));
            else
                c->ValueType = QMetaType::QString;
            c->Alignment = Qt::AlignLeft;
            // Turning a column into text drops its footer kinds and its group summary, which may
            // be a sum that text can't supply. The box is emptied quietly because the summary has
            // just been removed.
            c->FooterKind = fsNone;
            c->MoreFooterSummaries.clear();
            if (FReports)
                FReports->ShowColumnInGroupSummary(c, fsNone);
            setBoxQuietly(colGroupSummary, QString());
        }
        fview->Model()->UpdateValues();
        break;
    case colFormat:
        c->FooterFormat = AText;
        break;
    case colGroupSummary: {
        const TqvFooterKind kind = KindOfText(AText);
        if (FReports)
            FReports->ShowColumnInGroupSummary(c, kind);
        if (kind != fsNone) {
            // The new kind takes the format that the neighbouring box shows, so a format entered
            // there is used. Choosing no kind clears both the stored format and the box.
            c->GroupSummary.Format = Box(ARow, colGroupFormat) ? Box(ARow, colGroupFormat)->currentText() : QString();
        } else {
            c->GroupSummary.Format.clear();
            setBoxQuietly(colGroupFormat, QString());
        }
        break;
    }
    case colGroupFormat: {
        c->GroupSummary.Format = AText;
        QComboBox* kinds = Box(ARow, colGroupSummary);
        // A format without a kind would have nothing to format, so one is chosen: Sum for a
        // number, Count for a date or text, where Sum isn't enabled.
        if (kinds && kinds->currentText().isEmpty()) {
            const TqvFooterKind kind = GetKindEnabled(c, fsSum) ? fsSum : fsCount;
            setBoxQuietly(colGroupSummary, cKindTexts[kind]);
            if (FReports)
                FReports->ShowColumnInGroupSummary(c, kind);
        }
        break;
    }
    case colGroupFooterFormat:
        c->GroupFooterSummary.Format = AText;
        break;
    default:
        break;
    }
    // The switch cases end here, so the grid is rearranged, its footer recalculated and the layout
    // marked as changed after any applied list edit.
    fview->ArrangeRecords();
    fview->UpdateFooter();
    fview->viewport()->update();
    fview->SetLayoutDidChange();
}

// Applies an edited text or check cell. FFilling is tested first, as this also runs for cells that
// code sets; a row whose column has gone is ignored.
void TReportsColumnsForm::ColumnTreeNodeChanged(QTreeWidgetItem* ARow, int AEditorColumn)
{
    if (FFilling)
        return;
    TqvcxTreeListColumn* c = ColumnOf(ARow);
    if (!c)
        return;
    const int index = fview->Model()->ColumnIndex(c);
    auto* g = AsGridColumn(c);
    switch (AEditorColumn) {
    case colName:
        if (c->Caption != ARow->text(colName)) {
            // A units column stays tied to the name it was made for.
            c->Caption = ARow->text(colName);
            // The caption is assigned directly to the column, so the model's signal is sent here
            // for attached views to refresh that header.
            emit fview->Model()->headerDataChanged(Qt::Horizontal, index, index);
        }
        break;
    case colFormula:
        if (g)
            g->Formula = ARow->text(colFormula);
        else if (!ARow->text(colFormula).isEmpty()) {
            // A column that isn't a grid column has no formula to store, so the typed text is
            // wiped from the cell. The flag keeps that wipe from calling this handler again.
            const bool filling = FFilling;
            FFilling = true;
            ARow->setText(colFormula, QString());
            FFilling = filling;
        }
        break;
    case colVisible:
        // The view asks for hidden while the cell says visible, hence the reversed test.
        fview->setColumnHidden(index, ARow->checkState(colVisible) != Qt::Checked);
        break;
    case cxColumnShowUnits: {
        const bool on = ARow->checkState(cxColumnShowUnits) == Qt::Checked;
        if (g)
            g->ShowUnits = on;
        // ShowUnits merely records the choice; the units column itself is added or removed by the
        // reports window, which is given the name shown in the row.
        if (FReports) {
            if (on)
                FReports->ShowOrAddUnitsColumn(ARow->text(colName));
            else
                FReports->DeleteUnitsColumn(ARow->text(colName));
        }
        break;
    }
    default:
        // Returns instead of breaking, so a change in another cell neither marks the layout nor
        // repaints the grid.
        return;
    }
    fview->SetLayoutDidChange();
    fview->viewport()->update();
}

void TReportsColumnsForm::btnAddClick()
{
    if (!fview || !FReports)
        return;
    AddToActionLog(QStringLiteral("Reports Columns Form: Add toolbar button clicked"));
    ColumnTree->closePersistentEditor(ColumnTree->currentItem(), ColumnTree->currentColumn());
    TqvcxGridColumn* c = FReports->NewGridColumn(QStringLiteral("GridColumn"), QStringLiteral("NewColumn"));
    // The type and visibility are set before AddRow, which copies the column's state into the new
    // row's cells.
    c->SetValueTypeName(QStringLiteral("String"));
    fview->setColumnHidden(fview->Model()->ColumnIndex(c), false);
    fview->SetLayoutDidChange();
    fview->viewport()->update();
    QTreeWidgetItem* row = AddRow(c);
    // The new row becomes current at its Name cell, ready for the placeholder name to be replaced.
    ColumnTree->setCurrentItem(row, colName);
}

void TReportsColumnsForm::btnDeleteClick()
{
    AddToActionLog(QStringLiteral("Reports Columns Form: Delete toolbar button clicked"));
    QTreeWidgetItem* row = ColumnTree->currentItem();
    TqvcxTreeListColumn* c = ColumnOf(row);
    // A found column also proves that the view exists, since ColumnOf returns null without one, so
    // the view needs no test of its own below.
    if (!row || !c || ColumnTree->currentColumn() < 0)
        return;
    // Its units column, if any, stays.
    fview->DeleteColumn(c);
    // Deleting the item takes it out of the tree. It follows the column's deletion, and neither
    // pointer is used afterwards.
    delete row;
    // The last remaining row becomes current, not the neighbour of the deleted one; an empty tree
    // has no row to select.
    if (ColumnTree->topLevelItemCount() > 0)
        ColumnTree->setCurrentItem(ColumnTree->topLevelItem(ColumnTree->topLevelItemCount() - 1), colName);
}

void TReportsColumnsForm::btnRefreshClick()
{
    // Reloads the data of the reports window alone; the rows of this dialog aren't rebuilt here.
    if (FReports)
        FReports->ReloadData();
}
