/*
 * Works out the new cursor from the keys first and the pointer second, so a pointer standing on a
 * choice overrides the keys, and the sound plays at most once a frame.
 */
#include "game/choice_cursor.h"

#include "media/input_manager.h"
#include "media/input_record.h"

#include "game/game_screen.h"
#include "game/screen_blocks.h"
#include "game/screen_keys.h"

int32_t TwoWayCursor(TScreenHost& host, const TInputRecord& input, int32_t cursor, TSpriteGroup& group,
                     int32_t first) {
    int32_t to = cursor;
    if ((input.repeat.buttons & (kButtonLeft | kButtonRight)) != 0)
        to = to < 0 ? 0 : 1 - to;
    if (host.PointerActive()) {
        const TMouseInput& mouse = host.Mouse();
        for (int32_t c = 0; c < 2; ++c)
            if (Holds(group.ElementAt(first + c).ScreenRect(), mouse.cursorX, mouse.cursorY))
                to = c;
    }
    if (to != cursor && to >= 0)
        host.PlaySystemSE(kSeCursor, 0);
    return to;
}
