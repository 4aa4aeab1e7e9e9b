/*
 * Keeps decoded images in a flat list and returns the stored one when the same name and load
 * options are asked for again. Calls that take a specification first run SetSpec and then work
 * from name and options, so they share those members. Queued requests go through the same loading
 * path, a folder request setting the directory for the file requests behind it. The set owns its
 * images, and a pointer it hands out lasts until that entry is removed or the set is cleared.
 */
#include "graphics/resource_set.h"

#include "core/path.h"
#include "core/stream.h"
#include "graphics/argb_image.h"
#include "graphics/wsd_reader.h"
#include "platform/clock.h"
#include "resource/file_system.h"

namespace {

uint32_t SystemClock() { return plat::TimeMs(); }
// Shared by all sets, so SetClock changes the budget timing of every one.
uint32_t (*g_clock)() = SystemClock;

bool SameOptions(const TImageLoadOptions& a, const TImageLoadOptions& b) {
    return a.flags == b.flags && a.colour == b.colour && a.index == b.index;
}

TImageLoadOptions Copy(const TImageLoadOptions& o) {
    TImageLoadOptions c;
    c.flags = o.flags;
    c.colour = o.colour;
    c.index = o.index;
    return c;
}

}  // namespace

void TResourceSet::SetClock(uint32_t (*clock)()) { g_clock = clock ? clock : SystemClock; }

TResourceSet::~TResourceSet() { Clear(); }

TArgbImageBase* TResourceSet::Load(const std::u16string& imageName, const TImageLoadOptions& loadOptions) {
    return GetOrLoad(imageName, loadOptions);
}

// A linear search in which the first match wins. The folder is not part of the key, so a name
// already held is returned even after folder has changed.
TArgbImageBase* TResourceSet::Find(const std::u16string& imageName,
                                   const TImageLoadOptions& loadOptions) const {
    for (const auto& e : entries)
        if (SameOptions(e.options, loadOptions) && e.name == imageName)
            return e.image.get();
    return nullptr;
}

TArgbImageBase* TResourceSet::FindSpec(const std::u16string& spec) {
    SetSpec(spec);
    return Find(name, options);
}

bool TResourceSet::Add(const std::u16string& imageName, std::unique_ptr<TArgbImageBase> image) {
    entries.push_back(Entry{imageName, TImageLoadOptions{}, std::move(image)});
    return true;
}

bool TResourceSet::LoadList(const char16_t* const* names) {
    bool all = true;
    // LoadSpec stands before &&, so the remaining names are still loaded after one fails. A null
    // list gives true.
    for (; names && *names; ++names)
        all = LoadSpec(*names) != nullptr && all;
    return all;
}

TArgbImageBase* TResourceSet::GetOrLoad(const std::u16string& imageName,
                                        const TImageLoadOptions& loadOptions) {
    if (TArgbImageBase* hit = Find(imageName, loadOptions))
        return hit;
    const std::u16string path = folder.empty() ? imageName : folder + u"\\" + imageName;
    TImageFactory* factory = GetImageFactory();
    if (!factory)
        return nullptr;
    // Zero flags pass no options to the factory, yet colour and index still count in the key. A
    // failed load is not stored, so the next call tries again.
    std::unique_ptr<TArgbImageBase> image =
        factory->CreateImageWith(path, loadOptions.flags == 0 ? nullptr : &loadOptions, true);
    if (!image)
        return nullptr;
    entries.push_back(Entry{imageName, Copy(loadOptions), std::move(image)});
    return entries.back().image.get();
}

TArgbImageBase* TResourceSet::LoadSpec(const std::u16string& spec) {
    SetSpec(spec);
    return GetOrLoad(name, options);
}

void TResourceSet::Clear() { entries.clear(); }

void TResourceSet::RemoveImage(const TArgbImageBase* image) {
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->image.get() == image) {
            entries.erase(it);
            return;
        }
    }
}

void TResourceSet::Remove(const std::u16string& imageName, const TImageLoadOptions& loadOptions) {
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (SameOptions(it->options, loadOptions) && it->name == imageName) {
            entries.erase(it);
            return;
        }
    }
}

void TResourceSet::RemoveSpec(const std::u16string& spec) {
    SetSpec(spec);
    Remove(name, options);
}

void TResourceSet::MoveTo(const std::u16string& imageName, TResourceSet& other) {
    // Appending to the vector being walked could invalidate the iterator.
    if (&other == this)
        return;
    for (auto it = entries.begin(); it != entries.end();) {
        // Only the name is compared, so variants with different options all move.
        if (it->name == imageName) {
            other.entries.push_back(std::move(*it));
            it = entries.erase(it);
        } else {
            ++it;
        }
    }
}

bool TResourceSet::QueueFolder(const void* table) {
    if (table)
        return false;
    // The folder is copied now, so a later SetFolder does not affect requests already queued.
    requests.push_back(Request{0, folder});
    return true;
}

void TResourceSet::QueueFile(const std::u16string& fileName) {
    requests.push_back(Request{0, folder});
    requests.push_back(Request{1, fileName});
}

void TResourceSet::QueueTable28(const TQueueRecord28* table) {
    requests.push_back(Request{0, folder});
    for (; table && table->name; ++table)
        requests.push_back(Request{1, table->name});
}

void TResourceSet::QueueTable12(const TQueueRecord12* table) {
    requests.push_back(Request{0, folder});
    for (; table && table->name; ++table)
        requests.push_back(Request{1, table->name});
}

void TResourceSet::QueueWsdTextures(const std::u16string& wsdName) {
    if (!gFileSystem)
        return;
    std::unique_ptr<TStream> stream = gFileSystem->Open(wsdName);
    if (!stream || stream->ReadU16() != 0xFEFF)
        return;
    TWsdReader reader;
    reader.Load(stream.get());
    reader.SetSection(u"FileInfo");
    if (reader.GetString(u"kind", u"") != u"WSD")
        return;
    const int32_t count = reader.GetInt(u"numTexture", 0);
    // A negative count is malformed; a huge one would queue requests without end.
    constexpr int32_t kMaxTextures = 65536;
    if (count < 0 || count > kMaxTextures)
        return;
    reader.SetSection(u"Texture");
    requests.push_back(Request{0, ExtractFolder(wsdName)});
    for (int32_t i = 0; i < count; ++i)
        requests.push_back(Request{1, reader.GetString(u"File" + NumberText(i), u"")});
}

bool TResourceSet::ProcessRequests(uint32_t budgetMs) {
    if (requests.empty())
        return true;
    const uint32_t start = g_clock();
    for (;;) {
        Request r = std::move(requests.front());
        requests.pop_front();
        if (r.kind == 0) {
            queueFolder = r.text;
        } else {
            // GetOrLoad builds its path from folder, so the queued folder stands in for it during
            // the load. queueFolder outlives this call, so files left for the next one still find
            // it.
            std::u16string saved = folder;
            folder = queueFolder;
            LoadSpec(r.text);
            folder = saved;
        }
        if (requests.empty())
            break;
        // One clock reading per check: a clock that steps on each reading must not count twice.
        const uint32_t elapsed = g_clock() - start;
        // The unsigned difference survives a wrap of the counter: from 0xFFFFFFFE to 3 is 5 ms. A
        // negative one means the clock went back, and ends the pass.
        if (static_cast<int32_t>(elapsed) < 0 || elapsed >= budgetMs)
            break;
    }
    // False even when this call emptied the queue; the next call returns true if nothing was
    // added.
    return false;
}
