// Text for the scene's frames: the player's text settings and modes, the document frames, the
// message and its click wait, the click-jump, and the sound and clock waits.
//   set KEY VALUE (TextInterval, AutoTextTimeout, AutoTextTimeoutVoice, TextBold, Font,
//   ScreenEffect) | mode auto|skip on|off | waitmask HEX (the core's wait mask; skipping needs 0)
//   frame F V | frame F area L T R B | frame F show|hide | current F
//   print TEXT | click AFTER ICON | say TEXT | clickgoto
//   wait time MS | wait se CH | wait voice | wait bgm | waituntil MS
// TEXT (and a Font VALUE) is the rest of the line, its words joined by single spaces; text codes
// stand as written ("\n", "\m(40)"), and a "#" still starts a comment. "say" is a message
// followed by a page click (after action 2, icon 2), as a script gives them: the click starts in
// the first frame after the message has let go of the thread.
// Each frame begins as the core's pass does, with the thread's step: a hold left by the last
// frame's tasks (or set by a command that started one) is cleared, or, when there was none, the
// waiting click of a "say" starts.
// "state" adds "text SELETE=<n> frame<F>=<pen X>,<pen Y>,<DocNum>" for the current frame.
#include <cstdio>

#include "core/wide_string.h"
#include "engine/core.h"
#include "engine/settings.h"
#include "engine/system.h"
#include "ksb-stage/stage_tool.h"
#include "present/doc_manager.h"
#include "present/present_doc.h"
#include "present/text_tasks.h"
#include "present/wait_tasks.h"
#include "script/thread.h"

namespace stage_tool {
namespace {

constexpr int32_t kNewPage = 2;
constexpr int32_t kPageIcon = 2;
constexpr int32_t kShown = 255;

struct TextState {
    bool clickAfterMessage = false;
} text;

template <typename T>
T& Task(Context& c, int32_t code) {
    return *static_cast<T*>(c.Core().StandingTask(code));
}

std::string Rest(const Words& w, size_t from) {
    if (w.size() <= from)
        throw LineError{w[0] + " needs a text"};
    std::string joined = w[from];
    for (size_t i = from + 1; i < w.size(); ++i)
        joined += " " + w[i];
    return joined;
}

void Set(Context& c, const Words& w) {
    if (w.size() < 3)
        throw LineError{"set KEY VALUE"};
    static const char* const keys[] = {"TextInterval", "AutoTextTimeout", "AutoTextTimeoutVoice", "TextBold",
                                       "Font",         "ScreenEffect"};
    bool known = false;
    for (const char* key : keys)
        known = known || w[1] == key;
    if (!known)
        throw LineError{"set takes TextInterval, AutoTextTimeout, AutoTextTimeoutVoice, TextBold, Font or "
                        "ScreenEffect"};
    if (w[1] != "Font")
        Need(w, 3);
    const TSettings::SetResult result =
        c.System().Settings().SetStatusText(Utf8ToUtf16(w[1]), Utf8ToUtf16(Rest(w, 2)));
    if (result != TSettings::SetResult::kSet)
        throw LineError{"bad value for " + w[1]};
    // The frames take the face and the weight when their fonts are applied.
    if (w[1] == "Font" || w[1] == "TextBold") {
        for (int32_t n = 0; n < gDoc::kFrameCount; ++n) {
            gDocFrame* frame = c.Doc().Doc().GetFrame(n);
            frame->ApplyFonts();
            frame->MarkDirty();
        }
    }
}

void Mode(Context& c, const Words& w) {
    Need(w, 3);
    if (w[2] != "on" && w[2] != "off")
        throw LineError{"mode auto|skip on|off"};
    const bool on = w[2] == "on";
    TSettings& settings = c.System().Settings();
    if (w[1] == "auto")
        settings.auto_mode = on;
    else if (w[1] == "skip")
        settings.skip_mode = on;
    else
        throw LineError{"mode auto|skip on|off"};
}

void Frame(Context& c, const Words& w) {
    if (w.size() < 3)
        throw LineError{"frame F V | frame F area L T R B | frame F show|hide"};
    const int32_t n = Index(w[1], kDocFrameCount);
    if (w[2] == "area") {
        Need(w, 7);
        c.Doc().Doc().GetFrame(n)->SetArea({Int(w[3]), Int(w[4]), Int(w[5]), Int(w[6])});
    } else if (w[2] == "show" || w[2] == "hide") {
        Need(w, 3);
        c.Doc().SetFrameVisibility(n, w[2] == "show" ? kShown : 0);
    } else {
        Need(w, 3);
        c.Doc().SetFrameVisibility(n, int32_t(Number(w[2], 0, 255)));
    }
}

// A command runs in the thread's step, and its task holds the thread at the end of that pass:
// the thread counts as held from the command on.
void Hold(Context& c) { c.ScriptThread().SetHold(true); }

void StartClick(Context& c, int32_t after, int32_t icon) {
    auto& click = Task<ClickDwarf>(c, kJobClick);
    click.Start(&c.ScriptThread(), after, icon);
    c.Core().AddTask(&click);
}

void Wait(Context& c, const Words& w) {
    if (w.size() < 2)
        throw LineError{"wait time MS | wait se CH | wait voice | wait bgm"};
    int32_t kind = 0, value = 0;
    if (w[1] == "time") {
        Need(w, 3);
        kind = Code4Dwarf::kTime;
        value = int32_t(Number(w[2], 0, INT32_MAX));
    } else if (w[1] == "se") {
        Need(w, 3);
        kind = Code4Dwarf::kSeChannel;
        value = Int(w[2]);
    } else if (w[1] == "voice") {
        Need(w, 2);
        kind = Code4Dwarf::kVoice;
    } else if (w[1] == "bgm") {
        Need(w, 2);
        kind = Code4Dwarf::kMusic;
    } else {
        throw LineError{"wait time MS | wait se CH | wait voice | wait bgm"};
    }
    auto& wait = Task<Code4Dwarf>(c, kJobCode4);
    wait.Start(&c.ScriptThread(), kind, value);
    c.Core().AddTask(&wait);
    Hold(c);
}

bool Verb(Context& c, const Words& w) {
    const std::string& verb = w[0];
    if (verb == "set") {
        Set(c, w);
    } else if (verb == "mode") {
        Mode(c, w);
    } else if (verb == "waitmask") {
        Need(w, 2);
        c.Core().wait_mask = uint32_t(Number(w[1], 0, UINT32_MAX, 16));
    } else if (verb == "frame") {
        Frame(c, w);
    } else if (verb == "current") {
        Need(w, 2);
        c.Doc().Doc().SetFrameNo(Index(w[1], kDocFrameCount));
    } else if (verb == "print" || verb == "say") {
        c.Core().ShowMessage(c.ScriptThread(), Utf8ToUtf16(Rest(w, 1)));
        text.clickAfterMessage = verb == "say";
        Hold(c);
    } else if (verb == "click") {
        Need(w, 3);
        StartClick(c, int32_t(Number(w[1], 0, 2)), int32_t(Number(w[2], 0, 2)));
        Hold(c);
    } else if (verb == "clickgoto") {
        Need(w, 1);
        // The driver's thread has no code: the jump to its start moves nothing, the click still
        // finishes the other tasks.
        auto& jump = Task<ClickGotoDwarf>(c, kJobClickGoto);
        jump.Start(&c.ScriptThread(), 0);
        c.Core().AddTask(&jump);
    } else if (verb == "wait") {
        Wait(c, w);
    } else if (verb == "waituntil") {
        Need(w, 2);
        auto& until = Task<Code5Dwarf>(c, kJobCode5);
        until.Start(&c.ScriptThread(), uint32_t(Number(w[1], 0, UINT32_MAX)));
        c.Core().AddTask(&until);
        Hold(c);
    } else {
        return false;
    }
    return true;
}

// The thread's step, which comes before the tasks in the core's pass.
void BeforeFrame(Context& c) {
    Thread& thread = c.ScriptThread();
    if (thread.Hold()) {
        thread.SetHold(false);
        return;
    }
    const Dwarf& output = Task<TextOutDwarf>(c, kJobTextOut);
    if (text.clickAfterMessage && (output.IsEnded() || !c.Core().IsListed(&output))) {
        text.clickAfterMessage = false;
        StartClick(c, kNewPage, kPageIcon);
    }
}

void State(Context& c) {
    gDoc& doc = c.Doc().Doc();
    const gDocFrame& frame = doc.CurrentFrame();
    std::printf("text SELETE=%d frame%d=%d,%d,%u\n", c.Core().selete, doc.FrameNo(), frame.X, frame.Y,
                frame.DocNum);
}

const bool registered = AddFamily({"text", Verb, State, BeforeFrame, nullptr});

}  // namespace
}  // namespace stage_tool
