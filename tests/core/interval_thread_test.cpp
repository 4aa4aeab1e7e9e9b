#include "core/interval_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Simulated time that moves only when the worker sleeps, so the ticks are exact; it can
// jump once to stand for a stall of the worker.
class SteppedClock : public IntervalClock {
public:
    uint32_t Now() override {
        std::lock_guard<std::mutex> lock(mutex_);
        now_ += jump_by_;
        jump_by_ = 0;
        return now_;
    }
    void Sleep(uint32_t ms) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            now_ += ms;
            ++sleeps_;
        }
        slept_.notify_all();
        // A real pause, however short: a worker that only yielded would wait behind every
        // busy thread of a loaded machine on each simulated step.
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    // The next reading comes `by` milliseconds later than the sleeps account for.
    void StallNext(uint32_t by) {
        std::lock_guard<std::mutex> lock(mutex_);
        jump_by_ = by;
    }
    // The worker's sleeps so far: it sleeps once a turn of its loop, after any handler call.
    uint64_t Sleeps() {
        std::lock_guard<std::mutex> lock(mutex_);
        return sleeps_;
    }
    // Until the worker has slept `count` times in all; false after 10 s.
    bool WaitForSleeps(uint64_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return slept_.wait_for(lock, std::chrono::seconds(10), [&] { return sleeps_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable slept_;
    uint32_t now_ = 5000;
    uint32_t jump_by_ = 0;
    uint64_t sleeps_ = 0;
};

// Records the first `wanted` handler times.
struct Recorder {
    std::mutex mutex;
    std::condition_variable done;
    std::vector<uint32_t> times;
    size_t wanted = 0;
    SteppedClock* stall_clock = nullptr;  // stalled by stall_ms after the first call
    uint32_t stall_ms = 0;

    static void Handle(uint32_t now, void* context) {
        auto* self = static_cast<Recorder*>(context);
        std::lock_guard<std::mutex> lock(self->mutex);
        if (self->times.empty() && self->stall_clock)
            self->stall_clock->StallNext(self->stall_ms);
        if (self->times.size() < self->wanted)
            self->times.push_back(now);
        if (self->times.size() == self->wanted)
            self->done.notify_all();
    }
    bool Wait() {
        std::unique_lock<std::mutex> lock(mutex);
        return done.wait_for(lock, std::chrono::seconds(10), [&] { return times.size() >= wanted; });
    }
};

}  // namespace

TEST(IntervalThread, TicksOnTheGrid) {
    SteppedClock clock;
    Recorder rec;
    rec.wanted = 5;
    TIntervalThread t(&clock);
    EXPECT_FALSE(t.Resume());  // no handler yet
    EXPECT_FALSE(t.IsRunning());
    t.SetHandler(1000, 100, &rec, &Recorder::Handle);
    EXPECT_FALSE(t.IsRunning());
    ASSERT_TRUE(t.Resume());
    EXPECT_TRUE(t.IsRunning());
    ASSERT_TRUE(rec.Wait());
    EXPECT_TRUE(t.Pause(true));
    EXPECT_FALSE(t.Pause(true));
    // The worker started at 5000 and ran paused until the handler was set; the grid holds.
    ASSERT_EQ(rec.times.size(), 5u);
    for (size_t i = 1; i < rec.times.size(); ++i)
        EXPECT_EQ(rec.times[i] - rec.times[i - 1], 1000u);
    EXPECT_EQ((rec.times[0] - 5000) % 1000, 0u);
}

TEST(IntervalThread, CatchUpAfterStalls) {
    struct Case {
        uint32_t stall;
        std::vector<uint32_t> expected;  // relative to the first tick
    };
    const Case cases[] = {
        // 40 s behind (the stall lands between two sleep steps of 100 ms): two calls in a
        // row at the same time, then the one-second rhythm again.
        {40000, {0, 40100, 40100, 41100, 42100}},
        // 5 s behind: the missed ticks are made up at once, and the grid holds.
        {5000, {0, 5100, 5100, 5100, 5100, 5100, 6000, 7000}},
    };
    for (const Case& c : cases) {
        SteppedClock clock;
        Recorder rec;
        rec.wanted = c.expected.size();
        rec.stall_clock = &clock;
        rec.stall_ms = c.stall;
        {
            TIntervalThread t(&clock);
            t.SetHandler(1000, 100, &rec, &Recorder::Handle);
            ASSERT_TRUE(t.Resume());
            ASSERT_TRUE(rec.Wait());
        }
        ASSERT_EQ(rec.times.size(), c.expected.size());
        std::vector<uint32_t> relative;
        for (uint32_t tm : rec.times)
            relative.push_back(tm - rec.times[0]);
        EXPECT_EQ(relative, c.expected) << c.stall;
    }
}

TEST(IntervalThread, ZeroIntervalOrStepStillSleeps) {
    struct Case {
        uint32_t interval, step, expected_gap;
    };
    // A zero counts as 1 ms; the stepped clock moves only when the worker sleeps, so equal
    // times (or no ticks at all) would mean it never slept.
    const Case cases[] = {{0, 0, 1}, {0, 1, 1}, {3, 0, 3}};
    for (const Case& c : cases) {
        SteppedClock clock;
        Recorder rec;
        rec.wanted = 50;
        {
            TIntervalThread t(&clock);
            t.SetHandler(c.interval, c.step, &rec, &Recorder::Handle);
            ASSERT_TRUE(t.Resume());
            ASSERT_TRUE(rec.Wait()) << c.interval << " " << c.step;
        }
        // The worker ran on the default interval until now, so the first calls may make up
        // missed ticks at one time; the rhythm follows.
        for (size_t i = 40; i < rec.times.size(); ++i)
            EXPECT_EQ(rec.times[i] - rec.times[i - 1], c.expected_gap) << c.interval << " " << c.step;
    }
}

namespace {

// Watches the handler's calls against the test's Pause: a call that starts, or is still running,
// once Pause(true) has returned is counted. A held call sleeps (real time) before it returns, so
// that a Pause which does not wait for it returns while it runs.
struct PauseProbe {
    std::mutex mutex;
    std::condition_variable called;
    uint64_t calls = 0;
    bool hold_next = false;
    bool pause_returned = false;
    int started_after_pause = 0;
    int ended_after_pause = 0;

    static void Handle(uint32_t, void* context) {
        auto* self = static_cast<PauseProbe*>(context);
        bool hold = false;
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            ++self->calls;
            self->started_after_pause += self->pause_returned;
            hold = std::exchange(self->hold_next, false);
        }
        self->called.notify_all();
        if (hold)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::lock_guard<std::mutex> lock(self->mutex);
        self->ended_after_pause += self->pause_returned;
    }
    // Until the handler was called more than `count` times in all; false after 10 s.
    bool WaitForCalls(uint64_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        return called.wait_for(lock, std::chrono::seconds(10), [&] { return calls > count; });
    }
};

}  // namespace

// Each round waits for a call, pauses, then lets the worker take two more turns of its loop (a
// tick each, the handler's chance to run) before the next Resume. The waits follow the worker,
// not the clock, so a loaded machine makes them slower but not more numerous.
TEST(IntervalThread, NoHandlerCallAfterPauseReturns) {
    SteppedClock clock;  // a tick on every sleep step: the handler runs back to back
    PauseProbe probe;
    TIntervalThread t(&clock);
    t.SetHandler(1, 1, &probe, &PauseProbe::Handle);
    for (int round = 0; round < 100; ++round) {
        uint64_t calls = 0;
        {
            std::lock_guard<std::mutex> lock(probe.mutex);
            calls = probe.calls;
            probe.hold_next = round % 10 == 0;
        }
        ASSERT_TRUE(t.Resume());
        ASSERT_TRUE(probe.WaitForCalls(calls)) << "no call in round " << round;
        t.Pause(true);
        {
            std::lock_guard<std::mutex> lock(probe.mutex);
            probe.pause_returned = true;
        }
        ASSERT_TRUE(clock.WaitForSleeps(clock.Sleeps() + 2)) << "the worker stopped in round " << round;
        std::lock_guard<std::mutex> lock(probe.mutex);
        probe.pause_returned = false;
    }
    EXPECT_EQ(probe.started_after_pause, 0);
    EXPECT_EQ(probe.ended_after_pause, 0);
}

TEST(IntervalThread, LiveCountAndPriority) {
    int before = TIntervalThread::LiveCount();
    {
        TIntervalThread a;
        TIntervalThread b;
        EXPECT_EQ(TIntervalThread::LiveCount(), before + 2);
        EXPECT_TRUE(a.SetPriority(2));
        EXPECT_EQ(a.GetPriority(), 2);
    }
    EXPECT_EQ(TIntervalThread::LiveCount(), before);
}
