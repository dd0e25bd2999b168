/*
 * Converts a typed length to the page's units and finds the end point of a line from its start,
 * angle and length.
 */
#include "pages/qvTypedLine.h"

#include "model/qvNumberProperty.h"
#include "pages/qvPage.h"

#include <cmath>
#include <numbers>

bool TypedLengthInScaleUnits(TqvPage* APage, double ALength, const QString& AEntryUnits, double& AResult,
                             QString& AMessage)
{
    const QString pageUnits = APage ? APage->ScaleUnits() : QString();
    const double factor = UnitsConversionMultiplier(APage, AEntryUnits, pageUnits);
    // A negative factor marks an unknown conversion; AResult is then left untouched.
    if (factor < 0 || !std::isfinite(factor)) {
        AMessage = QStringLiteral("The length typed in \"%1\" cannot be converted to the page's scale units "
                                  "\"%2\": no conversion factor between them is known.")
                       .arg(AEntryUnits, pageUnits);
        return false;
    }
    AResult = ALength * factor;
    return true;
}

TFloatPoint TypedLineEnd(TqvPage* APage, const TFloatPoint& AStart, double AAngle, double ALength)
{
    // Without a page both scales are 0 and the end falls on the start. At 90 degrees, length 10
    // and scale 20, Y shrinks by 200.
    const double scaleX = APage ? APage->GetScaleX() : 0;
    const double scaleY = APage ? APage->GetScaleY() : 0;
    const double a = AAngle * std::numbers::pi / 180.0;
    return {AStart.X + std::cos(a) * ALength * scaleX, AStart.Y - std::sin(a) * ALength * scaleY};
}
