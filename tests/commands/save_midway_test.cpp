// Saving while effects, waits, menus and text run, then loading: every saved field comes back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/command_stage.h"
#include "core/serializer.h"
#include "core/wide_string.h"

namespace {

// The state a save would hold, one line a field.
struct FieldLines : TSerialObserver {
    std::vector<std::string> lines;
    // Returning early here drops the field from both listings, so it can never count as a
    // difference.
    void OnField(const TSerialField& f) override {
        // How far the writer's stack had grown is not state.
        if (std::u16string_view(f.name) == u"Capacity")
            return;
        // A copy, so the alpha can be forced for the comparison only: 0x00102030 and 0xFF102030
        // both become 0xFF102030.
        int64_t value = f.integer;
        // A save keeps no alpha: a colour loads opaque.
        if (f.kind == TSerialKind::kColor)
            value |= 0xFF000000;
        // The real goes through std::to_string, which keeps six decimals, so a smaller difference
        // does not show.
        lines.push_back(std::string(SerialKindName(f.kind)) + " " + Utf16ToUtf8(f.name) + " " +
                        std::to_string(value) + " " + std::to_string(f.real) + " " +
                        Utf16ToUtf8(std::u16string(f.text)));
    }
};

// Serializes the core into a throwaway stream and keeps only what the observer hears, in the order
// the fields are written. The observer must be set before Serialize runs.
std::vector<std::string> Fields(gCore& core) {
    TMemoryStream stream;
    TSerializer archive(&stream, true, false);
    FieldLines fields;
    archive.SetObserver(&fields);
    core.Serialize(archive);
    return fields.lines;
}

using command_test::StageGame;

struct Scene {
    const char* name;
    std::string lines;
};

// The third scene from the end starts label F of main.q8, which the test adds to every script;
// "gosub wait" jumps over its own subroutine to reach the idle loop.
const Scene kScenes[] = {
    {"zoom", "cmd 0x1501 1 \"p.bmp\" 10 20 1 0\ncmd 0x150b 1 100 100 300 300 2000 0"},
    {"blend", "cmd 0x1501 1 \"p.bmp\" 10 20 1 0\ncmd 0x1506 1 30 2000"},
    {"shake", "cmd 0x1900 50 100 20"},
    {"screen fade out", "cmd 0x1911 0x102030 2000"},
    {"screen fade in", "cmd 0x1911 0x102030 0\ncmd 0x1910 0x102030 2000"},
    {"split", "cmd 0x1541 0 \"p.bmp\" 0 0\ncmd 0x1540 0 1\ncmd 0x1551 1 2000"},
    {"transition", "cmd 0x1581 \"\" 1 1 2000\ncmd 0x1501 1 \"p.bmp\" 10 20 1 0"},
    {"text", "cmd 0x1011 10 10 600 400\ncmd 0x1021\nmsg \"a long line of text that prints slowly\""},
    {"click wait", "cmd 0x1011 10 10 600 400\nmsg \"x\"\ncmd 0x1104"},
    {"time wait", "cmd 0x1101 3000"},
    {"clock wait", "cmd 0x1102 3000"},
    {"menu", "cmd 0x1186\ncmd 0x1187 0 \"one\"\ncmd 0x1187 1 \"two\"\ncmd 0x1188\nmark auto"},
    {"menu over a fade",
     "cmd 0x1701 1 \"main.q8\" \"F\" 0\ncmd 0x1186\ncmd 0x1187 0 \"one\"\ncmd 0x1188\nmark auto"},
    {"gosub wait", "gosub S\njmp .e\nS:\ncmd 0x1101 3000\nret\n.e:"},
    {"click jump", "cmd 0x1106 5\ncmd 0x1101 3000"},
};

TEST(SaveMidway, LoadGivesBackTheSavedState) {
    for (const Scene& s : kScenes) {
        // At 16 ms a frame, 40 frames are about 640 ms, still inside the 2000 and 3000 ms effects
        // and waits.
        for (int at : {3, 40}) {
            SCOPED_TRACE(std::string(s.name) + " at " + std::to_string(at));
            StageGame game;
            game.Write("main.q8", std::string("START:\n") + s.lines +
                                      "\n.w:\ncmd 0x1692\njmp .w\nF:\ncmd 0x1911 0 2000\n" +
                                      ".f:\ncmd 0x1692\njmp .f\n");
            ASSERT_TRUE(game.engine.Init());
            // As the room starts a scene.
            game.engine.system->Reset();
            game.engine.system->StartScript(u"", u"");
            // Without a scan there is no slot to write, and SaveToSlot below would fail.
            game.core().ScanSaveSlots();
            game.Run(at);
            gCore& core = game.core();
            // No frame runs between the snapshot and the listing, so both describe the same
            // moment.
            core.TakeSnapshot();
            const auto before = Fields(core);
            ASSERT_TRUE(core.SaveToSlot(0));
            // Moves the running state on, so that a load that restores nothing can show.
            game.Run(7);
            ASSERT_TRUE(core.LoadFromSlot(0));
            const auto after = Fields(core);
            // Stops at the first difference or at the end of the shorter list: with 5 equal lines
            // against 6, i is 5 and the missing side prints as empty.
            size_t i = 0;
            while (i < before.size() && i < after.size() && before[i] == after[i])
                ++i;
            if (i < before.size() || i < after.size())
                ADD_FAILURE() << "field " << i << ": saved \"" << (i < before.size() ? before[i] : "")
                              << "\", loaded \"" << (i < after.size() ? after[i] : "") << "\"";
            // Equal fields are not enough: the loaded scene must also go on running without an
            // error.
            game.Run(100);
            EXPECT_TRUE(game.errors.empty()) << game.errors[0];
            EXPECT_EQ(game.ThrownCode(), 0u);
        }
    }
}

}  // namespace
