/*
 * Loads a sound as one kind and, if that fails, as the other, so callers need not know the format.
 */
#include "media/sound_factory.h"

#include "media/ogg_sound.h"

namespace {
std::unique_ptr<TStaticSound> MakeKind(bool ogg) {
    if (ogg)
        return std::make_unique<TOggSound>();
    return std::make_unique<TStaticSound>();
}
}  // namespace

template <typename Load>
std::unique_ptr<TStaticSound> TSoundFactory::Create(Load load) {
    bool ogg = ogg_first_ != 0;
    auto sound = MakeKind(ogg);
    if (load(*sound))
        return sound;
    // The retry uses a fresh object. With Ogg first and WAVE data, success here turns the flag to
    // 0, so the next WAVE loads at once; if both fail, the flag stays.
    sound = MakeKind(!ogg);
    if (load(*sound)) {
        ogg_first_ = ogg ? 0 : 1;
        return sound;
    }
    return nullptr;
}

std::unique_ptr<TStaticSound> TSoundFactory::CreateFromFile(const std::u16string& name) {
    return Create([&](TStaticSound& s) { return s.LoadFile(name, kFactoryVoices); });
}

std::unique_ptr<TStaticSound> TSoundFactory::CreateFromMemory(const void* data, uint32_t size) {
    return Create([&](TStaticSound& s) { return s.LoadMemory(data, size, kFactoryVoices); });
}
