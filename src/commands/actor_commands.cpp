// The speaker and the actors' records: the name shown in the actor's frame and colour, and the
// actor's voice.
#include "commands/commands.h"
#include "engine/actor_map.h"
#include "engine/core.h"
#include "media/music.h"
#include "present/doc_manager.h"
#include "present/text_tasks.h"

namespace {

constexpr uint32_t kCmdSpeaker = 0x2100;
constexpr uint32_t kCmdDefineActor = 0x2101;
constexpr uint32_t kCmdActorColor = 0x2102;
constexpr uint32_t kCmdActorName = 0x2103;
constexpr uint32_t kCmdActorVoice = 0x2104;
constexpr uint32_t kCmdActorFrame = 0x2105;

constexpr uint32_t kOpaque = 0xFF000000;
constexpr int32_t kSpeaker = -1;
// The current frame, when its own mask has bit 1.
constexpr int32_t kCurrentFrameMask = 1;

uint32_t Opaque(int32_t rgb) { return static_cast<uint32_t>(rgb) | kOpaque; }

Actor& ActorOf(gCore& core, int32_t id) { return core.Actors().FindOrAdd(id == kSpeaker ? core.actor : id); }

// The frame's text colour and the shadow that goes with it (the rule of the colour code).
void ApplyActorColour(gDocFrame& frame, uint32_t color) {
    const uint32_t rgb = color & 0xFFFFFF;
    frame.SetColor(rgb);
    frame.SetBkCol((rgb & 0xF0F0F0) == 0 ? 0xF0F0F0 : (rgb >> 5) & 0x070707);
}

// The voice mark goes to the frame before the load, as the log's voice button needs it even
// when the file then fails.
void PlayVoice(gCore& core, Actor& actor, const std::u16string& file, ErrorBoxCode failure) {
    if (!actor.Voice)
        return;
    if (gDocFrame* frame = CurrentDocFrame(core))
        frame->VoiceMark(file);
    gMusic* music = CommandMusic(core);
    TSoundObject* voice = music ? music->VoiceBank().Find(0) : nullptr;
    if (!voice || !voice->Load(file, true)) {
        core.ShowError(failure, file);
        return;
    }
    voice->Play(false);
}

void Speaker(gCore& core, CommandArgs& args) {
    const int32_t argc = args.Count();
    if (argc != 1 && argc != 2)
        return;
    std::u16string name;
    if (argc == 2)
        name = args.PopString();
    int32_t id = args.PopInt();
    if (id == kSpeaker)
        id = core.actor;
    core.actor = id;
    Actor& actor = core.Actors().FindOrAdd(id);
    gDoc* doc = DocumentOf(core);
    if (!doc)
        return;
    // The document refuses a frame outside its eight, so the name then goes to the current one.
    const int32_t remembered = doc->FrameNo();
    const bool switched = actor.FrameNo >= 0 && actor.FrameNo != remembered && doc->SetFrameNo(actor.FrameNo);
    if (actor.Flag)
        ApplyActorColour(doc->CurrentFrame(), actor.Color);
    doc->CurrentFrame().ClearText();
    if (auto* output = dynamic_cast<TextOutDwarf*>(core.StandingTask(kJobTextOut))) {
        output->Start(&args.Caller(), argc == 2 ? name : actor.Name);
        output->Finish();
    }
    if (switched) {
        core.ShowFramesAndAddTask(kCurrentFrameMask, true, nullptr);
        doc->SetFrameNo(remembered);
        if (actor.Flag)
            ApplyActorColour(doc->CurrentFrame(), actor.Color);
    }
    core.ShowFramesAndAddTask(kCurrentFrameMask, true, nullptr);
}

void DefineActor(gCore& core, CommandArgs& args) {
    const int32_t argc = args.Count();
    if (argc != 3 && argc != 4)
        return;
    const int32_t frame = argc == 4 ? args.PopInt() : -1;
    std::u16string name = args.PopString();
    const int32_t colour = args.PopInt();
    Actor& actor = ActorOf(core, args.PopInt());
    actor.Flag = 1;
    actor.Color = Opaque(colour);
    actor.Name = std::move(name);
    actor.FrameNo = frame;
}

void ActorColor(gCore& core, CommandArgs& args) {
    if (args.Left() < 2)
        return;
    const int32_t colour = args.PopInt();
    Actor& actor = ActorOf(core, args.PopInt());
    actor.Color = Opaque(colour);
    actor.Flag = 1;
}

void ActorName(gCore& core, CommandArgs& args) {
    if (args.Left() < 2)
        return;
    std::u16string name = args.PopString();
    ActorOf(core, args.PopInt()).Name = std::move(name);
}

void ActorVoice(gCore& core, CommandArgs& args) {
    if (args.Left() < 2)
        return;
    const std::u16string file = args.PopString();
    PlayVoice(core, ActorOf(core, args.PopInt()), file, ErrorBoxCode::kActorVoice);
}

void ActorFrame(gCore& core, CommandArgs& args) {
    if (args.Left() < 2)
        return;
    const int32_t frame = args.PopInt();
    ActorOf(core, args.PopInt()).FrameNo = frame;
}

}  // namespace

// The speaker's voice (0x1620) lives with the sound commands but shares the actor's rule.
void PlaySpeakerVoice(gCore& core, const std::u16string& file) {
    PlayVoice(core, ActorOf(core, kSpeaker), file, ErrorBoxCode::kVoice);
}

void RegisterActorCommands(TCommandTable& table) {
    table.Set(kCmdSpeaker, OnCore(Speaker));
    table.Set(kCmdDefineActor, OnCore(DefineActor));
    table.Set(kCmdActorColor, OnCore(ActorColor));
    table.Set(kCmdActorName, OnCore(ActorName));
    table.Set(kCmdActorVoice, OnCore(ActorVoice));
    table.Set(kCmdActorFrame, OnCore(ActorFrame));
}
