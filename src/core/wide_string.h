// Helpers over UTF-16 text (NUL-terminated char16_t strings and std::u16string), the
// narrow counterparts, our own printf-style formatter and scanner over UTF-16, and the
// UTF-8 conversions used at the host boundary.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

// ---- NUL-terminated UTF-16 strings ----
size_t WStrLen(const char16_t* s);
size_t WStrLenN(const char16_t* s, size_t max);
char16_t* WStrCopy(char16_t* dst, const char16_t* src);
// Copies at most n units of src and then a terminator (dst needs room for n + 1 units).
char16_t* WStrCopyN(char16_t* dst, const char16_t* src, size_t n);
char16_t* WStrAppendChar(char16_t* s, char16_t ch);
char16_t* WStrCat(char16_t* dst, const char16_t* src);
int WStrCmp(const char16_t* a, const char16_t* b);
int WStrNCmp(const char16_t* a, const char16_t* b, size_t n);
// Case-insensitive for ASCII letters only, as the C runtime does in the "C" locale.
int WStrICmp(const char16_t* a, const char16_t* b);
int WStrNICmp(const char16_t* a, const char16_t* b, size_t n);
int StrNCmp(const char* a, const char* b, size_t n);
int StrICmp(const char* a, const char* b);
int StrNICmp(const char* a, const char* b, size_t n);
size_t StrLenN(const char* s, size_t max);
// wcstol with a 32-bit long: leading blanks, sign, base 0 picks 0x.. hexadecimal or
// 0.. octal; out-of-range values clamp. end (may be null) receives where parsing stopped.
int32_t WStrToLong(const char16_t* s, const char16_t** end, int base);
// The same over a view, read up to its end; consumed (may be null) receives the units read,
// 0 when nothing was converted.
int32_t WStrToLong(std::u16string_view text, size_t* consumed, int base);
int WStrFindChar(const char16_t* s, char16_t ch);
int WStrRFindChar(const char16_t* s, char16_t ch);
int WStrFindStr(const char16_t* s, const char16_t* sub);
inline bool TextIterAtOrBefore(const char16_t* pos, const char16_t* end) { return pos <= end; }
inline char16_t TextIterGet(const char16_t* pos) { return *pos; }
inline const char16_t* TextIterNext(const char16_t* pos) { return pos + 1; }
char16_t ToFullWidth(char16_t ch);

// ---- wide strings ----
std::u16string& AssignWChar(std::u16string& s, char16_t ch);
// s with the first occurrence of find replaced; "" when find does not occur.
std::u16string WStrReplaceRange(const std::u16string& s, const std::u16string& find,
                                const std::u16string& replacement);
// ASCII case folding of a whole string (for case-insensitive keys).
std::u16string WStrToLowerAscii(std::u16string_view s);
bool WStrEqualsNoCase(std::u16string_view a, std::u16string_view b);

// ---- UTF-8 at the host boundary ----
// Invalid input becomes U+FFFD; surrogate pairs are joined and split as UTF-16 needs.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// ---- formatter ----
// One argument of the formatter. The kind is kept, so a format string that asks for the
// wrong kind (from data) prints a harmless value and never reads through a bad pointer.
class FormatArg {
public:
    enum class Kind { kNone, kSigned, kUnsigned, kText16, kText8 };
    template <typename T>
    requires(std::is_integral_v<T> || std::is_enum_v<T>)
        FormatArg(T v) {  // NOLINT(google-explicit-constructor)
        using U = typename std::conditional_t<std::is_enum_v<T>, std::underlying_type<T>,
                                              std::type_identity<T>>::type;
        if constexpr (std::is_signed_v<U>) {
            kind_ = Kind::kSigned;
            signed_ = static_cast<int64_t>(v);
        } else {
            kind_ = Kind::kUnsigned;
            unsigned_ = static_cast<uint64_t>(v);
        }
    }
    FormatArg(const char16_t* s) : kind_(Kind::kText16), text16_(s ? s : u"") {}  // NOLINT
    FormatArg(std::u16string_view s) : kind_(Kind::kText16), text16_(s) {}        // NOLINT
    FormatArg(const std::u16string& s) : kind_(Kind::kText16), text16_(s) {}      // NOLINT
    FormatArg(const char* s) : kind_(Kind::kText8), text8_(s ? s : "") {}         // NOLINT
    FormatArg(const std::string& s) : kind_(Kind::kText8), text8_(s) {}           // NOLINT
    FormatArg() = default;

    Kind kind() const { return kind_; }
    int64_t AsSigned() const;
    uint64_t AsUnsigned() const;
    std::u16string_view text16() const { return text16_; }
    std::string_view text8() const { return text8_; }

private:
    Kind kind_ = Kind::kNone;
    int64_t signed_ = 0;
    uint64_t unsigned_ = 0;
    std::u16string_view text16_;
    std::string_view text8_;
};

// Formats with %d %i %u %o %x %X %c %s %% (flags - + space # 0, width, precision, '*',
// length prefixes h l ll I64 accepted). Integers are 32-bit unless ll/I64 is given.
// %s takes UTF-16 (narrow text is read as UTF-8). Output is cut after limit units.
// Returns the number of units appended to out.
size_t FormatWStringTo(std::u16string& out, size_t limit, std::u16string_view format,
                       std::span<const FormatArg> args);

// The result holds at most size - 1 units (the buffer size of the original, terminator
// included); an empty or failed result is "".
std::u16string FormatWStringNV(size_t size, std::u16string_view format, std::span<const FormatArg> args);
inline constexpr size_t kFormatBufferUnits = 1024;
inline std::u16string FormatWStringV(std::u16string_view format, std::span<const FormatArg> args) {
    return FormatWStringNV(kFormatBufferUnits, format, args);
}
template <typename... Args>
std::u16string FormatWStringN(size_t size, std::u16string_view format, const Args&... args) {
    const FormatArg list[] = {FormatArg(args)..., FormatArg()};
    return FormatWStringNV(size, format, std::span<const FormatArg>(list, sizeof...(Args)));
}
template <typename... Args>
std::u16string FormatWString(std::u16string_view format, const Args&... args) {
    return FormatWStringN(kFormatBufferUnits, format, args...);
}
// Into a caller's buffer of size units, always terminated; returns the units written.
int WSprintfV(char16_t* buffer, size_t size, std::u16string_view format, std::span<const FormatArg> args);
template <typename... Args>
int WSprintf(char16_t* buffer, size_t size, std::u16string_view format, const Args&... args) {
    const FormatArg list[] = {FormatArg(args)..., FormatArg()};
    return WSprintfV(buffer, size, format, std::span<const FormatArg>(list, sizeof...(Args)));
}
template <size_t N, typename... Args>
int WSprintf(char16_t (&buffer)[N], std::u16string_view format, const Args&... args) {
    return WSprintf(buffer, N, format, args...);
}

// ---- scanner ----
// One target of WStrScan: %d %i take int32_t, %u %x %X take uint32_t, %s takes a
// std::u16string (a run of non-blank units), %c takes a char16_t.
class ScanTarget {
public:
    ScanTarget(int32_t* p) : kind_(Kind::kSigned), ptr_(p) {}       // NOLINT
    ScanTarget(uint32_t* p) : kind_(Kind::kUnsigned), ptr_(p) {}    // NOLINT
    ScanTarget(std::u16string* p) : kind_(Kind::kText), ptr_(p) {}  // NOLINT
    ScanTarget(char16_t* p) : kind_(Kind::kChar), ptr_(p) {}        // NOLINT
    enum class Kind { kSigned, kUnsigned, kText, kChar };
    Kind kind() const { return kind_; }
    void* ptr() const { return ptr_; }

private:
    Kind kind_;
    void* ptr_;
};
// A small swscanf: blanks in the format match any run of blanks, other characters match
// themselves, conversions as above (with optional width). A target whose kind does not
// fit its conversion stops the scan. Returns the number of targets filled.
int WStrScanV(std::u16string_view text, std::u16string_view format, std::span<const ScanTarget> targets);
template <typename... Targets>
int WStrScan(std::u16string_view text, std::u16string_view format, Targets... targets) {
    const std::array<ScanTarget, sizeof...(Targets)> list{ScanTarget(targets)...};
    return WStrScanV(text, format, std::span<const ScanTarget>(list.data(), list.size()));
}
