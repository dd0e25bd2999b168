#pragma once
// The "Takeoff Summary" side panel: the job's "Takeoff" folder as a tree of
// folders, takeoff items and (when asked) their sections, each row with its
// name, one chosen quantity, the item's colour, a light bulb that shows and
// hides its sections and a record button in the row indicator. Searching by
// name shows the matches, their ancestors and their direct children.
// Selecting rows selects the items' sections and labels on the active page.
#include "shell/qvcxTreeList.h"
#include "workspace/sidebars/qvTreeSidePanel.h"
#include "pages/qvColors.h"

#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QToolBar;
class TqvTakeoffItem;
class TSummaryForm;

// The tree list of the panel: rows get an expand button only when they have
// child rows, the record indicator, the visibility and colour cells take
// their clicks before the list's own press handling.
class TSummaryTreeList : public TqvcxTreeList
{
    Q_OBJECT
public:
    explicit TSummaryTreeList(TSummaryForm* AForm);
    // The columns: the name, two spare ones, colour, visibility and the
    // row indicator (shown first).
    enum { colName = 0, col1 = 1, col2 = 2, col3 = 3, colIndicator = 4 };
    // True while the tree handles a press or release of its own (the
    // selection then comes from the tree).
    bool HoldsCapture() const { return FCapture; }
    // The column under a viewport point, -1 when none.
    int ColumnAt(const QPoint& APos) const;
    QPoint MouseDownPos() const { return FDownPos; }

protected:
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    void drawBranches(QPainter* APainter, const QRect& ARect, const QModelIndex& AIndex) const override;
    // The cells' backgrounds come first; the name, quantity, colour and
    // light bulb are drawn over the row afterwards.
    void drawRow(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override;

private:
    TSummaryForm* FForm;
    bool FCapture = false;
    QPoint FDownPos;
};

class TSummaryForm : public TqvTreeSidePanel
{
    Q_OBJECT
public:
    explicit TSummaryForm(QWidget* ANavBar);
    ~TSummaryForm() override;

    // ---- Notifications -----------------------------------------------------------
    void AliasLinked(TqvAlias* AAlias) override;
    void ObjectAdded(TqvObject* AObject) override;
    void ObjectRemoved(TqvObject* AObject) override;
    void ObjectChanged(TqvObject* AObject) override;
    void ObjectOrderChanged(TqvObject* AObject) override;
    void ObjectSelectedChanged(TqvObject* AObject) override;
    void RefreshForm() override;
    void ProcessKeyDown(int AKey, TShiftState AShift, bool& Handled) override;
    void DoBeginUpdate() override;
    void DoEndUpdate() override;
    void Localize() override;

    // Rebuilds the tree from the takeoff folder (a rebuild asked for during
    // an update runs when the update ends).
    void Edit1Change();
    // Shows and selects the item's row; false when it has none.
    bool GoToItem(TqvTreeObject* AItem);

    // ---- Commands ----------------------------------------------------------------
    void NewFolderClick();
    void DeleteClick();
    void DeleteSelected();
    void PropertiesClick();
    void RenameClick();
    void LockClick();
    void SortByNameClick();
    void CopyClick();
    void PasteClick();
    void PasteAsSubItemClick();
    void ColumnSelected(const QString& ACaption);
    // The header of column 1 names the quantity the rows show.
    void UpdateQuantityHeader();
    // Shows or hides sections ("Sections" in the filter menu).
    void SectionsClick();
    // Fills the context menu for the focused row.
    void PrepareTreeMenu();
    // Applies the template to the object of the row under APos.
    void DropTemplate(TqvTreeObject* ATemplate, TqvTreeObject* ATarget);

    // ---- Row clicks (the tree's press handler) -------------------------------------
    // True when the press was handled and the tree's own handling must not run.
    bool TreeMouseDown(const QPoint& APos, bool& AOnRow);
    // The recording tool records into the item (its nearest takeoff item).
    static bool RecordingInto(TqvTreeObject* AItem);
    // The quantity a row shows: the property named by "Takeoff Summary\Column",
    // followed by its units.
    static QString ColumnSetting();
    static QString QuantityText(TqvTreeObject* AObject);

    // Tree selection -> model selection.
    void TreeSelectionChanged();
    // A drag from the templates panel's tree is taken.
    static bool IsTemplatesTree(QObject* ASource);
    // The colour popup; returns false when cancelled (tests replace it).
    static std::function<bool(QWidget* AParent, const QPoint& AAt, TColor& AColor)> ExecuteColorPopup;

    TSummaryTreeList* cxTreeList1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLabel* lblSearch = nullptr;
    QToolBar* Toolbar = nullptr;
    QAction* tbNewFolder = nullptr;
    QAction* tbDelete = nullptr;
    QAction* tbProperties = nullptr;
    QAction* tbFilter = nullptr;
    QAction* tbRefresh = nullptr;
    QAction* tbColumn = nullptr;
    QMenu* JvPopupMenu1 = nullptr;
    QAction* miSections = nullptr;
    QMenu* mnuTree = nullptr;
    QAction* miProperties = nullptr;
    QAction* miRename = nullptr;
    QAction* miLock = nullptr;
    QMenu* miGoToPage = nullptr;
    QAction* miSortByName = nullptr;
    QAction* miDelete = nullptr;
    QAction* Copy1 = nullptr;
    QAction* Paste1 = nullptr;
    QAction* miPasteAsSubItem = nullptr;
    QMenu* pmColumns = nullptr;

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    bool Filtered(TqvTreeObject* AObject) const;
    void AddRow(TqvcxTreeListNode* AParentNode, TqvTreeObject* AObject, QList<QPair<TqvcxTreeListNode*, int>>& AActions);
    void MakeNodeVisible(TqvcxTreeListNode* ANode);
    void StoreExpanded(const QModelIndex& AIndex, bool AExpanded);
    void Paste(bool AsSubItem);
    TqvTreeObject* TakeoffFolder() const;

    bool FRebuilding = false;
};

extern TSummaryForm* SummaryForm;

// Registers the panel for the takeoff work area's left bar (index 9).
void RegisterSummaryForm();
