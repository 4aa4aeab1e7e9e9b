// Auto-reset events that the software mixer signals at notification positions, and the wait
// that a refill thread blocks in. A headless clock can wait until every signalled event has
// been taken and handled, so mixed output does not depend on thread timing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

namespace plat {

class AudioEvent {
public:
    AudioEvent();
    ~AudioEvent();
    AudioEvent(const AudioEvent&) = delete;
    AudioEvent& operator=(const AudioEvent&) = delete;

    // Signals the event; one waiter takes it and it resets (auto-reset); signals coalesce.
    void Set();
    // Clears a pending signal without waking anyone.
    void Reset();
    bool IsSet() const;

private:
    friend int WaitForAudioEvents(AudioEvent* const* events, size_t count, uint32_t timeout_ms);
    bool signalled_ = false;
};

constexpr uint32_t kWaitForever = 0xFFFFFFFFu;
constexpr int kWaitTimeout = -1;

// Blocks until one of the events is signalled, takes it (resets it) and returns its index;
// the lowest signalled index wins. kWaitTimeout when the time-out passes first.
// The calling thread counts as busy from the wake-up until its next wait or its end.
int WaitForAudioEvents(AudioEvent* const* events, size_t count, uint32_t timeout_ms);

// Waits until no signalled event is still untaken and no woken waiter is still busy, or the
// time-out passes; true when quiet. The headless clock calls this between renders.
bool WaitAudioEventsQuiet(uint32_t timeout_ms);

}  // namespace plat
