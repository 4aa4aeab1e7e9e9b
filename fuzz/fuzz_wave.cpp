// Fuzz target: a WAVE image through the in-memory parse, the chunk walker and the converter.
#include <cstdint>
#include <vector>

#include "media/acm_converter.h"
#include "media/wave_file.h"
#include "media/wave_format.h"

namespace {
class FileConverter : public TAcmConverter {
public:
    explicit FileConverter(TWaveFile& file) : file_(file) {}
    uint32_t ReadSource(void* destination, uint32_t bytes) override { return file_.Read(destination, bytes); }

private:
    TWaveFile& file_;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TWaveFormat format;
    const uint8_t* pcm = nullptr;
    uint32_t pcm_size = 0;
    ParseWaveImage(data, size, &format, &pcm, &pcm_size);
    TWaveFile file;
    if (size == 0 || !file.OpenMemory(data, static_cast<uint32_t>(size)))
        return 0;
    FileConverter converter(file);
    // The output format follows the input's length, so that every channel, depth and rate
    // path of the converter is taken.
    const auto channels = static_cast<uint16_t>(1 + size % 2);
    const auto bits = static_cast<uint16_t>(size / 2 % 2 ? 8 : 16);
    const uint32_t rate = size / 4 % 2 ? 22050 : 44100;
    converter.SetFormats(file.Format(), TWaveFormat::Pcm(channels, rate, bits), 16384);
    converter.SetSourceTotal(file.DataSize());
    converter.SetSourceFrames(static_cast<uint32_t>(file.SampleCount()));
    if (!converter.Open(0))
        return 0;
    std::vector<uint8_t> out(1 << 16);
    for (int i = 0; i < 64 && converter.Convert(out.data(), static_cast<uint32_t>(out.size())) == out.size();
         ++i) {}
    return 0;
}
