/*
 * Cuts the sticks of a segment item where they cross area outlines and keeps the stretches within.
 * Both public trim functions collect area sections and pass them to Trim, which brackets the work
 * in updates and takes the sticks in turn: crossing points are appended first, then TrimStick
 * drops outside ends, sorts the points and pairs what remains. That order is required, because
 * TrimStick reads points 0 and 1 as the old ends.
 */
#include "pages/qvSegmentTrim.h"

#include <QList>

#include "model/qvServices.h"
#include "pages/qvArea.h"
#include "pages/qvPage.h"
#include "pages/qvSegment.h"

namespace {
// The form broadcaster's, the areas' and the item's updates, begun in this
// order and ended in reverse, also when an exception passes.
class TTrimUpdate
{
public:
    TTrimUpdate(const QList<TqvObject*>& AAreas, TqvSegment* ASegment) : FAreas(AAreas), FSegment(ASegment)
    {
        if (IqvFormBroadcaster* forms = qvFormList())
            forms->BeginUpdate();
        for (TqvObject* a : FAreas)
            a->BeginUpdate();
        FSegment->BeginUpdate();
    }
    ~TTrimUpdate()
    {
        FSegment->EndUpdate();
        for (auto it = FAreas.rbegin(); it != FAreas.rend(); ++it)
            (*it)->EndUpdate();
        if (IqvFormBroadcaster* forms = qvFormList())
            forms->EndUpdate();
    }
    TTrimUpdate(const TTrimUpdate&) = delete;
    TTrimUpdate& operator=(const TTrimUpdate&) = delete;

private:
    QList<TqvObject*> FAreas;
    TqvSegment* FSegment;
};

// The item's sticks as they are before trimming adds any.
QList<TqvSection*> Sticks(TqvSegment* ASegment)
{
    QList<TqvSection*> r;
    // The sticks go into a list of their own, as TrimStick adds sections to the item while Trim is
    // still looping.
    for (TqvObject* o : ASegment->Items()->List())
        if (auto* s = dynamic_cast<TqvSegmentSection*>(o))
            r << s;
    return r;
}

void AddAllIntersectPoints(TqvAreaSection* AArea, TqvSection* AStick)
{
    AddIntersectPoints(AArea, AStick);
    for (TqvObject* o : AArea->SubtractSections()->List())
        AddIntersectPoints(static_cast<TqvSection*>(o), AStick);
}

// Drops the ends outside every area, orders the rest along the stick and
// makes a new stick of each pair beyond the first.
void TrimStick(TqvSegment* ASegment, TqvSection* AStick, const QList<TqvAreaSection*>& AAreas)
{
    TqvPointList* points = AStick->GetPoints();
    const auto inside = [&AAreas](const TFloatPoint& P) {
        for (TqvAreaSection* a : AAreas)
            if (a->HitTest(P, 1))
                return true;
        return false;
    };
    // Both ends are tested before either is deleted, and index 1 goes first, because deleting
    // point 0 would move the other end to index 0.
    const bool firstInside = inside(points->Items(0)->Point());
    const bool secondInside = inside(points->Items(1)->Point());
    if (!secondInside)
        points->Delete(1);
    if (!firstInside)
        points->Delete(0);
    points->SortByDistance();
    // Pieces beyond the first stay on the stick's page.
    TqvPage* page = AStick->GetPage();
    // Pairs are taken from the tail so that the front indexes hold: of six points, 4 and 5 become
    // one piece, then 2 and 3, while 0 and 1 stay on the stick.
    while (points->Count() > 2) {
        const int n = points->Count();
        TqvSection* piece = ASegment->NewSection(page, QString(), false);
        piece->GetPoints()->New()->SetPoint(points->Items(n - 2)->Point());
        piece->GetPoints()->New()->SetPoint(points->Items(n - 1)->Point());
        points->Delete(n - 1);
        points->Delete(n - 2);
    }
}

void Trim(const QList<TqvAreaSection*>& AAreas, const QList<TqvObject*>& AUpdated, TqvSegment* ASegment)
{
    if (!ASegment)
        return;
    TTrimUpdate update(AUpdated, ASegment);
    for (TqvSection* stick : Sticks(ASegment)) {
        // TrimStick reads points 0 and 1 unchecked, so shorter sticks must not reach it.
        if (stick->GetPoints()->Count() < 2)
            continue;
        for (TqvAreaSection* a : AAreas)
            AddAllIntersectPoints(a, stick);
        TrimStick(ASegment, stick, AAreas);
    }
}
}

void AddIntersectPoints(TqvSection* AAreaSection, TqvSection* ASegmentSection)
{
    TqvPointList* stick = ASegmentSection->GetPoints();
    if (stick->Count() < 2)
        return;
    const TFloatPoint a1 = stick->Items(0)->Point();
    const TFloatPoint a2 = stick->Items(1)->Point();
    const TArrayOfFloatPoint outline = AAreaSection->GetPoints()->GetPointsAsArray(false);
    const size_t n = outline.size();
    // The modulo closes the outline: with four corners, edge 3 runs from corner 3 back to corner
    // 0. An empty outline never enters the loop.
    for (size_t i = 0; i < n; ++i) {
        double x = 0, y = 0;
        if (MyLineIntersect(a1, a2, outline[i], outline[(i + 1) % n], x, y))
            stick->New()->SetPoint({x, y});
    }
}

void TrimSegmentToAreaSection(TqvAreaSection* AArea, TqvSegment* ASegment)
{
    if (AArea)
        Trim({AArea}, {AArea}, ASegment);
}

void TrimSegmentToArea(TqvArea* AArea, TqvSegment* ASegment)
{
    if (!AArea)
        return;
    // If the area holds no sections, no point counts as inside, and a two-point stick loses both
    // ends.
    QList<TqvAreaSection*> sections;
    for (TqvObject* o : AArea->Items()->List())
        if (auto* s = dynamic_cast<TqvAreaSection*>(o))
            sections << s;
    Trim(sections, {AArea}, ASegment);
}
