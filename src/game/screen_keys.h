// The system sounds the game screens answer with; the input bits they read are the button
// word's own.
#pragma once
#include <cstdint>

#include "media/key_map.h"

inline constexpr int32_t kSeCursor = 1;
inline constexpr int32_t kSeConfirm = 2;
inline constexpr int32_t kSeCancel = 3;
