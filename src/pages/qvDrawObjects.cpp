/*
 * Implements the base of the objects drawn on a page: their points, their link to the page and
 * their drawing properties. Changed properties are mostly just marked pending and read again when
 * next asked for, while points travel both ways between FPoints and the "DigitizerData" text, with
 * a loading mark that stops one direction from triggering the other. The page link is resolved
 * from a GUID or path; objects whose page is not there yet wait in a table until
 * LinkObjectsWaitingFor is called for it. Scripts may delete the object, so methods that run them
 * watch their own pointer.
 */
#include "pages/qvDrawObjects.h"

#include "model/qvProperties.h"
#include "model/qvPropertyKinds.h"
#include "model/qvServices.h"
#include "base/qvLocalize.h"
#include "base/qvWindows.h"
#include "pages/qvDrawList.h"
#include "pages/qvPage.h"
#include "base/qvMeasurement.h"
#include "model/qvScriptProperty.h"
#include "model/qvValue.h"
#include "pages/qvGraphic.h"
#include "pages/qvRaster.h"

#include <QPainter>

#include <QHash>
#include <QSet>
#include <memory>

// While true, selecting an object leaves the page's focus where it is; deselecting the focused
// object still clears it.
bool DisableFocusingOnSetSelected = false;

namespace {
TqvDrawSettingReader& settingReader()
{
    static TqvDrawSettingReader reader;
    return reader;
}

Value Setting(const QString& AFlatName, QString* AUnits = nullptr)
{
    // Cleared up front, so the caller does not see old units when no reader is set.
    if (AUnits)
        AUnits->clear();
    return settingReader() ? settingReader()(AFlatName, AUnits) : Value();
}

// Flat property names of the caches, in cache order.
const char* const cCacheNames[] = {"NODESIZE", "COLOR", "TEXTCOLOR", "TEXTHEIGHT", "FONTNAME", "TRANSPARENCY",
                                   "VISIBLE", "HYPERLINKTYPE", "MOVELOCK", "LOCKED", "LINEWIDTH", "LINESIDE",
                                   "COLORIZETEXTURE", "TEXTUREWIDTH", "TEXTUREHEIGHT", "BOXMODE", "TYPE"};

// The Windows virtual-key code of the Alt key. Holding it lets GetAllowMove pass locked objects.
constexpr int VK_MENU = 0x12;

// Objects whose page link found no page yet, by the key their page brings
// along: its GUID, or a backslash and its name for a page path. A page that
// arrives visits only the objects under its own keys. Never freed: objects
// may leave it while the program's statics are torn down.
QHash<QString, QSet<TqvDrawObject*>>& waitingForPage()
{
    static auto* waiting = new QHash<QString, QSet<TqvDrawObject*>>();
    return *waiting;
}

// Upper case makes the lookup independent of how the GUID was typed. An empty GUID gives an empty
// key, which means none.
QString GUIDKey(const QString& AGUID) { return AGUID.trimmed().toUpper(); }

QString NameKey(const QString& AName)
{
    // The leading backslash keeps page names apart from GUID keys in the shared table.
    const QString name = AName.trimmed();
    return name.isEmpty() ? QString() : QLatin1Char('\\') + name.toUpper();
}

// The key of the page a link text names: its last segment, a GUID or a
// name. Links that end in a function, a parent or a type name no page by
// themselves: they get no key.
QString PageLinkKey(const QString& ALink)
{
    // "\Job\Pages\Floor 1\" loses its closing backslash, leaves "Floor 1" as the last segment and
    // becomes "\FLOOR 1". A last segment in braces is treated as a GUID and merely put in upper
    // case.
    QString last = ALink.trimmed();
    if (last.endsWith(QLatin1Char('\\')))
        last.chop(1);
    last = last.mid(last.lastIndexOf(QLatin1Char('\\')) + 1).trimmed();
    if (last.isEmpty() || last == QLatin1String("..") || last.startsWith(QLatin1Char('!')) ||
        last.startsWith(QLatin1Char('*')))
        return QString();
    if (last.startsWith(QLatin1Char('{')) && last.endsWith(QLatin1Char('}')))
        return GUIDKey(last);
    return NameKey(last);
}
}

void SetDrawSettingReader(TqvDrawSettingReader AReader) { settingReader() = std::move(AReader); }

void ExecuteObjectScript(TqvTreeObject* AObject, const QString& AName, const QStringList& AParams)
{
    // The tree's own runner: the property's dialect, its constants and the
    // "Execute" language, as for every other tree script.
    if (AObject)
        AObject->ExecuteScript(AName, AParams);
}

TRecordOptions TqvDrawObject::ClassRecordOptions()
{
    TRecordOptions r;
    r.ToolHint = rs(111, r.ToolHint);
    r.ToolHintFreehand = rs(109, r.ToolHintFreehand);
    return r;
}

// ---- TqvDrawObject ---------------------------------------------------------------------

QV_IMPLEMENT_CLASS(TqvDrawObject, TqvTreeObject)
void TqvDrawObject::GetClassIdentifiers(QStringList& AList)
{
    AList.clear();
    AList << QStringLiteral("TqvDrawObject");
}

TqvDrawObject::TqvDrawObject()
{
    FPoints = new TqvPointList(this);
    // Kinds with other options assign their class's options in their own
    // constructors.
    RecordOptions = ClassRecordOptions();
}

TqvDrawObject::~TqvDrawObject()
{
    // The waiting table and the draw list both hold plain pointers to this object, so it has to
    // leave them before it is gone.
    WaitForPage(QString());
    LeavePage();
    delete FPoints;
    FPoints = nullptr;
}

TqvDrawObject* TqvDrawObject::NewOnPage(TqvClass AClass, TqvTreeObject* AParent, TqvPage* AParentPage,
                                        const QString& AName, const QString& AType, bool Temporary)
{
    // Gives null when the class is missing, cannot create instances or does not produce a draw
    // object.
    auto* obj = AsDrawObject(AClass && AClass->CreateInstance ? AClass->CreateInstance() : nullptr);
    if (!obj)
        return nullptr;
    if (Temporary)
        obj->FTreeObjectState |= tosTemporary;
    TqvTreeObject* job = OpenJob();
    // Scripts run further down; the guard keeps the job pointer valid for the closing EndUpdate.
    TqvMonitorGuard<TqvTreeObject> jobGuard(job);
    TqvObject::BeginUpdate(job);
    try {
        obj->BeginUpdate();
        obj->FLoaded = true;
        obj->FChildListLoaded = true;
        obj->FIsNew = true;
        ForceGUID(obj, NewGUIDText());
        obj->Properties()->SetValue(QStringLiteral("Type"), Value(AType.isEmpty() ? obj->DefaultClassIdentifier() : AType),
                                    TqvTypeProperty::StaticClass(), QStringLiteral("Item"));
        if (AParentPage) {
            obj->Properties()->SetValue(QStringLiteral("PageGUID"), Value(AParentPage->GetGUID()),
                                        TqvTextProperty::StaticClass());
            // Called directly because the object is inside its own update, where a changed
            // PageGUID is just marked pending. Without the link made here BringToFront would find
            // no page and do nothing.
            obj->PageGUIDChanged();
            obj->BeginNotUndoable();
            obj->BringToFront();
            obj->EndNotUndoable();
        }
        if (AParent) {
            // Under a parent the object gets a name in any case, such as "New " plus its class
            // identifier. Without a parent an empty AName leaves it unnamed.
            obj->SetName(AName.isEmpty() ? QStringLiteral("New ") + obj->DefaultClassIdentifier() : AName);
            obj->SetOrderIndex(NOT_SET);
            AParent->Items()->Add(obj);
        } else if (!AName.isEmpty()) {
            obj->SetName(AName);
        }
        obj->EndUpdate();
        // Runs after the object's own update has ended, so links and caches are settled, but still
        // inside the job's update.
        obj->OnNew();
    } catch (...) {
        TqvObject::EndUpdate(job);
        throw;
    }
    TqvObject::EndUpdate(job);
    return obj;
}

// ---- Overrides ------------------------------------------------------------------------------

void TqvDrawObject::SetSelected(bool AValue)
{
    if (FPage) {
        TqvDrawObjectList* list = FPage->GetDrawList();
        // Uses FocusedRaw below, since GetFocusedObject could pick and store another selected
        // object while this one is merely being compared.
        if (AValue && !DisableFocusingOnSetSelected)
            list->SetFocusedObject(this);
        else if (!AValue && list->FocusedRaw() == this)
            list->SetFocusedObject(nullptr);
    }
    TqvTreeObject::SetSelected(AValue);
    if (!AValue) {
        // A deselected object keeps neither its permission to move nor selected points. FPoints is
        // used directly, so deselecting does not load pending point text.
        AllowMove = false;
        if (FPoints)
            FPoints->ClearSelected();
    }
}

void TqvDrawObject::DoEndUpdate()
{
    TqvTreeObject::DoEndUpdate();
    // Ends of nested updates return here; page links marked pending are resolved when the
    // outermost update closes.
    if (Updating())
        return;
    if (VarIsPending(FPagePathCache))
        PagePathChanged();
    if (VarIsPending(FPageGUIDCache))
        PageGUIDChanged();
}

void TqvDrawObject::DoChanged(TChangedFlags AFlags)
{
    TqvTreeObject::DoChanged(AFlags);
    if (!(AFlags.Contains(cfPoint) || AFlags.Contains(cfPointAdded) || AFlags.Contains(cfPointRemoved)))
        return;
    // Loading, or writing (or reading) our own text: nothing to store.
    if (Loading() || VarIsLoading(FPointsCache) || !FPoints)
        return;
    // Arcs are brought up to date first, so the stored text describes the current shape.
    FPoints->ValidateArcs();
    // The mark makes DoUpdateRapidFireVariables ignore the write below. Otherwise the object's own
    // text would count as a foreign change and be read back into the points.
    FPointsCache = varLoading();
    try {
        Properties()->SetValue(QStringLiteral("DigitizerData"), Value(FPoints->AsXML()), TqvTextProperty::StaticClass());
    } catch (...) {
        // Without this reset the mark would stay after a failure, and later point changes would
        // return early above and go unsaved.
        FPointsCache = Value();
        throw;
    }
    FPointsCache = Value();
}

void TqvDrawObject::Delete()
{
    if (Deleting())
        return;
    // Its deletion scripts still see the object on its page; it leaves the
    // page afterwards (the destructor does so when the object was freed).
    TqvDrawObject* self = this;
    // The base Delete may free this object. The guard then clears self, and no member may be
    // touched afterwards.
    TqvMonitorGuard<TqvDrawObject> guard(self);
    TqvTreeObject::Delete();
    if (self)
        LeavePage();
}

void TqvDrawObject::OnNew() { TqvTreeObject::OnNew(); }

void TqvDrawObject::DoUpdateRapidFireVariables(TqvProperty* AProperty)
{
    TqvTreeObject::DoUpdateRapidFireVariables(AProperty);
    const QString& flat = AProperty->NameFlat();
    for (int i = 0; i < dcCount; ++i)
        if (flat == QLatin1String(cCacheNames[i])) {
            // Marks the value and no more; CachedValue evaluates it when a getter next needs it,
            // so many changes in a row cost one evaluation.
            FCache[i] = varPending();
            return;
        }
    if (flat == QLatin1String("DIGITIZERDATA")) {
        if (!VarIsLoading(FPointsCache))
            FPointsCache = varPending();
    } else if (flat == QLatin1String("PAGEGUID")) {
        // During an update the page may still change several times, so linking waits for
        // DoEndUpdate.
        if (Updating())
            FPageGUIDCache = varPending();
        else
            PageGUIDChanged();
    } else if (flat == QLatin1String("PAGEPATH")) {
        if (Updating())
            FPagePathCache = varPending();
        else
            PagePathChanged();
    }
}

void TqvDrawObject::DoUnloaded()
{
    TqvTreeObject::DoUnloaded();
    // An unloaded object must be neither drawn nor linked when a page arrives.
    WaitForPage(QString());
    LeavePage();
}

void TqvDrawObject::PropertyRemoved(TqvProperty* AProperty)
{
    TqvTreeObject::PropertyRemoved(AProperty);
    const QString& flat = AProperty->NameFlat();
    // Box mode, page link and points keep their caches.
    for (int i = 0; i < dcCount; ++i)
        if (i != dcBoxMode && flat == QLatin1String(cCacheNames[i]))
            FCache[i] = Value();
}

QString TqvDrawObject::AuditScaleUnits()
{
    // The units of the object's quantities are its page's. Off any page the
    // link formula would name the object itself: the tree's audit answers.
    if (!FPage)
        return TqvTreeObject::AuditScaleUnits();
    // The page's blank units are settled first, because the formula below reads them from the
    // page.
    if (FPage->Properties()->GetValueStringFlat(QStringLiteral("SCALEUNITS"), QString()).isEmpty()) {
        DialogService()->DebugMessage(QStringLiteral("**Scale Units property blank on page: ") + FPage->FullPath());
        FPage->AuditScaleUnits();
    }
    TqvProperty* p = Properties()->FindOrNew(QStringLiteral("Scale Units"), TqvTextProperty::StaticClass(),
                                             QStringLiteral("Takeoff Data"));
    p->SetFormula(QStringLiteral("[[PageGUID]\\Scale Units]"));
    // Drops the earlier result, so the text read next comes from the formula just set.
    p->Invalidate(true);
    const QString units = p->ResultAsString();
    return units.isEmpty() ? TqvTreeObject::AuditScaleUnits() : units;
}

void TqvDrawObject::PointChanged(TqvObject*)
{
    // The dimension hint follows the points.
    FMouseHintText = Value();
}

// ---- Introduced operations ---------------------------------------------------------------------

int TqvDrawObject::GetDefaultTransparency() const { return DefaultTransparencyOf(); }

double TqvDrawObject::GetTextureHeight() { return VarToFloatDef(CachedValue(dcTextureHeight), 0); }

double TqvDrawObject::GetTextureWidth() { return VarToFloatDef(CachedValue(dcTextureWidth), 0); }

void TqvDrawObject::OnNewPoint(TqvPoint* APoint)
{
    ExecuteObjectScript(this, QStringLiteral("OnPointAdded"), {QString::number(APoint->GetIndex())});
}

TBoxMode TqvDrawObject::GetBoxMode()
{
    QString t = VarToStringDef(CachedValue(dcBoxMode), QString());
    // Spaces are removed so that "4 Point", as SetBoxMode writes it, and "4point" both match.
    // Unknown text counts as no box.
    t.remove(QLatin1Char(' '));
    // Without "Box Mode" the box mode the class gave its points applies.
    if (t.isEmpty())
        return FPoints ? FPoints->BoxMode : bmNone;
    if (t.compare(QLatin1String("4point"), Qt::CaseInsensitive) == 0)
        return bm4Point;
    if (t.compare(QLatin1String("8point"), Qt::CaseInsensitive) == 0)
        return bm8Point;
    return bmNone;
}

void TqvDrawObject::RecordingDone(bool& GotFreed)
{
    GotFreed = false;
    AutomationEvents()->PostEvent(6, GetGUID());
    TqvDrawObject* self = this;
    // Lets the method notice that the OnDoneRecording script freed the object; GotFreed then warns
    // the caller not to use it again.
    TqvMonitorGuard<TqvDrawObject> g(self);
    ExecuteObjectScript(this, QStringLiteral("OnDoneRecording"));
    if (!self) {
        // The script deleted the object.
        GotFreed = true;
        return;
    }
    // An object left without points after recording would have nothing to show or grab, so it is
    // deleted and reported as freed.
    if (GetPoints()->Count() == 0) {
        Delete();
        GotFreed = true;
    }
}

void TqvDrawObject::BeforePointDelete(TqvPoint* APoint)
{
    ExecuteObjectScript(this, QStringLiteral("OnPointDelete"), {QString::number(APoint->GetIndex())});
}

void TqvDrawObject::PointDeleted() { ExecuteObjectScript(this, QStringLiteral("OnPointDeleted")); }

TqvPoint* TqvDrawObject::PointHitTest(const TFloatPoint& APoint, double AScale)
{
    if (GetSelected() && GetVisible() && !GetLocked())
        return GetPoints()->HitTest(APoint, AScale);
    return nullptr;
}

bool TqvDrawObject::EdgeHitTest(const TFloatPoint& APoint, TFloatPoint& AEdgePoint, int& APointIndex, double AScale)
{
    TqvPointList* pts = GetPoints();
    const int n = pts->Count();
    if (n == 0)
        return false;
    // The reach shrinks as the scale grows: 4 units at scale 1, 2 at scale 2, 8 at scale 0.5.
    const double tolerance = 4 / AScale;
    const bool closed = GetClosed();
    for (int i = 0; i < n; ++i) {
        // Edge i runs from point i to the next one. The last index has an edge, back to point 0,
        // only in a closed shape.
        if (i == n - 1 && !closed)
            break;
        const TFloatPoint a = pts->Items(i)->Point();
        const TFloatPoint b = pts->Items((i + 1) % n)->Point();
        if (DistanceFromPointToLineSegment(APoint, a, b) < tolerance) {
            PerpendicularPointToLine(a, b, APoint, AEdgePoint);
            // In a closed shape with four points, a hit on the closing edge (i = 3) reports 4, the
            // place behind the last point.
            APointIndex = i + 1;
            return true;
        }
    }
    return false;
}

void TqvDrawObject::AdjustPointsMovePosition(const TFloatPoint& AMousePosition)
{
    // Groups the changes of all moved points into one update; the catch keeps Begin and End
    // balanced when an error passes through.
    BeginUpdate();
    try {
        GetPoints()->AdjustPointsMovePosition(AMousePosition);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TqvDrawObject::AdjustMovePosition(const TFloatPoint& AMousePosition)
{
    if (GetAllowMove())
        GetPoints()->AdjustMovePosition(AMousePosition);
}

void TqvDrawObject::ResetToOriginal() { GetPoints()->ResetToOriginal(); }

bool TqvDrawObject::GetSnapPoint(const TFloatPoint& AReferencePoint, TFloatPoint& APoint, double ADistance)
{
    return GetPoints()->GetSnapPoint(AReferencePoint, APoint, ADistance);
}

int TqvDrawObject::SelectIfInRect(const TFloatRect& ARect, bool Select, bool OppositeIfNot)
{
    // Returns 1 for lying in the rectangle, even if Select is false and the object is being
    // deselected. An object outside returns 0, though OppositeIfNot may still change its
    // selection.
    if (GetPoints()->InRect(ARect)) {
        SetSelected(Select);
        return 1;
    }
    if (OppositeIfNot)
        SetSelected(!Select);
    return 0;
}

void TqvDrawObject::Rotate90(TRotateDirection ADirection, const TFloatPoint& APivot)
{
    BeginUpdate();
    try {
        GetPoints()->Rotate90(ADirection, APivot);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

int TqvDrawObject::SelectPointsInRect(const TFloatRect& ARect, bool Select, bool OppositeIfNot)
{
    if (!GetSelected() || GetLocked())
        return 0;
    return GetPoints()->SelectPointsInRect(ARect, Select, OppositeIfNot);
}

void TqvDrawObject::DoOnPointsMoved()
{
    TqvDrawObject* self = this;
    TqvMonitorGuard<TqvDrawObject> g(self);
    // The selected points are collected before the first script runs, since a script may add,
    // delete or deselect points.
    std::unique_ptr<TqvSimplePointList> selected(new TqvSimplePointList());
    for (TqvObject* o : GetPoints()->List())
        if (o->GetSelected())
            selected->Add(o);
    for (TqvObject* o : selected->List()) {
        if (!self)
            return;
        // A point deleted by an earlier script is skipped; it is looked up by pointer before
        // anything of it is read.
        if (GetPoints()->IndexOf(o) < 0)
            continue;
        ExecuteObjectScript(this, QStringLiteral("OnPointMoved"), {QString::number(o->GetIndex())});
    }
    // Runs once after the single points, and not at all if none was selected or the object is
    // gone.
    if (self && selected->Count() > 0)
        ExecuteObjectScript(this, QStringLiteral("OnItemPointsMoved"));
}

void TqvDrawObject::DoOnStartRecording() { ExecuteObjectScript(this, QStringLiteral("OnStartRecording")); }

QString TqvDrawObject::MouseHintText()
{
    if (TqvProperty* p = Properties()->ByNameFlat(QStringLiteral("ONGETMOUSEHINTTEXT"))) {
        if (!p->InheritsFrom(TqvScriptProperty::StaticClass()))
            return p->ResultAsString();
        // The script runs once; its answer serves until invalidated.
        if (FMouseHintText.IsEmpty()) {
            // Set before the script runs, so a request for the hint from within the script gets an
            // empty text instead of starting it again.
            FMouseHintText = Value(QString());
            Value result;
            ExecuteScript(QStringLiteral("OnGetMouseHintText"), {}, result);
            FMouseHintText = result.IsEmpty() ? Value(QString()) : result;
        }
        return VarToStringDef(FMouseHintText, QString());
    }
    if (!RecordOptions.ShowDimensionHint || !FPage)
        return QString();
    // The last segment; an arc counts its whole length, not its chord.
    TqvPoint* point = GetPoints()->LastPoint();
    if (!point)
        return QString();
    double length = 0;
    // Adds up distances backwards from the last point. After a straight segment the loop ends with
    // one step; when the point reached belongs to an arc it goes on, so end E with arc points C2
    // and C1 and start S gives E-C2 + C2-C1 + C1-S.
    do {
        TqvPoint* previous = point->Prev(true);
        // Ends at the first point, or where a point is its own predecessor.
        if (!previous || previous == point)
            break;
        length += Distance(point->Point(), previous->Point(), FPage->GetScaleX(), FPage->GetScaleY());
        point = previous;
        // The arc's own point lies on the arc among its children.
    } while (point->PointType() == ptArcChild || point->PointType() == ptArc);
    TDisplayMeasurementType type = mtDec;
    // The display type matters for English measurement only; any other measurement type stays
    // decimal.
    if (VarToStringDef(FPage->GetMeasurementType(), QString()) == QLatin1String("English"))
        type = VarToStringDef(FPage->GetEnglishDisplayType(), QString()) == QLatin1String("FIS") ? mtFIS : mtEng;
    return MeasurementToStr(type, 16, true, length);
}

void TqvDrawObject::InvalidateMouseHintText()
{
    // Invalidating the property alone would not do for a script: its last answer is kept in
    // FMouseHintText and has to be emptied too.
    if (TqvProperty* p = Properties()->ByNameFlat(QStringLiteral("ONGETMOUSEHINTTEXT")))
        p->Invalidate(true);
    FMouseHintText = Value();
}

QImage* TqvDrawObject::GetTexture(bool AColorize)
{
    TqvProperty* p = Properties()->ByNameFlat(QStringLiteral("TEXTUREIMAGE"));
    TqvGraphic* graphic = p ? GraphicFromVar(p->GetResultValue()) : nullptr;
    if (!graphic || graphic->Empty())
        return nullptr;
    QImage picture = graphic->ToImage().convertToFormat(QImage::Format_ARGB32);
    if (AColorize)
        ColorizeBitmap(picture, GetColor(), false);
    // A new image that the caller must delete. Painting onto white makes transparent parts of the
    // picture white.
    auto* texture = new QImage(picture.size(), QImage::Format_ARGB32);
    texture->fill(Qt::white);
    QPainter canvas(texture);
    canvas.drawImage(0, 0, picture);
    return texture;
}

// ---- Points and page ------------------------------------------------------------------------------

TqvPointList* TqvDrawObject::GetPoints()
{
    if (!VarIsPending(FPointsCache))
        return FPoints;
    // The mark stops a nested GetPoints from loading again and DoChanged from writing the points
    // back while they are being read. LockChanged holds back change reports for the same period.
    FPointsCache = varLoading();
    LockChanged(true);
    bool reloaded = false;
    try {
        const QString text = Properties()->GetValueString(QStringLiteral("DigitizerData"), QString());
        // Text equal to what the points already represent is not parsed, so the existing point
        // objects, and pointers to them, survive.
        if (text != FPoints->CachedXML()) {
            FPoints->UpdateFromXML(text);
            FPoints->InvalidateArcs();
            reloaded = true;
        }
    } catch (...) {
        LockChanged(false);
        FPointsCache = Value();
        throw;
    }
    LockChanged(false);
    FPointsCache = Value();
    // Called after mark and lock are released, so a handler can use GetPoints and change points
    // normally.
    if (reloaded)
        PointsReloaded();
    return FPoints;
}

void TqvDrawObject::LeavePage()
{
    if (!FPage)
        return;
    TqvDrawObjectList* list = FPage->GetDrawList();
    if (list && list->Contains(this))
        list->Extract(this); // clears the page
    // Needed when the list did not contain the object, as Extract then had no chance to clear the
    // link.
    FPage = nullptr;
}

void TqvDrawObject::LinkToPage(TqvTreeObject* AResolved, bool AReportChange)
{
    auto* page = dynamic_cast<TqvPage*>(AResolved);
    // Relinking to the same page stops here, so the object keeps its place in the draw list.
    if (page == FPage)
        return;
    // The old page is left before the new one is entered, so the object is not in two draw lists
    // at once. A resolved object that is not a page counts as no page.
    LeavePage();
    FPage = page;
    if (FPage)
        FPage->GetDrawList()->Add(this);
    ScaleChanged();
    if (AReportChange)
        Changed({cfPage});
}

void TqvDrawObject::PageGUIDChanged()
{
    // Storing the text also removes a pending mark. PageGone later reads this text to know which
    // page to wait for.
    FPageGUIDCache = Value(Properties()->GetValueString(QStringLiteral("PageGUID"), QString()));
    const QString text = FPageGUIDCache.AsRawString();
    TqvTreeObject* resolved = text.isEmpty() ? nullptr : FindObject(text);
    // A page not in the tree yet (read later by the storage) links when it
    // arrives.
    WaitForPage(resolved ? QString() : text);
    LinkToPage(resolved, true);
}

void TqvDrawObject::PagePathChanged()
{
    FPagePathCache = Value(Properties()->GetValueString(QStringLiteral("PagePath"), QString()));
    // A GUID takes precedence over the path; the path is cached all the same.
    if (!Properties()->GetValueStringFlat(QStringLiteral("PAGEGUID"), QString()).isEmpty())
        return;
    const QString text = FPagePathCache.AsRawString();
    TqvTreeObject* resolved = text.isEmpty() ? nullptr : FindObject(text);
    WaitForPage(resolved ? QString() : text);
    LinkToPage(resolved, false);
}

void TqvDrawObject::WaitForPage(const QString& ALink)
{
    const QString key = ALink.isEmpty() ? QString() : PageLinkKey(ALink);
    // Already waiting under this key, or not waiting and not meant to. An empty link ends the
    // waiting.
    if (key == FPageWaitKey)
        return;
    auto& waiting = waitingForPage();
    if (!FPageWaitKey.isEmpty()) {
        auto it = waiting.find(FPageWaitKey);
        if (it != waiting.end()) {
            it->remove(this);
            // Empty sets are removed, so the table holds just the keys that somebody waits for and
            // LinkObjectsWaitingFor can leave early.
            if (it->isEmpty())
                waiting.erase(it);
        }
    }
    FPageWaitKey = key;
    if (!key.isEmpty())
        waiting[key].insert(this);
}

void TqvDrawObject::RetryPageLink()
{
    const bool byGUID = !Properties()->GetValueStringFlat(QStringLiteral("PAGEGUID"), QString()).isEmpty();
    // Whichever property names the page is marked, and DoEndUpdate does the linking.
    if (Updating()) {
        // Resolved at the end of the update, which waits again if need be.
        (byGUID ? FPageGUIDCache : FPagePathCache) = varPending();
        return;
    }
    if (byGUID)
        PageGUIDChanged();
    else
        PagePathChanged();
}

void TqvDrawObject::LinkObjectsWaitingFor(TqvPage* APage)
{
    if (!APage || waitingForPage().isEmpty())
        return;
    for (const QString& key : {GUIDKey(APage->GetGUID()), NameKey(APage->GetName())}) {
        if (key.isEmpty())
            continue;
        auto it = waitingForPage().find(key);
        if (it == waitingForPage().end())
            continue;
        // Taken out first: an object still without its page waits again.
        const QList<TqvDrawObject*> objects = it->values();
        waitingForPage().erase(it);
        // Finding the page changes nothing stored: the objects, and the
        // parents their change reaches (a cut-out's section), stay unmodified.
        QList<TqvTreeObject*> unmodified;
        for (TqvDrawObject* o : objects) {
            // The table entry is already gone. If the key stayed, WaitForPage would take the
            // object for a waiting one and not enter it again.
            o->FPageWaitKey.clear();
            for (TqvTreeObject* t : {static_cast<TqvTreeObject*>(o), o->Parent()})
                if (t && !t->GetModified())
                    unmodified << t;
        }
        for (TqvDrawObject* o : objects)
            if (ObjectIndexListContains(o))
                o->RetryPageLink();
        for (TqvTreeObject* t : unmodified)
            if (ObjectIndexListContains(t))
                t->SetModified(false);
    }
}

void TqvDrawObject::PageGone()
{
    // The texts last read name the page; a link still pending is resolved at
    // the end of the object's update anyway.
    if (FinalizingRoot || VarIsPending(FPageGUIDCache) || VarIsPending(FPagePathCache))
        return;
    const QString guid = FPageGUIDCache.IsString() ? FPageGUIDCache.AsRawString() : QString();
    const QString path = FPagePathCache.IsString() ? FPagePathCache.AsRawString() : QString();
    WaitForPage(guid.isEmpty() ? path : guid);
}

void TqvDrawObject::SetPage(TqvPage* AValue)
{
    Properties()->SetValue(QStringLiteral("PageGUID"), Value(AValue ? AValue->GetGUID() : QString()),
                           TqvTextProperty::StaticClass());
    // Links at once even during an update. If the property change has already linked the page,
    // LinkToPage sees the same page and returns.
    PageGUIDChanged();
}

void TqvDrawObject::Draw(QImage& ABuffer, const TFloatRect& AViewRect, bool AHideSelection)
{
    // Preparation and arcs come before DoDraw, which can then rely on settled points.
    PrepareDraw();
    GetPoints()->ValidateArcs();
    DoDraw(ABuffer, AViewRect, AHideSelection);
}

void TqvDrawObject::DrawPoints(QImage& ABuffer, const TFloatRect& AViewRect, bool AHideSelection)
{
    if (GetVisible() && GetSelected() && !GetLocked() && !AHideSelection && !PointerTools()->IsModifyingObject(this))
        GetPoints()->Draw(ABuffer, AViewRect, false);
}

void TqvDrawObject::Move(double OffsetX, double OffsetY) { GetPoints()->Move(OffsetX, OffsetY); }

void TqvDrawObject::Rotate(const TFloatPoint& APivot, double ADegrees)
{
    BeginUpdate();
    try {
        TqvPointList* pts = GetPoints();
        if (GetBoxMode() != bmNone) {
            // A box keeps its orientation and travels with the rotation.
            const TFloatPoint c = pts->Centroid();
            // With the centroid as origin, moving to its rotated position shifts all points by the
            // same amount. Around pivot 0,0 by 180 degrees a box centred on 10,0 ends up centred
            // on -10,0 and is not turned itself.
            pts->SetOrigins(c);
            pts->AdjustMovePosition(RotatePoint(c, APivot, ADegrees));
        } else {
            pts->Rotate(APivot, ADegrees);
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TqvDrawObject::Flip(TFlipDirection ADirection, const TFloatRect& AAxisRect) { GetPoints()->Flip(ADirection, AAxisRect); }

void TqvDrawObject::RotateSelectedPointsSymbols(double AAmount)
{
    if (GetSelected())
        GetPoints()->RotateSelectedSymbols(AAmount);
}

void TqvDrawObject::SetOrigins(const TFloatPoint& AMousePosition) { GetPoints()->SetOrigins(AMousePosition); }

void TqvDrawObject::ClearSelectedPoints() { GetPoints()->ClearSelected(); }

bool TqvDrawObject::GetAllowMove()
{
    // Any one of three is enough: an explicit permission, neither kind of lock, or the Alt key
    // held down.
    return AllowMove || (!GetMoveLock() && !GetLocked()) || KeyIsPressed(VK_MENU);
}

void TqvDrawObject::BringToFront()
{
    if (FPage)
        FPage->GetDrawList()->BringToFront(this);
}

void TqvDrawObject::SendToBack()
{
    if (FPage)
        FPage->GetDrawList()->SendToBack(this);
}

void TqvDrawObject::BeginRecord() { PointerTools()->BeginRecord(this); }

// ---- Cached properties -----------------------------------------------------------------------------

const Value& TqvDrawObject::CachedValue(TDrawCache ACache)
{
    Value& c = FCache[ACache];
    // A value that is not pending is returned as it is, even when empty, so the property lookup
    // happens once per change.
    if (!VarIsPending(c))
        return c;
    TqvProperty* p = Properties()->ByNameFlat(QLatin1String(cCacheNames[ACache]));
    c = p ? p->GetResultValue() : Value();
    // Units are fetched together with the value, so the two cannot come from different states of
    // the property.
    if (ACache == dcTextHeight)
        FTextHeightUnits = p ? p->GetUnits() : QString();
    else if (ACache == dcLineWidth)
        FLineWidthUnits = p ? p->GetUnits() : QString();
    else if (ACache == dcVisible && !VarToBoolDef(c, true))
        SetSelected(false);
    return FCache[ACache];
}

int TqvDrawObject::GetNodeSize()
{
    const Value& v = CachedValue(dcNodeSize);
    int32_t r;
    // The object's own value wins; a missing or non-numeric one falls back to the drawing
    // settings, and then to 0.
    if (TryVarAsInteger(v, r))
        return r;
    return VarToIntDef(Setting(QStringLiteral("NODESIZE")), 0);
}

TColor TqvDrawObject::GetColor() { return VarToIntDef(CachedValue(dcColor), clNone); }

TColor TqvDrawObject::GetTextColor() { return VarToIntDef(CachedValue(dcTextColor), 0); }

double TqvDrawObject::GetTextHeight()
{
    double r;
    if (TryVarAsFloat(CachedValue(dcTextHeight), r))
        return r;
    return VarToFloatDef(Setting(QStringLiteral("TEXTHEIGHT")), 0);
}

QString TqvDrawObject::GetTextHeightUnits()
{
    // Called for its side effect of refreshing FTextHeightUnits.
    CachedValue(dcTextHeight);
    // Without its own property the object takes its height from the settings, so the units have to
    // come from there too.
    if (!Properties()->ByNameFlat(QStringLiteral("TEXTHEIGHT"))) {
        QString units;
        Setting(QStringLiteral("TEXTHEIGHT"), &units);
        return units;
    }
    return FTextHeightUnits;
}

QString TqvDrawObject::GetFontName() { return VarToStringDef(CachedValue(dcFontName), QString()); }

int TqvDrawObject::GetTransparency()
{
    int32_t r;
    // Text that is not a whole number is treated like a missing value and gives way to the class's
    // default.
    if (TryVarAsInteger(CachedValue(dcTransparency), r))
        return r;
    return GetDefaultTransparency();
}

bool TqvDrawObject::GetVisible() { return VarToBoolDef(CachedValue(dcVisible), true); }

QString TqvDrawObject::GetHyperlinkType() { return VarToStringDef(CachedValue(dcHyperlinkType), QString()); }

bool TqvDrawObject::GetMoveLock()
{
    bool r;
    if (TryVarAsBoolean(CachedValue(dcMoveLock), r))
        return r;
    return DefaultMoveLock();
}

bool TqvDrawObject::GetLocked() { return VarToBoolDef(CachedValue(dcLocked), false); }

double TqvDrawObject::GetLineWidth()
{
    double r;
    if (TryVarAsFloat(CachedValue(dcLineWidth), r))
        return r;
    return DefaultLineWidth();
}

QString TqvDrawObject::GetLineWidthUnits()
{
    // Brings FLineWidthUnits up to date; the returned value itself is not needed.
    CachedValue(dcLineWidth);
    return FLineWidthUnits;
}

TLineSide TqvDrawObject::GetLineSide()
{
    const Value& v = CachedValue(dcLineSide);
    // An absent value takes the class's default side, which differs from unrecognised text: that
    // one means the centre.
    if (v.IsEmptyOrNull())
        return DefaultLineSide();
    // Only the texts name a side; numbers and every other text are the centre.
    if (v.IsNumeric())
        return lsCenter;
    const QString t = VarToStringDef(v, QString());
    if (t.compare(QLatin1String("Left"), Qt::CaseInsensitive) == 0)
        return lsLeft;
    if (t.compare(QLatin1String("Right"), Qt::CaseInsensitive) == 0)
        return lsRight;
    return lsCenter;
}

bool TqvDrawObject::GetColorizeTexture()
{
    bool r;
    if (TryVarAsBoolean(CachedValue(dcColorizeTexture), r))
        return r;
    return DefaultColorizeTexture();
}

// ---- Setters --------------------------------------------------------------------------------------

void TqvDrawObject::SetColor(TColor AValue)
{
    Properties()->SetValue(QStringLiteral("Color"), Value(int32_t(AValue)), TqvColorProperty::StaticClass());
}

void TqvDrawObject::SetTextColor(TColor AValue)
{
    Properties()->SetValue(QStringLiteral("TextColor"), Value(int32_t(AValue)), TqvColorProperty::StaticClass());
}

void TqvDrawObject::SetFontName(const QString& AValue)
{
    Properties()->SetValue(QStringLiteral("Font Name"), Value(AValue), TqvFontNameProperty::StaticClass());
}

void TqvDrawObject::SetTextHeight(double AValue)
{
    Properties()->SetValue(QStringLiteral("TextHeight"), Value(AValue), TqvNumberProperty::StaticClass());
}

void TqvDrawObject::SetTransparency(int AValue)
{
    Properties()->SetValue(QStringLiteral("Transparency"), Value(int32_t(AValue)), TqvNumberProperty::StaticClass());
}

void TqvDrawObject::SetVisible(bool AValue)
{
    Properties()->SetValue(QStringLiteral("Visible"), Value(AValue), TqvCheckBoxProperty::StaticClass());
}

void TqvDrawObject::SetLocked(bool AValue)
{
    // Unlocking an object without the property writes nothing, since a missing "Locked" already
    // reads as false.
    if (AValue || Properties()->ByName(QStringLiteral("Locked")))
        Properties()->SetValue(QStringLiteral("Locked"), Value(AValue), TqvCheckBoxProperty::StaticClass());
}

void TqvDrawObject::SetBoxMode(TBoxMode AValue)
{
    // Indexed by the enum value, so the order of the names must follow TBoxMode. GetBoxMode has to
    // recognise these texts once their spaces are removed.
    static const char* const names[] = {"None", "4 Point", "8 Point"};
    TqvProperty* p = Properties()->SetValue(QStringLiteral("Box Mode"), Value(QString::fromLatin1(names[AValue])),
                                            TqvTextProperty::StaticClass());
    if (p) {
        p->SetListType(ltSimpleList);
        // Offers the same three texts as choices; they have to stay in step with the names above.
        p->SetSimpleList(QStringLiteral("None\n4 Point\n8 Point"));
    }
}
