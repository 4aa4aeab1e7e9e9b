// Core library throughput: Shift-JIS conversion both ways, buffer-stream integers, and
// CSV tokenizing of a UTF-16 file from disk and from memory.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/buffer_stream.h"
#include "core/file_stream.h"
#include "core/path.h"
#include "core/shift_jis.h"
#include "core/tokenizer.h"

namespace {

// Inputs of about 1 MiB are built once, on first use, and shared by the conversion and CSV runs,
// while the stream runs write their own integers. Set-up stays outside the timed loops unless it
// is part of the cost being measured, such as filling a new stream or opening the file. Both CSV
// runs go through the same tokenizing function on the same bytes, so their difference comes from
// the stream underneath.
constexpr size_t kTextBytes = 1 << 20;

// About 1 MB of Shift-JIS text: kana and kanji with some ASCII and line ends.
const std::string& JapaneseShiftJis() {
    static const std::string text = [] {
        std::string s;
        // The loop stops at the first size that reaches the target, and one pass adds at most 7
        // bytes, so the spare 64 rule out a reallocation.
        s.reserve(kTextBytes + 64);
        size_t i = 0;
        while (s.size() < kTextBytes) {
            // Steps through the table 37 entries at a time and wraps round, so neighbouring
            // characters come from different parts of it.
            const ShiftJisPair& p = kShiftJisPairs[(i * 37) % kShiftJisPairCount];
            // Shift-JIS puts the lead byte first: code 0x82A0 becomes 82 A0.
            s.push_back(static_cast<char>(p.code >> 8));
            s.push_back(static_cast<char>(p.code & 0xFF));
            if (++i % 40 == 0)
                s += "abc\r\n";
        }
        return s;
    }();
    return text;
}

void BM_ShiftJisToWide(benchmark::State& state) {
    const std::string& text = JapaneseShiftJis();
    for (auto _ : state)
        benchmark::DoNotOptimize(ShiftJisToWide(std::string_view(text)));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ShiftJisToWide);

void BM_WideToShiftJis(benchmark::State& state) {
    const std::u16string wide = ShiftJisToWide(std::string_view(JapaneseShiftJis()));
    for (auto _ : state)
        benchmark::DoNotOptimize(WideToShiftJis(std::u16string_view(wide)));
    // Counts the UTF-16 input at two bytes a unit, whereas the opposite direction counts Shift-JIS
    // bytes, so the two rates have different bases.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * wide.size() * 2));
}
BENCHMARK(BM_WideToShiftJis);

constexpr uint32_t kIntegers = 1 << 18;

void BM_BufferStreamWriteU32(benchmark::State& state) {
    for (auto _ : state) {
        // A new stream in every pass, so the time includes its growth from empty.
        TBufferStream s;
        for (uint32_t i = 0; i < kIntegers; ++i)
            s.WriteU32(i);
        benchmark::DoNotOptimize(s.GetData());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kIntegers));
}
BENCHMARK(BM_BufferStreamWriteU32);

void BM_BufferStreamReadU32(benchmark::State& state) {
    TBufferStream s;
    for (uint32_t i = 0; i < kIntegers; ++i)
        s.WriteU32(i);
    for (auto _ : state) {
        // Without going back to the start, the second pass would begin where the first one stopped
        // reading.
        s.Seek(0, kSeekBegin);
        // The sum exceeds 32 bits and wraps, which is well defined for unsigned values; it only
        // keeps the reads from being dropped.
        uint32_t sum = 0;
        for (uint32_t i = 0; i < kIntegers; ++i)
            sum += s.ReadU32();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kIntegers));
}
BENCHMARK(BM_BufferStreamReadU32);

void BM_BufferStreamMixedU8U16(benchmark::State& state) {
    for (auto _ : state) {
        TBufferStream s;
        for (uint32_t i = 0; i < kIntegers; ++i) {
            s.WriteU8(static_cast<uint8_t>(i));
            s.WriteU16(static_cast<uint16_t>(i));
        }
        s.Seek(0, kSeekBegin);
        uint32_t sum = 0;
        for (uint32_t i = 0; i < kIntegers; ++i)
            sum += s.ReadU8() + s.ReadU16();
        benchmark::DoNotOptimize(sum);
    }
    // Each step counts as four items: two writes and two reads.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kIntegers * 4));
}
BENCHMARK(BM_BufferStreamMixedU8U16);

// About 1 MB of UTF-16LE CSV: records of four fields, one quoted with a doubled quote.
const std::string& CsvBytes() {
    static const std::string bytes = [] {
        std::u16string text;
        // size() counts 16-bit units, hence the doubling. A record is 22 units or 44 bytes, and
        // its quoted field reads 名前,"x" once unescaped.
        for (int i = 0; text.size() * 2 < kTextBytes; ++i)
            text += u"flag" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                    u",1,\"名前,\"\"x\"\"\",値\r\n";
        std::string out;
        for (char16_t c : text) {
            // Low byte first, as UTF-16LE needs: U+540D becomes 0D 54. No byte order mark is
            // written.
            out.push_back(static_cast<char>(c & 0xFF));
            out.push_back(static_cast<char>(c >> 8));
        }
        return out;
    }();
    return bytes;
}

// Reads the stream from its current position to the end and returns the number of NextLine calls.
// One vector serves all records.
size_t TokenizeAll(TStream& stream) {
    TCsvTokenizer csv;
    csv.SetStream(&stream);
    std::vector<std::u16string> fields;
    size_t records = 0;
    while (!csv.AtEnd()) {
        csv.NextLine(fields);
        ++records;
    }
    return records;
}

void BM_CsvFromMemory(benchmark::State& state) {
    const std::string& bytes = CsvBytes();
    for (auto _ : state) {
        // The cast is there because the constructor takes a non-const pointer; the shared bytes
        // are only read here.
        TBufferStream s(const_cast<char*>(bytes.data()), static_cast<uint32_t>(bytes.size()), kEncodingUtf16);
        benchmark::DoNotOptimize(TokenizeAll(s));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_CsvFromMemory);

void BM_CsvFromFile(benchmark::State& state) {
    const std::string& bytes = CsvBytes();
    // mkstemp writes the final name over the X characters, so this must be a writable array, and
    // the path can be converted only afterwards.
    char path[] = "/tmp/ksb_core_bench_XXXXXX";
    int fd = ::mkstemp(path);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        state.SkipWithError("cannot write the CSV file");
        return;
    }
    ::close(fd);
    const std::u16string sys_path = FromHostPath(path);
    for (auto _ : state) {
        // Opening the file anew is part of every timed pass, so the file must stay until the loop
        // is over.
        TFileStream f(kEncodingUtf16);
        f.Open(sys_path, kFileOpenRead);
        benchmark::DoNotOptimize(TokenizeAll(f));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    std::remove(path);
}
BENCHMARK(BM_CsvFromFile);

}  // namespace

BENCHMARK_MAIN();
