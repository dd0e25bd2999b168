#pragma once
// "Under The Hood": the developers' and support's work area. It shows the
// raw object tree from Root down with each object's loading state, follows
// the model through the form broadcaster, dumps the focused object's state
// and offers the commands that add objects and storages of any class, move,
// copy, paste, delete, load, unload, rebuild and edit them. The setting
// "Show Under The Hood Screen" creates and frees it (ShowUnderTheHoodScreen).
#include "model/qvTreeObjects.h"
#include "shell/forms/qvDockForm.h"

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class TqvcxTreeList;
class TqvcxTreeListNode;
class TqvRibbon;
class TqvRibbonGroup;

class TUnderTheHoodForm : public TqvFormDockForm
{
    Q_OBJECT
public:
    explicit TUnderTheHoodForm(QWidget* AMainForm);
    ~TUnderTheHoodForm() override;
    int32_t GetDefaultIndex() const override { return 100; }

    // ---- Notifications --------------------------------------------------------------
    void ObjectAdded(TqvObject* AObject) override;
    void ObjectRemoved(TqvObject* AObject) override;
    void ObjectChanged(TqvObject* AObject) override;
    void ObjectOrderChanged(TqvObject* AObject) override;
    void ObjectUnloaded(TqvTreeObject* AObject) override;
    void AliasLinked(TqvAlias* AAlias) override;
    void AliasUnLinked(TqvAlias* AAlias) override;
    void DoBeginUpdate() override;
    void DoEndUpdate() override;
    void ProcessKeyDown(int AKey, TShiftState AShift, bool& Handled) override;
    // Rebuilds the tree from Root, reopening what is remembered as expanded
    // in this tree; the focused object and the top row stay.
    void RefreshForm() override;

    // ---- Commands (each does nothing without a focused object) ------------------------
    TqvTreeObject* FocusedObject() const;
    void EditObject();
    void EditPropertiesAdvanced();
    void CopySelected(const QString& ALogLine);
    void PasteAtFocused(const QString& ALogLine);
    // Asks first; on Yes deletes the selected objects (one below another
    // selected one goes with it) in one posted group "Delete Items".
    void DeleteSelected(const QString& ALogLine);
    void BulkUpdateProperties();
    void BrowseToDataFolder();
    void OpenDocEditor();
    void LoadFocusedTree();
    void UnloadFocused();
    void BreakFocusedLink();
    void TestFocused();
    void RebuildFocused();
    // A new object of the class as the focused object's last child (posted
    // group "New Item").
    void AddObject(TqvClass AClass);
    void AddStorageWizard();
    void MoveUp();
    void MoveOut();
    void MoveIn();
    void MoveDown();

    // The texts of the state panels.
    static QString ObjectStateText(TqvTreeObject* AObject, int ANodeChildCount);
    static QString LocksText();

    bool IgnoreObjectAdded() const { return FIgnoreObjectAdded; }

    // ---- Controls ------------------------------------------------------------------------
    TqvRibbon* dxRibbon1 = nullptr;
    TqvRibbonGroup* barCustom1 = nullptr;
    TqvRibbonGroup* barDevelopers = nullptr;
    TqvRibbonGroup* barDisclaimer = nullptr;
    QLabel* lblDisclaimer = nullptr;
    QAction* btnProperties = nullptr;
    QAction* btnCopy = nullptr;
    QAction* btnPaste = nullptr;
    QAction* btnDelete = nullptr;
    QAction* btnRefresh = nullptr;
    QAction* btnBulkUpdate = nullptr;
    QAction* btnBrowseFolder = nullptr;
    QAction* btnMoveUp = nullptr;
    QAction* btnMoveOut = nullptr;
    QAction* btnMoveIn = nullptr;
    QAction* btnMoveDown = nullptr;
    QAction* btnDocEditor = nullptr;
    TqvcxTreeList* cxTreeList1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPlainTextEdit* Memo2 = nullptr;
    QPlainTextEdit* Memo3 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QMenu* miAdd = nullptr;
    QMenu* miAddStorage = nullptr;
    QAction* miStorageWizard = nullptr;
    QAction* miDelete = nullptr;
    QAction* miCopy = nullptr;
    QAction* miPaste = nullptr;
    QAction* miLoadTree = nullptr;
    QAction* miUnload = nullptr;
    QAction* miBreakLink = nullptr;
    QAction* miPropertiesAdvanced = nullptr;
    QAction* miTest = nullptr;
    QAction* miRebuild = nullptr;

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    void BuildRibbon();
    void BuildMenus();
    // Runs a command; a failure is shown, never passed on.
    void Guarded(const std::function<void()>& ACommand);
    // The handling of an added object: its stale nodes go and it gets a node
    // under every node of its parent (and of the parent's aliases), placed by
    // order index, with nodes for its children when its child list is loaded.
    TqvcxTreeListNode* AddObjectNodes(TqvTreeObject* AObject);
    // Nodes for the object's children in order-index order; descends into the
    // children remembered as expanded (collected in AExpand).
    void FillNode(TqvcxTreeListNode* ANode, TqvTreeObject* AObject, QList<TqvcxTreeListNode*>& AExpand);
    void NodeExpanded(TqvcxTreeListNode* ANode);
    void NodeCollapsed(TqvcxTreeListNode* ANode);
    void FocusedNodeChanged(TqvcxTreeListNode* ANode);
    void ShowRootNode();
    void FocusObject(TqvTreeObject* AObject);
    void RunMove(TqvcxTreeListNode* ANeighbour, const QString& AGroup, TMoveAction AMove, bool AExpandNeighbour);
    QList<TqvcxTreeListNode*> NodesOf(const TqvTreeObject* AObject) const;
    QString CellText(int AColumn, TqvcxTreeListNode* ANode, const QVariant& AValue) const;

    bool FIgnoreObjectAdded = false;
    // Set while the tree is rebuilt or a node collapsed by the form itself:
    // expanding and collapsing then neither load nor change the marks.
    bool FRebuilding = false;
    int FUpdateDepth = 0;
    int FCommandDepth = 0;
    friend void ShowUnderTheHoodScreen(bool AShow);
};

// The form while it exists.
extern TUnderTheHoodForm* UnderTheHoodForm;

// Creates the form docked in the main window (when the main window exists
// and the form does not), or frees it; with no form to free, its pending
// dock registration is dropped.
void ShowUnderTheHoodScreen(bool AShow);

// Makes the shell services' "Show Under The Hood Screen" reach this unit
// (program start-up; the window tests call it too).
void RegisterUnderTheHoodForm();
