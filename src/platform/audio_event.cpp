#include "platform/audio_event.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace plat {

namespace {

// One lock and condition for all events: waits over several events need a common one, and
// events are few and rarely signalled (a few per audio block).
std::mutex g_mutex;
std::condition_variable g_cond;
int g_untaken = 0;  // events signalled and not yet taken or reset
int g_busy = 0;     // threads woken by an event and not yet back in a wait

// Marks the current thread busy after a wake-up; releases the mark when it waits again or ends.
struct BusyMark {
    bool busy = false;
    void Release() {
        if (busy) {
            busy = false;
            if (--g_busy == 0)
                g_cond.notify_all();
        }
    }
    ~BusyMark() {
        std::lock_guard<std::mutex> lock(g_mutex);
        Release();
    }
};
thread_local BusyMark t_busy;

}  // namespace

AudioEvent::AudioEvent() = default;

AudioEvent::~AudioEvent() { Reset(); }

void AudioEvent::Set() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!signalled_) {
        signalled_ = true;
        ++g_untaken;
    }
    g_cond.notify_all();
}

void AudioEvent::Reset() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (signalled_) {
        signalled_ = false;
        if (--g_untaken == 0)
            g_cond.notify_all();
    }
}

bool AudioEvent::IsSet() const {
    std::lock_guard<std::mutex> lock(g_mutex);
    return signalled_;
}

int WaitForAudioEvents(AudioEvent* const* events, size_t count, uint32_t timeout_ms) {
    std::unique_lock<std::mutex> lock(g_mutex);
    t_busy.Release();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        for (size_t i = 0; i < count; ++i) {
            if (events[i] && events[i]->signalled_) {
                events[i]->signalled_ = false;
                --g_untaken;
                ++g_busy;
                t_busy.busy = true;
                g_cond.notify_all();
                return static_cast<int>(i);
            }
        }
        if (timeout_ms == kWaitForever)
            g_cond.wait(lock);
        else if (g_cond.wait_until(lock, deadline) == std::cv_status::timeout)
            return kWaitTimeout;
    }
}

bool WaitAudioEventsQuiet(uint32_t timeout_ms) {
    std::unique_lock<std::mutex> lock(g_mutex);
    t_busy.Release();  // the caller is not handling an event while it waits for quiet
    return g_cond.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                           [] { return g_untaken == 0 && g_busy == 0; });
}

}  // namespace plat
