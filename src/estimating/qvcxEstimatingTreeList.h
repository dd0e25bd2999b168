#pragma once
// The estimating grid's columns: a column may bring a units column beside it
// (ShowUnits), and a units column shows the units text of the property its
// served column shows (IsUnitsColumn, UnitForColumn). The grid that makes
// only such columns is the tree list with this column class.
#include "shell/qvcxTreeList.h"

class TqvcxEstimatingTreeListColumn : public TqvcxTreeListColumn
{
public:
    bool ShowUnits = false;
    bool IsUnitsColumn = false;
    // For a units column: the caption of the column whose units it shows.
    QString UnitForColumn;

    // A units column holds the units text of the property named by
    // UnitForColumn (empty without it); any other column the usual value.
    bool ReadCell(TqvTreeObject* AObject, QVariant& AValue) const override;
    void WriteExtra(QDataStream& AStream) const override;
    void ReadExtra(QDataStream& AStream) override;
};

// The column as an estimating column; nil for any other.
TqvcxEstimatingTreeListColumn* AsEstimatingColumn(TqvcxTreeListColumn* AColumn);

class TqvcxEstimatingTreeList : public TqvcxTreeList
{
    Q_OBJECT
public:
    // Rows read the columns no footer sums when first shown: the tab's first
    // showing calculates what it shows and what its sums need.
    explicit TqvcxEstimatingTreeList(QWidget* AOwner = nullptr) : TqvcxTreeList(AOwner)
    {
        Model()->ValuesOnDemand = true;
    }
    TColumnClass GetTreeListColumnClass() const override;
    TqvcxEstimatingTreeListColumn* EstimatingColumn(int AIndex) const { return AsEstimatingColumn(Column(AIndex)); }

protected:
    // A template dragged from a templates side panel is offered to the
    // owner's OnDragOver and OnDragDrop with the panel's list as source;
    // other drags take the base handling.
    void dragEnterEvent(QDragEnterEvent* AEvent) override;
    void dragMoveEvent(QDragMoveEvent* AEvent) override;
    void dropEvent(QDropEvent* AEvent) override;

private:
    bool FTemplateDrag = false;
};

// The value type names a layout and the columns editor use: "String",
// "Float", "Boolean", "Integer" and "Currency" (read as a number).
QString ColumnValueTypeName(QMetaType::Type AType);
QMetaType::Type ColumnValueTypeOf(const QString& AName);

class TqvEditProperties;

// The text a cell of an estimating grid shows: a number through its column's
// footer format when it has one, other numbers as the program writes them.
QString EstimatingCellText(TqvcxTreeListColumn* AColumn, const QVariant& AValue);
// The editor settings for the property a cell edits, nil when the cell is
// not editable (a units column, a locked property, an inherited one the user
// keeps). A property the edit makes, or makes the object's own, is changed
// inside a "Property Change" group opened here; AEditGroup holds the handle
// of the caller's edit group (0: none; one left open is cancelled first).
TqvEditProperties* EstimatingCellEditProperties(TqvcxTreeListColumn* AColumn, TqvcxTreeListNode* ANode,
                                                uint32_t& AEditGroup);
// The editor family of the property a cell shows, for drawing the cell
// outside the grid (the printout): ekPlain when the object lacks the
// property or the column is a units column. Nothing is asked, made, changed
// or un-inherited.
TqvEditorKind EstimatingCellEditorKind(TqvcxTreeListColumn* AColumn, TqvcxTreeListNode* ANode);
