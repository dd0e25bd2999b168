// Replaces the C++ runtime's throw entry: records the raw call stack (cheap
// return addresses; names are resolved only for a report), then throws
// through the runtime's own entry.
#include "shell/qvThrowTrace.h"

#include <atomic>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <typeinfo>

namespace {
constexpr int cMaxFrames = 64;
std::atomic<bool> gRecording{false};
thread_local void* gFrames[cMaxFrames];
thread_local int gFrameCount = 0;
using TThrowEntry = void (*)(void*, std::type_info*, void (*)(void*));
}

void qvThrowTrace::SetRecording(bool AOn) { gRecording.store(AOn, std::memory_order_relaxed); }

void* const* qvThrowTrace::LastFrames(int& ACount)
{
    ACount = gFrameCount;
    return gFrames;
}

namespace __cxxabiv1 {
extern "C" void __cxa_throw(void* AObject, std::type_info* AType, void (*ADestructor)(void*))
{
    if (gRecording.load(std::memory_order_relaxed))
        gFrameCount = backtrace(gFrames, cMaxFrames);
    static const TThrowEntry real = reinterpret_cast<TThrowEntry>(dlsym(RTLD_NEXT, "__cxa_throw"));
    real(AObject, AType, ADestructor);
    __builtin_unreachable();
}
}
