#pragma once
// Snapping of pointer positions (object points, CAD points, axis references,
// ortho lines) and the overlay that shows it. The snapping operations
// themselves are TMouseAction's (qvMouseAction.h); this unit holds the
// axis-snap state and its timer, the settings the snap reads and the CAD
// layer hook.
#include "pages/qvGeometry.h"

#include <QColor>
#include <QString>
#include <functional>
#include <vector>

// Object snap, smart ortho and axis snap work within this many screen pixels.
constexpr int cSnapScreenPixels = 22;
// The axis timer: the pointer rests this long on a snap point.
constexpr int cAxisTimerId = 1234;
constexpr int cAxisTimerInterval = 500;

struct TAxisPoint
{
    TFloatPoint Point{999999, 999999};
    bool IsSnapping = false;
};

std::vector<TFloatPoint>& AxisSnapPoints();
TAxisPoint& AxisSnappingX();
TAxisPoint& AxisSnappingY();
// Empties the axis points and clears both snapping flags.
void ClearAxisSnap();
// Only with AxisSnap on.
void StartAxisTimer();
void StopAxisTimer();
bool AxisTimerSet();
void SnapAxisTimerProc();

// The settings the snap reads; the defaults apply without a settings object.
bool SnapSettingDigitizerSnap();
bool SnapSettingQuarvelleSnap();
bool SnapSettingCADSnap();
bool SnapSettingAxisSnap();
bool SnapSettingOrtho();
bool SnapSettingSmartOrtho();
int SnapSettingNodeSize();

// The CAD layers window moves its list to the layer of a snapped entity;
// the window installs this when it exists.
void SetCADLayerFocusHook(std::function<void(const QString& ALayerName)> AHook);

// The overlay's colours: the marker and the axis guides' stipple.
inline const QColor cSnapTeal{0, 128, 128};
inline const QColor cSnapLime{0, 255, 0};
inline const QColor cSnapRed{255, 0, 0};
constexpr unsigned cStippleTeal = 0xFF007F7F;
constexpr unsigned cStippleWhite = 0xFFFFFFFF;

// Distance of APoint from the line through A and B, and the foot of the
// perpendicular; a line whose ends share X is vertical.
double OrthoLineDistance(const TFloatPoint& A, const TFloatPoint& B, const TFloatPoint& APoint);
TFloatPoint OrthoLineFoot(const TFloatPoint& A, const TFloatPoint& B, const TFloatPoint& APoint);
