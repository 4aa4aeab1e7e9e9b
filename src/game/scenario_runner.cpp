/*
 * Plays a scripted run of the game: text lines are checked and parsed up front, then carried out
 * frame by frame as injected input, room commands and variable writes, while a trace, pictures and
 * sound are gathered. Loading comes first, then attaching to the game, whose frame hooks drive the
 * rest: due lines run before a frame, and output and the decision to end follow it. While a modal
 * dialog is up, a nested loop takes over and feeds the same line queue to the dialog. Failure
 * text, the ended flag and the last line's frame are shared by both loops. The functions at the
 * end set up the platform, run the game and choose the exit code.
 */
#include "game/scenario_runner.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "core/error.h"
#include "core/wide_string.h"
#include "engine/core.h"
#include "engine/dwarf.h"
#include "engine/system.h"
#include "game/player_game.h"
#include "game/screens.h"
#include "graphics/drawable.h"
#include "graphics/screen_canvas.h"
#include "media/sound_device.h"
#include "platform/audio_device.h"
#include "platform/audio_event.h"
#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/display.h"
#include "platform/glyph_source.h"
#include "platform/input_events.h"
#include "platform/message_box.h"
#include "platform/platform.h"
#include "platform/png_writer.h"
#include "platform/program_folder.h"
#include "platform/utf8.h"
#include "present/menu.h"
#include "script/variable_store.h"

namespace {

// Sample frames of the headless mixer per 10 ms of virtual time.
constexpr uint64_t kSampleFramesPer10Ms = 441;
constexpr uint32_t kAudioQuietWaitMs = 1000;

// Thrown by the parsing helpers and caught in Load, which adds the line number or the --print-var
// name in front of the reason.
struct BadLine {
    std::string reason;
};

// Base 0 lets the text choose its notation: "0x10" gives 16 and "010" gives 8. Trailing characters
// are refused, so "12a" is an error and not 12. A number too big for long long saturates in
// strtoll and then fails the range check, as the bounds used here are all narrower.
long long Number(const std::string& text, long long low, long long high) {
    char* end = nullptr;
    // Empty text skips strtoll, so end stays null; the next test must therefore look at
    // text.empty() before it reads *end.
    const long long v = text.empty() ? 0 : std::strtoll(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0' || v < low || v > high)
        throw BadLine{"bad number \"" + text + "\""};
    return v;
}

// A whole integer in the text, or nothing.
std::optional<int32_t> IntegerOf(const std::string& text) {
    // The same parse as Number, but a text that is no integer is an ordinary answer here: callers
    // use it to tell a number from a name or a string value.
    char* end = nullptr;
    const long long v = text.empty() ? 0 : std::strtoll(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0' || v < INT32_MIN || v > INT32_MAX)
        return std::nullopt;
    return int32_t(v);
}

// Joins the half-open range from..to with single blanks, so several blanks inside a key name on
// the line count as one.
std::string JoinedWords(const std::vector<std::string>& words, size_t from, size_t to) {
    std::string joined;
    for (size_t i = from; i < to; ++i)
        joined += (i == from ? "" : " ") + words[i];
    return joined;
}

// SDL's key names may hold blanks ("Left Shift", "Page Down"): the words from 1 up to `to`
// become the one name.
void JoinKeyName(std::vector<std::string>& words, size_t to) {
    // With to at 2 or less the name is one word already. For "key Left Shift down" to is 3:
    // words[1] becomes "Left Shift", one word is erased, and the line ends up with the three words
    // that Execute indexes.
    if (to <= 2)
        return;
    words[1] = JoinedWords(words, 1, to);
    words.erase(words.begin() + 2, words.begin() + long(to));
}

// The numbers are SDL's button numbers and go unchanged into the injected mouse events.
int MouseButton(const std::string& name) {
    if (name == "left")
        return 1;
    if (name == "middle")
        return 2;
    if (name == "right")
        return 3;
    throw BadLine{"no mouse button \"" + name + "\""};
}

// Returns true for down. Load calls it just for the exception, to refuse a bad word before the
// game starts.
bool UpDown(const std::string& word) {
    if (word == "down")
        return true;
    if (word == "up")
        return false;
    throw BadLine{"\"down\" or \"up\", not \"" + word + "\""};
}

// "NAME" or "NAME[i]".
std::pair<std::u16string, int32_t> VariableOf(const std::string& text) {
    // For "FLAG[3]" open is 4 and the length 7, so the index is the one character at 5. A text
    // without a closing bracket at its end is taken whole as a name with element 0; a bad index
    // such as "FLAG[x]" throws BadLine.
    const size_t open = text.find('[');
    if (open == std::string::npos || text.back() != ']')
        return {plat::FromUtf8(text), 0};
    const int32_t i = int32_t(Number(text.substr(open + 1, text.size() - open - 2), 0, INT32_MAX));
    return {plat::FromUtf8(text.substr(0, open)), i};
}

// An INT variable's value, or a BOOL one's as 0 or 1.
int32_t ValueOf(gMemory& memory, const std::u16string& name, int32_t element) {
    // An INT variable wins when both kinds have the name. A name found as neither falls through to
    // GetInt.
    if (!memory.ResolveNameInt(name).Found() && memory.ResolveNameBool(name).Found())
        return memory.GetBool(name, element) ? 1 : 0;
    return memory.GetInt(name, element);
}

// What "print" and --print-var show: a string variable's text, a system variable's value for a
// number, else the value.
// An element past the area reads as 0, as an unknown name does: asking must not end the run.
std::string PrintedValue(gMemory& memory, const std::string& text) {
    // This stands outside the try block, which handles TError alone. A malformed index would throw
    // BadLine from here, so Load has to check the syntax of print lines and --print-var names
    // beforehand.
    const auto [name, i] = VariableOf(text);
    try {
        if (const std::optional<int32_t> number = IntegerOf(text))
            return std::to_string(memory.GetSystemInt(0, *number));
        if (!memory.ResolveNameInt(name).Found() && memory.ResolveNameStr(name).Found())
            return Utf16ToUtf8(memory.ReadStringElement(name, i));
        return std::to_string(ValueOf(memory, name, i));
    } catch (const TError&) {
        return "0";
    }
}

}  // namespace

// One parsed line of the scenario. Its words have passed the checks in Load, and Execute and Holds
// rely on that: they index the words and convert them again without handling BadLine.
struct TScenarioRunner::Line {
    int number = 0;
    enum Kind { kAt, kAfter, kWait } kind = kAt;
    uint32_t frame = 0;              // kAt: the frame; kAfter: frames after the previous line
    std::vector<std::string> words;  // the verb and its arguments (wait: the condition)
    std::string rest;                // "text": the rest of the line
    int maxFrames = kDefaultWaitFrames;
};

// A modal dialog under the runner: one frame per pass, taking that frame's lines.
class TScenarioRunner::Dialogs : public plat::DialogRunner {
public:
    explicit Dialogs(TScenarioRunner& runner) : runner_(runner) {}
    // Blocks until the session ends or the run does, standing in for the game's frame hooks
    // meanwhile. Setting session_ is what makes "wait dialog" hold and turns keys, taps, clicks
    // and text towards the dialog.
    void Run(plat::DialogSession& session) override {
        session_ = &session;
        // The dialog is drawn over the last presented frame, as the built-in runner does.
        int32_t width = 0, height = 0;
        std::vector<uint32_t> base;
        if (const plat::TDisplay* display = runner_.game_->Display().DirectDraw())
            if (display->LastFrame()) {
                // The pixels are copied once, before the loop, and each pass draws onto a fresh
                // copy, so nothing the dialog drew in an earlier pass lingers in the picture.
                base = display->LastFrame()->ToArgb();
                width = display->LastFrame()->Width();
                height = display->LastFrame()->Height();
            }
        while (!session.Ended() && !runner_.ended_) {
            // Dialog passes take numbers from the game's own frame count, so "+N" lines, wait
            // limits and the frame limit go on counting while the box is open.
            const uint32_t frame = runner_.game_->CountFrame();
            plat::Sleep(kFramePeriodMs);
            // Lines run before the timers and the drawing, so a key given in this pass already
            // shows in the picture that a shot of the same pass saves. A line may end the session,
            // which is why Ended() is asked again before drawing.
            runner_.RunLines(frame);
            session.RunTimers(runner_.Now());
            if (!base.empty() && !session.Ended()) {
                picture_ = base;
                session.Draw(picture_.data(), width, height, width);
                pictureWidth_ = width;
                pictureHeight_ = height;
            }
            // Shots come from picture_ and not from the display, whose last frame lacks the
            // dialog. Without a presented frame the picture is empty and WritePicture writes
            // nothing.
            for (const std::string& name : runner_.shotsAfter_)
                runner_.WritePicture(runner_.options_.shotsDir + "/" + name + ".png", picture_, pictureWidth_,
                                     pictureHeight_);
            runner_.shotsAfter_.clear();
            runner_.PullSound();
            runner_.TraceState(frame);
            // The run ends here too (close, the frame limit, a failed wait): the box is cancelled
            // so that the game can end after it.
            const uint32_t limit = runner_.options_.frames;
            // frame + 1 is the number of frames run so far, as frames count from 0: with a limit
            // of 100, pass 99 is the last. The failure test also covers a refused "set", which
            // fills failure_ but leaves ended_ alone.
            if (runner_.closeRequested_ || !runner_.failure_.empty() || (limit != 0 && frame + 1 >= limit)) {
                plat::EndDialog(session.Handle(), plat::kIdCancel);
                break;
            }
        }
        // Must be cleared before returning: from here on the lines' input goes to the game again,
        // and the session belongs to the caller.
        session_ = nullptr;
        picture_.clear();
    }
    plat::DialogSession* Session() const { return session_; }

private:
    TScenarioRunner& runner_;
    plat::DialogSession* session_ = nullptr;
    std::vector<uint32_t> picture_;
    int32_t pictureWidth_ = 0;
    int32_t pictureHeight_ = 0;
};

TScenarioRunner::TScenarioRunner(Options options) : options_(std::move(options)) {}

// The registered dialog runner and the message box answerer both point back into this object, so
// they are withdrawn before it goes.
TScenarioRunner::~TScenarioRunner() {
    plat::SetDialogRunner(nullptr);
    plat::SetMessageBoxAnswerer(nullptr);
    if (trace_)
        std::fclose(trace_);
}

// Reads the whole scenario and stops at the first bad line. Everything that can be judged without
// a running game is checked here, so a typing error near the end is reported at once and not after
// minutes of play.
bool TScenarioRunner::Load(const std::string& text, std::string& error) {
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    bool sawWait = false;
    try {
        while (std::getline(in, raw)) {
            // Blank lines and comment lines are counted too, so the number in a message matches
            // the one an editor shows.
            ++number;
            if (!raw.empty() && raw.back() == '\r')
                raw.pop_back();
            const size_t first = raw.find_first_not_of(" \t");
            if (first == std::string::npos || raw[first] == '#')
                continue;
            std::istringstream tokens(raw);
            std::vector<std::string> words;
            for (std::string w; tokens >> w;)
                words.push_back(w);
            Line line;
            line.number = number;
            size_t verbAt = 1;
            if (words[0] == "wait") {
                line.kind = Line::kWait;
                sawWait = true;
                verbAt = 1;
            } else if (words[0][0] == '+') {
                line.kind = Line::kAfter;
                // The plus sign is cut off before parsing. A bare "+" leaves an empty text and
                // "+-5" a negative number, and Number refuses both.
                line.frame = uint32_t(Number(words[0].substr(1), 0, 10000000));
            } else if (words[0][0] >= '0' && words[0][0] <= '9') {
                // How many frames a wait takes is known only during the run, so an absolute frame
                // after it could already have passed. Only relative lines are accepted from there
                // on.
                if (sawWait)
                    throw BadLine{"a frame number after a wait; use +N"};
                line.kind = Line::kAt;
                line.frame = uint32_t(Number(words[0], 0, 100000000));
            } else if (options_.scene) {
                // A script line of the scene without a frame runs as soon as the room is ready.
                line.kind = Line::kAfter;
                verbAt = 0;
            } else {
                throw BadLine{"a line starts with a frame, +N or wait"};
            }
            line.words.assign(words.begin() + long(verbAt), words.end());
            if (line.words.empty())
                throw BadLine{"nothing to do"};
            // This reference stays good through JoinKeyName, which changes words from index 1 on
            // and only shrinks the vector, so element 0 does not move.
            const std::string& verb = line.words[0];
            // The counts include the verb itself: need(3, 3) means a verb with two arguments.
            auto need = [&](size_t low, size_t high) {
                if (line.words.size() < low || line.words.size() > high)
                    throw BadLine{"wrong number of words for \"" + verb + "\""};
            };
            if (line.kind == Line::kWait) {
                if (verb == "dialog") {
                    need(1, 2);
                    if (line.words.size() == 2)
                        line.maxFrames = int(Number(line.words[1], 1, 100000000));
                } else if (verb == "room" || verb == "idle" || verb == "gone" || verb == "task") {
                    need(2, 3);
                    Number(line.words[1], INT32_MIN, INT32_MAX);
                    if (line.words.size() == 3)
                        line.maxFrames = int(Number(line.words[2], 1, 100000000));
                } else {
                    throw BadLine{"no wait condition \"" + verb + "\""};
                }
            } else if (verb == "key") {
                need(3, 1000);
                // The last word is the direction and stays outside the name, hence size() - 1.
                JoinKeyName(line.words, line.words.size() - 1);
                if (!plat::ScancodeFromName(line.words[1]))
                    throw BadLine{"no key \"" + line.words[1] + "\""};
                UpDown(line.words[2]);
            } else if (verb == "tap") {
                need(2, 1000);
                // "tap Left Shift 2": a count ends the line only when the words before it name a key.
                const size_t n = line.words.size();
                // "tap Left Shift 2" has a number at the end and "Left Shift" names a key, so 2 is
                // the count. In "tap Keypad 5" the number is last too, but "Keypad" alone is no
                // key, so the 5 stays in the name and the key is tapped once.
                const bool counted = n >= 3 && IntegerOf(line.words[n - 1]) &&
                                     plat::ScancodeFromName(JoinedWords(line.words, 1, n - 1));
                JoinKeyName(line.words, counted ? n - 1 : n);
                if (!plat::ScancodeFromName(line.words[1]))
                    throw BadLine{"no key \"" + line.words[1] + "\""};
                if (line.words.size() == 3)
                    Number(line.words[2], 1, 10000);
            } else if (verb == "mouse") {
                need(3, 3);
                Number(line.words[1], -100000, 100000);
                Number(line.words[2], -100000, 100000);
            } else if (verb == "button") {
                need(3, 3);
                MouseButton(line.words[1]);
                UpDown(line.words[2]);
            } else if (verb == "click") {
                need(2, 2);
                MouseButton(line.words[1]);
            } else if (verb == "wheel") {
                need(2, 2);
                Number(line.words[1], -1000, 1000);
            } else if (verb == "text") {
                // The text is cut from the raw line because splitting into words would lose its
                // blanks. Just the one blank after the verb is dropped: "5 text  a b" with two
                // blanks types " a b". The word before the verb is a frame or "+N", so the first
                // "text" found is the verb.
                const size_t at = raw.find("text");
                line.rest = raw.substr(at + 4);
                if (!line.rest.empty() && line.rest[0] == ' ')
                    line.rest.erase(0, 1);
            } else if (verb == "shot") {
                // Without --shots a shot is passed over, so a tour's input also plays in a window.
                need(2, 2);
            } else if (verb == "close") {
                need(1, 1);
            } else if (options_.scene && verb == "cmd") {
                need(2, 3);
                Number(line.words[1], INT32_MIN, INT32_MAX);
                if (line.words.size() == 3)
                    Number(line.words[2], INT32_MIN, INT32_MAX);
            } else if (options_.scene && verb == "set") {
                // The value is a number, or the text of a string variable.
                need(3, 3);
                VariableOf(line.words[1]);
            } else if (options_.scene && verb == "print") {
                need(2, 2);
                VariableOf(line.words[1]);
            } else {
                throw BadLine{"no verb \"" + verb + "\""};
            }
            lines_.push_back(std::move(line));
        }
    } catch (const BadLine& bad) {
        error = "line " + std::to_string(number) + ": " + bad.reason;
        return false;
    }
    // The names are checked here because PrintedValue parses them after every frame, where a
    // BadLine would have no handler.
    for (const std::string& v : options_.printVars) {
        try {
            VariableOf(v);
        } catch (const BadLine& bad) {
            error = "--print-var " + v + ": " + bad.reason;
            return false;
        }
    }
    return true;
}

// Ties the runner to the game before it is run. The hooks capture this, so the runner has to
// outlive the game's run.
bool TScenarioRunner::Attach(TPlayerGame& game, std::string& error) {
    game_ = &game;
    // The folders for the shots and the trace are made when missing ("--out OUT --trace
    // OUT/trace.txt" on a fresh OUT).
    std::error_code ignored;
    if (!options_.shotsDir.empty())
        std::filesystem::create_directories(options_.shotsDir, ignored);
    if (!options_.traceFile.empty()) {
        const std::filesystem::path folder = std::filesystem::path(options_.traceFile).parent_path();
        if (!folder.empty())
            std::filesystem::create_directories(folder, ignored);
        // Opened before the hooks are set, so that a trace that cannot be written stops the run
        // before the game starts. The buffering call must follow directly, since setvbuf is valid
        // only before other use of the stream.
        trace_ = std::fopen(options_.traceFile.c_str(), "w");
        if (!trace_) {
            error = "cannot write the trace \"" + options_.traceFile + "\"";
            return false;
        }
        // A line at a time, so that a test in a window can follow the run as it goes.
        std::setvbuf(trace_, nullptr, _IOLBF, 0);
    }
    game.SetFrameHooks([this](uint32_t frame) { BeforeFrame(frame); },
                       [this](uint32_t frame) { return AfterFrame(frame); });
    game.SetSoundTrace([this](int32_t n) { Event(game_->FramesRun(), "se " + std::to_string(n)); });
    // The stop fades spin on the device clock: let it move a millisecond a read.
    TSoundDevice::SetClock([] {
        static uint32_t clock = kVirtualClockStart;
        return clock++;
    });
    // In a headless run no one can press OK, so the box is answered at once. Its text goes to the
    // trace and to stderr, and errorShown_ later turns into the exit code.
    if (plat::IsHeadless())
        plat::SetMessageBoxAnswerer(
            [this](plat::WindowId, const std::u16string& text, const std::u16string&, uint32_t) {
                errorShown_ = true;
                std::string line = Utf16ToUtf8(text);
                for (char& c : line)
                    if (c == '\n' || c == '\r')
                        c = ' ';
                // "error 100b: text" boxes give their code.
                unsigned code = 0;
                std::string rest = line;
                // "error 100b: no file" gives the code 0x100b and the rest "no file", traced as
                // "error 0x100b no file". Other boxes keep their full text with the code 0. Only
                // the first code followed by a colon is kept in thrownError_, so later boxes do
                // not hide the original error.
                if (line.rfind("error ", 0) == 0) {
                    char* end = nullptr;
                    code = unsigned(std::strtoul(line.c_str() + 6, &end, 16));
                    if (thrownError_ < 0 && end && *end == ':')
                        thrownError_ = int32_t(code);
                    rest = end && *end == ':' ? std::string(end + 1) : std::string(end ? end : "");
                    if (!rest.empty() && rest[0] == ' ')
                        rest.erase(0, 1);
                }
                char head[32];
                std::snprintf(head, sizeof head, "error 0x%04x ", code);
                Event(game_ ? game_->FramesRun() : 0, head + rest);
                std::fprintf(stderr, "box: %s\n", line.c_str());
                return plat::id::Ok;
            });
    // The replacement runner is set just when there are lines to feed to a dialog. It stays
    // registered until the destructor.
    if (!lines_.empty()) {
        dialogs_ = std::make_unique<Dialogs>(*this);
        plat::SetDialogRunner(dialogs_.get());
    }
    return true;
}

// The order is the priority: a bad scenario outranks a failed start, and that outranks an error
// box. 0 means the runner has no objection, and RunPlayer then returns the game's own result.
int TScenarioRunner::ExitCode() const {
    if (!failure_.empty())
        return kExitBadInput;
    // A failed start ends with 3 in a window too; an error box only headless, where nobody saw it.
    if (game_ && game_->InitAttempted() && !game_->Started())
        return kExitError;
    if (plat::IsHeadless() && errorShown_)
        return kExitError;
    return 0;
}

uint32_t TScenarioRunner::Now() const { return plat::TimeMs(); }

// Without a trace file this does nothing, so callers need not ask first.
void TScenarioRunner::Event(uint32_t frame, const std::string& text) {
    if (trace_)
        std::fprintf(trace_, "%u %s\n", frame, text.c_str());
}

void TScenarioRunner::OnCommand(int32_t command, int32_t param) {
    Event(game_->FramesRun(), "cmd " + std::to_string(command) + " " + std::to_string(param));
}

void TScenarioRunner::OnDone(int32_t command) {
    Event(game_->FramesRun(), "done " + std::to_string(command));
}

void TScenarioRunner::OnSystemWrite(int32_t number, int32_t value) {
    Event(game_->FramesRun(), "set " + std::to_string(number) + " " + std::to_string(value));
}

void TScenarioRunner::BeforeFrame(uint32_t frame) {
    // One-time setup, done at the first frame and not in Attach, because it reaches for the core,
    // the room, the canvas and the memory of the game. Each is tested for null, and it all
    // precedes RunLines so that even the lines of the first frame are traced.
    if (!started_) {
        started_ = true;
        // The zero point for PullSound: sample frames are counted from here and not from the start
        // of the process.
        clockStart_ = plat::TimeMs();
        // The script menus' own two sounds join the system sounds in the trace.
        if (gCore* core = game_->System().Core())
            if (auto* menu = dynamic_cast<MenuDwarf*>(core->StandingTask(kJobMenu)))
                menu->SetSoundProbe([this](MenuDwarf::Sound sound, int32_t) {
                    Event(game_->FramesRun(),
                          sound == MenuDwarf::Sound::Cursor ? "menu-se cursor" : "menu-se decide");
                });
        if (TRoomTask* room = game_->Room()) {
            // Makes the room report to OnCommand, OnDone and OnSystemWrite. In a scene its script
            // phase is replaced with an empty one, so the commands come from the scene's lines.
            room->SetTrace(this);
            if (options_.scene)
                room->SetScriptPhase([] {});
        }
        if (options_.scene) {
            TScreenCanvas& canvas = game_->Canvas();
            if (canvas.LayerCount() > 0) {
                // The canvas layer holds a bare pointer while ground_ keeps the ownership, so the
                // rectangle must live as long as the layer is drawn. It is put at the front of the
                // lowest layer.
                ground_ = std::make_unique<TColourRect>();
                ground_->Resize(canvas.GetWidth(), canvas.GetHeight());
                TLayerList::Layer& bottom = canvas.GetLayer(0);
                bottom.insert(bottom.begin(), ground_.get());
                canvas.Invalidate();
            }
        }
        if (gMemory* memory = game_->System().Memory()) {
            memory->SetWriteObserver(
                [this](std::u16string_view name, int32_t element, int32_t value, const std::u16string* text) {
                    std::string n = Utf16ToUtf8(std::u16string(name));
                    // Element 0 is written without an index, the same short form that VariableOf
                    // reads back.
                    if (element != 0)
                        n += "[" + std::to_string(element) + "]";
                    Event(game_->FramesRun(),
                          "set " + n + " " + (text ? Utf16ToUtf8(*text) : std::to_string(value)));
                });
        }
        if (TWindow* window = game_->GetMainWindow())
            plat::InjectFocus(true, window->GetHandle());
        else
            plat::InjectFocus(true);
    }
    RunLines(frame);
}

// Called once per frame, from BeforeFrame or from the dialog loop. Overdue releases go first, then
// the lines in file order until one is not due, not ready or still waiting; that one holds back
// everything behind it.
void TScenarioRunner::RunLines(uint32_t frame) {
    // Releases asked for by taps and clicks.
    for (size_t i = 0; i < pending_.size();) {
        if (pending_[i].frame <= frame) {
            // Copied before erase, which would leave a reference dangling. The index stays where
            // it is, as the next entry has moved into this place. Kind 2 releases a mouse button,
            // kind 1 presses a key and kind 0 releases one.
            const Pending p = pending_[i];
            pending_.erase(pending_.begin() + long(i));
            if (p.kind == 2)
                plat::InjectMouseButton(p.code, false, mouseX_, mouseY_);
            else
                plat::InjectKey(p.code, p.kind == 1);
        } else {
            ++i;
        }
    }
    while (next_ < lines_.size() && failure_.empty()) {
        const Line& line = lines_[next_];
        if (line.kind == Line::kWait) {
            // The first visit notes the frame at which the wait began; later frames return to the
            // same line because next_ has not moved.
            if (!waiting_) {
                waiting_ = true;
                waitStart_ = frame;
            }
            if (Holds(line)) {
                waiting_ = false;
                // Later "+N" lines count from the frame in which the condition held: a wait that
                // holds at 130 followed by "+2" gives 132.
                base_ = frame;
                ++next_;
                continue;
            }
            // The condition is tested before the limit. A wait of 10 frames begun at frame 50 is
            // still tested at frame 60 and fails only there, since 60 - 50 reaches 10.
            if (frame - waitStart_ >= uint32_t(line.maxFrames)) {
                failure_ = "line " + std::to_string(line.number) + ": the wait did not hold within " +
                           std::to_string(line.maxFrames) + " frames";
                ended_ = true;
            }
            return;
        }
        // A line whose frame has passed is due at once, so several lines can run in one frame.
        // base_ is the frame in which the previous line really ran, so a delay shifts the relative
        // lines after it as well.
        const uint32_t due = line.kind == Line::kAt ? line.frame : base_ + line.frame;
        if (due > frame)
            return;
        const std::string& verb = line.words[0];
        const bool script = verb == "cmd" || verb == "set" || verb == "print";
        // Returning here, without skipping ahead, keeps the order: a "print" after a "cmd" is not
        // reached while the room still has a command pending.
        if (script && !ScriptReady())
            return;
        // A scene's game has a snapshot before its first line, so that a save has a body.
        if (script && options_.scene && !snapshotTaken_) {
            snapshotTaken_ = true;
            if (gCore* core = game_->System().Core())
                core->TakeSnapshot();
        }
        Execute(line, frame);
        base_ = frame;
        ++next_;
    }
}

bool TScenarioRunner::ScriptReady() const {
    TRoomTask* room = game_->Room();
    return room && room->GetPhase() == kRoomRunScript && room->PendingCommand() < 0;
}

// Tests a wait condition without changing anything, so it can be asked every frame. The number is
// parsed again in base 0, just as Load checked it.
bool TScenarioRunner::Holds(const Line& line) const {
    const std::string& what = line.words[0];
    if (what == "dialog")
        return dialogs_ && dialogs_->Session() != nullptr;
    const int32_t n = int32_t(std::strtol(line.words[1].c_str(), nullptr, 0));
    if (what == "room") {
        TRoomTask* room = game_->Room();
        return room && room->GetPhase() == n;
    }
    if (what == "idle") {
        // An absent task is not idle, so "wait idle" also waits for the task to appear. "gone" is
        // the reverse and holds at once for a task that was never there.
        TTask* task = game_->Find(n);
        return task && !task->IsEnding() && task->GetPhase() == 0;
    }
    if (what == "gone")
        return game_->Find(n) == nullptr;
    // "task": a task of that job code is in the core's list and not ended.
    gCore* core = game_->System().Core();
    if (!core)
        return false;
    for (const Dwarf* task : core->Tasks())
        if (task && task->JobCode() == n && !task->IsEnded())
            return true;
    return false;
}

// Carries out one line that is due. With a dialog up, keys, taps, clicks and text go straight to
// its session; otherwise key and mouse input is injected into the platform, as from a device.
void TScenarioRunner::Execute(const Line& line, uint32_t frame) {
    const std::vector<std::string>& w = line.words;
    const std::string& verb = w[0];
    plat::DialogSession* dialog = dialogs_ ? dialogs_->Session() : nullptr;
    if (verb == "key") {
        if (dialog) {
            // A dialog takes whole key presses, so the "up" half of a key line has nothing to do
            // there.
            if (UpDown(w[2]))
                dialog->PressKey(plat::VirtualKeyFromName(w[1]));
            return;
        }
        plat::InjectKey(plat::ScancodeFromName(w[1]), UpDown(w[2]));
    } else if (verb == "tap") {
        const uint32_t times = w.size() == 3 ? uint32_t(Number(w[2], 1, 10000)) : 1;
        if (dialog) {
            // Taps after the one that ended the dialog were meant for it: they go nowhere.
            for (uint32_t i = 0; i < times && !dialog->Ended(); ++i)
                dialog->PressKey(plat::VirtualKeyFromName(w[1]));
            return;
        }
        const int code = plat::ScancodeFromName(w[1]);
        plat::InjectKey(code, true);
        // Presses and releases alternate frame by frame, so that each one can be seen by a game
        // that reads its input once a frame. Three taps at frame 10 press at 10, 12 and 14 and
        // release at 11, 13 and 15. The last press has no successor, hence the test on i + 1.
        for (uint32_t i = 0; i < times; ++i) {
            pending_.push_back({frame + 2 * i + 1, 0, code});
            if (i + 1 < times)
                pending_.push_back({frame + 2 * i + 2, 1, code});
        }
    } else if (verb == "mouse") {
        // The position is remembered because later button and click lines, and the search for a
        // dialog control, work at the last place the mouse was moved to.
        mouseX_ = int32_t(Number(w[1], -100000, 100000));
        mouseY_ = int32_t(Number(w[2], -100000, 100000));
        plat::InjectMouseMotion(mouseX_, mouseY_);
    } else if (verb == "button") {
        plat::InjectMouseButton(MouseButton(w[1]), UpDown(w[2]), mouseX_, mouseY_);
    } else if (verb == "click") {
        const int button = MouseButton(w[1]);
        if (dialog) {
            // The left button on a control clicks it, as the built-in runner does.
            if (button == MouseButton("left"))
                if (const int id = dialog->ControlAt(mouseX_, mouseY_))
                    dialog->Click(id);
            return;
        }
        plat::InjectMouseButton(button, true, mouseX_, mouseY_);
        // The release follows one frame later through pending_, so the button is seen held for a
        // frame.
        pending_.push_back({frame + 1, 2, button});
    } else if (verb == "wheel") {
        plat::InjectMouseWheel(float(Number(w[1], -1000, 1000)));
    } else if (verb == "text") {
        if (dialog)
            dialog->TypeText(plat::FromUtf8(line.rest));
    } else if (verb == "shot") {
        // Only the name is queued: the picture is taken once the frame, or the dialog pass, has
        // been drawn.
        if (!options_.shotsDir.empty())
            shotsAfter_.push_back(w[1]);
    } else if (verb == "close") {
        // Only a request. Other lines due in this frame still run, and AfterFrame or the dialog
        // loop ends the run after it.
        closeRequested_ = true;
    } else if (verb == "cmd") {
        // Command, parameter and a zero, passed as a count of 3 and an address. The array is
        // local, so the address is good only during the call.
        const int32_t values[3] = {int32_t(Number(w[1], INT32_MIN, INT32_MAX)),
                                   w.size() == 3 ? int32_t(Number(w[2], INT32_MIN, INT32_MAX)) : 0, 0};
        if (TRoomTask* room = game_->Room())
            room->OnScreenCommandMessage(kGameMessageCommand, 3, reinterpret_cast<intptr_t>(values));
    } else if (verb == "set") {
        const auto [name, i] = VariableOf(w[1]);
        gMemory* memory = game_->System().Memory();
        const std::optional<int32_t> value = IntegerOf(w[2]);
        const std::optional<int32_t> number = IntegerOf(w[1]);
        if (!memory)
            return;
        // A system variable by its number, a string variable's text, a flag ("@AlbumEnable":
        // not 0 sets it), or an integer.
        // A write the store refuses (an element past its area) is a bad line, not an error box.
        try {
            // The order of the branches decides the meaning. "set 5 7" writes system variable 5; a
            // string variable takes the word as text even when it is all digits; a flag or an
            // integer needs a number. What is left is a value that is no number for a name that is
            // no string variable, and it fails the run.
            if (number && value)
                memory->SetSystemInt(0, *number, *value);
            else if (!memory->ResolveNameInt(name).Found() && memory->ResolveNameStr(name).Found())
                memory->WriteStringElement(name, i, plat::FromUtf8(w[2]));
            else if (value && !memory->ResolveNameInt(name).Found() && memory->ResolveNameBool(name).Found())
                memory->SetBool(name, i, *value != 0);
            else if (value)
                memory->SetInt(name, i, *value);
            else
                failure_ = "line " + std::to_string(line.number) + ": bad number \"" + w[2] + "\"";
        } catch (const TError&) {
            failure_ = "line " + std::to_string(line.number) + ": cannot set " + w[1];
        }
    } else if (verb == "print") {
        gMemory* memory = game_->System().Memory();
        const std::string value = memory ? PrintedValue(*memory, w[1]) : "0";
        // Kept in printed_ as well as written to stdout.
        printed_ += w[1] + "=" + value + "\n";
        std::printf("%s=%s\n", w[1].c_str(), value.c_str());
    }
}

bool TScenarioRunner::Shot(const std::string& name) {
    return WriteFrame(options_.shotsDir + "/" + name + ".png");
}

bool TScenarioRunner::WriteFrame(const std::string& path) {
    // Before the first presented frame there is nothing to save, and false is returned without a
    // message.
    const plat::TDisplay* display = game_->Display().DirectDraw();
    if (!display || !display->LastFrame())
        return false;
    const plat::TSurface& frame = *display->LastFrame();
    return WritePicture(path, frame.ToArgb(), frame.Width(), frame.Height());
}

bool TScenarioRunner::WritePicture(const std::string& path, const std::vector<uint32_t>& pixels,
                                   int32_t width, int32_t height) {
    if (pixels.empty())
        return false;
    std::string error;
    if (!plat::WritePng(path, pixels.data(), width, height, width * 4, false, &error)) {
        std::fprintf(stderr, "the shot \"%s\" was not written: %s\n", path.c_str(), error.c_str());
        return false;
    }
    return true;
}

// Headless audio is drawn by hand: each call renders just the sample frames that the clock has
// advanced by since the last one. On a real device only the kind of output is noted.
void TScenarioRunner::PullSound() {
    TSoundDevice* device = TSoundDevice::Get();
    plat::AudioDevice* audio = device ? device->Audio() : nullptr;
    if (audio && soundOutput_.empty())
        soundOutput_ = audio->IsHeadless() ? "headless" : audio->IsSilent() ? "none" : "device";
    if (!audio || !audio->IsHeadless())
        return;
    // The difference is cut to 32 bits, so it stays right even if the millisecond clock wraps
    // during the run.
    const uint64_t elapsed = uint32_t(plat::TimeMs() - clockStart_);
    // The target is a total from the start, not a share per frame, so rounding does not add up.
    // After 16 ms it is 705 sample frames and after 32 ms 1411, so the second call renders 706.
    const uint64_t target = elapsed * kSampleFramesPer10Ms / 10;
    if (target > soundFrames_) {
        // Rendering happens even when nobody collects the sound, so that the mixer keeps pace with
        // the clock.
        const std::vector<int16_t> part = audio->Render(size_t(target - soundFrames_));
        soundFrames_ = target;
        if (options_.sound) {
            options_.sound->insert(options_.sound->end(), part.begin(), part.end());
            // The streams refill on their own thread: what is kept is what a steady device heard.
            plat::WaitAudioEventsQuiet(kAudioQuietWaitMs);
        }
    }
}

void TScenarioRunner::TraceState(uint32_t frame) {
    if (!trace_)
        return;
    TRoomTask* room = game_->Room();
    std::string state = "room=";
    state += room ? std::to_string(room->GetPhase()) + "." + std::to_string(room->GetArg()) : "-";
    state += " cmd=" + std::to_string(room ? room->PendingCommand() : -1) + " tasks=";
    bool first = true;
    std::vector<int32_t> ids = game_->IdsInOrder();
    // Sorted by id, so a mere change in the list's order does not count as a new state.
    std::sort(ids.begin(), ids.end());
    for (int32_t id : ids) {
        // The room is already given in the "room=" part.
        if (id == kRoomTaskId)
            continue;
        const TTask* task = game_->Find(id);
        if (!first)
            state += ",";
        first = false;
        state += std::to_string(id) + ":" + std::to_string(task->GetPhase()) + "." +
                 std::to_string(task->GetArg());
    }
    // Only changes are written. A line looks like "room=3.0 cmd=-1 tasks=12:0.0,40:2.1", with
    // phase and argument after each id.
    if (state != lastState_) {
        lastState_ = state;
        Event(frame, state);
    }
    // A mode switch is done once a frame has run after it: window tests wait for this line, not
    // for the window's size, which the desktop shows before the game has finished.
    const int windowed = game_->IsWindowed() ? 1 : 0;
    // A negative value means that no frame has been looked at yet, so the starting mode is not
    // reported as a switch.
    if (lastWindowed_ >= 0 && windowed != lastWindowed_)
        Event(frame, windowed ? "mode window" : "mode full");
    lastWindowed_ = windowed;
}

// Taken after every frame because PrintVariables runs after the game's loop has returned. When
// there is no memory, the values from the last good frame are kept.
void TScenarioRunner::CaptureVariables() {
    gMemory* memory = game_->System().Memory();
    if (!memory)
        return;
    capturedVars_.clear();
    for (const std::string& v : options_.printVars)
        capturedVars_.push_back(v + "=" + PrintedValue(*memory, v));
}

void TScenarioRunner::PrintVariables(std::FILE* out) const {
    for (const std::string& line : capturedVars_)
        std::fprintf(out, "%s\n", line.c_str());
}

// Returns false to stop the game. Shots, sound, trace and variables come before the decision, so
// the last frame is recorded like the others.
bool TScenarioRunner::AfterFrame(uint32_t frame) {
    for (const std::string& name : shotsAfter_)
        Shot(name);
    shotsAfter_.clear();
    PullSound();
    TraceState(frame);
    CaptureVariables();
    const char* end = nullptr;
    gCore* core = game_->System().Core();
    // The first reason that applies gives the word in the trace. The caller's afterFrame is asked
    // only when none of the others holds, so it does not see the frame on which the run ends for
    // another reason.
    if (!failure_.empty())
        end = "error";
    else if (core && core->IsQuitRequested())
        end = "quit";
    else if (closeRequested_)
        end = "close";
    else if (options_.frames != 0 && frame + 1 >= options_.frames)
        end = "frames";
    else if (options_.afterFrame && !options_.afterFrame(frame))
        end = "stop";
    if (!end)
        return !ended_;
    if (!options_.screenshot.empty())
        WriteFrame(options_.screenshot);
    // A failed run gets no "end" line; its message is in failure_, which RunPlayer prints.
    if (failure_.empty())
        Event(frame, std::string("end ") + end);
    ended_ = true;
    return false;
}

// Prepares the platform and has to come before the game is built and run. False means the folder
// could not be used and the reason is already on stderr.
bool SetUpPlayerRun(const TPlayerRun& run) {
    if (!plat::SetProgramFolder(run.gameDir, run.programName)) {
        // Say what is wrong with it: missing, not a folder, or out of reach.
        std::error_code ec;
        const auto status = std::filesystem::status(run.gameDir, ec);
        std::string why = "cannot be opened";
        if (ec)
            why = ec.message();
        else if (status.type() != std::filesystem::file_type::directory)
            why = "not a folder";
        std::fprintf(stderr, "%s: the game folder \"%s\" cannot be used: %s\n", run.programName.c_str(),
                     run.gameDir.c_str(), why.c_str());
        return false;
    }
    if (run.headless) {
        plat::SetHeadless(true);
        // The virtual clock goes with headless mode, so time in such a run starts from a fixed
        // value and the given epoch.
        plat::UseVirtualClock(kVirtualClockStart, run.epoch);
    }
    if (!run.font.empty())
        plat::SetFontFileOverride(run.font);
    plat::SetCommandLine(run.commandLine);
    return true;
}

// Sets the screen registrar before the application runs, and calls attach between building the
// application and running it. An empty attach or finish is allowed and skipped.
int RunPlayerGame(TPlayerGame* game, const TPlayerRun& run, const std::function<bool()>& attach,
                  const std::function<int(int)>& finish) {
    static const int moduleInstance = 0;
    game->SetScreenRegistrar(&RegisterGameScreens);
    TPlayerApp app(game);
    if (attach && !attach())
        return kExitBadInput;
    const int result = app.Run(&moduleInstance, nullptr, run.commandLine, plat::show::Default);
    // finish runs while app is still in scope, which RunPlayer needs because its report reads the
    // game after the run.
    return finish ? finish(result) : result;
}

int RunPlayer(const TPlayerRun& run) {
    const char* name = run.programName.c_str();
    if (!SetUpPlayerRun(run))
        return kExitBadInput;
    // Declared before the game and its application, so it is destroyed after them: the hooks set
    // in Attach point into it.
    TScenarioRunner runner(run.options);
    std::string error;
    if (!runner.Load(run.scene, error)) {
        std::fprintf(stderr, "%s: %s\n", name, error.c_str());
        return kExitBadInput;
    }
    // Created only once the scenario has loaded. The raw pointer is handed on to TPlayerApp and is
    // not deleted here.
    auto* game = new TPlayerGame();
    auto attach = [&] {
        if (runner.Attach(*game, error))
            return true;
        std::fprintf(stderr, "%s: %s\n", name, error.c_str());
        return false;
    };
    return RunPlayerGame(game, run, attach, [&](int result) {
        // The variables are printed even when the scenario failed, ahead of the message, since
        // their last values help to explain a wait that did not hold.
        runner.PrintVariables(stdout);
        if (!runner.Failure().empty()) {
            std::fprintf(stderr, "%s: %s\n", name, runner.Failure().c_str());
            return kExitBadInput;
        }
        if (run.report) {
            // What the game core held at the end of the run.
            std::printf("screen %d %d %d\n", game->GetScreenWidth(), game->GetScreenHeight(),
                        game->GetScreenDepth());
            std::printf("windowed %d\n", game->IsWindowed() ? 1 : 0);
            if (game->HasWindowPos())
                std::printf("window_pos %d,%d\n", game->WindowPosX(), game->WindowPosY());
            else
                std::printf("window_pos none\n");
            std::printf("own_cursor %d\n", game->OwnCursorShown() ? 1 : 0);
            std::printf("sound %s\n", runner.SoundOutput().c_str());
        }
        // The runner's code wins when it is not 0; otherwise the game's own result is returned.
        const int code = runner.ExitCode();
        return code != 0 ? code : result;
    });
}
