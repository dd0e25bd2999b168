// The marking rules of the result grid: the first press marks every shown
// result up to the pressed one ("Pick Last"), later presses toggle one, and a
// press with Shift gives every result between it and the anchor (the last
// result pressed) the anchor's mark.
#pragma once

#include <functional>

class TqvResultMarking
{
public:
    // The shown results: how many, and each one's mark read and written by
    // its row among them.
    std::function<int()> Count;
    std::function<bool(int)> Marked;
    std::function<void(int, bool)> SetMarked;

    // bFlagged: false until the first pick; the banners show meanwhile.
    bool bFlagged = false;
    // The shift anchor: the row last pressed and its mark at that time.
    int nLastRecNo = -1;
    bool bShiftSelected = false;
    // The row pressed with Shift and whether its range reached the anchor.
    int nShiftUpRecNo = -1;
    bool nShiftFinished = false;

    // Fresh results: banners shown, no anchor.
    void Reset();
    // A left press on the shown row ARow; returns true when it was a Shift
    // range (the grid makes the pressed row current again on release).
    bool Press(int ARow, bool AShift);
    // Every shown result marked.
    void MarkAll();
};
