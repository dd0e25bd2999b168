#pragma once
// The back-and-forward history of the pages a plan view showed. It holds
// references to pages it does not own; a page deleted while it is in the
// history is skipped by Back and Forward, never shown again.
#include "model/qvObjectGuard.h"

#include <QList>

class TqvPage;

class TPageHistoryList
{
public:
    TPageHistoryList() = default;

    // Records a shown page. Nothing for nil or for the page at the current
    // position. Otherwise the position moves one forward: when the entry
    // there is the page (shown again after going back), only the position
    // moves; else everything from the position on is dropped and the page
    // appended.
    void Add(TqvPage* APage);
    // The nearest live page before (after) the position, which moves onto
    // it; nil, and the position unchanged, when there is none.
    TqvPage* Back();
    TqvPage* Forward();
    bool CanBack() const;
    bool CanForward() const;

    int Count() const { return int(FPageList.size()); }
    // -1 when empty.
    int Position() const { return FPosition; }
    // The entry at AIndex; nil when its page is gone.
    TqvPage* Page(int AIndex) const;

private:
    // The index of the nearest live entry from AFrom in steps of AStep; -1
    // when none.
    int LiveFrom(int AFrom, int AStep) const;

    QList<TqvGuardedRef<TqvPage>> FPageList;
    int FPosition = -1;
};
