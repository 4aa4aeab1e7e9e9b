#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_GLYPH_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/glyph_source.h"

namespace plat {

namespace {

constexpr int kGreyLevels = 16;            // levels 0..16
constexpr FT_Fixed kItalicShear = 0x366A;  // about 12 degrees, as synthetic obliques lean
constexpr int kBoldStrengthDivisor = 24;   // outline grows by ppem/24 on each side
constexpr const char* kFallbackGothic = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

FT_Library Library() {
    static FT_Library library = [] {
        FT_Library lib = nullptr;
        if (FT_Init_FreeType(&lib) != 0)
            return static_cast<FT_Library>(nullptr);
        return lib;
    }();
    return library;
}

// A face qualifies when it holds hiragana, katakana and a common kanji.
bool CoversJapanese(FcPattern* font) {
    FcCharSet* charset = nullptr;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch || !charset)
        return false;
    return FcCharSetHasChar(charset, 0x3042) && FcCharSetHasChar(charset, 0x30A2) &&
           FcCharSetHasChar(charset, 0x6F22);
}

std::string MatchFace() {
    // Fixed-pitch gothic first (the one whose kana and Latin share the cell grid), then any
    // Japanese sans face fontconfig knows.
    static const char* const kPatterns[] = {"IPAGothic:lang=ja", "monospace:lang=ja", "sans-serif:lang=ja"};
    for (const char* text : kPatterns) {
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(text));
        if (!pattern)
            continue;
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* font = FcFontMatch(nullptr, pattern, &result);
        std::string file;
        if (font) {
            FcChar8* path = nullptr;
            if (CoversJapanese(font) && FcPatternGetString(font, FC_FILE, 0, &path) == FcResultMatch && path)
                file = reinterpret_cast<const char*>(path);
            FcPatternDestroy(font);
        }
        FcPatternDestroy(pattern);
        if (!file.empty())
            return file;
    }
    return {};
}

// The one use of fontconfig: its answer is kept, and fontconfig is let go at once, so that what
// it holds is not left to the end of the program (where a leak check finds it).
std::string MatchJapaneseGothic() {
    if (!FcInit())
        return {};
    std::string file = MatchFace();
    FcFini();
    return file;
}

FT_Matrix ToFt(const GlyphMatrix& m) {
    FT_Matrix f;
    f.xx = m.m11;
    f.xy = m.m21;
    f.yx = m.m12;
    f.yy = m.m22;
    return f;
}

class FreeTypeGlyphSource final : public GlyphSource {
public:
    FreeTypeGlyphSource(FT_Face face, const FontRequest& request) : face_(face), request_(request) {}
    ~FreeTypeGlyphSource() override { FT_Done_Face(face_); }

    bool Init() {
        if (request_.size <= 0)
            return false;
        // The cell (ascent + descent) is the requested height, as the original font mapper
        // sizes a face asked for by positive height; the em is scaled down to make room.
        int32_t fontAscent = face_->ascender;
        int32_t fontDescent = -face_->descender;
        if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
            os2 && os2->usWinAscent + os2->usWinDescent > 0) {
            fontAscent = os2->usWinAscent;
            fontDescent = os2->usWinDescent;
        }
        int32_t cell = fontAscent + fontDescent;
        if (cell <= 0)
            cell = face_->units_per_EM;
        FT_F26Dot6 charHeight =
            static_cast<FT_F26Dot6>(int64_t{request_.size} * 64 * face_->units_per_EM / cell);
        if (charHeight < 1 || FT_Set_Char_Size(face_, 0, charHeight, 72, 72) != 0)
            return false;
        metrics_.height = request_.size;
        metrics_.ascent = static_cast<int32_t>((int64_t{fontAscent} * request_.size + cell / 2) / cell);
        metrics_.descent = metrics_.height - metrics_.ascent;
        return true;
    }

    FontMetrics Metrics() const override { return metrics_; }

    bool Render(char16_t ch, GlyphDepth depth, const GlyphMatrix& matrix, GlyphBitmap& out) override {
        out.width = out.height = out.originX = out.originY = out.pitch = 0;
        out.depth = depth;
        out.bits.clear();
        FT_UInt index = FT_Get_Char_Index(face_, ch);
        if (index == 0)
            return false;
        FT_Matrix transform = ToFt(matrix);
        if (request_.italic) {
            FT_Matrix shear = {0x10000, kItalicShear, 0, 0x10000};
            FT_Matrix_Multiply(&transform, &shear);  // shear = transform * shear
            transform = shear;
        }
        FT_Set_Transform(face_, &transform, nullptr);
        FT_Int32 flags =
            FT_LOAD_NO_BITMAP | (depth == GlyphDepth::Mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
        FT_Error err = FT_Load_Glyph(face_, index, flags);
        FT_Set_Transform(face_, nullptr, nullptr);
        if (err != 0 || face_->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
            return false;
        if (request_.bold) {
            FT_Pos strength = std::max<FT_Pos>(64, face_->size->metrics.y_ppem * 64 / kBoldStrengthDivisor);
            FT_Outline_Embolden(&face_->glyph->outline, strength);
        }
        if (FT_Render_Glyph(face_->glyph,
                            depth == GlyphDepth::Mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0)
            return false;
        const FT_Bitmap& bm = face_->glyph->bitmap;
        if (bm.width == 0 || bm.rows == 0)
            return false;
        // A box with no ink (an ideographic space) is a blank glyph too.
        bool ink = false;
        for (unsigned y = 0; y < bm.rows && !ink; ++y) {
            const uint8_t* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
            unsigned bytes = depth == GlyphDepth::Mono ? (bm.width + 7) / 8 : bm.width;
            ink = std::any_of(row, row + bytes, [](uint8_t v) { return v != 0; });
        }
        if (!ink)
            return false;
        out.width = static_cast<int32_t>(bm.width);
        out.height = static_cast<int32_t>(bm.rows);
        out.originX = face_->glyph->bitmap_left;
        out.originY = face_->glyph->bitmap_top;
        int32_t rowBytes = depth == GlyphDepth::Mono ? (out.width + 7) / 8 : out.width;
        out.pitch = (rowBytes + 3) & ~3;
        out.bits.assign(static_cast<size_t>(out.pitch) * out.height, 0);
        for (int32_t y = 0; y < out.height; ++y) {
            const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
            uint8_t* dst = out.bits.data() + static_cast<size_t>(y) * out.pitch;
            if (depth == GlyphDepth::Mono) {
                std::memcpy(dst, src, static_cast<size_t>(rowBytes));
            } else {
                // 256 coverage steps folded into the 17 levels of a 4x4-sampled grey glyph.
                for (int32_t x = 0; x < out.width; ++x)
                    dst[x] = static_cast<uint8_t>((src[x] * kGreyLevels + 127) / 255);
            }
        }
        return true;
    }

private:
    FT_Face face_;
    FontRequest request_;
    FontMetrics metrics_;
};

}  // namespace

std::string JapaneseGothicFile() {
    static std::once_flag once;
    static std::string file;
    std::call_once(once, [] {
        file = MatchJapaneseGothic();
        if (file.empty()) {
            // fontconfig may lack a cache in a bare container; the package's own path still serves.
            if (FILE* f = std::fopen(kFallbackGothic, "rb")) {
                std::fclose(f);
                file = kFallbackGothic;
            }
        }
    });
    return file;
}

std::unique_ptr<GlyphSource> OpenFontFile(const std::string& path, const FontRequest& request) {
    FT_Library lib = Library();
    if (!lib || path.empty())
        return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(lib, path.c_str(), 0, &face) != 0)
        return nullptr;
    if (!FT_IS_SCALABLE(face)) {
        FT_Done_Face(face);
        return nullptr;
    }
    auto source = std::make_unique<FreeTypeGlyphSource>(face, request);
    if (!source->Init())
        return nullptr;
    return source;
}

namespace {
std::string& FontFileOverride() {
    static std::string path;
    return path;
}
}  // namespace

void SetFontFileOverride(const std::string& path) { FontFileOverride() = path; }

std::unique_ptr<GlyphSource> OpenFont(const FontRequest& request) {
    const std::string& forced = FontFileOverride();
    return OpenFontFile(forced.empty() ? JapaneseGothicFile() : forced, request);
}

}  // namespace plat
