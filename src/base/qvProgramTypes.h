#pragma once
// Enumerations and text tables shared across the program, and the
// locale-independent number format of stored numbers.
#include "base/qvNumberFormat.h"

#include <QString>

enum TItemType { itNone, itPart, itAssembly, itFolder };
enum TPartType { ptOther, ptMaterial, ptLabor, ptEquipment, ptSubcontract };
enum TPatternUnits { puFeet, puScreenPixels, puPixels };

// Display texts, index = ordinal.
extern const char* const ItemTypeStrings[4];
extern const char* const PartTypeStrings[5];
extern const char* const PatternUnitsStrings[3];

// The text of an ordinal, empty when out of range.
QString ItemTypeToString(TItemType AValue);
QString PartTypeToString(TPartType AValue);
QString PatternUnitsToString(TPatternUnits AValue);

// The number format of stored numbers: the injected format with "." as the
// decimal separator (a "." thousands separator becomes ",").
TqvNumberFormat fs();
