/*
 * Shows one item's properties as rows under group rows and writes cell edits back to the model.
 * LoadProperties fills the tree from the item; until it has set one, notices of added or changed
 * properties are ignored. An edit passes edit and CanEditCell, and the new text or check state
 * then goes to NodeChanged, which applies it in a change group, posts it and refreshes the
 * property's rows. PropertyAdded, PropertyChanged, PropertyOrderChanged, ObjectMovedTo and
 * PropertyRemoved carry model changes the other way. MyUpdateCount is raised while cells are being
 * filled, so that painting and NodeChanged hold off.
 */
#include "editing/qvPropertyGrid.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "editing/EditPropertyForm.h"
#include "editing/editors/qvPropertyEditSupport.h"
#include "editing/editors/qvPropertyEditors.h"
#include "editing/qvInputPanel.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvChangeGroups.h"
#include "model/qvNumberProperty.h"
#include "model/qvSettings.h"
#include "model/qvTreeObjects.h"
#include "shell/qvColumnFit.h"
#include "shell/qvImageLists.h"
#include "shell/qvTreeListModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QStyleOption>
#include <QTimer>
#include <memory>

const QStringList PropertiesShowModeStrings = {QStringLiteral("Input"), QStringLiteral("Normal"),
                                               QStringLiteral("Hidden"), QStringLiteral("All")};

namespace {
// Heading for properties whose group is empty. A property whose group is literally "Other" lands
// under the same row, since rows are matched by this text.
const QString cOtherGroup = QStringLiteral("Other");

// Cells in these columns hold a box, not text: edit refuses them, and a click or the space bar
// toggles them through NodeChanged.
bool IsCheckColumn(int AColumn)
{
    return AColumn == TqvPropertyGrid::ciLocked || AColumn == TqvPropertyGrid::ciHidden ||
           AColumn == TqvPropertyGrid::ciInput;
}

// Picks out the inherited properties that CanEditCell asks about before an edit; those with
// another inherit action are edited without the question.
bool InheritedAsFormulaOrResult(const TqvProperty* AProperty)
{
    return AProperty->IsInherited() &&
           (AProperty->InheritAction() == iaInheritFormula || AProperty->InheritAction() == iaInheritResult);
}

// Group rows in the group style; property rows in their property's style,
// with blue text where a cell shows something other than what is stored;
// check-box cells drawn as boxes; a property may draw its formula or result
// cell itself.
class TqvPropertyGridPainter : public TqvcxTreeListControlPainter
{
public:
    explicit TqvPropertyGridPainter(TqvPropertyGrid* AGrid) : TqvcxTreeListControlPainter(AGrid), FGrid(AGrid)
    {
        // Cells edited as plain text get a line edit with the caret at the end.
        OnEditorCreated = [](const QModelIndex&, QWidget* AEditor) {
            // Qt selects a line edit's whole text after the delegate has returned it, so the caret
            // is set from a zero timer that runs afterwards. With the editor as the timer's
            // context, the call is dropped if the editor is destroyed first.
            if (auto* e = qobject_cast<QLineEdit*>(AEditor))
                QTimer::singleShot(0, e, [e] {
                    e->deselect();
                    e->end(false);
                });
        };
    }

    QWidget* createEditor(QWidget* AParent, const QStyleOptionViewItem& AOption,
                          const QModelIndex& AIndex) const override
    {
        // Plain settings get a bare line edit made here, and everything else goes to the base
        // painter. The base is bypassed for the plain kind, so OnEditorCreated has to be called
        // here for the caret to be placed.
        TqvEditProperties* settings = GetPropertiesForEdit ? GetPropertiesForEdit(AIndex) : nullptr;
        if (settings && settings->Kind == ekPlain) {
            auto* e = new QLineEdit(AParent);
            e->setFrame(false);
            // Without a filled background the cell's own text would show through behind the
            // editor.
            e->setAutoFillBackground(true);
            if (OnEditorCreated)
                OnEditorCreated(AIndex, e);
            return e;
        }
        return TqvcxTreeListControlPainter::createEditor(AParent, AOption, AIndex);
    }

    void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override
    {
        // UpdateNode fills a row cell by cell; a paint arriving in between would show a mixture of
        // old and new values.
        if (FGrid->MyUpdateCount != 0)
            return;
        TqvcxTreeListNode* node = FGrid->Model()->NodeOfIndex(AIndex);
        TqvProperty* p = node ? node->GetDataAsProperty() : nullptr;
        const int column = AIndex.column();
        // The property gets an option already prepared with the row's font and colours. A true
        // answer means it has drawn the whole cell; false falls through to the ordinary drawing.
        if (p && (column == TqvPropertyGrid::ciResult || column == TqvPropertyGrid::ciFormula)) {
            QStyleOptionViewItem opt = AOption;
            initStyleOption(&opt, AIndex);
            if (DrawPropertyCell(APainter, opt, p, column == TqvPropertyGrid::ciFormula))
                return;
        }
        if (p && IsCheckColumn(column)) {
            QStyleOptionViewItem opt = AOption;
            initStyleOption(&opt, AIndex);
            // With its text cleared, the item is drawn first for its background and selection, and
            // the box then goes on top.
            opt.text.clear();
            QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
            style->drawControl(QStyle::CE_ItemViewItem, &opt, APainter, opt.widget);
            const QVariant v = node->Values(column);
            if (v.isNull())
                return; // system-locked or system-hidden: no box
            QStyleOptionButton box;
            box.rect = style->subElementRect(QStyle::SE_CheckBoxIndicator, &box, opt.widget);
            // The style places the indicator for a push-button-like layout, so its rectangle keeps
            // the style's size but is moved to the middle of the cell.
            box.rect.moveCenter(opt.rect.center());
            box.state = QStyle::State_Enabled | (v.toBool() ? QStyle::State_On : QStyle::State_Off);
            style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, APainter, opt.widget);
            return;
        }
        TqvcxTreeListControlPainter::paint(APainter, AOption, AIndex);
    }

protected:
    // Lets the base fill the option first, then lays the row style over it, since the base would
    // otherwise overwrite these settings. Both Qt's drawing and the cells drawn in paint use the
    // result.
    void initStyleOption(QStyleOptionViewItem* AOption, const QModelIndex& AIndex) const override
    {
        TqvcxTreeListControlPainter::initStyleOption(AOption, AIndex);
        AOption->features &= ~QStyleOptionViewItem::HasDecoration;
        TqvcxTreeListNode* node = FGrid->Model()->NodeOfIndex(AIndex);
        if (!node)
            return;
        TqvProperty* p = node->GetDataAsProperty();
        const TqvRowStyle* style = p ? p->GetStyle() : &StyleGroups;
        if (style) {
            // A selected row keeps the selection colour, so a style's background is left out
            // there. A font size of 0 or less leaves the view's size as it is.
            if (style->HasBackground && !(AOption->state & QStyle::State_Selected))
                AOption->backgroundBrush = QColor::fromRgb(style->Background);
            AOption->font.setBold(style->Bold);
            if (style->FontSize > 0)
                AOption->font.setPointSize(style->FontSize);
        }
        if (!p)
            return;
        if (TqvPropertyGrid::CellIsBlue(node, AIndex.column()))
            AOption->palette.setColor(QPalette::Text, Qt::blue);
    }

private:
    TqvPropertyGrid* FGrid;
};
} // namespace

// Blue marks a formula or result cell whose property has a formula, and a units cell where the
// units in effect differ from the stored ones: stored units empty and "mm" in effect gives blue,
// "mm" in both does not. Group rows and the other columns answer false.
bool TqvPropertyGrid::CellIsBlue(TqvcxTreeListNode* ANode, int AColumn)
{
    TqvProperty* p = ANode ? ANode->GetDataAsProperty() : nullptr;
    if (!p)
        return false;
    switch (AColumn) {
    case ciFormula:
    case ciResult: return p->HasFormula();
    case ciUnits: return p->GetUnits() != p->Units();
    case ciInputUnits: return p->GetInputUnits() != p->InputUnits();
    default: return false;
    }
}

// ---- Grid -------------------------------------------------------------------------------------

TqvPropertyGrid::TqvPropertyGrid(QWidget* AParent) : TqvcxTreeList(AParent)
{
    setObjectName(QStringLiteral("cxTreeList1"));
    // A Qt view does not own its delegate, so the old one is deleted here, and only after the new
    // one is in place so that the view does not point at a deleted object.
    QAbstractItemDelegate* old = itemDelegate();
    setItemDelegate(new TqvPropertyGridPainter(this));
    delete old;
    setRootIsDecorated(false);
    SetShowPlusIfTreeObjectHasChildren(false);
    SetAllowDragMove(false);
    // The Name cell opens only by its edit key; the grid decides the rest.
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    struct ColumnDef
    {
        const char* Caption;
        int Width;
    };
    // The entries must stand in the order of the ci column constants, because the loop index
    // serves as column number for caption, width and ColumnName alike.
    const ColumnDef defs[ciCount] = {{"Name", 170},  {"Formula", 230}, {"Input Units", 79}, {"Adjust", 75},
                                     {"Result", 115}, {"Output Units", 100}, {"", 21},      {"", 21},
                                     {"", 23},        {"", 100}};
    for (int i = 0; i < ciCount; ++i) {
        TqvcxTreeListColumn* c = AddColumn(QString::fromLatin1(defs[i].Caption));
        c->Name = ColumnName(i);
        c->Tag = 1; // filled here, not from the item's properties
    }
    // The check-box columns are too narrow for a caption: each shows a
    // picture (theme or bundled, never blank) and names itself in its hint.
    SetColumnHeader(ciLocked, QString(), ProgramIcon(QStringLiteral("changes-prevent")), QStringLiteral("Locked"));
    SetColumnHeader(ciHidden, QString(), ProgramIcon(QStringLiteral("view-visible")), QStringLiteral("Visible"));
    SetColumnHeader(ciInput, QString(), ProgramIcon(QStringLiteral("qv-inputs")), QStringLiteral("Input"));
    TqvTreeListModel* m = Model();
    // Group rows show their group name across the row.
    m->Column(ciName)->GetDisplayText = [](TqvcxTreeListNode* ANode, const QVariant& AValue) -> QString {
        return IsGroupNode(ANode) ? ANode->Values(ciGroup).toString() : AValue.toString();
    };
    // Results are not stored in the node: the text is asked of the property whenever the cell is
    // shown, which is why UpdateNode sets no value for this column.
    m->Column(ciResult)->GetDisplayText = [](TqvcxTreeListNode* ANode, const QVariant&) -> QString {
        TqvProperty* p = ANode->GetDataAsProperty();
        return p ? p->GetResultText() : QString();
    };
    // Shows the units in effect and falls back to the stored text when there are none. The cell's
    // value stays the stored units, so CellIsBlue can tell the reader that the two differ.
    m->Column(ciUnits)->GetDisplayText = [](TqvcxTreeListNode* ANode, const QVariant& AValue) -> QString {
        TqvProperty* p = ANode->GetDataAsProperty();
        const QString shown = p ? p->GetUnits() : QString();
        return shown.isEmpty() ? AValue.toString() : shown;
    };
    m->Column(ciInputUnits)->GetDisplayText = [](TqvcxTreeListNode* ANode, const QVariant& AValue) -> QString {
        TqvProperty* p = ANode->GetDataAsProperty();
        const QString shown = p ? p->GetInputUnits() : QString();
        return shown.isEmpty() ? AValue.toString() : shown;
    };
    // The painter draws a box for these values; without an empty text the stored true or false
    // could appear as words.
    for (int c : {int(ciLocked), int(ciHidden), int(ciInput)})
        m->Column(c)->GetDisplayText = [](TqvcxTreeListNode*, const QVariant&) { return QString(); };
    // These columns take typed or picked text: the first hook supplies the editor settings and the
    // second passes the finished text to NodeChanged. Result is left out because it is computed,
    // and the check-box columns because they toggle without an editor.
    for (int c : {int(ciName), int(ciFormula), int(ciInputUnits), int(ciAdjust), int(ciUnits)}) {
        m->Column(c)->GetPropertiesForEdit = [this, c](TqvcxTreeListNode* ANode) { return EditPropertiesFor(ANode, c); };
        m->Column(c)->OnEdited = [this, c](TqvcxTreeListNode* ANode, const QString& AText) {
            NodeChanged(ANode, c, AText);
        };
    }
    // The list is fetched again each time it drops down, so units added while the editor is open
    // are offered too.
    FUnitsEditProperties.OnPopup = [](TqvEditProperties* ASettings) { ASettings->Items = InputUnitsList(); };
    // The designed widths, widened where a header needs more room.
    for (int i = 0; i < ciCount; ++i)
        SetDefaultColumnWidth(this, i, defs[i].Width);
    setColumnHidden(ciGroup, true);
    // A stretched last column changes width with the window, and the handler below would record
    // that as a width chosen by the user.
    header()->setStretchLastSection(false);
    // A width the user sets is kept, undoably, so that Cancel takes it back.
    connect(header(), &QHeaderView::sectionResized, this, [this](int AColumn, int, int ANewSize) {
        // Widths are recorded only once SetColumns has supplied a folder and is not itself
        // applying stored widths. The hidden group column is left out.
        if (FSettingColumns || !FColumnsFolder.Get() || AColumn == ciGroup)
            return;
        NewChangeGroup(QStringLiteral("Column Width"));
        FColumnsFolder->Properties()->SetValue(QStringLiteral("Column") + ColumnName(AColumn), Value(ANewSize),
                                               TqvNumberProperty::StaticClass());
        PostChanges();
        if (OnPosted)
            OnPosted();
    });
}

// These names are part of the keys under which widths are stored, "Column" plus the name, so
// renaming one orphans the widths already saved. The order must match the ci constants; a number
// outside the range gives an empty string.
QString TqvPropertyGrid::ColumnName(int AColumn)
{
    static const char* const names[ciCount] = {"cxColumnPropertyName", "cxColumnFormula", "cxColumnInputUnits",
                                               "cxColumnAdjust",       "cxColumnResult",  "cxColumnUnits",
                                               "cxColumnLocked",       "cxColumnHidden",  "cxColumnInput",
                                               "cxColumnGroup"};
    return AColumn >= 0 && AColumn < ciCount ? QString::fromLatin1(names[AColumn]) : QString();
}

QString TqvPropertyGrid::GroupName(const TqvProperty* AProperty)
{
    const QString g = AProperty ? AProperty->Group() : QString();
    return g.isEmpty() ? cOtherGroup : g;
}

// Only stores the mode. Rows already in the grid stay until LoadProperties runs or a change to
// their property has them tested again.
void TqvPropertyGrid::SetShowMode(TPropertiesShowMode AMode) { FShowMode = AMode; }

// Input mode looks at the input flag alone, so an input shows there even when it is hidden. Normal
// mode leaves out both kinds of hidden property, the next mode only those hidden by the system,
// and the last mode none. A null property is not shown.
bool TqvPropertyGrid::PropertyShouldBeVisible(const TqvProperty* AProperty) const
{
    if (!AProperty)
        return false;
    switch (FShowMode) {
    case smInput: return AProperty->IsInput();
    case smNormal: return !AProperty->UserHidden() && !AProperty->SystemHidden();
    case smShowHidden: return !AProperty->SystemHidden();
    case smShowAll: return true;
    }
    return true;
}

// Finds the top-level row by exact, case-sensitive group name. With ACreate false a missing group
// gives null, so a caller can tell that a new row is needed and that the groups must be sorted
// afterwards.
TqvcxTreeListNode* TqvPropertyGrid::GroupNode(const QString& AGroup, bool ACreate)
{
    const QString name = AGroup.isEmpty() ? cOtherGroup : AGroup;
    TqvcxTreeListNode* root = Root();
    for (int i = 0; i < root->Count(); ++i)
        if (root->GetNodeItem(i)->Values(ciGroup).toString() == name)
            return root->GetNodeItem(i);
    if (!ACreate)
        return nullptr;
    TqvcxTreeListNode* g = Model()->AddNode(nullptr, nullptr);
    g->SetValues(ciGroup, name);
    const QModelIndex index = IndexOfNode(g);
    // The span belongs to the view, not to the node, so it has to be set for a new row and again
    // after each reset of the view.
    setFirstColumnSpanned(index.row(), index.parent(), true);
    return g;
}

// Copies the property's stored values into the row's cells; group rows and null are ignored. The
// raised counter makes NodeChanged return at once should filling a cell reach it, so a refresh is
// not taken for a user's edit. The view is told once, at the end.
void TqvPropertyGrid::UpdateNode(TqvcxTreeListNode* ANode)
{
    TqvProperty* p = ANode ? ANode->GetDataAsProperty() : nullptr;
    if (!p)
        return;
    // Only the row's cells change: a bulk update would reset the view and
    // fold every group.
    ++MyUpdateCount;
    ANode->SetValues(ciName, p->GetName());
    ANode->SetValues(ciFormula, p->GetFormula());
    // A null value stands for a lock the system has set: no box is drawn and clicks or the space
    // bar do not toggle it. Otherwise the value is the user's own lock. The visibility cell uses
    // null in the same way.
    ANode->SetValues(ciLocked, p->SystemLocked() ? QVariant() : QVariant(p->UserLocked()));
    ANode->SetValues(ciUnits, p->Units());
    ANode->SetValues(ciInputUnits, p->InputUnits());
    ANode->SetValues(ciAdjust, p->Adjust());
    // The box shows visibility: ticked means not hidden.
    ANode->SetValues(ciHidden, p->SystemHidden() ? QVariant() : QVariant(!p->UserHidden()));
    ANode->SetValues(ciInput, p->IsInput());
    --MyUpdateCount;
    Model()->NodeChanged(ANode);
}

// Adds a row at the end of its group or, if AByOrderIndex is set, at the place its order index
// calls for. The group row is made when missing, but not sorted in; PropertyAdded does that
// afterwards.
TqvcxTreeListNode* TqvPropertyGrid::AddPropertyNode(TqvProperty* AProperty, bool AByOrderIndex)
{
    TqvcxTreeListNode* group = GroupNode(AProperty->Group(), true);
    int before = -1;
    if (AByOrderIndex && AProperty->GetOrderIndex() > -1)
        for (int i = 0; i < group->Count(); ++i) {
            TqvProperty* q = group->GetNodeItem(i)->GetDataAsProperty();
            // Rows with order index -1 are unordered and stay behind the ordered ones. In a group
            // with indexes 1, 4, -1, a new property with 2 goes before position 1 and one with 5
            // before position 2; one with -1 is appended.
            if (q && (q->GetOrderIndex() >= AProperty->GetOrderIndex() || q->GetOrderIndex() == -1)) {
                before = i;
                break;
            }
        }
    TqvcxTreeListNode* node = Model()->AddNode(group, nullptr, before);
    node->SetDataAsProperty(AProperty);
    UpdateNode(node);
    expand(IndexOfNode(group));
    return node;
}

// Rebuilds the grid for AObject, or empties it when that is null. Focus goes to the property named
// FocusProp, compared without regard to case, and otherwise back to the property and column that
// had it, if that property is still shown.
void TqvPropertyGrid::LoadProperties(TqvTreeObject* AObject, const QString& FocusProp)
{
    TqvcxTreeListNode* focused = FocusedNode();
    // Loading the item may destroy the focused property, and clearing the model drops its node, so
    // the property is held by a guarded reference and its node is looked up afresh at the end.
    TqvGuardedRef<TqvProperty> before(focused ? focused->GetDataAsProperty() : nullptr);
    const int column = currentIndex().isValid() ? currentIndex().column() : int(ciFormula);
    TqvcxTreeListNode* remembered = nullptr;
    Model()->BeginBulkUpdate();
    try {
        FItem = AObject;
        if (AObject) {
            AObject->Load();
            if (OnInheritancePathChanged)
                OnInheritancePathChanged();
        }
        Model()->Clear();
        if (AObject) {
            std::unique_ptr<TqvSimpleObjectList> ordered(AObject->Properties()->AsListOrdered());
            for (int i = 0; i < ordered->Count(); ++i) {
                auto* p = static_cast<TqvProperty*>(ordered->GetItem(i));
                if (!PropertyShouldBeVisible(p))
                    continue;
                TqvcxTreeListNode* group = GroupNode(p->Group(), true);
                TqvcxTreeListNode* node = Model()->AddNode(group, nullptr);
                node->SetDataAsProperty(p);
                if (!FocusProp.isEmpty() && p->GetName().compare(FocusProp, Qt::CaseInsensitive) == 0)
                    remembered = node;
                UpdateNode(node);
            }
        }
    } catch (...) {
        // The bulk update must be ended on failure too, or the model would stay in it and
        // NodeChanged would go on ignoring edits.
        SortGroupNodes();
        Model()->EndBulkUpdate();
        throw;
    }
    SortGroupNodes();
    Model()->EndBulkUpdate();
    // The bulk end resets the view: spans and expansion are set again.
    for (int i = 0; i < Root()->Count(); ++i) {
        const QModelIndex index = IndexOfNode(Root()->GetNodeItem(i));
        setFirstColumnSpanned(index.row(), index.parent(), true);
        expand(index);
    }
    // With no IsActivePage hook the grid counts as active. On an inactive page the current cell is
    // still set, but keyboard focus is not taken from the page in use.
    const bool active = !IsActivePage || IsActivePage();
    if (remembered) {
        if (active)
            setFocus();
        // Returning here leaves the Formula cell current without opening its editor; only the
        // branch that restores the earlier focus goes on to OpenEditorByRule.
        setCurrentIndex(IndexOfNode(remembered, ciFormula));
        return;
    }
    if (active)
        setFocus();
    TqvcxTreeListNode* again = before.Get() ? Model()->FindData(before.Get()) : nullptr;
    if (again) {
        setCurrentIndex(IndexOfNode(again, column));
        OpenEditorByRule();
    }
}

// Puts the group rows in the order of the settings' list, one name per line. Names without a row
// are skipped, and groups not listed keep their order among themselves. Without settings the list
// is empty and nothing moves.
void TqvPropertyGrid::SortGroupNodes()
{
    const QStringList lines =
        Settings() ? Settings()->Properties()->GetValueStringFlat(QStringLiteral("PROPERTYGROUPS"), QString())
                         .split(QRegularExpression(QStringLiteral("\r\n|\n|\r")), Qt::SkipEmptyParts)
                   : QStringList();
    TqvcxTreeListNode* root = Root();
    if (root->Count() == 0) {
        AddToActionLog(QStringLiteral("PropertiesUnit.SortGroupNodes: GetFirstChild unassigned"));
        return;
    }
    // The walk's cursor starts at the second group row, so an unnamed first
    // group keeps its place on top.
    TqvcxTreeListNode* cursor = root->GetNodeItem(1);
    for (const QString& line : lines) {
        TqvcxTreeListNode* g = nullptr;
        for (int i = 0; i < root->Count() && !g; ++i)
            if (root->GetNodeItem(i)->Values(ciGroup).toString() == line)
                g = root->GetNodeItem(i);
        if (!g)
            continue;
        // A group already at the cursor stays, and the cursor steps past it so that the next
        // listed group lands behind it.
        if (g == cursor) {
            cursor = root->GetNodeItem(g->Index() + 1);
            continue;
        }
        // The cursor is a row, not a number, so it keeps marking the same group while others are
        // put in front of it. With rows Other, A, B, C and the list C, B, the cursor is A: C goes
        // before A, then B does, giving Other, C, B, A.
        Model()->MoveNode(g, cursor ? cursor->Index() : -1);
    }
}

// Takes the folder that holds the column widths and applies them. Null just stops widths from
// being recorded, since the resize handler needs a folder.
void TqvPropertyGrid::SetColumns(TqvTreeObject* AFolder)
{
    FColumnsFolder = AFolder;
    if (!AFolder)
        return;
    // The folder is already set at this point, so without this flag each width applied below would
    // come back through sectionResized and be recorded as a change by the user.
    FSettingColumns = true;
    for (int i = 0; i < ciCount; ++i)
        if (i != ciGroup)
            setColumnWidth(i, AFolder->Properties()->GetValueIntFlat(QStringLiteral("COLUMN") + ColumnName(i).toUpper(),
                                                                    columnWidth(i)));
    FSettingColumns = false;
}

// Gives the editor settings for a cell, or null for group rows and for columns without a text
// editor. The text and units settings are members shared by all rows, so callers must not delete
// them or keep changes in them for one row.
TqvEditProperties* TqvPropertyGrid::EditPropertiesFor(TqvcxTreeListNode* ANode, int AColumn)
{
    TqvProperty* p = ANode ? ANode->GetDataAsProperty() : nullptr;
    if (!p)
        return nullptr;
    switch (AColumn) {
    case ciName:
    case ciAdjust: return &FTextEditProperties;
    case ciInputUnits:
    case ciUnits: FUnitsEditProperties.Items = InputUnitsList(); return &FUnitsEditProperties;
    case ciFormula: {
        // Kinds of their own edit with their own editor; the bare kind as text.
        if (p->ClassType() == TqvProperty::StaticClass())
            return &FTextEditProperties;
        // A kind without formula settings, or with plain ones, falls back to the shared text
        // settings, so a formula cell of a property row does not end up without an editor.
        TqvEditProperties* e = p->GetFormulaEditProperties();
        return e && e->Kind != ekPlain ? e : &FTextEditProperties;
    }
    default: return nullptr;
    }
}

// Decides whether a cell may change, and can itself change the model: it may ask the user and end
// the property's inheritance. Call it only when an edit is about to start, not to query a cell's
// state.
bool TqvPropertyGrid::CanEditCell(TqvcxTreeListNode* ANode, int AColumn)
{
    TqvProperty* p = ANode ? ANode->GetDataAsProperty() : nullptr;
    if (!p || p->SystemLocked())
        return false;
    // The user's lock closes every column but the lock box, which must stay usable so that the
    // property can be unlocked.
    if (AColumn != ciLocked && p->UserLocked())
        return false;
    if (AColumn == ciHidden && p->SystemHidden())
        return false;
    if (AColumn == ciResult || AColumn == ciGroup)
        return false;
    if (AColumn == ciFormula && !p->CanEditFormula())
        return false;
    // The question comes last, so the user is not asked about an edit that one of the tests above
    // refuses anyway.
    if (InheritedAsFormulaOrResult(p)) {
        if (DialogService()->MessageDlg(QStringLiteral("Editing this property will cause it to no longer be inherited.\n"
                                                       "Do you want to continue?"),
                                        mtWarning, mbYes | mbNo) != mrYes)
            return false;
        // Ending the inheritance is posted as a change group of its own before the editor opens,
        // so it stands even if the edit that follows is abandoned.
        NewChangeGroup(QStringLiteral("Property Change"));
        p->SetIsInherited(false);
        PostChanges();
        if (OnPosted)
            OnPosted();
    }
    return true;
}

// Filters what may open an editor before Qt does so. Group rows and check-box cells are refused,
// and the base handles an invalid index.
bool TqvPropertyGrid::edit(const QModelIndex& AIndex, EditTrigger ATrigger, QEvent* AEvent)
{
    if (!AIndex.isValid())
        return TqvcxTreeList::edit(AIndex, ATrigger, AEvent);
    // Typed characters never start renaming.
    if (AIndex.column() == ciName && ATrigger == AnyKeyPressed)
        return false;
    // While an editor is open the call goes straight to the base, so CanEditCell cannot put its
    // inheritance question a second time.
    if (state() == EditingState)
        return TqvcxTreeList::edit(AIndex, ATrigger, AEvent);
    TqvcxTreeListNode* node = Model()->NodeOfIndex(AIndex);
    if (!node || IsGroupNode(node) || IsCheckColumn(AIndex.column()))
        return false;
    if (!(Model()->flags(AIndex) & Qt::ItemIsEditable))
        return false;
    // Runs after the tests without side effects, because it may show a message and alter the
    // property.
    if (!CanEditCell(node, AIndex.column()))
        return false;
    return TqvcxTreeList::edit(AIndex, ATrigger, AEvent);
}

// Opens the current cell's editor after a click or a reload. The property decides for its Formula
// cell; Name and check-box cells stay closed, and other cells open only if the property is neither
// locked nor inherited, so merely clicking them does not raise the inheritance question. A Result
// cell passes here but is refused by CanEditCell.
void TqvPropertyGrid::OpenEditorByRule()
{
    const QModelIndex index = currentIndex();
    TqvcxTreeListNode* node = Model()->NodeOfIndex(index);
    TqvProperty* p = node ? node->GetDataAsProperty() : nullptr;
    if (!p || state() == EditingState)
        return;
    const int c = index.column();
    const bool open = (c == ciFormula && p->ImmdediateEditFormula()) ||
                      (c != ciFormula && c != ciName && !IsCheckColumn(c) && !p->UserLocked() && !p->SystemLocked() &&
                       !p->IsInherited());
    // Qt treats AllEditTriggers as a forced edit, so this works although the view's own triggers
    // include only keys.
    if (open)
        edit(index, AllEditTriggers, nullptr);
}

// A left press on a check-box cell is handled entirely here and does not reach the base. The cell
// becomes current even if its value is null or may not be changed.
void TqvPropertyGrid::mousePressEvent(QMouseEvent* AEvent)
{
    const QModelIndex index = indexAt(AEvent->position().toPoint());
    TqvcxTreeListNode* node = Model()->NodeOfIndex(index);
    if (AEvent->button() == Qt::LeftButton && node && !IsGroupNode(node) && IsCheckColumn(index.column())) {
        setCurrentIndex(index);
        // Check boxes post at once.
        if (!node->Values(index.column()).isNull() && CanEditCell(node, index.column()))
            NodeChanged(node, index.column(), !node->Values(index.column()).toBool());
        AEvent->accept();
        return;
    }
    TqvcxTreeList::mousePressEvent(AEvent);
}

void TqvPropertyGrid::mouseReleaseEvent(QMouseEvent* AEvent)
{
    TqvcxTreeList::mouseReleaseEvent(AEvent);
    // The editor opens on release, and only if the pointer is still over the current cell; a press
    // that ends elsewhere opens nothing.
    if (AEvent->button() == Qt::LeftButton && indexAt(AEvent->position().toPoint()) == currentIndex())
        OpenEditorByRule();
}

void TqvPropertyGrid::keyPressEvent(QKeyEvent* AEvent)
{
    // Space toggles a check box cell.
    const QModelIndex index = currentIndex();
    TqvcxTreeListNode* node = Model()->NodeOfIndex(index);
    if (AEvent->key() == Qt::Key_Space && node && !IsGroupNode(node) && IsCheckColumn(index.column()) &&
        state() != EditingState) {
        if (!node->Values(index.column()).isNull() && CanEditCell(node, index.column()))
            NodeChanged(node, index.column(), !node->Values(index.column()).toBool());
        AEvent->accept();
        return;
    }
    TqvcxTreeList::keyPressEvent(AEvent);
}

void TqvPropertyGrid::CloseEditor() { CommitOpenEditor(this, Editing()); }

// Commits and closes the editor of the view's current cell. AEditing comes from the caller because
// the view's editing state is protected in Qt; when it is false nothing happens.
void CommitOpenEditor(QAbstractItemView* AView, bool AEditing)
{
    if (!AEditing)
        return;
    // The view's editor of a cell (indexWidget answers for editors too).
    QWidget* editor = AView->indexWidget(AView->currentIndex());
    if (!editor) {
        // When the view knows no widget for the current cell, the search climbs from the focused
        // widget to the direct child of the viewport, so focus in an inner field still finds the
        // whole editor. Focus outside the view ends in null, and nothing is committed.
        editor = QApplication::focusWidget();
        while (editor && editor->parentWidget() != AView->viewport())
            editor = editor->parentWidget();
    }
    if (editor)
        CommitEditor(AView, editor);
}

// Hands the editor's value to the model if it differs from the cell's edit value, then closes the
// editor. Both are protected slots of the view, so they are invoked by name; direct connections
// mean the commit has finished before the close begins and before this returns.
void CommitEditor(QAbstractItemView* AView, QWidget* AEditor)
{
    // An unchanged value is no edit: the editor just closes.
    if (EditorValue(AEditor) != AView->currentIndex().data(Qt::EditRole).toString())
        QMetaObject::invokeMethod(AView, "commitData", Qt::DirectConnection, Q_ARG(QWidget*, AEditor));
    QMetaObject::invokeMethod(AView, "closeEditor", Qt::DirectConnection, Q_ARG(QWidget*, AEditor),
                              Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
}

// The one path by which cell edits and toggled boxes reach the property. The change, and any
// follow-up through OnTypeChanged, lies in one change group, which is posted even when an
// exception passes through. Calls made while rows are being filled are ignored.
void TqvPropertyGrid::NodeChanged(TqvcxTreeListNode* ANode, int AColumn, const QVariant& AValue)
{
    if (MyUpdateCount != 0 || Model()->BulkUpdating())
        return;
    // The setters and hooks below may destroy the property, so it is held by a guarded reference
    // and tested again before the rows are refreshed.
    TqvGuardedRef<TqvProperty> p(ANode ? ANode->GetDataAsProperty() : nullptr);
    // An empty name, or one another property of the item has, is refused as
    // the definition editor refuses it; the cell shows the name again.
    if (AColumn == ciName && p.Get()) {
        // Refused before a change group is opened, so a bad name leaves nothing to post. The row
        // is restored before the message, so the old name is already back while it shows.
        const QString refusal = TEditPropertyForm::NameRefusal(AValue.toString(), p->List(), p.Get());
        if (!refusal.isEmpty()) {
            UpdateNode(ANode);
            DialogService()->MessageDlg(refusal, mtError, mbOK);
            return;
        }
    }
    const uint32_t group = NewChangeGroup(QStringLiteral("Property Change"));
    bool typeChanged = false;
    try {
        if (p.Get()) {
            const QString text = AValue.toString();
            switch (AColumn) {
            case ciName: {
                TqvTreeObject* item = FItem.Get();
                // References are rewritten while the property still has its old name, which is
                // read here; after SetName it would be lost.
                if (item)
                    item->Properties()->Refactor(p->GetName(), text);
                p->SetName(text);
                break;
            }
            case ciFormula:
                // The comparison needs the old formula, so it precedes SetFormula. The list takes
                // a property once, however often its formula changes.
                if (p->GetFormula() != text && !FChangedPropertyList.Contains(p.Get()))
                    FChangedPropertyList.Add(p.Get());
                p->SetFormula(text);
                typeChanged = p->GetName() == QLatin1String("Type");
                break;
            case ciLocked: p->SetUserLocked(AValue.toBool()); break;
            case ciUnits: p->SetUnits(text); break;
            case ciInputUnits: p->SetInputUnits(text); break;
            // The box shows visibility.
            case ciHidden: p->SetUserHidden(!AValue.toBool()); break;
            case ciInput: p->SetIsInput(AValue.toBool()); break;
            case ciAdjust: p->SetAdjust(text); break;
            default: break;
            }
            // A cell left with its value unchanged is no change to save.
            if (OnChangesMade && ChangesRecordedSince(group))
                OnChangesMade();
        }
        // Called after the formula is stored, since the hook must see the new type, and before
        // PostChanges, so that what it changes belongs to the same group as the edit.
        if (typeChanged && OnTypeChanged)
            OnTypeChanged();
    } catch (...) {
        PostChanges();
        if (OnPosted)
            OnPosted();
        throw;
    }
    PostChanges();
    if (OnPosted)
        OnPosted();
    // ANode may be gone by now, because the hooks can reload the grid or move the row. The rows
    // are therefore found again by walking the tree for the property.
    if (p.Get())
        for (TqvcxTreeListNode* n = Root()->GetNodeItem(0); n; n = n->GetNext())
            if (n->GetDataAsProperty() == p.Get())
                UpdateNode(n);
}

// ---- Following the model ----------------------------------------------------------------------

void TqvPropertyGrid::PropertyAdded(TqvProperty* AProperty)
{
    if (!AProperty || !FItem.Get() || AProperty->Owner() != FItem.Get() || Model()->FindData(AProperty) ||
        !PropertyShouldBeVisible(AProperty))
        return;
    TqvcxTreeListNode* node = AddPropertyNode(AProperty, true);
    ExpandTo(node);
    SortGroupNodes();
}

// Moves a row by deleting its node and making a new one, so ANode is invalid afterwards and
// callers must look the row up again. ABefore counts the target's rows after the old one has gone.
// A focused row stays focused, in its Name cell.
void TqvPropertyGrid::MoveToGroup(TqvcxTreeListNode* ANode, TqvcxTreeListNode* AGroup, int ABefore)
{
    TqvProperty* p = ANode->GetDataAsProperty();
    const bool wasFocused = FocusedNode() == ANode;
    TqvcxTreeListNode* old = ANode->Parent();
    Model()->DeleteNode(ANode);
    TqvcxTreeListNode* node = Model()->AddNode(AGroup, nullptr, ABefore);
    node->SetDataAsProperty(p);
    UpdateNode(node);
    expand(IndexOfNode(AGroup));
    // Tested after the new row is in place, so a move within a single-row group does not delete
    // that group.
    DropEmptyGroup(old);
    if (wasFocused)
        setCurrentIndex(IndexOfNode(node, ciName));
}

// Removes a group row that has lost its last property. Null, the root, property rows and groups
// with rows left are ignored.
void TqvPropertyGrid::DropEmptyGroup(TqvcxTreeListNode* AGroup)
{
    if (AGroup && !AGroup->IsRoot() && IsGroupNode(AGroup) && AGroup->Count() == 0)
        Model()->DeleteNode(AGroup);
}

// Brings the row into line with its property: first its group, then whether it shows at all, then
// its cells. A property that becomes visible through the change gets no row here, since without a
// node the method ends early.
void TqvPropertyGrid::PropertyChanged(TqvProperty* AProperty)
{
    if (!AProperty || !FItem.Get() || AProperty->Owner() != FItem.Get())
        return;
    if (OnInheritancePathChanged)
        OnInheritancePathChanged();
    TqvcxTreeListNode* node = Model()->FindData(AProperty);
    if (node) {
        // Looked up without creating first, so the groups are sorted only when a new one appears.
        // The move comes before the visibility test; if the row is then removed, a group made for
        // it goes as well.
        TqvcxTreeListNode* group = GroupNode(AProperty->Group(), false);
        if (group != node->Parent()) {
            if (!group) {
                group = GroupNode(AProperty->Group(), true);
                SortGroupNodes();
            }
            MoveToGroup(node, group, -1);
            node = Model()->FindData(AProperty);
        }
    }
    // Spaces around the item's name are stripped from the stored formula, so "  Door " becomes
    // "Door". The comparison leaves trimmed text alone, so a notice raised by this very change
    // finds nothing more to do.
    if (AProperty->GetName() == QLatin1String("Name") && AProperty->GetFormula().trimmed() != AProperty->GetFormula())
        AProperty->SetFormula(AProperty->GetFormula().trimmed());
    if (!node)
        return;
    // An open editor is committed and closed before its row is deleted, and the parent is read
    // first because the node is gone when the group is tested.
    if (!PropertyShouldBeVisible(AProperty)) {
        if (FocusedNode() == node && state() == EditingState)
            CloseEditor();
        TqvcxTreeListNode* group = node->Parent();
        Model()->DeleteNode(node);
        DropEmptyGroup(group);
        return;
    }
    UpdateNode(node);
    viewport()->update();
}

void TqvPropertyGrid::PropertyOrderChanged()
{
    TqvcxTreeListNode* root = Root();
    for (int g = 0; g < root->Count(); ++g) {
        TqvcxTreeListNode* group = root->GetNodeItem(g);
        // Each row before the first other row whose order index is at least its own.
        QList<TqvcxTreeListNode*> rows;
        // The rows are copied first because MoveNode reorders the group while the loop runs.
        for (int i = 0; i < group->Count(); ++i)
            rows << group->GetNodeItem(i);
        for (TqvcxTreeListNode* row : rows) {
            TqvProperty* p = row->GetDataAsProperty();
            if (!p)
                continue;
            // With order indexes 3, 1, 2 the first row finds no other at 3 or above and passes -1;
            // the row with 1 is then aimed before the one with 2, and that one before the one with
            // 3.
            int before = -1;
            for (int i = 0; i < group->Count(); ++i) {
                TqvcxTreeListNode* other = group->GetNodeItem(i);
                if (other != row && other->GetDataAsProperty() &&
                    other->GetDataAsProperty()->GetOrderIndex() >= p->GetOrderIndex()) {
                    before = i;
                    break;
                }
            }
            Model()->MoveNode(row, before);
        }
    }
}

// A move of an object shown in the grid is followed by a full reload. Focus stays with the focused
// property; if a group row or nothing has it, the moved object gets it when it is a property.
void TqvPropertyGrid::ObjectMovedTo(TqvObject* AObject)
{
    if (!AObject || !Model()->FindData(AObject))
        return;
    TqvcxTreeListNode* focused = FocusedNode();
    TqvProperty* p = focused && focused->GetDataAsProperty() ? focused->GetDataAsProperty()
                                                             : dynamic_cast<TqvProperty*>(AObject);
    LoadProperties(FItem.Get(), p ? p->GetName() : QString());
}

// Drops everything the grid holds on the property: its place in the list of changed formulas and
// each of its rows, along with groups left empty.
void TqvPropertyGrid::PropertyRemoved(TqvProperty* AProperty)
{
    FChangedPropertyList.Remove(AProperty);
    QList<TqvcxTreeListNode*> rows;
    Model()->GetAllWithData(AProperty, rows);
    // All rows are collected before the first is deleted, since deleting changes the tree being
    // searched. The parent is read before its row goes so that the group can be tested afterwards.
    for (qsizetype i = rows.size() - 1; i >= 0; --i) {
        TqvcxTreeListNode* group = rows[i]->Parent();
        if (FocusedNode() == rows[i] && state() == EditingState)
            CloseEditor();
        Model()->DeleteNode(rows[i]);
        DropEmptyGroup(group);
    }
}
