// Millisecond clock, sleeping and the time of day, as the system's timing code expects them.
// Headless runs can swap in a virtual clock that only the main thread's sleeps move.
#pragma once
#include <cstdint>

namespace plat {

// Milliseconds since an arbitrary start; wraps at 2^32, so differences are taken unsigned.
uint32_t TimeMs();
// Gives up the processor for at least ms milliseconds (0 only yields).
void Sleep(uint32_t ms);
// Seconds since 1970 (UTC); every time-of-day read of the engine goes through here.
int64_t WallTime();

// From now on TimeMs reads a virtual clock that starts at startMs and that only Sleep on the
// calling thread advances (other threads sleep for real); WallTime is epoch plus its seconds.
void UseVirtualClock(uint32_t startMs, int64_t epoch);
bool VirtualClockActive();

}  // namespace plat
