#include "game/screens.h"

#include "game/command_menu.h"
#include "game/room_task.h"

// The screens register here as they come; a screen without a maker counts as missing.
void RegisterGameScreens(TRoomTask& room) {
    room.RegisterScreen(kCommandMenuScreenId, &MakeCommandMenuScreen);
}
