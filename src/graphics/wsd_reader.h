// The WSD animation text: an INI-like UTF-16 file read by TWsdReader (sections and keys compared
// exactly, first match wins), and the compiled form of one animation step.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class TStream;

class TAnimStepParam {
public:
    // Step codes.
    static constexpr int32_t kEnd = 0, kPause = 1, kTime = 2, kMark = 3, kUntil = 4, kFor = 5, kNext = 6,
                             kHide = 7, kShow = 8, kFlagOn = 9, kFlagOff = 10, kBlend = 11, kZoom = 14;

    virtual ~TAnimStepParam() = default;

    int32_t code = 0;
    int32_t frames = 0;
    int32_t value = 0;
    double zoomX = 0.0;
    double zoomY = 0.0;
};

class TWsdReader {
public:
    TWsdReader() = default;
    TWsdReader(const TWsdReader&) = delete;
    TWsdReader& operator=(const TWsdReader&) = delete;

    // Reads every text line of the stream (after its byte-order mark). Always true.
    virtual bool Load(TStream* stream);
    virtual void Clear();
    virtual void SetSection(const std::u16string& sectionName) { section_ = sectionName; }
    virtual std::u16string GetString(const std::u16string& key, const std::u16string& defaultValue) const;
    virtual int32_t GetInt(const std::u16string& key, int32_t defaultValue) const;
    // The value split at every ",", empty pieces kept; an empty or missing value: no pieces.
    virtual std::vector<std::u16string> GetList(const std::u16string& key) const;
    virtual ~TWsdReader() = default;

    const std::vector<std::u16string>& Lines() const { return lines_; }

private:
    std::vector<std::u16string> lines_;
    std::u16string section_;
    // (section, key) -> the value of its first line, built by Load: a definition reads a key for
    // every chip and step, and walking the lines each time made a large file take quadratic time.
    std::map<std::pair<std::u16string, std::u16string>, std::u16string> firstValues_;
};

// Compiles one "Step%d" list; nothing for an unknown command. Missing operands read as 0 (a
// malformed file never reads past its list); frame counts below 0 become 0 and blend targets
// are kept within 0..255, so that no step counts for ever.
std::optional<TAnimStepParam> CompileWsdStep(const std::vector<std::u16string>& list);

// Decimal text of a number, as the "File%d" style keys use it.
std::u16string NumberText(int32_t value);
