// Reads the input as a WSD file (after its byte-order mark, when it has one), compiles it with
// a stand-in texture for every named file and plays each animation for a while.
#include <cstdint>

#include "core/buffer_stream.h"
#include "graphics/argb_image.h"
#include "graphics/sprite.h"
#include "graphics/value_holder.h"

namespace {
class FixedTextures : public TValueHolder {
public:
    TArgbImageBase* LoadTexture(const std::u16string&, const std::u16string& file) override {
        static TArgbImageBase* texture = [] {
            auto* image = new TArgbImageBase;
            image->CreateFilled(8, 8, 0xFF204060);
            return image;
        }();
        return file.empty() ? nullptr : texture;
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TBufferStream stream(const_cast<uint8_t*>(data), static_cast<uint32_t>(size), kEncodingUtf16);
    if (stream.ReadU16() != 0xFEFF)
        stream.Seek(0, kSeekBegin);
    FixedTextures holder;
    if (!holder.ParseWsd(&stream, u""))
        return 0;
    TSprite sprite(&holder);
    for (size_t a = 0; a < holder.animations.size() && a < 4; ++a) {
        sprite.SetAnimation(static_cast<int32_t>(a));
        for (int frame = 0; frame < 64 && !(frame == 0 ? sprite.Start() : sprite.StepAnimation()); ++frame)
            sprite.UpdateGeometry();
    }
    return 0;
}
