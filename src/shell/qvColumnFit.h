#pragma once
// Column widths that show a column's header text and its values: the
// default width of a grid's columns until the user sets one.
class QTreeView;

// The width that shows the column's whole header text and the longest text
// of the rows as laid out (expanded children included; a long list by its
// first rows), at most ACap; never narrower than the header needs, so a
// caption is not cut.
int FittingColumnWidth(const QTreeView* AView, int AColumn, int ACap);

// The width the header alone needs for its caption and icon.
int HeaderColumnWidth(const QTreeView* AView, int AColumn);

// Sets the column's default width AWidth, never narrower than its header
// needs.
void SetDefaultColumnWidth(QTreeView* AView, int AColumn, int AWidth);

// Widens each column whose header text is cut to the width its header needs.
void WidenColumnsToHeaders(QTreeView* AView);
