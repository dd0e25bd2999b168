#pragma once
// The room left on the calling thread's stack. The parsers, the compiler and
// the virtual machine recurse with the script's nesting; they stop with a
// script error while a reserve is left, so a deep script cannot overflow the
// stack of whatever thread runs it (threads may have far less than the main
// thread's 8 MB).
#include <cstddef>
#include <cstdint>

// What recursion leaves untouched: room for host handlers, Qt and the C
// library called from the deepest frame, and for raising the error itself.
constexpr size_t kqsStackReserve = 256 * 1024;

// Bytes between the current frame and the low end of this thread's stack;
// SIZE_MAX when the thread's stack bounds are not known.
size_t qsStackLeft();

// True when recursing further would eat into the reserve.
inline bool qsStackLow() { return qsStackLeft() < kqsStackReserve; }

// The lowest frame address this thread may recurse to before the reserve;
// 0 when the thread's stack bounds are not known. A loop that checks at
// every call compares its frame address with it, sparing the call.
uintptr_t qsStackFloor();
