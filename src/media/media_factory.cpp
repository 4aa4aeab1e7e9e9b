/*
 * Creates images, masks and sounds from resource names, giving null when the main data cannot be
 * found or loaded. Pictures go through LoadDib; sounds go through Resolve, which yields either
 * bytes in memory or a file path. A sound factory, if set, makes the sounds in place of
 * TStaticSound.
 */
#include "media/media_factory.h"

#include <cstdint>

#include "graphics/argb_image.h"
#include "graphics/grey_mask.h"
#include "graphics/image_load_options.h"
#include "media/sound_factory.h"
#include "media/static_sound.h"
#include "resource/dib.h"
#include "resource/file_system.h"

TMediaFactory::TMediaFactory() = default;

TMediaFactory::~TMediaFactory() {
    if (owns_factory_)
        delete sound_factory_;
}

// Null when the global file system is unset or is not a media factory.
TMediaFactory* GetMediaFactory() { return dynamic_cast<TMediaFactory*>(gFileSystem); }

// Puts an a before the extension: pic.bmp becomes pica.bmp. A dot before the last slash belongs to
// a folder, so dir.x/pic becomes dir.x/pica.
std::u16string AlphaCompanionName(const std::u16string& name) {
    size_t dot = name.rfind(u'.');
    size_t slash = name.find_last_of(u"\\/");
    if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash))
        return name + u"a";
    return name.substr(0, dot) + u"a" + name.substr(dot);
}

std::unique_ptr<TArgbImageBase> TMediaFactory::CreateImage(const std::u16string& name, bool with_alpha) {
    return CreateImageWith(name, nullptr, with_alpha);
}

std::unique_ptr<TArgbImageBase> TMediaFactory::CreateImageWith(const std::u16string& name,
                                                               const TImageLoadOptions* options,
                                                               bool with_alpha) {
    std::unique_ptr<TDib> dib = LoadDib(name);
    if (!dib)
        return nullptr;
    auto image = std::make_unique<TArgbImageBase>();
    bool loaded = options ? image->LoadFromDib(*dib, *options) : image->LoadFromDib(*dib);
    if (!loaded)
        return nullptr;
    // The companion picture is looked for only when the image brought no alpha of its own; if it
    // is missing, the image is still returned.
    if (with_alpha && !image->HasAlphaChannel()) {
        if (std::unique_ptr<TDib> alpha = LoadDib(AlphaCompanionName(name)))
            image->LoadAlphaFromDib(*alpha);
    }
    return image;
}

std::unique_ptr<TGreyMask> TMediaFactory::CreateMask(const std::u16string& name) {
    std::unique_ptr<TDib> dib = LoadDib(name);
    if (!dib)
        return nullptr;
    auto mask = std::make_unique<TGreyMask>();
    if (!mask->CreateFromDib(*dib))
        return nullptr;
    return mask;
}

void TMediaFactory::SetSoundFactory(TSoundFactory* factory, bool owned) {
    // Setting the same factory again must not delete it; such a call only changes who owns it.
    if (owns_factory_ && sound_factory_ != factory)
        delete sound_factory_;
    sound_factory_ = factory;
    owns_factory_ = owned;
}

std::unique_ptr<TStaticSound> TMediaFactory::CreateSound(const std::u16string& name) {
    // Resolve works on a copy, and the file branches below use the path as it left it.
    std::u16string path = name;
    MemoryBlock member;
    TFilterFileInfo info{};
    if (!Resolve(path, &member, &info))
        return nullptr;
    // Bytes in memory take precedence over the path.
    if (member)
        return CreateSoundFromBytes(member);
    if (sound_factory_)
        return sound_factory_->CreateFromFile(path);
    auto sound = std::make_unique<TStaticSound>();
    if (!sound->LoadFile(path, kFactoryVoices))
        return nullptr;
    return sound;
}

std::unique_ptr<TStaticSound> TMediaFactory::CreateSoundFromBytes(const MemoryBlock& bytes) {
    if (!bytes)
        return nullptr;
    if (sound_factory_)
        return sound_factory_->CreateFromMemory(bytes.data(), static_cast<uint32_t>(bytes.size()));
    auto sound = std::make_unique<TStaticSound>();
    if (!sound->LoadMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), kFactoryVoices))
        return nullptr;
    return sound;
}
