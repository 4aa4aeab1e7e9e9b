// The picture: the 256 script sprites (load, clear, fill, zoom, blend, flags), the background
// pairs and their centre, the stage's offset and modes, the banks and the image-display flags.
#include <algorithm>
#include <array>
#include <optional>

#include "commands/commands.h"
#include "core/wide_string.h"
#include "engine/core.h"
#include "engine/dwarf.h"
#include "engine/system.h"
#include "graphics/draw_param.h"
#include "present/banks.h"
#include "present/graphic_manager.h"
#include "present/screen_effect.h"
#include "present/stage_jobs.h"
#include "script/check_table.h"

namespace {

constexpr uint32_t kCmdLoad = 0x1501;
constexpr uint32_t kCmdClear = 0x1502;
constexpr uint32_t kCmdFillScreen = 0x1503;
constexpr uint32_t kCmdFill = 0x1504;
constexpr uint32_t kCmdSetValue = 0x1505;
constexpr uint32_t kCmdBlend = 0x1506;
constexpr uint32_t kCmdBlendType = 0x1507;
constexpr uint32_t kCmdLoadFull = 0x1508;
constexpr uint32_t kCmdBaseSprite = 0x1509;
constexpr uint32_t kCmdMove = 0x150a;
constexpr uint32_t kCmdZoom = 0x150b;
constexpr uint32_t kCmdFlag1 = 0x150c;
constexpr uint32_t kCmdFlag2 = 0x150d;
constexpr uint32_t kCmdFlagBit = 0x150e;
constexpr uint32_t kCmdOffset = 0x1510;
constexpr uint32_t kCmdSetValue2 = 0x1511;
constexpr uint32_t kCmdPairVisible = 0x1540;
constexpr uint32_t kCmdPairLoad = 0x1541;
constexpr uint32_t kCmdPairClear = 0x1542;
constexpr uint32_t kCmdPairFillScreen = 0x1543;
constexpr uint32_t kCmdPairFill = 0x1544;
constexpr uint32_t kCmdPairBlend = 0x1545;
constexpr uint32_t kCmdPairBlendType = 0x1546;
constexpr uint32_t kCmdPairLoadFull = 0x1547;
constexpr uint32_t kCmdPairSurface = 0x1548;
constexpr uint32_t kCmdPairSurfaceAt = 0x1549;
constexpr uint32_t kCmdCentreOffset = 0x154a;
constexpr uint32_t kCmdPairDepth = 0x154b;
constexpr uint32_t kCmdCentreBuild = 0x1550;
constexpr uint32_t kCmdSplit = 0x1551;
constexpr uint32_t kCmdCentreShow = 0x1552;
constexpr uint32_t kCmdCentreHide = 0x1553;
constexpr uint32_t kCmdStyle = 0x1581;
constexpr uint32_t kCmdPreload = 0x15a0;
constexpr uint32_t kCmdUnload = 0x15a1;
constexpr uint32_t kCmdToneMode = 0x15a2;
constexpr uint32_t kCmdImgDisp = 0x15b0;
constexpr uint32_t kCmdImgDispName = 0x15b1;
constexpr uint32_t kCmdSpdLoad = 0x15c0;
constexpr uint32_t kCmdSpdRelease = 0x15c1;

constexpr int32_t kMaskSprite = 2;
constexpr int32_t kMaskScreen = 4;
constexpr int32_t kMaskCentre = 8;
constexpr int32_t kZoomPercent = 0x8;
constexpr uint32_t kOpaque = 0xFF000000;
constexpr int32_t kFillAlpha = -1;
constexpr std::array<int32_t, 3> kBlendTypes = {0, 2, 6};
constexpr int32_t kFlagBits = 8;
constexpr int32_t kPairDefaultCode = 1;
constexpr char16_t kFillSurface[] = u"FillSurface";

bool IsSprite(int32_t n) { return n >= 0 && n < gGraphic::kSpriteCount; }
bool IsPair(int32_t b) { return b >= 0 && b < gBgsCenter::kPairCount; }

// A type outside the table, negative ones included, is the plain blend.
int32_t BlendTypeOf(int32_t type) {
    return type >= 0 && type < int32_t(kBlendTypes.size()) ? kBlendTypes[size_t(type)] : 0;
}

// The values after the leading ones, in push order; the missing ones empty.
template <size_t N>
std::array<std::optional<int32_t>, N> PopOptional(CommandArgs& args, int32_t leading) {
    std::array<std::optional<int32_t>, N> values;
    for (int32_t i = args.Count() - leading - 1; i >= 0; --i)
        values[size_t(i)] = args.PopInt();
    return values;
}

bool InRange(const CommandArgs& args, int32_t low, int32_t high) {
    return args.Count() >= low && args.Count() <= high;
}

void FinishEffect(gDwarfSprite& s) {
    if (TSpriteEffect* effect = s.Effect())
        effect->Finish();
}

// The object's picture before any zoom.
TSize OwnSize(TStageObject& object) {
    if (auto* param = dynamic_cast<TDrawParam*>(&object.Item()))
        return {param->GetSourceRect().Width(), param->GetSourceRect().Height()};
    return object.Item().GetSize();
}

void ApplyZoom(TStageObject& object, double zx, double zy) {
    if (auto* param = dynamic_cast<TDrawParam*>(&object.Item()))
        param->SetZoom(zx, zy);
    else if (zx != 1.0 || zy != 1.0)
        object.Item().Scale(zx, zy);
}

// The object at the screen position of (x, y) with the placement offset, placed at its own
// size, then in the state's blend and zoom.
void Place(TStageObject& object, const gSpriteState& s, int32_t x, int32_t y, int32_t offX, int32_t offY) {
    object.PlaceScriptPosition(x, y, offX, offY);
    object.SetBlendType(s.BlendType);
    object.SetBlendValue(s.Blend);
    ApplyZoom(object, s.ZoomX, s.ZoomY);
    object.SetLayerNo(s.No);
}

// The style's effect job from the sprite's picture to `after` (none clears), in the sprite's
// place; without a job the change is a cut.
void StartTransition(gCore& core, gGraphic& g, Thread& thread, gDwarfSprite& s,
                     std::unique_ptr<TStageObject> after, int32_t code, int32_t mask) {
    s.EStyle = code;
    std::unique_ptr<Dwarf> job(g.ApplyStyle(core, &thread, code));
    auto* effect = dynamic_cast<GrDwarfEffect*>(job.get());
    if (!effect) {
        if (after)
            s.SetObject(std::move(after));
        else
            s.Release();
        return;
    }
    // The options byte is the low byte of the sprite's Flag.
    effect->Start(s, std::move(after), s.Flag & 0xFF);
    core.ShowFramesAndAddJob(mask, false, std::move(job));
}

void ClearSprite(gCore& core, gGraphic& g, Thread& thread, gDwarfSprite& s, int32_t code, int32_t flag,
                 int32_t mask) {
    FinishEffect(s);
    s.name.clear();
    s.Flag = flag;
    StartTransition(core, g, thread, s, nullptr, code, mask);
}

struct LoadRequest {
    std::u16string name;
    int32_t x = 0, y = 0, offX = 0, offY = 0, code = 0, flag = 0, mask = kMaskSprite;
};

// The stage's own test compares names exactly and looks at no object; the load's ignores case
// and needs an object.
bool ShowsSamePicture(const gSpriteState& s, const std::u16string& name, int32_t x, int32_t y, int32_t flag) {
    return s.Object() && WStrEqualsNoCase(s.name, name) && s.X == x && s.Y == y && s.Flag == flag;
}

// The same picture at the same place and Flag is kept as it is: nothing is reloaded (an
// as-script picture would start over) and the transition code becomes 0.
void LoadSprite(gCore& core, gGraphic& g, Thread& thread, gSprite& s, const LoadRequest& r) {
    FinishEffect(s);
    if (ShowsSamePicture(s, r.name, r.x, r.y, r.flag)) {
        s.EStyle = 0;
        return;
    }
    if (r.name.empty()) {
        ClearSprite(core, g, thread, s, r.code, r.flag, r.mask);
        return;
    }
    std::unique_ptr<TStageObject> object = g.Factory().CreateByKind(r.name);
    if (!object) {
        core.ShowError(ErrorBoxCode::kSpriteImage, r.name);
        ClearSprite(core, g, thread, s, r.code, r.flag, r.mask);
        return;
    }
    s.name = r.name;
    s.Flag = r.flag;
    s.X = r.x;
    s.Y = r.y;
    s.Color = 0;
    Place(*object, s, r.x, r.y, r.offX, r.offY);
    StartTransition(core, g, thread, s, std::move(object), r.code, r.mask);
}

struct FillRequest {
    uint32_t colour = 0;
    int32_t x = 0, y = 0, w = 0, h = 0, code = 0, flag = 0, mask = kMaskSprite;
};

// A plain surface the bank refuses (a size past the picture limits) clears the sprite, as a
// picture that does not load does.
void FillSprite(gCore& core, gGraphic& g, Thread& thread, gSprite& s, const FillRequest& r) {
    FinishEffect(s);
    if (s.Object() && s.name.empty() && s.MatchesStateEx(r.colour, r.x, r.y, r.w, r.h, r.flag))
        return;
    TSurfaceBank* bank = core.System().GetSurfaceBank();
    TArgbImageBase* surface = bank ? bank->AcquireBySize(r.colour, r.w, r.h, kFillAlpha) : nullptr;
    if (!surface) {
        core.ShowError(ErrorBoxCode::kImageOpen, kFillSurface);
        ClearSprite(core, g, thread, s, r.code, r.flag, r.mask);
        return;
    }
    auto object = std::make_unique<SprObjEx>(g.Host());
    object->TakeSurface(surface);
    s.Color = r.colour;
    s.W = r.w;
    s.H = r.h;
    s.name.clear();
    s.X = r.x;
    s.Y = r.y;
    s.Flag = r.flag;
    object->PlaceAt(r.x, r.y);
    object->SetBlendType(s.BlendType);
    object->SetBlendValue(s.Blend);
    object->SetLayerNo(s.No);
    StartTransition(core, g, thread, s, std::move(object), r.code, r.mask);
}

// A zoom, blend or split job bound to the thread; null when the registry makes none of that
// kind.
template <class Job>
std::unique_ptr<Job> MakeSpriteJob(gCore& core, Thread& thread, int32_t code) {
    std::unique_ptr<Dwarf> made(CreateJobForThread(core, code, &thread));
    auto* job = dynamic_cast<Job*>(made.get());
    if (!job)
        return nullptr;
    made.release();
    return std::unique_ptr<Job>(job);
}

// The zoom job takes the picture there over the time; its options are the low byte of the
// Flag just stored. Without the job the end state is put at once.
void ZoomSprite(gCore& core, gGraphic& g, Thread& thread, gSprite& s, int32_t x, int32_t y, double zx,
                double zy, int32_t flags, int32_t time) {
    if (s.MatchesState(x, y, zx, zy, flags))
        return;
    s.ZoomX = zx;
    s.ZoomY = zy;
    s.X = x;
    s.Y = y;
    s.Flag = flags;
    if (auto job = MakeSpriteJob<GrZomeDwarf>(core, thread, kJobZoom)) {
        job->Start(s, x, y, zx, zy, time, {g.OffsetX, g.OffsetY});
        core.ShowFramesAndAddJob(kMaskSprite, false, std::move(job));
    } else if (TStageObject* object = s.Object()) {
        ApplyZoom(*object, zx, zy);
        object->PlaceScriptPosition(x, y, g.OffsetX, g.OffsetY);
        object->RedrawObject();
    }
}

// The pixel form over the object's own size; an axis of size 0 keeps 1.0 rather than
// dividing by nothing.
double PixelZoom(int32_t target, int32_t own) { return own == 0 ? 1.0 : double(target) / double(own); }

// ---- sprites ----

void Load(gCore& core, CommandArgs& args) {
    if (!InRange(args, 2, 6))
        return;
    const auto opt = PopOptional<4>(args, 2);
    LoadRequest r;
    r.name = args.PopString();
    const int32_t n = args.PopInt();
    gGraphic* g = core.System().Stage();
    if (!g || !IsSprite(n))
        return;
    gSprite& s = g->Sprite(n);
    r.x = opt[0].value_or(s.X);
    r.y = opt[1].value_or(s.Y);
    r.code = opt[2].value_or(s.EStyle);
    r.flag = opt[3].value_or(s.Flag);
    r.offX = g->OffsetX;
    r.offY = g->OffsetY;
    LoadSprite(core, *g, args.Caller(), s, r);
}

void LoadFull(gCore& core, CommandArgs& args) {
    if (!InRange(args, 2, 4))
        return;
    const auto opt = PopOptional<2>(args, 2);
    LoadRequest r;
    r.name = args.PopString();
    const int32_t n = args.PopInt();
    gGraphic* g = core.System().Stage();
    if (!g || !IsSprite(n))
        return;
    gSprite& s = g->Sprite(n);
    r.code = opt[0].value_or(s.EStyle);
    r.flag = opt[1].value_or(s.Flag);
    r.mask = kMaskScreen;
    LoadSprite(core, *g, args.Caller(), s, r);
}

void Clear(gCore& core, CommandArgs& args) {
    if (!InRange(args, 1, 3))
        return;
    const auto opt = PopOptional<2>(args, 1);
    const int32_t n = args.PopInt();
    gGraphic* g = core.System().Stage();
    if (!g || !IsSprite(n))
        return;
    gSprite& s = g->Sprite(n);
    ClearSprite(core, *g, args.Caller(), s, opt[0].value_or(s.EStyle), opt[1].value_or(s.Flag), kMaskSprite);
}

void FillScreen(gCore& core, CommandArgs& args) {
    if (!InRange(args, 2, 4))
        return;
    const auto opt = PopOptional<2>(args, 2);
    const int32_t colour = args.PopInt();
    const int32_t n = args.PopInt();
    gGraphic* g = core.System().Stage();
    if (!g || !IsSprite(n))
        return;
    gSprite& s = g->Sprite(n);
    FillRequest r;
    r.colour = uint32_t(colour) | kOpaque;
    r.w = g->ScreenSize().width;
    r.h = g->ScreenSize().height;
    r.code = opt[0].value_or(s.EStyle);
    r.flag = opt[1].value_or(s.Flag);
    r.mask = kMaskScreen;
    FillSprite(core, *g, args.Caller(), s, r);
}

void Fill(gCore& core, CommandArgs& args) {
    if (!InRange(args, 2, 8))
        return;
    const auto opt = PopOptional<6>(args, 2);
    const int32_t colour = args.PopInt();
    const int32_t n = args.PopInt();
    gGraphic* g = core.System().Stage();
    if (!g || !IsSprite(n))
        return;
    gSprite& s = g->Sprite(n);
    FillRequest r;
    r.colour = uint32_t(colour) | kOpaque;
    r.x = opt[0].value_or(s.X);
    r.y = opt[1].value_or(s.Y);
    r.w = opt[2].value_or(g->ScreenSize().width);
    r.h = opt[3].value_or(g->ScreenSize().height);
    r.code = opt[4].value_or(s.EStyle);
    r.flag = opt[5].value_or(s.Flag);
    FillSprite(core, *g, args.Caller(), s, r);
}

// The object's one integer setter of the layout: its user word.
void SetValue(gCore& core, CommandArgs& args) {
    if (args.Count() != 2)
        return;
    const int32_t v = args.PopInt();
    const int32_t n = args.PopInt();
    gGraphic* g = core.System().Stage();
    if (!g || !IsSprite(n))
        return;
    if (TStageObject* object = g->Sprite(n).Object())
        object->Item().SetUserWord(v);
}

// The blend job takes the sprite to the blend over the time; none when it is there already.
void Blend(gCore& core, CommandArgs& args) {
    if (!InRange(args, 2, 4))
        return;
    const auto opt = PopOptional<2>(args, 2);  // the time, and a fourth value that is ignored
    const int32_t blend = args.PopInt();
    const int32_t n = args.PopInt();
    gGraphic* g = core.System().Stage();
    if (!g || !IsSprite(n))
        return;
    gSprite& s = g->Sprite(n);
    if (s.Blend == blend)
        return;
    if (auto job = MakeSpriteJob<BlendDwarf>(core, args.Caller(), kJobBlend)) {
        job->Start(s, blend, opt[0].value_or(0));
        core.ShowFramesAndAddJob(kMaskSprite, false, std::move(job));
    } else {
        s.SetBlend(blend);
    }
}

void BlendType(gCore& core, CommandArgs& args) {
    if (args.Left() < 2)
        return;
    const int32_t type = args.PopInt();
    const int32_t n = args.PopInt();
    gGraphic* g = core.System().Stage();
    if (!g || !IsSprite(n))
        return;
    gSprite& s = g->Sprite(n);
    FinishEffect(s);
    s.SetBlendType(BlendTypeOf(type));
}

// (n, x, y, w, h [, time] [, flags]); any count outside 5..7 zooms sprite 0 with all values 0.
void Zoom(gCore& core, CommandArgs& args) {
    std::array<int32_t, 7> v{};
    if (InRange(args, 5, 7)) {
        for (int32_t i = args.Count() - 1; i >= 0; --i)
            v[size_t(i)] = args.PopInt();
    }
    gGraphic* g = core.System().Stage();
    if (!g || !IsSprite(v[0]))
        return;
    gSprite& s = g->Sprite(v[0]);
    FinishEffect(s);
    const int32_t flags = v[6];
    double zx = 1.0, zy = 1.0;
    if (flags & kZoomPercent) {
        zx = v[3] * 0.01;
        zy = v[4] * 0.01;
    } else if (TStageObject* object = s.Object()) {
        const TSize own = OwnSize(*object);
        zx = PixelZoom(v[3], own.width);
        zy = PixelZoom(v[4], own.height);
    }
    ZoomSprite(core, *g, args.Caller(), s, v[1], v[2], zx, zy, flags, v[5]);
}

// The zoom at the object's own size, so back to 1.0.
void Move(gCore& core, CommandArgs& args) {
    if (!InRange(args, 3, 5))
        return;
    const auto opt = PopOptional<2>(args, 3);
    const int32_t y = args.PopInt();
    const int32_t x = args.PopInt();
    const int32_t n = args.PopInt();
    gGraphic* g = core.System().Stage();
    if (!g || !IsSprite(n))
        return;
    gSprite& s = g->Sprite(n);
    FinishEffect(s);
    ZoomSprite(core, *g, args.Caller(), s, x, y, 1.0, 1.0, opt[1].value_or(0) & ~kZoomPercent,
               opt[0].value_or(0));
}

// (on, [k,] n): the sprite number is pushed last.
void SetFlagBit(gCore& core, CommandArgs& args, std::optional<int32_t> fixedBit) {
    if (args.Left() < (fixedBit ? 2 : 3))
        return;
    const int32_t n = args.PopInt();
    const int32_t k = fixedBit ? *fixedBit : args.PopInt();
    const bool on = args.PopInt() != 0;
    gGraphic* g = core.System().Stage();
    if (!g || !IsSprite(n) || k < 0 || k >= kFlagBits)
        return;
    gSprite& s = g->Sprite(n);
    s.Flag = on ? (s.Flag | (1 << k)) : (s.Flag & ~(1 << k));
}

// ---- background pairs and the centre ----

// The prepared part takes the object, already placed, in its own blend.
void SetPairObject(gBgSprite& pair, std::unique_ptr<TStageObject> object) {
    gSpriteState& part = pair.second;
    if (object) {
        object->SetBlendType(part.BlendType);
        object->SetBlendValue(part.Blend);
    }
    pair.SetSecond(std::move(object));
}

// A loaded picture goes to the screen position of (x, y) with the placement offset; plain
// surfaces (fills, bank ids) stand at (x, y) as the sprites' fills do.
void LoadPair(gCore& core, gGraphic& g, int32_t b, const std::u16string& name, std::optional<int32_t> x,
              std::optional<int32_t> y, TPoint offset) {
    gBgSprite& pair = g.BgSprite(b);
    gSpriteState& part = pair.second;
    part.X = x.value_or(part.X);
    part.Y = y.value_or(part.Y);
    part.Flag = 0;
    part.name = name;
    std::unique_ptr<TStageObject> object;
    if (!name.empty()) {
        object = g.Factory().CreateByKind(name);
        if (!object)
            core.ShowError(ErrorBoxCode::kSpriteImage, name);
    }
    if (object)
        object->PlaceScriptPosition(part.X, part.Y, offset.x, offset.y);
    SetPairObject(pair, std::move(object));
}

void FillPair(gCore& core, gGraphic& g, int32_t b, uint32_t colour, int32_t x, int32_t y, int32_t w,
              int32_t h) {
    gBgSprite& pair = g.BgSprite(b);
    gSpriteState& part = pair.second;
    if (part.Object() && part.name.empty() && part.MatchesStateEx(colour, x, y, w, h, part.Flag))
        return;
    TSurfaceBank* bank = core.System().GetSurfaceBank();
    TArgbImageBase* surface = bank ? bank->AcquireBySize(colour, w, h, kFillAlpha) : nullptr;
    part.name.clear();
    part.X = x;
    part.Y = y;
    if (!surface) {
        core.ShowError(ErrorBoxCode::kImageOpen, kFillSurface);
        pair.SetSecond(nullptr);
        return;
    }
    part.Color = colour;
    part.W = w;
    part.H = h;
    auto object = std::make_unique<SprObjEx>(g.Host());
    object->TakeSurface(surface);
    object->PlaceAt(x, y);
    SetPairObject(pair, std::move(object));
}

// The bank's surface of that id shown in the prepared part; an unknown id changes nothing.
void PairSurface(gCore& core, gGraphic& g, int32_t b, int32_t id, int32_t x, int32_t y, int32_t flag) {
    TSurfaceBank* bank = core.System().GetSurfaceBank();
    TArgbImageBase* surface = bank ? bank->AddRefById(id) : nullptr;
    if (!surface)
        return;
    gBgSprite& pair = g.BgSprite(b);
    pair.second.name.clear();
    pair.second.X = x;
    pair.second.Y = y;
    pair.second.Flag = flag;
    auto object = std::make_unique<SprObjEx>(g.Host());
    object->TakeSurface(surface);
    object->PlaceAt(x, y);
    SetPairObject(pair, std::move(object));
}

// The centre's picture flattened again onto a new object, in through the transition.
void RebuildCentre(gCore& core, gGraphic& g, Thread& thread, int32_t code) {
    gBgsCenter& centre = g.Centre();
    FinishEffect(centre);
    std::unique_ptr<TStageObject> object = centre.CreateOrInitGraphicObject(nullptr);
    if (object)
        object->SetLayerNo(centre.No);
    StartTransition(core, g, thread, centre, std::move(object), code, kMaskCentre);
}

void PairVisible(gCore& core, CommandArgs& args) {
    if (args.Count() != 2)
        return;
    const bool on = args.PopInt() != 0;
    const int32_t b = args.PopInt();
    gGraphic* g = core.System().Stage();
    if (g && IsPair(b))
        g->BgSprite(b).second.Visible = on ? 1 : 0;
}

void PairDepth(gCore& core, CommandArgs& args) {
    if (args.Count() != 2)
        return;
    const int32_t v = args.PopInt();
    const int32_t b = args.PopInt();
    gGraphic* g = core.System().Stage();
    if (g && IsPair(b))
        g->BgSprite(b).second.Depth = v;
}

void PairLoad(gCore& core, CommandArgs& args) {
    if (!InRange(args, 2, 4))
        return;
    const auto opt = PopOptional<2>(args, 2);
    const std::u16string name = args.PopString();
    const int32_t b = args.PopInt();
    gGraphic* g = core.System().Stage();
    if (g && IsPair(b))
        LoadPair(core, *g, b, name, opt[0], opt[1], {g->Centre().OffsetX, g->Centre().OffsetY});
}

void PairLoadFull(gCore& core, CommandArgs& args) {
    if (args.Left() < 2)
        return;
    const std::u16string name = args.PopString();
    const int32_t b = args.PopInt();
    gGraphic* g = core.System().Stage();
    if (g && IsPair(b))
        LoadPair(core, *g, b, name, 0, 0, {0, 0});
}

// Both parts let go of their pictures, and the centre shows the pairs without it.
void PairClear(gCore& core, CommandArgs& args) {
    if (!InRange(args, 1, 2))
        return;
    const int32_t code = args.Count() == 2 ? args.PopInt() : kPairDefaultCode;
    const int32_t b = args.PopInt();
    gGraphic* g = core.System().Stage();
    if (!g || !IsPair(b))
        return;
    g->BgSprite(b).Clear();
    g->BgSprite(b).second.name.clear();
    RebuildCentre(core, *g, args.Caller(), code);
}

void PairFillScreen(gCore& core, CommandArgs& args) {
    if (args.Left() < 2)
        return;
    const int32_t colour = args.PopInt();
    const int32_t b = args.PopInt();
    gGraphic* g = core.System().Stage();
    if (g && IsPair(b))
        FillPair(core, *g, b, uint32_t(colour) | kOpaque, 0, 0, g->ScreenSize().width,
                 g->ScreenSize().height);
}

void PairFill(gCore& core, CommandArgs& args) {
    if (!InRange(args, 2, 6))
        return;
    const auto opt = PopOptional<4>(args, 2);
    const int32_t colour = args.PopInt();
    const int32_t b = args.PopInt();
    gGraphic* g = core.System().Stage();
    if (!g || !IsPair(b))
        return;
    const gSpriteState& part = g->BgSprite(b).second;
    FillPair(core, *g, b, uint32_t(colour) | kOpaque, opt[0].value_or(part.X), opt[1].value_or(part.Y),
             opt[2].value_or(g->ScreenSize().width), opt[3].value_or(g->ScreenSize().height));
}

// Both parts, so the pair blends the same whichever picture the split leaves; a third value
// is taken and ignored.
void PairBlend(gCore& core, CommandArgs& args) {
    if (!InRange(args, 2, 3))
        return;
    if (args.Count() == 3)
        args.PopInt();
    const int32_t blend = args.PopInt();
    const int32_t b = args.PopInt();
    gGraphic* g = core.System().Stage();
    if (!g || !IsPair(b))
        return;
    g->BgSprite(b).first.SetBlend(blend);
    g->BgSprite(b).second.SetBlend(blend);
}

void PairBlendType(gCore& core, CommandArgs& args) {
    if (args.Left() < 2)
        return;
    const int32_t type = BlendTypeOf(args.PopInt());
    const int32_t b = args.PopInt();
    gGraphic* g = core.System().Stage();
    if (!g || !IsPair(b))
        return;
    g->BgSprite(b).first.SetBlendType(type);
    g->BgSprite(b).second.SetBlendType(type);
}

// (b, id, flag) at the part's place; the long form (b, id, x, y, flag).
void PairSurfaceCmd(gCore& core, CommandArgs& args) {
    if (args.Count() != 3)
        return;
    const int32_t flag = args.PopInt();
    const int32_t id = args.PopInt();
    const int32_t b = args.PopInt();
    gGraphic* g = core.System().Stage();
    if (g && IsPair(b))
        PairSurface(core, *g, b, id, g->BgSprite(b).second.X, g->BgSprite(b).second.Y, flag);
}

void PairSurfaceAt(gCore& core, CommandArgs& args) {
    if (args.Count() != 5)
        return;
    const int32_t flag = args.PopInt();
    const int32_t y = args.PopInt();
    const int32_t x = args.PopInt();
    const int32_t id = args.PopInt();
    const int32_t b = args.PopInt();
    gGraphic* g = core.System().Stage();
    if (g && IsPair(b))
        PairSurface(core, *g, b, id, x, y, flag);
}

// The two values are the centre's Offset X and Offset Y.
void CentreOffset(gCore& core, CommandArgs& args) {
    if (args.Left() < 2)
        return;
    const int32_t y = args.PopInt();
    const int32_t x = args.PopInt();
    if (gGraphic* g = core.System().Stage()) {
        g->Centre().OffsetX = x;
        g->Centre().OffsetY = y;
    }
}

// (code, flag): the centre's transition code and the Flag whose low byte is the options.
void CentreBuild(gCore& core, CommandArgs& args) {
    if (args.Left() < 2)
        return;
    const int32_t flag = args.PopInt();
    const int32_t code = args.PopInt();
    gGraphic* g = core.System().Stage();
    if (!g)
        return;
    g->Centre().Flag = flag;
    RebuildCentre(core, *g, args.Caller(), code);
}

// (time, flag): the split's time and, as for 0x1550, the centre's Flag whose low byte is the
// options.
void Split(gCore& core, CommandArgs& args) {
    if (args.Left() < 2)
        return;
    const int32_t flag = args.PopInt();
    const int32_t time = args.PopInt();
    gGraphic* g = core.System().Stage();
    if (!g)
        return;
    gBgsCenter& centre = g->Centre();
    centre.Flag = flag;
    if (auto job = MakeSpriteJob<BgsSplitDwarf>(core, args.Caller(), kJobSplit)) {
        job->Start(centre, time);
        core.ShowFramesAndAddJob(kMaskCentre, false, std::move(job));
    }
}

void CentreBlend(gCore& core, int32_t blend) {
    if (gGraphic* g = core.System().Stage())
        g->Centre().SetBlend(blend);
}

// ---- stage, styles and banks ----

void BaseSprite(gCore& core, CommandArgs& args) {
    if (args.Left() < 1)
        return;
    const int32_t v = args.PopInt();
    if (gGraphic* g = core.System().Stage())
        g->BaseSprite = v;
}

void Offset(gCore& core, CommandArgs& args) {
    if (args.Left() < 2)
        return;
    const int32_t y = args.PopInt();
    const int32_t x = args.PopInt();
    if (gGraphic* g = core.System().Stage()) {
        g->OffsetX = x;
        g->OffsetY = y;
    }
}

// (name, code, type, time): the mask from the alpha-channel bank, held by the style.
void Style(gCore& core, CommandArgs& args) {
    if (args.Left() < 4)
        return;
    const int32_t time = args.PopInt();
    const int32_t type = args.PopInt();
    const int32_t code = args.PopInt();
    const std::u16string name = args.PopString();
    gGraphic* g = core.System().Stage();
    if (!g)
        return;
    TAlphaChBank* bank = core.System().GetAlphaChBank();
    TDibGreyMask* mask = bank && !name.empty() ? bank->AcquireByName(name) : nullptr;
    g->SetStyle(code, type, time, mask);
}

// Any name a load takes; a picture stays in the bank with the script's reference until 0x15a1.
void Preload(gCore& core, CommandArgs& args) {
    if (args.Left() < 1)
        return;
    const std::u16string name = args.PopString();
    gGraphic* g = core.System().Stage();
    if (g && !g->Factory().Preload(name))
        core.ShowError(ErrorBoxCode::kSpriteImage, name);
}

// Only the script's own reference goes: a picture a sprite still shows stays.
void Unload(gCore& core, CommandArgs& args) {
    if (args.Left() < 1)
        return;
    const std::u16string name = args.PopString();
    if (gGraphic* g = core.System().Stage())
        g->Factory().Unload(name);
}

void ToneMode(gCore& core, CommandArgs& args) {
    if (args.Left() < 1)
        return;
    const bool on = args.PopInt() != 0;
    if (gGraphic* g = core.System().Stage())
        g->ToneMode = on ? 1 : 0;
}

void ImgDisp(gCore& core, CommandArgs& args) {
    if (args.Left() >= 1)
        core.ImgDispTable().Set(args.PopInt());
}

void ImgDispName(gCore& core, CommandArgs& args) {
    if (args.Left() >= 1)
        core.ImgDispTable().Set(args.PopString());
}

void SpdLoad(gCore& core, CommandArgs& args) {
    if (args.Left() < 2)
        return;
    const std::u16string name = args.PopString();
    const int32_t id = args.PopInt();
    if (TSpdBank* bank = core.System().GetSpdBank())
        bank->AcquireByName(id, name);
}

void SpdRelease(gCore& core, CommandArgs& args) {
    if (args.Left() < 1)
        return;
    const int32_t id = args.PopInt();
    if (TSpdBank* bank = core.System().GetSpdBank())
        bank->ReleaseById(id);
}

}  // namespace

void RegisterGraphicsCommands(TCommandTable& table) {
    table.Set(kCmdLoad, OnCore(Load));
    table.Set(kCmdClear, OnCore(Clear));
    table.Set(kCmdFillScreen, OnCore(FillScreen));
    table.Set(kCmdFill, OnCore(Fill));
    table.Set(kCmdSetValue, OnCore(SetValue));
    table.Set(kCmdBlend, OnCore(Blend));
    table.Set(kCmdBlendType, OnCore(BlendType));
    table.Set(kCmdLoadFull, OnCore(LoadFull));
    table.Set(kCmdBaseSprite, OnCore(BaseSprite));
    table.Set(kCmdMove, OnCore(Move));
    table.Set(kCmdZoom, OnCore(Zoom));
    table.Set(kCmdFlag1, OnCore([](gCore& core, CommandArgs& args) { SetFlagBit(core, args, 0); }));
    table.Set(kCmdFlag2, OnCore([](gCore& core, CommandArgs& args) { SetFlagBit(core, args, 1); }));
    table.Set(kCmdFlagBit, OnCore([](gCore& core, CommandArgs& args) { SetFlagBit(core, args, {}); }));
    table.Set(kCmdOffset, OnCore(Offset));
    table.Set(kCmdSetValue2, OnCore(SetValue));
    table.Set(kCmdPairVisible, OnCore(PairVisible));
    table.Set(kCmdPairLoad, OnCore(PairLoad));
    table.Set(kCmdPairClear, OnCore(PairClear));
    table.Set(kCmdPairFillScreen, OnCore(PairFillScreen));
    table.Set(kCmdPairFill, OnCore(PairFill));
    table.Set(kCmdPairBlend, OnCore(PairBlend));
    table.Set(kCmdPairBlendType, OnCore(PairBlendType));
    table.Set(kCmdPairLoadFull, OnCore(PairLoadFull));
    table.Set(kCmdPairSurface, OnCore(PairSurfaceCmd));
    table.Set(kCmdPairSurfaceAt, OnCore(PairSurfaceAt));
    table.Set(kCmdCentreOffset, OnCore(CentreOffset));
    table.Set(kCmdPairDepth, OnCore(PairDepth));
    table.Set(kCmdCentreBuild, OnCore(CentreBuild));
    table.Set(kCmdSplit, OnCore(Split));
    table.Set(kCmdCentreShow, OnCore([](gCore& core, CommandArgs&) { CentreBlend(core, 255); }));
    table.Set(kCmdCentreHide, OnCore([](gCore& core, CommandArgs&) { CentreBlend(core, 0); }));
    table.Set(kCmdStyle, OnCore(Style));
    table.Set(kCmdPreload, OnCore(Preload));
    table.Set(kCmdUnload, OnCore(Unload));
    table.Set(kCmdToneMode, OnCore(ToneMode));
    table.Set(kCmdImgDisp, OnCore(ImgDisp));
    table.Set(kCmdImgDispName, OnCore(ImgDispName));
    table.Set(kCmdSpdLoad, OnCore(SpdLoad));
    table.Set(kCmdSpdRelease, OnCore(SpdRelease));
}
