// Opens a GCE archive from the input, lists it and extracts every entry.
#include <vector>

#include "archive_fuzz_input.h"
#include "resource/gce_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzArchiveFile file;
    // One reader for every input, as the filter reuses its cache entries.
    static TzkGCEArchive reader;
    static const bool ready = [] {
        reader.SetReportHandler(ZkFilterReportHandler);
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
