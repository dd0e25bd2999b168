/*
 * Keeps a plan page's state in its property list and mirrors the often-read values in fields.
 * Setters write properties; the change hooks then mark the matching fields stale or reread them,
 * and getters fill them again on demand. The picture runs from the "Image" property through a
 * weakly held graphic, with the page's sheet selected in it, to an optional 32-bit buffer built
 * here or by a cancellable worker. The page also tells the objects in its draw list about scale,
 * unit and GUID changes, and lets them go when it is destroyed.
 */
#include "pages/qvPage.h"

#include "model/qvChangeGroups.h"
#include "model/qvImageProperty.h"
#include "model/qvCheckBoxProperty.h"
#include "base/qvNumberFormat.h"
#include "model/qvNumberProperty.h"
#include "model/qvProperties.h"
#include "model/qvPropertyKinds.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "model/qvTextProperty.h"
#include "pages/qvDrawList.h"
#include "pages/qvDrawObjects.h"
#include "pages/qvBitmapHelpers.h"
#include "pages/qvCADGraphic.h"
#include "pages/qvPDFGraphic.h"
#include "pages/qvPageBuffer.h"
#include "pages/qvPagePreview.h"
#include "pages/qvRasterGraphic.h"
#include "pages/qvSections.h"
#include "pages/qvStandardTypes.h"
#include "pages/qvTakeoffItems.h"
#include "storage/qvStorage.h"

#include <QDateTime>
#include <cmath>

// Indexed by TPageRotate, so the order must match that enum: rt270 is 3 and gives 270.
const int PageRotateDeg[4] = {0, 90, 180, 270};

namespace {
// The default also serves when there is no settings object at all, so callers need no null check
// of their own.
Value SettingOr(const QString& AName, const Value& ADefault)
{
    TqvSettings* s = Settings();
    return s ? s->GetSetting(AName, ADefault) : ADefault;
}

// The spelling used for writing. Lookups and the change hooks compare the flat form, here
// "SCALEUNITS", so a renamed property must be changed in both forms.
const QString cScaleUnits = QStringLiteral("Scale Units");
const QString cTakeoffData = QStringLiteral("Takeoff Data");
}

QV_IMPLEMENT_CLASS(TqvPage, TqvTreeObject)
void TqvPage::GetClassIdentifiers(QStringList& AList)
{
    AList.clear();
    AList << QStringLiteral("Page") << QStringLiteral("TqvPage");
}

// Page number and rotation start as pending, which means "not read yet"; GetPageNumber and
// GetRotate fetch them from the properties on first use.
TqvPage::TqvPage()
{
    FDrawList = new TqvDrawObjectList();
    FPageNumber = varPending();
    FRotate = varPending();
}

TqvPage::~TqvPage()
{
    // A running worker only reads its own snapshot: cancelled, it frees its
    // result and ends without waiting for it here.
    StopBufferLoading();
    ForgetPreview();
    // The objects outlive their page in the tree: they forget it and wait
    // for it to be read again.
    while (FDrawList->Count() > 0)
        if (TqvDrawObject* o = FDrawList->Extract(FDrawList->Items(FDrawList->Count() - 1)))
            o->PageGone();
    delete FDrawList;
    FDrawList = nullptr;
}

// ---- Life of the object ----------------------------------------------------------------------

void TqvPage::OnNew()
{
    // An existing "Type" is kept; only a page without one gets "Page".
    if (!Properties()->ByName(QStringLiteral("Type")))
        Properties()->SetValue(QStringLiteral("Type"), Value(QStringLiteral("Page")), TqvTypeProperty::StaticClass(),
                               QStringLiteral("Item"));
    TqvTreeObject::OnNew();
    // Comes after the inherited step because showing the legend may create a child object. With
    // the setting absent the value is false, and no legend is made.
    SetLegendVisible(VarToBoolDef(SettingOr(QStringLiteral("SHOWLEGENDBYDEFAULT"), Value(false)), false));
}

void TqvPage::Delete()
{
    // Deleting the objects or the page can lead back here; a second call must not start the loop
    // again.
    if (Deleting())
        return;
    // Takes the first entry anew each time instead of counting an index, since each deletion is
    // expected to shorten the list.
    while (FDrawList->Count() > 0) {
        TqvDrawObject* o = FDrawList->Items(0);
        o->Delete();
        // An object that stays (its deletion refused) must not stop the loop.
        if (FDrawList->Count() > 0 && FDrawList->Items(0) == o)
            FDrawList->Extract(o);
    }
    TqvTreeObject::Delete();
}

void TqvPage::DoAdded()
{
    TqvTreeObject::DoAdded();
    const QString guid = GetGUID();
    // A copy of the list, so that the loop stays valid even if writing a PageGUID changes the draw
    // list.
    const QList<TqvDrawObject*> snapshot = FDrawList->List();
    // Makes every object on the page carry this page's GUID. Objects that already match, whatever
    // the letter case, are not written, which spares needless property changes.
    for (TqvDrawObject* o : snapshot)
        if (o->Properties()->GetValueStringFlat(QStringLiteral("PAGEGUID"), QString()).compare(guid, Qt::CaseInsensitive) != 0)
            o->Properties()->SetValue(QStringLiteral("PageGUID"), Value(guid), TqvTextProperty::StaticClass());
    // Objects read before this page link to it now.
    TqvDrawObject::LinkObjectsWaitingFor(this);
    // A PDF page's preview is made in the background, once the page is
    // complete (the queue is worked off from the event loop).
    QueuePagePreview(this);
}

void TqvPage::DoChanged(TChangedFlags AFlags)
{
    TqvTreeObject::DoChanged(AFlags);
    // The old numbers are taken before the refresh so that the objects hear of a scale change only
    // when a value really differs. Rewriting 48 as 48.0 invalidates the cache, but both read as 48
    // and ScaleChanged is not called.
    const Value oldX = FScaleX.FValue;
    const Value oldY = FScaleY.FValue;
    if (FScaleX.Status == rfsInvalid)
        RefreshScaleCache(FScaleX, "SCALEX");
    if (FScaleY.Status == rfsInvalid)
        RefreshScaleCache(FScaleY, "SCALEY");
    if (VarToFloatDef(oldX, 0) != VarToFloatDef(FScaleX.FValue, 0) ||
        VarToFloatDef(oldY, 0) != VarToFloatDef(FScaleY.FValue, 0))
        FDrawList->ScaleChanged();
}

// Called for a property whose value may have changed; it updates whatever field mirrors it. Names
// are compared in flat form, upper case without spaces. Scale, page number, rotation and image are
// only marked stale here, while calibration and scale units are read at once.
void TqvPage::DoUpdateRapidFireVariables(TqvProperty* AProperty)
{
    TqvTreeObject::DoUpdateRapidFireVariables(AProperty);
    const QString& flat = AProperty->NameFlat();
    // Both axes go stale together because each getter can fall back to the other one. A cache that
    // is being loaded is left alone, so the load can finish and set its own status.
    if (flat == QLatin1String("SCALEX") || flat == QLatin1String("SCALEY")) {
        if (FScaleX.Status == rfsValid)
            FScaleX.Status = rfsInvalid;
        if (FScaleY.Status == rfsValid)
            FScaleY.Status = rfsInvalid;
    } else if (flat == QLatin1String("PAGE#")) {
        FPageNumber = varPending();
    } else if (flat == QLatin1String("ROTATE")) {
        FRotate = varPending();
    } else if (flat == QLatin1String("IMAGE")) {
        AProperty->SetRequired(true);
        // Forgets the graphic so that the next GetImage asks the property again instead of
        // returning the previous picture.
        FImage.reset();
    } else if (flat.startsWith(QLatin1String("DIGITIZERTABLET"))) {
        RefreshCalibration(flat);
    } else if (flat == QLatin1String("SCALEUNITS")) {
        const QString units = AProperty->ResultAsString();
        if (units != FScaleUnits)
            FScaleUnits = units;
    } else if (flat == QLatin1String("GUID") || flat == QLatin1String("NAME")) {
        // The page can now be found under its new GUID or name.
        TqvDrawObject::LinkObjectsWaitingFor(this);
    }
}

// A removed scale or page number must not live on in its cache. The next read finds no property
// and gets 0.
void TqvPage::PropertyRemoved(TqvProperty* AProperty)
{
    TqvTreeObject::PropertyRemoved(AProperty);
    const QString& flat = AProperty->NameFlat();
    if (flat == QLatin1String("SCALEX") || flat == QLatin1String("SCALEY")) {
        FScaleX.Status = rfsInvalid;
        FScaleY.Status = rfsInvalid;
    } else if (flat == QLatin1String("PAGE#")) {
        FPageNumber = Value();
    }
}

// Returns true when the function name is known, even if it failed; failure is told through AError.
// The inherited functions are tried first, and false lets the caller look elsewhere.
bool TqvPage::CalculateFormulaFunction(const QString& AFunction, const QString& AParams, bool APassive,
                                       Value& AResult, bool& AError)
{
    if (TqvTreeObject::CalculateFormulaFunction(AFunction, AParams, APassive, AResult, AError))
        return true;
    const bool width = AFunction.compare(QLatin1String("PageWidth"), Qt::CaseInsensitive) == 0;
    if (!width && AFunction.compare(QLatin1String("PageHeight"), Qt::CaseInsensitive) != 0)
        return false;
    // A passive evaluation must not open the picture, which could be slow or prompt for a
    // password, so it ends as an error before ImageWidth is reached.
    if (APassive) {
        AError = true;
        return true;
    }
    if (!AParams.trimmed().isEmpty()) {
        AError = true;
        AResult = Value(QStringLiteral("Error - No Params Allowed"));
        return true;
    }
    AResult = Value(int32_t(width ? ImageWidth() : ImageHeight()));
    return true;
}

QString TqvPage::DefaultScaleUnits()
{
    if (VarToStringDef(GetMeasurementType(), QString()).compare(QLatin1String("English"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("FT");
    return VarToStringDef(SettingOr(QStringLiteral("DEFAULTMETRICUNITS"), Value(QStringLiteral("M"))),
                          QStringLiteral("M"));
}

QString TqvPage::ScaleUnitsOrDefault()
{
    const QString units = Properties()->GetValueStringFlat(QStringLiteral("SCALEUNITS"), QString());
    return units.isEmpty() ? DefaultScaleUnits() : units;
}

// Unlike ScaleUnitsOrDefault this creates the property when it is missing and writes the default
// into it, so the page holds a fixed unit from then on.
QString TqvPage::AuditScaleUnits()
{
    TqvProperty* p = Properties()->FindOrNew(cScaleUnits, TqvTextProperty::StaticClass(), cTakeoffData);
    const QString units = p->ResultAsString();
    if (!units.isEmpty())
        return units;
    const QString formula = DefaultScaleUnits();
    p->SetFormula(formula);
    return formula;
}

// ---- Scale --------------------------------------------------------------------------------------

void TqvPage::RefreshScaleCache(TqvRapidFireVariable& ACache, const char* AFlatName)
{
    // The loading mark guards against re-entry: if reading the property leads back to CachedScale,
    // that call sees a status other than invalid and returns the previous value instead of
    // recursing.
    ACache.Status = rfsLoading;
    ACache.FValue = Value(Properties()->GetValueFloatFlat(QLatin1String(AFlatName), 0));
    ACache.Status = rfsValid;
}

double TqvPage::CachedScale(TqvRapidFireVariable& ACache, const char* AFlatName)
{
    if (ACache.Status == rfsInvalid)
        RefreshScaleCache(ACache, AFlatName);
    return VarToFloatDef(ACache.FValue, 0);
}

// A page scaled only vertically still gives a usable horizontal scale: with ScaleX 0 and ScaleY 48
// the result is 48.
double TqvPage::GetScaleX()
{
    const double x = CachedScale(FScaleX, "SCALEX");
    return x != 0 ? x : VarToFloatDef(FScaleY.FValue, 0);
}

double TqvPage::GetScaleY()
{
    const double y = CachedScale(FScaleY, "SCALEY");
    return y != 0 ? y : VarToFloatDef(FScaleX.FValue, 0);
}

// Tests this axis alone, without the fallback of GetScaleX, so a page with only ScaleY set answers
// false here although GetScaleX returns a value.
bool TqvPage::XScaled() { return CachedScale(FScaleX, "SCALEX") > 0; }

bool TqvPage::YScaled() { return CachedScale(FScaleY, "SCALEY") > 0; }

namespace {
// Shared by both axes. The update bracket is closed on the exception path too, since an unmatched
// BeginUpdate would leave the list in its updating state.
void SetScaleProperty(TqvPage* APage, const QString& AName, double AValue)
{
    TqvPropertyList* list = APage->Properties();
    list->BeginUpdate();
    try {
        TqvProperty* p = list->FindOrNew(AName, TqvNumberProperty::StaticClass(), QString());
        p->SetDecimalPlaces(QString());
        // The formula is a stored number text: "." whatever the locale.
        p->SetFormula(FloatToStrDot(AValue));
        p->SetSystemHidden(true);
        // Raised inside the update bracket with the scale flag, so listeners can tell a scale
        // change from other property changes.
        APage->Changed({cfScale});
    } catch (...) {
        list->EndUpdate();
        throw;
    }
    list->EndUpdate();
}
}

void TqvPage::SetScaleX(double AValue) { SetScaleProperty(this, QStringLiteral("ScaleX"), AValue); }

void TqvPage::SetScaleY(double AValue) { SetScaleProperty(this, QStringLiteral("ScaleY"), AValue); }

bool TqvPage::AssureIsScaled()
{
    if (IsScaled())
        return true;
    // The query reports no result here, so the scale is tested again afterwards; the user may have
    // given none.
    PointerTools()->QueryPageScale(this);
    return IsScaled();
}

void TqvPage::SetScaleUnits(const QString& AValue)
{
    // Must be read before the property is written, as it names the unit the existing measurements
    // are in. It includes the default, so setting "ft" on an English page with empty units counts
    // as no change.
    const QString before = ScaleUnitsOrDefault();
    Properties()->SetValue(cScaleUnits, Value(AValue), TqvTextProperty::StaticClass(), cTakeoffData);
    if (!AValue.isEmpty() && before.compare(AValue, Qt::CaseInsensitive) != 0)
        MeasurementsFollowUnits(before);
}

// Works in two passes: first each section on the page takes the new unit, then the items that own
// those sections are considered. The items wait because one item can have several sections here
// and must be judged once, after all of them have changed.
void TqvPage::MeasurementsFollowUnits(const QString& AFromUnits)
{
    if (!FDrawList)
        return;
    const QString units = ScaleUnitsOrDefault();
    auto same = [](const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) == 0; };
    QList<TqvTakeoffItem*> items;
    for (TqvDrawObject* o : FDrawList->List()) {
        auto* section = dynamic_cast<TqvSection*>(o);
        if (!section)
            continue;
        FollowScaleUnits(section, units, AFromUnits);
        TqvTakeoffItem* item = section->ParentTakeoffItem();
        // Only an item that is the section's direct parent is collected, and only once.
        if (item && section->Parent() == item && !items.contains(item))
            items << item;
    }
    for (TqvTakeoffItem* item : items) {
        const QString was = item->Properties()->GetValueStringFlat(QStringLiteral("SCALEUNITS"), QString());
        // Skips an item already in the new unit, and one explicitly in some third unit, which is
        // not this page's to change. An empty unit is treated as the old one.
        if (same(was, units) || (!was.isEmpty() && !same(was, AFromUnits)))
            continue;
        // The item follows only if each of its sections lies on a page in the new unit. If this
        // page goes from FT to M while another section sits on an FT page, the item stays in FT; a
        // section without a page also holds it back.
        bool allHere = true;
        for (TqvObject* o : item->Items()->List())
            if (auto* s = dynamic_cast<TqvSection*>(o))
                allHere = allHere && s->GetPage() && same(s->GetPage()->ScaleUnitsOrDefault(), units);
        if (allHere)
            item->MeasuredIn(units);
    }
}

// ---- Page number and rotation --------------------------------------------------------------

int TqvPage::GetPageNumber()
{
    // Pending means changed or never read, empty means the property was removed; both lead to a
    // fresh read, with 0 as the default.
    if (VarIsPending(FPageNumber) || FPageNumber.IsEmpty())
        FPageNumber = Value(Properties()->GetValueIntFlat(QStringLiteral("PAGE#"), 0));
    return VarToIntDef(FPageNumber, 0);
}

TPageRotate TqvPage::GetRotate()
{
    if (VarIsPending(FRotate))
        FRotate = Value(Properties()->GetValueFloatFlat(QStringLiteral("ROTATE"), 0));
    // Snaps free angles to the nearest quarter, each limit belonging to the lower range: 45 gives
    // rt0, 46 gives rt90, 315 gives rt270 and 316 gives rt0 again.
    const double r = VarToFloatDef(FRotate, 0);
    if (r > 315)
        return rt0;
    if (r > 225)
        return rt270;
    if (r > 135)
        return rt180;
    if (r > 45)
        return rt90;
    return rt0;
}

void TqvPage::SetRotate(TPageRotate AValue)
{
    Properties()->SetValue(QStringLiteral("Rotate"), Value(int32_t(PageRotateDeg[AValue])),
                           TqvNumberProperty::StaticClass());
}

// ---- Image ---------------------------------------------------------------------------------------

std::shared_ptr<TqvGraphic> TqvPage::GetImage()
{
    // The weak reference works only while something else holds the graphic. Once that is gone,
    // lock fails and the picture is fetched from the property again.
    if (std::shared_ptr<TqvGraphic> cached = FImage.lock())
        return cached;
    TqvProperty* p = Properties()->ByNameFlat(QStringLiteral("IMAGE"));
    std::shared_ptr<TqvGraphic> g = p ? GraphicSharedFromVar(p->GetResultValue()) : nullptr;
    FImage = g;
    return g;
}

std::shared_ptr<TqvGraphic> TqvPage::SheetImage()
{
    std::shared_ptr<TqvGraphic> g = GetImage();
    // The sheet is selected on each call, so a changed page number takes effect without loading
    // the graphic again.
    if (g)
        SelectPageSheet(*g, GetPageNumber());
    return g;
}

namespace {
// The size a page reports for its graphic: CAD drawings are scaled to 2160
// wide (the quotient first, as stored pages were measured with it).
bool ReportedSize(TqvGraphic& AGraphic, int& AWidth, int& AHeight)
{
    const int w = AGraphic.Width();
    const int h = AGraphic.Height();
    if (!AGraphic.GraphicClass()->InheritsFrom(TsgCADImageClass())) {
        AWidth = w;
        AHeight = h;
        return true;
    }
    // Guards the division below. The outputs stay as they were, and the caller keeps its last
    // size.
    if (w <= 0)
        return false;
    // A drawing 1080 wide and 540 high gives a factor of 2 and is reported as 2160 by 1080.
    const double q = 2160.0 / double(w);
    AWidth = int(std::trunc(double(w) * q));
    AHeight = int(std::trunc(double(h) * q));
    return true;
}
}

int TqvPage::ImageWidth()
{
    // Asking for the width refreshes both sides, and a changed size is stored with its properties
    // as a side effect. Without a graphic the stored value is returned.
    int w = FImageWidth, h = FImageHeight;
    try {
        if (std::shared_ptr<TqvGraphic> g = SheetImage(); g && ReportedSize(*g, w, h))
            ImageSizeChanged(w, h);
    } catch (const EqvException&) {
        // A sheet that cannot be opened keeps the last size.
    }
    return FImageWidth;
}

int TqvPage::ImageHeight()
{
    // Called for its refresh only; it updates the height along with the width.
    ImageWidth();
    return FImageHeight;
}

void TqvPage::ImageSizeChanged(int AWidth, int AHeight)
{
    struct Side
    {
        // A reference, so the loop below writes straight into the page's own member.
        int& Field;
        int Value;
        const char* Name;
        const char* Formula;
    };
    const Side sides[] = {{FImageWidth, AWidth, "PageWidth", "[!PageWidth]"},
                          {FImageHeight, AHeight, "PageHeight", "[!PageHeight]"}};
    // The size follows the picture, which a view may read first: no undo
    // step of its own, and none of the command that happens to run.
    BeginNotUndoable();
    for (const Side& s : sides) {
        if (s.Field == s.Value)
            continue;
        // Stored before the formula is set: evaluating it runs CalculateFormulaFunction, which
        // calls ImageWidth and so comes back here. That inner call must find this side already
        // equal, or it would not come to rest.
        s.Field = s.Value;
        TqvProperty* p = Properties()->FindOrNew(QLatin1String(s.Name), TqvNumberProperty::StaticClass(), QString());
        p->SetFormula(QLatin1String(s.Formula));
        p->SetSystemLocked(true);
        p->Invalidate();
    }
    EndNotUndoable();
}

// ---- Buffers -------------------------------------------------------------------------------------

void TqvPage::StopBufferLoading()
{
    if (FLoadBufferThread) {
        // Cancelling comes first, as dropping this shared pointer alone would not tell the worker
        // to stop.
        FLoadBufferThread->Cancel();
        FLoadBufferThread.reset();
    }
}

// Any running worker is stopped first, since its result may belong to an earlier picture or
// rotation. Resolution and sheet are then set up even when no buffer is wanted, because drawing
// from the graphic depends on them too.
void TqvPage::LoadImageBuffers()
{
    StopBufferLoading();
    std::shared_ptr<TqvGraphic> g = GetImage();
    if (!g)
        return;
    const TqvGraphicClass* c = g->GraphicClass();
    if (c->InheritsFrom(TqvRasterGraphicClass())) {
        // Rounds to whole dots per inch, so 199.6 becomes 200.
        FDPI.X = int(std::nearbyint(g->DpiX()));
        FDPI.Y = int(std::nearbyint(g->DpiY()));
    } else if (c->InheritsFrom(TqvPDFGraphicClass())) {
        FDPI.X = 72;
        FDPI.Y = 72;
    } else {
        // Zero means that the resolution is unknown, and HasDPI then answers false.
        FDPI.X = 0;
        FDPI.Y = 0;
    }
    FDPI.Loaded = true;
    PrepareSheet(*g);
    TqvSettings* s = Settings();
    // Without a settings object buffering counts as on, and the buffer is built on this thread,
    // since the worker must be asked for by a setting.
    if (!(s ? s->ImageOptimize_Buffer() : true))
        return;
    if (s && s->ImageOptimize_LoadInThread()) {
        // An existing buffer is kept in worker mode; to have it rebuilt, it must be cleared first.
        if (FImageBuffer32.isNull())
            StartBufferLoading();
        return;
    }
    BuildImageBufferHere(*g);
}

// Builds the new buffer completely, with rotation applied, before the old one is replaced. If a
// step fails the new buffer is null, and the page then draws from its graphic.
void TqvPage::BuildImageBufferHere(TqvGraphic& AGraphic)
{
    // PDF and CAD pages draw from their graphic at every zoom: a buffer would
    // never be shown.
    if (!UsesPageBuffer(AGraphic))
        return;
    QImage buffer;
    if (AGraphic.GraphicClass()->InheritsFrom(TqvRasterGraphicClass())) {
        DownsizeTifImage(AGraphic, buffer, true);
    } else {
        try {
            // Works on a snapshot of the sheet, as the worker does; a sheet that cannot be read
            // leaves the buffer null instead of passing the error on.
            FillPageBuffer(PageSheetSnapshot(AGraphic, GetPageNumber()), buffer, AlwaysOptimizePageBuffers());
        } catch (const EqvException&) {
            buffer = QImage();
        }
    }
    if (!TurnPageBuffer(buffer, GetRotate()))
        buffer = QImage();
    TqvSettings* s = Settings();
    if (!buffer.isNull() && s && s->ImageOptimize_UseTempFile())
        buffer = MapImageToTempFile(buffer);
    // The old pixels are released even when the new buffer is null, so a stale image is never
    // shown.
    FreeBitmap32InThreadAndNil(FImageBuffer32);
    FImageBuffer32 = std::move(buffer);
}

void TqvPage::StartBufferLoading()
{
    StopBufferLoading();
    std::shared_ptr<TqvGraphic> g = GetImage();
    if (!g)
        return;
    // Pixels and rotation are taken here, on the calling thread, so the worker need not read the
    // graphic or the page's properties while they may change. A null snapshot starts no worker.
    QImage sheet = PageSheetSnapshot(*g, GetPageNumber());
    if (!sheet.isNull())
        FLoadBufferThread = TLoadBufferThread::Start(this, std::move(sheet), GetRotate());
}

void TqvPage::ClearImageBuffers()
{
    // Never raises: each step is tried on its own and the rest goes on.
    try {
        StopBufferLoading();
    } catch (...) {
        FLoadBufferThread.reset();
    }
    try {
        // The picture is reloaded from the storage when next needed; one that
        // no storage holds stays, or it would be lost.
        if (auto* p = dynamic_cast<TqvLargeImageProperty*>(Properties()->ByNameFlat(QStringLiteral("IMAGE"))))
            if (TqvStorage::NearestStorage(this, false))
                p->ClearBuffer();
    } catch (...) {
    }
    // The page's own references go last, after the property had its chance to drop the picture, so
    // the next GetImage starts from the property.
    FImage.reset();
    FreeBitmap32InThreadAndNil(FImageBuffer32);
}

void TqvPage::ClearUnsedImageBuffers()
{
    if (VisibleCount() == 0)
        ClearImageBuffers();
}

// ---- Zoom -------------------------------------------------------------------------------------

void TqvPage::SetZoomRect(const TFloatRect& AValue)
{
    if (AValue == FZoomRect)
        return;
    // Moving the view should not fill the undo list, hence the bracket. BeforeChanged must run
    // while the old rectangle is still in place, and the flag tells listeners that the picture
    // itself is unchanged.
    BeginNotUndoable();
    BeforeChanged({});
    FZoomRect = AValue;
    Changed({cfNoInvalidateImage});
    EndNotUndoable();
}

// Only the low 32 bits of the millisecond clock are kept. They wrap after about 49.7 days, so
// compare ticks by unsigned subtraction, not by size.
void TqvPage::Zoomed() { FZoomTick = uint32_t(QDateTime::currentMSecsSinceEpoch()); }

// ---- Digitizer tablet ---------------------------------------------------------------------------

void TqvPage::RefreshCalibration(const QString& AFlat)
{
    TqvPropertyList* p = Properties();
    auto intOf = [p](const char* AName) { return p->GetValueIntFlat(QLatin1String(AName), 0); };
    auto roundedOf = [p](const char* AName) {
        return double(std::nearbyint(p->GetValueFloatFlat(QLatin1String(AName), 0)));
    };
    if (AFlat == QLatin1String("DIGITIZERTABLETCALIBRATED"))
        FDigitizerTabletCalibrated = p->GetValueBoolFlat(AFlat, false);
    else if (AFlat == QLatin1String("DIGITIZERTABLETRECTLEFT"))
        FDigCalibrationRect.Left = intOf("DIGITIZERTABLETRECTLEFT");
    else if (AFlat == QLatin1String("DIGITIZERTABLETRECTTOP"))
        FDigCalibrationRect.Top = intOf("DIGITIZERTABLETRECTTOP");
    else if (AFlat == QLatin1String("DIGITIZERTABLETRECTRIGHT"))
        FDigCalibrationRect.Right = intOf("DIGITIZERTABLETRECTRIGHT");
    else if (AFlat == QLatin1String("DIGITIZERTABLETRECTBOTTOM"))
        FDigCalibrationRect.Bottom = intOf("DIGITIZERTABLETRECTBOTTOM");
    else if (AFlat == QLatin1String("DIGITIZERTABLETIMAGERECTLEFT"))
        FDigCalibrationImageRect.Left = roundedOf("DIGITIZERTABLETIMAGERECTLEFT");
    else if (AFlat == QLatin1String("DIGITIZERTABLETIMAGERECTTOP"))
        FDigCalibrationImageRect.Top = roundedOf("DIGITIZERTABLETIMAGERECTTOP");
    else if (AFlat == QLatin1String("DIGITIZERTABLETIMAGERECTRIGHT"))
        FDigCalibrationImageRect.Right = roundedOf("DIGITIZERTABLETIMAGERECTRIGHT");
    else if (AFlat == QLatin1String("DIGITIZERTABLETIMAGERECTBOTTOM"))
        FDigCalibrationImageRect.Bottom = roundedOf("DIGITIZERTABLETIMAGERECTBOTTOM");
}

// Writes only the property; the cached flag follows through DoUpdateRapidFireVariables and
// RefreshCalibration. The two rectangle setters below work the same way.
void TqvPage::SetDigitizerTabletCalibrated(bool AValue)
{
    Properties()->SetValue(QStringLiteral("Digitizer Tablet Calibrated"), Value(AValue),
                           TqvCheckBoxProperty::StaticClass());
}

void TqvPage::SetDigCalibrationRect(const TRect& AValue)
{
    TqvPropertyList* p = Properties();
    p->BeginUpdate();
    // Four separate properties make up the rectangle; the update bracket groups their writes.
    p->SetValue(QStringLiteral("DigitizerTabletRectLeft"), Value(AValue.Left), TqvNumberProperty::StaticClass());
    p->SetValue(QStringLiteral("DigitizerTabletRectTop"), Value(AValue.Top), TqvNumberProperty::StaticClass());
    p->SetValue(QStringLiteral("DigitizerTabletRectRight"), Value(AValue.Right), TqvNumberProperty::StaticClass());
    p->SetValue(QStringLiteral("DigitizerTabletRectBottom"), Value(AValue.Bottom), TqvNumberProperty::StaticClass());
    p->EndUpdate();
}

void TqvPage::SetDigCalibrationImageRect(const TFloatRect& AValue)
{
    TqvPropertyList* p = Properties();
    p->BeginUpdate();
    p->SetValue(QStringLiteral("DigitizerTabletImageRectLeft"), Value(AValue.Left), TqvNumberProperty::StaticClass());
    p->SetValue(QStringLiteral("DigitizerTabletImageRectTop"), Value(AValue.Top), TqvNumberProperty::StaticClass());
    p->SetValue(QStringLiteral("DigitizerTabletImageRectRight"), Value(AValue.Right), TqvNumberProperty::StaticClass());
    p->SetValue(QStringLiteral("DigitizerTabletImageRectBottom"), Value(AValue.Bottom),
                TqvNumberProperty::StaticClass());
    p->EndUpdate();
}

void TqvPage::DigitizerToImage(const TPoint& ATabletPoint, TFloatPoint& AResult) const
{
    if (!FDigitizerTabletCalibrated)
        return;
    const TRect& R = FDigCalibrationRect;
    const TFloatRect& I = FDigCalibrationImageRect;
    // One axis of the mapping; the start of the range maps exactly to its image
    // start (no division when the tablet range is empty).
    auto map = [](double AStart, double AEnd, int AValue, int ARangeStart, int ARangeEnd) {
        // Linear interpolation: with a tablet range of 0 to 1000 and an image range of 0 to 2000,
        // tablet value 250 gives 0 + 2000 * 250 / 1000 = 500.
        if (AValue == ARangeStart)
            return AStart;
        return AStart + (AEnd - AStart) * double(AValue - ARangeStart) / double(ARangeEnd - ARangeStart);
    };
    // A left edge greater than the right one is the sign of a turned tablet. The image's X then
    // comes from the tablet's Y, and the other way round.
    if (R.Left > R.Right) {
        // The tablet is turned: its axes cross.
        AResult.X = map(I.Left, I.Right, ATabletPoint.Y, R.Top, R.Bottom);
        AResult.Y = map(I.Top, I.Bottom, ATabletPoint.X, R.Left, R.Right);
    } else {
        AResult.X = map(I.Left, I.Right, ATabletPoint.X, R.Left, R.Right);
        AResult.Y = map(I.Top, I.Bottom, ATabletPoint.Y, R.Top, R.Bottom);
    }
}

// ---- Legend -------------------------------------------------------------------------------------

TqvDrawObject* TqvPage::LegendObject() { return AsDrawObject(Items()->ByName(QStringLiteral("Legend"))); }

int TqvPage::VisibleCount()
{
    IqvFormBroadcaster* forms = qvFormList();
    // Without a form list no view is counted, and ClearUnsedImageBuffers then frees the page's
    // buffers.
    return forms ? forms->PlanViewsShowing(this) : 0;
}

bool TqvPage::GetLegendVisible()
{
    TqvDrawObject* legend = LegendObject();
    return legend && legend->GetVisible();
}

// Hiding keeps an existing legend as a child and only makes it invisible; DeleteLegend is what
// removes it. A legend is created only when it is to be shown.
void TqvPage::SetLegendVisible(bool AValue)
{
    TqvTreeObject* child = Items()->ByName(QStringLiteral("Legend"));
    if (!child) {
        if (!AValue)
            return;
        // The page legend kind registers itself under "PageLegend"; without it
        // there is no legend to show.
        TqvClass legendClass = FindQvClass(QStringLiteral("PageLegend"));
        if (legendClass && legendClass->InheritsFrom(TqvDrawObject::StaticClass()))
            TqvDrawObject::NewOnPage(legendClass, this, this, QStringLiteral("Legend"), QStringLiteral("Legend"));
        return;
    }
    TqvDrawObject* legend = AsDrawObject(child);
    // A child named "Legend" that is no draw object is left untouched.
    if (!legend)
        return;
    // Ties the legend to this page before it is shown, in case it carries another page's GUID.
    legend->Properties()->SetValue(QStringLiteral("PageGUID"), Value(GetGUID()), TqvTextProperty::StaticClass());
    legend->SetVisible(AValue);
}

void TqvPage::DeleteLegend()
{
    TqvTreeObject* child = Items()->ByName(QStringLiteral("Legend"));
    if (!child)
        return;
    // The deletion gets a named change group of its own, opened only once a legend is known to
    // exist, so no empty group is posted.
    NewChangeGroup(QStringLiteral("Hide Legend"));
    child->Delete();
    PostChanges();
}
