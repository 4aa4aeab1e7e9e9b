#include "game/screens.h"

#include "game/room_task.h"

// The screens register here as they come; a screen without a maker counts as missing.
void RegisterGameScreens(TRoomTask& room) { (void)room; }
