#pragma once
// The "Lists" tab: the list data sources under \Lists that list-valued
// properties draw their choices from. Left, a searchable tree of everything
// under \Lists; right, the focused list: a grid over a database list's rows
// (filtered in memory, rows edited for a table of a database-file list
// storage) or the lines of a simple list. Commands: New (the new list
// wizard), Delete, Properties, New Folder and New Folder As Sub-Item.
#include "model/qvObjectGuard.h"
#include "shell/forms/qvDockForm.h"
#include "shell/qvSearchMarks.h"
#include "shell/qvcxTreeList.h"

#include <QSqlDatabase>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSqlTableModel;
class QStackedWidget;
class QTableView;
class QTimer;
class QToolBar;
class QToolButton;
class TqvDataSet;
class TqvDataSetFilterProxy;
class TqvDataSetTableModel;
class TqvList;
class TqvNavBar;
class TqvGradientSplitter;

class TListsForm : public TqvFormDockForm
{
    Q_OBJECT
public:
    explicit TListsForm(QWidget* AMainForm);
    ~TListsForm() override;
    int32_t GetDefaultIndex() const override { return 50; }

    // ---- Notifications ------------------------------------------------------------
    void ObjectAdded(TqvObject* AObject) override;
    void ObjectChanged(TqvObject* AObject) override;
    void ObjectRemoved(TqvObject* AObject) override;
    void ObjectOrderChanged(TqvObject* AObject) override;
    void SettingChanged(TqvProperty* AProp) override;
    void RefreshForm() override;
    void DoBeginUpdate() override;
    void DoEndUpdate() override;
    bool GetSelectedObject(TqvTreeObject*& AObject) override;

    // ---- The tree ---------------------------------------------------------------------
    // Rebuilds the tree from \Lists for the search text; inside a form update
    // it only notes that a fill is due.
    void FillTree();
    // The search mark of an object (hidden, shown, matching).
    TqvSearchFlag SearchMark(const TqvTreeObject* AObject) const { return FMarks.Mark(AObject); }
    bool EditChangedWhileUpdating() const { return FEditChangedWhileUpdating; }

    // ---- Commands ---------------------------------------------------------------------
    void btnNewClick();
    void btnDeleteClick();
    void btnPropertiesClick();
    void btnNewFolderClick() { NewFolder(false); }
    void btnNewSubItemClick() { NewFolder(true); }
    void btnRefreshLayoutClick();
    void btnErrorClick();
    void cbParseFormulasClick();

    // ---- The right side -----------------------------------------------------------------
    // The list whose rows or lines are shown (nil: none).
    TqvList* ShownList() const;
    // Shows the list (nil: the right side is left as it is).
    void ShowList(TqvList* AList);
    // Whether the grid's rows can be appended, edited and deleted.
    bool RowsEditable() const { return FTableModel != nullptr; }
    // The filter row's text of a grid column.
    void SetColumnFilter(int AColumn, const QString& AText);
    // Stores the grid's view into the shown list's "ViewData" in the group
    // "Grid Layout Change" (the column moves and resizes do so once they
    // settle).
    void SaveGridView();
    // The navigator: a page up or down, a new row at the end, post or
    // cancel the pending row edits, delete the current row.
    void PriorPage();
    void NextPage();
    void InsertRow();
    bool PostRows();
    void CancelRows();
    void DeleteRow();

    // ---- Controls -----------------------------------------------------------------------
    QToolBar* dxBarNote = nullptr;
    QAction* btnNew = nullptr;
    QAction* btnDelete = nullptr;
    QAction* btnProperties = nullptr;
    QToolButton* btnNewFolder = nullptr;
    QAction* btnNewSubItem = nullptr;
    TqvGradientSplitter* splitter = nullptr;
    TqvNavBar* dxNavBar = nullptr;
    QLabel* lblSearch = nullptr;
    QPushButton* btnRefreshLayout = nullptr;
    QLineEdit* edtSearch = nullptr;
    TqvcxTreeList* tlLists = nullptr;
    QStackedWidget* PageControl = nullptr;
    QWidget* tsDBList = nullptr;
    QWidget* tsSimpleList = nullptr;
    QWidget* pnlError = nullptr;
    QLabel* lblError = nullptr;
    QPushButton* btnError = nullptr;
    QWidget* FilterRow = nullptr;
    QList<QLineEdit*> FilterEdits;
    QTableView* gridDBTableView = nullptr;
    QToolBar* cxNavigator1 = nullptr;
    QAction* navPriorPage = nullptr;
    QAction* navNextPage = nullptr;
    QAction* navInsert = nullptr;
    QAction* navDelete = nullptr;
    QAction* navPost = nullptr;
    QAction* navCancel = nullptr;
    QPlainTextEdit* txtSimpleList = nullptr;
    QCheckBox* cbParseFormulas = nullptr;
    TqvDataSetFilterProxy* FilterProxy = nullptr;
    QTimer* FViewSaveTimer = nullptr;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void NewFolder(bool AAsSubItem);
    void AddNodes(TqvcxTreeListNode* AParentNode, TqvTreeObject* AObject, QList<TqvcxTreeListNode*>& AMatched);
    void FocusedNodeChanged();
    void ShowError(const QString& AText);
    // Frees the shown rows: the models, the dataset and the editing connection.
    void ReleaseRows();
    // Opens the table of a database-file list storage for editing; false
    // when the list is none.
    bool OpenTableForEditing(TqvList* AList);
    void BuildFilterRow();
    void PlaceFilterRow();
    void RestoreGridView(const QByteArray& AData);
    QByteArray GridView() const;
    void ApplyColorScheme(const QString& AScheme);
    void UpdateNavigator();
    void SimpleListTextChanged();

    TqvSearchMarks FMarks;
    bool FEditChangedWhileUpdating = false;
    bool FRefreshing = false;
    bool FFilling = false;
    bool FRestoringView = false;
    bool txtSimpleListChanged = false;
    bool FSimpleListGroupOpen = false;
    bool FSettingSimpleList = false;
    TqvGuardedRef<TqvTreeObject> FShownList;
    std::unique_ptr<TqvDataSet> FDataSet;
    TqvDataSetTableModel* FDataSetModel = nullptr;
    QSqlTableModel* FTableModel = nullptr;
    QString FEditConnectionName;
};

extern TListsForm* ListsForm;

// The \Lists folder (nil when missing).
TqvTreeObject* ListsFolder();
// \Lists, made as a folder when missing.
TqvTreeObject* NeedListsFolder();

// Adds the tab to the home screen's work areas (at program set-up).
void RegisterListsForm();
