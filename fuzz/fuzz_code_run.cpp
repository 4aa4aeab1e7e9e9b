// Fuzz target: a code file run as a thread from "START" (offset 0 when the label is missing)
// for a few hundred steps, each under an opcode budget so that a loop without a yield ends.
#include <cstddef>
#include <cstdint>

#include "script_fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzScriptMachine m;
    m.files.code.assign(data, data + size);
    m.host.stockRequest = static_cast<int32_t>(size % 3);
    if (!m.threads.RegisterObject(0, u"a.q8", u"START", 0))
        return 0;
    m.Run(300, 256);
    return 0;
}
