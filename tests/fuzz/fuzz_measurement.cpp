// Length texts typed or stored by users: every reader of measurement text,
// and the writers over numbers taken from the input's bytes.
#include "ReadersFuzzSupport.h"
#include "base/qvMeasurement.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    FuzzSetup();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(AData), qsizetype(ASize));
    for (const char* type : {"DEC3", "FIS", "AutoCAD", "other"}) {
        try {
            StrToMeasurement(text, QLatin1String(type));
        } catch (const std::exception&) {
        }
    }
    double v = 0;
    ACadToMeasurement(text, v);
    FisToMeasurement(text, v);
    ExtractF(text);
    ExtractI(text);
    ExtractS(text);
    ExtractDigits(text);
    StringToDisplayMeasurementType(text);
    // A number and a denominator from the first twelve bytes.
    if (ASize >= 12) {
        double value = 0;
        int32_t denominator = 0;
        memcpy(&value, AData, sizeof(value));
        memcpy(&denominator, AData + 8, sizeof(denominator));
        double inches = value;
        ToFraction(inches, denominator);
        for (TDisplayMeasurementType t : {mtFIS, mtEng, mtDec}) {
            MeasurementToStr(t, denominator, true, value);
            MeasurementToStr(t, denominator, false, value);
        }
        RoundToNearest(value, double(denominator));
    }
    return 0;
}
