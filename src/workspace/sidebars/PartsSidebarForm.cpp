/*
 * Fills a tree with the objects below the takeoff item that owns the focused section, and follows
 * later changes through notifications. A selection change posts a LoadPartsWindow, which clears
 * and refills the tree, while an added or removed object is patched into the existing rows.
 * FPartsWindowObject ties these paths together: the reload sets it, and the add and selection
 * handlers compare against it. The chosen column lives in the settings and not in the nodes, so
 * painting looks the value up afresh and a column change needs a repaint but no reload.
 */
#include "workspace/sidebars/PartsSidebarForm.h"

#include "base/qvActionLog.h"
#include "base/qvLocalize.h"
#include "base/qvWindows.h"
#include "model/qvChangeGroups.h"
#include "model/qvProperties.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "pages/qvNote.h"
#include "pages/qvSections.h"
#include "pages/qvTakeoffItems.h"
#include "workspace/sidebars/qvSidePanelSupport.h"
#include "workspace/tools/qvActiveView.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// Handed by address to RegisterHomeSidePanel. The destructor sets it back to null, but only if it
// still points at the instance being destroyed.
TPartsSidebarForm* PartsSidebarForm = nullptr;

namespace {
const QString cColumnSettingPath = QStringLiteral("PartsWindow\\Column");

// Draws a part row: the name at the left, the chosen value with its units
// right-aligned at the right end.
class TPartsRowPainter : public QStyledItemDelegate
{
public:
    explicit TPartsRowPainter(TqvcxTreeList* AList) : QStyledItemDelegate(AList), FList(AList) {}
    void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override
    {
        // An index without a node, or a node without an object, falls back to the standard
        // painting below, so the code after it can use o freely.
        TqvcxTreeListNode* node = FList->Model()->NodeOfIndex(AIndex);
        TqvTreeObject* o = node ? node->GetTreeObject() : nullptr;
        if (!o) {
            QStyledItemDelegate::paint(APainter, AOption, AIndex);
            return;
        }
        const bool selected = AOption.state & QStyle::State_Selected;
        const QPalette& pal = AOption.palette;
        APainter->save();
        APainter->fillRect(AOption.rect, selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
        APainter->setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
        APainter->setFont(AOption.font);
        const QString value = PartsValueText(o, TPartsSidebarForm::ColumnSetting());
        const QFontMetrics fm(AOption.font);
        // The value is measured first because it gets its full width; the name has to make do with
        // what is left.
        const int valueWidth = fm.horizontalAdvance(value);
        const QRect r = AOption.rect;
        // QRect::right() is left + width - 1, hence the extra pixel. In a row at 0 that is 200
        // wide, right() is 199; a value 50 wide starts at 149 with width 51 and so ends exactly on
        // pixel 199.
        APainter->drawText(QRect(r.right() - valueWidth, r.top(), valueWidth + 1, r.height()),
                           Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, value);
        // Three pixels are held back as a gap. With a row of 200 and a value of 50 the name gets
        // 147; a value wider than the row would give a negative width, which becomes 0.
        const int nameWidth = std::max(0, r.width() - valueWidth - 3);
        const QString name = fm.elidedText(o->GetName(), Qt::ElideRight, nameWidth);
        APainter->drawText(QRect(r.left(), r.top(), nameWidth, r.height()),
                           Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
        APainter->restore();
    }

private:
    TqvcxTreeList* FList;
};
}

QString PartsValueText(TqvTreeObject* AObject, const QString& AColumn)
{
    TqvProperty* p = AObject ? TqvPropertyList::ByName(AObject->Properties(), AColumn) : nullptr;
    QString value;
    QString units;
    if (p) {
        value = p->ResultAsString();
        units = p->GetUnits();
    }
    // A result of 12 with units ea gives "12 ea " with a blank at the end, which keeps the text
    // off the right edge. A missing property gives just the two blanks.
    return value + QLatin1Char(' ') + units + QLatin1Char(' ');
}

// ---- TPartsTreeList -----------------------------------------------------------------

TPartsTreeList::TPartsTreeList(TPartsSidebarForm* AForm) : TqvcxTreeList(AForm), FForm(AForm) {}

void TPartsTreeList::mousePressEvent(QMouseEvent* AEvent)
{
    // A click in the list ends the current pointer tool.
    PointerTools()->CancelCurrentTool();
    TqvcxTreeList::mousePressEvent(AEvent);
}

void TPartsTreeList::mouseReleaseEvent(QMouseEvent* AEvent)
{
    // Tested before the base handler runs, because handling the release may end the drag and
    // Dragging() would then no longer tell.
    const bool onToolbar = Dragging() && FForm->OverToolbar(AEvent->globalPosition().toPoint());
    TqvcxTreeList::mouseReleaseEvent(AEvent);
    if (!onToolbar)
        return;
    // Nothing may leave a Qt event handler by exception: the failure is shown.
    try {
        // Runs after the base handler, so the tree has finished with the release before the delete
        // takes rows away.
        FForm->DropOnToolbar();
    } catch (const std::exception& e) {
        DialogService()->MessageDlg(QString::fromUtf8(e.what()), mtError, mbOK);
    }
}

void TPartsTreeList::mouseDoubleClickEvent(QMouseEvent* AEvent)
{
    // A double-click on a row goes to the properties and skips the base handler, so it does not
    // also expand or collapse that row.
    if (NodeAt(AEvent->position().toPoint()))
        FForm->PropertiesClick();
    else
        TqvcxTreeList::mouseDoubleClickEvent(AEvent);
}

// ---- TPartsSidebarForm --------------------------------------------------------------

TPartsSidebarForm::TPartsSidebarForm(QWidget* ANavBar)
    : TqvTreeSidePanel(ANavBar, QStringLiteral("PartsSidebarForm"), QStringLiteral("Parts"), 0)
{
    QVBoxLayout* layout = PanelLayout();
    Toolbar = AddToolBar(tlCaptions);
    using T = TPartsSidebarForm;
    tbProperties = AddToolCommand(Toolbar, "tbProperties", QStringLiteral("Properties"), &T::PropertiesClick);
    tbDelete = AddToolCommand(Toolbar, "tbDelete", QStringLiteral("Delete"), &T::DeleteClick);
    // The command is empty because the menu it opens does not exist yet; the triggered connection
    // below supplies the action.
    tbColumn = AddToolCommand(Toolbar, "tbColumn", QStringLiteral("Columns"), std::function<void()>());
    tbColumn->setCheckable(true);
    RzToolButton1 = AddToolCommand(Toolbar, "RzToolButton1", QStringLiteral("\u21BB"), &T::LoadPartsWindow);
    RzToolButton1->setToolTip(QStringLiteral("Reload"));
    ApplyRibbonToolbarColors(Toolbar);

    pmColumns = NewColumnMenu(this,
                              {QStringLiteral("Description"), QStringLiteral("Qty"), QStringLiteral("Price Each"),
                               QStringLiteral("Price Total"), QStringLiteral("Digitizer"), QStringLiteral("Cost Each"),
                               QStringLiteral("Cost Total")},
                              [this](const QString& ACaption) { ColumnSelected(ACaption); });
    pmColumns->setObjectName(QStringLiteral("pmColumns"));
    // The check mark is set at each opening and not when a column is picked, so it also follows a
    // setting that was changed elsewhere.
    connect(pmColumns, &QMenu::aboutToShow, this, [this] { CheckColumnMenu(pmColumns, ColumnSetting()); });
    connect(tbColumn, &QAction::triggered, this, [this] {
        PopupBelow(pmColumns, qobject_cast<QToolButton*>(Toolbar->widgetForAction(tbColumn)));
    });

    cxTreeList1 = new TPartsTreeList(this);
    cxTreeList1->setObjectName(QStringLiteral("cxTreeList1"));
    cxTreeList1->AddColumn(QStringLiteral("Name"));
    cxTreeList1->setHeaderHidden(true);
    cxTreeList1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // setItemDelegate does not take ownership; the painter is freed because its constructor makes
    // the list its parent.
    cxTreeList1->setItemDelegate(new TPartsRowPainter(cxTreeList1));
    cxTreeList1->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(cxTreeList1, 1);

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    miPartsProperties =
        AddMenuCommand(PopupMenu, "miPartsProperties", QStringLiteral("Properties..."), &T::PropertiesClick);
    miPartsDelete = AddMenuCommand(PopupMenu, "miPartsDelete", QStringLiteral("Delete"), &T::DeleteClick);
    // Both commands work on the focused node, so they are enabled according to it each time the
    // menu opens.
    connect(PopupMenu, &QMenu::aboutToShow, this, [this] {
        const bool focused = cxTreeList1->FocusedNode() != nullptr;
        miPartsProperties->setEnabled(focused);
        miPartsDelete->setEnabled(focused);
    });
    // For a scroll area Qt reports this position in viewport coordinates, so it is the viewport,
    // not the tree widget, that maps it to the screen.
    connect(cxTreeList1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& APos) { PopupMenu->popup(cxTreeList1->viewport()->mapToGlobal(APos)); });
}

TPartsSidebarForm::~TPartsSidebarForm()
{
    // A pending reload must never run on a destroyed panel.
    if (FIdleEventHandle != 0)
        CancelPostEvent(FIdleEventHandle);
    FIdleEventHandle = 0;
    if (PartsSidebarForm == this)
        PartsSidebarForm = nullptr;
}

QString TPartsSidebarForm::ColumnSetting()
{
    return Settings() ? Settings()->GetSettingAsString(cColumnSettingPath, QStringLiteral("Qty"))
                      : QStringLiteral("Qty");
}

// Null counts as left out, so AddPartRows needs no null check of its own. InheritsFrom also
// catches classes derived from notes and sections.
bool TPartsSidebarForm::LeftOut(TqvTreeObject* AObject)
{
    return !AObject || AObject->InheritsFrom(TqvNote::StaticClass())
        || AObject->InheritsFrom(TqvSection::StaticClass());
}

// Adds rows depth first, each object before its children. A left-out child takes its whole subtree
// with it, since the recursion runs only for objects that got a row. A null AParentNode puts the
// rows at the top level.
void TPartsSidebarForm::AddPartRows(TqvcxTreeListNode* AParentNode, TqvTreeObject* AObject)
{
    TqvTreeObjectList* items = AObject ? AObject->Items() : nullptr;
    for (int i = 0; items && i < items->Count(); ++i) {
        TqvTreeObject* child = items->GetItem(i);
        if (LeftOut(child))
            continue;
        TqvcxTreeListNode* node = cxTreeList1->Model()->AddNode(AParentNode, child);
        AddPartRows(node, child);
    }
}

void TPartsSidebarForm::LoadPartsWindow()
{
    // Every path out of here must reach MyEndUpdate, or the tree would stay in its update state;
    // the catch block does this for a failed load and then passes the exception on.
    cxTreeList1->MyBeginUpdate();
    try {
        cxTreeList1->Model()->Clear();
        if (TqvSection* section = AsSection(ActivePageFocusedObject())) {
            // A focused section without a takeoff item above it leaves the reference empty, and
            // the tree stays cleared.
            FPartsWindowObject = section->ParentOfClass(TqvTakeoffItem::StaticClass(), false);
            if (TqvTreeObject* item = FPartsWindowObject.Get())
                AddPartRows(nullptr, item);
        } else {
            // An emptied panel stops following the item it showed.
            FPartsWindowObject = nullptr;
        }
    } catch (...) {
        cxTreeList1->MyEndUpdate();
        cxTreeList1->expandAll();
        throw;
    }
    cxTreeList1->MyEndUpdate();
    cxTreeList1->expandAll();
    cxTreeList1->viewport()->update();
}

void TPartsSidebarForm::LoadPartsWindowEvent(QObject*)
{
    // The handle is cleared even when the load fails, or no later
    // selection change could post another.
    struct Clear
    {
        // A reference to the field itself, so the destructor resets it on a normal return as well
        // as on an exception. Until then the handle stays set, and selection changes raised by the
        // load post nothing.
        TqvEventHandle& H;
        ~Clear() { H = 0; }
    } clear{FIdleEventHandle};
    LoadPartsWindow();
}

void TPartsSidebarForm::ObjectSelectedChanged(TqvObject*)
{
    // A nonzero handle means a reload is already waiting. Of three selection changes in a row the
    // first posts and the other two return here, and the one reload reads the focus as it is when
    // it runs.
    if (Destroying() || FIdleEventHandle != 0)
        return;
    // Focusing the shown item itself keeps the list. The second test is for the case where both
    // sides are null: they are equal, but the panel must still reload to be emptied.
    if (ActivePageFocusedObject() == FPartsWindowObject.Get() && FPartsWindowObject.Get())
        return;
    // The callback holds a guarded pointer and not this, so it does nothing if the panel is gone
    // by the time it runs.
    QPointer<TPartsSidebarForm> self(this);
    FIdleEventHandle = PostEvent(nullptr, [self](QObject* ASender) {
        if (self)
            self->LoadPartsWindowEvent(ASender);
    });
}

void TPartsSidebarForm::ObjectAdded(TqvObject* AObject)
{
    if (Destroying())
        return;
    TqvTreeObject* o = AsTreeObject(AObject);
    TqvTreeObject* shown = FPartsWindowObject.Get();
    if (!o || !shown || !o->HasAsParent(shown))
        return;
    if (o->InheritsFrom(TqvNote::StaticClass()) || o->InheritsFrom(TqvSubtractSection::StaticClass()))
        return;
    TqvTreeListModel* model = cxTreeList1->Model();
    // The object may already have a row, for instance from a reload that ran before this
    // notification; removing it first avoids a duplicate.
    model->TreeObjectRemoved(o);
    // Direct children of the shown item have no parent row, as that item is not in the tree
    // itself. They go below the root, and so does an object whose parent has no row.
    TqvcxTreeListNode* parentNode = nullptr;
    if (o->Parent() != shown)
        parentNode = model->FindTreeObject(o->Parent());
    if (!parentNode)
        parentNode = model->Root();
    // Finds the first sibling with the same or a higher order index. With siblings at 1, 2 and 4,
    // a new object at 3 gets position 2, in front of 4. Without such a sibling, or with an order
    // of -1 or less, the value stays -1.
    int before = -1;
    const double order = o->GetOrderIndex();
    if (order > -1)
        for (int i = 0; i < parentNode->Count(); ++i) {
            TqvTreeObject* sibling = parentNode->Item(i)->GetTreeObject();
            if (sibling && sibling->GetOrderIndex() >= order) {
                before = i;
                break;
            }
        }
    TqvcxTreeListNode* node = model->AddNode(parentNode, o, before);
    // The object may arrive with children already below it, so its subtree is added along with it.
    AddPartRows(node, o);
    cxTreeList1->ExpandTo(node);
    cxTreeList1->expand(cxTreeList1->IndexOfNode(node));
}

void TPartsSidebarForm::ObjectRemoved(TqvObject* AObject)
{
    if (Destroying())
        return;
    if (TqvTreeObject* o = AsTreeObject(AObject))
        cxTreeList1->TreeObjectRemoved(o);
}

void TPartsSidebarForm::Localize()
{
    TqvSidebarDockForm::Localize();
    LocalizeCaptions({{tbProperties, 24, "Properties"}, {tbDelete, 17, "Delete"}, {tbColumn, 62, "Columns"}});
}

void TPartsSidebarForm::PropertiesClick()
{
    if (TqvTreeObject* o = cxTreeList1->GetFocusedTreeObject())
        o->DoEdit(QStringLiteral("Parts Sidebar"));
}

void TPartsSidebarForm::DeleteClick()
{
    // Unlike DropOnToolbar, this goes through QueryDelete and opens no change group of its own.
    TqvTreeObject* o = cxTreeList1->GetFocusedTreeObject();
    if (!o)
        return;
    TqvCursorScope wait;
    o->QueryDelete();
}

void TPartsSidebarForm::DropOnToolbar()
{
    // The object is taken from the focused row, not from the drag itself.
    TqvTreeObject* o = cxTreeList1->GetFocusedTreeObject();
    if (!o)
        return;
    TqvCursorScope wait;
    // Without asking, but undoable like every other deletion.
    NewChangeGroup(cgsDeleteItems);
    // PostChanges has to follow NewChangeGroup on the failing path too, or the group would stay
    // open and collect later changes.
    try {
        o->Delete();
    } catch (...) {
        PostChanges();
        throw;
    }
    PostChanges();
}

bool TPartsSidebarForm::OverToolbar(const QPoint& AGlobalPos) const
{
    // A hidden tool bar still has a rectangle, so visibility is tested as well; otherwise a drop
    // could hit a bar that nobody sees.
    return Toolbar->isVisible() && Toolbar->rect().contains(Toolbar->mapFromGlobal(AGlobalPos));
}

void TPartsSidebarForm::ColumnSelected(const QString& ACaption)
{
    NewChangeGroup(cgsColumnSelectInPartsWindow);
    if (Settings())
        Settings()->SetSetting(cColumnSettingPath, Value(ACaption));
    PostChanges();
    // The row painter reads the setting while drawing, so a repaint is enough to show the new
    // column.
    cxTreeList1->viewport()->update();
}

void RegisterPartsSidebarForm()
{
    RegisterHomeSidePanel(&PartsSidebarForm, 3);
}
