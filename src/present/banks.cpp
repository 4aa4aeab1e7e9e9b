/*
 * Keeps shared pictures, grey masks and sprite definitions in banks, so that a second request made
 * with the same parameters gets the object already there. A request looks for a matching entry and
 * holds it, or else loads the object and puts a new entry at the front; the bank owns the object
 * and callers get a plain pointer that they give back through a release. Saving writes how an
 * object was asked for, not its content, and loading asks for it again. Sprite definitions take
 * their textures from the surface bank, which therefore has to outlive them. The stage host here
 * answers from the global system, with fallbacks for when there is none.
 */
#include "present/banks.h"

#include <cstdio>
#include <string>

#include "core/error.h"
#include "core/serializer.h"
#include "core/wide_string.h"
#include "engine/core.h"
#include "engine/system.h"
#include "graphics/argb_image.h"
#include "graphics/graphic_factory.h"
#include "graphics/grey_mask.h"
#include "resource/dib.h"
#include "resource/file_system.h"

namespace {

constexpr char16_t kFillSurfaceName[] = u"FillSurface";

// Every field counts, whatever the flags say: two requests that differ only in index get separate
// entries.
bool SameTrans(const TImageLoadOptions& a, const TImageLoadOptions& b) {
    return a.flags == b.flags && a.colour == b.colour && a.index == b.index;
}

std::unique_ptr<TArgbImageBase> LoadSurface(const std::u16string& name, const TImageLoadOptions& trans) {
    TImageFactory* factory = GetImageFactory();
    return factory ? factory->CreateImageWith(name, &trans, true) : nullptr;
}

// A bank reference that is its entry's name alone: "Enable", then "Name" when set. Loading
// acquires the name again; one that no longer loads shows the picture box.
template <typename T, typename Acquire>
void SerializeNamedReference(TSerializer& archive, const char16_t* section, const std::u16string* held,
                             T*& object, TStageHost& host, Acquire acquire) {
    TSerialSection mark(archive, section);
    if (archive.IsStoring()) {
        // With no entry behind the object only a 0 is written and no name follows, which is why
        // the reader asks for the name only after a nonzero byte.
        archive.WriteByte(u"Enable", held ? 1 : 0);
        if (held)
            archive.WriteWString(u"Name", *held);
    } else {
        // The old pointer is overwritten, not released, so a reference held through it has to be
        // given back before loading.
        object = nullptr;
        if (archive.ReadByte(u"Enable") != 0) {
            const std::u16string name = archive.ReadWString(u"Name");
            // This takes a new reference for the loaded object. When it fails, the object stays
            // null and loading goes on after the picture box.
            object = acquire(name);
            if (!object)
                host.ShowError(ErrorBoxCode::kImageOpen, name);
        }
    }
    mark.Close();
}

// Alpha when a 32-bit picture carries any, else grey: a 32-bit picture written without
// alpha (all zero) would otherwise give an empty mask.
bool DibHasAlpha(TDib& dib) {
    if (dib.BitCount() != 32)
        return false;
    for (int y = 0; y < dib.Height(); ++y) {
        const uint8_t* row = dib.Row(y);
        // Four bytes a pixel with alpha last, so pixel 2 is tested at byte 11. One nonzero alpha
        // byte anywhere settles it, so a fully opaque picture counts as having alpha too.
        for (int x = 0; x < dib.Width(); ++x)
            if (row[size_t(x) * 4 + 3] != 0)
                return true;
    }
    return false;
}

std::unique_ptr<TDibGreyMask> LoadMask(const std::u16string& name) {
    if (!gFileSystem)
        return nullptr;
    std::unique_ptr<TDib> dib = gFileSystem->LoadDib(name);
    if (!dib)
        return nullptr;
    auto mask = std::make_unique<TDibGreyMask>();
    // The flag picks the channel the mask is made from: alpha when true, grey when false.
    if (!mask->CreateFromDibChannel(*dib, DibHasAlpha(*dib)))
        return nullptr;
    return mask;
}

}  // namespace

// Names the entry by its quoted name, or as "id 7" when it has none. The holder count is printed
// only for a release by the script.
void ReportRefusedRelease(const char* bank, const std::u16string& name, int32_t id, int32_t holders,
                          bool byScript) {
    const std::string what = name.empty() ? "id " + std::to_string(id) : "\"" + Utf16ToUtf8(name) + "\"";
    if (byScript)
        std::fprintf(stderr, "ksb: %s: release of %s refused: the script holds no reference of it, %d %s\n",
                     bank, what.c_str(), holders,
                     holders == 1 ? "object still shows it" : "objects still show it");
    else
        std::fprintf(stderr, "ksb: %s: release of %s refused: no object holds it\n", bank, what.c_str());
}

// ---- the system as the stage's host ----

void TSystemStageHost::ShowError(ErrorBoxCode code, const std::u16string& text) {
    if (gSystem)
        gSystem->ShowError(code, text);
}

TSize TSystemStageHost::ScreenSize() const { return gSystem ? gSystem->Settings().screen_size : TSize{}; }

bool TSystemStageHost::Closing() const { return gSystem && gSystem->Closing(); }

// Reads 0 until both the system and its core exist.
uint32_t TSystemStageHost::GameTime() {
    return gSystem && gSystem->Core() ? gSystem->Core()->GetGameTime() : 0;
}

// Returns a reference, so there is no null to hand back: a missing system, a missing set and a set
// of another type all end in the error. The line after it relies on the error call not returning.
TBankSet& TSystemStageHost::Banks() {
    auto* set = gSystem ? dynamic_cast<TBankSet*>(gSystem->BankSet()) : nullptr;
    if (!set)
        ThrowErrorMessage(kErrorSectionMismatch, u"no bank set");
    return *set;
}

// ---- surfaces ----

TSurfaceBank::TSurfaceBank(Loader loader) : TBankList("SurfaceBank", 0, kBudget), loader_(std::move(loader)) {
    // A loader passed in replaces the image factory altogether; only an empty one falls back to
    // it.
    if (!loader_)
        loader_ = LoadSurface;
}

// The sides are tested first, so two negative sides cannot pass through a positive product. The
// area is worked out in 64 bits, where the product of two 32-bit sides cannot overflow.
bool TSurfaceBank::SizeAllowed(int32_t width, int32_t height) {
    return width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide &&
           int64_t{width} * height <= kMaxPixels;
}

// The loading options are part of the key: one picture asked for with two transparent colours has
// two entries. Filled surfaces are skipped, as they are found by size and colour.
TSurfaceBank::Entry* TSurfaceBank::FindByName(const std::u16string& name, const TImageLoadOptions& trans) {
    for (Entry& e : entries_)
        if (!e.plain && e.name == name && SameTrans(e.trans, trans))
            return &e;
    return nullptr;
}

TSurfaceBank::Entry* TSurfaceBank::FindBySize(uint32_t color, int32_t width, int32_t height, int32_t alpha) {
    for (Entry& e : entries_)
        if (e.plain && e.name.empty() && e.color == color && e.width == width && e.height == height &&
            e.alpha == alpha)
            return &e;
    return nullptr;
}

TArgbImageBase* TSurfaceBank::AcquireByName(const std::u16string& name, const TImageLoadOptions& trans) {
    if (Entry* e = FindByName(name, trans)) {
        Hold(*e);
        return e->object.get();
    }
    std::unique_ptr<TArgbImageBase> image = loader_(name, trans);
    // A failed load leaves no entry behind, so the next request for the name tries the loader
    // again.
    if (!image)
        return nullptr;
    Entry entry;
    // The caller is an object that shows the picture, so the entry starts with one reference and
    // one holder.
    entry.references = entry.holders = 1;
    entry.name = name;
    entry.trans = trans;
    // The size has to be read before the move on the next line, which leaves image null.
    entry.size = image->Size();
    entry.object = std::move(image);
    return AddFront(std::move(entry), true).object.get();
}

TArgbImageBase* TSurfaceBank::AcquireBySize(uint32_t color, int32_t width, int32_t height, int32_t alpha) {
    // Tested before the lookup and the allocation, so sizes read from an archive are checked here
    // too.
    if (!SizeAllowed(width, height))
        return nullptr;
    if (Entry* e = FindBySize(color, width, height, alpha)) {
        Hold(*e);
        return e->object.get();
    }
    auto image = std::make_unique<TArgbImageBase>();
    if (!image->CreateFilled(width, height, color))
        return nullptr;
    Entry entry;
    entry.references = entry.holders = 1;
    entry.plain = true;
    entry.color = color;
    entry.width = width;
    entry.height = height;
    // Alpha only tells entries apart and goes into saves; the fill above used color alone.
    entry.alpha = alpha;
    entry.size = image->Size();
    entry.object = std::move(image);
    return AddFront(std::move(entry), true).object.get();
}

// Finds only what is already in the bank: an id does not say how to make the picture, so an
// unknown one gives null instead of a load.
TArgbImageBase* TSurfaceBank::AddRefById(int32_t id) {
    Entry* e = FindById(id);
    if (!e)
        return nullptr;
    Hold(*e);
    return e->object.get();
}

// Takes no reference, so no release answers it. A hit only moves the entry to the front, and a
// miss adds an entry without setting its counts.
bool TSurfaceBank::Preload(const std::u16string& name, const TImageLoadOptions& trans) {
    if (Entry* e = FindByName(name, trans)) {
        MoveToFront(e);
        return true;
    }
    std::unique_ptr<TArgbImageBase> image = loader_(name, trans);
    if (!image)
        return false;
    Entry entry;
    entry.name = name;
    entry.trans = trans;
    entry.size = image->Size();
    entry.object = std::move(image);
    AddFront(std::move(entry), true);
    return true;
}

bool TSurfaceBank::Release(const TArgbImageBase* object) { return ReleaseEntry(FindByObject(object)); }

// The options must be those the picture was acquired with, or the lookup misses it. This gives
// back the script's reference, whereas Release gives back an object's.
bool TSurfaceBank::ReleaseByName(const std::u16string& name, const TImageLoadOptions& trans) {
    return ReleaseScriptRef(FindByName(name, trans));
}

// Saves the creation parameters and acquires the picture again on loading, so objects that shared
// a picture share it again.
void TSurfaceBank::Serialize(TSerializer& archive, TArgbImageBase*& object, TStageHost& host) {
    TSerialSection section(archive, u"SurfaceBank");
    // The creation parameters, the same fields both ways.
    std::u16string name;
    int32_t transFlag = 0, transColor = 0, transIndex = -1, width = 0, height = 0, alpha = 0;
    uint32_t color = 0;
    // One list serves both directions, so the order and width of the fields cannot drift apart
    // between saving and loading.
    auto fields = [&] {
        archive.SerializeWString(u"cName", name);
        archive.SerializeInt16(u"cTransFlag", transFlag);
        archive.SerializeInt32(u"cTransColor", transColor);
        archive.SerializeInt16(u"cTransIndex", transIndex);
        archive.SerializeColor(u"cColor", color);
        archive.SerializeCompactInt(u"cWidth", width);
        archive.SerializeCompactInt(u"cHeight", height);
        archive.SerializeInt16(u"cAlpha", alpha);
    };
    if (archive.IsStoring()) {
        Entry* e = FindByObject(object);
        archive.WriteByte(u"Enable", e ? 1 : 0);
        if (e) {
            // The empty name is what marks a filled surface in the archive: loading chooses
            // between size and name by it.
            name = e->plain ? std::u16string() : e->name;
            transFlag = e->trans.flags;
            transColor = static_cast<int32_t>(e->trans.colour);
            transIndex = e->trans.index;
            color = e->color;
            width = e->width;
            height = e->height;
            alpha = e->alpha;
            fields();
        }
        section.Close();
        return;
    }
    object = nullptr;
    if (archive.ReadByte(u"Enable") != 0) {
        fields();
        if (name.empty()) {
            // A saved 64 by 32 fill comes back through the same lookup as a fresh request, so it
            // joins an equal entry if there is one. Sides outside the allowed range give null and
            // the box below.
            object = AcquireBySize(color, width, height, alpha);
            if (!object)
                host.ShowError(ErrorBoxCode::kImageOpen, kFillSurfaceName);
        } else {
            TImageLoadOptions trans;
            // The flags went through a 16-bit field and a signed variable; the cast restores the
            // bits, so a value read back as -32768 is 0x8000 again.
            trans.flags = static_cast<uint16_t>(transFlag);
            trans.colour = static_cast<uint32_t>(transColor);
            trans.index = transIndex;
            object = AcquireByName(name, trans);
            if (!object)
                host.ShowError(ErrorBoxCode::kImageOpen, name);
        }
    }
    section.Close();
}

// ---- alpha channels ----

TAlphaChBank::TAlphaChBank(Loader loader) : TBankList("AlphaChBank", 0, kBudget), loader_(std::move(loader)) {
    if (!loader_)
        loader_ = LoadMask;
}

// The name alone is the key, as masks have no loading options.
TDibGreyMask* TAlphaChBank::AcquireByName(const std::u16string& name) {
    for (Entry& e : entries_)
        if (e.name == name) {
            Hold(e);
            return e.object.get();
        }
    std::unique_ptr<TDibGreyMask> mask = loader_(name);
    if (!mask)
        return nullptr;
    Entry entry;
    entry.references = entry.holders = 1;
    entry.name = name;
    entry.size = mask->Size();
    entry.object = std::move(mask);
    return AddFront(std::move(entry), true).object.get();
}

bool TAlphaChBank::Release(const TDibGreyMask* object) { return ReleaseEntry(FindByObject(object)); }

void TAlphaChBank::Serialize(TSerializer& archive, TDibGreyMask*& object, TStageHost& host) {
    // The name is looked at only when storing. On loading, acquiring may change the list, but the
    // pointer into it is not used then.
    const Entry* e = FindByObject(object);
    SerializeNamedReference(archive, u"AlphaChBank", e ? &e->name : nullptr, object, host,
                            [this](const std::u16string& name) { return AcquireByName(name); });
}

// ---- sprite definitions ----

TArgbImageBase* TSpdDefinition::LoadTexture(const std::u16string& folder, const std::u16string& file) {
    if (!surfaces_ || file.empty())
        return nullptr;
    // A texture name may carry loading options after a ";", as any picture spec does.
    TGraphicFactoryBase spec;
    // Splits the text into a name and options; one with options but no name is refused, as there
    // is no file to load.
    if (!spec.SetSpec(file) || spec.name.empty())
        return nullptr;
    // Folder "a" and name "b.png" give "a\b.png"; without a folder the name is used as it stands.
    const std::u16string path = folder.empty() ? spec.name : folder + u"\\" + spec.name;
    // The texture shares its entry with any picture of the same path and options. Each one
    // acquired here has to go back through ReleaseTexture once.
    return surfaces_->AcquireByName(path, spec.options);
}

void TSpdDefinition::ReleaseTexture(TArgbImageBase* texture) {
    if (surfaces_ && texture)
        surfaces_->Release(texture);
}

// The surface bank is borrowed, not owned, and its pointer goes into each definition that Load
// makes from a file.
TSpdBank::TSpdBank(TSurfaceBank* surfaces, Loader loader)
    : TBankList("SpdBank", kFirstId, kBudget), surfaces_(surfaces), loader_(std::move(loader)) {}

// With a loader set, its answer is final: a null from it is not followed by a try at the file.
std::unique_ptr<TValueHolder> TSpdBank::Load(const std::u16string& name) {
    if (loader_)
        return loader_(name);
    auto definition = std::make_unique<TSpdDefinition>(surfaces_);
    if (!definition->LoadFile(name))
        return nullptr;
    return definition;
}

TSpdBank::Entry* TSpdBank::FindByName(const std::u16string& name) {
    for (Entry& e : entries_)
        if (e.name == name)
            return &e;
    return nullptr;
}

// The script's way in: it picks the id itself. If id 3 holds "a" and is asked for again as "a",
// the entry gains a reference but no holder; asked for as "b", it gives up the script's reference
// and a new entry gets id 3.
TValueHolder* TSpdBank::AcquireByName(int32_t id, const std::u16string& name) {
    if (Entry* e = FindById(id)) {
        if (e->name == name) {
            ++e->references;
            return e->object.get();
        }
        // This comes before the load, so the script's reference to the old definition is gone even
        // when the new one cannot be loaded.
        ReleaseScriptRef(e);
    }
    std::unique_ptr<TValueHolder> definition = Load(name);
    if (!definition)
        return nullptr;
    // The old entry keeps its id only until it is evicted; the new one is found first.
    Entry entry;
    entry.id = id;
    // One reference and no holder: it belongs to the script, not to an object showing the sprite.
    entry.references = 1;
    entry.name = name;
    entry.size = definition->TextureBytes();
    entry.object = std::move(definition);
    return AddFront(std::move(entry), false).object.get();
}

// An object's way in, taking either a file name or "<SPD:id>" for a definition the script has
// loaded.
TValueHolder* TSpdBank::ParseDefinition(const std::u16string& name) {
    static constexpr std::u16string_view kPrefix = u"<SPD:";
    if (name.starts_with(kPrefix)) {
        const size_t close = name.find(u'>');
        if (close == std::u16string::npos)
            return nullptr;
        // For "<SPD:12>" the bracket is at 7 and the prefix is 5 long, so two characters are read:
        // "12". The prefix holds no closing bracket, so the length cannot go below zero. Text
        // after the bracket is ignored.
        const int32_t id =
            ParseAutoBaseInt(std::u16string_view(name).substr(kPrefix.size(), close - kPrefix.size()));
        if (Entry* e = FindById(id)) {
            Hold(*e);
            return e->object.get();
        }
    } else if (Entry* e = FindByName(name)) {
        Hold(*e);
        return e->object.get();
    }
    std::unique_ptr<TValueHolder> definition = Load(name);
    if (!definition)
        return nullptr;
    Entry entry;
    entry.references = entry.holders = 1;
    entry.name = name;
    entry.size = definition->TextureBytes();
    entry.object = std::move(definition);
    return AddFront(std::move(entry), true).object.get();
}

bool TSpdBank::ReleaseByObject(const TValueHolder* object) { return ReleaseEntry(FindByObject(object)); }

bool TSpdBank::ReleaseById(int32_t id) { return ReleaseScriptRef(FindById(id)); }

// Only the name is saved, not the id. Loading goes through ParseDefinition, so the object gets the
// first entry of that name, or a freshly loaded one.
void TSpdBank::Serialize(TSerializer& archive, TValueHolder*& object, TStageHost& host) {
    const Entry* e = FindByObject(object);
    SerializeNamedReference(archive, u"SpdBank", e ? &e->name : nullptr, object, host,
                            [this](const std::u16string& name) { return ParseDefinition(name); });
}

// ---- the set ----

TBankSet::TBankSet(TSurfaceBank::Loader surfaceLoader, TAlphaChBank::Loader alphaLoader,
                   TSpdBank::Loader spdLoader)
    : surfaces_(std::move(surfaceLoader)), alphas_(std::move(alphaLoader)),
      spds_(std::make_unique<TSpdBank>(&surfaces_, std::move(spdLoader))) {}

// Definitions point into the surface bank and give textures back through it, so they go while it
// still stands, whatever order the members are declared in.
TBankSet::~TBankSet() { spds_.reset(); }

// Definitions go first here too, while the surfaces they refer to are still in their bank.
void TBankSet::Clear() {
    spds_->Clear();
    alphas_.Clear();
    surfaces_.Clear();
}

// Sprite definitions are not trimmed, so the textures they hold stay referenced.
void TBankSet::Trim() {
    surfaces_.Trim();
    alphas_.Trim();
}

// The budget is passed whole to each of the two banks, not divided between them.
void TBankSet::Trim(uint32_t budget) {
    surfaces_.Trim(budget);
    alphas_.Trim(budget);
}

// Does nothing for null or for an object that is not a bank holder, since the cast gives null for
// both.
void TBankSet::ReleaseObjectResources(TGraphicObjectRole* object) {
    if (auto* holder = dynamic_cast<TBankHolder*>(object))
        holder->ReleaseResources();
}
