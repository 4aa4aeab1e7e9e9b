// The text game of task_game.h on a real stage: the graphic manager draws, the pictures come
// from a folder with the picture filters, and the stage's host takes its pictures from the
// system's own bank set, which a restart empties (a picture left there dies with the clear).
#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/system.h"
#include "graphics/argb_image.h"
#include "media/media_factory.h"
#include "present/banks.h"
#include "present/graphic_manager.h"
#include "present/present_doc.h"
#include "present/stage_setup.h"
#include "resource/bmp_filter.h"
#include "support/stage_files.h"
#include "task_game.h"

namespace ui_test {

class StageHost : public TStageHost {
public:
    explicit StageHost(std::unique_ptr<standin::System>& system) : system_(system) {}
    void ShowError(ErrorBoxCode, const std::u16string& text) override { errors.push_back(text); }
    TSize ScreenSize() const override { return {640, 480}; }
    uint32_t GameTime() override { return system_->Core() ? system_->Core()->GetGameTime() : 0; }
    TBankSet& Banks() override { return *dynamic_cast<TBankSet*>(system_->BankSet()); }

    std::vector<std::u16string> errors;

private:
    std::unique_ptr<standin::System>& system_;
};

// The real document role over the stage; glyphs from the given source.
class StageSystem : public standin::System {
public:
    StageSystem(standin::World& world, const TJobRegistry& registry, StageHost& host,
                TFont::SourceFactory font)
        : standin::System(world, registry), host_(host), font_(std::move(font)) {}
    std::unique_ptr<TGraphicRole> CreateGraphic() override { return std::make_unique<gGraphic>(host_); }
    std::unique_ptr<TBankSetRole> CreateBankSet() override { return CreatePresentBankSet(); }
    std::unique_ptr<TDocRole> CreateDoc() override {
        auto doc = std::make_unique<TPresentDoc>(*this);
        doc->Doc().SetFontSourceFactory(font_);
        return doc;
    }

private:
    StageHost& host_;
    TFont::SourceFactory font_;
};

// A picture script of one still w x h picture of one colour, under data\NAME.
struct PictureFiles {
    explicit PictureFiles(const TempDir& dir) : dir_(dir) {
        std::filesystem::create_directories(dir.host() + "/data");
        files.SetBasePath(dir.Sys());
        files.AddFilter(std::make_unique<TBmpFilter>());
    }
    void Picture(const std::string& name, int32_t w, int32_t h, uint32_t rgb) {
        dir_.WriteFile("data/" + name + ".bmp", stagefile::Bmp24(w, h, rgb));
        dir_.WriteFile("data/" + name + ".as", stagefile::Utf16(u"0 i " + Wide(name) + u".bmp 0 0\r\n"));
    }
    // NAME, NAME_on, NAME_disable and NAME_over in four colours.
    void Button(const std::string& name, int32_t w, int32_t h, const uint32_t (&rgb)[4]) {
        const char* suffixes[4] = {"", "_on", "_disable", "_over"};
        for (int n = 0; n < 4; ++n)
            Picture(name + suffixes[n], w, h, rgb[n]);
    }
    static std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

    const TempDir& dir_;
    TMediaFactory files;
};

struct UiGame : task_test::TextGame {
    explicit UiGame(TFont::SourceFactory font = doc_test::NoFont) : host(game.system), pictures(game.dir) {
        game.system = std::make_unique<StageSystem>(game.world, game.registry, host, std::move(font));
        TSettings& settings = game.system->Settings();
        settings.mem_name = u"main.q8m";
        settings.script_name = u"main.q8";
        settings.product = u"Prod";
        settings.title = u"Tit";
        screen.CreateFilled(640, 480, 0xFF000000);
    }
    // Files first: the tasks load their pictures when the game starts.
    void Begin(const std::string& message = "a") {
        Start(message);
        gDocFrame& frame = *Doc().GetFrame(0);
        frame.SetBlend(255);
        frame.SetArea({100, 300, 540, 460});
    }
    gDoc& Doc() { return static_cast<TPresentDoc*>(game.system->Doc())->Doc(); }
    gGraphic& Stage() { return *game.system->Stage(); }
    // The stage as the last pass left it, drawn on black.
    uint32_t PixelAt(int32_t x, int32_t y) {
        screen.Fill(0xFF000000);
        Stage().Draw(screen);
        return screen.GetPixel(x, y) & 0xFFFFFF;
    }
    void Mouse(int32_t x, int32_t y) {
        game.input.cursorX = x;
        game.input.cursorY = y;
        game.input.cursorMoved = true;
    }
    // The left button down (true) or up, with its edge, for the next pass.
    void Left(bool down) {
        TInputRecord& r = game.input.records[0];
        const uint32_t before = r.state.buttons;
        r.state.buttons = down ? (before | kLeft) : (before & ~kLeft);
        r.pressed.buttons = r.state.buttons & ~before;
        r.released.buttons = before & ~r.state.buttons;
    }
    // One pass; the press word it left behind is kept in lastPressed.
    void Step() {
        now += 20;
        Pass(now);
        lastPressed = game.input.records[0].pressed.buttons;
        game.input.cursorMoved = false;
        game.input.records[0].pressed.buttons = 0;
        game.input.records[0].released.buttons = 0;
    }

    static constexpr uint32_t kLeft = 0x10000000;
    StageHost host;
    PictureFiles pictures;
    TArgbImageBase screen;
    uint32_t now = 1000;
    uint32_t lastPressed = 0;
};

}  // namespace ui_test
