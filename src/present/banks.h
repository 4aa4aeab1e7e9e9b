// The picture banks: pictures, alpha channels and sprite definitions loaded once, shared by
// name with reference counts, and kept as a cache under a byte budget once nobody holds them.
// TBankSet holds the three for the system; TStageHost is what the stage asks of the system.
#pragma once
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>

#include "engine/engine_roles.h"
#include "graphics/image_load_options.h"
#include "graphics/rect.h"
#include "graphics/value_holder.h"
#include "present/doc_host.h"
#include "script/script_errors.h"

class TArgbImageBase;
class TBankSet;
class TDibGreyMask;
class TSerializer;

// The error box, the screen size, the game clock and the banks, as the stage sees them; tests
// record the errors through their own host.
class TStageHost {
public:
    virtual ~TStageHost() = default;
    virtual void ShowError(ErrorBoxCode code, const std::u16string& text) = 0;
    virtual TSize ScreenSize() const = 0;
    virtual uint32_t GameTime() = 0;
    virtual TBankSet& Banks() = 0;
    // True once the game shuts down: no frame shows what is drawn from then on.
    virtual bool Closing() const { return false; }
};

// The host over gSystem: its error box, screen size setting, core clock (0 before the core
// exists) and bank set, which must be a TBankSet.
class TSystemStageHost : public TStageHost {
public:
    void ShowError(ErrorBoxCode code, const std::u16string& text) override;
    TSize ScreenSize() const override;
    uint32_t GameTime() override;
    TBankSet& Banks() override;
    bool Closing() const override;
};

// One bank entry; T is the loaded object's type.
template <typename T>
struct TBankEntry {
    int32_t id = 0;
    int32_t references = 0;
    // Of the references, those that live objects hold (pictures, definitions, styles); the
    // rest are the script's own, taken and given back by name or id.
    int32_t holders = 0;
    std::u16string name;
    uint32_t size = 0;
    std::unique_ptr<T> object;
    // Surface entries only: the transparency descriptor and a plain surface's parameters.
    TImageLoadOptions trans;
    uint32_t color = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t alpha = 0;
    bool plain = false;
};

// A release the bank refused, on stderr: the entry's holders would lose a reference they still
// use, and the next trim would free what they draw.
void ReportRefusedRelease(const char* bank, const std::u16string& name, int32_t id, int32_t holders,
                          bool byScript);

// The list, ids, budget and total the three banks share. Newest or most recently released
// entries stand at the front; trims evict from the back.
template <typename T>
class TBankList {
public:
    using Entry = TBankEntry<T>;
    using List = std::list<Entry>;

    TBankList(const char* label, int32_t firstId, uint32_t budget)
        : label_(label), firstId_(firstId), nextId_(firstId), budget_(budget) {}
    virtual ~TBankList() = default;
    TBankList(const TBankList&) = delete;
    TBankList& operator=(const TBankList&) = delete;

    // Deletes every entry; the next id goes back to its start value, so automatic ids after a
    // restart never meet ids that scripts chose.
    void Clear() {
        entries_.clear();
        total_ = 0;
        nextId_ = firstId_;
    }
    // Evicts unreferenced entries from the back until the total is within the budget.
    void Trim(uint32_t budget) {
        for (auto it = entries_.end(); it != entries_.begin() && total_ > budget;) {
            --it;
            if (it->references == 0) {
                total_ -= it->size;
                it = entries_.erase(it);
            }
        }
    }
    void Trim() { Trim(budget_); }

    Entry* FindByObject(const void* object) {
        for (Entry& e : entries_)
            if (object && e.object.get() == object)
                return &e;
        return nullptr;
    }
    Entry* FindById(int32_t id) {
        for (Entry& e : entries_)
            if (e.id == id)
                return &e;
        return nullptr;
    }
    // One more reference on the entry that holds the object, for a new holder (a copy of
    // its holder); false when none does.
    bool AddRef(const void* object) {
        Entry* e = FindByObject(object);
        if (e)
            Hold(*e);
        return e != nullptr;
    }
    // One more reference of the script's own on the entry that holds the object.
    bool AddScriptRef(const void* object) {
        Entry* e = FindByObject(object);
        if (e)
            ++e->references;
        return e != nullptr;
    }
    // A holder gives its reference back; at 0 the entry moves to the front. One with no
    // holder left is refused (a release without its acquire). False when no entry holds the
    // object.
    bool ReleaseEntry(Entry* entry) {
        if (!entry)
            return false;
        if (entry->holders <= 0) {
            ReportRefusedRelease(label_, entry->name, entry->id, 0, false);
            return true;
        }
        --entry->holders;
        Drop(*entry);
        return true;
    }
    // The script gives one of its own references back. Refused while only holders are left:
    // it would take one of theirs, and a trim would free a picture they still draw.
    bool ReleaseScriptRef(Entry* entry) {
        if (!entry)
            return false;
        if (entry->references <= entry->holders) {
            if (entry->holders > 0)
                ReportRefusedRelease(label_, entry->name, entry->id, entry->holders, true);
            return false;
        }
        Drop(*entry);
        return true;
    }

    const List& Entries() const { return entries_; }
    uint32_t Total() const { return total_; }
    uint32_t Budget() const { return budget_; }
    void SetBudget(uint32_t budget) { budget_ = budget; }
    int32_t NextId() const { return nextId_; }

protected:
    static void Hold(Entry& entry) {
        ++entry.references;
        ++entry.holders;
    }
    void Drop(Entry& entry) {
        if (entry.references > 0 && --entry.references == 0)
            MoveToFront(&entry);
    }
    // A new entry at the front with the next id (or the given one), then a trim.
    Entry& AddFront(Entry entry, bool takeNextId) {
        if (takeNextId)
            entry.id = nextId_++;
        total_ += entry.size;
        entries_.push_front(std::move(entry));
        Entry& added = entries_.front();
        Trim();
        return added;
    }
    void MoveToFront(Entry* entry) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (&*it == entry) {
                entries_.splice(entries_.begin(), entries_, it);
                return;
            }
    }

    List entries_;
    const char* label_;
    int32_t firstId_;
    int32_t nextId_;
    uint32_t budget_;
    uint32_t total_ = 0;
};

class TSurfaceBank : public TBankList<TArgbImageBase> {
public:
    static constexpr uint32_t kBudget = 0x2000000;
    // A plain surface larger than this on a side, or in pixels, is refused.
    static constexpr int32_t kMaxSide = 8192;
    static constexpr int64_t kMaxPixels = int64_t{1} << 24;
    using Loader = std::function<std::unique_ptr<TArgbImageBase>(const std::u16string& name,
                                                                 const TImageLoadOptions& trans)>;

    // The loader defaults to the program's image factory (with the alpha companion).
    explicit TSurfaceBank(Loader loader = {});

    // The acquires take a holder's reference: the caller keeps the picture until it releases it.
    TArgbImageBase* AcquireByName(const std::u16string& name, const TImageLoadOptions& trans);
    // Null for a size outside 1..kMaxSide a side or above kMaxPixels.
    TArgbImageBase* AcquireBySize(uint32_t color, int32_t width, int32_t height, int32_t alpha);
    // The entry with the id: one more reference and its picture; null when there is none.
    TArgbImageBase* AddRefById(int32_t id);
    // Into the bank as cache, with no reference.
    bool Preload(const std::u16string& name, const TImageLoadOptions& trans);
    // A holder's release. False when no entry holds the object (the caller owns such a picture).
    bool Release(const TArgbImageBase* object);
    // The script's release of a reference it took by name; false when there is none to give.
    bool ReleaseByName(const std::u16string& name, const TImageLoadOptions& trans);
    Entry* FindByName(const std::u16string& name, const TImageLoadOptions& trans);
    Entry* FindBySize(uint32_t color, int32_t width, int32_t height, int32_t alpha);

    // Record "SurfaceBank" of a holder's reference. Loading acquires the picture again; a
    // failure shows 0x1006 with the name (or "FillSurface") and leaves the reference empty.
    void Serialize(TSerializer& archive, TArgbImageBase*& object, TStageHost& host);

    static bool SizeAllowed(int32_t width, int32_t height);

private:
    Loader loader_;
};

class TAlphaChBank : public TBankList<TDibGreyMask>, public TAlphaBank {
public:
    static constexpr uint32_t kBudget = 0x400000;
    using Loader = std::function<std::unique_ptr<TDibGreyMask>(const std::u16string& name)>;

    // The loader defaults to the file system's picture: its alpha channel when it has one (a
    // 32-bit picture with any alpha above 0), else its grey.
    explicit TAlphaChBank(Loader loader = {});

    TDibGreyMask* AcquireByName(const std::u16string& name);
    bool Release(const TDibGreyMask* object);
    // Record "AlphaChBank"; loading failure shows 0x1006 with the name.
    void Serialize(TSerializer& archive, TDibGreyMask*& object, TStageHost& host);

    // The text engine's symbol images.
    TDibGreyMask* LoadAlphaImage(const std::u16string& name) override { return AcquireByName(name); }
    void ReleaseAlphaImage(TDibGreyMask* image) override { Release(image); }

private:
    Loader loader_;
};

// A sprite definition whose textures come from, and go back to, the surface bank.
class TSpdDefinition : public TValueHolder {
public:
    explicit TSpdDefinition(TSurfaceBank* surfaces) : surfaces_(surfaces) {}
    ~TSpdDefinition() override { Clear(); }
    TArgbImageBase* LoadTexture(const std::u16string& folder, const std::u16string& file) override;
    void ReleaseTexture(TArgbImageBase* texture) override;

private:
    TSurfaceBank* surfaces_;
};

class TSpdBank : public TBankList<TValueHolder> {
public:
    static constexpr uint32_t kBudget = 0x2000000;
    static constexpr int32_t kFirstId = 1000;
    using Loader = std::function<std::unique_ptr<TValueHolder>(const std::u16string& name)>;

    // The loader defaults to a TSpdDefinition over the surface bank.
    TSpdBank(TSurfaceBank* surfaces, Loader loader = {});

    // The script's reference under its own id; a different name gives back the script's
    // reference of the entry that had the id.
    TValueHolder* AcquireByName(int32_t id, const std::u16string& name);
    // A holder's reference, by name or "<SPD:id>" for an entry by id.
    TValueHolder* ParseDefinition(const std::u16string& name);
    // A holder's release.
    bool ReleaseByObject(const TValueHolder* object);
    // The script's release of the reference it took under the id.
    bool ReleaseById(int32_t id);
    Entry* FindByName(const std::u16string& name);
    // Record "SpdBank"; loading failure shows 0x1006 with the name.
    void Serialize(TSerializer& archive, TValueHolder*& object, TStageHost& host);

private:
    std::unique_ptr<TValueHolder> Load(const std::u16string& name);

    TSurfaceBank* surfaces_;
    Loader loader_;
};

// Graphic objects give their bank references back through this.
class TBankHolder {
public:
    virtual ~TBankHolder() = default;
    virtual void ReleaseResources() = 0;
};

class TBankSet : public TBankSetRole {
public:
    explicit TBankSet(TSurfaceBank::Loader surfaceLoader = {}, TAlphaChBank::Loader alphaLoader = {},
                      TSpdBank::Loader spdLoader = {});
    // Definitions first: they hand their textures back to the surface bank.
    ~TBankSet() override;

    void Clear() override;
    // The surface and alpha-channel banks to their own budgets.
    void Trim() override;
    void Trim(uint32_t budget);
    void ReleaseObjectResources(TGraphicObjectRole* object) override;
    TSurfaceBank* GetSurfaceBank() override { return &surfaces_; }
    TAlphaChBank* GetAlphaChBank() override { return &alphas_; }
    TSpdBank* GetSpdBank() override { return spds_.get(); }

    TSurfaceBank& Surfaces() { return surfaces_; }
    TAlphaChBank& Alphas() { return alphas_; }
    TSpdBank& Spds() { return *spds_; }

private:
    TSurfaceBank surfaces_;
    TAlphaChBank alphas_;
    std::unique_ptr<TSpdBank> spds_;
};
