/*
 * Decides where a pointer position snaps to and draws the feedback for it. GetSnapPoint tries the
 * page's draw objects, then the CAD drawing, and only if neither gives a point the ortho lines
 * through the tool's base point. It leaves its finding in FoundSnapPoint, which CheckAxisSnap and
 * DrawOnBuffer read, so it has to run before them. Axis snapping works from a list of points
 * shared by all tools: a timer adds to it, CheckAxisSnap aligns the pointer with its entries, and
 * DrawOnBuffer draws the guides.
 */
#include "workspace/tools/qvSnapping.h"

#include "model/qvSettings.h"
#include "pages/qvCADGraphic.h"
#include "pages/qvCADSnap.h"
#include "pages/qvDrawList.h"
#include "pages/qvPage.h"
#include "workspace/tools/qvMouseAction.h"
#include "workspace/tools/qvMouseActionStack.h"
#include "workspace/tools/qvToolView.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <cmath>

namespace {
std::vector<TFloatPoint> gAxisPoints;
TAxisPoint gAxisX, gAxisY;
// The application object owns the timer; the guarded pointer turns null when it is deleted, so the
// tests below stay valid.
QPointer<QTimer> gAxisTimer;
std::function<void(const QString&)> gLayerFocus;

// The snap radius in page pixels.
double snapRadius() { return cSnapScreenPixels / ToolZoomScale(); }

TqvSettings* settings() { return Settings(); }
}

std::vector<TFloatPoint>& AxisSnapPoints() { return gAxisPoints; }
TAxisPoint& AxisSnappingX() { return gAxisX; }
TAxisPoint& AxisSnappingY() { return gAxisY; }

void ClearAxisSnap()
{
    // The flags alone decide whether guides are drawn, so the stale coordinates in gAxisX and
    // gAxisY may stay.
    gAxisPoints.clear();
    gAxisX.IsSnapping = false;
    gAxisY.IsSnapping = false;
}

void StartAxisTimer()
{
    if (!SnapSettingAxisSnap() || !QCoreApplication::instance())
        return;
    if (!gAxisTimer) {
        gAxisTimer = new QTimer(QCoreApplication::instance());
        gAxisTimer->setObjectName(QStringLiteral("AxisTimer%1").arg(cAxisTimerId));
        gAxisTimer->setInterval(cAxisTimerInterval);
        QObject::connect(gAxisTimer, &QTimer::timeout, gAxisTimer, &SnapAxisTimerProc);
    }
    // Starting a running timer begins its interval again, so repeated calls postpone the timeout.
    gAxisTimer->start();
}

void StopAxisTimer()
{
    if (gAxisTimer)
        gAxisTimer->stop();
}

bool AxisTimerSet() { return gAxisTimer && gAxisTimer->isActive(); }

void SnapAxisTimerProc()
{
    TqvToolDispatch dispatch;
    MouseAction()->AddToAxisSnap();
    // A QTimer repeats by default; stopping it here adds one point per start.
    StopAxisTimer();
    if (IqvToolView* v = ToolMappingView())
        v->Repaint();
}

// The values after the colons apply while there are no settings. DigitizerSnap is then off, which
// also disables object, CAD and axis snapping, although their own defaults are on.
bool SnapSettingDigitizerSnap() { return settings() ? settings()->DigitizerSnap() : false; }
bool SnapSettingQuarvelleSnap() { return settings() ? settings()->QuarvelleSnap() : true; }
bool SnapSettingCADSnap() { return settings() ? settings()->CADSnap() : true; }
bool SnapSettingAxisSnap() { return settings() ? settings()->AxisSnap() : true; }
bool SnapSettingOrtho() { return settings() ? settings()->Ortho() : false; }
bool SnapSettingSmartOrtho() { return settings() ? settings()->SmartOrtho() : false; }
int SnapSettingNodeSize() { return settings() ? settings()->NodeSize() : 0; }

void SetCADLayerFocusHook(std::function<void(const QString&)> AHook) { gLayerFocus = std::move(AHook); }

// Distance to the endless line through A and B: the cross product divided by the line's length.
// For A (0, 0), B (4, 3) and the point (5, 0) it is |4*0 - 3*5| / 5 = 3. The branch for dx == 0
// also covers A equal to B, so the division never meets a zero length.
double OrthoLineDistance(const TFloatPoint& A, const TFloatPoint& B, const TFloatPoint& APoint)
{
    const double dx = B.X - A.X, dy = B.Y - A.Y;
    if (dx == 0)
        return std::abs(APoint.X - A.X);
    return std::abs(dx * (APoint.Y - A.Y) - dy * (APoint.X - A.X)) / std::hypot(dx, dy);
}

TFloatPoint OrthoLineFoot(const TFloatPoint& A, const TFloatPoint& B, const TFloatPoint& APoint)
{
    const double dx = B.X - A.X, dy = B.Y - A.Y;
    if (dx == 0)
        return {A.X, APoint.Y};
    const double t = (dx * (APoint.X - A.X) + dy * (APoint.Y - A.Y)) / (dx * dx + dy * dy);
    return {A.X + t * dx, A.Y + t * dy};
}

// ---- TMouseAction's snapping ------------------------------------------------------------

TFloatPoint TMouseAction::GetSnapPoint(const TFloatPoint& ABasePoint)
{
    TFloatPoint result = ABasePoint;
    FoundSnapPoint = spNone;
    if (SnapSettingDigitizerSnap() && GetAllowSnapping()) {
        // Object snap first; a find skips the CAD drawing.
        TqvDrawObjectList* list = TqvPage::GetDrawList(GetPage());
        TFloatPoint found;
        if (SnapSettingQuarvelleSnap() && list && list->GetSnapPoint(ABasePoint, found, snapRadius())) {
            result = found;
            FoundSnapPoint = spQuarvelle;
        } else if (TCADSnap* cad = GetCADSnap(); cad && SnapSettingCADSnap()) {
            if (IqvToolView* v = ToolMappingView()) {
                // The CAD search works in view pixels, so the mapping is renewed on each call to
                // follow the view's current position and zoom; the point found is converted back
                // to page coordinates.
                cad->SetDrawingToControl(v->CADDrawingToView());
                const QPointF q = v->PageToView(ABasePoint);
                if (cad->IsNearSnapPoint(QPoint(int(std::nearbyint(q.x())), int(std::nearbyint(q.y()))))) {
                    FoundSnapPoint = spCAD;
                    result = v->ViewToPage(QPointF(cad->SnapPoint().X, cad->SnapPoint().Y));
                    if (gLayerFocus && cad->SnappedEntity())
                        gLayerFocus(cad->SnappedEntity()->Layer);
                }
            }
        }
    }
    // Ortho needs an earlier point to start from, hence the test for the second point or later. It
    // measures from the unsnapped position and changes result only when it returns true. It does
    // not depend on the digitizer setting.
    IsOrthoSnapping = WaitingForPoint >= 2 ? FindOrthoSnapPoint(GetOrthoBasePoint(), ABasePoint, result) : false;
    return result;
}

TCADSnap* TMouseAction::GetCADSnap()
{
    // Created at the first request and then kept. On a page whose image is not a CAD graphic the
    // result stays null.
    if (!FCADSnap && FAllowSnapping)
        if (TqvPage* page = GetPage()) {
            const std::shared_ptr<TqvGraphic> image = page->GetImage();
            if (auto* cad = dynamic_cast<TqvCADGraphic*>(image.get()))
                FCADSnap = std::make_unique<TCADSnap>(cad);
        }
    return FCADSnap.get();
}

bool TMouseAction::FindOrthoSnapPoint(const TFloatPoint& ABasePoint, const TFloatPoint& APoint,
                                      TFloatPoint& ASnappedPoint)
{
    if (!GetAllowSnapping() || !GetAllowOrtho() || FoundSnapPoint != spNone)
        return false;
    // Shift inverts the setting: with ortho on it suspends it, with ortho off it turns it on.
    // Equal values therefore mean no ortho.
    if (SnapSettingOrtho() == ShiftPressed())
        return false;
    TqvPage* page = GetPage();
    // Without a page both scales are 0 and the diagonals shrink to the base point. The dx == 0
    // branches then treat them as the vertical line, so the result is still defined.
    const double sx = page ? page->GetScaleX() : 0, sy = page ? page->GetScaleY() : 0;
    const double x0 = ABasePoint.X, y0 = ABasePoint.Y, far = 2147483647.0;
    // Horizontal, vertical, falling and rising diagonal (45 degrees in plan
    // units), in the order that decides ties: the last equal line wins.
    const TFloatPoint lines[4][2] = {
        {{x0 - far, y0}, {x0 + far, y0}},
        {{x0, y0 - far}, {x0, y0 + far}},
        {{x0 - 9999 * sx, y0 - 9999 * sy}, {x0 + 9999 * sx, y0 + 9999 * sy}},
        {{x0 + 9999 * sx, y0 - 9999 * sy}, {x0 - 9999 * sx, y0 + 9999 * sy}},
    };
    double distance[4];
    double smallest = 0;
    for (int i = 0; i < 4; ++i) {
        distance[i] = OrthoLineDistance(lines[i][0], lines[i][1], APoint);
        smallest = i == 0 ? distance[i] : std::min(smallest, distance[i]);
    }
    // Smart ortho pulls the point only when a line is within the snap radius; plain ortho forces
    // it onto the nearest line at any distance.
    if (SnapSettingSmartOrtho() && !(smallest < snapRadius()))
        return false;
    // smallest is a copy of one of the four values, so the exact comparison finds its line. With
    // equal scales, base (0, 0) and point (10, 2), the distances are 2, 10, about 5.7 and about
    // 8.5, so the horizontal line wins and gives (10, 0).
    for (int i = 0; i < 4; ++i)
        if (distance[i] == smallest) {
            // The horizontal and vertical cases copy the base coordinate, which keeps it exact; a
            // projection could add rounding errors.
            if (i == 0)
                ASnappedPoint = {APoint.X, y0};
            else if (i == 1)
                ASnappedPoint = {x0, APoint.Y};
            else
                ASnappedPoint = OrthoLineFoot(lines[i][0], lines[i][1], APoint);
        }
    return true;
}

bool TMouseAction::CheckAxisSnap(TFloatPoint& APoint)
{
    if (FoundSnapPoint != spNone || !SnapSettingAxisSnap())
        return false;
    // Reset before the next test, so that an emptied list or disabled snapping also removes the
    // guides of the previous move.
    gAxisX = TAxisPoint();
    gAxisY = TAxisPoint();
    if (!SnapSettingDigitizerSnap() || !GetAllowSnapping() || gAxisPoints.empty())
        return false;
    // The radius is a fixed distance on screen, so at twice the zoom it covers half as many page
    // pixels.
    const double radius = snapRadius();
    const TFloatPoint pos = FInfo.FMouseMovePos;
    // Each axis looks for its nearest point on its own, so X and Y may come from different
    // entries. With radius 5, points (100, 50) and (300, 200) and the pointer at (102, 197), the
    // result is (100, 200). Of entries equally near, the first one stays, so duplicates in the
    // list change nothing.
    for (const TFloatPoint& p : gAxisPoints) {
        const double dx = std::abs(pos.X - p.X), dy = std::abs(pos.Y - p.Y);
        if (dx < radius && dx < std::abs(pos.X - gAxisX.Point.X))
            gAxisX = {p, true};
        if (dy < radius && dy < std::abs(pos.Y - gAxisY.Point.Y))
            gAxisY = {p, true};
    }
    if (gAxisX.IsSnapping)
        APoint.X = gAxisX.Point.X;
    if (gAxisY.IsSnapping)
        APoint.Y = gAxisY.Point.Y;
    return gAxisX.IsSnapping || gAxisY.IsSnapping;
}

void TMouseAction::AddToAxisSnap()
{
    // A negative index would become a huge one in the cast to size_t below.
    if (!SnapSettingAxisSnap() || WaitingForPoint < 0)
        return;
    GrowPoints(WaitingForPoint);
    const TFloatPoint p = Points[size_t(WaitingForPoint)];
    // (-1, -1) marks a slot without a position and must not become an alignment point.
    if (!(p == TFloatPoint{-1, -1}))
        gAxisPoints.push_back(p);
}

// ---- Overlay ---------------------------------------------------------------------------------

namespace {
void stipplePixel(QImage& AImage, int X, int Y, int AIndex)
{
    // Guides may run outside the buffer, where setPixel must not be called. The pattern repeats
    // every 7 pixels: indexes 0 to 3 are teal, 4 to 6 white.
    if (X >= 0 && Y >= 0 && X < AImage.width() && Y < AImage.height())
        AImage.setPixel(X, Y, AIndex % 7 < 4 ? cStippleTeal : cStippleWhite);
}
}

void TMouseAction::DrawOnBuffer(QImage* ABuffer, const TConvertPointsFunc& AConvert, IqvToolView* AView)
{
    // The suspended tool below draws first, so this tool's overlay covers it. The call precedes
    // the buffer check, which each level makes for itself.
    if (FPrevMouseAction)
        FPrevMouseAction->DrawOnBuffer(ABuffer, AConvert, AView);
    if (!ABuffer || ABuffer->isNull() || !AConvert)
        return;
    auto toBuffer = [&](const TFloatPoint& P) {
        const QPointF q = AConvert(QPointF(P.X, P.Y));
        return QPoint(int(std::nearbyint(q.x())), int(std::nearbyint(q.y())));
    };
    const QPoint pos = toBuffer(FInfo.FMouseMovePos);
    // If axis snapping was switched off while points were stored, they are dropped here, before
    // the flags are read.
    if (!SnapSettingAxisSnap() && !gAxisPoints.empty())
        ClearAxisSnap();
    const bool axisSnapping = gAxisX.IsSnapping || gAxisY.IsSnapping;
    QColor marker;
    if (FoundSnapPoint != spNone) {
        // An exact comparison: the pointer position must equal a stored point, as it does after
        // snapping onto it.
        const bool onAxisPoint =
            std::find(gAxisPoints.begin(), gAxisPoints.end(), FInfo.FMouseMovePos) != gAxisPoints.end();
        marker = onAxisPoint ? cSnapTeal : FoundSnapPoint == spCAD ? cSnapLime : cSnapRed;
    } else if (axisSnapping) {
        marker = cSnapTeal;
    }
    if (FoundSnapPoint != spNone || axisSnapping) {
        QPainter painter(ABuffer);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(marker, 3));
        const int n = SnapSettingNodeSize();
        painter.drawRect(QRect(pos.x() - n, pos.y() - n, 2 * n, 2 * n));
    }
    if (gAxisX.IsSnapping) {
        const QPoint a = toBuffer(gAxisX.Point);
        // The loop includes both ends and works in either direction. From 10 to 7 the step is -1,
        // it draws 10, 9, 8 and 7 and stops at 6; with equal ends it draws one pixel. Counting
        // from the axis point keeps the pattern still there while the pointer moves.
        const int step = pos.y() >= a.y() ? 1 : -1;
        for (int y = a.y(), i = 0; y != pos.y() + step; y += step, ++i)
            stipplePixel(*ABuffer, a.x(), y, i);
    }
    if (gAxisY.IsSnapping) {
        const QPoint a = toBuffer(gAxisY.Point);
        const int step = pos.x() >= a.x() ? 1 : -1;
        for (int x = a.x(), i = 0; x != pos.x() + step; x += step, ++i)
            stipplePixel(*ABuffer, x, a.y(), i);
    }
    if (TqvFloatingHint* hint = FFloatingHint.get()) {
        // Opacity grows linearly with the hint's age until it reaches 255 and is then no longer
        // computed. With a fade time of 200 and an age of 100, it is 127.5 cut to 127.
        if (hint->MasterAlpha < 255) {
            const int fade = Settings() ? Settings()->HoverHint().FadeInTime : THoverHint().FadeInTime;
            // No fade-in time shows the hint at once.
            hint->MasterAlpha =
                fade <= 0 ? 255 : int(std::min<double>(255, std::trunc(HintAgeMs() * (255.0 / fade))));
        }
        QPainter painter(ABuffer);
        painter.setOpacity(hint->MasterAlpha / 255.0);
        // Drawn last, over markers and guides, and offset so that it does not cover the pointer
        // position.
        painter.drawImage(pos.x() + 10, pos.y() + 10, hint->Picture);
    }
}
