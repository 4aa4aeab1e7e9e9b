// Decodes the input as a run of GCE blocks ("GCE0/1").
#include <cstring>
#include <memory>

#include "resource/block_decoder.h"
#include "resource/zk_exception.h"

namespace {

// Decodes the input block after block through a source that keeps a cursor over borrowed bytes,
// each block starting where the last stopped. The run ends when the cursor reaches the end or a
// TzkException is thrown.
class InputSource : public TzkBlockSource {
public:
    InputSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    void ReadExact(void* buffer, uint64_t count) override {
        // Comparing with the remainder avoids overflow in pos_ + count. With 2 bytes left, a count
        // of 3 throws and pos_ stays put.
        if (count > size_ - pos_)
            throw TzkException(kZkErrorRead);
        std::memcpy(buffer, data_ + pos_, static_cast<size_t>(count));
        pos_ += static_cast<size_t>(count);
    }
    void SkipExact(uint64_t count) override {
        if (count > size_ - pos_)
            throw TzkException(kZkErrorRead);
        pos_ += static_cast<size_t>(count);
    }
    bool Done() const { return pos_ >= size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::unique_ptr<TzkGceWorkArea> area = TzkGceWorkArea::Create();
    try {
        InputSource source(data, size);
        while (!source.Done())
            DecodeGceBlock(source, *area);
    } catch (const TzkException&) {}
    return 0;
}
