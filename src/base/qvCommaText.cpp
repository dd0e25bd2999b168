/*
 * Turns string lists into one delimited line and back. Writing quotes the items that reading would
 * otherwise split or drop, and both sides double a quote inside a quoted item.
 */
#include "base/qvCommaText.h"

QString ToCommaText(const QStringList& AItems)
{
    QStringList parts;
    for (const QString& s : AItems) {
        // An empty item needs quotes only among others; alone it gives the same empty text as an
        // empty list.
        bool quote = s.isEmpty() && AItems.size() > 1;
        for (const QChar c : s)
            if (c.unicode() <= 32 || c == QLatin1Char(',') || c == QLatin1Char('"'))
                quote = true;
        parts.append(quote ? QLatin1Char('"') + QString(s).replace(QLatin1String("\""), QLatin1String("\"\""))
                                 + QLatin1Char('"')
                           : s);
    }
    return parts.join(QLatin1Char(','));
}

QStringList FromCommaText(const QString& AText)
{
    return FromDelimitedText(AText, QLatin1Char(','), QLatin1Char('"'), false);
}

QStringList FromDelimitedText(const QString& AText, QChar ADelimiter, QChar AQuote, bool AStrictDelimiter)
{
    QStringList items;
    const qsizetype n = AText.size();
    qsizetype i = 0;
    // Without strict mode blanks separate items too: a b,c gives a, b and c, while strict mode
    // gives "a b" and c.
    auto blank = [&](qsizetype k) {
        return !AStrictDelimiter && k < n && AText.at(k) >= QChar(1) && AText.at(k) <= QLatin1Char(' ');
    };
    while (blank(i))
        ++i;
    while (i < n) {
        QString item;
        if (AText.at(i) == AQuote) {
            ++i;
            while (i < n) {
                if (AText.at(i) == AQuote) {
                    // A doubled quote is one literal quote, a single one closes the item; an
                    // unclosed item runs to the end of the text.
                    if (i + 1 < n && AText.at(i + 1) == AQuote) {
                        item += AQuote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += AText.at(i++);
            }
        } else {
            const qsizetype start = i;
            while (i < n && (AStrictDelimiter || AText.at(i) > QLatin1Char(' ')) && AText.at(i) != ADelimiter)
                ++i;
            item = AText.mid(start, i - start);
        }
        items << item;
        while (blank(i))
            ++i;
        if (i < n && AText.at(i) == ADelimiter) {
            // A delimiter as the last character still announces an item, so "a," gives a and an
            // empty string.
            if (i + 1 == n)
                items << QString();
            do
                ++i;
            while (blank(i));
        }
    }
    return items;
}
