// TAcmConverter: the pull converter from any supported WAVE data to a PCM output format
// (decode, then channel and rate conversion). A subclass supplies the compressed bytes.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "media/wave_decoders.h"
#include "media/wave_format.h"

class TAcmConverter {
public:
    TAcmConverter();
    virtual ~TAcmConverter();
    TAcmConverter(const TAcmConverter&) = delete;
    TAcmConverter& operator=(const TAcmConverter&) = delete;

    // The conversion to open: source and destination formats and the output block size.
    void SetFormats(const TWaveFormat& source, const TWaveFormat& destination, uint32_t output_block_bytes);
    // Total compressed bytes the source holds (the data chunk), and how many source frames
    // are real (the "fact" count: the rest of the last block is padding).
    void SetSourceTotal(uint32_t bytes) { total_source_ = bytes; }
    void SetSourceFrames(uint32_t frames) { frame_limit_ = frames; }

    // Opens the conversion; false for a source kind we cannot decode or an output that is
    // not PCM 8/16-bit mono/stereo. flags are kept for the caller's sake and unused.
    virtual bool Open(uint32_t flags);
    virtual void Close();
    // Delivers up to bytes of output (null destination discards); fewer only at the end of
    // the source or when the source turns out damaged (what came before is still delivered).
    virtual uint32_t Convert(void* destination, uint32_t bytes);
    // Supplies up to bytes of compressed source; 0 at its end.
    virtual uint32_t ReadSource(void* destination, uint32_t bytes) = 0;

    bool IsOpen() const { return decoder_ != nullptr; }
    uint32_t SourceBlockBytes() const { return static_cast<uint32_t>(source_block_.size()); }

    // Output frames that n source frames convert into between the two rates.
    static uint64_t ConvertedFrames(uint64_t source_frames, uint32_t source_rate, uint32_t output_rate);

private:
    bool Refill();
    void Generate();
    void DecodeKept(bool final_block);

    TWaveFormat source_format_;
    TWaveFormat output_format_;
    uint32_t output_block_bytes_ = 0;
    std::unique_ptr<TWaveDecoder> decoder_;
    std::vector<uint8_t> source_block_;
    uint32_t kept_ = 0;      // source bytes kept at the block start from the last round
    uint32_t consumed_ = 0;  // source bytes read in all
    uint32_t total_source_ = 0xFFFFFFFFu;
    uint32_t frame_limit_ = 0xFFFFFFFFu;
    std::vector<uint8_t> output_;  // converted bytes not yet delivered
    size_t output_pos_ = 0;
    std::vector<int16_t> decoded_;  // decoded source frames from decoded_base_ on
    uint64_t decoded_base_ = 0;
    uint64_t decoded_total_ = 0;
    uint64_t out_frame_ = 0;  // next output frame
    bool source_ended_ = false;
    bool failed_ = false;
};
