#include "platform/platform.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/clock.h"

namespace plat {

namespace {
std::atomic<bool> g_headless{false};
}

bool IsHeadless() { return g_headless.load(std::memory_order_relaxed); }
void SetHeadless(bool headless) { g_headless.store(headless, std::memory_order_relaxed); }

uint32_t TimeMs() {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<uint32_t>(ms);
}

void Sleep(uint32_t ms) {
    if (ms == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace plat
