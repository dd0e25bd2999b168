#include "base/qvNumberFormat.h"

#include <QLocale>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace {
TqvNumberFormat gFormat;

QString formatDot(double AValue)
{
    // The general format of stored numbers: 15 significant digits, plain
    // notation unless the value is below 1E-5 or needs 15 or more integer
    // digits, then mantissa and exponent without leading zeros ("1E-7").
    if (std::isnan(AValue))
        return QStringLiteral("NAN");
    if (std::isinf(AValue))
        return AValue > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (AValue == 0)
        return QStringLiteral("0");
    // Whole numbers below 1E15 have at most 15 digits: written exactly, as
    // the general path below writes them, without the printf round trip.
    if (std::fabs(AValue) < 1e15 && AValue == std::trunc(AValue))
        return QString::number(qint64(AValue));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", AValue);
    const QString s = QString::fromLatin1(buf);
    const qsizetype e = s.indexOf(QLatin1Char('e'));
    const int exp10 = s.mid(e + 1).toInt();
    QString mant = s.left(e);
    const bool neg = mant.startsWith(QLatin1Char('-'));
    if (neg)
        mant.remove(0, 1);
    QString digits = mant;
    digits.remove(QLatin1Char('.'));
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    QString r;
    if (std::fabs(AValue) < 0.00001 || exp10 >= 15) {
        r = digits.left(1);
        if (digits.size() > 1)
            r += QLatin1Char('.') + digits.mid(1);
        r += QLatin1Char('E') + QString::number(exp10);
    } else if (exp10 < 0) {
        r = QStringLiteral("0.") + QString(-exp10 - 1, QLatin1Char('0')) + digits;
    } else {
        const int intDigits = exp10 + 1;
        if (digits.size() <= intDigits)
            r = digits + QString(intDigits - digits.size(), QLatin1Char('0'));
        else
            r = digits.left(intDigits) + QLatin1Char('.') + digits.mid(intDigits);
    }
    return neg ? QLatin1Char('-') + r : r;
}
}

const TqvNumberFormat& NumberFormat() { return gFormat; }
void SetNumberFormat(const TqvNumberFormat& AFormat) { gFormat = AFormat; }

void CaptureSystemNumberFormat()
{
    const QLocale loc = QLocale::system();
    TqvNumberFormat f;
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

namespace {
// A plain decimal: an optional "-", digits without a leading zero (or a
// single zero before the point), an optional "." and digits, 15 significant
// digits at most. Its value is one exact integer divided by an exact power
// of ten, so one division rounds it correctly, as the full parser does.
bool TryPlainDecimal(const QString& AText, double& AValue)
{
    static constexpr double cPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15};
    const QChar* c = AText.constData();
    const QChar* const end = c + AText.size();
    bool neg = false;
    if (c != end && *c == QLatin1Char('-')) {
        neg = true;
        ++c;
    }
    const QChar* const first = c;
    qint64 mantissa = 0;
    int digits = 0;
    int fraction = -1;
    for (; c != end; ++c) {
        const char16_t u = c->unicode();
        if (u >= '0' && u <= '9') {
            if (++digits > 15)
                return false;
            mantissa = mantissa * 10 + (u - '0');
            if (fraction >= 0)
                ++fraction;
        } else if (u == '.' && fraction < 0 && digits > 0) {
            fraction = 0;
        } else {
            return false;
        }
    }
    // No digits, a trailing point, a leading zero before another digit, or a
    // negative zero: left to the full parser.
    if (digits == 0 || fraction == 0 || mantissa == 0)
        return false;
    if (*first == QLatin1Char('0') && end - first > 1 && first[1] != QLatin1Char('.'))
        return false;
    const double v = double(mantissa) / cPowers[fraction < 0 ? 0 : fraction];
    AValue = neg ? -v : v;
    return true;
}
}

bool FloatToStrIs(double AValue, const QString& AText)
{
    // A plain decimal of at most 15 digits, with no zero ending its
    // fraction, within the range written without an exponent, is exactly
    // what the value it reads as writes back: 15 significant digits survive
    // the round trip through a double. Any other case writes the value out.
    double read;
    if (gFormat.DecimalSeparator == QLatin1Char('.') && !AText.isEmpty() && TryPlainDecimal(AText, read) &&
        read == AValue && std::fabs(AValue) >= 0.00001 &&
        !(AText.back() == QLatin1Char('0') && AText.contains(QLatin1Char('.'))))
        return true;
    return FloatToStr(AValue) == AText;
}

bool TryStrToFloat(const QString& AText, double& AValue)
{
    if (gFormat.DecimalSeparator == QLatin1Char('.') && TryPlainDecimal(AText, AValue))
        return true;
    QString t = AText.trimmed();
    if (t.isEmpty())
        return false;
    if (gFormat.DecimalSeparator != QLatin1Char('.'))
        t.replace(gFormat.DecimalSeparator, QLatin1Char('.'));
    // Thousands separators are no part of a stored or typed number. Made
    // once: setting the option copies the locale's data.
    static const QLocale c = [] {
        QLocale l = QLocale::c();
        l.setNumberOptions(QLocale::RejectGroupSeparator);
        return l;
    }();
    bool ok = false;
    const double v = c.toDouble(t, &ok);
    if (!ok)
        return false;
    AValue = v;
    return true;
}

double StrToFloatDef(const QString& AText, double ADefault)
{
    double v;
    return TryStrToFloat(AText, v) ? v : ADefault;
}

// ---- Fixed decimals ------------------------------------------------------------------------

namespace {
// The significant digits of |AValue| that every fixed or scientific text is
// rounded from, and the power of ten of the first: its decimal form at 15
// significant digits, correctly rounded from the binary value. A value whose
// 16-digit form ends in 5 and reads back as the value itself lies on a tie at
// the 15th digit ("10000000000000.25"): it keeps the 16 digits, so the tie is
// rounded half away from zero where the text is cut, as every other tie is.
void SignificantDigits(double AValue, std::string& ADigits, int& AExp10)
{
    const double v = std::fabs(AValue);
    // "d.ddddddddddddddde+XX": 16 digits.
    char buf[48];
    const auto formOf = [&buf](double x, int APrecision, std::string& ADigitsOut, int& AExpOut) {
        const char* const end = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, APrecision).ptr;
        const char* const e = std::find(static_cast<const char*>(buf), end, 'e');
        ADigitsOut.assign(1, buf[0]);
        if (e > buf + 1)
            ADigitsOut.append(static_cast<const char*>(buf) + 2, e);
        AExpOut = 0;
        std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), end, AExpOut);
        return end;
    };
    std::string sixteen;
    int exp16 = 0;
    const char* const end16 = formOf(v, 15, sixteen, exp16);
    const char last = sixteen.back();
    if (last == '5') {
        double back = 0;
        const auto read = std::from_chars(static_cast<const char*>(buf), end16, back);
        if (read.ec == std::errc() && back == v) {
            ADigits = std::move(sixteen);
            AExp10 = exp16;
            return;
        }
        // Near a tie without being one: only the binary value decides.
        formOf(v, 14, ADigits, AExp10);
        return;
    }
    // Any other 16th digit lies clearly on one side of the 15-digit halfway
    // point, so rounding the 16 digits gives the 15 the value rounds to.
    sixteen.pop_back();
    if (last > '5') {
        int i = int(sixteen.size()) - 1;
        while (i >= 0 && sixteen[size_t(i)] == '9')
            sixteen[size_t(i--)] = '0';
        if (i >= 0) {
            ++sixteen[size_t(i)];
        } else {
            sixteen.insert(sixteen.begin(), '1');
            sixteen.pop_back();
            ++exp16;
        }
    }
    ADigits = std::move(sixteen);
    AExp10 = exp16;
}

// Adds one to the last digit of a digit string, carrying; a string of nines
// becomes "1" followed by zeros, one digit longer.
void IncrementDigits(std::string& ADigits)
{
    int i = int(ADigits.size()) - 1;
    while (i >= 0 && ADigits[size_t(i)] == '9')
        ADigits[size_t(i--)] = '0';
    if (i >= 0)
        ++ADigits[size_t(i)];
    else
        ADigits.insert(ADigits.begin(), '1');
}

// |AValue| with exactly APlaces decimals by the rule of FloatToFixed:
// integer digits without leading zeros (at least one), then the fraction
// digits. ANonZero tells whether any digit is not 0.
void FixedDigits(double AValue, int APlaces, std::string& AInt, std::string& AFrac, bool& ANonZero)
{
    // Beyond 340 decimals every double's digits have ended.
    const int places = std::clamp(APlaces, 0, 340);
    std::string digits;
    int exp10 = 0;
    SignificantDigits(AValue, digits, exp10);
    // The digits of the value times 10^places, cut after the kept digit;
    // the first digit dropped decides (half away from zero).
    const int keep = exp10 + 1 + places;
    const int count = int(digits.size());
    std::string n;
    bool up = false;
    if (keep <= 0) {
        up = keep == 0 && digits[0] >= '5';
    } else if (keep < count) {
        n = digits.substr(0, size_t(keep));
        up = digits[size_t(keep)] >= '5';
    } else {
        n = digits;
        n.append(size_t(keep - count), '0');
    }
    if (up)
        IncrementDigits(n);
    if (n.size() < size_t(places) + 1)
        n.insert(0, size_t(places) + 1 - n.size(), '0');
    ANonZero = n.find_first_not_of('0') != std::string::npos;
    // At least one integer digit: the first non-zero one or the last.
    const size_t point = n.size() - size_t(places);
    const size_t first = std::min(n.find_first_not_of('0'), point - 1);
    AInt.assign(n, first, point - first);
    AFrac.assign(n, point, std::string::npos);
}

// The digits of FixedDigits as "-1234.50", "." the decimal point.
std::string FixedDotText(double AValue, int APlaces)
{
    std::string whole, fraction;
    bool nonZero = false;
    FixedDigits(AValue, APlaces, whole, fraction, nonZero);
    if (!fraction.empty())
        whole += '.' + fraction;
    if (AValue < 0 && nonZero)
        whole.insert(whole.begin(), '-');
    return whole;
}
}

QString GroupThousands(const QString& ADigits)
{
    const qsizetype n = ADigits.size();
    if (n <= 3)
        return ADigits;
    QString out;
    out.reserve(n + n / 3);
    for (qsizetype i = 0; i < n; ++i) {
        out += ADigits[i];
        const qsizetype left = n - i - 1;
        if (left > 0 && left % 3 == 0)
            out += gFormat.ThousandSeparator;
    }
    return out;
}

QString FloatToFixed(double AValue, int APlaces, bool AGroupThousands)
{
    if (!std::isfinite(AValue))
        return FloatToStr(AValue);
    std::string whole, fraction;
    bool nonZero = false;
    FixedDigits(AValue, APlaces, whole, fraction, nonZero);
    QString r = QString::fromLatin1(whole.data(), qsizetype(whole.size()));
    if (AGroupThousands)
        r = GroupThousands(r);
    if (!fraction.empty())
        r += gFormat.DecimalSeparator + QString::fromLatin1(fraction.data(), qsizetype(fraction.size()));
    return AValue < 0 && nonZero ? QLatin1Char('-') + r : r;
}

QString FloatToFixedDot(double AValue, int APlaces)
{
    if (!std::isfinite(AValue))
        return FloatToStrDot(AValue);
    const std::string text = FixedDotText(AValue, APlaces);
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

double RoundToPlaces(double AValue, int APlaces)
{
    static constexpr double cPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (!std::isfinite(AValue))
        return AValue;
    const int places = std::max(0, APlaces);
    // Below 1E9 after scaling, the 15-digit form lies within 1E-6 of the
    // scaled value, so away from a tie the scaled value rounds to the same
    // integer, and that integer over the power of ten is the double nearest
    // the decimal text, as reading the text gives. Ties and larger numbers
    // take the digits.
    if (places < 16) {
        const double scale = cPowers[places];
        const double scaled = AValue * scale;
        if (std::fabs(scaled) < 1e9) {
            const double whole = std::floor(scaled);
            const double fraction = scaled - whole;
            if (std::fabs(fraction - 0.5) > 1e-6)
                return (fraction < 0.5 ? whole : whole + 1) / scale + 0.0;
        }
    }
    const std::string text = FixedDotText(AValue, places);
    double r = 0;
    // Near the largest double the 15-digit form may round past it: the value
    // is then already whole and stays as it is.
    if (std::from_chars(text.data(), text.data() + text.size(), r).ec != std::errc())
        return AValue;
    return r + 0.0;
}

QString FloatToScientificDot(double AValue, int APlaces, int& AExponent)
{
    const int places = std::clamp(APlaces, 0, 340);
    AExponent = 0;
    if (AValue == 0)
        return places > 0 ? QStringLiteral("0.") + QString(places, QLatin1Char('0')) : QStringLiteral("0");
    std::string digits;
    int exp10 = 0;
    SignificantDigits(AValue, digits, exp10);
    // places + 1 significant digits, rounded half away from zero; 9.995
    // becomes 1.00 of the next power.
    const size_t keep = size_t(places) + 1;
    std::string n = digits.substr(0, std::min(keep, digits.size()));
    if (keep < digits.size() && digits[keep] >= '5')
        IncrementDigits(n);
    if (n.size() > keep) {
        n.pop_back();
        ++exp10;
    }
    n.append(keep - std::min(keep, n.size()), '0');
    AExponent = exp10;
    QString r = QString::fromLatin1(n.data(), 1);
    if (places > 0)
        r += QLatin1Char('.') + QString::fromLatin1(n.data() + 1, qsizetype(places));
    return r;
}
