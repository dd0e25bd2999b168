#pragma once
// The "Columns" dialog: edits the columns of a tree list over the object
// tree. One row per column with its visibility and its caption, which names
// the property the column shows; columns can be added and deleted.
#include "shell/forms/qvForm.h"

#include <QStringList>

class QAction;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TqvcxTreeList;
class TqvcxTreeListColumn;

// ABase, or ABase followed by 2, 3, ... : the first that is not taken
// (ignoring case).
QString UniqueColumnName(const QString& ABase, const QStringList& ATaken);

class TTreeListColumnsForm : public TqvForm
{
    Q_OBJECT
public:
    explicit TTreeListColumnsForm(QWidget* AOwner = nullptr);

    // Shows the dialog modally on the tree list's columns; true when it
    // ended with OK (Close ends it with Cancel).
    static bool Execute(TqvcxTreeList* ATreeList);
    void SetTreeList(TqvcxTreeList* ATreeList);
    void Localize() override;

    void AddClick();
    void DeleteClick();
    void CloseClick();
    // The row's column, nil when none.
    TqvcxTreeListColumn* ColumnOf(QTreeWidgetItem* ARow) const;

    QToolBar* Toolbar = nullptr;
    QAction* btnAdd = nullptr;
    QAction* btnDelete = nullptr;
    QAction* btnClose = nullptr;
    QTreeWidget* cxTreeList1 = nullptr;

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    void FillRows();
    void RowChanged(QTreeWidgetItem* ARow, int AColumn);
    TqvcxTreeList* FTreeList = nullptr;
    bool FFilling = false;
};
