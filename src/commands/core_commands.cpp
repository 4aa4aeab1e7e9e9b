// Quit, restart, the title and the core's flags, the submenu buttons, the screen command sent to
// the game, the argument discards and the ids that do nothing.
#include <array>

#include "commands/commands.h"
#include "engine/core.h"
#include "engine/system.h"
#include "present/submenu.h"

namespace {

constexpr uint32_t kCmdQuit = 0x1201;
constexpr uint32_t kCmdTitle = 0x1202;
constexpr uint32_t kCmdRestart = 0x1203;
constexpr uint32_t kCmdCursorOn = 0x1204;
constexpr uint32_t kCmdCursorOff = 0x1205;
constexpr uint32_t kCmdLeaveFrame = 0x1206;
constexpr uint32_t kCmdYieldOff = 0x1207;
constexpr uint32_t kCmdYieldOn = 0x1208;
constexpr uint32_t kCmdSubmenu = 0x1281;
constexpr uint32_t kCmdSubmenuButton = 0x1282;
constexpr uint32_t kCmdGameCommand = 0xE000;
constexpr uint32_t kCmdDiscard = 0xF000;
constexpr uint32_t kCmdDiscardOne = 0xF001;
constexpr uint32_t kCmdNothing[] = {0x1692, 0x2001, 0x2002, 0x2003};

// A submenu button's (index, align, x, y).
constexpr int32_t kSubmenuButtonValues = 4;

// The three integers of a screen command.
constexpr int32_t kGameCommandValues = 3;

void Title(gCore& core, CommandArgs& args) {
    if (args.Left() >= 1)
        core.SetTitle(args.PopString());
}

void Submenu(gCore& core, CommandArgs& args) {
    if (args.Left() >= 1)
        core.SetSubmenuEnabled(args.PopInt() != 0);
}

// (index, align, [x], [y]); a count outside 2..4 passes zeros. The task refuses an index
// outside its three buttons.
void SubmenuButton(gCore& core, CommandArgs& args) {
    std::array<int32_t, kSubmenuButtonValues> v{};
    const int32_t argc = args.Count();
    if (argc >= 2 && argc <= kSubmenuButtonValues) {
        for (int32_t i = argc - 1; i >= 0; --i)
            v[size_t(i)] = args.PopInt();
    }
    if (auto* submenu = dynamic_cast<SubmenuDwarf*>(core.StandingTask(kJobSubmenu)))
        submenu->SetButton(v[0], v[1], v[2], v[3]);
}

// (cmd, param, extra), the missing ones 0; a count outside 1..3 sends three zeros.
void GameCommand(CommandArgs& args) {
    std::array<int32_t, kGameCommandValues> values{};
    const int32_t argc = args.Count();
    if (argc >= 1 && argc <= kGameCommandValues) {
        for (int32_t i = argc - 1; i >= 0; --i)
            values[size_t(i)] = args.PopInt();
    }
    if (gCore* core = CommandCore(args))
        core->System().SendGameMessage(kGameMessageCommand, kGameCommandValues,
                                       reinterpret_cast<intptr_t>(values.data()));
}

// The dispatcher drops what is left anyway; these take their values as the script asked.
void Discard(CommandArgs& args) {
    const int32_t argc = args.Count();
    if (argc == 1 || argc == 2) {
        for (int32_t i = 0; i < argc; ++i)
            args.Pop();
    }
}

void DiscardOne(CommandArgs& args) {
    if (args.Left() >= 1)
        args.Pop();
}

}  // namespace

void RegisterCoreCommands(TCommandTable& table) {
    table.Set(kCmdQuit, OnCore([](gCore& core, CommandArgs&) { core.RequestQuit(false); }));
    table.Set(kCmdTitle, OnCore(Title));
    table.Set(kCmdRestart, OnCore([](gCore& core, CommandArgs&) { core.RequestRestart(); }));
    table.Set(kCmdCursorOn, OnCore([](gCore& core, CommandArgs&) { core.SetCursorFlag(true); }));
    table.Set(kCmdCursorOff, OnCore([](gCore& core, CommandArgs&) { core.SetCursorFlag(false); }));
    table.Set(kCmdLeaveFrame, OnCore([](gCore& core, CommandArgs&) { core.RequestLeave(); }));
    table.Set(kCmdYieldOff, OnCore([](gCore& core, CommandArgs&) { core.SetYieldMode(false); }));
    table.Set(kCmdYieldOn, OnCore([](gCore& core, CommandArgs&) { core.SetYieldMode(true); }));
    table.Set(kCmdSubmenu, OnCore(Submenu));
    table.Set(kCmdSubmenuButton, OnCore(SubmenuButton));
    table.Set(kCmdGameCommand, GameCommand);
    table.Set(kCmdDiscard, Discard);
    table.Set(kCmdDiscardOne, DiscardOne);
    for (uint32_t id : kCmdNothing)
        table.Set(id, [](CommandArgs&) {});
}
