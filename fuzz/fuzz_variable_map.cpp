// Fuzz target: a variable map through gMemory::LoadMap's parser, then a few lookups and a
// save of the areas it made.
#include <cstdint>
#include <string>

#include "core/buffer_stream.h"
#include "core/error.h"
#include "core/serializer.h"
#include "script/script_host.h"
#include "script/variable_store.h"

namespace {
class FuzzHost : public ScriptHost {
public:
    ReadCheck* FindOrAddReadCheck(const std::u16string&, int32_t) override { return nullptr; }
    int32_t GetSystemInt(int32_t) override { return 0; }
    bool GetSystemBool(int32_t) override { return false; }
    std::u16string GetSystemString(int32_t) override { return {}; }
    void SetSystemInt(int32_t, int32_t) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzHost host;
    gMemory store(host);
    if (!store.LoadMapImage(data, size))
        return 0;
    try {
        // Names from the map may carry any index; the store must answer each one safely.
        for (int32_t area = 0; area < kVarAreaCount; ++area)
            for (const TVarName& entry : store.Names(area, kVarInt))
                store.GetInt(entry.name);
    } catch (const TError&) {}
    // Room for the whole save at once: a buffer stream grows a kilobyte at a time, and under
    // the address sanitizer every growth copies, which makes a map of the largest sizes take
    // seconds to save.
    TBufferStream saved;
    saved.Reserve(static_cast<uint32_t>(4 * store.Size(0, kVarInt) + store.Size(0, kVarBool) / 8 +
                                        8 * store.Size(0, kVarStr) + 4096));
    TSerializer out(&saved, true, false);
    store.SerializeG(out);
    store.ResetAtRestart();
    return 0;
}
