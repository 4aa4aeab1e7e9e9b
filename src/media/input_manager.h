// TMouseInput, the engine's input manager: one input device and record per player slot, the
// keyboard bytes with their edges, the mouse buttons, cursor and wheel, refreshed once a frame
// (mode 0) or sampled on a timer thread and taken one sample per frame (mode 1).
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "core/critical_section.h"
#include "core/interval_thread.h"
#include "core/window.h"
#include "media/input_device.h"
#include "media/input_record.h"

// What the manager needs of the engine's game core when that core owns it.
class TInputOwner {
public:
    virtual ~TInputOwner() = default;
    // The main window, or null before it exists.
    virtual TWindow* GetMainWindow() = 0;
    // True in a window, false in full screen.
    virtual bool IsWindowed() = 0;
};

constexpr int32_t kInputModePoll = 0;
constexpr int32_t kInputModeSample = 1;
constexpr uint32_t kSampleInterval = 17;  // ms between samples in mode 1
constexpr uint32_t kSampleSleepStep = 1;
// Samples kept per queue in mode 1 (about a second at the default interval); when frames fall
// behind, the oldest go so that the records never lag further than this.
constexpr size_t kMaxQueuedSamples = 64;

class TMouseInput {
public:
    TMouseInput();
    virtual ~TMouseInput();
    TMouseInput(const TMouseInput&) = delete;
    TMouseInput& operator=(const TMouseInput&) = delete;

    virtual int PendingSamples();
    virtual void SetMode(int32_t newMode);
    virtual void SetTimer(uint32_t interval, uint32_t step);
    virtual bool AttachWindow(void* instance, TWindow* newWindow, int32_t newMode, int count);
    virtual bool Attach(void* instance, TInputOwner* newOwner, int32_t newMode, int count);
    virtual void Detach();
    virtual bool SetDevices(int count);
    virtual void ClearDevices();
    virtual bool Update();
    virtual void Reset();
    virtual bool Resume();
    virtual bool Pause();
    virtual TWindow* GetWindow();
    virtual void GetCursor(plat::Point& point);
    virtual void Setup(void* instance, int32_t newMode, int count);
    virtual uint32_t ReadButtons();
    virtual void Sample(uint32_t time);
    virtual void OnWindowMessage(TWindow* source, uint32_t message, plat::WParam wParam, plat::LParam lParam);

    // The sampling thread's handler and the window hook: both hand on to this manager.
    static void OnTimer(uint32_t time, void* manager);
    static plat::LResult WindowHook(TWindow* source, uint32_t message, plat::WParam wParam,
                                    plat::LParam lParam, void* manager);

    // Read by engine tasks and game screens after each Update.
    void* instanceHandle = nullptr;
    TWindow* window = nullptr;
    TInputOwner* owner = nullptr;
    int32_t mode = kInputModePoll;
    bool cursorMoved = false;
    int32_t cursorX = 0;
    int32_t cursorY = 0;
    int32_t previousCursorX = -1;
    int32_t previousCursorY = -1;
    int32_t wheelNotches = 0;
    int32_t wheelGathered = 0;
    std::atomic<bool> waitForRelease{false};  // the hook sets it, a sampling thread may read it
    int32_t wheelRemainder = 0;
    std::vector<std::unique_ptr<TInputDevice>> devices;
    std::vector<TInputRecord> records;
    TKeyboardState keyboard;

private:
    using KeyBytes = std::array<uint8_t, kKeyboardBytes>;

    void RemoveHook();

    TCriticalSection lock_;
    std::unique_ptr<TIntervalThread> samplingThread_;
    std::vector<std::deque<TInputState>> sampleQueues_;
    std::deque<KeyBytes> keyboardQueue_;
    TWindow* hookedWindow_ = nullptr;  // where our hook sits, so it can always be taken off
};
