#include "core/task.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

// A log of what the tasks did, as "U5 D5 S7 ~5": update, draw, start, destroyed.
std::string g_log;

class LogTask : public TTask {
public:
    explicit LogTask(int32_t phase = 0, std::function<void(LogTask&)> on_update = {})
        : TTask(phase), on_update_(std::move(on_update)) {}
    ~LogTask() override { g_log += "~" + std::to_string(GetId()) + " "; }
    bool OnStart() override {
        g_log += "S" + std::to_string(GetId()) + " ";
        return false;  // ignored
    }
    void Update() override {
        g_log += "U" + std::to_string(GetId()) + " ";
        if (on_update_)
            on_update_(*this);
    }
    void Draw() override { g_log += "D" + std::to_string(GetId()) + " "; }

private:
    std::function<void(LogTask&)> on_update_;
};

class TestHost : public TTaskHost {
public:
    uint32_t GetTime() override { return now; }
    uint32_t now = 1000;
};

std::unique_ptr<LogTask> Make(std::function<void(LogTask&)> f = {}) {
    return std::make_unique<LogTask>(0, std::move(f));
}

// The map order worked out from the rule: linear hashing of id ^ 0xDEADBEEF, starting with
// one bucket (mask 1), one more bucket before an insertion whenever entries / 4 reaches the
// bucket count, ids ascending inside a bucket.
std::vector<int32_t> ExpectedOrder(const std::vector<int32_t>& inserted) {
    uint32_t buckets = 1, mask = 1;
    std::vector<int32_t> ids;
    for (int32_t id : inserted) {
        if (ids.size() / 4 >= buckets) {
            ++buckets;
            if (buckets > mask)
                mask = mask * 2 + 1;
        }
        ids.push_back(id);
    }
    auto bucket = [&](int32_t id) {
        uint32_t b = (static_cast<uint32_t>(id) ^ 0xDEADBEEFu) & mask;
        return b >= buckets ? b - ((mask >> 1) + 1) : b;
    };
    std::sort(ids.begin(), ids.end(),
              [&](int32_t a, int32_t b) { return bucket(a) != bucket(b) ? bucket(a) < bucket(b) : a < b; });
    return ids;
}

}  // namespace

TEST(Task, PhaseArgAndStep) {
    LogTask t(3);
    EXPECT_EQ(t.GetState(), kTaskFresh);
    t.SetArg(5, 9);
    EXPECT_EQ(t.SetPhase(-1, 0), 4);
    EXPECT_EQ(t.GetArg(), 0);
    EXPECT_EQ(t.GetStep(), 0);
    EXPECT_EQ(t.SetPhase(7, 2), 7);
    EXPECT_EQ(t.SetStep(-1), 1);
    EXPECT_EQ(t.SetStep(-1), 2);
    EXPECT_EQ(t.SetArg(-1, 4), 3);
    EXPECT_EQ(t.GetStep(), 4);
    t.SetSuspended(true);  // only a running task suspends
    EXPECT_EQ(t.GetState(), kTaskFresh);
    t.EndSelf();  // no owner: nothing
    g_log.clear();
}

TEST(Task, AutomaticIdsAndTheBucketOrder) {
    TestHost host;
    EXPECT_EQ(gTaskHost, &host);
    std::vector<int32_t> added;
    for (int i = 0; i < 3; ++i)
        added.push_back(host.AddTaskAuto(Make(), 0));
    EXPECT_EQ(added, (std::vector<int32_t>{128, 129, 130}));
    EXPECT_EQ(host.IdsInOrder(), added);
    for (int i = 3; i < 128; ++i)
        added.push_back(host.AddTaskAuto(Make(), 0));
    EXPECT_EQ(added.back(), 255);
    EXPECT_EQ(host.AddTaskAuto(Make(), 0), -1);  // the range is full
    EXPECT_EQ(host.IdsInOrder(), ExpectedOrder(added));
    EXPECT_NE(host.IdsInOrder(), [&] {
        auto s = added;
        std::sort(s.begin(), s.end());
        return s;
    }());

    // A freed id is reused; fixed ids outside the range mix in by the same rule.
    host.EndTask(200);
    host.UpdateAll();
    EXPECT_EQ(host.AddTaskAuto(Make(), 0), 200);
    EXPECT_EQ(host.AddTask(7, Make(), 0), 7);
    EXPECT_EQ(host.AddTask(3, nullptr, 0), -1);
    EXPECT_EQ(host.GetCount(), 129);
    g_log.clear();
}

TEST(Task, FiveTasksFollowTheBucketRule) {
    TestHost host;
    std::vector<int32_t> ids = {1, 2, 3, 4, 5, 6, 40, 41};
    for (int32_t id : ids)
        host.AddTask(id, Make(), 0);
    EXPECT_EQ(host.IdsInOrder(), ExpectedOrder(ids));
    g_log.clear();
    host.UpdateAll();
    std::string expected;
    for (int32_t id : ExpectedOrder(ids))
        expected += "S" + std::to_string(id) + " U" + std::to_string(id) + " D" + std::to_string(id) + " ";
    EXPECT_EQ(g_log, expected);
    g_log.clear();
}

TEST(Task, LifeCycleInAPass) {
    TestHost host;
    host.AddTask(1, Make([](LogTask& t) { t.EndSelf(); }), 0);  // ends itself during the pass
    host.AddTask(2, Make(), 0);
    host.AddTask(3, Make(), 0);
    host.EndTask(3);  // already ended when reached
    g_log.clear();
    EXPECT_TRUE(host.UpdateAll());
    EXPECT_EQ(g_log, "S1 U1 D1 S2 U2 D2 ~3 ");
    g_log.clear();
    EXPECT_TRUE(host.UpdateAll());
    EXPECT_EQ(g_log, "~1 U2 D2 ");
    EXPECT_EQ(host.Find(1), nullptr);

    // Suspended: counted, neither updated nor drawn. Inactive: drawn, not updated.
    host.Find(2)->SetSuspended(true);
    g_log.clear();
    EXPECT_TRUE(host.UpdateAll());
    EXPECT_EQ(g_log, "");
    host.Find(2)->Resume();
    host.SetActive(false);
    g_log.clear();
    host.UpdateAll();
    EXPECT_EQ(g_log, "D2 ");
    host.SetActive(true);

    // AddTaskStarted starts at once.
    g_log.clear();
    host.AddTaskStarted(4, Make(), 0);
    EXPECT_EQ(g_log, "S4 ");
    EXPECT_EQ(host.Find(4)->GetState(), kTaskRunning);
    host.EndAllExcept(4);
    EXPECT_EQ(host.Find(2)->GetState(), kTaskEnding);
    EXPECT_EQ(host.Find(4)->GetState(), kTaskRunning);
    host.EndAll();
    g_log.clear();
    EXPECT_FALSE(host.UpdateAll());
    EXPECT_EQ(g_log, "~2 ~4 ");
    EXPECT_EQ(host.GetCount(), 0);
    g_log.clear();
}

TEST(Task, AddedAndRemovedDuringThePass) {
    TestHost host;
    // With at most four tasks there is one bucket, so the order is by id. When armed, 2 adds
    // `add` and ends 3.
    int32_t add = -1;
    host.AddTask(1, Make(), 0);
    host.AddTask(2, Make([&](LogTask&) {
                     if (add < 0)
                         return;
                     host.AddTask(add, Make(), 0);
                     host.EndTask(3);
                     add = -1;
                 }),
                 0);
    host.AddTask(3, Make(), 0);
    host.UpdateAll();  // start them all
    g_log.clear();
    add = 0;
    host.UpdateAll();
    EXPECT_EQ(g_log, "U1 D1 U2 D2 ~3 ");  // 0 lands before 2: it waits for the next pass
    g_log.clear();
    host.UpdateAll();
    EXPECT_EQ(g_log, "S0 U0 D0 U1 D1 U2 D2 ");
    ASSERT_EQ(host.IdsInOrder(), (std::vector<int32_t>{0, 1, 2}));
    g_log.clear();
    add = 9;
    host.UpdateAll();
    EXPECT_EQ(g_log, "U0 D0 U1 D1 U2 D2 S9 U9 D9 ");  // 9 lands after 2: it runs in this pass
    g_log.clear();
}

TEST(Task, DeleteAllFromAnUpdate) {
    TestHost host;
    // 2 clears the collection during its Update, as a screen change does, and adds the next
    // tasks: 0 lands before 2 and waits for the next pass, 7 lands after it and runs now.
    bool armed = false;
    host.AddTask(1, Make(), 0);
    host.AddTask(2, Make([&](LogTask&) {
                     if (!armed)
                         return;
                     armed = false;
                     host.DeleteAll();
                     host.AddTask(0, Make(), 0);
                     host.AddTask(7, Make(), 0);
                 }),
                 0);
    host.AddTask(3, Make(), 0);
    host.UpdateAll();
    g_log.clear();
    armed = true;
    host.UpdateAll();
    // 2 is neither drawn nor deleted before its step is over; 3 is gone without an update.
    EXPECT_EQ(g_log, "U1 D1 U2 ~1 ~3 ~2 S7 U7 D7 ");
    EXPECT_EQ(host.IdsInOrder(), (std::vector<int32_t>{0, 7}));
    EXPECT_EQ(host.Find(2), nullptr);
    g_log.clear();
    host.UpdateAll();
    EXPECT_EQ(g_log, "S0 U0 D0 U7 D7 ");
    g_log.clear();
}

TEST(Task, BucketSplitsDuringThePassVisitEveryTaskOnce) {
    TestHost host;
    std::vector<int32_t> ids = {10, 11, 12, 13};
    for (int32_t id : ids)
        host.AddTask(id, Make(), 0);
    // The first task adds twelve more, splitting buckets while the pass runs.
    int32_t first = host.IdsInOrder().front();
    host.Find(first)->SetStep(0);
    host.EndTask(first);
    host.AddTask(first, Make([&](LogTask& t) {
                     if (t.GetStep() == 0) {
                         for (int32_t id = 100; id < 112; ++id)
                             host.AddTask(id, Make(), 0);
                         t.SetStep(1);
                     }
                 }),
                 0);
    g_log.clear();
    host.UpdateAll();
    // Every old task once; every new one at most once, and only if it lands after the first.
    for (int32_t id : ids) {
        std::string u = "U" + std::to_string(id) + " ";
        size_t at = g_log.find(u);
        ASSERT_NE(at, std::string::npos) << id;
        EXPECT_EQ(g_log.find(u, at + 1), std::string::npos) << id;
    }
    for (int32_t id = 100; id < 112; ++id) {
        std::string u = "U" + std::to_string(id) + " ";
        size_t at = g_log.find(u);
        if (at != std::string::npos) {
            EXPECT_EQ(g_log.find(u, at + 1), std::string::npos) << id;
        }
    }
    g_log.clear();
    host.UpdateAll();
    for (int32_t id = 100; id < 112; ++id)
        EXPECT_NE(g_log.find("U" + std::to_string(id) + " "), std::string::npos);
    g_log.clear();
}

TEST(Task, DuplicateIdReplacesAndTheOldTaskCannotEndTheNewOne) {
    TestHost host;
    auto first = Make();
    LogTask* old = first.get();
    host.AddTask(5, std::move(first), 0);
    host.UpdateAll();
    g_log.clear();
    host.AddTask(5, Make(), 0);  // the old task is ended and deleted first
    EXPECT_EQ(g_log, "~5 ");
    EXPECT_NE(host.Find(5), old);
    host.Find(5)->EndSelf();
    EXPECT_EQ(host.Find(5)->GetState(), kTaskEnding);

    // A task that replaces itself during its own Update lives until its step is over.
    TestHost other;
    other.AddTask(9, Make([&](LogTask& t) {
                      if (t.GetPhase() == 0)
                          other.AddTask(9, std::make_unique<LogTask>(1), 1);
                  }),
                  0);
    g_log.clear();
    other.UpdateAll();
    EXPECT_EQ(g_log, "S9 U9 ~9 ");  // replaced in its Update: not drawn, deleted after its step
    EXPECT_EQ(other.Find(9)->GetPhase(), 1);
    g_log.clear();
}

TEST(Task, HostStepQuitAndClock) {
    TestHost host;
    host.now = 5000;
    EXPECT_TRUE(host.ResetClock());
    EXPECT_EQ(host.GetFrameTime(), 5000u);
    EXPECT_EQ(host.GetFrameInterval(), 16u);
    auto bg = Make();
    bg->SetFlags(kTaskFlagBackground);
    host.AddTask(1, std::move(bg), 0);
    auto fg = Make();
    LogTask* fg_raw = fg.get();
    host.AddTask(2, std::move(fg), 0);
    host.UpdateAll();
    fg_raw->SetSuspended(true);  // a suspended foreground task keeps the host alive
    host.now = 5016;
    EXPECT_TRUE(host.Step());
    EXPECT_EQ(host.GetFrameNumber(), 1u);
    EXPECT_EQ(host.GetFrameTime(), 5016u);
    host.EndTask(2);
    EXPECT_FALSE(host.Step());  // deleted in this pass; only a background task remains
    EXPECT_TRUE(host.GetQuitFlag());
    host.ResetClock();
    EXPECT_FALSE(host.GetQuitFlag());
    EXPECT_EQ(host.GetFrameNumber(), 0u);
    host.DeleteAll();
    EXPECT_EQ(host.GetCount(), 0);
    g_log.clear();
}
