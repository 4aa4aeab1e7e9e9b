/*
 * Compiles a WSD text into textures, characters assembled from chips, and animation step lists.
 * LoadFile opens the file and consumes its byte order mark; ParseWsd then checks the kind and the
 * counts before it clears anything, so a refused file leaves the three lists untouched. Textures
 * are loaded before characters because chips refer to them by index. The holder keeps only
 * pointers to textures and hands them to ReleaseTexture in Clear.
 */
#include "graphics/value_holder.h"

#include <algorithm>

#include "core/stream.h"
#include "graphics/argb_image.h"
#include "graphics/rect.h"
#include "graphics/resource_set.h"
#include "resource/file_system.h"

namespace {
constexpr uint16_t kByteOrderMark = 0xFEFF;
constexpr size_t kChipFields = 7;
}  // namespace

// During destruction the virtual calls inside Clear resolve to this class, so a derived class with
// its own ReleaseTexture must call Clear in its own destructor.
TValueHolder::~TValueHolder() { Clear(); }

TArgbImageBase* TValueHolder::LoadTexture(const std::u16string& folder, const std::u16string& file) {
    if (!textureLoader)
        return nullptr;
    textureLoader->SetFolder(folder);
    return textureLoader->LoadSpec(file);
}

bool TValueHolder::ParseWsd(TStream* stream, const std::u16string& folder) {
    TWsdReader reader;
    reader.Load(stream);
    reader.SetSection(u"FileInfo");
    if (reader.GetString(u"kind", u"") != u"WSD")
        return false;
    // A negative count means none (characters and animations are skipped unless the count is
    // positive, and a texture list cannot be sized by one); only a huge count refuses the file.
    const int32_t numTexture = std::max(reader.GetInt(u"numTexture", 0), 0);
    const int32_t numCharacter = std::max(reader.GetInt(u"numCharactor", 0), 0);
    const int32_t numAnimation = std::max(reader.GetInt(u"numAnimation", 0), 0);
    if (numTexture > kMaxCount || numCharacter > kMaxCount || numAnimation > kMaxCount)
        return false;
    // Every chip a character counts is made, listed or not: the counts together are bounded, so
    // that a short file cannot ask for millions of them.
    int64_t totalChips = 0;
    // This pass only adds up chips. Two characters with 40000 each make 80000, above 65536, and
    // the file is refused. The sum is 64-bit because 65536 characters of 65536 chips would
    // overflow 32 bits.
    for (int32_t c = 0; c < numCharacter; ++c) {
        reader.SetSection(u"Charactor_" + NumberText(c));
        totalChips += std::clamp(reader.GetInt(u"numChip", 0), 0, kMaxCount);
    }
    if (totalChips > kMaxCount)
        return false;
    Clear();

    reader.SetSection(u"Texture");
    textures.resize(static_cast<size_t>(numTexture));
    // A texture that fails to load still takes its slot as null, which keeps the later indices
    // aligned with the File numbers.
    for (int32_t i = 0; i < numTexture; ++i)
        textures[i] = LoadTexture(folder, reader.GetString(u"File" + NumberText(i), u""));

    characters.reserve(static_cast<size_t>(numCharacter));
    for (int32_t c = 0; c < numCharacter; ++c) {
        auto character = std::make_unique<TChipCharacter>();
        reader.SetSection(u"Charactor_" + NumberText(c));
        // Must be the same clamp as in the counting pass, or the checked total would not bound
        // what is made here.
        const int32_t numChip = std::clamp(reader.GetInt(u"numChip", 0), 0, kMaxCount);
        for (int32_t j = 0; j < numChip; ++j)
            character->chips.push_back(std::make_unique<TImageSprite>());
        for (int32_t j = 0; j < numChip; ++j) {
            const std::vector<std::u16string> list = reader.GetList(u"Chip" + NumberText(j));
            if (list.size() < kChipFields)
                break;  // the remaining chips keep their defaults
            int32_t v[kChipFields];
            // Fields are texture index, x, y, then source left, top, width and height: 2, 10, 20,
            // 32, 0, 16, 16 puts texture 2 at (10, 20) with source rectangle 32, 0, 48, 16.
            // Further fields are ignored.
            for (size_t k = 0; k < kChipFields; ++k)
                v[k] = ParseAutoBaseInt(list[k]);
            TImageSprite& chip = *character->chips[static_cast<size_t>(j)];
            // A texture index outside the File list gives a chip without a picture.
            chip.SetImage(v[0] >= 0 && v[0] < numTexture ? textures[static_cast<size_t>(v[0])] : nullptr);
            chip.MoveTo(v[1], v[2]);
            chip.SetSourceRect(TRect{v[3], v[4], SaturatedSum(v[3], v[5]), SaturatedSum(v[4], v[6])});
        }
        characters.push_back(std::move(character));
    }

    animations.reserve(static_cast<size_t>(numAnimation));
    for (int32_t a = 0; a < numAnimation; ++a) {
        reader.SetSection(u"Animation_" + NumberText(a));
        reader.GetString(u"comment", u"");
        auto steps = std::make_unique<std::vector<TAnimStepParam>>();
        // Steps have no count: the first missing or empty entry ends the list. A step that does
        // not compile is dropped, so later ones move up an index.
        for (int32_t s = 0;; ++s) {
            const std::vector<std::u16string> list = reader.GetList(u"Step" + NumberText(s));
            if (list.empty())
                break;
            if (auto step = CompileWsdStep(list))
                steps->push_back(*step);
        }
        animations.push_back(std::move(steps));
    }
    return true;
}

bool TValueHolder::LoadFile(const std::u16string& fileName) {
    name = fileName;
    if (!gFileSystem)
        return false;
    std::unique_ptr<TStream> stream = gFileSystem->Open(fileName);
    if (!stream || stream->ReadU16() != kByteOrderMark)
        return false;
    return ParseWsd(stream.get(), u"");
}

// The loader is set before parsing, which needs it for textures, and stays in place for later
// LoadFile calls.
bool TValueHolder::LoadFileWith(const std::u16string& fileName, TResourceSet* loader) {
    textureLoader = loader;
    return LoadFile(fileName);
}

void TValueHolder::Clear() {
    // Null slots are passed on too, so an override of ReleaseTexture has to accept null.
    for (TArgbImageBase* texture : textures)
        ReleaseTexture(texture);
    textures.clear();
    characters.clear();
    animations.clear();
}

uint32_t TValueHolder::TextureBytes() const {
    uint32_t total = 0;
    for (const TArgbImageBase* texture : textures)
        if (texture)
            total += texture->Size();
    return total;
}
