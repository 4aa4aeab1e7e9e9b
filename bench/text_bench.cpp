// The text engine: layout and drawing of 1000 characters in a 576 x 136 document frame against
// raw FreeType loading and rendering the same glyphs, the replay of a 4 KiB frame text, the
// message log's rebuild of 100 KiB, and one short pass of a few characters. Prints the ratio and
// the short pass's time after the runs.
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
};

void BM_FrameLayoutAndDraw1000(benchmark::State& state) {
    Fixture f;
    const std::u16string text = Message(kCharacters);
    for (auto _ : state) {
        for (size_t i = 0; i < text.size(); i += kPage) {
            f.frame.ClearText();
            f.frame.Print(text.data() + i, std::min(kPage, text.size() - i));
        }
        benchmark::DoNotOptimize(f.frame.Image()->Bits());
    }
}
BENCHMARK(BM_FrameLayoutAndDraw1000)->Unit(benchmark::kMicrosecond);

void BM_FreeType1000(benchmark::State& state) { RawFreeType(state, Message(kCharacters)); }
BENCHMARK(BM_FreeType1000)->Unit(benchmark::kMicrosecond);

void BM_FewCharacters(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        f.frame.ClearText();
        f.frame.Print(u"あいう");
    }
}
BENCHMARK(BM_FewCharacters)->Unit(benchmark::kMicrosecond);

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
        const double frame = reporter.RealNs("BM_FrameLayoutAndDraw1000"),
                     freeType = reporter.RealNs("BM_FreeType1000"), few = reporter.RealNs("BM_FewCharacters");
        if (frame > 0 && freeType > 0)
            std::printf("%-48s %.2f\n", "frame layout and draw 1000 / raw FreeType", frame / freeType);
        if (few > 0)
            std::printf("a pass of three characters: %.3f ms (must stay far below 1 ms)\n", few / 1e6);
    });
}
