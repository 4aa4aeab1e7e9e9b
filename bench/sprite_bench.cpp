// Frame cost of sprite animation at 640x480: 256 WSD sprites of four-chip characters stepping
// and fading, and 32 "as" scripted pictures, stepped and drawn into the screen canvas each
// frame. The time column is milliseconds per frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/buffer_stream.h"
#include "graphics/argb_image.h"
#include "graphics/as_graphic.h"
#include "graphics/resource_set.h"
#include "graphics/screen_canvas.h"
#include "graphics/sprite.h"
#include "graphics/value_holder.h"

namespace {

constexpr int32_t kW = 640, kH = 480;
constexpr int kSprites = 256;
constexpr int kScripts = 32;

std::unique_ptr<TArgbImageBase> Texture(int32_t w, int32_t h, uint32_t colour) {
    auto img = std::make_unique<TArgbImageBase>();
    img->Create(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            img->Row(y)[x] = (uint32_t((x + y) * 255 / (w + h)) << 24) | (colour & 0xFFFFFF);
    img->SetAlphaChannel(true);
    return img;
}

std::unique_ptr<TBufferStream> Utf16Stream(const std::u16string& text, std::vector<uint8_t>& bytes) {
    for (char16_t c : text) {
        bytes.push_back(static_cast<uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    return std::make_unique<TBufferStream>(bytes.data(), static_cast<uint32_t>(bytes.size()), kEncodingUtf16);
}

// Two characters of four 32x32 chips each; the animation walks between them and fades.
const char16_t kDefinition[] =
    u"[FileInfo]\r\nkind=WSD\r\nnumTexture=1\r\nnumCharactor=2\r\nnumAnimation=1\r\n"
    u"[Texture]\r\nFile0=atlas\r\n"
    u"[Charactor_0]\r\nnumChip=4\r\nChip0=0,0,0,0,0,32,32\r\nChip1=0,32,0,32,0,32,32\r\n"
    u"Chip2=0,0,32,0,32,32,32\r\nChip3=0,32,32,32,32,32,32\r\n"
    u"[Charactor_1]\r\nnumChip=4\r\nChip0=0,0,0,64,0,32,32\r\nChip1=0,32,0,96,0,32,32\r\n"
    u"Chip2=0,0,32,64,32,32,32\r\nChip3=0,32,32,96,32,32,32\r\n"
    u"[Animation_0]\r\nStep0=mark\r\nStep1=time,3,0\r\nStep2=time,3,1\r\nStep3=blend,128,4\r\n"
    u"Step4=blend,255,4\r\nStep5=until\r\n";

const char16_t kScript[] = u"0 i a 0 0\r\n100 i b 0 0\r\n150 o 1 0\r\n200 m 2 1\r\n300 j 0\r\n";

class BenchGraphic : public TAsGraphic {
public:
    explicit BenchGraphic(TArgbImageBase* a, TArgbImageBase* b) : a_(a), b_(b) {}
    void SetImage(const std::u16string& imageName) override {
        TDrawParam::SetImage(imageName == u"a" ? a_ : b_);
    }
    void Refresh() override {}

private:
    TArgbImageBase* a_;
    TArgbImageBase* b_;
};

void BM_SpriteFrame(benchmark::State& state) {
    TResourceSet textures;
    textures.Add(u"atlas", Texture(128, 64, 0xFFC08040));
    TValueHolder holder;
    holder.textureLoader = &textures;
    std::vector<uint8_t> bytes;
    auto stream = Utf16Stream(kDefinition, bytes);
    if (!holder.ParseWsd(stream.get(), u"") || !holder.textures[0]) {
        state.SkipWithError("definition did not load");
        return;
    }
    auto imageA = Texture(48, 48, 0xFF40A0E0), imageB = Texture(48, 48, 0xFFE040A0);

    TScreenCanvas canvas;
    canvas.SetLayout(kW, kH, 2);
    std::vector<std::unique_ptr<TSprite>> sprites;
    for (int i = 0; i < kSprites; ++i) {
        auto s = std::make_unique<TSprite>(&holder);
        s->MoveTo((i * 37) % (kW - 64), (i * 53) % (kH - 64));
        s->Start();
        for (int k = 0; k < i % 7; ++k)
            s->StepAnimation();  // spread the sprites over the animation
        canvas.AddToLayer(0, s.get());
        sprites.push_back(std::move(s));
    }
    std::vector<std::unique_ptr<BenchGraphic>> scripts;
    for (int i = 0; i < kScripts; ++i) {
        auto g = std::make_unique<BenchGraphic>(imageA.get(), imageB.get());
        std::vector<uint8_t> scriptBytes;
        auto scriptStream = Utf16Stream(kScript, scriptBytes);
        g->Compile(scriptStream.get(), u"");
        g->MoveTo((i * 71) % (kW - 48), (i * 29) % (kH - 48));
        g->Start();
        canvas.AddToLayer(1, g.get());
        scripts.push_back(std::move(g));
    }
    uint32_t now = 1000;
    for (auto _ : state) {
        TSprite::StepAll();
        for (auto& g : scripts)
            g->Update(now);
        now += 16;
        canvas.Invalidate();
        canvas.RedrawDirty();
        benchmark::DoNotOptimize(canvas.Bits());
    }
}
BENCHMARK(BM_SpriteFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
