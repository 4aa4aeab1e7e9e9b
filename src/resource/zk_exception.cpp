/*
 * Turns archive error codes into fixed messages, and report codes into go-on or stop answers,
 * through an installed handler or the filters' own list.
 */
#include "resource/zk_exception.h"

const char* TzkException::what() const noexcept {
    return code_ == kZkErrorWrite ? "archive: decoded data could not be written"
                                  : "archive: stored data is short or corrupt";
}

int ZkReport(const TzkReportHandler& handler, uint32_t code, const std::string& text) {
    return handler ? handler(code, text) : -1;
}

int ZkFilterReportHandler(uint32_t code, const std::string&) {
    switch (code) {
        case 0x4240400:
        case 0x4240800:
        case 0xC1C0400:
        case 0xC1C0800:
        case 0xC200400:
        case 0xC200800:
        case 0xC240400:
        case 0xC240800:
        case 0xC280C00:
        case 0xC800400: return 1;
        // Codes not listed, such as kZkReportMapSolid, let the reader go on.
        default: return 0;
    }
}
