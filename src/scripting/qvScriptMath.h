#pragma once
// The pure computations behind the number and length script functions:
// plain functions so that tests can use them without an engine (rounding to
// a multiple and the king factor are in base/qvMeasurement.h).
#include <QString>

// Feet as feet, inches and sixteenths: 10.99 gives 10' 11-7/8".
QString DecToEnglish(double AFeet);
// The second piece of the first line of AText that splits at "=" into
// exactly two non-empty pieces with the first equal to AKey (case kept).
QString GetPairedValue(const QString& AKey, const QString& AText);
// A colour value of three components, each taken modulo 256.
int RGBValue(int64_t AR, int64_t AG, int64_t AB);
