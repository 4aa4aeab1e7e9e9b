// The menu commands that build the core's menu unit by unit, run it through the menu task and
// set how the menu task draws it. Units and runs go through the core's menu set and the task's
// standing role; the look is the menu task's own, and a core without one takes nothing.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "commands/commands.h"
#include "core/byte_order.h"
#include "engine/core.h"
#include "engine/engine_roles.h"
#include "engine/system.h"
#include "present/graphic_manager.h"
#include "present/menu.h"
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
constexpr uint32_t kCmdMenuPlace = 0x118c;
constexpr uint32_t kCmdUnitSize = 0x118e;
constexpr uint32_t kCmdGap = 0x1194;
constexpr uint32_t kCmdTextPlace = 0x1196;
constexpr uint32_t kCmdTextColours = 0x1197;
constexpr uint32_t kCmdPanel = 0x1198;
constexpr uint32_t kCmdItemImage = 0x1199;
constexpr uint32_t kCmdResetPanels = 0x119a;
constexpr uint32_t kCmdBackImage = 0x119b;
constexpr uint32_t kCmdClearBackImages = 0x119c;
constexpr uint32_t kCmdFont = 0x11a0;
constexpr uint32_t kCmdTextSize = 0x11a1;
// 0x11a2 to 0x11a9: set and clear, bit by bit.
constexpr struct {
    uint32_t on;
    uint32_t bit;
} kTextAttrBits[] = {{0x11a2, 0x1}, {0x11a4, 0x20}, {0x11a6, 0x10}, {0x11a8, 0x200}};

constexpr uint32_t kOpaque = 0xFF000000;
constexpr int32_t kFullOpacity = 255;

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
    auto* stage = core.System().Stage();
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

// ---- the menu task's look ----

// The task keeps these fields in 16 bits, as its record saves them: a larger value wraps here,
// so the running menu looks as a loaded one would.
int32_t Short(int32_t value) { return static_cast<int16_t>(value); }

// A handler on the menu task.
using MenuCommand = void (*)(MenuDwarf& menu, CommandArgs& args);
CommandHandler OnMenu(MenuCommand command) {
    return [command](CommandArgs& args) {
        gCore* core = CommandCore(args);
        if (MenuDwarf* menu = core ? MenuTaskOf(*core) : nullptr)
            command(*menu, args);
    };
}

// Integers in push order over their defaults, when the count is first..v.size(); else nothing
// is taken. The one string among them, at `text` (-1 for none), goes to `name`.
bool PopValues(CommandArgs& args, int32_t first, std::span<int32_t> v, int32_t text = -1,
               std::u16string* name = nullptr) {
    const int32_t argc = args.Count();
    if (argc < first || argc > int32_t(v.size()))
        return false;
    for (int32_t i = argc - 1; i >= 0; --i) {
        if (i == text)
            *name = args.PopString();
        else
            v[size_t(i)] = args.PopInt();
    }
    return true;
}

// (align, [x], [y]): 1 to 3 values; with none or more than three the place stays.
template <TMenuPlace MenuDwarf::*kPlace>
void Place(MenuDwarf& menu, CommandArgs& args) {
    std::array<int32_t, 3> v{};
    if (PopValues(args, 1, v))
        (menu.*kPlace).Set(Short(v[0]), Short(v[1]), Short(v[2]));
}

void UnitSize(MenuDwarf& menu, CommandArgs& args) {
    if (args.Left() < 2)
        return;
    const int32_t height = args.PopInt();
    menu.SetSize(Short(args.PopInt()), Short(height));
}

// (state, colour, [background]): 2 or 3 values; the background is opaque black when absent.
void TextColours(MenuDwarf& menu, CommandArgs& args) {
    std::array<int32_t, 3> v{0, 0, 0};
    if (!PopValues(args, 2, v))
        return;
    const uint32_t background = args.Count() == 3 ? kOpaque | uint32_t(v[2]) : kOpaque;
    menu.SetTextColors(v[0], kOpaque | uint32_t(v[1]), background);
}

// (panel, colour, [blend=255]).
void Panel(MenuDwarf& menu, CommandArgs& args) {
    std::array<int32_t, 3> v{0, 0, kFullOpacity};
    if (PopValues(args, 2, v))
        menu.SetPanelImage(v[0], kOpaque | uint32_t(v[1]), Short(v[2]));
}

// (item, name, align, [x], [y], [opacity=255]); another count passes an empty name, which
// adds nothing.
void ItemImage(MenuDwarf& menu, CommandArgs& args) {
    std::array<int32_t, 6> v{0, 0, 0, 0, 0, kFullOpacity};
    std::u16string name;
    if (PopValues(args, 3, v, 1, &name))
        menu.SetItemImage(v[0], name, v[2], v[3], v[4], v[5]);
}

// (name, align, [x], [y], [opacity=255]); as above, another count adds nothing.
void BackImage(MenuDwarf& menu, CommandArgs& args) {
    std::array<int32_t, 5> v{0, 0, 0, 0, kFullOpacity};
    std::u16string name;
    if (PopValues(args, 2, v, 0, &name))
        menu.SetBackImage(name, v[1], v[2], v[3], v[4]);
}

void Font(MenuDwarf& menu, CommandArgs& args) {
    if (args.Left() >= 1)
        menu.SetFont(args.PopString());
}

void TextSize(MenuDwarf& menu, CommandArgs& args) {
    if (args.Left() >= 1)
        menu.SetTextSize(Short(args.PopInt()));
}

void SetTextAttr(const CommandArgs& args, uint32_t bit, bool on) {
    gCore* core = CommandCore(args);
    if (MenuDwarf* menu = core ? MenuTaskOf(*core) : nullptr)
        menu->SetTextAttrBit(bit, on);
}

void Gap(MenuDwarf& menu, CommandArgs& args) {
    if (args.Left() >= 1)
        menu.Gap = Short(args.PopInt());
}

}  // namespace

void RegisterMenuCommands(TCommandTable& table) {
    for (int32_t i = 0; i < kSpriteUnitTypes; ++i) {
        const int32_t type = kFirstSpriteUnitType + i;
        table.Set(kCmdSpriteUnit + uint32_t(i), [type](CommandArgs& args) {
            if (gCore* core = CommandCore(args))
                SpriteUnit(*core, args, type);
        });
    }
    table.Set(kCmdClear, OnCore([](gCore& core, CommandArgs&) { core.ClearMenu(); }));
    const std::array<std::pair<uint32_t, int32_t>, 3> textUnits = {
        {{kCmdTextUnit, 0}, {kCmdJumpUnit, 1}, {kCmdCallUnit, 2}}};
    for (const auto& [id, type] : textUnits) {
        // Copied by name: older clang cannot capture a structured binding.
        table.Set(id, [type = type](CommandArgs& args) {
            if (gCore* core = CommandCore(args))
                TextUnit(*core, args, type);
        });
    }
    table.Set(kCmdRun, OnCore(Run));
    table.Set(kCmdCancel, OnCore(Cancel));
    table.Set(kCmdCancelUnit, OnCore(CancelUnit));
    table.Set(kCmdSelectLast, OnCore([](gCore& core, CommandArgs&) { core.SelectLastMenuUnit(); }));

    table.Set(kCmdMenuPlace, OnMenu(Place<&MenuDwarf::MenuPlace>));
    table.Set(kCmdUnitSize, OnMenu(UnitSize));
    table.Set(kCmdGap, OnMenu(Gap));
    table.Set(kCmdTextPlace, OnMenu(Place<&MenuDwarf::TextPlace>));
    table.Set(kCmdTextColours, OnMenu(TextColours));
    table.Set(kCmdPanel, OnMenu(Panel));
    table.Set(kCmdItemImage, OnMenu(ItemImage));
    table.Set(kCmdResetPanels, OnMenu([](MenuDwarf& menu, CommandArgs&) { menu.ResetPanels(); }));
    table.Set(kCmdBackImage, OnMenu(BackImage));
    table.Set(kCmdClearBackImages, OnMenu([](MenuDwarf& menu, CommandArgs&) { menu.ClearBackImages(); }));
    table.Set(kCmdFont, OnMenu(Font));
    table.Set(kCmdTextSize, OnMenu(TextSize));
    for (const auto& attr : kTextAttrBits) {
        table.Set(attr.on, [bit = attr.bit](CommandArgs& args) { SetTextAttr(args, bit, true); });
        table.Set(attr.on + 1, [bit = attr.bit](CommandArgs& args) { SetTextAttr(args, bit, false); });
    }
}
