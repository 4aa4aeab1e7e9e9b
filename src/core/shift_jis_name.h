// Narrow Shift-JIS names walked by whole characters. A trail byte can be 0x5C ("\") or an
// ASCII letter ("表" is 95 5C, "ア" is 83 41), so code that splits a name at separators or
// ignores letter case steps through characters, never through bytes.
#pragma once
#include <cstddef>
#include <string_view>
#include <vector>

// Steps through a name one character at a time: a lead byte (0x81-0x9F, 0xE0-0xFC) takes
// the next byte as its trail, whatever it is; every other byte stands alone.
class ShiftJisWalker {
public:
    explicit ShiftJisWalker(std::string_view name) : name_(name) {}
    bool AtEnd() const { return pos_ >= name_.size(); }
    // Where the next character starts.
    size_t Position() const { return pos_; }
    // The next character, one or two bytes; empty at the end. A lead byte that ends the
    // name stands alone.
    std::string_view Next();

private:
    std::string_view name_;
    size_t pos_ = 0;
};

inline constexpr std::string_view kNameBackslash = "\\";
inline constexpr std::string_view kNameSeparators = "\\/";

// Where the last single-byte character among separators stands; npos when there is none.
size_t ShiftJisLastSeparator(std::string_view name, std::string_view separators = kNameBackslash);
// The parts between separators (single-byte characters among separators); empty parts kept,
// so "a\\b" gives "a", "", "b" and "" gives one empty part.
std::vector<std::string_view> SplitShiftJisName(std::string_view name,
                                                std::string_view separators = kNameBackslash);
// Character by character: single-byte ASCII letters match without regard to case, the two
// bytes of a double-byte character match exactly.
bool ShiftJisNamesEqualNoCase(std::string_view a, std::string_view b);
