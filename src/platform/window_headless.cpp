// The headless windows: no window at all, only the geometry a real one would have, on a desktop
// of one 1920x1080 display with a 40-pixel task bar at the bottom.
#include "platform/window_internal.h"

namespace plat::detail {

namespace {

// A headless window pretends to have a frame so that outer and client sizes differ as they do on
// a real desktop; placement code that mixes them up shows up in tests.
constexpr int32_t kFrameLeft = 4;
constexpr int32_t kFrameTop = 30;
constexpr int32_t kFrameRight = 4;
constexpr int32_t kFrameBottom = 4;
constexpr int32_t kWorkAreaWidth = 1920;
constexpr int32_t kWorkAreaHeight = 1040;
constexpr int32_t kTaskBar = 40;

Frame FrameFor(uint32_t windowStyle) {
    const bool framed = (windowStyle & style::Caption) != 0 || (windowStyle & style::Popup) == 0;
    return framed ? Frame{kFrameLeft, kFrameTop, kFrameRight, kFrameBottom} : Frame{};
}

class HeadlessWindow final : public NativeWindow {
public:
    HeadlessWindow(uint32_t windowStyle, const ClientPlacement& at)
        : frame_(FrameFor(windowStyle)), client_{at.x, at.y, at.x + at.width, at.y + at.height} {}

    Frame Borders() const override { return frame_; }
    Rect ClientArea() const override { return client_; }
    void PlaceClient(int32_t x, int32_t y, int32_t width, int32_t height) override {
        client_ = {x, y, x + width, y + height};
    }
    void Show(bool, bool, bool) override {}
    void Hide() override {}
    void SetTitle(const std::u16string&) override {}
    // No window manager hands out the focus.
    bool ShowActivates() const override { return true; }
    // Nothing scales a picture that is never shown.
    void WindowToPicture(Point&) const override {}
    void PictureToWindow(Point&) const override {}
    void ShowCursor(bool) override {}
    void CaptureMouse(bool) override {}
    void SetTextInput(bool) override {}
    // There is nothing to show the colour on.
    bool Fill(uint8_t, uint8_t, uint8_t) override { return true; }
    void Raise() override {}

private:
    Frame frame_;
    Rect client_;
};

class HeadlessWindows final : public WindowBackend {
public:
    Frame CreationFrame(uint32_t windowStyle) const override { return FrameFor(windowStyle); }

    std::unique_ptr<NativeWindow> Create(const std::u16string&, uint32_t windowStyle,
                                         const ClientPlacement& at) override {
        return std::make_unique<HeadlessWindow>(windowStyle, at);
    }

    std::vector<Rect> DisplayBounds(bool usable) const override {
        return {{0, 0, kWorkAreaWidth, usable ? kWorkAreaHeight : kWorkAreaHeight + kTaskBar}};
    }

    void FullScreenClientSize(int32_t& width, int32_t& height) const override {
        width = kWorkAreaWidth;
        height = kWorkAreaHeight - kFrameTop;
    }

    bool DesktopCursor(Point&) const override { return false; }

    // Focus events injected by scripted input name no window: they go to the active one, or the
    // one that was active last.
    WindowId WindowlessEventTarget() const override {
        const WindowId front = Table().foreground;
        return front != WindowId::None ? front : Table().lastActive;
    }
};

}  // namespace

WindowBackend& HeadlessBackend() {
    static HeadlessWindows backend;
    return backend;
}

}  // namespace plat::detail
