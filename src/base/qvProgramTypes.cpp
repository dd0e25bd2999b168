/*
 * Looks up enumeration texts through one bounds-checked template and derives the stored-number
 * format from the current one. Reordering an enumeration means reordering its table.
 */
#include "base/qvProgramTypes.h"

#include <iterator>

const char* const ItemTypeStrings[4] = {"None", "Part", "Assembly", "Folder"};
const char* const PartTypeStrings[5] = {"Other", "Material", "Labor", "Equipment", "Subcontract"};
const char* const PatternUnitsStrings[3] = {"Feet", "ScreenPixels", "Pixels"};

namespace {
template <size_t N>
QString textOf(const char* const (&ATable)[N], int AIndex)
{
    return AIndex >= 0 && AIndex < int(N) ? QString::fromLatin1(ATable[AIndex]) : QString();
}
}

QString ItemTypeToString(TItemType AValue) { return textOf(ItemTypeStrings, AValue); }
QString PartTypeToString(TPartType AValue) { return textOf(PartTypeStrings, AValue); }
QString PatternUnitsToString(TPatternUnits AValue) { return textOf(PatternUnitsStrings, AValue); }

TqvNumberFormat fs()
{
    TqvNumberFormat f = NumberFormat();
    f.DecimalSeparator = QLatin1Char('.');
    // With "." now the decimal separator, a "." between thousands would give "1.234.5"; the comma
    // makes it "1,234.5".
    if (f.ThousandSeparator == QLatin1Char('.'))
        f.ThousandSeparator = QLatin1Char(',');
    return f;
}
