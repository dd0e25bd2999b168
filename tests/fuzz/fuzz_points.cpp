// The points text of a draw object ("DigitizerData") from outside: read,
// generate the arcs, write back; bounded in time and memory whatever the
// counts in the text ask for.
#include "ReadersFuzzSupport.h"
#include "pages/qvPoints.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    FuzzSetup();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(AData), qsizetype(ASize));
    TqvPointList list;
    try {
        list.UpdateFromXML(text);
        list.ValidateArcs();
        list.Bounds();
        list.Centroid();
        list.AsXML();
        // A second read into the filled list reuses and deletes points.
        list.UpdateFromXML(text.left(text.size() / 2));
        list.ValidateArcs();
    } catch (const std::exception&) {
    }
    return 0;
}
