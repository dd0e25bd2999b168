#include "base/qvHeapPolicy.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void ApplyHeapPolicy()
{
#if defined(__GLIBC__)
    static const bool applied = [] {
        // The threshold above which the heap's free top is given back. Set,
        // it also keeps the threshold for mapping large blocks at its
        // default instead of growing with the blocks freed, so large arrays
        // behave the same whatever was freed before.
        mallopt(M_TRIM_THRESHOLD, int(cKeptFreeHeapBytes));
        return true;
    }();
    (void)applied;
#endif
}
