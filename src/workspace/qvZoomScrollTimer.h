#pragma once
// Held zoom and scroll hot keys, and the pointer resting on an edge grip or
// on the auto-zoom button of a plan view, turned into repeated zoom and
// scroll steps. A main-thread timer ticks every 10 ms only while there is
// something to do (a hot key held, the pointer on a zone) and stops
// otherwise; each tick reads the keys, the pointer and the settings on the
// main thread and hands the move bits to the view (TImageForm::WMMoveMessage).
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <functional>

class QImage;
class TImageForm;

// The message number of the move bits.
constexpr int WM_MOVEMESSAGE = 1124;
// Move bits: the hot keys (1 to 32) and the hover zones (64 to 2048).
enum {
    MM_ZOOMIN = 1,
    MM_ZOOMOUT = 2,
    MM_SCROLLUP = 4,
    MM_SCROLLDOWN = 8,
    MM_SCROLLLEFT = 16,
    MM_SCROLLRIGHT = 32,
    MM_AUTO_SCROLLUP = 64,
    MM_AUTO_SCROLLDOWN = 128,
    MM_AUTO_SCROLLLEFT = 256,
    MM_AUTO_SCROLLRIGHT = 512,
    MM_AUTO_ZOOMIN = 1024,
    MM_AUTO_ZOOMOUT = 2048
};

// The hover zone of a direction bit in view coordinates: an edge grip, or
// the upper (zoom in) or lower (zoom out) half of the auto-zoom button. Any
// other value gives ARect back.
QRect GetAutoScrollRect(TImageForm* AImageForm, int ADirection, const QRect& ARect = QRect());
// The bits of every hover zone holding the view point.
int AutoScrollZonesAt(TImageForm* AImageForm, const QPoint& AViewPoint);

// The grip pictures (by direction bit 64 to 512) and the auto-zoom picture.
const QImage& MoveGripImage(int ADirection);
const QImage& AutoZoomImage();
// Draws the four grips and the auto-zoom button onto a frame of the view,
// each faded by its distance from AViewPoint (AInside: the pointer is in
// the view). The caller checks PANZOOMHOVER.
void DrawHoverGrips(TImageForm* AImageForm, QImage& AFrame, const QPoint& AViewPoint, bool AInside);
// While one lives, no view draws its grips (a picture of the view is taken).
class TqvHoverGripsHidden
{
public:
    TqvHoverGripsHidden();
    ~TqvHoverGripsHidden();
    TqvHoverGripsHidden(const TqvHoverGripsHidden&) = delete;
    TqvHoverGripsHidden& operator=(const TqvHoverGripsHidden&) = delete;
    static bool Active();
};

// The keyboard zoom factor K / 1000 + 1 (K from "ZoomSpeedKeyboard", 5 to
// 100) and scroll step P ("PanspeedKeyboard", 1 to 100, view pixels).
double KeyboardZoomFactor();
int KeyboardScrollStep();

class TqvZoomScrollTimer : public QObject
{
    Q_OBJECT
public:
    static constexpr int cIntervalMs = 10;

    explicit TqvZoomScrollTimer(TImageForm* AView);

    // Starts ticking unless it already does (a press in the view, an
    // unhandled pointer move in it, a zoom or scroll hot key pressed).
    void Resume();
    bool IsRunning() const { return FTimer.isActive(); }
    void Stop() { FTimer.stop(); }
    // One round: applies the held keys and due zones; stops the timer when
    // neither a key nor a zone asks for more.
    void Tick();

    // Milliseconds of a steady clock; tests may put their own here.
    static std::function<qint64()> TickCount;
    // The pointer's screen position.
    static std::function<QPoint()> CursorPos;

private:
    // The bits of the held hot keys.
    static int HotKeyBits();
    bool ViewReady() const;

    QPointer<TImageForm> FView;
    QTimer FTimer;
    qint64 FDelayTick = 0;
    int FLastZones = 0;
};
