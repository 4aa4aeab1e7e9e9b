// Reads the input as comma-separated records (UTF-16 units) to its end, and cuts it into
// tokens at the word tokenizer's delimiters.
#include <cstdint>
#include <string>
#include <vector>

#include "core/buffer_stream.h"
#include "core/tokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        TBufferStream stream(const_cast<uint8_t*>(data), static_cast<uint32_t>(size), kEncodingUtf16);
        TCsvTokenizer csv;
        csv.SetStream(&stream);
        std::vector<std::u16string> record;
        // Every record takes at least one unit, so the input bounds the loop.
        for (size_t n = 0; !csv.AtEnd() && n <= size; ++n)
            csv.NextLine(record);
    }
    TBufferStream stream(const_cast<uint8_t*>(data), static_cast<uint32_t>(size), kEncodingUtf16);
    TTokenizer words;
    words.SetStream(&stream);
    std::u16string token;
    for (size_t n = 0; !words.AtEnd() && n <= size; ++n)
        n % 2 ? words.NextTokenMember(token) : words.NextWord(token, u" ,\r\n");
    return 0;
}
