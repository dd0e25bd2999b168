/*
 * Moves a plan view for as long as a hot key is held or the pointer rests on a grip. Tick gathers
 * both kinds of request into one bit mask, and WMMoveMessage applies every set bit as one small
 * step, so speed comes from step size and tick rate together. The grips are painted where
 * GetAutoScrollRect places them, the same rectangles that AutoScrollZonesAt tests. Tick stops the
 * timer once nothing is asked for, so Resume has to be called to start it again. Hover requests
 * wait out a delay that restarts when the zones change, unless the left button is down.
 */
#include "workspace/qvZoomScrollTimer.h"

#include "base/qvWindows.h"
#include "model/qvSettings.h"
#include "pages/qvGraphic.h"
#include "pages/qvPage.h"
#include "workspace/ImageForm.h"
#include "workspace/qvPlanView.h"
#include "workspace/tools/qvMouseActionStack.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {
// The most view pixels per page pixel the keys and the auto-zoom reach,
// on every page kind.
constexpr double cMaxScale = 16;
// The smallest zoom: the page fits the view less this on each side.
constexpr int cWheelZoomFitMargin = 20;

// The half-pixel offsets centre the one-pixel outline on whole pixels and keep it sharp.
// MoveGripImage turns this one picture for the other three sides.
QImage makeLeftGrip()
{
    QImage img(22, 64, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(QColor(240, 240, 240, 220));
    p.drawRoundedRect(QRectF(0.5, 0.5, 20, 63), 5, 5);
    // An arrow pointing left.
    QPainterPath arrow;
    arrow.moveTo(5, 32);
    arrow.lineTo(15, 22);
    arrow.lineTo(15, 42);
    arrow.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(50, 90, 160));
    p.drawPath(arrow);
    return img;
}

// The dividing line at y 45 lies where GetAutoScrollRect splits the 90-pixel height into its two
// zones.
QImage makeAutoZoom()
{
    QImage img(86, 90, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(QColor(240, 240, 240, 220));
    p.drawRoundedRect(QRectF(0.5, 0.5, 85, 89), 8, 8);
    p.drawLine(QPointF(8, 45), QPointF(78, 45));
    p.setPen(QPen(QColor(50, 90, 160), 6, Qt::SolidLine, Qt::RoundCap));
    // "+" in the upper half, "-" in the lower.
    p.drawLine(QPointF(31, 22), QPointF(55, 22));
    p.drawLine(QPointF(43, 10), QPointF(43, 34));
    p.drawLine(QPointF(31, 67), QPointF(55, 67));
    return img;
}

// The master alpha of a picture from its fade point F.
int fadeAlpha(const QPoint& P, bool AInside, const QPoint& F)
{
    // The setting is a percentage and sets the lowest alpha; without settings that is 255, fully
    // opaque. At 50 the floor is 255 - 127 = 128: a pointer 100 pixels away gives 155, and from
    // 127 pixels on the picture stays at 128. Outside the view the floor alone counts.
    TqvSettings* s = Settings();
    const int t = s ? s->PanZoomHoverTransparency() : 0;
    const int base = 255 - int(std::trunc(t * 0.01 * 255));
    if (!AInside)
        return std::clamp(base, 0, 255);
    const int d = int(std::trunc(std::hypot(double(P.x() - F.x()), double(P.y() - F.y()))));
    return std::clamp(std::max(base, 255 - d), 0, 255);
}

QSize viewSize(TImageForm* AImageForm)
{
    return AImageForm && AImageForm->Image() ? AImageForm->Image()->viewport()->size() : QSize();
}

}

const QImage& MoveGripImage(int ADirection)
{
    // Built on first use; later calls return the same images. The turns are clockwise, so the left
    // arrow points up after 90 degrees, and the top and bottom grips measure 64 x 22.
    static const QImage left = makeLeftGrip();
    static const QImage top = left.transformed(QTransform().rotate(90));
    static const QImage right = left.transformed(QTransform().rotate(180));
    static const QImage bottom = left.transformed(QTransform().rotate(270));
    switch (ADirection) {
    case MM_AUTO_SCROLLUP: return top;
    case MM_AUTO_SCROLLDOWN: return bottom;
    case MM_AUTO_SCROLLRIGHT: return right;
    default: return left;
    }
}

const QImage& AutoZoomImage()
{
    static const QImage picture = makeAutoZoom();
    return picture;
}

QRect GetAutoScrollRect(TImageForm* AImageForm, int ADirection, const QRect& ARect)
{
    const QSize v = viewSize(AImageForm);
    const int vw = v.width(), vh = v.height();
    const QSize g = MoveGripImage(ADirection).size();
    const QSize a = AutoZoomImage().size();
    switch (ADirection) {
    // A grip touches its edge and is centred along it: in a view 800 wide the top grip, 64 wide,
    // starts at x 400 - 32 = 368.
    case MM_AUTO_SCROLLUP: return QRect(QPoint(vw / 2 - g.width() / 2, 0), g);
    case MM_AUTO_SCROLLDOWN: return QRect(QPoint(vw / 2 - g.width() / 2, vh - g.height()), g);
    case MM_AUTO_SCROLLLEFT: return QRect(QPoint(0, vh / 2 - g.height() / 2), g);
    case MM_AUTO_SCROLLRIGHT: return QRect(QPoint(vw - g.width(), vh / 2 - g.height() / 2), g);
    case MM_AUTO_ZOOMIN: {
        QRect r(QPoint(vw - a.width(), 0), a);
        // The bottom of a QRect is the last row inside it, here 89, so this half covers rows 0 to
        // 44 and the zoom-out half rows 45 to 89, with no row in both.
        r.setBottom(r.bottom() - a.height() / 2);
        return r;
    }
    case MM_AUTO_ZOOMOUT: {
        QRect r(QPoint(vw - a.width(), 0), a);
        r.setTop(r.top() + a.height() / 2);
        return r;
    }
    default: return ARect;
    }
}

int AutoScrollZonesAt(TImageForm* AImageForm, const QPoint& AViewPoint)
{
    int zones = 0;
    // Each zone is a single bit, so doubling walks from 64 to 2048. In a small view zones can
    // overlap, and then several bits come back together.
    for (int bit = MM_AUTO_SCROLLUP; bit <= MM_AUTO_ZOOMOUT; bit <<= 1)
        if (GetAutoScrollRect(AImageForm, bit).contains(AViewPoint))
            zones |= bit;
    return zones;
}

namespace {
// A count and not a flag, so that nested or overlapping holders work: the grips return when the
// last one is destroyed.
int gGripsHidden = 0;
}
TqvHoverGripsHidden::TqvHoverGripsHidden() { ++gGripsHidden; }
TqvHoverGripsHidden::~TqvHoverGripsHidden() { --gGripsHidden; }
bool TqvHoverGripsHidden::Active() { return gGripsHidden > 0; }

void DrawHoverGrips(TImageForm* AImageForm, QImage& AFrame, const QPoint& AViewPoint, bool AInside)
{
    if (TqvHoverGripsHidden::Active())
        return;
    const QSize v = viewSize(AImageForm);
    const int vw = v.width(), vh = v.height();
    const bool inside = AInside && QRect(QPoint(0, 0), v).contains(AViewPoint);
    const QSize a = AutoZoomImage().size();
    // Each fade point lies 10 pixels in from the middle of its edge, at the centre of the arrow,
    // so a grip is strongest with the pointer right on it.
    const struct
    {
        int Bit;
        QPoint Fade;
    } grips[] = {{MM_AUTO_SCROLLLEFT, {10, vh / 2}},
                 {MM_AUTO_SCROLLUP, {vw / 2, 10}},
                 {MM_AUTO_SCROLLRIGHT, {vw - 10, vh / 2}},
                 {MM_AUTO_SCROLLDOWN, {vw / 2, vh - 10}}};
    QPainter p(&AFrame);
    for (const auto& g : grips) {
        p.setOpacity(fadeAlpha(AViewPoint, inside, g.Fade) / 255.0);
        p.drawImage(GetAutoScrollRect(AImageForm, g.Bit).topLeft(), MoveGripImage(g.Bit));
    }
    p.setOpacity(fadeAlpha(AViewPoint, inside, QPoint(vw - a.width() / 2, a.height() / 2)) / 255.0);
    p.drawImage(QPoint(vw - a.width(), 0), AutoZoomImage());
}

double KeyboardZoomFactor() { return std::clamp(SettingInt(QStringLiteral("ZoomSpeedKeyboard"), VarToIntDef(SettingDefault(QStringLiteral("ZoomSpeedKeyboard")), 5)), 5, 100) / 1000.0 + 1; }

int KeyboardScrollStep() { return std::clamp(SettingInt(QStringLiteral("PanspeedKeyboard"), VarToIntDef(SettingDefault(QStringLiteral("PanspeedKeyboard")), 1)), 1, 100); }

// ---- The timer ----------------------------------------------------------------------------

std::function<qint64()> TqvZoomScrollTimer::TickCount = [] {
    // The clock starts on the first call. Only the difference between two readings is used, so the
    // starting point does not matter.
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
};

std::function<QPoint()> TqvZoomScrollTimer::CursorPos = [] { return QCursor::pos(); };

// The view is the QObject parent and so owns this timer; FView is a QPointer and reads null once
// the view is gone.
TqvZoomScrollTimer::TqvZoomScrollTimer(TImageForm* AView) : QObject(AView), FView(AView)
{
    FTimer.setInterval(cIntervalMs);
    connect(&FTimer, &QTimer::timeout, this, [this] { Tick(); });
}

void TqvZoomScrollTimer::Resume()
{
    // A call while the timer runs leaves FDelayTick alone, so repeated pointer moves do not put
    // off the hover action.
    if (FTimer.isActive() || !ViewReady())
        return;
    FDelayTick = TickCount();
    FLastZones = 0;
    FTimer.start();
}

bool TqvZoomScrollTimer::ViewReady() const
{
    TImageForm* view = FView.data();
    // The window must be the active one, so keys held while working in another window do not move
    // this view.
    return view && !view->Destroying() && view->isVisible() && view->window()->isActiveWindow();
}

int TqvZoomScrollTimer::HotKeyBits()
{
    TqvSettings* s = Settings();
    if (!s)
        return 0;
    const THotKeys& k = s->Hotkeys();
    // Either of two shortcuts sets the bit of a command; a shortcut of 0 is skipped.
    const struct
    {
        uint16_t A, B;
        int Bit;
    } pairs[] = {{k.ZoomIn, k.ZoomIn2, MM_ZOOMIN},         {k.ZoomOut, k.ZoomOut2, MM_ZOOMOUT},
                 {k.ScrollUp, k.ScrollUp2, MM_SCROLLUP},   {k.ScrollDown, k.ScrollDown2, MM_SCROLLDOWN},
                 {k.ScrollLeft, k.ScrollLeft2, MM_SCROLLLEFT}, {k.ScrollRight, k.ScrollRight2, MM_SCROLLRIGHT}};
    int bits = 0;
    for (const auto& p : pairs)
        if ((p.A && ShortCutIsPressed(p.A)) || (p.B && ShortCutIsPressed(p.B)))
            bits |= p.Bit;
    return bits;
}

void TqvZoomScrollTimer::Tick()
{
    if (!ViewReady()) {
        FTimer.stop();
        return;
    }
    TImageForm* view = FView.data();
    int keys = HotKeyBits();
    int zones = 0;
    const qint64 now = TickCount();
    TqvSettings* s = Settings();
    QWidget* viewport = view->Image()->viewport();
    const QPoint pos = viewport->mapFromGlobal(CursorPos());
    if (s && s->PanZoomHover() && viewport->rect().contains(pos)) {
        zones = AutoScrollZonesAt(view, pos);
        // A changed set of zones starts the wait again, so sliding from one grip to the next does
        // not act at once. With a delay of 500 the zones count from the first tick more than 500
        // ms after the change.
        if (zones != FLastZones)
            FDelayTick = now;
        FLastZones = zones;
        TMouseAction* tool = CurrentMouseAction();
        const bool toolLeftDown = tool && tool->LeftMouseIsDown();
        // A held left button makes the zones act without waiting, even with PanZoomDisableHover
        // set. A tool that has the left button down rules out only the delayed way.
        if (now - FDelayTick > qint64(s->PanZoomHoverDelay()) && !s->PanZoomDisableHover() && !toolLeftDown)
            keys |= zones;
        else if (LeftButtonPressed())
            keys |= zones;
    } else {
        // Keeps the wait fresh while the pointer is elsewhere, so that coming back to a grip
        // begins a full delay.
        FDelayTick = now;
        FLastZones = 0;
    }
    // The timer is left running after a move, which is what makes the step repeat.
    if (keys != 0) {
        view->WMMoveMessage(keys);
        return;
    }
    // The pointer is on a zone that is not due yet. Ticking has to go on, or the delay would never
    // run out.
    if (zones != 0)
        return;
    FTimer.stop();
}

// ---- Applying the bits ---------------------------------------------------------------------

void TImageForm::WMMoveMessage(int ABits)
{
    TqvPlanView* image = Image();
    if (!Page() || !image)
        return;
    TqvSettings* s = Settings();
    const double k = KeyboardZoomFactor();
    const int p = KeyboardScrollStep();
    const int hover = s ? s->PanHoverSpeed() : 0;
    const double z = (s ? s->ZoomHoverSpeed() : 0) / 1000.0 + 1;
    // The result is capped, not refused: 15.5 times 1.1 would be 17.05 and becomes 16.
    auto zoomIn = [image](double AFactor) { image->SetScale(std::min(cMaxScale, image->Scale() * AFactor)); };
    auto zoomOut = [image](double AFactor) {
        image->SetScale(std::max(image->ZoomToFitScale(cWheelZoomFitMargin), image->Scale() / AFactor));
    };
    // The bits are independent, so one round can zoom and scroll along both axes; two scroll bits
    // give a diagonal.
    for (int bit = MM_ZOOMIN; bit <= MM_AUTO_ZOOMOUT; bit <<= 1) {
        if (!(ABits & bit))
            continue;
        switch (bit) {
        case MM_ZOOMIN: zoomIn(k); break;
        case MM_ZOOMOUT: zoomOut(k); break;
        case MM_SCROLLUP: image->ScrollBy(0, -p); break;
        case MM_SCROLLDOWN: image->ScrollBy(0, p); break;
        case MM_SCROLLLEFT: image->ScrollBy(-p, 0); break;
        case MM_SCROLLRIGHT: image->ScrollBy(p, 0); break;
        case MM_AUTO_SCROLLUP: image->ScrollBy(0, -hover); break;
        case MM_AUTO_SCROLLDOWN: image->ScrollBy(0, hover); break;
        case MM_AUTO_SCROLLLEFT: image->ScrollBy(-hover, 0); break;
        case MM_AUTO_SCROLLRIGHT: image->ScrollBy(hover, 0); break;
        case MM_AUTO_ZOOMIN: zoomIn(z); break;
        case MM_AUTO_ZOOMOUT: zoomOut(z); break;
        default: break;
        }
    }
    InvalidateImage();
    // The page point under the pointer and the tool's feedback follow the
    // new zoom or scroll.
    const QPoint pos = image->viewport()->mapFromGlobal(TqvZoomScrollTimer::CursorPos());
    if (image->viewport()->rect().contains(pos)) {
        // The pointer itself has not moved, so the remembered position is set to one that no point
        // of the viewport can have.
        FLastMouseMovePos = QPoint(-1, -1);
        // The move carries the buttons and modifiers held right now, so a drag in progress is
        // still seen as a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(pos), QPointF(image->viewport()->mapToGlobal(pos)), Qt::NoButton,
                         QGuiApplication::mouseButtons(), QGuiApplication::keyboardModifiers());
        MouseMove(&move);
    }
}
