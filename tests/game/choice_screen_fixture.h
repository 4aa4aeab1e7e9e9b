// The choice screens' fixture: as the display screens' one, with a stand-in for the game object
// whose pointer and input words the test sets frame by frame.
#pragma once
#include "display_fixture.h"
#include "present/doc_manager.h"

namespace choice_test {

using display_test::CheckShot;
// These bits are used in both the repeat and the pressed word of the input record.
constexpr uint32_t kUp = 0x1, kDown = 0x2, kLeft = 0x4, kRight = 0x8;
constexpr uint32_t kOk = 0x10, kCancel = 0x20;

// The fields are public so that a test can set the input before a frame and read the sounds and
// redraw counts after it. The memory and document pointers are borrowed.
class PointerHost : public TScreenHost {
public:
    void PlaySystemSE(int32_t number, int32_t) override { sounds.push_back(number); }
    // A reset makes the next PointerActive call answer true once, even if the mouse has not moved,
    // so a screen takes up the button already under the pointer.
    void ResetMouseCapture() override { movedMark = true; }
    // Asking clears the mark, so a second call in the same frame answers true only if the cursor
    // really moved.
    bool PointerActive() override {
        const bool active = mouse.cursorMoved || movedMark;
        movedMark = false;
        return active;
    }
    const TInputRecord& FirstInput() const override { return input; }
    const TMouseInput& Mouse() const override { return mouse; }
    TLayerList* ScreenLayers() override { return &canvas; }
    gMemory* Variables() override { return memory; }
    gDoc* Document() override { return document; }
    void RedrawText() override { ++textRedraws; }

    TScreenCanvas canvas;
    TInputRecord input;
    TMouseInput mouse;
    gMemory* memory = nullptr;
    gDoc* document = nullptr;
    std::vector<int32_t> sounds;
    bool movedMark = false;
    int textRedraws = 0;
};

class ChoiceScreens : public testing::Test {
protected:
    // Checks here are EXPECT because the ASSERT macros return from the function, which a
    // constructor does not allow.
    ChoiceScreens() {
        files.SetBasePath(FromHostPath(display_test::kSampleDir));
        AddGameFilters(files);
        host.canvas.SetLayout(display_test::kWidth, display_test::kHeight, 256);
        background.Create(display_test::kWidth, display_test::kHeight);
        for (int32_t y = 0; y < display_test::kHeight; ++y)
            for (int32_t x = 0; x < display_test::kWidth; ++x)
                background.Row(y)[x] = (x / 32 + y / 32) % 2 ? 0xFF283040u : 0xFF202830u;
        stage.SetImage(&background);
        host.canvas.AddToLayer(0, &stage);
        // The whole stage once, so the dirty redraws that follow are all the picture has.
        host.canvas.Invalidate();
        std::ifstream in(display_test::kSampleDir + "/data/main.q8m", std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        EXPECT_FALSE(bytes.empty()) << "the sample game is not built";
        memory = std::make_unique<gMemory>(scriptHost);
        // The map and its script host refer to each other, so the back pointer is set before the
        // image is loaded.
        scriptHost.memory = memory.get();
        EXPECT_TRUE(memory->LoadMapImage(bytes.data(), bytes.size()));
        host.memory = memory.get();
    }

    // A failed ASSERT leaves this helper but not the test that called it.
    void Set(std::u16string_view name, int32_t value, int32_t element = 0) {
        ASSERT_TRUE(memory->WriteElement(name, element, value)) << "no variable to set";
    }
    int32_t Get(std::u16string_view name, int32_t element = 0) { return memory->ReadElement(name, element); }

    template <class Screen>
    Screen* Add(int32_t id, std::unique_ptr<TGameScreen> screen) {
        // The list takes ownership and the caller gets a borrowed pointer. The cast is unchecked,
        // so Screen must be the type the factory function really made.
        tasks.AddTaskStarted(id, std::move(screen), 0);
        return static_cast<Screen*>(tasks.Find(id));
    }

    // One frame with these input words: the task pass, the canvas redrawn where it changed.
    void Frame(uint32_t repeat = 0, uint32_t pressed = 0) {
        host.input.repeat.buttons = repeat;
        host.input.pressed.buttons = pressed;
        tasks.UpdateAll();
        host.canvas.RedrawDirty();
        // A mouse move lasts one frame. MouseTo therefore comes before the Frame that should see
        // it, and the position stays for later frames.
        host.mouse.cursorMoved = false;
    }
    // Sets the bits in both words, as on the first frame of a key press; Frame(bits) alone gives a
    // repeat without a press.
    void Key(uint32_t bits) { Frame(bits, bits); }
    void MouseTo(int32_t x, int32_t y) {
        host.mouse.cursorX = x;
        host.mouse.cursorY = y;
        host.mouse.cursorMoved = true;
    }
    // Frames until the task is idle; the number it took (at most limit).
    int Settle(TTask& task, int limit = 200) {
        int n = 0;
        // An idle task takes 0 frames. A result equal to limit can mean that the task never
        // settled.
        while (task.GetPhase() != 0 && n < limit) {
            Frame();
            ++n;
        }
        return n;
    }

    TMediaFactory files;
    ScriptTestHost scriptHost;
    std::unique_ptr<gMemory> memory;
    PointerHost host;
    TArgbImageBase background;
    TDrawableImage stage;
    // Declared last so that it is destroyed first: the screens in it hold a reference to the host,
    // which must outlive them.
    TKeyedCollection tasks{128, 128};
};

}  // namespace choice_test
