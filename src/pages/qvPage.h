#pragma once
// The model half of a plan page: a tree object with its draw list, its scale
// (image pixels per scale unit, each axis falling back to the other), scale
// units, rotation, page number, tablet calibration, zoom rectangle and legend.
// Its image is the graphic of the large-image property "Image"; its 32-bit
// drawing buffer is built from the sheet it shows, on the calling thread or by
// a worker (pages/qvPageBuffer.h).
#include <QImage>
#include <memory>

#include "model/qvTreeObjects.h"
#include "pages/qvGeometry.h"
#include "pages/qvPoints.h"

class TqvDrawObjectList;
class TqvDrawObject;
class TqvGraphic;
class TLoadBufferThread;
class TqvLargeImageProperty;

enum TPageRotate { rt0 = 0, rt90 = 1, rt180 = 2, rt270 = 3 };

// What DrawObjects leaves out or hides (a set of these bits).
enum TDrawObjectParam {
    dpHideModifying = 1,
    dpHideNotModifying = 2,
    dpHideSelection = 4,
    dpSkipDimensions = 8,
    dpSkipPageLegend = 16
};
using TDrawObjectParams = int;
extern const int PageRotateDeg[4];

struct TDPI
{
    int32_t X = 0;
    int32_t Y = 0;
    bool Loaded = false;
};

class TqvPage : public TqvTreeObject
{
    QV_CLASS(TqvPage)
public:
    TqvPage();
    ~TqvPage() override;

    // Overrides.
    void DoChanged(TChangedFlags AFlags) override;
    void DoAdded() override;
    void Delete() override;
    void OnNew() override;
    void DoUpdateRapidFireVariables(TqvProperty* AProperty) override;
    void PropertyRemoved(TqvProperty* AProperty) override;
    bool CalculateFormulaFunction(const QString& AFunction, const QString& AParams, bool APassive, Value& AResult,
                                  bool& AError) override;
    QString AuditScaleUnits() override;

    TqvDrawObjectList* GetDrawList() const { return FDrawList; }
    static TqvDrawObjectList* GetDrawList(const TqvPage* APage) { return APage ? APage->FDrawList : nullptr; }

    // Scale: image pixels per scale unit; 0 = not scaled. Each getter falls
    // back to the other axis's cached value when its own is 0.
    double GetScaleX();
    double GetScaleY();
    void SetScaleX(double AValue);
    void SetScaleY(double AValue);
    bool XScaled();
    bool YScaled();
    bool IsScaled() { return XScaled() || YScaled(); }
    static bool IsScaled(TqvPage* APage) { return APage && APage->IsScaled(); }
    // Asks for the scale through the pointer tools when the page has none.
    bool AssureIsScaled();
    static bool AssureIsScaled(TqvPage* APage) { return APage && APage->AssureIsScaled(); }

    // The units the page's quantities are in: "Scale Units", or when that is
    // empty what AuditScaleUnits would make it ("FT" on an English page,
    // else the setting "DEFAULTMETRICUNITS"), without writing it.
    QString ScaleUnitsOrDefault();
    // The unit of the scale (a unit name), cached from "Scale Units".
    QString ScaleUnits() const { return FScaleUnits; }
    // Sets "Scale Units"; a changed unit carries the page's measurements
    // along (MeasurementsFollowUnits).
    void SetScaleUnits(const QString& AValue);

    int GetPageNumber();
    TPageRotate GetRotate();
    void SetRotate(TPageRotate AValue);

    // The page's graphic: the result of "Image" when it holds one, cached
    // until "Image" changes or its picture is freed.
    std::shared_ptr<TqvGraphic> GetImage();
    // Size of the sheet the page shows, read from its graphic; a CAD drawing
    // reports 2160 wide and its height scaled alike. Without a graphic the
    // last size (0 at first).
    int ImageWidth();
    int ImageHeight();
    // Stores a new image size; a changed size makes sure of the locked
    // "PageWidth"/"PageHeight" formulas.
    void ImageSizeChanged(int AWidth, int AHeight);

    // ---- Buffers --------------------------------------------------------------------
    // The 32-bit drawing buffer; null until prepared (PDF and CAD pages never
    // get one).
    const QImage& ImageBuffer32() const { return FImageBuffer32; }
    // Selects the sheet, reads the resolution and builds the buffer when the
    // settings ask for one: at once, or by a worker when ImageOptimize_LoadInThread.
    void LoadImageBuffers();
    // Starts a worker on a snapshot of the sheet's pixels (raster pages only).
    void StartBufferLoading();
    // The running worker, nil when none.
    TLoadBufferThread* LoadBufferThread() const { return FLoadBufferThread.get(); }
    // Cancels the worker, frees the buffer off the main thread and lets the
    // "Image" property drop its picture.
    void ClearImageBuffers();
    // ClearImageBuffers when no plan view shows the page.
    void ClearUnsedImageBuffers();

    // ---- Preview (pages/qvPagePreview.cpp) ------------------------------------------------
    // A PDF page's preview made for the key (PdfPreviewKey), which counts as
    // shown now; null when the page holds none, or one made from other
    // bytes, sheet, turn or size. Kept by the preview cache
    // (PagePreviewCache) within its budget: never stored, never undone.
    QImage Preview(size_t AKey) const;
    bool HasPreview() const;
    // Keeps the preview, in a mapped temporary file when the buffer settings
    // say so; previews of pages shown least recently may go for it.
    void KeepPreview(size_t AKey, const QImage& APreview);
    void ForgetPreview();

    TDPI DPI() const { return FDPI; }
    void SetDPI(const TDPI& AValue) { FDPI = AValue; }
    bool HasDPI() const { return FDPI.X >= 1 && FDPI.Y >= 1; }

    // ---- Drawing (pages/qvPageDraw.cpp) -----------------------------------------------
    // Fast mode: "ImageOptimize_NoEnhanceWhilePanZoom" while a pan tool runs
    // or within 100 ms of Zoomed.
    bool FastDrawing();
    // Draws the page image into ARect of the view buffer: the prepared buffer
    // when there is one (not for PDF, CAD or in fast mode), else the graphic.
    void Draw(QImage& ABuffer, const QRect& ARect);
    // Draws the objects, last entry first; AViewRect is the page rectangle the
    // buffer shows.
    void DrawObjects(QImage& ABuffer, const TFloatRect& AViewRect, TDrawObjectParams ADrawParams);
    // The highlights of the highlighted objects, in list order.
    void DrawObjectHighlights(QImage& ABuffer, const TFloatRect& AViewRect);
    // Turns the page: raster pixels for good (saved, "Rotate" back to 0), other
    // kinds through "Rotate". Errors are shown and logged.
    void RotateImage(TRotateDirection ADirection);
    // Turns raster pixels by AAngle degrees clockwise; false for other kinds.
    bool RotateImage(double AAngle);
    // Mirrors raster pixels; false for other kinds.
    bool FlipImage(TFlipDirection ADirection);

    TFloatRect ZoomRect() const { return FZoomRect; }
    // Not undoable: the plan view's last visible rectangle.
    void SetZoomRect(const TFloatRect& AValue);
    void Zoomed();
    uint32_t ZoomTick() const { return FZoomTick; }
    TFloatPoint Origin() const { return FOrigin; }
    void SetOrigin(const TFloatPoint& AValue) { FOrigin = AValue; }

    // Digitizer tablet calibration.
    bool DigitizerTabletCalibrated() const { return FDigitizerTabletCalibrated; }
    TRect DigCalibrationRect() const { return FDigCalibrationRect; }
    TFloatRect DigCalibrationImageRect() const { return FDigCalibrationImageRect; }
    void SetDigitizerTabletCalibrated(bool AValue);
    void SetDigCalibrationRect(const TRect& AValue);
    void SetDigCalibrationImageRect(const TFloatRect& AValue);
    // A tablet point in image coordinates; AResult is untouched when the page
    // is not calibrated.
    void DigitizerToImage(const TPoint& ATabletPoint, TFloatPoint& AResult) const;

    // The legend: the child "Legend", a page legend draw object.
    // The number of plan views that show this page.
    int VisibleCount();
    bool GetLegendVisible();
    void SetLegendVisible(bool AValue);
    void DeleteLegend();

private:
    friend class TLoadBufferThread;
    // The scale units an empty "Scale Units" stands for.
    QString DefaultScaleUnits();
    // Cancels a running worker; its result is dropped.
    void StopBufferLoading();
    // The graphic with the page's sheet selected; nil without one.
    std::shared_ptr<TqvGraphic> SheetImage();
    // The sheet selected plus what the page sets on PDF and CAD graphics:
    // rotation, and for CAD the draw mode, colours and layer states.
    void PrepareSheet(TqvGraphic& AGraphic);
    // Builds the buffer on the calling thread.
    void BuildImageBufferHere(TqvGraphic& AGraphic);
    // The "Image" property when it is a large image.
    TqvLargeImageProperty* LargeImageProperty();
    // Saves the "Image" picture through the page's storage.
    void SaveLargeImage();
    void RefreshScaleCache(TqvRapidFireVariable& ACache, const char* AFlatName);
    double CachedScale(TqvRapidFireVariable& ACache, const char* AFlatName);
    void RefreshCalibration(const QString& AFlat);
    TqvDrawObject* LegendObject();

    // The quantity texts of the sections on the page follow its scale units
    // when they change from AFromUnits; so do the units of each item that
    // was in AFromUnits and now has every section in the page's units. An
    // item measured across pages of other units keeps its own.
    void MeasurementsFollowUnits(const QString& AFromUnits);

    TqvRapidFireVariable FScaleX;
    TqvRapidFireVariable FScaleY;
    Value FPageNumber;
    Value FRotate;
    std::shared_ptr<TLoadBufferThread> FLoadBufferThread;
    QImage FImageBuffer32;
    // Not owned: the "Image" property owns (or borrows) the picture.
    std::weak_ptr<TqvGraphic> FImage;
    int FImageWidth = 0;
    int FImageHeight = 0;
    TFloatRect FZoomRect;
    TFloatPoint FOrigin;
    TDPI FDPI;
    bool FDigitizerTabletCalibrated = false;
    TRect FDigCalibrationRect;
    TFloatRect FDigCalibrationImageRect;
    QString FScaleUnits;
    uint32_t FZoomTick = 0;
    TqvDrawObjectList* FDrawList = nullptr;
};

inline TqvPage* AsPage(TqvObject* AObject) { return dynamic_cast<TqvPage*>(AObject); }

// A non-owning list of pages.
class TqvSimplePageList : public TqvSimpleObjectList
{
public:
    TqvPage* GetItem(int Index) const { return static_cast<TqvPage*>(FList.at(Index)); }
    TqvPage* operator[](int Index) const { return GetItem(Index); }
};
