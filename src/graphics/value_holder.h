// TValueHolder: a sprite definition compiled from a WSD file: its textures (loaded through a
// resource set), its characters built from texture chips, and its animations as step lists.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/chip_character.h"
#include "graphics/wsd_reader.h"

class TArgbImageBase;
class TResourceSet;
class TStream;

class TValueHolder {
public:
    // Counts above this, and chips above it in all, are taken as a malformed file rather than
    // allocated.
    static constexpr int32_t kMaxCount = 65536;

    TValueHolder() = default;
    TValueHolder(const TValueHolder&) = delete;
    TValueHolder& operator=(const TValueHolder&) = delete;

    virtual TArgbImageBase* LoadTexture(const std::u16string& folder, const std::u16string& file);
    virtual void ReleaseTexture(TArgbImageBase*) {}
    // Replaces the content with the compiled text; false (content kept) unless it is a WSD text
    // whose counts, and chips in all, are within kMaxCount. Negative counts load as none.
    virtual bool ParseWsd(TStream* stream, const std::u16string& folder);
    // Texture names resolve against the loader's base, as the folder passed on is empty.
    virtual bool LoadFile(const std::u16string& fileName);
    virtual bool LoadFileWith(const std::u16string& fileName, TResourceSet* loader);
    virtual void Clear();
    virtual ~TValueHolder();

    // The buffer sizes of all loaded textures.
    uint32_t TextureBytes() const;

    std::u16string name;
    std::vector<TArgbImageBase*> textures;  // owned by the loader
    std::vector<std::unique_ptr<TChipCharacter>> characters;
    std::vector<std::unique_ptr<std::vector<TAnimStepParam>>> animations;
    TResourceSet* textureLoader = nullptr;
};
