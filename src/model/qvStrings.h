#pragma once
// Text, version and name routines.
#include <QString>

// The text with every blank removed.
QString StripSpaces(const QString& AText);
// Natural order: digit runs compare as numbers, case is ignored. <0, 0, >0.
int CompareNatural(const QString& A, const QString& B);
