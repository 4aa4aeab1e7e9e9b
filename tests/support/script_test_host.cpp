/*
 * Answers the script machine's requests from plain containers and turns what it does into text
 * lines. A system get first logs the index, then asks `threads` if that is set, and falls back to
 * the maps when the table has no answer. Calls, messages, traces, read points and error boxes go
 * through the static formatters, and the resulting line is appended to `events` in the order it
 * happened. The wait object is plain state, replaced on each SetWaitObject and not logged.
 */
#include "support/script_test_host.h"

#include <cstdio>

#include "core/wide_string.h"
#include "script/script_value.h"
#include "script/thread_table.h"

namespace {

// A literal prints its value, while anything outside kLiteralArea is cast to TVarValue and printed
// as a reference, so its current content does not show. Type 1 in area 3 at index 5 gives "var 3
// bool 5". The type indexes kTypes unchecked and must be 0 to 2.
std::string Argument(TScriptValue& value) {
    static const char* const kTypes[] = {"int", "bool", "str"};
    if (value.GetArea() != kLiteralArea) {
        const auto& ref = static_cast<TVarValue&>(value);
        return "var " + std::to_string(ref.GetArea()) + " " + kTypes[ref.GetType()] + " " +
               std::to_string(ref.Index());
    }
    if (value.GetType() == 2)
        return ScriptTestHost::Quote(value.GetString());
    return std::to_string(value.GetInt());
}

}  // namespace

std::string ScriptTestHost::Hex(uint32_t value) {
    char text[16];
    // The 4 is a minimum width: 0x2a becomes "0x002a" and 0x12345 stays "0x12345".
    std::snprintf(text, sizeof text, "0x%04x", value);
    return text;
}

std::string ScriptTestHost::CallEvent(uint32_t id, const CommandArgs& args) {
    std::string line = "call " + Hex(id) + " argc " + std::to_string(args.Count());
    for (int32_t i = 0; i < args.Left(); ++i)
        line += " " + Argument(args.At(i));
    return line;
}

std::string ScriptTestHost::ErrorBoxEvent(ErrorBoxCode code, const std::u16string& text) {
    return "error-box " + Hex(static_cast<uint32_t>(code)) + " " + Quote(text);
}

std::string ScriptTestHost::ReadPointEvent(int32_t n, bool snapshot) {
    return "read-point " + std::to_string(n) + " snapshot " + (snapshot ? "1" : "0");
}

std::string ScriptTestHost::Quote(const std::u16string& text) {
    std::u16string escaped;
    std::string out = "\"";
    size_t from = 0;
    // Plain characters are copied in runs, so a surrogate pair reaches the converter whole. The
    // loop goes one step past the end to flush the last run: for a"b it flushes a at 1, writes the
    // escaped quote, and flushes b at 3.
    for (size_t i = 0; i <= text.size(); ++i) {
        const char16_t c = i < text.size() ? text[i] : 0;
        const bool special = c == u'"' || c == u'\\' || c < 0x20 || c == 0x7f;
        if (i < text.size() && !special)
            continue;
        out += Utf16ToUtf8(std::u16string_view(text).substr(from, i - from));
        from = i + 1;
        if (i == text.size())
            break;
        if (c == u'"' || c == u'\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", unsigned(c));
            out += code;
        }
    }
    return out + "\"";
}

ReadCheck* ScriptTestHost::FindOrAddReadCheck(const std::u16string& name, int32_t count) {
    return readChecks.FindOrAdd(name, count);
}

int32_t ScriptTestHost::GetSystemInt(int32_t index) {
    asked.push_back(index);
    int32_t value = 0;
    if (threads && threads->GetSystemInt(index, value))
        return value;
    // find, unlike [], adds no entry for an index that was merely asked about.
    auto it = ints.find(index);
    return it == ints.end() ? 0 : it->second;
}

bool ScriptTestHost::GetSystemBool(int32_t index) {
    asked.push_back(index);
    bool value = false;
    if (threads && threads->GetSystemBool(index, value))
        return value;
    auto it = bools.find(index);
    return it != bools.end() && it->second;
}

std::u16string ScriptTestHost::GetSystemString(int32_t index) {
    asked.push_back(index);
    std::u16string value;
    if (threads && threads->GetSystemString(index, value))
        return value;
    auto it = strings.find(index);
    return it == strings.end() ? std::u16string() : it->second;
}

void ScriptTestHost::SetSystemInt(int32_t index, int32_t value) {
    written.emplace_back(index, value);
    // A later get returns this value unless the thread table answers that index first.
    ints[index] = value;
}

void ScriptTestHost::SetWaitObject(ReadCheck* table, int32_t n) {
    // The old point is marked before Refuses is asked, so setting the same table and point again
    // is judged after the mark. The old table must still be alive here.
    if (waitObject)
        waitObject->MarkRead(waitArgument);
    waitObject = table;
    waitArgument = n;
    waitRefused = !table || table->Refuses(n);
}

bool ScriptTestHost::RequestSnapshot(int32_t kind) {
    return stockRequest == 0 || (stockRequest == 1 && kind == 1);
}

void ScriptTestHost::ShowError(ErrorBoxCode code, const std::u16string& text) {
    events.push_back(ErrorBoxEvent(code, text));
}

void ScriptTestHost::ShowMessage(Thread&, const std::u16string& text) {
    events.push_back("msg " + Quote(text));
}

void ScriptTestHost::Trace(const std::u16string& text) { events.push_back("trace " + Quote(text)); }

void ScriptTestHost::OnCall(Thread&, uint32_t id, const CommandArgs& args) {
    events.push_back(CallEvent(id, args));
}

void ScriptTestHost::OnReadPoint(Thread&, int32_t n, bool snapshot) {
    events.push_back(ReadPointEvent(n, snapshot));
}
