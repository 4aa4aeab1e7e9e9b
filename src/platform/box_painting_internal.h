// Painting for the boxes and dialogs the platform draws itself: fills, frames and text in the
// monospaced gothic face, into 32-bit pixels with a pitch in pixels.
#pragma once
#include <cstdint>
#include <string>

#include "platform/glyph_source.h"
#include "platform/window.h"

namespace plat::paint {

constexpr int32_t kTextSize = 16;

// Both clip to the picture.
void FillRect(uint32_t* px, int32_t w, int32_t h, int32_t pitch, Rect r, uint32_t colour);
void FrameRect(uint32_t* px, int32_t w, int32_t h, int32_t pitch, const Rect& r, uint32_t colour,
               int32_t thickness = 1);

// The face is monospaced: half a cell for narrow characters, a whole cell for the rest.
int32_t Advance(char16_t c);
int32_t TextWidth(const std::u16string& s);

// Text with its cell top at (x, y), each UTF-16 unit straight to the face (but "\\", which the
// face would show as a yen sign), clipped to the clip rectangle and the picture.
void DrawText(GlyphSource& font, uint32_t* px, int32_t w, int32_t h, int32_t pitch, int32_t x, int32_t y,
              const std::u16string& s, uint32_t colour, const Rect& clip);

}  // namespace plat::paint
