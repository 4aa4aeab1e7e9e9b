// The input bits the game screens read (a key's bit with its pad button's) and the system sounds
// they answer with.
#pragma once
#include <cstdint>

inline constexpr uint32_t kUp = 0x1, kDown = 0x2, kLeft = 0x4, kRight = 0x8;
inline constexpr uint32_t kOk = 0x10000010;
inline constexpr uint32_t kCancel = 0x20000020;

inline constexpr int32_t kSeCursor = 1;
inline constexpr int32_t kSeConfirm = 2;
inline constexpr int32_t kSeCancel = 3;
