#include "core/interval_thread.h"

#include <algorithm>

#include "platform/clock.h"

namespace {

constexpr uint32_t kStallIntervals = 30;  // behind by this many intervals, the grid restarts
constexpr uint32_t kWaitStepMs = 1;
constexpr uint32_t kMinimumMs = 1;  // the clock's resolution

std::atomic<int> g_live_threads{0};

class SystemClock : public IntervalClock {
public:
    uint32_t Now() override { return plat::TimeMs(); }
    void Sleep(uint32_t ms) override { plat::Sleep(ms); }
};

}  // namespace

IntervalClock& SystemIntervalClock() {
    static SystemClock clock;
    return clock;
}

int TIntervalThread::LiveCount() { return g_live_threads.load(); }

TIntervalThread::TIntervalThread(IntervalClock* clock) : clock_(clock ? clock : &SystemIntervalClock()) {
    ++g_live_threads;
    thread_ = std::thread([this] { Run(); });
    while (!alive_.load())
        plat::Sleep(kWaitStepMs);
}

TIntervalThread::~TIntervalThread() {
    Pause(true);
    keep_running_.store(0);
    if (thread_.joinable())
        thread_.join();
    --g_live_threads;
}

void TIntervalThread::SetHandler(uint32_t interval, uint32_t sleep_step, void* context, Handler handler) {
    Pause(true);
    // A zero would have the worker call the handler, or poll the clock, without ever sleeping.
    interval_ = std::max(interval, kMinimumMs);
    sleep_step_ = std::max(sleep_step, kMinimumMs);
    context_ = context;
    handler_ = handler;
}

bool TIntervalThread::Resume() {
    if (!handler_)
        return false;
    paused_.store(0);
    return true;
}

bool TIntervalThread::Pause(bool wait) {
    bool was_running = paused_.exchange(1) == 0;
    // The worker marks itself in the handler before it looks at the paused flag, so once
    // the flag is set and the mark is clear, no handler call can still start. The handler
    // itself may pause its own thread without waiting for itself.
    if (wait && std::this_thread::get_id() != thread_.get_id()) {
        while (alive_.load() && in_handler_.load())
            plat::Sleep(kWaitStepMs);
    }
    return was_running;
}

bool TIntervalThread::SetPriority(int priority) {
    priority_ = priority;
    return true;
}

void TIntervalThread::Run() {
    alive_.store(1);
    uint32_t base = clock_->Now();
    uint32_t now = base;
    while (keep_running_.load()) {
        uint32_t interval = interval_.load();
        while (now - base < interval && keep_running_.load()) {
            clock_->Sleep(sleep_step_.load());
            now = clock_->Now();
            interval = interval_.load();
        }
        if (!keep_running_.load())
            break;
        if (now - base < kStallIntervals * interval) {
            base += interval;  // the next tick keeps the grid
        } else {
            base = now - interval;  // far behind: restart the grid, make up at most one tick
        }
        in_handler_.store(1);
        if (paused_.load() == 0 && handler_)
            handler_(now, context_);
        in_handler_.store(0);
    }
    alive_.store(0);
}
