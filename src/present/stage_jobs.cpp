/*
 * Runs the timed changes of one sprite from a start state to an end state. A kind's Start links
 * the job through Begin and records its end points; OnStart then sets the clock, and Process turns
 * the elapsed time into a progress that StepTo applies. Finish unlinks the sprite before
 * FinishKind sets the exact end state, so a job cut off midway still lands on its target. The
 * split job works on the background pairs instead: DrawSplitOnto changes their pictures for one
 * drawing and puts them back, so the next step starts from the same settled values.
 */
#include "present/stage_jobs.h"

#include <algorithm>
#include <vector>

#include "core/error.h"
#include "core/serializer.h"
#include "graphics/argb_image.h"
#include "graphics/blend_modes.h"
#include "graphics/cross_fade.h"
#include "graphics/draw_param.h"
#include "graphics/layer_list.h"

namespace {

// a + (b - a) p / 8192, rounding towards zero, in 64 bits.
int32_t Between(int64_t a, int64_t b, int32_t p) {
    // The division cuts the change, not the sum: 0 to 255 at p = 4096 gives 127, while 255 to 0
    // gives 255 - 127 = 128. At kProgressEnd the result is exactly b.
    return static_cast<int32_t>(a + (b - a) * p / kProgressEnd);
}

// Null for a missing object and for other kinds, and also when the item is no TDrawableImage, so
// callers test the result before they resize or mix.
TDrawableImage* MixablePicture(TStageObject* object) {
    if (!object || (object->Kind() != 1 && object->Kind() != AnisObjEx::kKind))
        return nullptr;
    return dynamic_cast<TDrawableImage*>(&object->Item());
}

}  // namespace

// ---- TSpriteJob ----

TSpriteJob::TSpriteJob(int32_t code, std::unique_ptr<TEffectEnv> env) : code_(code), env_(std::move(env)) {}

TSpriteJob::~TSpriteJob() {
    // Another effect may have taken the link since; that one must stay.
    if (sprite_ && sprite_->Effect() == this)
        sprite_->SetEffect(nullptr);
}

void TSpriteJob::Begin(gDwarfSprite& sprite, int32_t time) {
    // One link a sprite: whatever ran on it ends first.
    if (TSpriteEffect* other = sprite.Effect(); other && other != this) {
        // The old effect is unlinked before its Finish, and its end state is in place before the
        // new job reads the sprite. A fade to 255 stopped at 100 thus leaves 255 as the next start
        // value.
        sprite.SetEffect(nullptr);
        other->Finish();
    }
    sprite_ = &sprite;
    sprite.SetEffect(this);
    const int32_t options = sprite.Flag & 0xFF;
    SetBlocking((options & GrDwarfEffect::kOptNoBlock) == 0);
    SetPaused((options & GrDwarfEffect::kOptPaused) != 0);
    if (!IsPaused())
        env_->ResumeGraphicJobs();
    Time = time == -1 ? 0 : time;
    NowTime = 0;
    progress_ = 0;
}

void TSpriteJob::OnStart() {
    // NowTime holds the clock at the start, so time spent between Begin and this call does not
    // count.
    NowTime = env_->Now();
    env_->OnJobStart();
}

bool TSpriteJob::Process() {
    // The unsigned difference survives a clock that wraps: a start at 0xFFFFFFF0 and a clock of
    // 0x10 give 32. Widening afterwards keeps long spans positive.
    const int32_t p = EffectProgress(int64_t(uint32_t(env_->Now() - NowTime)), Time);
    if (p >= kProgressEnd || !sprite_) {
        Finish();
        return false;
    }
    // StepTo runs before progress_ is updated, because the kinds compare p with the previous
    // step's value.
    StepTo(p);
    progress_ = p;
    return true;
}

void TSpriteJob::Finish() {
    // A second Finish does nothing, so the end state is applied once.
    if (IsEnded())
        return;
    progress_ = kProgressEnd;
    if (sprite_) {
        // Unlinked first: the end state may set the sprite's picture, which would finish a
        // linked job again.
        if (sprite_->Effect() == this)
            sprite_->SetEffect(nullptr);
        // Runs while sprite_ is still set: BlendDwarf uses it here without a test. A job with no
        // sprite skips the end state but still ends.
        FinishKind();
    }
    sprite_ = nullptr;
    SetBlocking(false);
    SetEnded(true);
}

void TSpriteJob::SerializeJob(TSerializer& archive, const char16_t* name) {
    TSerialSection section(archive, name);
    SerializeSpriteLayer(archive, *this, sprite_, *env_, u"Layer: no sprite for the job");
    SerializeFields(archive);
    archive.SerializeInt32(u"Time", Time);
    // The elapsed time is saved because the clock differs after a load. Started at 3000 and saved
    // at 5000, it writes 2000; loaded at a clock of 900, NowTime wraps below zero and Process
    // again finds 2000.
    int32_t elapsed = static_cast<int32_t>(env_->Now() - NowTime);
    archive.SerializeInt32(u"NowTime", elapsed);
    if (archive.IsLoading()) {
        NowTime = env_->Now() - static_cast<uint32_t>(elapsed);
        progress_ = 0;
        if (sprite_)
            sprite_->SetEffect(this);
    }
    section.Close();
}

// ---- GrZomeDwarf ----

void GrZomeDwarf::Start(gDwarfSprite& sprite, int32_t x, int32_t y, double zoomX, double zoomY, int32_t time,
                        TPoint offset) {
    Begin(sprite, time);
    TStageObject* object = sprite.Object();
    if (!object) {
        // With no picture the box is all zeros and Place does nothing, yet the job still runs for
        // its time.
        FromX = FromY = FromW = FromH = 0;
        ToX = ToY = ToW = ToH = 0;
        return;
    }
    TLayoutItem& item = object->Item();
    FromX = item.GetX();
    FromY = item.GetY();
    FromW = item.GetWidth();
    FromH = item.GetHeight();
    // The zoom is the sprite's, over the picture's own size: a picture zoomed before goes
    // back to 1.0 at its own size rather than keeping the earlier zoom.
    if (auto* param = dynamic_cast<TDrawParam*>(&item))
        param->SetZoom(zoomX, zoomY);
    else
        item.Scale(zoomX, zoomY);
    // The zoom is applied for a moment just to measure the target. The screen position must be
    // taken while the picture has this size, since an alignment code depends on it.
    ToW = item.GetWidth();
    ToH = item.GetHeight();
    // The target is the screen position of (x, y) with the offset, at the zoomed size.
    const TPoint to = object->ScreenPosition(x, y, offset.x, offset.y);
    ToX = to.x;
    ToY = to.y;
    // Back to the starting size, or the picture would jump to its final size before the first
    // step.
    item.Resize(FromW, FromH);
}

GrZomeDwarf::Box GrZomeDwarf::BoxAt(int32_t p) const {
    // With X from 0 to 100 and W from 200 to 300, p = 2048 gives x = 25 and w = 225.
    return {Between(FromX, ToX, p), Between(FromY, ToY, p), Between(FromW, ToW, p), Between(FromH, ToH, p)};
}

void GrZomeDwarf::Place(const Box& box) {
    TStageObject* object = sprite_ ? sprite_->Object() : nullptr;
    if (!object)
        return;
    // The area it leaves and the area it takes both redraw.
    object->RedrawObject();
    object->Item().Resize(box.w, box.h);
    object->PlaceAt(box.x, box.y);
    object->RedrawObject();
}

void GrZomeDwarf::StepTo(int32_t p) {
    // An unchanged p needs no redraw. Zero is let through because progress_ also starts at 0 and
    // would look like a step already made.
    if (p != progress_ || p == 0)
        Place(BoxAt(p));
}

void GrZomeDwarf::FinishKind() { Place(BoxAt(kProgressEnd)); }

void GrZomeDwarf::SerializeFields(TSerializer& archive) {
    archive.SerializeInt32(u"From X", FromX);
    archive.SerializeInt32(u"From Y", FromY);
    archive.SerializeInt32(u"From W", FromW);
    archive.SerializeInt32(u"From H", FromH);
    archive.SerializeInt32(u"To X", ToX);
    archive.SerializeInt32(u"To Y", ToY);
    archive.SerializeInt32(u"To W", ToW);
    archive.SerializeInt32(u"To H", ToH);
    // Positions may be negative, left of or above the screen; sizes may not, as they go straight
    // to Resize.
    if (archive.IsLoading() && (FromW < 0 || FromH < 0 || ToW < 0 || ToH < 0))
        throw TError(kErrorSectionMismatch, u"GrZomeDwarf: negative size");
}

// ---- BlendDwarf ----

void BlendDwarf::Start(gDwarfSprite& sprite, int32_t target, int32_t time) {
    // Begin comes first, since finishing an earlier effect can change the Blend read next.
    Begin(sprite, time);
    From = sprite.Blend;
    To = target;
}

void BlendDwarf::StepTo(int32_t p) {
    const int32_t d = Between(0, int64_t(To) - From, p);
    // Steps that give the same whole-number change are skipped: from 0 to 255, p = 4096 and p =
    // 4100 both give 127.
    if (p != 0 && d == Between(0, int64_t(To) - From, progress_))
        return;
    sprite_->SetBlend(From + d);
}

void BlendDwarf::FinishKind() { sprite_->SetBlend(To); }

void BlendDwarf::SerializeFields(TSerializer& archive) {
    archive.SerializeInt32(u"From", From);
    archive.SerializeInt32(u"To", To);
    if (archive.IsLoading()) {
        From = std::clamp(From, 0, 255);
        To = std::clamp(To, 0, 255);
    }
}

// ---- BgsSplitDwarf and the split drawing ----

void BgsSplitDwarf::Start(gBgsCenter& centre, int32_t time) { Begin(centre, time); }

bool BgsSplitDwarf::Process() {
    if (Env().CutShort()) {
        // Finish still runs the end state, so a split cut short shows the prepared parts.
        Finish();
        return false;
    }
    return TSpriteJob::Process();
}

void BgsSplitDwarf::StepTo(int32_t p) {
    auto* centre = dynamic_cast<gBgsCenter*>(sprite_);
    auto* picture = centre ? dynamic_cast<SprObjEx*>(centre->Object()) : nullptr;
    // Drawn onto the centre's own picture, which stays the centre's.
    if (picture && DrawSplitOnto(*centre, *picture, p))
        picture->RedrawObject();
}

void BgsSplitDwarf::FinishKind() {
    auto* centre = dynamic_cast<gBgsCenter*>(sprite_);
    if (!centre)
        return;
    // Three cases follow the copied fields. The same object in both parts, or none in either,
    // needs nothing more. An object the second part owns moves to the pair, where both parts then
    // show it. Otherwise the shown part is emptied, so a pair with nothing prepared disappears.
    for (int32_t i = 0; i < gBgsCenter::kPairCount; ++i) {
        gBgSprite& pair = centre->Pair(i);
        gSpriteState& a = pair.first;
        gSpriteState& b = pair.second;
        // The shown part keeps its Depth, which is the pair's layer.
        a.Visible = b.Visible;
        a.name = b.name;
        a.Color = b.Color;
        a.W = b.W;
        a.H = b.H;
        a.ZoomX = b.ZoomX;
        a.ZoomY = b.ZoomY;
        a.Flag = b.Flag;
        a.X = b.X;
        a.Y = b.Y;
        a.BlendType = b.BlendType;
        a.Blend = b.Blend;
        if (b.Object() == a.Object())
            continue;
        if (b.OwnsObject())
            pair.SetObject(b.TakeObject());  // the shown part's old picture goes
        else
            a.Release();
    }
    // Comes after the loop, because the centre's picture is flattened from the pairs as they now
    // stand.
    centre->Rebuild();
}

std::unique_ptr<TStageObject> DrawSplit(gBgsCenter& centre, std::unique_ptr<TStageObject> picture,
                                        int32_t p) {
    if (!picture)
        picture = std::make_unique<SprObjEx>(centre.Host());
    // A picture of another type comes back undrawn.
    if (auto* sprite = dynamic_cast<SprObjEx*>(picture.get()))
        DrawSplitOnto(centre, *sprite, p);
    return picture;
}

bool DrawSplitOnto(gBgsCenter& centre, SprObjEx& picture, int32_t p) {
    SprObjEx* sprite = &picture;
    TArgbImageBase* image = sprite->Surface();
    // An existing image sets the size of the drawing; the screen size counts just when one has to
    // be made. Filling it again removes the previous step's pixels.
    if (image) {
        image->Fill(0xFF000000);
    } else {
        const TSize size = centre.Host().ScreenSize();
        auto made = std::make_unique<TArgbImageBase>();
        if (!TSurfaceBank::SizeAllowed(size.width, size.height) ||
            !made->CreateFilled(size.width, size.height, 0xFF000000))
            return false;
        // The raw pointer is taken before ownership moves to the sprite, as the drawing below
        // still needs it. A refused size or failed creation has returned by now, with the picture
        // unchanged.
        image = made.get();
        sprite->TakeImage(std::move(made));
    }
    // Outside this range Between would run past both end points.
    p = std::clamp(p, 0, kProgressEnd);

    struct Kept {
        TStageObject* object;
        TPoint position;
        TSize size;
        int32_t blend;
    };
    struct KeptOp {
        TDrawableImage* picture;
        uint32_t op;
    };
    std::vector<Kept> kept;
    std::vector<KeptOp> ops;
    // Owns the mixers until the drawing is done, since the layer list is handed plain pointers to
    // them.
    std::vector<std::unique_ptr<TCrossFadePair>> mixers;
    // Must be called before an object is changed; what it records is what gets restored.
    auto keep = [&](TStageObject* o) {
        kept.push_back({o, o->Item().GetPosition(), o->Item().GetSize(), o->Item().GetBlend()});
    };

    TLayerList layers;
    layers.SetLayout(image->Width(), image->Height(), gBgsCenter::kPairCount);
    for (int32_t i = 0; i < gBgsCenter::kPairCount; ++i) {
        gBgSprite& pair = centre.Pair(i);
        const int32_t layer = pair.first.Depth;
        // Depths come from saves and scripts: a layer the list lacks skips the pair.
        if (layer < 0 || layer >= gBgsCenter::kPairCount)
            continue;
        // A hidden part counts as missing, so a pair whose parts differ in Visible fades in or
        // out.
        TStageObject* a = pair.first.Visible ? pair.first.Object() : nullptr;
        TStageObject* b = pair.second.Visible ? pair.second.Object() : nullptr;
        const int32_t va = pair.first.Blend, vb = pair.second.Blend;
        auto add = [&](TStageObject* o) { layers.AddToLayer(size_t(layer), &o->Item()); };
        // One shared picture is drawn at the shown part's blend for the whole split, without
        // fading or moving.
        if (a == b) {
            if (!a)
                continue;
            keep(a);
            a->SetBlendValue(va);
            add(a);
        } else if (!a) {
            keep(b);
            // Fades in: a prepared blend of 200 is 100 at p = 4096.
            b->SetBlendValue(Between(0, vb, p));
            add(b);
        } else if (!b) {
            keep(a);
            // Fades out: a shown blend of 255 is 255 - 127 = 128 at p = 4096.
            a->SetBlendValue(va - Between(0, va, p));
            add(a);
        } else if (a->CanReplace(*b)) {
            // One picture can stand for both, so a alone travels to b's place, size and blend, and
            // b is merely read. Blends of 255 and 55 give 205 at p = 2048.
            keep(a);
            const TPoint from = a->Item().GetPosition(), to = b->Item().GetPosition();
            if (MixablePicture(a)) {
                const TSize sa = a->Item().GetSize(), sb = b->Item().GetSize();
                a->Item().Resize(Between(sa.width, sb.width, p), Between(sa.height, sb.height, p));
            }
            a->PlaceAt(Between(from.x, to.x, p), Between(from.y, to.y, p));
            a->SetBlendValue(Between(va, vb, p));
            add(a);
        } else {
            // Two different pictures move together along one path at their own blends, and both
            // are changed, so both are kept. The mixer carries the change between them, its mix
            // going from 0 through 127 at the half to 255.
            keep(a);
            keep(b);
            const TPoint from = a->Item().GetPosition(), to = b->Item().GetPosition();
            const TPoint at{Between(from.x, to.x, p), Between(from.y, to.y, p)};
            a->PlaceAt(at.x, at.y);
            b->PlaceAt(at.x, at.y);
            a->SetBlendValue(va);
            b->SetBlendValue(vb);
            TDrawableImage* first = MixablePicture(a);
            TDrawableImage* second = MixablePicture(b);
            if (first && second) {
                // The operation bits are saved before SetPictures is given the pictures with
                // kOpNormal.
                ops.push_back({first, first->GetOp()});
                ops.push_back({second, second->GetOp()});
                auto mixer = std::make_unique<TCrossFadePair>();
                mixer->SetPictures(first, second, draw_mode::kOpNormal);
                mixer->SetMix(Between(0, 255, p));
                layers.AddToLayer(size_t(layer), mixer.get());
                mixers.push_back(std::move(mixer));
            } else {
                // Pictures that cannot be mixed are both drawn, the prepared one added after the
                // shown one.
                add(a);
                add(b);
            }
        }
    }
    layers.Draw(*image);

    // The pictures keep their settled values; the last change of an object is undone first.
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        TLayoutItem& item = it->object->Item();
        if (item.GetSize().width != it->size.width || item.GetSize().height != it->size.height)
            item.Resize(it->size.width, it->size.height);
        item.MoveTo(it->position.x, it->position.y);
        item.SetBlend(it->blend);
    }
    // The mixers let go of the pictures before the bits are put back, again in reverse so the
    // first saved value wins.
    for (auto& mixer : mixers)
        mixer->SetPictures(nullptr, nullptr, 0);
    for (auto it = ops.rbegin(); it != ops.rend(); ++it)
        it->picture->SetOp(it->op);
    // The qualified names call these base versions directly, without virtual dispatch. The
    // position is the origin because the picture is the whole drawing.
    sprite->TDrawParam::SetImage(image);
    sprite->TLayoutItem::MoveTo(0, 0);
    return true;
}

// ---- making ----

void RegisterSpriteJobs(TJobRegistry& registry) {
    // Each maker serves one code and ignores the code argument. The job it returns has its core
    // and environment but no sprite; Start or loading supplies that.
    registry.SetJobMaker(kJobZoom, [](gCore& core, int32_t) -> std::unique_ptr<Dwarf> {
        auto job = std::make_unique<GrZomeDwarf>(MakeCoreEffectEnv(core));
        job->SetCore(&core);
        return job;
    });
    registry.SetJobMaker(kJobBlend, [](gCore& core, int32_t) -> std::unique_ptr<Dwarf> {
        auto job = std::make_unique<BlendDwarf>(MakeCoreEffectEnv(core));
        job->SetCore(&core);
        return job;
    });
    registry.SetJobMaker(kJobSplit, [](gCore& core, int32_t) -> std::unique_ptr<Dwarf> {
        auto job = std::make_unique<BgsSplitDwarf>(MakeCoreEffectEnv(core));
        job->SetCore(&core);
        return job;
    });
}
