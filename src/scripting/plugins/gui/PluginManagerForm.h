#pragma once
// The plugin manager ("Tools Manager"): the subtree of "\Plugins" in a tree
// list, searchable by name, where plugins and their folders are made,
// edited, deleted and tried out. One window at a time, not modal; it follows
// the model through the form broadcaster.
#include "model/qvTreeObjects.h"
#include "shell/forms/qvForm.h"

class QAction;
class QLabel;
class QLineEdit;
class QToolBar;
class TqvcxTreeList;
class TqvcxTreeListColumn;
class TqvcxTreeListNode;

class TPluginManagerForm : public TqvForm
{
    Q_OBJECT
public:
    explicit TPluginManagerForm(QWidget* AOwner = nullptr);
    ~TPluginManagerForm() override;

    // Creates the window (owned by the main window, centred on it) when there
    // is none and shows it; a second call brings the same window up.
    static void Execute();
    // The window while it exists.
    static TPluginManagerForm* Instance();

    TqvcxTreeList* cxTreeList1 = nullptr;
    TqvcxTreeListColumn* cxColumnName = nullptr;
    QToolBar* Toolbar = nullptr;
    QAction* btnAddFolder = nullptr;
    QAction* btnNew = nullptr;
    QAction* btnProperties = nullptr;
    QAction* btnDelete = nullptr;
    QAction* btnExecute = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    // The search text changed while the form was in update mode.
    bool EditChangedWhileUpdating = false;

    void btnAddFolderClick();
    void btnNewClick();
    void btnPropertiesClick();
    void btnDeleteClick();
    void btnExecuteClick();
    // Fills the tree for the search text (held while in update mode).
    void Edit1Change();

    void ObjectAdded(TqvObject* AObject) override;
    void ObjectRemoved(TqvObject* AObject) override;
    void ObjectChanged(TqvObject* AObject) override;
    void DoBeginUpdate() override;
    void DoEndUpdate() override;
    void Localize() override;

protected:
    void showEvent(QShowEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;

private:
    // Where a new object goes: below the focused object, at the top inside a
    // focused folder, else at the top of "\Plugins" (made when missing).
    TqvTreeObject* Placement(TMoveAction& AMoveAction);
    void FillTree();
    bool FShown = false;
};
