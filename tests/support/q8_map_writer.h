// Test-only writer of "Q8MM" variable maps from the `.q8v` source text (tools/ksb-q8.md), so that
// tests and ksb-q8 have maps with chosen names, sizes and initial values, hostile ones included.
#pragma once
#include <map>
#include <optional>
#include <string_view>
#include <variant>

#include "support/q8_text.h"

namespace q8_writer {

struct MapName {
    std::u16string name;
    int area = 0;
    int type = 0;  // 0 INT, 1 BOOL, 2 STR
    int32_t index = 0;
    int32_t second = 0;
};

// Everything a map source says, in the form the writer lays out.
struct VariableMap {
    Bytes head;                                 // free text before the ESC
    std::optional<int32_t> size[3][3];          // [area][type]; unset: highest index used + 1
    std::vector<MapName> names;                 // in source order
    std::map<int32_t, int32_t> ints[3];         // initial INT values by index
    std::map<int32_t, bool> flags[3];           // initial BOOL flags by flag index
    std::map<int32_t, std::u16string> strs[3];  // initial STR values by index
    std::optional<Bytes> runs[3][3];            // raw run lists that replace the written ones
};

VariableMap ParseMap(std::string_view source);  // throws SourceError
Bytes WriteMap(const VariableMap& map);
Bytes WriteMap(std::string_view source);  // throws SourceError

// The first name record of that name in source order; null when absent.
const MapName* FindMapName(const VariableMap& map, std::u16string_view name);

}  // namespace q8_writer
