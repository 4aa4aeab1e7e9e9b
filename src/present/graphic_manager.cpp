#include "present/graphic_manager.h"

#include <algorithm>
#include <bit>

#include "core/error.h"
#include "core/serializer.h"
#include "engine/dwarf.h"
#include "graphics/screen_canvas.h"
#include "media/movie.h"
#include "platform/platform.h"
#include "platform/surface.h"
#include "present/doc_manager.h"
#include "resource/picture_limits.h"

// ---- the document manager as the pass sees it ----

bool TDocStageText::LogViewOpen() const { return doc_.Log().IsViewOpen(); }

int32_t TDocStageText::FrameBlend(int32_t f) const {
    gDocFrame* frame = doc_.GetFrame(f);
    return frame && doc_.IsVisible() ? frame->Blend : 0;
}

bool TDocStageText::FrameRedraw(int32_t f) const {
    gDocFrame* frame = doc_.GetFrame(f);
    return frame && frame->NeedsRedraw();
}

bool TDocStageText::TextVisible() const { return doc_.IsVisible(); }

bool TDocStageText::NeedsRedraw() const { return doc_.NeedsRedraw(); }

bool TDocStageText::LogRedraw() const { return doc_.Log().NeedsRedraw(); }

void TDocStageText::Draw(TLayerList& layers) { doc_.Draw(layers); }

// ---- the movie ----

class gGraphic::MovieMedia : public TMediaRole {
public:
    bool IsPlaying() const override { return movie.IsRunning(); }
    void Pause() override { movie.Pause(); }
    void Resume() override { movie.Resume(); }
    TRect ScreenRect() const override {
        const TMovieRect r = movie.DrawnRect();
        return {r.left, r.top, r.right, r.bottom};
    }
    void DrawOnDisplay(plat::TSurface& surface, int32_t x, int32_t y) override {
        movie.Update(&surface, x, y);
    }
    // The movie makes its surface for the display, so it is reopened for a new one; one that
    // was playing goes on from where it was.
    void SetDisplay(plat::TDisplay* display) override {
        const bool running = movie.IsRunning();
        if (running)
            movie.Pause();
        movie.SetDirectDraw(display);
        if (running)
            movie.Resume();
    }
    // Over the whole screen the render step draws it straight onto the display.
    bool Covers(TSize screen) const {
        return IsPlaying() && ScreenRect() == TRect{0, 0, screen.width, screen.height};
    }
    // The frame due, into the picture the stage shows at the placement; null when there is
    // nothing to show. A playing movie's area redraws every frame, and once more when it stops.
    TLayoutItem* StepPicture();

    TMovie movie;

private:
    std::shared_ptr<plat::TSurface> frame_;
    TArgbImageBase image_;
    TDrawableImage picture_;
    bool shown_ = false;
};

TLayoutItem* gGraphic::MovieMedia::StepPicture() {
    if (shown_)
        picture_.Invalidate();
    shown_ = false;
    if (!movie.IsRunning())
        return nullptr;
    const TMovieRect r = movie.DrawnRect();
    const int64_t w = int64_t{r.right} - r.left, h = int64_t{r.bottom} - r.top;
    // The placement is the script's: a size past the picture limits shows nothing.
    if (w <= 0 || h <= 0 || w > kMaxPictureSide || h > kMaxPictureSide ||
        w * h * 4 > int64_t(kMaxPictureBytes))
        return nullptr;
    if (!frame_ || frame_->Width() != w || frame_->Height() != h ||
        !(frame_->Format() == movie.SurfaceFormat())) {
        frame_ = plat::TSurface::Create(int32_t(w), int32_t(h), movie.SurfaceFormat());
        image_.Free();
        if (!frame_ || !image_.CreateFilled(int32_t(w), int32_t(h), 0xFF000000)) {
            frame_.reset();
            return nullptr;
        }
        picture_.SetImage(&image_);
    }
    if (!movie.Update(frame_.get(), -r.left, -r.top))
        return nullptr;
    const std::vector<uint32_t> pixels = frame_->ToArgb();
    for (int32_t y = 0; y < image_.Height(); ++y)
        std::copy_n(pixels.begin() + ptrdiff_t(y) * image_.Width(), image_.Width(), image_.Row(y));
    picture_.MoveTo(r.left, r.top);
    picture_.Invalidate();
    shown_ = true;
    return &picture_;
}

// ---- gGraphic ----

namespace {
constexpr uint32_t kHeadlessMovieDecoderWaitMs = 5000;
}  // namespace

gGraphic::gGraphic(TStageHost& host)
    : host_(host), factory_(host), centre_(std::make_unique<gBgsCenter>(host)),
      fader_([this] { return host_.GameTime(); }), movie_(std::make_unique<MovieMedia>()) {
    // Headless frames follow a virtual clock that runs ahead of the decoder thread: each frame
    // waits for the movie's frame due, so a movie ends at the same frame however fast the run.
    if (plat::IsHeadless())
        movie_->movie.SetDecoderWait(kHeadlessMovieDecoderWaitMs);
    for (size_t i = 0; i < sprites_.size(); ++i) {
        sprites_[i] = std::make_unique<gSprite>(host);
        sprites_[i]->TrackDrawing(&drawing_[i / 64], uint64_t{1} << (i % 64));
    }
}

gGraphic::~gGraphic() {
    ClearAll();
    for (auto& [code, style] : styles_)
        if (style.mask)
            host_.Banks().Alphas().Release(style.mask);
    styles_.clear();
}

TMediaRole* gGraphic::Media() { return movie_.get(); }

void gGraphic::EndFrame(int32_t) {
    // A movie that does not cover the screen is drawn over the stage, once a frame.
    if (movie_->Covers(ScreenSize()))
        return;
    if (TLayoutItem* picture = movie_->StepPicture())
        overlay_.AddToLayer(size_t(kLayers - 1), picture);
}

TMovie& gGraphic::Movie() { return movie_->movie; }

bool gGraphic::Init(int32_t width, int32_t height) {
    SetScreenSize(width, height);
    SetLayout(width, height, kLayers);
    overlay_.SetLayout(width, height, kLayers);
    for (int32_t i = 0; i < kSpriteCount; ++i)
        sprites_[size_t(i)]->SetNo(i);
    centre_->SetNo(kCentreNo);
    return true;
}

void gGraphic::ClearAll() {
    for (auto& sprite : sprites_)
        sprite->Clear();
    for (int32_t i = 0; i < gBgsCenter::kPairCount; ++i)
        centre_->Pair(i).Clear();
    centre_->Clear();
}

void gGraphic::Reset() {
    // A load or restart replaces a stage that was drawn; its sprites reach the layers only in the
    // next pass, so the screen is redrawn whole after that pass, not before it.
    if (!redrawAll_)
        redrawAll_ = !IsEmpty();
    OffsetX = OffsetY = 0;
    // The bank set is cleared next: nothing may keep its pictures.
    ClearAll();
    for (auto& sprite : sprites_)
        sprite->ResetState();
    centre_->ResetState();
    ClearLayers();
    overlay_.ClearLayers();
    pass_objects_.clear();
    placed_pass_items_.clear();
    for (auto& [code, style] : styles_)
        if (style.mask)
            host_.Banks().Alphas().Release(style.mask);
    styles_.clear();
    for (int32_t k = 0; k < kDefaultStyles; ++k)
        styles_[k] = Style{k, -1, nullptr};
    BaseSprite = 0;
}

TGraphicObjectRole* gGraphic::LayerObject(int32_t layer) {
    if (layer < 0 || layer >= kSpriteCount)
        return nullptr;
    return sprites_[size_t(layer)]->Object();
}

void gGraphic::DrawingPass(bool withText) {
    ClearLayers();
    // A moved stage (a shake, the offset command) uncovers rows or columns it drew before:
    // where it was and where it goes are both redrawn.
    if (GetX() != OffsetX || GetY() != OffsetY) {
        Invalidate();
        TLayoutItem::MoveTo(OffsetX, OffsetY);
        Invalidate();
    }
    // The sprites mark their changes where they would be unshifted; the canvas marks them at
    // the offset too, or a picture placed on a shifted stage is drawn only inside its own box.
    if (TScreenCanvas* screen = TScreenCanvas::Instance())
        screen->SetMarkShift(OffsetX, OffsetY);
    overlay_.ClearLayers();
    PlacePassObjects(PassPlace::kLead);
    centre_->AddToLayer(*this, 0, 255);
    const bool logOpen = text_ && text_->LogViewOpen();
    // Only the slots that hold a picture or an effect have anything to put in, in slot order.
    for (size_t w = 0; w < drawing_.size(); ++w)
        for (uint64_t bits = drawing_[w]; bits != 0; bits &= bits - 1)
            PassSprite(int32_t(w * 64) + std::countr_zero(bits), withText, logOpen);
    if (withText && text_)
        text_->Draw(*this);
    PlacePassObjects(PassPlace::kTrail);
    for (TLayoutItem* item : placed_pass_items_)
        if (std::none_of(pass_objects_.begin(), pass_objects_.end(),
                         [item](const PassObject& object) { return object.item == item; }))
            item->Invalidate();
    placed_pass_items_.clear();
    for (const PassObject& object : pass_objects_)
        placed_pass_items_.push_back(object.item);
    pass_objects_.clear();
    if (redrawAll_) {
        redrawAll_ = false;
        if (TScreenCanvas* screen = TScreenCanvas::Instance())
            screen->Invalidate();
    }
}

void gGraphic::PassSprite(int32_t i, bool withText, bool logOpen) {
    gSprite& s = *sprites_[size_t(i)];
    const int32_t connect = s.Connect & 0xFFFF;
    if (connect == 0) {
        s.AddToLayer(*this, s.Depth, 255);
        return;
    }
    if (!withText || !text_)
        return;
    int32_t level = 0;
    bool redraw = false;
    const int32_t frames = (connect >> 8) & 0xFF;
    if (frames != 0) {
        if (logOpen)
            return;
        const int32_t f = std::countr_zero(static_cast<uint32_t>(frames));
        level = std::max(text_->FrameBlend(f), 0);
        redraw = text_->FrameRedraw(f);
    } else if ((connect & gSprite::kConnectText) && !logOpen) {
        level = text_->TextVisible() ? 255 : 0;
        redraw = text_->NeedsRedraw();
    } else if ((connect & gSprite::kConnectLog) && logOpen) {
        level = text_->TextVisible() ? 255 : 0;
        redraw = text_->LogRedraw();
    } else {
        return;
    }
    s.AddToLayer(*this, i, level);
    if (redraw)
        s.Redraw();
}

void gGraphic::PlacePassObjects(PassPlace place) {
    for (const PassObject& object : pass_objects_) {
        if (object.place != place)
            continue;
        if (object.layer >= 0)
            AddToLayer(size_t(object.layer), object.item);
        else
            overlay_.AddToLayer(size_t(-int64_t(object.layer)), object.item);
    }
}

void gGraphic::Draw(TArgbImageBase& target) {
    TLayerList::Draw(target);
    if (!overlayPlaced_)
        overlay_.Draw(target);
}

void gGraphic::AddPassObject(int32_t layer, TLayoutItem* item, PassPlace place) {
    if (!item || layer <= -kLayers || layer >= kLayers)
        return;
    for (const PassObject& object : pass_objects_)
        if (object.item == item)
            return;
    pass_objects_.push_back({layer, item, place});
}

void gGraphic::ForgetPassObject(TLayoutItem* item) {
    std::erase_if(pass_objects_, [item](const PassObject& object) { return object.item == item; });
    std::erase(placed_pass_items_, item);
    RemoveItem(item);
    overlay_.RemoveItem(item);
}

void gGraphic::AnimationStep() {
    const uint32_t now = host_.GameTime();
    TAsGraphic::UpdateGroup(0, now);
    fader_.Step(now);
}

void gGraphic::MergeDown(int32_t n) {
    const int32_t b = BaseSprite;
    if (b < 0 || b >= kSpriteCount || n < 0 || n >= kSpriteCount || n == b)
        return;
    std::unique_ptr<TStageObject> taken = sprites_[size_t(n)]->TakeObject();
    for (int32_t i = b; i < n; ++i)
        sprites_[size_t(i)]->Release();
    // Below the base nothing between is released, but the base's own object still goes.
    sprites_[size_t(b)]->SetObject(std::move(taken));
    if (TStageObject* o = sprites_[size_t(b)]->Object())
        o->SetLayerNo(b);
}

void gGraphic::SetStyle(int32_t code, int32_t type, int32_t time, TDibGreyMask* mask) {
    Style& style = styles_[code];
    if (style.mask && style.mask != mask)
        host_.Banks().Alphas().Release(style.mask);
    style = Style{type, time, mask};
}

Dwarf* gGraphic::ApplyStyle(gCore& core, Thread* thread, int32_t code) {
    Style style;
    if (auto it = styles_.find(code); it != styles_.end())
        style = it->second;
    if (style.Type < 0 || style.Type > kLastStyleType)
        return nullptr;
    Dwarf* job = CreateGraphicJobForThread(core, kJobEffect + style.Type, thread);
    if (auto* styled = dynamic_cast<TStyledJob*>(job))
        styled->SetStyle(style.Time, style.mask);
    return job;
}

TPoint CalcAlignedPosition(int32_t code, int32_t w, int32_t h, const TRect& r, TSize screen) {
    if (code == 0xFFFF)
        return {0, 0};
    TPoint p;
    switch (code & 0x0F) {
        case 0: p.x = r.left + (r.right - r.left - w) / 2; break;
        case 1: p.x = r.left; break;
        case 2: p.x = r.right - w; break;
        case 4: p.x = (screen.width - w) / 2; break;
        case 5: p.x = 0; break;
        case 6: p.x = screen.width - w; break;
        case 7: p.x = r.right; break;
        case 8: p.x = screen.width; break;
        default: p.x = 0; break;
    }
    switch (code & 0xF0) {
        case 0x00: p.y = r.top + (r.bottom - r.top) / 2 - h / 2; break;
        case 0x10: p.y = r.top; break;
        case 0x20: p.y = r.bottom - h; break;
        case 0x40: p.y = (screen.height - h) / 2; break;
        case 0x50: p.y = 0; break;
        case 0x60: p.y = screen.height - h; break;
        case 0x70: p.y = r.bottom; break;
        case 0x80: p.y = screen.height; break;
        default: p.y = 0; break;
    }
    return p;
}

TPoint gGraphic::CalcAlignedPosition(int32_t code, int32_t w, int32_t h, const TRect& r) const {
    return ::CalcAlignedPosition(code, w, h, r, {screenWidth_, screenHeight_});
}

void gGraphic::Serialize(TSerializer& archive) {
    TSerialSection section(archive, u"gGraphic");
    archive.SerializeInt16(u"Offset X", OffsetX);
    archive.SerializeInt16(u"Offset Y", OffsetY);
    if (archive.IsStoring()) {
        for (int32_t i = 0; i < kSpriteCount; ++i)
            if (sprites_[size_t(i)]->IsInUse()) {
                archive.WriteInt16(u"SpriteID", i);
                sprites_[size_t(i)]->Serialize(archive);
            }
        archive.WriteInt16(u"SpriteID", -1);
    } else {
        for (;;) {
            const int32_t id = archive.ReadInt16(u"SpriteID");
            if (id < 0)
                break;
            if (id >= kSpriteCount)
                ThrowErrorMessage(kErrorSectionMismatch, u"SpriteID");
            sprites_[size_t(id)]->Serialize(archive);
        }
    }
    centre_->Serialize(archive);
    {
        TSerialSection styles(archive, u"GdeStyleMap");
        if (archive.IsStoring()) {
            for (auto& [code, style] : styles_) {
                archive.WriteInt16(u"ID", code);
                int32_t type = style.Type, time = style.Time;
                archive.SerializeCompactInt(u"Type", type);
                archive.SerializeCompactInt(u"Time", time);
                TDibGreyMask* mask = style.mask;
                host_.Banks().Alphas().Serialize(archive, mask, host_);
            }
            archive.WriteInt16(u"ID", -1);
        } else {
            for (;;) {
                const int32_t code = archive.ReadInt16(u"ID");
                if (code < 0)
                    break;
                int32_t type = 0, time = 0;
                archive.SerializeCompactInt(u"Type", type);
                archive.SerializeCompactInt(u"Time", time);
                TDibGreyMask* mask = nullptr;
                host_.Banks().Alphas().Serialize(archive, mask, host_);
                SetStyle(code, type, time, mask);
            }
        }
        styles.Close();
    }
    archive.SerializeFlags8(u"ToneMode", &ToneMode);
    section.Close();
}
