// TSoundFactory: makes static sounds from a file or a memory block, trying Ogg Vorbis or
// WAVE first by its flag and flipping the flag when the other kind succeeds.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "media/static_sound.h"

class TSoundFactory {
public:
    explicit TSoundFactory(bool ogg_first = true) : ogg_first_(ogg_first ? 1 : 0) {}
    virtual std::unique_ptr<TStaticSound> CreateFromFile(const std::u16string& name);
    virtual std::unique_ptr<TStaticSound> CreateFromMemory(const void* data, uint32_t size);
    virtual ~TSoundFactory() = default;

    bool OggFirst() const { return ogg_first_ != 0; }

private:
    template <typename Load>
    std::unique_ptr<TStaticSound> Create(Load load);
    uint8_t ogg_first_;
};
