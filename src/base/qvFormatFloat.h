#pragma once
// The text of a number by a picture: "0" a required digit, "#" an optional
// one, "," groups thousands, "." is the decimal point, "E+00" an exponent,
// quoted and other characters are literal ("Grand Total: $#,##0.00"), and up
// to three sections for positive;negative;zero. The separators written are
// the injected number format's, the digits rounded as FloatToFixed rounds
// them (half away from zero on the 15-digit form); an empty picture writes
// FloatToStr's text, NaN and infinities "NAN", "INF" and "-INF".
#include <QString>

QString FormatFloat(const QString& AFormat, double AValue);
