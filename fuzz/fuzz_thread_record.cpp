// Fuzz target: a thread table's "ThreadID" loop with its "Thread" records, loaded over a small
// fixed code file; what loads is stepped under an opcode budget, saved and loaded again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/serializer.h"
#include "script_fuzz_machine.h"
#include "support/q8_assembler.h"

namespace {

// Read points, a block, strings and calls, so that resync has something to find.
constexpr const char* kCode = "START:\n msg \"a\"\n rp 0\n block \"xy\"\n rp1 1\n gosub sub\n"
                              " cmd 0x1000 1 2\n rp 2\n jmp START\nsub:\n trace \"t\"\n rp0 3\n ret\n";

bool LoadTable(TThreadTable& table, std::vector<uint8_t> bytes) {
    TBufferStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()));
    TSerializer in(&stream, false, false);
    try {
        table.Serialize(in);
    } catch (const TError&) {
        return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const q8_writer::Bytes code = q8_writer::Assemble(kCode);
    FuzzScriptMachine m;
    m.files.code.assign(code.begin(), code.end());
    if (!LoadTable(m.threads, std::vector<uint8_t>(data, data + size)))
        return 0;
    m.Run(50, 200);

    TBufferStream saved;
    {
        TSerializer out(&saved, true, false);
        m.threads.Serialize(out);
    }
    const uint8_t* bytes = saved.GetData();
    FuzzScriptMachine again;
    again.files.code = m.files.code;
    if (bytes && !LoadTable(again.threads, std::vector<uint8_t>(bytes, bytes + saved.Size())))
        __builtin_trap();  // what the table saved must load
    return 0;
}
