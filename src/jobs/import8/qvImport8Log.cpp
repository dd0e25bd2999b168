/*
 * Splits the markup of a log line into runs of equal font and colour and paints them side by side.
 * Import8LogRuns is the one parser: painting uses its runs, and the size hint uses their joined
 * text, so both see the same characters. Import8Escape works the other way and has to be applied
 * to a foreign name before it is placed in a line, not to the finished line, whose tags it would
 * turn into text.
 */
#include "jobs/import8/qvImport8Log.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

QString Import8Escape(const QString& AText)
{
    QString r;
    r.reserve(AText.size());
    // One pass over the characters keeps an added "&" from being escaped again: "A<B" becomes
    // "A&lt;B", not "A&amp;lt;B".
    for (const QChar c : AText) {
        if (c == u'&')
            r += QLatin1String("&amp;");
        else if (c == u'<')
            r += QLatin1String("&lt;");
        else if (c == u'>')
            r += QLatin1String("&gt;");
        else
            r += c;
    }
    return r;
}

namespace {
struct TTag
{
    const char* Text;
    int Kind; // 0 bold on, 1 bold off, 2 blue, 3 red, 4 colour off
};
// A tag must match its whole text apart from case, so another colour name or an extra space leaves
// it standing as text.
const TTag cTags[] = {{"<B>", 0}, {"</B>", 1}, {"<FONT COLOR=\"clBlue\">", 2}, {"<FONT COLOR=\"clRed\">", 3},
                      {"</FONT>", 4}};
struct TEntity
{
    const char* Text;
    QChar Char;
};
const TEntity cEntities[] = {{"&amp;", u'&'}, {"&lt;", u'<'}, {"&gt;", u'>'}, {"&quot;", u'"'}};
} // namespace

QList<TqvImport8LogRun> Import8LogRuns(const QString& ALine)
{
    QList<TqvImport8LogRun> runs;
    TqvImport8LogRun current;
    // Closes the run under the old format, so it must come before a tag changes that format. Only
    // the text is cleared; bold and colour carry on. Adjacent tags leave no empty runs.
    const auto flush = [&] {
        if (!current.Text.isEmpty())
            runs << current;
        current.Text.clear();
    };
    const QStringView line(ALine);
    int i = 0;
    while (i < line.size()) {
        bool matched = false;
        if (line[i] == u'<') {
            for (const TTag& t : cTags) {
                const QLatin1String tag(t.Text);
                if (line.sliced(i).startsWith(tag, Qt::CaseInsensitive)) {
                    flush();
                    switch (t.Kind) {
                    case 0: current.Bold = true; break;
                    case 1: current.Bold = false; break;
                    case 2: current.Color = QColor(Qt::blue); break;
                    case 3: current.Color = QColor(Qt::red); break;
                    // An invalid colour stands for the palette's text colour. Colours do not nest:
                    // "</FONT>" drops the colour and does not return to an outer one.
                    default: current.Color = QColor(); break;
                    }
                    i += int(tag.size());
                    matched = true;
                    break;
                }
            }
        } else if (line[i] == u'&') {
            // An entity joins the current run, and its result is not read again: "&amp;lt;" shows
            // as "&lt;".
            for (const TEntity& e : cEntities) {
                const QLatin1String entity(e.Text);
                if (line.sliced(i).startsWith(entity, Qt::CaseInsensitive)) {
                    current.Text += e.Char;
                    i += int(entity.size());
                    matched = true;
                    break;
                }
            }
        }
        // Also takes a "<" or "&" that starts nothing known, so every turn of the loop moves
        // forward.
        if (!matched)
            current.Text += line[i++];
    }
    flush();
    return runs;
}

QString Import8LogText(const QString& ALine)
{
    QString r;
    for (const TqvImport8LogRun& run : Import8LogRuns(ALine))
        r += run.Text;
    return r;
}

void TqvImport8LogDelegate::paint(QPainter* APainter, const QStyleOptionViewItem& AOption,
                                  const QModelIndex& AIndex) const
{
    QStyleOptionViewItem option = AOption;
    initStyleOption(&option, AIndex);
    const QString line = option.text;
    // With the text emptied, the style draws the item without its raw markup; the runs are drawn
    // over that below.
    option.text.clear();
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &option, APainter, option.widget);
    const bool selected = option.state & QStyle::State_Selected;
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &option, option.widget);
    APainter->save();
    APainter->setClipRect(text);
    int x = text.left() + 2;
    for (const TqvImport8LogRun& run : Import8LogRuns(line)) {
        QFont font = option.font;
        font.setBold(run.Bold);
        APainter->setFont(font);
        // On a selected row the highlight colour replaces the run colours, which might not be
        // readable on the selection.
        const QColor color = selected ? option.palette.color(QPalette::HighlightedText)
                                      : run.Color.isValid() ? run.Color
                                                            : option.palette.color(QPalette::Text);
        APainter->setPen(color);
        const QFontMetrics metrics(font);
        // The rectangle ends at the right edge of the text area; right() is the last pixel inside,
        // hence the 1: from x 6 to right 103 is 98 wide.
        APainter->drawText(QRect(x, text.top(), text.right() - x + 1, text.height()),
                           Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, run.Text);
        x += metrics.horizontalAdvance(run.Text);
    }
    APainter->restore();
}

QSize TqvImport8LogDelegate::sizeHint(const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const
{
    QStyleOptionViewItem option = AOption;
    initStyleOption(&option, AIndex);
    // The whole line is measured in bold, normally the wider font, so that a line with bold parts
    // fits.
    QFont bold = option.font;
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    return {metrics.horizontalAdvance(Import8LogText(option.text)) + 8, metrics.height() + 2};
}
