/*
 * Checks how script tasks step, how tasks and the actor map travel through a binary archive, and
 * which object a task code yields. Store and Load are the two halves of the round trips: one
 * returns the bytes a callback wrote, the other feeds literal bytes to a callback and turns a
 * thrown TError into a value, so damaged records can be checked like good ones. Tests that need a
 * thread start a looping script through the Game fixture, and records naming slot 0 depend on that
 * thread. Expected records are spelled out byte by byte, so a change in field order or width shows
 * here.
 */
#include "engine/dwarf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/buffer_stream.h"
#include "core/error.h"
#include "core/serializer.h"
#include "core/wide_string.h"
#include "engine/actor_map.h"
#include "engine_fixture.h"
#include "script/thread.h"

namespace {

using Bytes = std::vector<uint8_t>;
using engine_test::Game;

// The script jumps back to .top for ever, so its thread does not run off the end while a test
// holds a pointer to it.
constexpr std::string_view kLoop = "START:\n.top:\ncmd 1\njmp .top\n";

// Runs fn over a storing archive and returns a copy of what it wrote; the copy is needed because
// the stream, and its buffer with it, ends with the call.
template <typename Fn>
Bytes Store(Fn fn) {
    TMemoryStream stream;
    TSerializer archive(&stream, true, false);
    fn(archive);
    const uint8_t* data = stream.GetData();
    return Bytes(data, data + stream.Size());
}

// Runs fn over a loading archive on the bytes; the TError it throws, or code 0.
template <typename Fn>
TError Load(const Bytes& bytes, Fn fn) {
    TMemoryStream stream;
    stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // Writing leaves the position at the end of the stream, so without this seek the archive would
    // find nothing to read.
    stream.Seek(0, kSeekBegin);
    TSerializer archive(&stream, false, false);
    try {
        fn(archive);
    } catch (const TError& error) {
        // The error is returned by value, so callers can compare its code and detail after the
        // archive and stream are gone. Exceptions of other types still reach the test.
        return error;
    }
    return TError(0);
}

std::string Narrow(const std::u16string& text) { return Utf16ToUtf8(text); }

// A task that counts what the protocol calls.
class Probe : public Dwarf {
public:
    int32_t JobCode() const override { return 0x4000; }
    bool IsResident() const override { return false; }
    bool HasNoData() const override { return false; }
    void OnStart() override { ++starts; }
    bool Process() override {
        ++processes;
        // Step hands this false on as its own result in the running cases below; true comes back
        // from the paused and ended tasks, which are not processed.
        return false;
    }
    void Finish() override { ended_ = 1; }
    int starts = 0;
    int processes = 0;
};

TEST(DwarfTest, StepProtocol) {
    Game game;
    game.Start(kLoop);
    Thread* thread = game.core().Threads().At(0);
    ASSERT_NE(thread, nullptr);
    // The first five flags are the task's state before one Step; the rest is what must hold after
    // it. A later run, for example, has firstRun false and expects 0 starts, 1 process call, a
    // held thread and false.
    struct Case {
        const char* name;
        bool blocking, paused, ended, firstRun, withThread;
        int starts, processes;
        bool hold, result;
    };
    const Case cases[] = {
        {"first run", true, false, false, true, true, 1, 1, true, false},
        {"later run", true, false, false, false, true, 0, 1, true, false},
        {"not blocking", false, false, false, true, true, 1, 1, false, false},
        {"paused", true, true, false, true, true, 0, 0, false, true},
        {"ended", true, false, true, true, true, 0, 0, false, true},
        {"blocking without thread", true, false, false, true, false, 1, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one thread, and a hold left by the row before would hide a Step that no
        // longer sets it.
        thread->SetHold(false);
        Probe task;
        task.SetBlocking(c.blocking);
        task.SetPaused(c.paused);
        task.SetEnded(c.ended);
        task.SetFirstRun(c.firstRun);
        if (c.withThread)
            task.SetThread(thread);
        EXPECT_EQ(task.Step(), c.result);
        EXPECT_EQ(task.starts, c.starts);
        EXPECT_EQ(task.processes, c.processes);
        EXPECT_EQ(thread->Hold(), c.hold);
        // The first-run mark must be gone once OnStart has run. The paused and ended rows may keep
        // it, because their start count is 0.
        EXPECT_FALSE(task.IsFirstRun() && c.starts == 1);
    }
}

TEST(DwarfTest, RecordBytesAndDamagedValues) {
    Game game;
    game.Start(kLoop);
    Probe task;
    task.SetCore(&game.core());
    task.SetThread(game.core().Threads().At(0));
    task.SetPaused(true);
    // 'D' mark, slot 0, flags blocking|first run|paused|auto-delete, 'D' mark.
    EXPECT_EQ(Store([&](TSerializer& a) { task.Serialize(a); }), (Bytes{0x44, 0, 0x00, 0x17, 0x44, 0}));
    // With no thread the slot byte becomes 0xFF, which is -1 as a signed byte; the other five
    // bytes stay the same.
    task.SetThread(nullptr);
    EXPECT_EQ(Store([&](TSerializer& a) { task.Serialize(a); }), (Bytes{0x44, 0, 0xFF, 0x17, 0x44, 0}));

    // -1 keeps the thread; a slot binds it.
    Probe loaded;
    loaded.SetCore(&game.core());
    // Flag byte 0x08 sets the ended state alone, so the blocking flag of a fresh task must be
    // cleared by loading, not merely left as it was.
    EXPECT_EQ(Load(Bytes{0x44, 0, 0x00, 0x08, 0x44, 0}, [&](TSerializer& a) { loaded.Serialize(a); }).code,
              0u);
    EXPECT_EQ(loaded.GetThread(), game.core().Threads().At(0));
    EXPECT_TRUE(loaded.IsEnded());
    EXPECT_FALSE(loaded.IsBlocking());

    struct Bad {
        const char* name;
        Bytes bytes;
    };
    // A number too large for one byte is stored as 0x80 and four little-endian bytes: 00 01 00 00
    // is 256. A single byte is signed, so 0xFE is -2. Slot 3 is a well-formed number, but the one
    // script started here leaves no thread there.
    const Bad bad[] = {
        {"slot 256", {0x44, 0, 0x80, 0x00, 0x01, 0x00, 0x00, 0x13, 0x44, 0}},
        {"empty slot 3", {0x44, 0, 0x03, 0x13, 0x44, 0}},
        {"-2", {0x44, 0, 0xFE, 0x13, 0x44, 0}},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        Probe target;
        target.SetCore(&game.core());
        const TError error = Load(b.bytes, [&](TSerializer& a) { target.Serialize(a); });
        EXPECT_EQ(error.code, kErrorSectionMismatch);
        // The detail has to name the field that was refused, which tells this failure from a
        // mismatch in the marks around the record.
        EXPECT_NE(Narrow(error.detail).find("ThreadNo"), std::string::npos) << Narrow(error.detail);
        // A refused slot must leave the task unbound.
        EXPECT_EQ(target.GetThread(), nullptr);
    }
}

TEST(DwarfTest, GraphicTaskLayers) {
    Game game;
    ASSERT_TRUE(game.Init());
    standin::Graphic& graphic = *game.system->StandinGraphic();
    struct Case {
        int16_t layer;
        TGraphicObjectRole* expected;
        uint32_t error;
    };
    // Layer -1 means no object, 5 and 255 pick layer objects, 256 and 300 both give the screen,
    // and -2 is refused.
    const Case cases[] = {
        {-1, nullptr, 0},          {5, graphic.LayerObject(5), 0}, {255, graphic.LayerObject(255), 0},
        {256, &graphic.screen, 0}, {300, &graphic.screen, 0},      {-2, nullptr, kErrorSectionMismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer);
        standin::Job job(game.world, kJobEffect);
        job.SetCore(&game.core());
        // The 0x47 marks enclose a whole 0x44 task record with thread -1, followed by the layer as
        // 16 bits, low byte first: 300 is 0x012C and goes in as 2C 01.
        Bytes bytes{
            0x47, 0, 0x44, 0, 0xFF, 0x13, 0x44, 0, uint8_t(c.layer & 0xFF), uint8_t((c.layer >> 8) & 0xFF),
            0x47, 0};
        // The qualified call runs the GrDwarf part alone; the job's own override would also expect
        // its count, which these bytes do not hold.
        const TError error = Load(bytes, [&](TSerializer& a) { job.GrDwarf::Serialize(a); });
        EXPECT_EQ(error.code, c.error);
        if (c.error) {
            EXPECT_NE(Narrow(error.detail).find("Layer"), std::string::npos);
        }
        EXPECT_EQ(job.Graphic(), c.expected);
    }
    // The object forgets a task that goes away.
    auto object = std::make_unique<standin::GraphicObject>(7);
    {
        // The inner scope ends the job while the object lives on. Unless the job's end clears
        // task_, the object would keep a pointer to freed memory.
        standin::Job job(game.world, kJobEffect);
        job.SetGraphic(object.get());
        object->task_ = &job;
    }
    EXPECT_EQ(object->task_, nullptr);
}

TEST(DwarfTest, JobFactory) {
    Game game;
    ASSERT_TRUE(game.Init());
    gCore& core = game.core();
    enum Kind { kNull, kStanding, kFade, kNew };
    struct Case {
        int32_t code;
        Kind kind;
        int32_t expected;  // the standing code, the channel or the new job's code
    };
    // Besides the ranges, the rows pin how codes are mapped: fade channels count from 0x101, so
    // 0x200 is channel 255, and the jobs asked for as 0x4001 and 0x8000 report themselves as
    // 0xC001 and 0xC000. The neighbours 0xC011 and 0xC012 mark the upper end.
    const Case cases[] = {
        {0, kNull, 0},          {1, kStanding, 1},      {14, kStanding, 14},    {0x100, kStanding, 0x100},
        {0x101, kFade, 0},      {0x200, kFade, 255},    {0x201, kNull, 0},      {0x3FFF, kNull, 0},
        {0x4000, kNew, 0x4000}, {0x4001, kNew, 0xC001}, {0x4002, kNew, 0x4002}, {0x4003, kNew, 0x4003},
        {0x8000, kNew, 0xC000}, {0xC011, kNew, 0xC011}, {0xC012, kNull, 0},     {-1, kNull, 0},
        {0x7FFFFFFF, kNull, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Dwarf* task = CreateJob(core, c.code);
        switch (c.kind) {
            case kNull: EXPECT_EQ(task, nullptr); break;
            case kStanding: EXPECT_EQ(task, core.StandingTask(c.expected)); break;
            case kFade: EXPECT_EQ(task, core.SeFade(c.expected)); break;
            case kNew:
                ASSERT_NE(task, nullptr);
                EXPECT_EQ(task->JobCode(), c.expected);
                EXPECT_EQ(task->Core(), &core);
                // A new job belongs to the caller. The standing tasks and fades above are the
                // core's own objects and must not be deleted here.
                delete task;
                break;
        }
    }
    // Without makers: standing codes get placeholders of the right kind, jobs nothing.
    Game bare(false);
    ASSERT_TRUE(bare.Init());
    EXPECT_EQ(CreateJob(bare.core(), 0x4000), nullptr);
    EXPECT_EQ(CreateJob(bare.core(), 0xC001), nullptr);
    for (int32_t code : {1, 6, 10, 13, 14, 0x100, 0x150}) {
        SCOPED_TRACE(code);
        Dwarf* placeholder = CreateJob(bare.core(), code);
        ASSERT_NE(placeholder, nullptr);
        EXPECT_EQ(placeholder->JobCode(), code);
        EXPECT_EQ(placeholder->IsResident(), code == 6 || code == 10 || code == 13);
        EXPECT_TRUE(placeholder->HasNoData());
    }
}

TEST(DwarfTest, TaskListEntries) {
    Game game;
    game.Start(kLoop);
    gCore& core = game.core();
    // Writes the task list the way LoadJob expects to read it back: one entry per task, then a
    // null task, whose single 0x00 byte ends the list.
    auto list = [&](TSerializer& a) {
        for (Dwarf* task : core.Tasks())
            SaveJob(a, task);
        SaveJob(a, nullptr);
    };
    // A new game lists only resident tasks.
    EXPECT_EQ(Store(list), Bytes{0x00});
    core.AddTask(core.StandingTask(kJobClick));
    EXPECT_EQ(Store(list), (Bytes{0x02, 0x00}));
    auto* job = static_cast<standin::Job*>(CreateJobForThread(core, 0x4001, core.Threads().At(0)));
    job->processes = 3;
    core.AddTask(job);
    const Bytes saved = Store(list);
    const Bytes expected{0x02,                                                              // the click task
                         0x80, 0x01, 0xC0, 0x00, 0x00,                                      // 0xC001
                         0x47, 0,    0x44, 0,    0x00, 0x13, 0x44, 0, 0xFF, 0xFF, 0x47, 0,  // GrDwarf
                         0x03, 0x00, 0x00, 0x00,                                            // Count
                         0x00};
    EXPECT_EQ(saved, expected);

    // Loading gives the same standing object and a new job with its data.
    std::vector<Dwarf*> loaded;
    // The reset drops the running threads, and registering START again puts a thread into slot 0.
    // The saved job names that slot, so loading it without a thread there would fail on ThreadNo.
    core.Reset();
    ASSERT_TRUE(core.RegisterObject(0, u"main.q8", u"START", 0));
    EXPECT_EQ(Load(saved,
                   [&](TSerializer& a) {
                       // LoadJob returns null at the closing 0x00 entry, which ends the loop.
                       while (Dwarf* task = LoadJob(a, core)) {
                           loaded.push_back(task);
                           core.AddTask(task);
                       }
                   })
                  .code,
              0u);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0], core.StandingTask(kJobClick));
    EXPECT_EQ(loaded[1]->JobCode(), 0xC001);
    EXPECT_EQ(static_cast<standin::Job*>(loaded[1])->processes, 3);
    EXPECT_EQ(loaded[1]->GetThread(), core.Threads().At(0));

    // Codes that name nothing, a resident task, or a standing task listed already.
    struct Bad {
        const char* name;
        Bytes bytes;
    };
    // The last row depends on the load above: code 2 is valid by itself and is refused because the
    // click task is already in the core's list.
    const Bad bad[] = {
        {"no task", {0x80, 0xFF, 0x3F, 0x00, 0x00}},
        {"resident", {0x06}},
        {"listed twice", {0x02}},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        const TError error = Load(b.bytes, [&](TSerializer& a) { LoadJob(a, core); });
        EXPECT_EQ(error.code, kErrorSectionMismatch);
        EXPECT_NE(Narrow(error.detail).find("JobCode"), std::string::npos);
    }
}

TEST(ActorMapTest, DefaultsAndRecords) {
    ActorMap map;
    const Actor& fresh = map.FindOrAdd(3);
    EXPECT_EQ(fresh.Color, 0xFF000000u);
    EXPECT_EQ(fresh.FrameNo, -1);
    EXPECT_EQ(fresh.Voice, 1);
    EXPECT_TRUE(fresh.Name.empty());

    ActorMap saved;
    for (int32_t id : {40000, 5, -7, 32767})
        saved.FindOrAdd(id).FrameNo = id;
    saved.FindOrAdd(5).Voice = 0;
    const Bytes bytes = Store([&](TSerializer& a) {
        saved.SerializeActors(a);
        // A value written straight after the map shows whether loading stops at exactly the right
        // byte; one byte too many or too few would garble it.
        a.WriteDword(u"After", 0xA5A5A5A5);
    });
    // Only 5 and 32767 are written; 40000 and -7 cannot stand in 16 bits.
    const Bytes actor5{0x05, 0x00, 0x41, 0,    0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                       0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x41, 0};
    ASSERT_GE(bytes.size(), 2 + actor5.size());
    EXPECT_EQ(Bytes(bytes.begin() + 2, bytes.begin() + 2 + long(actor5.size())), actor5);
    // Two bytes of mark, two actors of 19 bytes each, a two-byte end id, the closing mark and the
    // four-byte value make 48.
    EXPECT_EQ(bytes.size(), 2 + 2 * actor5.size() + 2 + 2 + 4);

    ActorMap loaded;
    uint32_t after = 0;
    EXPECT_EQ(Load(bytes,
                   [&](TSerializer& a) {
                       loaded.SerializeActors(a);
                       after = a.ReadDword(u"After");
                   })
                  .code,
              0u);
    EXPECT_EQ(after, 0xA5A5A5A5u);
    ASSERT_EQ(loaded.Actors().size(), 2u);
    EXPECT_EQ(loaded.Actors().at(32767).FrameNo, 32767);
    // The voice is not part of the game record.
    EXPECT_EQ(loaded.Actors().at(5).Voice, 1);

    // The common record carries the voices alone.
    const Bytes voices = Store([&](TSerializer& a) { saved.SerializeVoices(a); });
    // Each voice entry is a 16-bit id and one byte: 5 with voice 0, then 32767 with voice 1. The
    // id 0xFFFF, -1 in 16 bits, ends the entries.
    EXPECT_EQ(voices, (Bytes{0x41, 0, 0x05, 0x00, 0x00, 0xFF, 0x7F, 0x01, 0xFF, 0xFF, 0x41, 0}));
    ActorMap common;
    // The actor exists before the voices are loaded, so this shows that loading changes its voice
    // in place and does not replace the actor.
    common.FindOrAdd(5).Name = u"kept";
    EXPECT_EQ(Load(voices, [&](TSerializer& a) { common.SerializeVoices(a); }).code, 0u);
    EXPECT_EQ(common.Actors().at(5).Voice, 0);
    EXPECT_EQ(common.Actors().at(5).Name, u"kept");
    EXPECT_EQ(Store([&](TSerializer& a) { ActorMap().SerializeVoices(a); }),
              (Bytes{0x41, 0, 0xFF, 0xFF, 0x41, 0}));
}

}  // namespace
