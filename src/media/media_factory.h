// TMediaFactory: the program's file system with the operations that make media from
// resource names: ARGB images (with an optional alpha companion), grey masks and sounds
// (through the sound factory it holds).
#pragma once
#include "graphics/graphic_factory.h"
#include <cstdint>
#include <memory>
#include <string>

#include "resource/file_system.h"

class TArgbImageBase;
class TGreyMask;
class TImageLoadOptions;
class TSoundFactory;
class TStaticSound;

class TMediaFactory : public TFileSystem, public TImageFactory {
public:
    TMediaFactory();
    ~TMediaFactory() override;

    virtual std::unique_ptr<TArgbImageBase> CreateImage(const std::u16string& name, bool with_alpha);
    std::unique_ptr<TArgbImageBase>
    CreateImageWith(const std::u16string& name, const TImageLoadOptions* options, bool with_alpha) override;
    virtual std::unique_ptr<TGreyMask> CreateMask(const std::u16string& name);
    // Takes the factory; owned says whether the media factory deletes it.
    virtual void SetSoundFactory(TSoundFactory* factory, bool owned);
    // A sound from a plain file or an archive member, or null.
    virtual std::unique_ptr<TStaticSound> CreateSound(const std::u16string& name);
    // A sound made from the bytes of a whole file or an archive member, or null.
    std::unique_ptr<TStaticSound> CreateSoundFromBytes(const MemoryBlock& bytes);

    TSoundFactory* GetSoundFactory() const { return sound_factory_; }

private:
    TSoundFactory* sound_factory_ = nullptr;
    bool owns_factory_ = false;
};

// The name of a picture's alpha companion: "a" before the last "." (or at the end).
std::u16string AlphaCompanionName(const std::u16string& name);

// The program's file system when it is a media factory, else null.
TMediaFactory* GetMediaFactory();
