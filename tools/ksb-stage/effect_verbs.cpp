// The timed jobs and tasks of the stage, started as the graphics and sound commands start them:
//   zoom N X Y W H TIME FLAGS | blendjob N V TIME FLAGS | split TIME
//   shake COUNT PERIOD AMPLITUDE ANGLE STEADY | screenfade MODE TIME RRGGBB | media FILE FLAGS
//   sefade CH in NAME FLAGS TIME | sefade CH out FLAGS TIME | sefade CH to VOL FLAGS TIME
//   bgmfade in NAME FLAGS TIME | bgmfade out FLAGS TIME | bgmfade to VOL FLAGS TIME
//   bgnext B NAME X Y (NAME into background pair B's prepared part, which the split shows)
//   pixel X Y (prints "pixel X,Y=RRGGBB" of the last frame) | refs NAME (prints "refs NAME=N",
//   the surface bank's references to the picture)
// FLAGS of the jobs go into the low byte of the sprite's Flag (bit 3 of the zoom: W and H are
// percentages). State lines: "offset X,Y" (the stage's offset, a shake's too), "job CODE
// p=PROGRESS" for each running zoom, blend or split, "vol seCH=V" or "vol bgm=V" for each fade
// that runs. A movie runs on the stage's clock, its decoder waited for, so frame K shows the same
// picture on any machine: over exactly the whole picture it is drawn in place of the stage, as
// the game's render step draws it, else on the stage at its placement.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/wide_string.h"
#include "engine/core.h"
#include "engine/system.h"
#include "graphics/argb_image.h"
#include "ksb-stage/stage_tool.h"
#include "media/movie.h"
#include "media/music.h"
#include "platform/surface.h"
#include "present/banks.h"
#include "present/graphic_manager.h"
#include "present/screen_effect.h"
#include "present/screen_tasks.h"
#include "present/sound_fade.h"
#include "present/stage_jobs.h"
#include "resource/file_system.h"
#include "script/thread.h"

namespace stage_tool {
namespace {

const uint32_t* g_movieClock = nullptr;
uint32_t MovieClock() { return g_movieClock ? *g_movieClock : 0; }
constexpr uint32_t kMovieDecoderWaitMs = 5000;

// The task list steps a task after the command in the same frame, before the clock moves on.
void List(Context& c, Dwarf* task) {
    if (!c.Core().IsListed(task))
        c.Core().AddTask(task);
    task->Step();
}

void ListNew(Context& c, std::unique_ptr<Dwarf> job) {
    Dwarf* task = job.get();
    c.Core().AddTask(job.release());
    task->Step();
}

// What ran on the sprite ends first, as the commands do.
void FinishRunning(gDwarfSprite& sprite) {
    if (TSpriteEffect* running = sprite.Effect()) {
        sprite.SetEffect(nullptr);
        running->Finish();
    }
}

template <class Job>
std::unique_ptr<Dwarf> MakeJob(Context& c, int32_t code, Job*& job) {
    std::unique_ptr<Dwarf> made(CreateJobForThread(c.Core(), code, &c.ScriptThread()));
    job = dynamic_cast<Job*>(made.get());
    if (!job)
        throw LineError{"no job for that code"};
    return made;
}

void SetOptions(gSpriteState& sprite, int32_t flags) { sprite.Flag = (sprite.Flag & ~0xFF) | (flags & 0xFF); }

void Zoom(Context& c, const Words& w) {
    Need(w, 8);
    gSprite& s = c.Stage().Sprite(Index(w[1], gGraphic::kSpriteCount));
    const int32_t x = Int(w[2]), y = Int(w[3]), width = Int(w[4]), height = Int(w[5]);
    const int32_t time = Int(w[6]), flags = int32_t(Number(w[7], 0, 0xFF));
    FinishRunning(s);
    double zoomX = 1.0, zoomY = 1.0;
    TStageObject* object = s.Object();
    if (flags & 0x8) {
        zoomX = width * 0.01;
        zoomY = height * 0.01;
    } else if (object && object->Item().GetWidth() > 0 && object->Item().GetHeight() > 0) {
        zoomX = double(width) / object->Item().GetWidth();
        zoomY = double(height) / object->Item().GetHeight();
    }
    if (s.MatchesState(x, y, zoomX, zoomY, flags))
        return;
    s.ZoomX = zoomX;
    s.ZoomY = zoomY;
    s.X = x;
    s.Y = y;
    s.Flag = flags;
    GrZomeDwarf* job = nullptr;
    auto made = MakeJob(c, kJobZoom, job);
    job->Start(s, x, y, zoomX, zoomY, time, {c.Stage().OffsetX, c.Stage().OffsetY});
    ListNew(c, std::move(made));
}

void BlendJob(Context& c, const Words& w) {
    Need(w, 5);
    gSprite& s = c.Stage().Sprite(Index(w[1], gGraphic::kSpriteCount));
    const int32_t value = int32_t(Number(w[2], 0, 255)), time = Int(w[3]);
    FinishRunning(s);
    SetOptions(s, int32_t(Number(w[4], 0, 0xFF)));
    BlendDwarf* job = nullptr;
    auto made = MakeJob(c, kJobBlend, job);
    job->Start(s, value, time);
    ListNew(c, std::move(made));
}

void Split(Context& c, const Words& w) {
    Need(w, 2);
    gBgsCenter& centre = c.Stage().Centre();
    FinishRunning(centre);
    BgsSplitDwarf* job = nullptr;
    auto made = MakeJob(c, kJobSplit, job);
    job->Start(centre, Int(w[1]));
    ListNew(c, std::move(made));
}

void Fade(Context& c, const Words& w, StandingDwarf* task, size_t at) {
    auto* fade = dynamic_cast<TSoundFade*>(task);
    if (!fade || w.size() <= at)
        throw LineError{"no fade there"};
    const std::string& form = w[at];
    Thread* thread = &c.ScriptThread();
    if (form == "in") {
        Need(w, at + 4);
        fade->StartIn(thread, Utf8ToUtf16(w[at + 1]), Int(w[at + 2]), Int(w[at + 3]));
    } else if (form == "out") {
        Need(w, at + 3);
        fade->StartOut(thread, Int(w[at + 1]), Int(w[at + 2]));
    } else if (form == "to") {
        Need(w, at + 4);
        fade->StartTo(thread, Int(w[at + 1]), Int(w[at + 2]), Int(w[at + 3]));
    } else {
        throw LineError{"a fade is in, out or to"};
    }
    List(c, fade);
}

bool Verb(Context& c, const Words& w) {
    const std::string& verb = w[0];
    if (verb == "zoom") {
        Zoom(c, w);
    } else if (verb == "blendjob") {
        BlendJob(c, w);
    } else if (verb == "split") {
        Split(c, w);
    } else if (verb == "shake") {
        Need(w, 6);
        auto* shake = dynamic_cast<ShakeDwarf*>(c.Core().StandingTask(kJobShake));
        if (!shake)
            throw LineError{"no shake task"};
        shake->Start(&c.ScriptThread(), Int(w[1]), Int(w[2]), Int(w[3]), Int(w[4]), Number(w[5], 0, 1) != 0);
        List(c, shake);
    } else if (verb == "screenfade") {
        Need(w, 4);
        auto* wait = dynamic_cast<Code14Dwarf*>(c.Core().StandingTask(kJobCode14));
        if (!wait)
            throw LineError{"no screen-fade task"};
        wait->Start(&c.ScriptThread(), int32_t(Number(w[1], 0, 1)), Int(w[2]), Colour(w[3]));
        List(c, wait);
    } else if (verb == "media") {
        Need(w, 3);
        auto* wait = dynamic_cast<MediaDwarf*>(c.Core().StandingTask(kJobMedia));
        if (!wait)
            throw LineError{"no movie task"};
        TMovie& movie = c.Stage().Movie();
        g_movieClock = &c.Clock();
        TMovie::SetClock(MovieClock);
        movie.SetDecoderWait(kMovieDecoderWaitMs);
        const std::u16string name = Utf8ToUtf16(w[1]);
        if (!gFileSystem || !movie.Open(gFileSystem->FullPath(name)) || !movie.Play())
            c.Stage().Host().ShowError(ErrorBoxCode::kMovie, name);
        wait->Start(&c.ScriptThread(), Int(w[2]));
        List(c, wait);
    } else if (verb == "bgnext") {
        Need(w, 5);
        gBgSprite& pair = c.Stage().BgSprite(Index(w[1], gBgsCenter::kPairCount));
        const std::u16string name = Utf8ToUtf16(w[2]);
        std::unique_ptr<TStageObject> object = c.Stage().Factory().CreateByKind(name);
        pair.second.name = name;
        pair.second.X = Int(w[3]);
        pair.second.Y = Int(w[4]);
        if (!object) {
            c.Stage().Host().ShowError(ErrorBoxCode::kSpriteImage, name);
            pair.SetSecond(nullptr);
        } else {
            object->PlaceAt(pair.second.X, pair.second.Y);
            object->SetBlendValue(pair.second.Blend);
            pair.SetSecond(std::move(object));
        }
    } else if (verb == "pixel") {
        Need(w, 3);
        TArgbImageBase& back = c.Back();
        const int32_t x = Index(w[1], back.Width()), y = Index(w[2], back.Height());
        const uint32_t colour = back.Bits()[size_t(y) * (back.Pitch() / 4) + size_t(x)];
        std::printf("pixel %d,%d=%06X\n", x, y, unsigned(colour & 0xFFFFFF));
    } else if (verb == "refs") {
        Need(w, 2);
        TSurfaceBank* bank = c.System().GetSurfaceBank();
        auto* entry = bank ? bank->FindByName(Utf8ToUtf16(w[1]), {}) : nullptr;
        std::printf("refs %s=%d\n", w[1].c_str(), entry ? int(entry->references) : 0);
    } else if (verb == "sefade") {
        if (w.size() < 3)
            throw LineError{"sefade CH in|out|to ..."};
        Fade(c, w, c.Core().SeFade(Index(w[1], kSeFadeCount)), 2);
    } else if (verb == "bgmfade") {
        Fade(c, w, c.Core().StandingTask(kJobBgmFade), 1);
    } else {
        return false;
    }
    return true;
}

void State(Context& c) {
    gGraphic& g = c.Stage();
    std::printf("offset %d,%d\n", g.OffsetX, g.OffsetY);
    // Transition effects and sprite jobs alike, in list order.
    for (Dwarf* task : c.Core().Tasks()) {
        if (auto* effect = dynamic_cast<GrDwarfEffect*>(task); effect && !effect->IsEnded())
            std::printf("job %x p=%d\n", unsigned(effect->JobCode()), effect->Progress());
        else if (auto* job = dynamic_cast<TSpriteJob*>(task); job && !job->IsEnded())
            std::printf("job %x p=%d\n", unsigned(job->JobCode()), job->Progress());
    }
    gMusic* music = c.System().Music();
    if (!music)
        return;
    for (int32_t ch = 0; ch < kSeFadeCount; ++ch) {
        StandingDwarf* fade = c.Core().SeFade(ch);
        TSoundObject* entry = music->FindSeEntry(ch);
        if (fade && fade->IsActive() && entry)
            std::printf("vol se%d=%d\n", ch, entry->GetVolume(false));
    }
    if (StandingDwarf* fade = c.Core().StandingTask(kJobBgmFade); fade && fade->IsActive())
        std::printf("vol bgm=%d\n", music->Bgm().GetVolume(false));
}

// A movie over exactly the whole picture replaces what the stage drew, as the render step puts
// it straight onto the display; a frame in which it ends leaves the stage's picture.
void DrawMovie(Context& c) {
    TMediaRole* media = c.Stage().Media();
    TArgbImageBase& back = c.Back();
    if (!media || !media->IsPlaying() || !(media->ScreenRect() == TRect{0, 0, back.Width(), back.Height()}))
        return;
    const std::shared_ptr<plat::TSurface> display =
        plat::TSurface::Create(back.Width(), back.Height(), plat::pixel_formats::Xrgb32);
    if (!display)
        return;
    media->DrawOnDisplay(*display, 0, 0);
    if (!media->IsPlaying())
        return;
    const std::vector<uint32_t> pixels = display->ToArgb();
    for (int32_t y = 0; y < back.Height(); ++y)
        std::copy_n(pixels.begin() + ptrdiff_t(y) * back.Width(), back.Width(), back.Row(y));
}

const bool registered = AddFamily({"effect", Verb, State, nullptr, DrawMovie});

}  // namespace
}  // namespace stage_tool
