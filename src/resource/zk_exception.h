// Errors of the archive readers: the exception thrown when stored data cannot be read or
// decoded output cannot be written, and the numbered reports an installable handler answers.
#pragma once
#include <cstdint>
#include <exception>
#include <functional>
#include <string>

// Exception codes.
constexpr uint32_t kZkErrorRead = 5;   // stored data not read as required, or corrupt
constexpr uint32_t kZkErrorWrite = 6;  // decoded data not written in full

// Report codes passed to the report handler.
constexpr uint32_t kZkReportExtractBegin = 0x40A0800;
constexpr uint32_t kZkReportExtractEnd = 0x40B0800;
constexpr uint32_t kZkReportCipherDisabled = 0x4240400;
constexpr uint32_t kZkReportMapSolid = 0x8840400;
constexpr uint32_t kZkReportIndexCrc = 0xC200400;
constexpr uint32_t kZkReportEntryCrc = 0xC200800;
constexpr uint32_t kZkReportCheckWord = 0xC240400;
constexpr uint32_t kZkReportBadHeader = 0xC800400;
constexpr uint32_t kZkReportTooLarge = 0xC880800;

class TzkException : public std::exception {
public:
    explicit TzkException(uint32_t code, std::string text = {}) : code_(code), text_(std::move(text)) {}
    uint32_t Code() const { return code_; }
    const std::string& Text() const { return text_; }
    const char* what() const noexcept override;

private:
    uint32_t code_;
    std::string text_;
};

// (code, text) -> 0 to go on, anything else to stop.
using TzkReportHandler = std::function<int(uint32_t code, const std::string& text)>;
// (bytes done, bytes total); the readers ignore the answer.
using TzkProgressHandler = std::function<int(uint64_t done, uint64_t total)>;

// Asks the handler; without one the reader stops (-1).
int ZkReport(const TzkReportHandler& handler, uint32_t code, const std::string& text = {});

// The archive filters' answer: stop on the integrity and format reports, go on otherwise.
int ZkFilterReportHandler(uint32_t code, const std::string& text);
