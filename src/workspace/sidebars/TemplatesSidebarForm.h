#pragma once
// The "Templates" side panel: the template tabs of every storage (the
// children of each storage's "Templates" folder under \Storages) in a
// drop-down list, the chosen tab as a tree, and the template actions: a
// press in the launch strip at the tree's left edge or the record key runs
// the focused template's launch action, a double click its "Run" script or
// else its double-click action. Rows show the template's colour box and the
// quantity kinds its Qty formula uses. A template dragged out of the tree
// carries the tree list as its drag source (receivers read the focused
// object). The panel fills itself only while it is visible; children of
// collapsed nodes load when the node is first expanded, and every tree list
// keeps its own expanded marks on the objects.
#include "shell/qvcxTreeList.h"
#include "workspace/sidebars/qvTreeSidePanel.h"

class QAction;
class QComboBox;
class QMenu;
class QToolBar;
class TTemplatesSidebarForm;

// The tree of the panel: column 0 is the launch strip, the tree itself is
// drawn in the name column after it.
class TTemplatesTreeList : public TqvcxTreeList
{
    Q_OBJECT
public:
    explicit TTemplatesTreeList(TTemplatesSidebarForm* AForm);
    // The strip at the left edge: its width, and how near the edge a press
    // launches.
    static constexpr int cLaunchStripWidth = 17;
    static constexpr int cLaunchClickWidth = 16;
    // The mime type of a template drag (the object's GUID path as UTF-8).
    static const char* const cTemplateMimeType;
    // Where the pointer last moved over the rows (viewport coordinates).
    QPoint MousePos() const { return FMousePos; }
    TTemplatesSidebarForm* Form() const { return FForm; }

protected:
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
    void paintEvent(QPaintEvent* AEvent) override;
    bool viewportEvent(QEvent* AEvent) override;

private:
    // Starts a drag of the focused template with this list as its source.
    void StartTemplateDrag();
    TTemplatesSidebarForm* FForm;
    QPoint FMousePos{-1, -1};
    QPoint FPressPos;
    bool FPressOnNode = false;
};

class TTemplatesSidebarForm : public TqvTreeSidePanel
{
    Q_OBJECT
public:
    explicit TTemplatesSidebarForm(QWidget* ANavBar);
    ~TTemplatesSidebarForm() override;

    // ---- Notifications ------------------------------------------------------------
    void ObjectAdded(TqvObject* AObject) override;
    void ObjectRemoved(TqvObject* AObject) override;
    void ObjectChanged(TqvObject* AObject) override;
    void ObjectOrderChanged(TqvObject* AObject) override;
    void Localize() override;
    void ProcessKeyDown(int AKey, TShiftState AShift, bool& Handled) override;
    void RefreshForm() override;

    // ---- Filling ------------------------------------------------------------------
    // Fills the tab list and the tree; while the panel or its host is hidden
    // it only marks the data invalid.
    void LoadComboBox();
    // Fills the tree from the selected tab.
    void LoadSelectedList();
    // Inserts the tab's entry by "TabOrderIndex" (a tab without one gets the
    // current number of entries).
    void AddTab(TqvTreeObject* ATab);
    // Inserts the entry of a tab that arrived while the panel is filled, by
    // the objects' order index.
    void AddItemToDropDown(TqvTreeObject* ATab);

    bool DataValid() const { return FDataValid; }
    bool LoadingList() const { return FLoadingList; }
    // The tab of an entry and of the selected entry (nil when none or gone).
    TqvTreeObject* TabOfEntry(int AIndex) const;
    TqvTreeObject* SelectedTab() const;
    // The entry of a tab, -1 when it has none.
    int EntryOfTab(const TqvTreeObject* ATab) const;

    // ---- Commands -----------------------------------------------------------------
    // The user chose an entry: it is remembered in the settings and shown.
    void ComboBox1Change(int AIndex);
    void PropertiesClick();
    // The focused template's launch action on the current selection.
    void LaunchFocused();
    // The focused template's "Run" script, else its double-click action.
    void DoubleClickFocused();
    // The tree's nodes opened and closed by the user.
    void NodeExpanded(TqvcxTreeListNode* ANode);
    void NodeCollapsed(TqvcxTreeListNode* ANode);
    // Best fit of the name column, at least the tree's width.
    void FitNameColumn();

    QToolBar* Toolbar = nullptr;
    QAction* tbProperties = nullptr;
    QAction* tbRefresh = nullptr;
    QComboBox* ComboBox1 = nullptr;
    TTemplatesTreeList* cxTreeList1 = nullptr;
    TqvcxTreeListColumn* cxColumnLaunch = nullptr;
    TqvcxTreeListColumn* cxColumnName = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* miProperties = nullptr;

    // Runs a command of a Qt event handler; a failure is shown, never thrown on.
    void Guarded(const std::function<void()>& ACommand);

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    void RemoveEntriesOf(const TqvTreeObject* ATab);
    void InsertEntry(int ABefore, TqvTreeObject* ATab);

    bool FDataValid = false;
    bool FIgnoreObjectAdded = false;
    bool FLoadingList = false;
};

extern TTemplatesSidebarForm* TemplatesSidebarForm;
extern TTemplatesSidebarForm* TemplatesSidebarForm2;
extern TTemplatesSidebarForm* TemplatesSidebarForm3;

// Registers the panel in the takeoff, estimating and templates side bars
// (index 2 each); a second call does nothing.
void RegisterTemplatesSidebarForms();
