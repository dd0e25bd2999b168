/*
 * Turns a box drawn on the page into a new page and shows that page in the active view. OnMouseUp
 * waits for both corners and calls Crop, which cuts the image and makes the page; an empty box or
 * a failed cut sends the tool back to its first corner.
 */
#include "workspace/tools/qvCropTool.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvExceptions.h"
#include "pages/qvBitmapHelpers.h"
#include "pages/qvPage.h"
#include "pages/qvPageTools.h"
#include "pages/qvRasterGraphic.h"
#include "workspace/tools/qvActiveView.h"
#include "workspace/tools/qvToolView.h"

#include <QCoreApplication>
#include <cmath>

namespace {
QString cropText(const char* AText) { return QCoreApplication::translate("TmaCrop", AText); }
// Pale green (stored colour 10025880) at alpha 100.
constexpr QRgb cCropBoxColor = qRgba(0x98, 0xFB, 0x98, 100);
}

void TmaCrop::DrawOnBuffer(QImage* ABuffer, const TConvertPointsFunc& AConvert, IqvToolView* AView)
{
    DrawDragBox(ABuffer, AConvert, cCropBoxColor);
    TMouseAction::DrawOnBuffer(ABuffer, AConvert, AView);
}

void TmaCrop::OnMouseUp()
{
    if (WaitingForPoint != 3 || Points.size() < 3)
        return;
    if (!Crop()) {
        // The tool stays for another box.
        WaitingForPoint = 1;
        return;
    }
    // Copied first, so no member is read after Done. Done comes before the page switch because
    // SetFActivePage cancels the running tool when the active page changes.
    TqvPage* page = FCroppedPage;
    Done();
    if (page)
        if (IqvToolView* v = ActiveImageForm())
            v->SetPage(page);
}

bool TmaCrop::Crop()
{
    TqvPage* page = ActivePage() ? ActivePage() : GetPage();
    if (!page)
        return false;
    IqvToolView* view = GetImage();
    // The bounds of the bitmap the view shows.
    const TRect bounds{0, 0, page->ImageWidth(), page->ImageHeight()};
    const TRect rect = CropRect(Points[1], Points[2], bounds);
    // An empty rectangle means there is nothing to cut, so the user may draw again without a
    // message.
    if (rect == TRect())
        return false;
    std::unique_ptr<TqvRasterGraphic> cropped;
    try {
        // Only an EqvException is turned into a log entry and a message; other exceptions pass
        // through to the caller.
        cropped = CropPageImage(page, rect);
    } catch (const EqvException& e) {
        AddToActionLog(QStringLiteral("Error cropping file. ") + e.Message());
        DialogService()->MessageDlg(QStringLiteral("Error cropping file.") + QLatin1Char('\n') +
                                        QStringLiteral("Image may be too large."),
                                    mtError, mbOK);
        return false;
    }
    // A nil page here still counts as done: Crop returns true, the tool ends and the view keeps
    // its page.
    FCroppedPage = NewCroppedPage(page, *cropped);
    if (view)
        view->Repaint();
    return true;
}

QString TmaCrop::ToolHint()
{
    // Tested first, as a held button means a drag is under way whichever point is awaited.
    if (LeftMouseIsDown())
        return cropText("Release Mouse on Crop Box End Point");
    return WaitingForPoint == 1 ? cropText("Draw Crop Box") : cropText("Click on Crop Box End Point");
}
