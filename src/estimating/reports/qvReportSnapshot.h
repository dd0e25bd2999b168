#pragma once
// The reports grid as it is shown, taken once for the exports and the
// printout: the visible columns in header order with their captions, and
// every row in tree order with group rows expanded, each with the display
// texts of those columns. The writers work on this copy only, so they need
// no widget.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class TqvcxTreeList;
class TqvTreeObject;

struct TqvReportRow
{
    bool Group = false;
    // Grouping depth: 0 for the outermost group row and for the records of
    // an ungrouped grid.
    int Level = 0;
    // A group row: the grouped value's display text, without the caption,
    // and the whole text the grid shows on the row.
    QString GroupText;
    QString GroupRowText;
    // A record: one display text per snapshot column, and the value each
    // text shows.
    QStringList Cells;
    QList<QVariant> Values;
    bool Selected = false;
    // False when a collapsed group row hides the row.
    bool Shown = true;
    // The record's object (nil for group rows).
    TqvTreeObject* Object = nullptr;
};

struct TqvReportColumn
{
    QString Caption;
    // The column index in the grid.
    int Index = -1;
    bool Numeric = false;
    // The number pattern a numeric column shows its cells with ("" none).
    QString Format = {};
    int Width = 100;
    // A formula or units column (never drawn by a property).
    bool Computed = false;
    int Alignment = 0;
};

struct TqvReportSnapshot
{
    QList<TqvReportColumn> Columns;
    QList<TqvReportRow> Rows;
    QStringList Captions() const;
    // The records only (group rows left out); with ASelectedOnly the
    // selected ones.
    QList<const TqvReportRow*> Records(bool ASelectedOnly = false) const;
};

TqvReportSnapshot TakeReportSnapshot(TqvcxTreeList* AGrid);
