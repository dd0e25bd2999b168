#include "platform/scripter/qsStack.h"

#include <pthread.h>

#include <cstdint>

namespace {

// The lowest usable address of this thread's stack (above its guard page);
// 0 until asked, 1 when unknown.
thread_local uintptr_t tStackLow = 0;

uintptr_t stackLow()
{
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return 1;
    void* addr = nullptr;
    size_t size = 0;
    const bool ok = pthread_attr_getstack(&attr, &addr, &size) == 0;
    pthread_attr_destroy(&attr);
    return ok && addr ? reinterpret_cast<uintptr_t>(addr) : 1;
}

} // namespace

size_t qsStackLeft()
{
    if (tStackLow == 0) tStackLow = stackLow();
    if (tStackLow == 1) return SIZE_MAX;
    // The frame address, not a local's: sanitizers may keep locals elsewhere.
    const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    return here > tStackLow ? here - tStackLow : 0;
}

uintptr_t qsStackFloor()
{
    if (tStackLow == 0) tStackLow = stackLow();
    return tStackLow == 1 ? 0 : tStackLow + kqsStackReserve;
}
