#pragma once
// The import log's lines: plain text with a small markup, bold ("<B>",
// "</B>") and a font colour ("<FONT COLOR="clBlue">", "clRed", "</FONT>"),
// drawn by TqvImport8LogDelegate. Names that come from files are put in with
// Import8Escape, so that their "<" and "&" show as they are.
#include <QColor>
#include <QList>
#include <QString>
#include <QStyledItemDelegate>

// "&", "<" and ">" as "&amp;", "&lt;" and "&gt;".
QString Import8Escape(const QString& AText);

// One piece of a line drawn in one way.
struct TqvImport8LogRun
{
    QString Text;
    bool Bold = false;
    QColor Color;
};
// The pieces of a line: the known tags (any case) switch bold and colour,
// "&amp;", "&lt;", "&gt;" and "&quot;" become their characters, everything
// else is text, an unknown tag included.
QList<TqvImport8LogRun> Import8LogRuns(const QString& ALine);
// The line's text as it shows.
QString Import8LogText(const QString& ALine);

class TqvImport8LogDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override;
    QSize sizeHint(const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override;
};
