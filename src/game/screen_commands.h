// The task ids of the game's screens and the numbers of the screen commands a script sends the
// room: the room's dispatcher and each screen's Operation read the same names, so a number is
// written once.
#pragma once
#include <cstdint>

// Task ids in the game object's collection.
inline constexpr int32_t kRoomTaskId = 0;
// RegisterGameScreens pairs one maker with each screen id, so these values have to stay distinct.
// They have no arithmetic link to the command numbers below: the title has id 10 and commands from
// 110, the options id 40 and commands from 115.
inline constexpr int32_t kTitleScreenId = 10;
inline constexpr int32_t kCalendarScreenId = 15;
inline constexpr int32_t kPlateScreenId = 20;
inline constexpr int32_t kBodyScreenId = 25;
inline constexpr int32_t kCommandMenuScreenId = 30;
inline constexpr int32_t kOptionScreenId = 40;
inline constexpr int32_t kScheduleScreenId = 45;
inline constexpr int32_t kMapScreenId = 50;
inline constexpr int32_t kShopScreenId = 55;
inline constexpr int32_t kSaveLoadScreenId = 65;
inline constexpr int32_t kMoneyScreenId = 75;
inline constexpr int32_t kStatusScreenId = 80;
inline constexpr int32_t kNameEntryScreenId = 85;
inline constexpr int32_t kAlbumScreenId = 90;
inline constexpr int32_t kBattleStatusScreenId = 95;
inline constexpr int32_t kBattleListScreenId = 97;

// Screen command numbers. A screen's block: x0 makes its task, x1 prepares it, x2 shows it or
// hands it control, x3 and x4 close it (x4 also ends the task), x5 waits until it is idle.
namespace screen_cmd {
// Both bounds are commands in use: 100 is kCalendarValues and 275 is kBattleListIdle. A command
// numbered past 275 needs kLast raised with it. Numbers between them can be unnamed, 102 and 190
// for instance, so lying in the range does not make a number a command.
inline constexpr int32_t kFirst = 100;
inline constexpr int32_t kLast = 275;

// The room's own, with no screen.
inline constexpr int32_t kCalendarValues = 100;
inline constexpr int32_t kNextDay = 101;
inline constexpr int32_t kApplyOptions = 103;
inline constexpr int32_t kMarkImagesShown = 104;

inline constexpr int32_t kTitleCreate = 110;
inline constexpr int32_t kTitleOpen = 111;
inline constexpr int32_t kTitleStart = 112;
inline constexpr int32_t kTitleClose = 113;

// This block starts at 115, so its last digits run five higher than the pattern above: 115 makes
// the task and 118 closes it. Both 110 and 115 give 11 when divided by ten, so the tens alone do
// not tell which screen a command belongs to.
inline constexpr int32_t kOptionCreate = 115;
inline constexpr int32_t kOptionOpen = 116;
inline constexpr int32_t kOptionStart = 117;
inline constexpr int32_t kOptionClose = 118;

inline constexpr int32_t kCalendarCreate = 120;
inline constexpr int32_t kCalendarOpen = 121;
inline constexpr int32_t kCalendarRefresh = 122;
inline constexpr int32_t kCalendarClose = 123;
inline constexpr int32_t kCalendarCloseEnd = 124;
inline constexpr int32_t kCalendarIdle = 125;

inline constexpr int32_t kPlateCreate = 130;
inline constexpr int32_t kPlateOpen = 131;
inline constexpr int32_t kPlateRefresh = 132;
inline constexpr int32_t kPlateClose = 133;
inline constexpr int32_t kPlateCloseEnd = 134;
inline constexpr int32_t kPlateIdle = 135;

inline constexpr int32_t kBodyCreate = 140;
inline constexpr int32_t kBodyOpen = 141;
inline constexpr int32_t kBodyRefresh = 142;
inline constexpr int32_t kBodyClose = 143;
inline constexpr int32_t kBodyCloseEnd = 144;
inline constexpr int32_t kBodyIdle = 145;

inline constexpr int32_t kStatusCreate = 150;
inline constexpr int32_t kStatusOpen = 151;
inline constexpr int32_t kStatusUpdate = 152;
inline constexpr int32_t kStatusClose = 153;
inline constexpr int32_t kStatusCloseEnd = 154;
inline constexpr int32_t kStatusIdle = 155;

// A block may stop early: the schedule has no 164 or 165, and the map has 174 but no 175. Check
// that a name exists before relying on x4 or x5.
inline constexpr int32_t kScheduleCreate = 160;
inline constexpr int32_t kScheduleOpen = 161;
inline constexpr int32_t kScheduleStart = 162;
inline constexpr int32_t kScheduleClose = 163;

inline constexpr int32_t kMapCreate = 170;
inline constexpr int32_t kMapOpen = 171;
inline constexpr int32_t kMapStart = 172;
inline constexpr int32_t kMapClose = 173;
inline constexpr int32_t kMapCloseEnd = 174;

inline constexpr int32_t kShopCreate = 180;
// The one shop command whose param is used: it becomes the shop's mode, which decides whether the
// close button is offered. Opening also reads the item variables again, so a script fills
// $ItemNum, $ItemBuf and $ItemPrice before it sends 181.
inline constexpr int32_t kShopOpen = 181;
inline constexpr int32_t kShopStart = 182;
// 183 and 184 share the shop's Close and differ only in its endTask flag. When CloseWhenIdle
// answers false, Close returns before it takes back the item description, so the text stays in the
// message frame.
inline constexpr int32_t kShopClose = 183;
inline constexpr int32_t kShopCloseEnd = 184;
// False while the window slides and while the player chooses. The shop writes $SelectItemNo, if it
// exists, just before it turns idle, so a script that waits here after 182 finds the result: a row
// number, or -1 for the close button.
inline constexpr int32_t kShopIdle = 185;

inline constexpr int32_t kNameEntryCreate = 200;
inline constexpr int32_t kNameEntryOpen = 201;
inline constexpr int32_t kNameEntryStart = 202;
inline constexpr int32_t kNameEntryClose = 203;

inline constexpr int32_t kCommandMenuCreate = 210;
inline constexpr int32_t kCommandMenuOpen = 211;
inline constexpr int32_t kCommandMenuStart = 212;
inline constexpr int32_t kCommandMenuClose = 213;
inline constexpr int32_t kCommandMenuCloseEnd = 214;
inline constexpr int32_t kCommandMenuIdle = 215;

inline constexpr int32_t kSaveLoadCreate = 220;
inline constexpr int32_t kSaveLoadMode = 221;
inline constexpr int32_t kSaveLoadStart = 222;
inline constexpr int32_t kSaveLoadClose = 223;
inline constexpr int32_t kSaveLoadCloseEnd = 224;
inline constexpr int32_t kSaveLoadIdle = 225;

inline constexpr int32_t kMoneyCreate = 240;
inline constexpr int32_t kMoneyOpen = 241;
inline constexpr int32_t kMoneyUpdate = 242;
inline constexpr int32_t kMoneyClose = 243;
inline constexpr int32_t kMoneyCloseEnd = 244;
inline constexpr int32_t kMoneyIdle = 245;

inline constexpr int32_t kAlbumCreate = 250;
inline constexpr int32_t kAlbumShow = 251;
inline constexpr int32_t kAlbumStart = 252;
inline constexpr int32_t kAlbumHide = 253;

inline constexpr int32_t kBattleStatusCreate = 260;
inline constexpr int32_t kBattleStatusOpen = 261;
inline constexpr int32_t kBattleStatusRefresh = 262;
inline constexpr int32_t kBattleStatusClose = 263;
inline constexpr int32_t kBattleStatusCloseEnd = 264;
inline constexpr int32_t kBattleStatusIdle = 265;

inline constexpr int32_t kBattleListCreate = 270;
inline constexpr int32_t kBattleListOpen = 271;
inline constexpr int32_t kBattleListRefresh = 272;
inline constexpr int32_t kBattleListClose = 273;
inline constexpr int32_t kBattleListCloseEnd = 274;
inline constexpr int32_t kBattleListIdle = 275;
}  // namespace screen_cmd
