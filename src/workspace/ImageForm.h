#pragma once
// The plan view: one page of a job shown zoomed and scrolled in an image tab,
// its takeoff objects drawn over it, and the pointer tools fed with its
// mouse and wheel input.
//
// Two layers: the static layer (page image and every object the current
// tool is not modifying) is rendered only when the view repaints after a
// scroll, a zoom or an invalidate, into a buffer the size of the viewport
// (never a bitmap of the whole page at view zoom); the dynamic layer
// (objects under modification, highlights, tool overlay, cursor, hints) is
// composed over a copy of it on every pointer move (MyRefresh).
//
// References to objects the view does not own (its page, the highlighted
// object, the object whose method buttons show, the object dragged over it)
// are guarded: an object deleted under the view reads as nil.
#include "model/qvObjectGuard.h"
#include "pages/qvDrawObjects.h"
#include "shell/forms/qvDockForm.h"
#include "workspace/qvObjectIndex.h"
#include "workspace/qvPageHistory.h"
#include "workspace/qvTileCache.h"
#include "workspace/tools/qvToolView.h"

#include <QHash>
#include <QImage>
#include <QPoint>
#include <QRegion>
#include <QSet>
#include <memory>
#include <utility>

class QMimeData;
class QTimer;
class TqvFormMessageEvent;
class TqvOverviewToggle;
class TMethodsPanel;
class TqvPage;
class TqvPlanOverview;
class TqvPlanView;
class TqvStatusBar;
class TqvTileRenderer;
class TqvZoomScrollTimer;
struct TqvTileSource;

class TImageForm : public TqvPageDockForm, public IqvToolView
{
    Q_OBJECT
public:
    explicit TImageForm(QWidget* APageControl);
    ~TImageForm() override;

    // Status bar panels.
    enum { spToolStatus = 0, spPosition = 1, spZoom = 2, spSnap = 3, spOrtho = 4, spFreehand = 5, spVerify = 6,
           spRecordMode = 7, spPath = 8 };
    // Cursor numbers of the program's cursor table.
    enum { crCrossHairs = 17, crHand = 19, crNullCursor = 25 };

    TqvPlanView* Image() const { return FImage; }
    TqvStatusBar* StatusBar() const { return FStatusBar; }
    QTimer* RefreshTimer() const { return FRefreshTimer; }

    // Shows a page (nil: none).
    void SetPage(TqvPage* AValue) override;
    // Frames a draw object (showing its page first when needed) or a
    // takeoff item's sections on the shown page (else on the page of its
    // first section), selects them, with AMargin screen pixels around.
    void ZoomTo(TqvTreeObject* AObject, int AMargin);
    // Composes the dynamic layer over the static one and puts it on screen
    // at once.
    void MyRefresh();
    // A full repaint of both layers.
    void InvalidateImage();
    void SetHighlightedObject(TqvDrawObject* AValue);
    TqvDrawObject* HighlightedObject() const { return FHighlightedObject.Get(); }
    bool MagnifierVisible() const { return FMagnifierVisible; }
    void SetMagnifierVisible(bool AValue);
    double MagnifierZoomPercent() const { return FMagnifierZoomPercent; }
    void SetMagnifierZoomPercent(double AValue);
    void UpdateImageCursor();
    // The static layer as last rendered.
    const QImage& OriginalBuffer() const { return FOriginalBuffer; }
    // The pointer position in page pixels.
    TFloatPoint MousePosition;
    // Guarded hooks of the method-button panel and of drag and drop.
    TqvGuardedRef<TqvDrawObject> MethodsButtonsLoadedObject;
    TqvGuardedRef<TqvTreeObject> ImageDragOverObject;
    // The view's tiles and their renderer.
    TqvTileCache& Tiles() { return FTiles; }
    TqvTileRenderer* TileRenderer() const { return FRenderer; }
    // The last static layer had every visible tile at its level.
    bool StaticLayerComplete() const { return FStaticComplete; }
    // The last static layer was the one before it shifted, with only the
    // strips the pan uncovered drawn.
    bool StaticLayerScrolled() const { return FLayerScrolled; }
    // The tiles of objects drawn (again, not taken from the cache) since the
    // last call: what the frames since then cost.
    int TakeObjectTilesDrawn() { return std::exchange(FObjectTilesDrawn, 0); }
    // Every visible place of the page shows its picture, from its tiles or
    // from a coarser level standing in for them (no empty place).
    bool StaticLayerCovered() const { return FStaticCovered; }
    // Drops the shown page's tiles and tile source (its smaller copies too):
    // the next paint starts cold.
    void DropTiles() { ForgetTiles(FTilePage); }
    // Whether the page's picture is drawn from tiles (a PDF or raster
    // picture): its preview comes from the tile renderer.
    static bool PageDrawnFromTiles(TqvPage* APage);
    // The shown page's preview from the tile renderer; null until it comes
    // or when the page is not drawn from tiles.
    const QImage& PagePreview() const;
    // A status panel was clicked: its setting toggles.
    void StatusPanelClicked(int APanel);

    // ---- Overview (qvPlanOverview.cpp) ------------------------------------------------
    // The overview panel with the page picture, and its toggle button.
    TqvPlanOverview* OverviewPanel() const { return FOverviewPanel; }
    TqvOverviewToggle* OverviewToggle() const { return FOverviewToggle; }
    bool OverviewVisible() const;
    // Shows or hides the overview panel and writes the setting "Show Overview".
    void SetOverviewVisible(bool AValue);
    // Puts the overview panel and its toggle at the bottom-left corner of the
    // view and brings the overview up to date with the visible area.
    void UpdateOverview();

    // ---- Magnifier (qvMagnifier.cpp) ---------------------------------------------------
    // Where the page lies in the magnifier bitmap, and the page area it shows.
    TRect MagnifierRect() const { return FMagnifierRect; }
    TFloatRect MagnifierBitmapRect() const { return FMagnifierBitmapRect; }
    // A page point to the (rounded) point of the magnifier bitmap.
    QPointF BitmapToMagnifier(const QPointF& APoint) const;
    // A magnifier hot key went down (the view's key handling): the zoom
    // starts at 3 x scale x 100 when the lens was hidden, and it shows.
    void MagnifierKeyDown();
    // A magnifier hot key went up: the lens hides.
    void MagnifierKeyUp();

    // ---- Drag and drop of tree objects (qvPlanViewDrops.cpp) --------------------------
    // A drag of AData at the view point; ALeaving when it left the view.
    // True when a drop there would be taken.
    bool ImageDragOver(const QMimeData* AData, const QPoint& APos, bool ALeaving);
    void ImageDragDrop(const QMimeData* AData, const QPoint& APos);
    void ImageEndDrag();

    // ---- Digitizer tablet (qvPlanViewTablet.cpp) ---------------------------------------
    TPoint DigitierTabletPoint() const { return FDigitierTabletPoint; }
    bool ShowDigitizerTabletPoint() const { return FShowDigitizerTabletPoint; }
    void QVFMDigitizerTabletConnected(const TqvFormMessageEvent& AMessage);
    void QVFMDigitizerTabletMoved(const TqvFormMessageEvent& AMessage);
    void QVFMDigitizerTabletProxChanged(const TqvFormMessageEvent& AMessage);
    void QVFMDigitizerTabletPressureChanged(const TqvFormMessageEvent& AMessage);
    void QVFMDigitizerButtonDown(const TqvFormMessageEvent& AMessage);
    void QVFMDigitizerButtonUp(const TqvFormMessageEvent& AMessage);

    // ---- IqvToolView ----------------------------------------------------------------
    TqvPage* Page() override;
    double ZoomScale() override;
    QPointF PageToView(const TFloatPoint& APoint) override;
    TFloatPoint ViewToPage(const QPointF& APoint) override;
    void Repaint() override;
    void UpdateCursor() override { UpdateImageCursor(); }
    QImage* Buffer() override { return FFrame.isNull() ? nullptr : &FFrame; }
    void ForgetPage() override;
    void FreeOverview() override;
    void Close() override { Free(); }
    void SetFocus() override { TqvPageDockForm::SetFocus(); }
    TImageForm* Form() override { return this; }
    void ScrollBy(double ADx, double ADy) override;
    void LineUpPoints(const QPointF& AViewPoint, const TFloatPoint& APagePoint) override;
    void ZoomToRect(const TFloatRect& ARect, int AMargin) override;
    int ViewCursor() override { return FViewCursor; }
    void SetViewCursor(int ACursor) override;
    void SetPointerPos(const QPointF& AViewPoint) override;

    // ---- Notifications ----------------------------------------------------------------
    void ObjectDeleting(TqvObject* AObject) override;
    void ObjectSelectedChanged(TqvObject* AObject) override;
    void ObjectChanged(TqvObject* AObject) override;
    void MouseActionEnded(TMouseAction* AMouseAction) override;
    void AliasLinked(TqvAlias* AAlias) override;
    void ObjectAdded(TqvObject* AObject) override;
    void ObjectRemoved(TqvObject* AObject) override;
    void SettingChanged(TqvProperty* AProp) override;
    void DoBeginUpdate() override;
    void DoEndUpdate() override;
    void RecordingModeChanged(TqvRecordMode AMode) override;
    void RefreshForm() override;
    bool GetSelectedObject(TqvTreeObject*& AObject) override;
    bool GetSelectedObjects(TqvSimpleTreeObjectList* AList) override;
    // The popup menu's keys (qvPlanViewMenu).
    void ProcessKeyDown(int AKey, TShiftState AShift, bool& Handled) override;
    void ProcessKeyUp(int AKey, TShiftState AShift, bool& Handled) override;
    void DockStateChanged() override;
    void OnTabEnter() override;

    // ---- Page history, zoom and scroll keys, method buttons, view images -------------
    TPageHistoryList& HistoryList() { return FHistoryList; }
    // Shows the previous (next) page of the history; nothing when none.
    void HistoryBack();
    void HistoryForward();
    // Applies move bits in ascending order (qvZoomScrollTimer.cpp).
    void WMMoveMessage(int ABits);
    TqvZoomScrollTimer* MoveTimer() const { return FMoveTimer; }
    // Builds the buttons of the script methods of a draw object (or of a
    // point's object), or removes them for nil (qvMethodsPanel.cpp).
    void SetMethodsButtons(TqvObject* AValue);
    TMethodsPanel* MethodsPanel() const;
    // The visible part of the page with its objects, the view's size less
    // the scroll bars (qvScreenGrab.cpp).
    void GetScreenshot(QImage& AJpg);
    // Saves the visible part of the page as an image file whose longer side
    // is nMaxSize; false after a refusal, a cancel or a failed write, each
    // reported (qvScreenGrab.cpp).
    bool SetScreenGrab(const QString& sFilespec, int nMaxSize, bool Prompt);

signals:
    // A right click released on its press pixel: the popup menu's place (screen)
    // and the current tool's hit object.
    void PopupMenuRequested(const QPoint& AGlobalPos, TqvObject* AHitObject);

protected:
    bool event(QEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void showEvent(QShowEvent* AEvent) override;

private:
    bool ViewportEvent(QEvent* AEvent);
    void MouseDown(QMouseEvent* AEvent);
    void MouseMove(QMouseEvent* AEvent);
    void MouseUp(QMouseEvent* AEvent);
    void DoubleClick(QMouseEvent* AEvent);
    void Wheel(QWheelEvent* AEvent);
    void PaintFrame(QPainter& APainter);
    void RenderStaticLayer();
    // The view moved by whole pixels at the same scale since the static
    // layer was drawn, every tile of it there and its objects unchanged: the
    // layer is shifted and only the uncovered strips are drawn. False when
    // it cannot be (the layer is then drawn whole).
    bool ScrollStaticLayer(TqvPage* APage);
    // The page image from tiles: true when the page's kind is drawn so
    // (raster and PDF pages).
    // With AClip, only that part of the layer is drawn (every visible tile
    // is still asked for).
    bool DrawTiles(TqvPage* APage, const QRegion& AClip = QRegion());
    // What the workers render the page's tiles from, made once per page
    // pixels (raster) or page sheet (PDF); nil for kinds drawn here.
    std::shared_ptr<const TqvTileSource> TileSourceFor(TqvPage* APage);
    // Stops the renderer and forgets the source (and the page's tiles).
    void ForgetTiles(quintptr APage);
    // The object changed, was added or selected: only the object tiles
    // where it was and where it is now are drawn again (the whole layer for
    // kinds that are not placed by their points).
    void InvalidateObjectPlaces(TqvDrawObject* AObject);
    // The object's places are drawn again, now or at the end of the update.
    void PlaceChanged(TqvDrawObject* AObject);
    // Drops the object tiles a place (page pixels) may reach into, with the
    // objects' reach around it.
    void DropObjectTiles(const QRectF& APlace);
    // The objects layer inside AArea (view pixels) from the object tiles,
    // drawing those missing.
    void DrawObjectTiles(TqvPage* APage, const QRegion& AArea);
    // The page leaves the tree for good: the view closes.
    void PageGone(TqvPage* APage);
    void ComposeDynamicLayer();
    // The tool's hint and dimension hint boxes next to the pointer P.
    void DrawFlyingHints(const QPoint& P, const QString& AHint, const QString& ADimension);
    void ScaleChanged();
    void SetStatusText(int APanel, const QString& AText);
    void UpdateSettingBevels();
    bool OnShownPage(TqvObject* AObject) const;
    bool ToolModifying(TqvObject* AObject) const;
    TFloatPoint PagePointAt(const QPoint& AViewPoint) const;
    // Steps 6 to 8 of a frame: the tablet cross-hair, the drop hint, the
    // magnifier.
    void DrawTabletCrossHair();
    void DrawDropHint(const QPoint& P);
    void DrawMagnifier();
    // A pointer move while the lens shows: MousePosition moves slowed and
    // the pointer is put back onto it. Returns the view point to remember.
    QPoint MagnifierMove(const QPoint& APos);
    // The tablet message handlers by number; false for other messages.
    bool TabletMessage(const TqvFormMessageEvent& AMessage);
    // Tablet pen position to page pixels of the shown page, when the pen's
    // messages apply to this view.
    bool TabletToPage(const TPoint& ATabletPoint, TFloatPoint& APagePoint);
    // Drag and drop events of the viewport.
    bool DragEvent(QEvent* AEvent);

    TqvPlanView* FImage = nullptr;
    TqvStatusBar* FStatusBar = nullptr;
    QTimer* FRefreshTimer = nullptr;
    TqvGuardedRef<TqvPage> FPage;
    // The page's picture as last shown: a refresh finds one replaced while
    // the windows' messages were held back (an undo).
    std::shared_ptr<TqvGraphic> FShownPicture;
    TqvGuardedRef<TqvDrawObject> FHighlightedObject;
    QImage FOriginalBuffer;
    QImage FFrame;
    bool FStaticDirty = true;
    // The page and mapping the static layer was drawn at (scale 0: none).
    quintptr FLayerPage = 0;
    double FLayerScale = 0;
    double FLayerOffsetX = 0;
    double FLayerOffsetY = 0;
    QSize FLayerBitmapSize;
    bool FLayerScrolled = false;
    // The objects layer in tiles of cTileSize view pixels counted from the
    // page origin's whole pixel: a pan's strips and a changed object's
    // places take them, drawing only the tiles missing. A tile is drawn in
    // a buffer of the whole view's size (objects size themselves by the
    // view) with the view's rectangle moved over it, only with the objects
    // that may reach into it. A null image is a tile without objects.
    QHash<QPoint, QImage> FObjectTiles;
    // The scale, view size, page and fraction of a pixel of the page origin
    // they were drawn for.
    double FObjectTilesScale = 0;
    double FObjectTilesFractionX = 0;
    double FObjectTilesFractionY = 0;
    QSize FObjectTilesView;
    quintptr FObjectTilesPage = 0;
    // Every object tile is to be drawn again.
    bool FObjectsDirty = true;
    // An update of the windows opened by applying a type announces every
    // object it changes: only their places are drawn again at its end. Any
    // other update, or one that removed an object, draws the whole layer.
    bool FTypeUpdate = false;
    bool FTypeUpdateNeedsAll = false;
    QList<TqvDrawObject*> FTypeUpdatePlaces;
    int FObjectTilesDrawn = 0;
    // Objects whose points changed while the current tool drew them: their
    // places are drawn again when it ends.
    QList<TqvGuardedRef<TqvDrawObject>> FToolModified;
    // The buffer object tiles are drawn in.
    QImage FStripObjects;
    // Where the shown page's objects lie: a tile draws only the objects
    // that may reach into it. Read again whenever every tile is dropped.
    TqvObjectIndex FObjectIndex;
    // Tiles of the view's level shrunk to the view's scale, each whole and
    // on its own, placed at whole view pixels from the page's origin: a
    // tile shrunk where the view's edge cuts it would be sampled otherwise
    // than inside the view, and a shifted layer would not match a full draw.
    struct TShrunkTile
    {
        QImage Image;
        // The top-left pixel, counted from the page origin's whole pixel.
        QPoint At;
        // The tile it was made from.
        qint64 From = 0;
    };
    QHash<TqvTileKey, TShrunkTile> FShrunkTiles;
    // The scale and the fraction of a pixel of the page origin they were
    // made for.
    double FShrunkScale = 0;
    double FShrunkFractionX = 0;
    double FShrunkFractionY = 0;
    quintptr FShrunkPage = 0;
    // Tiles came in since the static layer was drawn.
    bool FTilesArrived = false;
    QPoint FLastMouseMovePos{-1, -1};
    QPoint FImageMouseDownPos;
    bool ImageDoubleClicked = false;
    bool FSettingPage = false;
    bool FMagnifierVisible = false;
    double FMagnifierZoomPercent = 2000;
    int FViewCursor = crCrossHairs;
    TqvTileCache FTiles;
    TqvTileRenderer* FRenderer = nullptr;
    quintptr FTilePage = 0;
    std::shared_ptr<const TqvTileSource> FTileSource;
    // Cached tiles made from the full pixels before the smaller copies came;
    // drawn, and asked for again.
    QSet<TqvTileKey> FStaleTiles;
    size_t FTileSourceKey = 0;
    // The finest level worth rendering for the source.
    int FTileFinest = 0;
    bool FStaticComplete = true;
    bool FStaticCovered = true;
    TqvPlanOverview* FOverviewPanel = nullptr;
    TqvOverviewToggle* FOverviewToggle = nullptr;
    TRect FMagnifierRect;
    TFloatRect FMagnifierBitmapRect;
    TPoint FDigitierTabletPoint;
    bool FShowDigitizerTabletPoint = false;
    // A magnifier hot key went down (1) or up (-1) and the live key state
    // may not know it yet: the next frame takes this instead.
    int FMagnifierKeyChange = 0;
    TPageHistoryList FHistoryList;
    TqvZoomScrollTimer* FMoveTimer = nullptr;
};

// Installs what the program needs of its plan views: the right and middle
// pans in the pointer pipeline, the broadcaster's way of telling a plan
// view's page, and the tool answers page drawing asks for (a pan running,
// snapping allowed, ortho snapping).
void InstallPlanViews();

// Stand-in until the Takeoff tab hosts the image tabs: new image tabs open
// in a window of their own holding one page control.
void InstallStandInImageTabs();
// One such stand-in tab: a new plan view in that window.
IqvToolView* NewStandInImageTab();
// Shows the first page of the open job fitted in the active view (making
// one); nothing without a job or a page.
void ShowFirstJobPage();
