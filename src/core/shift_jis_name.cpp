/*
 * Splits, searches and compares Shift-JIS names by stepping a walker over them from the front. The
 * views handed out point into the caller's name, so its storage must outlive them.
 */
#include "core/shift_jis_name.h"

#include <cstdint>

#include "core/shift_jis.h"

namespace {

// The size test keeps a 0x5C trail byte from passing as a backslash.
bool IsSeparator(std::string_view ch, std::string_view separators) {
    return ch.size() == 1 && separators.find(ch[0]) != std::string_view::npos;
}

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string_view ShiftJisWalker::Next() {
    if (AtEnd())
        return {};
    const size_t start = pos_;
    const bool lead = IsShiftJisLeadByte(static_cast<uint8_t>(name_[pos_]));
    pos_ += lead && pos_ + 1 < name_.size() ? 2 : 1;
    return name_.substr(start, pos_ - start);
}

// The scan runs forward because, read from the back, a byte cannot be told apart as trail or
// separator.
size_t ShiftJisLastSeparator(std::string_view name, std::string_view separators) {
    size_t last = std::string_view::npos;
    for (ShiftJisWalker walk(name); !walk.AtEnd();) {
        const size_t at = walk.Position();
        if (IsSeparator(walk.Next(), separators))
            last = at;
    }
    return last;
}

std::vector<std::string_view> SplitShiftJisName(std::string_view name, std::string_view separators) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (ShiftJisWalker walk(name); !walk.AtEnd();) {
        const size_t at = walk.Position();
        if (IsSeparator(walk.Next(), separators)) {
            parts.push_back(name.substr(start, at - start));
            // Separators are one byte long, so the next part starts at + 1. For "a\\" that equals
            // the size, and the final substr yields an empty part.
            start = at + 1;
        }
    }
    parts.push_back(name.substr(start));
    return parts;
}

bool ShiftJisNamesEqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    ShiftJisWalker walkA(a);
    ShiftJisWalker walkB(b);
    while (!walkA.AtEnd()) {
        const std::string_view ca = walkA.Next();
        const std::string_view cb = walkB.Next();
        if (ca.size() != cb.size())
            return false;
        if (ca.size() == 1 ? FoldAscii(ca[0]) != FoldAscii(cb[0]) : ca != cb)
            return false;
    }
    return walkB.AtEnd();
}
