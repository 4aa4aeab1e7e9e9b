// TIntervalThread: a worker thread that calls a handler at a fixed interval (the input
// manager samples input with it). The clock it reads and sleeps on can be replaced,
// so tests step time by hand.
#pragma once
#include <atomic>
#include <cstdint>
#include <thread>

// The millisecond clock and sleep of the worker.
class IntervalClock {
public:
    virtual ~IntervalClock() = default;
    virtual uint32_t Now() = 0;  // milliseconds, wrapping at 2^32
    virtual void Sleep(uint32_t ms) = 0;
};

// The system clock (plat::TimeMs and plat::Sleep).
IntervalClock& SystemIntervalClock();

class TIntervalThread {
public:
    using Handler = void (*)(uint32_t now, void* context);
    static constexpr uint32_t kDefaultInterval = 1000;
    static constexpr uint32_t kDefaultSleepStep = 100;

    // Starts the worker (paused) and returns once it runs. clock null: the system clock.
    explicit TIntervalThread(IntervalClock* clock = nullptr);
    TIntervalThread(const TIntervalThread&) = delete;
    TIntervalThread& operator=(const TIntervalThread&) = delete;
    virtual ~TIntervalThread();

    // Pauses (waiting for a running handler), then stores the four values; stays paused.
    virtual void SetHandler(uint32_t interval, uint32_t sleep_step, void* context, Handler handler);
    // False when no handler is set.
    virtual bool Resume();
    // With wait set, returns only when the handler is not running and will not run until
    // the next Resume. Returns whether the thread was running before.
    virtual bool Pause(bool wait);
    virtual bool IsRunning() const { return paused_.load() == 0; }
    // The host scheduler is left alone; the value is kept for callers that read it back.
    virtual int GetPriority() const { return priority_; }
    virtual bool SetPriority(int priority);

    // Live TIntervalThread objects in the process.
    static int LiveCount();

private:
    void Run();

    std::atomic<int> paused_{1};
    std::atomic<int> in_handler_{0};
    std::atomic<int> keep_running_{1};
    std::thread thread_;
    std::atomic<int> alive_{0};
    void* context_ = nullptr;
    std::atomic<uint32_t> interval_{kDefaultInterval};  // read by the worker while paused too
    std::atomic<uint32_t> sleep_step_{kDefaultSleepStep};
    Handler handler_ = nullptr;
    int priority_ = 0;
    IntervalClock* clock_;
};
