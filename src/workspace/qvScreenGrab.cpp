/*
 * Renders the visible part of a page with its objects into an image and writes such images to
 * files. GetScreenshot and SetScreenGrab both take the visible rectangle from the view's mapping
 * and hand it to renderPageArea, the first at the viewport's size, the second at a size derived
 * from nMaxSize. SetScreenGrab checks the zoom, then settles the file name and format, and renders
 * last, so a refusal costs no drawing and touches no file. SaveImageFile does the writing and
 * returns its errors as text, which SetScreenGrab logs and shows.
 */
#include "workspace/qvScreenGrab.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvWindows.h"
#include "pages/qvPage.h"
#include "workspace/ImageForm.h"
#include "workspace/qvPlanView.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>
#include <cmath>

namespace {
// Red 158, green 149, blue 139: the view's background.
const QColor cViewColor(158, 149, 139);

// Takes what follows "(*." less the closing bracket: "Bitmaps (*.bmp)" gives "bmp". This works for
// filters with a single pattern; text without "(*." gives an empty suffix.
QString suffixOfFilter(const QString& AFilter)
{
    const qsizetype at = AFilter.indexOf(QLatin1String("(*."));
    return at < 0 ? QString() : AFilter.mid(at + 3).chopped(1);
}

// The hourglass lasts as long as the object, so an early return or an exception restores the
// cursor too. Copying is deleted because each copy would pop the cursor once more.
class BusyCursor
{
public:
    BusyCursor() { PushCursor(crHourGlass); }
    ~BusyCursor() { PopCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// The part of the page AArea shows, drawn into an image of ASize: the page
// image, then its objects.
QImage renderPageArea(TqvPage* APage, const TFloatRect& AArea, const QSize& ASize, TDrawObjectParams AParams)
{
    QImage image(ASize, QImage::Format_ARGB32_Premultiplied);
    // Filled before the checks, so that a missing page or an empty area yields plain background,
    // and so that parts the page does not cover have a defined color.
    image.fill(cViewColor);
    const double w = AArea.Right - AArea.Left, h = AArea.Bottom - AArea.Top;
    if (!APage || ASize.isEmpty() || w <= 0 || h <= 0)
        return image;
    // The scale is image pixels per page unit, separately for each axis. With an area from 100 to
    // 300 and an image 400 wide, qx is 2 and the page starts at x = -200, which puts the area's
    // left edge at pixel 0; the image's bounds clip the rest.
    const double qx = ASize.width() / w, qy = ASize.height() / h;
    const QRectF page(-AArea.Left * qx, -AArea.Top * qy, APage->ImageWidth() * qx, APage->ImageHeight() * qy);
    APage->Draw(image, page.toRect());
    APage->DrawObjects(image, AArea, AParams);
    return image;
}
}

TqvSaveImageDialog SaveImageFileDialog = [](const QString& ATitle, const QStringList& AFilters, QString& AFileName,
                                            int& AFilterIndex) -> bool {
    QFileDialog dialog(nullptr, ATitle);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setSizeGripEnabled(true);
    dialog.setNameFilters(AFilters);
    // The index counts from 1; a value outside the list leaves the dialog's own choice of filter
    // and sets no default suffix yet.
    if (AFilterIndex >= 1 && AFilterIndex <= AFilters.size()) {
        dialog.selectNameFilter(AFilters.at(AFilterIndex - 1));
        dialog.setDefaultSuffix(suffixOfFilter(AFilters.at(AFilterIndex - 1)));
    }
    // The default extension follows the chosen file type.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString& AFilter) { dialog.setDefaultSuffix(suffixOfFilter(AFilter)); });
    if (!AFileName.isEmpty())
        dialog.selectFile(AFileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    AFileName = dialog.selectedFiles().first();
    // A filter that is not in the list gives indexOf -1 and so index 0.
    AFilterIndex = int(AFilters.indexOf(dialog.selectedNameFilter())) + 1;
    return true;
};

// The comparison is exact, so callers lower-case the extension first. ".tiff" is not among the
// accepted spellings and gives an empty format.
QByteArray ImageFormatOfExtension(const QString& AExtension)
{
    if (AExtension == QLatin1String(".jpg") || AExtension == QLatin1String(".jpeg"))
        return "jpeg";
    if (AExtension == QLatin1String(".tif"))
        return "tiff";
    if (AExtension == QLatin1String(".bmp"))
        return "bmp";
    if (AExtension == QLatin1String(".png"))
        return "png";
    return QByteArray();
}

bool SaveImageFile(const QImage& AImage, const QString& AFileName, const QByteArray& AFormat, QString& AError)
{
    // QSaveFile writes to a temporary file and replaces AFileName at commit, so until then an
    // existing file keeps its content.
    QSaveFile file(AFileName);
    if (!file.open(QIODevice::WriteOnly)) {
        AError = QStringLiteral("Cannot write \"%1\": %2").arg(AFileName, file.errorString());
        return false;
    }
    QImageWriter writer(&file, AFormat);
    // Neither JPEG nor a plain bitmap keeps an alpha channel.
    const QImage opaque = AFormat == "png" ? AImage : AImage.convertToFormat(QImage::Format_RGB32);
    if (!writer.write(opaque)) {
        // Gives up the temporary file, so the half-written data can't replace the target.
        file.cancelWriting();
        AError = QStringLiteral("Cannot write \"%1\": %2").arg(AFileName, writer.errorString());
        return false;
    }
    // Errors that show up only when the data is flushed or the file renamed are reported here, so
    // a successful write alone does not mean the file is saved.
    if (!file.commit()) {
        AError = QStringLiteral("Cannot write \"%1\": %2").arg(AFileName, file.errorString());
        return false;
    }
    return true;
}

// ---- The plan view's images ---------------------------------------------------------------

void TImageForm::GetScreenshot(QImage& AJpg)
{
    // One image pixel per viewport pixel. Without a page the result is a null image; the draw
    // flags are 0, whereas SetScreenGrab leaves out the selection, dimensions and page legend.
    const QSize size = Image()->viewport()->size();
    TqvPage* page = Page();
    if (!page) {
        AJpg = QImage();
        return;
    }
    AJpg = renderPageArea(page, Image()->Mapping().BitmapViewingRect(), size, 0)
               .convertToFormat(QImage::Format_RGB32);
}

// True only when the file was written. No page, a size of 0 or less, an empty area, a cancelled
// dialog and an unknown extension without a prompt return false silently; the other refusals show
// a message.
bool TImageForm::SetScreenGrab(const QString& sFilespec, int nMaxSize, bool Prompt)
{
    TqvPage* page = Page();
    if (!page || nMaxSize <= 0)
        return false;
    // 1. A: the page, V: the visible page area.
    const double aw = Image()->BitmapSize().width(), ah = Image()->BitmapSize().height();
    TFloatRect v = Image()->Mapping().BitmapViewingRect();
    double vw = v.Right - v.Left, vh = v.Bottom - v.Top;
    if (aw <= 0 || ah <= 0 || vw <= 0 || vh <= 0)
        return false;
    // The share of the page's width that is visible: 300 of 3000 units give 0.1. The smaller it
    // is, the closer the zoom.
    const double r = vw / aw;
    // 2.
    auto refuse = [](const QString& AText) {
        DialogService()->MessageDlg(AText, mtWarning, mbOK);
        return false;
    };
    auto tooLarge = [&](int ABelow) {
        return refuse(QStringLiteral("MaxSize is too large for the current zoom factor. Please    \r\nselect a size "
                                     "below %1.   ")
                          .arg(ABelow));
    };
    if (r < 0.04)
        return refuse(QStringLiteral("Zoom factor to tight to generate a screenshot.  Please    \r\nzoom out more and "
                                     "try again.   "));
    // The limits fall with the visible share. At r = 0.12 a size of 1250 passes and 1251 is
    // refused; from 0.15 on there is no limit.
    if (r > 0.1 && r < 0.15 && nMaxSize > 1250)
        return tooLarge(1250);
    if (r > 0.0875 && r <= 0.1 && nMaxSize > 1000)
        return tooLarge(1000);
    if (r > 0.055 && r <= 0.0875 && nMaxSize >= 750)
        return tooLarge(750);
    if (r >= 0.04 && r <= 0.055 && nMaxSize > 500)
        return tooLarge(500);
    // 3.
    QString fileName = sFilespec;
    if (Prompt || fileName.isEmpty()) {
        static const QStringList filters{QStringLiteral("JPEG Image File (*.jpg)"),
                                         QStringLiteral("JPEG Image File (*.jpeg)"),
                                         QStringLiteral("TIFF Image File (*.tif)"), QStringLiteral("Bitmaps (*.bmp)"),
                                         QStringLiteral("PNG Image File (*.png)")};
        static const QStringList extensions{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("tif"),
                                            QStringLiteral("bmp"), QStringLiteral("png")};
        // Both lists must keep the same order, as the position in one selects the entry in the
        // other. "plan.png" gives 5; an unknown or missing suffix gives 0 and falls back to the
        // first JPEG filter.
        int index = int(extensions.indexOf(QFileInfo(fileName).suffix().toLower())) + 1;
        if (index == 0)
            index = 1;
        if (!SaveImageFileDialog(QStringLiteral("Export ScreenShot to file..."), filters, fileName, index))
            return false;
        // The name that came back decides, not the chosen filter, since the user can type any
        // extension.
        const QString ext = QFileInfo(fileName).suffix().toLower();
        if (!extensions.contains(ext)) {
            DialogService()->MessageDlg(QStringLiteral("Filetype not supported for export...  "), mtError, mbOK);
            return false;
        }
    }
    // 5. The format by the extension; any other: false without a message.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    const QByteArray format = suffix.isEmpty() ? QByteArray() : ImageFormatOfExtension(QLatin1Char('.') + suffix);
    if (format.isEmpty())
        return false;
    // 4.
    BusyCursor busy;
    setEnabled(false);
    // Enables the form again on each way out, exceptions included. Being declared after the cursor
    // object, it is destroyed before it.
    struct Enable
    {
        QWidget* Form;
        ~Enable() { Form->setEnabled(true); }
    } enable{this};
    // 6. A visible area beyond the page is cut to the page.
    if (vh > ah) {
        v.Top = 0;
        v.Bottom = ah;
        vh = ah;
    }
    if (vw > aw) {
        v.Left = 0;
        v.Right = aw;
        vw = aw;
    }
    // The longer side sets the scale: 2000 by 1000 page units with nMaxSize 800 give q = 0.4 and
    // an image of 800 by 400. The lower bound of 1 keeps a very thin area from rounding to an
    // empty image.
    const double q = vw > vh ? nMaxSize / vw : nMaxSize / vh;
    // 8. The longer side is nMaxSize.
    const QSize size(std::max(1, int(std::lround(vw * q))), std::max(1, int(std::lround(vh * q))));
    // 9.
    QString error;
    bool saved = false;
    // An exception from drawing or saving becomes error text and takes the same path as a failed
    // write.
    try {
        const QImage image = renderPageArea(page, v, size, dpHideSelection | dpSkipDimensions | dpSkipPageLegend);
        saved = SaveImageFile(image, fileName, format, error);
    } catch (const std::exception& e) {
        error = QString::fromLocal8Bit(e.what());
    }
    if (!saved) {
        AddToActionLog(QStringLiteral("Screenshot not saved: ") + error);
        DialogService()->MessageDlg(error, mtError, mbOK);
        return false;
    }
    return true;
}
