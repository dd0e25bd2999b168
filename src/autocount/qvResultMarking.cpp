#include "autocount/qvResultMarking.h"

void TqvResultMarking::Reset()
{
    bFlagged = false;
    nLastRecNo = -1;
    bShiftSelected = false;
    nShiftUpRecNo = -1;
    nShiftFinished = false;
}

bool TqvResultMarking::Press(int ARow, bool AShift)
{
    const int count = Count ? Count() : 0;
    if (ARow < 0 || ARow >= count)
        return false;
    bool range = false;
    if (bFlagged)
        SetMarked(ARow, !Marked(ARow));
    if (!bFlagged)
    {
        // The first pick: every result up to the pressed one comes with it.
        for (int r = 0; r <= ARow; ++r)
            SetMarked(r, true);
        bFlagged = true;
    }
    else if (AShift && nLastRecNo >= 0)
    {
        // Walk towards the anchor, giving each result the anchor's mark; the
        // walk stops at the anchor or at the first or last shown result.
        nShiftUpRecNo = ARow;
        nShiftFinished = false;
        const int anchor = nLastRecNo < count ? nLastRecNo : (nLastRecNo < ARow ? 0 : count - 1);
        const int step = anchor >= ARow ? 1 : -1;
        for (int r = ARow;; r += step)
        {
            SetMarked(r, bShiftSelected);
            if (r == anchor)
            {
                nShiftFinished = r == nLastRecNo;
                break;
            }
        }
        range = true;
        // The anchor stays where it was, with its mark.
        return range;
    }
    nLastRecNo = ARow;
    bShiftSelected = Marked(ARow);
    return range;
}

void TqvResultMarking::MarkAll()
{
    const int count = Count ? Count() : 0;
    for (int r = 0; r < count; ++r)
        SetMarked(r, true);
}
