#pragma once
// The "Pages" side panel: the job's page folders and pages, under each page
// the takeoff items with sections on it and its overlays (the virtual tree,
// qvPagesVirtualTree.h). Picking a row shows its page in the active plan
// view; the tool bar and the context menu move, copy, paste and delete pages,
// folders and takeoff items; a strip shows the job's plan-room link.
#include "shell/qvcxTreeList.h"
#include "workspace/sidebars/qvTreeSidePanel.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolBar;
class TqvPagesTreeList;
class TqvPage;
class TqvSimpleObjectList;
class TqvTreeObject;

class TPagesSidebarForm : public TqvTreeSidePanel
{
    Q_OBJECT
public:
    explicit TPagesSidebarForm(QWidget* ANavBar);
    ~TPagesSidebarForm() override;

    // ---- Notifications -----------------------------------------------------------
    void ObjectSelectedChanged(TqvObject* AObject) override;
    void ObjectChanged(TqvObject* AObject) override;
    void MouseActionStarted(TMouseAction* AMouseAction) override;
    void MouseActionEnded(TMouseAction* AMouseAction) override;
    void ActivePageChanged(TqvPage* APage) override;
    void AliasLinked(TqvAlias* AAlias) override;
    void ObjectAdded(TqvObject* AObject) override;
    void ObjectRemoved(TqvObject* AObject) override;
    void DoBeginUpdate() override;
    void DoEndUpdate() override;
    void ObjectOrderChanged(TqvObject* AObject) override;
    void Localize() override;
    void ProcessKeyDown(int AKey, TShiftState AShift, bool& Handled) override;
    void FormClosing(TqvForm* AForm) override;
    void RefreshForm() override;

    // ---- Page navigation ---------------------------------------------------------
    void NextPage();
    void PreviousPage();
    void TopPage();

    // Refills the tree list from the virtual tree, filtered by the search text.
    void ReloadListView();
    // Rebuilds the virtual tree from the job, then refills the list.
    void ReloadVirtualTree();
    // The job was closed: the tree forgets its objects.
    void AliasUnLinked(TqvAlias* AAlias) override;

    // ---- Commands ----------------------------------------------------------------
    void PropertiesClick();
    void EditProperties();
    void DeleteClick();
    void DeleteMenuClick();
    void DeleteSelected();
    void AlignOverlayClick();
    void CADLayersClick();
    void AddClick();
    void NewFolderClick();
    void RefreshClick();
    void MoveUpClick();
    void MoveDownClick();
    void MoveLeftClick();
    void MoveRightClick();
    void AdjustPageOrderClick();
    void CopyClick();
    void PasteClick();
    void OpenInNewTabClick();
    void SortByNameClick();
    void ConnectClick();
    void GetMorePagesClick();
    // Fills the context menu for the focused node.
    void PopupMenuPopup();
    // Shows the page of a "Go To Page" entry.
    void GoToPage(TqvPage* APage);
    // The plan-room status (QVFM_PLANROOMSTATUS).
    void PlanRoomStatus(int AStatus);

    // The node's page: its own object when a page, else its nearest page
    // ancestor's; nil without one.
    TqvPage* PageOfNode(TqvcxTreeListNode* ANode) const;
    TqvcxTreeListNode* PageNodeOf(TqvcxTreeListNode* ANode) const;
    // The focused node changed (follows it into the plan view).
    void FocusedNodeChanged();
    // The tree list's selection changed (the global selection follows).
    void SelectionChanged();

    TqvPagesTreeList* tlPages = nullptr;
    QLineEdit* edtSearch = nullptr;
    QLabel* lblSearch = nullptr;
    QToolBar* Toolbar = nullptr;
    QAction* tbProperties = nullptr;
    QAction* tbDelete = nullptr;
    QAction* tbAlignOverlay = nullptr;
    QAction* tbCADLayers = nullptr;
    QAction* tbAdd = nullptr;
    QAction* tbNewFolder = nullptr;
    QAction* tbRefresh = nullptr;
    QAction* tbMoveDown = nullptr;
    QAction* tbMoveUp = nullptr;
    QAction* tbMoveLeft = nullptr;
    QAction* tbMoveRight = nullptr;
    QAction* btnAdjustPageOrder = nullptr;
    QMenu* PopupMenu = nullptr;
    QAction* miProperties = nullptr;
    QAction* miAlignOverlay = nullptr;
    QAction* miCopy = nullptr;
    QAction* miPaste = nullptr;
    QAction* miOpenInNewTab = nullptr;
    QMenu* miGoToPage = nullptr;
    QAction* miSortByName = nullptr;
    QAction* miDelete = nullptr;
    QWidget* pnlPlanRoom = nullptr;
    QLabel* lblPlanRoomStatus = nullptr;
    QPushButton* btnSync = nullptr;
    QPushButton* btnConnect = nullptr;
    QPushButton* btnGetMorePages = nullptr;
    QWidget* pnlCount = nullptr;
    QLabel* lblPagesCount = nullptr;

protected:
    bool event(QEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void showEvent(QShowEvent* AEvent) override;

private:
    // Move Up (false) and Move Down (true) of the selected rows.
    void MoveSelectedPastSibling(bool ADown);
    // Takes a node's page from the virtual tree into the list, recursively.
    void AddListNode(TqvcxTreeListNode* AParent, class TqvVirtualTreeNode* ANode, TqvSimpleObjectList* ASelected,
                     int& APageCount, QList<TqvcxTreeListNode*>& AMatched,
                     QList<QPair<TqvcxTreeListNode*, bool>>& AExpanded, QList<TqvcxTreeListNode*>& ASelect);
    void StoreExpanded(const QModelIndex& AIndex, bool AExpanded);
    // Shows the page found by a walk from the start node (navigation).
    void ShowPageNode(TqvcxTreeListNode* ANode);
    void ShowPageInPlanView(TqvPage* APage);
    TqvTreeObject* JobObject() const;
    void UpdateToolButtons();
    // The list's update lock: no painting, refills wait until it is released.
    void LockList();
    void UnlockList();
    void SetPlanRoomVisible();

    int FFocusHandlerDetached = 0;
    int FListLock = 0;
    bool FRefilling = false;
    // A refill asked for while the list was locked runs when it unlocks.
    bool FReloadPending = false;
    // Pages added while the list was locked: the tree is rebuilt once, when
    // it unlocks, and not for each page.
    bool FVirtualTreePending = false;
    // The last mouse press on the list ("Open in new tab") and whether the
    // mouse is held on it.
    QPoint FLastPressPos;
    bool FMouseDown = false;
};

extern TPagesSidebarForm* PagesSidebarForm;

// Registers the panel for the Takeoff tab's left bar (index 0).
void RegisterPagesSidebarForm();
