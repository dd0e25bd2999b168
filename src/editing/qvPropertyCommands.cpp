/*
 * Adds the editing commands to the properties dialog: it fills the toolbar, builds the menus,
 * filters mouse events, handles drags, and carries the commands out on the grid's focused or
 * selected rows. Commands such as adding, deleting and moving close the cell editor and then do
 * their work through InGroup, which posts one named change group and marks the dialog as changed
 * only if something was recorded. Rows may be replaced while a command runs, so the code keeps the
 * property in a guarded reference and looks its row up again afterwards. The last function makes
 * moving and clipboard commands callable with just the dialog.
 */
#include "editing/qvPropertyCommands.h"

#include "base/qvActionLog.h"
#include "editing/EditPropertyForm.h"
#include "editing/PropertiesForm.h"
#include "editing/qvInputLayoutForm.h"
#include "editing/qvInsertIntoFormulaForm.h"
#include "editing/qvPropertyGrid.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvChangeGroups.h"
#include "model/qvEvents.h"
#include "model/qvScriptProperty.h"
#include "model/qvServices.h"
#include "model/qvTreeObjects.h"
#include "model/qvTypes.h"
#include "shell/qvImageLists.h"
#include "shell/forms/qvForm.h"
#include "shell/qvTreeListModel.h"
#include "storage/qvObjectClipboard.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSet>
#include <QStyle>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <memory>

namespace {
// The group name shown for properties that have no group. MoveGroup turns it back into an empty
// name before it asks the grid for the row.
const QString cOther = QStringLiteral("Other");

QString GroupRowName(TqvcxTreeListNode* ARow)
{
    return ARow ? ARow->Values(TqvPropertyGrid::ciGroup).toString() : QString();
}

// The sibling row before (AUp) or after ARow under the same parent row.
TqvcxTreeListNode* SiblingRow(TqvcxTreeListNode* ARow, bool AUp)
{
    // Both ends of the parent's list give null: going up from index 0 yields -1, and going down
    // from the last row yields Count(). Rows under another parent are not considered, so Move
    // cannot carry a property out of its group.
    TqvcxTreeListNode* parent = ARow ? ARow->Parent() : nullptr;
    if (!parent)
        return nullptr;
    const int i = ARow->Index() + (AUp ? -1 : 1);
    return i >= 0 && i < parent->Count() ? parent->GetNodeItem(i) : nullptr;
}

// Text selected in either kind of cell editor; empty for a null widget or another kind, since
// qobject_cast then gives null.
QString SelectedEditorText(QWidget* AEditor)
{
    if (auto* e = qobject_cast<QLineEdit*>(AEditor))
        return e->selectedText();
    if (auto* m = qobject_cast<QPlainTextEdit*>(AEditor))
        return m->textCursor().selectedText();
    return QString();
}

// Replaces the selection, or inserts at the cursor when nothing is selected. Both Qt calls work
// that way, so callers need not tell the two cases apart. A null editor is ignored.
void ReplaceEditorSelection(QWidget* AEditor, const QString& AText)
{
    if (auto* e = qobject_cast<QLineEdit*>(AEditor))
        e->insert(AText);
    else if (auto* m = qobject_cast<QPlainTextEdit*>(AEditor))
        m->insertPlainText(AText);
}

// Lets InsertSpecial treat "nothing selected" as "the whole formula", while a selection the user
// made is kept.
void SelectAllIfNone(QWidget* AEditor)
{
    if (auto* e = qobject_cast<QLineEdit*>(AEditor)) {
        if (!e->hasSelectedText())
            e->selectAll();
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(AEditor)) {
        if (!m->textCursor().hasSelection())
            m->selectAll();
    }
}
} // namespace

// The list is built on the first call and then shared. Its order matters: the constructor adds the
// menu's actions in this order, and UpdateEventItems matches action to entry by index.
const QList<TqvEventMenuItem>& EventMenuItems()
{
    static const QList<TqvEventMenuItem> items = [] {
        QList<TqvEventMenuItem> l;
        const QStringList pointIndex = {QStringLiteral("PointIndex")};
        for (const QString& event : ObjectEventNames()) {
            // The menu's caption lacks the final "d" of the event it makes.
            const QString caption =
                event == QLatin1String("OnPropertyChanged") ? QStringLiteral("OnPropertyChange") : event;
            // Caption and property name are kept apart: the event "OnPropertyChanged" gets the
            // caption "OnPropertyChange", while AddEvent still creates "OnPropertyChanged". The
            // three point events also carry the parameter name PointIndex; the others have an
            // empty parameter list.
            TqvEventMenuItem item{caption, event, {}};
            if (caption == QLatin1String("OnPointAdded") || caption == QLatin1String("OnPointDelete") ||
                caption == QLatin1String("OnPointMoved"))
                item.Parameters = pointIndex;
            l << item;
        }
        return l;
    }();
    return items;
}

// ---- Creation ---------------------------------------------------------------------------------

TqvPropertyCommands::TqvPropertyCommands(TPropertiesForm* AForm, QBoxLayout* ATools)
    : QObject(AForm), FForm(AForm), FGrid(AForm->cxTreeList1)
{
    // PropertyCommands is a QObject child of the dialog, which is how InstallPropertyGridCommands
    // finds it and why it is destroyed with the dialog.
    setObjectName(QStringLiteral("PropertyCommands"));
    QWidget* bar = FForm->tsAdvanced;
    // Next insert position in ATools. Each button and separator takes one place, so they end up in
    // call order ahead of whatever the layout held before.
    int at = 0;
    auto separator = [&] {
        auto* line = new QWidget(bar);
        line->setFixedWidth(6);
        ATools->insertWidget(at++, line);
    };
    // Makes one button. With an icon name it shows only the icon, and the hint serves as its text;
    // with a null icon name it shows the caption. SP_CustomBase stands for "no fallback icon".
    auto button = [&](const char* AName, const QString& ACaption, const QString& AHint, const char* AIcon,
                      QStyle::StandardPixmap AFallback = QStyle::SP_CustomBase) {
        auto* b = new QToolButton(bar);
        b->setObjectName(QString::fromLatin1(AName));
        b->setToolTip(AHint);
        b->setAutoRaise(true);
        if (AIcon) {
            // The desktop's or the bundled icon, else the style's own.
            QIcon icon = ProgramIcon(QString::fromLatin1(AIcon));
            if (icon.isNull())
                icon = QIcon::fromTheme(QString::fromLatin1(AIcon));
            if (icon.isNull() && AFallback != QStyle::SP_CustomBase)
                icon = b->style()->standardIcon(AFallback);
            b->setIcon(icon);
            b->setText(AHint);
            b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        } else {
            b->setText(ACaption);
            b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        }
        ATools->insertWidget(at++, b);
        return b;
    };
    tbAddProperty = button("tbAddProperty", QString(), QStringLiteral("Add Property"), "list-add", QStyle::SP_FileIcon);
    tbInsertProperty = button("tbInsertProperty", QString(), QStringLiteral("Insert Property"), "insert-text", QStyle::SP_FileDialogStart);
    tbEditProperty = button("tbEditProperty", QString(), QStringLiteral("Edit Property"), "document-properties", QStyle::SP_FileDialogDetailedView);
    tbDeleteProperty = button("tbDeleteProperty", QString(), QStringLiteral("Delete Property"), "list-remove", QStyle::SP_TrashIcon);
    separator();
    tbInsertPropertyFormula =
        button("tbInsertPropertyFormula", QString(), QStringLiteral("Insert Property"), "insert-link", QStyle::SP_FileDialogContentsView);
    // The captions of the operator and bracket buttons are also the text they insert, spaces
    // included: with "[A]" in the editor, this one makes "[A] + ". Changing a caption therefore
    // changes the formula it writes.
    tbInsertPlusProperty = button("tbInsertPlusProperty", QStringLiteral(" + "), QStringLiteral("Insert +"), nullptr);
    tbInsertSubtractProperty =
        button("tbInsertSubtractProperty", QStringLiteral(" - "), QStringLiteral("Insert -"), nullptr);
    tbInsertMultiplyProperty =
        button("tbInsertMultiplyProperty", QStringLiteral(" * "), QStringLiteral("Insert *"), nullptr);
    tbInsertDivideProperty = button("tbInsertDivideProperty", QStringLiteral(" / "), QStringLiteral("Insert /"), nullptr);
    tbInsertLeftParanProperty =
        button("tbInsertLeftParanProperty", QStringLiteral("("), QStringLiteral("Insert ("), nullptr);
    tbInsertRightParanProperty =
        button("tbInsertRightParanProperty", QStringLiteral(")"), QStringLiteral("Insert )"), nullptr);
    tbInsertSpecial = button("tbInsertSpecial", QStringLiteral("( )"), QStringLiteral("Insert Special"), nullptr);
    separator();
    tbCopy = button("tbCopy", QString(), QStringLiteral("Copy"), "edit-copy", QStyle::SP_DialogSaveButton);
    tbPaste = button("tbPaste", QString(), QStringLiteral("Paste"), "edit-paste", QStyle::SP_DialogOpenButton);
    separator();
    tbMovePropertyUp = button("tbMovePropertyUp", QString(), QStringLiteral("Move Up"), "go-up", QStyle::SP_ArrowUp);
    tbMovePropertyDown = button("tbMovePropertyDown", QString(), QStringLiteral("Move Down"), "go-down", QStyle::SP_ArrowDown);
    separator();
    // Refresh and the show mode follow (the dialog's own buttons); then the
    // form layout and the events.
    int after = ATools->indexOf(FForm->tbShowMode) + 1;
    auto trailing = [&](const char* AName, const QString& ACaption, const QString& AHint) {
        auto* b = new QToolButton(bar);
        b->setObjectName(QString::fromLatin1(AName));
        b->setText(ACaption);
        b->setToolTip(AHint);
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        ATools->insertWidget(after++, b);
        return b;
    };
    // The dialog lays out Show before Refresh; the toolbar's order is
    // Refresh, Show.
    ATools->removeWidget(FForm->tbRefresh);
    // The index of Show is looked up anew because taking Refresh out can shift it. If the layout
    // began with Show and Refresh, the 20 items added above put them at 20 and 21; Refresh goes in
    // at 20, Show moves to 21, and the trailing buttons start at 22.
    ATools->insertWidget(ATools->indexOf(FForm->tbShowMode), FForm->tbRefresh);
    after = ATools->indexOf(FForm->tbShowMode) + 1;
    tbFormLayout = trailing("tbFormLayout", QStringLiteral("Form Layout"), QStringLiteral("Form Layout"));
    tbAddEvent = trailing("tbAddEvent", QStringLiteral("Events"), QStringLiteral("Add Event"));

    connect(tbAddProperty, &QToolButton::clicked, this, [this] { AddProperty(); });
    connect(tbInsertProperty, &QToolButton::clicked, this, [this] { InsertProperty(); });
    connect(tbEditProperty, &QToolButton::clicked, this, [this] {
        AddToActionLog(QStringLiteral("Properties button clicked in Properties Window"));
        EditProperty();
    });
    connect(tbDeleteProperty, &QToolButton::clicked, this, [this] {
        AddToActionLog(QStringLiteral("Delete Button Clicked in Estimating Properties Frame"));
        DeleteProperties();
    });
    connect(tbInsertPropertyFormula, &QToolButton::clicked, this, [this] { InsertPropertyFormula(); });
    // These six share one handler. The button is captured by value, as the loop variable is gone
    // by the time of a click.
    for (QToolButton* b : {tbInsertPlusProperty, tbInsertSubtractProperty, tbInsertMultiplyProperty,
                           tbInsertDivideProperty, tbInsertLeftParanProperty, tbInsertRightParanProperty})
        connect(b, &QToolButton::clicked, this, [this, b] {
            AddToActionLog(b->text() + QStringLiteral(" Button Clicked in Properties Form"));
            InsertText(b->text());
        });
    connect(tbCopy, &QToolButton::clicked, this, [this] { Copy(); });
    connect(tbPaste, &QToolButton::clicked, this, [this] { Paste(); });
    connect(tbMovePropertyUp, &QToolButton::clicked, this, [this] {
        AddToActionLog(QStringLiteral("Move Up button clicked in Properties Window"));
        MoveUp();
    });
    connect(tbMovePropertyDown, &QToolButton::clicked, this, [this] {
        AddToActionLog(QStringLiteral("Move Down button clicked in Properties Window"));
        MoveDown();
    });
    connect(tbFormLayout, &QToolButton::clicked, this, [this] { FormLayout(); });

    // Insert Special.
    pmInsertSpecial = new QMenu(FForm);
    pmInsertSpecial->setObjectName(QStringLiteral("pmInsertSpecial"));
    // InsertSpecial compares against these exact strings, so a caption changed here must be
    // changed there too; an unknown one inserts plain brackets.
    for (const QString& f : {QStringLiteral("( )"), QStringLiteral("RoundUp( )"), QStringLiteral("RoundDown( )")})
        connect(pmInsertSpecial->addAction(f), &QAction::triggered, this, [this, f] { InsertSpecial(f); });
    tbInsertSpecial->setMenu(pmInsertSpecial);
    // With InstantPopup a press opens the menu at once, so the button needs no clicked handler of
    // its own. setMenu does not take ownership; the menu belongs to the dialog.
    tbInsertSpecial->setPopupMode(QToolButton::InstantPopup);

    // Events.
    pmEvents = new QMenu(FForm);
    pmEvents->setObjectName(QStringLiteral("pmEvents"));
    // One action per entry and nothing else: a separator or extra action in this menu would shift
    // the index pairing in UpdateEventItems. The entry is captured by copy.
    for (const TqvEventMenuItem& e : EventMenuItems())
        connect(pmEvents->addAction(e.Caption), &QAction::triggered, this, [this, e] { AddEvent(e); });
    connect(pmEvents, &QMenu::aboutToShow, this, [this] { UpdateEventItems(); });
    tbAddEvent->setMenu(pmEvents);
    tbAddEvent->setPopupMode(QToolButton::InstantPopup);

    // The grid's context menu.
    pmProperty = new QMenu(FForm);
    pmProperty->setObjectName(QStringLiteral("pmProperty"));
    miProperties = pmProperty->addAction(QStringLiteral("Properties"), this, [this] { EditProperty(); });
    miFormulaEdit = pmProperty->addAction(QStringLiteral("Formula Edit"), this, [this] { ToggleFormulaEdit(); });
    miFormulaEdit->setCheckable(true);
    miDelete = pmProperty->addAction(QStringLiteral("Delete"), this, [this] {
        AddToActionLog(QStringLiteral("Delete Clicked in right-click menu in Properites Dialog"));
        DeleteProperties();
    });
    miRecalculate = pmProperty->addAction(QStringLiteral("Recalculate"), this, [this] { Recalculate(); });
    miBreakInheritance =
        pmProperty->addAction(QStringLiteral("Break Inheritance"), this, [this] { BreakInheritance(); });
    pmProperty->addSeparator();
    miCopyFormula = pmProperty->addAction(QStringLiteral("Copy Formula"), this, [this] { CopyFormula(); });
    miCopyResult = pmProperty->addAction(QStringLiteral("Copy Result"), this, [this] { CopyResult(); });
    pmProperty->addSeparator();
    miCopy = pmProperty->addAction(QStringLiteral("Copy"), this, [this] { Copy(); });
    miPaste = pmProperty->addAction(QStringLiteral("Paste"), this, [this] { Paste(); });
    // The check mark and the enabled state are read from the focused property each time the menu
    // opens. setChecked does not emit triggered, so setting the mark here does not run
    // ToggleFormulaEdit.
    connect(pmProperty, &QMenu::aboutToShow, this, [this] {
        TqvProperty* p = FocusedProperty();
        miFormulaEdit->setChecked(p && p->FormulaEdit());
        miBreakInheritance->setEnabled(p && p->IsInherited());
    });
    FGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area the requested point is in viewport coordinates, hence the mapping through
    // viewport() rather than the grid itself.
    connect(FGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& APos) { pmProperty->popup(FGrid->viewport()->mapToGlobal(APos)); });

    // A double click on a property row defines it; on the inheritance path
    // it applies the type again.
    FForm->txtInheritancePath->installEventFilter(this);

    // Drags of rows inside the grid.
    FGrid->viewport()->installEventFilter(this);
    // The grid calls these two hooks during a drag. They rely on FDragged, which eventFilter sets
    // on the mouse press that comes before the drag.
    FGrid->OnDragOver = [this](TqvcxTreeList* AGrid, QObject* ASource, const QPoint& APos, bool& Accept) {
        DragOver(AGrid, ASource, APos, Accept);
    };
    FGrid->OnDragDrop = [this](TqvcxTreeList* AGrid, QObject* ASource, const QPoint& APos) {
        DragDrop(AGrid, ASource, APos);
    };
}

// Handles double clicks on the inheritance path and on property rows, and notes which property a
// press lands on. Only the handled double clicks return true and stop there; the rest go on to the
// widget, so selecting and starting a drag still work.
bool TqvPropertyCommands::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == FForm->txtInheritancePath && AEvent->type() == QEvent::MouseButtonDblClick) {
        ReapplyType();
        return true;
    }
    if (AWatched == FGrid->viewport() && AEvent->type() == QEvent::MouseButtonDblClick) {
        auto* m = static_cast<QMouseEvent*>(AEvent);
        TqvcxTreeListNode* row = FGrid->NodeAt(m->position().toPoint());
        if (m->button() == Qt::LeftButton && row && row->GetDataAsProperty()) {
            // The clicked cell is made current first, because EditProperty takes no row and works
            // on the focused one.
            FGrid->setCurrentIndex(FGrid->indexAt(m->position().toPoint()));
            EditProperty();
            return true;
        }
    }
    if (AWatched == FGrid->viewport() && AEvent->type() == QEvent::MouseButtonPress) {
        auto* m = static_cast<QMouseEvent*>(AEvent);
        TqvcxTreeListNode* row = FGrid->NodeAt(m->position().toPoint());
        // A press on a group row or on empty space stores null, and DragOver then refuses the
        // drag. This also replaces a property left over from an earlier press.
        FDragged = row ? row->GetDataAsProperty() : nullptr;
    }
    return QObject::eventFilter(AWatched, AEvent);
}

// ---- Helpers ------------------------------------------------------------------------------------

void TqvPropertyCommands::ExpandGroups()
{
    // Rows the grid re-sorts lose their expansion.
    for (int i = 0; i < FGrid->Root()->Count(); ++i)
        FGrid->expand(FGrid->IndexOfNode(FGrid->Root()->GetNodeItem(i)));
}

void TqvPropertyCommands::Posted()
{
    // The dialog's later edits go on in a group of their own.
    if (FGrid->OnPosted)
        FGrid->OnPosted();
}

// Frame for a command that changes the model: opens a named change group, runs AWork, posts, and
// lets the grid start its next group. AWork may open a dialog and return without doing anything;
// the group is posted all the same, but ChangesMade stays as it was.
template <class F>
void TqvPropertyCommands::InGroup(const QString& AName, F AWork)
{
    // A command cancelled in its dialog records nothing and leaves nothing
    // to save.
    const uint32_t group = NewChangeGroup(AName);
    try {
        AWork();
    } catch (...) {
        // A failed command may have recorded part of its work. That part is posted and marked as
        // something to save before the exception goes on; without this the group would stay open
        // for whatever edit comes next.
        if (ChangesRecordedSince(group))
            FForm->ChangesMade = true;
        PostChanges();
        Posted();
        throw;
    }
    // Asked before PostChanges, as in the failure path. The flag is only ever set to true here, so
    // a command without effect does not wipe out earlier unsaved changes.
    const bool changed = ChangesRecordedSince(group);
    PostChanges();
    Posted();
    ExpandGroups();
    if (changed)
        FForm->ChangesMade = true;
}

// Null when no row is focused or the focused row carries no property, as with a group row.
// Commands for a single property do nothing then.
TqvProperty* TqvPropertyCommands::FocusedProperty() const
{
    TqvcxTreeListNode* row = FGrid->FocusedNode();
    return row ? row->GetDataAsProperty() : nullptr;
}

// Group in which a new property starts. It is the name shown in the focused group row, or in the
// parent row of a focused property: with a property under "Size" focused, the result is "Size".
// Without a focused row it is empty.
QString TqvPropertyCommands::DefaultGroup() const
{
    TqvcxTreeListNode* row = FGrid->FocusedNode();
    if (!row)
        return QString();
    if (TqvPropertyGrid::IsGroupNode(row))
        return GroupRowName(row);
    return GroupRowName(row->Parent());
}

// Finds the cell editor among the viewport's children, nested ones included, so a line edit inside
// a container widget counts as well.
QWidget* TqvPropertyCommands::OpenCellEditor() const
{
    if (!FGrid->Editing())
        return nullptr;
    for (QWidget* w : FGrid->viewport()->findChildren<QWidget*>()) {
        // Qt hides a closed editor and deletes it later, so a hidden one may still be among the
        // children and must not receive text.
        if (!w->isVisible())
            continue;
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w))
            return w;
    }
    return nullptr;
}

// Makes sure a text editor is open on the focused row's formula cell. Returns false without a
// property, or when the property is locked by user or system, so callers need no lock check of
// their own.
bool TqvPropertyCommands::StartFormulaEditing()
{
    TqvcxTreeListNode* row = FGrid->FocusedNode();
    TqvProperty* p = row ? row->GetDataAsProperty() : nullptr;
    if (!p || p->UserLocked() || p->SystemLocked())
        return false;
    const QModelIndex formula = FGrid->IndexOfNode(row, TqvPropertyGrid::ciFormula);
    // An editor already open on the formula cell is left alone, which keeps its cursor and
    // selection; InsertText and InsertSpecial depend on both. Only an editor on another cell is
    // closed.
    if (FGrid->currentIndex() != formula) {
        FGrid->CloseEditor();
        FGrid->setCurrentIndex(formula);
    }
    if (!FGrid->Editing()) {
        FGrid->setFocus();
        FGrid->edit(formula);
    }
    // edit() may open nothing, or a widget that is not a text editor. Looking for the result
    // covers both, and after true OpenCellEditor gives the caller a usable widget.
    return OpenCellEditor() != nullptr;
}

// ---- Adding and defining ------------------------------------------------------------------------

void TqvPropertyCommands::AddProperty()
{
    AddToActionLog(QStringLiteral("Add button clicked in Properties Window"));
    TqvTreeObject* item = FForm->Item();
    if (!item)
        return;
    FGrid->CloseEditor();
    // Read before the dialog opens, since the focused row may be another one once the new
    // property's row exists.
    const QString group = DefaultGroup();
    TqvGuardedRef<TqvProperty> added;
    InGroup(QStringLiteral("Add Property"), [&] { added = TEditPropertyForm::ExecuteNew(item, group, FForm); });
    // The reference is null when the dialog was cancelled, and FindData is null when the grid has
    // no row for the property; in both cases the focus stays where it is.
    if (TqvProperty* p = added.Get())
        if (TqvcxTreeListNode* row = FGrid->Model()->FindData(p))
            FGrid->setCurrentIndex(FGrid->IndexOfNode(row, TqvPropertyGrid::ciFormula));
}

void TqvPropertyCommands::InsertProperty()
{
    AddToActionLog(QStringLiteral("Insert button clicked in Properties Window"));
    TqvTreeObject* item = FForm->Item();
    if (!item)
        return;
    FGrid->CloseEditor();
    const QString group = DefaultGroup();
    // Remembered before the dialog for the same reason as the group. Being guarded, it can be
    // tested again after the dialog closes.
    TqvGuardedRef<TqvProperty> focused(FocusedProperty());
    TqvGuardedRef<TqvProperty> added;
    InGroup(QStringLiteral("Insert Property"), [&] {
        // The new property takes over the focused one's order index: with the focused property at
        // 3, it is given 3. Without a focused property it keeps the place it was created in. This
        // runs inside the group, so creating and placing are recorded together.
        added = TEditPropertyForm::ExecuteNew(item, group, FForm);
        // Its row goes before the focused one.
        if (added.Get() && focused.Get() && focused.Get() != added.Get())
            added->SetOrderIndex(focused->GetOrderIndex());
    });
    if (TqvProperty* p = added.Get())
        if (TqvcxTreeListNode* row = FGrid->Model()->FindData(p)) {
            FGrid->setFocus();
            FGrid->setCurrentIndex(FGrid->IndexOfNode(row, TqvPropertyGrid::ciFormula));
        }
}

void TqvPropertyCommands::EditProperty()
{
    TqvProperty* p = FocusedProperty();
    TqvTreeObject* item = FForm->Item();
    if (!p || !item)
        return;
    FGrid->CloseEditor();
    // Copied now, because after the dialog the property may already have its new name and the old
    // one would be lost.
    const QString oldName = p->GetName();
    TqvGuardedRef<TqvProperty> defined;
    InGroup(QStringLiteral("Edit Property"), [&] {
        // A variable of its own for the dialog to work on. It is read and tested for null
        // afterwards, so the code below uses it rather than p.
        TqvProperty* edited = p;
        if (!TEditPropertyForm::ExecuteEdit(edited, FForm))
            return;
        defined = edited;
        // A rename from "Width" to "W" calls Refactor with both names, in the same change group as
        // the edit. The comparison is case-sensitive, so "width" to "Width" counts as a rename
        // too.
        if (edited && edited->GetName() != oldName)
            item->Properties()->Refactor(oldName, edited->GetName());
    });
    if (TqvProperty* q = defined.Get())
        if (TqvcxTreeListNode* row = FGrid->Model()->FindData(q))
            FGrid->setCurrentIndex(FGrid->IndexOfNode(row, TqvPropertyGrid::ciFormula));
}

// ---- Deleting and moving ------------------------------------------------------------------------

void TqvPropertyCommands::DeleteProperties()
{
    TqvTreeObject* item = FForm->Item();
    if (!item)
        return;
    FGrid->CloseEditor();
    // Asked before InGroup, so answering No opens no change group. The same order is used for the
    // question in BreakInheritance.
    if (DialogService()->MessageDlg(QStringLiteral("Are you sure you want to delete the selected properties?"),
                                    mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    InGroup(QStringLiteral("Delete Properties"), [&] {
        // Each selected row, and every row of a selected group row, once.
        QList<TqvGuardedRef<TqvProperty>> doomed;
        // A row can be reached twice, by itself and through its selected group row. The set keeps
        // it from being listed twice.
        QSet<TqvProperty*> seen;
        auto collect = [&](TqvcxTreeListNode* ARow) {
            TqvProperty* p = ARow->GetDataAsProperty();
            if (p && !seen.contains(p)) {
                seen.insert(p);
                doomed << TqvGuardedRef<TqvProperty>(p);
            }
        };
        // GetNodeItem(0) is null for an empty grid, which ends the loop at once. Only collecting
        // happens here; deleting waits until the walk is over, as it could remove rows the walk
        // still needs.
        for (TqvcxTreeListNode* n = FGrid->Root()->GetNodeItem(0); n; n = n->GetNext()) {
            if (!FGrid->NodeSelected(n))
                continue;
            if (TqvPropertyGrid::IsGroupNode(n)) {
                for (int i = 0; i < n->Count(); ++i)
                    collect(n->GetNodeItem(i));
            } else {
                collect(n);
            }
        }
        // The lock and the list update each need their counterpart on every way out. They are
        // undone in reverse order, both after the loop and in the catch block, before InGroup sees
        // the exception.
        LockApplyType(true);
        TqvPropertyList* list = item->Properties();
        list->BeginUpdate();
        try {
            // Deleting one property may remove another in the list; its guarded reference then
            // gives null and it is skipped.
            for (qsizetype i = doomed.size() - 1; i >= 0; --i)
                if (TqvProperty* p = doomed[i].Get())
                    p->Delete();
        } catch (...) {
            list->EndUpdate();
            LockApplyType(false);
            throw;
        }
        list->EndUpdate();
        LockApplyType(false);
    });
}

// Swaps places with the neighbouring row: a property with the property next to it in the same
// group, or a whole group with the next group. A mixed pair, or a row at the end of its list, does
// nothing.
void TqvPropertyCommands::Move(bool AUp)
{
    TqvcxTreeListNode* row = FGrid->FocusedNode();
    TqvcxTreeListNode* sibling = SiblingRow(row, AUp);
    if (!row || !sibling)
        return;
    TqvProperty* p = row->GetDataAsProperty();
    TqvProperty* s = sibling->GetDataAsProperty();
    if (p && s) {
        FGrid->CloseEditor();
        TqvGuardedRef<TqvProperty> moved(p);
        // The column is kept so the cursor stays in the same cell across repeated moves. Without a
        // current cell column() is -1, which becomes 0.
        const int column = std::max(0, FGrid->currentIndex().column());
        InGroup(AUp ? QStringLiteral("Property Move Up") : QStringLiteral("Property Move Down"),
                [&] { p->MoveTo(s, AUp ? mpaAbove : mpaBelow); });
        // The old row pointer is not used after the move; the row is looked up again from the
        // property.
        if (TqvcxTreeListNode* again = moved.Get() ? FGrid->Model()->FindData(moved.Get()) : nullptr)
            FGrid->setCurrentIndex(FGrid->IndexOfNode(again, column));
        return;
    }
    if (TqvPropertyGrid::IsGroupNode(row) && TqvPropertyGrid::IsGroupNode(sibling))
        MoveGroup(row, sibling, AUp);
}

void TqvPropertyCommands::MoveGroup(TqvcxTreeListNode* ARow, TqvcxTreeListNode* ASibling, bool AUp)
{
    TqvTreeObject* item = FForm->Item();
    // An empty neighbour has no property to move next to, and the check also keeps Count() - 1
    // below from becoming -1.
    if (!item || ASibling->Count() == 0)
        return;
    FGrid->CloseEditor();
    // Copied out of the row now, because the reload at the end may replace ARow.
    const QString name = GroupRowName(ARow);
    const QString group = name == cOther ? QString() : name;
    TqvPropertyList* list = item->Properties();
    // Gathered from the property list and not from the rows, in list order. Names are compared
    // without regard to case, so "size" and "Size" move together.
    QList<TqvProperty*> members;
    for (int i = 0; i < list->Count(); ++i)
        // The row "Other" holds the properties without group and those
        // named "Other" alike.
        if (TqvPropertyGrid::GroupName(list->GetProperty(i)).compare(name, Qt::CaseInsensitive) == 0)
            members << list->GetProperty(i);
    // The outer edge of the neighbour group: its first property when moving up, its last when
    // moving down. The members then pass the whole group, not just one row.
    TqvProperty* anchor =
        (AUp ? ASibling->GetNodeItem(0) : ASibling->GetNodeItem(ASibling->Count() - 1))->GetDataAsProperty();
    if (!anchor || members.isEmpty())
        return;
    InGroup(AUp ? QStringLiteral("Property Group Up") : QStringLiteral("Property Group Down"), [&] {
        TqvFormList* forms = FormList();
        if (forms)
            forms->BeginUpdate();
        try {
            // The two directions run in opposite order so the members keep theirs. Up, with
            // members A, B and anchor X: A X, then A B X. Down, from the last member: X B, then X
            // A B. A forward loop going down would end as X B A.
            if (AUp)
                for (TqvProperty* p : members)
                    p->MoveTo(anchor, mpaAbove);
            else
                for (qsizetype i = members.size() - 1; i >= 0; --i)
                    members[i]->MoveTo(anchor, mpaBelow);
        } catch (...) {
            // The form list may be null, so both ends of the update are guarded. It is ended here
            // as well, or a failed move would leave it in its update state.
            if (forms)
                forms->EndUpdate();
            throw;
        }
        if (forms)
            forms->EndUpdate();
    });
    // The group rows follow the new order.
    FForm->LoadProperties(item, QString());
    // The group row is found by name among the reloaded rows, with the empty name for "Other". It
    // is both made current and selected, so the command can be repeated straight away.
    if (TqvcxTreeListNode* g = FGrid->GroupNode(group, false)) {
        FGrid->setCurrentIndex(FGrid->IndexOfNode(g, 0));
        FGrid->SetNodeSelected(g, true);
    }
}

// ---- Formula composing --------------------------------------------------------------------------

void TqvPropertyCommands::InsertText(const QString& AText)
{
    // The text only goes into the open editor; no change group is opened here. It replaces the
    // editor's selection if there is one.
    if (!StartFormulaEditing())
        return;
    ReplaceEditorSelection(OpenCellEditor(), AText);
}

void TqvPropertyCommands::InsertSpecial(const QString& AFunction)
{
    AddToActionLog(QStringLiteral("() Button Clicked in Estimating Properties Frame"));
    if (!StartFormulaEditing())
        return;
    QWidget* editor = OpenCellEditor();
    // Without a selection the whole formula is wrapped: "[A] + 1" becomes "RoundUp([A] + 1)". With
    // only "[A]" selected it becomes "RoundUp([A]) + 1", and an empty formula becomes "RoundUp()".
    SelectAllIfNone(editor);
    const QString selected = SelectedEditorText(editor);
    QString head = QStringLiteral("(");
    if (AFunction == QLatin1String("RoundUp( )"))
        head = QStringLiteral("RoundUp(");
    else if (AFunction == QLatin1String("RoundDown( )"))
        head = QStringLiteral("RoundDown(");
    ReplaceEditorSelection(editor, head + selected + QLatin1Char(')'));
}

void TqvPropertyCommands::InsertPropertyFormula()
{
    AddToActionLog(QStringLiteral("Insert Formula button clicked in Properties Window"));
    TqvProperty* p = FocusedProperty();
    if (!p)
        return;
    QString text;
    if (!TInsertIntoFormulaForm::Execute(p, text, FForm))
        return;
    // Looked up after the dialog has closed. Unlike InsertText, this command does not open an
    // editor itself; the text is used only when one is open at this point.
    if (QWidget* editor = OpenCellEditor())
        ReplaceEditorSelection(editor, text);
}

void TqvPropertyCommands::FormLayout()
{
    if (TqvTreeObject* item = FForm->Item())
        TInputLayoutForm::Execute(item);
}

// ---- Clipboard ----------------------------------------------------------------------------------

void TqvPropertyCommands::Copy()
{
    // Collects like DeleteProperties: selected rows, plus the rows of selected group rows, with
    // Contains keeping out duplicates. The list lives only for this call, and with nothing
    // selected CopyProperties gets an empty one.
    TqvSimplePropertyList list;
    for (TqvcxTreeListNode* n = FGrid->Root()->GetNodeItem(0); n; n = n->GetNext()) {
        if (!FGrid->NodeSelected(n))
            continue;
        if (TqvPropertyGrid::IsGroupNode(n)) {
            for (int i = 0; i < n->Count(); ++i)
                if (TqvProperty* p = n->GetNodeItem(i)->GetDataAsProperty(); p && !list.Contains(p))
                    list.Add(p);
        } else if (TqvProperty* p = n->GetDataAsProperty(); p && !list.Contains(p)) {
            list.Add(p);
        }
    }
    CopyProperties(&list);
}

void TqvPropertyCommands::Paste()
{
    TqvTreeObject* item = FForm->Item();
    if (!item)
        return;
    FGrid->CloseEditor();
    TqvcxTreeListNode* row = FGrid->FocusedNode();
    TqvProperty* pasted = nullptr;
    // The focused row decides the target: at a property, into the group of a group row, or into
    // the item without a group name.
    if (TqvProperty* p = row ? row->GetDataAsProperty() : nullptr)
        pasted = PastePropertiesAt(p);
    else if (TqvPropertyGrid::IsGroupNode(row))
        pasted = PastePropertiesAt(item, GroupRowName(row));
    else
        pasted = PastePropertiesAt(item, QString());
    // The clipboard posted its own group.
    Posted();
    ExpandGroups();
    // InGroup is not used here, so the flag is set by hand; a null result means nothing was
    // pasted.
    if (pasted)
        FForm->ChangesMade = true;
}

void TqvPropertyCommands::CopyFormula()
{
    if (TqvProperty* p = FocusedProperty())
        ClipboardService()->SetText(p->GetFormula());
}

// Copies the result text, where CopyFormula copies the formula behind it.
void TqvPropertyCommands::CopyResult()
{
    if (TqvProperty* p = FocusedProperty())
        ClipboardService()->SetText(p->GetResultText());
}

// ---- Other menu commands ------------------------------------------------------------------------

void TqvPropertyCommands::Recalculate()
{
    TqvProperty* p = FocusedProperty();
    if (!p)
        return;
    // Runs outside InGroup and leaves ChangesMade alone: recalculating does not count as an edit.
    // Afterwards the property's row is updated and the grid is laid out and repainted.
    p->Invalidate(false);
    if (TqvcxTreeListNode* row = FGrid->Model()->FindData(p))
        FGrid->UpdateNode(row);
    FGrid->doItemsLayout();
    FGrid->viewport()->update();
}

void TqvPropertyCommands::BreakInheritance()
{
    TqvProperty* p = FocusedProperty();
    if (!p || !p->IsInherited())
        return;
    if (DialogService()->MessageDlg(QStringLiteral("Are you sure you want to break the inheritance on this property?"),
                                    mtWarning, mbYes | mbNo) != mrYes)
        return;
    InGroup(QStringLiteral("Break Inheritance"), [&] { p->SetIsInherited(false); });
}

void TqvPropertyCommands::ToggleFormulaEdit()
{
    // The editor is closed before the mode changes, so one opened under the old mode does not stay
    // on the cell. The menu's check mark is not set here; it is read again when the menu next
    // opens.
    FGrid->CloseEditor();
    if (TqvProperty* p = FocusedProperty())
        p->ForceFormulaEdit(!p->FormulaEdit());
}

void TqvPropertyCommands::Refresh() { FForm->LoadProperties(FForm->Item(), QString()); }

void TqvPropertyCommands::ReapplyType()
{
    TqvTreeObject* item = FForm->Item();
    if (!item)
        return;
    // The grid's update spans the whole command, including the posting and expanding in InGroup,
    // and is ended on failure too. The reload comes after the end of the update.
    FGrid->MyBeginUpdate();
    try {
        InGroup(QStringLiteral("Apply Type"), [&] { item->ApplyType(true); });
    } catch (...) {
        FGrid->MyEndUpdate();
        throw;
    }
    FGrid->MyEndUpdate();
    FForm->LoadProperties(item, QStringLiteral("Name"));
}

// ---- Events -------------------------------------------------------------------------------------

void TqvPropertyCommands::UpdateEventItems()
{
    TqvTreeObject* item = FForm->Item();
    const QList<QAction*> actions = pmEvents->actions();
    const QList<TqvEventMenuItem>& events = EventMenuItems();
    // Action i belongs to entry i; the double bound keeps the loop inside the shorter list.
    // Without an item no entry is bold.
    for (int i = 0; i < actions.size() && i < events.size(); ++i) {
        QFont f = actions[i]->font();
        // Bold when the property the item makes is there.
        f.setBold(item && item->Properties()->ByName(events[i].Property));
        actions[i]->setFont(f);
    }
}

void TqvPropertyCommands::AddEvent(const TqvEventMenuItem& AEvent)
{
    TqvTreeObject* item = FForm->Item();
    if (!item)
        return;
    FGrid->CloseEditor();
    TqvGuardedRef<TqvProperty> script;
    InGroup(QStringLiteral("Add Event"),
            [&] { script = item->Properties()->CreateEventProperty(AEvent.Property, AEvent.Parameters); });
    // The editor opens after InGroup has posted, so what is written there does not belong to the
    // "Add Event" group. The cast gives null for an empty reference or another kind of property,
    // and no editor opens then.
    if (auto* s = dynamic_cast<TqvScriptProperty*>(script.Get()))
        s->ExecuteScriptEditor();
}

// ---- Drag and drop ------------------------------------------------------------------------------

void TqvPropertyCommands::DragOver(TqvcxTreeList*, QObject* ASource, const QPoint& APos, bool& Accept)
{
    // Refused unless proven otherwise, so each early return below means "no drop here". Drags from
    // other widgets fail the source test, and those that began off a property row have no
    // FDragged.
    Accept = false;
    if (ASource != FGrid || !FDragged.Get())
        return;
    const QModelIndex index = FGrid->indexAt(APos);
    TqvcxTreeListNode* row = FGrid->Model()->NodeOfIndex(index);
    if (!row)
        return;
    // A group row takes a drop in any column, a property row only in its formula column. DragDrop
    // applies the same rule to the drop point, so the two must be changed together.
    Accept = TqvPropertyGrid::IsGroupNode(row) ||
             (index.column() == TqvPropertyGrid::ciFormula && row->GetDataAsProperty());
    // Moving the current cell shows the user where the drop would go.
    if (Accept)
        FGrid->setCurrentIndex(FGrid->IndexOfNode(row, TqvPropertyGrid::ciFormula));
}

void TqvPropertyCommands::DragDrop(TqvcxTreeList*, QObject* ASource, const QPoint& APos)
{
    // Taken and cleared before the checks, so no way out leaves a finished drag's property behind
    // for the next one.
    TqvProperty* d = FDragged.Get();
    FDragged.Clear();
    if (ASource != FGrid || !d)
        return;
    const QModelIndex index = FGrid->indexAt(APos);
    TqvcxTreeListNode* row = FGrid->Model()->NodeOfIndex(index);
    if (!row)
        return;
    if (TqvPropertyGrid::IsGroupNode(row))
        DropOnGroup(d, row);
    else if (TqvProperty* t = row->GetDataAsProperty(); t && index.column() == TqvPropertyGrid::ciFormula)
        DropOnFormula(d, t);
}

void TqvPropertyCommands::DropOnFormula(TqvProperty* D, TqvProperty* T)
{
    if (!D || !T || !T->CanEditFormula())
        return;
    // Asks only when the formula or the result is inherited. With another inherit action the
    // inheritance ends below without a question.
    if (T->IsInherited() && (T->InheritAction() == iaInheritFormula || T->InheritAction() == iaInheritResult) &&
        DialogService()->MessageDlg(QStringLiteral("Editing this property will cause it to no longer be inherited.\n"
                                                   "Do you want to continue?"),
                                    mtWarning, mbYes | mbNo) != mrYes)
        return;
    // Guarded because it is used again from the timer, when the property may be gone.
    TqvGuardedRef<TqvProperty> target(T);
    InGroup(QStringLiteral("Property Change"), [&] {
        // Inheritance ends before the formula is set, both in one change group. The name is
        // appended in square brackets: dropping "Width" on the formula "2 * " gives "2 * [Width]".
        T->SetIsInherited(false);
        T->SetFormula(T->GetFormula() + QLatin1Char('[') + D->GetName() + QLatin1Char(']'));
    });
    // The editor opens once the drag has ended (its end resets the grid's
    // state, which would leave an editor opened now orphaned).
    QTimer::singleShot(0, FGrid, [this, target] {
        if (TqvcxTreeListNode* row = target.Get() ? FGrid->Model()->FindData(target.Get()) : nullptr) {
            const QModelIndex formula = FGrid->IndexOfNode(row, TqvPropertyGrid::ciFormula);
            FGrid->setFocus();
            FGrid->setCurrentIndex(formula);
            FGrid->edit(formula);
        }
    });
}

void TqvPropertyCommands::DropOnGroup(TqvProperty* D, TqvcxTreeListNode* AGroupRow)
{
    if (!D || !AGroupRow)
        return;
    const QString group = GroupRowName(AGroupRow);
    // A drop on the property's own group stops before InGroup, so no empty group is posted.
    if (D->Group() == group)
        return;
    InGroup(QStringLiteral("Property Group"), [&] { D->SetGroup(group); });
}

// ---- Keys ---------------------------------------------------------------------------------------

void InstallPropertyGridCommands()
{
    // Fills the shared table of commands that take the dialog as argument. The commands object is
    // looked up on each call, so one installation serves every dialog, and a null dialog or one
    // without such a child is ignored.
    TqvPropertyGridCommands& c = PropertyGridCommands();
    // Captured by copy below, because the stored functions outlive this one.
    auto of = [](TPropertiesForm* AForm) { return AForm ? AForm->findChild<TqvPropertyCommands*>() : nullptr; };
    c.MoveUp = [of](TPropertiesForm* AForm) {
        if (TqvPropertyCommands* p = of(AForm))
            p->MoveUp();
    };
    c.MoveDown = [of](TPropertiesForm* AForm) {
        if (TqvPropertyCommands* p = of(AForm))
            p->MoveDown();
    };
    c.Copy = [of](TPropertiesForm* AForm) {
        if (TqvPropertyCommands* p = of(AForm))
            p->Copy();
    };
    c.Paste = [of](TPropertiesForm* AForm) {
        if (TqvPropertyCommands* p = of(AForm))
            p->Paste();
    };
}
