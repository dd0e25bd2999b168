#pragma once
// The "Templates" tab: every template tab of every storage (the children of
// the "Templates" folder of each storage under \Storages, plus \Types unless
// the setting "Hide Types Tab" is on) as a tab of a movable tab strip, and
// the selected tab's templates as a tree grid whose columns show template
// properties. The right bar holds a templates panel, the source of the
// templates dragged onto this tree. Tabs keep their place in "TabOrderIndex";
// tabs the user hid are listed by GUID in "Templates\Hidden Tabs". The
// ribbon's commands create, delete, copy, paste and move templates, edit
// them and manage the tabs, each change in a named, posted change group.
#include "estimating/qvcxEstimatingTreeList.h"
#include "model/qvObjectGuard.h"
#include "model/qvTreeObjects.h"
#include "estimating/qvWorkAreaForm.h"

#include <QHash>
#include <QTabBar>

class QAction;
class QFileDialog;
class QMenu;
class QToolButton;
class TqvCustomDrawImageList;
class TqvGradientSplitter;
class TqvNavBar;
class TqvProperty;
class TqvRibbon;
class TqvRibbonGroup;
class TTemplatesForm;

// The tab strip: tabs painted in their storage's colour, the Types tab's
// text orange, the current tab bold; a tab dragged to a new place stores the
// new order once the mouse is released.
class TTemplatesTabBar : public QTabBar
{
    Q_OBJECT
public:
    explicit TTemplatesTabBar(TTemplatesForm* AForm);

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    QSize tabSizeHint(int AIndex) const override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;

private:
    TTemplatesForm* FForm;
};

class TTemplatesForm : public TqvWorkAreaForm
{
    Q_OBJECT
public:
    explicit TTemplatesForm(QWidget* AMainForm);
    ~TTemplatesForm() override;

    // ---- Notifications --------------------------------------------------------------
    void ObjectAdded(TqvObject* AObject) override;
    void ObjectChanged(TqvObject* AObject) override;
    void ObjectRemoved(TqvObject* AObject) override;
    void ObjectOrderChanged(TqvObject* AObject) override;
    void ObjectUnloaded(TqvTreeObject* AObject) override;
    void SettingChanged(TqvProperty* AProp) override;
    void RefreshForm() override { ReloadTabs(); }
    void Localize() override;
    void ProcessKeyDown(int AKey, TShiftState AShift, bool& Handled) override;

    // ---- Tabs -----------------------------------------------------------------------------
    // Rebuilds the tabs from the storages (only while shown; hidden, the
    // next show rebuilds) and shows the selected tab's tree.
    void ReloadTabs();
    void ClearTabs();
    // Adds the tab of AItem (any tab of it goes first) at its place by
    // "TabOrderIndex"; an item without one gets the number of tabs present.
    int AddTab(TqvTreeObject* AItem);
    // Shows or hides the tab and keeps "Templates\Hidden Tabs" in step.
    void HideShowTab(int ATab, bool AShow);
    // The object of a tab (nil when none or gone), of the selected tab, and
    // the tab of an object (-1 none).
    TqvTreeObject* TabObject(int ATab) const;
    TqvTreeObject* SelectedTabObject() const { return TabObject(Tabs->currentIndex()); }
    int TabOfObject(const TqvTreeObject* AObject) const;
    // The Types tab (-1 when not shown).
    int TypesTab() const;
    // The background of a tab: its storage's "COLOR" (invalid when none).
    QColor TabColor(int ATab) const;
    // Stores every tab's place as its "TabOrderIndex" (group "Tab Order
    // Change"); a tab dragged by the mouse does so on release.
    void StoreTabOrder();

    // ---- The tree ---------------------------------------------------------------------------
    // Rebuilds the columns and the tree of the selected tab.
    void LoadSelectedTab();
    void LoadGridLayout();
    void SaveGridLayout();
    TqvcxTreeListColumn* AddNewColumn(const QString& AName);
    // Gives every column the cell callbacks; an edited cell shows the new
    // result, or nothing when it is not of the column's type.
    void AttachColumnEvents();

    // ---- Commands ----------------------------------------------------------------------------
    // A new template of the class and type right after the focused template
    // (maBelow) or as its last child (maIntoBottom); without a focused node
    // as the selected tab's last child. One posted group "New " + AType.
    void NewItem(TqvClass AClass, TMoveAction APlace, const QString& AType);
    void NewFromType(TMoveAction APlace);
    void DeleteItems();
    void CopyItems();
    void PasteItems(bool AAsSubItem);
    void MoveUp();
    void MoveDown();
    void MoveLeft();
    void MoveRight();
    void EditProperties();
    void EditTabProperties();
    void ReloadFocused();
    void SortByName();
    void EditColumns();
    void EditFormLayout();
    void NewTab();
    void DeleteTab();
    void HideTab();
    // The selected tab to a template archive, asking for the file; a
    // template archive chosen by the user into the templates or types.
    void ExportTab();
    void ImportTab();
    // Rebuilds the "Hidden Tabs" submenu and the tab list menu.
    void UpdateHiddenTabsMenu();
    void UpdateTabListMenu();
    void UpdateColumnsPopup();
    void UpdatePopupMenu(bool AOverNode);

    // ---- Controls ------------------------------------------------------------------------------
    TqvRibbon* dxRibbon1 = nullptr;
    TqvRibbonGroup* barTemplateTools = nullptr;
    TqvRibbonGroup* barClipboard = nullptr;
    TqvRibbonGroup* barAdjust = nullptr;
    QAction* btnNewFolder = nullptr;
    QAction* btnNewFolderAsSubItem = nullptr;
    QAction* btnNewItem = nullptr;
    QAction* btnNewItemAsSubItem = nullptr;
    QAction* btnNewArea = nullptr;
    QAction* btnNewAreaAsSubItem = nullptr;
    QAction* btnNewLinear = nullptr;
    QAction* btnNewLinearAsSubItem = nullptr;
    QAction* btnNewSegment = nullptr;
    QAction* btnNewSegmentAsSubItem = nullptr;
    QAction* btnNewCount = nullptr;
    QAction* btnNewCountAsSubItem = nullptr;
    QAction* btnNewAssembly = nullptr;
    QAction* btnNewAssemblyAsSubItem = nullptr;
    QAction* btnNewPart = nullptr;
    QAction* btnNewPartAsSubItem = nullptr;
    QAction* btnNewTool = nullptr;
    QAction* btnNewToolAsSubItem = nullptr;
    QAction* btnDelete = nullptr;
    QAction* btnColumns = nullptr;
    QAction* btnNewTab = nullptr;
    QAction* btnFormLayout = nullptr;
    QAction* btnProperties = nullptr;
    QAction* btnRefresh = nullptr;
    QAction* btnExportTab = nullptr;
    QAction* btnImportTab = nullptr;
    QAction* btnCopy = nullptr;
    QAction* btnPaste = nullptr;
    QAction* btnPasteAsSubItem = nullptr;
    QAction* btnMoveLeft = nullptr;
    QAction* btnMoveUp = nullptr;
    QAction* btnMoveDown = nullptr;
    QAction* btnMoveRight = nullptr;
    TTemplatesTabBar* Tabs = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    TqvcxEstimatingTreeList* cxTreeList1 = nullptr;
    TqvGradientSplitter* JvOutlookSplitter2 = nullptr;
    TqvNavBar* NavBarRight = nullptr;
    QMenu* PopupMenu = nullptr;
    QAction* miProperties = nullptr;
    QAction* miDelete = nullptr;
    QAction* miReload = nullptr;
    QAction* miSortByName = nullptr;
    QAction* miCopy = nullptr;
    QAction* miPaste = nullptr;
    QAction* miPasteAsSubItem = nullptr;
    QAction* miColumns = nullptr;
    QMenu* pmTabsMenu = nullptr;
    QAction* miTabProperties = nullptr;
    QAction* miNewTab = nullptr;
    QAction* miDeleteTab = nullptr;
    QAction* miExportTab = nullptr;
    // The file dialogs of Export Tab and Import Tab, made on first use.
    QFileDialog* ExportTemplateItemsDialog = nullptr;
    QFileDialog* ImportTemplateItemsDialog = nullptr;
    QAction* miHideTab = nullptr;
    QMenu* miHiddenTabs = nullptr;
    QMenu* ColumnsPopup = nullptr;
    QAction* ColumnsSeparator = nullptr;
    QAction* miBestFitAll = nullptr;
    // The tab list of SpeedButton1 (made on first use).
    QMenu* TabListMenu = nullptr;
    TqvCustomDrawImageList* TabImages = nullptr;

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    friend class TTemplatesTabBar;
    void BuildRibbon();
    void BuildMenus();
    void FormShow();
    void TabChanged();
    void TabMoved();
    // The tab's caption and picture from its object.
    void BindTab(int ATab, TqvTreeObject* AItem);
    int ImageIndexOf(TqvTreeObject* AItem);
    void DrawTabImage(int AIndex, QPainter* ACanvas, int X, int Y);
    void NodeExpanded(TqvcxTreeListNode* ANode);
    void NodeCollapsed(TqvcxTreeListNode* ANode);
    void GridLayoutChanged();
    void EditGroupClosed() override;
    void TreeSelectionChanged();
    void SidebarCollapsedChanged(bool ACollapsed);
    // Runs a move of the focused template next to the neighbour node.
    void RunMove(TqvcxTreeListNode* ANeighbour, const QString& AGroup, TMoveAction AMove, bool APostFirst,
                 bool AExpandNeighbour);
    QStringList HiddenTabGUIDs() const;
    // Runs a command of a Qt event handler; a failure is shown, never thrown on.
    void Guarded(const std::function<void()>& ACommand);

    bool FLoadingTabs = false;
    bool FLoadingSelectedTab = false;
    // Set while the tab collection changes (no tab change is handled).
    bool FUpdatingTabs = false;
    bool FTabsMoved = false;
    bool FApplyingSidebar = false;
    TqvGuardedRef<TqvTreeObject> FTypesObject;
    QHash<int, TqvGuardedRef<TqvTreeObject>> FImageObjects;
    QHash<const TqvTreeObject*, int> FImageIndexes;
    int FNextImageIndex = 1;
};

extern TTemplatesForm* TemplatesForm;

// Adds the tab to the home screen's work areas (at program set-up).
void RegisterTemplatesForm();
