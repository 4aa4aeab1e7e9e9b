// TResourceSet: a graphic factory that keeps the images it loaded, keyed by name and
// colour-key options, so that a picture used by many objects is decoded once, and a queue of
// load requests that is worked off a few milliseconds at a time.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "graphics/graphic_factory.h"

// Records of the tables QueueTable28 and QueueTable12 walk: a name first, then data that
// the loader does not read; a record with a null name ends the table.
struct TQueueRecord28 {
    const char16_t* name;
    uint8_t rest[24];
};
struct TQueueRecord12 {
    const char16_t* name;
    uint8_t rest[8];
};

class TResourceSet : public TGraphicFactoryBase {
public:
    struct Entry {
        std::u16string name;
        TImageLoadOptions options;
        std::unique_ptr<TArgbImageBase> image;
    };
    struct Request {
        int32_t kind;  // 0 folder, 1 file
        std::u16string text;
    };

    TResourceSet() = default;

    TArgbImageBase* Load(const std::u16string& imageName, const TImageLoadOptions& loadOptions) override;
    ~TResourceSet() override;
    virtual void SetFolder(const std::u16string& value) { folder = value; }
    virtual TArgbImageBase* Find(const std::u16string& imageName, const TImageLoadOptions& loadOptions) const;
    virtual TArgbImageBase* FindSpec(const std::u16string& spec);
    virtual bool Add(const std::u16string& imageName, std::unique_ptr<TArgbImageBase> image);
    // A null-terminated array of specifications; true when every one gave an image.
    virtual bool LoadList(const char16_t* const* names);
    virtual TArgbImageBase* GetOrLoad(const std::u16string& imageName, const TImageLoadOptions& loadOptions);
    virtual TArgbImageBase* LoadSpec(const std::u16string& spec);
    virtual void Clear();
    virtual void RemoveImage(const TArgbImageBase* image);
    virtual void Remove(const std::u16string& imageName, const TImageLoadOptions& loadOptions);
    virtual void RemoveSpec(const std::u16string& spec);
    virtual void MoveTo(const std::u16string& imageName, TResourceSet& other);
    // Only a null table is meaningful; anything else is refused (false).
    virtual bool QueueFolder(const void* table);
    virtual void QueueFile(const std::u16string& fileName);
    virtual void QueueTable28(const TQueueRecord28* table);
    virtual void QueueTable12(const TQueueRecord12* table);
    virtual void QueueWsdTextures(const std::u16string& wsdName);
    // Works off requests until the budget is spent (at least one); true when the queue was
    // already empty.
    virtual bool ProcessRequests(uint32_t budgetMs);
    virtual bool IsQueueEmpty() const { return requests.empty(); }

    // The clock ProcessRequests measures its budget with (the game's millisecond clock).
    static void SetClock(uint32_t (*clock)());

    std::u16string folder;
    std::vector<Entry> entries;
    std::u16string queueFolder;
    std::deque<Request> requests;
};
