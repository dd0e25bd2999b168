#pragma once
// Length texts: English lengths (doubles in feet) shown and typed as
// feet-inches-sixteenths or feet and inches with fractions, metric lengths
// as decimals. Numbers use the injected number format's decimal separator.
#include <QString>

enum TDisplayMeasurementType { mtFIS = 0, mtEng = 1, mtDec = 2 };

// Display names by type: "English F-I-S", "English", "Metric (Decimal)".
extern const char* const DisplayMeasurementTypeStrings[3];
// Short names by type: "FIS", "English", "Metric".
extern const char* const DisplayMeasurementTypeStrings2[3];
// Default page resolution by type: dots per inch for the English types, dots
// per millimetre for the decimal type.
extern const double DefaultMeasurementTypeDPI[3];

// The length as text: mtFIS "3-06-04" (or "30604" without dashes), mtEng
// "3'6 1/4"" with inch fractions of denominator APresision, mtDec "12.500".
// Negative lengths get a leading "-".
QString MeasurementToStr(TDisplayMeasurementType AMeasurementType, int APresision, bool AAddDashes,
                         double AMeasurement);
// The inches as a mixed number with denominator ADenominator, reduced by
// factors of two ("6 1/4"); AInches becomes the value the text shows, unless
// no fraction is shown.
QString ToFraction(double& AInches, int ADenominator);
// Reads a length text of the type "DEC3" (decimal), "FIS" (digits from the
// right: sixteenths, inches, feet) or "AutoCAD" (architectural feet'inch-n/d).
// Empty text, an unknown type and a bad "FIS" text give 0; a bad "DEC3" or
// "AutoCAD" text raises EConvertError.
double StrToMeasurement(const QString& AText, const QString& AMeasurementType);
// Architectural reading as a test: false on bad text, AValue then holds what
// was read before the failure. Never raises.
bool ACadToMeasurement(const QString& AText, double& AValue);
// Feet-inches-sixteenths reading ("1-03-08", "10308" or decimal feet) as a
// test. Never raises.
bool FisToMeasurement(const QString& AText, double& AValue);
// First, second and third field of a dash-separated text; 0 when missing or
// not a number.
int ExtractF(const QString& AText);
int ExtractI(const QString& AText);
int ExtractS(const QString& AText);
// The decimal digits of the text in order.
QString ExtractDigits(const QString& AText);
// Matches the trimmed text against the display and short names, ignoring
// case; mtDec when none matches.
TDisplayMeasurementType StringToDisplayMeasurementType(const QString& AText);
// ANumber rounded to a multiple of ARoundTo, halves to the even multiple.
// A zero ARoundTo gives NaN.
double RoundToNearest(double ANumber, double ARoundTo);
// Hip and valley length factor of two roof pitches (rise per 12 of run):
// with lo the smaller and hi the larger pitch, a = lo * 12 / hi,
// b = sqrt(a^2 + 144), factor = sqrt(b^2 + lo^2) / b * 12. Two flat pitches
// give NaN.
double KingLengthFactorImperial(double APitch1, double APitch2);
// Metric variant: no factor is defined for metric pitches, so this returns 0
// always; callers treat 0 as "not available".
double KingLengthFactorMetric(double APitch1, double APitch2);
