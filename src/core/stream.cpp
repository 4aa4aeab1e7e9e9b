/*
 * Implements the stream's integer and raw string operations on top of the virtual Read and Write
 * that derived classes supply. Integers pass through a small byte buffer, so their order in the
 * stream is little-endian on any host.
 */
#include "core/stream.h"

#include <atomic>

#include "core/byte_order.h"

namespace {
std::atomic<int> g_default_encoding{kEncodingUtf16};
}

int GetDefaultEncoding() { return g_default_encoding.load(std::memory_order_relaxed); }
void SetDefaultEncoding(int encoding) { g_default_encoding.store(encoding, std::memory_order_relaxed); }

// The default is resolved here, once; a later SetDefaultEncoding does not affect streams that
// already exist.
TStream::TStream(int encoding) : encoding_(encoding == kEncodingDefault ? GetDefaultEncoding() : encoding) {}

void TStream::SetEncoding(int encoding) { encoding_ = encoding; }

uint8_t TStream::ReadU8() {
    uint8_t b[1];
    return Read(b, 1) == 1 ? b[0] : 0;
}

uint16_t TStream::ReadU16() {
    uint8_t b[2];
    return Read(b, 2) == 2 ? Le16(b) : 0;
}

// A partial read also gives 0: the bytes that did arrive are consumed but not returned.
uint32_t TStream::ReadU32() {
    uint8_t b[4];
    return Read(b, 4) == 4 ? Le32(b) : 0;
}

uint32_t TStream::WriteU8(uint8_t value) { return Write(&value, 1); }

uint32_t TStream::WriteU16(uint16_t value) {
    uint8_t b[2];
    PutLe16(b, value);
    return Write(b, 2);
}

uint32_t TStream::WriteU32(uint32_t value) {
    uint8_t b[4];
    PutLe32(b, value);
    return Write(b, 4);
}

uint32_t TStream::WriteString(std::string_view text) {
    return Write(text.data(), static_cast<uint32_t>(text.size()));
}

uint32_t TStream::WriteWString(std::u16string_view text) {
    // Little-endian units whatever the host order.
    std::string bytes;
    bytes.resize(text.size() * 2);
    for (size_t i = 0; i < text.size(); ++i) {
        bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    return Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// Bytes go one at a time through ReadU8 and WriteU8, and the result counts those completed before
// either side stopped.
uint32_t TStream::ReadFrom(TStream& source, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t b = source.ReadU8();
        // Stop at the source's end rather than pad with zeros and claim success.
        if (source.AtEnd() || WriteU8(b) == 0)
            return i;
    }
    return count;
}
