// Number pictures: the text of a number by a picture such as "#,##0.00".
#include "base/qvFormatFloat.h"

#include "base/qvNumberFormat.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qvFormatFloat {

// Cuts the picture at semicolons outside quotes. The quote marks stay in the pieces because
// ParseSection needs them to recognize literals. The last piece is added even when empty, so
// "0.00;" gives "0.00" and "", and an empty picture still gives one section. An unclosed quote
// takes in the rest, semicolons included.
QStringList SplitSections(const QString& AFormat)
{
    QStringList sections;
    QString cur;
    bool q = false;
    QChar qc;
    for (QChar c : AFormat) {
        if (q) {
            cur += c;
            if (c == qc)
                q = false;
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            q = true;
            qc = c;
            cur += c;
            continue;
        }
        if (c == QLatin1Char(';')) {
            sections << cur;
            cur.clear();
            continue;
        }
        cur += c;
    }
    sections << cur;
    return sections;
}

// Reads one section in a single pass. The pointer lit sends literal text to Prefix until the first
// placeholder or point, then to pending, and what pending holds at the end is the Suffix.
// "$#,##0.0# x" gives Prefix "$", four integer placeholders with one zero, two decimals with
// FractionZeros 1, Thousands, and Suffix " x".
TqvPictureSection ParseSection(const QString& AText)
{
    TqvPictureSection s;
    // Tests the raw text, so a section of just two quote marks is not Empty: it writes nothing
    // instead of falling back to the positive section.
    s.Empty = AText.isEmpty();
    bool inFrac = false;
    // Literal text read since the last placeholder: the suffix when no
    // placeholder follows.
    QString pending;
    QString* lit = &s.Prefix;
    const auto placeholder = [&](QChar c) {
        if (s.HasDigits && !inFrac && !pending.isEmpty())
            s.IntegerLiterals.append({s.IntegerPlaceholders, pending});
        // Text between two decimal placeholders ends here: only literals between integer
        // placeholders are stored.
        pending.clear();
        s.HasDigits = true;
        lit = &pending;
        if (inFrac) {
            ++s.FractionPlaceholders;
            if (c == QLatin1Char('0'))
                s.FractionZeros = s.FractionPlaceholders;
        } else {
            ++s.IntegerPlaceholders;
            if (c == QLatin1Char('0'))
                ++s.IntegerZeros;
        }
    };
    for (int i = 0; i < AText.size(); ++i) {
        const QChar c = AText[i];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            int j = int(AText.indexOf(c, i + 1));
            if (j < 0)
                j = int(AText.size());
            *lit += AText.mid(i + 1, j - i - 1);
            i = j;
            continue;
        }
        // An E counts as an exponent only after a placeholder and before a sign; otherwise it is
        // literal text. Once it is read, later "0", "#", "." and "," are literal too.
        if (!s.Scientific && (c == QLatin1Char('E') || c == QLatin1Char('e')) && s.HasDigits && i + 1 < AText.size() &&
            (AText[i + 1] == QLatin1Char('+') || AText[i + 1] == QLatin1Char('-'))) {
            s.Scientific = true;
            s.ExponentPlus = AText[i + 1] == QLatin1Char('+');
            i += 2;
            while (i < AText.size() && AText[i] == QLatin1Char('0')) {
                ++s.ExponentDigits;
                ++i;
            }
            // The loop stopped on the first character after the zeros; stepping back lets the for
            // loop's own increment land on it.
            --i;
            pending.clear();
            lit = &pending;
            continue;
        }
        if (!s.Scientific && (c == QLatin1Char('0') || c == QLatin1Char('#'))) {
            placeholder(c);
            continue;
        }
        if (!s.Scientific && c == QLatin1Char('.') && !inFrac) {
            // Text between the integer digits and the point is dropped.
            inFrac = true;
            pending.clear();
            lit = &pending;
            continue;
        }
        // A comma before the first placeholder or after the point falls through and is literal.
        if (!s.Scientific && c == QLatin1Char(',') && s.HasDigits && !inFrac) {
            s.Thousands = true;
            continue;
        }
        *lit += c;
    }
    s.Suffix = pending;
    // Grouping and literals among the digits do not mix: the literals win.
    if (!s.IntegerLiterals.isEmpty())
        s.Thousands = false;
    // Each literal's place counted from the right.
    for (auto& l : s.IntegerLiterals)
        l.first = s.IntegerPlaceholders - l.first;
    return s;
}

// The integer digits with the section's literals placed among them,
// counted from the right; literals left of every digit go first.
QString PlaceIntegerLiterals(const TqvPictureSection& S, const QString& ADigits)
{
    QString r;
    // For "000-000" the literal has place 3: 1234567 puts down 7, 6 and 5, then "-" at k = 3, then
    // the rest.
    const qsizetype n = ADigits.size();
    for (qsizetype k = 0; k < n; ++k) {
        for (const auto& l : S.IntegerLiterals)
            if (l.first == k)
                r.prepend(l.second);
        r.prepend(ADigits[n - 1 - k]);
    }
    // The rest, nearest first, so the farthest ends leftmost.
    for (int k = int(n); k <= S.IntegerPlaceholders; ++k)
        for (const auto& l : S.IntegerLiterals)
            if (l.first == k)
                r.prepend(l.second);
    return r;
}

QString RenderSection(const TqvPictureSection& S, double v)
{
    // Without placeholders only the literal text is written, with neither digits nor sign.
    if (!S.HasDigits)
        return S.Prefix + S.Suffix;
    const QChar point = NumberFormat().DecimalSeparator;
    if (S.Scientific) {
        int e = 0;
        QString ms = FloatToScientificDot(v, S.FractionPlaceholders, e);
        ms.replace(QLatin1Char('.'), point);
        // The minimum width covers the digits alone, as the sign is added apart: -5 with two
        // exponent zeros gives "E-05", and 123 is not cut.
        const QString es = QString::number(std::abs(e)).rightJustified(std::max(1, S.ExponentDigits), QLatin1Char('0'));
        return S.Prefix + (v < 0 ? QStringLiteral("-") : QString()) + ms + QLatin1Char('E') +
               (e < 0 ? QStringLiteral("-") : (S.ExponentPlus ? QStringLiteral("+") : QString())) + es + S.Suffix;
    }
    // Rounded by the one rule of fixed decimals (half away from zero on the
    // 15-digit form), then the optional decimals' zeros dropped.
    const QString s = FloatToFixedDot(std::fabs(v), S.FractionPlaceholders);
    QString ip = s, fp;
    const qsizetype dot = s.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        ip = s.left(dot);
        fp = s.mid(dot + 1);
    }
    // With "0.0##", 1.5 arrives as "1.500" and becomes "1.5", while 2 keeps one zero: "2.0".
    while (fp.size() > S.FractionZeros && fp.endsWith(QLatin1Char('0')))
        fp.chop(1);
    // Lets "#.##" write 0.5 as ".5".
    if (ip == QLatin1String("0") && S.IntegerZeros == 0)
        ip.clear();
    // Padding comes before literals and grouping, so the added zeros take part in both.
    if (ip.size() < S.IntegerZeros)
        ip = QString(S.IntegerZeros - ip.size(), QLatin1Char('0')) + ip;
    if (!S.IntegerLiterals.isEmpty())
        ip = PlaceIntegerLiterals(S, ip);
    else if (S.Thousands)
        ip = GroupThousands(ip);
    QString body = ip;
    if (!fp.isEmpty())
        body += point + fp;
    if (body.isEmpty())
        body = QStringLiteral("0");
    // The sign depends on the rounded digits: -0.004 by "0.00" is written "0.00", not "-0.00".
    bool nonZero = false;
    for (QChar c : s)
        nonZero = nonZero || (c >= QLatin1Char('1') && c <= QLatin1Char('9'));
    if (v < 0 && nonZero)
        body.prepend(QLatin1Char('-'));
    return S.Prefix + body + S.Suffix;
}

} // namespace qvFormatFloat

QList<TqvPictureSection> ParseNumberPicture(const QString& AFormat)
{
    QList<TqvPictureSection> r;
    for (const QString& s : qvFormatFloat::SplitSections(AFormat))
        r.append(qvFormatFloat::ParseSection(s));
    return r;
}

QString FormatFloat(const QString& AFormat, double AValue)
{
    if (std::isnan(AValue))
        return QStringLiteral("NAN");
    if (std::isinf(AValue))
        return AValue > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    const QList<TqvPictureSection> sections = ParseNumberPicture(AFormat);
    const TqvPictureSection* s = &sections[0];
    bool negSection = false;
    // A missing or empty negative section leaves the positive one in use, and the value then keeps
    // its minus sign.
    if (AValue < 0 && sections.size() > 1 && !sections[1].Empty) {
        s = &sections[1];
        negSection = true;
    }
    // Compares the value before rounding, so 0.001 by "0.00;;none" uses the first section and
    // gives "0.00".
    if (AValue == 0 && sections.size() > 2 && !sections[2].Empty)
        s = &sections[2];
    if (s->Empty)
        return FloatToStr(AValue);
    // A negative section supplies its own sign: -5 by "0.00;(0.00)" gives "(5.00)".
    return qvFormatFloat::RenderSection(*s, negSection ? std::fabs(AValue) : AValue);
}
