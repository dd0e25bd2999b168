/*
 * Shows one page in a view that can be zoomed and scrolled, and hands pointer and key input to the
 * current mouse tool. A frame has two layers: RenderStaticLayer fills FOriginalBuffer with the
 * page and its settled objects, from cached tiles where the picture allows it, and
 * ComposeDynamicLayer copies that into FFrame and adds what follows the pointer or the tool.
 * Changes in the object tree mark either single places or the whole layer as dirty, and the next
 * paint does the work. Page tiles come from a background renderer, whose callbacks store the
 * result and ask for a repaint.
 */
#include "workspace/ImageForm.h"

#include "base/qvActionLog.h"
#include "base/qvNumberFormat.h"
#include "base/qvWindows.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroups.h"
#include "model/qvProperties.h"
#include "model/qvSettings.h"
#include "model/qvToolService.h"
#include "model/qvTypes.h"
#include "pages/qvBitmapHelpers.h"
#include "pages/qvCADGraphic.h"
#include "pages/qvDrawList.h"
#include "pages/qvDrawPageObjects.h"
#include "pages/qvGraphic.h"
#include "pages/qvPDFGraphic.h"
#include "pages/qvPage.h"
#include "pages/qvPageLegend.h"
#include "pages/qvPagePreview.h"
#include "pages/qvPoints.h"
#include "pages/qvSections.h"
#include "pages/qvTakeoffItems.h"
#include "shell/forms/qvPageControl.h"
#include "shell/forms/qvStatusBar.h"
#include "workspace/TakeoffForm.h"
#include "workspace/qvPlanOverview.h"
#include "workspace/qvPlanView.h"
#include "workspace/qvPlanViewDrops.h"
#include "workspace/qvPlanViewMenu.h"
#include "workspace/qvZoomScrollTimer.h"
#include "workspace/qvTileRenderer.h"
#include "pages/qvRasterGraphic.h"
#include "workspace/tools/qvActiveView.h"
#include "workspace/tools/qvMouseAction.h"
#include "workspace/tools/qvMouseActionStack.h"
#include "workspace/tools/qvPanTools.h"
#include "workspace/tools/qvRecordStatus.h"
#include "workspace/tools/qvRecordTool.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {
// A page legend shown, hidden, moved, added or removed: the legend itself or
// one of its properties.
bool IsPageLegendChange(TqvObject* AObject)
{
    if (auto* prop = dynamic_cast<TqvProperty*>(AObject))
        return dynamic_cast<TqvPageLegend*>(prop->Owner()) != nullptr;
    // A point counts through the object it belongs to, so a change told for one of a legend's
    // points is caught as well.
    if (auto* point = dynamic_cast<TqvPoint*>(AObject))
        return dynamic_cast<TqvPageLegend*>(point->DrawObject()) != nullptr;
    return dynamic_cast<TqvPageLegend*>(AObject) != nullptr;
}
// The most view pixels per page pixel: CAD drawings are vector art.
constexpr double cMaxRasterScale = 16;
constexpr double cMaxCADScale = 100;
// Margin of the smallest wheel zoom: the page fits less this on each side.
constexpr int cWheelFitMargin = 20;
constexpr int cRefreshDelayMs = 100;
constexpr int cLargeScrollBars = 36;
constexpr int cFullScreenCursorGap = 30;

// An undoable settings change: the status-bar toggles are commands Undo
// names and takes back, as on the Takeoff tab's own status bar.
void SetSettingBool(const char* AName, bool AValue)
{
    if (TqvSettings* s = Settings())
        s->SetSetting(QLatin1String(AName), Value(AValue));
}

// Modifiers come from the event and buttons from the caller. On a release Qt's buttons() no longer
// holds the released button, so tools get that one as a separate argument.
TShiftState ShiftOf(const QInputEvent* AEvent, Qt::MouseButtons AButtons)
{
    TShiftState s = 0;
    const Qt::KeyboardModifiers m = AEvent->modifiers();
    if (m & Qt::ShiftModifier) s |= ssShift;
    if (m & Qt::ControlModifier) s |= ssCtrl;
    if (m & Qt::AltModifier) s |= ssAlt;
    if (AButtons & Qt::LeftButton) s |= ssLeft;
    if (AButtons & Qt::RightButton) s |= ssRight;
    if (AButtons & Qt::MiddleButton) s |= ssMiddle;
    return s;
}

// Other buttons, such as back and forward, leave AResult untouched and answer false; callers must
// test the answer before they use AResult.
bool ButtonOf(Qt::MouseButton AButton, TMouseButton& AResult)
{
    switch (AButton) {
    case Qt::LeftButton: AResult = mbLeft; return true;
    case Qt::RightButton: AResult = mbRight; return true;
    case Qt::MiddleButton: AResult = mbMiddle; return true;
    default: return false;
    }
}

// A missing page or a page without a picture answers false, which leaves the wheel zoom at the
// lower raster limit.
bool IsCADPage(TqvPage* APage)
{
    std::shared_ptr<TqvGraphic> g = APage ? APage->GetImage() : nullptr;
    return g && g->GraphicClass()->InheritsFrom(TsgCADImageClass());
}
}

// Builds the view, the status bar, the renderer and the overlays and joins them by callbacks that
// capture this form. The view comes before the renderer and the overview, because both work on its
// viewport.
TImageForm::TImageForm(QWidget* APageControl) : TqvPageDockForm(APageControl)
{
    setObjectName(QStringLiteral("ImageForm"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FImage = new TqvPlanView(this);
    FImage->setObjectName(QStringLiteral("Image"));
    layout->addWidget(FImage, 1);
    FStatusBar = new TqvStatusBar(this);
    FStatusBar->setObjectName(QStringLiteral("StatusBar"));
    // Panels are addressed by position: the sp constants index them for text, and
    // StatusPanelClicked compares a clicked index with the same constants. Eight come from this
    // list and the ninth follows, so a panel put in between shifts the meaning of the later ones.
    for (int w : {150, 110, 60, 40, 40, 60, 80, 170})
        FStatusBar->AddPanel(w);
    FStatusBar->AddPanel(200);
    FStatusBar->SetPanelText(spSnap, tr("Snap"));
    FStatusBar->SetPanelText(spOrtho, tr("Ortho"));
    FStatusBar->SetPanelText(spFreehand, tr("Freehand"));
    FStatusBar->SetPanelText(spVerify, tr("Verify Points"));
    FStatusBar->SetPanelText(spRecordMode, tr("Record Mode: Point to Point"));
    // Presses on each panel go to eventFilter, which finds the panel by its pointer and passes its
    // index on.
    for (int i = 0; i < FStatusBar->PanelCount(); ++i)
        FStatusBar->Panel(i)->installEventFilter(this);
    layout->addWidget(FStatusBar);
    FStatusBar->setVisible(!Docked());

    FRefreshTimer = new QTimer(this);
    FRefreshTimer->setInterval(cRefreshDelayMs);
    // A QTimer repeats by default; stopping it here makes each start good for a single redraw.
    connect(FRefreshTimer, &QTimer::timeout, this, [this] {
        FRefreshTimer->stop();
        InvalidateImage();
    });

    FImage->OnPaint = [this](QPainter& P) { PaintFrame(P); };
    FImage->OnViewportEvent = [this](QEvent* E) { return ViewportEvent(E); };
    FImage->OnScaleChanged = [this] { ScaleChanged(); };
    // A moved view is told from the mapping the static layer remembers: a
    // pan by whole pixels shifts the layer instead of drawing it again.
    FImage->OnMappingChanged = [this] { UpdateOverview(); };
    FImage->SetScrollBarSize(SettingBool(QStringLiteral("LARGESCROLLBARS"), false) ? cLargeScrollBars : 0);
    FRenderer = new TqvTileRenderer(this);
    // A tile is stored now and drawn by the next paint. FTilesArrived has the static layer drawn
    // again without setting FObjectsDirty, so the object index and the object tiles are kept.
    FRenderer->OnTileReady = [this](const TqvTileKey& AKey, const QImage& ATile) {
        FTiles.Insert(AKey, ATile);
        FStaleTiles.remove(AKey);
        FTilesArrived = true;
        FImage->viewport()->update();
    };
    FRenderer->OnSourceCopied = [this](const std::shared_ptr<const TqvTileSource>& ASource) {
        // DrawTiles compares FTileSource with the renderer's source by pointer and sets it anew
        // when they differ, so the source that now has its copies must be taken over here. Another
        // Id belongs to a source no longer shown and is ignored.
        if (FTileSource && FTileSource->Id == ASource->Id)
            FTileSource = ASource;
        // Tiles that read a copy now were made from the full pixels: they
        // show until their remade ones come.
        for (const TqvTileKey& k : FTiles.Keys(FTilePage))
            if (TileUsesCopy(*ASource, k.Level))
                FStaleTiles.insert(k);
        FTilesArrived = true;
        FImage->viewport()->update();
    };
    FRenderer->OnPreviewReady = [this] {
        // The page keeps a preview the renderer made: the next show paints
        // from it at once.
        TqvPage* page = FPage.Get();
        const QImage& preview = FRenderer->Preview();
        // The preview can come in after the page or its picture has changed, so page, source and
        // kind are all compared before it is kept. One already kept under the same key is not
        // replaced.
        if (page && !preview.isNull() && FTileSource && FTilePage == quintptr(page)
            && FRenderer->Source() == FTileSource.get() && FTileSource->IsPdf()
            && page->Preview(FTileSource->PreviewKey).isNull())
            page->KeepPreview(FTileSource->PreviewKey, preview);
        FTilesArrived = true;
        FImage->viewport()->update();
        // The overview draws from the preview too.
        if (FOverviewPanel)
            FOverviewPanel->Overview()->update();
    };
    // The setting counts megabytes: 256 shifted left by 20 bits is 268435456 bytes. The value is
    // widened to 64 bits before the shift, as 2048 would already overflow a 32-bit int.
    if (TqvSettings* s = Settings())
        FTiles.SetBudget(qint64(s->GetSettingAsInteger(QStringLiteral("TileCacheMB"), 256)) << 20);
    SetViewCursor(crCrossHairs);
    // The overview and its toggle sit over the view's bottom-left corner.
    FOverviewPanel = new TqvPlanOverview(this, FImage->viewport());
    FOverviewToggle = new TqvOverviewToggle(this, FImage->viewport());
    FOverviewPanel->setVisible(SettingBool(QStringLiteral("SHOWOVERVIEW"), true));
    UpdateOverview();
    FImage->viewport()->setAcceptDrops(true);
    FMoveTimer = new TqvZoomScrollTimer(this);
    RegisterToolView(this);
    // The popup menu follows PopupMenuRequested.
    new TqvPlanViewMenu(this);
}

TImageForm::~TImageForm()
{
    // Before anything is torn down, so that the tools no longer find this view while its parts go.
    UnregisterToolView(this);
    // Running workers finish before the view goes.
    delete FRenderer;
    FRenderer = nullptr;
    if (TqvPage* p = FPage.Get()) {
        FPage.Clear();
        p->ClearUnsedImageBuffers();
    }
}

// ---- Showing a page ----------------------------------------------------------------------

void TImageForm::SetPage(TqvPage* AValue)
{
    // 1., 2.
    FRefreshTimer->stop();
    // A page already shown is left alone, so callers that need it loaded again, such as
    // ObjectChanged and RefreshForm, clear FPage first. FSettingPage turns away a second call made
    // from within this one, for instance by the tool being cancelled.
    if (AValue == FPage.Get() || FSettingPage)
        return;
    // 3.
    FSettingPage = true;
    // The tool is cancelled while FPage still holds the old page, so it can finish on the page it
    // worked on.
    if (TMouseAction* tool = CurrentMouseAction()) {
        TqvToolDispatch dispatch;
        tool->Cancel();
    }
    TqvFormList* forms = FormList();
    if (forms)
        forms->BeginUpdate();
    // 9., also when the steps between raise.
    struct Finish {
        // The destructor runs on every way out, also when loading a picture raises. EndUpdate
        // comes while FSettingPage is still set, so a SetPage that it sets off is refused; the
        // flag falls after the history and the active page have been brought up to date.
        TImageForm* Form;
        TqvFormList* Forms;
        ~Finish()
        {
            Form->UpdateImageCursor();
            if (Forms)
                Forms->EndUpdate();
            Form->FHistoryList.Add(Form->FPage.Get());
            // The active page is shared by all views, so a view in the background must not replace
            // it.
            if (ActiveImageFormIfAny() == Form)
                SetFActivePage(Form->FPage.Get());
            Form->FSettingPage = false;
            if (TqvPage* p = Form->FPage.Get())
                AddToActionLog(QStringLiteral("Page shown: ") + p->FullPath());
        }
    } finish{this, forms};
    // 4. Black as a sign of the change.
    FOriginalBuffer.fill(Qt::black);
    FImage->viewport()->update();
    // 5.
    if (TqvPage* old = FPage.Get()) {
        // The reference goes before the buffers: by the time the page drops what it does not need,
        // it is no longer this view's page.
        FPage.Clear();
        old->ClearUnsedImageBuffers();
    }
    FPage.Clear();
    // 6., 7.
    if (AValue)
        AValue->LoadImageBuffers();
    // Set after the buffers are loaded; if loading raises, the view is left with no page instead
    // of one that is half ready.
    FPage = AValue;
    // Remembered so that RefreshForm can tell when the page has come to hold another picture.
    FShownPicture = AValue ? AValue->GetImage() : nullptr;
    // The pages beside it are likely shown next: their previews come ahead.
    QueuePagePreviewsNear(AValue);
    if (AValue) {
        const int w = AValue->ImageWidth(), h = AValue->ImageHeight();
        // Half of the longer side: a page of 3000 by 2000 pixels gets 1500.
        FImage->SetOverSize(std::max(w, h) / 2);
        // Must come before either zoom below, which works out its scale from the size set here.
        FImage->SetBitmapSize(QSize(w, h));
        const TFloatRect zoom = AValue->ZoomRect();
        // An area without width or height gives no scale to return to, so the page is fitted to
        // the view instead.
        if (SettingBool(QStringLiteral("JUMPLASTVIEW"), false) && zoom.Right - zoom.Left != 0 && zoom.Bottom - zoom.Top != 0)
            FImage->ZoomTo(zoom, 0);
        else
            FImage->ZoomToFit();
        AValue->SetSelected(true);
        SetStatusText(spPath, AValue->FullPath());
        setWindowTitle(AValue->GetName());
    } else {
        FImage->SetBitmapSize(QSize());
        SetStatusText(spPath, QString());
        setWindowTitle(QString());
        ForgetTiles(0);
    }
    FOverviewPanel->Overview()->OverviewResize();
    InvalidateImage();
}

// Lets go of the reference and nothing else: unlike SetPage(nullptr) it frees no buffers, adds no
// history entry and repaints nothing.
void TImageForm::ForgetPage() { FPage.Clear(); }

// A null from the list leaves the page as it is. SetPage adds the page it shows to this same list
// when it finishes, also when the call came from here.
void TImageForm::HistoryBack()
{
    if (TqvPage* page = FHistoryList.Back())
        SetPage(page);
}

void TImageForm::HistoryForward()
{
    if (TqvPage* page = FHistoryList.Forward())
        SetPage(page);
}

// Shows, selects and frames an object. A draw object brings up its own page. A takeoff item stays
// on the current page if it has sections there and otherwise moves to the page of its first
// section. Other kinds change nothing.
void TImageForm::ZoomTo(TqvTreeObject* AObject, int AMargin)
{
    if (!AObject)
        return;
    TFloatRect target;
    if (auto* draw = dynamic_cast<TqvDrawObject*>(AObject)) {
        if (TqvPage* page = draw->GetPage(); page && page != FPage.Get())
            SetPage(page);
        SelectedObjects()->SetSelectedObject(draw);
        target = draw->Bounds();
    } else if (TqvTakeoffItem* item = TqvTakeoffItem::From(AObject)) {
        TqvSimpleObjectList sections;
        if (FPage.Get())
            item->GetSectionsOnPage(FPage.Get(), &sections);
        // Also true when no page is shown, since the list was then not filled.
        if (sections.Count() == 0) {
            TqvSection* first = item->GetFirstSection();
            TqvPage* page = first ? first->GetPage() : nullptr;
            if (!page)
                return;
            SetPage(page);
            item->GetSectionsOnPage(page, &sections);
        }
        SelectedObjects()->SetSelectedObjects(&sections);
        // Asked after a possible SetPage, so the bounds belong to the page now shown.
        target = item->GetBoundsOnPage(FPage.Get());
    } else {
        return;
    }
    FImage->ZoomTo(target, AMargin);
    InvalidateImage();
}

// ---- IqvToolView -------------------------------------------------------------------------

TqvPage* TImageForm::Page() { return FPage.Get(); }
double TImageForm::ZoomScale() { return FImage->Scale(); }

// The offset is in view pixels and is added after scaling: with scale 2 and offset 10, page x 30
// lies at view x 70, and ViewToPage turns 70 back into 30.
QPointF TImageForm::PageToView(const TFloatPoint& APoint)
{
    const TqvViewMapping& m = FImage->Mapping();
    return {APoint.X * m.Scale + m.OffsetX, APoint.Y * m.Scale + m.OffsetY};
}

TFloatPoint TImageForm::ViewToPage(const QPointF& APoint)
{
    const TqvViewMapping& m = FImage->Mapping();
    return {(APoint.x() - m.OffsetX) / m.Scale, (APoint.y() - m.OffsetY) / m.Scale};
}

TFloatPoint TImageForm::PagePointAt(const QPoint& AViewPoint) const
{
    return FImage->Mapping().ControlToBitmapFloat({AViewPoint.x(), AViewPoint.y()});
}

void TImageForm::Repaint() { MyRefresh(); }

void TImageForm::ScrollBy(double ADx, double ADy) { FImage->ScrollBy(ADx, ADy); }

void TImageForm::LineUpPoints(const QPointF& AViewPoint, const TFloatPoint& APagePoint)
{
    // The view takes whole pixels here; lround goes to the nearest one, where a plain cast would
    // cut toward zero.
    FImage->LineUpPoints({int(std::lround(AViewPoint.x())), int(std::lround(AViewPoint.y()))}, APagePoint);
}

void TImageForm::ZoomToRect(const TFloatRect& ARect, int AMargin) { FImage->ZoomTo(ARect, AMargin); }

void TImageForm::SetViewCursor(int ACursor)
{
    // ComposeDynamicLayer reads this number to decide whether the full-screen cross-hair is drawn
    // and whether it has a gap.
    FViewCursor = ACursor;
    FImage->viewport()->setCursor(CursorForNumber(ACursor));
}

void TImageForm::SetPointerPos(const QPointF& AViewPoint)
{
    QCursor::setPos(FImage->viewport()->mapToGlobal(AViewPoint.toPoint()));
}

// ---- Drawing -----------------------------------------------------------------------------

void TImageForm::InvalidateImage()
{
    // Marks the layer, the object index and the object tiles for rebuilding. Page tiles in FTiles
    // stay, so a change of objects does not have the page rendered again.
    FStaticDirty = true;
    FObjectsDirty = true;
    if (FOverviewPanel)
        FOverviewPanel->Overview()->InvalidateObjects();
    FImage->viewport()->update();
}

// Paints before it returns, where update() would wait for the event loop and merge with other
// requests. It sets no dirty flag, so an unchanged static layer is used again and only the dynamic
// layer is new.
void TImageForm::MyRefresh() { FImage->viewport()->repaint(); }

void TImageForm::PaintFrame(QPainter& APainter)
{
    const QSize size = FImage->viewport()->size();
    // A new QImage has undefined pixels, so the static layer must be drawn before the buffer is
    // shown.
    if (FOriginalBuffer.size() != size) {
        FOriginalBuffer = QImage(size, QImage::Format_ARGB32_Premultiplied);
        FStaticDirty = true;
    }
    const TqvViewMapping& m = FImage->Mapping();
    // Compared with what the layer was last drawn for, so a scroll, a zoom or another page is
    // noticed however it came about.
    const bool moved = m.Scale != FLayerScale || m.OffsetX != FLayerOffsetX || m.OffsetY != FLayerOffsetY
                       || quintptr(FPage.Get()) != FLayerPage || m.BitmapSize != FLayerBitmapSize;
    if (FStaticDirty || FTilesArrived || moved)
        RenderStaticLayer();
    ComposeDynamicLayer();
    APainter.drawImage(0, 0, FFrame);
}

namespace {

const QRgb cViewBackground = qRgb(158, 149, 139);

// Moves an image's pixels by (ADx, ADy) in place; what moves in from
// outside keeps its old pixels, to be drawn again.
void ShiftPixels(QImage& AImage, int ADx, int ADy)
{
    // With a width of 100 and ADx = 30, 70 pixels a row move from column 0 to column 30; with ADx
    // = -30 they move from column 30 to column 0. A shift as large as the image moves nothing.
    const int w = AImage.width(), h = AImage.height();
    const int rowPixels = w - std::abs(ADx);
    if (rowPixels <= 0 || std::abs(ADy) >= h)
        return;
    const int bpp = AImage.depth() / 8;
    const int srcX = std::max(0, -ADx), dstX = std::max(0, ADx);
    auto moveRow = [&](int AY) {
        uchar* dst = AImage.scanLine(AY + ADy) + dstX * bpp;
        const uchar* src = AImage.constScanLine(AY) + srcX * bpp;
        // With ADy = 0 source and target lie in the same row and overlap, which memcpy does not
        // allow.
        std::memmove(dst, src, size_t(rowPixels) * bpp);
    };
    // Rows in the order that reads each before it is written over.
    if (ADy > 0)
        for (int y = h - 1 - ADy; y >= 0; --y)
            moveRow(y);
    else
        for (int y = -ADy; y < h; ++y)
            moveRow(y);
}

} // namespace

// Answers a pan by moving the pixels already drawn and painting only the strips that come into
// view. False means that the caller has to draw the whole layer.
bool TImageForm::ScrollStaticLayer(TqvPage* APage)
{
    const TqvViewMapping& m = FImage->Mapping();
    // Only a layer that was whole, of the same page and objects, at the
    // same scale; a shift by a fraction of a pixel would blur it.
    if (FStaticDirty || FTilesArrived || !FStaticComplete || FObjectTilesPage != quintptr(APage)
        || FObjectTilesView != FOriginalBuffer.size() || FLayerPage != quintptr(APage) || m.Scale != FLayerScale
        || m.BitmapSize != FLayerBitmapSize || FObjectIndex.Page() != APage)
        return false;
    const double fx = m.OffsetX - FLayerOffsetX, fy = m.OffsetY - FLayerOffsetY;
    // A difference of 12.0000001 counts as 12 and goes on; one of 12.4 is a real fraction and is
    // refused.
    const int dx = int(std::lround(fx)), dy = int(std::lround(fy));
    // Offsets summed from steps carry rounding of a few units in the last
    // place: a shift that close to whole pixels is one.
    if (std::abs(fx - dx) > 1e-6 || std::abs(fy - dy) > 1e-6 || std::abs(dx) >= FOriginalBuffer.width() || std::abs(dy) >= FOriginalBuffer.height())
        return false;
    const QRect all = FOriginalBuffer.rect();
    // What the moved picture no longer covers: a shift of 30 to the right leaves a strip 30 pixels
    // wide at the left edge.
    const QRegion exposed = QRegion(all) - QRegion(all.translated(dx, dy));
    ShiftPixels(FOriginalBuffer, dx, dy);
    FLayerOffsetX = m.OffsetX;
    FLayerOffsetY = m.OffsetY;
    FStaticComplete = true;
    // Starts out true; DrawTiles lowers it for a gap that nothing can stand in for.
    FStaticCovered = true;
    {
        QPainter p(&FOriginalBuffer);
        // The clip keeps the background fill off the pixels that were just moved.
        p.setClipRegion(exposed);
        p.fillRect(all, QColor::fromRgb(cViewBackground));
    }
    // The buffer has been shifted by now but its strips are bare, so a failure marks the layer
    // dirty and RenderStaticLayer draws all of it.
    if (!DrawTiles(APage, exposed)) {
        FStaticDirty = true;
        return false;
    }
    // The objects of the uncovered strips from their tiles.
    DrawObjectTiles(APage, exposed);
    const TFloatRect viewing = m.BitmapViewingRect();
    // A paint in the middle of SetPage must not overwrite the stored area before JUMPLASTVIEW has
    // gone back to it.
    if (!FSettingPage)
        APage->SetZoomRect(viewing);
    return true;
}

void TImageForm::RenderStaticLayer()
{
    const TqvViewMapping& m = FImage->Mapping();
    TqvPage* page = FPage.Get();
    // The shift is tried first because it touches only the uncovered strips. FLayerScrolled
    // records which of the two ways this frame took.
    FLayerScrolled = page && !FOriginalBuffer.isNull() && ScrollStaticLayer(page);
    if (FLayerScrolled)
        return;
    // Tiles that only arrived leave the objects as they were drawn.
    const bool objects = FStaticDirty || m.Scale != FLayerScale
                         || m.OffsetX != FLayerOffsetX || m.OffsetY != FLayerOffsetY
                         || quintptr(page) != FLayerPage || m.BitmapSize != FLayerBitmapSize;
    // Flags and layer values are set before the early return, so a view without a page counts as
    // drawn and is not filled again on each paint.
    FStaticDirty = false;
    FTilesArrived = false;
    FStaticComplete = true;
    FStaticCovered = true;
    FLayerPage = quintptr(page);
    FLayerScale = m.Scale;
    FLayerOffsetX = m.OffsetX;
    FLayerOffsetY = m.OffsetY;
    FLayerBitmapSize = m.BitmapSize;
    FOriginalBuffer.fill(QColor::fromRgb(cViewBackground));
    if (!page || FOriginalBuffer.isNull())
        return;
    const TFloatRect viewing = m.BitmapViewingRect();
    if (DrawTiles(page)) {
        // The objects from their tiles, put over the page's: tiles coming
        // in later cost no drawing of objects.
        if (FObjectsDirty || FObjectIndex.Page() != page) {
            // The index is rebuilt before DrawObjectTiles, which asks it for the objects near each
            // block of tiles. Page tiles coming in do not lead here, as they leave FObjectsDirty
            // alone.
            FObjectTiles.clear();
            FObjectIndex.Rebuild(page);
            FObjectsDirty = false;
        }
        DrawObjectTiles(page, QRegion(FOriginalBuffer.rect()));
    } else {
        const TRect r =
            m.BitmapToControlFloatRect({0, 0, double(m.BitmapSize.width()), double(m.BitmapSize.height())});
        // Right and Bottom lie one past the last pixel, while a QRect made from two points
        // includes both: an edge at 100 must become 99.
        page->Draw(FOriginalBuffer, QRect(QPoint(r.Left, r.Top), QPoint(r.Right - 1, r.Bottom - 1)));
        page->DrawObjects(FOriginalBuffer, viewing, dpHideModifying);
        // An index of no page makes InvalidateObjectPlaces and ScrollStaticLayer fall back to the
        // whole layer, which is right for a picture drawn without tiles.
        FObjectIndex.Rebuild(nullptr);
        FObjectTiles.clear();
        FObjectTilesPage = 0;
    }
    // The last visible area, for JUMPLASTVIEW.
    if (objects && !FSettingPage)
        page->SetZoomRect(viewing);
}

namespace {

// Rounds down, where C++ division rounds toward zero: with B = 256, -1 gives -1 and -257 gives -2.
// Plain division would put the pixels on both sides of the origin into tile 0. B must be positive.
int FloorDiv(int A, int B) { return A >= 0 ? A / B : -((-A + B - 1) / B); }

} // namespace

// Object tiles lie on a grid fixed to the page origin, at the view's scale and with the origin's
// fraction of a pixel drawn into them. They survive a pan by whole pixels; another page, scale,
// view size or fraction drops them all.
void TImageForm::DrawObjectTiles(TqvPage* APage, const QRegion& AArea)
{
    const TqvViewMapping& m = FImage->Mapping();
    const QSize view = FOriginalBuffer.size();
    // With a stored fraction of 0.25, an offset of -99.75 leaves -100, a whole number, and the
    // tiles still fit. An offset of -99.5 leaves -99.75, and they are dropped.
    const double nx = m.OffsetX - FObjectTilesFractionX, ny = m.OffsetY - FObjectTilesFractionY;
    // Offsets summed from pan steps carry rounding of a few units in the
    // last place: that close to whole pixels is whole.
    if (FObjectTilesPage != quintptr(APage) || FObjectTilesScale != m.Scale || FObjectTilesView != view
        || std::abs(nx - std::round(nx)) > 1e-6 || std::abs(ny - std::round(ny)) > 1e-6) {
        FObjectTiles.clear();
        FObjectTilesPage = quintptr(APage);
        FObjectTilesScale = m.Scale;
        FObjectTilesView = view;
        // Taking floor off keeps the fraction between 0 and 1 for negative offsets too: -99.75
        // gives 0.25, not -0.75.
        FObjectTilesFractionX = m.OffsetX - std::floor(m.OffsetX);
        FObjectTilesFractionY = m.OffsetY - std::floor(m.OffsetY);
    }
    const int wholeX = int(std::lround(m.OffsetX - FObjectTilesFractionX));
    const int wholeY = int(std::lround(m.OffsetY - FObjectTilesFractionY));
    // From view to canvas pixels by taking off the whole offset: with wholeX = -100, view column 0
    // is canvas column 100.
    const QRect area = AArea.boundingRect().intersected(FOriginalBuffer.rect()).translated(-wholeX, -wholeY);
    if (area.isEmpty())
        return;
    const int c0 = FloorDiv(area.left(), cTileSize), c1 = FloorDiv(area.right(), cTileSize);
    const int r0 = FloorDiv(area.top(), cTileSize), r1 = FloorDiv(area.bottom(), cTileSize);
    // The missing tiles, in blocks that fit the view: one draw of the
    // objects per block.
    const int bw = std::max(1, view.width() / cTileSize), bh = std::max(1, view.height() / cTileSize);
    // Missing tiles keyed by their block. In a view three and a half tiles wide a block has three
    // columns, so columns 0 to 2 fall into block 0 and column -1 into block -1.
    QHash<QPoint, QList<QPoint>> blocks;
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            if (!FObjectTiles.contains(QPoint(c, r)))
                blocks[QPoint(FloorDiv(c, bw), FloorDiv(r, bh))].append(QPoint(c, r));
    // Objects can paint outside their indexed place, so the search is widened by a share of the
    // view's width and 2 pixels more. Without it an object just beyond a tile's edge would be cut
    // off there.
    const double reach = FObjectIndex.Reach() * view.width() + 2;
    for (auto b = blocks.cbegin(); b != blocks.cend(); ++b) {
        const int bx = b.key().x() * bw * cTileSize, by = b.key().y() * bh * cTileSize;
        QRect wanted;
        for (const QPoint& t : *b)
            wanted |= QRect(t.x() * cTileSize, t.y() * cTileSize, cTileSize, cTileSize);
        // View pixel v shows canvas pixel v - whole; the buffer's pixel u
        // shows canvas pixel u + (bx, by).
        const double left = (wholeX + bx - m.OffsetX) / m.Scale, top = (wholeY + by - m.OffsetY) / m.Scale;
        QSet<const TqvDrawObject*> near;
        // The wanted rectangle, widened by the reach, in page coordinates. QRect::right() and
        // bottom() name the last pixel inside, hence the + 1 for the far edges.
        FObjectIndex.Query(QRectF(QPointF((wholeX + wanted.left() - reach - m.OffsetX) / m.Scale,
                                          (wholeY + wanted.top() - reach - m.OffsetY) / m.Scale),
                                  QPointF((wholeX + wanted.right() + 1 + reach - m.OffsetX) / m.Scale,
                                          (wholeY + wanted.bottom() + 1 + reach - m.OffsetY) / m.Scale)),
                           near);
        // A null image records that a tile is known to be empty. A missing key means not drawn
        // yet, so without these entries empty places would be searched again on each draw.
        if (near.isEmpty()) {
            for (const QPoint& t : *b)
                FObjectTiles.insert(t, QImage());
            continue;
        }
        if (FStripObjects.size() != view)
            FStripObjects = QImage(view, QImage::Format_ARGB32_Premultiplied);
        {
            QPainter p(&FStripObjects);
            // Source mode replaces the pixels. Under the default mode a transparent fill changes
            // nothing, and the objects of the previous block would show through.
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.fillRect(wanted.translated(-bx, -by), Qt::transparent);
        }
        // Objects a tool is modifying are left out of the tiles; ComposeDynamicLayer draws them
        // with the opposite filter.
        DrawPageObjects(*APage, FStripObjects, {left, top, left + view.width() / m.Scale, top + view.height() / m.Scale},
                        dpHideModifying, &near);
        for (const QPoint& t : *b) {
            FObjectTiles.insert(t, FStripObjects.copy(t.x() * cTileSize - bx, t.y() * cTileSize - by, cTileSize,
                                                      cTileSize));
            ++FObjectTilesDrawn;
        }
    }
    QPainter p(&FOriginalBuffer);
    // After a scroll the rest of the buffer already holds its objects, and putting
    // half-transparent edges over themselves would darken them.
    p.setClipRegion(AArea);
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
            // Each tile of the range has an entry by now, if only a null image, so the lookup adds
            // nothing to the hash.
            const QImage& t = FObjectTiles[QPoint(c, r)];
            if (!t.isNull())
                p.drawImage(wholeX + c * cTileSize, wholeY + r * cTileSize, t);
        }
    // Tiles of places left behind go once they outnumber those in view.
    const int inView = (view.width() / cTileSize + 2) * (view.height() / cTileSize + 2);
    // Waiting for three times the number in view keeps a small pan to and fro from dropping and
    // drawing the same tiles. What remains is the view and a margin of one tile around it.
    if (FObjectTiles.size() > 3 * inView) {
        const int v0 = FloorDiv(-wholeX, cTileSize) - 1, v1 = FloorDiv(view.width() - wholeX, cTileSize) + 1;
        const int w0 = FloorDiv(-wholeY, cTileSize) - 1, w1 = FloorDiv(view.height() - wholeY, cTileSize) + 1;
        FObjectTiles.removeIf([&](const auto& AEntry) {
            const QPoint& t = AEntry.key();
            return t.x() < v0 || t.x() > v1 || t.y() < w0 || t.y() > w1;
        });
    }
}

// Redraws just the tiles under an object's old and new place. That needs an index and tiles which
// match the shown page and the buffer's size; otherwise the whole layer is marked instead.
void TImageForm::InvalidateObjectPlaces(TqvDrawObject* AObject)
{
    TqvPage* page = FPage.Get();
    if (FObjectsDirty || !page || FObjectIndex.Page() != page || FObjectTilesPage != quintptr(page)
        || FObjectTilesView != FOriginalBuffer.size()) {
        InvalidateImage();
        return;
    }
    // Asked before Update, which can move the object into or out of the unplaced set; either
    // state, before or after, calls for the whole layer.
    const bool wasUnplaced = FObjectIndex.Unplaced().contains(AObject);
    // Update answers with the place held until now, so the spot the object left is cleaned as well
    // as the one it moved to.
    const QRectF was = FObjectIndex.Update(AObject);
    const QRectF now = FObjectIndex.PlaceOf(AObject);
    // Kinds drawn anywhere, and places too wide for the grid.
    if (wasUnplaced || FObjectIndex.Unplaced().contains(AObject)) {
        InvalidateImage();
        return;
    }
    DropObjectTiles(was);
    DropObjectTiles(now);
}

void TImageForm::DropObjectTiles(const QRectF& APlace)
{
    if (APlace.isNull() || FObjectTiles.isEmpty())
        return;
    // The same widening as in DrawObjectTiles; a smaller one would keep tiles that still show
    // parts of the object.
    const double reach = FObjectIndex.Reach() * FObjectTilesView.width() + 2;
    // Canvas pixels of the tiles: the page origin's fraction of a pixel, at
    // the tiles' scale.
    {
        const QRectF& place = APlace;
        const double l = FObjectTilesFractionX + place.left() * FObjectTilesScale - reach;
        const double t = FObjectTilesFractionY + place.top() * FObjectTilesScale - reach;
        const double r = FObjectTilesFractionX + place.right() * FObjectTilesScale + reach;
        const double b = FObjectTilesFractionY + place.bottom() * FObjectTilesScale + reach;
        const int c0 = int(std::floor(l / cTileSize)), c1 = int(std::floor(r / cTileSize));
        const int r0 = int(std::floor(t / cTileSize)), r1 = int(std::floor(b / cTileSize));
        // Takes the shorter way: a place of 40 by 40 tiles with 60 cached walks the 60 entries,
        // one of 2 by 2 removes its 4 keys. The product is worked out in 64 bits, as a large place
        // at a high scale could overflow an int.
        if ((qint64(c1) - c0 + 1) * (qint64(r1) - r0 + 1) > qint64(FObjectTiles.size())) {
            FObjectTiles.removeIf([&](const auto& AEntry) {
                const QPoint& k = AEntry.key();
                return k.x() >= c0 && k.x() <= c1 && k.y() >= r0 && k.y() <= r1;
            });
        } else {
            for (int y = r0; y <= r1; ++y)
                for (int x = c0; x <= c1; ++x)
                    FObjectTiles.remove(QPoint(x, y));
        }
    }
    // FObjectsDirty is left as it is: the index already knows the new place, and the next draw
    // fills in just the tiles dropped here.
    FStaticDirty = true;
    if (FOverviewPanel)
        FOverviewPanel->Overview()->InvalidateObjects();
    FImage->viewport()->update();
}

// Answers what the renderer reads for the page, a PDF snapshot or raster pixels, and makes it anew
// only when the key differs. Null stands for a picture of another kind or one without pixels, and
// RenderStaticLayer then draws the page directly.
std::shared_ptr<const TqvTileSource> TImageForm::TileSourceFor(TqvPage* APage)
{
    std::shared_ptr<TqvGraphic> g = APage->GetImage();
    const QSize pageSize = FImage->Mapping().BitmapSize;
    if (!g || pageSize.isEmpty())
        return nullptr;
    const bool pdf = g->GraphicClass()->InheritsFrom(TqvPDFGraphicClass());
    QImage pixels;
    size_t key = 0;
    if (pdf) {
        // The key holds what a rendered tile depends on here: the graphic, the page number, the
        // rotation and the size. A change in one of them leads to a new source.
        key = qHashMulti(0, quintptr(g.get()), APage->GetPageNumber(), int(APage->GetRotate()), pageSize.width(),
                         pageSize.height());
    } else if (g->GraphicClass()->InheritsFrom(TqvRasterGraphicClass())) {
        // The page's buffer as the buffer settings built it; the original
        // picture without one.
        pixels = APage->ImageBuffer32().isNull() ? static_cast<TqvRasterGraphic&>(*g).Image() : APage->ImageBuffer32();
        if (pixels.isNull())
            return nullptr;
        // Qt gives an image a new cache key when its pixels change, so a rebuilt page buffer is
        // noticed without comparing pixels.
        key = size_t(pixels.cacheKey());
    } else {
        return nullptr;
    }
    // The page is compared besides the key, so a source made for another page is not handed out.
    if (FTileSource && FTilePage == quintptr(APage) && FTileSourceKey == key)
        return FTileSource;
    auto source = std::make_shared<TqvTileSource>();
    source->PageSize = pageSize;
    if (pdf) {
        TqvPdfSnapshot snap = SnapshotPdf(APage, static_cast<TqvPDFGraphic&>(*g));
        source->PdfData = std::move(snap.Data);
        source->PdfPage = snap.Page;
        source->PdfRotate = snap.Rotate;
        source->PdfPassword = std::move(snap.Password);
        source->PreviewKey = PdfPreviewKey(source->PdfData, source->PdfPage, source->PdfRotate, pageSize);
        // No finest level: a PDF can be rendered sharp at whatever scale is asked for.
        FTileFinest = INT_MAX;
    } else {
        source->Raster = pixels;
        // Made by the renderer's worker: half a second and more on a large
        // page, which the first paint must not wait for.
        source->CopiesPending = true;
        // Tiles finer than the pixels add nothing.
        FTileFinest = TileLevelFor(double(pixels.width()) / pageSize.width());
    }
    FTileSource = std::move(source);
    FTileSourceKey = key;
    return FTileSource;
}

// Must name the same graphic kinds as TileSourceFor, which answers null for others.
bool TImageForm::PageDrawnFromTiles(TqvPage* APage)
{
    const std::shared_ptr<TqvGraphic> g = APage ? APage->GetImage() : nullptr;
    return g
           && (g->GraphicClass()->InheritsFrom(TqvPDFGraphicClass())
               || g->GraphicClass()->InheritsFrom(TqvRasterGraphicClass()));
}

// The renderer may still be on an earlier source, so its preview is handed out only when both page
// and source match. The static empty image gives the returned reference something to point to in
// the other cases.
const QImage& TImageForm::PagePreview() const
{
    static const QImage none;
    const TqvPage* page = FPage.Get();
    if (!page || !FTileSource || FTilePage != quintptr(page) || FRenderer->Source() != FTileSource.get())
        return none;
    return FRenderer->Preview();
}

void TImageForm::ForgetTiles(quintptr APage)
{
    // The renderer is stopped before the cached tiles and the source go. With APage = 0 the view's
    // own state is dropped while cached tiles stay, whichever page they belong to.
    FRenderer->Cancel();
    if (APage)
        FTiles.RemovePage(APage);
    FStaleTiles.clear();
    FTilePage = 0;
    FTileSource.reset();
    FShrunkTiles.clear();
    FShrunkPage = 0;
}

// Paints the page from the tile level that suits the scale, fills gaps with whatever is at hand
// and asks the renderer for the rest. It answers false before painting anything when the page has
// no tile source. An empty clip means the whole buffer.
bool TImageForm::DrawTiles(TqvPage* APage, const QRegion& AClip)
{
    const quintptr pageKey = quintptr(APage);
    // Key and page are noted before TileSourceFor, which overwrites the key when it makes a new
    // source.
    const size_t oldKey = FTileSourceKey;
    const bool samePage = FTilePage == pageKey;
    std::shared_ptr<const TqvTileSource> source = TileSourceFor(APage);
    if (!source)
        return false;
    // New pixels of the same page: its old tiles are wrong now.
    if (samePage && oldKey != FTileSourceKey)
        FTiles.RemovePage(pageKey);
    if (!samePage || oldKey != FTileSourceKey)
        FStaleTiles.clear();
    FTilePage = pageKey;
    // A new source, or a renderer that was cancelled.
    if (FRenderer->Source() != source.get())
        FRenderer->SetSource(pageKey, source);
    // A PDF page's kept preview: no render waits for it.
    if (source->IsPdf() && FRenderer->Preview().isNull()) {
        const QImage kept = APage->Preview(source->PreviewKey);
        if (!kept.isNull()) {
            // The page kept this preview from an earlier showing; used at once, it gives the gaps
            // below something to show.
            FRenderer->UsePreview(kept);
            if (FOverviewPanel)
                FOverviewPanel->Overview()->update();
        }
    }
    const TqvViewMapping& m = FImage->Mapping();
    // A PDF tile may be stretched by up to 10 %: a sheet at 300 dpi (scale
    // 4.17) comes from the 4x level instead of rendering 4 times the pixels
    // at 8x.
    const double stretch = source->IsPdf() ? 1.1 : 1;
    const int level = std::min(TileLevelFor(m.Scale / stretch), FTileFinest);
    // Side is the stretch of page one tile covers, factor the view pixels per tile pixel. On the
    // 4x level at a scale of 3, a tile covers a quarter of cTileSize in page pixels and the factor
    // is 0.75, so its tiles are shrunk.
    const double side = cTileSize / TileLevelScale(level);
    const double factor = m.Scale / TileLevelScale(level);
    // The view's level shrunk: from tiles shrunk whole, at whole pixels
    // from the page origin. They stay while the scale and the fraction of a
    // pixel at which the page origin lies stay (a pan by whole pixels).
    int wholeX = 0, wholeY = 0;
    if (factor < 1) {
        // The same test of whole pixels as in DrawObjectTiles: shrunk tiles contain the origin's
        // fraction of a pixel and fit just as long as that fraction stays.
        const double nx = m.OffsetX - FShrunkFractionX, ny = m.OffsetY - FShrunkFractionY;
        const bool same = FShrunkPage == pageKey && FShrunkScale == m.Scale
                          && std::abs(nx - std::round(nx)) <= 1e-6 && std::abs(ny - std::round(ny)) <= 1e-6;
        if (!same) {
            FShrunkTiles.clear();
            FShrunkPage = pageKey;
            FShrunkScale = m.Scale;
            FShrunkFractionX = m.OffsetX - std::floor(m.OffsetX);
            FShrunkFractionY = m.OffsetY - std::floor(m.OffsetY);
        }
        wholeX = int(std::lround(m.OffsetX - FShrunkFractionX));
        wholeY = int(std::lround(m.OffsetY - FShrunkFractionY));
    } else if (FShrunkPage) {
        FShrunkTiles.clear();
        FShrunkPage = 0;
    }
    auto shrunk = [&](const TqvTileKey& AKey, const QImage& ATile) -> const TShrunkTile& {
        // The brackets create an empty entry on first use. From holds the cache key of the tile it
        // was made from, so a tile that was rendered again is also shrunk again.
        TShrunkTile& t = FShrunkTiles[AKey];
        if (t.From == ATile.cacheKey() && !t.Image.isNull())
            return t;
        const double x0 = FShrunkFractionX + AKey.Col * cTileSize * factor;
        const double y0 = FShrunkFractionY + AKey.Row * cTileSize * factor;
        const double x1 = x0 + ATile.width() * factor, y1 = y0 + ATile.height() * factor;
        // Grown outward to whole pixels: x0 = 192.25 and x1 = 384.25 give a left edge of 192 and a
        // width of 385 - 192 = 193. The pixels covered in part stay half transparent, and
        // neighbours blend there.
        t.At = QPoint(int(std::floor(x0)), int(std::floor(y0)));
        t.Image = QImage(int(std::ceil(x1)) - t.At.x(), int(std::ceil(y1)) - t.At.y(),
                         QImage::Format_ARGB32_Premultiplied);
        t.Image.fill(Qt::transparent);
        t.From = ATile.cacheKey();
        QPainter p(&t.Image);
        // Shrunk smoothly, so that one-pixel lines of the tile stay.
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        // Puts back the fraction that floor took off, 0.25 in the example above, so the content
        // lies exactly where the unrounded tile would.
        p.translate(x0 - t.At.x(), y0 - t.At.y());
        p.scale(factor, factor);
        p.drawImage(QPointF(0, 0), ATile);
        return t;
    };
    const QRectF pageRect(0, 0, m.BitmapSize.width(), m.BitmapSize.height());
    const TFloatRect v = m.BitmapViewingRect();
    // Cut to the page, so no tile beyond its edge is looked up or asked for. It is empty when the
    // page has been scrolled out of view.
    const QRectF visible = QRectF(QPointF(v.Left, v.Top), QPointF(v.Right, v.Bottom)).intersected(pageRect);
    // The index of the last column: a page 1000 wide with tiles covering 300 needs columns 0 to 3,
    // and ceil(3.33) - 1 is 3.
    const int lastCol = int(std::ceil(pageRect.width() / side)) - 1;
    const int lastRow = int(std::ceil(pageRect.height() / side)) - 1;
    QPainter painter(&FOriginalBuffer);
    if (!AClip.isEmpty())
        painter.setClipRegion(AClip);
    auto drawTile = [&](const TqvTileKey& AKey, const QImage& ATile) {
        if (factor < 1 && AKey.Level == level) {
            const TShrunkTile& t = shrunk(AKey, ATile);
            painter.drawImage(QPoint(wholeX + t.At.x(), wholeY + t.At.y()), t.Image);
            return;
        }
        // One transform for every tile of a level: neighbours meet exactly.
        const double f = m.Scale / TileLevelScale(AKey.Level);
        // Shrunk smoothly, so that one-pixel lines of the tile stay.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, f < 1);
        painter.save();
        painter.translate(m.OffsetX, m.OffsetY);
        painter.scale(f, f);
        painter.drawImage(QPointF(AKey.Col * cTileSize, AKey.Row * cTileSize), ATile);
        painter.restore();
    };
    // Until the fine tiles come, the nearest cached level stands in.
    // Coarser levels up to 8 steps away; finer ones only up to 2, as a finer
    // level has 4 times the tiles per step to look up. Without one, the
    // page's preview; without that, the place stays empty for now.
    const QImage& preview = FRenderer->Preview();
    auto drawPreview = [&](const QRectF& AArea) {
        // Preview pixels per page pixel, worked out for each axis because the preview's rounded
        // size need not keep the page's exact proportions.
        const double fx = preview.width() / pageRect.width(), fy = preview.height() / pageRect.height();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.save();
        painter.translate(m.OffsetX, m.OffsetY);
        painter.scale(m.Scale, m.Scale);
        painter.drawImage(AArea, preview,
                          QRectF(AArea.x() * fx, AArea.y() * fy, AArea.width() * fx, AArea.height() * fy));
        painter.restore();
    };
    // A PDF page's part in view, rendered ahead of its tiles.
    const QImage& part = FRenderer->ViewPart();
    const QRectF partRect = FRenderer->ViewPartRect();
    auto drawViewPart = [&](const QRectF& AArea) {
        // The part covers a limited area of the page, so the request is cut to it and its source
        // rectangle is counted from the part's own corner.
        const QRectF area = AArea.intersected(partRect);
        if (area.isEmpty())
            return;
        const double fx = part.width() / partRect.width(), fy = part.height() / partRect.height();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.save();
        painter.translate(m.OffsetX, m.OffsetY);
        painter.scale(m.Scale, m.Scale);
        painter.drawImage(area, part,
                          QRectF((area.x() - partRect.x()) * fx, (area.y() - partRect.y()) * fy, area.width() * fx,
                                 area.height() * fy));
        painter.restore();
    };
    // Whether the preview or the view part shows the place of the page.
    auto standsIn = [&](const QRectF& AArea) {
        // A preview shows the whole page, so any area on it is covered.
        if (!preview.isNull())
            return true;
        if (part.isNull())
            return false;
        // Half a view pixel of rounding.
        const double e = 0.5 / m.Scale;
        return partRect.adjusted(-e, -e, e, e).contains(AArea.intersected(visible));
    };
    auto drawStandIn = [&](const QRectF& AArea) {
        // With no tiles cached there is no level to search, and only the preview or the view part
        // can help.
        if (FTiles.Count() == 0) {
            FStaticCovered = FStaticCovered && standsIn(AArea);
            return;
        }
        // The nearest level goes first, the coarser before the finer: from level 3 the order is 2,
        // 4, 1, 5, 0 and then on down to -5.
        for (int d = 1; d <= 8; ++d)
            for (int l : {level - d, level + d}) {
                if (l > level + 2)
                    continue;
                const double ls = cTileSize / TileLevelScale(l);
                bool found = false;
                // Only the tiles that touch the area are looked up; the division turns the area's
                // edges into tile numbers of this level.
                for (int r = int(AArea.top() / ls); r * ls < AArea.bottom(); ++r)
                    for (int c = int(AArea.left() / ls); c * ls < AArea.right(); ++c)
                        if (const QImage* t = FTiles.Find({pageKey, l, c, r})) {
                            drawTile({pageKey, l, c, r}, *t);
                            found = true;
                        }
                // One tile found ends the search, also when it fills only part of the place; the
                // rest shows the preview drawn beneath or the background.
                if (found)
                    return;
            }
        FStaticCovered = FStaticCovered && standsIn(AArea);
    };
    QList<TqvTileKey> wanted, ring;
    if (!visible.isEmpty()) {
        // When the view's right edge lies exactly on the page's, the division can name a column
        // one past the last; min takes it back.
        const int c0 = int(visible.left() / side), c1 = std::min(lastCol, int(visible.right() / side));
        const int r0 = int(visible.top() / side), r1 = std::min(lastRow, int(visible.bottom() / side));
        // A PDF page shown cold with only a small part of it in view: that
        // part first, by one render of just the view's area at its scale
        // (the tiles cover more, and the preview the whole page, whose every
        // object costs its drawing whatever the pixels).
        // A preview much coarser than the view does not spare it.
        if (source->IsPdf() && (preview.isNull() || preview.width() < 0.5 * pageRect.width() * m.Scale)
            && !FRenderer->ViewPartAsked()
            && visible.width() * visible.height() < cPreviewFirstShare * pageRect.width() * pageRect.height()
            && FTiles.Keys(pageKey).isEmpty())
            FRenderer->RequestViewPart(visible, m.Scale);
        // The preview (and the view part) under the whole view while any
        // tile is missing: one draw fills every gap the stand-ins leave.
        if (!preview.isNull() || !part.isNull()) {
            // Looks just until the first gap. With every tile at hand neither the preview nor the
            // view part is drawn, as the tiles would cover them.
            bool missing = false;
            for (int r = r0; r <= r1 && !missing; ++r)
                for (int c = c0; c <= c1 && !missing; ++c)
                    missing = !FTiles.Contains({pageKey, level, c, r});
            // Not under a view part that covers the view: a preview much
            // coarser than the view costs a large smooth stretch a frame.
            const double e = 0.5 / m.Scale;
            const bool partCovers = !part.isNull() && partRect.adjusted(-e, -e, e, e).contains(visible);
            if (missing && !preview.isNull() && !partCovers)
                drawPreview(visible);
            if (missing && !part.isNull())
                drawViewPart(visible);
        }
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) {
                const TqvTileKey k{pageKey, level, c, r};
                if (const QImage* t = FTiles.Find(k)) {
                    drawTile(k, *t);
                    // A stale tile is still shown, but it is asked for again, so the place does
                    // not go blank while the new one is made.
                    if (FStaleTiles.contains(k))
                        wanted << k;
                } else {
                    drawStandIn(TilePageRect(k).intersected(pageRect));
                    wanted << k;
                }
            }
        // The ring of tiles one beyond the view on each side, kept within the page, so that a
        // short pan finds them ready.
        for (int r = std::max(0, r0 - 1); r <= std::min(lastRow, r1 + 1); ++r)
            for (int c = std::max(0, c0 - 1); c <= std::min(lastCol, c1 + 1); ++c)
                if ((r < r0 || r > r1 || c < c0 || c > c1)
                    && (!FTiles.Contains({pageKey, level, c, r}) || FStaleTiles.contains({pageKey, level, c, r})))
                    ring << TqvTileKey{pageKey, level, c, r};
        // Nearest the middle of the view first.
        const QPointF middle = visible.center();
        // Squared distances sort the same way as distances and spare the square root.
        auto nearer = [&](const TqvTileKey& a, const TqvTileKey& b) {
            const QPointF pa = TilePageRect(a).center() - middle, pb = TilePageRect(b).center() - middle;
            return QPointF::dotProduct(pa, pa) < QPointF::dotProduct(pb, pb);
        };
        std::sort(wanted.begin(), wanted.end(), nearer);
    }
    // Stale tiles are in the wanted list too, so the layer counts as whole only when the last of
    // them is remade. Until then ScrollStaticLayer declines to shift it.
    FStaticComplete = wanted.isEmpty();
    // Wanted tiles come first and the ring after them; the second argument tells the renderer
    // where the visible ones end.
    FRenderer->Request(wanted + ring, int(wanted.size()));
    // Shrunk tiles of places left behind go once they are many.
    if (FShrunkTiles.size() > 512 && !visible.isEmpty()) {
        const int c0 = int(visible.left() / side) - 1, c1 = int(visible.right() / side) + 1;
        const int r0 = int(visible.top() / side) - 1, r1 = int(visible.bottom() / side) + 1;
        // Keeps this level's tiles in view with one tile around them; other levels are made again
        // if the view returns to them.
        FShrunkTiles.removeIf([&](const auto& AEntry) {
            const TqvTileKey& k = AEntry.key();
            return k.Level != level || k.Col < c0 || k.Col > c1 || k.Row < r0 || k.Row > r1;
        });
    }
    return true;
}

// Builds the frame from back to front: the static layer, objects under modification, highlights,
// hover grips, cross-hairs, then a drop hint or the tool's own drawing, the magnifier, and the
// hints and icon on top. The static buffer is only read, so what is drawn here is gone with the
// next frame.
void TImageForm::ComposeDynamicLayer()
{
    // Into the same frame each time: a fresh 8 MB image a frame costs its
    // mapping and unmapping, which stalls every thread of the process.
    if (FFrame.size() != FOriginalBuffer.size() || FFrame.format() != FOriginalBuffer.format())
        FFrame = QImage(FOriginalBuffer.size(), FOriginalBuffer.format());
    // Size and format are equal by now, so both images have the same bytes per line and one copy
    // takes all rows.
    if (!FFrame.isNull())
        std::memcpy(FFrame.bits(), FOriginalBuffer.constBits(), size_t(FOriginalBuffer.sizeInBytes()));
    TqvPage* page = FPage.Get();
    if (!page || FFrame.isNull())
        return;
    const TFloatRect viewing = FImage->Mapping().BitmapViewingRect();
    // The opposite filter to the static layer's, so an object a tool is changing shows here
    // without the layer being drawn again.
    page->DrawObjects(FFrame, viewing, dpHideNotModifying);
    page->DrawObjectHighlights(FFrame, viewing);
    if (TqvSettings* s = Settings(); s && s->PanZoomHover())
        DrawHoverGrips(this, FFrame, PageToView(MousePosition).toPoint(), FLastMouseMovePos != QPoint(-1, -1));
    const TConvertPointsFunc convert = [this](const QPointF& P) { return PageToView({P.x(), P.y()}); };
    // Enter and Leave set (-1, -1), which stands for a pointer that is not in the view.
    const bool inView = FLastMouseMovePos != QPoint(-1, -1);
    const QPoint p = PageToView(MousePosition).toPoint();
    // The cross-hair through the pointer: a gap for the cross-hair cursor,
    // none for the invisible one.
    if (inView && SettingBool(QStringLiteral("FULLSCREENCURSOR"), false) && (FViewCursor == crCrossHairs || FViewCursor == crNullCursor))
        DrawFullScreenCursor(FFrame, FLastMouseMovePos, FViewCursor == crCrossHairs ? cFullScreenCursorGap : 0);
    DrawTabletCrossHair();
    TMouseAction* tool = CurrentMouseAction();
    // While something is dragged over the view its drop hint takes the place of the tool's
    // drawing. A tool that works in another view does not draw on this one.
    if (ImageDragOverObject.Get()) {
        DrawDropHint(p);
    } else if (tool && tool->GetImage() == this) {
        if (TqvFormList* forms = FormList())
            forms->DrawOnBuffer(&FFrame, convert);
        TqvToolDispatch dispatch;
        tool->DrawOnBuffer(&FFrame, convert, this);
    }
    DrawMagnifier();
    if (tool && inView && SettingBool(QStringLiteral("FLYINGTOOLHINTS"), false))
        DrawFlyingHints(p, tool->ToolHint(), tool->ToolHintDimen());
    if (tool && inView) {
        TqvToolDispatch dispatch;
        tool->DrawIcon(p.x() + 11, p.y() + 10);
    }
}

void TImageForm::DrawFlyingHints(const QPoint& P, const QString& AHint, const QString& ADimension)
{
    if (AHint.isEmpty())
        return;
    QPainter painter(&FFrame);
    QColor fill = QApplication::palette().color(QPalette::ToolTipBase);
    fill.setAlpha(200);
    const QColor frame(0, 0, 0, 200);
    QFont small(QStringLiteral("Tahoma"));
    small.setPointSize(8);
    small.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(small);
    const int w = painter.fontMetrics().horizontalAdvance(AHint);
    painter.setPen(frame);
    painter.setBrush(fill);
    // The text starts 31 pixels right of the pointer, which leaves 20 pixels for the tool's icon
    // drawn at 11. The box is widened by 3 on each side so that the letters do not touch the
    // frame.
    painter.drawRect(QRect(QPoint(P.x() + 10, P.y() + 10), QPoint(P.x() + 31 + w, P.y() + 26)).adjusted(-3, -3, 3, 3));
    painter.setPen(Qt::blue);
    // drawText takes the baseline when given a point; adding the ascent makes P.y() + 11 the top
    // of the text.
    painter.drawText(QPoint(P.x() + 31, P.y() + 11 + painter.fontMetrics().ascent()), AHint);
    if (ADimension.isEmpty())
        return;
    QFont big(QStringLiteral("Arial"));
    big.setPointSize(16);
    big.setBold(true);
    painter.setFont(big);
    const int dw = painter.fontMetrics().horizontalAdvance(ADimension);
    const QRect box = QRect(QPoint(P.x() + 10, P.y() + 31), QPoint(P.x() + 31 + dw, P.y() + 47)).adjusted(-3, -3, 3, 3);
    painter.setPen(frame);
    painter.drawRect(box);
    painter.setPen(Qt::red);
    painter.drawText(box, Qt::AlignCenter, ADimension);
}

void TImageForm::ScaleChanged()
{
    // The magnifier starts at three times the view: at a scale of 0.5 it is set to 150 percent. A
    // zoom of the page thus replaces a magnification chosen with the wheel.
    SetMagnifierZoomPercent(3 * FImage->Scale() * 100);
    SetStatusText(spZoom, FloatToFixedDot(FImage->Scale() * 100, 1) + QLatin1Char('%'));
    if (TqvPage* p = FPage.Get()) {
        p->Zoomed();
        // Starting a running timer sets it back, so a row of quick zoom steps ends in one more
        // redraw, 100 ms after the last.
        FRefreshTimer->start();
    }
}

// ---- Pointer input -----------------------------------------------------------------------

bool TImageForm::ViewportEvent(QEvent* AEvent)
{
    // True is answered for input used up here. Enter, Leave and unlisted events answer false, so
    // the view's own handling is not cut off.
    switch (AEvent->type()) {
    case QEvent::MouseButtonPress: MouseDown(static_cast<QMouseEvent*>(AEvent)); return true;
    case QEvent::MouseMove: MouseMove(static_cast<QMouseEvent*>(AEvent)); return true;
    case QEvent::MouseButtonRelease: MouseUp(static_cast<QMouseEvent*>(AEvent)); return true;
    case QEvent::MouseButtonDblClick: DoubleClick(static_cast<QMouseEvent*>(AEvent)); return true;
    case QEvent::Wheel: Wheel(static_cast<QWheelEvent*>(AEvent)); return true;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop: return DragEvent(AEvent);
    case QEvent::Enter: {
        // Forgetting the last position makes the first move count as an entry, on which MouseMove
        // names this form the one under the pointer.
        FLastMouseMovePos = QPoint(-1, -1);
        TqvToolDispatch dispatch;
        MouseAction()->MouseEnter(this);
        return false;
    }
    case QEvent::Leave: {
        // CurrentMouseAction can answer null, so it is tested before the tool is told that the
        // pointer has left.
        if (TMouseAction* tool = CurrentMouseAction()) {
            TqvToolDispatch dispatch;
            tool->MouseLeave();
        }
        FLastMouseMovePos = QPoint(-1, -1);
        SetHighlightedObject(nullptr);
        MyRefresh();
        return false;
    }
    default: return false;
    }
}

void TImageForm::MouseDown(QMouseEvent* AEvent)
{
    SetFActiveImageForm(this);
    // Set by a handled double click and cleared by the release that follows in MouseUp; presses in
    // between are dropped.
    if (ImageDoubleClicked)
        return;
    TMouseButton button;
    if (!ButtonOf(AEvent->button(), button))
        return;
    // MouseUp compares with this position: the popup menu opens only if the right button comes up
    // on the same pixel.
    FImageMouseDownPos = AEvent->position().toPoint();
    MousePosition = PagePointAt(FImageMouseDownPos);
    // A press on a grip or the auto-zoom button scrolls or zooms; the tool
    // never sees it.
    if (TqvSettings* s = Settings();
        s && s->PanZoomHover() && AutoScrollZonesAt(this, FImageMouseDownPos) != 0) {
        FMoveTimer->Resume();
        return;
    }
    bool handled = false;
    {
        TqvToolDispatch dispatch;
        MouseAction()->MouseDown(button, ShiftOf(AEvent, AEvent->buttons()), handled, MousePosition);
    }
    // A press the tool did not use wakes the zoom and scroll timer, provided it lies inside the
    // viewport.
    if (!handled && FImage->viewport()->rect().contains(FImageMouseDownPos))
        FMoveTimer->Resume();
}

void TImageForm::MouseMove(QMouseEvent* AEvent)
{
    const QPoint pos = AEvent->position().toPoint();
    // A repeated event at the same pixel would call the tool and repaint the view for nothing.
    if (pos == FLastMouseMovePos)
        return;
    if (FLastMouseMovePos == QPoint(-1, -1))
        SetPointerImageForm(this);
    // With the magnifier shown, MagnifierMove decides which position is remembered. The first move
    // after an entry takes the plain way, since there is no earlier position to move from.
    if (FMagnifierVisible && FLastMouseMovePos != QPoint(-1, -1)) {
        FLastMouseMovePos = MagnifierMove(pos);
    } else {
        MousePosition = PagePointAt(pos);
        FLastMouseMovePos = pos;
    }
    SetStatusText(spPosition, FloatToFixedDot(MousePosition.X, 1) + QStringLiteral(", ") + FloatToFixedDot(MousePosition.Y, 1));
    bool handled = false;
    {
        TqvToolDispatch dispatch;
        MouseAction()->MouseMove(MousePosition, handled);
    }
    ShowRecordingStatus(dynamic_cast<TmaRecord*>(MouseAction()));
    // A tool that reports the move as handled has the repaint left to it; otherwise the cross-hair
    // and hints are drawn here at the new position.
    if (!handled) {
        if (FImage->viewport()->rect().contains(pos))
            FMoveTimer->Resume();
        MyRefresh();
    }
}

void TImageForm::MouseUp(QMouseEvent* AEvent)
{
    if (ImageDoubleClicked) {
        // This release closes the double click; from the next press on, input reaches the tool
        // again.
        ImageDoubleClicked = false;
        return;
    }
    TMouseButton button;
    if (!ButtonOf(AEvent->button(), button))
        return;
    const QPoint pos = AEvent->position().toPoint();
    MyRefresh();
    {
        TqvToolDispatch dispatch;
        MouseAction()->MouseUp(button, ShiftOf(AEvent, AEvent->buttons()), MousePosition);
    }
    ShowRecordingStatus(dynamic_cast<TmaRecord*>(MouseAction()));
    MyRefresh();
    if (button == mbRight && pos == FImageMouseDownPos) {
        // The default cursor shows for the menu. The tool's cursor is worked out again once the
        // signal's direct receivers have returned.
        SetViewCursor(crDefault);
        TqvObject* hit = TMouseAction::GetHitObject();
        emit PopupMenuRequested(FImage->viewport()->mapToGlobal(pos), hit);
        UpdateImageCursor();
    }
}

void TImageForm::DoubleClick(QMouseEvent*)
{
    bool handled = false;
    {
        TqvToolDispatch dispatch;
        MouseAction()->DoubleClick(handled);
    }
    ShowRecordingStatus(dynamic_cast<TmaRecord*>(MouseAction()));
    // The press and release that belong to the double click are swallowed.
    if (handled)
        ImageDoubleClicked = true;
}

void TImageForm::Wheel(QWheelEvent* AEvent)
{
    SetFActiveImageForm(this);
    AEvent->accept();
    TqvPage* page = FPage.Get();
    if (!page)
        return;
    TqvSettings* s = Settings();
    // A zoom speed of 4, which also serves without settings, gives a step of 1.4: the wheel goes
    // from 1.0 to about 1.4 and back down to about 1.0.
    const double step = (s ? s->ZoomSpeed() : 4) / 10.0 + 1;
    const bool in = AEvent->angleDelta().y() > 0;
    if (FMagnifierVisible) {
        // While it is shown the magnifier takes the wheel, and the page keeps its scale.
        // SetMagnifierZoomPercent holds the result within its range.
        SetMagnifierZoomPercent(in ? FMagnifierZoomPercent * step : FMagnifierZoomPercent / step);
        MyRefresh();
        return;
    }
    const QPointF pos = AEvent->position();
    const TFloatPoint p = ViewToPage(pos);
    const double scale = FImage->Scale();
    double next = in ? std::min(IsCADPage(page) ? cMaxCADScale : cMaxRasterScale, scale * step)
                     : std::max(FImage->ZoomToFitScale(cWheelFitMargin), scale / step);
    // Passing through single precision turns 1.4 into about 1.39999998, and this value is what the
    // layer and tile checks later compare.
    next = double(float(next));
    // The page point under the pointer was taken before the change and is put back under it at the
    // new scale, so the zoom closes in on the pointer.
    FImage->SetScaleAt(next, pos, p);
    InvalidateImage();
}

// ---- Cursor, highlight, magnifier ----------------------------------------------------------

void TImageForm::UpdateImageCursor()
{
    TMouseAction* tool = CurrentMouseAction();
    // A tool that is ending no longer decides the cursor; the one before it does, and that may be
    // none.
    if (tool && tool->GetState().Contains(masEnding))
        tool = tool->PrevMouseAction();
    auto* hit = dynamic_cast<TqvDrawObject*>(TMouseAction::GetHitObject());
    // The choices stand in order of rank: a hyperlink under the pointer beats the magnifier, and
    // the magnifier beats a pan tool. The cross-hairs remain for the rest.
    int cursor = crCrossHairs;
    if (hit && !hit->GetHyperlinkType().isEmpty())
        cursor = crHandPoint;
    else if (FMagnifierVisible)
        cursor = crNullCursor;
    else if (tool && (dynamic_cast<TmaPan*>(tool) || dynamic_cast<TmaRightPan*>(tool)))
        cursor = crHand;
    SetViewCursor(cursor);
}

void TImageForm::SetHighlightedObject(TqvDrawObject* AValue)
{
    if (AValue == FHighlightedObject.Get())
        return;
    // The old object's flag falls before the new one's rises. Highlights belong to the dynamic
    // layer, so the repaint at the end is enough and no tile is dropped.
    if (TqvDrawObject* old = FHighlightedObject.Get())
        old->Highlighted = false;
    if (AValue)
        AValue->Highlighted = true;
    FHighlightedObject = AValue;
    MyRefresh();
}

void TImageForm::SetMagnifierVisible(bool AValue)
{
    if (AValue == FMagnifierVisible)
        return;
    FMagnifierVisible = AValue;
    UpdateImageCursor();
    MyRefresh();
}

// The wheel multiplies and divides step by step and ScaleChanged sets three times the view's
// scale, so the limits are kept here for both.
void TImageForm::SetMagnifierZoomPercent(double AValue) { FMagnifierZoomPercent = std::clamp(AValue, 10.0, 10000.0); }

// ---- Status bar -------------------------------------------------------------------------------

void TImageForm::SetStatusText(int APanel, const QString& AText)
{
    FStatusBar->SetPanelText(APanel, AText);
    // Docked, its own status bar is hidden: the position, zoom and page path
    // go to the Takeoff tab's status bar while this view's tab shows.
    if (APanel != spPosition && APanel != spZoom && APanel != spPath)
        return;
    if (!Docked() || !TakeoffForm || !TakeoffForm->StatusBar || !TakeoffForm->ImageTabs)
        return;
    if (TTakeoffForm::ImageFormOf(TakeoffForm->ImageTabs->ActivePage()) == this)
        TakeoffForm->StatusBar->SetPanelText(APanel, AText);
}

void TImageForm::UpdateSettingBevels()
{
    // Each toggle panel with the setting it mirrors; sunken means on, raised means off or not set.
    const struct {
        int panel;
        const char* setting;
    } panels[] = {{spSnap, "DIGITIZERSNAP"}, {spOrtho, "ORTHO"}, {spFreehand, "FREEHAND"}, {spVerify, "VERIFY"}};
    for (const auto& p : panels) {
        QLabel* l = FStatusBar->Panel(p.panel);
        l->setFrameShadow(SettingBool(QLatin1String(p.setting), false) ? QFrame::Sunken : QFrame::Raised);
        l->setFrameShape(QFrame::Panel);
    }
}

void TImageForm::StatusPanelClicked(int APanel)
{
    // A setting toggle has a group of its own, named after its panel, so
    // that it never joins a group still open.
    const bool setting = APanel == spSnap || APanel == spOrtho || APanel == spFreehand || APanel == spVerify;
    if (setting) {
        static const char* const names[] = {"Snap", "Ortho", "FreeHand", "Verify Points"};
        // The index works because the four toggle panels have consecutive numbers in the order of
        // the names; a panel moved in the enumeration needs its name moved too.
        NewChangeGroup(QString::fromLatin1(names[APanel - spSnap]));
    }
    switch (APanel) {
    case spSnap: SetSettingBool("DigitizerSnap", !SettingBool(QStringLiteral("DigitizerSnap"), false)); break;
    case spOrtho: SetSettingBool("Ortho", !SettingBool(QStringLiteral("Ortho"), false)); break;
    case spFreehand:
        if (TqvSettings* s = Settings())
            s->SetFreehand(!SettingBool(QStringLiteral("Freehand"), false));
        break;
    case spVerify: SetSettingBool("Verify", !SettingBool(QStringLiteral("Verify"), false)); break;
    case spRecordMode:
        if (auto* record = dynamic_cast<TmaRecord*>(CurrentMouseAction()))
            record->ToggleRecordMode();
        break;
    default: break;
    }
    if (setting)
        PostChanges();
}

bool TImageForm::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // A press of any button on a panel counts and is used up here; other events go on to the base
    // class.
    if (AEvent->type() == QEvent::MouseButtonPress)
        for (int i = 0; i < FStatusBar->PanelCount(); ++i)
            if (FStatusBar->Panel(i) == AWatched) {
                StatusPanelClicked(i);
                return true;
            }
    return TqvPageDockForm::eventFilter(AWatched, AEvent);
}

void TImageForm::showEvent(QShowEvent* AEvent)
{
    TqvPageDockForm::showEvent(AEvent);
    UpdateSettingBevels();
    SetStatusText(spRecordMode, QString());
}

// ---- Notifications ----------------------------------------------------------------------------

bool TImageForm::OnShownPage(TqvObject* AObject) const
{
    // A true answer also settles the type: several callers cast the same object to TqvDrawObject
    // with static_cast right after it.
    auto* d = dynamic_cast<TqvDrawObject*>(AObject);
    return d && FPage.Get() && d->GetPage() == FPage.Get();
}

bool TImageForm::ToolModifying(TqvObject* AObject) const
{
    TMouseAction* tool = CurrentMouseAction();
    return tool && tool->IsModifyingObject(AObject);
}

void TImageForm::ObjectAdded(TqvObject* AObject)
{
    // The overview box keeps clear of the legend; placed once the change is over.
    if (IsPageLegendChange(AObject))
        QTimer::singleShot(0, this, [this] { UpdateOverview(); });
    if (!FPage.Get())
        return;
    if (OnShownPage(AObject)) {
        PlaceChanged(static_cast<TqvDrawObject*>(AObject));
    } else if (auto* pt = dynamic_cast<TqvPoint*>(AObject)) {
        if (OnShownPage(pt->DrawObject())) {
            // An object whose point the tool is changing is only noted here and gets its place
            // when MouseActionEnded runs. Comparing with the last entry keeps a run of points of
            // one object from filling the list; an object noted twice is merely placed twice.
            if (!ToolModifying(pt))
                PlaceChanged(pt->DrawObject());
            else if (FToolModified.isEmpty() || FToolModified.last().Get() != pt->DrawObject())
                FToolModified.append(pt->DrawObject());
        }
    }
}

void TImageForm::ObjectRemoved(TqvObject* AObject)
{
    // The overview box keeps clear of the legend; placed once the change is over.
    if (IsPageLegendChange(AObject))
        QTimer::singleShot(0, this, [this] { UpdateOverview(); });
    TqvPage* page = FPage.Get();
    if (!page)
        return;
    // The raw focus pointer is compared, so the list does not go on naming an object that has just
    // left the tree.
    if (TqvDrawObjectList* list = page->GetDrawList())
        if (list->FocusedRaw() == AObject)
            list->SetFocusedObject(nullptr);
    // An empty reference passes the test too, so buttons loaded for an object that has gone
    // meanwhile are cleared as well.
    if (MethodsPanel() && (!MethodsButtonsLoadedObject.Get() || MethodsButtonsLoadedObject.Get() == AObject))
        SetMethodsButtons(nullptr);
    auto* pt = dynamic_cast<TqvPoint*>(AObject);
    if (pt && pt->PointType() != ptArcChild) {
        // The point's object is drawn again where it was (its indexed place
        // still holds the point) and where it is now; a point of an object
        // on another page changes nothing here.
        TqvDrawObject* owner = AsDrawObject(pt->PrevParent());
        // Without a former owner nothing tells which place to clean, so the whole layer is drawn,
        // at the end of the update if one is running.
        if (!owner) {
            if (IsUpdating())
                FTypeUpdateNeedsAll = true;
            else
                InvalidateImage();
        } else if (owner->GetPage() == page) {
            // An object under modification shows on the dynamic layer only.
            // It is placed again when the tool ends.
            if (ToolModifying(owner)) {
                if (FToolModified.isEmpty() || FToolModified.last().Get() != owner)
                    FToolModified.append(owner);
                FImage->viewport()->update();
            } else
                PlaceChanged(owner);
        }
    } else if (auto* d = dynamic_cast<TqvDrawObject*>(AObject)) {
        // A drawn object left the tree: its tiles are drawn without it; one
        // whose place is unknown draws the whole layer again.
        if (IsUpdating()) {
            // Within an update single places are not followed for a removal; the flag makes
            // DoEndUpdate redraw everything.
            FTypeUpdateNeedsAll = true;
        } else if (FObjectIndex.Page() == page && FObjectIndex.Unplaced().contains(d)) {
            FObjectIndex.Remove(d);
            InvalidateImage();
        } else if (FObjectIndex.Page() == page && !FObjectIndex.PlaceOf(d).isNull()) {
            // Remove answers with the place the object had, which is all that is needed to drop
            // the tiles showing it.
            DropObjectTiles(FObjectIndex.Remove(d));
        }
    }
    // A page that is being moved leaves the tree and comes back, so the view keeps it; any other
    // removal closes the view.
    if (AObject == page && !(page->TreeObjectState() & tosMoving))
        PageGone(page);
}

void TImageForm::ObjectDeleting(TqvObject* AObject)
{
    // A deleted page's guard empties before its removal is told, so its
    // deletion closes the view here.
    if (MethodsButtonsLoadedObject.Get() && MethodsButtonsLoadedObject.Get() == AObject)
        SetMethodsButtons(nullptr);
    // The pointer is just compared, not followed. Left in the list, it would be used by
    // DoEndUpdate after the object is gone.
    FTypeUpdatePlaces.removeAll(static_cast<TqvDrawObject*>(AObject));
    if (TqvPage* page = FPage.Get(); page && AObject == page)
        PageGone(page);
    // The index holds no object that is gone; its tiles are drawn without it.
    if (OnShownPage(AObject) && FObjectIndex.Page() == FPage.Get()) {
        auto* d = static_cast<TqvDrawObject*>(AObject);
        // Asked before Remove, which takes the object out of the unplaced set as well. An object
        // without a place could have been drawn anywhere, so it costs the whole layer.
        const bool unplaced = FObjectIndex.Unplaced().contains(d);
        const QRectF was = FObjectIndex.Remove(d);
        if (unplaced)
            InvalidateImage();
        else
            DropObjectTiles(was);
    }
}

void TImageForm::PageGone(TqvPage* APage)
{
    // Only the page's address is used here, as the key of its tiles, so the page itself is not
    // read while it is being deleted.
    ForgetTiles(quintptr(APage));
    FPage.Clear();
    // Frees the form: nothing may follow.
    Close();
}

void TImageForm::AliasLinked(TqvAlias* AAlias)
{
    // Another job was opened: a page of the previous one is not shown on.
    TqvPage* page = FPage.Get();
    TqvJobAlias* job = Job();
    if (!page || !AAlias || AAlias != job)
        return;
    // A page that already belongs to the job now linked stays on show.
    if (page->ParentOfType(QStringLiteral("Job"), false) != job->LinkedObject())
        PageGone(page);
}

void TImageForm::ObjectChanged(TqvObject* AObject)
{
    // The overview box keeps clear of the legend; placed once the change is over.
    if (IsPageLegendChange(AObject))
        QTimer::singleShot(0, this, [this] { UpdateOverview(); });
    TqvPage* page = FPage.Get();
    if (!page)
        return;
    auto* prop = dynamic_cast<TqvProperty*>(AObject);
    // The page has a new picture. SetPage ignores the page it already shows, hence the cleared
    // reference; FSettingPage keeps changes made by the loading itself from starting it over.
    if (prop && prop->NameFlatIs(QStringLiteral("IMAGE")) && prop->Owner() == page && !FSettingPage) {
        ForgetTiles(quintptr(page));
        FPage.Clear();
        SetPage(page);
        return;
    }
    // The tool's objects are on the dynamic layer for now; MouseActionEnded brings them back into
    // the static one.
    if (ToolModifying(AObject))
        return;
    if (AObject == page) {
        if (!page->ChangedFlags().Contains(cfNoInvalidateImage))
            InvalidateImage();
        return;
    }
    // An ordinary update ends in a full redraw, so single changes need no tracing. A type update
    // goes on, to gather the places it touches.
    if (IsUpdating() && !FTypeUpdate)
        return;
    if (OnShownPage(AObject)) {
        PlaceChanged(static_cast<TqvDrawObject*>(AObject));
        return;
    }
    // A takeoff item's look is its sections': their places are drawn again.
    auto* item = dynamic_cast<TqvTakeoffItem*>(AObject);
    if (item && item->HasSectionsOnPage(page)) {
        std::unique_ptr<TqvSimpleObjectList> sections(item->GetSectionsOnPage(page));
        for (int i = 0; sections && i < sections->Count(); ++i)
            if (auto* d = dynamic_cast<TqvDrawObject*>(sections->GetItem(i)))
                PlaceChanged(d);
    }
}

void TImageForm::ObjectSelectedChanged(TqvObject* AObject)
{
    if (!OnShownPage(AObject))
        return;
    auto* d = static_cast<TqvDrawObject*>(AObject);
    TqvDrawObjectList* list = FPage.Get()->GetDrawList();
    // The methods buttons follow the focused object: loaded when it is this one, cleared when they
    // still belong to this one and the focus has gone elsewhere.
    if (list && list->FocusedRaw() == d)
        SetMethodsButtons(d);
    else if (MethodsButtonsLoadedObject.Get() == d)
        SetMethodsButtons(nullptr);
    PlaceChanged(d);
}

void TImageForm::MouseActionEnded(TMouseAction* AMouseAction)
{
    // Objects the tool changed while it drew them itself join the layer.
    const QList<TqvGuardedRef<TqvDrawObject>> modified = std::move(FToolModified);
    // Emptied before the loop, so whatever is noted while the places are redrawn belongs to the
    // next tool.
    FToolModified.clear();
    // Objects deleted meanwhile answer null. Those now on another page, or still held by the tool
    // that is current after this one, are skipped.
    for (const TqvGuardedRef<TqvDrawObject>& d : modified)
        if (TqvDrawObject* o = d.Get(); o && OnShownPage(o) && !ToolModifying(o))
            PlaceChanged(o);
    if (AMouseAction && AMouseAction->GetPage() == FPage.Get())
        MyRefresh();
    UpdateImageCursor();
}

void TImageForm::SettingChanged(TqvProperty* AProp)
{
    if (!AProp)
        return;
    // The same pairs as in UpdateSettingBevels; a toggle added to one table is needed in the
    // other, or its bevel follows only half of the events.
    const struct {
        int panel;
        const char* setting;
    } panels[] = {{spSnap, "DIGITIZERSNAP"}, {spOrtho, "ORTHO"}, {spFreehand, "FREEHAND"}, {spVerify, "VERIFY"}};
    for (const auto& p : panels)
        if (AProp->NameFlatIs(QLatin1String(p.setting))) {
            FStatusBar->Panel(p.panel)->setFrameShape(QFrame::Panel);
            FStatusBar->Panel(p.panel)->setFrameShadow(AProp->ResultAsBoolean() ? QFrame::Sunken : QFrame::Raised);
            return;
        }
    if (AProp->NameFlatIs(QStringLiteral("POINTSIZE"))) {
        InvalidateImage();
    } else if (AProp->NameFlatIs(QStringLiteral("BWCAD")) || AProp->NameFlatIs(QStringLiteral("BLACKWHITE"))) {
        // These settings are worked into the page's buffers, so the buffers are built again before
        // the redraw. A raster page's new buffer also gives a new key in TileSourceFor, which
        // discards its old tiles.
        if (TqvPage* p = FPage.Get())
            p->LoadImageBuffers();
        InvalidateImage();
    }
}

void TImageForm::DoBeginUpdate()
{
    // Decided once at the start and kept until DoEndUpdate: a type update gathers the places of
    // changed objects, any other kind redraws everything at its end.
    FTypeUpdate = ApplyingTypeNow();
    FTypeUpdateNeedsAll = false;
    FTypeUpdatePlaces.clear();
}

void TImageForm::DoEndUpdate()
{
    const bool all = !FTypeUpdate || FTypeUpdateNeedsAll;
    // The list is moved out and the state reset before any redrawing, so a change told meanwhile
    // does not alter the list being walked.
    const QList<TqvDrawObject*> places = std::move(FTypeUpdatePlaces);
    FTypeUpdatePlaces.clear();
    FTypeUpdate = false;
    if (all) {
        InvalidateImage();
        return;
    }
    for (TqvDrawObject* d : places)
        InvalidateObjectPlaces(d);
}

void TImageForm::PlaceChanged(TqvDrawObject* AObject)
{
    // Outside an update the place is drawn again at once. In a type update each object is noted
    // once, however often it changes; in any other update nothing is noted, since its end redraws
    // all.
    if (!IsUpdating())
        InvalidateObjectPlaces(AObject);
    else if (FTypeUpdate && !FTypeUpdatePlaces.contains(AObject))
        FTypeUpdatePlaces << AObject;
}

void TImageForm::RecordingModeChanged(TqvRecordMode AMode)
{
    SetStatusText(spRecordMode, AMode == qvrmBox ? tr("Record Mode: Box") : tr("Record Mode: Point To Point"));
}

void TImageForm::RefreshForm()
{
    TqvPage* p = FPage.Get();
    // The page holds another picture than the one last shown, so its tiles are dropped and it is
    // shown from the start. FPage is cleared for the same reason as in ObjectChanged.
    if (p && !FSettingPage && FShownPicture && p->GetImage() != FShownPicture) {
        ForgetTiles(quintptr(p));
        FPage.Clear();
        SetPage(p);
        p = FPage.Get();
    }
    // Without a page or a draw list the buttons are cleared, so they do not stay on an object of
    // an earlier page.
    SetMethodsButtons(p && p->GetDrawList() ? p->GetDrawList()->GetFocusedObject() : nullptr);
    MyRefresh();
}

bool TImageForm::GetSelectedObject(TqvTreeObject*& AObject)
{
    TqvPage* p = FPage.Get();
    AObject = p ? TqvDrawObjectList::GetFocusedObject(p->GetDrawList()) : nullptr;
    // True also when nothing is shown; the view has answered, and the answer is a null object.
    return true;
}

bool TImageForm::GetSelectedObjects(TqvSimpleTreeObjectList* AList)
{
    TqvPage* p = FPage.Get();
    // Selected objects are added to whatever the list already holds; without a page the list is
    // left as it was.
    if (!p || !p->GetDrawList() || !AList)
        return true;
    TqvDrawObjectList* list = p->GetDrawList();
    for (int i = 0; i < list->Count(); ++i)
        if (TqvDrawObject* o = list->Items(i); o && o->GetSelected())
            AList->Add(o);
    return true;
}

void TImageForm::ProcessKeyDown(int AKey, TShiftState AShift, bool& Handled)
{
    // The menu has the first claim on a key. A zoom or scroll key counts only if the menu left it
    // unhandled and this form is the active one.
    if (TqvPlanViewMenu* menu = PlanViewMenuOf(this))
        menu->ProcessKeyDown(AKey, AShift, Handled);
    // A zoom or scroll hot key: the timer reads the held keys itself.
    if (TqvSettings* s = Settings(); s && !Handled && TqvFormList::ActiveForm() == this) {
        const THotKeys& k = s->Hotkeys();
        // Mouse buttons are masked out, so a hot key still matches while a button is held.
        const TShiftState shift = AShift & (ssShift | ssCtrl | ssAlt);
        for (uint16_t key : {k.ZoomIn, k.ZoomIn2, k.ZoomOut, k.ZoomOut2, k.ScrollUp, k.ScrollUp2, k.ScrollDown,
                             k.ScrollDown2, k.ScrollLeft, k.ScrollLeft2, k.ScrollRight, k.ScrollRight2}) {
            int hotKey = 0;
            TShiftState hotShift = 0;
            ShortCutToKey(key, hotKey, hotShift);
            // A shortcut of 0 stands for no key assigned and must not match, whatever it decodes
            // to.
            if (key != 0 && hotKey == AKey && hotShift == shift) {
                FMoveTimer->Resume();
                break;
            }
        }
    }
}

void TImageForm::ProcessKeyUp(int AKey, TShiftState AShift, bool& Handled)
{
    if (TqvPlanViewMenu* menu = PlanViewMenuOf(this))
        menu->ProcessKeyUp(AKey, AShift, Handled);
}

void TImageForm::DockStateChanged()
{
    TqvPageDockForm::DockStateChanged();
    FStatusBar->setVisible(!Docked());
}

void TImageForm::OnTabEnter() { SetFActiveImageForm(this); }

// ---- Installation ---------------------------------------------------------------------------

namespace {
// Answers questions about the current mouse tool; without a tool each answer is false.
class TqvPlanViewToolService : public IqvToolService
{
public:
    bool IsPanToolRunning() override
    {
        TMouseAction* a = CurrentMouseAction();
        return dynamic_cast<TmaPan*>(a) || dynamic_cast<TmaRightPan*>(a);
    }
    bool CurrentToolAllowsSnapping() override
    {
        TMouseAction* a = CurrentMouseAction();
        return a && a->AllowSnapping();
    }
    bool IsOrthoSnapping() override
    {
        TMouseAction* a = CurrentMouseAction();
        return a && a->IsOrthoSnapping;
    }
};
}

void InstallPlanViews()
{
    // Static, because SetToolService is handed its address and the object has to outlive this
    // call.
    static TqvPlanViewToolService service;
    SetToolService(&service);
    RegisterPanTools();
    InstallPlanViewOverviews();
    InstallTreeObjectDrags();
    // The page source is set only if the form list exists by now. For forms that are not image
    // views it answers null.
    if (TqvFormList* forms = FormList())
        forms->SetPlanViewPageSource([](TqvForm* AForm) -> TqvObject* {
            auto* view = qobject_cast<TImageForm*>(AForm);
            return view ? view->Page() : nullptr;
        });
}

// ---- Stand-in image tabs ---------------------------------------------------------------------

namespace {
// Searches depth first in item order, so a page deep in the first branch comes before a shallow
// one in the second. Depths 0 to 8 are visited, which also bounds the recursion.
TqvPage* FirstPage(TqvTreeObject* AObject, int ADepth)
{
    if (!AObject || ADepth > 8)
        return nullptr;
    if (TqvPage* p = AsPage(AObject))
        return p;
    for (int i = 0; i < AObject->Items()->Count(); ++i)
        if (TqvPage* p = FirstPage(AObject->Items()->GetItem(i), ADepth + 1))
            return p;
    return nullptr;
}
}

IqvToolView* NewStandInImageTab()
{
    static QPointer<TqvPageControl> pages;
    // Closing the window deletes the page control and the guarded pointer turns null, so the next
    // call makes a new one instead of using a dead window.
    if (!pages) {
        pages = new TqvPageControl();
        pages->setAttribute(Qt::WA_DeleteOnClose);
        pages->setWindowTitle(QObject::tr("Takeoff"));
        pages->resize(1200, 800);
    }
    auto* view = new TImageForm(pages);
    view->AfterConstruction();
    // Into its tab of the page control, not a window of its own.
    if (!view->GetDocked())
        view->Dock();
    pages->show();
    view->show();
    return view;
}

void InstallStandInImageTabs() { SetNewImageTabHook(NewStandInImageTab); }

void ShowFirstJobPage()
{
    // FirstPage accepts a null job, so with no job open, or no page within its depth, nothing is
    // shown.
    TqvPage* page = FirstPage(OpenJob(), 0);
    if (!page)
        return;
    if (IqvToolView* v = ActiveImageForm())
        v->SetPage(page);
}
