/*
 * Keeps property pointers in one malloc'd block, a header followed by the items. Add makes the
 * block on first use and doubles it when full, giving capacities 3, 6, 12; RemoveFromEnd closes
 * the gap and keeps the order.
 */
#include "model/qvPropertyLinks.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {
// A first block of three items takes 32 bytes: a formula's usual inputs fit
// without growing it.
constexpr int32_t cFirstCapacity = 3;
} // namespace

TqvPropertyLinks::~TqvPropertyLinks() { std::free(FBlock); }

bool TqvPropertyLinks::Contains(const TqvProperty* AProperty) const
{
    const std::span<TqvProperty* const> items = List();
    for (size_t i = items.size(); i-- > 0;)
        if (items[i] == AProperty)
            return true;
    return false;
}

void TqvPropertyLinks::Add(TqvProperty* AProperty)
{
    if (!FBlock || FBlock->Count == FBlock->Capacity) {
        const int32_t count = FBlock ? FBlock->Count : 0;
        const int32_t capacity = FBlock ? FBlock->Capacity * 2 : cFirstCapacity;
        auto* block = static_cast<TBlock*>(
            std::realloc(FBlock, sizeof(TBlock) + size_t(capacity) * sizeof(TqvProperty*)));
        // A failed realloc leaves the old block valid and still held by FBlock, so the list is
        // unchanged.
        if (!block)
            throw std::bad_alloc();
        block->Count = count;
        block->Capacity = capacity;
        FBlock = block;
    }
    FBlock->Items()[FBlock->Count++] = AProperty;
}

void TqvPropertyLinks::RemoveFromEnd(const TqvProperty* AProperty)
{
    if (!FBlock)
        return;
    TqvProperty** items = FBlock->Items();
    for (int32_t i = FBlock->Count - 1; i >= 0; --i)
        if (items[i] == AProperty) {
            // With five items and i = 3, one pointer moves down. An earlier duplicate stays.
            std::memmove(items + i, items + i + 1, size_t(FBlock->Count - 1 - i) * sizeof(TqvProperty*));
            --FBlock->Count;
            return;
        }
}
