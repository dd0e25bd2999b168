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
