// The outside reference the text benchmarks measure against: raw FreeType loading and rendering each
// glyph at 24 pixels, with no layout, cache or drawing into an image.
#pragma once

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

// The Japanese font the text benchmarks draw with.
inline constexpr const char* kFontFile = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

inline void RawFreeType(benchmark::State& state, const std::u16string& text) {
    FT_Library lib;
    FT_Face face;
    if (FT_Init_FreeType(&lib) || FT_New_Face(lib, kFontFile, 0, &face)) {
        state.SkipWithError("no font");
        return;
    }
    FT_Set_Pixel_Sizes(face, 0, 24);
    for (auto _ : state) {
        for (char16_t ch : text) {
            FT_Load_Char(face, ch, FT_LOAD_RENDER | FT_LOAD_NO_BITMAP);
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}
