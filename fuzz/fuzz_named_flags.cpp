// Fuzz target: the image-display flag text, then every group by number and by name.
#include <cstddef>
#include <cstdint>

#include "script/check_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TNamedFlagTable table;
    if (!table.LoadText(data, size))
        return 0;
    for (const auto& [bit, group] : table.Groups())
        for (const auto& name : group.names)
            table.Set(name);
    table.AllSetExcept(u"");
    return 0;
}
