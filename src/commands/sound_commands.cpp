// Sound effects on the 256 channels (255 the voice entry), the voice, the music, the movie,
// the screen shake and the screen fade.
#include <algorithm>
#include <array>
#include <optional>

#include "commands/commands.h"
#include "core/wide_string.h"
#include "engine/core.h"
#include "engine/settings.h"
#include "engine/system.h"
#include "media/movie.h"
#include "media/music.h"
#include "media/sound_mixer.h"
#include "present/graphic_manager.h"
#include "present/screen_tasks.h"
#include "present/sound_fade.h"
#include "present/wait_tasks.h"
#include "resource/file_system.h"

namespace {

constexpr uint32_t kCmdSePlay = 0x1601;
constexpr uint32_t kCmdSeStop = 0x1602;
constexpr uint32_t kCmdSeVolume = 0x1603;
constexpr uint32_t kCmdSeFadeTime = 0x1604;
constexpr uint32_t kCmdSeWait = 0x1605;
constexpr uint32_t kCmdVoice = 0x1620;
constexpr uint32_t kCmdVoiceWait = 0x1621;
constexpr uint32_t kCmdBgmPlay = 0x1681;
constexpr uint32_t kCmdBgmStop = 0x1682;
constexpr uint32_t kCmdBgmVolume = 0x1683;
constexpr uint32_t kCmdBgmFadeTime = 0x1684;
constexpr uint32_t kCmdBgmWait = 0x1685;
constexpr uint32_t kCmdDropTwo = 0x1691;
constexpr uint32_t kCmdDropOne = 0x1693;
constexpr uint32_t kCmdMoviePlay = 0x16a0;
constexpr uint32_t kCmdMovieStop = 0x16a1;
constexpr uint32_t kCmdMoviePlace = 0x16a2;
constexpr uint32_t kCmdShake = 0x1900;
constexpr uint32_t kCmdShakeSteady = 0x1901;
constexpr uint32_t kCmdScreenFadeIn = 0x1910;
constexpr uint32_t kCmdScreenFadeOut = 0x1911;

// Channel numbers run from 0 to 255; IsChannel tests against this bound before a script's number
// reaches ChannelOf.
constexpr int32_t kChannels = 256;
// The flags are bits and combine: 3 asks for a looping sound that fades in. Play, Stop and
// SetVolume test the fade bit themselves and also pass the whole word on to the fade task.
constexpr int32_t kFlagLoop = 0x1;
constexpr int32_t kFlagFade = 0x2;
// Leaves a sound that is already playing under the same file name alone instead of starting it
// again.
constexpr int32_t kFlagKeepSame = 0x8;
// What the sound objects take: the levels above keep their bank's scale, and a saved
// "Volume" is 16 bits.
constexpr int32_t kMaxLevel = 127;
constexpr int32_t kMaxSetting = 255;
constexpr uint32_t kOpaque = 0xFF000000;
// count, period, amplitude, angle in degrees
constexpr std::array<int32_t, 4> kShakeDefaults = {2, 100, 40, 90};

// Out-of-range script volumes are pulled to the nearest end, so -5 becomes 0 and 200 becomes 127.
int32_t Level(int32_t volume) { return std::clamp(volume, 0, kMaxLevel); }

// A channel's sound object and its fade task (the music's when ch is -1); either may be
// missing in a system without them.
struct Channel {
    // Borrowed pointers, looked up again for each command. ChannelOf fills at most one of se and
    // bgm, so the methods below try se first and then bgm. With neither set, IsPlaying is false,
    // Name is empty, and SetVolume and Stop do nothing.
    TSoundObject* se = nullptr;
    TBgmChannel* bgm = nullptr;
    TSoundFade* fade = nullptr;

    bool IsPlaying() const { return se ? se->IsPlaying() : bgm && bgm->IsPlaying(); }
    std::u16string Name() const { return se ? se->GetName() : bgm ? bgm->GetName() : u""; }
    void SetVolume(int32_t level) const {
        if (se)
            se->SetVolume(level);
        else if (bgm)
            bgm->SetVolume(level);
    }
    void Stop() const {
        if (se)
            se->Stop();
        else if (bgm)
            bgm->Stop();
    }
};

constexpr int32_t kMusic = -1;

// For anything but kMusic the number must already have passed IsChannel. The dynamic_cast leaves
// fade null when the task is absent or of another type, and a missing music system leaves both
// sound pointers null, so callers must test what they use.
Channel ChannelOf(gCore& core, int32_t ch) {
    Channel c;
    gMusic* music = CommandMusic(core);
    if (ch == kMusic) {
        c.fade = dynamic_cast<TSoundFade*>(core.StandingTask(kJobBgmFade));
        if (music)
            c.bgm = &music->Bgm();
    } else {
        c.fade = dynamic_cast<TSoundFade*>(core.SeFade(ch));
        if (music)
            c.se = music->FindSeEntry(ch);
    }
    return c;
}

// The fade's default time when none was given, and a running fade finished first.
int32_t PrepareFade(const Channel& c, std::optional<int32_t> time) {
    // A time of 0 given by the script counts as given; only an absent one falls back to DefTime,
    // or to 0 without a fade task.
    const int32_t t = time ? *time : c.fade ? c.fade->DefTime : 0;
    // The old fade has to end before its task is started again with new values. This happens for
    // every play, stop and volume command, including those that then act without a fade.
    if (c.fade && c.fade->IsActive())
        c.fade->Finish();
    return t;
}

void Play(gCore& core, CommandArgs& args, int32_t ch, const std::u16string& file, int32_t flags,
          std::optional<int32_t> time) {
    const Channel c = ChannelOf(core, ch);
    const int32_t t = PrepareFade(c, time);
    // Tested after PrepareFade, so it sees the channel as the finished fade left it. The name
    // comparison ignores case.
    if ((flags & kFlagKeepSame) && c.IsPlaying() && WStrEqualsNoCase(c.Name(), file))
        return;
    // The fade task receives the file and the flags, loop bit included, and the sound object is
    // not touched here. Without a fade task nothing is played.
    if (flags & kFlagFade) {
        if (c.fade) {
            c.fade->StartIn(&args.Caller(), file, flags, t);
            core.AddTask(c.fade);
        }
        return;
    }
    const bool loop = (flags & kFlagLoop) != 0;
    // The direct path loads first and then plays. A failed load shows the error box and still goes
    // on to Play.
    if (c.se) {
        if (!c.se->Load(file, true))
            core.ShowError(ErrorBoxCode::kSoundEffect, file);
        c.se->Play(loop);
    } else if (c.bgm) {
        if (!c.bgm->CreateStream(file))
            core.ShowError(ErrorBoxCode::kMusic, file);
        c.bgm->Play(loop);
    }
}

void Stop(gCore& core, CommandArgs& args, int32_t ch, int32_t flags, std::optional<int32_t> time) {
    const Channel c = ChannelOf(core, ch);
    const int32_t t = PrepareFade(c, time);
    // A fade-out needs both the flag and the task; lacking either, the sound stops at once and the
    // time is unused.
    if ((flags & kFlagFade) && c.fade) {
        c.fade->StartOut(&args.Caller(), flags, t);
        core.AddTask(c.fade);
    } else {
        c.Stop();
    }
}

void SetVolume(gCore& core, CommandArgs& args, int32_t ch, int32_t volume, int32_t flags,
               std::optional<int32_t> time) {
    const Channel c = ChannelOf(core, ch);
    const int32_t t = PrepareFade(c, time);
    // As in Stop, a missing fade task means an immediate change. Both paths clamp the target to
    // 0..127.
    if ((flags & kFlagFade) && c.fade) {
        c.fade->StartTo(&args.Caller(), Level(volume), flags, t);
        core.AddTask(c.fade);
    } else {
        c.SetVolume(Level(volume));
    }
}

// Changes only the default that PrepareFade uses when a later command gives no time; without a
// fade task the value is dropped.
void SetFadeTime(gCore& core, int32_t ch, int32_t time) {
    if (TSoundFade* fade = ChannelOf(core, ch).fade)
        fade->DefTime = time;
}

// The value is the channel number for kSeChannel, and 0 for the voice and the music. When the task
// is absent, no wait is started.
void Wait(gCore& core, CommandArgs& args, int32_t kind, int32_t value) {
    if (auto* wait = dynamic_cast<Code4Dwarf*>(core.StandingTask(kJobCode4))) {
        wait->Start(&args.Caller(), kind, value);
        core.AddTask(wait);
    }
}

bool IsChannel(int32_t ch) { return ch >= 0 && ch < kChannels; }

// (f, t) after the leading values: t only with the fourth, f with the third.
struct FadeArgs {
    int32_t flags = 0;
    std::optional<int32_t> time;
};
// Values come off last first, so t must be popped before f, and both before the leading ones.
// Count is the number pushed and does not shrink with pops. With two leading values, (3, file, 2,
// 500) gives time 500 and flags 2, leaving the file and channel 3 to the caller, who must already
// have checked the count.
FadeArgs PopFadeArgs(CommandArgs& args, int32_t leading) {
    FadeArgs f;
    if (args.Count() >= leading + 2)
        f.time = args.PopInt();
    if (args.Count() >= leading + 1)
        f.flags = args.PopInt();
    return f;
}

// (ch, file, [f], [t]). A wrong count returns with nothing popped, while a bad channel is noticed
// only after all values are taken.
void SePlay(gCore& core, CommandArgs& args) {
    if (args.Count() < 2 || args.Count() > 4)
        return;
    const FadeArgs f = PopFadeArgs(args, 2);
    const std::u16string file = args.PopString();
    const int32_t ch = args.PopInt();
    if (IsChannel(ch))
        Play(core, args, ch, file, f.flags, f.time);
}

// (ch, [f], [t]).
void SeStop(gCore& core, CommandArgs& args) {
    if (args.Count() < 1 || args.Count() > 3)
        return;
    const FadeArgs f = PopFadeArgs(args, 1);
    const int32_t ch = args.PopInt();
    if (IsChannel(ch))
        Stop(core, args, ch, f.flags, f.time);
}

// (ch, volume, [f], [t]).
void SeVolume(gCore& core, CommandArgs& args) {
    if (args.Count() < 2 || args.Count() > 4)
        return;
    const FadeArgs f = PopFadeArgs(args, 2);
    const int32_t volume = args.PopInt();
    const int32_t ch = args.PopInt();
    if (IsChannel(ch))
        SetVolume(core, args, ch, volume, f.flags, f.time);
}

// (ch, time). Only a minimum is required here, so with more values the last two are used.
void SeFadeTime(gCore& core, CommandArgs& args) {
    if (args.Left() < 2)
        return;
    const int32_t time = args.PopInt();
    const int32_t ch = args.PopInt();
    if (IsChannel(ch))
        SetFadeTime(core, ch, time);
}

void SeWait(gCore& core, CommandArgs& args) {
    if (args.Left() < 1)
        return;
    const int32_t ch = args.PopInt();
    if (IsChannel(ch))
        Wait(core, args, Code4Dwarf::kSeChannel, ch);
}

void Voice(gCore& core, CommandArgs& args) {
    if (args.Left() >= 1)
        PlaySpeakerVoice(core, args.PopString());
}

void BgmPlay(gCore& core, CommandArgs& args) {
    if (args.Count() < 1 || args.Count() > 3)
        return;
    const FadeArgs f = PopFadeArgs(args, 1);
    // The fade values are popped in their own statement because C++ does not fix the order in
    // which call arguments are evaluated; only one pop may stand inside the call.
    Play(core, args, kMusic, args.PopString(), f.flags, f.time);
}

// ([f], [t]). No lower bound is needed: with no values the music stops at once.
void BgmStop(gCore& core, CommandArgs& args) {
    if (args.Count() > 2)
        return;
    const FadeArgs f = PopFadeArgs(args, 0);
    Stop(core, args, kMusic, f.flags, f.time);
}

void BgmVolume(gCore& core, CommandArgs& args) {
    if (args.Count() < 1 || args.Count() > 3)
        return;
    const FadeArgs f = PopFadeArgs(args, 1);
    SetVolume(core, args, kMusic, args.PopInt(), f.flags, f.time);
}

void BgmFadeTime(gCore& core, CommandArgs& args) {
    if (args.Left() >= 1)
        SetFadeTime(core, kMusic, args.PopInt());
}

// Takes up to count values and does nothing with them, stopping early when fewer are left.
void Drop(CommandArgs& args, int32_t count) {
    for (int32_t i = 0; i < count && args.Left() > 0; ++i)
        args.Pop();
}

// (file, [flag]).
void MoviePlay(gCore& core, CommandArgs& args) {
    if (args.Count() < 1 || args.Count() > 2)
        return;
    const int32_t flag = args.Count() == 2 ? args.PopInt() : 0;
    const std::u16string file = args.PopString();
    gGraphic* stage = core.System().Stage();
    if (!stage)
        return;
    TMovie& movie = stage->Movie();
    // A missing file system is reported with the same error box as a movie that will not open.
    if (!gFileSystem || !movie.Open(gFileSystem->FullPath(file))) {
        core.ShowError(ErrorBoxCode::kMovie, file);
        return;
    }
    // The movie follows the music volume setting, scaled from 0..255 to 0..127. Multiplying before
    // dividing matters in integer arithmetic: 128 * 127 / 255 gives 63, whereas dividing first
    // would turn every setting below 255 into 0.
    const int32_t setting =
        std::clamp(core.System().Settings().volumes[size_t(kSoundKindMusic)], 0, kMaxSetting);
    movie.SetVolume(SoundAttenuationForLevel(setting * kMaxLevel / kMaxSetting));
    movie.Play();
    // Flag bit 0 leaves the thread free, bit 1 lets a held click end the movie.
    if (auto* wait = dynamic_cast<MediaDwarf*>(core.StandingTask(kJobMedia))) {
        wait->Start(&args.Caller(), flag);
        core.AddTask(wait);
    }
}

void MovieStop(gCore& core, CommandArgs&) {
    if (gGraphic* stage = core.System().Stage())
        stage->Movie().Stop();
}

// (x, y, [w], [h]).
void MoviePlace(gCore& core, CommandArgs& args) {
    const int32_t argc = args.Count();
    if (argc < 2 || argc > 4)
        return;
    std::optional<int32_t> w, h;
    if (argc == 4)
        h = args.PopInt();
    if (argc >= 3)
        w = args.PopInt();
    const int32_t y = args.PopInt();
    const int32_t x = args.PopInt();
    gGraphic* stage = core.System().Stage();
    if (!stage)
        return;
    int32_t width = 0, height = 0;
    stage->Movie().GetSize(&width, &height);
    // A missing width or height takes the movie's own size, each independently: with three values
    // only the height does. An explicit 0 is passed on as 0.
    stage->Movie().SetPlacement(x, y, w.value_or(width), h.value_or(height));
}

// (count, period, amplitude, angle), the missing ones at their defaults; steady keeps the
// amplitude, else it dies away.
void Shake(gCore& core, CommandArgs& args, bool steady) {
    if (args.Count() > int32_t(kShakeDefaults.size()))
        return;
    std::array<int32_t, 4> v = kShakeDefaults;
    // Filling from the last given index down keeps push order, so (5, 200) becomes 5, 200, 40, 90,
    // and no values at all leaves the four defaults.
    for (int32_t i = args.Count() - 1; i >= 0; --i)
        v[size_t(i)] = args.PopInt();
    if (auto* shake = dynamic_cast<ShakeDwarf*>(core.StandingTask(kJobShake))) {
        shake->Start(&args.Caller(), v[0], v[1], v[2], v[3], steady);
        core.AddTask(shake);
    }
}

// The wait starts the stage's fader and holds the thread until it is idle; it takes a
// negative time as 0, so the fade ends at once.
void ScreenFade(gCore& core, CommandArgs& args, int32_t mode) {
    const int32_t argc = args.Count();
    if (argc != 2 && argc != 3)
        return;
    // (colour, time, [third]). The third value is unused, but it lies on top and must come off
    // before the time.
    if (argc == 3)
        args.Pop();
    const int32_t time = args.PopInt();
    // The alpha byte is forced to full, so 0x102030 becomes 0xFF102030.
    const uint32_t colour = static_cast<uint32_t>(args.PopInt()) | kOpaque;
    if (auto* wait = dynamic_cast<Code14Dwarf*>(core.StandingTask(kJobCode14))) {
        wait->Start(&args.Caller(), mode, time, colour);
        core.AddTask(wait);
    }
}

}  // namespace

void RegisterSoundCommands(TCommandTable& table) {
    table.Set(kCmdSePlay, OnCore(SePlay));
    table.Set(kCmdSeStop, OnCore(SeStop));
    table.Set(kCmdSeVolume, OnCore(SeVolume));
    table.Set(kCmdSeFadeTime, OnCore(SeFadeTime));
    table.Set(kCmdSeWait, OnCore(SeWait));
    table.Set(kCmdVoice, OnCore(Voice));
    table.Set(kCmdVoiceWait,
              OnCore([](gCore& core, CommandArgs& args) { Wait(core, args, Code4Dwarf::kVoice, 0); }));
    table.Set(kCmdBgmPlay, OnCore(BgmPlay));
    table.Set(kCmdBgmStop, OnCore(BgmStop));
    table.Set(kCmdBgmVolume, OnCore(BgmVolume));
    table.Set(kCmdBgmFadeTime, OnCore(BgmFadeTime));
    table.Set(kCmdBgmWait,
              OnCore([](gCore& core, CommandArgs& args) { Wait(core, args, Code4Dwarf::kMusic, 0); }));
    // The two drop commands use only their arguments, so they are registered without the OnCore
    // wrapper.
    table.Set(kCmdDropTwo, [](CommandArgs& args) { Drop(args, 2); });
    table.Set(kCmdDropOne, [](CommandArgs& args) { Drop(args, 1); });
    table.Set(kCmdMoviePlay, OnCore(MoviePlay));
    table.Set(kCmdMovieStop, OnCore(MovieStop));
    table.Set(kCmdMoviePlace, OnCore(MoviePlace));
    table.Set(kCmdShake, OnCore([](gCore& core, CommandArgs& args) { Shake(core, args, false); }));
    table.Set(kCmdShakeSteady, OnCore([](gCore& core, CommandArgs& args) { Shake(core, args, true); }));
    // The last argument is the mode handed to the wait task: 0 for this command, 1 for the
    // fade-out.
    table.Set(kCmdScreenFadeIn, OnCore([](gCore& core, CommandArgs& args) { ScreenFade(core, args, 0); }));
    table.Set(kCmdScreenFadeOut, OnCore([](gCore& core, CommandArgs& args) { ScreenFade(core, args, 1); }));
}
