/*
 * Gives takeoff items their totals, their sections and the values they are drawn with. Formula
 * functions add up properties of the sections below the item, and the results feed the item's own
 * quantity properties. Appearance getters read through FCache: a property change marks a slot
 * pending, and CachedValue fills it again on the next request. Units are expected in OnNew and
 * fixed by MeasuredIn, both through FollowScaleUnits. RecordingStarted and RecordingDone open and
 * close an update of the open job, so they must be called in pairs.
 */
#include "pages/qvTakeoffItems.h"

#include "pages/qvGraphic.h"

#include "model/qvChangeGroups.h"
#include "base/qvNumberFormat.h"
#include "model/qvProperties.h"
#include "model/qvPropertyKinds.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "model/qvTextProperty.h"
#include "pages/qvDrawList.h"
#include "pages/qvPage.h"
#include "pages/qvRaster.h"
#include "pages/qvSections.h"
#include "pages/qvStandardTypes.h"

#include <algorithm>
#include <memory>

namespace {
// Indexed by TItemCache, so order and count must match that enum and icCount. The names are in the
// flat form, upper case without spaces, because they are compared with NameFlat.
const char* const cTakeoffItemCacheNames[] = {"COLOR", "TRANSPARENCY", "LINEWIDTH", "LINESIDE", "COLORIZETEXTURE"};

bool ItemFunctionIs(const QString& AFunction, const char* AName)
{
    return AFunction.compare(QLatin1String(AName), Qt::CaseInsensitive) == 0;
}
}

QString QuantityText(double AValue)
{
    // Fixed "." (not the locale's separator): the text is passed on into other
    // formulas, where a comma would split or misread the number.
    return FloatToFixedDot(AValue, 2);
}

QV_IMPLEMENT_ABSTRACT_CLASS(TqvTakeoffItem, TqvTreeObject)
void TqvTakeoffItem::GetClassIdentifiers(QStringList& AList) { TqvTreeObject::GetClassIdentifiers(AList); }

TqvTakeoffItem::TqvTakeoffItem()
{
    // Pending means not read yet. An empty value is something else: it has been read and there is
    // no property.
    for (Value& v : FCache)
        v = varPending();
}

// ---- Overrides ----------------------------------------------------------------------------------

void TqvTakeoffItem::OnNew()
{
    // The type is set before the inherited OnNew runs, and only where none was given, so an item
    // made from a type keeps it.
    if (Properties()->GetValueStringFlat(QStringLiteral("TYPE"), QString()).isEmpty())
        Properties()->SetValue(QStringLiteral("Type"), Value(DefaultClassIdentifier()), TqvTypeProperty::StaticClass(),
                               QStringLiteral("Item"));
    TqvTreeObject::OnNew();
    // A new item of a job shows its quantities in the units it will be
    // measured in; its first section fixes them (TqvSection::OnNew).
    if (!Temporary() && IsUnderAJob())
        FollowScaleUnits(this, ExpectedScaleUnits());
}

QString TqvTakeoffItem::ExpectedScaleUnits()
{
    if (TqvPage* page = AsPage(PointerTools()->ActivePage()))
        return page->ScaleUnitsOrDefault();
    return DefaultScaleUnits();
}

QString TqvTakeoffItem::DefaultScaleUnits()
{
    // Only "English" leads to feet. Any other text, an unset measurement type included, takes the
    // metric setting, and "M" when there are no settings.
    if (VarToStringDef(GetMeasurementType(), QString()).compare(QLatin1String("English"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("FT");
    TqvSettings* s = Settings();
    return s ? s->GetSettingAsString(QStringLiteral("DEFAULTMETRICUNITS"), QStringLiteral("M")) : QStringLiteral("M");
}

void TqvTakeoffItem::MeasuredIn(const QString& AScaleUnits)
{
    // The old units have to be read before they are overwritten: FollowScaleUnits needs them to
    // recognise texts such as "sq MM" that belong to neither standard set.
    const QString before = Properties()->GetValueStringFlat(QStringLiteral("SCALEUNITS"), QString());
    Properties()->SetValue(QStringLiteral("Scale Units"), Value(AScaleUnits), TqvTextProperty::StaticClass(),
                           QStringLiteral("Takeoff Data"));
    FollowScaleUnits(this, AScaleUnits, before);
}

void TqvTakeoffItem::DoUpdateRapidFireVariables(TqvProperty* AProperty)
{
    TqvTreeObject::DoUpdateRapidFireVariables(AProperty);
    const QString& flat = AProperty->NameFlat();
    // The slot is only marked; the new value is fetched when a getter next asks for it, so several
    // changes in a row cost one lookup.
    for (int i = 0; i < icCount; ++i)
        if (flat == QLatin1String(cTakeoffItemCacheNames[i]))
            FCache[i] = varPending();
}

void TqvTakeoffItem::PropertyRemoved(TqvProperty* AProperty)
{
    TqvTreeObject::PropertyRemoved(AProperty);
    const QString& flat = AProperty->NameFlat();
    // An empty value and not a pending one: the getters go straight to their defaults without a
    // lookup until a property of that name is changed again.
    for (int i = 0; i < icCount; ++i)
        if (flat == QLatin1String(cTakeoffItemCacheNames[i]))
            FCache[i] = Value();
}

// Answers the section count and the four totals and hands every other function to the base class.
// The totals come back as text, the section count as an integer.
bool TqvTakeoffItem::CalculateFormulaFunction(const QString& AFunction, const QString& AParams, bool APassive,
                                              Value& AResult, bool& AError)
{
    bool handled = false;
    // Counts whatever GetDescendantSections finds, without the filters that the totals below apply
    // to cut-outs and to sections of other items.
    if (ItemFunctionIs(AFunction, "Section Count")) {
        QList<TqvSection*> sections;
        GetDescendantSections(sections);
        AResult = Value(int32_t(sections.size()));
        handled = true;
    } else {
        // Maps the function's name to the flat name of the section property to add up; null means
        // that it is not one of the totals.
        const char* flat = ItemFunctionIs(AFunction, "Area")           ? "AREA"
                           : ItemFunctionIs(AFunction, "Linear Total")  ? "LINEARTOTAL"
                           : ItemFunctionIs(AFunction, "Segment Count") ? "SEGMENTCOUNT"
                           : ItemFunctionIs(AFunction, "Point Count")   ? "POINTCOUNT"
                                                                    : nullptr;
        if (flat) {
            QList<TqvSection*> sections;
            GetDescendantSections(sections);
            double subtractLength = 0;
            double total = 0;
            for (qsizetype i = sections.size() - 1; i >= 0; --i) {
                TqvSection* s = sections[i];
                // A cut-out's edge is kept apart and added for "Linear Total" alone: an outline of
                // 40 with a cut-out of 12 gives 52.00. Its area is not subtracted in this loop.
                if (dynamic_cast<TqvSubtractSection*>(s)) {
                    subtractLength += s->Properties()->GetValueFloat(QStringLiteral("Linear Total"), 0);
                    continue;
                }
                // Sections that belong to another takeoff item further down are left to that
                // item's own totals.
                if (s->ParentTakeoffItem() != this)
                    continue;
                total += s->Properties()->GetValueFloatFlat(QLatin1String(flat), 0);
            }
            const bool linear = ItemFunctionIs(AFunction, "Linear Total");
            if (linear)
                total += subtractLength;
            // Lengths and areas get two fixed decimals, so 12.5 reads "12.50", while counts keep
            // the short form, as in "3".
            if (linear || ItemFunctionIs(AFunction, "Area"))
                AResult = Value(QuantityText(total));
            else
                AResult = Value(FloatToStrDot(total));
            AError = false;
            handled = true;
        }
    }
    if (handled)
        return true;
    return TqvTreeObject::CalculateFormulaFunction(AFunction, AParams, APassive, AResult, AError);
}

QString TqvTakeoffItem::AuditScaleUnits()
{
    TqvProperty* p = Properties()->FindOrNew(QStringLiteral("Scale Units"), TqvTextProperty::StaticClass(),
                                             QStringLiteral("Takeoff Data"));
    // The property is used as a calculator for a moment: it evaluates the reference to the current
    // page, and the text read from it then replaces the formula. Left in place, the reference
    // would follow whichever page is current later on.
    p->SetFormula(QStringLiteral("[!CurrentPage\\Scale Units]"));
    QString units = p->ResultAsString();
    if (units.isEmpty())
        units = DefaultScaleUnits();
    // The item keeps the units as a fixed text.
    p->SetFormula(units);
    return units;
}

// ---- Recording ----------------------------------------------------------------------------------

void TqvTakeoffItem::RecordingStarted()
{
    TqvObject::BeginUpdate(OpenJob());
}

void TqvTakeoffItem::RecordingDone()
{
    TqvObject::EndUpdate(OpenJob());
    // Whoever receives the event may delete this item. The guard watches self, so it has to be
    // tested again before the script runs, and no member may be used after the event without that
    // test.
    TqvTakeoffItem* self = this;
    TqvMonitorGuard<TqvTakeoffItem> guard(self);
    AutomationEvents()->PostEvent(7, GetGUID());
    if (self)
        ExecuteObjectScript(this, QStringLiteral("OnDoneRecording"));
}

// ---- Sections -----------------------------------------------------------------------------------

TqvSection* TqvTakeoffItem::NewSection(TqvPage* APage, const QString& AName, bool ATemporary)
{
    // An empty section type is passed on as it is. An empty name becomes "Section", which
    // TrimStick relies on, and a temporary item makes only temporary sections.
    const QString type = Properties()->GetValueStringFlat(QStringLiteral("SECTIONTYPE"), QString());
    return AsSection(TqvDrawObject::NewOnPage(SectionClass(), this, APage,
                                              AName.isEmpty() ? QStringLiteral("Section") : AName, type,
                                              ATemporary || Temporary()));
}

TqvSection* TqvTakeoffItem::NewSectionRecord()
{
    TqvPage* page = AsPage(PointerTools()->ActivePage());
    TqvClass sectionClass = SectionClass();
    // Only the option matters here; the class options of the kinds are their
    // constructors' record options.
    std::unique_ptr<TqvObject> probe(sectionClass && sectionClass->CreateInstance ? sectionClass->CreateInstance()
                                                                                 : nullptr);
    auto* probeObject = dynamic_cast<TqvDrawObject*>(probe.get());
    // Without a probe object the stricter answer applies and the page must be scaled.
    const bool requireScaled = probeObject ? probeObject->GetRecordOptions().RequirePageScaled : true;
    probe.reset();
    // Checked before anything is created, so that a refusal leaves neither a section nor a new
    // change group behind.
    if (requireScaled && !TqvPage::AssureIsScaled(page))
        return nullptr;
    // Making the section and recording its points go into separate change groups; the second one
    // has to be opened before BeginRecord.
    NewChangeGroup(QStringLiteral("New Section"));
    TqvSection* section = NewSection(page, QString(), false);
    if (!section)
        return nullptr;
    // The page can be missing when the section kind does not require a scaled one.
    if (page)
        page->GetDrawList()->SetFocusedObject(section);
    NewChangeGroup(QStringLiteral("Record Points"));
    section->BeginRecord();
    return section;
}

void TqvTakeoffItem::GetDescendantSections(QList<TqvSection*>& AList) const
{
    // The call hands over a list that has to be freed, hence the unique_ptr. It reaches below the
    // direct children, unlike GetSection and GetAllSections.
    std::unique_ptr<TqvSimpleTreeObjectList> all(GetAllChildrenOfClass(TqvSection::StaticClass()));
    for (TqvObject* o : all->List())
        if (auto* s = AsSection(o))
            AList.append(s);
}

TqvSection* TqvTakeoffItem::GetFirstSection() const { return GetSection(0); }

TqvSection* TqvTakeoffItem::GetSection(int AIndex) const
{
    // The index counts sections only: among a label, section A and section B, index 1 is B. A
    // negative index or one past the end gives null.
    int n = 0;
    for (TqvObject* o : Items()->List())
        if (auto* s = AsSection(o)) {
            if (n == AIndex)
                return s;
            ++n;
        }
    return nullptr;
}

void TqvTakeoffItem::GetAllSections(TqvSimpleObjectList* AList) const
{
    // Adds to what the list already holds and skips objects that are in it, so several items can
    // be collected into one list.
    for (TqvObject* o : Items()->List())
        if (AsSection(o) && !AList->Contains(o))
            AList->Add(o);
}

TqvSimpleObjectList* TqvTakeoffItem::GetAllSections() const
{
    // The caller owns the returned list and must delete it.
    auto* list = new TqvSimpleObjectList();
    GetAllSections(list);
    return list;
}

QList<TqvSection*> TqvTakeoffItem::PageSections(TqvPage* APage) const
{
    QList<TqvSection*> r;
    if (!APage)
        return r;
    // Goes through the page's draw list and not the item's children, so the result is in draw list
    // order and includes sections at any depth whose takeoff item is this one.
    for (TqvDrawObject* o : APage->GetDrawList()->List())
        if (auto* s = AsSection(o); s && s->ParentTakeoffItem() == this)
            r.append(s);
    return r;
}

void TqvTakeoffItem::GetSectionsOnPage(TqvPage* APage, TqvSimpleObjectList* AList) const
{
    for (TqvSection* s : PageSections(APage)) {
        // Insertion by order index: with 1 and 3 in the list, 2 lands between them, and equal
        // indexes keep their order of arrival. A list that is passed in filled must already be
        // sorted this way.
        const double index = s->GetOrderIndex();
        int at = AList->Count();
        for (int i = 0; i < AList->Count(); ++i)
            if (AList->GetItem(i)->GetOrderIndex() > index) {
                at = i;
                break;
            }
        AList->Insert(at, s);
    }
}

TqvSimpleObjectList* TqvTakeoffItem::GetSectionsOnPage(TqvPage* APage) const
{
    auto* list = new TqvSimpleObjectList();
    GetSectionsOnPage(APage, list);
    return list;
}

TqvSection* TqvTakeoffItem::GetLastSectionOnPage(TqvPage* APage) const
{
    TqvSection* best = nullptr;
    double bestIndex = NOT_SET;
    for (TqvSection* s : PageSections(APage)) {
        // A section that a pointer tool is modifying at the moment does not count as the last one.
        if (PointerTools()->IsModifyingObject(s))
            continue;
        // On equal indexes the first in the draw list wins, and an index not above NOT_SET is
        // never chosen.
        if (s->GetOrderIndex() > bestIndex) {
            best = s;
            bestIndex = s->GetOrderIndex();
        }
    }
    return best;
}

bool TqvTakeoffItem::HasSectionsOnPage(TqvPage* APage) const
{
    if (!APage)
        return false;
    for (TqvObject* o : Items()->List())
        if (auto* d = AsDrawObject(o); d && d->GetPage() == APage)
            return true;
    return false;
}

bool TqvTakeoffItem::HasSectionsSelectedOnPage(TqvPage* APage) const
{
    if (!APage)
        return false;
    for (TqvObject* o : Items()->List())
        if (auto* d = AsDrawObject(o); d && d->GetPage() == APage && d->GetSelected())
            return true;
    return false;
}

// ---- Counts and sums ------------------------------------------------------------------------------

int TqvTakeoffItem::SectionsSelectedCount() const
{
    // Covers all sections below the item; the variant for a page counts only those whose takeoff
    // item is this one.
    QList<TqvSection*> sections;
    GetDescendantSections(sections);
    return int(std::count_if(sections.begin(), sections.end(), [](TqvSection* s) { return s->GetSelected(); }));
}

int TqvTakeoffItem::SectionsSelectedOnPageCount(TqvPage* APage) const
{
    const QList<TqvSection*> sections = PageSections(APage);
    return int(std::count_if(sections.begin(), sections.end(), [](TqvSection* s) { return s->GetSelected(); }));
}

int TqvTakeoffItem::SectionsVisibleCount() const
{
    QList<TqvSection*> sections;
    GetDescendantSections(sections);
    return int(std::count_if(sections.begin(), sections.end(), [](TqvSection* s) { return s->GetVisible(); }));
}

int TqvTakeoffItem::SectionsVisibleOnPageCount(TqvPage* APage) const
{
    const QList<TqvSection*> sections = PageSections(APage);
    return int(std::count_if(sections.begin(), sections.end(), [](TqvSection* s) { return s->GetVisible(); }));
}

double TqvTakeoffItem::TakeoffSumOnPage(TqvPage* APage) const
{
    double sum = 0;
    for (TqvSection* s : PageSections(APage))
        if (!dynamic_cast<TqvSubtractSection*>(s))
            sum += s->Properties()->GetValueFloatFlat(QStringLiteral("TAKEOFF"), 0);
    return sum;
}

TFloatRect TqvTakeoffItem::GetBoundsOnPage(TqvPage* APage) const
{
    const QList<TqvSection*> sections = PageSections(APage);
    // With no sections the whole page image is the answer, and without a page an empty rectangle.
    if (sections.isEmpty())
        return APage ? TFloatRect{0, 0, double(APage->ImageWidth()), double(APage->ImageHeight())} : TFloatRect{};
    TFloatRect r = sections.first()->Bounds();
    for (qsizetype i = 1; i < sections.size(); ++i) {
        const TFloatRect b = sections[i]->Bounds();
        // Takes the outermost edge on each side: {10, 10, 20, 20} and {15, 5, 40, 18} give {10, 5,
        // 40, 20}.
        r = {std::min(r.Left, b.Left), std::min(r.Top, b.Top), std::max(r.Right, b.Right),
             std::max(r.Bottom, b.Bottom)};
    }
    return r;
}

// ---- Visibility ------------------------------------------------------------------------------------

namespace {
// Only labels directly below the section follow it; its other children keep their own visibility.
void SetSectionVisibleWithLabels(TqvSection* ASection, bool AVisible)
{
    ASection->SetVisible(AVisible);
    for (TqvObject* o : ASection->Items()->List())
        if (auto* d = AsDrawObject(o); IsSectionLabel(d))
            d->SetVisible(AVisible);
}
}

void TqvTakeoffItem::SetSectionsVisible(bool AVisible)
{
    QList<TqvSection*> sections;
    GetDescendantSections(sections);
    for (TqvSection* s : sections)
        SetSectionVisibleWithLabels(s, AVisible);
}

void TqvTakeoffItem::SetSectionsVisibleOnPage(bool AVisible, TqvPage* APage)
{
    for (TqvSection* s : PageSections(APage))
        SetSectionVisibleWithLabels(s, AVisible);
}

// ---- Appearance ---------------------------------------------------------------------------------------

const Value& TqvTakeoffItem::CachedValue(TItemCache ACache)
{
    // Returns a reference into the cache, whose content changes with the property, so copy the
    // value to keep it. A missing property is stored as empty, which is not pending, and is
    // therefore looked up just once.
    Value& c = FCache[ACache];
    if (VarIsPending(c)) {
        TqvProperty* p = Properties()->ByNameFlat(QLatin1String(cTakeoffItemCacheNames[ACache]));
        c = p ? p->GetResultValue() : Value();
    }
    return c;
}

TColor TqvTakeoffItem::GetColor() { return VarToIntDef(CachedValue(icColor), clNone); }

void TqvTakeoffItem::SetColor(TColor AValue)
{
    Properties()->SetValue(QStringLiteral("Color"), Value(int32_t(AValue)), TqvColorProperty::StaticClass());
}

// Drawing always needs a colour, so the default stands in here, while GetColor lets the caller see
// with clNone that none is set.
TColor TqvTakeoffItem::GetDrawColor()
{
    const TColor c = GetColor();
    return ColorIsSet(c) ? c : clTakeoffDefault;
}

TColor32 TqvTakeoffItem::GetColor32() { return Color32WithTransparency(GetDrawColor(), GetTransparency()); }

int TqvTakeoffItem::GetTransparency()
{
    int32_t r;
    // A missing property and one whose text is not a number both end at the default; GetLineWidth
    // works the same way.
    if (TryVarAsInteger(CachedValue(icTransparency), r))
        return r;
    return SectionDefaultTransparency();
}

double TqvTakeoffItem::GetLineWidth()
{
    double r;
    if (TryVarAsFloat(CachedValue(icLineWidth), r))
        return r;
    return DefaultLineWidth();
}

TLineSide TqvTakeoffItem::LineSide()
{
    const QString t = VarToStringDef(CachedValue(icLineSide), QString());
    if (t.compare(QLatin1String("Left"), Qt::CaseInsensitive) == 0)
        return lsLeft;
    if (t.compare(QLatin1String("Right"), Qt::CaseInsensitive) == 0)
        return lsRight;
    return lsCenter;
}

bool TqvTakeoffItem::GetColorizeTexture() { return VarToBoolDef(CachedValue(icColorizeTexture), false); }

QImage* TqvTakeoffItem::GetTexture(bool AColorize)
{
    TqvProperty* p = Properties()->ByName(QStringLiteral("Texture Image"));
    if (!p)
        return nullptr;
    const Value v = p->GetResultValue();
    TqvGraphic* picture = GraphicFromVar(v);
    if (!picture || picture->Empty())
        return nullptr;
    // Converted into a new image that the caller owns and must delete. Colouring works on this
    // copy, so the stored picture stays as it is.
    auto* bitmap = new QImage(picture->ToImage().convertToFormat(QImage::Format_ARGB32));
    if (AColorize)
        ColorizeBitmap(*bitmap, GetColor(), true);
    return bitmap;
}

TqvTreeObject* TqvTakeoffItem::ItemOf(TqvTreeObject* AObject)
{
    // A section knows its item, which saves the walk; if it has none, the search goes on through
    // the parents.
    if (auto* section = dynamic_cast<TqvSection*>(AObject))
        if (TqvTakeoffItem* item = section->ParentTakeoffItem())
            return item;
    // The walk starts at the object itself, so an item returns itself and null returns null.
    // Objects that merely have the type "Takeoff Item" are accepted too, which is why the result
    // is a TqvTreeObject.
    for (TqvTreeObject* o = AObject; o; o = o->Parent())
        if (From(o) || o->IsType(QStringLiteral("Takeoff Item")))
            return o;
    return nullptr;
}
