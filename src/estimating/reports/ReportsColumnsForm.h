#pragma once
// The "Reports Columns" dialog: one row per column of the reports grid (its
// key and units columns excepted) with its name, data type, formula,
// visibility, units column, number format and group summaries. Every change
// goes straight to the grid's column; there is no cancel, and the reports
// window saves its view afterwards.
#include "shell/forms/qvForm.h"
#include "shell/qvTreeListModel.h"

#include <QComboBox>

class QAction;
class QPushButton;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TReportsForm;
class TqvcxTreeList;

// A list box that fills its entries each time it drops down.
class TqvRefillComboBox : public QComboBox
{
public:
    using QComboBox::QComboBox;
    std::function<void(TqvRefillComboBox*)> OnInitPopup;
    void showPopup() override
    {
        if (OnInitPopup)
            OnInitPopup(this);
        QComboBox::showPopup();
    }
};

class TReportsColumnsForm : public TqvForm
{
    Q_OBJECT
public:
    enum {
        colName = 0, colDataType, colFormula, colVisible, cxColumnShowUnits, colFormat, colGroupSummary, colGroupFormat,
        colGroupFooterFormat, EditorColumnCount
    };
    explicit TReportsColumnsForm(QWidget* AOwner = nullptr);

    // Shows the dialog modally over the reports grid's columns.
    static void Execute(TReportsForm* AReports, TqvcxTreeList* AView);
    void SetView(TReportsForm* AReports, TqvcxTreeList* AView);
    void LoadColumns();
    // Whether a summary kind is offered for the column.
    static bool GetKindEnabled(const TqvcxTreeListColumn* AColumn, TqvFooterKind AKind);
    // The texts the row's "Group Summary" drop-down offers.
    QStringList GroupSummaryChoices(QTreeWidgetItem* ARow) const;

    void btnAddClick();
    void btnDeleteClick();
    void btnRefreshClick();
    void btnCloseClick() { close(); }

    // The row's grid column (nil when it is gone) and its list cells.
    TqvcxTreeListColumn* ColumnOf(QTreeWidgetItem* ARow) const;
    QComboBox* Box(QTreeWidgetItem* ARow, int AEditorColumn) const;
    QTreeWidgetItem* Row(int AIndex) const;
    // A list cell's text chosen or typed, applied as the user's change.
    void SetCellText(QTreeWidgetItem* ARow, int AEditorColumn, const QString& AText);

    QToolBar* Toolbar = nullptr;
    QAction* btnAdd = nullptr;
    QAction* btnDelete = nullptr;
    QAction* btnRefresh = nullptr;
    QAction* btnClose = nullptr;
    QTreeWidget* ColumnTree = nullptr;
    QPushButton* btnShowMeHow = nullptr;
    QPushButton* RzBitBtn1 = nullptr;

    void Localize() override;

protected:
    void closeEvent(QCloseEvent* AEvent) override;

private:
    QTreeWidgetItem* AddRow(TqvcxTreeListColumn* AColumn);
    void ColumnTreeNodeChanged(QTreeWidgetItem* ARow, int AEditorColumn);
    TReportsForm* FReports = nullptr;
    TqvcxTreeList* fview = nullptr;
    bool FFilling = false;
};
