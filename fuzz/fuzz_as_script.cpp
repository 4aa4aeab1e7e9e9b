// Compiles the input as "as" script text (UTF-16, after the byte-order mark) and runs what
// compiles on the clock for a few seconds of script time.
#include <cstdint>

#include "core/buffer_stream.h"
#include "graphics/as_graphic.h"

namespace {
class NamesOnly : public TAsGraphic {
public:
    void SetImage(const std::u16string& imageName) override { shown = imageName; }
    void Refresh() override {}
    std::u16string shown;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TBufferStream stream(const_cast<uint8_t*>(data), static_cast<uint32_t>(size), kEncodingUtf16);
    if (stream.ReadU16() != 0xFEFF)
        stream.Seek(0, kSeekBegin);
    NamesOnly graphic;
    if (!graphic.Compile(&stream, u"folder"))
        return 0;
    graphic.Start();
    for (uint32_t now = 1000; now < 6000; now += 97)
        graphic.Update(now);
    return 0;
}
