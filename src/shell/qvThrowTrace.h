#pragma once
// The call stack at the moment of the last throw on this thread, kept while
// recording is on: the catch site learns where an exception came from.
namespace qvThrowTrace {
void SetRecording(bool AOn);
// The return addresses recorded at the last throw; ACount 0 when none.
void* const* LastFrames(int& ACount);
}
