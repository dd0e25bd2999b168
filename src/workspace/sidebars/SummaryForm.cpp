/*
 * Shows the job's Takeoff folder as a searchable tree with quantity, colour, visibility and record
 * cells, and runs commands on its rows. Edit1Change does the full rebuild: it marks the objects
 * against the search text, adds rows for those not skipped and then replays expansion and
 * selection on the finished tree. Between rebuilds, notifications patch single rows; a rebuild
 * requested during an update waits for DoEndUpdate. Selection flows both ways between tree and
 * objects, so FCapture marks the tree's own input handling and FRebuilding marks a rebuild, which
 * keeps one direction from setting off the other.
 */
#include "workspace/sidebars/SummaryForm.h"

#include "base/qvActionLog.h"
#include "base/qvLocalize.h"
#include "base/qvWindows.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvObjectPaths.h"
#include "model/qvProperties.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "model/qvTypes.h"
#include "pages/qvDrawObjects.h"
#include "pages/qvPage.h"
#include "pages/qvSections.h"
#include "pages/qvTakeoffItems.h"
#include "platform/qvKeys.h"
#include "shell/forms/ControlHelpers.h"
#include "storage/qvObjectClipboard.h"
#include "storage/qvRoot.h"
#include "shell/qvImageLists.h"
#include "workspace/sidebars/qvSidePanelSupport.h"
#include "workspace/tools/qvActiveView.h"
#include "workspace/tools/qvMouseActionStack.h"
#include "workspace/tools/qvRecordTool.h"
#include "workspace/tools/qvToolView.h"
#include "pages/qvColors.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QCursor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

// Handed by address to RegisterHomeSidePanel and reset by the destructor if it still points at the
// dying instance.
TSummaryForm* SummaryForm = nullptr;

namespace {
const QString cSummaryColumnSettingPath = QStringLiteral("Takeoff Summary\\Column");
// StoreExpanded writes the mark under this name, and Edit1Change reads it back under the
// upper-case spelling, so the two spellings have to change together.
const QString cSummaryExpandedName = QStringLiteral("TakeoffSummary_Expanded");
// While this name is in the tree's ViewTypeFilter, sections are hidden; SectionsClick adds and
// removes it.
const QString cSectionType = QStringLiteral("Takeoff Section");

// Actions replayed on the rows once the rebuilt tree is shown.
enum { raMakeVisible = 0, raExpand = 1, raCollapse = 2, raSelect = 3 };

bool InheritsTakeoffItem(const TqvTreeObject* AObject)
{
    return AObject && AObject->InheritsFrom(TqvTakeoffItem::StaticClass());
}

void DrawButton(QPainter* APainter, const QRectF& ARect)
{
    APainter->save();
    APainter->setRenderHint(QPainter::Antialiasing);
    APainter->setPen(ColorToQColor(clSilver));
    APainter->setBrush(QColor(Qt::yellow));
    APainter->drawRoundedRect(ARect, 3, 3);
    APainter->restore();
}

// Draws every cell of the summary: the name area with the quantity, the
// colour and light-bulb cells, and the record indicator.
class TSummaryPainter : public QStyledItemDelegate
{
public:
    TSummaryPainter(TSummaryTreeList* AList) : QStyledItemDelegate(AList), FList(AList) {}

    void paint(QPainter* P, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override
    {
        // During an update the nodes are being cleared and added again, so nothing is looked up or
        // drawn until the count is back to zero.
        if (FList->MyUpdateCount != 0)
            return;
        TqvcxTreeListNode* node = FList->Model()->NodeOfIndex(AIndex);
        TqvTreeObject* o = node ? node->GetTreeObject() : nullptr;
        const bool selected = node && FList->NodeSelected(node);
        const bool hot = node && node == FList->HotTrackNode();
        const QPalette& pal = AOption.palette;
        const QRect r = AOption.rect;
        // A delegate is not told where the mouse is, so the position is taken from the cursor and
        // mapped into the viewport, the coordinates that r uses.
        const QPoint mouse = FList->viewport()->mapFromGlobal(QCursor::pos());
        P->save();
        if (AIndex.column() == TSummaryTreeList::colIndicator) {
            P->fillRect(r, selected ? pal.color(QPalette::Highlight) : (hot ? ColorToQColor(clSkyBlue) : QColor(Qt::white)));
            if (o) {
                const bool recording = RecordingIntoRow(o);
                const bool over = hot && r.contains(mouse);
                int image = -1;
                if (o->IsType(QStringLiteral("Takeoff Item")) || InheritsTakeoffItem(o))
                    image = recording ? 36 : 37;
                else if (o->IsType(QStringLiteral("Overlay")))
                    image = 28;
                // The image shows while the pointer is on the row or while recording goes into it.
                // An idle takeoff item gets 37 above and loses it here unless hot; a recording one
                // keeps 36 wherever the pointer is.
                if (!hot && !recording)
                    image = -1;
                if (image >= 0) {
                    if (over)
                        DrawButton(P, QRectF(r).adjusted(1, 1, -1, -1));
                    P->drawImage(r.topLeft() + QPoint(1, 1), SidePanelImage(image));
                }
            }
            P->restore();
            return;
        }
        // Other columns get only their background here. Name, quantity and icons are drawn over it
        // by TSummaryTreeList::drawRow, because the name runs across several cells and a delegate
        // paints one cell at a time.
        const QColor back = selected ? pal.color(QPalette::Highlight) : (hot ? ColorToQColor(clSkyBlue) : pal.color(QPalette::Base));
        P->fillRect(r, back);
        P->restore();
    }

    static bool RecordingIntoRow(TqvTreeObject* AObject) { return TSummaryForm::RecordingInto(AObject); }

private:
    TSummaryTreeList* FList;
};
}

// ---- TSummaryTreeList ---------------------------------------------------------------------------

TSummaryTreeList::TSummaryTreeList(TSummaryForm* AForm) : TqvcxTreeList(AForm), FForm(AForm)
{
    SetShowPlusIfTreeObjectHasChildren(false);
}

// Returns the logical column, so the result can be compared with the col constants even though the
// indicator column has been moved to the front.
int TSummaryTreeList::ColumnAt(const QPoint& APos) const { return header()->logicalIndexAt(APos.x()); }

void TSummaryTreeList::mousePressEvent(QMouseEvent* AEvent)
{
    FDownPos = AEvent->position().toPoint();
    bool onRow = false;
    bool handled = false;
    try {
        // TreeMouseDown acts on the record, colour and visibility cells and reports through onRow
        // whether a row was hit. Other buttons skip it, so onRow is worked out separately for
        // them.
        handled = AEvent->button() == Qt::LeftButton ? FForm->TreeMouseDown(FDownPos, onRow) : false;
        if (AEvent->button() != Qt::LeftButton)
            onRow = NodeAt(FDownPos) && NodeAt(FDownPos)->GetTreeObject();
    } catch (const std::exception& e) {
        DialogService()->MessageDlg(QString::fromUtf8(e.what()), mtError, mbOK);
        // A failed cell action counts as handled, so the same press does not go on to change the
        // selection.
        handled = true;
    }
    // A press on a handled cell or on empty space does not reach the base class: the selection
    // stays as it is and the running pointer tool is not cancelled.
    if (handled || !onRow)
        return;
    // A click on a cell ends the current pointer tool.
    PointerTools()->CancelCurrentTool();
    // Set around the base call so that TreeSelectionChanged can tell a selection made by the user
    // from one made by code.
    FCapture = true;
    TqvcxTreeList::mousePressEvent(AEvent);
    FCapture = false;
}

void TSummaryTreeList::mouseReleaseEvent(QMouseEvent* AEvent)
{
    // Qt may settle the selection on release and not on press, for example when the pressed row
    // was already selected, so the release counts as user input too.
    FCapture = true;
    TqvcxTreeList::mouseReleaseEvent(AEvent);
    FCapture = false;
}

void TSummaryTreeList::mouseMoveEvent(QMouseEvent* AEvent)
{
    // A move counts as user input only while the left button is down, when it can extend the
    // selection; plain hovering does not.
    FCapture = AEvent->buttons() & Qt::LeftButton;
    TqvcxTreeList::mouseMoveEvent(AEvent);
    FCapture = false;
    // The hover frames drawn in the cells depend on the exact mouse position, so they need a
    // repaint on each move, even within one row.
    viewport()->update();
}

void TSummaryTreeList::keyPressEvent(QKeyEvent* AEvent)
{
    // Arrow keys and other selection keys change the selection inside the base handler and must
    // reach the objects as a click does.
    FCapture = true;
    TqvcxTreeList::keyPressEvent(AEvent);
    FCapture = false;
}

void TSummaryTreeList::mouseDoubleClickEvent(QMouseEvent* AEvent)
{
    // On the name and quantity columns a double-click opens the properties. On the other cells of
    // a row it is swallowed, so fast clicking on the bulb or colour cell does not also expand the
    // row.
    if (TqvcxTreeListNode* n = NodeAt(AEvent->position().toPoint()); n && n->GetTreeObject()) {
        const int column = ColumnAt(AEvent->position().toPoint());
        if (column == colName || column == col1)
            FForm->PropertiesClick();
        return;
    }
    TqvcxTreeList::mouseDoubleClickEvent(AEvent);
}

void TSummaryTreeList::drawRow(QPainter* P, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const
{
    // The base class has to run first: it lets the delegate fill the cell backgrounds, which would
    // otherwise cover everything drawn below.
    TqvcxTreeList::drawRow(P, AOption, AIndex);
    if (MyUpdateCount != 0)
        return;
    TqvcxTreeListNode* node = Model()->NodeOfIndex(AIndex);
    TqvTreeObject* o = node ? node->GetTreeObject() : nullptr;
    if (!o)
        return;
    const bool selected = NodeSelected(node);
    const QPalette& pal = palette();
    // For the tree column visualRect starts after the indentation, so the name begins to the right
    // of the branch area at any depth.
    const QRect nameCell = visualRect(IndexOfNode(node, colName));
    const int top = AOption.rect.top();
    const int height = AOption.rect.height();
    // Cell rectangles come from the header's viewport positions, so they stay right when the tree
    // is scrolled sideways. The row's own top and height are used for the vertical extent.
    const auto cell = [&](int AColumn) {
        return QRect(header()->sectionViewportPosition(AColumn), top, header()->sectionSize(AColumn), height);
    };
    const QRect c2 = cell(col2);
    const QRect c3 = cell(col3);
    const QPoint mouse = viewport()->mapFromGlobal(QCursor::pos());
    const bool mouseInRow = top <= mouse.y() && mouse.y() < top + height;
    // The name area runs from the name cell to the right edge of column 3.
    QRect nameArea(nameCell.left(), top, std::max(0, c3.left() + c3.width() - nameCell.left()), height);
    P->save();
    auto* item = TqvTakeoffItem::From(o);
    auto* draw = dynamic_cast<TqvDrawObject*>(o);
    if (item || draw) {
        // Centres a 15 pixel image in the cell: with a column 20 wide and a row 19 high it sits 2
        // pixels in from the left and 2 from the top.
        const QRect img(c3.left() + (c3.width() - 15) / 2, top + (height - 15) / 2, 15, 15);
        if (mouseInRow && c3.contains(mouse))
            DrawButton(P, QRectF(c3).adjusted(2, 1, -1, -1));
        // A takeoff item has no flag of its own here: its bulb is lit as soon as one of its
        // sections is visible. TreeMouseDown toggles by the same count.
        const bool on = item ? item->SectionsVisibleCount() > 0 : draw->GetVisible();
        P->drawImage(img, SidePanelImage(on ? 119 : 120));
        nameArea.setRight(img.left() - 1);
    }
    if (item) {
        if (mouseInRow && c2.contains(mouse))
            DrawButton(P, QRectF(c2).adjusted(0, 0, -1, -1));
        const QRect colour = c2.adjusted(2, 2, -2, -2);
        P->fillRect(colour, ColorToQColor(item->GetColor()));
        P->setPen(ColorToQColor(clSilver));
        // drawRect with a one pixel pen reaches one pixel further right and down than the
        // rectangle, so it is shrunk by one to stay on the filled colour.
        P->drawRect(colour.adjusted(0, 0, -1, -1));
        // Replaces the limit set at the bulb: a takeoff item also has the colour cell, which lies
        // further left, so its name must stop earlier.
        nameArea.setRight(c2.left() - 1);
    }
    const QString qty = TSummaryForm::QuantityText(o).trimmed();
    if (!qty.isEmpty()) {
        QFont bold = font();
        bold.setBold(true);
        bold.setPointSize(8);
        P->setFont(bold);
        const int w = QFontMetrics(bold).horizontalAdvance(qty) + 2;
        // The quantity ends right before column 2 and may reach over column 1 into the name. With
        // column 2 at 200 and a width of 40 it covers 160 to 199, and the name is then cut at 159.
        const QRect q(c2.left() - w, top, w, height);
        // Grey for a section and blue for other objects; a selected row overrides both so the text
        // stays readable on the highlight.
        QColor text = AsSection(o) ? QColor(Qt::gray) : QColor(Qt::blue);
        if (selected)
            text = pal.color(QPalette::HighlightedText);
        P->setPen(text);
        P->drawText(q, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, qty);
        nameArea.setRight(std::min(nameArea.right(), q.left() - 1));
        P->setFont(font());
    }
    P->setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
    // The name comes from the node and not from the object, so a renamed object shows its new name
    // only once ObjectChanged has stored it in the node.
    const QString name = node->Values(0).toString();
    P->drawText(nameArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                QFontMetrics(font()).elidedText(name, Qt::ElideRight, std::max(0, nameArea.width())));
    P->restore();
}

void TSummaryTreeList::drawBranches(QPainter* APainter, const QRect& ARect, const QModelIndex& AIndex) const
{
    TqvcxTreeListNode* n = Model()->NodeOfIndex(AIndex);
    // Fills the branch area with the same colours as the cells, so that the highlight runs
    // unbroken from the indentation on. The base class draws afterwards, or the fill would hide
    // its expand arrows.
    if (n && NodeSelected(n))
        APainter->fillRect(ARect, palette().color(QPalette::Highlight));
    else if (n && n == HotTrackNode())
        APainter->fillRect(ARect, ColorToQColor(clSkyBlue));
    TqvcxTreeList::drawBranches(APainter, ARect, AIndex);
}

// ---- TSummaryForm ---------------------------------------------------------------------------------

std::function<bool(QWidget*, const QPoint&, TColor&)> TSummaryForm::ExecuteColorPopup =
    [](QWidget* AParent, const QPoint&, TColor& AColor) {
        // A cancelled dialog returns an invalid colour. AColor is then left untouched, and the
        // false result tells TreeMouseDown to store nothing.
        const QColor c = QColorDialog::getColor(ColorToQColor(AColor), AParent);
        if (!c.isValid())
            return false;
        AColor = QColorToColor(c);
        return true;
    };

TSummaryForm::TSummaryForm(QWidget* ANavBar)
    : TqvTreeSidePanel(ANavBar, QStringLiteral("SummaryForm"), QStringLiteral("Takeoff Summary"), 0)
{
    QVBoxLayout* layout = PanelLayout();
    Toolbar = AddToolBar(tlCaptions);
    using T = TSummaryForm;
    tbNewFolder = AddToolCommand(Toolbar, "tbNewFolder", QStringLiteral("New Folder"), &T::NewFolderClick);
    tbDelete = AddToolCommand(Toolbar, "tbDelete", QStringLiteral("Delete"), &T::DeleteClick);
    tbProperties = AddToolCommand(Toolbar, "tbProperties", QStringLiteral("Properties"), &T::PropertiesClick);
    // Filter and Columns get no command here; the connections below open their menus once these
    // have been created.
    tbFilter = AddToolCommand(Toolbar, "tbFilter", QStringLiteral("Filter"), nullptr);
    tbRefresh = AddToolCommand(Toolbar, "tbRefresh", QStringLiteral("Refresh"), &T::RefreshForm);
    tbColumn = AddToolCommand(Toolbar, "tbColumn", QStringLiteral("Columns"), nullptr);
    ApplyRibbonToolbarColors(Toolbar);

    JvPopupMenu1 = new QMenu(this);
    JvPopupMenu1->setObjectName(QStringLiteral("JvPopupMenu1"));
    miSections = JvPopupMenu1->addAction(QStringLiteral("Sections"), this, &TSummaryForm::SectionsClick);
    miSections->setObjectName(QStringLiteral("miSections"));
    miSections->setCheckable(true);
    connect(tbFilter, &QAction::triggered, this, [this] {
        PopupBelow(JvPopupMenu1, qobject_cast<QToolButton*>(Toolbar->widgetForAction(tbFilter)));
    });

    pmColumns = NewColumnMenu(this,
                              {QStringLiteral("Takeoff"), QStringLiteral("Description"), QStringLiteral("Qty"),
                               QStringLiteral("Price Each"), QStringLiteral("Price Total"), QStringLiteral("Digitizer"),
                               QStringLiteral("Cost Each"), QStringLiteral("Cost Total")},
                              [this](const QString& ACaption) { ColumnSelected(ACaption); });
    pmColumns->setObjectName(QStringLiteral("pmColumns"));
    connect(pmColumns, &QMenu::aboutToShow, this, [this] { CheckColumnMenu(pmColumns, ColumnSetting()); });
    connect(tbColumn, &QAction::triggered, this, [this] {
        PopupBelow(pmColumns, qobject_cast<QToolButton*>(Toolbar->widgetForAction(tbColumn)));
    });

    const TSearchRow search = AddSearchRow(
        {QStringLiteral("Search:"), "Edit1", "lblSearch", "Panel1", QMargins(2, 0, 2, 0), 20},
        [this] { Edit1Change(); });
    lblSearch = search.Label;
    Edit1 = search.Edit;

    cxTreeList1 = new TSummaryTreeList(this);
    cxTreeList1->setObjectName(QStringLiteral("cxTreeList1"));
    cxTreeList1->AddColumn(QStringLiteral("name"));
    // Together with the name this makes five columns: name, col1 to col3 and the indicator.
    for (int i = 0; i < 4; ++i)
        cxTreeList1->AddColumn(QString());
    cxTreeList1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The painter is freed through its parent, the list, because setItemDelegate does not take
    // ownership.
    cxTreeList1->setItemDelegate(new TSummaryPainter(cxTreeList1));
    cxTreeList1->setAllColumnsShowFocus(true);
    QHeaderView* h = cxTreeList1->header();
    // Otherwise Qt would widen the last visible column to fill the header, against the fixed width
    // that it gets below.
    h->setStretchLastSection(false);
    // The row indicator first, the name column stretched, 20 pixels for the others.
    h->moveSection(h->visualIndex(TSummaryTreeList::colIndicator), 0);
    // Keeps the indentation and expand arrows in the name column, although the indicator now
    // stands to its left.
    cxTreeList1->setTreePosition(TSummaryTreeList::colName);
    h->setSectionResizeMode(TSummaryTreeList::colName, QHeaderView::Stretch);
    for (int c : {int(TSummaryTreeList::col1), int(TSummaryTreeList::col2), int(TSummaryTreeList::col3)}) {
        h->setSectionResizeMode(c, QHeaderView::Fixed);
        h->resizeSection(c, 20);
    }
    h->setSectionResizeMode(TSummaryTreeList::colIndicator, QHeaderView::Fixed);
    h->resizeSection(TSummaryTreeList::colIndicator, 18);
    // The header names the columns: record, name, the quantity shown,
    // colour and visibility.
    h->setSectionsMovable(false);
    cxTreeList1->SetColumnHeader(TSummaryTreeList::colIndicator, QString(), ToolBarImages().Icon(37),
                                 QStringLiteral("Record"));
    cxTreeList1->SetColumnHeader(TSummaryTreeList::colName, QStringLiteral("Name"));
    cxTreeList1->SetColumnHeader(TSummaryTreeList::col2, QString(), ProgramIcon(QStringLiteral("qv-color")),
                                 QStringLiteral("Color"));
    cxTreeList1->SetColumnHeader(TSummaryTreeList::col3, QString(), ToolBarImages().Icon(119),
                                 QStringLiteral("Visible"));
    UpdateQuantityHeader();
    cxTreeList1->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(cxTreeList1, 1);
    // Sections are hidden until "Sections" is checked.
    cxTreeList1->ViewTypeFilter() << cSectionType;
    // Only drags from the templates tree are accepted. The drop handler tests the source again,
    // and a drop on empty space does nothing because it has no target object.
    cxTreeList1->OnDragOver = [](TqvcxTreeList*, QObject* ASource, const QPoint&, bool& Accept) {
        Accept = IsTemplatesTree(ASource);
    };
    cxTreeList1->OnDragDrop = [this](TqvcxTreeList*, QObject* ASource, const QPoint& APos) {
        if (!IsTemplatesTree(ASource))
            return;
        auto* source = qobject_cast<TqvcxTreeList*>(ASource);
        TqvcxTreeListNode* n = cxTreeList1->NodeAt(APos);
        if (source && n && n->GetTreeObject())
            DropTemplate(source->GetFocusedTreeObject(), n->GetTreeObject());
    };
    connect(cxTreeList1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { TreeSelectionChanged(); });
    // User expansions are stored so that the next rebuild can restore them; StoreExpanded ignores
    // the signals that the rebuild itself causes.
    connect(cxTreeList1, &QTreeView::expanded, this, [this](const QModelIndex& I) { StoreExpanded(I, true); });
    connect(cxTreeList1, &QTreeView::collapsed, this, [this](const QModelIndex& I) { StoreExpanded(I, false); });

    mnuTree = new QMenu(this);
    mnuTree->setObjectName(QStringLiteral("mnuTree"));
    const auto item = [this](const char* AName, const QString& ACaption, void (TSummaryForm::*AClick)()) {
        return AddMenuCommand(mnuTree, AName, ACaption, AClick);
    };
    miProperties = item("miProperties", QStringLiteral("Properties"), &TSummaryForm::PropertiesClick);
    miRename = item("miRename", QStringLiteral("Rename"), &TSummaryForm::RenameClick);
    miLock = item("miLock", QStringLiteral("Lock"), &TSummaryForm::LockClick);
    // The submenu stays empty here; PrepareTreeMenu fills it for the focused row each time the
    // menu opens.
    miGoToPage = mnuTree->addMenu(QStringLiteral("Go To Page"));
    miGoToPage->setObjectName(QStringLiteral("miGoToPage"));
    miSortByName = item("miSortByName", QStringLiteral("Sort by Name"), &TSummaryForm::SortByNameClick);
    miDelete = item("miDelete", QStringLiteral("Delete"), &TSummaryForm::DeleteClick);
    mnuTree->addSeparator();
    Copy1 = item("Copy1", QStringLiteral("Copy"), &TSummaryForm::CopyClick);
    Paste1 = item("Paste1", QStringLiteral("Paste"), &TSummaryForm::PasteClick);
    miPasteAsSubItem = item("miPasteAsSubItem", QStringLiteral("Paste as Sub-Item"), &TSummaryForm::PasteAsSubItemClick);
    connect(mnuTree, &QMenu::aboutToShow, this, [this] { PrepareTreeMenu(); });
    connect(cxTreeList1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& APos) { mnuTree->popup(cxTreeList1->viewport()->mapToGlobal(APos)); });
}

TSummaryForm::~TSummaryForm()
{
    if (SummaryForm == this)
        SummaryForm = nullptr;
}

void TSummaryForm::Localize()
{
    TqvSidebarDockForm::Localize();
    setWindowTitle(rs(18000, QStringLiteral("Takeoff Summary")));
    LocalizeCaptions({{tbDelete, 18001, "Delete"},
                      {tbProperties, 18002, "Properties"},
                      {tbFilter, 18003, "Filter"},
                      {tbRefresh, 18, "Refresh"},
                      {tbColumn, 62, "Columns"}});
    lblSearch->setText(rs(20, QStringLiteral("Search"), QString(), lmColon));
}

void TSummaryForm::showEvent(QShowEvent* AEvent)
{
    TqvSidebarDockForm::showEvent(AEvent);
    TqvTreeObject* job = TqvAlias::GetLinkedObject(Job());
    // Showing the panel brings its rows up to date, except during a job load, when the tree would
    // be built from half-loaded data. Without a job the call is harmless, as Edit1Change returns
    // early.
    if (!LoadingJob && !(job && job->GetTreeLoading()))
        Edit1Change();
}

QString TSummaryForm::ColumnSetting()
{
    return Settings() ? Settings()->GetSettingAsString(cSummaryColumnSettingPath, QStringLiteral("Qty"))
                      : QStringLiteral("Qty");
}

QString TSummaryForm::QuantityText(TqvTreeObject* AObject)
{
    TqvProperty* p = AObject ? TqvPropertyList::ByName(AObject->Properties(), ColumnSetting()) : nullptr;
    if (!p)
        return QString();
    // The panel has no units column: a quantity reads with its units.
    const QString text = p->GetResultText();
    const QString units = p->GetUnits().trimmed();
    // A text of 12.5 with units ft reads "12.5 ft"; without units it stays "12.5". A blank text
    // gets no units, so drawRow, which trims it, finds it empty and draws nothing.
    return text.trimmed().isEmpty() || units.isEmpty() ? text : text + QLatin1Char(' ') + units;
}

bool TSummaryForm::RecordingInto(TqvTreeObject* AItem)
{
    // The cast gives null when another tool, or none, is active. The recorded object is usually a
    // section, so the takeoff item above it is what gets compared, and a null AItem never matches.
    auto* tool = dynamic_cast<TmaRecord*>(MouseAction());
    TqvDrawObject* recorded = tool ? tool->Item() : nullptr;
    return AItem && recorded && recorded->ParentOfClass(TqvTakeoffItem::StaticClass(), true) == AItem;
}

bool TSummaryForm::Filtered(TqvTreeObject* AObject) const
{
    // Sections are hidden also where the job's library gives them no type
    // derived from "Takeoff Section".
    return cxTreeList1->ObjectFiltered(AObject)
        || (AsSection(AObject) && cxTreeList1->ViewTypeFilter().contains(cSectionType, Qt::CaseInsensitive));
}

TqvTreeObject* TSummaryForm::TakeoffFolder() const
{
    // Null when there is no root object; Edit1Change answers a missing folder by clearing the
    // tree.
    return RootObject() ? RootObject()->FindObject(QStringLiteral("\\Job\\Takeoff")) : nullptr;
}

// ---- Rebuild ----------------------------------------------------------------------------------------

void TSummaryForm::Edit1Change()
{
    // While updates are held back the request is noted and nothing is built; DoEndUpdate picks it
    // up, so many requests within one update cost one rebuild.
    if (DeferWhileUpdating())
        return;
    // Without a linked job the method leaves the present rows alone, whereas a job without a
    // Takeoff folder empties them.
    if (!TqvAlias::GetLinkedObject(Job()))
        return;
    TqvTreeObject* takeoff = TakeoffFolder();
    if (!takeoff) {
        cxTreeList1->Model()->Clear();
        return;
    }
    // The search below does not load children, so an empty folder is loaded first or its contents
    // would not be found.
    if (takeoff->Items()->Count() == 0)
        takeoff->LoadTree();
    // Filtered rows (sections while hidden) never show; a filtered ancestor
    // of a match shows but stops the raise above it. Only the objects in
    // memory are marked.
    TqvSearchMarks::TOptions options;
    options.Filtered = [this](TqvTreeObject* O) { return Filtered(O); };
    options.FilteredStopsAncestors = true;
    options.LoadChildren = false;
    // AddRow reads these marks, so the search has to be complete before the first row is added.
    FSearchMarks.Clear();
    FSearchMarks.Search(takeoff, Edit1->text(), options);
    // Remembers the object in the top visible row, to scroll back to it at the end. The object is
    // kept and not the node, because Clear destroys the nodes.
    TqvcxTreeListNode* top = cxTreeList1->Model()->NodeOfIndex(cxTreeList1->indexAt(QPoint(1, 1)));
    TqvGuardedRef<TqvTreeObject> topObject = top ? top->GetTreeObject() : nullptr;
    // Expansion and selection are collected here while rows are added and carried out once the
    // tree is complete and out of its update.
    QList<QPair<TqvcxTreeListNode*, int>> actions;
    // From here on, expand and selection signals come from the rebuild and must be neither stored
    // as the user's choice nor passed to the objects.
    FRebuilding = true;
    cxTreeList1->MyBeginUpdate();
    try {
        cxTreeList1->Model()->Clear();
        TqvTreeObjectList* items = takeoff->Items();
        for (int i = 0; i < items->Count(); ++i)
            AddRow(nullptr, items->GetItem(i), actions);
    } catch (...) {
        // Both the update count and FRebuilding are restored before the exception goes on;
        // otherwise the tree would stop drawing and stop storing expansions.
        cxTreeList1->MyEndUpdate();
        FRebuilding = false;
        throw;
    }
    cxTreeList1->MyEndUpdate();
    cxTreeList1->selectionModel()->clearSelection();
    // The matches open their ancestors (and keep them open); the others show
    // as they were left.
    for (const auto& a : actions) {
        const QModelIndex i = cxTreeList1->IndexOfNode(a.first);
        switch (a.second) {
        case raMakeVisible:
            // The flag is lifted so that StoreExpanded records the opened ancestors. Their own
            // raExpand comes later in the list and reads that mark; if it had not been stored, it
            // would close them again over the match.
            FRebuilding = false;
            cxTreeList1->ExpandTo(a.first);
            FRebuilding = true;
            break;
        case raExpand:
        case raCollapse: {
            TqvTreeObject* o = a.first->GetTreeObject();
            // A row without a stored mark starts collapsed, as the default is false.
            const bool expanded = o && o->Properties()->GetValueBoolFlat(QStringLiteral("TAKEOFFSUMMARY_EXPANDED"), false);
            cxTreeList1->setExpanded(i, expanded);
            break;
        }
        case raSelect:
            cxTreeList1->SetNodeSelected(a.first, true);
            break;
        }
    }
    FRebuilding = false;
    // Looked up anew because the rows were replaced. If the object has no row now, for example
    // because the search hides it, there is nothing to scroll to.
    if (TqvcxTreeListNode* n = cxTreeList1->Model()->FindTreeObject(topObject.Get()))
        cxTreeList1->scrollTo(cxTreeList1->IndexOfNode(n), QAbstractItemView::PositionAtTop);
}

void TSummaryForm::AddRow(TqvcxTreeListNode* AParentNode, TqvTreeObject* AObject,
                          QList<QPair<TqvcxTreeListNode*, int>>& AActions)
{
    // A skipped object is dropped together with everything below it, as the recursion is not
    // reached.
    const TqvSearchFlag flag = FSearchMarks.Mark(AObject);
    if (flag == sfSkip)
        return;
    TqvcxTreeListNode* node = cxTreeList1->Model()->AddNode(AParentNode, AObject);
    // Column 0 of the node is where drawRow takes the name from; ObjectChanged must keep it up to
    // date.
    node->SetValues(0, AObject->GetName());
    TqvTreeObjectList* items = AObject->Items();
    for (int i = 0; items && i < items->Count(); ++i)
        AddRow(node, items->GetItem(i), AActions);
    // Queued after the actions of the children, so the list runs from the leaves up. For a match B
    // under A the order is B visible, B expand, A expand, and the replay in Edit1Change relies on
    // it.
    if (flag == sfMatched)
        AActions << qMakePair(node, int(raMakeVisible));
    AActions << qMakePair(node, int(raExpand));
    bool selected = AObject->GetSelected();
    // A takeoff item also counts as selected when one of its sections on the active page is
    // selected, so the selection still shows while section rows are hidden.
    if (!selected)
        if (auto* item = TqvTakeoffItem::From(AObject))
            selected = ActivePage() && item->SectionsSelectedOnPageCount(ActivePage()) > 0;
    if (selected)
        AActions << qMakePair(node, int(raSelect));
}

void TSummaryForm::StoreExpanded(const QModelIndex& AIndex, bool AExpanded)
{
    // Expansions made by a rebuild or during destruction say nothing about the user's choice and
    // are not stored.
    if (!FRebuilding && !Destroying())
        StoreExpandedMark(cxTreeList1, AIndex, AExpanded, cSummaryExpandedName, QStringLiteral("TAKEOFFSUMMARY_EXPANDED"));
}

void TSummaryForm::MakeNodeVisible(TqvcxTreeListNode* ANode)
{
    cxTreeList1->ExpandTo(ANode);
    cxTreeList1->scrollTo(cxTreeList1->IndexOfNode(ANode));
}

void TSummaryForm::SectionsClick()
{
    // The old selection may include section rows that are about to vanish, so it is dropped before
    // the filter changes.
    cxTreeList1->selectionModel()->clearSelection();
    QStringList& filter = cxTreeList1->ViewTypeFilter();
    // A checked entry means that sections are shown, so the type leaves the filter. The contains
    // test below keeps it from being added twice.
    if (miSections->isChecked())
        filter.removeAll(cSectionType);
    else if (!filter.contains(cSectionType))
        filter << cSectionType;
    Edit1Change();
}

// ---- Notifications ---------------------------------------------------------------------------------

void TSummaryForm::AliasLinked(TqvAlias* AAlias)
{
    // Other aliases are ignored; only the job decides what this tree shows.
    if (AAlias && AAlias == Job())
        Edit1Change();
}

void TSummaryForm::RefreshForm()
{
    UpdateQuantityHeader();
    Edit1Change();
}

void TSummaryForm::DoBeginUpdate()
{
    // Has to be matched by DoEndUpdate, since both painters draw nothing while the count is above
    // zero.
    if (!Destroying())
        cxTreeList1->MyBeginUpdate();
}

void TSummaryForm::DoEndUpdate()
{
    if (Destroying())
        return;
    // The tree leaves its update first, and then a rebuild that Edit1Change put off in the
    // meantime is run.
    cxTreeList1->MyEndUpdate();
    if (TakeDeferred())
        Edit1Change();
}

void TSummaryForm::ObjectAdded(TqvObject* AObject)
{
    TqvTreeObject* o = AsTreeObject(AObject);
    TqvTreeObject* job = TqvAlias::GetLinkedObject(Job());
    // Objects that arrive while a job loads are not added one by one; the tree is built as a whole
    // by Edit1Change.
    if (!o || !job || job->GetTreeLoading() || job->Loading() || LoadingJob)
        return;
    // What the filter hides (sections, unless shown) stays hidden.
    if (Filtered(o))
        return;
    if (TqvTreeObject* takeoff = Job()->Items()->ByName(QStringLiteral("Takeoff")))
        cxTreeList1->TreeObjectAdded(o, takeoff);
}

void TSummaryForm::ObjectRemoved(TqvObject* AObject)
{
    TqvTreeObject* o = AsTreeObject(AObject);
    if (!o)
        return;
    QList<TqvcxTreeListNode*> nodes;
    // The same object can have several rows, so all its nodes are collected first and then deleted
    // from the last to the first.
    cxTreeList1->Model()->GetAllWithTreeObject(o, nodes);
    for (qsizetype i = nodes.size() - 1; i >= 0; --i) {
        TqvcxTreeListNode* n = nodes[i];
        // The focus moves to the parent row before the node goes, so it is not left on a deleted
        // node. A top-level row has just the root above it, and then the focus is cleared.
        if (cxTreeList1->FocusedNode() == n)
            cxTreeList1->SetFocusedNode(n->Parent() && !n->Parent()->IsRoot() ? n->Parent() : nullptr);
        cxTreeList1->Model()->DeleteNode(n);
    }
    // The section has already left its takeoff item, so the former parent is asked for. Its row
    // may have been selected because of this section and has to be brought up to date.
    if (auto* section = AsSection(o))
        if (TqvTakeoffItem* item = section->PreviousParentTakeoffItem())
            SelectItemRows(cxTreeList1, item);
}

void TSummaryForm::ObjectChanged(TqvObject* AObject)
{
    TqvTreeObject* o = AsTreeObject(AObject);
    if (!o)
        return;
    bool any = false;
    // Writes the current name into every row of the object and notes in any whether there was one,
    // so that a change to an object without rows causes no repaint.
    const auto rename = [&](TqvTreeObject* AOf) {
        QList<TqvcxTreeListNode*> rows;
        cxTreeList1->Model()->GetAllWithTreeObject(AOf, rows);
        for (TqvcxTreeListNode* r : rows) {
            r->SetValues(0, AOf->GetName());
            any = true;
        }
    };
    rename(o);
    // A changed section can alter its takeoff item, whose row is refreshed too. Quantity, colour
    // and bulb are read while drawing, so the repaint below covers them.
    if (auto* section = AsSection(o))
        if (TqvTakeoffItem* item = section->ParentTakeoffItem())
            rename(item);
    if (any)
        cxTreeList1->viewport()->update();
}

void TSummaryForm::ObjectOrderChanged(TqvObject* AObject)
{
    TqvTreeObject* o = AsTreeObject(AObject);
    TqvTreeObject* takeoff = Job() ? Job()->Items()->ByName(QStringLiteral("Takeoff")) : nullptr;
    if (o && takeoff && o->HasAsParent(takeoff))
        cxTreeList1->TreeObjectOrderChanged(o);
}

void TSummaryForm::ObjectSelectedChanged(TqvObject* AObject)
{
    // While the tree handles user input the objects are following the tree; answering here would
    // change the selection in the middle of the click.
    if (Destroying() || cxTreeList1->HoldsCapture())
        return;
    TqvTreeObject* o = AsTreeObject(AObject);
    if (!o)
        return;
    QList<TqvcxTreeListNode*> rows;
    cxTreeList1->Model()->GetAllWithTreeObject(o, rows);
    // An object with rows of its own is mirrored directly. Rows that already agree are skipped, so
    // the tree scrolls only to those that become selected.
    if (!rows.isEmpty()) {
        for (TqvcxTreeListNode* r : rows)
            if (cxTreeList1->NodeSelected(r) != o->GetSelected()) {
                cxTreeList1->SetNodeSelected(r, o->GetSelected());
                if (o->GetSelected())
                    MakeNodeVisible(r);
            }
        return;
    }
    // Reached by a section without a row, usually because sections are hidden: the row of its
    // takeoff item stands in for it.
    if (auto* section = AsSection(o))
        if (TqvTakeoffItem* item = section->ParentTakeoffItem()) {
            const QList<TqvcxTreeListNode*> itemRows = SelectItemRows(cxTreeList1, item);
            if (item->SectionsSelectedCount() > 0 && !itemRows.isEmpty())
                MakeNodeVisible(itemRows.first());
        }
}

void TSummaryForm::TreeSelectionChanged()
{
    // Goes on only for a selection made by mouse or key in the tree. Selections set by the
    // notifications or by a rebuild come from the objects and must not be sent back to them.
    if (!cxTreeList1->HoldsCapture() || FRebuilding)
        return;
    TqvSimpleObjectList list;
    TqvPage* page = ActivePage();
    for (TqvcxTreeListNode* n : cxTreeList1->GetSelectedList()) {
        TqvTreeObject* o = n->GetTreeObject();
        if (!o)
            continue;
        list.Add(o);
        // Passing the same list lets the sections that belong to a selected row be selected along
        // with the row's own object.
        AddSectionsWithLabels(o, page, &list);
    }
    SelectObjectsKeepingFocus(list);
}

// ---- Clicks ------------------------------------------------------------------------------------------

bool TSummaryForm::TreeMouseDown(const QPoint& APos, bool& AOnRow)
{
    TqvcxTreeListNode* node = cxTreeList1->NodeAt(APos);
    TqvTreeObject* o = node ? node->GetTreeObject() : nullptr;
    AOnRow = o != nullptr;
    // True without a row means there is nothing left for the tree to do; AOnRow is false then, and
    // the caller stops as well.
    if (!o)
        return true;
    const int column = cxTreeList1->ColumnAt(APos);
    auto* item = TqvTakeoffItem::From(o);
    auto* draw = dynamic_cast<TqvDrawObject*>(o);
    if (column == TSummaryTreeList::colIndicator && item) {
        AddToActionLog(QStringLiteral("Record button clicked on Takeoff Item."));
        TqvToolDispatch dispatch;
        // The record cell is a switch: a click on the item being recorded ends the recording, and
        // a click on another item starts a new section on the active page. Without an active page
        // nothing is started.
        if (RecordingInto(item)) {
            MouseAction()->Done();
        } else if (TqvPage* page = ActivePage()) {
            NewChangeGroup(cgsRecordPoints);
            TqvSection* section = item->NewSection(page, QString(), false);
            // Makes the clicked row the sole selection. FCapture is not set yet at this point, so
            // TreeSelectionChanged does not pass this on to the objects.
            cxTreeList1->selectionModel()->clearSelection();
            cxTreeList1->SetNodeSelected(node, true);
            if (section)
                TmaRecord::Start(section);
        }
        cxTreeList1->viewport()->update();
        return true;
    }
    if (column == TSummaryTreeList::col3 && (item || draw)) {
        NewChangeGroup(QStringLiteral("Show or Hide"));
        if (draw)
            draw->SetVisible(!draw->GetVisible());
        else
            item->SetSectionsVisible(item->SectionsVisibleCount() == 0);
        PostChanges();
        cxTreeList1->viewport()->update();
        return true;
    }
    // A section has no colour cell of its own, so a click there falls through and selects the row
    // as usual.
    if (column == TSummaryTreeList::col2 && ((draw && !AsSection(o)) || item)) {
        const QRect cell = cxTreeList1->visualRect(cxTreeList1->IndexOfNode(node, TSummaryTreeList::col2));
        const QPoint at = cxTreeList1->viewport()->mapToGlobal(cell.bottomLeft());
        NewChangeGroup(QStringLiteral("Color"));
        if (draw) {
            PickDrawObjectColor(draw, [&](TColor& AColor) { return ExecuteColorPopup(this, at, AColor); });
        } else {
            // Works on a copy, and SetColor runs only when the popup was accepted. PostChanges
            // follows either way, so a cancelled choice leaves no group open.
            TColor c = item->GetColor();
            if (ExecuteColorPopup(this, at, c))
                item->SetColor(c);
        }
        PostChanges();
        cxTreeList1->viewport()->update();
        return true;
    }
    // Tells mousePressEvent that no cell action applied, so the press goes on to the normal
    // selection.
    return false;
}

// ---- Keys ------------------------------------------------------------------------------------------------

void TSummaryForm::ProcessKeyDown(int AKey, TShiftState AShift, bool& Handled)
{
    // Keys are offered to this form even when it is not the active one; those belong elsewhere and
    // are left unhandled.
    if (TqvFormList::ActiveForm() != this)
        return;
    const uint16_t shortcut = ShortCutOf(AKey, AShift);
    // Requires the focus in the tree, so that Delete typed in the search box edits the text and
    // does not delete objects.
    if (shortcut == uint16_t(qvKeys::VK_DELETE) && cxTreeList1->hasFocus()) {
        DeleteSelected();
        Handled = true;
    } else if (shortcut == uint16_t(qvKeys::VK_F1 + 1)) {
        PropertiesClick();
        Handled = true;
    } else if (Settings() && int(shortcut) == Settings()->GetSettingAsInteger(QStringLiteral("RECORDHOTKEY"), 82)) {
        TqvTreeObject* o = cxTreeList1->GetFocusedTreeObject();
        // A focused section goes on recording itself, while a takeoff item starts a new section.
        // On other rows Handled is left alone and the key stays available to others.
        if (auto* section = AsSection(o)) {
            section->BeginRecord();
            Handled = true;
        } else if (auto* item = TqvTakeoffItem::From(o)) {
            PointerTools()->NewSectionRecord(item);
            Handled = true;
        }
    }
}

// ---- Commands ------------------------------------------------------------------------------------------------

void TSummaryForm::NewFolderClick()
{
    AddToActionLog(QStringLiteral("New Folder button clicked in Takeoff Sidebar Window"));
    if (!TqvAlias::GetLinkedObject(Job())) {
        DialogService()->MessageDlg(gsNoJobOpen, mtInformation, mbOK);
        return;
    }
    TqvTreeObject* takeoff = Job()->Items()->FindOrNew(QStringLiteral("Takeoff"), TqvFolder::StaticClass());
    TqvTreeObject* parent = takeoff;
    // The new folder goes into the nearest folder at or above the focused row, provided this is
    // the Takeoff folder or lies below it. If a measurement inside folder Walls is focused, the
    // new folder lands in Walls; with no focus it lands in Takeoff.
    if (TqvTreeObject* focused = cxTreeList1->GetFocusedTreeObject())
        if (TqvTreeObject* folder = focused->ParentOfType(QStringLiteral("Folder"), true);
            folder && (folder == takeoff || folder->HasAsParent(takeoff)))
            parent = folder;
    QString name;
    if (!DialogService()->InputQuery(QStringLiteral("New Takeoff Folder"), QStringLiteral("Enter a name for the new folder:"),
                                     name))
        return;
    NewChangeGroup(cgsNewBookmarkFolder);
    // The group is closed on failure too, so that later changes do not end up in it.
    try {
        TqvTreeObject::New<TqvFolder>(parent, false, QStringLiteral("Folder"), name);
    } catch (...) {
        PostChanges();
        throw;
    }
    PostChanges();
}

void TSummaryForm::DeleteClick()
{
    AddToActionLog(QStringLiteral("Delete button clicked in Summary Sidebar Toolbar"));
    DeleteSelected();
}

void TSummaryForm::DeleteSelected()
{
    NewChangeGroup(cgsDeleteItems);
    // The group is already open when the question appears, so a No must close it as well.
    if (DialogService()->MessageDlg(gsDeleteSelectedObject, mtConfirmation, mbYes | mbNo) != mrYes) {
        PostChanges();
        return;
    }
    TqvCursorScope wait;
    // The forms are put on hold before the job and released after it, in reverse order. Rebuilds
    // caused by single deletions are thus gathered into one.
    IqvFormBroadcaster* forms = qvFormList();
    if (forms)
        forms->BeginUpdate();
    TqvTreeObject* job = TqvAlias::GetLinkedObject(Job());
    TqvObject::BeginUpdate(job);
    // A failure is kept as text and shown at the very end, when the updates are released and the
    // group is closed, so the message does not appear over frozen windows.
    QString error;
    try {
        // The list belongs to this method. It is taken before the selection is cleared, which
        // would otherwise leave it empty.
        std::unique_ptr<TqvSimpleTreeObjectList> list(cxTreeList1->GetSelectedObjects());
        cxTreeList1->selectionModel()->clearSelection();
        list->RemoveChildObjects();
        // Deleting one object can take others along, so the list is monitored while the loop runs.
        // EndMonitorList must come before the list is freed, also after an exception.
        BeginMonitorList(list.get());
        try {
            // Runs backwards and tests the index again, because the list can shrink by more than
            // one. If deleting index 3 of 4 leaves two entries, index 2 is passed over and the
            // loop goes on with 1.
            for (int i = list->Count() - 1; i >= 0; --i)
                if (i < list->Count())
                    list->GetItem(i)->Delete();
        } catch (...) {
            EndMonitorList(list.get());
            throw;
        }
        EndMonitorList(list.get());
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    TqvObject::EndUpdate(job);
    if (forms)
        forms->EndUpdate();
    PostChanges();
    if (!error.isEmpty())
        DialogService()->MessageDlg(error, mtError, mbOK);
}

void TSummaryForm::PropertiesClick()
{
    EditFocusedOrSelected(cxTreeList1, QStringLiteral("Takeoff Summary"));
}

void TSummaryForm::RenameClick()
{
    // Renaming applies to sections only; other rows end here, and PrepareTreeMenu hides the
    // command for them.
    auto* section = AsSection(cxTreeList1->GetFocusedTreeObject());
    if (!section)
        return;
    NewChangeGroup(cgsRenameSection);
    try {
        section->ExecuteRenameDialog();
    } catch (...) {
        PostChanges();
        throw;
    }
    PostChanges();
}

void TSummaryForm::LockClick()
{
    auto* section = AsSection(cxTreeList1->GetFocusedTreeObject());
    if (!section)
        return;
    // The caption of the change group names what the click does: unlock when the section is
    // locked, lock when it is not.
    const bool locked = section->Properties()->GetValueBoolFlat(QStringLiteral("LOCKED"), false);
    // One undoable step, stored at once.
    NewChangeGroup(locked ? gsUnlock : gsLock);
    try {
        section->Properties()->SetValue(QStringLiteral("Locked"), Value(!locked));
    } catch (...) {
        PostChanges();
        throw;
    }
    PostChanges();
}

void TSummaryForm::SortByNameClick()
{
    TqvTreeObject* o = cxTreeList1->GetFocusedTreeObject();
    if (!o || !o->Parent())
        return;
    // A group of its own: never the one a declined command left open.
    NewChangeGroup(QStringLiteral("Sort by Name"));
    // Sorts the focused row together with its siblings, not the objects below it.
    o->Parent()->Items()->SortByName();
    PostChanges();
}

void TSummaryForm::CopyClick()
{
    AddToActionLog(QStringLiteral("Takeoff Summary Form: Copy clicked in Popup Menu"));
    PointerTools()->CancelCurrentTool();
    std::unique_ptr<TqvSimpleTreeObjectList> list(cxTreeList1->GetSelectedObjects());
    CopyObjects(list.get());
}

void TSummaryForm::Paste(bool AsSubItem)
{
    if (!TqvAlias::GetLinkedObject(Job()))
        return;
    // The answer decides how much is pasted: Yes includes the sections, No leaves them out, and
    // Cancel or closing the box pastes nothing.
    const int answer = DialogService()->MessageDlg(
        AsSubItem ? QStringLiteral("Do you want to copy the digitizer points?")
                  : QStringLiteral("Do you want to copy the TakeoffItem points?"),
        mtInformation, mbYes | mbNo | mbCancel);
    if (answer != mrYes && answer != mrNo)
        return;
    const bool skipSections = answer == mrNo;
    TqvTreeObject* focused = cxTreeList1->GetFocusedTreeObject();
    TqvTreeObject* first = nullptr;
    // With a focused row the paste goes into it as a sub-item or to its position. Without one both
    // commands paste into the Takeoff folder, which is created if it does not exist.
    if (focused)
        first = AsSubItem ? PasteInto(focused, skipSections) : PasteAt(focused, skipSections);
    else
        first = PasteInto(Job()->Items()->FindOrNew(QStringLiteral("Takeoff"), TqvFolder::StaticClass()),
                          skipSections);
    if (first)
        cxTreeList1->SetFocusedTreeObject(first);
}

void TSummaryForm::PasteClick()
{
    AddToActionLog(QStringLiteral("Takeoff Summary Form: Paste button clicked"));
    Paste(false);
}

void TSummaryForm::PasteAsSubItemClick()
{
    AddToActionLog(QStringLiteral("Takeoff Summary Form: Paste as Sub-Item button clicked"));
    Paste(true);
}

void TSummaryForm::ColumnSelected(const QString& ACaption)
{
    NewChangeGroup(cgsColumnSelectInSummaryWindow);
    if (Settings())
        Settings()->SetSetting(cSummaryColumnSettingPath, Value(ACaption));
    PostChanges();
    // The header carries the name of the column, so it changes with the setting; the quantities
    // are read from the setting during the repaint.
    UpdateQuantityHeader();
    cxTreeList1->viewport()->update();
}

void TSummaryForm::UpdateQuantityHeader()
{
    // The quantity is drawn right before the colour column: its caption
    // heads column 1, which grows to show it whole (the name area spans
    // column 1 anyway).
    const QString caption = ColumnSetting();
    cxTreeList1->SetColumnHeader(TSummaryTreeList::col1, caption, QIcon(), caption, Qt::AlignRight | Qt::AlignVCenter);
    QFont bold = cxTreeList1->header()->font();
    bold.setBold(true);
    // Measured in bold and given 12 pixels of room: a caption of 60 makes the column 72 wide,
    // while one of 5 would give 17 and is raised to the minimum of 20.
    const int width = QFontMetrics(bold).horizontalAdvance(caption) + 12;
    cxTreeList1->header()->resizeSection(TSummaryTreeList::col1, std::max(20, width));
}

void TSummaryForm::PrepareTreeMenu()
{
    TqvTreeObject* focused = cxTreeList1->GetFocusedTreeObject();
    // Without a focused row the whole menu is disabled, Paste included. The lines below then
    // adjust the entries that depend on the kind of row.
    for (QAction* a : mnuTree->actions())
        a->setEnabled(focused != nullptr);
    auto* section = AsSection(focused);
    miRename->setVisible(section != nullptr);
    miLock->setVisible(section != nullptr);
    const bool locked = section && section->Properties()->GetValueBoolFlat(QStringLiteral("LOCKED"), false);
    miLock->setText(locked ? gsUnlock : gsLock);
    // Emptied at each opening, or the pages of the previously focused row would pile up.
    miGoToPage->clear();
    QList<TqvPage*> pages;
    if (auto* item = TqvTakeoffItem::From(focused)) {
        TqvTreeObject* job = TqvAlias::GetLinkedObject(Job());
        // The list is owned here in both cases; the empty one stands in when there is no job, so
        // the loop needs no special case.
        std::unique_ptr<TqvSimpleTreeObjectList> all(job ? job->GetAllChildrenOfClass(TqvPage::StaticClass())
                                                         : new TqvSimpleTreeObjectList);
        for (TqvObject* p : *all)
            if (auto* page = dynamic_cast<TqvPage*>(p); page && item->HasSectionsOnPage(page))
                pages << page;
        // A placeholder without an action, so that the submenu is not empty for an item that has
        // no sections on a page.
        if (pages.isEmpty())
            miGoToPage->addAction(QStringLiteral("<No takeoff data>"));
    } else if (section && section->GetPage()) {
        pages << section->GetPage();
    }
    for (TqvPage* page : pages) {
        // The page may be deleted while the menu entry still exists, so the entry holds a guarded
        // reference and tests it when clicked.
        TqvGuardedRef<TqvPage> target = page;
        miGoToPage->addAction(page->GetName(), this, [target] {
            if (target.Get())
                if (IqvToolView* view = ActiveImageForm())
                    view->SetPage(target.Get());
        });
    }
}

bool TSummaryForm::IsTemplatesTree(QObject* ASource)
{
    auto* tree = qobject_cast<TqvcxTreeList*>(ASource);
    // Climbs to the nearest form around the tree and decides by that form alone. Comparing the
    // class name as text spares an include of the templates panel here.
    for (QWidget* w = tree ? tree->parentWidget() : nullptr; w; w = w->parentWidget())
        if (qobject_cast<TqvForm*>(w))
            return QString::fromLatin1(w->metaObject()->className()) == QStringLiteral("TTemplatesSidebarForm");
    return false;
}

void TSummaryForm::DropTemplate(TqvTreeObject* ATemplate, TqvTreeObject* ATarget)
{
    if (!ATemplate || !ATarget)
        return;
    // A template that names a type but does not inherit from its object is used only if the user
    // agrees to go on; one without a type passes without a question.
    if (!ATemplate->ItemType().isEmpty() && !ATemplate->InheritsFromObject() && !ContinueWithoutValidType())
        return;
    const bool suppress = ATemplate->Properties()->GetValueBoolFlat(QStringLiteral("SUPPRESSINPUTONDRAGDROP"), false);
    ATemplate->ExecuteTemplateAction(ATemplate->GetDragDropAction(), suppress, QString(), ATarget);
}

bool TSummaryForm::GoToItem(TqvTreeObject* AItem)
{
    SetFocus();
    // Showing the panel can rebuild the rows through showEvent. Pending events are processed
    // first, because a node looked up earlier could be destroyed by that rebuild.
    QApplication::processEvents();
    TqvcxTreeListNode* n = cxTreeList1->Model()->FindTreeObject(AItem);
    // The item can lack a row, for example when the search text hides it; the caller learns this
    // from the result, and the selection is left as it was.
    if (!n)
        return false;
    cxTreeList1->selectionModel()->clearSelection();
    MakeNodeVisible(n);
    cxTreeList1->SetNodeSelected(n, true);
    QWidget* grand = cxTreeList1->parentWidget() ? cxTreeList1->parentWidget()->parentWidget() : nullptr;
    if (!grand || grand->isVisible())
        cxTreeList1->setFocus();
    // Moves the keyboard position to the row without touching the selection, which SetNodeSelected
    // has just set.
    if (cxTreeList1->hasFocus())
        cxTreeList1->selectionModel()->setCurrentIndex(cxTreeList1->IndexOfNode(n), QItemSelectionModel::NoUpdate);
    return true;
}

void RegisterSummaryForm()
{
    RegisterHomeSidePanel(&SummaryForm, 9);
}
