/*
 * Turns lengths into text and text back into lengths. English lengths are doubles in feet, so
 * inches count as 1/12 and sixteenths of an inch as 1/192 throughout. MeasurementToStr writes all
 * display types and leaves inch fractions to ToFraction. Reading comes in two styles:
 * StrToMeasurement picks a reader by type name and answers bad text with 0 or an exception, while
 * ACadToMeasurement and FisToMeasurement report it through their bool result. The readers take a
 * leading minus off first and apply it last, because a dash also separates fields. The functions
 * keep no state between calls.
 */
#include "base/qvMeasurement.h"

#include "base/qvExceptions.h"
#include "base/qvNumberFormat.h"
#include "base/qvStrings.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

// Both name tables and the resolution table are indexed by TDisplayMeasurementType, and
// StringToDisplayMeasurementType casts the index back to the enum. Their order must therefore
// follow the enum values 0, 1 and 2.
const char* const DisplayMeasurementTypeStrings[3] = {"English F-I-S", "English", "Metric (Decimal)"};
const char* const DisplayMeasurementTypeStrings2[3] = {"FIS", "English", "Metric"};
const double DefaultMeasurementTypeDPI[3] = {50.0, 50.0, 1.97};

namespace {

// A whole number with an optional sign, nothing else.
bool tryStrToInt(const QString& AText, qint64& AValue)
{
    // Failures found before the conversion leave AValue untouched, so callers set it to 0
    // beforehand.
    if (AText.isEmpty())
        return false;
    qsizetype i = 0;
    if (AText[0] == QLatin1Char('-') || AText[0] == QLatin1Char('+'))
        i = 1;
    // A sign alone, such as "-", is not a number.
    if (i >= AText.size())
        return false;
    // The scan is needed because toLongLong also accepts surrounding blanks, which must not pass
    // as part of a field.
    for (qsizetype k = i; k < AText.size(); ++k)
        if (AText[k] < QLatin1Char('0') || AText[k] > QLatin1Char('9'))
            return false;
    // After the scan, the conversion can still fail when the digits exceed 64 bits; ok then stays
    // false.
    bool ok = false;
    AValue = AText.toLongLong(&ok, 10);
    return ok;
}

double strToFloatOrRaise(const QString& AText)
{
    // Turns the bool result of TryStrToFloat into an exception, for the readers that have no other
    // way to report bad text.
    double v = 0;
    if (!TryStrToFloat(AText, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(AText));
    return v;
}

bool hasDecimalPoint(const QString& AText)
{
    // Tests for the dot as well as the configured separator, so that a text with either one is
    // taken as decimal feet and not cut into digit pairs.
    return AText.contains(QLatin1Char('.')) || AText.contains(NumberFormat().DecimalSeparator);
}

// A whole number of a length as text, "-0" never shown.
QString wholeText(double AValue) { return FloatToFixedDot(std::trunc(AValue), 0); }

// Pads to two digits with a leading zero but does not shorten longer numbers. The undashed form
// relies on the padding, since its fields are found by position.
QString twoDigits(qint64 AValue) { return QStringLiteral("%1").arg(AValue, 2, 10, QLatin1Char('0')); }

double fisReading(QString AText)
{
    // Only this reader trims its text; autoCadReading and FisToMeasurement take it as given.
    AText = AText.trimmed();
    double whole = 0;
    // The parsed number serves only as a gate: text that is not a number at all gives 0, and the
    // value itself is not used.
    if (!TryStrToFloat(AText, whole))
        return 0;
    const bool negative = AText.startsWith(QLatin1Char('-'));
    if (negative)
        AText.remove(0, 1);
    double value = 0;
    if (hasDecimalPoint(AText)) {
        if (!TryStrToFloat(AText, value))
            return 0;
    } else {
        // Cuts the digits from the right: two for sixteenths, up to two for inches, the rest for
        // feet. "30604" gives "04", "06" and "3", so 3 + 6/12 + 4/192 = 3.5208. The qMax and qMin
        // bounds keep short texts valid: "604" gives "04", "6" and no feet, and "4" is four
        // sixteenths. Empty inches or feet count as 0.
        const qsizetype n = AText.size();
        const QString sixteenths = AText.right(qMin<qsizetype>(2, n));
        const QString inches = AText.mid(qMax<qsizetype>(0, n - 4), qMax<qsizetype>(0, qMin<qsizetype>(2, n - 2)));
        const QString feet = AText.left(qMax<qsizetype>(0, n - 4));
        qint64 f = 0, i = 0, s = 0;
        if (!tryStrToInt(sixteenths, s) || (!inches.isEmpty() && !tryStrToInt(inches, i))
            || (!feet.isEmpty() && !tryStrToInt(feet, f)))
            return 0;
        // Fields have no upper limit and carry by arithmetic: "0016" is 16/192, which is one inch.
        value = double(f) + double(i) / 12.0 + double(s) / 192.0;
    }
    return negative ? -value : value;
}

double autoCadReading(QString AText)
{
    // The sign must go before the search for a dash below, or a leading minus would be taken for
    // the separator between inches and fraction.
    const bool negative = AText.startsWith(QLatin1Char('-'));
    if (negative)
        AText.remove(0, 1);
    const double sign = negative ? -1.0 : 1.0;
    double value = 0;
    // Works from left to right, cutting off each part once it is read. For 3'6-1/4" the feet give
    // 3, the inches 6/12 and the fraction 1/4/12, together 3.5208. The separator before the
    // fraction is a dash here, whereas ToFraction writes a blank.
    qsizetype p = AText.indexOf(QLatin1Char('\''));
    if (p >= 0) {
        value = strToFloatOrRaise(AText.left(p));
        AText.remove(0, p + 1);
        // With nothing after the foot mark, as in 12', the feet alone are the result.
        if (AText.isEmpty() || AText.contains(QLatin1Char('\'')))
            return sign * value;
    }
    AText.remove(QLatin1Char('"'));
    p = AText.indexOf(QLatin1Char('-'));
    // The part before the dash is whole inches. What follows counts only as a fraction, so without
    // a slash the result is the feet and inches read so far.
    if (p >= 0) {
        value += strToFloatOrRaise(AText.left(p)) / 12.0;
        AText.remove(0, p + 1);
        if (AText.isEmpty() || AText.contains(QLatin1Char('-')))
            return 0;
        if (!AText.contains(QLatin1Char('/')))
            return sign * value;
    }
    // Reached with a fraction, either alone or after whole inches, or with plain inches that had
    // no dash. Dividing by 12 turns both into feet.
    p = AText.indexOf(QLatin1Char('/'));
    if (p >= 0) {
        const QString denominator = AText.mid(p + 1);
        if (denominator.isEmpty())
            return 0;
        value += strToFloatOrRaise(AText.left(p)) / strToFloatOrRaise(denominator) / 12.0;
    } else {
        value += strToFloatOrRaise(AText) / 12.0;
    }
    return sign * value;
}

int extractField(const QString& AText, int AIndex)
{
    // Dashes become line breaks before the split, so a line break in the text separates fields
    // too. Empty fields are kept and hold their place: in "3--4" the second field is empty and
    // gives 0, and 4 stays the third.
    const QStringList lines = QString(AText).replace(QLatin1Char('-'), QLatin1Char('\n')).split(QLatin1Char('\n'));
    if (AIndex >= lines.size())
        return 0;
    bool ok = false;
    const int v = lines[AIndex].toInt(&ok, 10);
    return ok ? v : 0;
}

} // namespace

QString ToFraction(double& AInches, int ADenominator)
{
    // Expects inches of zero or more, as MeasurementToStr passes them. A negative value has a
    // negative fraction, which fails the first half-step test, so only its whole part is shown.
    const double whole = std::trunc(AInches);
    // Must come before the division by ADenominator below. A denominator of zero or less asks for
    // whole inches, cut off and not rounded, and AInches keeps its value.
    if (ADenominator <= 0)
        return wholeText(whole);
    const double fraction = AInches - whole;
    const double step = 1.0 / ADenominator;
    // n counts the steps k (from 0, at most d) with fraction >= k * step +
    // step / 2. That test is monotone in k, so n is the rounded product
    // fraction * d, corrected by the same test to its exact floating-point
    // outcome; undefined fractions fail it at once.
    auto pastHalf = [&](int k) { return fraction >= k * step + step / 2; };
    // With 6.27 inches and denominator 16, the fraction 0.27 * 16 = 4.32 gives the guess 4. The
    // test for step 3 (0.21875) passes and the one for step 4 (0.28125) fails, so n stays 4 and
    // the text becomes "6 1/4".
    int n = 0;
    if (pastHalf(0)) {
        const double guess = std::floor(fraction * ADenominator + 0.5);
        // The guess is compared as a double before the cast and kept between 1 and the
        // denominator. The lower bound holds because the first half step has already been passed.
        n = guess >= ADenominator ? ADenominator : std::max(1, int(guess));
        while (n > 1 && !pastHalf(n - 1))
            --n;
        while (n < ADenominator && pastHalf(n))
            ++n;
    }
    if (n == 0)
        return wholeText(whole);
    int num = n, den = ADenominator;
    // Halving gives lowest terms when the denominator is a power of two. Others may keep a common
    // factor: 5/10 stays 5/10, while 2/10 becomes 1/5.
    while (num % 2 == 0 && den % 2 == 0) {
        num /= 2;
        den /= 2;
    }
    AInches = whole + double(num) / double(den);
    // A fraction rounded up to a full inch shows as the next whole number: 5.98 in sixteenths
    // gives n = 16, the text "6" and AInches 6.0.
    if (num == den)
        return wholeText(AInches);
    return wholeText(whole) + QLatin1Char(' ') + QString::number(num) + QLatin1Char('/') + QString::number(den);
}

QString MeasurementToStr(TDisplayMeasurementType AMeasurementType, int APresision, bool AAddDashes,
                         double AMeasurement)
{
    // Infinite and undefined lengths (a division by zero upstream) have no
    // feet and inches; they show as the number text.
    if (!std::isfinite(AMeasurement))
        return FloatToStr(AMeasurement);
    // The sign is taken from the unrounded length and put back at the end, so the cases below work
    // on magnitudes and their truncation always goes towards zero.
    const bool negative = AMeasurement < 0;
    const double x = std::fabs(AMeasurement);
    QString r;
    switch (AMeasurementType) {
    case mtFIS: {
        // Feet and inches are cut off, and only the sixteenths are rounded. 3.5208333 gives 3
        // feet, trunc(6.25) = 6 inches and 0.0208333 * 192 = 4 sixteenths, shown as "3-06-04".
        double f = std::trunc(x);
        qint64 i = qint64(std::trunc((x - f) * 12.0));
        qint64 s = qint64(std::nearbyint((x - f - double(i) / 12.0) * 12.0 * 16.0));
        // Rounding can fill up the sixteenths, so they carry first and may in turn fill the
        // inches. 3.999 gives 3 feet, 11 inches and 16 sixteenths, then 12 inches and 0, and at
        // last "4-00-00".
        if (s >= 16) {
            i += 1;
            s -= 16;
        }
        if (i >= 12) {
            f += 1;
            i -= 12;
        }
        const QString sep = AAddDashes ? QStringLiteral("-") : QString();
        r = wholeText(f) + sep + twoDigits(i) + sep + twoDigits(s);
        break;
    }
    case mtEng: {
        // Rounding to 1e-8 feet removes floating-point noise before the feet are cut off, so
        // 2.999999999999 counts as 3 feet. If the scaling overflows for a huge length, the length
        // is used as it is.
        const double scaled = x * 1e8;
        const double rounded = std::isfinite(scaled) ? std::nearbyint(scaled) / 1e8 : x;
        double f = std::trunc(rounded);
        double inches = (rounded - f) * 12.0;
        QString inchText = ToFraction(inches, APresision);
        // ToFraction reports a round-up through inches, which is exactly 12.0 after 11 + 1, so the
        // equality test is reliable. 2.999 feet is 11.988 inches, rounds to 12 in sixteenths and
        // shows as 3'0" and not 2'12".
        if (inches == 12.0) {
            inchText = QStringLiteral("0");
            f += 1;
        }
        r = FloatToStr(f) + QLatin1Char('\'') + inchText + QLatin1Char('"');
        break;
    }
    // A value outside the enum is shown as a decimal too.
    case mtDec:
    default:
        r = FloatToFixed(x, 3);
        break;
    }
    return negative ? QLatin1Char('-') + r : r;
}

double StrToMeasurement(const QString& AText, const QString& AMeasurementType)
{
    // Empty text is answered before the type is looked at, so an empty "DEC3" or "AutoCAD" entry
    // gives 0 and does not raise.
    if (AText.isEmpty())
        return 0;
    // The type names are matched exactly, with case, and differ from the display names: "Metric"
    // or "fis" would fall through to the final 0.
    if (AMeasurementType == QLatin1String("DEC3"))
        return strToFloatOrRaise(AText);
    if (AMeasurementType == QLatin1String("FIS"))
        return fisReading(AText);
    if (AMeasurementType == QLatin1String("AutoCAD"))
        return autoCadReading(AText);
    return 0;
}

bool ACadToMeasurement(const QString& AText, double& AValue)
{
    // The sum is built up directly in AValue and signed only on success. After a failure it
    // therefore holds an unsigned partial value: "-3'x" returns false with 3 in AValue, provided x
    // cannot be read as a number.
    AValue = 0;
    QString t = AText;
    const bool negative = t.startsWith(QLatin1Char('-'));
    if (negative)
        t.remove(0, 1);
    const double sign = negative ? -1.0 : 1.0;
    double v = 0;
    qsizetype p = t.indexOf(QLatin1Char('\''));
    if (p >= 0) {
        // Parsing into v first keeps a failed number out of AValue.
        if (!TryStrToFloat(t.left(p), v))
            return false;
        AValue = v;
        t.remove(0, p + 1);
        if (t.isEmpty() || t.contains(QLatin1Char('\''))) {
            AValue = sign * AValue;
            return true;
        }
    }
    t.remove(QLatin1Char('"'));
    p = t.indexOf(QLatin1Char('-'));
    if (p >= 0) {
        if (!TryStrToFloat(t.left(p), v))
            return false;
        AValue += v / 12.0;
        t.remove(0, p + 1);
        // Stricter than autoCadReading: a dash must be followed by a fraction, so "6-1" fails
        // here, with the 0.5 feet of the inches left in AValue.
        if (t.isEmpty() || t.contains(QLatin1Char('-')) || !t.contains(QLatin1Char('/')))
            return false;
    }
    p = t.indexOf(QLatin1Char('/'));
    if (p >= 0) {
        double num = 0, den = 0;
        const QString denominator = t.mid(p + 1);
        if (denominator.isEmpty() || !TryStrToFloat(t.left(p), num) || !TryStrToFloat(denominator, den))
            return false;
        AValue += num / den / 12.0;
    } else {
        if (!TryStrToFloat(t, v))
            return false;
        AValue += v / 12.0;
    }
    AValue = sign * AValue;
    return true;
}

bool FisToMeasurement(const QString& AText, double& AValue)
{
    AValue = 0;
    QString t = AText;
    const bool negative = t.startsWith(QLatin1Char('-'));
    if (negative)
        t.remove(0, 1);
    // Decimal feet are parsed from the original text, which still has its minus, so the sign must
    // not be applied again.
    if (hasDecimalPoint(t))
        return TryStrToFloat(AText, AValue);
    QStringList parts;
    if (t.contains(QLatin1Char('-'))) {
        SplitString(t, QLatin1Char('-'), parts);
        // The limit of three fields also keeps the index into divisors within its range. Fewer are
        // allowed: "6-04" is 6 inches and 4 sixteenths.
        if (parts.size() > 3)
            return false;
    } else {
        // Same cut from the right as in fisReading. Missing feet and inches are filled with "0"
        // because tryStrToInt rejects empty text; the sixteenths are not filled, so an empty text
        // or a lone minus returns false.
        const qsizetype n = t.size();
        const QString inches = t.mid(qMax<qsizetype>(0, n - 4), qMax<qsizetype>(0, qMin<qsizetype>(2, n - 2)));
        const QString feet = t.left(qMax<qsizetype>(0, n - 4));
        parts << (feet.isEmpty() ? QStringLiteral("0") : feet) << (inches.isEmpty() ? QStringLiteral("0") : inches)
              << t.right(qMin<qsizetype>(2, n));
    }
    // Fields from the right: sixteenths, inches, feet.
    static const double divisors[3] = {192.0, 12.0, 1.0};
    // For "1-03-08" this adds 8/192, 3/12 and 1/1, which is 1.2917. The sum stays local, so a bad
    // field returns false with AValue still 0.
    double value = 0;
    for (qsizetype k = 0; k < parts.size(); ++k) {
        qint64 field = 0;
        if (!tryStrToInt(parts[parts.size() - 1 - k], field))
            return false;
        value += double(field) / divisors[k];
    }
    AValue = negative ? -value : value;
    return true;
}

// These three count fields from the left, while FisToMeasurement counts from the right. For "6-04"
// ExtractF gives 6, the number FisToMeasurement takes as inches.
int ExtractF(const QString& AText) { return extractField(AText, 0); }
int ExtractI(const QString& AText) { return extractField(AText, 1); }
int ExtractS(const QString& AText) { return extractField(AText, 2); }

QString ExtractDigits(const QString& AText)
{
    QString r;
    // Only the digits 0 to 9 count; signs, separators and digits of other scripts are dropped.
    // "3-06-04" becomes "30604", the undashed form.
    for (QChar c : AText)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            r.append(c);
    return r;
}

TDisplayMeasurementType StringToDisplayMeasurementType(const QString& AText)
{
    const QString t = AText.trimmed();
    // The loop relies on the enum values being consecutive and matching the name tables. Both
    // spellings are tried for one type before the next.
    for (int k = mtFIS; k <= mtDec; ++k)
        if (t.compare(QLatin1String(DisplayMeasurementTypeStrings[k]), Qt::CaseInsensitive) == 0
            || t.compare(QLatin1String(DisplayMeasurementTypeStrings2[k]), Qt::CaseInsensitive) == 0)
            return TDisplayMeasurementType(k);
    return mtDec;
}

double RoundToNearest(double ANumber, double ARoundTo)
{
    // The default rounding mode sends halves to the even multiple: 7 to a multiple of 2 is 3.5,
    // then 4, giving 8, while 5 is 2.5, then 2, giving 4.
    return ARoundTo * std::nearbyint(ANumber / ARoundTo);
}

double KingLengthFactorImperial(double APitch1, double APitch2)
{
    // Sorting the pitches makes their order irrelevant. For 6 and 12, a = 6, b = sqrt(180) =
    // 13.416 and the factor is sqrt(216) / 13.416 * 12 = 13.145. With one flat pitch lo and a are
    // 0, b is 12 and the factor is 12.
    const double lo = std::min(APitch1, APitch2);
    const double hi = std::max(APitch1, APitch2);
    const double a = lo * 12.0 / hi;
    const double b = std::sqrt(a * a + 144.0);
    return std::sqrt(b * b + lo * lo) / b * 12.0;
}

// Takes the same parameters as the imperial function, so both can be called alike; they are
// unnamed because the result does not depend on them.
double KingLengthFactorMetric(double /*APitch1*/, double /*APitch2*/)
{
    return 0;
}
