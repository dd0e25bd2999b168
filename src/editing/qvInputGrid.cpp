/*
 * Shows the input properties of an item, and on request of the items below it, as rows under one
 * category row per item, and writes edits back to the properties. Load clears the tree and has
 * AddItem fill it; each node is bound to its property or object, and painter, display texts and
 * editors read from there. An edit arrives in NodeChanged, which updates the property and leaves
 * it to an idle event to compare the rows with the current input properties and load again if they
 * differ. LoadingColumnWidths keeps width changes made by code from being stored as the user's.
 */
#include "editing/qvInputGrid.h"

#include "editing/editors/qvPropertyEditSupport.h"
#include "editing/qvInputPanel.h"
#include "model/qvSettings.h"
#include "model/qvTreeObjects.h"
#include "pages/qvNote.h"
#include "pages/qvSections.h"
#include "shell/qvColumnFit.h"
#include "shell/qvTreeListModel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

namespace {
const QString cSettingsFolder = QStringLiteral("Properties Dialog\\");
const QString cSettingsGroup = QStringLiteral("Input Grid");
// Indexed by column number in LoadColumnWidths and SaveColumnWidths, so the order must follow that
// of the columns.
const char* const cWidthNames[] = {"InputGrid_Name_Width", "InputGrid_Formula_Width", "InputGrid_Units_Width",
                                   "InputGrid_Result_Width"};

// Either lock is enough to refuse editing.
bool Locked(const TqvProperty* AProperty)
{
    return AProperty->SystemLocked() || AProperty->UserLocked();
}

// Category rows: the item's name in bold 10-point text across the row.
// Property rows: blue text where a value is computed from a formula.
class TqvInputGridPainter : public TqvcxTreeListControlPainter
{
public:
    explicit TqvInputGridPainter(TqvcxTreeList* AList) : TqvcxTreeListControlPainter(AList), FList(AList) {}

    // The value cell of a colour (or a picture) shows it as the property
    // draws it, not its number.
    void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override
    {
        // Only a value cell with a property is offered to DrawPropertyCell; when that returns
        // false, or for other cells, the usual painting below takes over.
        if (AIndex.column() == TqvInputGrid::ciFormula)
            if (TqvcxTreeListNode* node = FList->Model()->NodeOfIndex(AIndex))
                if (TqvProperty* p = node->GetDataAsProperty()) {
                    QStyleOptionViewItem opt = AOption;
                    initStyleOption(&opt, AIndex);
                    if (DrawPropertyCell(APainter, opt, p, false))
                        return;
                }
        TqvcxTreeListControlPainter::paint(APainter, AOption, AIndex);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* AOption, const QModelIndex& AIndex) const override
    {
        TqvcxTreeListControlPainter::initStyleOption(AOption, AIndex);
        TqvcxTreeListNode* node = FList->Model()->NodeOfIndex(AIndex);
        if (!node)
            return;
        if (TqvInputGrid::IsCategoryNode(node)) {
            AOption->font.setBold(true);
            AOption->font.setPointSize(10);
            // Drops the space for a picture, so the category text starts at the left edge.
            AOption->features &= ~QStyleOptionViewItem::HasDecoration;
            return;
        }
        TqvProperty* p = node->GetDataAsProperty();
        if (!p)
            return;
        // Compares texts: a formula 2*3 with the result text 6 is drawn blue, a plain 6 with the
        // result text 6 is not. In the Units column blue means the input units differ from the
        // property's own.
        bool blue = false;
        if (AIndex.column() == TqvInputGrid::ciFormula || AIndex.column() == TqvInputGrid::ciResult)
            blue = p->GetResultText() != p->GetFormula();
        else if (AIndex.column() == TqvInputGrid::ciUnits)
            blue = p->GetInputUnits() != p->GetUnits();
        if (blue)
            AOption->palette.setColor(QPalette::Text, Qt::blue);
        // The name column keeps no picture area in this grid.
        if (AIndex.column() == 0)
            AOption->features &= ~QStyleOptionViewItem::HasDecoration;
    }

private:
    TqvcxTreeList* FList;
};
} // namespace

// ---- Tree -------------------------------------------------------------------------------------

TqvInputGridTree::TqvInputGridTree(QWidget* AParent) : TqvcxTreeList(AParent)
{
    // A view neither owns its delegate nor deletes the one it replaces, so the old one is deleted
    // here, after the new one has taken its place.
    QAbstractItemDelegate* old = itemDelegate();
    setItemDelegate(new TqvInputGridPainter(this));
    delete old;
    setRootIsDecorated(false);
    SetShowPlusIfTreeObjectHasChildren(false);
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked);
}

// Starts behind the focused row, or at the first row when none is focused, and skips category
// rows. It does not wrap: on the last property row it returns false and the focus stays.
bool TqvInputGridTree::FocusNextValueCell()
{
    TqvcxTreeListNode* n = FocusedNode();
    for (n = n ? n->GetNext() : Root()->GetNodeItem(0); n; n = n->GetNext())
        if (!TqvInputGrid::IsCategoryNode(n)) {
            setCurrentIndex(Model()->IndexOfNode(n, TqvInputGrid::ciFormula));
            return true;
        }
    return false;
}

void TqvInputGridTree::keyPressEvent(QKeyEvent* AEvent)
{
    // Enter moves on only while no cell is being edited; during editing the key goes to the base
    // class.
    if ((AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter) && state() != EditingState) {
        FocusNextValueCell();
        AEvent->accept();
        return;
    }
    TqvcxTreeList::keyPressEvent(AEvent);
}

void TqvInputGridTree::mouseReleaseEvent(QMouseEvent* AEvent)
{
    TqvcxTreeList::mouseReleaseEvent(AEvent);
    // An editor opened by the click starts with all its text selected.
    QTimer::singleShot(0, this, [this] {
        if (state() != EditingState)
            return;
        for (QLineEdit* e : viewport()->findChildren<QLineEdit*>())
            if (e->isVisible() && e->hasFocus())
                e->selectAll();
    });
}

// ---- Grid -------------------------------------------------------------------------------------

TqvInputGrid::TqvInputGrid(QWidget* AParent) : QObject(AParent)
{
    FTree = new TqvInputGridTree(AParent);
    FTree->setObjectName(QStringLiteral("InputGridTree"));
    FTree->setFrameShape(QFrame::NoFrame);
    FUnitsEditProperties.OnPopup = [](TqvEditProperties* ASettings) { ASettings->Items = InputUnitsList(); };
    const char* captions[] = {"Name", "Value", "Units", "Result", "Item"};
    for (const char* c : captions) {
        TqvcxTreeListColumn* col = FTree->AddColumn(QString::fromLatin1(c));
        col->Tag = 1; // filled here, not from the item's properties
    }
    TqvTreeListModel* m = FTree->Model();
    // Category rows show the item's name across the row.
    m->Column(ciName)->GetDisplayText = [](TqvcxTreeListNode* ANode, const QVariant& AValue) -> QString {
        if (IsCategoryNode(ANode))
            return ANode->Values(ciItem).toString();
        return AValue.toString();
    };
    // The value cell shows the result and edits the formula.
    m->Column(ciFormula)->GetDisplayText = [](TqvcxTreeListNode* ANode, const QVariant& AValue) -> QString {
        TqvProperty* p = ANode->GetDataAsProperty();
        return p ? p->GetResultText() : AValue.toString();
    };
    // Ignores the stored cell value and asks the property: a result text 12 with units m shows as
    // "12 m". Category rows stay blank.
    m->Column(ciResult)->GetDisplayText = [](TqvcxTreeListNode* ANode, const QVariant&) -> QString {
        TqvProperty* p = ANode->GetDataAsProperty();
        return p ? p->GetResultText() + QLatin1Char(' ') + p->GetUnits() : QString();
    };
    for (int c : {int(ciFormula), int(ciUnits)}) {
        // Both callbacks capture the column number by value, since the loop variable is gone by
        // the time they run.
        m->Column(c)->GetPropertiesForEdit = [this, c](TqvcxTreeListNode* ANode) { return EditPropertiesFor(ANode, c); };
        m->Column(c)->OnEdited = [this, c](TqvcxTreeListNode* ANode, const QString& AText) {
            NodeChanged(ANode, c, AText);
        };
    }
    // Only the user's resizing is stored. The Value column takes the room
    // the Name and Units columns leave, so values are not cut while an
    // empty Units column fills the grid.
    LoadingColumnWidths = true;
    FTree->setColumnHidden(ciResult, true);
    FTree->setColumnHidden(ciItem, true);
    FTree->header()->setStretchLastSection(false);
    FTree->header()->setSectionResizeMode(ciFormula, QHeaderView::Stretch);
    LoadingColumnWidths = false;
    connect(FTree->header(), &QHeaderView::sectionResized, this, [this](int ALogicalIndex) {
        // The stretched column follows the window's size, not the user.
        // Hidden columns are resized by the view as it lays out, not by the
        // user.
        if (!LoadingColumnWidths && ALogicalIndex != ciFormula && !FTree->header()->isSectionHidden(ALogicalIndex))
            SaveColumnWidths();
    });
}

TqvInputGrid::~TqvInputGrid()
{
    // The pending callback holds this grid's pointer, so it must not run after the grid is gone.
    if (NeedsReloadEventHandle)
        CancelIdleEvent(NeedsReloadEventHandle);
}

// A row counts as a category simply because it has no property; a null node does not count.
bool TqvInputGrid::IsCategoryNode(const TqvcxTreeListNode* ANode)
{
    return ANode && !ANode->GetDataAsProperty();
}

// Returns null for category rows and locked properties, so these get no editor settings. The units
// settings are one shared member, filled anew on each call; formula settings come from the
// property itself.
TqvEditProperties* TqvInputGrid::EditPropertiesFor(TqvcxTreeListNode* ANode, int AColumn)
{
    TqvProperty* p = ANode->GetDataAsProperty();
    // Locked properties refuse editing.
    if (!p || Locked(p))
        return nullptr;
    if (AColumn == ciUnits) {
        FUnitsEditProperties.Items = InputUnitsList();
        return &FUnitsEditProperties;
    }
    return p->GetFormulaEditProperties();
}

// Rows loaded while the column was hidden need no refill, as its display text is read from the
// property.
void TqvInputGrid::SetShowResultsColumn(bool AValue)
{
    FShowResultsColumn = AValue;
    FTree->setColumnHidden(ciResult, !AValue);
}

void TqvInputGrid::FillPropertyNode(TqvcxTreeListNode* ANode, TqvProperty* AProperty)
{
    // The binding matters more than the values set below: display texts, painting and editing all
    // find the property through the node.
    ANode->SetDataAsProperty(AProperty);
    ANode->SetValues(ciName, AProperty->GetName());
    ANode->SetValues(ciFormula, AProperty->GetFormula());
    ANode->SetValues(ciUnits, AProperty->GetInputUnits());
    if (FShowResultsColumn)
        ANode->SetValues(ciResult, AProperty->GetResultText());
}

// Adds the rows of one item, then calls itself for the children. Notes and sections get no rows
// unless they are the main item, but their children are still visited: for a main item holding a
// section with an item P, the categories are the main item and P. The main item's children are
// visited only if its SHOWCHILDINPUTS is true; below that level the flag is not asked again.
void TqvInputGrid::AddItem(TqvTreeObject* AItem, bool AMainItem)
{
    const bool noteOrSection = dynamic_cast<TqvNote*>(AItem) || AsSection(AItem);
    if (AMainItem || !noteOrSection) {
        TqvSimplePropertyList list;
        AItem->Properties()->GetInputProperties(&list, true);
        TqvTreeListModel* m = FTree->Model();
        // Categories are always top nodes, however deep the item lies; CheckNeedsReload relies on
        // this by walking only the root's nodes.
        TqvcxTreeListNode* category = m->AddNode(nullptr, nullptr);
        category->SetValues(ciItem, AItem->GetName());
        // The category row's data is its item (bound after the values, so no
        // column is filled from the item's properties).
        category->SetTreeObject(AItem);
        for (int i = 0; i < list.Count(); ++i) {
            TqvProperty* p = list.GetItem(i);
            // The category row already shows the name. CheckNeedsReload leaves out the same
            // property, and both places must agree or each check would load again.
            if (p->GetName().compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0)
                continue;
            FillPropertyNode(m->AddNode(category, nullptr), p);
        }
        const QModelIndex index = m->IndexOfNode(category);
        FTree->setFirstColumnSpanned(index.row(), index.parent(), true);
        FTree->expand(index);
    }
    if (AMainItem && !AItem->Properties()->GetValueBoolFlat(QStringLiteral("SHOWCHILDINPUTS"), false))
        return;
    // Must come before the count, so that children not loaded yet are included.
    AItem->LoadChildren();
    for (int i = 0; i < AItem->Items()->Count(); ++i)
        AddItem(AItem->Items()->GetItem(i), false);
}

// Fills the grid for an item, or empties it for null, and tries to keep the focus. The nodes do
// not survive Clear, so the focused row is remembered by its data object, in a guarded reference
// because that object may be gone by the time it is looked up.
void TqvInputGrid::Load(TqvTreeObject* AItem)
{
    TqvcxTreeListNode* focused = FTree->FocusedNode();
    TqvGuardedRef<TqvObject> data = focused ? focused->Data() : nullptr;
    const int column = FTree->currentIndex().isValid() ? FTree->currentIndex().column() : int(ciFormula);
    // Rebuilding the rows resets the header; that is no resizing to store.
    LoadingColumnWidths = true;
    try {
        FTree->Model()->Clear();
        FItem = AItem;
        if (AItem)
            AddItem(AItem, true);
    } catch (...) {
        // Left set after an exception, the flag would keep the user's own resizing from being
        // stored.
        LoadingColumnWidths = false;
        throw;
    }
    LoadingColumnWidths = false;
    // Comes after the rows, because columns without a stored width are fitted to their texts.
    LoadColumnWidths();
    TqvcxTreeListNode* again = data.Get() ? FTree->Model()->FindData(data.Get()) : nullptr;
    // The first category row takes the focus when the former object has no row any more.
    if (!again)
        again = FTree->Root()->GetNodeItem(0);
    if (again)
        FTree->setCurrentIndex(FTree->Model()->IndexOfNode(again, IsCategoryNode(again) ? int(ciName) : column));
    // Also called after a reload from CheckNeedsReload and for a null item.
    if (OnItemLoaded)
        OnItemLoaded(this);
}

// Takes the edited text into the property, then reads the value back, so the cell holds what the
// property made of the text. A text equal to the current one returns early, without a notification
// or a check of the rows.
void TqvInputGrid::NodeChanged(TqvcxTreeListNode* ANode, int AColumn, const QString& AText)
{
    if (!ANode || !ANode->Data())
        return;
    TqvProperty* p = ANode->GetDataAsProperty();
    // An editor closing on the text it opened with changed nothing.
    if ((AColumn == ciFormula && p && p->GetFormula() == AText) ||
        (AColumn == ciUnits && p && p->InputUnits() == AText))
        return;
    if (AColumn == ciFormula && p) {
        p->SetFormula(AText);
        ANode->SetValues(ciFormula, p->GetFormula());
    } else if (AColumn == ciUnits && p) {
        p->SetInputUnits(AText);
        ANode->SetValues(ciUnits, p->GetInputUnits());
    } else if (AColumn == ciItem && IsCategoryNode(ANode)) {
        if (TqvTreeObject* o = ANode->GetTreeObject()) {
            o->SetName(AText);
            ANode->SetValues(ciItem, o->GetName());
        }
        p = nullptr;
    }
    if (OnValueChanged)
        OnValueChanged(p);
    FChangedPropertyList << p;
    // Several edits before the next idle moment end in a single check, since each cancels the one
    // waiting. The check is put off because a reload clears the nodes, including the one whose
    // edit is being handled here.
    if (NeedsReloadEventHandle)
        CancelIdleEvent(NeedsReloadEventHandle);
    NeedsReloadEventHandle = RegisterIdleEvent(this, [this](QObject*) {
        // Cleared first, so that neither a later edit nor the destructor cancels an event that has
        // already run.
        NeedsReloadEventHandle = 0;
        CheckNeedsReload();
    });
}

// Compares, for each category, the names in its rows with the item's present input properties,
// order included. Rows Width and Height give "Width\r\nHeight\r\n"; if an edit makes Depth an
// input too, the texts differ and the grid is loaded again. Changed values alone cause no reload.
void TqvInputGrid::CheckNeedsReload()
{
    TqvcxTreeListNode* root = FTree->Root();
    for (int i = 0; i < root->Count(); ++i) {
        TqvcxTreeListNode* category = root->GetNodeItem(i);
        TqvTreeObject* o = category->GetTreeObject();
        if (!o)
            continue;
        QString shown;
        for (int j = 0; j < category->Count(); ++j)
            shown += category->GetNodeItem(j)->Values(ciName).toString() + QStringLiteral("\r\n");
        // The rows leave out "Name"; so does the comparison.
        QString names;
        for (const QString& n : o->Properties()->GetInputPropertyNames(true).split(QStringLiteral("\r\n"),
                                                                                 Qt::SkipEmptyParts))
            if (n.compare(QLatin1String("Name"), Qt::CaseInsensitive) != 0)
                names += n + QStringLiteral("\r\n");
        if (shown != names) {
            Load(FItem.Get());
            // Load has replaced all the nodes, so the loop must not go on with the old ones.
            return;
        }
    }
}

void TqvInputGrid::LoadColumnWidths()
{
    TqvSettings* s = Settings();
    LoadingColumnWidths = true;
    // A column the user never sized shows its header and its longest text.
    const int caps[] = {250, 0, 120, 200};
    for (int i = 0; i < 4; ++i)
        if (!FTree->isColumnHidden(i) && i != ciFormula) {
            const int stored =
                s ? s->GetSettingAsInteger(cSettingsFolder + QString::fromLatin1(cWidthNames[i]), -1) : -1;
            // A missing setting yields -1, so that and a stored 0 both lead to the fitted width,
            // with 250, 120 or 200 passed as the cap. The flag set above keeps this call from
            // saving the width again.
            FTree->setColumnWidth(i, stored > 0 ? stored : FittingColumnWidth(FTree, i, caps[i]));
        }
    LoadingColumnWidths = false;
}

// Writes all visible columns among the first four, whichever was resized. Without settings nothing
// is kept, and the next Load fits the columns again.
void TqvInputGrid::SaveColumnWidths()
{
    TqvSettings* s = Settings();
    if (!s)
        return;
    for (int i = 0; i < 4; ++i)
        // A hidden column keeps the width stored for it.
        if (!FTree->isColumnHidden(i))
            s->SetSetting(cSettingsFolder + QString::fromLatin1(cWidthNames[i]), Value(FTree->columnWidth(i)), false,
                      cSettingsGroup);
}
