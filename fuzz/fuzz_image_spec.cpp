// Parses the input (UTF-16 text) as an image specification, applies it to draw parameters
// over a stand-in picture and draws them, and reads it as a streamed sound's name with loop
// options.
#include <cstdint>
#include <string>

#include "graphics/argb_image.h"
#include "graphics/draw_param.h"
#include "graphics/graphic_factory.h"
#include "media/stream_sound.h"

namespace {
class FixedPicture : public TGraphicFactoryBase {
public:
    TArgbImageBase* Load(const std::u16string&, const TImageLoadOptions&) override {
        static TArgbImageBase* picture = [] {
            auto* image = new TArgbImageBase;
            image->CreateFilled(64, 32, 0xFF102030);
            return image;
        }();
        return picture;
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string text(size / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
    FixedPicture factory;
    TDrawParam param;
    if (factory.SetSpecAndApply(text, &param)) {
        static TArgbImageBase* screen = [] {
            auto* image = new TArgbImageBase;
            image->CreateFilled(16, 16);
            return image;
        }();
        param.Draw(*screen, -4, 3);
    }
    (void)ParseAutoBaseInt(text);
    std::u16string name;
    uint32_t samples = 0, ms = 0;
    ParseStreamOptions(text, &name, &samples, &ms);
    return 0;
}
