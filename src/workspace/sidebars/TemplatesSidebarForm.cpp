/*
 * Fills a drop-down with template tabs and a tree with the templates of the chosen tab, then
 * launches, edits or drags the focused template. LoadComboBox collects the tabs, restores the
 * remembered choice and calls LoadSelectedList, which rebuilds the tree; object notifications then
 * patch both in place. FDataValid gates those notifications, while FLoadingList and
 * FIgnoreObjectAdded keep a running fill from reacting to its own expansions and loads. The tree
 * list's mouse handlers work through the focused node, and the form's commands act on that node's
 * object.
 */
#include "workspace/sidebars/TemplatesSidebarForm.h"

#include "base/qvExceptions.h"
#include "base/qvLocalize.h"
#include "base/qvWindows.h"
#include "estimating/templates/qvTemplateTabs.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvChangeGroups.h"
#include "model/qvObjectPaths.h"
#include "model/qvProperties.h"
#include "model/qvScriptProperty.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "model/qvTypes.h"
#include "pages/qvColors.h"
#include "pages/qvGraphic.h"
#include "platform/qvKeys.h"
#include "shell/qvCommandFailure.h"
#include "shell/qvImageLists.h"
#include "workspace/sidebars/qvSidePanelSupport.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDrag>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <functional>

// One pointer for each side bar the panel is registered in. The registration hands out the
// addresses of these variables, and the form's destructor sets the matching one back to null.
TTemplatesSidebarForm* TemplatesSidebarForm = nullptr;
TTemplatesSidebarForm* TemplatesSidebarForm2 = nullptr;
TTemplatesSidebarForm* TemplatesSidebarForm3 = nullptr;

const char* const TTemplatesTreeList::cTemplateMimeType = "application/x-quarvelle-template";

namespace {
// The choice is written under this spaced name and read back under the flat upper-case one below,
// so a rename has to change both.
const QString cSelectedItemSetting = QStringLiteral("Templates Sidebar Selected Item");
const QString cSelectedItemFlat = QStringLiteral("TEMPLATESSIDEBARSELECTEDITEM");
constexpr int cLaunchImage = 37;
// Quantity-kind icons, drawn from the right in this order.
constexpr int cCountImage = 32;
constexpr int cSegmentImage = 31;
constexpr int cLinearImage = 30;
constexpr int cAreaImage = 29;
const QColor cTemplatesSkyBlue(0xA6, 0xCA, 0xF0);

QImage imageAt(int AIndex) { return SidePanelImage(AIndex); }

// The tab drop-down: each entry with the tab's icon at the left and its text
// 3 pixels after it, on one line and vertically centred.
class TTabEntryPainter : public QStyledItemDelegate
{
public:
    TTabEntryPainter(TTemplatesSidebarForm* AForm, QObject* AParent) : QStyledItemDelegate(AParent), FForm(AForm) {}
    void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override
    {
        // Entry rows and combo box indexes are the same numbers, which lets the row be passed
        // straight to TabOfEntry.
        const bool selected = AOption.state & QStyle::State_Selected;
        const QPalette& pal = AOption.palette;
        APainter->save();
        APainter->fillRect(AOption.rect, selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
        APainter->setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
        QRect r = AOption.rect;
        if (TqvTreeObject* tab = FForm->TabOfEntry(AIndex.row())) {
            try {
                if (TqvGraphic* icon = tab->Icon()) {
                    icon->Draw(*APainter, QRectF(r.left(), r.top() + (r.height() - 16) / 2, 16, 16));
                    // The text moves right only after the icon was drawn: it starts at 16 + 3 = 19
                    // pixels with an icon and at 3 without one, or when drawing threw.
                    r.setLeft(r.left() + 16);
                }
            } catch (const std::exception&) {
                // A picture that cannot be drawn leaves the space empty.
            }
        }
        r.setLeft(r.left() + 3);
        APainter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, AIndex.data().toString());
        APainter->restore();
    }

private:
    TTemplatesSidebarForm* FForm;
};

// The rows: the launch strip in column 0, and in the name column the colour
// box, the quantity-kind icons and the name.
class TTemplatesRowPainter : public QStyledItemDelegate
{
public:
    explicit TTemplatesRowPainter(TTemplatesTreeList* AList) : QStyledItemDelegate(AList), FList(AList) {}
    void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override
    {
        // Nothing is painted during a bulk update, because the nodes behind the indexes are then
        // being cleared and rebuilt.
        if (FList->MyUpdateCount != 0)
            return;
        TqvcxTreeListNode* node = FList->Model()->NodeOfIndex(AIndex);
        TqvTreeObject* o = node ? node->GetTreeObject() : nullptr;
        const bool selected = AOption.state & QStyle::State_Selected;
        const bool hot = node && node == FList->HotTrackNode();
        const QPalette& pal = AOption.palette;
        // Selection wins over hot tracking, so a selected row keeps its highlight under the
        // pointer.
        const QColor back = selected ? pal.color(QPalette::Highlight) : hot ? cTemplatesSkyBlue : pal.color(QPalette::Base);
        APainter->save();
        APainter->fillRect(AOption.rect, back);
        try {
            if (AIndex.column() == 0)
                PaintStrip(APainter, AOption.rect, o, hot);
            else
                PaintName(APainter, AOption, o, selected);
        } catch (const std::exception&) {
            // A row whose object cannot answer is left filled.
        }
        APainter->restore();
    }

private:
    void PaintStrip(QPainter* APainter, const QRect& ACell, TqvTreeObject* AObject, bool AHot) const
    {
        // The strip shows its image only in the row under the pointer, and only if that template
        // has a launch action; other rows keep the plain fill.
        if (!AHot || !AObject || AObject->GetLaunchAction() == taNone)
            return;
        const QRect strip(ACell.left(), ACell.top(), TTemplatesTreeList::cLaunchStripWidth, ACell.height());
        APainter->fillRect(strip, FList->palette().color(QPalette::Base));
        // The yellow button appears exactly where a press launches. The strip is 17 pixels wide
        // but the click range is 0 to 15, so at x = 16 the image shows without the button. A
        // position of -1 means the pointer has left.
        if (FList->MousePos().x() >= 0 && FList->MousePos().x() < TTemplatesTreeList::cLaunchClickWidth) {
            APainter->setRenderHint(QPainter::Antialiasing);
            APainter->setPen(QColor(Qt::lightGray));
            APainter->setBrush(QColor(Qt::yellow));
            APainter->drawRoundedRect(QRectF(strip).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
            APainter->setRenderHint(QPainter::Antialiasing, false);
        }
        const QImage launch = imageAt(cLaunchImage);
        if (!launch.isNull())
            APainter->drawImage(QPoint(strip.left() + (strip.width() - launch.width()) / 2,
                                       strip.top() + (strip.height() - launch.height()) / 2),
                                launch);
    }

    void PaintName(QPainter* APainter, const QStyleOptionViewItem& AOption, TqvTreeObject* AObject, bool ASelected) const
    {
        const QRect cell = AOption.rect;
        QRect text = cell;
        if (AObject) {
            // The text area reaches the cell's right edge; a colour box and
            // the quantity-kind icons take its right end.
            const int32_t color = AObject->Properties()->GetValueIntFlat(QStringLiteral("COLOR"), -1);
            // A missing COLOR reads as -1 and gives no box, and neither does clNone; the name then
            // gets that room.
            if (color >= 0 && TColor(color) != clNone) {
                // QRect::right() is the last pixel inside, hence the + 1. A cell from 0 with width
                // 200 has right() 199, so the box covers 182 to 199 and the text area ends at 181.
                const QRect box(cell.right() + 1 - 18, cell.top(), 18, cell.height());
                const QRect inner = box.adjusted(2, 2, -2, -2);
                APainter->fillRect(inner, ColorToQColor(TColor(color)));
                APainter->setPen(QColor(Qt::lightGray));
                APainter->setBrush(Qt::NoBrush);
                APainter->drawRect(inner.adjusted(0, 0, -1, -1));
                text.setRight(box.left() - 1);
            }
            const int e = text.right() + 1; // exclusive right end
            // The first icon starts 18 pixels before the end of the text area, and each further
            // one 16 pixels to the left. Unused kinds take no place, so the icons close up to the
            // right.
            int left = e - 18;
            bool drawn = false;
            const struct
            {
                bool Used;
                int Image;
            } kinds[] = {{AObject->QtyUsesCount(), cCountImage},
                         {AObject->QtyUsesSegment(), cSegmentImage},
                         {AObject->QtyUsesLinear(), cLinearImage},
                         {AObject->QtyUsesArea(), cAreaImage}};
            int lastLeft = e;
            for (const auto& k : kinds) {
                if (!k.Used)
                    continue;
                const QImage icon = imageAt(k.Image);
                if (!icon.isNull())
                    APainter->drawImage(QPoint(left, cell.top() + (cell.height() - icon.height()) / 2), icon);
                lastLeft = left;
                left -= 16;
                drawn = true;
            }
            // The name ends just before the leftmost icon, or 2 pixels short of the area when
            // there is none. With the area ending at 182 and two kinds used, the icons start at
            // 164 and 148 and the last text pixel is 147; with no kinds it is 179.
            text.setRight((drawn ? lastLeft : e - 2) - 1);
            if (TqvGraphic* icon = AObject->Icon()) {
                icon->Draw(*APainter, QRectF(text.left(), cell.top() + (cell.height() - 16) / 2, 16, 16));
                text.setLeft(text.left() + 18);
            }
        }
        const QPalette& pal = AOption.palette;
        APainter->setPen(ASelected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
        APainter->setFont(AOption.font);
        const QString name = AObject ? AObject->GetName() : AOption.index.data().toString();
        // The clip keeps a long name from running over the quantity icons and the colour box. It
        // is set after the template's own icon has been drawn, and the restore() in paint() lifts
        // it again.
        APainter->setClipRect(text.intersected(cell));
        APainter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
    }

    TTemplatesTreeList* FList;
};

}

// ---- TTemplatesTreeList ----------------------------------------------------------------------

TTemplatesTreeList::TTemplatesTreeList(TTemplatesSidebarForm* AForm) : TqvcxTreeList(AForm), FForm(AForm)
{
    setItemDelegate(new TTemplatesRowPainter(this));
}

void TTemplatesTreeList::mousePressEvent(QMouseEvent* AEvent)
{
    // A click in the list ends the current pointer tool.
    PointerTools()->CancelCurrentTool();
    const QPoint pos = AEvent->position().toPoint();
    FPressPos = pos;
    // Arms a possible drag: only a left press on a row counts, and mouseMoveEvent starts the drag
    // once the pointer has moved far enough.
    FPressOnNode = AEvent->button() == Qt::LeftButton && NodeAt(pos) != nullptr;
    if (pos.x() < cLaunchClickWidth) {
        if (TqvcxTreeListNode* node = NodeAt(pos)) {
            // A press that launches must not turn into a drag, so the drag is disarmed. The node
            // is focused before the launch because LaunchFocused takes its template from the
            // focus, and the return keeps the base class from handling the same press.
            FPressOnNode = false;
            SetFocusedNode(node);
            FForm->LaunchFocused();
            return;
        }
    }
    TqvcxTreeList::mousePressEvent(AEvent);
}

void TTemplatesTreeList::mouseMoveEvent(QMouseEvent* AEvent)
{
    const QPoint pos = AEvent->position().toPoint();
    // True when the pointer crosses the edge of the click range in either direction, as from x =
    // 15 to 16. An old position of -1 counts as outside, so entering the list over the strip is a
    // change too.
    const bool stripChanged = (pos.x() < cLaunchClickWidth) != (FMousePos.x() >= 0 && FMousePos.x() < cLaunchClickWidth);
    FMousePos = pos;
    if (FPressOnNode && (AEvent->buttons() & Qt::LeftButton)
        && (pos - FPressPos).manhattanLength() > QApplication::startDragDistance()) {
        // Disarmed before the drag starts, since exec() blocks until the drop and the list may not
        // see the release that would otherwise clear the flag.
        FPressOnNode = false;
        StartTemplateDrag();
        return;
    }
    TqvcxTreeList::mouseMoveEvent(AEvent);
    // The yellow button depends on the pointer's x, not just on its row, so the hot row is
    // repainted here even though the pointer stayed in it. Moves within one side need no repaint.
    if (stripChanged)
        if (TqvcxTreeListNode* hot = HotTrackNode())
            viewport()->update(NodeRowRect(hot));
}

void TTemplatesTreeList::mouseReleaseEvent(QMouseEvent* AEvent)
{
    FPressOnNode = false;
    TqvcxTreeList::mouseReleaseEvent(AEvent);
}

void TTemplatesTreeList::mouseDoubleClickEvent(QMouseEvent* AEvent)
{
    // Qt delivers the second press of a double click as this event and not as another
    // mousePressEvent, so the strip has to be tested here again.
    const QPoint pos = AEvent->position().toPoint();
    if (pos.x() < cLaunchClickWidth && NodeAt(pos)) {
        // The second press of the launch strip launches nothing more.
        return;
    }
    TqvcxTreeList::mouseDoubleClickEvent(AEvent);
    // A double click on the empty area below the rows runs nothing, even though some template may
    // still have the focus.
    if (NodeAt(pos))
        FForm->DoubleClickFocused();
}

bool TTemplatesTreeList::viewportEvent(QEvent* AEvent)
{
    // Qt routes the viewport's events through here, and no mouse move reports that the pointer has
    // gone. Without the reset, the last position would go on counting as inside the strip.
    if (AEvent->type() == QEvent::Leave)
        FMousePos = QPoint(-1, -1);
    return TqvcxTreeList::viewportEvent(AEvent);
}

void TTemplatesTreeList::paintEvent(QPaintEvent* AEvent)
{
    if (!FForm->DataValid()) {
        // A panel filled while hidden fills itself at its first paint; this
        // paint is abandoned and the next one shows the filled tree.
        QPointer<TTemplatesSidebarForm> form(FForm);
        // The fill rebuilds the tree and must not run inside a paint, so it waits for the event
        // loop. Several paints may queue several calls; after the first successful fill the others
        // find the data valid and do nothing. With the form as context, Qt drops the call if the
        // form is destroyed first.
        QTimer::singleShot(0, FForm, [form] {
            if (form && !form->DataValid())
                form->Guarded([&form] { form->LoadComboBox(); });
        });
        return;
    }
    TqvcxTreeList::paintEvent(AEvent);
}

void TTemplatesTreeList::StartTemplateDrag()
{
    TqvTreeObject* o = GetFocusedTreeObject();
    if (!o)
        return;
    // setMimeData hands the mime data over to the drag, and Qt disposes of the drag object itself,
    // so neither is deleted here.
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(cTemplateMimeType), o->FullGUIDPath().toUtf8());
    mime->setText(o->GetName());
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    const QImage launch = imageAt(cLaunchImage);
    if (!launch.isNull())
        drag->setPixmap(QPixmap::fromImage(launch));
    // Ends the interaction state the press may have left in the item view, because the drag takes
    // over the mouse from here.
    setState(NoState);
    // Copy is the default and link the alternative. Move is not offered, so a drop target cannot
    // ask for the template to be taken out of its tree.
    drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
}

// ---- TTemplatesSidebarForm -------------------------------------------------------------------

TTemplatesSidebarForm::TTemplatesSidebarForm(QWidget* ANavBar)
    : TqvTreeSidePanel(ANavBar, QStringLiteral("TemplatesSidebarForm"), QStringLiteral("Templates"), 0)
{
    QVBoxLayout* layout = PanelLayout();
    Toolbar = AddToolBar(tlCaptions);
    tbProperties = AddToolCommand(Toolbar, "tbProperties", QStringLiteral("Properties"),
                                  [this] { Guarded([this] { PropertiesClick(); }); });
    tbRefresh =
        AddToolCommand(Toolbar, "tbRefresh", QStringLiteral("Refresh"), [this] { Guarded([this] { LoadComboBox(); }); });
    ApplyRibbonToolbarColors(Toolbar);

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setItemDelegate(new TTabEntryPainter(this, ComboBox1));
    // QComboBox emits activated only for a choice of the user, so filling the box or setting its
    // index in code does not store a new choice.
    connect(ComboBox1, &QComboBox::activated, this, [this](int AIndex) { Guarded([this, AIndex] { ComboBox1Change(AIndex); }); });
    layout->addWidget(ComboBox1);

    cxTreeList1 = new TTemplatesTreeList(this);
    cxTreeList1->setObjectName(QStringLiteral("cxTreeList1"));
    cxColumnLaunch = cxTreeList1->AddColumn(QString());
    cxColumnLaunch->Tag = 1; // drawn by the panel, filled by nothing
    cxColumnName = cxTreeList1->AddColumn(QStringLiteral("Name"));
    cxTreeList1->SetAllowDragMove(false);
    cxTreeList1->SetColumnHeader(0, QString(), ToolBarImages().Icon(37), QStringLiteral("Launch"));
    cxTreeList1->SetColumnHeader(1, QStringLiteral("Name"));
    cxTreeList1->setSelectionMode(QAbstractItemView::SingleSelection);
    cxTreeList1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Puts the indentation and the expand marks in the name column, leaving column 0 free for the
    // launch strip.
    cxTreeList1->setTreePosition(1);
    cxTreeList1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QHeaderView* header = cxTreeList1->header();
    header->setStretchLastSection(false);
    // The style's minimum section width could be more than the 17 pixels of the strip, so the
    // limit is lifted before the section is sized. Stretching is off because FitNameColumn sets
    // the width of the name column itself.
    header->setMinimumSectionSize(0);
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    header->resizeSection(0, TTemplatesTreeList::cLaunchStripWidth);
    cxTreeList1->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(cxTreeList1, 1);
    // Both signals also fire when code opens or closes a node; the handlers tell a fill apart by
    // FLoadingList.
    connect(cxTreeList1, &QTreeView::expanded, this, [this](const QModelIndex& AIndex) {
        Guarded([this, AIndex] { NodeExpanded(cxTreeList1->Model()->NodeOfIndex(AIndex)); });
    });
    connect(cxTreeList1, &QTreeView::collapsed, this, [this](const QModelIndex& AIndex) {
        Guarded([this, AIndex] { NodeCollapsed(cxTreeList1->Model()->NodeOfIndex(AIndex)); });
    });

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    miProperties = AddMenuCommand(PopupMenu1, "miProperties", QStringLiteral("Properties"),
                                  [this] { Guarded([this] { PropertiesClick(); }); });
    // Evaluated at each opening, since the focused node changes between one use of the menu and
    // the next.
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { miProperties->setEnabled(cxTreeList1->FocusedNode() != nullptr); });
    connect(cxTreeList1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& APos) { PopupMenu1->popup(cxTreeList1->viewport()->mapToGlobal(APos)); });
}

TTemplatesSidebarForm::~TTemplatesSidebarForm()
{
    // Only the variable that points at this form is cleared, so the panels in the other side bars
    // stay reachable.
    for (TTemplatesSidebarForm** global : {&TemplatesSidebarForm, &TemplatesSidebarForm2, &TemplatesSidebarForm3})
        if (*global == this)
            *global = nullptr;
}

void TTemplatesSidebarForm::Guarded(const std::function<void()>& ACommand)
{
    RunShowingFailure(ACommand);
}

void TTemplatesSidebarForm::showEvent(QShowEvent* AEvent)
{
    TqvSidebarDockForm::showEvent(AEvent);
    // Each showing refills the panel from scratch, which also covers a load that was skipped while
    // it was hidden.
    Guarded([this] { LoadComboBox(); });
}

// ---- Tab entries -----------------------------------------------------------------------------

TqvTreeObject* TTemplatesSidebarForm::TabOfEntry(int AIndex) const
{
    if (AIndex < 0 || AIndex >= ComboBox1->count())
        return nullptr;
    auto* o = static_cast<TqvTreeObject*>(ComboBox1->itemData(AIndex).value<void*>());
    // An entry of a freed tab reads as having none.
    return o && ObjectIndexListContains(o) ? o : nullptr;
}

TqvTreeObject* TTemplatesSidebarForm::SelectedTab() const { return TabOfEntry(ComboBox1->currentIndex()); }

int TTemplatesSidebarForm::EntryOfTab(const TqvTreeObject* ATab) const
{
    // Only addresses are compared and the stored pointer is never followed, so entries of freed
    // tabs do no harm here. A null tab ends the loop at once and gives -1.
    for (int i = 0; ATab && i < ComboBox1->count(); ++i)
        if (ComboBox1->itemData(i).value<void*>() == static_cast<const void*>(ATab))
            return i;
    return -1;
}

void TTemplatesSidebarForm::RemoveEntriesOf(const TqvTreeObject* ATab)
{
    // Runs backwards because removing an entry shifts those after it, and a forward loop would
    // skip one.
    for (int i = ComboBox1->count() - 1; i >= 0; --i)
        if (ComboBox1->itemData(i).value<void*>() == static_cast<const void*>(ATab))
            ComboBox1->removeItem(i);
}

void TTemplatesSidebarForm::InsertEntry(int ABefore, TqvTreeObject* ATab)
{
    // TabOfEntry casts the void pointer straight back to TqvTreeObject, so it must be stored from
    // exactly that type, as it is here.
    const QVariant data = QVariant::fromValue(static_cast<void*>(ATab));
    if (ABefore < 0)
        ComboBox1->addItem(ATab->GetName(), data);
    else
        ComboBox1->insertItem(ABefore, ATab->GetName(), data);
}

void TTemplatesSidebarForm::AddTab(TqvTreeObject* ATab)
{
    if (!ATab)
        return;
    const QSignalBlocker block(ComboBox1);
    // Removing an existing entry first makes a repeated call move the tab instead of doubling it.
    // It also keeps the tab itself out of the count used for its index below.
    RemoveEntriesOf(ATab);
    TqvPropertyList* props = ATab->Properties();
    if (props->GetValueIntFlat(QStringLiteral("TABORDERINDEX"), -1) == -1) {
        // The place is kept with the tab, but it is no change of the user's
        // to undo.
        BeginNotUndoable();
        try {
            // With three other entries in the box, a tab without an index gets 3. The value is
            // stored, so later loads find it and do not assign another.
            props->SetValue(QStringLiteral("TabOrderIndex"), Value(int32_t(ComboBox1->count())));
        } catch (...) {
            // The not-undoable section has to be closed on failure too, or later changes by the
            // user would also go unrecorded for undo.
            EndNotUndoable();
            throw;
        }
        EndNotUndoable();
    }
    const int32_t order = props->GetValueIntFlat(QStringLiteral("TABORDERINDEX"), 0);
    int before = -1;
    for (int i = 0; i < ComboBox1->count(); ++i) {
        TqvTreeObject* other = TabOfEntry(i);
        // The first entry with a greater index marks the place, so equal indexes keep their order
        // of arrival: among 0, 2 and 5 a new 2 goes before the 5. An entry whose tab is gone also
        // stops the search.
        if (!other || other->Properties()->GetValueIntFlat(QStringLiteral("TABORDERINDEX"), 0) > order) {
            before = i;
            break;
        }
    }
    InsertEntry(before, ATab);
}

void TTemplatesSidebarForm::AddItemToDropDown(TqvTreeObject* ATab)
{
    if (!ATab)
        return;
    const QSignalBlocker block(ComboBox1);
    RemoveEntriesOf(ATab);
    const double order = ATab->GetOrderIndex();
    int before = -1;
    for (int i = 0; i < ComboBox1->count(); ++i) {
        TqvTreeObject* other = TabOfEntry(i);
        // Unlike AddTab, this compares the objects' own order and writes no property. Entries of
        // freed tabs are passed over, and with no later tab found the entry goes to the end.
        if (other && other->GetOrderIndex() > order) {
            before = i;
            break;
        }
    }
    InsertEntry(before, ATab);
}

// ---- Filling ---------------------------------------------------------------------------------

void TTemplatesSidebarForm::LoadComboBox()
{
    // isVisible also answers for the host a docked panel sits in.
    if (!isVisible()) {
        // With the flag off, notifications are ignored, and the next showing or first paint fills
        // the panel again.
        FDataValid = false;
        return;
    }
    {
        const QSignalBlocker block(ComboBox1);
        ComboBox1->clear();
        TqvTreeObject* root = RootObject();
        TqvTreeObject* storages = root ? root->Items()->ByName(QStringLiteral("Storages")) : nullptr;
        // The folder counts only if it sits directly under the root; otherwise the box stays empty
        // and the tree is cleared.
        if (storages && storages->Parent() == root) {
            // The storages and their templates folders are loaded here, and
            // their tabs added at once: loading reports no added objects.
            ForEachTemplateTab(storages, false, [this](TqvTreeObject* ATab) { AddTab(ATab); });
        }
        // The choice is remembered by the entry's text, so the first of several tabs with the same
        // name is taken. If no text matches, the first entry is selected, and an empty box keeps
        // -1.
        const QString chosen = Settings() ? Settings()->GetSettingAsString(cSelectedItemFlat, QString()) : QString();
        int selected = -1;
        for (int i = 0; i < ComboBox1->count(); ++i)
            if (ComboBox1->itemText(i) == chosen) {
                selected = i;
                break;
            }
        if (selected < 0 && ComboBox1->count() > 0)
            selected = 0;
        ComboBox1->setCurrentIndex(selected);
    }
    // Signals were blocked during the fill, so the tree has to be loaded explicitly. The data
    // counts as valid only after this has succeeded.
    LoadSelectedList();
    FDataValid = true;
}

void TTemplatesSidebarForm::LoadSelectedList()
{
    // While this is set, NodeExpanded and NodeCollapsed return at once, so reopening nodes in
    // finish() neither loads children nor rewrites the expanded marks.
    FLoadingList = true;
    PushCursor(crHourGlass);
    // Focus and scroll position are kept as objects because the nodes do not survive the Clear()
    // below. The guarded references are asked again in finish(), after the loading.
    TqvGuardedRef<TqvTreeObject> focused = cxTreeList1->GetFocusedTreeObject();
    // The row at the top is probed at x = 17, the first pixel right of the launch strip.
    TqvcxTreeListNode* topNode = cxTreeList1->NodeAt(QPoint(TTemplatesTreeList::cLaunchStripWidth, 0));
    TqvGuardedRef<TqvTreeObject> top = topNode ? topNode->GetTreeObject() : nullptr;
    QList<TqvcxTreeListNode*> expand;
    bool filled = false;
    // Runs on success and on failure, so the update count, the cursor and the loading flag are
    // always put back. The order matters: the update ends first, then nodes open and are laid out,
    // and only then can focus and scrolling find their rows.
    auto finish = [&] {
        cxTreeList1->MyEndUpdate();
        // The bulk update resets the view: the marked nodes open again.
        for (TqvcxTreeListNode* n : std::as_const(expand))
            cxTreeList1->expand(cxTreeList1->IndexOfNode(n));
        cxTreeList1->doItemsLayout();
        // Focus returns only if the object is in the new tree; after a change of tab it usually is
        // not.
        if (TqvTreeObject* o = focused.Get())
            if (cxTreeList1->Model()->FindTreeObject(o))
                cxTreeList1->SetFocusedTreeObject(o);
        if (TqvTreeObject* o = top.Get())
            if (TqvcxTreeListNode* n = cxTreeList1->Model()->FindTreeObject(o))
                cxTreeList1->scrollTo(cxTreeList1->IndexOfNode(n), QAbstractItemView::PositionAtTop);
        PopCursor();
        FLoadingList = false;
        if (filled)
            FitNameColumn();
    };
    cxTreeList1->MyBeginUpdate();
    try {
        cxTreeList1->Model()->Clear();
        if (TqvTreeObject* tab = SelectedTab()) {
            // Loading the tab's objects may report them as added. ObjectAdded has to ignore those
            // reports, or it would insert nodes that AddTemplateNodes is adding itself.
            FIgnoreObjectAdded = true;
            try {
                // Children of a collapsed node are loaded when it is first expanded.
                AddTemplateNodes(cxTreeList1, nullptr, tab, expand, false);
            } catch (...) {
                FIgnoreObjectAdded = false;
                throw;
            }
            FIgnoreObjectAdded = false;
            filled = true;
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void TTemplatesSidebarForm::FitNameColumn()
{
    cxTreeList1->resizeColumnToContents(1);
    // The name column gets its content width plus 32 pixels, but at least the room beside the
    // strip. In a viewport of 300 the room is 300 - 17 - 4 = 279: content of 150 gives 182 and so
    // 279, while content of 400 gives 432 and the list scrolls sideways.
    const int fitted = cxTreeList1->columnWidth(1) + 32;
    const int available = cxTreeList1->viewport()->width() - TTemplatesTreeList::cLaunchStripWidth - 4;
    cxTreeList1->setColumnWidth(1, std::max(fitted, available));
}

void TTemplatesSidebarForm::NodeExpanded(TqvcxTreeListNode* ANode)
{
    TqvTreeObject* o = ANode ? ANode->GetTreeObject() : nullptr;
    if (FLoadingList || !o)
        return;
    // Rows are added one by one below, so repainting is held back until they are all in; the catch
    // block switches it on again before passing a failure on.
    cxTreeList1->setUpdatesEnabled(false);
    try {
        o->ChildListNeeded();
        // The returned list belongs to the caller, and the unique_ptr frees it on every way out.
        std::unique_ptr<TqvSimpleTreeObjectList> children(o->GetChildrenOrdered());
        for (int i = 0; i < children->Count(); ++i) {
            TqvTreeObject* child = children->GetItem(i);
            // Children may already have nodes from an earlier expansion or from a notification, so
            // only the missing ones go through ObjectAdded, which applies the usual checks.
            if (!ANode->FindChildWithTreeObject(child, false))
                ObjectAdded(child);
        }
        // The mark is set only after the children were loaded, so a failed expansion is not
        // remembered. Passing the list as the key keeps the marks of the panels apart.
        o->SetExpandedInTemplatesTree(cxTreeList1, true);
    } catch (...) {
        cxTreeList1->setUpdatesEnabled(true);
        throw;
    }
    cxTreeList1->setUpdatesEnabled(true);
    FitNameColumn();
}

void TTemplatesSidebarForm::NodeCollapsed(TqvcxTreeListNode* ANode)
{
    TqvTreeObject* o = ANode ? ANode->GetTreeObject() : nullptr;
    if (FLoadingList || !o)
        return;
    // Only the mark changes; the child nodes stay in the tree and are found again at the next
    // expansion.
    o->SetExpandedInTemplatesTree(cxTreeList1, false);
    FitNameColumn();
}

// ---- Notifications ---------------------------------------------------------------------------

void TTemplatesSidebarForm::ObjectAdded(TqvObject* AObject)
{
    if (!FDataValid || Destroying() || FIgnoreObjectAdded)
        return;
    TqvTreeObject* o = AsTreeObject(AObject);
    if (!o)
        return;
    if (IsTemplateTab(o)) {
        AddItemToDropDown(o);
        return;
    }
    // Objects under other tabs need no node now, because choosing their tab rebuilds the tree from
    // its objects.
    if (TqvTreeObject* tab = SelectedTab(); tab && o->HasAsParent(tab))
        cxTreeList1->TreeObjectAdded(o, tab);
}

void TTemplatesSidebarForm::ObjectRemoved(TqvObject* AObject)
{
    if (!FDataValid || Destroying())
        return;
    TqvTreeObject* o = AsTreeObject(AObject);
    if (!o)
        return;
    const int entry = EntryOfTab(o);
    if (entry >= 0) {
        // Has to be read before the removal, which shifts the current index. If no entry is left
        // afterwards, SelectedTab gives null and the reload leaves the tree empty.
        const bool wasSelected = entry == ComboBox1->currentIndex();
        {
            const QSignalBlocker block(ComboBox1);
            RemoveEntriesOf(o);
        }
        // The tree showed the removed tab: it shows the entry now selected.
        if (wasSelected)
            LoadSelectedList();
    }
    cxTreeList1->TreeObjectRemoved(o);
}

void TTemplatesSidebarForm::ObjectChanged(TqvObject* AObject)
{
    if (!FDataValid || Destroying())
        return;
    TqvTreeObject* o = AsTreeObject(AObject);
    if (!o)
        return;
    const int entry = EntryOfTab(o);
    if (entry >= 0) {
        const QSignalBlocker block(ComboBox1);
        // Renaming an entry must not change the choice, so the index is put back under the signal
        // block.
        const int selected = ComboBox1->currentIndex();
        ComboBox1->setItemText(entry, o->GetName());
        ComboBox1->setCurrentIndex(selected);
    } else {
        cxTreeList1->TreeObjectChanged(o);
    }
    TqvSidebarDockForm::ObjectChanged(AObject);
}

void TTemplatesSidebarForm::ObjectOrderChanged(TqvObject* AObject)
{
    if (!FDataValid || Destroying())
        return;
    if (TqvTreeObject* o = AsTreeObject(AObject))
        cxTreeList1->TreeObjectOrderChanged(o);
}

void TTemplatesSidebarForm::RefreshForm() { LoadComboBox(); }

void TTemplatesSidebarForm::Localize()
{
    TqvSidebarDockForm::Localize();
    setWindowTitle(rs(17000, QStringLiteral("Templates")));
    LocalizeCaptions({{tbProperties, 17001, "Properties"}, {tbRefresh, 17002, "Refresh"}});
}

void TTemplatesSidebarForm::ProcessKeyDown(int AKey, TShiftState AShift, bool& Handled)
{
    // Several of these panels can exist at once, and only the active one may answer the key.
    if (TqvFormList::ActiveForm() != this)
        return;
    const uint16_t shortcut = ShortCutOf(AKey, AShift);
    const int32_t record = Settings() ? Settings()->GetSettingAsInteger(QStringLiteral("RECORDHOTKEY"), 82) : 82;
    // The record key is consumed only when a template has the focus; otherwise the test for F2
    // follows. If the setting itself names F2, launching wins over Properties as long as something
    // is focused.
    if (int32_t(shortcut) == record && cxTreeList1->GetFocusedTreeObject()) {
        LaunchFocused();
        Handled = true;
    } else if (shortcut == uint16_t(qvKeys::VK_F1 + 1)) {
        Guarded([this] { PropertiesClick(); });
        Handled = true;
    }
}

// ---- Commands --------------------------------------------------------------------------------

void TTemplatesSidebarForm::ComboBox1Change(int AIndex)
{
    // The user's choice has already set the index; this serves callers that pass another one, and
    // the block avoids needless signals.
    if (AIndex != ComboBox1->currentIndex()) {
        const QSignalBlocker block(ComboBox1);
        ComboBox1->setCurrentIndex(AIndex);
    }
    // An index of -1 stores an empty text. What is stored here is the text LoadComboBox compares
    // with the entries at the next fill.
    const QString text = AIndex >= 0 ? ComboBox1->itemText(AIndex) : QString();
    if (Settings()) {
        // The choice is kept with the settings; it is no change to undo.
        Settings()->SetSetting(cSelectedItemSetting, Value(text), false);
        PostChanges();
    }
    LoadSelectedList();
}

void TTemplatesSidebarForm::PropertiesClick()
{
    if (TqvTreeObject* o = cxTreeList1->GetFocusedTreeObject())
        o->DoEdit(QStringLiteral("Templates Sidebar"));
}

void TTemplatesSidebarForm::LaunchFocused()
{
    Guarded([this] {
        TqvTreeObject* o = cxTreeList1->GetFocusedTreeObject();
        if (!o)
            return;
        // Launching and double-clicking each have their own property for suppressing input; a
        // template without it runs with input allowed.
        const bool suppress = o->Properties()->GetValueBoolFlat(QStringLiteral("SUPPRESSINPUTONLAUNCH"), false);
        InCommandGroup(QStringLiteral("Launch"),
                       [o, suppress] { o->ExecuteTemplateAction(o->GetLaunchAction(), suppress, QString()); });
    });
}

void TTemplatesSidebarForm::DoubleClickFocused()
{
    Guarded([this] {
        TqvTreeObject* o = cxTreeList1->GetFocusedTreeObject();
        if (!o)
            return;
        // A script property named Run takes precedence over the double-click action and skips the
        // type check below. The cast gives null when the property is missing or of another kind.
        if (dynamic_cast<TqvScriptProperty*>(o->Properties()->ByName(QStringLiteral("Run")))) {
            InCommandGroup(QStringLiteral("Launch"), [o] { o->ExecuteScript(QStringLiteral("Run"), QStringList()); });
            return;
        }
        // The question comes only when the template names an item type that cannot be found. A
        // template without a type runs unasked, and a refusal ends the command before its group
        // opens.
        if (!o->ItemType().isEmpty() && !o->FindType() && !ContinueWithoutValidType())
            return;
        const bool suppress = o->Properties()->GetValueBoolFlat(QStringLiteral("SUPPRESSINPUTONDOUBLECLICK"), false);
        InCommandGroup(QStringLiteral("Launch"),
                       [o, suppress] { o->ExecuteTemplateAction(o->GetDoubleClickAction(), suppress, QString()); });
    });
}

void RegisterTemplatesSidebarForms()
{
    static bool registered = false;
    if (registered)
        return;
    // Set before the registrar is added, so a repeated call cannot add a second one and register
    // the forms twice.
    registered = true;
    AddDockFormRegistrar([] {
        RegisterDockForm(&TemplatesSidebarForm, dlHomeSidebar, 2);
        RegisterDockForm(&TemplatesSidebarForm2, dlEstimatingSidebar, 2);
        RegisterDockForm(&TemplatesSidebarForm3, dlTemplatesSidebar, 2);
    });
}
