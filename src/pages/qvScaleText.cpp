/*
 * Turns typed lengths and scale texts into numbers by handing them to the shared number and
 * measurement readers, with 0 as the one answer for input that does not read. IsValidScaleText
 * relies on that 0: it splits the text and rejects it when ScaleSideLength gives 0 for either
 * part. The functions keep no state between calls, apart from the fixed list of offered scales.
 */
#include "pages/qvScaleText.h"

#include "base/qvExceptions.h"
#include "base/qvMeasurement.h"
#include "base/qvNumberFormat.h"

const QStringList& AutoScaleEntries()
{
    static const QStringList entries = {
        QStringLiteral("1/32\" = 1' 0\""),  QStringLiteral("1/16\" = 1' 0\""),   QStringLiteral("3/32\" = 1' 0\""),
        QStringLiteral("1/8\" = 1' 0\""),   QStringLiteral("3/16\" = 1' 0\""),   QStringLiteral("1/4\" = 1' 0\""),
        QStringLiteral("3/8\" = 1' 0\""),   QStringLiteral("1/2\" = 1' 0\""),    QStringLiteral("3/4\" = 1' 0\""),
        QStringLiteral("1\" = 1' 0\""),     QStringLiteral("1-1/2\" = 1' 0\""),  QStringLiteral("3\" = 1' 0\""),
        QStringLiteral("1\" = 1\""),        QStringLiteral("1\" = 10' 0\""),     QStringLiteral("1\" = 20' 0\""),
        QStringLiteral("1\" = 30' 0\""),    QStringLiteral("1\" = 40' 0\""),     QStringLiteral("1\" = 50' 0\""),
        QStringLiteral("1\" = 60' 0\""),    QStringLiteral("1\" = 70' 0\""),     QStringLiteral("1\" = 80' 0\""),
        QStringLiteral("1\" = 90' 0\""),    QStringLiteral("1\" = 100' 0\""),    QStringLiteral("1 : 1000"),
        QStringLiteral("1 : 500"),          QStringLiteral("1 : 300"),           QStringLiteral("1 : 200"),
        QStringLiteral("1 : 100"),          QStringLiteral("1 : 60"),            QStringLiteral("1 : 50"),
        QStringLiteral("1 : 40"),           QStringLiteral("1 : 30"),            QStringLiteral("1 : 20"),
        QStringLiteral("1 : 10")};
    return entries;
}

double ParseFISValues(const QString& ADimen)
{
    // The plain number check comes first because the StrToMeasurement call below has no catch
    // around it, unlike the one in ScaleSideLength.
    double whole = 0;
    if (!TryStrToFloat(ADimen, whole) || whole < 0)
        return 0;
    return StrToMeasurement(ADimen.trimmed(), QStringLiteral("FIS"));
}

namespace {

int IntOrZero(const QString& AText)
{
    // Only whole decimal numbers read, so "1.5" gives 0 just as "abc" does.
    bool ok = false;
    const int v = AText.trimmed().toInt(&ok, 10);
    return ok ? v : 0;
}

} // namespace

double StandardDimenValue(const QString& AFeet, const QString& AInches, const QString& AFractionTop,
                          const QString& AFractionBottom)
{
    // Inches and the fraction are both divided down to feet: 5 feet, 6 inches and 1/2 give 5 + 0.5
    // + 0.5 / 12, about 5.5417. The test on the bottom also keeps the division from meeting a
    // zero.
    double value = DecimalDimenValue(AFeet) + DecimalDimenValue(AInches) / 12.0;
    const int bottom = IntOrZero(AFractionBottom);
    if (bottom >= 1)
        value += double(IntOrZero(AFractionTop)) / double(bottom) / 12.0;
    return value;
}

double DecimalDimenValue(const QString& AText) { return StrToFloatDef(AText, 0); }

bool IsNonZeroInteger(const QString& AText) { return IntOrZero(AText) != 0; }

double ScaleSideLength(const QString& ASide)
{
    try {
        return StrToMeasurement(ASide.trimmed(), QStringLiteral("AutoCAD"));
    } catch (const EConvertError&) {
        // Only a conversion error becomes 0; an exception of another kind still reaches the
        // caller.
        return 0;
    }
}

bool IsValidScaleText(const QString& AText)
{
    bool any = false;
    for (const QChar sep : {QLatin1Char('='), QLatin1Char(':')}) {
        const qsizetype at = AText.indexOf(sep);
        if (at < 0)
            continue;
        any = true;
        // A length of zero fails like an unreadable one, so "0 : 100" is not valid.
        if (ScaleSideLength(AText.left(at)) == 0 || ScaleSideLength(AText.mid(at + 1)) == 0)
            return false;
    }
    return any;
}

void AutoScaleUnits(const QString& AScaleText, const QString& AJobMeasurementType, QString& ADecimalUnits,
                    QString& AMeasurementType)
{
    // The marks outrank the job: in a metric job "1 : 100" gives "M", but a scale written with
    // foot or inch marks gives "FT".
    const bool metric = AJobMeasurementType.compare(QLatin1String("metric"), Qt::CaseInsensitive) == 0 &&
                        !AScaleText.contains(QLatin1Char('\'')) && !AScaleText.contains(QLatin1Char('"'));
    ADecimalUnits = metric ? QStringLiteral("M") : QStringLiteral("FT");
    AMeasurementType = metric ? QStringLiteral("Metric") : QStringLiteral("English");
}
