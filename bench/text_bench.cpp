// The text engine: layout and drawing of 1000 characters in a 576 x 136 document frame against
// raw FreeType loading and rendering the same glyphs, the replay of a 4 KiB frame text, the
// message log's rebuild of 100 KiB, and one short pass of a few characters. The drawing passes run
// with the glyph cache warm and again emptied before each pass. Prints the ratios and the short
// pass's times after the runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/settings.h"
#include "freetype_reference.h"
#include "graphics/argb_image.h"
#include "platform/glyph_source.h"
#include "present/doc_host.h"
#include "present/doc_manager.h"
#include "ratio_reporter.h"

namespace {

constexpr size_t kCharacters = 1000;
constexpr size_t kPage = 80;  // four lines of the frame

class Host final : public TDocHost {
public:
    TSize ScreenSize() const override { return {640, 480}; }
    const TSettings& Settings() const override { return settings_; }
    void SetPauseFlag(int32_t, bool) override {}
    TAlphaBank* AlphaBank() override { return nullptr; }
    TTextTaskHook* TextTask() override { return nullptr; }

private:
    TSettings settings_;
};

// Kana, kanji and punctuation, as a message of the game has them.
std::u16string Message(size_t n) {
    const std::u16string sample =
        u"今日は朝から雨が降っていた。「どこへ行くの？」と彼女は聞いた、静かな声で。";
    std::u16string s;
    while (s.size() < n)
        s += sample;
    s.resize(n);
    return s;
}

struct Fixture {
    Host host;
    gDoc doc{host};
    gDocFrame& frame;
    Fixture() : frame(*doc.GetFrame(0)) {
        doc.SetFontSourceFactory([](const plat::FontRequest& r) { return plat::OpenFontFile(kFontFile, r); });
        doc.Reset();
    }
    // Empties the frame's glyph caches, so the next pass rasterises every glyph again as raw
    // FreeType does. The cache holds copies only: emptying it changes no picture.
    void DropGlyphs() {
        const_cast<TFont&>(frame.TextFont()).Glyphs().Clear();
        const_cast<TFont&>(frame.RubyFont()).Glyphs().Clear();
    }
};

// With `cold` the glyph caches are emptied before each pass; warm, they hold every glyph after
// the first pass.
void FrameLayoutAndDraw1000(benchmark::State& state, bool cold) {
    Fixture f;
    const std::u16string text = Message(kCharacters);
    for (auto _ : state) {
        if (cold)
            f.DropGlyphs();
        for (size_t i = 0; i < text.size(); i += kPage) {
            f.frame.ClearText();
            f.frame.Print(text.data() + i, std::min(kPage, text.size() - i));
        }
        benchmark::DoNotOptimize(f.frame.Image()->Bits());
    }
}

void BM_FrameLayoutAndDraw1000(benchmark::State& state) { FrameLayoutAndDraw1000(state, false); }
BENCHMARK(BM_FrameLayoutAndDraw1000)->Unit(benchmark::kMicrosecond);

void BM_FrameLayoutAndDraw1000Cold(benchmark::State& state) { FrameLayoutAndDraw1000(state, true); }
BENCHMARK(BM_FrameLayoutAndDraw1000Cold)->Unit(benchmark::kMicrosecond);

void BM_FreeType1000(benchmark::State& state) { RawFreeType(state, Message(kCharacters)); }
BENCHMARK(BM_FreeType1000)->Unit(benchmark::kMicrosecond);

void FewCharacters(benchmark::State& state, bool cold) {
    Fixture f;
    for (auto _ : state) {
        if (cold)
            f.DropGlyphs();
        f.frame.ClearText();
        f.frame.Print(u"あいう");
    }
}

void BM_FewCharacters(benchmark::State& state) { FewCharacters(state, false); }
BENCHMARK(BM_FewCharacters)->Unit(benchmark::kMicrosecond);

void BM_FewCharactersCold(benchmark::State& state) { FewCharacters(state, true); }
BENCHMARK(BM_FewCharactersCold)->Unit(benchmark::kMicrosecond);

void BM_Replay4KiB(benchmark::State& state) {
    Fixture f;
    // 2048 code units: text with a colour, ruby and size code now and then.
    std::u16string doc;
    while (doc.size() < 2000)
        doc += u"\\r(あめ)雨が\\c(00FFFF)降る\\C\\s(24)日。";
    f.frame.Print(doc.substr(0, 2048));
    for (auto _ : state)
        f.frame.Replay();
}
BENCHMARK(BM_Replay4KiB)->Unit(benchmark::kMicrosecond);

void BM_LogRebuild100KiB(benchmark::State& state) {
    Fixture f;
    gDocLog& log = f.doc.Log();
    std::u16string text = Message(51200);
    for (size_t i = 40; i < text.size(); i += 41)
        text[i] = u'\n';
    log.Print(text);
    for (auto _ : state) {
        log.Rebuild();
        benchmark::DoNotOptimize(log.TotalLines());
    }
}
BENCHMARK(BM_LogRebuild100KiB)->Unit(benchmark::kMicrosecond);

}  // namespace

// Real time, as the player waits on the whole pass.
int main(int argc, char** argv) {
    return RunWithRatios(argc, argv, [](const RatioReporter& reporter) {
        const double freeType = reporter.RealNs("BM_FreeType1000");
        for (const char* cache : {"", "Cold"}) {
            const double frame = reporter.RealNs(std::string("BM_FrameLayoutAndDraw1000") + cache),
                         few = reporter.RealNs(std::string("BM_FewCharacters") + cache);
            const char* label = *cache ? ", cold cache" : "";
            if (frame > 0 && freeType > 0)
                std::printf("%-48s %.2f\n",
                            (std::string("frame layout and draw 1000") + label + " / raw FreeType").c_str(),
                            frame / freeType);
            if (few > 0)
                std::printf("a pass of three characters%s: %.3f ms (must stay far below 1 ms)\n", label,
                            few / 1e6);
        }
    });
}
