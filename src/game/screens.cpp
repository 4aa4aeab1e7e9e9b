/*
 * Gives the room task the function that builds each screen, keyed by the screen's task id. A maker
 * such as MakeShopScreen takes the host and hands the new screen to its caller as a unique_ptr, so
 * nothing here owns a screen.
 */
#include "game/screens.h"

#include "game/album_screen.h"
#include "game/battle_status.h"
#include "game/battle_turn_list.h"
#include "game/body_status.h"
#include "game/calendar_screen.h"
#include "game/command_menu.h"
#include "game/map_screen.h"
#include "game/money_window.h"
#include "game/name_entry_screen.h"
#include "game/name_plate.h"
#include "game/options_screen.h"
#include "game/room_task.h"
#include "game/save_load_screen.h"
#include "game/schedule_screen.h"
#include "game/shop_screen.h"
#include "game/status_window.h"
#include "game/title_menu.h"

// The screens register here as they come; a screen without a maker counts as missing.
void RegisterGameScreens(TRoomTask& room) {
    // The calls follow no id order, 15 coming first and 10 ninth; what matters is that each id
    // stands beside its own maker, since a swapped pair would still compile and open the wrong
    // screen.
    room.RegisterScreen(kCalendarScreenId, &MakeCalendarScreen);
    room.RegisterScreen(kPlateScreenId, &MakeNamePlateScreen);
    room.RegisterScreen(kBodyScreenId, &MakeBodyScreen);
    room.RegisterScreen(kCommandMenuScreenId, &MakeCommandMenuScreen);
    room.RegisterScreen(kMoneyScreenId, &MakeMoneyScreen);
    room.RegisterScreen(kStatusScreenId, &MakeStatusScreen);
    room.RegisterScreen(kBattleStatusScreenId, &MakeBattleStatusScreen);
    room.RegisterScreen(kBattleListScreenId, &MakeBattleListScreen);
    room.RegisterScreen(kTitleScreenId, &MakeTitleMenuScreen);
    room.RegisterScreen(kOptionScreenId, &MakeOptionScreen);
    room.RegisterScreen(kMapScreenId, &MakeMapScreen);
    room.RegisterScreen(kScheduleScreenId, &MakeScheduleScreen);
    room.RegisterScreen(kShopScreenId, &MakeShopScreen);
    room.RegisterScreen(kSaveLoadScreenId, &MakeSaveLoadScreen);
    room.RegisterScreen(kNameEntryScreenId, &MakeNameEntryScreen);
    room.RegisterScreen(kAlbumScreenId, &MakeAlbumScreen);
}
