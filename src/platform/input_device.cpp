/*
 * Ties a device's hold to the window's input focus, and converts UTF-8 text to UTF-16. Acquire
 * stores the current focus epoch, which CheckAcquired later compares. After a loss the device
 * stays unacquired until Acquire succeeds again.
 */
#include "platform/input_device.h"

#include "platform/input_events.h"

namespace plat {

bool InputDevice::Acquire() {
    WatchInputEvents();
    if (!HasInputFocus())
        return false;
    acquired_ = true;
    epoch_ = InputFocusEpoch();
    return true;
}

void InputDevice::Unacquire() { acquired_ = false; }

DeviceRead InputDevice::CheckAcquired() {
    if (!acquired_)
        return DeviceRead::NotAcquired;
    // The epoch catches focus lost and regained between two checks, which HasInputFocus alone
    // would miss.
    if (!HasInputFocus() || InputFocusEpoch() != epoch_) {
        acquired_ = false;
        return DeviceRead::InputLost;
    }
    return DeviceRead::Ok;
}

std::u16string Utf16FromUtf8(const char* text) {
    std::u16string out;
    if (!text)
        return out;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    while (*s) {
        uint32_t c = *s++;
        int more = 0;
        uint32_t min = 0;
        if (c >= 0xF0 && c < 0xF5) {
            c &= 0x07;
            more = 3;
            min = 0x10000;
        } else if (c >= 0xE0 && c < 0xF0) {
            c &= 0x0F;
            more = 2;
            min = 0x800;
        } else if (c >= 0xC2 && c < 0xE0) {
            c &= 0x1F;
            more = 1;
            min = 0x80;
        } else if (c >= 0x80) {
            out.push_back(u'\uFFFD');
            continue;
        }
        bool ok = true;
        for (int i = 0; i < more; ++i) {
            // The terminating zero fails this test too, so a cut-off sequence never reads past the
            // end. The failing byte is left to start the next character.
            if ((*s & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (*s++ & 0x3F);
        }
        // min rejects overlong forms: E0 80 80 decodes to 0, below 0x800.
        if (!ok || c < min || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
            out.push_back(u'\uFFFD');
        } else if (c >= 0x10000) {
            // U+1F600 leaves 0xF600, giving the pair D83D DE00.
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

}  // namespace plat
