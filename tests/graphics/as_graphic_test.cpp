#include "graphics/as_graphic.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/buffer_stream.h"
#include "core/random.h"

namespace {

// Records what the script asks of the picture.
class RecordingGraphic : public TAsGraphic {
public:
    void SetImage(const std::u16string& imageName) override { shown = imageName; }
    void Refresh() override { ++refreshes; }
    std::u16string shown = u"-";
    int refreshes = 0;
};

bool CompileText(TAsScriptCode& code, const std::u16string& text) {
    std::vector<uint8_t> bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    TBufferStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()), kEncodingUtf16);
    return code.Compile(&stream, u"");
}

// The clock starts away from 0, which means "no time base yet".
constexpr uint32_t kT0 = 1000;

TEST(AsGraphic, AlternatesImagesOnTheClock) {
    RecordingGraphic g;
    ASSERT_TRUE(CompileText(g, u"0 i a 0 0\r\n500 i b 0 0\r\n1000 j 0\r\n"));
    g.Start();
    const struct {
        uint32_t at;
        const char16_t* image;
    } steps[] = {{0, u"a"}, {499, u"a"}, {500, u"b"}, {999, u"b"}, {1000, u"a"}, {1500, u"b"}, {2000, u"a"}};
    for (const auto& s : steps) {
        g.Update(kT0 + s.at);
        EXPECT_EQ(g.shown, s.image) << s.at;
    }
    EXPECT_FALSE(g.stopped);
}

TEST(AsGraphic, CatchUpStopsAtEachImageChange) {
    RecordingGraphic g;
    ASSERT_TRUE(CompileText(g, u"0 i a 0 0\r\n500 i b 0 0\r\n1000 j 0\r\n"));
    g.Start();
    g.Update(kT0);
    const uint32_t late = kT0 + 3700;
    g.Update(late);
    EXPECT_EQ(g.shown, u"b");
    g.Update(late);
    EXPECT_EQ(g.shown, u"a");
    g.Update(late);
    EXPECT_EQ(g.shown, u"b");
}

TEST(AsGraphic, OffsetGrowsPerPassAndStartResetsIt) {
    RecordingGraphic g;
    ASSERT_TRUE(CompileText(g, u"0 w\r\n100 o 10 0\r\n200 j 0\r\n"));
    g.MoveTo(50, 60);
    g.Start();
    for (uint32_t t = 0; t <= 1000; t += 50)
        g.Update(kT0 + t);
    // passes at 100, 300, 500, 700, 900
    EXPECT_EQ(g.GetOffset().x, 50);
    EXPECT_EQ(g.GetX(), 100);
    EXPECT_EQ(g.GetBasePosition().x, 50);
    g.Start();
    EXPECT_EQ(g.GetOffset().x, 0);
}

// Offsets and moves at the 32-bit limits, added again on every pass (a script made while
// fuzzing the compiler): the positions stop at the limits instead of wrapping round.
TEST(AsGraphic, FarOffsetsAndMovesStopAtTheLimits) {
    std::ifstream in(std::string(KSB_TEST_DATA) + "/fuzz/as_far_offsets.as", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TBufferStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()), kEncodingUtf16);
    ASSERT_EQ(stream.ReadU16(), 0xFEFF);
    RecordingGraphic g;
    ASSERT_TRUE(g.Compile(&stream, u""));
    g.Start();
    for (uint32_t t = 0; t <= 100; t += 10)
        g.Update(kT0 + t);
    EXPECT_EQ(g.GetOffset().x, INT32_MAX);
    EXPECT_EQ(g.GetOffset().y, INT32_MIN);
    EXPECT_EQ(g.GetBasePosition().x, INT32_MAX);
    EXPECT_EQ(g.GetX(), INT32_MAX);
    EXPECT_EQ(g.GetY(), INT32_MIN);
}

TEST(AsGraphic, ChanceConditionFollowsTheSharedGenerator) {
    RecordingGraphic g;
    // a chance test at 100 jumps back to node 0 without shifting the timeline
    ASSERT_TRUE(CompileText(g, u"0 i a 0 0\r\n100 f r < 30 0\r\n200 i b 0 0\r\n300 j 0\r\n"));
    TAsGraphic::SharedRandom().Seed(4357);
    TRandom reference;
    reference.Seed(4357);
    g.Start();
    g.Update(kT0);
    int jumps = 0;
    for (int k = 0; k < 40; ++k) {
        const uint32_t base = g.timeBase;
        int64_t r = static_cast<int32_t>(reference.Next());
        const bool jump = (r < 0 ? -r : r) % 100 < 30;
        g.shown.assign(1, u'-');  // assigning the literal trips a false -Wrestrict in GCC 12
        g.Update(base + 100);
        // a jump replays node 0 at once and waits for the condition again; else b comes next
        EXPECT_EQ(g.shown, jump ? u"a" : u"-") << k;
        EXPECT_EQ(g.programCounter, jump ? 1u : 2u) << k;
        EXPECT_EQ(g.timeBase, base);
        if (jump) {
            ++jumps;
        } else {
            g.Update(base + 200);
            EXPECT_EQ(g.shown, u"b");
            g.Update(base + 300);
            EXPECT_EQ(g.timeBase, base + 300);
        }
    }
    EXPECT_GT(jumps, 3);
    EXPECT_LT(jumps, 25);
}

TEST(AsGraphic, HidingStopsAndShowingRestarts) {
    RecordingGraphic g;
    ASSERT_TRUE(CompileText(g, u"0 i a 0 0\r\n500 i b 0 0\r\n1000 w\r\n"));
    g.Start();
    g.Update(kT0);
    g.Update(kT0 + 500);
    EXPECT_EQ(g.shown, u"b");
    g.SetVisible(false);
    EXPECT_TRUE(g.stopped);
    g.SetVisible(true);
    EXPECT_FALSE(g.stopped);
    g.Update(kT0 + 5000);
    EXPECT_EQ(g.shown, u"a");  // from the first node again
    g.SetVisible(true);        // already visible: no restart
    g.Update(kT0 + 5500);
    EXPECT_EQ(g.shown, u"b");
    g.Update(kT0 + 6000);
    EXPECT_TRUE(g.stopped);  // ran off the end
}

TEST(AsGraphic, UpdateGroupSelectsByGroup) {
    RecordingGraphic a, b;
    for (RecordingGraphic* g : {&a, &b}) {
        ASSERT_TRUE(CompileText(*g, u"0 i x 0 0\r\n"));
        g->Start();
    }
    b.group = 5;
    TAsGraphic::UpdateGroup(5, kT0);
    EXPECT_EQ(a.shown, u"-");
    EXPECT_EQ(b.shown, u"x");
}

// An update that deletes a picture later in the walk and makes a new one: the deleted one is
// never touched again (its memory is gone), the new one waits for the next walk.
TEST(AsGraphic, UpdateGroupSkipsPicturesGoneInTheWalk) {
    struct Killer : RecordingGraphic {
        void Update(uint32_t now) override {
            RecordingGraphic::Update(now);
            if (!made)
                made = std::make_unique<RecordingGraphic>();
            victim.reset();
        }
        std::unique_ptr<RecordingGraphic> victim;
        std::unique_ptr<RecordingGraphic> made;
    };
    Killer killer;
    killer.victim = std::make_unique<RecordingGraphic>();
    for (RecordingGraphic* g : {static_cast<RecordingGraphic*>(&killer), killer.victim.get()}) {
        ASSERT_TRUE(CompileText(*g, u"0 i x 0 0\r\n"));
        g->Start();
    }
    const size_t live = TAsGraphic::LiveCount();
    TAsGraphic::UpdateGroup(0, kT0);
    EXPECT_EQ(killer.shown, u"x");
    EXPECT_EQ(killer.victim, nullptr);
    ASSERT_NE(killer.made, nullptr);
    EXPECT_EQ(killer.made->currentTime, 0u) << "a picture made in the walk was updated in it";
    EXPECT_EQ(TAsGraphic::LiveCount(), live);
    TAsGraphic::UpdateGroup(0, kT0 + 1);
    EXPECT_EQ(killer.made->currentTime, kT0 + 1);
}

TEST(AsGraphic, FailedRecompileNeverRunsPastTheList) {
    RecordingGraphic g;
    ASSERT_TRUE(CompileText(g, u"0 w\r\n10 w\r\n20 w\r\n30 j 0\r\n"));
    g.Start();
    g.Update(kT0 + 25);
    std::u16string longToken(1100, u'z');
    EXPECT_FALSE(CompileText(g, u"0 w\r\n5 i " + longToken + u"\r\n"));
    g.Start();
    g.Update(kT0 + 100000);
    EXPECT_TRUE(g.stopped);
}

TEST(AsGraphic, SelfJumpIsBounded) {
    RecordingGraphic g;
    ASSERT_TRUE(CompileText(g, u"0 w\r\n100 j 100\r\n"));
    g.Start();
    g.Update(kT0);
    g.Update(kT0 + 200);  // must return
    EXPECT_TRUE(g.stopped);
}

TEST(AsGraphic, CopyKeepsScriptAndJoinsTheSet) {
    size_t before = TAsGraphic::LiveCount();
    RecordingGraphic g;
    ASSERT_TRUE(CompileText(g, u"0 s 12 34\r\n0 i a 0 0\r\n"));
    {
        RecordingGraphic copy(g);
        EXPECT_EQ(TAsGraphic::LiveCount(), before + 2);
        EXPECT_EQ(copy.nodes.size(), 2u);
        EXPECT_EQ(copy.GetDrawSize().width, 12);
    }
    EXPECT_EQ(TAsGraphic::LiveCount(), before + 1);
}

}  // namespace
