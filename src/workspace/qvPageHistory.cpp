/*
 * Keeps guarded page references in a list with a current position: Add cuts off what lies ahead
 * and appends, as a browser's history does, while Back and Forward step over entries whose page is
 * gone.
 */
#include "workspace/qvPageHistory.h"

#include "pages/qvPage.h"

TqvPage* TPageHistoryList::Page(int AIndex) const
{
    return AIndex >= 0 && AIndex < FPageList.size() ? FPageList.at(AIndex).Get() : nullptr;
}

void TPageHistoryList::Add(TqvPage* APage)
{
    if (!APage || Page(FPosition) == APage)
        return;
    ++FPosition;
    if (Page(FPosition) == APage)
        return;
    // After A, B, C and two steps back the position is 0; adding D moves it to 1, drops B and C
    // and leaves A, D. The min keeps the start of the erased range inside the list.
    FPageList.erase(FPageList.begin() + std::min<qsizetype>(FPosition, FPageList.size()), FPageList.end());
    FPageList.append(TqvGuardedRef<TqvPage>(APage));
    FPosition = int(FPageList.size()) - 1;
}

int TPageHistoryList::LiveFrom(int AFrom, int AStep) const
{
    for (int i = AFrom; i >= 0 && i < FPageList.size(); i += AStep)
        if (FPageList.at(i).Get())
            return i;
    return -1;
}

TqvPage* TPageHistoryList::Back()
{
    const int at = FPosition > 0 ? LiveFrom(FPosition - 1, -1) : -1;
    if (at < 0)
        return nullptr;
    FPosition = at;
    return Page(at);
}

TqvPage* TPageHistoryList::Forward()
{
    const int at = FPosition < FPageList.size() - 1 ? LiveFrom(FPosition + 1, 1) : -1;
    if (at < 0)
        return nullptr;
    FPosition = at;
    return Page(at);
}

bool TPageHistoryList::CanBack() const { return FPosition > 0 && LiveFrom(FPosition - 1, -1) >= 0; }

bool TPageHistoryList::CanForward() const
{
    return FPosition < FPageList.size() - 1 && LiveFrom(FPosition + 1, 1) >= 0;
}
