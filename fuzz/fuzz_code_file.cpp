// Fuzz target: a compiled code file through the loader, then every label, return point and
// bytecode byte of what loaded.
#include <cstddef>
#include <cstdint>

#include "script/code_file.h"
#include "support/script_test_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ScriptTestHost host;
    TCodeObject code;
    if (!code.LoadBytes(host, u"fuzz.q8", data, size))
        return 0;
    for (const auto& [name, offset] : code.Labels())
        code.GetPointOffset(code.FindLabel(name));
    TCodeReader reader(code);
    while (!reader.AtEnd())
        reader.ReadU8();
    return 0;
}
