/*
 * Measures drawn sections and their cut-outs and keeps the takeoff item above them up to date. A
 * change to a section invalidates the digitizer properties of both the section and its item, and
 * formulas then ask for area, length and counts again. A cut-out enters its section's list when
 * added and leaves it before removal; its area is negative, so the section just adds it up.
 * Colours, textures and scripts come from the item where the section has none. Since scripts can
 * destroy the section that runs them, the event methods watch themselves through a monitor guard
 * and test the pointer before going on.
 */
#include "pages/qvSections.h"

#include "base/qvNumberFormat.h"
#include "base/qvLocalize.h"
#include "model/qvChangeGroups.h"
#include "model/qvEvents.h"
#include "model/qvObjectPaths.h"
#include "model/qvProperties.h"
#include "model/qvPropertyKinds.h"
#include "model/qvScriptProperty.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "model/qvTextProperty.h"
#include "pages/qvDrawList.h"
#include "pages/qvGeometry.h"
#include "pages/qvPage.h"
#include "pages/qvStandardTypes.h"
#include "pages/qvTakeoffItems.h"

#include <QCoreApplication>
#include <QVariant>
#include <memory>
#include <QVarLengthArray>

TqvSubtractSection* TqvSimpleSectionList::GetItem(int Index) const
{
    // The cast is unchecked, so the list must hold nothing but cut-outs;
    // TqvSubtractSection::DoAdded is what puts them in.
    return static_cast<TqvSubtractSection*>(FList.at(Index));
}

namespace {
bool SectionFunctionIs(const QString& AFunction, const char* AName)
{
    return AFunction.compare(QLatin1String(AName), Qt::CaseInsensitive) == 0;
}

// Updates of both property lists around an invalidation, so that dependants
// recompute once.
void InvalidateDigitizers(TqvTreeObject* AFirst, TqvTreeObject* ASecond)
{
    TqvPropertyList* a = TqvTreeObject::GetProperties(AFirst);
    TqvPropertyList* b = TqvTreeObject::GetProperties(ASecond);
    // Both lists are held before either is invalidated, and each is released on the normal path
    // and on the exception path alike. An early exit without EndUpdate would leave a list stuck in
    // its update.
    TqvObjectList::BeginUpdate(a);
    TqvObjectList::BeginUpdate(b);
    try {
        if (a)
            a->InvalidateDigitizerProperties();
        if (b)
            b->InvalidateDigitizerProperties();
    } catch (...) {
        if (b)
            b->EndUpdate();
        if (a)
            a->EndUpdate();
        throw;
    }
    if (b)
        b->EndUpdate();
    if (a)
        a->EndUpdate();
}
}

// ---- TqvSection ---------------------------------------------------------------------------------

QV_IMPLEMENT_CLASS(TqvSection, TqvDrawObject)
// A section answers the draw object's identifier; only its kinds are created
// from data.
void TqvSection::GetClassIdentifiers(QStringList& AList) { TqvDrawObject::GetClassIdentifiers(AList); }

TqvSection::TqvSection() { FSubtractSections = new TqvSimpleSectionList(); }

TqvSection::~TqvSection()
{
    // The cut-outs die with their section (they are its children) or have left
    // it already; none may keep a link to this list.
    for (TqvObject* o : FSubtractSections->List())
        if (ObjectIndexListContains(o))
            static_cast<TqvSubtractSection*>(o)->ForgetSection(this);
    delete FSubtractSections;
    FSubtractSections = nullptr;
}

TqvClass TqvSection::GetSubtractSectionClass() { return TqvSubtractSection::StaticClass(); }

TqvTakeoffItem* TqvSection::ParentTakeoffItem() const
{
    return static_cast<TqvTakeoffItem*>(ParentOfClass(TqvTakeoffItem::StaticClass(), true));
}

// The item was remembered by DoBeforeRemoved and may have been destroyed since, so the pointer is
// looked up in the object index before it is handed out. Null means no item was remembered or it
// no longer exists.
TqvTakeoffItem* TqvSection::PreviousParentTakeoffItem() const
{
    return ObjectIndexListContains(FPreviousParentTakeoffItem) ? FPreviousParentTakeoffItem : nullptr;
}

// ---- Quantities ------------------------------------------------------------------------------------

void TqvSection::PageScales(double& AScaleX, double& AScaleY) const
{
    TqvPage* page = GetPage();
    // A cut-out whose page link is not resolved yet measures on the page of
    // the section it cuts.
    if (!page)
        if (auto* cut = dynamic_cast<const TqvSubtractSection*>(this))
            page = TqvDrawObject::GetPage(cut->CutSection());
    // Without a page both scales are 1, so lengths and areas come out in the units of the points
    // themselves.
    AScaleX = page ? page->GetScaleX() : 1;
    AScaleY = page ? page->GetScaleY() : 1;
}

// Arcs are validated before the points are read, as the array is built from them. Cut-outs are
// added, not subtracted, because their Area is already negative: an outline of 100 with a cut-out
// of 20 gives 100 + (-20) = 80.
double TqvSection::SectionArea()
{
    GetPoints()->ValidateArcs();
    double sx = 1, sy = 1;
    PageScales(sx, sy);
    double area = PolygonArea(GetPoints()->GetPointsAsArray(false), sx, sy);
    for (TqvObject* o : FSubtractSections->List())
        area += static_cast<TqvSubtractSection*>(o)->Area();
    return area;
}

double TqvSection::Area() { return SectionArea(); }

double TqvSection::Linear()
{
    GetPoints()->ValidateArcs();
    double sx = 1, sy = 1;
    PageScales(sx, sy);
    // The closed state goes into the point array here, while SectionArea passes false whatever the
    // state.
    return PolygonLinear(GetPoints()->GetPointsAsArray(GetClosed()), sx, sy);
}

int TqvSection::PointCount()
{
    const int n = GetPoints()->PointCount();
    // While the section is being recorded with the pointer in view, the last point only follows
    // the pointer and is not counted: four points in the list give 3. The test for n > 0 keeps an
    // empty list from giving -1.
    return PointerTools()->IsRecordingWithPointerInView(this) && n > 0 ? n - 1 : n;
}

// One less than the points, closed or not: five points give 4. An empty list gives 0 instead of
// -1.
int TqvSection::SegmentCount() { return std::max(0, GetPoints()->Count() - 1); }

bool TqvSection::CalculateFormulaFunction(const QString& AFunction, const QString& AParams, bool APassive,
                                          Value& AResult, bool& AError)
{
    // Names match in any case. Area is virtual, so a cut-out answers with its negative area. A
    // name not handled here goes to the draw object, which then sets the result and the error flag
    // itself.
    if (SectionFunctionIs(AFunction, "Area"))
        AResult = Value(QuantityText(Area()));
    else if (SectionFunctionIs(AFunction, "Linear Total"))
        AResult = Value(QuantityText(Linear()));
    else if (SectionFunctionIs(AFunction, "Point Count"))
        AResult = Value(FloatToStrDot(PointCount()));
    else if (SectionFunctionIs(AFunction, "Segment Count"))
        AResult = Value(FloatToStrDot(SegmentCount()));
    else
        return TqvDrawObject::CalculateFormulaFunction(AFunction, AParams, APassive, AResult, AError);
    AError = false;
    return true;
}

// ---- Keeping quantities current -------------------------------------------------------------------

void TqvSection::InvalidateQuantities() { InvalidateDigitizers(this, ParentTakeoffItem()); }

void TqvSection::DoChanged(TChangedFlags AFlags)
{
    // Invalidated before the inherited call, so that whatever reads the quantities during it does
    // not get the old values.
    InvalidateQuantities();
    TqvDrawObject::DoChanged(AFlags);
}

void TqvSection::ScaleChanged() { InvalidateQuantities(); }

void TqvSection::DoAdded()
{
    TqvDrawObject::DoAdded();
    // All of the item's properties are invalidated here, not just the digitizer ones as after a
    // change to a section.
    if (TqvTakeoffItem* item = ParentTakeoffItem())
        item->Properties()->InvalidateAll();
}

void TqvSection::DoBeforeRemoved()
{
    TqvDrawObject::DoBeforeRemoved();
    // The parent is still reachable at this point. It is kept so that PreviousParentTakeoffItem
    // can name the item after the section has left it.
    FPreviousParentTakeoffItem = ParentTakeoffItem();
    if (FPreviousParentTakeoffItem)
        FPreviousParentTakeoffItem->Properties()->InvalidateAll();
}

void TqvSection::SetSelected(bool AValue) { TqvDrawObject::SetSelected(AValue); }

// ---- Defaults from the item ---------------------------------------------------------------------------

int TqvSection::GetDefaultTransparency() const { return TqvTakeoffItem::GetTransparency(ParentTakeoffItem()); }

double TqvSection::DefaultLineWidth() const
{
    TqvTakeoffItem* item = ParentTakeoffItem();
    return item ? item->GetLineWidth() : TqvDrawObject::DefaultLineWidth();
}

TLineSide TqvSection::DefaultLineSide() const { return TqvTakeoffItem::LineSide(ParentTakeoffItem()); }

bool TqvSection::DefaultColorizeTexture() const
{
    TqvTakeoffItem* item = ParentTakeoffItem();
    return item && item->GetColorizeTexture();
}

bool TqvSection::DefaultMoveLock() const
{
    TqvSettings* s = Settings();
    // With no settings object at hand, sections count as locked against moving.
    return s ? s->DigitizerMoveLock() : true;
}

QImage* TqvSection::GetTexture(bool AColorize)
{
    // The section's own texture wins; the item's is used only when there is none, and the result
    // is null when neither has one.
    if (QImage* own = TqvDrawObject::GetTexture(AColorize))
        return own;
    TqvTakeoffItem* item = ParentTakeoffItem();
    return item ? item->GetTexture(AColorize) : nullptr;
}

namespace {
// "Texture Width"/"Texture Height" follow the parent's value in page pixels
// unless the section has its own.
void AssureTextureSizeProperty(TqvSection* ASection, const char* AFlat, const char* AName)
{
    if (ASection->Properties()->ByNameFlat(QLatin1String(AFlat)))
        return;
    TqvProperty* p = ASection->Properties()->New(TqvNumberProperty::StaticClass(), QLatin1String(AName),
                                                 QStringLiteral("[..]"));
    p->SetGroup(QStringLiteral("Fill"));
    p->SetInputUnits(QStringLiteral("[..]"));
    p->SetUnits(QStringLiteral("px"));
}
}

// The property must exist before the inherited getter reads it, so asking for the width may add a
// property to the section. Later calls find it and leave it alone. GetTextureHeight works the same
// way.
double TqvSection::GetTextureWidth()
{
    AssureTextureSizeProperty(this, "TEXTUREWIDTH", "Texture Width");
    return TqvDrawObject::GetTextureWidth();
}

double TqvSection::GetTextureHeight()
{
    AssureTextureSizeProperty(this, "TEXTUREHEIGHT", "Texture Height");
    return TqvDrawObject::GetTextureHeight();
}

TColor TqvSection::GetDrawColor()
{
    // The order is own colour, then the section being cut, then the item. A cut-out inside a
    // cut-out climbs one section at a time, and the item is asked once no section above is left.
    const TColor own = GetColor();
    if (ColorIsSet(own))
        return own;
    // A cut-out draws like the section it cuts, which may have a colour of its own.
    if (auto* cut = dynamic_cast<TqvSubtractSection*>(this))
        if (TqvSection* section = cut->CutSection())
            return section->GetDrawColor();
    return TqvTakeoffItem::GetDrawColor(ParentTakeoffItem());
}

TColor32 TqvSection::GetColor32() { return Color32WithTransparency(GetDrawColor(), GetTransparency()); }

QString TqvSection::MouseHintText()
{
    TqvTakeoffItem* item = ParentTakeoffItem();
    // A hint property on the section itself takes precedence over the item's and is left to the
    // draw object.
    if (!item || Properties()->ByName(QStringLiteral("OnGetMouseHintText")))
        return TqvDrawObject::MouseHintText();
    TqvProperty* p = item->Properties()->ByName(QStringLiteral("OnGetMouseHintText"));
    if (!p)
        return TqvDrawObject::MouseHintText();
    if (!p->InheritsFrom(TqvScriptProperty::StaticClass()))
        return p->ResultAsString();
    // The script's answer is kept in FMouseHintText, so the script runs only while that value is
    // empty, not on each request.
    if (FMouseHintText.IsEmpty()) {
        FMouseHintText = Value(QString());
        QVariant result;
        ExecuteDigitizerScript(QStringLiteral("OnGetMouseHintText"), {}, result);
        FMouseHintText = Value(result.toString());
    }
    return VarToStringDef(FMouseHintText, QString());
}

// ---- New sections -------------------------------------------------------------------------------------

void TqvSection::OnNew()
{
    // Type and Visible are filled in only when missing, so values set before this call stay as
    // they are.
    if (!Properties()->ByName(QStringLiteral("Type")))
        Properties()->SetValue(QStringLiteral("Type"), Value(DefaultClassIdentifier()), TqvTypeProperty::StaticClass(),
                               QStringLiteral("Item"));
    if (!Properties()->ByName(QStringLiteral("Visible")))
        SetVisible(true);
    TqvDrawObject::OnNew();
    // The section's quantities are in its page's units.
    TqvPage* page = UnitsPage();
    if (!page)
        return;
    FollowScaleUnits(this, page->ScaleUnitsOrDefault());
    // Its item's too when it is the item's first section, but only once the
    // section is kept: a recording cancelled before its first point takes
    // the section away and must leave the item as it was.
    TqvTakeoffItem* item = ParentTakeoffItem();
    // This only marks the section as a candidate. A cut-out lies below a section, so its parent is
    // not the item and it never gets the mark; whether other sections exist is checked later by
    // DecideItemUnits.
    FDecidesItemUnits = item && Parent() == item && !Temporary();
}

TqvPage* TqvSection::UnitsPage() const
{
    if (TqvPage* page = GetPage())
        return page;
    // A new section may have no page of its own yet; the object it lies in then supplies one.
    if (auto* over = dynamic_cast<TqvDrawObject*>(Parent()))
        return over->GetPage();
    return nullptr;
}

void TqvSection::DecideItemUnits()
{
    if (!FDecidesItemUnits)
        return;
    // Cleared before anything else happens, so the decision is tried once even if a check below
    // gives up, and point changes caused by MeasuredIn do not lead back here.
    FDecidesItemUnits = false;
    TqvTakeoffItem* item = ParentTakeoffItem();
    TqvPage* page = UnitsPage();
    // Checked again because the section may have been moved, or lost its page, since OnNew set the
    // flag.
    if (!item || Parent() != item || !page)
        return;
    // Another section in the item means its units are already settled, so they stay.
    for (TqvObject* o : item->Items()->List())
        if (o != this && dynamic_cast<TqvSection*>(o))
            return;
    const QString units = page->ScaleUnitsOrDefault();
    // The comparison is exact, upper and lower case included.
    if (item->Properties()->GetValueStringFlat(QStringLiteral("SCALEUNITS"), QString()) != units)
        item->MeasuredIn(units);
    else
        FollowScaleUnits(item, units);
}

// The class to create comes from GetSubtractSectionClassOf, so a kind of section can have its own
// kind of cut-out. The result is null when the created object is not a cut-out, and callers must
// test for that.
TqvSubtractSection* TqvSection::NewSubtractSection()
{
    return dynamic_cast<TqvSubtractSection*>(
        TqvTreeObject::New(GetSubtractSectionClassOf(), this, false, QString(), QStringLiteral("Subtract Section")));
}

// ---- Digitizer scripts -----------------------------------------------------------------------------------

void TqvSection::ExecuteDigitizerScript(const QString& AScriptName, const QStringList& AParams, QVariant& AResult)
{
    // Emptied first, so a missing item or property leaves an invalid QVariant, which MouseHintText
    // turns into empty text.
    AResult = QVariant();
    TqvTakeoffItem* item = ParentTakeoffItem();
    TqvProperty* p = item ? item->FindProperty(AScriptName) : nullptr;
    if (!p)
        return;
    // Properties of this kind run without the section constants, and their result is dropped, so
    // AResult stays empty.
    if (IsExecuteScriptProperty(p)) {
        Value ignored;
        RunPropertyScript(p, AParams, ignored);
        return;
    }
    std::unique_ptr<IqvScript> script = CreatePropertyScript(p);
    script->ParameterList = AParams;
    script->AddConstant(QStringLiteral("SectionPath"), FullPath());
    script->AddConstant(QStringLiteral("SectionGUID"), GetGUID());
    script->AddConstant(QStringLiteral("Section"), AutomationEvents()->AutomationItem(GetGUID()));
    // The script may destroy this section. Nothing after this line uses the object, and callers
    // have to test their guarded pointer before they continue.
    script->Execute(AParams);
    AResult = script->ScriptResult;
}

void TqvSection::ExecuteDigitizerScript(const QString& AScriptName, const QStringList& AParams)
{
    QVariant ignored;
    ExecuteDigitizerScript(AScriptName, AParams, ignored);
}

void TqvSection::OnNewPoint(TqvPoint* APoint)
{
    TqvSection* self = this;
    TqvMonitorGuard<TqvSection> guard(self);
    // The index is taken before the inherited call, after which the point may have moved in the
    // list or be gone.
    const QString index = QString::number(APoint->GetIndex());
    TqvDrawObject::OnNewPoint(APoint);
    // A point the recording places keeps the section (the one following
    // the pointer is no such point).
    if (self)
        DecideItemUnits();
    if (self)
        ExecuteDigitizerScript(QStringLiteral("OnPointAdded"), {index});
}

void TqvSection::PointChanged(TqvObject* APoint)
{
    TqvDrawObject::PointChanged(APoint);
    // A point placed outside a recording keeps the section.
    if (FDecidesItemUnits && !FBeingRecorded)
        DecideItemUnits();
}

void TqvSection::BeforePointDelete(TqvPoint* APoint)
{
    TqvSection* self = this;
    TqvMonitorGuard<TqvSection> guard(self);
    // The script is given the index the point had before the inherited call, as text, so it does
    // not depend on the point still being there.
    const QString index = QString::number(APoint->GetIndex());
    TqvDrawObject::BeforePointDelete(APoint);
    if (self)
        ExecuteDigitizerScript(QStringLiteral("OnPointDelete"), {index});
}

void TqvSection::PointDeleted()
{
    TqvSection* self = this;
    TqvMonitorGuard<TqvSection> guard(self);
    TqvDrawObject::PointDeleted();
    if (self)
        ExecuteDigitizerScript(QStringLiteral("OnPointDeleted"));
}

void TqvSection::DoOnPointsMoved()
{
    TqvSection* self = this;
    TqvMonitorGuard<TqvSection> guard(self);
    // The selected points are noted before the inherited call can alter the selection. With points
    // 0 and 2 selected, OnPointMoved runs for "0" and for "2", then OnItemPointsMoved once; with
    // none selected no script runs. The pointer is tested before each run because the previous
    // script may have deleted the section.
    QStringList moved;
    for (TqvObject* o : GetPoints()->List())
        if (o->GetSelected())
            moved << QString::number(o->GetIndex());
    TqvDrawObject::DoOnPointsMoved();
    for (const QString& index : moved) {
        if (!self)
            return;
        ExecuteDigitizerScript(QStringLiteral("OnPointMoved"), {index});
    }
    if (self && !moved.isEmpty())
        ExecuteDigitizerScript(QStringLiteral("OnItemPointsMoved"));
}

void TqvSection::DoOnStartRecording()
{
    TqvSection* self = this;
    TqvMonitorGuard<TqvSection> guard(self);
    TqvDrawObject::DoOnStartRecording();
    if (self)
        ExecuteDigitizerScript(QStringLiteral("OnStartRecording"));
}

void TqvSection::RecordingStarted(TqvRecordMode ARecordMode)
{
    // Set before the inherited call, so that points changed while the recording starts do not
    // settle the item's units through PointChanged.
    FBeingRecorded = true;
    TqvDrawObject::RecordingStarted(ARecordMode);
}

// GotFreed tells the caller that the section no longer exists and must not be touched. It is set
// here when the script destroyed the section, in which case the inherited part is skipped, or by
// the inherited call itself. Units are decided only if the section outlives both.
void TqvSection::RecordingDone(bool& GotFreed)
{
    FBeingRecorded = false;
    TqvSection* self = this;
    TqvMonitorGuard<TqvSection> guard(self);
    GotFreed = false;
    if (GetPoints()->PointCount() > 0)
        ExecuteDigitizerScript(QStringLiteral("OnDoneRecordingSection"));
    if (!self) {
        GotFreed = true;
        return;
    }
    TqvDrawObject::RecordingDone(GotFreed);
    // A recording that ends with the section keeps it.
    if (!GotFreed && self)
        DecideItemUnits();
}

// ---- Deleting ----------------------------------------------------------------------------------------------

void TqvSection::Delete()
{
    // A second call while the deletion is under way does nothing.
    if (Deleting())
        return;
    // Item, path and GUID are collected first, because the section may be gone once the inherited
    // Delete returns. From there on only these locals are used, and the item has its own guard as
    // it may vanish as well.
    TqvTakeoffItem* item = ParentTakeoffItem();
    TqvMonitorGuard<TqvTakeoffItem> guard(item);
    const QString path = FullPath();
    const QString guid = GetGUID();
    TqvDrawObject::Delete();
    if (!item)
        return;
    try {
        AutomationEvents()->PostEvent(11, item->GetGUID());
    } catch (...) {
        // The deletion stands whether or not clients could be told.
    }
    // Tested again, since handling the event may have removed the item.
    if (!item)
        return;
    // An item whose last selected section was deleted does not stay selected.
    if (item->SectionsSelectedCount() == 0)
        item->SetSelected(false);
    TqvProperty* p = item->Properties()->ByNameFlat(QStringLiteral("ONSECTIONDELETED"));
    if (!p)
        return;
    if (IsExecuteScriptProperty(p)) {
        Value ignored;
        RunPropertyScript(p, {}, ignored);
        return;
    }
    std::unique_ptr<IqvScript> script = CreatePropertyScript(p);
    // The script gets path and GUID as text but no "Section" constant, unlike in
    // ExecuteDigitizerScript, because the section has already been deleted.
    script->AddConstant(QStringLiteral("SectionPath"), path);
    script->AddConstant(QStringLiteral("SectionGUID"), guid);
    script->Execute({});
}

void TqvSection::DoOnDelete()
{
    TqvSection* self = this;
    TqvMonitorGuard<TqvSection> guard(self);
    TqvDrawObject::DoOnDelete();
    // OnSectionDelete runs here with the section still in existence; OnSectionDeleted follows from
    // Delete afterwards.
    if (self)
        ExecuteDigitizerScript(QStringLiteral("OnSectionDelete"));
}

// ---- Labels --------------------------------------------------------------------------------------------------

bool IsSectionLabel(const TqvTreeObject* AObject)
{
    // Asked of every object at each snap and drawing pass: the object's own
    // type comes from its cache, and only the types it inherits from are
    // read as IsType reads them.
    auto* d = const_cast<TqvDrawObject*>(dynamic_cast<const TqvDrawObject*>(AObject));
    if (!d)
        return false;
    auto isLabel = [](const QString& AType) {
        for (QLatin1String label :
             {QLatin1String("Label"), QLatin1String("Area Label"), QLatin1String("Subtract Area Label")})
            if (AType.compare(label, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    if (isLabel(d->OwnTypeText()))
        return true;
    // Remembers the objects already visited, so a ring of inheritance ends the walk: if A inherits
    // from B and B from A, it stops on coming back to A. Eight is only the space reserved in
    // place; longer chains grow the array.
    QVarLengthArray<const TqvTreeObject*, 8> seen{d};
    for (const TqvTreeObject* o = d->InheritsFromObject(); o && !seen.contains(o); o = o->InheritsFromObject()) {
        seen.append(o);
        // Each object's own properties are enough, since the loop itself climbs the chain.
        TqvProperty* p = o->OwnProperties() ? o->OwnProperties()->ByNameFlat(QStringLiteral("TYPE")) : nullptr;
        if (p && isLabel(VarToStringDef(p->GetResultValue(), QString())))
            return true;
    }
    return false;
}

bool TqvSection::GetLabelsVisible()
{
    // Descendants at every depth are searched, so a visible label of a cut-out counts too, while
    // SetLabelsVisible switches direct children only.
    std::unique_ptr<TqvSimpleTreeObjectList> all(new TqvSimpleTreeObjectList());
    GetAllChildrenOfClass(TqvDrawObject::StaticClass(), all.get());
    for (TqvObject* o : all->List())
        if (auto* d = AsDrawObject(o); IsSectionLabel(d) && d->GetVisible())
            return true;
    return false;
}

void TqvSection::SetLabelsVisible(bool AValue)
{
    bool any = false;
    for (TqvObject* o : Items()->List())
        if (auto* d = AsDrawObject(o); IsSectionLabel(d)) {
            any = true;
            d->SetVisible(AValue);
        }
    // A label is created only when labels are to be shown and the section has none among its
    // children.
    if (any || !AValue)
        return;
    // The note kind registers itself as "Note"; without it no label is made.
    TqvClass noteClass = FindQvClass(QStringLiteral("Note"));
    if (!noteClass || !noteClass->InheritsFrom(TqvDrawObject::StaticClass()))
        return;
    TqvTreeObject* job = OpenJob();
    // The job is watched so that EndUpdate is not handed a stale pointer if the job goes away in
    // between.
    TqvMonitorGuard<TqvTreeObject> jobGuard(job);
    TqvObject::BeginUpdate(job);
    try {
        // Both types are among those IsSectionLabel knows, so the next call finds this note and
        // does not make another.
        const QString type = dynamic_cast<TqvSubtractSection*>(this) ? QStringLiteral("Subtract Area Label")
                                                                     : QStringLiteral("Area Label");
        TqvDrawObject* note = TqvDrawObject::NewOnPage(noteClass, this, GetPage(), QStringLiteral("Label"), type);
        if (note) {
            // Tops the points up to eight and keeps those the note already has.
            while (note->GetPoints()->Count() < 8)
                note->GetPoints()->New();
            note->SetVisible(true);
            note->SetSelected(GetSelected());
            note->BringToFront();
        }
    } catch (...) {
        TqvObject::EndUpdate(job);
        throw;
    }
    TqvObject::EndUpdate(job);
}

// ---- TqvSubtractSection ---------------------------------------------------------------------------------------

QV_IMPLEMENT_CLASS(TqvSubtractSection, TqvSection)
// The base cut-out has no identifier of its own: the area cut-out answers for
// every cut-out read from data.
void TqvSubtractSection::GetClassIdentifiers(QStringList& AList) { AList.clear(); }

TqvSection* TqvSubtractSection::CutSection() const
{
    // The search starts at the parent because a cut-out is itself a TqvSection and could otherwise
    // find itself. Null when it has no parent or no section lies above it.
    TqvTreeObject* p = Parent();
    return p ? static_cast<TqvSection*>(p->ParentOfClass(TqvSection::StaticClass(), true)) : nullptr;
}

TqvSubtractSection::~TqvSubtractSection()
{
    // FJoined is still set here only if the cut-out was not taken out through DoBeforeRemoved. The
    // section may have died first, hence the index lookup before its list is touched.
    if (FJoined && ObjectIndexListContains(FJoined))
        FJoined->SubtractSections()->Delete(this);
    FJoined = nullptr;
}

// Negating the net area also handles nesting: a cut-out of 20 with a hole of 5 has a SectionArea
// of 15 and gives -15, so the hole counts for the outer section again.
double TqvSubtractSection::Area() { return -SectionArea(); }

void TqvSubtractSection::DoAdded()
{
    if (TqvSection* s = CutSection()) {
        // A cut-out listed twice would be subtracted twice.
        if (!s->SubtractSections()->Contains(this))
            s->SubtractSections()->Add(this);
        // Keeps the section whose list was joined, so that removal goes to that same list even if
        // the parent has changed by then.
        FJoined = s;
        InvalidateDigitizers(s, s->ParentTakeoffItem());
    }
    TqvSection::DoAdded();
}

void TqvSubtractSection::DoBeforeRemoved()
{
    // The cut-out leaves the list before the invalidation, so a recomputation no longer includes
    // it. FJoined is cleared first, which keeps the destructor from removing it again.
    if (FJoined) {
        TqvSection* s = FJoined;
        FJoined = nullptr;
        s->SubtractSections()->Delete(this);
        InvalidateDigitizers(s, s->ParentTakeoffItem());
    }
    TqvSection::DoBeforeRemoved();
}

void TqvSubtractSection::DoChanged(TChangedFlags AFlags)
{
    TqvSection::DoChanged(AFlags);
    // The section it cuts recomputes.
    if (TqvTreeObject* p = Parent())
        p->Changed({});
}

void TqvSubtractSection::PointDeleted()
{
    TqvSubtractSection* self = this;
    TqvMonitorGuard<TqvSubtractSection> guard(self);
    TqvSection::PointDeleted();
    // A cut-out that has lost its last point deletes itself, except while a pointer tool is
    // modifying it. Delete comes last because the object may not exist afterwards.
    if (self && GetPoints()->Count() == 0 && !PointerTools()->IsModifyingObject(this))
        Delete();
}

void TqvSubtractSection::PointsReloaded()
{
    TqvSection::PointsReloaded();
    // Without an application object there is no event loop to queue the deletion on, so the empty
    // cut-out stays.
    if (GetPoints()->Count() > 0 || PointerTools()->IsModifyingObject(this) || !QCoreApplication::instance())
        return;
    // A cut-out whose text holds no points goes once the event loop runs
    // again: the caller that read the points still uses it.
    TqvSubtractSection* self = this;
    const QString guid = GetGUID();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, guid]() {
            // The index is asked first, as a destroyed object's GUID cannot be read. The GUID is
            // compared as well because a new object may have been given the same address.
            if (!ObjectIndexListContains(self) || self->GetGUID() != guid || self->Deleting())
                return;
            // Points may have been read, or a tool may have taken hold of the cut-out, between
            // queuing and running.
            if (self->GetPoints()->Count() > 0 || PointerTools()->IsModifyingObject(self))
                return;
            // The change group is opened before the deletion and posted after it, so the deletion
            // is recorded in a group of its own.
            NewChangeGroup(cgsDeleteItems);
            self->Delete();
            PostChanges();
        },
        Qt::QueuedConnection);
}
