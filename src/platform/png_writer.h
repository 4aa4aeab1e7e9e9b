// Writes 32-bit pixels as an 8-bit RGB or RGBA PNG file, for screenshots and test pictures.
#pragma once
#include <cstdint>
#include <string>

namespace plat {

// pixels: height rows of width 0xAARRGGBB words, `pitch` bytes apart. With withAlpha false the
// alpha byte is dropped. Writes to a temporary file and renames it into place; false (with the
// reason in `error`) when the file cannot be written.
bool WritePng(const std::string& path, const uint32_t* pixels, int32_t width, int32_t height, int32_t pitch,
              bool withAlpha, std::string* error = nullptr);

}  // namespace plat
