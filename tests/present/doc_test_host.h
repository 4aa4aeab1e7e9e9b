// A document host for the tests: a 640 x 480 screen, default settings, the pause flags and the
// text-task calls recorded, and an alpha bank that makes square symbol masks by name.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/settings.h"
#include "graphics/grey_mask.h"
#include "platform/glyph_source.h"
#include "present/doc_host.h"

namespace doc_test {

constexpr const char* kGothicFile = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

// Glyphs from the pinned font file, whatever face is asked for.
inline std::unique_ptr<plat::GlyphSource> PinnedFont(const plat::FontRequest& r) {
    return plat::OpenFontFile(kGothicFile, r);
}
// No glyphs at all: layout without the cost of drawing.
inline std::unique_ptr<plat::GlyphSource> NoFont(const plat::FontRequest&) { return nullptr; }

class TestBank : public TAlphaBank {
public:
    // "missing" cannot be loaded; any other name gives a size x size mask of full coverage.
    TDibGreyMask* LoadAlphaImage(const std::u16string& name) override {
        ++loads;
        if (name == u"missing")
            return nullptr;
        auto mask = std::make_unique<TDibGreyMask>();
        mask->CreateFilled(size, size, 255);
        TDibGreyMask* raw = mask.get();
        held[raw] = std::move(mask);
        return raw;
    }
    void ReleaseAlphaImage(TDibGreyMask* image) override {
        ++releases;
        held.erase(image);
    }
    int32_t size = 8;
    int loads = 0;
    int releases = 0;
    std::map<TDibGreyMask*, std::unique_ptr<TDibGreyMask>> held;
};

class TestTask : public TTextTaskHook {
public:
    void SetInterval(int32_t ms) override { calls.push_back("interval " + std::to_string(ms)); }
    void SetIntervalEnable(bool on) override { calls.push_back(on ? "enable 1" : "enable 0"); }
    std::vector<std::string> calls;
};

class TestHost : public TDocHost {
public:
    TSize ScreenSize() const override { return screen; }
    const TSettings& Settings() const override { return settings; }
    void SetPauseFlag(int32_t index, bool on) override { pause[index] = on; }
    TAlphaBank* AlphaBank() override { return &bank; }
    TTextTaskHook* TextTask() override { return &task; }

    TSize screen{640, 480};
    TSettings settings;
    std::map<int32_t, bool> pause;
    TestBank bank;
    TestTask task;
};

}  // namespace doc_test
