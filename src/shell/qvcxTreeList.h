#pragma once
// The tree grid on which the program shows parts of the object tree: nodes
// bound to objects (qvTreeListModel.h), object icons, hot-tracking of the row
// under the pointer, moving objects by dragging nodes inside the list, file
// drops from the desktop, a filter of object types, a cheap update lock and
// the column layout kept in two stream properties of a model object.
#include "editing/editors/qvPropertyEditorDelegate.h"
#include "shell/qvTreeListModel.h"

#include <QHeaderView>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <cstdint>
#include <functional>
#include <optional>

class QLineEdit;
class QMenu;
class TqvProperty;
class TqvSimpleTreeObjectList;
class TqvcxTreeList;

enum THitSpot { hsNone = 0, hsTop = 1, hsMiddle = 2, hsBottom = 3, hsWhiteSpace = 4 };
// A set of hit spots: bit n for value n.
using THitSpots = uint8_t;
constexpr THitSpots HitSpotBit(THitSpot ASpot) { return THitSpots(1u << ASpot); }

// Where in the row rectangle the point lies, given the allowed spots.
THitSpot CalcHitSpot(const QRect& ARect, const QPoint& APoint, THitSpots AllowedSpots);

// The layout streams: the bytes of a stream property of the object (empty
// when it has none), and writing them, replacing a property of another kind.
QByteArray ReadStreamProperty(TqvTreeObject* AObject, const QString& AName);
void WriteStreamProperty(TqvTreeObject* AObject, const QString& AName, const QByteArray& AData);

// The look of one part of a grid: its background, text colour and font,
// each used only where it is set (an invalid colour, no font: the view's
// own look).
struct TqvGridStyle
{
    QColor Color;
    QColor TextColor;
    std::optional<QFont> Font;
    bool IsSet() const { return Color.isValid() || TextColor.isValid() || Font.has_value(); }
};

// The looks a grid paints its parts with: cells, even and odd rows (over
// the cells' look), the selected rows, group rows, the column header, the
// footer and the filter box.
struct TqvGridStyles
{
    TqvGridStyle Content;
    TqvGridStyle ContentEven;
    TqvGridStyle ContentOdd;
    TqvGridStyle Selection;
    TqvGridStyle Group;
    TqvGridStyle Header;
    TqvGridStyle Footer;
    TqvGridStyle FilterBar;
};

// Paints the cells: selection and hot-tracking colours, and the object's
// icon in the 16 x 16 image area of the first column. Cells of a column with
// GetPropertiesForEdit are edited in place by the property's editor.
class TqvcxTreeListControlPainter : public TqvPropertyEditorDelegate
{
public:
    explicit TqvcxTreeListControlPainter(TqvcxTreeList* AList);
    void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override;
    // The list's row height where one is set (TqvcxTreeList::RowHeight).
    QSize sizeHint(const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* AOption, const QModelIndex& AIndex) const override;
    // The property of the cell's object named by its column's caption, or null.
    virtual TqvProperty* CaptionProperty(const QModelIndex& AIndex) const;
    // When set, that property first draws the cell itself (a colour swatch,
    // a picture) and the default painting is skipped where it did.
    bool FPropertiesDrawCells = false;

private:
    TqvcxTreeList* FList;
};

// The column header: a column's picture (cHeaderIconRole) is drawn
// centred in its section, scaled down to fit a narrow one.
class TqvcxTreeListHeader : public QHeaderView
{
    Q_OBJECT
public:
    explicit TqvcxTreeListHeader(QWidget* AParent);

protected:
    void paintSection(QPainter* APainter, const QRect& ARect, int ALogicalIndex) const override;
};

// The footer row, laid out by the host under the list: one cell per column
// with its summary (TqvTreeListModel::FooterValue), following the columns'
// sizes, order and the horizontal scrolling.
class TqvcxTreeListFooter : public QWidget
{
public:
    explicit TqvcxTreeListFooter(TqvcxTreeList* AList);
    // The column whose cell lies under the point (widget coordinates), -1 none.
    int ColumnAt(const QPoint& APos) const;
    // The cell of a column in widget coordinates (empty when hidden).
    QRect CellRect(int AColumn) const;

    // Sets the height to the footer's number of summary lines.
    void UpdateHeight();

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void contextMenuEvent(QContextMenuEvent* AEvent) override;

private:
    TqvcxTreeList* FList;
};

class TqvcxTreeList : public QTreeView
{
    Q_OBJECT
public:
    explicit TqvcxTreeList(QWidget* AOwner = nullptr);
    ~TqvcxTreeList() override;

    TqvTreeListModel* Model() const { return FModel; }
    TqvcxTreeListNode* Root() const { return FModel->Root(); }

    // ---- The list's own state ------------------------------------------------------
    QStringList& ViewTypeFilter() { return FViewTypeFilter; }
    THitSpot HitSpot() const { return FHitSpot; }
    TqvcxTreeListNode* DragHitNode() const { return FDragHitNode; }
    TqvcxTreeListNode* HotTrackNode() const { return FHotTrackNode; }
    void SetHotTrackNode(TqvcxTreeListNode* ANode);
    bool DragDropAccepted() const { return FParentAccepted; }
    bool AllowDragMove() const { return FAllowDragMove; }
    void SetAllowDragMove(bool AValue) { FAllowDragMove = AValue; }
    bool DoingMouseDown() const { return FDoingMouseDown; }
    bool DropTarget() const { return FDropTarget; }
    void SetDropTarget(bool Value);
    TqvTreeObject* RootObject() const { return FRootObject.Get(); }
    void SetRootObject(TqvTreeObject* AObject);
    bool LoadingGridLayout() const { return FLoadingGridLayout; }
    bool LayoutDidChange() const { return FLayoutDidChange; }
    bool Dragging() const { return FDragging; }
    int32_t MyUpdateCount = 0;
    bool ShowPlusIfTreeObjectHasChildren() const { return FModel->ShowPlusIfTreeObjectHasChildren; }
    void SetShowPlusIfTreeObjectHasChildren(bool AValue) { FModel->ShowPlusIfTreeObjectHasChildren = AValue; }
    // Whole rows selected (the default) or single cells.
    bool CellSelect() const { return selectionBehavior() == SelectItems; }
    // True while a cell editor is open.
    bool Editing() const { return state() == EditingState; }
    // Whether the list's item commands take the keys pressed now: the focus
    // is in the list and no cell editor is open (an open editor's Ctrl+C,
    // Ctrl+X and Ctrl+V copy, cut and paste its own text).
    bool TakesItemKeys() const;

    // The system tick count in ms; tests may put a clock of their own here.
    std::function<uint32_t()> TickCount;

    // ---- The owner's handlers -----------------------------------------------------------
    // Runs first on a drag over the list; setting Accept takes the drag.
    std::function<void(TqvcxTreeList* ASender, QObject* ASource, const QPoint& APos, bool& Accept)> OnDragOver;
    std::function<void(TqvcxTreeList* ASender, QObject* ASource, const QPoint& APos)> OnDragDrop;
    // A node drag goes on over the program's other controls through this
    // hook (installed at start-up): every pointer move of the drag and its
    // release (ARelease) are handed to it.
    static std::function<void(TqvcxTreeList* AList, QMouseEvent* AEvent, bool ARelease)> ExternalDrag;
    // The column layout changed (LayoutDidChange tells whether the user did it).
    std::function<void(TqvcxTreeList* ASender)> OnLayoutChanged;
    // The picture of a row whose object has no icon of its own (none when
    // unset or null).
    std::function<QIcon(TqvTreeObject* AObject)> OnGetDefaultIcon;

    // The footer row under the rows and whether it shows.
    TqvcxTreeListFooter* Footer() const { return FFooter; }
    bool ShowFooter() const { return FShowFooter; }
    void SetShowFooter(bool AValue);
    // Recomputes the footer cells (after the values changed).
    void UpdateFooter();
    // A right click on the footer cell of AColumn at the global point.
    std::function<void(TqvcxTreeList* ASender, int AColumn, const QPoint& AGlobalPos)> OnFooterContextMenu;

    // The class of the list's columns: every column added or loaded is made
    // by it. Plain columns by default; a grid of special columns overrides it.
    using TColumnClass = std::function<std::unique_ptr<TqvcxTreeListColumn>()>;
    virtual TColumnClass GetTreeListColumnClass() const;

    // ---- Looks ------------------------------------------------------------------------------
    // The looks of the grid's parts (none set: the view's own look); the
    // header, the footer and the filter box take theirs at once.
    const TqvGridStyles& GridStyles() const { return FGridStyles; }
    void SetGridStyles(const TqvGridStyles& AStyles);

    // ---- Row height ---------------------------------------------------------------------
    // The height of every row (0: as the cells ask). With RowSizing set the
    // user drags the lower edge of any row (data or group row) to set it;
    // the layout counts as changed by the user.
    int RowHeight() const { return FRowHeight; }
    void SetRowHeight(int AHeight);
    bool RowSizing = false;
    // Whether the point (viewport coordinates) lies on a row's lower edge.
    bool OnRowEdge(const QPoint& APos) const;

    // ---- A flat grid of records ---------------------------------------------------------
    // The list as a grid: every node added at the root is a record (see
    // TqvTreeListModel's records); the header sorts on a click and offers,
    // in its menu, sorting, grouping by a column and hiding columns; group
    // rows span the row and open or close on a click; the filter box (laid
    // out by the host) filters the records as the user types.
    void SetFlatGrid(bool AValue);
    bool FlatGrid() const { return FFlatGrid; }
    QLineEdit* FilterBox() const { return FFilterBox; }
    QString FilterText() const;
    void SetFilterText(const QString& AText);
    // Groups by the column, at the position among the group-by columns
    // (-1: last); ungrouping takes it out of the grouping.
    void GroupByColumn(int AColumn, int APosition = -1);
    void UngroupColumn(int AColumn);
    void ClearGrouping();
    // Sorts the records by the column (-1: the order they were added).
    void SortRecords(int AColumn, Qt::SortOrder AOrder);
    int SortColumn() const { return FModel->RecordSortColumn; }
    Qt::SortOrder SortOrder() const { return FModel->RecordSortOrder; }
    // Places the records again (after rows were added or values changed);
    // the group rows open.
    void ArrangeRecords();
    // Opens every group row (cheap right after a reset of the rows).
    void ExpandGroupRows();
    // The header's menu for a column (built on each right click).
    QMenu* HeaderMenu() const { return FHeaderMenu; }
    void ShowHeaderMenu(int AColumn, const QPoint& AGlobalPos);
    // The arrangement beyond the columns themselves: the columns by name
    // with their positions, widths, visibility, grouping and summaries,
    // the sorting and the filter. Reading creates the columns it names that
    // are missing and frees those it does not name (never a column that is
    // not customizable); raises EqvException on damage.
    void WriteViewData(QDataStream& AStream) const;
    // The column's width, kept while it is hidden.
    int ColumnWidth(int AColumn) const;
    void ReadViewData(QDataStream& AStream);

    // ---- Operations ---------------------------------------------------------------------
    virtual void UpdateNodeValues(TqvcxTreeListNode* ANode);
    // Files were dropped from the desktop onto the node of AParent (nil: none).
    virtual void FilesDropped(const QStringList& AList, TqvTreeObject* AParent, THitSpot AHitSpot) {}
    // May refuse a desktop drag when it enters; Allow comes in true.
    virtual void ValidateDragFiles(const QStringList& AFileList, bool& Allow) {}
    // Where files may be dropped on AHitNode (nil: empty space); none by default.
    virtual void ValidateDragFilesHitSpot(TqvcxTreeListNode* AHitNode, THitSpots& AllowedSpots) {}
    // Where the dragged node may be dropped on AHitNode.
    virtual void ValidateDragHitSpot(TqvcxTreeListNode* ADragNode, TqvcxTreeListNode* AHitNode, THitSpots& AllowedSpots);

    // The hit spot of the point in the row, also kept in HitSpot.
    THitSpot CalcHitSpot(const QRect& ARect, const QPoint& APoint, THitSpots AllowedSpots);
    // A new list (the caller frees it) of the objects of the selected nodes, in tree order.
    TqvSimpleTreeObjectList* GetSelectedObjects() const;
    // True when the filter names a type the object is (or, for an object
    // that inherits from nothing, its type object is).
    bool ObjectFiltered(TqvTreeObject* AObject) const;

    void MyBeginUpdate();
    void MyEndUpdate();

    // Between these the owner sets up the columns: no change counts as the
    // user's layout change (as inside LoadGridLayout).
    void BeginLayoutLoad() { ++FLayoutLoadCount; FLoadingGridLayout = true; }
    void EndLayoutLoad();
    void SaveGridLayout(TqvTreeObject* AObject);
    void LoadGridLayout(TqvTreeObject* AObject);
    // Every column streamed one after the other, and reading them back as
    // new columns until the stream ends (raises EqvException on damage).
    void WriteColumns(QDataStream& AStream) const;
    void ReadColumns(QDataStream& AStream);

    // ---- Nodes and helpers -------------------------------------------------------------------
    TqvcxTreeListNode* NodeAt(const QPoint& APos) const;
    QModelIndex IndexOfNode(const TqvcxTreeListNode* ANode, int AColumn = 0) const
    {
        return FModel->IndexOfNode(ANode, AColumn);
    }
    // The node's whole row in viewport coordinates (empty when not shown).
    QRect NodeRowRect(const TqvcxTreeListNode* ANode) const;
    TqvcxTreeListColumn* AddColumn(const QString& AName) { return FModel->AddColumn(AName); }
    // What the column's header shows (see TqvcxTreeListColumn).
    void SetColumnHeader(int AColumn, const QString& AText, const QIcon& AIcon = QIcon(),
                         const QString& AHint = QString(), Qt::Alignment AAlignment = Qt::Alignment())
    {
        FModel->SetColumnHeader(AColumn, AText, AIcon, AHint, AAlignment);
    }
    void ClearColumns();
    // Frees one column; the layout counts as changed.
    void DeleteColumn(TqvcxTreeListColumn* AColumn);
    TqvcxTreeListColumn* Column(int AIndex) const { return FModel->Column(AIndex); }
    int ColumnCount() const { return FModel->ColumnCount(); }
    // Marks the column layout changed by the user (a columns editor does so
    // for its edits); the owner's layout handler runs once events resume.
    void SetLayoutDidChange() { LayoutChangedByUser(); }
    TqvcxTreeListNode* FocusedNode() const;
    void SetFocusedNode(TqvcxTreeListNode* ANode);
    bool NodeSelected(const TqvcxTreeListNode* ANode) const;
    void SetNodeSelected(TqvcxTreeListNode* ANode, bool ASelected);
    // Expands every ancestor of the node.
    void ExpandTo(TqvcxTreeListNode* ANode);
    bool ParentSelected(const TqvcxTreeListNode* ANode) const;
    TqvTreeObject* GetFocusedTreeObject() const;
    void SetFocusedTreeObject(TqvTreeObject* Value);
    TqvProperty* GetFocusedProperty() const;
    void SetFocusedProperty(TqvProperty* Value);
    // Appends the objects of the selected nodes; returns the focused node's object.
    TqvTreeObject* GetSelectedTreeObjects(TqvSimpleTreeObjectList* AList) const;
    QList<TqvcxTreeListNode*> GetSelectedList() const;
    // Nodes reachable from the root through expanded nodes only.
    int GetRealVisibleCount() const;
    // A node for the object and its children; selection follows the objects.
    TqvcxTreeListNode* AddObjectNode(TqvcxTreeListNode* AParentNode, TqvTreeObject* AObject);

    // Answers to the form broadcaster's notifications (the owner calls them).
    TqvcxTreeListNode* TreeObjectAdded(TqvTreeObject* AObject, TqvTreeObject* TreeRootObject)
    {
        return FModel->TreeObjectAdded(AObject, TreeRootObject);
    }
    void TreeObjectRemoved(const TqvTreeObject* AObject) { FModel->TreeObjectRemoved(AObject); }
    void TreeObjectChanged(const TqvTreeObject* AObject) { FModel->TreeObjectChanged(AObject); }
    void TreeObjectOrderChanged(const TqvTreeObject* AObject) { FModel->TreeObjectOrderChanged(AObject); }

protected:
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    bool viewportEvent(QEvent* AEvent) override;
    void paintEvent(QPaintEvent* AEvent) override;
    void drawRow(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override;
    void updateGeometries() override;
    void startDrag(Qt::DropActions) override {}
    void dragEnterEvent(QDragEnterEvent* AEvent) override;
    void dragMoveEvent(QDragMoveEvent* AEvent) override;
    void dragLeaveEvent(QDragLeaveEvent* AEvent) override;
    void dropEvent(QDropEvent* AEvent) override;

    // The node drag: over a point, the drop, the end.
    virtual void DragOver(QObject* ASource, const QPoint& APos, bool ALeaving, bool& Accept);
    virtual void DragDrop(QObject* ASource, const QPoint& APos);
    virtual void EndDragAndDrop();
    // Runs the owner's layout handler, then clears LayoutDidChange.
    virtual void DoLayoutChangedEvent();
    // The view's end of a bulk update; errors are reported and swallowed.
    virtual void DoEndUpdate();

private:
    void NodeRemoving(TqvcxTreeListNode* ANode);
    void LayoutChangedByUser();
    void RepaintNode(TqvcxTreeListNode* ANode);

    TqvTreeListModel* FModel;
    QStringList FViewTypeFilter;
    THitSpot FHitSpot = hsNone;
    TqvcxTreeListNode* FDragHitNode = nullptr;
    TqvcxTreeListNode* FHotTrackNode = nullptr;
    TqvcxTreeListNode* FMouseDownNode = nullptr;
    uint32_t FMouseDownTick = 0;
    QPoint FMouseDownPos;
    QStringList FDragFilesList;
    bool FParentAccepted = false;
    bool FAllowDragMove = true;
    bool FDoingMouseDown = false;
    bool FDropTarget = false;
    TqvGuardedRef<TqvTreeObject> FRootObject;
    bool FLoadingGridLayout = false;
    int FLayoutLoadCount = 0;
    bool FLayoutDidChange = false;
    bool FDragging = false;
    bool FDragAccepted = false;
    bool FDestroying = false;
    bool FLayoutEventPending = false;
    TqvcxTreeListFooter* FFooter = nullptr;
    bool FShowFooter = false;
    bool FFlatGrid = false;
    QLineEdit* FFilterBox = nullptr;
    QMenu* FHeaderMenu = nullptr;
    TqvGridStyles FGridStyles;
    int FRowHeight = 0;
    // A row's edge being dragged: where the drag began and the height then
    // (-1: none).
    int FRowSizingFrom = -1;
    int FRowSizingHeight = 0;
    // Nodes of selected objects added inside a bulk update.
    QList<TqvcxTreeListNode*> FPendingSelect;
};
