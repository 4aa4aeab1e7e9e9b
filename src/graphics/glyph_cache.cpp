/*
 * Keeps a list in order of use and an index from key to list node in step, with a running byte
 * total beside them. A hit moves its node to the front; an insert first evicts from the back until
 * the new entry fits. Insert takes no transform, so a Find with the wanted one has to come before
 * it.
 */
#include "graphics/glyph_cache.h"

namespace {
// What an entry costs beyond its pixels: the list node, the index slot and the vectors.
constexpr size_t kEntryOverhead = 96;

bool SameMatrix(const plat::GlyphMatrix& a, const plat::GlyphMatrix& b) {
    return a.m11 == b.m11 && a.m12 == b.m12 && a.m21 == b.m21 && a.m22 == b.m22;
}
}  // namespace

const TCachedGlyph* TGlyphCache::Find(char16_t ch, bool grey, bool bold, const plat::GlyphMatrix& matrix) {
    if (!SameMatrix(matrix, matrix_)) {
        Clear();
        matrix_ = matrix;
        return nullptr;
    }
    const auto it = index_.find(Key(ch, grey, bold));
    if (it == index_.end())
        return nullptr;
    // Splicing relinks the node without copying it, so the iterator stored in the index stays
    // valid.
    entries_.splice(entries_.begin(), entries_, it->second);
    return &it->second->glyph;
}

const TCachedGlyph& TGlyphCache::Insert(char16_t ch, bool grey, bool bold, TCachedGlyph glyph) {
    const uint32_t key = Key(ch, grey, bold);
    if (const auto it = index_.find(key); it != index_.end()) {
        bytes_ -= it->second->bytes;
        entries_.erase(it->second);
        index_.erase(it);
    }
    const size_t bytes = kEntryOverhead + glyph.bits.size() + glyph.cover.size();
    // A glyph larger than the whole limit is still stored, since Trim stops at an empty list.
    Trim(bytes);
    entries_.push_front(Entry{key, bytes, std::move(glyph)});
    index_[key] = entries_.begin();
    bytes_ += bytes;
    return entries_.front().glyph;
}

void TGlyphCache::Clear() {
    entries_.clear();
    index_.clear();
    bytes_ = 0;
}

void TGlyphCache::SetLimit(size_t bytes) {
    limit_ = bytes;
    Trim(0);
}

void TGlyphCache::Trim(size_t room) {
    while (!entries_.empty() && bytes_ + room > limit_) {
        bytes_ -= entries_.back().bytes;
        index_.erase(entries_.back().key);
        entries_.pop_back();
    }
}
