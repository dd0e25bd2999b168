#pragma once
// The "Estimating" tab: the open job's takeoff as a tree grid, one row per
// item of the job's "Takeoff" folder and one column per item property chosen
// by the loaded estimating layout, with totals in the grid's footer. The left
// bar lists the saved layouts (items of type "Estimating Layout" below
// Root\Estimating, shared by every job); picking one rebuilds the columns.
// The right bar holds the templates and inputs panels of this tab. Cells are
// edited in place, each edit one posted change group. The ribbon's
// commands create, delete, copy, paste and move the takeoff's items, open
// their properties and jump to their pages on the plan; each change is one
// named, posted change group.
#include "estimating/qvcxEstimatingTreeList.h"
#include "model/qvObjectGuard.h"
#include "model/qvTreeObjects.h"
#include "estimating/qvWorkAreaForm.h"

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QToolBar;
class TqvNavBar;
class TqvPage;
class TqvProperty;
class TqvRibbon;
class TqvRibbonGroup;

class TEstimatingForm : public TqvWorkAreaForm
{
    Q_OBJECT
public:
    explicit TEstimatingForm(QWidget* AMainForm);
    ~TEstimatingForm() override;

    // ---- Notifications ----------------------------------------------------------
    void ObjectAdded(TqvObject* AObject) override;
    void ObjectChanged(TqvObject* AObject) override;
    void ObjectRemoved(TqvObject* AObject) override;
    void ObjectOrderChanged(TqvObject* AObject) override;
    void AliasLinked(TqvAlias* AAlias) override;
    void AliasUnLinked(TqvAlias* AAlias) override;
    void RefreshForm() override;

    // ---- Layouts and rows -------------------------------------------------------------
    // Rebuilds the layout tree from Root\Estimating (only while shown).
    void LoadLayoutList();
    // Rebuilds the grid rows from the job's takeoff (only while shown).
    void LoadData();
    // Makes Root\Estimating\Default when missing and applies its sidebar states.
    void LoadSettings();
    // The layout applied to the grid (nil: none saved).
    TqvTreeObject* LoadedLayoutItem() const { return FLoadedLayoutItem.Get(); }
    // Focuses the layout's node in the layout tree, which loads it.
    void PickLayout(TqvTreeObject* ALayout);
    // Gives every grid column the cell callbacks.
    void AttachColumnEvents();

    // ---- Layout commands ---------------------------------------------------------------
    void btnSaveLayoutClick();
    void btnAddLayoutClick();
    void btnDeleteLayoutClick();
    void btnRefreshLayoutClick() { LoadLayoutList(); }
    void btnLayoutPropertiesClick();
    void tbNewFolderClick();
    void btnShowSectionsClick();
    void btnColumnsClick();
    // Sets the footer summary of a column (the footer popup's choice).
    void SetFooterKind(int AColumn, TqvFooterKind AKind);
    // Whether the sections button shows checked.
    bool SectionsChecked() const;

    // ---- Item commands -------------------------------------------------------------------
    // Creates one item of the class and type at the focused row (grid
    // focused) or as the last child of Takeoff, in the posted group
    // "New " + AType; the new row is focused for its name to be typed.
    void NewItem(TqvClass AClass, TMoveAction AMoveAction, const QString& AType);
    // Asks for a type below \Types and creates an item of it.
    void NewFromType(TMoveAction AMoveAction);
    // Deletes the selected rows' objects after asking; ALogText tells where
    // the command came from.
    void DeleteItems(const QString& ALogText);
    void CopyItems(const QString& ALogText);
    // Pastes the item clipboard after the focused row's object (or, as
    // sub-items, into it); without a focused row into Takeoff.
    void PasteItems(const QString& ALogText, bool AAsSubItem);
    void btnMoveUpClick();
    void btnMoveDownClick();
    void btnMoveLeftClick();
    void btnMoveRightClick();
    // The focused row's object, else the first selected one, in its
    // properties (its OnEdit script when it has one).
    void btnPropertiesClick();
    void miEstimatePropertiesClick();
    void miSortByNameClick();
    void btnExpandAllClick();
    void btnCollapseAllClick();
    void btnRefreshClick() { LoadData(); }
    // Writes the grid as shown to "<job name> - Estimate.xlsx" in the user's
    // cache folder and opens it with the desktop's handler.
    void btnExportToExcelClick();
    // Imports a linked template workbook: the file named by the Sender's
    // "File" property, else one the user picks in the job's attachments
    // folder. The new-job wizard calls it with each attachment to import.
    void btnImportExcelClick(TqvTreeObject* Sender = nullptr);
    // The print preview of the grid.
    void btnPrintClick();
    // Rebuilds the Go To Page entry for the focused row (each time the row
    // popup opens).
    void UpdateGotoPageMenu();
    // Shows the page on the Takeoff tab and selects the focused row's
    // sections there with their labels.
    void GotoPage(TqvPage* APage);
    // Shows the item's row: the tab comes forward, the grid is focused, the
    // rows down to it expanded and the row alone selected. False when the
    // item has no row.
    bool GoToItem(TqvTreeObject* AItem);
    void ProcessKeyDown(int AKey, TShiftState AShift, bool& Handled) override;
    void Localize() override;
    // Whether the keyboard focus is in the grid.
    bool GridFocused() const;

    // ---- Controls ------------------------------------------------------------------------
    TqvRibbon* dxRibbon1 = nullptr;
    TqvRibbonGroup* barEstimate = nullptr;
    TqvRibbonGroup* barCopyPaste = nullptr;
    TqvRibbonGroup* barAdjust = nullptr;
    QAction* btnNewFolder = nullptr;
    QAction* btnSubFolder = nullptr;
    QAction* btnNewItem = nullptr;
    QAction* btnNewItemSubItem = nullptr;
    QAction* btnNewArea = nullptr;
    QAction* btnNewAreaSubItem = nullptr;
    QAction* btnNewLinear = nullptr;
    QAction* btnNewLinearSubItem = nullptr;
    QAction* btnNewSegment = nullptr;
    QAction* btnNewSegmentSubItem = nullptr;
    QAction* btnNewCount = nullptr;
    QAction* btnNewCountSubItem = nullptr;
    QAction* btnNewAssembly = nullptr;
    QAction* btnNewAssemblySubItem = nullptr;
    QAction* btnNewPart = nullptr;
    QAction* btnNewPartSubItem = nullptr;
    QAction* btnNewFromType = nullptr;
    QAction* btnNewFromTypeAsSubItem = nullptr;
    QAction* btnDelete = nullptr;
    QAction* btnPrint = nullptr;
    QAction* btnFilter = nullptr;
    QAction* btnRefresh = nullptr;
    QAction* btnProperties = nullptr;
    QAction* btnExpandAll = nullptr;
    QAction* btnCollapseAll = nullptr;
    QAction* btnExportToExcel = nullptr;
    QAction* btnImportExcel = nullptr;
    QAction* btnCopy = nullptr;
    QAction* btnPaste = nullptr;
    QAction* btnPasteAsSubItem = nullptr;
    QAction* btnMoveUp = nullptr;
    QAction* btnMoveLeft = nullptr;
    QAction* btnMoveRight = nullptr;
    QAction* btnMoveDown = nullptr;
    QMenu* pmEstimating = nullptr;
    QAction* miEstimateProperties = nullptr;
    QAction* miDelete = nullptr;
    QMenu* miGotoPage = nullptr;
    QAction* miSortByName = nullptr;
    QAction* miCopy = nullptr;
    QAction* miPaste = nullptr;
    QAction* miPasteAsSubItem = nullptr;
    QAction* miColumns = nullptr;
    QSplitter* Splitter = nullptr;
    TqvNavBar* NavBarLeft = nullptr;
    TqvcxTreeList* tlLayout = nullptr;
    QToolBar* Toolbar = nullptr;
    QAction* tbNewFolder = nullptr;
    QAction* btnSaveLayout = nullptr;
    QAction* btnAddLayout = nullptr;
    QAction* btnDeleteLayout = nullptr;
    QAction* btnRefreshLayout = nullptr;
    QAction* btnLayoutProperties = nullptr;
    QAction* btnShowSections = nullptr;
    QAction* btnColumns = nullptr;
    QLabel* Label1 = nullptr;
    TqvcxEstimatingTreeList* tlEstimating = nullptr;
    TqvNavBar* NavBarRight = nullptr;
    QMenu* ColumnsMenu = nullptr;
    QMenu* FooterPopup = nullptr;

protected:
    void showEvent(QShowEvent* AEvent) override;
    void hideEvent(QHideEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;

private:
    void FormShow();
    void BuildRibbon();
    void BuildPopup();
    // Runs AMove with the broadcaster's messages locked, then refreshes the
    // forms and posts the group.
    void RunMove(const QString& ALogText, const QString& AGroup, const std::function<void()>& AMove);
    // The selected rows' objects in tree order, without those whose
    // ancestor is selected too when ATopOnly.
    QList<TqvTreeObject*> SelectedRowObjects(bool ATopOnly) const;
    void GridSelectionChanged();
    void FocusedRowChanged();
    void LayoutFocusedChanged();
    void LoadLayout(TqvTreeObject* ALayout);
    void AddLayoutNodes(TqvcxTreeListNode* AParent, TqvTreeObject* AObject);
    void AddDataRow(TqvcxTreeListNode* AParent, TqvTreeObject* AObject, bool AShowSections,
                    const QList<TqvTreeObject*>& ASelected);
    void RefillRows(TqvTreeObject* AObject);
    void SidebarCollapsedChanged(TqvNavBar* ABar, bool ACollapsed);
    void GridLayoutChanged();
    // The edit's group was posted or cancelled; a held layout save runs.
    void EditGroupClosed() override;
    void RowExpandedChanged(const QModelIndex& AIndex, bool AExpanded);
    void ShowFooterPopup(int AColumn, const QPoint& AGlobalPos);
    void ShowColumnsMenu(const QPoint& AGlobalPos);
    void SetSectionsChecked(bool AValue);
    TqvTreeObject* TakeoffFolder(bool ACreate) const;

    TqvGuardedRef<TqvTreeObject> FLoadedLayoutItem;
    bool FLayoutHandlerAttached = true;
    bool FLoadingData = false;
    bool FSectionsChecked = false;
    // Set while the sidebars take their stored states (no change group).
    bool FApplyingSidebars = false;
};

extern TEstimatingForm* EstimatingForm;

// Adds the tab to the home screen's work areas (at program set-up).
void RegisterEstimatingForm();

// The root folder of the layouts, Root\Estimating, made when missing.
TqvTreeObject* EstimatingLayoutsFolder();
// Root\Estimating\Default as an estimating layout, made when missing.
TqvTreeObject* DefaultEstimatingLayout();
