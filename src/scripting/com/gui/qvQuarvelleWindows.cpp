/*
 * Gives an outside caller the program's windows: the About window, the main window's handle, and
 * the zoom and pictures of the active plan view. The view methods look the active view up anew at
 * the call and return false or do nothing without one. SaveScreenShot first settles file name and
 * format, then draws the view into an image and writes it, turning a failure into a message or a
 * log entry. InstallQuarvelleWindows hands one shared object to the scripting side.
 */
#include "scripting/com/gui/qvQuarvelleWindows.h"

#include "base/gui/qvFormWindows.h"
#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvExceptions.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvSettings.h"
#include "shell/MainUnit.h"
#include "shell/forms/AboutForm.h"
#include "shell/qvModalState.h"
#include "workspace/ImageForm.h"
#include "workspace/qvPlanView.h"
#include "workspace/qvScreenGrab.h"
#include "workspace/tools/qvActiveView.h"
#include "workspace/tools/qvToolView.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>

namespace {
TImageForm* activeAutomationView()
{
    IqvToolView* view = ActiveImageFormIfAny();
    return view ? view->Form() : nullptr;
}

// Switches the hover pan and zoom off while it lives, and back as it was.
class HoverOff
{
public:
    HoverOff()
    {
        // Without settings FWasOn stays false, and the destructor then has nothing to restore.
        TqvSettings* s = Settings();
        FWasOn = s && s->PanZoomHover();
        if (FWasOn)
            WithoutUndo([s] { s->SetPanZoomHover(false); });
    }
    ~HoverOff()
    {
        // Settings are fetched again instead of kept, so a settings object gone by now is skipped.
        if (FWasOn)
            if (TqvSettings* s = Settings())
                WithoutUndo([s] { s->SetPanZoomHover(true); });
    }
    HoverOff(const HoverOff&) = delete;
    HoverOff& operator=(const HoverOff&) = delete;

private:
    bool FWasOn = false;
};

// The plan view's drawing as it shows now: refreshed with the hover pan and
// zoom off, then its buffer, the view less its scroll bars.
QImage capture(TImageForm* AView)
{
    // Must stand before the refresh: its destructor runs on return or throw, after the buffer has
    // been copied.
    HoverOff hover;
    AView->MyRefresh();
    const QSize size = AView->Image()->viewport()->size();
    const QImage* buffer = AView->Buffer();
    if (!buffer || buffer->isNull() || size.isEmpty())
        throw EqvException(QStringLiteral("The plan view has nothing drawn."));
    // The image has the viewport's size. A larger buffer is clipped by the painter, and a smaller
    // one leaves white at the right and bottom.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawImage(0, 0, *buffer);
    return image;
}
} // namespace

void TqvQuarvelleWindows::About() { TAboutForm::Execute(MainForm); }

quint64 TqvQuarvelleWindows::MainWindowHandle()
{
    // Offscreen windows have no native id worth handing out.
    if (!MainForm || QGuiApplication::platformName() == QLatin1String("offscreen"))
        return 0;
    return quint64(MainForm->winId());
}

void TqvQuarvelleWindows::RaiseMainWindow()
{
    if (MainForm)
        ForceForegroundWindow(MainForm);
}

bool TqvQuarvelleWindows::GetZoom(double& AScale)
{
    TImageForm* view = activeAutomationView();
    if (!view)
        return false;
    // AScale is written only here, so after a false result the caller's variable is unchanged.
    AScale = view->Image()->Scale();
    return true;
}

void TqvQuarvelleWindows::SetZoom(double AScale)
{
    // The test AScale > 0 drops zero and negative scales, and NaN too, since a comparison with NaN
    // is false.
    if (TImageForm* view = activeAutomationView(); view && AScale > 0)
        view->Image()->SetScale(AScale);
}

bool TqvQuarvelleWindows::SaveScreenShot(const QString& AFileName, bool AAsk)
{
    TImageForm* view = activeAutomationView();
    if (!view)
        return false;
    // The three lists run in parallel and must keep the same order and length: the third filter
    // goes with "tif" and the format "tiff".
    static const QStringList filters{QStringLiteral("JPEG Image File (*.jpg)"), QStringLiteral("JPEG Image File (*.jpeg)"),
                                     QStringLiteral("TIFF Image File (*.tif)"), QStringLiteral("Bitmaps (*.bmp)")};
    static const QStringList extensions{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("tif"),
                                        QStringLiteral("bmp")};
    static const QByteArray formats[] = {"jpeg", "jpeg", "tiff", "bmp"};
    QString fileName = AFileName;
    QByteArray format;
    if (AAsk) {
        // 3. The extension preselects the filter; the filter decides.
        int index = int(extensions.indexOf(QFileInfo(fileName).suffix().toLower())) + 1;
        for (;;) {
            if (!SaveImageFileDialog(QStringLiteral("Save Screenshot"), filters, fileName, index))
                return false;
            // The index counts from 1: a name ending in .tif is found at 2 and preselects 3, while
            // an unknown extension gives -1 + 1 = 0. A choice outside the four filters brings the
            // dialog up again.
            if (index < 1 || index > 4) {
                DialogService()->ShowMessage(QStringLiteral("Unknown Type"));
                continue;
            }
            // Only a name without an extension gets one; an extension already typed stays, even if
            // the filter writes another format.
            if (QFileInfo(fileName).suffix().isEmpty())
                fileName += QLatin1Char('.') + extensions.at(index - 1);
            format = formats[index - 1];
            break;
        }
    } else {
        // 4.
        const int at = int(extensions.indexOf(QFileInfo(fileName).suffix().toLower()));
        // With no dialog the extension alone picks the format, and an unknown one ends the call
        // without a log entry.
        if (at < 0)
            return false;
        format = formats[at];
    }
    // 5. to 7.
    try {
        const QImage image = capture(view);
        QString error;
        if (!SaveImageFile(image, fileName, format, error))
            throw EqvException(error);
        return true;
    } catch (const std::exception& e) {
        // A caller that wanted no dialog gets none for the error either: the text goes to the
        // action log.
        const QString message = QString::fromUtf8(e.what());
        if (AAsk)
            DialogService()->MessageDlg(message, mtError, mbOK);
        else
            AddToActionLog(QStringLiteral("Error in COM SaveScreenShot: ") + message);
        return false;
    }
}

bool TqvQuarvelleWindows::SaveScreenShotEx(const QString& AFileName, bool APrompt, int AMaxPixelDim)
{
    TImageForm* view = activeAutomationView();
    return view && view->SetScreenGrab(AFileName, AMaxPixelDim, APrompt);
}

// The leading :: picks the global function; without it the method would call itself without end.
bool TqvQuarvelleWindows::ModalStateActive() { return ::ModalStateActive(); }

void InstallQuarvelleWindows()
{
    // Static, so the pointer handed over stays valid after this function returns, and a second
    // call installs the same object.
    static TqvQuarvelleWindows windows;
    SetQuarvelleWindows(&windows);
}
