#pragma once
// The "Estimating" tab: the open job's takeoff as a tree grid, one row per
// item of the job's "Takeoff" folder and one column per item property chosen
// by the loaded estimating layout, with totals in the grid's footer. The left
// bar lists the saved layouts (items of type "Estimating Layout" below
// Root\Estimating, shared by every job); picking one rebuilds the columns.
// The right bar holds the templates and inputs panels of this tab. Cells are
// edited in place, each edit one posted change group.
#include "estimating/qvcxEstimatingTreeList.h"
#include "model/qvObjectGuard.h"
#include "shell/forms/qvDockForm.h"

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QToolBar;
class TqvNavBar;
class TqvProperty;

class TEstimatingForm : public TqvFormDockForm
{
    Q_OBJECT
public:
    explicit TEstimatingForm(QWidget* AMainForm);
    ~TEstimatingForm() override;
    int32_t GetDefaultIndex() const override { return 30; }

    // ---- Notifications ----------------------------------------------------------
    void ObjectAdded(TqvObject* AObject) override;
    void ObjectChanged(TqvObject* AObject) override;
    void ObjectRemoved(TqvObject* AObject) override;
    void ObjectOrderChanged(TqvObject* AObject) override;
    void AliasLinked(TqvAlias* AAlias) override;
    void AliasUnLinked(TqvAlias* AAlias) override;
    void SettingChanged(TqvProperty* AProp) override;
    void RefreshForm() override;
    bool GetSelectedObject(TqvTreeObject*& AObject) override;
    bool GetSelectedObjects(TqvSimpleTreeObjectList* AList) override;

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
    bool DataValid() const { return FDataValid; }
    // The per-column callbacks every grid column carries.
    TqvEditProperties* GetPropertiesForEdit(TqvcxTreeListColumn* AColumn, TqvcxTreeListNode* ANode);
    QString GetDisplayText(TqvcxTreeListColumn* AColumn, TqvcxTreeListNode* ANode, const QVariant& AValue);
    // Writes an edited cell as the property's formula in one posted group.
    void CellEdited(TqvcxTreeListColumn* AColumn, TqvcxTreeListNode* ANode, const QString& AText);
    // Gives every grid column the callbacks above.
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

    // ---- Controls ------------------------------------------------------------------------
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
    void LayoutFocusedChanged();
    void LoadLayout(TqvTreeObject* ALayout);
    void AddLayoutNodes(TqvcxTreeListNode* AParent, TqvTreeObject* AObject);
    void AddDataRow(TqvcxTreeListNode* AParent, TqvTreeObject* AObject, bool AShowSections,
                    const QList<TqvTreeObject*>& ASelected);
    void RefillRows(TqvTreeObject* AObject);
    void SidebarCollapsedChanged(TqvNavBar* ABar, bool ACollapsed);
    void GridLayoutChanged();
    // The edit's group was posted or cancelled; a held layout save runs.
    void EditGroupClosed();
    void RowExpandedChanged(const QModelIndex& AIndex, bool AExpanded);
    void ShowFooterPopup(int AColumn, const QPoint& AGlobalPos);
    void ShowColumnsMenu(const QPoint& AGlobalPos);
    void SetSectionsChecked(bool AValue);
    TqvTreeObject* TakeoffFolder(bool ACreate) const;

    TqvGuardedRef<TqvTreeObject> FLoadedLayoutItem;
    bool FDataValid = false;
    bool FLayoutHandlerAttached = true;
    bool FLoadingData = false;
    bool FSectionsChecked = false;
    // A group opened when an editor starts (property created, inheritance
    // broken); the edit posts it, an editor closed without one cancels it.
    bool FEditGroupOpen = false;
    // A layout change the user made while an edit group was open.
    bool FSaveAfterEdit = false;
    // Set while the sidebars take their stored states (no change group).
    bool FApplyingSidebars = false;
    bool FFirstShow = true;
};

extern TEstimatingForm* EstimatingForm;

// Adds the tab to the home screen's work areas (at program set-up).
void RegisterEstimatingForm();

// The root folder of the layouts, Root\Estimating, made when missing.
TqvTreeObject* EstimatingLayoutsFolder();
// Root\Estimating\Default as an estimating layout, made when missing.
TqvTreeObject* DefaultEstimatingLayout();
