/*
 * Draws and runs the tree of folders, pages, takeoff items and drawings. Cells are painted by hand
 * in drawRow, and RowMouseDown reads the same geometry backwards to turn a press into recording,
 * hiding or colouring; a press it does not take goes on to the base class as selection or drag.
 * FMousePos, kept by the mouse handlers, tells drawRow where to put the hover box. Drags are first
 * checked for allowed spots and then carried out as node moves, template copies or file imports.
 * Changes to the model run inside change groups, and errors from clicks and drops are shown in a
 * message.
 */
#include "workspace/sidebars/qvPagesTreeList.h"

#include "base/qvColorPickerService.h"
#include "base/qvFiles.h"
#include "base/qvLocalize.h"
#include "base/qvNumberFormat.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroups.h"
#include "model/qvCopyMove.h"
#include "model/qvItems.h"
#include "model/qvProperties.h"
#include "model/qvServices.h"
#include "pages/qvDrawList.h"
#include "pages/qvDrawObjects.h"
#include "pages/qvOverlay.h"
#include "pages/qvPage.h"
#include "pages/qvPageCreation.h"
#include "pages/qvPageKeys.h"
#include "pages/qvSections.h"
#include "pages/qvTakeoffItems.h"
#include "shell/qvImageLists.h"
#include "workspace/sidebars/qvSidePanelSupport.h"
#include "workspace/tools/qvActiveView.h"
#include "workspace/tools/qvMouseActionStack.h"
#include "workspace/tools/qvRecordTool.h"
#include "pages/qvColors.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <memory>

// Picture tables indexed by state. iiScaled takes the horizontal flag first and the vertical one
// second, so [1][0] is a page scaled across only; -1 means no picture, which drawCentred skips.
const int iiScaled[2][2] = {{-1, iiScaledVert}, {iiScaledHorz, iiScaledBoth}};
const int iiLightBulb[2] = {iiLightBulbOff, iiLightBulbOn};
const int iiDigitizer[2] = {iiDigitizerOff, iiDigitizerOn};
const int iiAnnotation[2] = {-1, iiAnnotationOn};

namespace {

QImage drawnPageStateImage(int AIndex)
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(40, 40, 40);
    switch (AIndex) {
    case iiScaledHorz:
    case iiScaledVert:
    case iiScaledBoth: { // a ruler along the scaled axes
        p.setPen(QPen(ink, 1));
        p.setBrush(QColor(250, 220, 120));
        // Each ruler is left out only for the opposite single axis, so a page scaled both ways
        // gets the two of them.
        if (AIndex != iiScaledVert)
            p.drawRect(QRectF(0.5, 10.5, 15, 4));
        if (AIndex != iiScaledHorz)
            p.drawRect(QRectF(1.5, 0.5, 4, 15));
        break;
    }
    case iiDigitizerOn:
    case iiDigitizerOff: { // a pen over a dot, green while shown
        p.setPen(ink);
        p.setBrush(AIndex == iiDigitizerOn ? QColor(40, 170, 60) : QColor(190, 190, 190));
        p.drawEllipse(QRectF(1.5, 8.5, 6, 6));
        p.setPen(QPen(ink, 2));
        p.drawLine(QPointF(6, 10), QPointF(14, 2));
        break;
    }
    case iiAnnotationOn: // a note sheet
        p.setPen(ink);
        p.setBrush(QColor(255, 240, 140));
        p.drawRect(QRectF(2.5, 1.5, 11, 13));
        p.drawLine(QPointF(5, 5.5), QPointF(11, 5.5));
        p.drawLine(QPointF(5, 8.5), QPointF(11, 8.5));
        p.drawLine(QPointF(5, 11.5), QPointF(9, 11.5));
        break;
    default:
        return QImage();
    }
    return image;
}

bool isTakeoffItem(TqvTreeObject* AObject) { return TqvTakeoffItem::From(AObject) != nullptr; }

// An object counts as a folder by its class or by its type name, so one of another class with the
// type "Folder" passes as well.
bool isFolder(TqvTreeObject* AObject)
{
    return AObject && (dynamic_cast<TqvFolder*>(AObject) || AObject->IsType(QStringLiteral("Folder")));
}

bool isImageFile(TqvTreeObject* AObject) { return AObject && AObject->IsType(QStringLiteral("Image File")); }

// Where nodes go on a folder or image file: the spots below only while collapsed.
THitSpots containerSpots(TqvTreeObject* AObject, bool AExpanded)
{
    // An open container has its children directly below it, so a drop at its lower edge would look
    // like a drop among them; that is why the bottom spot goes away. A page takes drops above and
    // below whether open or not, and 0 means that nothing may be dropped.
    const THitSpots top = HitSpotBit(hsTop), middle = HitSpotBit(hsMiddle), bottom = HitSpotBit(hsBottom);
    if (isFolder(AObject))
        return AExpanded ? THitSpots(top | middle) : THitSpots(top | middle | bottom);
    if (isImageFile(AObject))
        return AExpanded ? top : THitSpots(top | bottom);
    if (dynamic_cast<TqvPage*>(AObject))
        return THitSpots(top | bottom);
    return 0;
}

// The takeoff item the recording tool records into; nil when it records
// none (the tool stack is only read, never started).
TqvTreeObject* recordedItem()
{
    // The tool holds a drawing object such as a section; the takeoff item is found by going up its
    // parents.
    auto* tool = dynamic_cast<TmaRecord*>(CurrentMouseAction());
    TqvDrawObject* recorded = tool ? tool->Item() : nullptr;
    return recorded ? recorded->ParentOfClass(TqvTakeoffItem::StaticClass(), true) : nullptr;
}

// The yellow rounded box behind an icon under the mouse.
void drawHover(QPainter* APainter, const QRect& ARect)
{
    APainter->save();
    APainter->setRenderHint(QPainter::Antialiasing);
    APainter->setPen(ColorToQColor(clSilver));
    APainter->setBrush(QColor(Qt::yellow));
    APainter->drawRoundedRect(QRectF(ARect).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    APainter->restore();
}

// Centres a square picture in the cell. In a cell 20 wide a size of 15 starts 2 pixels from the
// left, as the half pixel is cut off. A negative index or a null image draws nothing.
void drawCentred(QPainter* APainter, const QRect& ACell, int AIndex, int ASize = 16)
{
    if (AIndex < 0)
        return;
    const QImage image = PagesRowImage(AIndex);
    if (image.isNull())
        return;
    const QRect target(ACell.left() + (ACell.width() - ASize) / 2, ACell.top() + (ACell.height() - ASize) / 2, ASize,
                       ASize);
    APainter->drawImage(target, image);
}

// Makes the text of a quantity, empty for no value and for zero so that such rows stay quiet.
// Floating-point values get one decimal, so 12.34 becomes 12.3; an integer 5 stays 5, and text is
// passed through.
QString quantityOf(const Value& AValue)
{
    if (AValue.IsEmptyOrNull())
        return QString();
    if (AValue.IsNumeric()) {
        const double d = VarToFloatDef(AValue, 0);
        if (d == 0)
            return QString();
        if (AValue.VType() == varDouble || AValue.VType() == varSingle)
            return FloatToFixed(d, 1);
    }
    return VarToStringDef(AValue, QString());
}

// Runs at the end of the scope, also when it is left by an exception.
template <class F>
class Finally
{
public:
    // The function must not throw: it runs in a destructor, where an escaping exception ends the
    // program. Copying is disabled so that it cannot run twice.
    explicit Finally(F AFunc) : FFunc(std::move(AFunc)) {}
    ~Finally() { FFunc(); }
    Finally(const Finally&) = delete;
    Finally& operator=(const Finally&) = delete;

private:
    F FFunc;
};
}

// The side panel's own picture has priority; the drawn one is the fallback when that is null.
QImage PagesRowImage(int AIndex)
{
    QImage image = SidePanelImage(AIndex);
    if (image.isNull())
        image = drawnPageStateImage(AIndex);
    return image;
}

// ---- TqvPagesTreeList --------------------------------------------------------------------

TqvPagesTreeList::TqvPagesTreeList(QWidget* AOwner) : TqvcxTreeList(AOwner)
{
    SetDropTarget(true);
    SetShowPlusIfTreeObjectHasChildren(false);
    // The name column shows the object's name; the other three are painted.
    AddColumn(QStringLiteral("Name"))->Name = QStringLiteral("cxColumnName");
    // The columns are addressed through colName, colNote, colColor and colIcon, so the order in
    // which they are added here has to match those constants.
    const char* const painted[] = {"cxColumnNote", "cxColumnColor", "cxColumnIcon"};
    for (const char* name : painted) {
        TqvcxTreeListColumn* c = AddColumn(QString());
        c->Name = QString::fromLatin1(name);
        c->Tag = 1;
    }
    // The header names the columns; the painted ones show their picture.
    SetColumnHeader(colName, QStringLiteral("Name"));
    SetColumnHeader(colNote, QString(), ToolBarImages().Icon(iiAnnotationOn), QStringLiteral("Notes"));
    SetColumnHeader(colColor, QString(), ProgramIcon(QStringLiteral("qv-color")), QStringLiteral("Color"));
    SetColumnHeader(colIcon, QString(), ToolBarImages().Icon(iiLightBulbOn), QStringLiteral("Scale / Visible"));
    setEditTriggers(NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAllColumnsShowFocus(true);
    setIndentation(16);
    // The name column takes the width that is left and the three picture columns stay 20 wide. The
    // last section must not stretch, or the icon column would grow with the window.
    QHeaderView* h = header();
    h->setStretchLastSection(false);
    h->setMinimumSectionSize(16);
    h->resizeSection(colName, 340);
    h->setSectionResizeMode(colName, QHeaderView::Stretch);
    for (int c : {int(colNote), int(colColor), int(colIcon)}) {
        h->setSectionResizeMode(c, QHeaderView::Fixed);
        h->resizeSection(c, 20);
    }
}

TqvPagesTreeList::~TqvPagesTreeList() = default;

// Only the horizontal position counts, so this also answers for a point below the last row;
// callers check the row separately.
int TqvPagesTreeList::ColumnAt(const QPoint& APos) const { return header()->logicalIndexAt(APos.x()); }

// The search starts at the node itself, so a page row gives its own page. The result is nil for
// rows that are not below a page, such as folders above it.
TqvPage* TqvPagesTreeList::GetParentPageOfNode(const TqvcxTreeListNode* ANode) const
{
    for (const TqvcxTreeListNode* n = ANode; n && !n->IsRoot(); n = n->Parent())
        if (auto* page = dynamic_cast<TqvPage*>(n->GetTreeObject()))
            return page;
    return nullptr;
}

// A folder's name is followed by the number of its pages, for example "Plans [3 Pages]". Only
// direct child rows are counted, not pages in folders further down. A node without object shows
// the text stored in its name column.
QString TqvPagesTreeList::RowNameText(const TqvcxTreeListNode* ANode) const
{
    TqvTreeObject* o = ANode ? ANode->GetTreeObject() : nullptr;
    if (!o)
        return ANode ? ANode->Values(colName).toString() : QString();
    if (dynamic_cast<TqvFolder*>(o)) {
        int pages = 0;
        for (int i = 0; i < ANode->Count(); ++i)
            if (TqvTreeObject* c = ANode->Item(i)->GetTreeObject();
                c && (dynamic_cast<TqvPage*>(c) || c->IsType(QStringLiteral("Page"))))
                ++pages;
        return QStringLiteral("%1 [%2 Pages]").arg(o->GetName()).arg(pages);
    }
    return o->GetName();
}

// For a takeoff item the sum covers just the page the row is under, so the same item can show
// different quantities under different pages. Other objects show their "DEFAULT" property, whose
// missing value counts as 0 and therefore gives an empty text.
QString TqvPagesTreeList::RowQuantityText(const TqvcxTreeListNode* ANode) const
{
    TqvTreeObject* o = ANode ? ANode->GetTreeObject() : nullptr;
    if (!o)
        return QString();
    try {
        if (auto* item = TqvTakeoffItem::From(o)) {
            TqvPage* page = GetParentPageOfNode(ANode);
            return page ? quantityOf(Value(item->TakeoffSumOnPage(page))) : QString();
        }
        return quantityOf(o->Properties()->GetValueDefFlat(QStringLiteral("DEFAULT"), Value(int32_t(0))));
    } catch (const std::exception&) {
        // A formula that fails leaves the row without quantity.
        return QString();
    }
}

// An item can have a row under several pages. Only the row directly below the active page is
// marked as recording, which is why the parent is compared and not just the item.
bool TqvPagesTreeList::RecordingOnActivePage(const TqvcxTreeListNode* ANode) const
{
    TqvTreeObject* o = ANode ? ANode->GetTreeObject() : nullptr;
    TqvPage* active = ActivePage();
    if (!o || !active || o != recordedItem())
        return false;
    TqvcxTreeListNode* parent = ANode->Parent();
    return parent && !parent->IsRoot() && parent->GetTreeObject() == active;
}

// The horizontal extent comes from the header, so tree indentation does not shift the cell; this
// keeps the painted pictures in line with ColumnAt.
QRect TqvPagesTreeList::CellRect(int AColumn, const QRect& ARow) const
{
    return QRect(header()->sectionViewportPosition(AColumn), ARow.top(), header()->sectionSize(AColumn),
                 ARow.height());
}

// ---- Painting ------------------------------------------------------------------------------

void TqvPagesTreeList::drawRow(QPainter* P, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const
{
    // Nothing is painted during a bulk update, when the rows may not match their objects.
    if (MyUpdateCount != 0)
        return;
    TqvcxTreeListNode* node = Model()->NodeOfIndex(AIndex);
    // The row starts at the left edge of the viewport and is at least as wide as it, so the
    // background leaves no gap.
    const QRect row(0, AOption.rect.top(), std::max(viewport()->width(), AOption.rect.left() + AOption.rect.width()),
                    AOption.rect.height());
    const bool selected = node && NodeSelected(node);
    const bool hot = node && node == HotTrackNode();
    const QPalette& pal = palette();
    const QColor back = selected ? pal.color(QPalette::Highlight) : (hot ? ColorToQColor(clSkyBlue) : pal.color(QPalette::Base));
    P->save();
    // The whole row, indent cells included, in the row's colour.
    P->fillRect(row, back);
    const QRect nameCell = visualRect(AIndex.siblingAtColumn(colName));
    const int treeLeft = header()->sectionViewportPosition(colName);
    // The branches are drawn after the background, which would otherwise cover them, and only
    // where the row is indented.
    if (nameCell.left() > treeLeft)
        drawBranches(P, QRect(treeLeft, row.top(), nameCell.left() - treeLeft, row.height()), AIndex);
    const QRect iconCell = CellRect(colIcon, row);
    const QRect colorCell = CellRect(colColor, row);
    const QRect noteCell = CellRect(colNote, row);
    // The name may at first run across all picture columns up to the right edge of the icon cell;
    // each picture drawn below takes its part away.
    QRect name(nameCell.left(), row.top(), std::max(0, iconCell.left() + iconCell.width() - nameCell.left()),
               row.height());
    // Moves the right edge of the name area, never below zero width. The cells are handled from
    // right to left, so the edge only moves left. With the pictures at 340, 360 and 380 in a
    // viewport of 400, a page that has only a scale ends its name at 380, and one that has notes
    // at 340.
    const auto setRight = [&name](int AExclusive) { name.setWidth(std::max(0, AExclusive - name.left())); };
    const bool mouseInRow = hot && row.contains(FMousePos);
    const auto mouseOver = [&](const QRect& ACell) { return mouseInRow && ACell.contains(FMousePos); };
    TqvTreeObject* o = node ? node->GetTreeObject() : nullptr;
    QFont font = this->font();
    QColor textColor = selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text);
    try {
        if (o) {
            auto* page = dynamic_cast<TqvPage*>(o);
            TqvPage* rowPage = GetParentPageOfNode(node);
            auto* item = TqvTakeoffItem::From(o);
            auto* draw = dynamic_cast<TqvDrawObject*>(o);
            TqvDrawObjectList* list = page ? page->GetDrawList() : nullptr;
            const bool hasSections = list && list->SectionCount() > 0;
            const bool hasNotes = list && list->AnnotationCount() > 0;
            // Icon cell: the scale of a page, or the bulb of an item or drawing.
            if (page && page->IsScaled()) {
                drawCentred(P, iconCell, iiScaled[page->XScaled()][page->YScaled()], 15);
                setRight(iconCell.left());
            } else if (item || draw) {
                // An item's bulb is lit when at least one of its sections is visible, counted on
                // the row's page or, when the row has no page, over all of them.
                const bool on = item ? (rowPage ? item->SectionsVisibleOnPageCount(rowPage) > 0
                                                : item->SectionsVisibleCount() > 0)
                                     : draw->GetVisible();
                if (mouseOver(iconCell))
                    drawHover(P, iconCell.adjusted(2, 1, -1, -1));
                drawCentred(P, iconCell, iiLightBulb[on], 15);
                setRight(iconCell.left());
            }
            // Colour cell: the sections of a page, or the colour of an item or drawing.
            if (hasSections) {
                if (mouseOver(colorCell))
                    drawHover(P, colorCell.adjusted(1, 1, -1, -1));
                drawCentred(P, colorCell, iiDigitizer[list->VisibleSectionCount() > 0]);
                setRight(colorCell.left());
            } else if (item || draw) {
                // The hover box is drawn first and the colour field, two pixels smaller on each
                // side, on top of it, so the box shows as a frame.
                if (mouseOver(colorCell))
                    drawHover(P, colorCell);
                const QRect box = colorCell.adjusted(2, 2, -2, -2);
                P->fillRect(box, ColorToQColor(item ? item->GetColor() : draw->GetColor()));
                P->setPen(ColorToQColor(clSilver));
                P->setBrush(Qt::NoBrush);
                P->drawRect(box.adjusted(0, 0, -1, -1));
                setRight(colorCell.left());
            }
            // Note cell: the annotations of a page, greyed while all are hidden.
            if (hasNotes) {
                if (mouseOver(noteCell))
                    drawHover(P, noteCell);
                // The saved state keeps the lower opacity from spreading to the quantity and the
                // name painted later.
                P->save();
                if (list->VisibleAnnotationCount() == 0)
                    P->setOpacity(0.35);
                drawCentred(P, noteCell, iiAnnotation[true]);
                P->restore();
                setRight(noteCell.left());
            }
            // Quantity, right-aligned in the name area.
            const QString quantity = RowQuantityText(node);
            if (!quantity.isEmpty()) {
                QFont bold = font;
                bold.setBold(true);
                bold.setPointSize(8);
                P->setFont(bold);
                // The width is measured in the bold font that is also used for drawing; the normal
                // font would give too narrow a box. The name then gives up this width, so it is
                // cut with dots before it runs into the number.
                const int w = QFontMetrics(bold).horizontalAdvance(quantity);
                const int right = name.left() + name.width();
                const QRect box(right - (w + 2), row.top(), w + 2, row.height());
                // Quantities are grey for sections and blue for others; on a selected row white
                // replaces both, to stand out from the highlight.
                QColor c = AsSection(o) ? QColor(Qt::gray) : QColor(Qt::blue);
                if (selected)
                    c = Qt::white;
                P->setPen(c);
                P->drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                            QFontMetrics(bold).elidedText(quantity, Qt::ElideRight, box.width()));
                setRight(right - w);
                P->setFont(font);
            }
            // The active page's name in bold, blue unless selected.
            if (page && page == ActivePage()) {
                font.setBold(true);
                if (!selected)
                    textColor = Qt::blue;
            }
            // Left strip: the record marker, and on the row under the mouse the
            // record or overlay button.
            const QRect strip(0, row.top(), cLeftStripWidth, row.height());
            const bool recording = RecordingOnActivePage(node);
            // Rows away from the mouse show just the marker of a running recording. The row under
            // the mouse shows a button instead, which is the record marker if that item is being
            // recorded. The strip is filled first to wipe out branch lines beneath it.
            if (!hot) {
                if (recording) {
                    P->fillRect(strip, back);
                    drawCentred(P, strip, iiRecording);
                }
            } else if (item || AsSection(o) || o->IsType(QStringLiteral("Takeoff Item"))
                       || o->IsType(QStringLiteral("Takeoff Section"))) {
                P->fillRect(strip, back);
                if (mouseInRow && FMousePos.x() < 16)
                    drawHover(P, strip.adjusted(0, 0, -1, 0));
                drawCentred(P, strip, recording ? iiRecording : iiRecord);
            } else if (dynamic_cast<TqvOverlay*>(o) || o->IsType(QStringLiteral("Overlay"))) {
                P->fillRect(strip, back);
                if (mouseInRow && FMousePos.x() < 16)
                    drawHover(P, strip.adjusted(0, 0, -1, 0));
                drawCentred(P, strip, iiAlignOverlay);
            }
        }
    } catch (const std::exception&) {
        // An object that cannot answer still gets its name written.
    }
    // The name is written last, after the cells and the quantity have settled how much room it
    // has. It stands outside the try block, so a failure above costs the row its pictures but not
    // its name.
    P->setFont(font);
    P->setPen(textColor);
    const QString text = RowNameText(node);
    P->drawText(name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                QFontMetrics(font).elidedText(text, Qt::ElideRight, name.width()));
    P->restore();
}

// ---- Mouse ------------------------------------------------------------------------------------

void TqvPagesTreeList::mousePressEvent(QMouseEvent* AEvent)
{
    const QPoint pos = AEvent->position().toPoint();
    // Both positions are set before anything else, so that the repaint after a handled press finds
    // the pointer in the right cell.
    FMouseDownPos = pos;
    FMousePos = pos;
    if (AEvent->button() == Qt::MiddleButton) {
        // A new plan-view tab for the row pressed.
        setFocus();
        NewImageTab();
        if (NodeAt(pos) && OnSelectionChanged)
            OnSelectionChanged();
    }
    // A plain right click drops the old selection, so that it does not stay along with the row
    // clicked. With Shift, Ctrl or Alt held it is kept.
    if (AEvent->button() == Qt::RightButton
        && !(AEvent->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)))
        selectionModel()->clearSelection();
    TqvcxTreeListNode* node = NodeAt(pos);
    // Empty space below the rows changes nothing.
    if (!node || !node->GetTreeObject())
        return;
    if (AEvent->button() == Qt::LeftButton || AEvent->button() == Qt::MiddleButton) {
        bool handled = false;
        try {
            // The row's own buttons come before the base class. When one of them takes the press
            // the base class does not see it, and neither does it after an error, because the
            // click may have been carried out in part.
            handled = RowMouseDown(pos);
        } catch (const std::exception& e) {
            // Nothing may leave a Qt event handler by exception: the failure is shown.
            DialogService()->MessageDlg(QString::fromUtf8(e.what()), mtError, mbOK);
            handled = true;
        }
        if (handled) {
            // The press is taken: no selection change and no drag follow.
            viewport()->update();
            return;
        }
    }
    TqvcxTreeList::mousePressEvent(AEvent);
}

void TqvPagesTreeList::mouseMoveEvent(QMouseEvent* AEvent)
{
    FMousePos = AEvent->position().toPoint();
    // The base class runs first, so the row repainted below is the one that is hot after this
    // move.
    TqvcxTreeList::mouseMoveEvent(AEvent);
    // The hover box follows the pointer from cell to cell.
    if (TqvcxTreeListNode* hot = HotTrackNode())
        viewport()->update(NodeRowRect(hot));
}

bool TqvPagesTreeList::viewportEvent(QEvent* AEvent)
{
    // A point outside every cell; without it the hover box would stay where the pointer left the
    // list.
    if (AEvent->type() == QEvent::Leave)
        FMousePos = QPoint(-1, -1);
    return TqvcxTreeList::viewportEvent(AEvent);
}

// Returns true when the press was used up by a button or cell, and false when it should act as a
// normal row press. The left strip is tested before the columns because it lies over the start of
// the name column.
bool TqvPagesTreeList::RowMouseDown(const QPoint& APos)
{
    TqvcxTreeListNode* node = NodeAt(APos);
    TqvTreeObject* o = node ? node->GetTreeObject() : nullptr;
    if (!o)
        return false;
    if (APos.x() <= 16)
        return LeftStripClick(node, o);
    auto* page = dynamic_cast<TqvPage*>(o);
    TqvDrawObjectList* list = page ? page->GetDrawList() : nullptr;
    const int column = ColumnAt(APos);
    // A page's icon cell only displays its scale, so pressing it counts as a press on the row.
    if (column == colIcon) {
        if (!page)
            return IconClick(node, o);
    } else if (column == colColor) {
        // A page without sections has nothing drawn in this cell, and the press falls through to
        // the row.
        if (!page || (list && list->SectionCount() > 0))
            return ColorClick(node, o);
    } else if (column == colNote) {
        if (list && list->AnnotationCount() > 0)
            return NoteClick(o);
    }
    return false;
}

namespace {
// A row click's change in a group of its own, posted when the click ends.
struct TRowClickGroup
{
    // Use it as a local variable: the group opens on this line, and the destructor posts it on
    // each way out of the function, by return or by exception.
    explicit TRowClickGroup(const QString& AName) { NewChangeGroup(AName); }
    ~TRowClickGroup() { PostChanges(); }
};
}

// Starts or stops recording from the strip at the row's left. On an item it stops the tool if this
// row is being recorded, and otherwise records into a new section on the active page, whichever
// page the row belongs to. On a section it records into that section. Other objects give false.
bool TqvPagesTreeList::LeftStripClick(TqvcxTreeListNode* ANode, TqvTreeObject* AObject)
{
    if (auto* item = TqvTakeoffItem::From(AObject)) {
        TqvToolDispatch dispatch;
        if (RecordingOnActivePage(ANode)) {
            CurrentMouseAction()->Done();
            return true;
        }
        TqvPage* active = ActivePage();
        // Without an active page there is nowhere to record, but the press is still used up.
        if (!active)
            return true;
        // The group is begun before the section is made, so that the new section falls into it.
        NewChangeGroup(cgsRecordPoints);
        TqvSection* section = item->NewSection(active, QString(), false);
        selectionModel()->clearSelection();
        // The row clicked may belong to another page, so the focus goes to the item's row under
        // the active page, where the recording takes place.
        if (TqvcxTreeListNode* pageNode = Model()->FindTreeObject(active))
            if (TqvcxTreeListNode* n = pageNode->FindChildWithTreeObject(item, false))
                SetFocusedNode(n);
        // No recording starts when the item did not supply a section; the press still counts as
        // handled.
        if (section)
            TmaRecord::Start(section);
        return true;
    }
    if (auto* section = AsSection(AObject)) {
        TqvToolDispatch dispatch;
        NewChangeGroup(cgsRecordPoints);
        TmaRecord::Start(section);
        return true;
    }
    // Overlays align with the overlay-alignment tool, which the plan view
    // does not have yet: their strip acts as the rest of the row.
    return false;
}

// Switches visibility from the bulb. A single drawing is simply toggled. An item acts on all its
// sections on the row's page, and without a page the press is left to the row.
bool TqvPagesTreeList::IconClick(TqvcxTreeListNode* ANode, TqvTreeObject* AObject)
{
    TRowClickGroup group(QStringLiteral("Show or Hide"));
    if (auto* draw = dynamic_cast<TqvDrawObject*>(AObject)) {
        draw->SetVisible(!draw->GetVisible());
        return true;
    }
    auto* item = TqvTakeoffItem::From(AObject);
    TqvPage* page = GetParentPageOfNode(ANode);
    if (!item || !page)
        return false;
    // Shows the sections only when none is visible. With 2 of 5 visible the first click hides
    // those 2 and the next one shows all 5.
    item->SetSectionsVisibleOnPage(item->SectionsVisibleOnPageCount(page) == 0, page);
    return true;
}

// Opens the colour picker for a drawing or an item, and shows or hides the sections for a page.
// The picker opens at the lower left corner of the colour cell.
bool TqvPagesTreeList::ColorClick(TqvcxTreeListNode* ANode, TqvTreeObject* AObject)
{
    TRowClickGroup group(QStringLiteral("Color"));
    const QRect cell = visualRect(IndexOfNode(ANode, colColor));
    const QPoint at(cell.left(), cell.top() + cell.height());
    auto* draw = dynamic_cast<TqvDrawObject*>(AObject);
    // The drawing branch leaves out sections, so they are not coloured one by one here.
    if (draw && !AsSection(AObject)) {
        PickDrawObjectColor(draw, [&](TColor& AColor) { return ColorPicker()->Execute(viewport(), at, AColor); });
        return true;
    }
    if (auto* item = TqvTakeoffItem::From(AObject)) {
        // The picker works on a copy of the colour, which is written back only when it was
        // accepted; a cancelled choice leaves the item alone.
        TColor c = item->GetColor();
        if (ColorPicker()->Execute(viewport(), at, c))
            item->SetColor(c);
        return true;
    }
    if (auto* page = dynamic_cast<TqvPage*>(AObject))
        if (TqvDrawObjectList* list = page->GetDrawList(); list && list->SectionCount() > 0) {
            // Works like the bulb: if at least one section is visible all are hidden, otherwise
            // all are shown.
            list->SetSectionsVisible(list->VisibleSectionCount() == 0);
            return true;
        }
    return false;
}

// Shows or hides all annotations of a page together: one visible annotation is enough for the
// click to hide them all. A page without annotations gives false.
bool TqvPagesTreeList::NoteClick(TqvTreeObject* AObject)
{
    TRowClickGroup group(QStringLiteral("Show or Hide Notes"));
    auto* page = dynamic_cast<TqvPage*>(AObject);
    TqvDrawObjectList* list = page ? page->GetDrawList() : nullptr;
    if (!list || list->AnnotationCount() == 0)
        return false;
    list->SetAnnotationsVisible(list->VisibleAnnotationCount() == 0);
    return true;
}

// ---- Node drags ---------------------------------------------------------------------------------

void TqvPagesTreeList::ValidateDragHitSpot(TqvcxTreeListNode* ADragNode, TqvcxTreeListNode* AHitNode,
                                            THitSpots& AllowedSpots)
{
    // Starts from nothing allowed, so each early return below refuses the drop.
    AllowedSpots = 0;
    TqvTreeObject* dragged = ADragNode ? ADragNode->GetTreeObject() : nullptr;
    TqvTreeObject* hit = AHitNode ? AHitNode->GetTreeObject() : nullptr;
    if (!dragged || !hit)
        return;
    // A drag can start on a row that is not selected; then that row alone is checked.
    QList<TqvcxTreeListNode*> selected = GetSelectedList();
    if (selected.isEmpty())
        selected << ADragNode;
    // A drag consists either of takeoff items with one common parent or of other objects. Two
    // items from different pages, or an item together with a folder, are refused, since items are
    // only reordered and the others are moved in the tree.
    bool items = false, others = false;
    const TqvcxTreeListNode* itemParent = nullptr;
    for (TqvcxTreeListNode* n : std::as_const(selected)) {
        TqvTreeObject* o = n->GetTreeObject();
        if (!isTakeoffItem(o)) {
            others = true;
            // Never onto an object being moved or into its subtree.
            if (o && (hit == o || hit->HasAsParent(o)))
                return;
            continue;
        }
        if (items && n->Parent() != itemParent)
            return;
        items = true;
        itemParent = n->Parent();
    }
    if (items && others)
        return;
    if (isTakeoffItem(dragged)) {
        // Items change their place only among the items of their page.
        if (AHitNode->Parent() == ADragNode->Parent())
            AllowedSpots = HitSpotBit(hsTop) | HitSpotBit(hsBottom);
        return;
    }
    // Repeats the subtree test for the dragged row itself, which need not be in the selection.
    // Items are no target for other objects, because they hold no pages or folders.
    if (hit == dragged || hit->HasAsParent(dragged) || isTakeoffItem(hit))
        return;
    AllowedSpots = containerSpots(hit, isExpanded(IndexOfNode(AHitNode)));
}

// True when the other list's focused object is a part or an assembly and the row at APos is a
// takeoff item or section. The list itself is excluded, so drags within it stay node moves. A true
// result also means that there is a node with an object at APos, which DragDrop relies on.
bool TqvPagesTreeList::AcceptsTemplateFrom(QObject* ASource, const QPoint& APos) const
{
    auto* source = qobject_cast<TqvcxTreeList*>(ASource);
    if (!source || source == this)
        return false;
    TqvTreeObject* t = source->GetFocusedTreeObject();
    if (!t || !(t->IsType(QStringLiteral("Part")) || t->IsType(QStringLiteral("Assembly"))))
        return false;
    TqvcxTreeListNode* node = NodeAt(APos);
    TqvTreeObject* o = node ? node->GetTreeObject() : nullptr;
    return o
        && (isTakeoffItem(o) || AsSection(o) || o->IsType(QStringLiteral("Takeoff Item"))
            || o->IsType(QStringLiteral("Takeoff Section")));
}

// A drag from another list highlights the row that would take the template and clears the
// highlight when it leaves or the row does not fit. Drags from this list go to the base class.
void TqvPagesTreeList::DragOver(QObject* ASource, const QPoint& APos, bool ALeaving, bool& Accept)
{
    if (ASource != this && qobject_cast<TqvcxTreeList*>(ASource)) {
        Accept = !ALeaving && AcceptsTemplateFrom(ASource, APos);
        SetHotTrackNode(Accept ? NodeAt(APos) : nullptr);
        viewport()->update();
        return;
    }
    TqvcxTreeList::DragOver(ASource, APos, ALeaving, Accept);
}

void TqvPagesTreeList::DragDrop(QObject* ASource, const QPoint& APos)
{
    if (ASource != this && qobject_cast<TqvcxTreeList*>(ASource)) {
        // Checked again at the drop, as the position or the focused object can differ from the
        // last DragOver.
        if (!AcceptsTemplateFrom(ASource, APos))
            return;
        // Guarded references let DropTemplate find nil, instead of a dangling pointer, if one of
        // the objects is destroyed.
        TqvGuardedRef<TqvTreeObject> t = static_cast<TqvcxTreeList*>(ASource)->GetFocusedTreeObject();
        TqvGuardedRef<TqvTreeObject> target = NodeAt(APos)->GetTreeObject();
        try {
            DropTemplate(t.Get(), target.Get());
        } catch (const std::exception& e) {
            DialogService()->MessageDlg(QString::fromUtf8(e.what()), mtError, mbOK);
        }
        return;
    }
    TqvcxTreeListNode* focused = FocusedNode();
    TqvcxTreeListNode* target = NodeAt(APos);
    // Items only change their place under the same page, so they are handled here; the base class
    // moves other objects.
    if (ASource == this && HitSpot() != hsNone && focused && target && target->GetTreeObject()
        && isTakeoffItem(focused->GetTreeObject())) {
        MoveTakeoffNodes(target, HitSpot());
        return;
    }
    TqvcxTreeList::DragDrop(ASource, APos);
}

// Reorders items under their page and then stores the new order. The nodes are moved first,
// because the keys written at the end are taken from their final positions. The change group is
// posted however the function ends.
void TqvPagesTreeList::MoveTakeoffNodes(TqvcxTreeListNode* ATarget, THitSpot ASpot)
{
    NewChangeGroup(cgsItemsMove);
    Finally post([] { PostChanges(); });
    TqvcxTreeListNode* parent = ATarget->Parent();
    QList<TqvcxTreeListNode*> moving;
    // Only siblings of the target are moved. The focused row stands in when the selection holds
    // none of them.
    for (TqvcxTreeListNode* n : GetSelectedList())
        if (n->Parent() == parent)
            moving << n;
    if (moving.isEmpty() && FocusedNode() && FocusedNode()->Parent() == parent)
        moving << FocusedNode();
    // Below the target means in front of its next sibling, or at the end (-1) when there is none.
    // The index of that sibling is read anew for each move, as the move before may have shifted
    // it. A row that is itself the reference stays in place.
    if (ASpot == hsBottom) {
        TqvcxTreeListNode* next = parent->Item(ATarget->Index() + 1);
        for (TqvcxTreeListNode* n : std::as_const(moving))
            if (!next)
                Model()->MoveNode(n, -1);
            else if (n != next)
                Model()->MoveNode(n, next->Index());
    } else {
        for (TqvcxTreeListNode* n : std::as_const(moving))
            if (n != ATarget)
                Model()->MoveNode(n, ATarget->Index());
    }
    // The order is kept per page: each child object gets its row number as key under the page's
    // GUID. All children are written, not just the moved ones, because a move shifts the others
    // too. With another kind of parent no keys are written.
    auto* page = dynamic_cast<TqvPage*>(parent->GetTreeObject());
    if (!page)
        return;
    QString error;
    try {
        const QString guid = page->GetGUID();
        for (int i = 0; i < parent->Count(); ++i)
            if (TqvTreeObject* o = parent->Item(i)->GetTreeObject())
                SetPageKey(o, guid, i);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    if (!error.isEmpty())
        DialogService()->MessageDlg(error, mtError, mbOK);
}

// Copies a part or assembly into a takeoff item or section, then runs its set-up dialog and its
// script. All of it is meant to be one change group, so the group is remembered at the start. A
// nil template or target does nothing.
void TqvPagesTreeList::DropTemplate(TqvTreeObject* ATemplate, TqvTreeObject* ATarget)
{
    if (!ATemplate || !ATarget)
        return;
    NewChangeGroup(QStringLiteral("Apply Template"));
    Finally post([] { PostChanges(); });
    TChangeGroup* group = ChangeGroupList()->Last();
    // The reference is guarded because the set-up can remove the copy; it is tested again before
    // each later use.
    TqvGuardedRef<TqvTreeObject> copy;
    {
        IqvFormBroadcaster* forms = qvFormList();
        if (forms)
            forms->BeginUpdate();
        // Ends the update also when CreateCopy throws, and only on the same broadcaster that began
        // it.
        Finally end([forms] {
            if (forms && qvFormList() == forms)
                forms->EndUpdate();
        });
        copy = ATemplate->CreateCopy(ATarget, ccAsNew | ccAutoClassFromType);
    }
    if (!copy.Get())
        return;
    // Making the copy writes it and posts the group: its set-up (or its
    // removal when the dialog is declined) belongs to the same step.
    if (group && ChangeGroupList()->Last() == group && group->Posted)
        group->Reopen();
    bool handled = false;
    copy->DoOnNew(handled, QStringLiteral("Pages Sidebar"), true, true);
    if (copy.Get())
        copy->ExecuteScript(QStringLiteral("OnApplied"), QStringList());
}

// ---- Files from the desktop -------------------------------------------------------------------

void TqvPagesTreeList::ValidateDragFiles(const QStringList& AFileList, bool& Allow)
{
    // One usable file is enough to allow the drag. FilesDropped skips the others.
    Allow = std::any_of(AFileList.begin(), AFileList.end(), [](const QString& F) { return HasValidExt(F); });
}

// Rows that take no files themselves, such as takeoff items, offer the white-space spot instead,
// which sends the files to the bottom of "Pages".
void TqvPagesTreeList::ValidateDragFilesHitSpot(TqvcxTreeListNode* AHitNode, THitSpots& AllowedSpots)
{
    TqvTreeObject* o = AHitNode ? AHitNode->GetTreeObject() : nullptr;
    AllowedSpots = o ? containerSpots(o, isExpanded(IndexOfNode(AHitNode))) : THitSpots(0);
    if (!AllowedSpots)
        AllowedSpots = HitSpotBit(hsWhiteSpace);
}

void TqvPagesTreeList::dragMoveEvent(QDragMoveEvent* AEvent)
{
    TqvcxTreeList::dragMoveEvent(AEvent);
    // Cleared on each move, so the flag describes the last position only and a drop on a proper
    // spot goes to the base class.
    FFilesOnWhiteSpace = false;
    if (AEvent->isAccepted())
        return;
    // A row that takes files only as white space passes them to the bottom of "Pages".
    if (TqvcxTreeListNode* node = NodeAt(AEvent->position().toPoint())) {
        THitSpots allowed = 0;
        ValidateDragFilesHitSpot(node, allowed);
        if (allowed == HitSpotBit(hsWhiteSpace)) {
            FFilesOnWhiteSpace = true;
            AEvent->setDropAction(Qt::CopyAction);
            AEvent->accept();
        }
    }
}

void TqvPagesTreeList::dropEvent(QDropEvent* AEvent)
{
    if (!FFilesOnWhiteSpace) {
        TqvcxTreeList::dropEvent(AEvent);
        return;
    }
    // The flag is used up by this drop, so that it cannot redirect the next one.
    FFilesOnWhiteSpace = false;
    viewport()->update();
    QStringList files;
    // Web links and other addresses that are not local files are left out. The nil parent passed
    // below lets FilesDropped look up the "Pages" folder itself.
    if (AEvent->mimeData())
        for (const QUrl& u : AEvent->mimeData()->urls())
            if (u.isLocalFile())
                files << u.toLocalFile();
    AEvent->setDropAction(Qt::CopyAction);
    AEvent->accept();
    FilesDropped(files, nullptr, hsWhiteSpace);
}

// Imports plan files as pages at the spot of the drop. Each file is read, put into a change group
// of its own and posted, so one failing file does not undo the pages of the others. New pages are
// selected and errors are shown together at the end.
void TqvPagesTreeList::FilesDropped(const QStringList& AList, TqvTreeObject* AParent, THitSpot AHitSpot)
{
    TMoveAction action;
    switch (AHitSpot) {
    case hsTop: action = maAbove; break;
    case hsMiddle: action = maIntoTop; break;
    case hsBottom: action = maBelow; break;
    case hsWhiteSpace: action = maIntoBottom; break;
    default: return;
    }
    TqvTreeObject* job = TqvAlias::GetLinkedObject(Job());
    // White space needs an open job, because the target is looked up there; the other spots need
    // the object that was hit.
    if (AHitSpot == hsWhiteSpace ? !job : !AParent)
        return;
    // The target is guarded, since it has to stay valid across several imports with progress
    // windows in between.
    TqvGuardedRef<TqvTreeObject> target = AHitSpot == hsWhiteSpace ? nullptr : AParent;
    QList<TqvGuardedRef<TqvTreeObject>> added;
    QStringList errors;
    {
        MyBeginUpdate();
        Finally unlock([this] { MyEndUpdate(); });
        selectionModel()->clearSelection();
        // Each file above the target, or at the bottom of "Pages", after the
        // one before it: first to last. Into the top and below the target
        // each goes in front of the ones before it: last to first. Either way
        // the files keep the order in which they were dragged.
        const bool forward = AHitSpot == hsTop || AHitSpot == hsWhiteSpace;
        const qsizetype n = AList.size();
        for (qsizetype k = 0; k < n; ++k) {
            const QString file = AList[forward ? k : n - 1 - k];
            if (!HasValidExt(file))
                continue;
            // Read on a worker behind a progress window; its Cancel adds
            // no further files.
            bool canceled = false;
            TqvPlanFileRead read = ReadPlanFileWithProgress(file, QStringLiteral("Add Pages"), canceled);
            // Checked before the change group is opened, so a cancelled file leaves no group
            // behind. Files imported before it stay.
            if (canceled)
                break;
            NewChangeGroup(cgsAddPage);
            try {
                // "Pages" is looked up or made with the first file that was read, inside that
                // file's group, and then kept for the later files. A drop without a usable file
                // therefore makes no folder.
                if (AHitSpot == hsWhiteSpace && !target.Get()) {
                    TqvTreeObject* j = TqvAlias::GetLinkedObject(Job());
                    target = j ? j->Items()->FindOrNew(QStringLiteral("Pages"), TqvFolder::StaticClass()) : nullptr;
                }
                if (!target.Get())
                    break;
                TqvTreeObject* created = CreatePagesFromRead(target.Get(), action, read, false);
                PostChanges();
                if (created)
                    added << TqvGuardedRef<TqvTreeObject>(created);
            } catch (const std::exception& e) {
                // A file that cannot be read leaves nothing half made; the
                // other files go on.
                TChangeGroup* g = ChangeGroupList()->Last();
                // Unposted changes of the failed file are cancelled. A group that is empty or
                // already posted has nothing to take back and is simply closed.
                if (g && g->Count() > 0 && !g->Posted)
                    CancelChanges();
                else
                    PostChanges();
                errors << QString::fromUtf8(e.what());
            }
        }
    }
    // Selection waits until the update lock is released, and the node of each new object is looked
    // up now because it may not have existed earlier.
    for (const TqvGuardedRef<TqvTreeObject>& o : std::as_const(added))
        if (TqvcxTreeListNode* node = Model()->FindTreeObject(o.Get()))
            SetNodeSelected(node, true);
    // One message lists the errors line by line, after all files are done, so that the import is
    // not stopped by a dialog for each.
    if (!errors.isEmpty())
        DialogService()->MessageDlg(errors.join(QLatin1Char('\n')), mtError, mbOK);
}
