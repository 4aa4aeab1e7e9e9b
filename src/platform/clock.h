// Millisecond clock and sleeping, as the system's timing code expects them.
#pragma once
#include <cstdint>

namespace plat {

// Milliseconds since an arbitrary start; wraps at 2^32, so differences are taken unsigned.
uint32_t TimeMs();
// Gives up the processor for at least ms milliseconds (0 only yields).
void Sleep(uint32_t ms);

}  // namespace plat
