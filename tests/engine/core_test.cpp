#include "engine/core.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "core/error.h"
#include "core/serializer.h"
#include "core/wide_string.h"
#include "engine_fixture.h"
#include "script/code_file.h"
#include "script/script_value.h"
#include "script/thread.h"

namespace {

using Bytes = std::vector<uint8_t>;
using engine_test::Game;

// Yields at every command call, for ever.
constexpr std::string_view kLoop = "START:\n.top:\ncmd 1\njmp .top\n";
// Yields twice, then its code runs out on the third step.
constexpr std::string_view kTwoYields = "START:\ncmd 1\ncmd 1\n";

Bytes SnapshotBytes(gCore& core) {
    TMemoryStream& stream = core.Snapshot();
    return Bytes(stream.GetData(), stream.GetData() + stream.Size());
}

TError LoadInto(gCore& core, const Bytes& bytes) {
    TMemoryStream stream;
    stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    stream.Seek(0, kSeekBegin);
    TSerializer archive(&stream, false, false);
    try {
        core.Serialize(archive);
    } catch (const TError& error) {
        return error;
    }
    return TError(0);
}

std::string Hex(const Bytes& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Calls the command handler `id` runs.
void OnCommand(Game& game, uint32_t id, std::function<void(int)> action) {
    auto calls = std::make_shared<int>(0);
    game.core().GetCommandTable().Set(id, [calls, action](CommandArgs&) { action(++*calls); });
}

TEST(FrameLoopTest, WhenTheLoopReturns) {
    struct Case {
        const char* name;
        std::string_view script;
        std::function<void(Game&)> setup;
        bool result;
        bool spun;
        uint32_t passes;
        uint32_t steps;
    };
    const Case cases[] = {
        {"yield on, redraw pending", kLoop, [](Game& g) { g.canvas.Invalidate(); }, true, false, 1, 1},
        {"yield on, leave request on the third call", kLoop,
         [](Game& g) {
             OnCommand(g, 1, [&g](int n) {
                 if (n == 3)
                     g.core().RequestLeave();
             });
         },
         true, false, 6, 6},
        {"yield on, a pause flag", kLoop, [](Game& g) { g.core().PauseClock(kPauseLogView); }, true, false, 1,
         0},
        {"yield on, nothing to present", kLoop, [](Game&) {}, false, true, 50, 50},
        {"yield off, redraw pending, until the thread ends", kTwoYields,
         [](Game& g) {
             g.core().SetYieldMode(false);
             g.canvas.Invalidate();
         },
         false, false, 5, 5},
        {"yield off, quit on the third call", kLoop,
         [](Game& g) {
             g.core().SetYieldMode(false);
             OnCommand(g, 1, [&g](int n) {
                 if (n == 3)
                     g.core().RequestQuit(false);
             });
         },
         false, false, 6, 6},
        {"yield off until yield on", kLoop,
         [](Game& g) {
             g.core().SetYieldMode(false);
             g.canvas.Invalidate();
             OnCommand(g, 1, [&g](int n) {
                 if (n == 4)
                     g.core().SetYieldMode(true);
             });
         },
         true, false, 8, 8},
        {"yield off, a pause flag returns all the same", kLoop,
         [](Game& g) {
             g.core().SetYieldMode(false);
             g.core().PauseClock(kPauseHideText);
         },
         true, false, 1, 0},
        {"quit tested after each sleep", kLoop,
         [](Game& g) {
             g.world.onSleep = [&g] {
                 if (g.world.sleeps == 4)
                     g.core().RequestQuit(false);
             };
         },
         false, false, 3, 3},
        {"quit before the first pass", kLoop, [](Game& g) { g.core().RequestQuit(false); }, false, false, 0,
         0},
        {"restart flag", kLoop,
         [](Game& g) {
             g.core().RegisterObject(9, u"main.q8", u"START", 0);
             g.core().RequestRestart();
         },
         true, false, 1, 1},
        {"an ended thread", "START:\ntrace \"x\"\n", [](Game&) {}, false, false, 1, 1},
        {"no thread left", kLoop, [](Game& g) { g.core().FreeThreadSlot(0); }, false, false, 1, 0},
        {"an emptied current slot moves on", kLoop,
         [](Game& g) {
             g.core().RegisterObject(5, u"main.q8", u"START", 0);
             g.core().FreeThreadSlot(0);
             g.canvas.Invalidate();
         },
         true, false, 1, 1},
        {"the running thread frees itself", kLoop,
         [](Game& g) {
             g.canvas.Invalidate();
             OnCommand(g, 1, [&g](int) { g.core().FreeThreadSlot(0); });
         },
         true, false, 1, 1},
        {"a script fault", "START:\n.byte 0x80\n", [](Game&) {}, false, false, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Game game;
        game.Start(c.script);
        game.core().SetPassLimit(50);
        c.setup(game);
        EXPECT_EQ(game.system->RunCoreFrames(0), c.result);
        EXPECT_EQ(game.core().LastRunSpun(), c.spun);
        EXPECT_EQ(game.core().LastRunPasses(), c.passes);
        EXPECT_EQ(game.core().LastRunThreadSteps(), c.steps);
    }
}

// A frame pacer that has just slept takes the loop's first sleep off it; the sleeps between
// passes and the draw step before the first pass stay.
TEST(FrameLoopTest, TheFirstSleepCanBeLeftToTheFramePacer) {
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "sleeps before the first pass" : "paced");
        Game game;
        game.Start(kLoop);
        game.core().SetSleepBeforeFirstPass(first);
        OnCommand(game, 1, [&game](int n) {
            if (n == 3)
                game.core().RequestLeave();
        });
        const uint32_t sleeps = game.world.sleeps;
        const int draws = game.system->StandinGraphic()->drawSteps;
        EXPECT_TRUE(game.system->RunCoreFrames(0));
        const uint32_t passes = game.core().LastRunPasses();
        ASSERT_GT(passes, 1u);
        EXPECT_EQ(game.world.sleeps - sleeps, first ? passes : passes - 1);
        EXPECT_EQ(uint32_t(game.system->StandinGraphic()->drawSteps - draws), passes);
    }
}

TEST(FrameLoopTest, RestartAndFaultSideEffects) {
    {
        Game game;
        game.Start(kLoop);
        game.core().RegisterObject(9, u"main.q8", u"START", 0);
        game.core().RequestRestart();
        game.system->RunCoreFrames(0);
        EXPECT_FALSE(game.core().Threads().Used(9));
        EXPECT_TRUE(game.core().Threads().Used(0));
        EXPECT_EQ(game.world.With("graphic.reset").size(), 1u);
    }
    {
        Game game;
        game.Start("START:\n.byte 0x80\n");
        EXPECT_FALSE(game.system->RunCoreFrames(0));
        ASSERT_EQ(game.boxes.shown.size(), 1u);
        EXPECT_EQ(game.boxes.shown[0].text, u"error 1002: 不正なコードが実行されました");
        EXPECT_EQ(game.boxes.shown[0].caption, u"Prod");
        EXPECT_TRUE(game.core().IsQuitRequested());
        // Quitting stays: the next call returns at once.
        EXPECT_FALSE(game.system->RunCoreFrames(0));
        EXPECT_EQ(game.core().LastRunPasses(), 0u);
    }
}

TEST(FrameLoopTest, PlayTime) {
    Game game;
    game.Start(kLoop);
    gCore& core = game.core();
    // Each run presents after one pass.
    OnCommand(game, 1, [&core](int) { core.RequestLeave(); });
    struct Step {
        const char* name;
        uint32_t now;
        int32_t play;
    };
    // The clock starts near the top of 32 bits, so the count crosses the wrap.
    const Step steps[] = {
        {"first pass after a reset", 0xFFFFE000u, 0},
        {"9999 ms", 0xFFFFE000u + 9999u, 0},
        {"10000 ms", 0xFFFFE000u + 10000u, 10},
        {"across 2^32", 0xFFFFE000u + 20000u, 20},
        {"a long stall counts once", 0xFFFFE000u + 95000u, 30},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        game.world.now = s.now;
        EXPECT_TRUE(game.system->RunCoreFrames(0));
        EXPECT_EQ(core.play_time, s.play);
        EXPECT_EQ(core.total_game_time, s.play);
    }
    // A restart begins again from the clock as it stands.
    game.system->Reset();
    core.StartThread(u"", u"");
    game.world.now += 3000000;
    EXPECT_TRUE(game.system->RunCoreFrames(0));
    EXPECT_EQ(core.play_time, 0);
    EXPECT_EQ(core.total_game_time, 30);
}

TEST(FrameLoopTest, PauseFlags) {
    Game game;
    game.Start(kLoop);
    gCore& core = game.core();
    game.world.now = 1000;
    EXPECT_EQ(core.GetGameTime(), 1000u);

    EXPECT_FALSE(core.PauseClock(kPauseScript));
    EXPECT_TRUE(core.PauseClock(kPauseScript));
    EXPECT_FALSE(core.PauseClock(kPauseLogView));
    game.world.now = 5000;
    EXPECT_EQ(core.GetGameTime(), 1000u);
    core.ResumeClock(kPauseScript);
    game.world.now = 6000;
    EXPECT_EQ(core.GetGameTime(), 1000u) << "one of two pauses is still set";
    core.ResumeClock(kPauseLogView);
    EXPECT_EQ(core.GetGameTime(), 1000u) << "the paused span is not counted";
    game.world.now = 6500;
    EXPECT_EQ(core.GetGameTime(), 1500u);

    // Resuming a flag that is not set, or an index outside, changes nothing.
    core.ResumeClock(kPauseAll);
    core.ResumeClock(-1);
    core.ResumeClock(5);
    EXPECT_EQ(core.GetGameTime(), 1500u);
    EXPECT_FALSE(core.PauseClock(5));
    EXPECT_FALSE(core.PauseClock(-1));
    EXPECT_FALSE(core.AnyPaused());

    // Pausing clears draw-suppress.
    core.SetDrawSuppress(true);
    core.PauseClock(kPauseAll);
    game.world.now = 9000;
    EXPECT_TRUE(game.system->RunCoreFrames(0));
    EXPECT_EQ(core.LastRunThreadSteps(), 0u);
}

TEST(ThreadSlotsTest, NextUsedSlot) {
    Game game;
    game.Start(kLoop);
    gCore& core = game.core();
    EXPECT_EQ(core.NextUsedSlot(-1), 0) << "only the current slot is used";
    ASSERT_TRUE(core.RegisterObject(5, u"main.q8", u"START", 0));
    ASSERT_TRUE(core.RegisterObject(200, u"main.q8", u"START", 0));
    struct Case {
        int32_t n;
        int32_t current;
    };
    const Case cases[] = {{-1, 5}, {-1, 200}, {-1, 0}, {300, 0}, {7, 0}, {-2, 0}, {200, 200}, {256, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(core.NextUsedSlot(c.n), c.current);
    }
}

TEST(ThreadSlotsTest, FreedThreadsLeaveNoDanglingTask) {
    Game game;
    game.Start(kLoop);
    gCore& core = game.core();
    ASSERT_TRUE(core.RegisterObject(5, u"main.q8", u"START", 0));
    Dwarf* job = CreateJobForThread(core, kJobBlend, core.Threads().At(5));
    core.AddTask(job);
    standin::Task* click = game.Task(kJobClick);
    click->SetThread(core.Threads().At(5));
    core.AddTask(click);
    core.FreeThreadSlot(5);
    EXPECT_EQ(job->GetThread(), nullptr);
    EXPECT_EQ(click->GetThread(), nullptr);
    game.canvas.Invalidate();
    EXPECT_TRUE(game.system->RunCoreFrames(0));
    EXPECT_EQ(static_cast<standin::Job*>(job)->processes, 1);
    EXPECT_EQ(core.Threads().Count(), 1);
}

// Jobs handed over are the core's whatever their AutoDelete flag says: each goes when it
// leaves the list, by ending or by the run's end.
TEST(TaskListTest, OwnedJobsGoWhenTheyLeaveTheList) {
    Game game;
    game.Start(kLoop);
    gCore& core = game.core();
    game.canvas.Invalidate();
    std::unique_ptr<Dwarf> ends(CreateJob(core, kJobZoom));
    static_cast<standin::Job*>(ends.get())->endAfter = 1;
    ends->SetAutoDelete(false);
    const Dwarf* endsAt = ends.get();
    core.AddJob(std::move(ends));
    core.AddJob(std::unique_ptr<Dwarf>(CreateJob(core, kJobBlend)));
    core.AddJob(nullptr);
    ASSERT_TRUE(core.IsListed(endsAt));
    EXPECT_TRUE(game.system->RunCoreFrames(0));
    EXPECT_FALSE(core.IsListed(endsAt));
    EXPECT_EQ(game.world.With("job.delete").size(), 1u);
    core.RemoveSavedTasks();
    EXPECT_EQ(game.world.With("job.delete").size(), 2u);
}

TEST(TaskListTest, PassesOverTheList) {
    Game game;
    game.Start(kLoop);
    gCore& core = game.core();
    // Every run is one pass: the redraw stays pending, as nothing presents it.
    game.canvas.Invalidate();

    // A job that ends on its first step is gone in that pass.
    auto* once = static_cast<standin::Job*>(CreateJobForThread(core, kJobZoom, core.Threads().At(0)));
    once->endAfter = 1;
    core.AddTask(once);
    EXPECT_TRUE(game.system->RunCoreFrames(0));
    EXPECT_FALSE(core.IsListed(once));
    EXPECT_EQ(game.world.With("job.delete").size(), 1u);
    // It was blocking: the thread sits out the next pass.
    EXPECT_TRUE(core.Threads().At(0)->Hold());
    EXPECT_TRUE(game.system->RunCoreFrames(0));
    EXPECT_FALSE(core.Threads().At(0)->Hold());

    // A task appended during the walk is stepped in the same pass.
    auto* second = static_cast<standin::Job*>(CreateJob(core, kJobSplit));
    auto* first = static_cast<standin::Job*>(CreateJob(core, kJobBlend));
    first->onProcess = [&core, second] { core.AddTask(second); };
    core.AddTask(first);
    EXPECT_TRUE(game.system->RunCoreFrames(0));
    EXPECT_EQ(second->processes, 1);

    // A finished standing fade is unlinked, never deleted, and starts again.
    standin::Task* fade = game.Task(kJobSeFade + 3);
    fade->endAfter = 1;
    fade->SetAutoDelete(true);
    core.AddTask(fade);
    EXPECT_TRUE(game.system->RunCoreFrames(0));
    EXPECT_FALSE(core.IsListed(fade));
    fade->Reset();
    core.AddTask(fade);
    EXPECT_TRUE(game.system->RunCoreFrames(0));
    EXPECT_EQ(fade->processes, 1);
    EXPECT_EQ(fade->starts, 2);
}

TEST(CoreTest, StandingTasksAndNewGame) {
    Game game;
    ASSERT_TRUE(game.Init());
    gCore& core = game.core();
    std::vector<int32_t> listed;
    for (Dwarf* task : core.Tasks())
        listed.push_back(task->JobCode());
    EXPECT_EQ(listed, (std::vector<int32_t>{6, 10, 11, 12, 13}));
    EXPECT_EQ(game.world.With("task.init"),
              (std::vector<std::string>{"task.init 2", "task.init 3", "task.init 6", "task.init 10",
                                        "task.init 11", "task.init 12", "task.init 13"}));
    // A restart keeps the resident tasks listed and resets them.
    core.AddTask(core.StandingTask(kJobClick));
    core.Reset();
    EXPECT_EQ(core.Tasks().size(), 5u);
    EXPECT_EQ(core.Title(), u"Tit");
    EXPECT_TRUE(core.IsLeaveRequested());
}

TEST(CoreTest, ErrorBoxes) {
    struct Case {
        ErrorBoxCode code;
        std::u16string text;
    };
    const Case cases[] = {
        {ErrorBoxCode::kFarJump, u"#filegoto で指定された\"a.q8 : L\"を開くことができません。"},
        {ErrorBoxCode::kImageSpec, u"画像ファイル\"a.q8 : L\"の指定に誤りがあります。"},
        {ErrorBoxCode::kImageOpen, u"画像ファイル\"a.q8 : L\"を開くことができません。"},
        {ErrorBoxCode::kCallToLabel, u"#scall で指定された\"a.q8 : L\"を開くことができません。"},
        {ErrorBoxCode(0x1234), u""},
    };
    Game game;
    ASSERT_TRUE(game.Init());
    for (const Case& c : cases) {
        game.boxes.shown.clear();
        game.core().ShowError(c.code, u"a.q8 : L");
        ASSERT_EQ(game.boxes.shown.size(), 1u);
        EXPECT_EQ(game.boxes.shown[0].text,
                  u"Error : \n" + c.text +
                      u"\n\n今後，このメッセージを表示しない場合は，CANCELを押してください。");
        EXPECT_EQ(game.boxes.shown[0].caption, u"Prod");
        EXPECT_EQ(game.boxes.shown[0].type, plat::mb::OkCancel);
    }
    // CANCEL turns them off for the run, a restart included.
    game.boxes.answer = plat::id::Cancel;
    game.core().ShowError(ErrorBoxCode::kMusic, u"x");
    game.system->Reset();
    game.boxes.shown.clear();
    game.core().ShowError(ErrorBoxCode::kMusic, u"x");
    EXPECT_TRUE(game.boxes.shown.empty());
}

TEST(CoreTest, SystemVariablesAndSnapshotRequests) {
    Game game;
    game.Start(kLoop);
    gCore& core = game.core();
    game.input.records[0].state.buttons = 0x10000010;
    game.input.cursorX = 12;
    game.input.cursorY = 34;
    core.result = 5;
    game.world.now = 777;
    EXPECT_EQ(core.GetSystemInt(-1), 5);
    EXPECT_EQ(core.GetSystemInt(-10002), 777);
    EXPECT_EQ(core.GetSystemInt(-11003), 1);
    EXPECT_EQ(core.GetSystemInt(-12004), 0x10000010);
    EXPECT_EQ(core.GetSystemInt(-12005), 12);
    EXPECT_EQ(core.GetSystemInt(-12006), 34);
    EXPECT_EQ(core.GetSystemInt(-12002), 12002);  // the stand-in document answers -index
    EXPECT_TRUE(core.GetSystemBool(-11260));
    EXPECT_FALSE(core.GetSystemBool(-11261));
    EXPECT_FALSE(core.GetSystemBool(-46256));
    EXPECT_EQ(core.GetSystemString(-11300), u"main.q8");
    core.SetSystemInt(-2, 9);
    EXPECT_EQ(core.selete, 9);
    EXPECT_THROW(core.SetSystemInt(-10002, 1), TError);

    struct Case {
        int16_t stock;
        int32_t kind;
        bool request;
    };
    const Case cases[] = {{0, 0, true}, {0, 1, true}, {1, 0, false}, {1, 1, true}, {2, 1, false}};
    for (const Case& c : cases) {
        core.stock_request = c.stock;
        EXPECT_EQ(core.RequestSnapshot(c.kind), c.request);
        EXPECT_EQ(core.IsSnapshotRequested(), c.request);
    }
}

TEST(SnapshotTest, FreshCoreBytes) {
    Game game;
    ASSERT_TRUE(game.Init());
    game.core().TakeSnapshot();
    const Bytes bytes = SnapshotBytes(game.core());
    // The gCore record of a new game: the variables (8 of each kind in areas 0 and 1),
    // the stand-in managers' marks, the sound record, no thread, thread 0, an empty list, the 15
    // standing records (no thread; blocking, first run, auto-delete), no fade, the menu marks,
    // the empty actor map and the fields, "Title" last.
    // The gCore record of a new game, "g" marks around it.
    std::string expected = "6700";
    // gMemory: areas 0 and 1, eight of each kind.
    expected += "6700080000000000000000000000000000000000000000000000000000000000000000000000080000000008"
                "00000000000000000000000000000000000000000000000000000000000000000000006700";
    // The stand-in graphic and document marks, then gMusic.
    expected += "67006700670067006700ffff6700000000007f0000010067006700000000007f0000010067006700";
    // No thread, ThreadNo 0, the task list's end.
    expected += "ff0000";
    // 15 standing records: no thread; blocking, first run, auto-delete.
    for (int i = 0; i < 15; ++i)
        expected += "4400ff134400";
    // No fade, the menu marks, SubmenuEnabled, the empty actor map, Actor, RecordEnabled,
    // StockRequest, no providers, the record codes, $RESULT, $SELETE, SuspendSkip 2, Cursor 1,
    // Title "Tit".
    expected += "ffff4d004d0000"
                "4100ffff4100"
                "00"
                "0000"
                "0000"
                "0000"
                "00000000"
                "02"
                "01"
                "030000005a0771097e0b"
                "6700";
    EXPECT_EQ(Hex(bytes), expected);
}

// A game with two threads, a job on the list, an active fade, actors and fields set.
void BuildRichGame(Game& game) {
    game.Start(kLoop);
    gCore& core = game.core();
    ASSERT_TRUE(core.RegisterObject(1, u"main.q8", u"START", 0));
    core.AddTask(core.StandingTask(kJobClick));
    auto* job = static_cast<standin::Job*>(CreateJobForThread(core, 0x4001, core.Threads().At(0)));
    job->SetGraphic(game.system->StandinGraphic()->LayerObject(4));
    job->processes = 2;
    core.AddTask(job);
    game.Task(kJobSeFade + 3)->active = true;
    for (int32_t id : {5, 32767, 40000, -7})
        core.Actors().FindOrAdd(id).Name = u"a";
    core.actor = 9;
    core.record_enabled = -1;  // 65535 from the script: every read point
    core.result = 300;
    core.SetTitle(u"Saved");
    core.SetSaveTextProviders(std::make_unique<TStringValue>(u"subject"), nullptr);
}

TEST(SnapshotTest, RoundTrip) {
    Game game;
    BuildRichGame(game);
    gCore& core = game.core();
    core.TakeSnapshot();
    const Bytes saved = SnapshotBytes(core);

    game.system->Reset();
    // The actor map is common data: a restart keeps it, a load only adds.
    core.Actors().Clear();
    EXPECT_EQ(LoadInto(core, saved).code, 0u);
    EXPECT_EQ(core.Threads().Count(), 2);
    EXPECT_EQ(core.Tasks().size(), 7u);
    EXPECT_EQ(core.actor, 9);
    EXPECT_EQ(core.record_enabled, -1);
    EXPECT_EQ(core.result, 300);
    EXPECT_EQ(core.Title(), u"Saved");
    EXPECT_EQ(core.Actors().Actors().size(), 2u);
    ASSERT_NE(core.RecordInfo1(), nullptr);
    EXPECT_EQ(core.RecordInfo1()->GetString(), u"subject");
    core.TakeSnapshot();
    EXPECT_EQ(SnapshotBytes(core), saved);
}

TEST(SnapshotTest, AFailedSnapshotKeepsTheLastOne) {
    Game game;
    game.Start(kLoop);
    const Bytes before = SnapshotBytes(game.core());
    ASSERT_FALSE(before.empty());
    game.world.failSave = true;
    game.core().result = 1;
    EXPECT_THROW(game.core().TakeSnapshot(), TError);
    EXPECT_EQ(SnapshotBytes(game.core()), before);
    game.world.failSave = false;
    game.core().TakeSnapshot();
    EXPECT_NE(SnapshotBytes(game.core()), before);
}

// Where each field was written: its offsets in order.
class FieldMap : public TSerialObserver {
public:
    void OnField(const TSerialField& field) override {
        offsets[Utf16ToUtf8(field.name)].push_back(field.offset);
    }
    std::map<std::string, std::vector<uint32_t>> offsets;
};

TEST(SnapshotTest, DamagedValuesNameTheirField) {
    Game game;
    BuildRichGame(game);
    gCore& core = game.core();
    FieldMap fields;
    TMemoryStream stream;
    {
        TSerializer archive(&stream, true, false);
        archive.SetObserver(&fields);
        core.Serialize(archive);
    }
    const Bytes saved(stream.GetData(), stream.GetData() + stream.Size());
    struct Case {
        const char* field;
        size_t occurrence;
        Bytes value;  // written over the field's first bytes
    };
    const Case cases[] = {
        {"ThreadID", 1, {0x00}},             // slot 0 a second time
        {"ThreadNo", 0, {0xFB}},             // -5
        {"JobCode", 1, {0x80, 0xFF, 0x3F}},  // 0x3FFF: no task
        {"JobCode", 1, {0x80, 0x06, 0x00}},  // a resident task
        {"JobCode", 1, {0x80, 0x02, 0x00}},  // the click task, listed already
        {"ThreadNo", 1, {0x07}},             // the job's thread: an empty slot
        {"Layer", 0, {0xFE, 0xFF}},          // -2
        {"SEFadeID", 0, {0x00, 0x01}},       // channel 256
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " #" + std::to_string(c.occurrence));
        const auto& at = fields.offsets[c.field];
        ASSERT_GT(at.size(), c.occurrence);
        Bytes damaged = saved;
        std::copy(c.value.begin(), c.value.end(), damaged.begin() + at[c.occurrence]);
        game.system->Reset();
        const TError error = LoadInto(core, damaged);
        EXPECT_EQ(error.code, kErrorSectionMismatch);
        EXPECT_NE(Utf16ToUtf8(error.detail).find(c.field), std::string::npos) << Utf16ToUtf8(error.detail);
    }
}

}  // namespace
