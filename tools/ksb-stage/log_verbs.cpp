// The message log: whether the document frames record into it (off after a reset, as a
// script finds it until it turns the log on).
//   log record on|off
// "state" then adds "log lines=<recorded lines> open=<0|1> back=<lines back>".
#include <cstdio>

#include "ksb-stage/stage_tool.h"
#include "present/doc_log.h"
#include "present/doc_manager.h"
#include "present/present_doc.h"

namespace stage_tool {
namespace {

bool used = false;

bool Verb(Context& c, const Words& w) {
    if (w[0] != "log")
        return false;
    Need(w, 3);
    if (w[1] != "record" || (w[2] != "on" && w[2] != "off"))
        throw LineError{"log record on|off"};
    gDocLog& log = c.Doc().Doc().Log();
    if (w[2] == "on")
        log.Mode |= gDocLog::kModeRecord;
    else
        log.Mode &= ~gDocLog::kModeRecord;
    used = true;
    return true;
}

void State(Context& c) {
    if (!used)
        return;
    const gDocLog& log = c.Doc().Doc().Log();
    std::printf("log lines=%d open=%d back=%d\n", log.TotalLines(), log.IsViewOpen() ? 1 : 0,
                log.BackOffset());
}

const bool registered = AddFamily({"log", Verb, State});

}  // namespace
}  // namespace stage_tool
