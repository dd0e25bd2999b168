/*
 * Ties a takeoff item kind to its line sections: the item supplies the section class and default
 * transparency, and the section decides how it is recorded, drawn, hit and snapped to. Line width
 * picks the geometry that answers the mouse. Above 0 the band member does the hit test and offers
 * its corners for snapping; otherwise the bare lines between the points are tested. Both classes
 * are registered together at the end.
 */
#include "pages/qvSegment.h"

#include "model/qvSettings.h"

// ---- TqvSegment -----------------------------------------------------------------------------------

QV_IMPLEMENT_CLASS(TqvSegment, TqvTakeoffItem)
void TqvSegment::GetClassIdentifiers(QStringList& AList)
{
    AList.clear();
    AList << QStringLiteral("Segment") << QStringLiteral("TqvSegment");
}

TqvClass TqvSegment::SectionClass() const { return TqvSegmentSection::StaticClass(); }

int TqvSegment::SectionDefaultTransparency() const { return TqvSegmentSection::DefaultTransparency(); }

// ---- TqvSegmentSection ----------------------------------------------------------------------------

QV_IMPLEMENT_CLASS(TqvSegmentSection, TqvSection)
void TqvSegmentSection::GetClassIdentifiers(QStringList& AList)
{
    AList.clear();
    AList << QStringLiteral("Segment Section") << QStringLiteral("SegmentSection")
          << QStringLiteral("TqvSegmentSection");
}

// Assigned here because a virtual call from a base constructor would not reach this class's
// options.
TqvSegmentSection::TqvSegmentSection() { RecordOptions = ClassRecordOptions(); }

TRecordOptions TqvSegmentSection::ClassRecordOptions()
{
    // Starts from the draw object's options, so whatever is not set below keeps that value.
    TRecordOptions r = TqvDrawObject::ClassRecordOptions();
    r.MaxPoints = 2;
    r.AllowRecordMorePoints = true;
    r.DefaultRecordMode = qvrmPointToPoint;
    r.RecordModesAllowed = TqvRecordModes{qvrmPointToPoint};
    r.MaxPointsAction = mpStartNew;
    r.AllowFreehand = false;
    return r;
}

int TqvSegmentSection::DefaultTransparency()
{
    // Without settings the default is 0.
    TqvSettings* s = Settings();
    return s ? s->SegmentTransparency() : 0;
}

void TqvSegmentSection::DoDraw(QImage& ABuffer, const TFloatRect& AViewRect, bool AHideSelection)
{
    // The band is painted first, so what the base section draws lands on top of it.
    FBand.Draw(ABuffer, AViewRect, AHideSelection, false);
    TqvSection::DoDraw(ABuffer, AViewRect, AHideSelection);
}

bool TqvSegmentSection::HitTest(const TFloatPoint& APoint, double AScale)
{
    TqvPointList* points = GetPoints();
    const int n = points->Count();
    if (n == 0)
        return false;
    if (GetLineWidth() > 0)
        return FBand.BandHit(APoint, false);
    // A fixed 4 buffer pixels; arc points count as ends here.
    const double tolerance = 4 / AScale;
    // The tolerance shrinks as the scale grows: 4 / 2 = 2 at scale 2, 4 / 0.5 = 8 at scale 0.5. A
    // single point makes no line, so it is never hit here.
    for (int i = 0; i + 1 < n; ++i)
        if (DistanceFromPointToLineSegment(APoint, points->Items(i)->Point(), points->Items(i + 1)->Point()) <
            tolerance)
            return true;
    return false;
}

bool TqvSegmentSection::GetSnapPoint(const TFloatPoint& AReferencePoint, TFloatPoint& APoint, double ADistance)
{
    bool result = TqvSection::GetSnapPoint(AReferencePoint, APoint, ADistance);
    // The corners are tried even when the base has already found a point; either one makes the
    // result true.
    if (GetLineWidth() > 0 && FBand.SnapToCorners(AReferencePoint, APoint, ADistance))
        result = true;
    return result;
}

void RegisterSegmentClasses()
{
    RegisterQvClass(TqvSegment::StaticClass());
    RegisterQvClass(TqvSegmentSection::StaticClass());
}
