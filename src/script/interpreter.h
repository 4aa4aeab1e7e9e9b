// The bytecode's shape as the interpreter and the read-point scans see it: opcode numbers,
// the operand sizes the scans skip by, and the scans themselves over a code file's bytes.
#pragma once
#include <cstdint>

namespace q8op {
inline constexpr uint8_t kMessage = 0x01;
inline constexpr uint8_t kPushString = 0x02;
inline constexpr uint8_t kPushInt = 0x03;
inline constexpr uint8_t kDrop = 0x04;
inline constexpr uint8_t kCall = 0x05;
inline constexpr uint8_t kFrame = 0x06;
inline constexpr uint8_t kJump = 0x07;
inline constexpr uint8_t kJumpIfZero = 0x08;
inline constexpr uint8_t kJumpIfNotZero = 0x09;
inline constexpr uint8_t kGosub = 0x0a;
inline constexpr uint8_t kSkip4 = 0x0b;
inline constexpr uint8_t kBlock = 0x0c;
inline constexpr uint8_t kCase = 0x0d;
inline constexpr uint8_t kReturn = 0x0e;
inline constexpr uint8_t kTrace = 0x0f;
inline constexpr uint8_t kFarJump = 0x10;
inline constexpr uint8_t kFarGosub = 0x11;
inline constexpr uint8_t kPushInt13 = 0x13;
inline constexpr uint8_t kMarker = 0x14;
inline constexpr uint8_t kJumpToName = 0x15;
inline constexpr uint8_t kGosubToName = 0x16;
inline constexpr uint8_t kReadPoint = 0x20;
inline constexpr uint8_t kReadPoint0 = 0x21;
inline constexpr uint8_t kReadPoint1 = 0x22;
inline constexpr uint8_t kIndex = 0xf0;
}  // namespace q8op

// Operand sizes: 0 none, 4 an int32, 99 a string (int32 n, then 2n bytes), 103 a block
// (int32 L, int32 n, n bytes).
inline constexpr uint8_t kOperandString = 99;
inline constexpr uint8_t kOperandBlock = 103;
uint8_t OperandSize(uint8_t opcode);

// The scans over the bytecode, each returning the offset right after the read point it
// stops at, or -1. By number: the first read point numbered at least n; a 0x0c block skips
// L bytes after L, and with a negative n the scan stops after the first block too. By
// position: the first read point ending at or after the position. A string's negative count
// skips nothing; a cut operand, or a block whose L or n is negative or passes the end, ends
// the scan not found.
int64_t FindReadPoint(const uint8_t* code, uint32_t size, int32_t n);
int64_t FindReadPointFrom(const uint8_t* code, uint32_t size, int32_t position);
