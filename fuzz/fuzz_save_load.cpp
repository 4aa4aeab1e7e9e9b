// Fuzz target: a save slot's whole body as a slot load reads it, behind a good header, into the
// headless engine with the real presentation (menus, text and its tasks, the log view, stage
// jobs, screen tasks, sound fades, the stage and the document). The engine comes up once on a
// temporary game folder; each input is written as slot 0's file and loaded, a few frames run
// and draw the stage, and the system is reset for the next input.
// With KSB_FUZZ_SEEDS=DIR set the target writes its seeds there instead: the bodies of real
// saves taken while small scripts run a menu, text with a click wait, effects, jobs, sounds
// and the log view.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/path.h"
#include "core/wide_string.h"
#include "engine/save_slots.h"
#include "media/sound_device.h"
#include "platform/message_box.h"
#include "platform/platform.h"
#include "present/doc_manager.h"
#include "support/headless_engine.h"
#include "support/q8_assembler.h"
#include "support/q8_map_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr const char* kMap = "size 0 int 8\nsize 0 bool 8\nsize 0 str 8\n"
                             "size 1 int 8\nsize 1 bool 8\nsize 1 str 8\n"
                             "size 2 int 8\nsize 2 bool 8\nsize 2 str 8\n";
constexpr const char* kWaitForever = "\n.w:\ncmd 0x1692\njmp .w\n";

// The scripts whose saves seed the corpus; each is saved after a few frames and again later.
constexpr const char* kScripts[] = {
    // A menu of text units waiting for its choice, a submenu and its button.
    "cmd 0x1281 5\ncmd 0x1282 1 18 5 6\ncmd 0x118c 10 10\ncmd 0x1186\ncmd 0x1187 1 \"one\"\n"
    "cmd 0x1187 2 \"two\"\ncmd 0x1195 9\ncmd 0x1188\nmark 1",
    // Text into the log with a click wait, a second line and its page click.
    "cmd 0x1011 0 0 320 240\ncmd 0x1080 1\ncmd 0x1081 20\ncmd 0x1088 2 18 5 6\ncmd 0x100a \"abc\"\n"
    "msg \"hello\"\ncmd 0x1103\ncmd 0x1001\ncmd 0x100b 42 \"%05d\"\ncmd 0x1105",
    // Screen effects: a fill, a fade out and a shake.
    "cmd 0x1503 0 0xFFFFFF\ncmd 0x1900 4 4 500 20\ncmd 0x1911 0x000000 1000",
    // Stage jobs: sprites zooming, blending and moving, a background pair split.
    "cmd 0x1501 1 \"p.bmp\" 0 0\ncmd 0x1501 2 \"p.bmp\" 8 8\ncmd 0x150a 1 5 6 0 9\n"
    "cmd 0x1541 2 \"p.bmp\" 10 20\ncmd 0x1545 2 100 700\ncmd 0x150b 1 0 0 200 200 0 1000\n"
    "cmd 0x1550 0 0\ncmd 0x1551 300 0\ncmd 0x1506 2 0 1000",
    // Sounds with fades, music and a voice.
    "cmd 0x1604 3 5000\ncmd 0x1601 3 \"a.wav\" 1\ncmd 0x1601 4 \"a.wav\"\ncmd 0x1603 3 50 900\n"
    "cmd 0x1681 \"a.wav\"\ncmd 0x1684 800\ncmd 0x1683 40 600\ncmd 0x1620 \"a.wav\"",
};

void PutLE(Bytes& b, uint32_t v, int n) {
    for (int i = 0; i < n; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// An 8 x 8 24-bit BMP in two colours.
Bytes Picture() {
    Bytes b = {'B', 'M'};
    const uint32_t data = 8 * 8 * 3;
    PutLE(b, 54 + data, 4);
    PutLE(b, 0, 4);
    PutLE(b, 54, 4);
    PutLE(b, 40, 4);
    PutLE(b, 8, 4);
    PutLE(b, 8, 4);
    PutLE(b, 1, 2);
    PutLE(b, 24, 2);
    PutLE(b, 0, 4);
    PutLE(b, data, 4);
    for (uint32_t v : {2835u, 2835u, 0u, 0u})
        PutLE(b, v, 4);
    for (uint32_t i = 0; i < 64; ++i)
        PutLE(b, (i / 8 + i) % 2 ? 0x2040C0 : 0xF0E0D0, 3);
    return b;
}

// A tenth of a second of 16-bit mono PCM.
Bytes Sound() {
    const uint32_t samples = 2205;
    Bytes b = {'R', 'I', 'F', 'F'};
    PutLE(b, 36 + samples * 2, 4);
    for (char c : std::string("WAVEfmt "))
        b.push_back(static_cast<uint8_t>(c));
    PutLE(b, 16, 4);
    PutLE(b, 1, 2);
    PutLE(b, 1, 2);
    PutLE(b, 22050, 4);
    PutLE(b, 44100, 4);
    PutLE(b, 2, 2);
    PutLE(b, 16, 2);
    for (char c : std::string("data"))
        b.push_back(static_cast<uint8_t>(c));
    PutLE(b, samples * 2, 4);
    for (uint32_t i = 0; i < samples; ++i)
        PutLE(b, (i * 97 % 400) * 60 - 12000, 2);
    return b;
}

void WriteHost(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The game folder, the sound device and the engine, for the whole process.
struct World {
    explicit World(const std::string& script) {
        char pattern[] = "/tmp/ksb_fuzz_save_XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (!made)
            std::abort();
        dir = made;
        std::filesystem::create_directories(dir + "/save");
        WriteHost(dir + "/main.q8m", q8_writer::WriteMap(kMap));
        WriteHost(dir + "/main.q8", q8_writer::Assemble(script));
        WriteHost(dir + "/p.bmp", Picture());
        WriteHost(dir + "/a.wav", Sound());
        plat::SetMessageBoxAnswerer([](plat::WindowId, const std::u16string&, const std::u16string&,
                                       uint32_t) { return plat::id::Ok; });
        ::setenv("SDL_VIDEODRIVER", "dummy", 0);
        ::setenv("SDL_AUDIODRIVER", "dummy", 0);
        plat::SetHeadless(true);
        TSoundDevice::Open(nullptr, nullptr, 44100, 16, true);
        engine = std::make_unique<headless::Engine>(FromHostPath(dir));
        TSettings& s = engine->Settings();
        s.mem_name = u"main.q8m";
        s.script_name = u"main.q8";
        s.product = u"Prod";
        s.title = u"Tit";
        if (!engine->Init())
            std::abort();
        // A frame that spins gives up soon rather than after the usual many passes.
        engine->Core().SetPassLimit(2000);
        engine->system->StartScript(u"", u"");
        engine->Core().ScanSaveSlots();
        slot = ToHostPath(engine->Core().SlotFileName(0));
    }
    ~World() {
        engine.reset();
        TSoundDevice::Close();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    std::string dir;
    std::string slot;
    std::unique_ptr<headless::Engine> engine;
};

Bytes SnapshotBody(gCore& core) {
    core.TakeSnapshot();
    TMemoryStream& s = core.Snapshot();
    return Bytes(s.GetData(), s.GetData() + s.Size());
}

// Runs each script and keeps the body of a save after 5 frames and after 35 more with an OK
// click among them (the log view open for the text script's second one).
void WriteSeeds(const std::string& out) {
    std::filesystem::create_directories(out);
    int serial = 0;
    for (const char* script : kScripts) {
        World world(std::string("START:\n") + script + kWaitForever);
        // What the scripts do and the errors they meet, to check that they still do it.
        if (std::getenv("KSB_FUZZ_TRACE")) {
            world.engine->system->onEvent = [](const std::string& line) {
                std::fprintf(stderr, "%s\n", line.c_str());
            };
            plat::SetMessageBoxAnswerer(
                [](plat::WindowId, const std::u16string& text, const std::u16string&, uint32_t) {
                    std::fprintf(stderr, "box: %s\n", Utf16ToUtf8(text).c_str());
                    return plat::id::Ok;
                });
        }
        for (int frames : {5, 35}) {
            for (int i = 0; i < frames; ++i)
                world.engine->Frame(i == 20 ? kButtonOk : 0);
            if (frames == 35 && serial == 3)
                world.engine->Doc().OpenLogView();
            WriteHost(out + "/seed" + std::to_string(serial++), SnapshotBody(world.engine->Core()));
        }
    }
}

}  // namespace

// The font library keeps a block for good the first time text is drawn.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* out = std::getenv("KSB_FUZZ_SEEDS")) {
        WriteSeeds(out);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world("START:\n" + std::string(kScripts[1]) + kWaitForever);
    static const Bytes header = [] {
        TSaveSlotInfo info;
        info.time = 1700000000;
        info.play_seconds = 60;
        info.save_count = 1;
        info.subject = u"s";
        return WriteSaveHeader(info);
    }();
    auto load = [&](const uint8_t* body, size_t length) {
        Bytes file = header;
        file.insert(file.end(), body, body + length);
        WriteHost(world.slot, file);
        return world.engine->Core().LoadFromSlot(0);
    };
    headless::Engine& engine = *world.engine;
    const bool loaded = load(data, size);
    static const bool trace = std::getenv("KSB_FUZZ_TRACE") != nullptr;
    if (trace)
        std::fprintf(stderr, "%zu bytes %s\n", size, loaded ? "loaded" : "refused");
    if (loaded) {
        for (int i = 0; i < 4; ++i)
            engine.Frame(i == 2 ? kButtonOk : 0);
        // What the engine saves now must load again.
        const Bytes saved = SnapshotBody(engine.Core());
        engine.system->Reset();
        if (!load(saved.data(), saved.size()))
            __builtin_trap();
    }
    engine.system->Reset();
    return 0;
}
