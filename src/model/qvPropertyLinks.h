#pragma once
// The properties that one property's result was calculated from. The list
// is read at every invalidation and calculation of that property and holds
// a few items: its count and its items lie in one small block, so reading it
// takes one line of memory where a list object with an array of its own
// takes two. Empty, it holds no block.
#include <cstdint>
#include <span>

class TqvProperty;

class TqvPropertyLinks
{
public:
    TqvPropertyLinks() = default;
    ~TqvPropertyLinks();
    TqvPropertyLinks(const TqvPropertyLinks&) = delete;
    TqvPropertyLinks& operator=(const TqvPropertyLinks&) = delete;

    int Count() const { return FBlock ? FBlock->Count : 0; }
    std::span<TqvProperty* const> List() const
    {
        if (!FBlock)
            return {};
        return {FBlock->Items(), size_t(FBlock->Count)};
    }
    // Searched from the end, where a link just made again usually is.
    bool Contains(const TqvProperty* AProperty) const;
    void Add(TqvProperty* AProperty);
    // Removes the item, searched from the end: links are dropped in about the
    // reverse order of their making.
    void RemoveFromEnd(const TqvProperty* AProperty);
    // The block and its last item, for fetching ahead; nil when empty.
    const void* Block() const { return FBlock; }
    const void* Last() const { return FBlock && FBlock->Count ? FBlock->Items() + (FBlock->Count - 1) : nullptr; }

private:
    struct TBlock
    {
        int32_t Count;
        int32_t Capacity;
        TqvProperty** Items() const
        {
            return reinterpret_cast<TqvProperty**>(const_cast<TBlock*>(this) + 1);
        }
    };
    TBlock* FBlock = nullptr;
};
