#include "base/qvHeapPolicy.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void ApplyHeapPolicy()
{
#if defined(__GLIBC__)
    static const bool applied = [] {
        // The threshold above which the heap's free top is given back.
        mallopt(M_TRIM_THRESHOLD, int(cKeptFreeHeapBytes));
        // Setting a threshold stops the library from raising the size from
        // which blocks are mapped apart (128 KiB at first) as blocks are
        // freed. It is set to the most the library would raise it to, so
        // that tile and image buffers come from the heap and are reused, not
        // mapped and zeroed afresh for every tile.
        mallopt(M_MMAP_THRESHOLD, int(cLargestHeapBlock));
        return true;
    }();
    (void)applied;
#endif
}
