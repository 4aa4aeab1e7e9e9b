// UTF-16 <-> UTF-8 at the host boundary (paths, stderr, SDL strings). Bad sequences become
// U+FFFD rather than being dropped, so a broken name still shows where it broke.
#pragma once
#include <string>
#include <string_view>

namespace plat {

std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view text);

}  // namespace plat
