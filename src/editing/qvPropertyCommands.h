#pragma once
// The property commands of the properties dialog's Advanced page: its
// toolbar, the grid's context menu, the Insert Special and Events menus and
// drag and drop inside the grid. Each command acts on the grid's focused or
// selected rows; each that changes the model does so in a named change group
// of its own, posted, which the dialog's OK keeps and its Cancel takes back.
#include "model/qvObjectGuard.h"

#include <QObject>
#include <QStringList>

class QAction;
class QBoxLayout;
class QMenu;
class QPoint;
class QToolButton;
class QWidget;
class TPropertiesForm;
class TqvProperty;
class TqvPropertyGrid;
class TqvTreeObject;
class TqvcxTreeList;
class TqvcxTreeListNode;

// The items of the Events menu: caption, the script property it makes, its
// parameter names.
struct TqvEventMenuItem
{
    QString Caption;
    QString Property;
    QStringList Parameters;
};
const QList<TqvEventMenuItem>& EventMenuItems();

class TqvPropertyCommands : public QObject
{
    Q_OBJECT
public:
    // Builds the toolbar into ATools before its existing buttons (show mode,
    // refresh), the menus, and hooks the grid's double click and drags.
    TqvPropertyCommands(TPropertiesForm* AForm, QBoxLayout* ATools);

    // ---- Toolbar, in display order ----------------------------------------------------------
    QToolButton* tbAddProperty;
    QToolButton* tbInsertProperty;
    QToolButton* tbEditProperty;
    QToolButton* tbDeleteProperty;
    QToolButton* tbInsertPropertyFormula;
    QToolButton* tbInsertPlusProperty;
    QToolButton* tbInsertSubtractProperty;
    QToolButton* tbInsertMultiplyProperty;
    QToolButton* tbInsertDivideProperty;
    QToolButton* tbInsertLeftParanProperty;
    QToolButton* tbInsertRightParanProperty;
    QToolButton* tbInsertSpecial;
    QToolButton* tbCopy;
    QToolButton* tbPaste;
    QToolButton* tbMovePropertyUp;
    QToolButton* tbMovePropertyDown;
    QToolButton* tbFormLayout;
    QToolButton* tbAddEvent;

    // ---- Menus ---------------------------------------------------------------------------------
    QMenu* pmProperty;
    QAction* miProperties;
    QAction* miFormulaEdit;
    QAction* miDelete;
    QAction* miRecalculate;
    QAction* miBreakInheritance;
    QAction* miCopyFormula;
    QAction* miCopyResult;
    QAction* miCopy;
    QAction* miPaste;
    QMenu* pmInsertSpecial;
    QMenu* pmEvents;
    // Sets each event item bold when the property it makes exists (done
    // before the menu shows).
    void UpdateEventItems();

    // ---- Commands -----------------------------------------------------------------------------
    TqvProperty* FocusedProperty() const;
    // The group a new property gets: the focused group row's, or the focused
    // property row's group row ("Other" included); else empty.
    QString DefaultGroup() const;
    void AddProperty();
    void InsertProperty();
    // Defines the focused property; a changed name rewrites the references
    // to it in the item's other properties.
    void EditProperty();
    void DeleteProperties();
    void MoveUp() { Move(true); }
    void MoveDown() { Move(false); }
    // Replaces the open formula editor's selection by AText (starting the
    // editor of the focused property's Formula cell when none is open).
    void InsertText(const QString& AText);
    // "( )", "RoundUp( )", "RoundDown( )": wraps the selection, or the whole
    // formula when nothing is selected.
    void InsertSpecial(const QString& AFunction);
    void InsertPropertyFormula();
    void FormLayout();
    void Copy();
    void Paste();
    void CopyFormula();
    void CopyResult();
    void Recalculate();
    void BreakInheritance();
    void ToggleFormulaEdit();
    void Refresh();
    // Applies the item's type at once and reloads the grid.
    void ReapplyType();
    // Finds or makes the event's script property and opens the script editor.
    void AddEvent(const TqvEventMenuItem& AEvent);
    // What a drop does: D's name appended to T's formula, or D moved into
    // the group of the group row.
    void DropOnFormula(TqvProperty* D, TqvProperty* T);
    void DropOnGroup(TqvProperty* D, TqvcxTreeListNode* AGroupRow);

    // The open cell editor of the grid (a line or a memo), or nil.
    QWidget* OpenCellEditor() const;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void Move(bool AUp);
    void MoveGroup(TqvcxTreeListNode* ARow, TqvcxTreeListNode* ASibling, bool AUp);
    bool StartFormulaEditing();
    void Posted();
    void ExpandGroups();
    template <class F>
    void InGroup(const QString& AName, F AWork);
    void DragOver(TqvcxTreeList* AGrid, QObject* ASource, const QPoint& APos, bool& Accept);
    void DragDrop(TqvcxTreeList* AGrid, QObject* ASource, const QPoint& APos);

    TPropertiesForm* FForm;
    TqvPropertyGrid* FGrid;
    // The property row the mouse went down on: the one a drag carries.
    TqvGuardedRef<TqvProperty> FDragged;
};

// Fills the dialog's key commands (Ctrl+Up, Ctrl+Down, Ctrl+C, Ctrl+V).
void InstallPropertyGridCommands();
