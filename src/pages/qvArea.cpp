/*
 * Supplies the model side of areas: class names, fill settings and hit tests for polygon sections
 * and their cut-outs. Fill settings are read from the properties on first use and kept in FFill,
 * where a pending mark means "look it up" and an empty value means "no such property". Property
 * changes set the mark again, while removals store the empty value at once. The parsed hatch lines
 * have their own valid flag, which must follow the hatch pattern's entry.
 */
#include "pages/qvArea.h"

#include "model/qvProperties.h"
#include "model/qvSettings.h"
#include "model/qvTextProperty.h"

namespace {
// Indexed by TFillCache, so the order here must match the enum. The names are in the flat
// upper-case form that NameFlat() is compared with.
const char* const cFillCacheNames[] = {"FILLTYPE", "HATCHPATTERN", "HATCHPATTERNSCALE", "HATCHPATTERNCOLOR",
                                       "HATCHPATTERNTRANSPARENCY"};
}

// ---- TqvArea ---------------------------------------------------------------------------------------

QV_IMPLEMENT_CLASS(TqvArea, TqvTakeoffItem)
void TqvArea::GetClassIdentifiers(QStringList& AList)
{
    AList.clear();
    AList << QStringLiteral("Area") << QStringLiteral("TqvArea");
}

TqvClass TqvArea::SectionClass() const { return TqvAreaSection::StaticClass(); }

int TqvArea::SectionDefaultTransparency() const { return TqvAreaSection::DefaultTransparency(); }

// ---- TqvAreaSection ------------------------------------------------------------------------------

QV_IMPLEMENT_CLASS(TqvAreaSection, TqvSection)
void TqvAreaSection::GetClassIdentifiers(QStringList& AList)
{
    AList.clear();
    AList << QStringLiteral("Area Section") << QStringLiteral("AreaSection") << QStringLiteral("TqvAreaSection");
}

TqvAreaSection::TqvAreaSection()
{
    // A default Value would read as "property absent" and the lookup would not take place, so the
    // entries start as pending.
    for (Value& v : FFill)
        v = varPending();
}

int TqvAreaSection::DefaultTransparency()
{
    TqvSettings* s = Settings();
    return s ? s->AreaTransparency() : cDefaultAreaTransparency;
}

TqvClass TqvAreaSection::GetSubtractSectionClassOf() const { return TqvAreaSubtractSection::StaticClass(); }

void TqvAreaSection::DoUpdateRapidFireVariables(TqvProperty* AProperty)
{
    TqvSection::DoUpdateRapidFireVariables(AProperty);
    const QString& flat = AProperty->NameFlat();
    for (int i = 0; i < fcCount; ++i)
        if (flat == QLatin1String(cFillCacheNames[i]))
            FFill[i] = varPending();
    // The parsed lines derive from the pattern text; marking the text alone as pending would leave
    // the old hatch in use.
    if (flat == QLatin1String("HATCHPATTERN"))
        FPatternLinesValid = false;
}

void TqvAreaSection::PropertyRemoved(TqvProperty* AProperty)
{
    TqvSection::PropertyRemoved(AProperty);
    const QString& flat = AProperty->NameFlat();
    // The empty value is stored instead of the pending mark, so the next read gives the getter's
    // default without a lookup.
    for (int i = 0; i < fcCount; ++i)
        if (flat == QLatin1String(cFillCacheNames[i]))
            FFill[i] = Value();
    if (flat == QLatin1String("HATCHPATTERN")) {
        FPatternFillLines.clear();
        // With no pattern, the empty list is already the right result and needs no parse.
        FPatternLinesValid = true;
    }
}

const Value& TqvAreaSection::CachedFill(TFillCache ACache)
{
    Value& c = FFill[ACache];
    if (VarIsPending(c)) {
        TqvProperty* p = Properties()->ByNameFlat(QLatin1String(cFillCacheNames[ACache]));
        // An absent property is cached as an empty value, which is not pending, so repeated draws
        // don't search for it again.
        c = p ? p->GetResultValue() : Value();
    }
    return c;
}

QString TqvAreaSection::GetFillType() { return VarToStringDef(CachedFill(fcFillType), QString()); }

QString TqvAreaSection::GetHatchPattern() { return VarToStringDef(CachedFill(fcHatchPattern), QString()); }

double TqvAreaSection::GetPatternScale() { return VarToFloatDef(CachedFill(fcPatternScale), 1); }

TColor TqvAreaSection::GetPatternColor() { return VarToIntDef(CachedFill(fcPatternColor), clNone); }

const TPatternFillLines& TqvAreaSection::GetPatternFillLines()
{
    // The reference returned is to the member itself, so its contents change when a later call
    // parses a new pattern.
    if (!FPatternLinesValid) {
        FPatternFillLines = ParsePatternLines(GetHatchPattern());
        FPatternLinesValid = true;
    }
    return FPatternFillLines;
}

int TqvAreaSection::GetPatternTransparency() { return VarToIntDef(CachedFill(fcPatternTransparency), -1); }

bool TqvAreaSection::HitTest(const TFloatPoint& APoint, double)
{
    // The outline is tested first, then the cut-outs as holes: in a square from 0 to 100 with a
    // cut-out from 40 to 60, (10, 10) hits and (50, 50) misses. The scale is ignored, so zoom adds
    // no tolerance at the edges.
    if (!PtInPolygon(APoint, GetPoints()->GetPointsAsArray(false), pfAlternate))
        return false;
    for (TqvObject* o : FSubtractSections->List()) {
        auto* cut = static_cast<TqvSubtractSection*>(o);
        if (PtInPolygon(APoint, cut->GetPoints()->GetPointsAsArray(false), pfAlternate))
            return false;
    }
    return true;
}

// ---- TqvAreaSubtractSection ----------------------------------------------------------------------

QV_IMPLEMENT_CLASS(TqvAreaSubtractSection, TqvSubtractSection)
void TqvAreaSubtractSection::GetClassIdentifiers(QStringList& AList)
{
    AList.clear();
    AList << QStringLiteral("Area Subtract Section") << QStringLiteral("AreaSubtractSection")
          << QStringLiteral("TqvAreaSubtractSection") << QStringLiteral("Subtract Section")
          << QStringLiteral("SubtractSection") << QStringLiteral("TqvSubtractSection");
}

void TqvAreaSubtractSection::OnNew()
{
    TqvSubtractSection::OnNew();
    // The cut-out takes its page from the section it belongs to.
    if (Properties()->GetValueStringFlat(QStringLiteral("PAGEGUID"), QString()).isEmpty())
        Properties()->SetValue(QStringLiteral("PageGUID"), Value(QStringLiteral("[..]")),
                               TqvTextProperty::StaticClass());
}

bool TqvAreaSubtractSection::HitTest(const TFloatPoint& APoint, double)
{
    // The inside of the cut-out is what hits here, the very region the section's own test leaves
    // out.
    return PtInPolygon(APoint, GetPoints()->GetPointsAsArray(false), pfAlternate);
}

void RegisterAreaClasses()
{
    for (TqvClass c : {TqvArea::StaticClass(), TqvAreaSection::StaticClass(), TqvAreaSubtractSection::StaticClass()})
        RegisterQvClass(c);
}
