/*
 * Judges from its text alone whether a statement only reads. ScanSQL walks the text once and
 * collects the bare words, stray text after a ";" and unclosed quotes; ReadOnlySQLRefusal then
 * tests that result and returns the first reason to refuse. It matches words and does not parse,
 * so a reading statement that uses a listed word bare, say as a column name, is refused as well.
 */
#include "storage/qvReadOnlySQL.h"

#include <QSet>
#include <QStringList>

namespace {
// Words that change data or the schema inside one statement; none may stand
// bare anywhere in a list's statement (a CTE "AS (DELETE ...)" and
// "SELECT ... INTO" included). A column of such a name is written quoted.
const QSet<QString>& ChangingWords()
{
    // The entries must be upper case, since the scan upper-cases its words and the lookup is
    // exact.
    static const QSet<QString> words{QStringLiteral("INSERT"), QStringLiteral("UPDATE"),   QStringLiteral("DELETE"),
                                     QStringLiteral("MERGE"),  QStringLiteral("INTO"),     QStringLiteral("CREATE"),
                                     QStringLiteral("DROP"),   QStringLiteral("ALTER"),    QStringLiteral("TRUNCATE"),
                                     QStringLiteral("ATTACH"), QStringLiteral("DETACH"),   QStringLiteral("VACUUM")};
    return words;
}

// The bare words of the text, upper case, and where a ";" stands; quoted
// texts, quoted names and comments give none.
struct Scan
{
    // In text order with repeats kept; the first entry tells the kind of statement.
    QStringList Words;
    // A ";" with more than blanks and comments after it.
    bool MoreAfterSemicolon = false;
    // Set when a quote, a bracketed name, a dollar-quoted text or a block comment runs to the end
    // of the text. A "--" comment may end there without setting it.
    bool Unclosed = false;
};

Scan ScanSQL(const QString& S)
{
    Scan r;
    const qsizetype n = S.size();
    bool semicolon = false;
    // Returns the position of the closing character, or n when there is none; the callers add 1,
    // and n + 1 still ends the main loop. With doubled set, a pair of closing characters is part
    // of the text, so 'it''s' is one quoted text.
    auto closeAt = [&](qsizetype from, QChar close, bool doubled) -> qsizetype {
        for (qsizetype j = from; j < n; ++j)
            if (S[j] == close) {
                if (doubled && j + 1 < n && S[j + 1] == close) {
                    ++j;
                    continue;
                }
                return j;
            }
        r.Unclosed = true;
        return n;
    };
    for (qsizetype i = 0; i < n;) {
        const QChar c = S[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('-') && i + 1 < n && S[i + 1] == QLatin1Char('-')) {
            const qsizetype end = S.indexOf(QLatin1Char('\n'), i);
            i = end < 0 ? n : end + 1;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && S[i + 1] == QLatin1Char('*')) {
            const qsizetype end = S.indexOf(QStringLiteral("*/"), i + 2);
            if (end < 0)
                r.Unclosed = true;
            i = end < 0 ? n : end + 2;
            continue;
        }
        // Must stay below the blank and comment branches: "SELECT 1; -- done" passes them without
        // setting the flag, while "SELECT 1; x" and "SELECT 1;;" set it.
        if (semicolon)
            r.MoreAfterSemicolon = true;
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            i = closeAt(i + 1, c, true) + 1;
            continue;
        }
        if (c == QLatin1Char('[')) {
            i = closeAt(i + 1, QLatin1Char(']'), false) + 1;
            continue;
        }
        if (c == QLatin1Char('$')) {
            // A dollar-quoted text: $tag$ ... $tag$.
            qsizetype j = i + 1;
            while (j < n && (S[j].isLetterOrNumber() || S[j] == QLatin1Char('_')))
                ++j;
            if (j < n && S[j] == QLatin1Char('$')) {
                // The tag includes both dollar signs, and only the same tag closes the text. For
                // "$a$ x $a$" the tag is 3 long, the closing one is found at 6 and the scan goes
                // on at 9.
                const QString tag = S.mid(i, j - i + 1);
                const qsizetype end = S.indexOf(tag, j + 1);
                if (end < 0)
                    r.Unclosed = true;
                i = end < 0 ? n : end + tag.size();
                continue;
            }
            // No second "$", so this is something like the parameter "$1"; it is passed over and
            // gives no word.
            i = j;
            continue;
        }
        if (c == QLatin1Char(';')) {
            semicolon = true;
            ++i;
            continue;
        }
        if (c.isLetter() || c == QLatin1Char('_')) {
            qsizetype j = i;
            // The whole name is taken, so "update_time" becomes UPDATE_TIME and does not match
            // UPDATE.
            while (j < n && (S[j].isLetterOrNumber() || S[j] == QLatin1Char('_') || S[j] == QLatin1Char('$')))
                ++j;
            // A qualified name ("t.update") is a column, not a word.
            if (i == 0 || S[i - 1] != QLatin1Char('.'))
                r.Words << S.mid(i, j - i).toUpper();
            i = j;
            continue;
        }
        ++i;
    }
    return r;
}
}

QString ReadOnlySQLRefusal(const QString& ASQL)
{
    const Scan s = ScanSQL(ASQL);
    // Tested first, because an unclosed quote swallows the rest of the text and the word list then
    // says little about it.
    if (s.Unclosed)
        return QStringLiteral("The statement has an unclosed quote or comment.");
    if (s.MoreAfterSemicolon)
        return QStringLiteral("Only one statement may be run.");
    if (s.Words.isEmpty() ||
        (s.Words.first() != QLatin1String("SELECT") && s.Words.first() != QLatin1String("WITH")))
        return QStringLiteral("Only a SELECT statement (or WITH ... SELECT) may be run.");
    for (const QString& w : s.Words)
        if (ChangingWords().contains(w))
            return QStringLiteral("The statement may change data (\"") + w +
               QStringLiteral("\"; a column of that name is written in quotes).");
    // Reached without a SELECT only by a statement that begins with WITH.
    if (!s.Words.contains(QStringLiteral("SELECT")))
        return QStringLiteral("Only a SELECT statement (or WITH ... SELECT) may be run.");
    return QString();
}
