// The platform layer's process-wide switches: whether the real devices (window, sound,
// joypads) or their headless twins are used, chosen once at start-up.
#pragma once

namespace plat {

// True when the program runs without display and sound devices (tests, CI, --headless).
bool IsHeadless();
// Chooses the backend; called before any device is opened.
void SetHeadless(bool headless);

}  // namespace plat
