// Opens a GCA archive from the input, lists it and extracts every entry.
#include <vector>

#include "archive_fuzz_input.h"
#include "resource/gca_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzArchiveFile file;
    static std::shared_ptr<TzkGcfWorkArea> area(TzkGcfWorkArea::Create());
    // One reader for every input, as the filter reuses its cache entries.
    static TzkGCAArchive reader;
    static const bool ready = [] {
        reader.ShareBuffers(area);
        reader.SetReportHandler(ZkFilterReportHandler);
        // Take the built-in key when the index is enciphered, to reach the deciphering paths.
        reader.SetCipherEnabled(true);
        return true;
    }();
    (void)ready;
    reader.SetFileName(file.Hold(data, size));
    if (!reader.Open())
        return 0;
    std::vector<uint8_t> out;
    for (int i = 0; i < reader.GetEntryCount(); ++i) {
        (void)reader.GetEntryName(i);
        const uint64_t n = reader.GetEntrySize(i);
        if (n > kFuzzEntryLimit)
            continue;
        out.assign(static_cast<size_t>(n), 0);
        try {
            reader.ExtractEntry(i, out.data());
        } catch (const TzkException&) {}
    }
    return 0;
}
