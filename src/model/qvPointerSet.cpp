/*
 * Searches walk from an address's home slot to the first empty one, wrapping through FMask. Null
 * marks an empty slot, so it is never stored. Insert grows the table first, which leaves every
 * walk an empty slot to stop at.
 */
#include "model/qvPointerSet.h"

bool TqvPointerSet::Contains(const void* APointer) const
{
    if (!FSlots || !APointer)
        return false;
    for (std::size_t i = Home(APointer);; i = (i + 1) & FMask) {
        const void* s = FSlots[i];
        if (s == APointer)
            return true;
        if (!s)
            return false;
    }
}

bool TqvPointerSet::Insert(const void* APointer)
{
    if (!APointer)
        return false;
    // The 33rd address in 64 slots grows the table (66 > 64); without a table FMask + 1 is 1, so
    // the first insert allocates.
    if (2 * (FCount + 1) > FMask + 1)
        Grow();
    std::size_t i = Home(APointer);
    for (; FSlots[i]; i = (i + 1) & FMask)
        if (FSlots[i] == APointer)
            return false;
    FSlots[i] = APointer;
    ++FCount;
    return true;
}

bool TqvPointerSet::Remove(const void* APointer)
{
    if (!FSlots || !APointer)
        return false;
    std::size_t i = Home(APointer);
    for (; FSlots[i] != APointer; i = (i + 1) & FMask)
        if (!FSlots[i])
            return false;
    // Each later entry of the run whose search starts at or before the gap
    // (cyclically) moves into it, so that every search still reaches it.
    for (std::size_t j = (i + 1) & FMask; FSlots[j]; j = (j + 1) & FMask) {
        const std::size_t home = Home(FSlots[j]);
        // With the gap at 5 and an entry at 7, home 4 moves it (3 >= 2) but home 6 keeps it (1 <
        // 2).
        if (((j - home) & FMask) >= ((j - i) & FMask)) {
            FSlots[i] = FSlots[j];
            i = j;
        }
    }
    FSlots[i] = nullptr;
    --FCount;
    return true;
}

void TqvPointerSet::Grow()
{
    const std::size_t size = FSlots ? 2 * (FMask + 1) : 64;
    std::unique_ptr<const void*[]> old = std::move(FSlots);
    const std::size_t oldSize = old ? FMask + 1 : 0;
    FSlots = std::make_unique<const void*[]>(size); // zeroed: every slot empty
    FMask = size - 1;
    // 64 slots give a shift of 58, so Home keeps six bits.
    FShift = 64 - unsigned(__builtin_ctzll(size));
    for (std::size_t k = 0; k < oldSize; ++k)
        if (const void* p = old[k]) {
            std::size_t i = Home(p);
            while (FSlots[i])
                i = (i + 1) & FMask;
            FSlots[i] = p;
        }
}
