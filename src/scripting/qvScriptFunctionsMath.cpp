// The number, length and geometry functions of scripts.
#include "scripting/qvScriptFunctions.h"

#include "base/qvMeasurement.h"
#include "base/qvStrings.h"
#include "base/qvSystem.h"
#include "model/qvServices.h"
#include "pages/qvGeometry.h"
#include "pages/qvPage.h"
#include "scripting/qvScript.h"
#include "scripting/qvScriptMath.h"

#include <cmath>

namespace ScriptFunctions {
namespace {
// A point takes two arguments in a row, x then y, so index 2 reads arguments 2 and 3.
TFloatPoint floatPointArg(const TqsCallContext& C, int AIndex)
{
    return TFloatPoint{C.ArgFloat(AIndex), C.ArgFloat(AIndex + 1)};
}
// Writes a point into two by-reference arguments.
void setPointArgs(TqsCallContext& C, int AIndex, const TFloatPoint& P)
{
    C.SetArg(AIndex, TqsVariant(double(P.X)));
    C.SetArg(AIndex + 1, TqsVariant(double(P.Y)));
}
// The active page's scale, pixels per unit; 0 and no page count as 1.
void activeScales(double& SX, double& SY)
{
    // Set before the page is looked up, so callers can divide by both values even without a page.
    SX = SY = 1;
    auto* page = dynamic_cast<TqvPage*>(PointerTools()->ActivePage());
    if (!page)
        return;
    SX = page->GetScaleX();
    SY = page->GetScaleY();
    if (SX == 0)
        SX = 1;
    if (SY == 0)
        SY = 1;
}
} // namespace

void RGB(TScript&, TqsCallContext& C)
{
    C.SetResult(TqsVariant(int64_t(RGBValue(C.ArgInt(0), C.ArgInt(1), C.ArgInt(2)))));
}

// Both values are compared as floating point, so Max and Min return a floating-point number for
// integer arguments too.
void Max(TScript&, TqsCallContext& C) { C.SetResult(TqsVariant(std::max(C.ArgFloat(0), C.ArgFloat(1)))); }
void Min(TScript&, TqsCallContext& C) { C.SetResult(TqsVariant(std::min(C.ArgFloat(0), C.ArgFloat(1)))); }

void DistanceBetweenPoints(TScript&, TqsCallContext& C)
{
    double sx, sy;
    activeScales(sx, sy);
    // Each axis is divided by its own scale before the root is taken. With scales 2 and 4, the
    // points (0, 0) and (6, 16) give 3 and 4, hence a distance of 5.
    const double dx = std::fabs(C.ArgFloat(0) - C.ArgFloat(2)) / sx;
    const double dy = std::fabs(C.ArgFloat(1) - C.ArgFloat(3)) / sy;
    C.SetResult(TqsVariant(std::sqrt(dx * dx + dy * dy)));
}

void AngleBetweenPointsUnScaled(TScript&, TqsCallContext& C)
{
    // Both scales are passed as 1, so the angle is that of the raw coordinates, unlike the
    // distance above.
    C.SetResult(TqsVariant(CalcAngle(floatPointArg(C, 0), floatPointArg(C, 2), 1, 1)));
}

void ParallelLine(TScript&, TqsCallContext& C)
{
    TFloatPoint p3, p4;
    // Arguments 0 to 3 hold the line and 4 the offset; the two resulting points go back through 5
    // to 8.
    ParallelLine2(floatPointArg(C, 0), floatPointArg(C, 2), C.ArgFloat(4), p3, p4);
    setPointArgs(C, 5, p3);
    setPointArgs(C, 7, p4);
}

void ExtendLine(TScript&, TqsCallContext& C)
{
    // The routine changes the points it is given, so it works on these local copies and the result
    // is written to arguments 5 to 8.
    TFloatPoint p1 = floatPointArg(C, 0), p2 = floatPointArg(C, 2);
    ::ExtendLine(p1, p2, C.ArgFloat(4));
    setPointArgs(C, 5, p1);
    setPointArgs(C, 7, p2);
}

void DistanceFromLine(TScript&, TqsCallContext& C)
{
    C.SetResult(TqsVariant(::DistanceFromLine(floatPointArg(C, 0), floatPointArg(C, 2), floatPointArg(C, 4))));
}

void PointOnAngle(TScript&, TqsCallContext& C)
{
    // The routine takes arguments 3 and 2 in the opposite order to the script function; swapping
    // them back would mix up the two numbers.
    setPointArgs(C, 4, ::PointOnAngle(floatPointArg(C, 0), C.ArgFloat(3), C.ArgFloat(2), 1, 1));
}

void GetIntersectPoint(TScript&, TqsCallContext& C)
{
    // Both coordinates start at 0 and are written back whether or not the lines cross, so a script
    // has to check the result before using them.
    double x = 0, y = 0;
    const bool crossed = MyLineIntersect(floatPointArg(C, 0), floatPointArg(C, 2), floatPointArg(C, 4), floatPointArg(C, 6), x, y);
    C.SetArg(8, TqsVariant(x));
    C.SetArg(9, TqsVariant(y));
    C.SetResult(TqsVariant(int64_t(crossed ? 1 : 0)));
}

void Pi(TScript&, TqsCallContext& C) { C.SetResult(TqsVariant(3.1415926535897932385)); }

void DecToEnglish(TScript&, TqsCallContext& C) { C.SetResult(TqsVariant(::DecToEnglish(C.ArgFloat(0)))); }

// These round by direction, not by size: for -2.1 RoundUp gives -2 and RoundDown gives -3. The
// result is an integer.
void RoundUp(TScript&, TqsCallContext& C) { C.SetResult(TqsVariant(int64_t(std::ceil(C.ArgFloat(0))))); }
void RoundDown(TScript&, TqsCallContext& C) { C.SetResult(TqsVariant(int64_t(std::floor(C.ArgFloat(0))))); }

void RoundToNearest(TScript&, TqsCallContext& C)
{
    C.SetResult(TqsVariant(::RoundToNearest(C.ArgFloat(0), C.ArgFloat(1))));
}

void KingFactor(TScript&, TqsCallContext& C)
{
        // The metric routine gives 0 for every input: no metric factor is defined.
    const double p1 = C.ArgFloat(0), p2 = C.ArgFloat(1);
    C.SetResult(TqsVariant(C.ArgBool(2) ? KingLengthFactorMetric(p1, p2) : KingLengthFactorImperial(p1, p2)));
}

void CompareVersion(TScript&, TqsCallContext& C)
{
    C.SetResult(TqsVariant(int64_t(CompareVersions2(C.ArgString(0), C.ArgString(1), 4))));
}

void GetPairedValue(TScript&, TqsCallContext& C)
{
    C.SetResult(TqsVariant(::GetPairedValue(C.ArgString(0), C.ArgString(1))));
}

void CurrentUser(TScript&, TqsCallContext& C)
{
    QString name = GetCurrentUserName().trimmed();
    // An empty name has no first character to change. Only that one letter is raised, so "anna
    // smith" becomes "Anna smith".
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    C.SetResult(TqsVariant(name));
}

} // namespace ScriptFunctions
