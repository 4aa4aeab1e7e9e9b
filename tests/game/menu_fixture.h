// The choice screens' fixture: the display screens' stage and sample data, with a stand-in for
// the game object that also has a pointer, a display mode and a selection result, and frames
// that step the sprites' animations after the task pass as the game's render step does.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "display_fixture.h"
#include "graphics/sprite.h"

namespace menu_test {

constexpr uint32_t kUp = 0x1, kDown = 0x2, kLeft = 0x4, kRight = 0x8;
constexpr uint32_t kOkKey = 0x10, kCancelKey = 0x20;
constexpr uint32_t kLeftButton = 0x10000000, kRightButton = 0x20000000;

class MenuHost : public display_test::FakeHost {
public:
    void ResetMouseCapture() override {
        movedMark = true;
        ++resets;
    }
    bool PointerActive() override {
        const bool active = mouse.cursorMoved || (input.pressed.buttons & 0x70000000) != 0 || movedMark;
        movedMark = false;
        return active;
    }
    bool IsWindowed() override { return windowed; }
    void SetFullScreen(bool fullScreen) override {
        switches.push_back(fullScreen);
        windowed = !fullScreen;
    }
    bool ApplyOptionVariables() override {
        ++applied;
        return true;
    }
    void SetSystemVariable(int32_t number, int32_t value) override { system[number] = value; }

    bool movedMark = false;
    int resets = 0;
    bool windowed = true;
    std::vector<bool> switches;
    int applied = 0;
    std::map<int32_t, int32_t> system;
};

class MenuScreens : public testing::Test {
protected:
    MenuScreens() {
        files.SetBasePath(FromHostPath(display_test::kSampleDir));
        AddGameFilters(files);
        host.canvas.SetLayout(display_test::kWidth, display_test::kHeight, 256);
        background.Create(display_test::kWidth, display_test::kHeight);
        for (int32_t y = 0; y < display_test::kHeight; ++y)
            for (int32_t x = 0; x < display_test::kWidth; ++x)
                background.Row(y)[x] = (x / 32 + y / 32) % 2 ? 0xFF283040u : 0xFF202830u;
        stage.SetImage(&background);
        host.canvas.AddToLayer(0, &stage);
        std::ifstream in(display_test::kSampleDir + "/data/main.q8m", std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        EXPECT_FALSE(bytes.empty()) << "the sample game is not built";
        memory = std::make_unique<gMemory>(scriptHost);
        scriptHost.memory = memory.get();
        EXPECT_TRUE(memory->LoadMapImage(bytes.data(), bytes.size()));
        host.memory = memory.get();
    }

    void Set(std::u16string_view name, int32_t value) {
        ASSERT_TRUE(memory->WriteElement(name, 0, value)) << "no variable to set";
    }
    int32_t Get(std::u16string_view name) { return memory->ReadElement(name, 0); }

    template <class Screen>
    Screen* Add(int32_t id, std::unique_ptr<TGameScreen> screen) {
        tasks.AddTaskStarted(id, std::move(screen), 0);
        return static_cast<Screen*>(tasks.Find(id));
    }

    // One frame with these input words: the task pass, the sprites' step, the canvas redrawn.
    void Frame(uint32_t repeat = 0, uint32_t pressed = 0) {
        host.input.repeat.buttons = repeat;
        host.input.pressed.buttons = pressed;
        tasks.UpdateAll();
        TSprite::StepAll();
        host.canvas.RedrawDirty();
        host.mouse.cursorMoved = false;
    }
    void MouseTo(int32_t x, int32_t y) {
        host.mouse.cursorX = x;
        host.mouse.cursorY = y;
        host.mouse.cursorMoved = true;
    }
    // Frames until the task is idle; the number it took (at most limit).
    int Settle(TTask& task, int limit = 200) {
        int n = 0;
        while (task.GetPhase() != 0 && n < limit) {
            Frame();
            ++n;
        }
        return n;
    }
    // The canvas in full, then each later frame only where it changed.
    void Repaint() {
        host.canvas.Invalidate();
        host.canvas.RedrawDirty();
    }

    TMediaFactory files;
    ScriptTestHost scriptHost;
    std::unique_ptr<gMemory> memory;
    MenuHost host;
    TArgbImageBase background;
    TDrawableImage stage;
    TKeyedCollection tasks{128, 128};
};

}  // namespace menu_test
