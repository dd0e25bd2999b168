// The drawing half of a plan page: the sheet prepared for display (PDF and
// CAD settings), the page image drawn into a view buffer, the page's objects
// and highlights, and turning or mirroring raster images for good.
#include "pages/qvPage.h"

#include <QDateTime>
#include <QPainter>
#include <QTransform>
#include <cmath>

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvExceptions.h"
#include "model/qvImageProperty.h"
#include "model/qvItems.h"
#include "model/qvProperties.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "model/qvToolService.h"
#include "pages/qvCADGraphic.h"
#include "pages/qvDrawList.h"
#include "pages/qvDrawObjects.h"
#include "pages/qvDrawPageObjects.h"
#include "pages/qvPDFGraphic.h"
#include "pages/qvPageBuffer.h"
#include "pages/qvRaster.h"
#include "pages/qvRasterGraphic.h"
#include "storage/qvStorage.h"

namespace {
// The PDF rotation of each page rotation (counter-clockwise turns).
const TqvPDFRotate PageRotatePDF[4] = {pdfRotate0, pdfRotate90, pdfRotate180, pdfRotate270};
// A zoom within this many milliseconds still draws fast.
constexpr uint32_t cFastAfterZoomMs = 100;
const QString cLayerHidden = QStringLiteral("Layer Hidden");
const QString cLayerColor = QStringLiteral("Layer Color");

bool IsRaster(const TqvGraphic& AGraphic) { return AGraphic.GraphicClass()->InheritsFrom(TqvRasterGraphicClass()); }
bool IsPDF(const TqvGraphic& AGraphic) { return AGraphic.GraphicClass()->InheritsFrom(TqvPDFGraphicClass()); }
bool IsCAD(const TqvGraphic& AGraphic) { return AGraphic.GraphicClass()->InheritsFrom(TsgCADImageClass()); }

// Pixels turned by a multiple of 90 degrees clockwise or mirrored; 1-bit
// scans stay 1-bit.
QImage TransformPixels(const QImage& AImage, const QTransform& ATransform)
{
    const QImage::Format f = AImage.format();
    if (f == QImage::Format_Mono || f == QImage::Format_MonoLSB) {
        const QImage turned = AImage.convertToFormat(QImage::Format_Indexed8).transformed(ATransform);
        return turned.convertToFormat(f, AImage.colorTable(), Qt::ThresholdDither | Qt::AvoidDither);
    }
    return AImage.transformed(ATransform);
}

// Pixels turned by any angle clockwise; the corners the picture leaves are
// white, as on paper. The old centre lands exactly on the new one, so that
// objects turned about the centre stay on their pixels.
QImage RotatePixels(const QImage& AImage, double AAngle)
{
    const QTransform t = QTransform().rotate(AAngle);
    const QRect bounds = t.mapRect(QRectF(AImage.rect())).toAlignedRect();
    const int64_t limit = RasterAllocationLimit();
    if (limit > 0 && int64_t(bounds.width()) * bounds.height() * 4 > limit)
        throw EqvException(QStringLiteral("Image may be too large."));
    QImage result(bounds.size(), QImage::Format_RGB32);
    if (result.isNull())
        throw EqvException(QStringLiteral("Image may be too large."));
    result.fill(Qt::white);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF centre = t.map(QPointF(AImage.width() / 2.0, AImage.height() / 2.0));
    painter.translate(QPointF(bounds.width() / 2.0, bounds.height() / 2.0) - centre);
    painter.setTransform(t, true);
    painter.drawImage(QPoint(0, 0), AImage);
    return result;
}

// The rotation after turning a page of a kind that keeps its pixels: turning
// right from rt0 gives rt270 (these kinds turn counter-clockwise).
TPageRotate TurnedRotate(TPageRotate AFrom, TRotateDirection ADirection)
{
    static const TPageRotate next[4][3] = {
        {rt270, rt90, rt180}, {rt0, rt180, rt270}, {rt90, rt270, rt0}, {rt180, rt0, rt90}};
    return next[AFrom][ADirection];
}
}

// ---- Sheet preparation ---------------------------------------------------------------------------

void TqvPage::PrepareSheet(TqvGraphic& AGraphic)
{
    SelectPageSheet(AGraphic, GetPageNumber());
    if (IsPDF(AGraphic)) {
        static_cast<TqvPDFGraphic&>(AGraphic).SetRotate(PageRotatePDF[GetRotate()]);
        return;
    }
    if (!IsCAD(AGraphic))
        return;
    auto& cad = static_cast<TqvCADGraphic&>(AGraphic);
    cad.ResetRotation();
    cad.RotateZ(PageRotateDeg[GetRotate()]);
    cad.SetDrawMode(SettingBool(QStringLiteral("BWCad"), false) ? TqvCADDrawMode::dmBlack : TqvCADDrawMode::dmNormal);
    const bool blackWhite = SettingBool(QStringLiteral("BlackWhite"), false);
    cad.SetBackgroundColor(blackWhite ? Qt::black : Qt::white);
    cad.SetDefaultColor(blackWhite ? Qt::white : Qt::black);
    TqvPropertyList* list = Properties();
    for (int i = 0; i < list->Count(); ++i) {
        TqvProperty* p = (*list)[i];
        const QString name = p->GetName();
        // "Layer Hidden <layer>" and "Layer Color <layer>": the layer name
        // follows the separating character.
        if (name.left(12) == cLayerHidden)
            cad.SetLayerHidden(name.mid(13).trimmed(), true);
        else if (name.left(11) == cLayerColor)
            cad.SetLayerColor(name.mid(12).trimmed(), TColor(p->ResultAsInteger(0)));
    }
}

// ---- Drawing -------------------------------------------------------------------------------------

bool TqvPage::FastDrawing()
{
    TqvSettings* s = Settings();
    if (!s || !s->ImageOptimize_NoEnhanceWhilePanZoom())
        return false;
    if (ToolService()->IsPanToolRunning())
        return true;
    const uint32_t now = uint32_t(QDateTime::currentMSecsSinceEpoch());
    return now - FZoomTick < cFastAfterZoomMs;
}

void TqvPage::Draw(QImage& ABuffer, const QRect& ARect)
{
    if (ABuffer.isNull())
        return;
    const bool fast = FastDrawing();
    std::shared_ptr<TqvGraphic> g = GetImage();
    QPainter painter(&ABuffer);
    if (!FImageBuffer32.isNull() && !(g && (IsPDF(*g) || IsCAD(*g))) && !fast) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(QRectF(ARect), FImageBuffer32, QRectF(FImageBuffer32.rect()));
        return;
    }
    if (!g)
        return;
    if (IsPDF(*g)) {
        PrepareSheet(*g);
    } else if (IsCAD(*g)) {
        auto& cad = static_cast<TqvCADGraphic&>(*g);
        TqvSettings* s = Settings();
        if (ToolService()->CurrentToolAllowsSnapping() && s && s->CADSnap())
            cad.SetVisibleArea(ABuffer.size());
        SelectPageSheet(cad, GetPageNumber());
    }
    if (ARect.isEmpty())
        return;
    TqvSettings* s = Settings();
    const bool halftone = s && s->ImageOptimize_Halftone() && !fast;
    // Qt's fast transformation for the cheap stretch, its smooth one for the
    // careful one.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, halftone);
    painter.setBrushOrigin(0, 0);
    if (IsRaster(*g))
        painter.drawImage(QRectF(ARect), static_cast<TqvRasterGraphic&>(*g).Image());
    else
        g->Draw(painter, QRectF(ARect));
}

void TqvPage::DrawObjects(QImage& ABuffer, const TFloatRect& AViewRect, TDrawObjectParams ADrawParams)
{
    DrawPageObjects(*this, ABuffer, AViewRect, ADrawParams, nullptr);
}

void DrawPageObjects(TqvPage& APage, QImage& ABuffer, const TFloatRect& AViewRect, TDrawObjectParams ADrawParams,
                     const QSet<const TqvDrawObject*>* AOnly)
{
    TqvDrawObjectList* drawList = APage.GetDrawList();
    const int hideBits = ADrawParams & (dpHideModifying | dpHideNotModifying);
    const bool hideSelection = ADrawParams & dpHideSelection;
    // Only dpHideNotModifying: the objects whatever their selection, then
    // the handles; else unselected, selected, handles.
    const bool twoPasses = hideBits == dpHideNotModifying;
    IqvPointerTools* tools = PointerTools();
    auto skipped = [&](TqvDrawObject* o) {
        if ((ADrawParams & dpSkipDimensions) && ClassNamed(o, "TqvDimension"))
            return true;
        if ((ADrawParams & dpSkipPageLegend) && ClassNamed(o, "TqvPageLegend"))
            return true;
        if (!o->GetVisible())
            return true;
        if (hideBits) {
            const bool modifying = tools->IsModifyingObject(o);
            if ((ADrawParams & dpHideModifying) && modifying)
                return true;
            if ((ADrawParams & dpHideNotModifying) && !modifying)
                return true;
        }
        return false;
    };
    enum TPass { pUnselected, pSelected, pAny, pHandles };
    const std::vector<TPass> passes =
        twoPasses ? std::vector<TPass>{pAny, pHandles} : std::vector<TPass>{pUnselected, pSelected, pHandles};
    for (TPass pass : passes) {
        // A snapshot: drawing may run scripts that change the list. The
        // snapshot shares the list's buffer until the list changes (a change
        // detaches it), so while both are the same buffer every object of the
        // snapshot is still on the page and no search is needed.
        const QList<TqvDrawObject*> list = drawList->List();
        for (qsizetype i = list.size() - 1; i >= 0; --i) {
            TqvDrawObject* o = list[i];
            if (AOnly && !AOnly->contains(o))
                continue;
            if (drawList->List().constData() != list.constData() && !drawList->Contains(o))
                continue;
            if (skipped(o))
                continue;
            const bool selected = o->GetSelected();
            switch (pass) {
            case pUnselected:
                if (!selected)
                    o->Draw(ABuffer, AViewRect, hideSelection);
                break;
            case pSelected:
                if (selected)
                    o->Draw(ABuffer, AViewRect, hideSelection);
                break;
            case pAny:
                o->Draw(ABuffer, AViewRect, hideSelection);
                break;
            case pHandles:
                if (selected)
                    o->DrawPoints(ABuffer, AViewRect, hideSelection);
                break;
            }
        }
    }
}

void TqvPage::DrawObjectHighlights(QImage& ABuffer, const TFloatRect& AViewRect)
{
    const QList<TqvDrawObject*> list = FDrawList->List();
    for (TqvDrawObject* o : list)
        if ((FDrawList->List().constData() == list.constData() || FDrawList->Contains(o)) && o->Highlighted)
            o->DrawHighlight(ABuffer, AViewRect);
}

// ---- Turning and mirroring ---------------------------------------------------------------------

TqvLargeImageProperty* TqvPage::LargeImageProperty()
{
    return dynamic_cast<TqvLargeImageProperty*>(Properties()->ByNameFlat(QStringLiteral("IMAGE")));
}

void TqvPage::SaveLargeImage()
{
    TqvLargeImageProperty* p = LargeImageProperty();
    if (!p)
        return;
    if (auto* s = dynamic_cast<TqvStorage*>(Storage(this)))
        s->SaveLargeImage(p);
}

void TqvPage::RotateImage(TRotateDirection ADirection)
{
    IqvFormBroadcaster* forms = qvFormList();
    if (forms)
        forms->LockMessages(true);
    try {
        std::shared_ptr<TqvGraphic> g = GetImage();
        if (!g) {
            LoadImageBuffers();
            g = GetImage();
        }
        if (g) {
            if (IsRaster(*g)) {
                // Every raster kind turns its pixels clockwise on screen, as
                // its objects do, and keeps "Rotate" at 0.
                static const int degrees[3] = {90, 270, 180};
                auto& raster = static_cast<TqvRasterGraphic&>(*g);
                QImage turned = TransformPixels(raster.Image(), QTransform().rotate(degrees[ADirection]));
                if (turned.isNull())
                    throw EqvException(QStringLiteral("Image may be too large."));
                raster.SetImage(std::move(turned));
                SetRotate(rt0);
                SaveLargeImage();
            } else {
                SetRotate(TurnedRotate(GetRotate(), ADirection));
            }
            ClearImageBuffers();
        }
    } catch (const std::exception& e) {
        const QString message = dynamic_cast<const EqvException*>(&e)
                                    ? static_cast<const EqvException&>(e).Message()
                                    : QString::fromLocal8Bit(e.what());
        AddToActionLog(QStringLiteral("Error rotating image. ") + message);
        DialogService()->MessageDlg(QStringLiteral("Error rotating image.\r\nImage may be too large."), mtError,
                                    mbOK);
    }
    if (forms) {
        forms->LockMessages(false);
        forms->RefreshForms();
    }
}

bool TqvPage::RotateImage(double AAngle)
{
    bool result = false;
    struct TRebuild
    {
        TqvPage* Page;
        ~TRebuild()
        {
            try {
                Page->LoadImageBuffers();
                Page->ClearUnsedImageBuffers();
            } catch (...) {
                // A rebuild failure must not replace the rotation's own error.
            }
        }
    } rebuild{this};
    std::shared_ptr<TqvGraphic> g = GetImage();
    if (!g || !IsRaster(*g))
        return false;
    auto& raster = static_cast<TqvRasterGraphic&>(*g);
    try {
        raster.SetImage(RotatePixels(raster.Image(), AAngle));
    } catch (...) {
        if (TqvLargeImageProperty* p = LargeImageProperty())
            if (auto* s = dynamic_cast<TqvStorage*>(Storage(this)))
                s->LoadLargeImage(p);
        FImage.reset();
        throw;
    }
    SetRotate(rt0);
    SaveLargeImage();
    result = true;
    return result;
}

bool TqvPage::FlipImage(TFlipDirection ADirection)
{
    bool result = false;
    std::shared_ptr<TqvGraphic> g = GetImage();
    if (g && IsRaster(*g)) {
        auto& raster = static_cast<TqvRasterGraphic&>(*g);
        const QTransform t = ADirection == fdHorizontal ? QTransform::fromScale(-1, 1) : QTransform::fromScale(1, -1);
        raster.SetImage(TransformPixels(raster.Image(), t));
        SaveLargeImage();
        result = true;
    }
    LoadImageBuffers();
    ClearUnsedImageBuffers();
    return result;
}
