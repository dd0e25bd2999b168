#pragma once
// The base of everything placed on a plan page: a tree object that owns its
// points, lies on one page through "PageGUID", keeps fast caches of the
// properties drawing reads, carries the recording options of its class and
// runs its script events.
#include "model/qvTreeObjects.h"
#include "pages/qvColors.h"
#include "pages/qvPoints.h"

#include <QImage>
#include <functional>

class TqvPage;
class TqvDrawObjectList;

enum TqvRecordMode { qvrmPointToPoint = 0, qvrmBox = 1, qvrm8PointBox = 2 };
class TqvRecordModes
{
public:
    constexpr TqvRecordModes() = default;
    constexpr TqvRecordModes(std::initializer_list<TqvRecordMode> AModes)
    {
        for (auto m : AModes) FBits |= uint8_t(1u << m);
    }
    constexpr bool Contains(TqvRecordMode AMode) const { return FBits & (1u << AMode); }
    constexpr bool operator==(const TqvRecordModes&) const = default;

private:
    uint8_t FBits = 0;
};
enum TMaxPointsAction { mpDone = 0, mpStartNew = 1 };

struct TRecordOptions
{
    int32_t MinPoints = 0;
    int32_t MaxPoints = 2147483647;
    bool AllowRecordMorePoints = true;
    TqvRecordMode DefaultRecordMode = qvrmPointToPoint;
    TqvRecordModes RecordModesAllowed{qvrmPointToPoint, qvrmBox};
    TMaxPointsAction MaxPointsAction = mpStartNew;
    bool RequirePageScaled = true;
    bool DrawPotentialLastPointLine = true;
    bool AllowArcs = true;
    bool AllowFreehand = true;
    bool AllowOrtho = true;
    bool ImmediateFreehand = false;
    bool DoneOnFreehandUp = false;
    bool AllowSnapping = true;
    int Cursor = 17; // the cross-hairs cursor
    QString ToolHint = QStringLiteral("Click Next Point");
    QString ToolHintFreehand = QStringLiteral("Freehand");
    bool ShowDimensionHint = true;
};

// Program settings the draw objects fall back to ("NODESIZE", "TEXTHEIGHT"),
// read by flat name; the settings unit installs the reader. Without one
// NODESIZE is 0 and TEXTHEIGHT 0 with no units.
using TqvDrawSettingReader = std::function<Value(const QString& AFlatName, QString* AUnits)>;
void SetDrawSettingReader(TqvDrawSettingReader AReader);

// While true, selecting an object does not focus it in its page's draw list.
extern bool DisableFocusingOnSetSelected;

// Runs the object's script property of that name with the parameters; a
// missing property does nothing. Errors are shown by the script engine.
void ExecuteObjectScript(TqvTreeObject* AObject, const QString& AName, const QStringList& AParams = {});

class TqvDrawObject : public TqvTreeObject
{
    QV_CLASS(TqvDrawObject)
public:
    TqvDrawObject();
    ~TqvDrawObject() override;

    static TqvDrawObject* NewOnPage(TqvClass AClass, TqvTreeObject* AParent, TqvPage* AParentPage,
                                    const QString& AName, const QString& AType, bool Temporary = false);
    template <class T>
    static T* NewOnPage(TqvTreeObject* AParent, TqvPage* AParentPage, const QString& AName = QString(),
                        const QString& AType = QString(), bool Temporary = false)
    {
        return static_cast<T*>(NewOnPage(T::StaticClass(), AParent, AParentPage, AName, AType, Temporary));
    }

    // Overrides.
    void SetSelected(bool Value) override;
    void DoEndUpdate() override;
    void DoChanged(TChangedFlags AFlags) override;
    void Delete() override;
    void OnNew() override;
    void DoUpdateRapidFireVariables(TqvProperty* AProperty) override;
    void DoUnloaded() override;
    void PropertyRemoved(TqvProperty* AProperty) override;
    void PointChanged(TqvObject* APoint) override;
    QString AuditScaleUnits() override;

    // Introduced here, in their fixed order.
    virtual TRecordOptions GetRecordOptions() const { return RecordOptions; }
    virtual void DoDraw(QImage& ABuffer, const TFloatRect& AViewRect, bool AHideSelection) {}
    virtual bool GetClosed() const { return false; }
    virtual void SetClosed(bool AValue) {}
    virtual int GetDefaultTransparency() const;
    virtual double DefaultLineWidth() const { return -1; }
    virtual TLineSide DefaultLineSide() const { return lsCenter; }
    virtual bool DefaultColorizeTexture() const { return false; }
    virtual double GetTextureHeight();
    virtual double GetTextureWidth();
    virtual void OnNewPoint(TqvPoint* APoint);
    virtual void RecordingModeChanged(TqvRecordMode ARecordMode) {}
    virtual TBoxMode GetBoxMode();
    virtual void ScaleChanged() {}
    virtual void MouseActionStarted() {}
    // The class function lives in the class reference's static form below;
    // this slot answers the object's own class.
    virtual TRecordOptions ClassRecordOptionsOf() const { return ClassRecordOptions(); }
    virtual void RecordingStarted(TqvRecordMode ARecordMode) {}
    virtual void RecordingDone(bool& GotFreed);
    virtual bool DefaultMoveLock() const { return false; }
    virtual void BeforePointDelete(TqvPoint* APoint);
    virtual void PointDeleted();
    virtual int DefaultTransparencyOf() const { return DefaultTransparency(); }
    virtual void DrawHighlight(QImage& ABuffer, const TFloatRect& AViewRect) {}
    virtual TqvPoint* PointHitTest(const TFloatPoint& APoint, double AScale);
    virtual bool EdgeHitTest(const TFloatPoint& APoint, TFloatPoint& AEdgePoint, int& APointIndex, double AScale);
    virtual void AdjustPointsMovePosition(const TFloatPoint& AMousePosition);
    virtual void AdjustMovePosition(const TFloatPoint& AMousePosition);
    virtual void ResetToOriginal();
    virtual bool HitTest(const TFloatPoint& APoint, double AScale) { return false; }
    virtual bool GetSnapPoint(const TFloatPoint& AReferencePoint, TFloatPoint& APoint, double ADistance);
    virtual int SelectIfInRect(const TFloatRect& ARect, bool Select, bool OppositeIfNot);
    virtual void Rotate90(TRotateDirection ADirection, const TFloatPoint& APivot);
    virtual int SelectPointsInRect(const TFloatRect& ARect, bool Select, bool OppositeIfNot);
    virtual void RecordingDrawOnBuffer(QImage& ABuffer, const QPoint& AControlPoint, const TFloatPoint& ABitmapPoint) {}
    virtual void MaxPointsRecorded() {}
    virtual void DoOnPointsMoved();
    virtual void DoOnStartRecording();
    // The hover hint; the hint unit extends it (script and dimension hints).
    virtual QString MouseHintText();
    // A new bitmap of "Texture Image" on opaque white, tinted with the
    // object's colour when asked (the caller frees it); nil without a picture.
    virtual QImage* GetTexture(bool AColorize);
    // The points were read again from "DigitizerData" (GetPoints). Runs after
    // the reload has finished, while the caller still uses the object: it
    // must not free the object.
    virtual void PointsReloaded() {}
    // Runs in Draw before any painting: kinds that derive points from their
    // content (sizing, centring) write them here, never while painting.
    virtual void PrepareDraw() {}

    // The defaults, with the recording hints in the current language.
    static TRecordOptions ClassRecordOptions();
    static int DefaultTransparency() { return 180; }

    // Points and page.
    TqvPointList* GetPoints();
    static TqvPointList* GetPoints(TqvDrawObject* AObject) { return AObject ? AObject->GetPoints() : nullptr; }
    TqvPage* GetPage() const { return FPage; }
    static TqvPage* GetPage(const TqvDrawObject* AObject) { return AObject ? AObject->FPage : nullptr; }
    void SetPage(TqvPage* AValue);
    // The draw list takes the object out; the object then knows no page.
    void ClearPage() { FPage = nullptr; }
    // The page is going away (destroyed or unloaded) while the object stays:
    // it waits for its page to come back.
    void PageGone();
    // A page arrived in the tree, or got its GUID or name: the objects whose
    // page link found no page and names this one (by GUID, or by name for a
    // path) try their link again. Only those objects are visited.
    static void LinkObjectsWaitingFor(TqvPage* APage);

    void Draw(QImage& ABuffer, const TFloatRect& AViewRect, bool AHideSelection);
    void DrawPoints(QImage& ABuffer, const TFloatRect& AViewRect, bool AHideSelection);
    TFloatRect Bounds() { return GetPoints()->Bounds(); }
    void Move(double OffsetX, double OffsetY);
    void Rotate(const TFloatPoint& APivot, double ADegrees);
    void Flip(TFlipDirection ADirection, const TFloatRect& AAxisRect);
    void RotateSelectedPointsSymbols(double AAmount);
    void SetOrigins(const TFloatPoint& AMousePosition);
    void ClearSelectedPoints();
    bool GetAllowMove();
    void BringToFront();
    void SendToBack();
    void BeginRecord();
    // The hint script runs again at the next request.
    void InvalidateMouseHintText();

    // Cached properties.
    int GetNodeSize();
    TColor GetColor();
    TColor GetTextColor();
    double GetTextHeight();
    QString GetTextHeightUnits();
    QString GetFontName();
    int GetTransparency();
    bool GetVisible();
    QString GetHyperlinkType();
    bool GetMoveLock();
    bool GetLocked();
    double GetLineWidth();
    QString GetLineWidthUnits();
    TLineSide GetLineSide();
    bool GetColorizeTexture();

    void SetColor(TColor AValue);
    void SetTextColor(TColor AValue);
    void SetFontName(const QString& AValue);
    void SetTextHeight(double AValue);
    void SetTransparency(int AValue);
    void SetVisible(bool AValue);
    void SetLocked(bool AValue);
    void SetBoxMode(TBoxMode AValue);

    TRecordOptions RecordOptions;
    bool AllowMove = false;
    bool Highlighted = false;
    // The text of the object's own "Type" property, cached: snapping and
    // drawing ask every object whether it is a section label.
    QString OwnTypeText() { return VarToStringDef(CachedValue(dcType), QString()); }

protected:
    enum TDrawCache { dcNodeSize, dcColor, dcTextColor, dcTextHeight, dcFontName, dcTransparency, dcVisible,
                      dcHyperlinkType, dcMoveLock, dcLocked, dcLineWidth, dcLineSide, dcColorizeTexture,
                      dcTextureWidth, dcTextureHeight, dcBoxMode, dcType, dcCount };
    // The cached value, read again from its property when pending.
    const Value& CachedValue(TDrawCache ACache);

    void PageGUIDChanged();
    void PagePathChanged();
    // Leaves the draw list of the current page (if any).
    void LeavePage();
    void LinkToPage(TqvTreeObject* AResolved, bool AReportChange);
    // Waits for the page that ALink names (an empty text stops waiting).
    void WaitForPage(const QString& ALink);
    // Resolves the page link again for a page that arrived.
    void RetryPageLink();

    TqvPointList* FPoints = nullptr;
    TqvPage* FPage = nullptr;
    Value FCache[dcCount];
    QString FTextHeightUnits;
    QString FLineWidthUnits;
    Value FPointsCache;
    Value FPageGUIDCache;
    Value FPagePathCache;
    // The key this object waits under while its page link finds no page.
    QString FPageWaitKey;
    Value FMouseHintText;
};

inline TqvDrawObject* AsDrawObject(TqvObject* AObject) { return dynamic_cast<TqvDrawObject*>(AObject); }
