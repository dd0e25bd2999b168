/*
 * Implements the tree and grid view of tree objects: a QTreeView over its own TqvTreeListModel,
 * with a delegate, a header that can show icons and a footer of summaries. Nodes reach the view
 * through the model, and bulk changes are bracketed by MyBeginUpdate and MyEndUpdate, which hold
 * back painting, selection and layout events until the outermost call ends. Mouse and desktop
 * drags share FDragHitNode and FHitSpot: a move over the list sets them, paintEvent draws the
 * marker from them and the drop acts on them. As a flat grid the view also sorts, filters and
 * groups records; each such change goes to the model and then through ArrangeRecords. Layouts are
 * stored either as stream properties of an object (SaveGridLayout, LoadGridLayout) or as one
 * view-data stream (WriteViewData, ReadViewData), and a loading flag keeps the restored state from
 * being reported as a change of the user's.
 */
#include "shell/qvcxTreeList.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvExceptions.h"
#include "base/qvLocalize.h"
#include "model/qvChangeGroups.h"
#include "model/qvCopyMove.h"
#include "model/qvPropertyKinds.h"
#include "model/qvServices.h"
#include "model/qvTreeObjects.h"
#include "pages/qvGraphic.h"
#include "pages/qvColors.h"

#include <QApplication>
#include <QBuffer>
#include <QDataStream>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QContextMenuEvent>
#include <QSet>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace {
const QColor cDropMarker(0, 0, 255);

// Each column record of the "Columns" stream starts with a mark: the first
// records held caption, tag, type and placement; the second adds the name,
// the footer, the alignment, the editor class and the column class's own
// settings. Both are read, so older layouts still load.
constexpr quint32 cColumnMark = 0x51564331; // "QVC1"
// WriteColumns puts this mark on its records. ReadColumns checks the mark record by record, so the
// extra fields are read exactly where they were written.
constexpr quint32 cColumnMark2 = 0x51564332; // "QVC2"

// Milliseconds of the steady clock cut to 32 bits. Changes of the wall clock do not affect it, and
// the value has a meaning only against another reading of the same counter.
uint32_t SystemTickCount()
{
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
}

// ---- Hit spots ---------------------------------------------------------------------------

THitSpot CalcHitSpot(const QRect& ARect, const QPoint& APoint, THitSpots AllowedSpots)
{
    // The bit of hsNone is taken out first, so a mask holding nothing else counts as "nothing
    // allowed" and does not reach the comparisons below.
    const THitSpots allowed = AllowedSpots & THitSpots(~HitSpotBit(hsNone));
    if (!allowed || !ARect.contains(APoint))
        return hsNone;
    // Edges as the row's pixel span: T inclusive, B exclusive.
    const int T = ARect.top();
    // A row at top 100 with height 20 gives T = 100, B = 120, third = 6 and half = 10; the
    // examples below use these numbers.
    const int B = ARect.top() + ARect.height();
    const int third = (B - T) / 3;
    const int half = (B - T) / 2;
    const int Y = APoint.y();
    const THitSpots top = HitSpotBit(hsTop), middle = HitSpotBit(hsMiddle), bottom = HitSpotBit(hsBottom);
    // A single allowed spot takes the whole row, wherever in it the point lies.
    if (allowed == top)
        return hsTop;
    if (allowed == middle)
        return hsMiddle;
    if (allowed == bottom)
        return hsBottom;
    // Without a middle the row is cut in half: Y = 109 is the top, Y = 110 the bottom.
    if (allowed == (top | bottom))
        return Y < T + half ? hsTop : hsBottom;
    // The top keeps its third and the middle takes the rest: Y = 105 is the top, Y = 106 the
    // middle.
    if (allowed == (top | middle))
        return Y < T + third ? hsTop : hsMiddle;
    // The bottom keeps its third: Y = 113 is still the middle, Y = 114 the bottom.
    if (allowed == (middle | bottom))
        return Y < B - third ? hsMiddle : hsBottom;
    if (allowed == (top | middle | bottom)) {
        if (Y < T + third)
            return hsTop;
        // With three spots the limit itself belongs to the middle: 100 to 105 is the top, 106 to
        // 114 the middle, 115 to 119 the bottom. The case of middle and bottom alone puts 114 in
        // the bottom instead.
        return Y <= B - third ? hsMiddle : hsBottom;
    }
    // Reached when the mask holds a further bit, such as that of hsWhiteSpace, next to the row
    // spots: the comparisons above want an exact match.
    return hsNone;
}

// ---- Layout streams ------------------------------------------------------------------------

QByteArray ReadStreamProperty(TqvTreeObject* AObject, const QString& AName)
{
    // A null object, a missing property, a property of another class and a stream without data all
    // give an empty array. LoadGridLayout takes empty as "nothing stored" and skips that part
    // without a message.
    TqvProperty* p = AObject ? TqvPropertyList::ByName(AObject->Properties(), AName) : nullptr;
    if (!p || !p->InheritsFrom(TqvStreamProperty::StaticClass()))
        return QByteArray();
    const QBuffer* data = static_cast<TqvStreamProperty*>(p)->Data();
    return data ? data->data() : QByteArray();
}

// Stores the bytes under the name, reusing a stream property that is already there. Does nothing
// without an object.
void WriteStreamProperty(TqvTreeObject* AObject, const QString& AName, const QByteArray& AData)
{
    if (!AObject)
        return;
    TqvPropertyList* properties = AObject->Properties();
    TqvProperty* p = properties->ByName(AName);
    // A property of the same name but another class cannot take stream data, and the cast below
    // would be wrong for it. It is deleted and a stream property is made in its place.
    if (p && !p->InheritsFrom(TqvStreamProperty::StaticClass())) {
        properties->Delete(AName);
        p = nullptr;
    }
    if (!p)
        p = properties->New(TqvStreamProperty::StaticClass(), AName, QString());
    // QBuffer needs a byte array it can point to without const, so a local copy is handed to it.
    // The copy has to live until AssignData has returned.
    QByteArray bytes = AData;
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    static_cast<TqvStreamProperty*>(p)->AssignData(&stream);
}

// ---- Painter ---------------------------------------------------------------------------------

TqvcxTreeListControlPainter::TqvcxTreeListControlPainter(TqvcxTreeList* AList)
    : TqvPropertyEditorDelegate(AList), FList(AList)
{
    // The base delegate asks this hook which editor a cell gets. Null is the answer when the
    // column has no handler of its own or the index has no node.
    GetPropertiesForEdit = [this](const QModelIndex& AIndex) -> TqvEditProperties* {
        const TqvcxTreeListColumn* c = FList->Model()->Column(AIndex.column());
        TqvcxTreeListNode* node = FList->Model()->NodeOfIndex(AIndex);
        return c && c->GetPropertiesForEdit && node ? c->GetPropertiesForEdit(node) : nullptr;
    };
    // The edited text goes to the column's own handler. A column without OnEdited drops it:
    // nothing is stored here.
    SetEditValue = [this](const QModelIndex& AIndex, const QString& AText) {
        const TqvcxTreeListColumn* c = FList->Model()->Column(AIndex.column());
        TqvcxTreeListNode* node = FList->Model()->NodeOfIndex(AIndex);
        if (c && c->OnEdited && node)
            c->OnEdited(node, AText);
    };
}

// Builds the look of a cell in layers, where a later layer overrides an earlier one: the base
// style, the content style, the even or odd style, the selection, and last the sky blue of cell
// selection or hot tracking.
void TqvcxTreeListControlPainter::initStyleOption(QStyleOptionViewItem* AOption, const QModelIndex& AIndex) const
{
    QStyledItemDelegate::initStyleOption(AOption, AIndex);
    TqvcxTreeListNode* node = FList->Model()->NodeOfIndex(AIndex);
    if (AIndex.column() == 0) {
        // Every node reserves the image area; paint() draws the icon there.
        AOption->features |= QStyleOptionViewItem::HasDecoration;
        AOption->decorationSize = QSize(16, 16);
    }
    const bool selected = AOption->state & QStyle::State_Selected;
    // The grid's looks: the cells', then the even or odd rows', and the
    // colours of the selected rows.
    const TqvGridStyles& looks = FList->GridStyles();
    // Only the parts that are set are applied, so a style that gives just a text colour leaves the
    // background and font of the layer below.
    const auto apply = [AOption](const TqvGridStyle& AStyle) {
        if (AStyle.Color.isValid())
            AOption->backgroundBrush = AStyle.Color;
        if (AStyle.TextColor.isValid())
            AOption->palette.setColor(QPalette::Text, AStyle.TextColor);
        if (AStyle.Font)
            AOption->font = *AStyle.Font;
    };
    // The record styles apply to data nodes alone; group rows get their look in drawRow.
    if (node && node->Kind() == nkData) {
        apply(looks.Content);
        // Even and odd count the records from 0 within their group.
        apply(AIndex.row() % 2 == 0 ? looks.ContentEven : looks.ContentOdd);
        // The selection colours go into the palette, where the style picks them up for cells in
        // the selected state. A font has no palette entry, which is why it needs the test on
        // selected further down.
        if (looks.Selection.Color.isValid())
            AOption->palette.setColor(QPalette::Highlight, looks.Selection.Color);
        if (looks.Selection.TextColor.isValid())
            AOption->palette.setColor(QPalette::HighlightedText, looks.Selection.TextColor);
        if (selected && looks.Selection.Font)
            AOption->font = *looks.Selection.Font;
    }
    // With cell selection the focused column alone keeps the real selection look. The other cells
    // of a selected row lose the selected state and are filled sky blue, with the window's text
    // colour so that highlighted text does not end up on a light ground.
    if (FList->CellSelect() && node && FList->NodeSelected(node) && AIndex.column() != FList->currentIndex().column()) {
        AOption->state &= ~QStyle::State_Selected;
        AOption->backgroundBrush = ColorToQColor(clSkyBlue);
        AOption->palette.setColor(QPalette::Text, AOption->palette.color(QPalette::WindowText));
    } else if (!selected && node && node == FList->HotTrackNode()) {
        AOption->backgroundBrush = ColorToQColor(clSkyBlue);
    }
}

// A row height of 0 means the rows keep the height the base delegate works out; a larger value
// replaces it.
QSize TqvcxTreeListControlPainter::sizeHint(const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const
{
    QSize size = TqvPropertyEditorDelegate::sizeHint(AOption, AIndex);
    if (FList->RowHeight() > 0)
        size.setHeight(FList->RowHeight());
    return size;
}

// Links a cell to a property by the column's caption, so changing a caption also changes which
// property is found. Null when the node has no object or the object has no property of that name.
TqvProperty* TqvcxTreeListControlPainter::CaptionProperty(const QModelIndex& AIndex) const
{
    const TqvcxTreeListColumn* c = FList->Column(AIndex.column());
    TqvcxTreeListNode* n = FList->Model()->NodeOfIndex(AIndex);
    TqvTreeObject* o = n ? n->GetTreeObject() : nullptr;
    return o && c ? TqvPropertyList::ByName(o->Properties(), c->Caption) : nullptr;
}

// A cell is painted in one of two ways. With FPropertiesDrawCells the property may draw its result
// itself, and then nothing else is painted. Otherwise the base paints the text and, in column 0,
// the object's icon is laid over the reserved image area.
void TqvcxTreeListControlPainter::paint(QPainter* APainter, const QStyleOptionViewItem& AOption,
                                         const QModelIndex& AIndex) const
{
    // A paint that arrives inside the update lock is dropped; MyEndUpdate repaints the viewport
    // when the lock ends.
    if (FList->MyUpdateCount != 0)
        return;
    if (FPropertiesDrawCells)
        if (TqvProperty* p = CaptionProperty(AIndex)) {
            // AOption does not yet carry the colours of this index, so a copy is filled by
            // initStyleOption before the brush is chosen from it.
            QStyleOptionViewItem opt = AOption;
            initStyleOption(&opt, AIndex);
            // The cell's own background is the brush the property fills with.
            QBrush brush = opt.backgroundBrush.style() != Qt::NoBrush ? opt.backgroundBrush : opt.palette.base();
            // The selection wins over the cell's own background, as it does for a cell painted as
            // text.
            if (opt.state & QStyle::State_Selected)
                brush = opt.palette.highlight();
            bool drawn = false;
            APainter->save();
            APainter->setBrush(brush);
            try {
                drawn = p->DrawResult(*APainter, opt.rect, false);
            } catch (const std::exception&) {
                // A result that cannot be drawn paints as text.
            }
            // Reached after a caught exception as well, so the save above is matched and the text
            // painting below starts from a clean painter state.
            APainter->restore();
            if (drawn)
                return;
        }
    QStyledItemDelegate::paint(APainter, AOption, AIndex);
    if (AIndex.column() != 0)
        return;
    TqvcxTreeListNode* node = FList->Model()->NodeOfIndex(AIndex);
    TqvTreeObject* o = node ? node->GetTreeObject() : nullptr;
    if (!o)
        return;
    // The decoration rectangle depends on the HasDecoration feature and the decoration size, and
    // initStyleOption is what sets both; without this step the style would report no image area.
    QStyleOptionViewItem opt = AOption;
    initStyleOption(&opt, AIndex);
    const QWidget* w = opt.widget;
    QStyle* style = w ? w->style() : QApplication::style();
    const QRect cell = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &opt, w);
    if (cell.isEmpty())
        return;
    // Centred in the image cell (right and bottom as exclusive edges).
    const int left = (cell.left() + cell.left() + cell.width() - 19) / 2;
    // A cell at left 4 and 16 wide gives left = (4 + 4 + 16 - 19) / 2 = 2; a cell at top 10 and 20
    // high gives top = (10 + 10 + 20 - 16) / 2 = 12. The 19 puts the picture slightly further left
    // than a 16 would.
    const int top = (cell.top() + cell.top() + cell.height() - 16) / 2;
    // The object's own icon comes first; OnGetDefaultIcon is asked only when there is none. An
    // exception is caught here because it must not leave a paint event.
    try {
        if (TqvGraphic* icon = o->Icon())
            icon->Draw(*APainter, QRectF(left, top, 16, 16));
        else if (FList->OnGetDefaultIcon)
            FList->OnGetDefaultIcon(o).paint(APainter, QRect(left, top, 16, 16));
    } catch (const std::exception&) {
        // A picture that cannot be drawn leaves the cell empty.
    }
}

// ---- TqvcxTreeListHeader ---------------------------------------------------------------------

TqvcxTreeListHeader::TqvcxTreeListHeader(QWidget* AParent) : QHeaderView(Qt::Horizontal, AParent)
{
    // As a tree view's own header.
    setSectionsMovable(true);
    // The last column takes up the width left over, so its size follows the width of the view.
    setStretchLastSection(true);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

// The base draws the section with its text and sort arrow; an icon the model gives under
// cHeaderIconRole is then drawn centred over it.
void TqvcxTreeListHeader::paintSection(QPainter* APainter, const QRect& ARect, int ALogicalIndex) const
{
    // The base leaves the painter clipped to nothing when it was not clipped
    // before: its state is kept around the call.
    APainter->save();
    QHeaderView::paintSection(APainter, ARect, ALogicalIndex);
    APainter->restore();
    const QIcon icon = model() ? model()->headerData(ALogicalIndex, Qt::Horizontal, cHeaderIconRole).value<QIcon>()
                               : QIcon();
    if (icon.isNull())
        return;
    // At most 16 pixels, less in a small section so that 2 pixels stay free on each side, and
    // never below 0. A section 12 wide and 24 high gives min(16, 8, 20) = 8; one 3 wide gives -1
    // and so 0.
    const int side = std::max(0, std::min({16, ARect.width() - 4, ARect.height() - 4}));
    const QRect target(ARect.left() + (ARect.width() - side) / 2, ARect.top() + (ARect.height() - side) / 2, side,
                       side);
    icon.paint(APainter, target, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

// ---- TqvcxTreeList ----------------------------------------------------------------------------

TqvcxTreeList::TqvcxTreeList(QWidget* AOwner) : QTreeView(AOwner), TickCount(&SystemTickCount)
{
    // The own header has to be in place before header() is connected below, since setHeader
    // replaces the header the view was created with.
    setHeader(new TqvcxTreeListHeader(this));
    FModel = new TqvTreeListModel(this);
    // The view keeps plain node pointers. This hook lets it drop them when the model removes a
    // node, and it is set before the first node can exist.
    FModel->OnNodeRemoving = [this](TqvcxTreeListNode* ANode) { NodeRemoving(ANode); };
    setModel(FModel);
    setItemDelegate(new TqvcxTreeListControlPainter(this));
    setSelectionMode(ExtendedSelection);
    setSelectionBehavior(SelectRows);
    // A press on a selected node keeps the selection until the release, as a
    // drag needs; the view never starts a drag of its own (startDrag is empty).
    setDragEnabled(true);
    setMouseTracking(true);
    setIconSize(QSize(16, 16));
    // The view measures one row and uses that height for the others, which suits a grid where one
    // row height serves all rows.
    setUniformRowHeights(true);
    // Drops from outside stay off until SetDropTarget turns them on.
    setAcceptDrops(false);
    viewport()->setAcceptDrops(false);
    QHeaderView* h = header();
    // These signals come for changes made by the program as well as by the user.
    // LayoutChangedByUser sorts them out through its flags.
    connect(h, &QHeaderView::sectionClicked, this, [this] { LayoutChangedByUser(); });
    connect(h, &QHeaderView::sectionMoved, this, [this] { LayoutChangedByUser(); });
    connect(h, &QHeaderView::sectionResized, this, [this] { LayoutChangedByUser(); });
    // The lambda puts the choice of the column class off until the model needs a column. The first
    // pair of brackets gets the factory, the second runs it.
    FModel->ColumnClass = [this] { return GetTreeListColumnClass()(); };
    FFooter = new TqvcxTreeListFooter(this);
    FFooter->hide();
    // The footer is a separate widget and does not scroll or resize with the columns by itself, so
    // what moves columns or changes values has to repaint it. While it is hidden nothing is done.
    const auto repaintFooter = [this] {
        if (FShowFooter)
            FFooter->update();
    };
    connect(h, &QHeaderView::sectionResized, FFooter, repaintFooter);
    connect(h, &QHeaderView::sectionMoved, FFooter, repaintFooter);
    connect(h, &QHeaderView::geometriesChanged, FFooter, repaintFooter);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, FFooter, repaintFooter);
    connect(FModel, &QAbstractItemModel::dataChanged, FFooter, repaintFooter);
    connect(FModel, &QAbstractItemModel::modelReset, FFooter, repaintFooter);
    connect(FModel, &QAbstractItemModel::rowsInserted, FFooter, repaintFooter);
    connect(FModel, &QAbstractItemModel::rowsRemoved, FFooter, repaintFooter);
}

TqvcxTreeList::TColumnClass TqvcxTreeList::GetTreeListColumnClass() const
{
    return [] { return std::make_unique<TqvcxTreeListColumn>(); };
}

void TqvcxTreeList::SetShowFooter(bool AValue)
{
    if (FShowFooter == AValue)
        return;
    FShowFooter = AValue;
    FFooter->setVisible(AValue);
}

// Brings the footer to the height its summary lines need and repaints it. To be called after a
// change of summaries, columns or records; a hidden footer is left alone.
void TqvcxTreeList::UpdateFooter()
{
    if (!FShowFooter)
        return;
    FFooter->UpdateHeight();
    FFooter->update();
}

// QTreeView calls this when its header, scroll bars or size change, so the footer is adjusted at
// the same moments.
void TqvcxTreeList::updateGeometries()
{
    QTreeView::updateGeometries();
    UpdateFooter();
}

// A column the model does not know is ignored. A deleted one counts as a change of the user's,
// unless a load or an update lock is running.
void TqvcxTreeList::DeleteColumn(TqvcxTreeListColumn* AColumn)
{
    if (FModel->ColumnIndex(AColumn) < 0)
        return;
    FModel->DeleteColumn(AColumn);
    LayoutChangedByUser();
}

// ---- TqvcxTreeListFooter ----------------------------------------------------------------------

TqvcxTreeListFooter::TqvcxTreeListFooter(TqvcxTreeList* AList) : QWidget(AList), FList(AList)
{
    setAutoFillBackground(true);
    setFixedHeight(fontMetrics().height() + 8);
}

// The cell of a column in footer coordinates, as high as the whole footer. An index out of range
// or a hidden column gives an empty rectangle, which the callers rely on to skip it.
QRect TqvcxTreeListFooter::CellRect(int AColumn) const
{
    const QHeaderView* h = FList->header();
    if (AColumn < 0 || AColumn >= h->count() || h->isSectionHidden(AColumn))
        return QRect();
    // The host lays the footer out under the list: its cells line up with
    // the columns on screen.
    const int dx = FList->viewport()->mapToGlobal(QPoint(0, 0)).x() - mapToGlobal(QPoint(0, 0)).x();
    // If the viewport starts at screen x 102 and the footer at 100, dx is 2, and a section at
    // viewport position 50 gets its footer cell at x 52.
    return QRect(dx + h->sectionViewportPosition(AColumn), 0, h->sectionSize(AColumn), height());
}

// Returns the column under a point, or -1 outside the footer and beyond the last column. Hidden
// columns have an empty cell and so are not found.
int TqvcxTreeListFooter::ColumnAt(const QPoint& APos) const
{
    if (!rect().contains(APos))
        return -1;
    for (int i = 0; i < FList->header()->count(); ++i)
        if (CellRect(i).contains(APos))
            return i;
    return -1;
}

void TqvcxTreeListFooter::UpdateHeight()
{
    // The line height, font height plus 8, must stay the same as in paintEvent, or the lines would
    // not fit the widget. A font 16 high with 2 summary lines gives 48.
    const int h = (fontMetrics().height() + 8) * FList->Model()->FooterLineCount();
    // updateGeometries leads here often; setting the height only when it differs avoids a new
    // round of layout each time.
    if (height() != h)
        setFixedHeight(h);
}

void TqvcxTreeListFooter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const TqvGridStyle& look = FList->GridStyles().Footer;
    p.fillRect(rect(), look.Color.isValid() ? look.Color : palette().color(QPalette::Button));
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(0, 0, width(), 0);
    const QColor text = look.TextColor.isValid() ? look.TextColor : palette().color(QPalette::ButtonText);
    const TqvTreeListModel* m = FList->Model();
    const int lineHeight = p.fontMetrics().height() + 8;
    for (int i = 0; i < m->ColumnCount(); ++i) {
        const TqvcxTreeListColumn* c = m->Column(i);
        const QRect r = CellRect(i);
        if (r.isEmpty())
            continue;
        // One line per summary: the first is FooterKind, then the further ones.
        for (int line = 0; line <= c->MoreFooterSummaries.size(); ++line) {
            if (line == 0 && c->FooterKind == fsNone)
                continue;
            const QRect cell = QRect(r.left(), line * lineHeight, r.width(), lineHeight).adjusted(2, 3, -2, -2);
            p.setPen(palette().color(QPalette::Mid));
            // drawRect draws its right and bottom lines one pixel beyond the given size, so the
            // frame is made one pixel smaller to stay inside the cell.
            p.drawRect(cell.adjusted(0, 0, -1, -1));
            p.setPen(text);
            p.drawText(cell.adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignRight, m->FooterText(i, line));
        }
    }
}

// Hands the column and the screen position to the list's handler. A point on no column, or a list
// without a handler, leaves the event as it came.
void TqvcxTreeListFooter::contextMenuEvent(QContextMenuEvent* AEvent)
{
    const int c = ColumnAt(AEvent->pos());
    if (c >= 0 && FList->OnFooterContextMenu) {
        FList->OnFooterContextMenu(FList, c, AEvent->globalPos());
        AEvent->accept();
    }
}

TqvcxTreeList::~TqvcxTreeList()
{
    // The flag goes up first, so that signals and mouse events arriving during the teardown are
    // turned away by LayoutChangedByUser and SetHotTrackNode.
    FDestroying = true;
    header()->disconnect(this);
    // The model is a child object and is destroyed by the base class, after the members of this
    // class are gone. If the hook were still set, removing nodes then would reach NodeRemoving on
    // a half-destroyed list.
    FModel->OnNodeRemoving = nullptr;
}

// Forgets a node that is about to go, in the hot, drag and mouse-down pointers and in the pending
// selection. A new member that keeps a node pointer has to be cleared here too, or it would
// dangle.
void TqvcxTreeList::NodeRemoving(TqvcxTreeListNode* ANode)
{
    if (ANode == FHotTrackNode)
        FHotTrackNode = nullptr;
    if (ANode == FDragHitNode)
        FDragHitNode = nullptr;
    if (ANode == FMouseDownNode)
        FMouseDownNode = nullptr;
    FPendingSelect.removeAll(ANode);
}

void TqvcxTreeList::UpdateNodeValues(TqvcxTreeListNode* ANode)
{
    if (ANode && ANode->GetTreeObject())
        ANode->UpdateValues();
}

// Decides where the dragged node may land relative to the hit node: above or below it, and into it
// when it is a folder. The answer is given in AllowedSpots, where 0 forbids the drop.
void TqvcxTreeList::ValidateDragHitSpot(TqvcxTreeListNode* ADragNode, TqvcxTreeListNode* AHitNode,
                                         THitSpots& AllowedSpots)
{
    TqvTreeObject* dragged = ADragNode ? ADragNode->GetTreeObject() : nullptr;
    TqvTreeObject* hit = AHitNode ? AHitNode->GetTreeObject() : nullptr;
    // Never onto itself or into its own subtree.
    if (!dragged || !hit || hit->HasAsParent(dragged)) {
        AllowedSpots = 0;
        return;
    }
    AllowedSpots = HitSpotBit(hsTop) | HitSpotBit(hsBottom);
    if (hit->IsType(QStringLiteral("folder")))
        AllowedSpots |= HitSpotBit(hsMiddle);
}

// Works out the spot with the free function and keeps it in FHitSpot, which paintEvent and the
// drop handlers read later. The leading :: matters: without it the method would call itself.
THitSpot TqvcxTreeList::CalcHitSpot(const QRect& ARect, const QPoint& APoint, THitSpots AllowedSpots)
{
    FHitSpot = ::CalcHitSpot(ARect, APoint, AllowedSpots);
    return FHitSpot;
}

// Collects the objects of the selected nodes in tree order, which DragDrop needs to keep the moved
// objects in order. The caller owns the returned list and has to delete it.
TqvSimpleTreeObjectList* TqvcxTreeList::GetSelectedObjects() const
{
    auto* list = new TqvSimpleTreeObjectList();
    for (TqvcxTreeListNode* n = Root()->GetNext(); n; n = n->GetNext())
        if (TqvTreeObject* o = n->GetTreeObject())
            if (NodeSelected(n))
                list->Add(o);
    return list;
}

// True when the object is of one of the types in FViewTypeFilter. An empty filter or a null object
// gives false.
bool TqvcxTreeList::ObjectFiltered(TqvTreeObject* AObject) const
{
    if (!AObject || FViewTypeFilter.isEmpty())
        return false;
    for (const QString& t : FViewTypeFilter)
        if (AObject->IsType(t))
            return true;
    // An object that names an item type is judged by that type object as well. The comparison with
    // AObject leaves out an object that is its own type, which has been tested already.
    if (!AObject->InheritsFromObject() && !AObject->ItemType().isEmpty())
        if (TqvTreeObject* type = AObject->FindType())
            if (type != AObject)
                for (const QString& t : FViewTypeFilter)
                    if (type->IsType(t))
                        return true;
    return false;
}

void TqvcxTreeList::SetRootObject(TqvTreeObject* AObject) { FRootObject = AObject; }

// Both the view and its viewport are switched, because in a scroll area the drag events arrive
// through the viewport.
void TqvcxTreeList::SetDropTarget(bool Value)
{
    FDropTarget = Value;
    setAcceptDrops(Value);
    viewport()->setAcceptDrops(Value);
}

// Repaints the whole width of a node's row. A null node or one without a row on show gives an
// empty rectangle and nothing happens.
void TqvcxTreeList::RepaintNode(TqvcxTreeListNode* ANode)
{
    const QRect r = NodeRowRect(ANode);
    if (!r.isEmpty())
        viewport()->update(r);
}

void TqvcxTreeList::SetHotTrackNode(TqvcxTreeListNode* ANode)
{
    if (FDestroying)
        return;
    // The field is changed before the repaints, so the old row is drawn without the hot colour and
    // the new one with it. The old pointer can be used because NodeRemoving clears it when its
    // node goes.
    TqvcxTreeListNode* previous = FHotTrackNode;
    FHotTrackNode = ANode;
    RepaintNode(previous);
    RepaintNode(ANode);
}

// ---- Update lock --------------------------------------------------------------------------------

void TqvcxTreeList::MyBeginUpdate()
{
    // Calls may be nested, and each needs its MyEndUpdate. The model is told every time and counts
    // for itself; the view's updates are switched off by the first call alone.
    FModel->BeginBulkUpdate();
    if (++MyUpdateCount == 1)
        setUpdatesEnabled(false);
}

void TqvcxTreeList::MyEndUpdate()
{
    // A call without a matching begin is ignored, so the count cannot go below 0.
    if (MyUpdateCount <= 0)
        return;
    if (MyUpdateCount == 1)
        setUpdatesEnabled(true);
    // Runs while MyUpdateCount is still above 0. The model's reset makes the header send resize
    // and move signals, and the count is what keeps LayoutChangedByUser from taking them as the
    // user's.
    DoEndUpdate();
    MyUpdateCount = MyUpdateCount > 0 ? MyUpdateCount - 1 : 0;
    // Only the outermost end comes here. The groups are opened first, then the selection
    // AddObjectNode had put off is made, since the model's reset would have cleared an earlier
    // one.
    if (MyUpdateCount == 0) {
        // The reset closed the group rows: a grid's groups show open.
        ExpandGroupRows();
        for (TqvcxTreeListNode* n : std::as_const(FPendingSelect))
            SetNodeSelected(n, true);
        FPendingSelect.clear();
        // The header lays its sections out again after the reset: no change
        // of the user's.
        ++MyUpdateCount;
        updateGeometries();
        --MyUpdateCount;
        viewport()->update();
        // The event is sent after every outermost update, whether or not a column changed;
        // FLayoutDidChange tells a handler which it was.
        DoLayoutChangedEvent();
    }
}

// A failure in the model is shown and logged but not passed on, so MyEndUpdate can still bring its
// count down. Otherwise the list would stay locked and unpainted.
void TqvcxTreeList::DoEndUpdate()
{
    try {
        FModel->EndBulkUpdate();
    } catch (const std::exception&) {
        const QString msg = QStringLiteral("**Error doing EndUpdate in TqvcxTreeList.DoEndUpdate");
        DialogService()->MessageDlg(msg, mtError, mbOK);
        AddToActionLog(msg);
    }
}

// ---- Layout -----------------------------------------------------------------------------------------

void TqvcxTreeList::LayoutChangedByUser()
{
    // Columns set up by a layout load, going with the list, or reset with
    // the rows inside an update lock are no change of the user's.
    if (FDestroying || FLoadingGridLayout || MyUpdateCount > 0)
        return;
    FLayoutDidChange = true;
    // One layout-changed event after the change, however many steps it took
    // (a column resized by the mouse reports every pixel).
    if (FLayoutEventPending)
        return;
    FLayoutEventPending = true;
    // The list is the context object of the queued call, so Qt drops the call if the list is
    // destroyed before it runs. The pending flag is cleared before the handler, so a change made
    // by the handler can queue a new event.
    QMetaObject::invokeMethod(
        this,
        [this] {
            FLayoutEventPending = false;
            DoLayoutChangedEvent();
        },
        Qt::QueuedConnection);
}

// FLayoutDidChange is cleared after the handler, which can therefore still read it.
void TqvcxTreeList::DoLayoutChangedEvent()
{
    if (OnLayoutChanged)
        OnLayoutChanged(this);
    FLayoutDidChange = false;
}

void TqvcxTreeList::ClearColumns()
{
    // Clearing a list that had no columns changes nothing and is not reported.
    const bool had = FModel->ColumnCount() > 0;
    FModel->ClearColumns();
    if (had)
        LayoutChangedByUser();
}

// Writes one record per column in model order, without a count: ReadColumns goes on to the end of
// the stream. The order of the fields must match there, and a new field needs a new mark.
void TqvcxTreeList::WriteColumns(QDataStream& AStream) const
{
    const QHeaderView* h = header();
    for (int i = 0; i < FModel->ColumnCount(); ++i) {
        const TqvcxTreeListColumn* c = FModel->Column(i);
        // -1 says the list is not sorted by this column; otherwise the value is the sort order.
        const qint32 sort = h->sortIndicatorSection() == i ? qint32(h->sortIndicatorOrder()) : qint32(-1);
        // The column's own settings are written as one byte array with its length. The record can
        // then be read past them, whatever a column class puts in or leaves unread.
        QByteArray extra;
        {
            QDataStream e(&extra, QIODevice::WriteOnly);
            e.setVersion(AStream.version());
            c->WriteExtra(e);
        }
        AStream << cColumnMark2 << c->Caption << qint32(c->Tag) << qint32(c->ValueType)
                << qint32(h->sectionSize(i)) << !h->isSectionHidden(i) << qint32(h->visualIndex(i)) << sort
                << c->Name << qint32(c->FooterKind) << c->FooterFormat << qint32(c->Alignment) << c->EditClassName
                << extra;
    }
}

// Works in two passes: first the columns are created and their placements noted, then the header
// is arranged. The placements use the indexes from 0, so the model must have no columns at the
// start, as LoadGridLayout sees to. On damage it throws before the second pass, leaving the
// columns read so far with their default placement.
void TqvcxTreeList::ReadColumns(QDataStream& AStream)
{
    struct Placement
    {
        int Width;
        bool Visible;
        int Visual;
        int Sort;
    };
    QList<Placement> placements;
    while (!AStream.atEnd()) {
        quint32 mark = 0;
        QString caption, name, footerFormat, editClass;
        qint32 tag = 0, type = 0, width = 0, visual = 0, sort = -1, footerKind = 0, alignment = 0;
        bool visible = true;
        QByteArray extra;
        AStream >> mark;
        // An unknown mark means the position in the stream is no longer right, and reading on
        // would turn random bytes into columns.
        if (mark != cColumnMark && mark != cColumnMark2)
            throw EqvException(QStringLiteral("Invalid column data"));
        AStream >> caption >> tag >> type >> width >> visible >> visual >> sort;
        if (mark == cColumnMark2)
            AStream >> name >> footerKind >> footerFormat >> alignment >> editClass >> extra;
        if (AStream.status() != QDataStream::Ok)
            throw EqvException(QStringLiteral("Invalid column data"));
        TqvcxTreeListColumn* c = FModel->AddColumn(caption);
        c->Tag = tag;
        // Stored numbers are checked before they become enumeration values: an unknown type
        // becomes a string, and a footer kind out of range becomes none.
        c->ValueType = QMetaType(type).isValid() ? QMetaType::Type(type) : QMetaType::QString;
        c->Name = name;
        c->FooterKind = footerKind >= fsNone && footerKind <= fsAverage ? TqvFooterKind(footerKind) : fsNone;
        c->FooterFormat = footerFormat;
        // Only the horizontal bits are kept from the stored alignment.
        c->Alignment = Qt::Alignment(alignment) & Qt::AlignHorizontal_Mask;
        c->EditClassName = editClass;
        if (!extra.isEmpty()) {
            QDataStream e(extra);
            e.setVersion(AStream.version());
            c->ReadExtra(e);
        }
        placements << Placement{width, visible, visual, sort};
    }
    // The sections exist now and can be sized, hidden and moved. For stored positions 2, 0, 1 of
    // columns 0, 1, 2 the loop moves column 1 to place 0, giving 1, 0, 2, then column 2 to place
    // 1, giving 1, 2, 0; column 0 is then already at place 2.
    QHeaderView* h = header();
    for (int i = 0; i < placements.size(); ++i) {
        h->resizeSection(i, placements[i].Width);
        h->setSectionHidden(i, !placements[i].Visible);
        if (placements[i].Sort >= 0)
            h->setSortIndicator(i, Qt::SortOrder(placements[i].Sort));
    }
    // Visual positions from the left, so each move lands where it belongs.
    for (int v = 0; v < placements.size(); ++v)
        for (int i = 0; i < placements.size(); ++i)
            if (placements[i].Visual == v && h->visualIndex(i) != v)
                h->moveSection(h->visualIndex(i), v);
}

void TqvcxTreeList::SaveGridLayout(TqvTreeObject* AObject)
{
    if (!AObject || FLoadingGridLayout)
        return;
    // Both properties are written in one change group, so they count as a single change.
    // PostChanges closes it on the failing path too, before the exception goes on.
    NewChangeGroup(cgsGridLayoutChange);
    try {
        QByteArray columns;
        {
            QDataStream s(&columns, QIODevice::WriteOnly);
            // The stream version is fixed so the bytes do not depend on the Qt version in use.
            // LoadGridLayout has to set the same one.
            s.setVersion(QDataStream::Qt_6_4);
            WriteColumns(s);
        }
        WriteStreamProperty(AObject, QStringLiteral("Columns"), columns);
        // The header's own state is kept beside the columns. LoadGridLayout applies it last, so
        // where both hold a width or position this one wins.
        WriteStreamProperty(AObject, QStringLiteral("GridLayout"), header()->saveState());
    } catch (...) {
        PostChanges();
        throw;
    }
    PostChanges();
}

void TqvcxTreeList::LoadGridLayout(TqvTreeObject* AObject)
{
    if (!AObject)
        return;
    // Sets the loading flag for the length of the method and takes it back on every way out,
    // exceptions included. Clearing FLayoutDidChange with it keeps the load from looking like a
    // change of the user's.
    struct Loading
    {
        TqvcxTreeList* L;
        explicit Loading(TqvcxTreeList* AList) : L(AList) { L->FLoadingGridLayout = true; }
        ~Loading()
        {
            L->FLoadingGridLayout = false;
            L->FLayoutDidChange = false;
        }
    } loading(this);
    const auto report = [AObject](const QString& AMessage) {
        AddToActionLog(QStringLiteral("**Error loading grid layout: ") + AObject->GetName() + QStringLiteral(" - ")
                       + AMessage);
        DialogService()->MessageDlg(QStringLiteral("Error loading grid layout."), mtError, mbOK);
    };
    // The present columns go even when the object has none stored, so the list does not keep the
    // columns of a previous object.
    FModel->ClearColumns();
    const QByteArray columns = ReadStreamProperty(AObject, QStringLiteral("Columns"));
    if (!columns.isEmpty()) {
        QDataStream s(columns);
        s.setVersion(QDataStream::Qt_6_4);
        try {
            ReadColumns(s);
        } catch (const EqvException& e) {
            // The columns read before the damage stay.
            report(e.Message());
        }
    }
    // Read after the columns on purpose: the header state describes sections that must already
    // exist. Damage in the columns does not stop this step; a state that no longer fits is
    // reported on its own.
    const QByteArray layout = ReadStreamProperty(AObject, QStringLiteral("GridLayout"));
    if (!layout.isEmpty()) {
        try {
            // Restores onto the columns read: none is created or deleted.
            if (header()->count() == 0 || !header()->restoreState(layout))
                throw EqvException(QStringLiteral("The layout does not fit the columns"));
        } catch (const EqvException& e) {
            report(e.Message());
        }
    }
}

// ---- Nodes and helpers ----------------------------------------------------------------------------

TqvcxTreeListNode* TqvcxTreeList::NodeAt(const QPoint& APos) const { return FModel->NodeOfIndex(indexAt(APos)); }

// The row of a node in viewport coordinates, widened from the first cell to the full viewport
// width. Empty for null, for the root, for a list without columns and for a node inside a closed
// parent.
QRect TqvcxTreeList::NodeRowRect(const TqvcxTreeListNode* ANode) const
{
    if (!ANode || ANode->IsRoot() || FModel->ColumnCount() == 0)
        return QRect();
    const QRect r = visualRect(IndexOfNode(ANode, 0));
    if (r.isEmpty())
        return QRect();
    return QRect(0, r.top(), viewport()->width(), r.height());
}

TqvcxTreeListNode* TqvcxTreeList::FocusedNode() const { return FModel->NodeOfIndex(currentIndex()); }

// Null or a node without an index clears the current row but leaves the selection as it is.
// Otherwise the row becomes the current one and the only one selected.
void TqvcxTreeList::SetFocusedNode(TqvcxTreeListNode* ANode)
{
    const QModelIndex i = IndexOfNode(ANode);
    if (!i.isValid()) {
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        return;
    }
    selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// True when the keyboard focus is in the list and no cell is being edited, so a key press may be
// taken as meant for the rows.
bool TqvcxTreeList::TakesItemKeys() const
{
    const QWidget* f = QApplication::focusWidget();
    if (!f || !(f == this || isAncestorOf(f)) || Editing())
        return false;
    // The filter box edits its own text as well.
    return !FFilterBox || !(f == FFilterBox || FFilterBox->isAncestorOf(f));
}

bool TqvcxTreeList::NodeSelected(const TqvcxTreeListNode* ANode) const
{
    const QModelIndex i = IndexOfNode(ANode);
    return i.isValid() && selectionModel()->isSelected(i);
}

// Adds or removes one row; the current row and the rest of the selection stay as they are.
void TqvcxTreeList::SetNodeSelected(TqvcxTreeListNode* ANode, bool ASelected)
{
    const QModelIndex i = IndexOfNode(ANode);
    if (i.isValid())
        selectionModel()->select(i, (ASelected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect)
                                        | QItemSelectionModel::Rows);
}

// Opens the parents of the node, so that its row can show. The node itself is not opened.
void TqvcxTreeList::ExpandTo(TqvcxTreeListNode* ANode)
{
    for (TqvcxTreeListNode* p = ANode ? ANode->Parent() : nullptr; p && !p->IsRoot(); p = p->Parent())
        expand(IndexOfNode(p));
}

bool TqvcxTreeList::ParentSelected(const TqvcxTreeListNode* ANode) const
{
    for (TqvcxTreeListNode* p = ANode ? ANode->Parent() : nullptr; p && !p->IsRoot(); p = p->Parent())
        if (NodeSelected(p))
            return true;
    return false;
}

TqvTreeObject* TqvcxTreeList::GetFocusedTreeObject() const
{
    TqvcxTreeListNode* n = FocusedNode();
    return n ? n->GetTreeObject() : nullptr;
}

void TqvcxTreeList::SetFocusedTreeObject(TqvTreeObject* Value) { SetFocusedNode(FModel->FindTreeObject(Value)); }

TqvProperty* TqvcxTreeList::GetFocusedProperty() const
{
    TqvcxTreeListNode* n = FocusedNode();
    return n ? n->GetDataAsProperty() : nullptr;
}

void TqvcxTreeList::SetFocusedProperty(TqvProperty* Value) { SetFocusedNode(FModel->FindData(Value)); }

// Appends the selected objects to AList if one is given, and returns the focused object in either
// case. The focused object need not be among the selected ones.
TqvTreeObject* TqvcxTreeList::GetSelectedTreeObjects(TqvSimpleTreeObjectList* AList) const
{
    if (AList)
        for (TqvcxTreeListNode* n = Root()->GetNext(); n; n = n->GetNext())
            if (TqvTreeObject* o = n->GetTreeObject())
                if (NodeSelected(n))
                    AList->Add(o);
    return GetFocusedTreeObject();
}

QList<TqvcxTreeListNode*> TqvcxTreeList::GetSelectedList() const
{
    QList<TqvcxTreeListNode*> list;
    for (TqvcxTreeListNode* n = Root()->GetNext(); n; n = n->GetNext())
        if (NodeSelected(n))
            list << n;
    return list;
}

// Counts the rows that open parents let show, scrolled into view or not. Two top nodes, the first
// open with three children, give 5; closed, they give 2.
int TqvcxTreeList::GetRealVisibleCount() const
{
    int count = 0;
    std::function<void(const TqvcxTreeListNode*)> walk = [&](const TqvcxTreeListNode* AParent) {
        for (int i = 0; i < AParent->Count(); ++i) {
            const TqvcxTreeListNode* c = AParent->Item(i);
            ++count;
            if (c->Count() > 0 && isExpanded(IndexOfNode(c)))
                walk(c);
        }
    };
    walk(Root());
    return count;
}

TqvcxTreeListNode* TqvcxTreeList::AddObjectNode(TqvcxTreeListNode* AParentNode, TqvTreeObject* AObject)
{
    TqvcxTreeListNode* node = FModel->AddObjectNode(AParentNode, AObject);
    // Selection follows the objects' Selected flags; inside a bulk update the
    // views are reset at its end, so the selection waits until then.
    const TqvcxTreeListNode* stop = nullptr;
    // The new node may bring a whole subtree. The walk over it has to end at the node that follows
    // the subtree, which is the next sibling of the node or of its nearest parent that has one.
    // For the last of 2 children whose parent is the first of 3, that is the parent's next
    // sibling. With none, the walk runs to the end of the tree.
    for (const TqvcxTreeListNode* p = node; p && !stop; p = p->Parent())
        if (p->Parent() && p->Index() + 1 < p->Parent()->Count())
            stop = p->Parent()->Item(p->Index() + 1);
    for (TqvcxTreeListNode* n = node; n && n != stop; n = n->GetNext()) {
        TqvTreeObject* o = n->GetTreeObject();
        if (!o || !o->GetSelected())
            continue;
        // MyEndUpdate selects the pending nodes once the model has been reset. NodeRemoving takes
        // out those that go before that.
        if (FModel->BulkUpdating())
            FPendingSelect << n;
        else
            SetNodeSelected(n, true);
    }
    return node;
}

// ---- Mouse and node drags ---------------------------------------------------------------------------

std::function<void(TqvcxTreeList*, QMouseEvent*, bool)> TqvcxTreeList::ExternalDrag;

void TqvcxTreeList::SetRowHeight(int AHeight)
{
    // 0 or less means the natural height; other values are held between 12 and 400. So -3 becomes
    // 0, 5 becomes 12 and 1000 becomes 400.
    AHeight = AHeight <= 0 ? 0 : std::clamp(AHeight, 12, 400);
    if (FRowHeight == AHeight)
        return;
    FRowHeight = AHeight;
    // Every row takes the new height at the next layout.
    scheduleDelayedItemsLayout();
    viewport()->update();
}

bool TqvcxTreeList::OnRowEdge(const QPoint& APos) const
{
    if (!RowSizing)
        return false;
    // The edge is the last few pixels of a row or the first ones of the next.
    for (const int dy : {0, -3}) {
        // The point itself is tried first, then the point 3 pixels higher, which finds the row
        // above when the pointer is already in the next one. For a row from 40 to 59 the edge is Y
        // = 57 to 62: 57 to 59 are found directly, 60 to 62 by the second try.
        const QModelIndex i = indexAt(APos + QPoint(0, dy));
        if (!i.isValid())
            continue;
        const QRect r = visualRect(i);
        if (APos.y() >= r.bottom() - 2 && APos.y() <= r.bottom() + 3)
            return true;
    }
    return false;
}

// Three uses of a press are tried in order: a row edge starts sizing, a group row in a flat grid
// opens or closes, and what remains goes to the base. The first two return early, so they neither
// start a drag nor change the selection in the base's way.
void TqvcxTreeList::mousePressEvent(QMouseEvent* AEvent)
{
    if (AEvent->button() == Qt::LeftButton && OnRowEdge(AEvent->position().toPoint())) {
        // Dragging a row's edge sizes every row.
        FRowSizingFrom = AEvent->position().toPoint().y();
        const QModelIndex i = indexAt(AEvent->position().toPoint() + QPoint(0, -3));
        // The height at the press is kept as the starting point for the move. Below the last row
        // the height hint of row 0 stands in.
        FRowSizingHeight = i.isValid() ? visualRect(i).height() : sizeHintForRow(0);
        AEvent->accept();
        return;
    }
    if (FFlatGrid && AEvent->button() == Qt::LeftButton) {
        // A click on a group row opens or closes the group.
        const QModelIndex i = indexAt(AEvent->position().toPoint());
        TqvcxTreeListNode* n = FModel->NodeOfIndex(i);
        if (n && n->Kind() == nkGroup) {
            // Open and closed belong to the first column's index, whichever cell of the row was
            // clicked.
            const QModelIndex first = FModel->IndexOfNode(n, 0);
            setCurrentIndex(first);
            setExpanded(first, !isExpanded(first));
            AEvent->accept();
            return;
        }
    }
    if (AEvent->button() == Qt::LeftButton) {
        // Node, time and place of the press are what mouseMoveEvent needs to decide whether a drag
        // begins.
        FMouseDownNode = NodeAt(AEvent->position().toPoint());
        FMouseDownTick = TickCount();
        FMouseDownPos = AEvent->position().toPoint();
    }
    // True just while the base handles the press, so code called from there can tell that the
    // change came from the mouse.
    FDoingMouseDown = true;
    QTreeView::mousePressEvent(AEvent);
    FDoingMouseDown = false;
}

void TqvcxTreeList::mouseMoveEvent(QMouseEvent* AEvent)
{
    const QPoint pos = AEvent->position().toPoint();
    if (FRowSizingFrom >= 0) {
        // The height follows the distance from the press: 24 at the press at Y = 118 and the
        // pointer now at Y = 130 gives 24 + 130 - 118 = 36. Counting from the press and not from
        // the last move keeps rounding from adding up.
        SetRowHeight(FRowSizingHeight + pos.y() - FRowSizingFrom);
        AEvent->accept();
        return;
    }
    if (RowSizing && !(AEvent->buttons() & Qt::LeftButton)) {
        if (OnRowEdge(pos))
            viewport()->setCursor(Qt::SizeVerCursor);
        else
            viewport()->unsetCursor();
    }
    // While a node is dragged the base gets no moves; it would otherwise extend the selection
    // under the pointer.
    if (FDragging) {
        bool accept = false;
        // A pointer outside the viewport is passed on as leaving. DragOver accepts that, so the
        // release has to check the position once more.
        DragOver(this, pos, !viewport()->rect().contains(pos), accept);
        FDragAccepted = accept;
        if (ExternalDrag)
            ExternalDrag(this, AEvent, false);
        return;
    }
    SetHotTrackNode(NodeAt(pos));
    if ((AEvent->buttons() & Qt::LeftButton) && FMouseDownNode) {
        const QPoint d = pos - FMouseDownPos;
        const int distance = int(std::sqrt(double(d.x()) * d.x() + double(d.y()) * d.y()));
        // Two conditions start a drag: the pointer has gone further than the platform's drag
        // distance, and more than 500 ms have passed. After a press at tick 1000 a move at 1500
        // does not start one, a move at 1501 does. A quick slip during a click therefore stays a
        // click.
        if (distance > QApplication::startDragDistance() && TickCount() > FMouseDownTick + 500) {
            // An immediate drag: the press is over, the pointer drags the focused node.
            FMouseDownNode = nullptr;
            // Ends the state the base entered at the press, so it does not go on with a drag or a
            // rubber band of its own.
            setState(NoState);
            FDragging = true;
            bool accept = false;
            DragOver(this, pos, false, accept);
            FDragAccepted = accept;
            return;
        }
    }
    QTreeView::mouseMoveEvent(AEvent);
}

void TqvcxTreeList::mouseReleaseEvent(QMouseEvent* AEvent)
{
    // Cleared on every path, so a later move cannot start a drag from an old press.
    FMouseDownNode = nullptr;
    if (FRowSizingFrom >= 0) {
        FRowSizingFrom = -1;
        viewport()->unsetCursor();
        AEvent->accept();
        // Reported as a layout change only if the height differs from the one at the press; a
        // click on an edge changes nothing.
        if (FRowHeight > 0 && FRowHeight != FRowSizingHeight)
            LayoutChangedByUser();
        return;
    }
    if (FDragging) {
        const QPoint pos = AEvent->position().toPoint();
        // FDragAccepted may come from leaving the viewport, where there is nothing to drop on;
        // hence the test of the position.
        if (FDragAccepted && viewport()->rect().contains(pos))
            DragDrop(this, pos);
        // The last argument tells the receiver that the button was released; the moves pass false.
        // It is called before EndDragAndDrop, while the drag state is still set.
        if (ExternalDrag)
            ExternalDrag(this, AEvent, true);
        EndDragAndDrop();
        return;
    }
    QTreeView::mouseReleaseEvent(AEvent);
}

void TqvcxTreeList::EndDragAndDrop()
{
    FDragging = false;
    FDragAccepted = false;
    FDragHitNode = nullptr;
    setState(NoState);
    viewport()->update();
}

// When the pointer leaves the viewport no move comes to clear the hot row, so it is done here,
// after the base has handled the event.
bool TqvcxTreeList::viewportEvent(QEvent* AEvent)
{
    const bool r = QTreeView::viewportEvent(AEvent);
    if (AEvent->type() == QEvent::Leave) {
        SetHotTrackNode(nullptr);
        viewport()->update();
    }
    return r;
}

// Decides whether the pointer is over a place that takes the drop, and sets FDragHitNode and
// FHitSpot for the marker and for DragDrop. Leaving is settled first, then the handler OnDragOver
// is asked, and only if it does not accept is a move within the list considered.
void TqvcxTreeList::DragOver(QObject* ASource, const QPoint& APos, bool ALeaving, bool& Accept)
{
    Accept = false;
    FDragHitNode = NodeAt(APos);
    FHitSpot = hsNone;
    FParentAccepted = false;
    if (ALeaving) {
        Accept = true;
        FDragHitNode = nullptr;
        SetHotTrackNode(nullptr);
        viewport()->update();
        return;
    }
    if (OnDragOver) {
        OnDragOver(this, ASource, APos, Accept);
        if (Accept) {
            // Remembers that the handler took the drag. DragDrop then leaves the objects where
            // they are and passes the drop on to OnDragDrop.
            FParentAccepted = true;
            FHitSpot = hsMiddle;
        }
    }
    // The focused node stands for what is dragged when the place is checked; DragDrop later moves
    // the whole selection.
    TqvcxTreeListNode* focused = FocusedNode();
    if (!FParentAccepted && FAllowDragMove && ASource == this && FDragHitNode && FDragHitNode->GetTreeObject()
        && focused && focused->GetTreeObject()) {
        THitSpots allowed = 0;
        ValidateDragHitSpot(focused, FDragHitNode, allowed);
        // CalcHitSpot also stores the spot in FHitSpot, so this line fixes where the marker goes.
        Accept = CalcHitSpot(NodeRowRect(FDragHitNode), APos, allowed) != hsNone;
    }
    // Without acceptance the hot row and the hit node are both cleared, which makes the old marker
    // vanish at the repaint.
    SetHotTrackNode(Accept ? FDragHitNode : nullptr);
    if (!Accept)
        FDragHitNode = nullptr;
    // The marker is drawn after the full repaint (paintEvent).
    viewport()->update();
}

// Carries out the drop at the spot the last DragOver stored. The own move is made when the handler
// had not taken the drag and both nodes have objects; OnDragDrop is told afterwards.
void TqvcxTreeList::DragDrop(QObject* ASource, const QPoint& APos)
{
    FDragHitNode = NodeAt(APos);
    TqvcxTreeListNode* focused = FocusedNode();
    if (!FParentAccepted && ASource == this && focused && focused->GetTreeObject() && FDragHitNode
        && FDragHitNode->GetTreeObject()) {
        // With sorting on, the view would put the moved objects back in sorted order and the
        // chosen place would be lost.
        setSortingEnabled(false);
        TMoveAction action;
        switch (FHitSpot) {
        case hsTop: action = maAbove; break;
        case hsMiddle: action = maIntoTop; break;
        case hsBottom: action = maBelow; break;
        // No spot, no move: this leaves the method, so OnDragDrop is not called either.
        default: return;
        }
        // The guarded reference turns null if the target is deleted by one of the moves, and the
        // loop then stops instead of using it.
        TqvGuardedRef<TqvTreeObject> target = FDragHitNode->GetTreeObject();
        NewChangeGroup(cgsItemsMove);
        std::unique_ptr<TqvSimpleTreeObjectList> list(GetSelectedObjects());
        // An object whose parent is also selected moves along with the parent. Moving it
        // separately would take it out of there.
        list->RemoveChildObjects();
        // A move that replaces an object by a copy deletes it: the list loses it.
        BeginMonitorList(list.get());
        QString error;
        try {
            // The first first above the target, the last first otherwise:
            // either way the moved objects keep their order there.
            while (list->Count() > 0 && target.Get()) {
                // For A, B, C above T the order is A, B, C, each placed directly above T: A B C T.
                // Below T it is C, B, A, each placed directly below: T A B C.
                TqvTreeObject* o = action == maAbove ? list->GetItem(0) : list->Last();
                // Taken out of the list before the move, so the loop comes to an end and the
                // monitored list does not hold an object the move may delete.
                list->Remove(o);
                MoveObject(o, target.Get(), action);
            }
        } catch (const EqvException& e) {
            error = e.Message();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        // Both closing calls come after the catch blocks and so run after a failure too. Objects
        // moved before the failure stay moved.
        EndMonitorList(list.get());
        PostChanges();
        // Nothing may leave a Qt event handler by exception: the failure is shown.
        if (!error.isEmpty())
            DialogService()->MessageDlg(error, mtError, mbOK);
    }
    if (OnDragDrop)
        OnDragDrop(this, ASource, APos);
}

// ---- Painting ---------------------------------------------------------------------------------------

void TqvcxTreeList::paintEvent(QPaintEvent* AEvent)
{
    // The model may be in the middle of a change while the lock is held, so nothing is drawn.
    if (MyUpdateCount != 0)
        return;
    QTreeView::paintEvent(AEvent);
    // FDragHitNode is set by a drag of nodes as well as of files. A drop on white space has no row
    // and gets no marker.
    if (!FDragHitNode || (FHitSpot != hsTop && FHitSpot != hsMiddle && FHitSpot != hsBottom))
        return;
    // This is the rectangle of the first column's cell, so the marker spans that cell and not the
    // whole row.
    const QRect r = visualRect(IndexOfNode(FDragHitNode, 0));
    if (r.isEmpty())
        return;
    QPainter p(viewport());
    const int right = r.left() + r.width(); // exclusive
    const int bottom = r.top() + r.height(); // exclusive: the next row's first line
    switch (FHitSpot) {
    case hsTop:
        // The two rows above the top edge and the edge itself.
        p.fillRect(QRect(r.left(), r.top() - 2, r.width(), 3), cDropMarker);
        break;
    case hsBottom:
        p.fillRect(QRect(r.left(), bottom - 2, r.width(), 3), cDropMarker);
        break;
    case hsMiddle:
        // A drop into the node is shown as a frame 2 pixels thick inside the cell.
        p.fillRect(QRect(r.left(), r.top(), r.width(), 2), cDropMarker);
        p.fillRect(QRect(r.left(), bottom - 2, r.width(), 2), cDropMarker);
        p.fillRect(QRect(r.left(), r.top(), 2, r.height()), cDropMarker);
        p.fillRect(QRect(right - 2, r.top(), 2, r.height()), cDropMarker);
        break;
    default:
        break;
    }
}

// Group rows are painted here completely and do not reach the base or the delegate. For the other
// rows the background is laid down first, indent included, and the base draws the cells over it.
void TqvcxTreeList::drawRow(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const
{
    // The hot row, indent area included.
    TqvcxTreeListNode* n = FModel->NodeOfIndex(AIndex);
    if (n && n->Kind() == nkGroup) {
        // A group row spans the row: its button, then its caption, value and
        // summaries.
        const QRect r = AOption.rect;
        const bool selected = selectionModel() && selectionModel()->isSelected(AIndex);
        const TqvGridStyle& look = FGridStyles.Group;
        // The selection colours of the grid styles come before those of the palette, the same
        // order as for the cells in initStyleOption.
        QColor highlight = FGridStyles.Selection.Color.isValid() ? FGridStyles.Selection.Color
                                                                  : AOption.palette.color(QPalette::Highlight);
        QColor back = look.Color.isValid() ? look.Color : AOption.palette.color(QPalette::Button);
        QColor text = look.TextColor.isValid() ? look.TextColor : AOption.palette.color(QPalette::ButtonText);
        if (selected) {
            back = highlight;
            text = FGridStyles.Selection.TextColor.isValid() ? FGridStyles.Selection.TextColor
                                                             : AOption.palette.color(QPalette::HighlightedText);
        }
        APainter->fillRect(r, back);
        APainter->setPen(AOption.palette.color(QPalette::Mid));
        APainter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        // The row text scrolls with the columns and moves in by 16 pixels per level. With the row
        // at 0, a scroll of 10 and level 1, x is 0 - 10 + 4 + 16 = 10, and the text starts 14
        // further, at 24.
        const int x = r.left() - horizontalScrollBar()->value() + 4 + n->Level() * 16;
        const int cy = r.center().y();
        QPolygon arrow;
        if (isExpanded(AIndex))
            arrow << QPoint(x, cy - 2) << QPoint(x + 8, cy - 2) << QPoint(x + 4, cy + 3);
        else
            arrow << QPoint(x + 2, cy - 4) << QPoint(x + 7, cy) << QPoint(x + 2, cy + 4);
        // Keeps the smoothing, the brush and the missing pen of the arrow from reaching the text
        // and the rows drawn next.
        APainter->save();
        APainter->setRenderHint(QPainter::Antialiasing);
        APainter->setBrush(text);
        APainter->setPen(Qt::NoPen);
        APainter->drawPolygon(arrow);
        APainter->restore();
        QFont f = look.Font ? *look.Font : AOption.font;
        // Group rows are bold unless the style brings a font, which is then used as it is.
        if (!look.Font)
            f.setBold(true);
        APainter->setFont(f);
        APainter->setPen(text);
        APainter->drawText(QRect(x + 14, r.top(), std::max(0, r.right() - x - 14), r.height()),
                           Qt::AlignVCenter | Qt::AlignLeft, FModel->GroupRowText(n));
        return;
    }
    if (n && n->Kind() == nkGroupFooter)
        APainter->fillRect(AOption.rect, AOption.palette.alternateBase());
    // A selected row keeps its selection look and is not covered by the hot colour.
    if (n && n == FHotTrackNode && !NodeSelected(n))
        APainter->fillRect(AOption.rect, ColorToQColor(clSkyBlue));
    QTreeView::drawRow(APainter, AOption, AIndex);
}

// ---- Files from the desktop ---------------------------------------------------------------------------

void TqvcxTreeList::dragEnterEvent(QDragEnterEvent* AEvent)
{
    // The drag is refused from the start and accepted only at the end, so every early return
    // leaves it refused.
    AEvent->setDropAction(Qt::IgnoreAction);
    AEvent->ignore();
    FDragFilesList.clear();
    if (!AEvent->mimeData() || !AEvent->mimeData()->hasUrls())
        return;
    // Only local files are collected; other addresses in the data are left out.
    for (const QUrl& u : AEvent->mimeData()->urls())
        if (u.isLocalFile())
            FDragFilesList << u.toLocalFile();
    bool allow = true;
    // Descendants or settings behind this call may turn the files down through allow.
    ValidateDragFiles(FDragFilesList, allow);
    if (allow) {
        AEvent->setDropAction(Qt::CopyAction);
        AEvent->accept();
    }
}

void TqvcxTreeList::dragMoveEvent(QDragMoveEvent* AEvent)
{
    const QPoint pos = AEvent->position().toPoint();
    FDragHitNode = NodeAt(pos);
    THitSpots allowed = 0;
    // Asked with a null node too, when the pointer is over white space; the answer may then hold
    // hsWhiteSpace.
    ValidateDragFilesHitSpot(FDragHitNode, allowed);
    // CalcHitSpot is called for what it stores in FHitSpot. Without a node there is no row to
    // divide, so the field is set directly.
    if (FDragHitNode)
        CalcHitSpot(NodeRowRect(FDragHitNode), pos, allowed);
    else
        FHitSpot = (allowed & HitSpotBit(hsWhiteSpace)) ? hsWhiteSpace : hsNone;
    if (FHitSpot != hsNone) {
        AEvent->setDropAction(Qt::CopyAction);
        AEvent->accept();
    } else {
        AEvent->setDropAction(Qt::IgnoreAction);
        AEvent->ignore();
    }
    viewport()->update();
}

void TqvcxTreeList::dragLeaveEvent(QDragLeaveEvent* AEvent)
{
    FDragFilesList.clear();
    FDragHitNode = nullptr;
    viewport()->update();
    AEvent->accept();
}

void TqvcxTreeList::dropEvent(QDropEvent* AEvent)
{
    viewport()->update();
    // Only where the last move over the list allowed it.
    if (FHitSpot == hsNone) {
        AEvent->ignore();
        return;
    }
    // Null when the files are dropped on white space; the spot tells FilesDropped which case it
    // is.
    TqvTreeObject* parent = FDragHitNode ? FDragHitNode->GetTreeObject() : nullptr;
    // The drag state is copied and cleared before FilesDropped, so work done there, with repaints
    // or dialogs, no longer finds a marker to draw.
    const QStringList files = FDragFilesList;
    const THitSpot spot = FHitSpot;
    FDragHitNode = nullptr;
    FHitSpot = hsNone;
    AEvent->setDropAction(Qt::CopyAction);
    AEvent->accept();
    FilesDropped(files, parent, spot);
}

// ---- A flat grid of records ------------------------------------------------------------------------------

namespace {
// Stands once at the head of the stream written by WriteViewData, unlike the column marks, which
// open every record.
const quint32 cViewDataMark = 0x51564431; // "QVD1"

// The key that ties stored view data to a column: the name, or the caption when there is no name.
// With two equal keys the search in ReadViewData finds the first column.
QString ColumnKey(const TqvcxTreeListColumn* AColumn)
{
    return AColumn->Name.isEmpty() ? AColumn->Caption : AColumn->Name;
}

// Turns a stored number into a footer kind; a number out of range becomes fsNone, so later code
// does not meet an unknown kind.
TqvFooterKind KindOf(qint32 AValue)
{
    return AValue >= fsNone && AValue <= fsAverage ? TqvFooterKind(AValue) : fsNone;
}
}

void TqvcxTreeList::SetGridStyles(const TqvGridStyles& AStyles)
{
    // The cells, group rows and footer lines read these styles each time they are painted, so
    // storing them and repainting is enough for those.
    FGridStyles = AStyles;
    // The header, the footer and the filter box take their looks as
    // palettes and fonts (their own look where none is set).
    const auto restyle = [](QWidget* AWidget, const TqvGridStyle& AStyle, QPalette::ColorRole ABack,
                            QPalette::ColorRole AText) {
        if (!AWidget)
            return;
        // Starting from the parent's palette and not from the widget's own removes the colours an
        // earlier style had set.
        QPalette palette = AWidget->parentWidget() ? AWidget->parentWidget()->palette() : QApplication::palette();
        if (AStyle.Color.isValid())
            palette.setColor(ABack, AStyle.Color);
        if (AStyle.TextColor.isValid())
            palette.setColor(AText, AStyle.TextColor);
        AWidget->setPalette(palette);
        // A default QFont has nothing set, so the widget goes back to the inherited font.
        AWidget->setFont(AStyle.Font ? *AStyle.Font : QFont());
    };
    restyle(header(), AStyles.Header, QPalette::Button, QPalette::ButtonText);
    header()->viewport()->update();
    restyle(FFooter, AStyles.Footer, QPalette::Button, QPalette::ButtonText);
    // A new footer font changes the line height, and with it the height of the widget.
    FFooter->UpdateHeight();
    FFooter->update();
    // The filter box exists only after SetFlatGrid; restyle does nothing for a null widget.
    restyle(FFilterBox, AStyles.FilterBar, QPalette::Base, QPalette::Text);
    // A font of the cells may change the rows' height.
    scheduleDelayedItemsLayout();
    viewport()->update();
}

void TqvcxTreeList::SetFlatGrid(bool AValue)
{
    if (FFlatGrid == AValue)
        return;
    FFlatGrid = AValue;
    // The model needs to know that its nodes are records before ArrangeRecords is called.
    FModel->RecordMode = AValue;
    // Switching off changes the flag and the model's mode; the header settings, the filter box and
    // the menu stay.
    if (!AValue)
        return;
    // The group rows draw their own button in drawRow, so the view's branch buttons are left out,
    // yet the rows must still be able to open.
    setRootIsDecorated(false);
    setItemsExpandable(true);
    QHeaderView* h = header();
    h->setSectionsClickable(true);
    // Starts with no sorted column; -1 takes the arrow off the header.
    h->setSortIndicator(-1, Qt::AscendingOrder);
    h->setSortIndicatorShown(true);
    connect(h, &QHeaderView::sectionClicked, this, [this](int AColumn) {
        const TqvcxTreeListColumn* c = Column(AColumn);
        if (!c || !c->Customizable)
            return;
        // A click on the column already sorted upwards turns it round; a click on a column sorted
        // downwards, or on another one, sorts upwards.
        const bool up = SortColumn() == AColumn && SortOrder() == Qt::AscendingOrder;
        SortRecords(AColumn, up ? Qt::DescendingOrder : Qt::AscendingOrder);
    });
    h->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(h, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& APos) { ShowHeaderMenu(header()->logicalIndexAt(APos), header()->mapToGlobal(APos)); });
    FFilterBox = new QLineEdit(this);
    FFilterBox->setObjectName(QStringLiteral("FilterBox"));
    FFilterBox->setPlaceholderText(QStringLiteral("Filter"));
    FFilterBox->setClearButtonEnabled(true);
    FFilterBox->hide();
    // Filters at every change of the text. ReadViewData blocks this signal when it puts the stored
    // filter into the box.
    connect(FFilterBox, &QLineEdit::textChanged, this, [this](const QString& AText) {
        FModel->RecordFilter = AText;
        ArrangeRecords();
        LayoutChangedByUser();
    });
    FHeaderMenu = new QMenu(this);
    FHeaderMenu->setObjectName(QStringLiteral("HeaderMenu"));
}

QString TqvcxTreeList::FilterText() const { return FModel->RecordFilter; }

void TqvcxTreeList::SetFilterText(const QString& AText)
{
    // With a filter box the text goes through it, so box and model cannot differ. The model is set
    // directly only where there is no box, or where the box already shows the text.
    if (FFilterBox && FFilterBox->text() != AText) {
        FFilterBox->setText(AText); // filters through its change signal
        return;
    }
    if (FModel->RecordFilter == AText)
        return;
    FModel->RecordFilter = AText;
    ArrangeRecords();
    LayoutChangedByUser();
}

void TqvcxTreeList::GroupByColumn(int AColumn, int APosition)
{
    if (!Column(AColumn))
        return;
    // Taking the column out first lets the same call move a column that is already grouped. With
    // groups 2, 5, a call for column 5 at position 0 gives 2, then 5, 2, so column 5 gets
    // GroupIndex 0 and column 2 gets 1. A negative position or one past the end appends.
    QList<int> groups = FModel->GroupByColumns();
    groups.removeAll(AColumn);
    groups.insert(APosition < 0 || APosition > groups.size() ? groups.size() : APosition, AColumn);
    for (int i = 0; i < groups.size(); ++i)
        Column(groups[i])->GroupIndex = i;
    ArrangeRecords();
    LayoutChangedByUser();
}

void TqvcxTreeList::UngroupColumn(int AColumn)
{
    TqvcxTreeListColumn* c = Column(AColumn);
    if (!c || c->GroupIndex < 0)
        return;
    // Set before the groups are asked for again, so the column is no longer among them. The rest
    // are then numbered from 0 without a gap.
    c->GroupIndex = -1;
    const QList<int> groups = FModel->GroupByColumns();
    for (int i = 0; i < groups.size(); ++i)
        Column(groups[i])->GroupIndex = i;
    ArrangeRecords();
    LayoutChangedByUser();
}

void TqvcxTreeList::ClearGrouping()
{
    // The list is taken before the loop, since clearing the indexes changes what GroupByColumns
    // would return.
    const QList<int> groups = FModel->GroupByColumns();
    if (groups.isEmpty())
        return;
    for (int g : groups)
        Column(g)->GroupIndex = -1;
    ArrangeRecords();
    LayoutChangedByUser();
}

void TqvcxTreeList::SortRecords(int AColumn, Qt::SortOrder AOrder)
{
    // A number without a column, such as -1, means unsorted. The model and the header's arrow are
    // set to the same value.
    const int column = Column(AColumn) ? AColumn : -1;
    FModel->RecordSortColumn = column;
    FModel->RecordSortOrder = AOrder;
    header()->setSortIndicator(column, AOrder);
    ArrangeRecords();
    LayoutChangedByUser();
}

// To be called after a change of filter, grouping or sorting. The model rebuilds its rows first;
// then the group rows are opened and the footer is fitted to the new records. Outside a flat grid
// it does nothing.
void TqvcxTreeList::ArrangeRecords()
{
    if (!FFlatGrid)
        return;
    FModel->ArrangeRecords();
    ExpandGroupRows();
    UpdateFooter();
    viewport()->update();
}

void TqvcxTreeList::ExpandGroupRows()
{
    // Inside a bulk update the rows will be reset once more, and MyEndUpdate calls this again
    // after that.
    if (!FFlatGrid || FModel->BulkUpdating())
        return;
    // Right after the reset the view only notes each one and lays the rows
    // out once, when it next needs them.
    std::function<void(TqvcxTreeListNode*)> expandGroups = [&](TqvcxTreeListNode* AParent) {
        for (int i = 0; i < AParent->Count(); ++i) {
            TqvcxTreeListNode* n = AParent->Item(i);
            if (n->Kind() != nkGroup)
                return; // a group holds groups or records, never both
            expand(IndexOfNode(n));
            expandGroups(n);
        }
    };
    expandGroups(Root());
}

// Builds the menu anew for the column clicked. Beside the columns, or on one that is not
// customizable, the entries for sorting and grouping by it are left out and the general ones
// remain.
void TqvcxTreeList::ShowHeaderMenu(int AColumn, const QPoint& AGlobalPos)
{
    if (!FHeaderMenu)
        return;
    FHeaderMenu->clear();
    TqvcxTreeListColumn* c = Column(AColumn);
    // Adds one entry whose object name lets other code find it without relying on the caption. The
    // action is returned so the caller can disable it.
    const auto add = [this](const char* AName, const QString& ACaption, const std::function<void()>& AHandler) {
        QAction* a = FHeaderMenu->addAction(ACaption);
        a->setObjectName(QString::fromLatin1(AName));
        connect(a, &QAction::triggered, this, AHandler);
        return a;
    };
    if (c && c->Customizable) {
        add("SortAscending", QStringLiteral("Sort Ascending"), [this, AColumn] { SortRecords(AColumn, Qt::AscendingOrder); });
        add("SortDescending", QStringLiteral("Sort Descending"),
            [this, AColumn] { SortRecords(AColumn, Qt::DescendingOrder); });
        add("ClearSorting", QStringLiteral("Clear Sorting"), [this] { SortRecords(-1, Qt::AscendingOrder); })
            ->setEnabled(SortColumn() >= 0);
        FHeaderMenu->addSeparator();
        if (c->GroupIndex < 0)
            add("GroupByThisField", QStringLiteral("Group By This Field"), [this, AColumn] { GroupByColumn(AColumn); });
        else
            add("RemoveFromGrouping", QStringLiteral("Remove From Grouping"),
                [this, AColumn] { UngroupColumn(AColumn); });
    }
    add("ClearGrouping", QStringLiteral("Clear Grouping"), [this] { ClearGrouping(); })
        ->setEnabled(!FModel->GroupByColumns().isEmpty());
    add("FullExpand", QStringLiteral("Full Expand"), [this] { expandAll(); });
    add("FullCollapse", QStringLiteral("Full Collapse"), [this] { collapseAll(); });
    FHeaderMenu->addSeparator();
    // Hiding columns: every customizable column, ticked while shown.
    for (int i = 0; i < ColumnCount(); ++i) {
        const TqvcxTreeListColumn* col = Column(i);
        if (!col->Customizable)
            continue;
        QAction* a = FHeaderMenu->addAction(col->Caption);
        a->setObjectName(QStringLiteral("Column_") + ColumnKey(col));
        a->setCheckable(true);
        a->setChecked(!isColumnHidden(i));
        // Hiding goes by the column's index at the time the menu was built, which is why the menu
        // is made afresh each time it is shown. The change is reported by hand because
        // setColumnHidden itself is not an act of the user's.
        connect(a, &QAction::toggled, this, [this, i](bool AOn) {
            setColumnHidden(i, !AOn);
            LayoutChangedByUser();
        });
    }
    // popup returns at once; the handlers run later, so they capture their values by copy.
    FHeaderMenu->popup(AGlobalPos);
}

void TqvcxTreeList::EndLayoutLoad()
{
    // Loads may be nested, and only the last end clears the flags. A call without a begin stops at
    // the first test and does not lower the count.
    if (FLayoutLoadCount <= 0 || --FLayoutLoadCount > 0)
        return;
    FLoadingGridLayout = false;
    FLayoutDidChange = false;
}

int TqvcxTreeList::ColumnWidth(int AColumn) const
{
    auto* h = header();
    if (!h->isSectionHidden(AColumn))
        return h->sectionSize(AColumn);
    // A hidden section reports no size: it is shown for the look, unheard.
    const QSignalBlocker block(h);
    h->showSection(AColumn);
    const int width = h->sectionSize(AColumn);
    h->hideSection(AColumn);
    return width;
}

// Writes the columns, the sorting, the filter and the row height in the order ReadViewData
// expects. The row height has to stay last, because the reader takes it as optional by testing for
// the end of the stream.
void TqvcxTreeList::WriteViewData(QDataStream& AStream) const
{
    const QHeaderView* h = header();
    AStream << cViewDataMark << qint32(FModel->ColumnCount());
    for (int i = 0; i < FModel->ColumnCount(); ++i) {
        const TqvcxTreeListColumn* c = FModel->Column(i);
        // The key finds the column again at loading; the caption serves when the column has to be
        // created. The number of further summaries comes before them so the reader knows how many
        // follow.
        AStream << ColumnKey(c) << c->Caption << qint32(h->visualIndex(i)) << qint32(ColumnWidth(i))
                << !h->isSectionHidden(i) << qint32(c->GroupIndex) << qint32(c->FooterKind) << c->FooterFormat
                << qint32(c->MoreFooterSummaries.size());
        for (const TqvSummaryItem& m : c->MoreFooterSummaries)
            AStream << qint32(m.Kind) << m.Format;
        AStream << qint32(c->GroupSummary.Kind) << c->GroupSummary.Format << qint32(c->GroupFooterSummary.Kind)
                << c->GroupFooterSummary.Format;
    }
    // The sorted column is stored by key, not by index, so it is found again if the columns stand
    // in another order. An empty key means unsorted.
    const TqvcxTreeListColumn* sorted = FModel->Column(FModel->RecordSortColumn);
    AStream << (sorted ? ColumnKey(sorted) : QString()) << qint32(FModel->RecordSortOrder) << FModel->RecordFilter
            << qint32(FRowHeight);
}

// First reads the whole stream into entries, then changes the grid. Damaged data throws in the
// first half, so the grid keeps the view it had.
void TqvcxTreeList::ReadViewData(QDataStream& AStream)
{
    struct Entry
    {
        QString Key, Caption;
        qint32 Visual = 0, Width = 0, GroupIndex = -1;
        bool Visible = true;
        TqvSummaryItem Footer, Group, GroupFooter;
        QList<TqvSummaryItem> More;
    };
    const auto damaged = [] { return EqvException(QStringLiteral("Invalid view data")); };
    quint32 mark = 0;
    qint32 count = 0;
    AStream >> mark >> count;
    // The limit on the count stops a damaged number from sending the loop through a huge run of
    // entries; the limit of 16 on the further summaries below does the same.
    if (AStream.status() != QDataStream::Ok || mark != cViewDataMark || count < 0 || count > 100000)
        throw damaged();
    QList<Entry> entries;
    for (int i = 0; i < count; ++i) {
        Entry e;
        qint32 footer = 0, more = 0, group = 0, groupFooter = 0;
        AStream >> e.Key >> e.Caption >> e.Visual >> e.Width >> e.Visible >> e.GroupIndex >> footer >> e.Footer.Format
            >> more;
        if (AStream.status() != QDataStream::Ok || more < 0 || more > 16)
            throw damaged();
        e.Footer.Kind = KindOf(footer);
        for (int m = 0; m < more; ++m) {
            TqvSummaryItem item;
            qint32 kind = 0;
            AStream >> kind >> item.Format;
            item.Kind = KindOf(kind);
            e.More << item;
        }
        AStream >> group >> e.Group.Format >> groupFooter >> e.GroupFooter.Format;
        e.Group.Kind = KindOf(group);
        e.GroupFooter.Kind = KindOf(groupFooter);
        // A stream keeps its first error, so this one test also covers the summaries read in the
        // loop above.
        if (AStream.status() != QDataStream::Ok)
            throw damaged();
        entries << e;
    }
    QString sortKey, filter;
    qint32 sortOrder = 0;
    AStream >> sortKey >> sortOrder >> filter;
    if (AStream.status() != QDataStream::Ok)
        throw damaged();
    // The row height came later: data without it keeps the rows as they ask.
    qint32 rowHeight = 0;
    if (!AStream.atEnd()) {
        AStream >> rowHeight;
        if (AStream.status() != QDataStream::Ok)
            throw damaged();
    }

    // From here on the header sends signals for every change. The guard holds the loading flag
    // until the method is left, so none of them is reported as the user's.
    struct Loading
    {
        TqvcxTreeList* L;
        explicit Loading(TqvcxTreeList* AList) : L(AList) { L->BeginLayoutLoad(); }
        ~Loading() { L->EndLayoutLoad(); }
    } loading(this);
    // Columns the data does not name go (never one of the grid's own); the
    // ones it names and that are missing come.
    QSet<QString> named;
    for (const Entry& e : entries)
        named.insert(e.Key);
    // Runs backwards because deleting a column moves the later ones down by one; forwards, the
    // column after a deleted one would be skipped.
    for (int i = FModel->ColumnCount() - 1; i >= 0; --i)
        if (Column(i)->Customizable && !named.contains(ColumnKey(Column(i))))
            FModel->DeleteColumn(Column(i));
    const auto find = [this](const QString& AKey) {
        for (int i = 0; i < ColumnCount(); ++i)
            if (ColumnKey(Column(i)) == AKey)
                return i;
        return -1;
    };
    QHeaderView* h = header();
    QList<QPair<int, int>> visuals; // column, visual position
    for (const Entry& e : entries) {
        int i = find(e.Key);
        if (i < 0) {
            TqvcxTreeListColumn* c = FModel->AddColumn(e.Caption);
            c->Name = e.Key;
            // AddColumn appends, so the new column is the last one.
            i = ColumnCount() - 1;
        }
        TqvcxTreeListColumn* c = Column(i);
        c->GroupIndex = e.GroupIndex;
        c->FooterKind = e.Footer.Kind;
        c->FooterFormat = e.Footer.Format;
        c->MoreFooterSummaries = e.More;
        c->GroupSummary = e.Group;
        c->GroupFooterSummary = e.GroupFooter;
        // A width of 0 or less is not a usable size and leaves the section as it is.
        if (e.Width > 0)
            h->resizeSection(i, e.Width);
        h->setSectionHidden(i, !e.Visible);
        visuals << qMakePair(i, e.Visual);
    }
    // Moved from left to right, so a later move does not disturb the places already filled. The
    // test below leaves out a stored position that lies outside the present columns.
    std::sort(visuals.begin(), visuals.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    for (const auto& v : visuals)
        if (v.second >= 0 && v.second < h->count() && h->visualIndex(v.first) != v.second)
            h->moveSection(h->visualIndex(v.first), v.second);
    // A key that no longer names a column gives -1 as well, and the grid comes up unsorted.
    const int sorted = sortKey.isEmpty() ? -1 : find(sortKey);
    FModel->RecordSortColumn = sorted;
    // A stored number other than that of the descending order is taken as ascending.
    FModel->RecordSortOrder = sortOrder == Qt::DescendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    h->setSortIndicator(sorted, FModel->RecordSortOrder);
    FModel->RecordFilter = filter;
    if (FFilterBox) {
        // Without the blocker the box would filter and arrange the records here, before the row
        // height is set; ArrangeRecords below does it once for the whole view.
        const QSignalBlocker block(FFilterBox);
        FFilterBox->setText(filter);
    }
    // Still 0 when the data had no row height, which gives back the natural height; other values
    // are held to the usual limits.
    SetRowHeight(rowHeight);
    ArrangeRecords();
}
