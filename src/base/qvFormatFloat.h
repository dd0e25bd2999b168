#pragma once
// The text of a number by a picture: "0" a required digit, "#" an optional
// one, "," groups thousands, "." is the decimal point, "E+00" an exponent,
// quoted and other characters are literal ("Grand Total: $#,##0.00"), and up
// to three sections for positive;negative;zero. The separators written are
// the injected number format's, the digits rounded as FloatToFixed rounds
// them (half away from zero on the 15-digit form); an empty picture writes
// FloatToStr's text, NaN and infinities "NAN", "INF" and "-INF".
//
// An empty negative or zero section ("0.00;") means the positive section,
// the minus sign written where the digits start. A comma groups thousands
// wherever it stands after a digit, also at the end ("#,##0,"): it never
// scales the number. Literals between the integer digits keep their place,
// counted from the right ("000-000" writes 1234567 as "1234-567" and 1 as
// "000-001").
#include <QList>
#include <QPair>
#include <QString>

QString FormatFloat(const QString& AFormat, double AValue);

// One section of a picture, as FormatFloat reads it.
struct TqvPictureSection
{
    // Nothing was written between its semicolons.
    bool Empty = true;
    // Literal text before the first digit placeholder and after the last.
    QString Prefix;
    QString Suffix;
    bool HasDigits = false;
    int IntegerPlaceholders = 0;
    int IntegerZeros = 0;
    int FractionPlaceholders = 0;
    // Decimals always written: up to the last "0" after the point.
    int FractionZeros = 0;
    bool Thousands = false;
    bool Scientific = false;
    int ExponentDigits = 0;
    bool ExponentPlus = false;
    // Literals between integer placeholders, each with the number of
    // placeholders to its right.
    QList<QPair<int, QString>> IntegerLiterals;
};

// The sections of a picture in order (positive;negative;zero), at least one.
QList<TqvPictureSection> ParseNumberPicture(const QString& AFormat);
