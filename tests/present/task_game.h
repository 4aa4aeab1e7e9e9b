// A whole engine for the presentation's tasks: real script threads from the test assembler, the
// core's clock stepped by hand, a real document manager behind the system's document role and
// the presentation's makers in the registry.
#pragma once
#include <memory>
#include <string>

#include "doc_test_host.h"
#include "engine/engine_fixture.h"
#include "engine/settings.h"
#include "present/doc_manager.h"
#include "present/stage_setup.h"
#include "present/text_tasks.h"
#include "script/thread.h"

namespace task_test {

using engine_test::Game;

// The stand-in document role with a real document manager whose frames reach the core's text
// output task.
class DocRole : public standin::Doc, public TDocSource {
public:
    DocRole(standin::World& world, gCore*& core) : standin::Doc(world), host_(core), doc_(host_) {
        doc_.SetFontSourceFactory(doc_test::NoFont);
        doc_.Reset();
        for (int32_t n = 0; n < gDoc::kFrameCount; ++n)
            doc_.GetFrame(n)->SetArea({0, 0, 640, 480});
    }
    gDoc* Document() override { return &doc_; }

private:
    class Host : public doc_test::TestHost {
    public:
        explicit Host(gCore*& core) : core_(core) {}
        TTextTaskHook* TextTask() override {
            return core_ ? dynamic_cast<TTextTaskHook*>(core_->StandingTask(kJobTextOut)) : nullptr;
        }

    private:
        gCore*& core_;
    };
    Host host_;
    gDoc doc_;
};

class System : public standin::System {
public:
    System(standin::World& world, const TJobRegistry& registry, gCore*& core)
        : standin::System(world, registry), world_(world), core_(core) {}
    std::unique_ptr<TDocRole> CreateDoc() override { return std::make_unique<DocRole>(world_, core_); }

private:
    standin::World& world_;
    gCore*& core_;
};

// "cmd 1" asks the loop to present, so each run is one pass.
inline constexpr std::string_view kAfterMessage = ".top:\ncmd 1\njmp .top\n";

struct TextGame {
    TextGame() {
        RegisterPresent(game.registry);
        game.system = std::make_unique<System>(game.world, game.registry, core);
        TSettings& settings = game.system->Settings();
        settings.mem_name = u"main.q8m";
        settings.script_name = u"main.q8";
        settings.product = u"Prod";
        settings.title = u"Tit";
    }
    // Starts a thread that shows the message (source text of a quoted string), then loops.
    void Start(const std::string& message) {
        game.Start("START:\nmsg \"" + message + "\"\n" + std::string(kAfterMessage));
        core = &game.core();
        core->GetCommandTable().Set(1, [this](CommandArgs&) { core->RequestLeave(); });
        core->SetPassLimit(50);
    }
    // One presented pass at the given clock.
    void Pass(uint32_t now) {
        game.world.now = now;
        game.system->RunCoreFrames(now);
    }
    gDocFrame& Frame() { return static_cast<DocRole*>(game.system->Doc())->Document()->CurrentFrame(); }
    TSettings& Settings() { return game.system->Settings(); }
    template <typename T>
    T& Standing(int32_t code) {
        return *static_cast<T*>(core->StandingTask(code));
    }
    TextOutDwarf& Output() { return *static_cast<TextOutDwarf*>(core->StandingTask(kJobTextOut)); }
    ClickDwarf& Click() { return *static_cast<ClickDwarf*>(core->StandingTask(kJobClick)); }
    ClickGotoDwarf& Goto() { return *static_cast<ClickGotoDwarf*>(core->StandingTask(kJobClickGoto)); }
    Thread& MainThread() { return *core->Threads().At(0); }
    void Press(uint32_t buttons) { game.input.records[0].pressed.buttons = buttons; }

    Game game;
    gCore* core = nullptr;
};

}  // namespace task_test
