/*
 * Converts between numbers and text using one shared format that holds the separators. Writing
 * starts from a form with a dot, and FloatToStr then puts in the current decimal separator;
 * reading turns that separator back into a dot before parsing. CaptureSystemNumberFormat or
 * SetNumberFormat replaces the shared format, and later conversions follow it.
 */
#include "model/qvNumberFormat.h"

#include <QLocale>
#include <cmath>

namespace {
TqvNumberFormat gFormat;

QString formatDot(double AValue)
{
    if (std::isnan(AValue))
        return QStringLiteral("NAN");
    if (std::isinf(AValue))
        return AValue > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // 15 significant digits, the shortest form that round-trips at that precision.
    QString s = QString::number(AValue, 'g', 15);
    // Plain notation for ordinary magnitudes, as stored texts always had.
    if (s.contains(QLatin1Char('e'))) {
        const double a = std::fabs(AValue);
        // Very large and very small values keep the exponent, in capitals: 1e20 gives "1E+20" and
        // 0.00001 gives "1E-05".
        if (a >= 1e-4 && a < 1e15) {
            s = QString::number(AValue, 'f', 15);
            // The text always has a decimal point here, and the point stops the loop, so zeros of
            // the whole part are not lost.
            while (s.endsWith(QLatin1Char('0')))
                s.chop(1);
            if (s.endsWith(QLatin1Char('.')))
                s.chop(1);
        } else {
            s = s.toUpper();
        }
    }
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}
}

const TqvNumberFormat& NumberFormat() { return gFormat; }
void SetNumberFormat(const TqvNumberFormat& AFormat) { gFormat = AFormat; }

void CaptureSystemNumberFormat()
{
    const QLocale loc = QLocale::system();
    TqvNumberFormat f;
    // Only the first character of the system's separator is kept, with a dot or a comma as the
    // fallback when it is empty.
    f.DecimalSeparator = loc.decimalPoint().isEmpty() ? QLatin1Char('.') : loc.decimalPoint().at(0);
    f.ThousandSeparator = loc.groupSeparator().isEmpty() ? QLatin1Char(',') : loc.groupSeparator().at(0);
    // Where the decimal separator is a comma, lists are separated by ";".
    f.ListSeparator = f.DecimalSeparator == QLatin1Char(',') ? QLatin1Char(';') : QLatin1Char(',');
    gFormat = f;
}

QString FloatToStrDot(double AValue) { return formatDot(AValue); }

QString FloatToStr(double AValue)
{
    QString s = formatDot(AValue);
    if (gFormat.DecimalSeparator != QLatin1Char('.'))
        s.replace(QLatin1Char('.'), gFormat.DecimalSeparator);
    return s;
}

bool TryStrToFloat(const QString& AText, double& AValue)
{
    QString t = AText.trimmed();
    if (t.isEmpty())
        return false;
    // With a comma as decimal separator both "1,5" and "1.5" are read as 1.5, since a dot in the
    // text is left alone.
    if (gFormat.DecimalSeparator != QLatin1Char('.'))
        t.replace(gFormat.DecimalSeparator, QLatin1Char('.'));
    // Thousands separators are no part of a stored or typed number.
    QLocale c = QLocale::c();
    // With a dot as decimal separator "1,234" is therefore refused. With a comma it has already
    // become "1.234" and is read as that fraction.
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = c.toDouble(t, &ok);
    if (!ok)
        return false;
    // Written only on success, so after a failure the caller's variable still holds its old value.
    AValue = v;
    return true;
}

double StrToFloatDef(const QString& AText, double ADefault)
{
    double v;
    return TryStrToFloat(AText, v) ? v : ADefault;
}
