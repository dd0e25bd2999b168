#pragma once
// The columns of the reports grid. A column shows, on each row's object,
// either a property (the one its caption names), a formula evaluated on the
// object (Formula), or the units of another column's property
// (IsUnitsColumn, with that column's caption in Formula). Each column is
// stored as one record of its settings ("component"), read back until the
// stream ends.
#include "model/qvValue.h"
#include "shell/qvTreeListModel.h"

#include <QDataStream>

#include <functional>

class TqvProperty;
class TqvPropertyList;
class TqvTreeObjectList;

class TqvcxGridColumn : public TqvcxTreeListColumn
{
public:
    // The formula of a formula column, or the caption of the column whose
    // units a units column shows.
    QString Formula;
    bool IsUnitsColumn = false;
    // A units column has been asked for this column.
    bool ShowUnits = false;

    // The value type by name: "String", "Integer", "Float", "Currency",
    // "Boolean" or "DateTime" (a currency is held as a floating number).
    QString ValueTypeName() const { return FValueTypeName; }
    void SetValueTypeName(const QString& AName);
    // Whether the value type counts as numeric for dates too.
    bool IsNumericOrDate() const { return IsNumeric() || ValueType == QMetaType::QDateTime; }

    // The cell of the object (see the unit's comment): a units column holds
    // the units text; a formula column the formula's result as the value
    // type (empty when it is not of that type, so an error counts in no
    // summary); a property column the property's result as the value type,
    // a number property's rounded to its decimal places. Every read sets
    // the cell.
    bool ReadCell(TqvTreeObject* AObject, QVariant& AValue) const override;

    // The column's record; a read that meets damage raises EqvException.
    void WriteComponent(QDataStream& AStream, bool AVisible, int AWidth) const;
    void ReadComponent(QDataStream& AStream, bool& AVisible, int& AWidth);

    // The property the caption names in the list (nil when none). The place
    // it had in the last list is tried first: property names come from the
    // text pool, so one pointer compare confirms it, and a fill looks each
    // column's property up by name only where the lists differ.
    TqvProperty* CaptionProperty(TqvPropertyList* AList) const;

private:
    // The value ReadCell sets.
    QVariant ReportCell(TqvTreeObject* AObject) const;
    QString FValueTypeName = QStringLiteral("String");
    mutable QString FCaptionKey;
    mutable QString FCaptionKeyOf;
    mutable int FCaptionHint = -1;
};

class TqvcxTreeList;

// Appends the record of the object and, after it, those of its descendants
// at every depth (pre-order), each with its GUID in the key column.
void AddReportRows(TqvcxTreeList* AGrid, int AKeyColumn, TqvTreeObject* AObject);
// Called every few hundred records a fill adds, with the records added and
// the records in all; false ends the fill there.
using TqvReportFillStep = std::function<bool(int ARecords, int ATotal)>;
// The records of every object in the lists' trees (AddReportRows of each),
// with room made for all of them first; AStep, when given, is called as
// they are added. False when AStep ended the fill.
bool AddReportTreeRows(TqvcxTreeList* AGrid, int AKeyColumn, TqvTreeObjectList* AItems,
                       const TqvReportFillStep& AStep = {});

// The column as a report grid column; nil for any other.
TqvcxGridColumn* AsGridColumn(TqvcxTreeListColumn* AColumn);

// The value a formula or property result gives in a cell of the type;
// false when it does not convert.
bool ResultAsCell(const Value& AResult, QMetaType::Type AType, QVariant& ACell);
