/*
 * Holds the headless flag and the clock behind TimeMs, Sleep and WallTime. These follow the system
 * clocks until UseVirtualClock; after that both readings come from one counter, which the owner
 * thread advances through Sleep. Other threads still sleep in real time.
 */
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

namespace {
// The virtual clock: its owner thread, its start and its current reading.
std::atomic<bool> g_virtual{false};
std::thread::id g_virtualOwner;
std::atomic<uint32_t> g_virtualNow{0};
uint32_t g_virtualStart = 0;
int64_t g_virtualEpoch = 0;
}  // namespace

uint32_t TimeMs() {
    if (g_virtual.load(std::memory_order_acquire))
        return g_virtualNow.load(std::memory_order_relaxed);
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    // Cutting to 32 bits makes the reading wrap after about 49.7 days.
    return static_cast<uint32_t>(ms);
}

void Sleep(uint32_t ms) {
    if (g_virtual.load(std::memory_order_acquire) && std::this_thread::get_id() == g_virtualOwner) {
        g_virtualNow.fetch_add(ms, std::memory_order_relaxed);
        if (ms == 0)
            std::this_thread::yield();
        return;
    }
    if (ms == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// On the virtual clock, start 5000 and reading 7999 give 2999 / 1000 = 2 seconds past the epoch;
// the unsigned difference survives a wrap of the counter.
int64_t WallTime() {
    if (g_virtual.load(std::memory_order_acquire))
        return g_virtualEpoch +
               static_cast<uint32_t>(g_virtualNow.load(std::memory_order_relaxed) - g_virtualStart) / 1000;
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

void UseVirtualClock(uint32_t startMs, int64_t epoch) {
    g_virtualOwner = std::this_thread::get_id();
    g_virtualStart = startMs;
    g_virtualEpoch = epoch;
    g_virtualNow.store(startMs, std::memory_order_relaxed);
    // Stored last with release order, so a thread that loads true also sees the owner, start and
    // epoch set above.
    g_virtual.store(true, std::memory_order_release);
}

bool VirtualClockActive() { return g_virtual.load(std::memory_order_acquire); }

}  // namespace plat
