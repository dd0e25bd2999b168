/*
 * Copies the visible columns and the rows of a tree list into plain structs that can be read later
 * without asking the grid again. TakeReportSnapshot gathers the columns first, because its
 * recursive walk then reads each record's cells in that column order. Captions and Records work on
 * the finished copy alone.
 */
#include "estimating/reports/qvReportSnapshot.h"

#include "estimating/qvTreeListRows.h"
#include "estimating/reports/qvcxGridColumn.h"
#include "shell/qvcxTreeList.h"

#include <QHeaderView>

QStringList TqvReportSnapshot::Captions() const
{
    QStringList r;
    for (const TqvReportColumn& c : Columns)
        r << c.Caption;
    return r;
}

QList<const TqvReportRow*> TqvReportSnapshot::Records(bool ASelectedOnly) const
{
    // The pointers lead into Rows, so they hold only while this snapshot lives and its Rows are
    // left unchanged.
    QList<const TqvReportRow*> r;
    for (const TqvReportRow& row : Rows)
        if (!row.Group && (!ASelectedOnly || row.Selected))
            r << &row;
    return r;
}

TqvReportSnapshot TakeReportSnapshot(TqvcxTreeList* AGrid)
{
    TqvReportSnapshot s;
    if (!AGrid)
        return s;
    TqvTreeListModel* m = AGrid->Model();
    for (int i : TreeListVisibleColumns(AGrid)) {
        TqvcxTreeListColumn* c = AGrid->Column(i);
        TqvReportColumn col;
        col.Caption = c->Caption;
        col.Index = i;
        col.Numeric = c->IsNumeric();
        if (col.Numeric)
            col.Format = c->FooterFormat;
        col.Width = std::max(10, AGrid->ColumnWidth(i));
        col.Alignment = int(c->Alignment);
        if (const TqvcxGridColumn* g = AsGridColumn(c))
            col.Computed = g->IsUnitsColumn || !g->Formula.isEmpty() || !g->Customizable;
        s.Columns << col;
    }
    // Every row in tree order; a row below a collapsed group row is taken
    // but marked as not shown.
    std::function<void(TqvcxTreeListNode*, bool)> walk = [&](TqvcxTreeListNode* AParent, bool AShown) {
        for (int i = 0; i < AParent->Count(); ++i) {
            TqvcxTreeListNode* n = AParent->Item(i);
            // Leaving footers out keeps Rows to group rows and records, the two kinds TqvReportRow
            // can tell apart.
            if (n->Kind() == nkGroupFooter)
                continue;
            TqvReportRow row;
            row.Level = n->Level();
            row.Shown = AShown;
            if (n->Kind() == nkGroup) {
                row.Group = true;
                row.GroupText = n->GroupText();
                row.GroupRowText = m->GroupRowText(n);
            } else {
                row.Object = n->GetTreeObject();
                row.Selected = AGrid->NodeSelected(n);
                // Cells and Values grow together, so position k in both belongs to Columns[k],
                // whatever that column's Index in the grid is.
                for (const TqvReportColumn& c : s.Columns) {
                    row.Cells << m->CellDisplayText(n, c.Index);
                    row.Values << n->Values(c.Index);
                }
            }
            s.Rows << row;
            // Once a row is hidden, all below it stay hidden: AShown is tested first, so the grid
            // is not asked about them.
            if (n->Count() > 0)
                walk(n, AShown && AGrid->isExpanded(AGrid->IndexOfNode(n)));
        }
    };
    walk(AGrid->Root(), true);
    return s;
}
