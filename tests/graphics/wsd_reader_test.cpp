/*
 * Checks how sectioned key=value text is looked up and how a split step list turns into a numeric
 * command. The first test loads text through a stream, then calls SetSection before each group of
 * lookups, because GetString, GetInt and GetList answer from the current section and fall back to
 * the caller's default or to an empty list. The second test hands ready-made lists straight to
 * CompileWsdStep, so it needs neither reader nor stream; an unknown command gives an empty
 * optional.
 */
#include "graphics/wsd_reader.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/buffer_stream.h"
#include "graphics_test_util.h"

namespace {

using gtest_util::TextStream;

const char16_t* const kSample = u"[FileInfo]\r\n"
                                u"kind=WSD\r\n"
                                u"numChip=7\r\n"
                                u"[Charactor_1]\r\n"
                                u"numChip=010\r\n"
                                u"numChip=3\r\n"  // the first match wins
                                u"[Charactor_10]\r\n"
                                u"numChip=0x10\r\n"
                                u"Chip0=0,1,2,3,4,5,6\r\n"
                                u"[]\r\n"  // no header: the section stays
                                u"Chip1=,x,,\r\n"
                                u"=no key\r\n"
                                u"[Animation_0] trailing text\r\n"
                                u"Step0=time,4,1\r\n"
                                u"Step1=time, 4, 1\r\n"
                                u"Step2= time,4,1\r\n"
                                u"last=no line end";

TEST(WsdReader, SectionsKeysAndFirstMatch) {
    TextStream t(kSample);
    TWsdReader r;
    ASSERT_TRUE(r.Load(t.stream.get()));
    // The sample holds 17 lines. The "[]" and "=no key" lines still count, so losing the
    // unterminated one leaves 16.
    EXPECT_EQ(r.Lines().size(), 16u);  // the last line without a line end is dropped
    r.SetSection(u"FileInfo");
    EXPECT_EQ(r.GetString(u"kind", u"?"), u"WSD");
    EXPECT_EQ(r.GetString(u"Kind", u"?"), u"?");  // keys are case-sensitive
    r.SetSection(u"Charactor_1");
    EXPECT_EQ(r.GetInt(u"numChip", -1), 8);  // octal
    r.SetSection(u"Charactor_10");
    EXPECT_EQ(r.GetInt(u"numChip", -1), 16);
    EXPECT_EQ(r.GetList(u"Chip0").size(), 7u);
    // Three commas make four fields: empty ones at the start, middle and end are kept, so list
    // positions stay meaningful.
    EXPECT_EQ(r.GetList(u"Chip1"), (std::vector<std::u16string>{u"", u"x", u"", u""}));
    EXPECT_TRUE(r.GetList(u"Chip9").empty());
    // Section names match whole: this prefix of two real headers selects neither, so the lookup
    // below gives its default.
    r.SetSection(u"Charactor_");
    EXPECT_EQ(r.GetInt(u"numChip", -1), -1);
    r.SetSection(u"Animation_0");
    EXPECT_EQ(r.GetString(u"last", u"-"), u"-");
    EXPECT_EQ(r.GetInt(u"missing", 42), 42);

    // A section that comes back adds its keys, the first line of a key still wins, a "[]" line
    // leaves the section as it was, and lines before the first header belong to none.
    TextStream again(u"x=0\r\n[A]\r\nx=1\r\n[B]\r\ny=2\r\n[A]\r\nx=3\r\ny=4\r\n[]\r\nz=5\r\n");
    ASSERT_TRUE(r.Load(again.stream.get()));
    r.SetSection(u"A");
    EXPECT_EQ(r.GetString(u"x", u"-"), u"1");
    // y=2 sits under [B], so the first y that belongs to A is the 4 under its second header.
    EXPECT_EQ(r.GetString(u"y", u"-"), u"4");
    EXPECT_EQ(r.GetString(u"z", u"-"), u"5");
    r.SetSection(u"B");
    EXPECT_EQ(r.GetString(u"x", u"-"), u"-");
    r.SetSection(u"");
    EXPECT_EQ(r.GetString(u"x", u"-"), u"-");
}

TEST(WsdReader, StepsCompileByTheCommandTable) {
    struct Case {
        // The command word comes first and must match exactly, so " time" is unknown while the
        // operand " 4" still reads as 4.
        std::vector<std::u16string> list;
        bool known;
        // Operand order differs by command: "time,4,1" puts 4 in frames and 1 in value, but
        // "blend,128,10" puts 128 in value and 10 in frames. For flag, the second operand picks
        // the code: 0 gives 10, -1 gives 9.
        int32_t code, frames, value;
        // Zoom operands are percentages, so 150 and 50 become 1.5 and 0.5.
        double zx, zy;
    } cases[] = {
        {{u"end"}, true, 0, 0, 0, 0, 0},
        {{u"pause"}, true, 1, 0, 0, 0, 0},
        {{u"time", u"4", u"1"}, true, 2, 4, 1, 0, 0},
        {{u"time", u" 4", u" 1"}, true, 2, 4, 1, 0, 0},
        {{u" time", u"4", u"1"}, false, 0, 0, 0, 0, 0},
        {{u"mark"}, true, 3, 0, 0, 0, 0},
        {{u"until"}, true, 4, 0, 0, 0, 0},
        {{u"for", u"3"}, true, 5, 0, 3, 0, 0},
        {{u"next"}, true, 6, 0, 0, 0, 0},
        {{u"hide"}, true, 7, 0, 0, 0, 0},
        {{u"show"}, true, 8, 0, 0, 0, 0},
        {{u"flag", u"3", u"0"}, true, 10, 0, 3, 0, 0},
        {{u"flag", u"3", u"-1"}, true, 9, 0, 3, 0, 0},
        {{u"blend", u"128", u"10"}, true, 11, 10, 128, 0, 0},
        {{u"blend", u"300", u"-5"}, true, 11, 0, 255, 0, 0},  // kept in range
        {{u"zoom", u"150", u"50", u"10"}, true, 14, 10, 0, 1.5, 0.5},
        {{u"time"}, true, 2, 0, 0, 0, 0},               // missing operands read as 0
        {{u"time", u"-1", u"2"}, true, 2, 0, 2, 0, 0},  // never a negative count
        {{u"jump", u"1"}, false, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        auto step = CompileWsdStep(c.list);
        ASSERT_EQ(step.has_value(), c.known);
        // Unknown commands have no step to look into, so the checks below would dereference an
        // empty optional.
        if (!step)
            continue;
        EXPECT_EQ(step->code, c.code);
        EXPECT_EQ(step->frames, c.frames);
        EXPECT_EQ(step->value, c.value);
        EXPECT_DOUBLE_EQ(step->zoomX, c.zx);
        EXPECT_DOUBLE_EQ(step->zoomY, c.zy);
    }
}

}  // namespace
