// The menu commands that build the core's menu unit by unit and run it through the menu task.
// They reach the menu only through the core's menu set and the menu task's standing role.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "commands/commands.h"
#include "core/byte_order.h"
#include "engine/core.h"
#include "engine/engine_roles.h"
#include "engine/system.h"
#include "present/graphic_manager.h"
#include "script/code_file.h"
#include "script/interpreter.h"
#include "script/script_errors.h"
#include "script/thread.h"

namespace {

constexpr uint32_t kCmdSpriteUnit = 0x1180;  // to 0x1182: unit types 3 to 5
constexpr int32_t kSpriteUnitTypes = 3;
constexpr int32_t kFirstSpriteUnitType = 3;
constexpr uint32_t kCmdClear = 0x1186;
constexpr uint32_t kCmdTextUnit = 0x1187;
constexpr uint32_t kCmdRun = 0x1188;
constexpr uint32_t kCmdJumpUnit = 0x118f;
constexpr uint32_t kCmdCallUnit = 0x1190;
constexpr uint32_t kCmdCancel = 0x1191;
constexpr uint32_t kCmdCancelUnit = 0x1195;
constexpr uint32_t kCmdSelectLast = 0x119d;

constexpr int32_t kSpriteNames = 4;
// (value, x, y) before the names.
constexpr int32_t kSpriteUnitFixed = 3;
// The marker's opcode and its id.
constexpr int64_t kMarkerSize = 5;

// (value, x, y, name1 .. namek), k 1 to 4: the last name pushed fills slot k. Other counts
// take nothing. An unloadable name shows 0x1005 and leaves its slot empty; without a menu
// nothing is made.
void SpriteUnit(gCore& core, CommandArgs& args, int32_t type) {
    const int32_t argc = args.Count();
    if (argc < kSpriteUnitFixed + 1 || argc > kSpriteUnitFixed + kSpriteNames)
        return;
    std::array<std::u16string, kSpriteNames> names;
    for (int32_t slot = argc - kSpriteUnitFixed - 1; slot >= 0; --slot)
        names[size_t(slot)] = args.PopString();
    const int32_t y = args.PopInt();
    const int32_t x = args.PopInt();
    const int32_t value = args.PopInt();
    auto* stage = dynamic_cast<gGraphic*>(core.System().Graphic());
    if (!core.MenuSet() || !stage)
        return;
    std::array<std::unique_ptr<TGraphicObjectRole>, kSpriteNames> objects;
    for (size_t slot = 0; slot < names.size(); ++slot) {
        if (names[slot].empty())
            continue;
        std::unique_ptr<TStageObject> object = stage->Factory().CreateByKind(names[slot]);
        if (!object) {
            core.System().ShowError(ErrorBoxCode::kMenuImage, names[slot]);
            continue;
        }
        object->PlaceAt(x, y);
        objects[slot] = std::move(object);
    }
    core.AddMenuSpriteUnit(type, value, std::move(objects[0]), std::move(objects[1]), std::move(objects[2]),
                           std::move(objects[3]));
}

// (value, text).
void TextUnit(gCore& core, CommandArgs& args, int32_t type) {
    if (args.Left() < 2)
        return;
    const std::u16string text = args.PopString();
    core.AddMenuTextUnit(type, args.PopInt(), text);
}

// The call must be followed by a return-point marker, whose id the menu keeps for units that
// call; the marker runs next. n is read only when it is the one argument; bit 0 clear blocks.
void Run(gCore& core, CommandArgs& args) {
    const int32_t mode = args.Count() == 1 ? args.PopInt() : 0;
    Thread& thread = args.Caller();
    const TCodeReader* reader = thread.Reader();
    const int64_t at = reader ? reader->Position() : 0;
    if (!reader || at < 0 || at + kMarkerSize > int64_t{reader->Length()} ||
        reader->Bytes()[at] != q8op::kMarker)
        ThrowScriptFault(ScriptFault::kBadCode);
    const auto id = static_cast<int32_t>(Le32(reader->Bytes() + at + 1));
    core.ShowFramesAndAddTaskVia(&thread, id, mode);
}

// "$SELETE" -1, then the menu task ends.
void Cancel(gCore& core, CommandArgs&) {
    core.selete = -1;
    if (StandingDwarf* menu = core.StandingTask(kJobMenu))
        menu->Finish();
}

void CancelUnit(gCore& core, CommandArgs& args) {
    if (args.Left() >= 1)
        core.AddMenuUnitType6(args.PopInt());
}

}  // namespace

void RegisterMenuCommands(TCommandTable& table) {
    for (int32_t i = 0; i < kSpriteUnitTypes; ++i) {
        const int32_t type = kFirstSpriteUnitType + i;
        table.Set(kCmdSpriteUnit + uint32_t(i), [type](CommandArgs& args) {
            if (gCore* core = CommandCore())
                SpriteUnit(*core, args, type);
        });
    }
    table.Set(kCmdClear, OnCore([](gCore& core, CommandArgs&) { core.ClearMenu(); }));
    const std::array<std::pair<uint32_t, int32_t>, 3> textUnits = {
        {{kCmdTextUnit, 0}, {kCmdJumpUnit, 1}, {kCmdCallUnit, 2}}};
    for (const auto& [id, type] : textUnits) {
        table.Set(id, [type](CommandArgs& args) {
            if (gCore* core = CommandCore())
                TextUnit(*core, args, type);
        });
    }
    table.Set(kCmdRun, OnCore(Run));
    table.Set(kCmdCancel, OnCore(Cancel));
    table.Set(kCmdCancelUnit, OnCore(CancelUnit));
    table.Set(kCmdSelectLast, OnCore([](gCore& core, CommandArgs&) { core.SelectLastMenuUnit(); }));
}
