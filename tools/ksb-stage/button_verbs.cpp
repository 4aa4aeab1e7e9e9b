// The standing buttons: the auto, skip and hide buttons beside the text, the log view's six
// and the submenu's three, the submenu switch and the save state value. A game message the
// submenu sends is printed as it comes ("game message N A B").
//   button auto|skip|hide ALIGN X Y | button log INDEX ALIGN X Y | button submenu INDEX ALIGN X Y
//   submenu on|off | record N
// Once a scene has used them, the state adds: ui auto=<0|1> skip=<0|1> hidden=<0|1> log=<open>
// back=<lines> submenu=<0|1> record=<n>
#include <cstdio>

#include "engine/core.h"
#include "engine/settings.h"
#include "engine/system.h"
#include "ksb-stage/stage_tool.h"
#include "present/log_view.h"
#include "present/present_doc.h"
#include "present/submenu.h"
#include "present/text_buttons.h"

namespace stage_tool {
namespace {

int32_t PrintGameMessage(int32_t message, int32_t a, intptr_t b, void*) {
    std::printf("game message %d %d %lld\n", message, a, static_cast<long long>(b));
    return 0;
}

template <typename T>
T& Task(Context& c, int32_t code) {
    auto* task = dynamic_cast<T*>(c.Core().StandingTask(code));
    if (!task)
        throw LineError{"no standing task " + std::to_string(code)};
    return *task;
}

int32_t Short(const std::string& text) { return int32_t(Number(text, INT16_MIN, 0xFFFF)); }

// Scenes that never touch the buttons keep their state lines as they were.
bool used = false;

bool Verb(Context& c, const Words& w) {
    const std::string& verb = w[0];
    if (verb == "button") {
        if (w.size() < 2)
            throw LineError{"button auto|skip|hide|log|submenu ..."};
        const std::string& which = w[1];
        if (which == "auto" || which == "skip" || which == "hide") {
            Need(w, 5);
            const int32_t code = which == "auto"   ? kJobTextAuto
                                 : which == "skip" ? kJobTextSkip
                                                   : kJobTextOff;
            Task<TextButtonDwarf>(c, code).SetPosition(Int(w[2]), Short(w[3]), Short(w[4]));
        } else if (which == "log") {
            Need(w, 6);
            Task<LogViewDwarf>(c, kJobLogView)
                .SetPosition(Index(w[2], LogViewDwarf::kButtons), Int(w[3]), Short(w[4]), Short(w[5]));
        } else if (which == "submenu") {
            Need(w, 6);
            c.System().SetGameMessageHandler(PrintGameMessage, nullptr);
            Task<SubmenuDwarf>(c, kJobSubmenu)
                .SetButton(Index(w[2], SubmenuDwarf::kButtons), Int(w[3]), Int(w[4]), Int(w[5]));
        } else {
            throw LineError{"button auto|skip|hide|log|submenu ..."};
        }
    } else if (verb == "submenu") {
        Need(w, 2);
        if (w[1] != "on" && w[1] != "off")
            throw LineError{"submenu on|off"};
        c.System().SetGameMessageHandler(PrintGameMessage, nullptr);
        c.Core().SetSubmenuEnabled(w[1] == "on");
    } else if (verb == "record") {
        Need(w, 2);
        c.Core().record_enabled = int16_t(Number(w[1], INT16_MIN, INT16_MAX));
    } else {
        return false;
    }
    used = true;
    return true;
}

void State(Context& c) {
    if (!used)
        return;
    const TSettings& settings = c.System().Settings();
    const auto& off = Task<TextOffDwarf>(c, kJobTextOff);
    const gDocLog& log = c.Doc().Doc().Log();
    std::printf("ui auto=%d skip=%d hidden=%d log=%d back=%d submenu=%d record=%d\n",
                settings.auto_mode ? 1 : 0, settings.skip_mode ? 1 : 0, off.IsHidden() ? 1 : 0,
                log.IsViewOpen() ? 1 : 0, log.BackOffset(), c.Core().IsSubmenuEnabled() ? 1 : 0,
                int(c.Core().record_enabled));
}

const bool registered = AddFamily({"buttons", Verb, State});

}  // namespace
}  // namespace stage_tool
