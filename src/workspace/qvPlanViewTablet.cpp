// The plan view's side of the digitizer tablet: the pen's messages move and
// click the current tool on a calibrated page of the active view, and while
// the pen is near the tablet a blue cross-hair marks where it points.
#include "pages/qvPage.h"
#include "shell/forms/qvForm.h"
#include "workspace/ImageForm.h"
#include "workspace/qvTabletControl.h"
#include "workspace/tools/qvActiveView.h"
#include "workspace/tools/qvMouseAction.h"
#include "workspace/tools/qvMouseActionStack.h"

#include <QPainter>

// Tablet messages that were handled end here; all other events, form messages of another kind
// included, go on to TqvPageDockForm. The type check has to come before the cast, which is valid
// for TqvFormMessageEvent only.
bool TImageForm::event(QEvent* AEvent)
{
    if (AEvent->type() == TqvFormMessageEvent::EventType()
        && TabletMessage(*static_cast<TqvFormMessageEvent*>(AEvent)))
        return true;
    return TqvPageDockForm::event(AEvent);
}

bool TImageForm::TabletMessage(const TqvFormMessageEvent& M)
{
    switch (M.Msg) {
    case QVFM_DIGITIZERTABLETCONNECTED: QVFMDigitizerTabletConnected(M); return true;
    case QVFM_DIGITIZERTABLETMOVED: QVFMDigitizerTabletMoved(M); return true;
    case QVFM_DIGITIZERTABLETPROXCHANGED: QVFMDigitizerTabletProxChanged(M); return true;
    case QVFM_DIGITIZERTABLETPRESSURECHANGED: QVFMDigitizerTabletPressureChanged(M); return true;
    case QVFM_DIGITIZERTABLETBUTTONDOWN: QVFMDigitizerButtonDown(M); return true;
    case QVFM_DIGITIZERTABLETBUTTONUP: QVFMDigitizerButtonUp(M); return true;
    default: return false;
    }
}

// The gate for the pen's moves and clicks: false, with APagePoint untouched, without a page, on an
// uncalibrated page or when another image form is the active one.
bool TImageForm::TabletToPage(const TPoint& ATabletPoint, TFloatPoint& APagePoint)
{
    TqvPage* page = FPage.Get();
    if (!page || !page->DigitizerTabletCalibrated() || ActiveImageFormIfAny() != this)
        return false;
    APagePoint = MousePosition;
    page->DigitizerToImage(ATabletPoint, APagePoint);
    return true;
}

void TImageForm::QVFMDigitizerTabletConnected(const TqvFormMessageEvent&) {}

void TImageForm::QVFMDigitizerTabletPressureChanged(const TqvFormMessageEvent&) {}

void TImageForm::QVFMDigitizerTabletMoved(const TqvFormMessageEvent& AMessage)
{
    const TQVFMDigitizerTabletMoved msg(AMessage);
    TFloatPoint p;
    if (!TabletToPage(TPoint{msg.XPos, msg.YPos}, p))
        return;
    // Kept in tablet units: DrawTabletCrossHair converts it at each drawing, so the cross follows
    // the calibration and view mapping in force then.
    FDigitierTabletPoint = TPoint{msg.XPos, msg.YPos};
    {
        // The inner block ends the dispatch object's life before the refresh below.
        TqvToolDispatch dispatch;
        bool handled = false;
        MouseAction()->MouseMove(p, handled);
    }
    MyRefresh();
}

// The message's button number is not looked at: a press of any button acts as the left mouse
// button, at the tablet's latest sampled position.
void TImageForm::QVFMDigitizerButtonDown(const TqvFormMessageEvent&)
{
    TFloatPoint p;
    if (!TabletToPage(TPoint{Tablet()->X(), Tablet()->Y()}, p))
        return;
    TqvToolDispatch dispatch;
    bool handled = false;
    MouseAction()->MouseDown(mbLeft, 0, handled, p);
}

void TImageForm::QVFMDigitizerButtonUp(const TqvFormMessageEvent&)
{
    TFloatPoint p;
    if (!TabletToPage(TPoint{Tablet()->X(), Tablet()->Y()}, p))
        return;
    TqvToolDispatch dispatch;
    MouseAction()->MouseUp(mbLeft, 0, p);
}

// Needs neither a page nor a calibration, since it just sets the flag; DrawTabletCrossHair checks
// for the page. Prox 1 shows the cross, any other value hides it.
void TImageForm::QVFMDigitizerTabletProxChanged(const TqvFormMessageEvent& AMessage)
{
    if (ActiveImageFormIfAny() != this)
        return;
    FShowDigitizerTabletPoint = TQVFMDigitizerTabletProxChanged(AMessage).Prox == 1;
    MyRefresh();
}

// Paints straight into FFrame, so a null frame must be left alone. Pen width 0 gives a line one
// pixel wide at any scale. In a frame of 800 by 600 the lines run from 0 to 799 and from 0 to 599.
void TImageForm::DrawTabletCrossHair()
{
    TqvPage* page = FPage.Get();
    if (!FShowDigitizerTabletPoint || !page || FFrame.isNull())
        return;
    TFloatPoint p{0, 0};
    page->DigitizerToImage(FDigitierTabletPoint, p);
    const QPoint v = PageToView(p).toPoint();
    QPainter painter(&FFrame);
    painter.setPen(QPen(QColor(0, 0, 255), 0));
    painter.drawLine(0, v.y(), FFrame.width() - 1, v.y());
    painter.drawLine(v.x(), 0, v.x(), FFrame.height() - 1);
}
