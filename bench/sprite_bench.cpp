// Frame cost of sprite animation at 640x480: 256 WSD sprites of four-chip characters stepping
// and fading, and 32 "as" scripted pictures, stepped and drawn into the screen canvas each
// frame, on the bare screen (/0) and over an opaque background picture as a stage has (/1).
// Beside them pixman composites the same pictures at the same places and opacities (OVER).
// The time column is milliseconds per frame.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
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
#include "ratio_reporter.h"

namespace {

// Sets up one scene of animated sprites and scripted pictures and times it twice, once drawn by
// TScreenCanvas and once composited by pixman. Both runs build their own Scene and advance it with
// Scene::Step, so positions and blends come from the same sequence of steps. A Scene must report
// loaded before it is stepped or drawn, as the atlas comes out of the parsed definition. A third
// benchmark parses generated definitions of two lengths to show how the time grows, and main
// prints the ratio of the two frame times for each background setting.
constexpr int32_t kW = 640, kH = 480;
constexpr int kSprites = 256;
constexpr int kScripts = 32;

// Alpha rises along the diagonal from 0 at the top left and never reaches 255: a 48x48 picture
// ends at 94 * 255 / 96 = 249. The alpha byte of colour is dropped.
std::unique_ptr<TArgbImageBase> Texture(int32_t w, int32_t h, uint32_t colour) {
    auto img = std::make_unique<TArgbImageBase>();
    img->Create(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            img->Row(y)[x] = (uint32_t((x + y) * 255 / (w + h)) << 24) | (colour & 0xFFFFFF);
    img->SetAlphaChannel(true);
    return img;
}

// Lays each unit out low byte first, so u'[' becomes 5B 00. The units are appended to bytes, so a
// caller that reuses the vector must clear it first, and should keep it alive while the stream is
// in use. The stream is made after the loop because growing the vector can move its data.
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

// The names a and b are the ones BenchGraphic::SetImage tells apart.
const char16_t kScript[] = u"0 i a 0 0\r\n100 i b 0 0\r\n150 o 1 0\r\n200 m 2 1\r\n300 j 0\r\n";

// Resolves the script's picture names to two ready images, so no loader is needed. It does not own
// them; in Scene they are declared ahead of the scripts and so outlive them.
class BenchGraphic : public TAsGraphic {
public:
    explicit BenchGraphic(TArgbImageBase* a, TArgbImageBase* b) : a_(a), b_(b) {}
    void SetImage(const std::u16string& imageName) override {
        // The qualified call is needed because the override above hides the base's overload that
        // takes an image pointer.
        TDrawParam::SetImage(imageName == u"a" ? a_ : b_);
    }
    void Refresh() override {}

private:
    TArgbImageBase* a_;
    TArgbImageBase* b_;
};

std::unique_ptr<TArgbImageBase> Background() {
    auto img = std::make_unique<TArgbImageBase>();
    img->CreateFilled(kW, kH, 0xFF000000);
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
            img->Row(y)[x] = 0xFF000000u | uint32_t(x * 255 / kW) << 16 | uint32_t(y * 255 / kH);
    return img;
}

// The pictures and objects of one benchmark frame, shared by the engine's run and pixman's.
struct Scene {
    explicit Scene(bool withBackground) {
        // The atlas has to be registered and the loader set before ParseWsd, since the definition
        // names that texture in File0.
        textures.Add(u"atlas", Texture(128, 64, 0xFFC08040));
        holder.textureLoader = &textures;
        auto stream = Utf16Stream(kDefinition, bytes);
        // Needs both a successful parse and a texture in slot 0, because BM_PixmanFrame
        // dereferences that slot.
        loaded = holder.ParseWsd(stream.get(), u"") && holder.textures[0];
        canvas.SetLayout(kW, kH, 3);
        if (withBackground) {
            background = Background();
            backdrop.SetImage(background.get());
            canvas.AddToLayer(0, &backdrop);
        }
        for (int i = 0; i < kSprites; ++i) {
            auto s = std::make_unique<TSprite>(&holder);
            // A character is two chips of 32 wide and high, so leaving 64 off each range keeps it
            // wholly on screen: i = 10 lands at (370, 114).
            s->MoveTo((i * 37) % (kW - 64), (i * 53) % (kH - 64));
            s->Start();
            for (int k = 0; k < i % 7; ++k)
                s->StepAnimation();  // spread the sprites over the animation
            // The canvas is given a plain pointer while the vector owns the sprite; holding it by
            // unique_ptr keeps its address fixed as the vector grows.
            canvas.AddToLayer(1, s.get());
            sprites.push_back(std::move(s));
        }
        for (int i = 0; i < kScripts; ++i) {
            auto g = std::make_unique<BenchGraphic>(imageA.get(), imageB.get());
            std::vector<uint8_t> scriptBytes;
            auto scriptStream = Utf16Stream(kScript, scriptBytes);
            g->Compile(scriptStream.get(), u"");
            g->MoveTo((i * 71) % (kW - 48), (i * 29) % (kH - 48));
            g->Start();
            canvas.AddToLayer(2, g.get());
            scripts.push_back(std::move(g));
        }
    }

    void Step() {
        TSprite::StepAll();
        // The sprites were advanced by one static call, but each script is handed the time; the
        // clock moves on 16 after all of them have seen the same value.
        for (auto& g : scripts)
            g->Update(now);
        now += 16;
    }

    // The order of the members matters. They are destroyed from the bottom up, so scripts and
    // sprites go before the canvas they were added to, and the holder before the texture set it
    // points to. The two pictures are ready before the constructor body hands them to the scripts.
    TResourceSet textures;
    TValueHolder holder;
    std::vector<uint8_t> bytes;
    bool loaded = false;
    std::unique_ptr<TArgbImageBase> imageA = Texture(48, 48, 0xFF40A0E0),
                                    imageB = Texture(48, 48, 0xFFE040A0);
    std::unique_ptr<TArgbImageBase> background;
    TDrawableImage backdrop;
    TScreenCanvas canvas;
    std::vector<std::unique_ptr<TSprite>> sprites;
    std::vector<std::unique_ptr<BenchGraphic>> scripts;
    uint32_t now = 1000;
};

void BM_SpriteFrame(benchmark::State& state) {
    Scene scene(state.range(0) != 0);
    if (!scene.loaded) {
        state.SkipWithError("definition did not load");
        return;
    }
    for (auto _ : state) {
        scene.Step();
        // Marks the whole canvas, so every frame is drawn in full, as pixman's is.
        scene.canvas.Invalidate();
        scene.canvas.RedrawDirty();
        benchmark::DoNotOptimize(scene.canvas.Bits());
    }
}
BENCHMARK(BM_SpriteFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same frame through pixman: the background as SRC, each sprite's four 32 x 32 chips of
// its character at its blend, then each scripted picture, OVER a target that starts transparent.
// The objects are stepped as in the engine's run, so both draw at the same places.
void BM_PixmanFrame(benchmark::State& state) {
    Scene scene(state.range(0) != 0);
    if (!scene.loaded) {
        state.SkipWithError("definition did not load");
        return;
    }
    // pixman works directly on the image's own pixels here, so each TArgbImageBase must outlive
    // its wrapper, and releasing the wrapper leaves the pixels alone.
    auto wrap = [](TArgbImageBase& img) {
        return pixman_image_create_bits(PIXMAN_a8r8g8b8, img.Width(), img.Height(), img.Bits(),
                                        static_cast<int>(img.Pitch()));
    };
    TArgbImageBase target;
    target.CreateFilled(kW, kH, 0);
    pixman_image_t* dst = wrap(target);
    pixman_image_t* atlas = wrap(*scene.holder.textures[0]);
    pixman_image_t* pictures[2] = {wrap(*scene.imageA), wrap(*scene.imageB)};
    pixman_image_t* bg = scene.background ? wrap(*scene.background) : nullptr;
    int frame = 0;
    for (auto _ : state) {
        scene.Step();
        if (bg)
            pixman_image_composite32(PIXMAN_OP_SRC, bg, nullptr, dst, 0, 0, 0, 0, 0, 0, kW, kH);
        for (size_t i = 0; i < scene.sprites.size(); ++i) {
            const TSprite& s = *scene.sprites[i];
            // The blend picks one of three paths: 0 or less draws nothing, 255 or more needs no
            // mask, and anything between gets a solid mask of that alpha.
            const int32_t blend = s.animBlend;
            if (blend <= 0)
                continue;
            pixman_image_t* mask = nullptr;
            if (blend < 255) {
                // Multiplying by 257 spreads 8 bits over pixman's 16-bit range: 128 becomes
                // 0x8080, and 255 would become 0xFFFF.
                const pixman_color_t c{0, 0, 0, static_cast<uint16_t>(blend * 257)};
                mask = pixman_image_create_solid_fill(&c);
            }
            // The character comes from the frame counter, changing every three frames like the
            // definition's two time steps, and neighbouring sprites start on opposite ones. For i
            // = 5 and frame = 7, (5 + 2) % 2 picks character 1.
            const int32_t character = static_cast<int32_t>((i + size_t(frame) / 3) % 2);
            for (int chip = 0; chip < 4; ++chip) {
                const int32_t cx = (chip % 2) * 32, cy = (chip / 2) * 32;
                // The source follows the definition's chip table: chip 3 of character 1 is read at
                // (96, 32) and drawn 32 right and 32 down from the sprite.
                pixman_image_composite32(PIXMAN_OP_OVER, atlas, mask, dst, character * 64 + cx, cy, 0, 0,
                                         s.GetX() + cx, s.GetY() + cy, 32, 32);
            }
            if (mask)
                pixman_image_unref(mask);
        }
        for (size_t i = 0; i < scene.scripts.size(); ++i) {
            const BenchGraphic& g = *scene.scripts[i];
            // Both pictures get equal use by taking turns from frame to frame, at the script's
            // current position.
            pixman_image_composite32(PIXMAN_OP_OVER, pictures[(i + size_t(frame)) % 2], nullptr, dst, 0, 0, 0,
                                     0, g.GetX(), g.GetY(), 48, 48);
        }
        ++frame;
        benchmark::DoNotOptimize(target.Row(0)[0]);
    }
    for (pixman_image_t* i : {dst, atlas, pictures[0], pictures[1]})
        pixman_image_unref(i);
    if (bg)
        pixman_image_unref(bg);
}
BENCHMARK(BM_PixmanFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Compiling a definition of one long animation (N steps) and one many-chipped character: the
// reader answers each key without walking the whole text, so the time grows with N, not N^2.
void BM_ParseLongDefinition(benchmark::State& state) {
    // From 1000 to 16000 steps, linear growth makes the time 16 times as long, where quadratic
    // growth would make it 256 times. The text names no texture, so the holder can do without a
    // loader.
    const int n = static_cast<int>(state.range(0));
    std::u16string text = u"[FileInfo]\r\nkind=WSD\r\nnumCharactor=1\r\nnumAnimation=1\r\n[Charactor_0]\r\n";
    text += u"numChip=" + NumberText(n) + u"\r\n";
    for (int i = 0; i < n; ++i)
        text += u"Chip" + NumberText(i) + u"=0,1,2,0,0,4,4\r\n";
    text += u"[Animation_0]\r\n";
    for (int i = 0; i < n; ++i)
        text += u"Step" + NumberText(i) + u"=time,1,0\r\n";
    std::vector<uint8_t> bytes;
    for (auto _ : state) {
        // Utf16Stream appends, so without this the second pass would parse the text twice over;
        // the vector keeps its capacity.
        bytes.clear();
        auto stream = Utf16Stream(text, bytes);
        TValueHolder holder;
        benchmark::DoNotOptimize(holder.ParseWsd(stream.get(), u""));
    }
}
BENCHMARK(BM_ParseLongDefinition)->Arg(1000)->Arg(16000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return RunWithRatios(argc, argv, [](const RatioReporter& reporter) {
        const char* const names[] = {"bare screen", "over a background"};
        for (int k = 0; k < 2; ++k) {
            // k is both the benchmark argument and the index of its label, so /0 pairs with the
            // bare screen.
            const std::string arg = "/" + std::to_string(k);
            const double frame = reporter.RealNs("BM_SpriteFrame" + arg),
                         pixman = reporter.RealNs("BM_PixmanFrame" + arg);
            // Both times must be there; a filtered run that lacks either prints no ratio. Times of
            // 6 ms and 8 ms would print 0.75.
            if (frame > 0 && pixman > 0)
                std::printf("sprite frame %-18s / pixman OVER   %.2f (aim: at most 1.0; %.2f ms a frame)\n",
                            names[k], frame / pixman, frame / 1e6);
        }
    });
}
