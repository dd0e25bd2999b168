#pragma once
// The one number format of stored and shown texts: decimal and list
// separators captured once at start-up (or set by tests), never read from the
// process locale at the point of use.
#include <QChar>
#include <QString>

struct TqvNumberFormat
{
    QChar DecimalSeparator = QLatin1Char('.');
    QChar ThousandSeparator = QLatin1Char(',');
    QChar ListSeparator = QLatin1Char(',');
};

// The injected format; "." and "," until start-up or a test sets another.
const TqvNumberFormat& NumberFormat();
void SetNumberFormat(const TqvNumberFormat& AFormat);
// Captures the separators of the user's system locale (called at start-up).
void CaptureSystemNumberFormat();

// Writes a double in the injected format with up to 15 significant digits,
// no thousands separators (the form of stored numbers).
QString FloatToStr(double AValue);
// Same, with "." forced as decimal separator.
QString FloatToStrDot(double AValue);
// FloatToStr(AValue) == AText, mostly without writing the number out.
bool FloatToStrIs(double AValue, const QString& AText);
// Reads a number written with the injected decimal separator or "."; false
// when the text is not a number.
bool TryStrToFloat(const QString& AText, double& AValue);
double StrToFloatDef(const QString& AText, double ADefault);

// The one rule for every number shown or written with a fixed number of
// decimals: the value's decimal form at 15 significant digits, rounded half
// away from zero to APlaces decimals (none when APlaces <= 0), as
// spreadsheets show it. So 2901.0749999999998 (1234.5 * 2.35) and 2901.075
// both give "2901.08", 0.285 gives "0.29" and -0.285 "-0.29". A value lying
// on a tie at the 15th digit keeps its 16th, so 10000000000000.25 gives
// "10000000000000.25" to two places and "10000000000000.3" to one. A value that
// rounds to zero has no sign. Only the text is rounded, never the value.
// In the injected format; thousands grouped when AGroupThousands. NaN and
// infinities give FloatToStr's words.
QString FloatToFixed(double AValue, int APlaces, bool AGroupThousands = false);
// Same with "." as the decimal point and no grouping.
QString FloatToFixedDot(double AValue, int APlaces);
// The number FloatToFixedDot's text reads as: the nearest double to the
// value rounded by the same rule. NaN and infinities are returned as they are.
double RoundToPlaces(double AValue, int APlaces);
// |AValue| as a mantissa with APlaces decimals ("1.23") and its power of
// ten: the same digits and rounding as FloatToFixedDot, cut after
// APlaces + 1 significant digits. Zero gives "0.00" and 0; the value must
// be finite.
QString FloatToScientificDot(double AValue, int APlaces, int& AExponent);
// The integer digits of a number text grouped by threes with the injected
// thousands separator ("1234567" -> "1,234,567").
QString GroupThousands(const QString& ADigits);
