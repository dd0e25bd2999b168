/*
 * Changes the contrast of a page's raster image, with a live preview. Execute takes the active
 * page's pixels as FOriginal and runs the dialog; slider moves go through Preview and ShowPixels,
 * which replace the pixels of the page's picture in memory. After the dialog closes, Finish puts
 * the original pixels back and, for a slider off 0, stores an adjusted copy through the page's
 * image property. Preview and Finish both compute from FOriginal, so successive moves do not add
 * up.
 */
#include "workspace/gui/ContrastForm.h"

#include "workspace/gui/qvObjectWatch.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvLocalize.h"
#include "model/qvChangeGroups.h"
#include "model/qvImageProperty.h"
#include "model/qvObjectGuard.h"
#include "model/qvProperties.h"
#include "pages/qvPage.h"
#include "pages/qvPageImageUndo.h"
#include "pages/qvRasterGraphic.h"
#include "workspace/ImageForm.h"
#include "workspace/tools/qvActiveView.h"
#include "workspace/tools/qvToolView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace {
// Scales the distance from 128 and clamps to a byte. With factor 1.5, 200 becomes 72 * 1.5 + 128 =
// 236; with factor 2, 250 gives 372 and ends at 255.
int contrastChannel(int AValue, double AFactor)
{
    return std::clamp(int(std::lround((AValue - 128) * AFactor + 128)), 0, 255);
}

QRgb contrastPixel(QRgb APixel, double AFactor)
{
    return qRgba(contrastChannel(qRed(APixel), AFactor), contrastChannel(qGreen(APixel), AFactor),
                 contrastChannel(qBlue(APixel), AFactor), qAlpha(APixel));
}

// AHold shares ownership of the image, so the returned pointer stays valid as long as the caller
// keeps AHold. The result is null without a page or when its image is not a raster graphic.
TqvRasterGraphic* rasterOf(TqvPage* APage, std::shared_ptr<TqvGraphic>& AHold)
{
    AHold = APage ? APage->GetImage() : nullptr;
    return dynamic_cast<TqvRasterGraphic*>(AHold.get());
}
}

// AAmount is clamped to 0 to 100 before use: 50 gives a factor of 1.5 when raising and 0.5 when
// lowering. AImage itself is not altered.
QImage ContrastImage(const QImage& AImage, int AAmount, bool AIncrease)
{
    const double amount = std::clamp(AAmount, 0, 100) / 100.0;
    // Raising doubles the spread at 100; lowering flattens it to grey.
    const double factor = AIncrease ? 1 + amount : 1 - amount;
    // In these formats a pixel is an index into the colour table, so recolouring the table changes
    // the picture without touching the pixels or the format.
    if (AImage.format() == QImage::Format_Indexed8 || AImage.format() == QImage::Format_Mono
        || AImage.format() == QImage::Format_MonoLSB) {
        QImage r = AImage.copy();
        QList<QRgb> table = r.colorTable();
        for (QRgb& c : table)
            c = contrastPixel(c, factor);
        r.setColorTable(table);
        return r;
    }
    // Both target formats store one 32-bit QRgb per pixel, which the cast of the scan line below
    // depends on.
    QImage r = AImage.hasAlphaChannel() ? AImage.convertToFormat(QImage::Format_ARGB32)
                                        : AImage.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < r.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(r.scanLine(y));
        for (int x = 0; x < r.width(); ++x)
            line[x] = contrastPixel(line[x], factor);
    }
    return r;
}

TContrastForm::TContrastForm(QWidget* AParent) : TqvForm(AParent, Qt::Dialog)
{
    setObjectName(QStringLiteral("ContrastForm"));
    lblContrast = new QLabel(this);
    tbContrast = new QSlider(Qt::Horizontal, this);
    tbContrast->setObjectName(QStringLiteral("tbContrast"));
    tbContrast->setRange(-100, 100);
    tbContrast->setValue(0);
    btnClose = new QPushButton(this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblContrast);
    layout->addWidget(tbContrast);
    layout->addLayout(buttons);
    resize(360, 120);
    connect(tbContrast, &QSlider::valueChanged, this, &TContrastForm::Preview);
    connect(btnClose, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
}

TContrastForm::~TContrastForm() = default;

void TContrastForm::Localize()
{
    TqvForm::Localize();
    setWindowTitle(QStringLiteral("Contrast"));
    lblContrast->setText(QStringLiteral("Contrast:"));
    btnClose->setText(gsClose);
}

// Does nothing when the page is gone or its image is no raster. The page's buffers are reloaded
// before the views drop their tiles, so that what they redraw comes from the new pixels.
void TContrastForm::ShowPixels(const QImage& APixels)
{
    std::shared_ptr<TqvGraphic> hold;
    if (TqvRasterGraphic* raster = rasterOf(FPage, hold)) {
        raster->SetImage(APixels);
        FPage->LoadImageBuffers();
        // The views keep their zoom: only their drawing of the page goes.
        for (int i = 0; i < ToolViewCount(); ++i)
            if (IqvToolView* view = ToolViewAt(i); view && view->Page() == FPage.Get())
                if (TImageForm* form = view->Form()) {
                    form->DropTiles();
                    form->InvalidateImage();
                }
    }
}

void TContrastForm::Preview(int APosition)
{
    if (!FPage || FOriginal.isNull())
        return;
    // Position -30 becomes amount 30 with lowering, since the transform takes a magnitude and a
    // direction.
    ShowPixels(APosition == 0 ? FOriginal : ContrastImage(FOriginal, std::abs(APosition), APosition > 0));
}

// Acts once: FFinished makes a second call return false. True means that an adjusted image was
// handed to the property.
bool TContrastForm::Finish()
{
    if (FFinished || !FPage)
        return false;
    FFinished = true;
    const int position = tbContrast->value();
    std::shared_ptr<TqvGraphic> hold;
    TqvRasterGraphic* raster = rasterOf(FPage, hold);
    auto* property = dynamic_cast<TqvImageProperty*>(FPage->Properties()->ByNameFlat(QStringLiteral("IMAGE")));
    if (!raster || !property) {
        return false;
    }
    // The page's picture gets its own pixels back; a change is saved once.
    raster->SetImage(FOriginal);
    // Returns before a change group is opened, so a slider left at 0 records no change.
    if (position == 0) {
        FPage->LoadImageBuffers();
        ReloadAllWithPage(FPage);
        return false;
    }
    // The adjustment is made on a separate copy, so the page's picture still holds its original
    // pixels when KeepPageImageForUndo runs.
    TqvRasterGraphic adjusted(raster->GraphicClass());
    adjusted.Assign(*raster);
    adjusted.SetImage(ContrastImage(FOriginal, std::abs(position), position > 0));
    NewChangeGroup(QStringLiteral("Contrast"));
    // Without a kept picture the image property is not set: the open group is closed, the page is
    // redrawn with its original pixels and the user is told.
    if (!KeepPageImageForUndo(FPage)) {
        PostChanges();
        FPage->LoadImageBuffers();
        ReloadAllWithPage(FPage);
        DialogService()->MessageDlg(QString::fromUtf8(cPictureNotKept), mtError, mbOK);
        return false;
    }
    property->SetImage(&adjusted);
    PostChanges();
    FPage->ClearImageBuffers();
    ReloadAllWithPage(FPage);
    return true;
}

bool TContrastForm::Execute()
{
    TqvPage* page = ActivePage();
    std::shared_ptr<TqvGraphic> hold;
    TqvRasterGraphic* raster = rasterOf(page, hold);
    if (!raster) {
        if (page)
            DialogService()->MessageDlg(QStringLiteral("The contrast can only be changed on a scanned page image."),
                                        mtInformation, mbOK);
        return false;
    }
    std::unique_ptr<TContrastForm> form(TqvForm::Create<TContrastForm>());
    form->FPage = page;
    form->FOriginal = raster->Image();
    TqvGuardedRef<TqvPage> guard(page);
    // The page may be destroyed while the dialog is open; FPage then turns null and the dialog is
    // cancelled. The separate guard is tested before Finish for the same reason.
    CancelWhenGone(form.get(), [&form] { return !form->FPage; });
    form->ShowModal();
    if (!guard.Get())
        return false;
    // Runs whatever result the dialog closed with, so closing it by other means than the button
    // also saves.
    return form->Finish();
}
