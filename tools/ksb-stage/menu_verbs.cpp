// Menus in a scene: units built in the core's menu, the menu task run on the driver's thread,
// the panel colours, and pixels of the picture read back.
//   menu clear | menu text TYPE VALUE TEXT... | menu cancel VALUE | menu run MODE
//   menu panel N RRGGBB BLEND | menu probe X Y
// Once a menu verb was used, "state" adds "menu cursor=C selete=S running=0|1"; "menu probe" prints "probe X Y RRGGBB".
#include <cstdio>

#include "core/wide_string.h"
#include "engine/core.h"
#include "graphics/argb_image.h"
#include "ksb-stage/stage_tool.h"
#include "present/doc_manager.h"
#include "present/menu.h"
#include "present/present_doc.h"

namespace stage_tool {
namespace {

// Scenes without menus keep their state lines as they were.
bool used = false;

MenuDwarf& Menu(Context& c) { return *static_cast<MenuDwarf*>(c.Core().StandingTask(kJobMenu)); }

bool Verb(Context& c, const Words& w) {
    if (w[0] != "menu")
        return false;
    if (w.size() < 2)
        throw LineError{"menu clear|text|cancel|run|panel|probe ..."};
    const std::string& verb = w[1];
    used = true;
    gCore& core = c.Core();
    if (verb == "clear") {
        Need(w, 2);
        core.ClearMenu();
    } else if (verb == "text") {
        if (w.size() < 5)
            throw LineError{"menu text TYPE VALUE TEXT"};
        std::string text = w[4];
        for (size_t i = 5; i < w.size(); ++i)
            text += " " + w[i];
        core.AddMenuTextUnit(int32_t(Number(w[2], 0, 2)), Int(w[3]), Utf8ToUtf16(text));
    } else if (verb == "cancel") {
        Need(w, 3);
        core.AddMenuUnitType6(Int(w[2]));
    } else if (verb == "run") {
        Need(w, 3);
        // The labels use the glyphs the document frames use (the --font file, when given).
        if (gDocFrame* frame = c.Doc().Doc().GetFrame(0))
            Menu(c).SetFontSourceFactory(frame->TextFont().GetSourceFactory());
        core.ShowFramesAndAddTaskVia(&c.ScriptThread(), 0, Int(w[2]));
    } else if (verb == "panel") {
        Need(w, 5);
        Menu(c).SetPanelImage(int32_t(Number(w[2], 0, 3)), Colour(w[3]), int32_t(Number(w[4], 0, 255)));
    } else if (verb == "probe") {
        Need(w, 4);
        TArgbImageBase& back = c.Back();
        const int32_t x = Index(w[2], back.Width()), y = Index(w[3], back.Height());
        const uint32_t pixel = back.Row(y)[x];
        std::printf("probe %d %d %06X\n", x, y, unsigned(pixel & 0xFFFFFF));
    } else {
        throw LineError{"unknown menu verb " + verb};
    }
    return true;
}

void State(Context& c) {
    if (!used)
        return;
    const MenuDwarf& menu = Menu(c);
    std::printf("menu cursor=%d selete=%d running=%d\n", menu.Cursor(), c.Core().selete,
                menu.IsEnded() ? 0 : 1);
}

const bool registered = AddFamily({"menu", Verb, State});

}  // namespace
}  // namespace stage_tool
