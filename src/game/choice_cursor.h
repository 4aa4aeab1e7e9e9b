// The cursor of a two-way choice (yes or no, 0 or 1; -1 while neither is marked), as the dialogs
// of the name entry and the save and load screens move it.
#pragma once
#include <cstdint>

class TInputRecord;
class TScreenHost;
class TSpriteGroup;

// The cursor after this frame's input: left or right marks the first one, or the other one; the
// pointer marks the element (first or first + 1 of the group) it stands on. A move to a choice
// plays the cursor sound.
int32_t TwoWayCursor(TScreenHost& host, const TInputRecord& input, int32_t cursor, TSpriteGroup& group,
                     int32_t first);
