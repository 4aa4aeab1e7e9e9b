// What the text engine asks of the parts above it that are not built yet: the screen size, the
// player settings, the core object's pause flags, the alpha-channel bank that holds symbol
// images, and the text-output task that the interval codes reach. The game and the tests
// implement these.
#pragma once
#include <cstdint>
#include <string>

#include "graphics/rect.h"

class TDibGreyMask;
class TSettings;

// The two calls the interval codes make on the text-output task.
class TTextTaskHook {
public:
    virtual ~TTextTaskHook() = default;
    virtual void SetInterval(int32_t ms) = 0;
    virtual void SetIntervalEnable(bool on) = 0;
};

// Symbol images by name; the bank keeps them until they are handed back.
class TAlphaBank {
public:
    virtual ~TAlphaBank() = default;
    // Null when the image cannot be loaded.
    virtual TDibGreyMask* LoadAlphaImage(const std::u16string& name) = 0;
    virtual void ReleaseAlphaImage(TDibGreyMask* image) = 0;
};

class TDocHost {
public:
    virtual ~TDocHost() = default;
    // The screen size the graphic manager reports.
    virtual TSize ScreenSize() const = 0;
    virtual const TSettings& Settings() const = 0;
    // Sets or clears one of the core object's pause flags (the log view uses index 2).
    virtual void SetPauseFlag(int32_t index, bool on) = 0;
    // Null when there is none.
    virtual TAlphaBank* AlphaBank() = 0;
    virtual TTextTaskHook* TextTask() = 0;
    // True once the game shuts down: no frame shows the text pictures from then on.
    virtual bool Closing() const { return false; }
};
