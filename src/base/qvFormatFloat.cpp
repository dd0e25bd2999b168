// Number pictures: the text of a number by a picture such as "#,##0.00".
#include "base/qvFormatFloat.h"

#include "base/qvNumberFormat.h"

#include <QRegularExpression>
#include <QStringList>
#include <cmath>

QString FormatFloat(const QString& AFormat, double AValue)
{
    if (std::isnan(AValue)) return QStringLiteral("NAN");
    if (std::isinf(AValue)) return AValue > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // Sections: positive;negative;zero.
    QStringList sections;
    {
        QString cur;
        bool q = false;
        QChar qc;
        for (QChar c : AFormat) {
            if (q) { cur += c; if (c == qc) q = false; continue; }
            if (c == QLatin1Char('"') || c == QLatin1Char('\'')) { q = true; qc = c; cur += c; continue; }
            if (c == QLatin1Char(';')) { sections << cur; cur.clear(); continue; }
            cur += c;
        }
        sections << cur;
    }
    QString fmt = sections[0];
    bool negSection = false;
    if (AValue < 0 && sections.size() > 1 && !sections[1].isEmpty()) { fmt = sections[1]; negSection = true; }
    if (AValue == 0 && sections.size() > 2 && !sections[2].isEmpty()) fmt = sections[2];
    if (fmt.isEmpty()) return FloatToStr(AValue);
    // Split the picture into literal prefix, number pattern and suffix.
    QString prefix, suffix;
    int intZeros = 0, fracZeros = 0, fracMax = 0;
    bool thousands = false, inFrac = false, seenDigit = false, sci = false;
    int expDigits = 0;
    bool expPlus = false;
    QString* lit = &prefix;
    for (int i = 0; i < fmt.size(); ++i) {
        const QChar c = fmt[i];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            int j = int(fmt.indexOf(c, i + 1));
            if (j < 0) j = int(fmt.size());
            *lit += fmt.mid(i + 1, j - i - 1);
            i = j;
            continue;
        }
        if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && seenDigit && i + 1 < fmt.size() &&
            (fmt[i + 1] == QLatin1Char('+') || fmt[i + 1] == QLatin1Char('-'))) {
            sci = true;
            expPlus = fmt[i + 1] == QLatin1Char('+');
            i += 2;
            while (i < fmt.size() && fmt[i] == QLatin1Char('0')) { ++expDigits; ++i; }
            --i;
            lit = &suffix;
            continue;
        }
        if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            seenDigit = true;
            lit = &suffix;
            suffix.clear();
            if (inFrac) { ++fracMax; if (c == QLatin1Char('0')) fracZeros = fracMax; }
            else if (c == QLatin1Char('0')) ++intZeros;
            continue;
        }
        if (c == QLatin1Char('.') && !inFrac) { inFrac = true; lit = &suffix; suffix.clear(); continue; }
        if (c == QLatin1Char(',') && seenDigit && !inFrac) { thousands = true; continue; }
        *lit += c;
    }
    if (!seenDigit) return prefix + suffix;
    double v = negSection ? std::fabs(AValue) : AValue;
    QString body;
    if (sci) {
        int e = v == 0 ? 0 : int(std::floor(std::log10(std::fabs(v))));
        double m = v / std::pow(10.0, e);
        QString ms = FloatToFixedDot(std::fabs(m), fracMax);
        if (ms.startsWith(QLatin1String("10"))) { ++e; ms = FloatToFixedDot(std::fabs(m) / 10, fracMax); }
        ms.replace(QLatin1Char('.'), NumberFormat().DecimalSeparator);
        QString es = QString::number(std::abs(e)).rightJustified(std::max(1, expDigits), QLatin1Char('0'));
        body = (m < 0 ? QStringLiteral("-") : QString()) + ms + QLatin1Char('E') + (e < 0 ? QStringLiteral("-") : (expPlus ? QStringLiteral("+") : QString())) + es;
        return prefix + body + suffix;
    }
    // Rounded by the one rule of fixed decimals (half away from zero on the
    // 15-digit form), then the optional decimals' zeros dropped.
    QString s = FloatToFixedDot(std::fabs(v), fracMax);
    QString ip = s, fp;
    const int dot = int(s.indexOf(QLatin1Char('.')));
    if (dot >= 0) { ip = s.left(dot); fp = s.mid(dot + 1); }
    while (fp.size() > fracZeros && fp.endsWith(QLatin1Char('0'))) fp.chop(1);
    if (ip == QLatin1String("0") && intZeros == 0) ip.clear();
    if (ip.size() < intZeros) ip = QString(intZeros - ip.size(), QLatin1Char('0')) + ip;
    if (thousands) ip = GroupThousands(ip);
    body = ip;
    if (!fp.isEmpty()) body += NumberFormat().DecimalSeparator + fp;
    if (body.isEmpty()) body = QStringLiteral("0");
    const bool nonzero = body.contains(QRegularExpression(QStringLiteral("[1-9]")));
    if (v < 0 && nonzero) body.prepend(QLatin1Char('-'));
    return prefix + body + suffix;
}

