#pragma once
// How the heap keeps memory that freed objects gave back. A job's tree is
// hundreds of thousands of small blocks; by default the C library returns the
// freed top of its heap to the system at once, so the next job of that size
// (a job opened after another, a reload) has every page handed out and zeroed
// again by the kernel, which for a 100,000-item job costs a third of its load.
// Kept, the memory is reused as it stands.

// The most freed memory at the heap's top that stays with the process.
constexpr long long cKeptFreeHeapBytes = 512LL << 20;
// Blocks below this size come from the heap; larger ones are mapped apart
// and given back when freed.
constexpr long long cLargestHeapBlock = 32LL << 20;

// Sets the heap's policy; start-up calls it before anything is loaded.
// Calling it again changes nothing.
void ApplyHeapPolicy();
