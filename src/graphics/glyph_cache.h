// Rendered glyphs of one opened face, kept so that text drawn again skips the rasteriser. The
// owner empties it whenever it opens or drops its face; entries are keyed by character, depth
// and the bold thickening under one transform (another transform empties it), and the least
// recently used go first once the byte bound is passed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

#include "platform/glyph_source.h"

struct TCachedGlyph {
    int32_t width = 0;  // 0 when the face has nothing to draw for the character
    int32_t height = 0;
    int32_t pitch = 0;
    int32_t originX = 0;
    int32_t originY = 0;
    bool grey = true;
    std::vector<uint8_t> bits;   // grey levels 0..16 or 1-bit rows, thickened when bold
    std::vector<uint8_t> cover;  // grey only: each level as the image loop's coverage, same pitch

    bool Empty() const { return width <= 0 || height <= 0; }
};

class TGlyphCache {
public:
    static constexpr size_t kDefaultLimit = size_t{1} << 20;

    // The glyph, or null when it is not held; a transform other than the held one empties the
    // cache first.
    const TCachedGlyph* Find(char16_t ch, bool grey, bool bold, const plat::GlyphMatrix& matrix);
    // Stores a glyph under the transform of the last Find, dropping old ones to stay in bound;
    // the reference holds until the next Insert or Clear.
    const TCachedGlyph& Insert(char16_t ch, bool grey, bool bold, TCachedGlyph glyph);
    void Clear();
    void SetLimit(size_t bytes);

    size_t Count() const { return entries_.size(); }
    size_t Bytes() const { return bytes_; }

private:
    struct Entry {
        uint32_t key;
        size_t bytes;
        TCachedGlyph glyph;
    };
    static uint32_t Key(char16_t ch, bool grey, bool bold) {
        return uint32_t{ch} | (grey ? 1u << 16 : 0u) | (bold ? 1u << 17 : 0u);
    }
    void Trim(size_t room);

    std::list<Entry> entries_;  // most recently used first
    std::unordered_map<uint32_t, std::list<Entry>::iterator> index_;
    plat::GlyphMatrix matrix_;
    size_t bytes_ = 0;
    size_t limit_ = kDefaultLimit;
};
