/*
 * Takes two clicked corners as the image rectangle, asks a dialog for the matching tablet
 * rectangle and stores both on the page.
 */
#include "workspace/tools/qvCalibrateDigitizer.h"

#include "pages/qvPage.h"
#include "workspace/gui/CalibrateDigitizerForm.h"

#include <QCoreApplication>

void TmaCalibrateDigitizerTablet::OnMouseUp()
{
    // The corners are read from Points[1] and Points[2], so three entries must exist.
    if (WaitingForPoint != 3 || Points.size() < 3)
        return;
    TRect tablet;
    const TFloatRect image{Points[1].X, Points[1].Y, Points[2].X, Points[2].Y};
    // The page is taken before the dialog: the pointer leaves the view
    // while it is open.
    TqvGuardedRef<TqvPage> page(GetPage());
    // The dialog runs first and the page is tested after it, as the page may be deleted while it
    // is open.
    if (TCalibrateDigitizerForm::Execute(tablet) && page.Get()) {
        page->SetDigCalibrationRect(tablet);
        page->SetDigCalibrationImageRect(image);
        page->SetDigitizerTabletCalibrated(true);
    }
    // A cancelled dialog ends the tool too; the test avoids a second Done when it is already
    // ending.
    if (!IsEnding())
        Done();
}

QString TmaCalibrateDigitizerTablet::ToolHint()
{
    switch (WaitingForPoint) {
    case 1: return QCoreApplication::translate("TmaCalibrateDigitizerTablet", "Click top left corner.");
    case 2: return QCoreApplication::translate("TmaCalibrateDigitizerTablet", "Click bottom right corner.");
    default: return QString();
    }
}
