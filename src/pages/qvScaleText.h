#pragma once
// Lengths and drawing scales as the user types them where a page scale is
// set: the feet-inches-fraction boxes, the compact feet-inches-sixteenths
// digits, plain decimals and the "paper = real" / "1 : n" scale texts.
// Unreadable input never raises: it counts as 0.
#include <QString>
#include <QStringList>

// The drawing scales offered for automatic scaling, in list order.
const QStringList& AutoScaleEntries();

// Feet-inches-sixteenths digits ("50608" = 5' 6 8/16"), or decimal feet when
// the text holds the decimal separator. Empty, unreadable or negative text
// gives 0.
double ParseFISValues(const QString& ADimen);
// Feet and inches read as decimals, the fraction's top and bottom as
// integers (anything unreadable is 0); the fraction counts only when its
// bottom is at least 1. The value in feet.
double StandardDimenValue(const QString& AFeet, const QString& AInches, const QString& AFractionTop,
                          const QString& AFractionBottom);
// A decimal number; 0 when it does not read.
double DecimalDimenValue(const QString& AText);
// True when the text reads as an integer other than 0.
bool IsNonZeroInteger(const QString& AText);

// The length of one side of a scale text in architectural notation
// ("1/4\"", "1' 0\"", "100"); 0 when it does not read.
double ScaleSideLength(const QString& ASide);
// A scale text is valid when it holds "=" or ":" and, for each of them it
// holds, the parts before and after its first occurrence both read as
// non-zero lengths.
bool IsValidScaleText(const QString& AText);
// An automatic scale's units: "M" and "Metric" when the job's measurement
// type is "metric" (ignoring case) and the text holds neither foot nor inch
// mark; otherwise "FT" and "English".
void AutoScaleUnits(const QString& AScaleText, const QString& AJobMeasurementType, QString& ADecimalUnits,
                    QString& AMeasurementType);
