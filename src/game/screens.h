// The game's screens by task id: the makers the room's dispatcher opens screens with.
#pragma once

class TRoomTask;

// Every screen the game has into the room task.
void RegisterGameScreens(TRoomTask& room);
