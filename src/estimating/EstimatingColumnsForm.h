#pragma once
// The columns editor of an estimating grid: one row per column (units
// columns excepted) with its caption (the property shown), data type,
// visibility, units column and number format. Every change goes straight to
// the caller's live columns; there is no cancel, the caller saves its layout
// through its layout-change handling.
#include "estimating/qvcxEstimatingTreeList.h"
#include "shell/forms/qvForm.h"

class QAction;
class QCheckBox;
class QComboBox;
class QPushButton;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

// The choices of the Data Type cell.
enum TEstimatingDataType { edtText = 0, edtNumber = 1, edtCheckBox = 2 };
// How a column's value type shows in the editor.
TEstimatingDataType EstimatingDataTypeOf(const TqvcxTreeListColumn* AColumn);
// Sets the value type, footer summary and alignment a data type stands for
// (a column without an editor class gets the label class first).
void SetEstimatingDataType(TqvcxTreeListColumn* AColumn, TEstimatingDataType AType);
// Shows the units column of the column captioned AName (made when missing)
// right after that column at width 50.
TqvcxEstimatingTreeListColumn* ShowUnitsColumn(TqvcxTreeList* AList, const QString& AName);
// Frees the first units column serving AName; nothing when there is none.
void DeleteUnitsColumn(TqvcxTreeList* AList, const QString& AName);

class TEstimatingColumnsForm : public TqvForm
{
    Q_OBJECT
public:
    using TColumnEvents = std::function<void(TqvcxTreeListColumn*)>;
    explicit TEstimatingColumnsForm(QWidget* AOwner = nullptr);

    // Shows the dialog modally over the grid's columns. AAttachEvents gives a
    // new column the caller's cell callbacks.
    static void Execute(QWidget* AOwner, TqvcxTreeList* ATreeList, const TColumnEvents& AAttachEvents,
                        const QString& ACaption);
    void SetTreeList(TqvcxTreeList* ATreeList, const TColumnEvents& AAttachEvents);

    void btnAddClick();
    void btnDeleteClick();
    void btnCloseClick();
    // The row's target column (nil when it is gone).
    TqvcxTreeListColumn* ColumnOf(QTreeWidgetItem* ARow) const;
    // The cells of a row: the data type and format boxes, the two check boxes.
    QComboBox* DataTypeBox(QTreeWidgetItem* ARow) const;
    QComboBox* FormatBox(QTreeWidgetItem* ARow) const;
    enum { colName = 0, colDataType = 1, colVisible = 2, colShowUnits = 3, colFormat = 4 };

    QToolBar* PagesToolbar = nullptr;
    QAction* btnAdd = nullptr;
    QAction* btnCancel = nullptr;
    QAction* btnClose = nullptr;
    QTreeWidget* tList = nullptr;
    QWidget* pnlFooter = nullptr;
    QPushButton* btnShowMeHow = nullptr;
    QPushButton* btnCloseForm = nullptr;

    void Localize() override;

protected:
    void showEvent(QShowEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;

private:
    void LoadRows();
    QTreeWidgetItem* AddRow(TqvcxTreeListColumn* AColumn);
    void RowChanged(QTreeWidgetItem* ARow, int AColumn);
    void DataTypeChosen(QTreeWidgetItem* ARow, int AIndex);
    void FormatChosen(QTreeWidgetItem* ARow, const QString& AText);
    TqvcxTreeList* FTreeList = nullptr;
    TColumnEvents FAttachEvents;
    bool FFilling = false;
};
