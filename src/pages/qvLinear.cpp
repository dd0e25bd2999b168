/*
 * Runs along a page whose Closed property decides whether the last point joins the first.
 * GetClosed caches that answer in FClosed; a changed property makes the cache pending and a
 * removed one makes it empty, so the next read looks it up again or falls back to false. Recording
 * modes write the property through SetClosed. Drawing, hit tests and corner snapping pass the
 * answer on to the band, which holds no closed state of its own.
 */
#include "pages/qvLinear.h"

#include <algorithm>

#include "model/qvCheckBoxProperty.h"
#include "model/qvProperties.h"
#include "model/qvSettings.h"
#include "pages/qvPage.h"

// ---- TqvLinear ------------------------------------------------------------------------------------

QV_IMPLEMENT_CLASS(TqvLinear, TqvTakeoffItem)
void TqvLinear::GetClassIdentifiers(QStringList& AList)
{
    AList.clear();
    AList << QStringLiteral("Linear") << QStringLiteral("TqvLinear");
}

TqvClass TqvLinear::SectionClass() const { return TqvLinearSection::StaticClass(); }

int TqvLinear::SectionDefaultTransparency() const { return TqvLinearSection::DefaultTransparency(); }

// ---- TqvLinearSection -----------------------------------------------------------------------------

QV_IMPLEMENT_CLASS(TqvLinearSection, TqvSection)
void TqvLinearSection::GetClassIdentifiers(QStringList& AList)
{
    AList.clear();
    AList << QStringLiteral("Linear Section") << QStringLiteral("LinearSection") << QStringLiteral("TqvLinearSection");
}

TqvLinearSection::TqvLinearSection() : FClosed(varPending()) {}

int TqvLinearSection::DefaultTransparency()
{
    TqvSettings* s = Settings();
    return s ? s->LinearTransparency() : cDefaultLinearTransparency;
}

bool TqvLinearSection::GetClosed() const
{
    // A missing property is cached as an empty value, not as pending, so the lookup is not
    // repeated on each call.
    if (VarIsPending(FClosed)) {
        TqvProperty* p = const_cast<TqvLinearSection*>(this)->Properties()->ByNameFlat(QStringLiteral("CLOSED"));
        FClosed = p ? p->GetResultValue() : Value();
    }
    return VarToBoolDef(FClosed, false);
}

void TqvLinearSection::SetClosed(bool AValue)
{
    // FClosed is not touched here; DoUpdateRapidFireVariables makes it pending for the changed
    // property.
    Properties()->SetValue(QStringLiteral("Closed"), Value(AValue), TqvCheckBoxProperty::StaticClass());
}

void TqvLinearSection::DoUpdateRapidFireVariables(TqvProperty* AProperty)
{
    TqvSection::DoUpdateRapidFireVariables(AProperty);
    if (AProperty->NameFlat() == QLatin1String("CLOSED"))
        FClosed = varPending();
}

void TqvLinearSection::PropertyRemoved(TqvProperty* AProperty)
{
    TqvSection::PropertyRemoved(AProperty);
    if (AProperty->NameFlat() == QLatin1String("CLOSED"))
        FClosed = Value();
}

void TqvLinearSection::RecordingStarted(TqvRecordMode ARecordMode)
{
    TqvSection::RecordingStarted(ARecordMode);
    // Other modes leave Closed as it stands; only a later change to point-to-point opens the run
    // again.
    if (ARecordMode == qvrmBox || ARecordMode == qvrm8PointBox)
        SetClosed(true);
}

void TqvLinearSection::RecordingModeChanged(TqvRecordMode ARecordMode)
{
    if (ARecordMode == qvrmBox || ARecordMode == qvrm8PointBox)
        SetClosed(true);
    else if (ARecordMode == qvrmPointToPoint)
        SetClosed(false);
}

int TqvLinearSection::SegmentCount()
{
    // Four points make 4 segments closed and 3 open; an open run without points gives 0, not -1.
    const int n = GetPoints()->PointCount();
    return GetClosed() ? n : std::max(0, n - 1);
}

void TqvLinearSection::DoDraw(QImage& ABuffer, const TFloatRect& AViewRect, bool AHideSelection)
{
    FBand.Draw(ABuffer, AViewRect, AHideSelection, GetClosed());
    TqvSection::DoDraw(ABuffer, AViewRect, AHideSelection);
}

bool TqvLinearSection::HitTest(const TFloatPoint& APoint, double AScale)
{
    TqvPointList* points = GetPoints();
    const int n = points->Count();
    if (n == 0)
        return false;
    const bool closed = GetClosed();
    if (GetLineWidth() > 0)
        return FBand.BandHit(APoint, closed);
    // The division is whole: a LineSize of 5 gives 5 / 2 + 2 = 4 buffer pixels, which at scale 2
    // is 2 page units.
    const float tolerance = float((TqvLinearBand::LineSize() / 2 + 2) / AScale);
    const int last = closed ? 0 : n - 1;
    int i = 0;
    // Every point is left at most once, so n + 1 steps end any walk.
    for (int step = 0; step <= n; ++step) {
        // Segments join the points on either side of a ptArc point. The count k ends the skip even
        // if all points are ptArc.
        int j = (i + 1) % n;
        for (int k = 0; k < n && points->Items(j)->PointType() == ptArc; ++k)
            j = (j + 1) % n;
        if (float(DistanceFromPointToLineSegment(APoint, points->Items(i)->Point(), points->Items(j)->Point())) <
            tolerance)
            return true;
        if (j == last)
            return false;
        i = j;
    }
    return false;
}

bool TqvLinearSection::GetSnapPoint(const TFloatPoint& AReferencePoint, TFloatPoint& APoint, double ADistance)
{
    // The base goes first and may move APoint; a band corner then wins only if it is nearer than
    // that. The rings are those of the last draw or hit test.
    bool result = TqvSection::GetSnapPoint(AReferencePoint, APoint, ADistance);
    if (GetLineWidth() > 0 && FBand.SnapToCorners(AReferencePoint, APoint, ADistance))
        result = true;
    return result;
}

void RegisterLinearClasses()
{
    RegisterQvClass(TqvLinear::StaticClass());
    RegisterQvClass(TqvLinearSection::StaticClass());
}
