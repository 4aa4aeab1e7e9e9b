// Codes the script values and the variable store throw as TError. These are thrown codes,
// not the numbers of the script's error boxes, which reuse some of the same values.
#pragma once
#include <cstdint>

inline constexpr uint32_t kErrorIntOfString = 0x1003;       // integer of, or into, a STR variable
inline constexpr uint32_t kErrorStoreIntoLiteral = 0x1004;  // any store into a literal, or its wrong kind
inline constexpr uint32_t kErrorSystemVariable = 0x1005;    // no such system variable, or not writable
inline constexpr uint32_t kErrorStringOfInt = 0x1006;       // string of, or into, an INT or BOOL variable
inline constexpr uint32_t kErrorValueType = 0x100a;         // a value type outside 0..2
inline constexpr uint32_t kErrorVariableNotFound = 0x1012;  // unresolved, outside its area, or no such area
