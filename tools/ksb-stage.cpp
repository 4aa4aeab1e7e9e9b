// ksb-stage: runs the stage headless without the script machine, driven by a scene file.
//   ksb-stage SCENE [--out DIR] [--size WxH] [--font FILE] [--sysdir DIR]
// One command a line, tokens split by spaces, "#" starts a comment; names are engine paths
// under DIR of --sysdir (default: the scene's folder); colours are hexadecimal RRGGBB.
//   run N | png NAME | state | reset | offset X Y | bgcenter
//   save FILE | load FILE (the whole core as a snapshot holds it; a load comes after a reset)
//   sprite N load NAME X Y | sprite N fill RRGGBB [X Y W H]
//   sprite N clear | depth D | blend V | connect HEX | visible 0|1
//   bg B load NAME X Y | bg B depth V | bg B visible 0|1
//   style CODE TYPE TIME [MASKNAME] | actor ID NAME RRGGBB [FRAME]
//   effect N CODE TIME OPTIONS NAME (NAME into sprite N through transition job CODE; 0xC00D
//   takes the mask of a style of type 13)
// More verbs, and state lines of their own after the stage's (the effects' "offset", "job CODE
// p=PROGRESS" and "vol" lines last), come from the families in tools/ksb-stage, each file's
// head listing its own:
// input (press, hold, release, mouse, wheel, run-until-free), text (set, mode, waitmask,
// frame, current, print, click, say, clickgoto, wait, waituntil), menu (menu clear, text,
// cancel, run, panel, probe), button (button, submenu, record), effect (zoom, blendjob,
// split, shake, screenfade, media, sefade, bgmfade, bgnext, pixel, refs) and log (log record).
// A running screen fade's cover is drawn over the stage in every frame, and the frame ends as the
// core's frame loop ends it (a playing movie shows its frame due).
// The game clock moves exactly 16 ms a frame. Error boxes print "error CODE TEXT" on stdout and
// the scene goes on. Exit 0 at the end; 1 with "line N: reason" on stderr for a line that
// cannot be carried out; 2 for bad arguments. FILE and NAME.png are under --out DIR.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <list>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "core/buffer_stream.h"
#include "core/error.h"
#include "core/path.h"
#include "core/serializer.h"
#include "core/stream.h"
#include "core/wide_string.h"
#include "engine/core.h"
#include "engine/system.h"
#include "game/game_filters.h"
#include "graphics/argb_image.h"
#include "ksb-stage/stage_tool.h"
#include "media/input_manager.h"
#include "media/media_factory.h"
#include "platform/glyph_source.h"
#include "platform/message_box.h"
#include "platform/png_writer.h"
#include "present/graphic_manager.h"
#include "present/present_doc.h"
#include "present/screen_effect.h"
#include "present/stage_setup.h"
#include "script/thread.h"
#include "support/q8_assembler.h"
#include "support/q8_map_writer.h"

namespace {

constexpr char kMap[] = "size 0 int 1\nsize 1 int 1\nsize 2 int 1\n";

int Usage(const std::string& reason) {
    std::fprintf(
        stderr,
        "ksb-stage: %s\nusage: ksb-stage SCENE [--out DIR] [--size WxH] [--font FILE] [--sysdir DIR]\n",
        reason.c_str());
    return 2;
}

// Errors go to stdout in the driver's own form.
class ToolHost : public TSystemStageHost {
public:
    void ShowError(ErrorBoxCode code, const std::u16string& text) override {
        std::printf("error %04x %s\n", unsigned(code), Utf16ToUtf8(text).c_str());
    }
    TSize ScreenSize() const override { return size; }
    TSize size{640, 480};
};

class StageSystem : public TSystem {
public:
    StageSystem(ToolHost& host, const TJobRegistry& registry, uint32_t& clock, std::string font)
        : TSystem(&registry), host_(host), clock_(clock), font_(std::move(font)) {}
    std::unique_ptr<TGraphicRole> CreateGraphic() override { return std::make_unique<gGraphic>(host_); }
    std::unique_ptr<TDocRole> CreateDoc() override {
        auto doc = std::make_unique<TPresentDoc>(*this);
        if (!font_.empty())
            doc->Doc().SetFontSourceFactory([file = font_](const plat::FontRequest& request) {
                return plat::OpenFontFile(file, request);
            });
        return doc;
    }
    std::unique_ptr<TBankSetRole> CreateBankSet() override { return CreatePresentBankSet(); }
    std::unique_ptr<gCore> CreateCore() override {
        return std::make_unique<gCore>(
            *this, Registry(), [this] { return clock_; }, [] { return 1234u; }, [](uint32_t) {});
    }
    TPresentDoc& PresentDoc() const { return static_cast<TPresentDoc&>(*Doc()); }

private:
    ToolHost& host_;
    uint32_t& clock_;
    std::string font_;
};

using namespace stage_tool;

class Driver : public Context {
public:
    Driver(StageSystem& system, uint32_t& clock, std::u16string script, TArgbImageBase& back,
           TMouseInput& input, std::string out)
        : system_(system), core_(*system.Core()), g_(*system.Stage()), clock_(clock),
          script_(std::move(script)), back_(back), input_(input), out_(std::move(out)) {}

    TSystem& System() override { return system_; }
    gCore& Core() override { return core_; }
    gGraphic& Stage() override { return g_; }
    TPresentDoc& Doc() override { return system_.PresentDoc(); }
    // The driver's thread is the core's thread 0, so that a save holds it and the tasks bound
    // to it; a load puts another in its place.
    Thread& ScriptThread() override { return *core_.Threads().At(0); }
    TMouseInput& Input() override { return input_; }
    uint32_t& Clock() override { return clock_; }
    uint32_t FrameNo() const override { return frame_; }
    void RunFrame() override { Frame(); }
    TArgbImageBase& Back() override { return back_; }
    const std::string& OutDir() const override { return out_; }

    void Run(const std::vector<std::string>& w) {
        const std::string& verb = w[0];
        if (verb == "run") {
            Need(w, 2);
            for (long long n = Number(w[1], 0, 1000000); n > 0; --n)
                Frame();
        } else if (verb == "png") {
            Need(w, 2);
            std::string error;
            const std::string path = out_ + "/" + w[1] + ".png";
            if (!plat::WritePng(path, back_.Bits(), back_.Width(), back_.Height(), int32_t(back_.Pitch()),
                                false, &error))
                throw LineError{"cannot write " + path + ": " + error};
        } else if (verb == "state") {
            Need(w, 1);
            State();
        } else if (verb == "reset") {
            Need(w, 1);
            Reset();
        } else if (verb == "offset") {
            Need(w, 3);
            g_.OffsetX = Int(w[1]);
            g_.OffsetY = Int(w[2]);
        } else if (verb == "bgcenter") {
            Need(w, 1);
            g_.Centre().Rebuild();
        } else if (verb == "sprite") {
            SpriteVerb(w);
        } else if (verb == "bg") {
            BgVerb(w);
        } else if (verb == "style") {
            if (w.size() != 4 && w.size() != 5)
                throw LineError{"style CODE TYPE TIME [MASKNAME]"};
            TDibGreyMask* mask = nullptr;
            if (w.size() == 5) {
                const std::u16string name = Utf8ToUtf16(w[4]);
                mask = system_.GetAlphaChBank()->AcquireByName(name);
                if (!mask)
                    g_.Host().ShowError(ErrorBoxCode::kImageOpen, name);
            }
            g_.SetStyle(Int(w[1]), Int(w[2]), Int(w[3]), mask);
        } else if (verb == "actor") {
            if (w.size() != 4 && w.size() != 5)
                throw LineError{"actor ID NAME RRGGBB [FRAME]"};
            Actor& actor = core_.Actors().FindOrAdd(Int(w[1]));
            actor.Name = Utf8ToUtf16(w[2]);
            actor.Color = Colour(w[3]);
            if (w.size() == 5)
                actor.FrameNo = Int(w[4]);
        } else if (verb == "effect") {
            Need(w, 6);
            Effect(Index(w[1], gGraphic::kSpriteCount), Int(w[2]), Int(w[3]), Int(w[4]), Utf8ToUtf16(w[5]));
        } else if (verb == "save") {
            Need(w, 2);
            Save(out_ + "/" + w[1]);
        } else if (verb == "load") {
            Need(w, 2);
            Load(out_ + "/" + w[1]);
        } else {
            for (const Family& family : Families())
                if (family.verb(*this, w))
                    return;
            throw LineError{"unknown command " + verb};
        }
    }

private:
    void Frame() {
        ++frame_;
        clock_ += kFrameMs;
        for (const Family& family : Families())
            if (family.beforeFrame)
                family.beforeFrame(*this);
        // Only tasks the scene started run; ended ones stay listed until a reset.
        const std::list<Dwarf*> tasks = core_.Tasks();
        for (Dwarf* task : tasks)
            task->Step();
        g_.AnimationStep();
        TSprite::StepAll();
        g_.DrawingPass(true);
        g_.EndFrame(1);
        back_.Fill(0xFF000000);
        g_.Draw(back_);
        DrawScreenFade();
        for (const Family& family : Families())
            if (family.afterFrame)
                family.afterFrame(*this);
    }

    // There is no screen canvas here, so the fade's cover goes over the stage as the canvas's
    // top layer would show it: the whole picture in the fade's colour at its present value.
    void DrawScreenFade() {
        const TScreenFader& fader = g_.Fader();
        const int32_t kind = fader.GetKind();
        if (fader.GetValue() == 0 || (kind != TScreenFader::kBlendKind && kind != TScreenFader::kAddKind))
            return;
        TColourRect cover = fader.Picture(kind == TScreenFader::kBlendKind ? 0 : 1);
        cover.Resize(back_.Width(), back_.Height());
        cover.MoveTo(0, 0);
        cover.SetBlend(fader.GetValue());
        cover.Draw(back_);
    }

    // As the graphics commands do: the new picture at the sprite's place, handed to the job.
    void Effect(int32_t n, int32_t code, int32_t time, int32_t options, const std::u16string& name) {
        std::unique_ptr<Dwarf> job(CreateGraphicJobForThread(core_, code, &ScriptThread()));
        auto* effect = dynamic_cast<GrDwarfEffect*>(job.get());
        if (!effect)
            throw LineError{"no effect for that code"};
        TDibGreyMask* mask = nullptr;
        for (const auto& [styleCode, style] : g_.Styles())
            if (style.Type == effect->Kind() && style.mask)
                mask = style.mask;
        effect->SetStyle(time, mask);
        gSprite& s = g_.Sprite(n);
        std::unique_ptr<TStageObject> after = g_.Factory().CreateByKind(name);
        if (!after) {
            g_.Host().ShowError(ErrorBoxCode::kSpriteImage, name);
            return;
        }
        after->PlaceAt(s.X, s.Y);
        after->SetBlendValue(s.Blend);
        after->SetLayerNo(s.No);
        effect->Start(s, std::move(after), options);
        // The task list runs after the command in the same frame, before the clock moves on.
        core_.AddTask(job.get());
        job.release()->Step();
    }

    void State() {
        std::string codes;
        for (const Dwarf* task : core_.Tasks()) {
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "%s%x", codes.empty() ? "" : ",", unsigned(task->JobCode()));
            codes += buffer;
        }
        std::string pause;
        for (int32_t i = 0; i < kPauseFlags; ++i)
            pause += core_.IsPaused(i) ? '1' : '0';
        std::printf("frame=%u clock=%u held=%d tasks=%s pause=%s\n", frame_, core_.GetGameTime(),
                    ScriptThread().Hold() ? 1 : 0, codes.c_str(), pause.c_str());
        for (int32_t i = 0; i < gGraphic::kSpriteCount; ++i) {
            gSprite& s = g_.Sprite(i);
            if (!s.IsInUse())
                continue;
            std::printf("sprite %d depth=%d blend=%d x=%d y=%d kind=%d\n", i, s.Depth, s.Blend, s.X, s.Y,
                        s.Object() ? s.Object()->Kind() : 0);
        }
        // The families' lines in name order, save that the effects' lines (offset, jobs, fades)
        // come after the text line, which was in the form before them.
        std::vector<const Family*> order;
        for (const Family& family : Families())
            if (family.state)
                order.push_back(&family);
        std::stable_partition(order.begin(), order.end(),
                              [](const Family* f) { return std::string_view(f->name) != "effect"; });
        for (const Family* family : order)
            family->state(*this);
    }

    void SpriteVerb(const std::vector<std::string>& w) {
        if (w.size() < 3)
            throw LineError{"sprite N VERB ..."};
        gSprite& s = g_.Sprite(Index(w[1], gGraphic::kSpriteCount));
        const std::string& verb = w[2];
        if (verb == "load") {
            Need(w, 6);
            s.Show(g_.Factory(), Utf8ToUtf16(w[3]), Int(w[4]), Int(w[5]), 0);
        } else if (verb == "fill") {
            if (w.size() != 4 && w.size() != 8)
                throw LineError{"sprite N fill RRGGBB [X Y W H]"};
            const uint32_t colour = Colour(w[3]);
            const TSize screen = g_.ScreenSize();
            const int32_t x = w.size() == 8 ? Int(w[4]) : 0, y = w.size() == 8 ? Int(w[5]) : 0;
            const int32_t width = w.size() == 8 ? Int(w[6]) : screen.width;
            const int32_t height = w.size() == 8 ? Int(w[7]) : screen.height;
            TArgbImageBase* surface = system_.GetSurfaceBank()->AcquireBySize(colour, width, height, 255);
            if (!surface) {
                g_.Host().ShowError(ErrorBoxCode::kImageOpen, u"FillSurface");
                s.Release();
                return;
            }
            auto object = std::make_unique<SprObjEx>(g_.Host());
            object->TakeSurface(surface);
            object->PlaceAt(x, y);
            object->SetBlendValue(s.Blend);
            object->SetLayerNo(s.No);
            s.SetObject(std::move(object));
            s.Color = colour;
            s.W = width;
            s.H = height;
            s.X = x;
            s.Y = y;
            s.name.clear();
        } else if (verb == "clear") {
            Need(w, 3);
            s.Clear();
        } else if (verb == "depth") {
            Need(w, 4);
            s.Depth = Int(w[3]);
        } else if (verb == "blend") {
            Need(w, 4);
            s.SetBlend(int32_t(Number(w[3], 0, 255)));
        } else if (verb == "connect") {
            Need(w, 4);
            s.Connect = int32_t(Number(w[3], 0, 0xFFFF, 16));
        } else if (verb == "visible") {
            Need(w, 4);
            s.Visible = uint8_t(Number(w[3], 0, 1));
        } else {
            throw LineError{"unknown sprite verb " + verb};
        }
    }

    void BgVerb(const std::vector<std::string>& w) {
        if (w.size() < 3)
            throw LineError{"bg B VERB ..."};
        gBgSprite& pair = g_.BgSprite(Index(w[1], gBgsCenter::kPairCount));
        const std::string& verb = w[2];
        if (verb == "load") {
            Need(w, 6);
            pair.Show(g_.Factory(), Utf8ToUtf16(w[3]), Int(w[4]), Int(w[5]), 0);
        } else if (verb == "depth") {
            Need(w, 4);
            pair.first.Depth = Int(w[3]);
        } else if (verb == "visible") {
            Need(w, 4);
            pair.first.Visible = uint8_t(Number(w[3], 0, 1));
        } else {
            throw LineError{"unknown bg verb " + verb};
        }
    }

public:
    // A reset, and the driver's thread started again.
    void Reset() {
        system_.Reset();
        core_.StartThread(script_, u"START");
    }

private:
    void Save(const std::string& path) {
        TMemoryStream stream;
        TSerializer archive(&stream, true, false);
        // The whole core, as a snapshot holds it: the stage and the actors, the text, the
        // sounds, the thread and the tasks.
        core_.Serialize(archive);
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(stream.GetData()), std::streamsize(stream.Size()));
        if (!file)
            throw LineError{"cannot write " + path};
    }

    void Load(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        if (!file)
            throw LineError{"cannot read " + path};
        const std::string bytes((std::istreambuf_iterator<char>(file)), {});
        system_.Reset();
        TMemoryStream stream;
        stream.Write(bytes.data(), uint32_t(bytes.size()));
        stream.Seek(0, kSeekBegin);
        TSerializer archive(&stream, false, false);
        try {
            core_.Serialize(archive);
            if (!core_.Threads().At(0))
                throw TError(0x100D, u"no thread 0");
        } catch (TError& error) {
            Reset();
            throw LineError{"damaged save " + path + ": " + Utf16ToUtf8(error.detail)};
        }
    }

    StageSystem& system_;
    gCore& core_;
    gGraphic& g_;
    uint32_t& clock_;
    std::u16string script_;
    TArgbImageBase& back_;
    TMouseInput& input_;
    std::string out_;
    uint32_t frame_ = 0;
};

}  // namespace

namespace stage_tool {
std::vector<Family>& FamilyList() {
    static std::vector<Family> families;
    return families;
}
bool AddFamily(const Family& family) {
    std::vector<Family>& list = FamilyList();
    auto at = std::find_if(list.begin(), list.end(),
                           [&](const Family& f) { return std::string_view(f.name) > family.name; });
    list.insert(at, family);
    return true;
}
const std::vector<Family>& Families() { return FamilyList(); }
}  // namespace stage_tool

int main(int argc, char** argv) {
    std::string scene, out = ".", sysdir, font;
    TSize size{640, 480};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--out" || arg == "--size" || arg == "--font" || arg == "--sysdir") && i + 1 == argc)
            return Usage(arg + " needs a value");
        if (arg == "--out") {
            out = argv[++i];
        } else if (arg == "--sysdir") {
            sysdir = argv[++i];
        } else if (arg == "--font") {
            font = argv[++i];
        } else if (arg == "--size") {
            const std::string v = argv[++i];
            int w = 0, h = 0;
            char x = 0, rest = 0;
            if (std::sscanf(v.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || x != 'x' ||
                !TSurfaceBank::SizeAllowed(w, h))
                return Usage("bad size " + v);
            size = {w, h};
        } else if (scene.empty() && arg[0] != '-') {
            scene = arg;
        } else {
            return Usage("unexpected argument " + arg);
        }
    }
    if (scene.empty())
        return Usage("no scene");
    std::ifstream input(scene);
    if (!input)
        return Usage("cannot read " + scene);
    if (sysdir.empty())
        sysdir = std::filesystem::path(scene).parent_path().string();
    if (sysdir.empty())
        sysdir = ".";
    sysdir = std::filesystem::absolute(sysdir).string();

    // The system needs a variable map: a small one of its own, in a folder of its own.
    const std::filesystem::path work =
        std::filesystem::temp_directory_path() / ("ksb-stage-" + std::to_string(::getpid()));
    std::filesystem::create_directories(work);
    struct Cleanup {
        std::filesystem::path path;
        ~Cleanup() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    } cleanup{work};
    {
        const q8_writer::Bytes map = q8_writer::WriteMap(kMap);
        std::ofstream((work / "stage.q8m").string(), std::ios::binary)
            .write(reinterpret_cast<const char*>(map.data()), std::streamsize(map.size()));
        // The driver's thread runs no code of its own; it needs a file to be a thread.
        const q8_writer::Bytes code = q8_writer::Assemble("START:\ncmd 0x1206\n");
        std::ofstream((work / "stage.q8").string(), std::ios::binary)
            .write(reinterpret_cast<const char*>(code.data()), std::streamsize(code.size()));
    }

    plat::SetMessageBoxAnswerer(
        [](plat::WindowId, const std::u16string& text, const std::u16string&, uint32_t) {
            std::fprintf(stderr, "box: %s\n", Utf16ToUtf8(text).c_str());
            return plat::id::Ok;
        });
    TMediaFactory files;
    files.SetBasePath(FromHostPath(sysdir));
    AddGameFilters(files);
    TJobRegistry registry;
    RegisterPresent(registry);
    uint32_t clock = 0;
    ToolHost host;
    host.size = size;
    StageSystem system(host, registry, clock, font);
    system.Settings().mem_name = FromHostPath((work / "stage.q8m").string());
    system.Settings().screen_size = size;
    // The stage keeps no common data: nothing is read from, or left in, the scene's folder.
    system.Settings().save_common.clear();
    TMouseInput mouse;
    mouse.records.resize(1);
    if (!system.Init(nullptr, nullptr, nullptr, &mouse)) {
        std::fprintf(stderr, "ksb-stage: the engine did not start\n");
        return 1;
    }
    TArgbImageBase back;
    back.CreateFilled(size.width, size.height, 0xFF000000);
    std::error_code ec;
    std::filesystem::create_directories(out, ec);

    Driver driver(system, clock, FromHostPath((work / "stage.q8").string()), back, mouse, out);
    driver.Reset();
    std::string line;
    int lineNo = 0;
    while (std::getline(input, line)) {
        ++lineNo;
        if (const size_t hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream tokens(line);
        std::vector<std::string> words;
        for (std::string word; tokens >> word;)
            words.push_back(word);
        if (words.empty())
            continue;
        try {
            driver.Run(words);
        } catch (const LineError& e) {
            std::fprintf(stderr, "line %d: %s\n", lineNo, e.reason.c_str());
            return 1;
        } catch (const TError& e) {
            std::fprintf(stderr, "line %d: error %04x\n", lineNo, e.code);
            return 1;
        }
        std::fflush(stdout);
    }
    return 0;
}
