#include "shell/qvColumnFit.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QTreeView>
#include <algorithm>

namespace {
// The rows measured at most: a long list is fitted by its first rows, so
// fitting stays quick.
constexpr int cMeasuredRows = 500;
// The room a cell's text needs beside it (the delegate's margins).
constexpr int cCellMargins = 12;
}

int HeaderColumnWidth(const QTreeView* AView, int AColumn)
{
    const QHeaderView* h = AView->header();
    // The size hint holds the caption, the margins and room for a sort
    // indicator.
    return h->isHidden() ? 0 : h->sectionSizeHint(AColumn);
}

void SetDefaultColumnWidth(QTreeView* AView, int AColumn, int AWidth)
{
    AView->setColumnWidth(AColumn, std::max(AWidth, HeaderColumnWidth(AView, AColumn)));
}

int FittingColumnWidth(const QTreeView* AView, int AColumn, int ACap)
{
    const QAbstractItemModel* model = AView->model();
    const QFontMetrics fm(AView->font());
    int widest = 0;
    int rows = 0;
    // The rows as laid out (expanded children included), top down.
    for (QModelIndex i = model ? model->index(0, 0) : QModelIndex(); i.isValid() && rows < cMeasuredRows;
         i = AView->indexBelow(i), ++rows) {
        const QModelIndex cell = i.siblingAtColumn(AColumn);
        int width = fm.horizontalAdvance(cell.data(Qt::DisplayRole).toString()) + cCellMargins;
        if (!cell.data(Qt::DecorationRole).isNull())
            width += AView->iconSize().width() + 4;
        if (AView->header()->visualIndex(AColumn) == 0) {
            int depth = AView->rootIsDecorated() ? 1 : 0;
            for (QModelIndex p = i.parent(); p.isValid(); p = p.parent())
                ++depth;
            width += depth * AView->indentation();
        }
        widest = std::max(widest, width);
    }
    return std::max(HeaderColumnWidth(AView, AColumn), std::min(widest, ACap));
}

void WidenColumnsToHeaders(QTreeView* AView)
{
    QHeaderView* h = AView->header();
    for (int i = 0; i < h->count(); ++i)
        if (!h->isSectionHidden(i))
            h->resizeSection(i, std::max(h->sectionSize(i), HeaderColumnWidth(AView, i)));
}
