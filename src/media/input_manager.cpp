/*
 * Turns device states into one record per player, either read directly in Update or taken from
 * queues. In sample mode a timer thread runs OnTimer and Sample, which append to the queues, and
 * Update takes one sample from each, so edges and repeats advance sample by sample. The lock keeps
 * the two from working on devices, records and queues at once. Attach and AttachWindow choose
 * where the window comes from and end in Setup, which creates the devices. Wheel turns and
 * activating clicks arrive separately, through a hook on that window.
 */
#include "media/input_manager.h"

#include <algorithm>
#include <mutex>

#include "platform/input_events.h"
#include "platform/window.h"

namespace {

constexpr int32_t kWheelDelta = 120;

}  // namespace

TMouseInput::TMouseInput() = default;

TMouseInput::~TMouseInput() {
    // The thread goes first because its handler uses the devices and queues that ClearDevices
    // empties.
    samplingThread_.reset();
    RemoveHook();
    ClearDevices();
}

// Polling counts as one pending sample, since Update reads fresh state on each call. In sample
// mode queue 0 speaks for all, because Sample fills the queues together; any other mode gives 0.
int TMouseInput::PendingSamples() {
    if (mode == kInputModePoll)
        return 1;
    if (mode != kInputModeSample)
        return 0;
    std::lock_guard<TCriticalSection> guard(lock_);
    return sampleQueues_.empty() ? 0 : static_cast<int>(sampleQueues_[0].size());
}

void TMouseInput::SetMode(int32_t newMode) {
    // Paused before taking the lock, so a sample waiting for the lock cannot hold us up.
    Pause();
    {
        std::lock_guard<TCriticalSection> guard(lock_);
        mode = newMode;
        samplingThread_.reset();
        if (newMode == kInputModeSample)
            samplingThread_ = std::make_unique<TIntervalThread>();
    }
    Resume();
}

// Does nothing without a thread, so SetMode must have chosen sample mode first. SetMode makes a
// new thread each time, which needs its handler set here again.
void TMouseInput::SetTimer(uint32_t interval, uint32_t step) {
    if (samplingThread_)
        samplingThread_->SetHandler(interval, step, this, &TMouseInput::OnTimer);
}

bool TMouseInput::AttachWindow(void* instance, TWindow* newWindow, int32_t newMode, int count) {
    if (!newWindow)
        return false;
    window = newWindow;
    // Cleared because GetWindow prefers the owner to the window.
    owner = nullptr;
    Setup(instance, newMode, count);
    return true;
}

// The refusal comes before any change, so a failed call leaves an earlier attachment as it was.
bool TMouseInput::Attach(void* instance, TInputOwner* newOwner, int32_t newMode, int count) {
    if (!newOwner || !newOwner->GetMainWindow())
        return false;
    owner = newOwner;
    window = nullptr;
    Setup(instance, newMode, count);
    return true;
}

void TMouseInput::Detach() {
    samplingThread_.reset();
    RemoveHook();
    ClearDevices();
}

// Goes by the remembered window, not GetWindow: when Setup calls this, owner and window already
// name the new attachment while the hook still sits on the old one.
void TMouseInput::RemoveHook() {
    if (hookedWindow_) {
        hookedWindow_->RemoveHook(&TMouseInput::WindowHook, this);
        hookedWindow_ = nullptr;
    }
}

// Records and sample queues get the same length as the devices, which lets Update and Sample index
// all three by player number. A negative count is taken as 0.
bool TMouseInput::SetDevices(int count) {
    ClearDevices();
    std::lock_guard<TCriticalSection> guard(lock_);
    size_t n = static_cast<size_t>(std::max(count, 0));
    TWindow* w = GetWindow();
    plat::WindowId handle = w ? w->GetHandle() : plat::WindowId::None;
    records.assign(n, TInputRecord());
    sampleQueues_.assign(n, std::deque<TInputState>());
    keyboardQueue_.clear();
    devices.reserve(n);
    for (size_t i = 0; i < n; ++i)
        devices.push_back(std::make_unique<TInputDevice>(instanceHandle, handle, -1));
    return true;
}

void TMouseInput::ClearDevices() {
    std::lock_guard<TCriticalSection> guard(lock_);
    devices.clear();
    records.clear();
    sampleQueues_.clear();
    keyboardQueue_.clear();
}

bool TMouseInput::Update() {
    std::lock_guard<TCriticalSection> guard(lock_);
    bool result = false;
    if (mode == kInputModePoll && !devices.empty()) {
        keyboard.Read(*devices[0]);
        for (size_t i = 0; i < devices.size(); ++i) {
            TInputState scratch;
            devices[i]->BuildState(&scratch);
            // Only the first player's record carries mouse buttons; Sample does the same with
            // queue 0.
            if (i == 0)
                scratch.buttons |= ReadButtons();
            records[i].SetState(scratch);
        }
        result = true;
    } else if (mode == kInputModeSample && !sampleQueues_.empty() && !sampleQueues_[0].empty()) {
        // The key bytes leave their queue together with the states of the same sample, so key
        // edges and button edges stay matched.
        if (!keyboardQueue_.empty()) {
            keyboard.SetState(keyboardQueue_.front().data());
            keyboardQueue_.pop_front();
        }
        for (size_t i = 0; i < records.size() && i < sampleQueues_.size(); ++i) {
            if (sampleQueues_[i].empty())
                continue;
            records[i].SetState(sampleQueues_[i].front());
            sampleQueues_[i].pop_front();
        }
        result = true;
    }
    // Cursor and wheel are refreshed even when no sample was waiting and the result is false.
    previousCursorX = cursorX;
    previousCursorY = cursorY;
    // Starts from the old position, so the cursor counts as unmoved when GetCursor leaves the
    // point alone.
    plat::Point p{cursorX, cursorY};
    GetCursor(p);
    cursorX = p.x;
    cursorY = p.y;
    cursorMoved = cursorX != previousCursorX || cursorY != previousCursorY;
    wheelNotches = wheelGathered;
    wheelGathered = 0;
    return result;
}

// A button still held afterwards shows up as pressed again at the next update, because the
// record's previous word is then 0.
void TMouseInput::Reset() {
    if (devices.empty())
        return;
    keyboard.Clear();
    for (size_t i = 0; i < devices.size(); ++i) {
        TInputState scratch;
        devices[i]->BuildState(&scratch);
        records[i].Reset();
    }
}

bool TMouseInput::Resume() { return samplingThread_ ? samplingThread_->Resume() : false; }

bool TMouseInput::Pause() { return samplingThread_ ? samplingThread_->Pause(true) : true; }

TWindow* TMouseInput::GetWindow() { return owner ? owner->GetMainWindow() : window; }

void TMouseInput::GetCursor(plat::Point& point) {
    if (owner) {
        // Full screen also goes through the window: the picture is scaled into a desktop-sized
        // window, and only the window knows how to map back to the game's coordinates.
        if (!plat::GetCursorPos(point))
            return;
        if (TWindow* main = owner->GetMainWindow())
            main->ScreenToClient(point);
        return;
    }
    if (window)
        window->GetCursorPos(point);
}

// The order matters: SetMode creates the thread that SetTimer needs, and SetDevices reads the
// instance handle and window stored before it.
void TMouseInput::Setup(void* instance, int32_t newMode, int count) {
    instanceHandle = instance;
    SetMode(newMode);
    wheelNotches = 0;
    wheelGathered = 0;
    RemoveHook();
    if (TWindow* w = GetWindow()) {
        w->AddHook(&TMouseInput::WindowHook, this);
        hookedWindow_ = w;
    }
    plat::WatchMouseActivation();
    SetTimer(kSampleInterval, kSampleSleepStep);
    SetDevices(count);
}

uint32_t TMouseInput::ReadButtons() {
    TWindow* w = GetWindow();
    // Clicks made while another window is in the foreground must not reach the records.
    if (!w || plat::GetForegroundWindow() != w->GetHandle())
        return 0;
    uint32_t held = plat::MouseButtonsDown();
    // The click that activated the window is withheld until all buttons are up: holding left
    // through the activation keeps giving 0, and the first read with nothing held ends the wait.
    if (waitForRelease) {
        if (held != 0)
            return 0;
        waitForRelease = false;
    }
    // Buttons are never swapped here: the desktop already hands us the buttons as the user set them.
    uint32_t bits = 0;
    if (held & plat::kMouseLeft)
        bits |= kMouseButtonLeft;
    if (held & plat::kMouseRight)
        bits |= kMouseButtonRight;
    if (held & plat::kMouseMiddle)
        bits |= kMouseButtonMiddle;
    return bits;
}

void TMouseInput::Sample(uint32_t /*time*/) {
    std::lock_guard<TCriticalSection> guard(lock_);
    if (devices.empty())
        return;
    // Frames that fall behind lose the oldest samples, all queues alike, so they stay in step.
    if (!sampleQueues_.empty() && sampleQueues_[0].size() >= kMaxQueuedSamples) {
        // With 64 samples waiting, one is dropped here and one added below, so the length stays at
        // 64. The key queue drops one too, to keep its bytes beside their states.
        for (auto& q : sampleQueues_) {
            if (!q.empty())
                q.pop_front();
        }
        if (!keyboardQueue_.empty())
            keyboardQueue_.pop_front();
    }
    KeyBytes keys{};
    devices[0]->ReadKeyboard(keys.data());
    keyboardQueue_.push_back(keys);
    for (size_t i = 0; i < devices.size(); ++i) {
        TInputState scratch;
        devices[i]->BuildState(&scratch);
        sampleQueues_[i].push_back(scratch);
    }
    // Every device has just queued a state and there is at least one device, so back() exists.
    sampleQueues_[0].back().buttons |= ReadButtons();
}

void TMouseInput::OnTimer(uint32_t time, void* manager) { static_cast<TMouseInput*>(manager)->Sample(time); }

plat::LResult TMouseInput::WindowHook(TWindow* source, uint32_t message, plat::WParam wParam,
                                      plat::LParam lParam, void* manager) {
    static_cast<TMouseInput*>(manager)->OnWindowMessage(source, message, wParam, lParam);
    return 0;
}

void TMouseInput::OnWindowMessage(TWindow* /*source*/, uint32_t message, plat::WParam wParam,
                                  plat::LParam lParam) {
    if (message == plat::msg::MouseActivate) {
        if (plat::LowWord(static_cast<uintptr_t>(lParam)) == plat::kHitClient)
            waitForRelease = true;
    } else if (message == plat::msg::MouseWheel) {
        // The high word is a signed distance, and fractions of a notch carry over: three messages
        // of 50 give totals of 50, 100 and 150, so the third yields one notch and leaves 30.
        // Division truncates toward zero, so -150 gives -1 and leaves -30.
        int32_t total = static_cast<int16_t>((wParam >> 16) & 0xFFFF) + wheelRemainder;
        int32_t notches = total / kWheelDelta;
        wheelRemainder = total - notches * kWheelDelta;
        wheelGathered += notches;
    }
}
