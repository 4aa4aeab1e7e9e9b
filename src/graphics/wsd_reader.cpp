/*
 * Turns an INI-like animation text into values and playable steps. Load keeps the raw lines and
 * builds one map keyed by section and key; SetSection then picks the section, and GetString,
 * GetInt and GetList all look up through that one map. The pieces GetList returns are what
 * CompileWsdStep expects, with the command name first and its operands after it.
 */
#include "graphics/wsd_reader.h"

#include <algorithm>

#include "core/stream.h"
#include "graphics/graphic_factory.h"

bool TWsdReader::Load(TStream* stream) {
    // Clearing also resets the chosen section, so SetSection has to be called after Load, not
    // before it.
    Clear();
    if (!stream)
        return true;
    // A last line without a line end is dropped: reading stops once the stream is at its end.
    for (;;) {
        std::u16string line;
        stream->ReadTextLine(line);
        if (stream->AtEnd())
            break;
        lines_.push_back(std::move(line));
    }
    // The walk GetString would make for any section and key, done once: a header whose "]" is
    // at index 2 or later switches the section (a shorter one is skipped), and within a section
    // the first line of a key wins.
    std::u16string section;
    bool inSection = false;
    for (const auto& line : lines_) {
        if (line.empty())
            continue;
        if (line[0] == u'[') {
            const size_t close = line.find(u']');
            // "[ab]" has its bracket at index 3 and gives "ab". "[]" is skipped, so the lines
            // after it still belong to the section before.
            if (close != std::u16string::npos && close >= 2) {
                section = line.substr(1, close - 1);
                inSection = true;
            }
            continue;
        }
        // Key lines ahead of the first usable header belong to no section and are dropped from the
        // map, though Lines() still shows them.
        if (!inSection)
            continue;
        const size_t eq = line.find(u'=');
        // Only the first "=" splits the line: "a=b=c" stores "b=c" under "a". A line starting with
        // "=" has no key and is ignored.
        if (eq != std::u16string::npos && eq >= 1)
            firstValues_.try_emplace({section, line.substr(0, eq)}, line.substr(eq + 1));
    }
    return true;
}

void TWsdReader::Clear() {
    lines_.clear();
    section_.clear();
    firstValues_.clear();
}

std::u16string TWsdReader::GetString(const std::u16string& key, const std::u16string& defaultValue) const {
    const auto it = firstValues_.find({section_, key});
    return it != firstValues_.end() ? it->second : defaultValue;
}

int32_t TWsdReader::GetInt(const std::u16string& key, int32_t defaultValue) const {
    const std::u16string value = GetString(key, u"");
    // A key with nothing after its "=" gives the default here, while GetString hands back the
    // empty text. Text that is not empty goes to the parser whatever it holds, so the default does
    // not stand in for a malformed number.
    return value.empty() ? defaultValue : ParseAutoBaseInt(value);
}

std::vector<std::u16string> TWsdReader::GetList(const std::u16string& key) const {
    std::vector<std::u16string> pieces;
    const std::u16string value = GetString(key, u"");
    if (value.empty())
        return pieces;
    size_t start = 0;
    for (;;) {
        const size_t comma = value.find(u',', start);
        pieces.push_back(
            value.substr(start, comma == std::u16string::npos ? std::u16string::npos : comma - start));
        if (comma == std::u16string::npos)
            break;
        start = comma + 1;
    }
    return pieces;
}

std::u16string NumberText(int32_t value) {
    const std::string s = std::to_string(value);
    // Decimal digits and the minus sign are plain ASCII, so widening char by char gives correct
    // UTF-16.
    return std::u16string(s.begin(), s.end());
}

std::optional<TAnimStepParam> CompileWsdStep(const std::vector<std::u16string>& list) {
    if (list.empty())
        return std::nullopt;
    auto operand = [&](size_t i) { return i < list.size() ? ParseAutoBaseInt(list[i]) : 0; };
    auto frames = [&](size_t i) { return std::max(operand(i), 0); };
    const std::u16string& command = list[0];
    TAnimStepParam step;
    if (command == u"end") {
        step.code = TAnimStepParam::kEnd;
    } else if (command == u"pause") {
        step.code = TAnimStepParam::kPause;
    } else if (command == u"time") {
        step.code = TAnimStepParam::kTime;
        step.frames = frames(1);
        step.value = operand(2);
    } else if (command == u"mark") {
        step.code = TAnimStepParam::kMark;
    } else if (command == u"until") {
        step.code = TAnimStepParam::kUntil;
    } else if (command == u"for") {
        step.code = TAnimStepParam::kFor;
        step.value = operand(1);
    } else if (command == u"next") {
        step.code = TAnimStepParam::kNext;
    } else if (command == u"hide") {
        step.code = TAnimStepParam::kHide;
    } else if (command == u"show") {
        step.code = TAnimStepParam::kShow;
    } else if (command == u"flag") {
        // "flag,3,1" turns flag 3 on; "flag,3" turns it off, because the missing operand reads as
        // 0.
        step.code = operand(2) != 0 ? TAnimStepParam::kFlagOn : TAnimStepParam::kFlagOff;
        step.value = operand(1);
    } else if (command == u"blend") {
        step.code = TAnimStepParam::kBlend;
        step.value = std::clamp(operand(1), 0, 255);
        step.frames = frames(2);
    } else if (command == u"zoom") {
        step.code = TAnimStepParam::kZoom;
        // Operands are percentages: "zoom,150,50,20" becomes 1.5 by 0.5, reached over 20 frames.
        step.zoomX = operand(1) * 0.01;
        step.zoomY = operand(2) * 0.01;
        step.frames = frames(3);
    } else {
        return std::nullopt;
    }
    return step;
}
