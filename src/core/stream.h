// TStream: the one byte-stream interface of the system. Raw blocks, little-endian
// integers of 1, 2 and 4 bytes, and text by character or line in the stream's encoding
// (Shift-JIS, UTF-16LE, UTF-8 or the system code page).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Stream encodings.
inline constexpr int kEncodingShiftJis = 0;
inline constexpr int kEncodingUtf16 = 1;
inline constexpr int kEncodingUtf8 = 2;
inline constexpr int kEncodingAnsi = 3;
// Given to a constructor: use the process default encoding.
inline constexpr int kEncodingDefault = 99;

// The process default encoding (UTF-16LE at start).
int GetDefaultEncoding();
void SetDefaultEncoding(int encoding);

// Seek origins.
inline constexpr int kSeekBegin = 0;
inline constexpr int kSeekCurrent = 1;
inline constexpr int kSeekEnd = 2;

class TStream {
public:
    explicit TStream(int encoding = kEncodingDefault);
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    virtual int GetEncoding() const { return encoding_; }
    virtual bool AtEnd() const { return at_end_; }
    virtual bool IsOpen() const { return open_; }
    virtual uint32_t Read(void* buffer, uint32_t count) = 0;
    virtual uint32_t Write(const void* buffer, uint32_t count) = 0;
    virtual bool Seek(int32_t offset, int origin) = 0;
    virtual uint32_t Tell() = 0;
    virtual uint32_t Size() = 0;
    virtual void SetEncoding(int encoding);

    // Integer reads; a short read gives 0 (callers test AtEnd).
    virtual uint8_t ReadU8();
    int8_t ReadI8() { return static_cast<int8_t>(ReadU8()); }
    virtual uint16_t ReadU16();
    int16_t ReadI16() { return static_cast<int16_t>(ReadU16()); }
    virtual uint32_t ReadU32();
    int32_t ReadI32() { return static_cast<int32_t>(ReadU32()); }

    // Text reads (in the stream's encoding). Line readers drop CR bytes and stop at LF,
    // NUL or the end; a line longer than the room is split. They return the length read.
    virtual uint32_t ReadLine(char16_t* buffer, uint32_t size_in_bytes);
    virtual std::u16string& ReadTextLine(std::u16string& out, int32_t max = -1);
    virtual uint32_t ReadLineA(char* buffer, uint32_t size);
    virtual std::string& ReadLineAString(std::string& out, int32_t max = -1);
    virtual uint32_t ReadLineW(char16_t* buffer, uint32_t size_in_bytes);
    virtual std::u16string& ReadLineWString(std::u16string& out, int32_t max = -1);
    virtual char16_t ReadChar();
    virtual uint16_t ReadCharShiftJis();
    virtual char16_t ReadCharUtf8();
    virtual uint16_t ReadCharMbcs();
    virtual char16_t ReadCharUtf16();

    // Integer writes; each returns the bytes written (0 when nothing fitted).
    virtual uint32_t WriteU8(uint8_t value);
    uint32_t WriteI8(int8_t value) { return WriteU8(static_cast<uint8_t>(value)); }
    virtual uint32_t WriteU16(uint16_t value);
    uint32_t WriteI16(int16_t value) { return WriteU16(static_cast<uint16_t>(value)); }
    virtual uint32_t WriteU32(uint32_t value);
    uint32_t WriteI32(int32_t value) { return WriteU32(static_cast<uint32_t>(value)); }

    virtual uint32_t WriteText(std::u16string_view text);
    // Bytes of a narrow string, without length or terminator.
    virtual uint32_t WriteString(std::string_view text);
    // UTF-16LE units of a wide string, without length or terminator.
    virtual uint32_t WriteWString(std::u16string_view text);
    virtual uint32_t WriteTextLine(std::u16string_view text);
    virtual uint32_t WriteLineA(std::string_view text);
    virtual uint32_t WriteLineW(std::u16string_view text);
    virtual uint32_t WriteChar(char16_t ch);
    virtual uint32_t WriteCharShiftJis(uint16_t code);
    virtual uint32_t WriteCharUtf8(char16_t ch);
    virtual uint32_t WriteCharMbcs(uint16_t code);
    virtual uint32_t WriteCharUtf16(char16_t ch);

    // Copies count bytes from source; returns the bytes taken.
    virtual uint32_t ReadFrom(TStream& source, uint32_t count);

    virtual ~TStream() = default;

protected:
    int encoding_;
    bool at_end_ = false;
    bool open_ = false;
};
