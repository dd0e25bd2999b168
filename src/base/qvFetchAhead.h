#pragma once
// Asks for the memory line that holds an address, ahead of its use: a hint
// that never faults, whatever the address. Written as a volatile instruction
// because the compiler counts a function whose only work is its prefetch
// builtin as free of effects, and drops every call to such a function.

inline void FetchLineAhead(const void* AAddress)
{
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 (%0)" : : "r"(AAddress));
#else
    __builtin_prefetch(AAddress);
    asm volatile("" : : "r"(AAddress));
#endif
}
