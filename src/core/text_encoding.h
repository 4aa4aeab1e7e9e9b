// Conversions with the system code page (code page 932 here, through iconv): the
// counterparts of the Shift-JIS conversions for streams whose encoding is the system's.
// The stream text operations of TStream are built on these and on core/shift_jis.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The iconv name of the system code page.
inline constexpr const char* kSystemCodePage = "CP932";

// One code (a byte, or lead << 8 | trail) of the system code page to UTF-16; 0 gives 0.
char16_t AnsiCharToWide(uint16_t code);
// One UTF-16 unit to a code of the system code page; 0x81A0 when it has none; 0 gives 0.
uint16_t WideCharToAnsiCode(char16_t ch);
std::u16string NarrowToWide(std::string_view text);
std::string WideToNarrow(std::u16string_view text);
// Into a caller's buffer of dst_units, cut to fit and terminated; count < 0 converts up to
// the terminator. Returns the units written.
size_t AnsiToWideBuffer(char16_t* dst, size_t dst_units, const char* src, int count);
// The system code page's lead-byte and trail-byte tests.
bool IsAnsiLeadByte(uint8_t b);
bool IsAnsiTrailByte(uint8_t b);
