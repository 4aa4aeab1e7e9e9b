// The exceptions of the system: TError for the engine's and the script's own failures
// (a code, a detail text and the text built for the user from the error-text table) and
// TException for the application's start-up failures.
#pragma once
#include <cstdint>
#include <string>

class TError {
public:
    explicit TError(uint32_t code) : code(code) {}
    TError(uint32_t code, std::u16string message) : code(code), detail(std::move(message)) {}

    uint32_t code;
    std::u16string detail;  // put in place of "%s" in the table's text
    std::u16string text;    // empty until ErrorCodeText fills it
};

class TException {
public:
    explicit TException(uint32_t code, std::u16string text = {}) : code(code), text(std::move(text)) {}

    uint32_t code;
    std::u16string text;
};

[[noreturn]] void ThrowError(uint32_t code);
[[noreturn]] void ThrowErrorMessage(uint32_t code, const std::u16string& message);

// One entry of an error-text table; a table ends with an entry whose code is 0.
struct TErrorTextEntry {
    uint32_t code;
    const char16_t* text;
};

// The table that ErrorCodeText reads; null (no table installed) gives every code the default "%s".
extern const TErrorTextEntry* gErrorTextTable;
// The system's own table, which the engine installs at start-up.
extern const TErrorTextEntry kSystemErrorTexts[];

// Builds "error %04x: " + the table's text (or "%s") formatted with the code and the detail,
// stores it in error.text and returns it.
const std::u16string& ErrorCodeText(TError& error);
