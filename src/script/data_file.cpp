/*
 * Checks the stream's size against the cap before allocating, then fills a local buffer that
 * reaches the caller only once complete.
 */
#include "script/data_file.h"

#include "core/stream.h"
#include "resource/file_system.h"

bool ReadDataFile(TFileSystem& files, const std::u16string& name, std::vector<uint8_t>& out, uint32_t cap) {
    out.clear();
    std::unique_ptr<TStream> stream = files.Open(name);
    if (!stream)
        return false;
    const uint32_t size = stream->Size();
    if (size > cap || !stream->Seek(0, kSeekBegin))
        return false;
    std::vector<uint8_t> bytes(size);
    // A zero-length file skips the read and still succeeds.
    if (size != 0 && stream->Read(bytes.data(), size) != size)
        return false;
    out = std::move(bytes);
    return true;
}
