// String commands: copy, compare, length, clear, append, and numbers formatted into a string
// variable. Formats come from the script, so the numbers go to the formatter as typed
// arguments, never through a variadic call.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "commands/commands.h"
#include "core/wide_string.h"
#include "engine/core.h"
#include "resource/file_system.h"
#include "script/script_value.h"

namespace {

constexpr uint32_t kCmdCopy = 0x1801;
constexpr uint32_t kCmdCompare = 0x1802;
constexpr uint32_t kCmdLength = 0x1803;
constexpr uint32_t kCmdClear = 0x1804;
constexpr uint32_t kCmdAppend = 0x1805;
constexpr uint32_t kCmdFormatWide = 0x1806;
constexpr uint32_t kCmdFormatWideN = 0x1807;
constexpr uint32_t kCmdFormat = 0x1808;
constexpr uint32_t kCmdFormatN = 0x1809;

// The numbers a multi-number format may take.
constexpr int32_t kFormatNumbers = 8;

void Copy(CommandArgs& args) {
    if (args.Left() < 2)
        return;
    const std::u16string source = args.PopString();
    args.Pop()->SetString(source);
}

// By UTF-16 units over the shorter length; equal there, the shorter is less.
void Compare(gCore& core, CommandArgs& args) {
    if (args.Left() < 2)
        return;
    const std::u16string second = args.PopString();
    const std::u16string first = args.PopString();
    const int order = first.compare(second);
    core.result = order < 0 ? -1 : order > 0 ? 1 : 0;
}

// Bytes, as the original's wide strings count them.
void Length(gCore& core, CommandArgs& args) {
    if (args.Left() >= 1)
        core.result = static_cast<int32_t>(2 * std::min<size_t>(args.PopString().size(), INT32_MAX / 2));
}

void Clear(CommandArgs& args) {
    if (args.Left() >= 1)
        args.Pop()->SetString(u"");
}

void Append(CommandArgs& args) {
    if (args.Left() < 2)
        return;
    const std::u16string tail = args.PopString();
    std::unique_ptr<TScriptValue> target = args.Pop();
    target->SetString(target->GetString() + tail);
}

// (dst, n, [format]), the format on top; "%d" without one. Other counts do nothing.
template <bool kFullWidth>
void FormatOne(CommandArgs& args) {
    const int32_t argc = args.Count();
    if (argc != 2 && argc != 3)
        return;
    const std::u16string format = argc == 3 ? args.PopString() : std::u16string(u"%d");
    const FormatArg number(args.PopInt());
    std::unique_ptr<TScriptValue> target = args.Pop();
    target->SetString(FormatScriptNumbers(format, std::span<const FormatArg>(&number, 1), kFullWidth));
}

// (dst, format, x1..x8): the numbers first, then the format, then the destination; all eight
// numbers go to the formatter, the missing ones 0. Counts outside 2..10 do nothing.
template <bool kFullWidth>
void FormatMany(CommandArgs& args) {
    const int32_t argc = args.Count();
    if (argc < 2 || argc > 2 + kFormatNumbers)
        return;
    std::array<int32_t, kFormatNumbers> numbers{};
    for (int32_t i = argc - 3; i >= 0; --i)
        numbers[size_t(i)] = args.PopInt();
    const std::u16string format = args.PopString();
    std::unique_ptr<TScriptValue> target = args.Pop();
    std::array<FormatArg, kFormatNumbers> list;
    for (size_t i = 0; i < numbers.size(); ++i)
        list[i] = FormatArg(numbers[i]);
    target->SetString(FormatScriptNumbers(format, list, kFullWidth));
}

}  // namespace

// The formatted text up to its first U+0000 (a "%c" of 0 ends it, as the original's buffer
// does), in full-width forms when asked.
std::u16string FormatScriptNumbers(const std::u16string& format, std::span<const FormatArg> numbers,
                                   bool fullWidth) {
    std::u16string text = FormatWStringV(format, numbers);
    text.resize(std::min(text.size(), text.find(u'\0')));
    if (!fullWidth)
        return text;
    std::u16string mapped(text.size() + 1, u'\0');
    MakeFullWidth(mapped.data(), text.c_str());
    mapped.resize(text.size());
    return mapped;
}

void RegisterStringCommands(TCommandTable& table) {
    table.Set(kCmdCopy, Copy);
    table.Set(kCmdCompare, OnCore(Compare));
    table.Set(kCmdLength, OnCore(Length));
    table.Set(kCmdClear, Clear);
    table.Set(kCmdAppend, Append);
    table.Set(kCmdFormatWide, FormatOne<true>);
    table.Set(kCmdFormatWideN, FormatMany<true>);
    table.Set(kCmdFormat, FormatOne<false>);
    table.Set(kCmdFormatN, FormatMany<false>);
}
