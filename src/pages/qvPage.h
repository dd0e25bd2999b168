#pragma once
// The model half of a plan page: a tree object with its draw list, its scale
// (image pixels per scale unit, each axis falling back to the other), scale
// units, rotation, page number, tablet calibration, zoom rectangle and legend.
// Its image, buffers and drawing come with the plan-image units, which report
// the image size through ImageSizeChanged.
#include "model/qvTreeObjects.h"
#include "pages/qvGeometry.h"

class TqvDrawObjectList;
class TqvDrawObject;

enum TPageRotate { rt0 = 0, rt90 = 1, rt180 = 2, rt270 = 3 };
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

    // The unit of the scale (a unit name), cached from "Scale Units".
    QString ScaleUnits() const { return FScaleUnits; }
    void SetScaleUnits(const QString& AValue);

    int GetPageNumber();
    TPageRotate GetRotate();
    void SetRotate(TPageRotate AValue);

    // Image size: the last size reported by the image units (0 at first).
    int ImageWidth() const { return FImageWidth; }
    int ImageHeight() const { return FImageHeight; }
    // Stores a new image size; a changed size makes sure of the locked
    // "PageWidth"/"PageHeight" formulas.
    void ImageSizeChanged(int AWidth, int AHeight);

    TDPI DPI() const { return FDPI; }
    void SetDPI(const TDPI& AValue) { FDPI = AValue; }
    bool HasDPI() const { return FDPI.X >= 1 && FDPI.Y >= 1; }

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
    void RefreshScaleCache(TqvRapidFireVariable& ACache, const char* AFlatName);
    double CachedScale(TqvRapidFireVariable& ACache, const char* AFlatName);
    void RefreshCalibration(const QString& AFlat);
    TqvDrawObject* LegendObject();

    TqvRapidFireVariable FScaleX;
    TqvRapidFireVariable FScaleY;
    Value FPageNumber;
    Value FRotate;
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
