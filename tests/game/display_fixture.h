// The display screens' fixture: the sample game's sheets and variable map, a stand-in for the
// game object, a screen canvas over a checked background, and the task list that steps the
// screens frame by frame as the game's does. KSB_UPDATE_REFERENCES=1 writes the pictures anew.
#pragma once
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/path.h"
#include "core/task.h"
#include "game/game_filters.h"
#include "game/game_screen.h"
#include "graphics/argb_image.h"
#include "graphics/screen_canvas.h"
#include "graphics/value_holder.h"
#include "media/input_manager.h"
#include "media/input_record.h"
#include "media/media_factory.h"
#include "platform/glyph_source.h"
#include "platform/png_writer.h"
#include "script/variable_store.h"
#include "support/q8_map_writer.h"
#include "support/script_test_host.h"

namespace display_test {

constexpr int32_t kWidth = 640, kHeight = 480;
// An absolute path on the test machine; tests that draw text through PinnedFont need the font
// installed there.
constexpr const char* kFontFile = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
// As inline variables these are one object shared by all the test files that include the header.
inline const std::string kRefDir = std::string(KSB_TEST_DATA) + "/screens/";
inline const std::string kSampleDir = std::string(KSB_BINARY_DIR) + "/sample-game";

// Answers each request from the one font file, so text in the reference pictures does not depend
// on which font the system would pick.
inline std::unique_ptr<plat::GlyphSource> PinnedFont(const plat::FontRequest& r) {
    return plat::OpenFontFile(kFontFile, r);
}

// For screens that show values rather than take choices: PointerActive answers whatever the test
// has set, and a mouse reset has no effect. The canvas is a member, so a test can look into its
// layers directly.
class FakeHost : public TScreenHost {
public:
    void PlaySystemSE(int32_t number, int32_t) override { sounds.push_back(number); }
    void ResetMouseCapture() override {}
    bool PointerActive() override { return pointerActive; }
    const TInputRecord& FirstInput() const override { return input; }
    const TMouseInput& Mouse() const override { return mouse; }
    TLayerList* ScreenLayers() override { return &canvas; }
    gMemory* Variables() override { return memory; }

    TScreenCanvas canvas;
    TInputRecord input;
    TMouseInput mouse;
    // Borrowed from the fixture and null until a map has been loaded.
    gMemory* memory = nullptr;
    std::vector<int32_t> sounds;
    bool pointerActive = false;
};

// Sets up the sheets, the map and the background before each test; a derived fixture adds its
// screen with Add and steps it with Frame or Settle. Nothing is drawn until a test asks for a
// frame.
class DisplayScreens : public testing::Test {
protected:
    DisplayScreens() {
        files.SetBasePath(FromHostPath(kSampleDir));
        // The filters and the base path must be in place before a test makes a screen, as its
        // sheets are found through them.
        AddGameFilters(files);
        host.canvas.SetLayout(kWidth, kHeight, 256);
        background.Create(kWidth, kHeight);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                background.Row(y)[x] = (x / 32 + y / 32) % 2 ? 0xFF283040u : 0xFF202830u;
        stage.SetImage(&background);
        host.canvas.AddToLayer(0, &stage);
        // Kept in a function of its own because it uses ASSERT, whose return is not allowed in a
        // constructor.
        LoadSampleMap();
    }

    // The sample game's map, as the sample data holds it.
    void LoadSampleMap() {
        std::ifstream in(kSampleDir + "/data/main.q8m", std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        // A file that cannot be opened reads as no bytes, so this also catches a missing file. The
        // return then leaves the host without a map.
        ASSERT_FALSE(bytes.empty()) << "the sample game is not built";
        UseMap(bytes);
    }
    // A map of the test's own, from map source text.
    void LoadMapSource(std::string_view source) { UseMap(q8_writer::WriteMap(source)); }
    // Replaces the current map. The assignment destroys the former one, so the bare pointers in
    // both hosts are set anew on each call; the game object's is set last, once the image has
    // loaded.
    void UseMap(const std::vector<uint8_t>& bytes) {
        memory = std::make_unique<gMemory>(scriptHost);
        scriptHost.memory = memory.get();
        ASSERT_TRUE(memory->LoadMapImage(bytes.data(), bytes.size()));
        host.memory = memory.get();
    }
    void Set(std::u16string_view name, int32_t value, int32_t element = 0) {
        // Stops a misspelt name from passing unnoticed. The ASSERT leaves just this helper, and
        // the test itself goes on.
        ASSERT_TRUE(memory->WriteElement(name, element, value)) << "no variable to set";
    }
    void SetString(std::u16string_view name, const std::u16string& value) {
        ASSERT_TRUE(memory->WriteStringElement(name, 0, value));
    }

    template <class Screen>
    Screen* Add(int32_t id, std::unique_ptr<TGameScreen> screen) {
        tasks.AddTaskStarted(id, std::move(screen), 0);
        // The cast is not checked at run time: Screen has to match what the factory function
        // returned. The task list keeps ownership.
        return static_cast<Screen*>(tasks.Find(id));
    }

    // One frame: the task pass, the canvas redrawn where it changed.
    void Frame() {
        // The tasks run first, so that what they change is drawn in the same frame.
        tasks.UpdateAll();
        host.canvas.RedrawDirty();
    }
    // Frames until the task is idle; the number it took (at most limit).
    int Settle(TTask& task, int limit = 200) {
        int n = 0;
        // The phase is tested before each frame, so a task already idle returns 0. The limit keeps
        // a task that never settles from hanging the test.
        while (task.GetPhase() != 0 && n < limit) {
            Frame();
            ++n;
        }
        return n;
    }

    TMediaFactory files;
    ScriptTestHost scriptHost;
    std::unique_ptr<gMemory> memory;
    FakeHost host;
    TArgbImageBase background;
    TDrawableImage stage;
    // Last member, so first to be destroyed: its screens refer to the host above and must be gone
    // before it.
    TKeyedCollection tasks{128, 128};
};

// Alpha is set to 0xFF in the copy, so two canvases with the same colours compare equal whatever
// alpha they hold.
inline std::vector<uint32_t> Pixels(const TArgbImageBase& canvas) {
    std::vector<uint32_t> out(size_t(kWidth) * kHeight);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            out[size_t(y) * kWidth + x] = canvas.Row(y)[x] | 0xFF000000u;
    return out;
}

// On failure the result is empty and w and h keep the caller's values, which CheckShot starts at 0
// so that its size check reports the path.
inline std::vector<uint32_t> ReadPng(const std::string& path, int32_t& w, int32_t& h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return {};
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint32_t> pixels(size_t(image.width) * image.height);
    // A row stride of 0 means rows packed without gaps, which matches the vector's width times
    // height.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return {};
    w = int32_t(image.width);
    h = int32_t(image.height);
    return pixels;
}

// The picture the dirty rectangles left must be the one a full redraw gives, and the reference.
inline void CheckShot(TScreenCanvas& canvas, const std::string& name) {
    // Taken first, because the full redraw below replaces what the dirty rectangles left on the
    // canvas. After the call the canvas holds that full redraw.
    const std::vector<uint32_t> shot = Pixels(canvas);
    canvas.Invalidate();
    canvas.RedrawDirty();
    EXPECT_TRUE(shot == Pixels(canvas)) << name << ": the dirty redraw left stale pixels";
    const std::string path = kRefDir + name;
    // Set, the variable makes the picture the new reference and skips the comparison; the check
    // for stale pixels has already run.
    if (std::getenv("KSB_UPDATE_REFERENCES")) {
        ASSERT_TRUE(plat::WritePng(path, shot.data(), kWidth, kHeight, kWidth * 4, false));
        return;
    }
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> ref = ReadPng(path, w, h);
    ASSERT_EQ(w, kWidth) << path;
    ASSERT_EQ(h, kHeight) << path;
    int differing = 0;
    // Counts differing pixels instead of stopping at the first, so the failure message shows how
    // far apart the pictures are.
    for (size_t i = 0; i < ref.size(); ++i)
        differing += ref[i] != shot[i];
    EXPECT_EQ(differing, 0) << name << " differs from its reference";
}

}  // namespace display_test
