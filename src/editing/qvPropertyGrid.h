#pragma once
// Every property of one item as a grid grouped by the properties' group: one
// group row per group ("Other" for none), one row per listed property bound
// to it. Each cell the user changes is written back at once in a change group
// "Property Change" of its own, posted; the rows follow the model through the
// owner's broadcaster notifications.
#include "model/qvEditProperties.h"
#include "model/qvObjectGuard.h"
#include "model/qvProperties.h"
#include "shell/qvcxTreeList.h"

#include <QStringList>
#include <functional>

class TqvTreeObject;

// Closes the view's open cell editor, first writing its value back when it
// differs from the cell's.
void CommitEditor(QAbstractItemView* AView, QWidget* AEditor);
// Commits and closes the editor open on the view's current cell, wherever
// the focus is (a click on OK may have taken it already).
void CommitOpenEditor(QAbstractItemView* AView, bool AEditing);

enum TPropertiesShowMode { smInput, smNormal, smShowHidden, smShowAll };
extern const QStringList PropertiesShowModeStrings;

class TqvPropertyGrid : public TqvcxTreeList
{
    Q_OBJECT
public:
    enum {
        ciName = 0,
        ciFormula,
        ciInputUnits,
        ciAdjust,
        ciResult,
        ciUnits,
        ciLocked,
        ciHidden,
        ciInput,
        ciGroup,
        ciCount
    };

    explicit TqvPropertyGrid(QWidget* AParent = nullptr);
    using TqvcxTreeList::edit;

    // The control name of a column ("cxColumnFormula"); its width is kept
    // under "Column" + that name.
    static QString ColumnName(int AColumn);

    // Rebuilds every row for the item and focuses the property named
    // FocusProp (ignoring case), else the row focused before.
    void LoadProperties(TqvTreeObject* AObject, const QString& FocusProp);
    TqvTreeObject* Item() const { return FItem.Get(); }
    TPropertiesShowMode ShowMode() const { return FShowMode; }
    void SetShowMode(TPropertiesShowMode AMode);
    bool PropertyShouldBeVisible(const TqvProperty* AProperty) const;
    // Writes a property row's cells from its property (no write-back).
    void UpdateNode(TqvcxTreeListNode* ANode);
    // Orders the group rows by the setting "PROPERTYGROUPS".
    void SortGroupNodes();
    // The group row of that name ("Other" for an empty one); made when
    // ACreate and missing.
    TqvcxTreeListNode* GroupNode(const QString& AGroup, bool ACreate);
    static QString GroupName(const TqvProperty* AProperty);
    static bool IsGroupNode(const TqvcxTreeListNode* ANode) { return ANode && !ANode->GetDataAsProperty(); }
    // Blue text: the Formula and Result cells of a property whose result
    // differs from its formula, a units cell showing other than its stored text.
    static bool CellIsBlue(TqvcxTreeListNode* ANode, int AColumn);

    // Column widths: read from the folder's "Column" + name, and stored
    // there (undoably) when the user resizes a column.
    void SetColumns(TqvTreeObject* AFolder);

    // Whether the cell may be edited now; asks before an inherited property
    // stops being inherited.
    bool CanEditCell(TqvcxTreeListNode* ANode, int AColumn);
    // The cell's new value written to its property, in a posted change group
    // "Property Change".
    void NodeChanged(TqvcxTreeListNode* ANode, int AColumn, const QVariant& AValue);

    // Broadcaster notifications, handed on by the dialog.
    void PropertyAdded(TqvProperty* AProperty);
    void PropertyChanged(TqvProperty* AProperty);
    void PropertyOrderChanged();
    void ObjectMovedTo(TqvObject* AObject);
    void PropertyRemoved(TqvProperty* AProperty);

    // The properties whose formula the grid changed (deleted ones drop out).
    TqvSimplePropertyList* ChangedPropertyList() { return &FChangedPropertyList; }

    // The owner's part: a value changed; "Type" changed (the owner applies
    // the type); the inheritance path may have changed; the grid is on the
    // visible page.
    std::function<void()> OnChangesMade;
    std::function<void()> OnTypeChanged;
    std::function<void()> OnInheritancePathChanged;
    std::function<bool()> IsActivePage;
    // Runs after the grid posted a change group of its own.
    std::function<void()> OnPosted;

    // Commits an open cell editor (its pending text is written).
    void CloseEditor();

protected:
    bool edit(const QModelIndex& AIndex, EditTrigger ATrigger, QEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;

private:
    TqvcxTreeListNode* AddPropertyNode(TqvProperty* AProperty, bool AByOrderIndex);
    TqvEditProperties* EditPropertiesFor(TqvcxTreeListNode* ANode, int AColumn);
    void OpenEditorByRule();
    void MoveToGroup(TqvcxTreeListNode* ANode, TqvcxTreeListNode* AGroup, int ABefore);
    void DropEmptyGroup(TqvcxTreeListNode* AGroup);

    TqvGuardedRef<TqvTreeObject> FItem;
    TqvGuardedRef<TqvTreeObject> FColumnsFolder;
    TPropertiesShowMode FShowMode = smNormal;
    TqvSimplePropertyList FChangedPropertyList{true};
    TqvEditProperties FUnitsEditProperties{ekComboBox};
    TqvEditProperties FTextEditProperties{ekPlain};
    bool FSettingColumns = false;
};
