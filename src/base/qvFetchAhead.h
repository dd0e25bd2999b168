#pragma once
// Asks for the memory line that holds an address, ahead of its use: a hint
// that never faults, whatever the address. Written as a volatile instruction
// because the compiler counts a function whose only work is its prefetch
// builtin as free of effects, and drops every call to such a function.
#include <cstddef>

inline void FetchLineAhead(const void* AAddress)
{
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 (%0)" : : "r"(AAddress));
#else
    __builtin_prefetch(AAddress);
    asm volatile("" : : "r"(AAddress));
#endif
}

// Asks for every line of the ASize bytes at AObject, the last included
// wherever the span starts.
inline void FetchLinesAhead(const void* AObject, size_t ASize)
{
    const char* c = static_cast<const char*>(AObject);
    for (size_t o = 0; o < ASize; o += 64)
        FetchLineAhead(c + o);
    FetchLineAhead(c + ASize - 1);
}
