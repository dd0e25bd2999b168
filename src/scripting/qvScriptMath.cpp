/*
 * Turns decimal feet into text, picks values out of "key=value" lines and packs colour components
 * into one number. The functions keep no state between calls and do not depend on each other.
 */
#include "scripting/qvScriptMath.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace {
// Rounds to the nearest whole number, ties to even.
double roundToEven(double AValue) { return std::nearbyint(AValue); }
}

QString DecToEnglish(double AFeet)
{
    const double a = std::fabs(AFeet);
    int64_t feet = int64_t(std::trunc(a));
    const double r = (a - double(feet)) * 12.0;
    int64_t inches = int64_t(std::trunc(r));
    int64_t sixteenths = int64_t(roundToEven((r - double(inches)) * 16.0));
    // Rounding can give 16 sixteenths, so the carry runs upward, inches before feet: 5.999 is 5
    // feet, 11 inches and 15.8 sixteenths, which becomes 6' 0".
    if (sixteenths > 15) {
        sixteenths -= 16;
        ++inches;
    }
    if (inches > 11) {
        inches -= 12;
        ++feet;
    }
    int64_t num = sixteenths, den = 16;
    if (sixteenths > 0 && sixteenths % 2 == 0 && sixteenths < 16) {
        // 2/16 .. 14/16 reduce to eighths, quarters and the half.
        int64_t n = sixteenths, d = 16;
        // Halving both parts until the numerator is odd gives the lowest terms: 12/16, 6/8, 3/4.
        while (n % 2 == 0) {
            n /= 2;
            d /= 2;
        }
        num = n;
        den = d;
    }
    QString text = (AFeet < 0 ? QStringLiteral("-") : QString()) + QString::number(feet) + QStringLiteral("' ") +
                   QString::number(inches);
    if (sixteenths == 0)
        return text + QLatin1Char('"');
    return text + QStringLiteral("-%1/%2\"").arg(num).arg(den);
}

QString GetPairedValue(const QString& AKey, const QString& AText)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    for (const QString& line : AText.split(lineBreak)) {
        // Empty pieces are dropped before counting, so "A=" has one piece and "A=b=c" has three;
        // neither matches.
        const QStringList pieces = line.split(QLatin1Char('='), Qt::SkipEmptyParts);
        if (pieces.size() == 2 && pieces.at(0) == AKey)
            return pieces.at(1);
    }
    return QString();
}

int RGBValue(int64_t AR, int64_t AG, int64_t AB)
{
    // The second modulo brings negative values into 0 to 255: -1 gives 255, and 256 gives 0.
    auto byte = [](int64_t v) { return int((v % 256 + 256) % 256); };
    return byte(AR) + 256 * byte(AG) + 65536 * byte(AB);
}
