/*
 * Edits a tree list's columns in place: a change reaches the list at once, with no copy to apply
 * or discard. FillRows makes one row per model column and stores the column's pointer in it;
 * RowChanged turns a ticked box or an edited caption back into a change of the list, finding the
 * column through ColumnOf. FFilling is raised while the code builds rows, so that the signals this
 * causes are not taken for user edits. SetTreeList has to run first: without a tree list the table
 * stays empty and the handlers return early.
 */
#include "workspace/sidebars/TreeListColumnsForm.h"

#include "base/qvLocalize.h"
#include "shell/qvImageLists.h"
#include "shell/qvcxTreeList.h"

#include <QAction>
#include <QHeaderView>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

namespace {
// Column 0 of a row keeps the address of its column under this role, as a void pointer.
constexpr int cTreeListColumnRole = Qt::UserRole + 1;
}

// Tries the bare base first, then counts up from 2. With "gridcolumn" and "GridColumn2" taken, the
// base "GridColumn" fails, 2 fails and "GridColumn3" is returned.
QString UniqueColumnName(const QString& ABase, const QStringList& ATaken)
{
    QString name = ABase;
    for (int n = 2; ATaken.contains(name, Qt::CaseInsensitive); ++n)
        name = ABase + QString::number(n);
    return name;
}

TTreeListColumnsForm::TTreeListColumnsForm(QWidget* AOwner) : TqvForm(AOwner, Qt::Dialog)
{
    setObjectName(QStringLiteral("TreeListColumnsForm"));
    setWindowTitle(QStringLiteral("Columns"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Toolbar = new QToolBar(this);
    btnAdd = Toolbar->addAction(ProgramIcon(QStringLiteral("list-add")), QStringLiteral("Add"), this,
                                &TTreeListColumnsForm::AddClick);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnDelete = Toolbar->addAction(ProgramIcon(QStringLiteral("edit-delete")), QStringLiteral("Delete"), this,
                                   &TTreeListColumnsForm::DeleteClick);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    btnClose = Toolbar->addAction(ProgramIcon(QStringLiteral("window-close")), QStringLiteral("Close"), this,
                                  &TTreeListColumnsForm::CloseClick);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    layout->addWidget(Toolbar);
    cxTreeList1 = new QTreeWidget(this);
    cxTreeList1->setObjectName(QStringLiteral("cxTreeList1"));
    cxTreeList1->setColumnCount(2);
    cxTreeList1->setHeaderHidden(true);
    cxTreeList1->setRootIsDecorated(false);
    cxTreeList1->header()->resizeSection(0, 20);
    cxTreeList1->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::DoubleClicked
                                 | QAbstractItemView::EditKeyPressed);
    layout->addWidget(cxTreeList1);
    // itemChanged also fires for changes made by code, so code that builds rows has to raise
    // FFilling around them.
    connect(cxTreeList1, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* ARow, int AColumn) { RowChanged(ARow, AColumn); });
    // The order matters: setFixedSize freezes the size that resize has just set.
    resize(260, 300);
    setFixedSize(size());
}

void TTreeListColumnsForm::Localize()
{
    TqvForm::Localize();
    setWindowTitle(rs(42200, QStringLiteral("Columns")));
    btnAdd->setToolTip(rs(16, QStringLiteral("Add")));
    btnDelete->setToolTip(rs(17, QStringLiteral("Delete")));
    btnClose->setToolTip(rs(19, QStringLiteral("Close")));
}

// The form lives for this one call and is freed on return, also when ShowModal throws. A nil tree
// list gives a form without owner that is not positioned.
bool TTreeListColumnsForm::Execute(TqvcxTreeList* ATreeList)
{
    QWidget* owner = ATreeList ? ATreeList->window() : nullptr;
    std::unique_ptr<TTreeListColumnsForm> form(TqvForm::Create<TTreeListColumnsForm>(owner));
    form->SetTreeList(ATreeList);
    // Puts the form's centre on the owner's. The form is 260 by 300, so its own centre is (129,
    // 149); an owner centred at (800, 500) places it at (671, 351).
    if (owner)
        form->move(owner->geometry().center() - form->rect().center());
    return form->ShowModal() == mrOk;
}

void TTreeListColumnsForm::SetTreeList(TqvcxTreeList* ATreeList)
{
    FTreeList = ATreeList;
    FillRows();
}

// Refills on each showing, because the list's columns may have changed since SetTreeList.
void TTreeListColumnsForm::showEvent(QShowEvent* AEvent)
{
    TqvForm::showEvent(AEvent);
    FillRows();
}

// The stored pointer can outlive its column, so it is looked up in the model before it is handed
// out. Callers have to test for nil.
TqvcxTreeListColumn* TTreeListColumnsForm::ColumnOf(QTreeWidgetItem* ARow) const
{
    if (!ARow || !FTreeList)
        return nullptr;
    auto* c = static_cast<TqvcxTreeListColumn*>(ARow->data(0, cTreeListColumnRole).value<void*>());
    // Only a column the list still has.
    return FTreeList->Model()->ColumnIndex(c) >= 0 ? c : nullptr;
}

void TTreeListColumnsForm::FillRows()
{
    FFilling = true;
    cxTreeList1->clear();
    TqvTreeListModel* model = FTreeList ? FTreeList->Model() : nullptr;
    for (int i = 0; model && i < model->ColumnCount(); ++i) {
        TqvcxTreeListColumn* c = model->Column(i);
        auto* row = new QTreeWidgetItem(cxTreeList1);
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
        row->setCheckState(0, FTreeList->isColumnHidden(i) ? Qt::Unchecked : Qt::Checked);
        row->setText(1, c->Caption);
        row->setData(0, cTreeListColumnRole, QVariant::fromValue(static_cast<void*>(c)));
    }
    FFilling = false;
}

// Column 0 is the visibility box, column 1 the caption. A caption equal to the present one is
// skipped, which saves refilling all rows.
void TTreeListColumnsForm::RowChanged(QTreeWidgetItem* ARow, int AColumn)
{
    if (FFilling)
        return;
    TqvcxTreeListColumn* c = ColumnOf(ARow);
    if (!c)
        return;
    const int index = FTreeList->Model()->ColumnIndex(c);
    if (AColumn == 0) {
        FTreeList->setColumnHidden(index, ARow->checkState(0) != Qt::Checked);
    } else if (AColumn == 1 && c->Caption != ARow->text(1)) {
        // The caption names the property shown: every row is refilled.
        c->Caption = ARow->text(1);
        emit FTreeList->Model()->headerDataChanged(Qt::Horizontal, index, index);
        FTreeList->Model()->UpdateValues();
    }
    FTreeList->viewport()->update();
}

void TTreeListColumnsForm::AddClick()
{
    if (!FTreeList)
        return;
    // The names are collected before the new column exists, so its own name cannot count as taken.
    QStringList taken;
    TqvTreeListModel* model = FTreeList->Model();
    for (int i = 0; i < model->ColumnCount(); ++i)
        taken << model->Column(i)->Name;
    FTreeList->MyBeginUpdate();
    TqvcxTreeListColumn* c = FTreeList->AddColumn(QString());
    c->Name = UniqueColumnName(QStringLiteral("GridColumn"), taken);
    FTreeList->MyEndUpdate();
    FTreeList->setColumnHidden(model->ColumnIndex(c), false);
    // The row is appended by hand, leaving the other rows as they are. Its caption cell starts
    // empty like the column's caption, and the row becomes current so that Delete acts on it.
    FFilling = true;
    auto* row = new QTreeWidgetItem(cxTreeList1);
    row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
    row->setCheckState(0, Qt::Checked);
    row->setData(0, cTreeListColumnRole, QVariant::fromValue(static_cast<void*>(c)));
    FFilling = false;
    cxTreeList1->setCurrentItem(row);
}

// Deletes the current row's column by rebuilding the list: the settings of the others are saved,
// all columns cleared and the saved ones added again in their old order. FillRows must follow,
// because the rows still hold pointers to the former columns.
void TTreeListColumnsForm::DeleteClick()
{
    QTreeWidgetItem* row = cxTreeList1->currentItem();
    cxTreeList1->closePersistentEditor(row, 1);
    TqvcxTreeListColumn* c = ColumnOf(row);
    if (!c)
        return;
    // The model frees columns from the end only: the others are put back.
    struct TKept
    {
        QString Caption, Name;
        int Tag;
        QMetaType::Type Type;
        bool Hidden;
        int Width;
    };
    TqvTreeListModel* model = FTreeList->Model();
    QList<TKept> kept;
    // Hidden state and width are read by the old index and written back by the new one. With
    // columns A, B, C and B deleted, C's are read at 2 and restored at 1.
    for (int i = 0; i < model->ColumnCount(); ++i)
        if (TqvcxTreeListColumn* k = model->Column(i); k != c)
            kept << TKept{k->Caption, k->Name, k->Tag, k->ValueType, FTreeList->isColumnHidden(i),
                          FTreeList->columnWidth(i)};
    FTreeList->ClearColumns();
    for (int i = 0; i < kept.size(); ++i) {
        TqvcxTreeListColumn* k = FTreeList->AddColumn(kept[i].Caption);
        k->Name = kept[i].Name;
        k->Tag = kept[i].Tag;
        k->ValueType = kept[i].Type;
        FTreeList->setColumnHidden(i, kept[i].Hidden);
        FTreeList->setColumnWidth(i, kept[i].Width);
    }
    model->UpdateValues();
    FillRows();
}

// Execute returns false after this, yet the edits made so far stay in the list.
void TTreeListColumnsForm::CloseClick()
{
    // Moving the focus ends a cell edit, keeping its text.
    cxTreeList1->setFocus();
    SetModalResult(mrCancel);
    if (isVisible())
        close();
}
