#pragma once
// A set of addresses in one flat array: open addressing with linear probing,
// at most half full, a removal closing its gap by moving the entries after
// it back. An insert or a lookup reads one line of memory as a rule, where a
// node- or span-based hash set reads two or three.
#include <cstddef>
#include <cstdint>
#include <memory>

class TqvPointerSet
{
public:
    // False when the address is in the set already.
    bool Insert(const void* APointer);
    // False when the address is not in the set.
    bool Remove(const void* APointer);
    bool Contains(const void* APointer) const;
    std::size_t Size() const { return FCount; }

private:
    // The slot an address starts its search at: the top bits of its product
    // with the golden ratio, which spreads aligned addresses evenly.
    std::size_t Home(const void* APointer) const
    {
        return std::size_t((uintptr_t(APointer) * 0x9E3779B97F4A7C15ull) >> FShift);
    }
    void Grow();

    std::unique_ptr<const void*[]> FSlots;
    std::size_t FMask = 0;
    unsigned FShift = 64;
    std::size_t FCount = 0;
};
