#include "present/graphic_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "core/buffer_stream.h"
#include "core/error.h"
#include "core/serializer.h"
#include "core/stream.h"
#include "graphics/argb_image.h"
#include "graphics/grey_mask.h"
#include "graphics/screen_canvas.h"
#include "present/stage_fixture.h"
#include "ui_game.h"

namespace {

using stage_test::Files;

struct FakeText : TStageText {
    bool LogViewOpen() const override { return logOpen; }
    int32_t FrameBlend(int32_t f) const override { return visible ? blend[f] : 0; }
    bool FrameRedraw(int32_t) const override { return false; }
    bool TextVisible() const override { return visible; }
    bool NeedsRedraw() const override { return false; }
    bool LogRedraw() const override { return false; }
    void Draw(TLayerList&) override { ++draws; }
    bool logOpen = false;
    bool visible = true;
    int32_t blend[8] = {77, 0, 0, 0, 0, 0, 0, 0};
    int draws = 0;
};

struct Stage : Files {
    Stage() {
        g.Init(host.screen.width, host.screen.height);
        g.Reset();
        g.SetText(&text);
    }
    ~Stage() { g.ClearAll(); }
    // The layer holding the sprite's object, or -1.
    int32_t LayerOf(int32_t n) {
        TStageObject* o = g.Sprite(n).Object();
        for (size_t i = 0; o && i < g.LayerCount(); ++i)
            for (TLayoutItem* item : g.GetLayer(i))
                if (item == &o->Item())
                    return int32_t(i);
        return -1;
    }
    int32_t Refs(const std::u16string& name) {
        return host.banks.Surfaces().FindByName(name, {})->references;
    }
    std::vector<uint32_t> Render() {
        g.DrawingPass(true);
        TArgbImageBase out;
        out.CreateFilled(host.screen.width, host.screen.height, 0xFF000000);
        g.Draw(out);
        return std::vector<uint32_t>(out.Bits(), out.Bits() + out.Width() * out.Height());
    }
    FakeText text;
    gGraphic g{host};
};

TEST(SpriteState, ResetValuesAndInUse) {
    Stage s;
    gSprite& sp = s.g.Sprite(9);
    EXPECT_EQ(sp.Depth, 9);
    EXPECT_EQ(sp.Blend, 255);
    EXPECT_EQ(sp.ZoomX, 1.0);
    EXPECT_TRUE(sp.Visible);
    struct Case {
        const char* what;
        std::function<void(gSprite&)> change;
        bool inUse;
    } cases[] = {
        {"nothing", [](gSprite&) {}, false},
        {"colour and fill size", [](gSprite& x) { x.Color = 0xFF123456, x.W = 3, x.H = 4; }, false},
        {"depth", [](gSprite& x) { x.Depth = 5; }, true},
        {"hidden", [](gSprite& x) { x.Visible = 0; }, true},
        {"zoom", [](gSprite& x) { x.ZoomY = 0.5; }, true},
        {"blend type", [](gSprite& x) { x.BlendType = 1; }, true},
        {"style (dwarf sprite)", [](gSprite& x) { x.EStyle = 3; }, true},
        {"connect (sprite)", [](gSprite& x) { x.Connect = 0x0100; }, true},
    };
    for (const Case& c : cases) {
        sp.ResetState();
        c.change(sp);
        EXPECT_EQ(sp.IsInUse(), c.inUse) << c.what;
    }
    sp.ResetState();
    ASSERT_TRUE(sp.Show(s.g.Factory(), u"p.bmp", 3, 4, 1));
    EXPECT_TRUE(sp.IsInUse());
    EXPECT_TRUE(sp.MatchesName(u"p.bmp", 3, 4, 1));
    EXPECT_FALSE(sp.MatchesName(u"p.bmp", 3, 4, 0));
    // A name that does not load: 0x1002, and the old picture goes.
    EXPECT_FALSE(sp.Show(s.g.Factory(), u"nothing.bmp", 0, 0, 0));
    EXPECT_EQ(sp.Object(), nullptr);
    EXPECT_EQ(s.Refs(u"p.bmp"), 0);
    ASSERT_EQ(s.host.errors.size(), 1u);
    EXPECT_EQ(s.host.errors[0], (stage_test::Errors::value_type{0x1002, u"nothing.bmp"}));
}

TEST(SpriteState, LevelScalesTheBlend) {
    Stage s;
    gSprite& sp = s.g.Sprite(1);
    sp.Show(s.g.Factory(), u"p.bmp", 0, 0, 0);
    sp.SetBlend(200);
    TLayerList layers;
    layers.SetLayout(10, 10, 2);
    sp.AddToLayer(layers, 1, 128);
    EXPECT_EQ(sp.Object()->Item().GetBlend(), 100);
    sp.AddToLayer(layers, 1, 255);
    EXPECT_EQ(sp.Object()->Item().GetBlend(), 200);
    EXPECT_EQ(layers.GetLayer(1).size(), 2u);
    for (int32_t bad : {-1, 2, 1 << 20})
        sp.AddToLayer(layers, bad, 255);
    EXPECT_EQ(layers.GetLayer(0).size() + layers.GetLayer(1).size(), 2u);
}

struct Effect : TSpriteEffect {
    void Draw(TLayerList&, int32_t layer, int32_t level) override { drawn.push_back({layer, level}); }
    void Finish() override { ++finished; }
    bool DrawsInPlace() const override { return inPlace; }
    std::vector<std::pair<int32_t, int32_t>> drawn;
    int finished = 0;
    bool inPlace = true;
};

TEST(GraphicManager, DrawingPass) {
    struct Case {
        const char* what;
        int32_t connect, depth;
        bool withText, logOpen, textVisible;
        int32_t frame0Blend;
        int32_t layer, blend;  // -1: not drawn
    } cases[] = {
        {"depth decides without connect", 0, 5, true, false, true, 77, 5, 255},
        {"out-of-range depth is skipped", 0, 300, true, false, true, 77, -1, 0},
        {"negative depth is skipped", 0, -1, true, false, true, 77, -1, 0},
        {"tied to frame 0: its number and the frame's blend", 0x0100, 5, true, false, true, 77, 9, 77},
        {"a negative frame blend counts as 0", 0x0300, 5, true, false, true, -5, 9, 0},
        {"tied to frame 0 while the log is open", 0x0100, 5, true, true, true, 77, -1, 0},
        {"with the text, text hidden", 0x0001, 5, true, false, false, 77, 9, 0},
        {"with the text, pass without text", 0x0001, 5, false, false, true, 77, -1, 0},
        {"with the text, log open", 0x0001, 5, true, true, true, 77, -1, 0},
        {"with the log, log open", 0x0002, 5, true, true, true, 77, 9, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stage s;
        gSprite& sp = s.g.Sprite(9);
        sp.Show(s.g.Factory(), u"p.bmp", 0, 0, 0);
        sp.Connect = c.connect;
        sp.Depth = c.depth;
        s.text.logOpen = c.logOpen;
        s.text.visible = c.textVisible;
        s.text.blend[0] = c.frame0Blend;
        s.g.DrawingPass(c.withText);
        EXPECT_EQ(s.LayerOf(9), c.layer);
        if (c.layer >= 0) {
            EXPECT_EQ(sp.Object()->Item().GetBlend(), c.blend);
        }
        EXPECT_EQ(s.text.draws, c.withText ? 1 : 0);
        // The centre is always at the bottom of layer 0.
        EXPECT_EQ(s.g.GetLayer(0).front(), &s.g.Centre().Object()->Item());
    }
    // A linked screen effect draws in the sprite's place.
    Stage s;
    Effect effect;
    s.g.Sprite(4).Show(s.g.Factory(), u"p.bmp", 0, 0, 0);
    s.g.Sprite(4).SetEffect(&effect);
    s.g.DrawingPass(false);
    EXPECT_EQ(s.LayerOf(4), -1);
    EXPECT_EQ(effect.drawn, (std::vector<std::pair<int32_t, int32_t>>{{4, 255}}));
    s.g.Sprite(4).Clear();
    EXPECT_EQ(effect.finished, 1);
    EXPECT_EQ(s.g.Sprite(4).Effect(), nullptr);
}

TEST(GraphicManager, MergeDown) {
    Stage s;
    const char16_t* names[] = {u"p.bmp", u"q.png", u"noext", u"t0.bmp", u"t1.bmp", u"a0.bmp"};
    for (int32_t i = 2; i <= 7; ++i)
        s.g.Sprite(i).Show(s.g.Factory(), names[i - 2], 0, 0, 0);
    TStageObject* seven = s.g.Sprite(7).Object();
    s.g.BaseSprite = 3;
    s.g.MergeDown(7);
    EXPECT_EQ(s.g.Sprite(3).Object(), seven);
    for (int32_t i = 4; i <= 7; ++i)
        EXPECT_EQ(s.g.Sprite(i).Object(), nullptr) << i;
    EXPECT_EQ(s.Refs(u"noext"), 0) << "sprite 3's own picture given back";
    EXPECT_EQ(s.Refs(u"a0.bmp"), 1);
    // Below the base: the base's object goes back to the bank before it takes n's.
    TStageObject* two = s.g.Sprite(2).Object();
    s.g.MergeDown(2);
    EXPECT_EQ(s.g.Sprite(3).Object(), two);
    EXPECT_EQ(s.Refs(u"a0.bmp"), 0);
    // Numbers outside the sprites change nothing.
    for (auto [base, n] : {std::pair{300, 2}, {-1, 2}, {3, 256}, {3, -4}}) {
        s.g.BaseSprite = base;
        s.g.MergeDown(n);
        EXPECT_EQ(s.g.Sprite(3).Object(), two);
    }
}

TEST(GraphicManager, StylesAndPairs) {
    Stage s;
    ASSERT_EQ(s.g.Styles().size(), 18u);
    for (const auto& [code, style] : s.g.Styles()) {
        EXPECT_EQ(style.Type, code);
        EXPECT_EQ(style.Time, -1);
        EXPECT_EQ(style.mask, nullptr);
    }
    EXPECT_EQ(s.g.Styles().count(18), 0u);
    TAlphaChBank& alphas = s.host.banks.Alphas();
    TDibGreyMask* first = alphas.AcquireByName(u"t0.bmp");
    s.g.SetStyle(3, 5, 100, first);
    s.g.SetStyle(3, 6, 200, alphas.AcquireByName(u"t1.bmp"));
    EXPECT_EQ(alphas.FindByObject(first)->references, 0);

    // One object in both parts goes once; the second part's own object never takes the first's.
    gBgSprite& pair = s.g.BgSprite(0);
    pair.Show(s.g.Factory(), u"p.bmp", 0, 0, 0);
    EXPECT_TRUE(pair.SameSprObj());
    EXPECT_EQ(s.Refs(u"p.bmp"), 1);
    pair.SetSecond(s.g.Factory().CreateByKind(u"q.png"));
    EXPECT_FALSE(pair.SameSprObj());
    EXPECT_EQ(s.Refs(u"p.bmp"), 1);
    pair.SetSecond(s.g.Factory().CreateByKind(u"noext"));
    EXPECT_EQ(s.Refs(u"q.png"), 0);
    pair.SetObject(s.g.Factory().CreateByKind(u"t0.bmp"));
    EXPECT_EQ(s.Refs(u"p.bmp"), 0);
    EXPECT_EQ(s.Refs(u"noext"), 0);
    pair.Clear();
    EXPECT_EQ(s.Refs(u"t0.bmp"), 0);
}

struct FieldLog : TSerialObserver {
    void OnField(const TSerialField& f) override {
        if (std::u16string_view(f.name) == u"SpriteID")
            ids.push_back(int32_t(f.integer));
    }
    std::vector<int32_t> ids;
};

std::vector<uint8_t> Save(gGraphic& g, TSerialObserver* observer = nullptr) {
    TMemoryStream out;
    TSerializer ar(&out, true, false);
    ar.SetObserver(observer);
    g.Serialize(ar);
    return std::vector<uint8_t>(out.GetData(), out.GetData() + out.Size());
}

void Load(gGraphic& g, const std::vector<uint8_t>& bytes) {
    TMemoryStream in;
    in.Write(bytes.data(), uint32_t(bytes.size()));
    in.Seek(0, kSeekBegin);
    TSerializer ar(&in, false, false);
    g.Serialize(ar);
}

TEST(GraphicManager, EveryWayASlotGetsOrLosesItsPictureShowsAtTheNextPass) {
    // The pass visits only the slots that hold a picture or an effect.
    Stage s;
    gSprite& sp = s.g.Sprite(200);
    auto passed = [&](int32_t layer) {
        s.g.DrawingPass(true);
        return std::vector<TLayoutItem*>(s.g.GetLayer(size_t(layer)).begin(),
                                         s.g.GetLayer(size_t(layer)).end());
    };
    using Items = std::vector<TLayoutItem*>;
    EXPECT_EQ(passed(200), Items{});
    ASSERT_TRUE(sp.Show(s.g.Factory(), u"p.bmp", 0, 0, 0));
    TLayoutItem* shown = &sp.Object()->Item();
    EXPECT_EQ(passed(200), Items{shown});
    std::unique_ptr<TStageObject> taken = sp.TakeObject();
    EXPECT_EQ(passed(200), Items{});
    sp.SetObject(std::move(taken));
    EXPECT_EQ(passed(200), Items{shown});
    sp.Release();
    EXPECT_EQ(passed(200), Items{});

    s.g.Sprite(5).Show(s.g.Factory(), u"q.png", 0, 0, 0);
    sp.SetView(s.g.Sprite(5).Object());
    EXPECT_EQ(passed(200), Items{&s.g.Sprite(5).Object()->Item()});
    sp.SetView(nullptr);
    EXPECT_EQ(passed(200), Items{});

    Effect effect;
    sp.SetEffect(&effect);
    passed(200);
    EXPECT_EQ(effect.drawn, (std::vector<std::pair<int32_t, int32_t>>{{200, 255}}));
    sp.SetEffect(nullptr);
    passed(200);
    EXPECT_EQ(effect.drawn.size(), 1u);

    ASSERT_TRUE(sp.Show(s.g.Factory(), u"p.bmp", 0, 0, 0));
    EXPECT_FALSE(sp.Show(s.g.Factory(), u"nothing.bmp", 0, 0, 0));
    EXPECT_EQ(passed(200), Items{});

    ASSERT_TRUE(sp.Show(s.g.Factory(), u"p.bmp", 0, 0, 0));
    shown = &sp.Object()->Item();
    s.g.BaseSprite = 130;
    s.g.MergeDown(200);
    EXPECT_EQ(passed(200), Items{});
    EXPECT_EQ(passed(130), Items{shown});

    // A loaded slot, and one cleared by a reset.
    const std::vector<uint8_t> bytes = Save(s.g);
    s.g.Reset();
    s.host.banks.Clear();
    EXPECT_EQ(passed(130), Items{});
    Load(s.g, bytes);
    ASSERT_NE(s.g.Sprite(130).Object(), nullptr);
    EXPECT_EQ(passed(130), Items{&s.g.Sprite(130).Object()->Item()});
}

TEST(GraphicManager, RecordsRoundTrip) {
    Stage s;
    s.g.Sprite(7).Show(s.g.Factory(), u"p.bmp", 1, 1, 0);
    FieldLog log;
    Save(s.g, &log);
    EXPECT_EQ(log.ids, (std::vector<int32_t>{7, -1}));

    s.g.Sprite(7).Depth = 20;
    s.g.Sprite(8).Show(s.g.Factory(), u"s.as", 10, 2, 0);
    s.g.Sprite(9).Show(s.g.Factory(), u"d.spd;A1", 20, 20, 0);
    s.g.Sprite(9).Depth = 5;
    s.g.Sprite(8).SetBlend(128);
    s.g.SetStyle(4, 2, 300, s.host.banks.Alphas().AcquireByName(u"t0.bmp"));
    s.g.BgSprite(0).Show(s.g.Factory(), u"t0.bmp", 0, 0, 0);
    s.g.BgSprite(3).Show(s.g.Factory(), u"t1.bmp", 2, 1, 0);
    s.g.BgSprite(3).first.Depth = 7;
    s.g.Centre().Rebuild();
    s.g.AnimationStep();
    const std::vector<uint32_t> before = s.Render();
    const std::vector<uint8_t> bytes = Save(s.g);

    s.g.Reset();
    s.host.banks.Clear();
    EXPECT_NE(s.Render(), before);
    Load(s.g, bytes);
    s.g.AnimationStep();
    EXPECT_EQ(s.Render(), before);
    EXPECT_EQ(Save(s.g), bytes);
    EXPECT_EQ(s.g.Styles().at(4).Time, 300);
    EXPECT_NE(s.g.Styles().at(4).mask, nullptr);
    EXPECT_TRUE(s.host.errors.empty());
}

TEST(GraphicManager, DamagedRecordsFailCleanly) {
    Stage s;
    // "gGraphic" mark, offsets, SpriteID 300.
    const std::vector<uint8_t> bytes = {'g', 0, 0, 0, 0, 0, 0x2C, 0x01};
    try {
        Load(s.g, bytes);
        FAIL() << "loaded";
    } catch (const TError& e) {
        EXPECT_EQ(e.code, 0x100Du);
    }
    // Every cut of a good record fails with the same code, never worse.
    s.g.Sprite(7).Show(s.g.Factory(), u"p.bmp", 1, 1, 0);
    s.g.BgSprite(2).Show(s.g.Factory(), u"t0.bmp", 0, 0, 0);
    const std::vector<uint8_t> good = Save(s.g);
    for (size_t n = 0; n < good.size(); ++n) {
        Stage t;
        try {
            Load(t.g, std::vector<uint8_t>(good.begin(), good.begin() + long(n)));
            ADD_FAILURE() << "cut at " << n << " loaded";
        } catch (const TError& e) {
            EXPECT_EQ(e.code, 0x100Du) << n;
        }
    }
}

// What tasks hand in waits for the next pass: leading items go before the sprites of their
// layer, trailing ones after the sprites and the text, negative layers to the overlay.
TEST(GraphicManager, PassObjectsTakeTheirPlaceAtTheNextPass) {
    Stage s;
    s.g.Sprite(7).Show(s.g.Factory(), u"p.bmp", 0, 0, 0);
    s.g.Sprite(7).Depth = 200;
    TLayoutItem* sprite = &s.g.Sprite(7).Object()->Item();
    TColourRect lead, trail, over, late;
    using Place = gGraphic::PassPlace;
    s.g.AddPassObject(200, &trail, Place::kTrail);
    s.g.AddPassObject(200, &lead, Place::kLead);
    s.g.AddPassObject(-3, &over);
    s.g.AddPassObject(200, &lead, Place::kTrail);  // twice before the pass: the first place
    for (int32_t bad : {256, -256, 1000})
        s.g.AddPassObject(bad, &late);
    s.g.AddPassObject(5, nullptr);
    s.g.DrawingPass(true);
    EXPECT_EQ(std::vector<TLayoutItem*>(s.g.GetLayer(200).begin(), s.g.GetLayer(200).end()),
              (std::vector<TLayoutItem*>{&lead, sprite, &trail}));
    EXPECT_EQ(std::vector<TLayoutItem*>(s.g.Overlay().GetLayer(3).begin(), s.g.Overlay().GetLayer(3).end()),
              (std::vector<TLayoutItem*>{&over}));
    for (size_t i = 0; i < s.g.LayerCount(); ++i)
        EXPECT_EQ(std::count(s.g.GetLayer(i).begin(), s.g.GetLayer(i).end(), &late), 0);
    // Not handed in again: gone at the next pass.
    s.g.DrawingPass(true);
    EXPECT_EQ(s.g.GetLayer(200).size(), 1u);
    EXPECT_TRUE(s.g.Overlay().GetLayer(3).empty());
}

// An owner forgets its item before deleting it: neither the next pass nor a draw of the layers
// already filled reaches it (ASan catches a miss).
TEST(GraphicManager, AForgottenPassObjectIsNeverDrawn) {
    for (const bool beforePass : {true, false}) {
        SCOPED_TRACE(beforePass ? "forgotten before the pass" : "forgotten after the pass");
        Stage s;
        auto lead = std::make_unique<TColourRect>();
        auto trail = std::make_unique<TColourRect>();
        auto over = std::make_unique<TColourRect>();
        for (TColourRect* rect : {lead.get(), trail.get(), over.get()}) {
            rect->Resize(8, 8);
            rect->SetColour(0xFFFFFFFF);
            rect->SetAlpha(255);
        }
        s.g.AddPassObject(255, lead.get(), gGraphic::PassPlace::kLead);
        s.g.AddPassObject(250, trail.get());
        s.g.AddPassObject(-1, over.get());
        if (!beforePass)
            s.g.DrawingPass(true);
        for (auto* item : {lead.get(), trail.get(), over.get()})
            s.g.ForgetPassObject(item);
        lead.reset();
        trail.reset();
        over.reset();
        TArgbImageBase out;
        out.CreateFilled(s.host.screen.width, s.host.screen.height, 0xFF000000);
        if (beforePass)
            s.g.DrawingPass(true);
        s.g.Draw(out);
        EXPECT_EQ(out.Bits()[0], 0xFF000000u);
        EXPECT_TRUE(s.g.GetLayer(255).empty());
        EXPECT_TRUE(s.g.Overlay().GetLayer(1).empty());
    }
    // A reset drops what waits: the bank clear after it may take the pictures.
    Stage s;
    TColourRect rect;
    s.g.AddPassObject(255, &rect);
    s.g.Reset();
    s.g.DrawingPass(true);
    EXPECT_TRUE(s.g.GetLayer(255).empty());
}

// The reset clears the bank set after the stage: nothing drawn may keep its pictures.
TEST(GraphicManager, ResetThenBankClearThenDraw) {
    Stage s;
    s.g.Sprite(1).Show(s.g.Factory(), u"p.bmp", 0, 0, 0);
    s.g.Sprite(2).Show(s.g.Factory(), u"d.spd", 0, 0, 0);
    s.g.BgSprite(0).Show(s.g.Factory(), u"q.png", 0, 0, 0);
    s.g.SetStyle(1, 1, 1, s.host.banks.Alphas().AcquireByName(u"t0.bmp"));
    s.Render();
    s.g.Reset();
    s.host.banks.Clear();
    const std::vector<uint32_t> after = s.Render();
    EXPECT_EQ(after, std::vector<uint32_t>(after.size(), 0xFF000000u));
    EXPECT_EQ(s.g.Sprite(1).Object(), nullptr);
}

// A load resets the stage, then the screen redraws before the next pass puts the loaded sprites
// in the layers: the whole screen must be redrawn after that pass, or the old picture stays
// wherever nothing else changes.
TEST(GraphicManager, AResetRedrawsTheWholeScreenAfterTheNextPass) {
    Stage s;
    TScreenCanvas canvas;
    // An empty stage leaves nothing behind.
    s.g.Reset();
    s.g.DrawingPass(true);
    EXPECT_FALSE(canvas.FullRedrawPending());
    s.g.Sprite(1).Show(s.g.Factory(), u"p.bmp", 0, 0, 0);
    s.g.DrawingPass(true);
    canvas.ClearDirty();
    s.g.Reset();
    canvas.ClearDirty();
    s.g.DrawingPass(true);
    EXPECT_TRUE(canvas.FullRedrawPending());
    canvas.ClearDirty();
    s.g.DrawingPass(true);
    EXPECT_FALSE(canvas.FullRedrawPending());
}

// The stage on a canvas over a red ground, its sprite 1 a full-screen picture of 0x112233.
struct StageOnCanvas {
    Stage s;
    TScreenCanvas canvas;
    TColourRect ground;
    StageOnCanvas() {
        s.Write("full.bmp", stagefile::Bmp24(s.host.screen.width, s.host.screen.height, 0x112233));
        canvas.SetLayout(s.host.screen.width, s.host.screen.height, 1);
        ground.Resize(s.host.screen.width, s.host.screen.height);
        ground.SetColour(0xFFFF0000);
        canvas.AddToLayer(0, &ground);
        canvas.AddToLayer(0, &s.g);
        s.g.Sprite(1).Show(s.g.Factory(), u"full.bmp", 0, 0, 0);
    }
    ~StageOnCanvas() { s.g.ClearAll(); }
    std::vector<uint32_t> Pixels() const {
        return std::vector<uint32_t>(canvas.Bits(), canvas.Bits() + 64 * 48);
    }
    // A frame drawn only where the canvas marked it changed: its pixels, after which the canvas
    // is redrawn whole, for the caller to compare.
    std::vector<uint32_t> DirtyFrame() {
        s.g.DrawingPass(true);
        canvas.RedrawDirty();
        const std::vector<uint32_t> dirtyOnly = Pixels();
        canvas.Invalidate();
        canvas.RedrawDirty();
        return dirtyOnly;
    }
};

// A shake moves the stage every frame: the rows it uncovers and the ones it covers again must
// both be redrawn, or the bottom rows keep a picture drawn at an earlier offset.
TEST(GraphicManager, AMovedStageRedrawsWhereItWasAndWhereItGoes) {
    StageOnCanvas c;
    c.canvas.Invalidate();
    for (const auto& [x, y] :
         std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {0, -5}, {0, 0}, {3, 5}, {-2, 1}, {0, 0}}) {
        c.s.g.OffsetX = x;
        c.s.g.OffsetY = y;
        const std::vector<uint32_t> dirtyOnly = c.DirtyFrame();
        EXPECT_EQ(dirtyOnly, c.Pixels()) << "offset " << x << "," << y;
    }
    EXPECT_EQ(c.Pixels(), std::vector<uint32_t>(64 * 48, 0xFF112233u));
}

// A pass object that is not handed in again (the click icon while the log view pauses its task)
// leaves the screen at the next pass: its place is redrawn, or its picture stays there stale.
TEST(GraphicManager, APassObjectLeftOutOfAPassLeavesNothingBehind) {
    for (const int32_t layer : {255, -2}) {
        SCOPED_TRACE(testing::Message() << "layer " << layer);
        StageOnCanvas c;  // 64 x 48
        TColourRect icon;
        icon.Resize(8, 8);
        icon.SetColour(0xFFFFFFFF);
        icon.SetAlpha(255);
        icon.MoveTo(30, 20);
        c.s.g.AddPassObject(layer, &icon);
        c.canvas.Invalidate();
        c.DirtyFrame();
        ASSERT_EQ(c.canvas.GetPixel(30, 20), 0xFFFFFFFFu);
        const std::vector<uint32_t> dirtyOnly = c.DirtyFrame();
        EXPECT_EQ(dirtyOnly, c.Pixels()) << "the dirty redraw left the icon's picture";
        EXPECT_EQ(c.canvas.GetPixel(30, 20), 0xFF112233u);
        // Handed in again, then forgotten by an owner about to delete it: nothing reaches it later.
        c.s.g.AddPassObject(layer, &icon);
        c.DirtyFrame();
        c.s.g.ForgetPassObject(&icon);
        c.DirtyFrame();
    }
}

// A picture placed or taken away while the stage stands at an offset marks its own box;
// the frame must redraw it where the stage shows it, on both axes, or the picture is cut to
// the box it would have unshifted and its old place keeps it.
TEST(GraphicManager, PicturesOnAShiftedStageAreRedrawnWhereTheyShow) {
    StageOnCanvas c;  // 64 x 48
    c.s.Write("pic.bmp", stagefile::Bmp24(20, 10, 0x00FF00));
    const auto frame = [&] {
        const std::vector<uint32_t> dirtyOnly = c.DirtyFrame();
        return dirtyOnly == c.Pixels();
    };
    const auto at = [&](int32_t x, int32_t y) { return c.canvas.GetPixel(x, y); };
    const uint32_t green = 0xFF00FF00u, under = 0xFF112233u;
    for (const auto& [dx, dy] : std::vector<std::pair<int32_t, int32_t>>{{5, 3}, {-4, 0}, {0, 6}, {12, -2}}) {
        SCOPED_TRACE(testing::Message() << "offset " << dx << "," << dy);
        c.s.g.OffsetX = dx;
        c.s.g.OffsetY = dy;
        ASSERT_TRUE(frame());
        const std::vector<uint32_t> before = c.Pixels();
        // Placed at (20, 15): shown from (20 + dx, 15 + dy), 20 x 10.
        ASSERT_TRUE(c.s.g.Sprite(2).Show(c.s.g.Factory(), u"pic.bmp", 20, 15, 0));
        EXPECT_TRUE(frame()) << "placed: the dirty redraw left other pixels";
        EXPECT_EQ(at(20 + dx, 15 + dy), green);
        EXPECT_EQ(at(39 + dx, 24 + dy), green) << "the far corner";
        EXPECT_EQ(at(40 + dx, 24 + dy), under);
        EXPECT_EQ(at(39 + dx, 25 + dy), under);
        // Taken away: nothing stays behind.
        c.s.g.Sprite(2).Clear();
        EXPECT_TRUE(frame()) << "cleared";
        EXPECT_TRUE(c.Pixels() == before) << "cleared";
    }
}

TEST(GraphicManager, CalcAlignedPosition) {
    Stage s;                        // 64 x 48
    const TRect r{10, 20, 31, 41};  // 21 x 21
    const int32_t w = 4, h = 5;
    const std::pair<int32_t, int32_t> xs[] = {{0, 10 + (21 - 4) / 2},
                                              {1, 10},
                                              {2, 27},
                                              {3, 0},
                                              {4, 30},
                                              {5, 0},
                                              {6, 60},
                                              {7, 31},
                                              {8, 64},
                                              {9, 0},
                                              {15, 0}};
    const std::pair<int32_t, int32_t> ys[] = {{0x00, 20 + 10 - 2}, {0x10, 20}, {0x20, 36}, {0x30, 0},
                                              {0x40, 21},          {0x50, 0},  {0x60, 43}, {0x70, 41},
                                              {0x80, 48},          {0x90, 0},  {0xF0, 0}};
    for (auto [xc, x] : xs)
        for (auto [yc, y] : ys)
            EXPECT_EQ(s.g.CalcAlignedPosition(xc | yc, w, h, r), (TPoint{x, y})) << std::hex << (xc | yc);
    EXPECT_EQ(s.g.CalcAlignedPosition(0xFFFF, w, h, r), (TPoint{0, 0}));
    // The two centrings differ by one for odd sizes: x halves the difference once, y each term.
    EXPECT_EQ(s.g.CalcAlignedPosition(0x00, 3, 3, TRect{0, 0, 4, 4}), (TPoint{0, 1}));
}

// The fade starts and steps on the game clock, which stands still while paused.
TEST(GraphicManager, FadeRunsOnTheGameClock) {
    Stage s;
    s.host.now = 1000;  // after 1000 ms of play and a 5000 ms pause, the game clock reads 1000
    s.g.Fader().Begin(TScreenFader::kCovering, 1000, 0xFF000000, -1);
    s.host.now = 1999;
    s.g.AnimationStep();
    EXPECT_EQ(s.g.Fader().GetState(), TScreenFader::kCovering);
    s.host.now = 2000;
    s.g.AnimationStep();
    EXPECT_EQ(s.g.Fader().GetState(), TScreenFader::kJustFinished);
}

// The system hands out its stage only while the stage is there: a pointer kept past Shutdown
// would let the tasks and commands draw on a deleted stage. A stand-in manager is no stage.
TEST(GraphicManager, TheSystemAnswersItsStageOnlyWhileItIsThere) {
    {
        ui_test::UiGame t;
        TSystem& system = *t.game.system;
        EXPECT_EQ(system.Stage(), nullptr);
        ASSERT_TRUE(t.game.Init());
        ASSERT_NE(system.Stage(), nullptr);
        EXPECT_EQ(static_cast<TGraphicRole*>(system.Stage()), system.Graphic());
        system.Shutdown();
        EXPECT_EQ(system.Stage(), nullptr);
    }
    engine_test::Game standins;
    ASSERT_TRUE(standins.Init());
    ASSERT_NE(standins.system->Graphic(), nullptr);
    EXPECT_EQ(standins.system->Stage(), nullptr);
}

}  // namespace
