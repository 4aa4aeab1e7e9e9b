// The main thread's CPU time for one frame of a still page beside a bare 60 fps SDL program (a
// window and a renderer that only takes events, clears and presents), unpaced and paced: the
// render step alone, on a still frame and on one where a rectangle changed, and the player's
// whole frame as a player meets it, on the sample game's settled title and on its first text
// page waiting for a click. Each pass is one frame; its time is the thread's CPU time
// (CLOCK_THREAD_CPUTIME_ID), so the sound and decoder threads are left out, but the way into
// and out of a paced frame's sleep is the thread's own: the player's frame and the paced
// reference pay it once a frame, the bare reference never.
//
// Run it on a display (under xvfb-run, or SDL_VIDEODRIVER=dummy for the software path only),
// from a build that made the sample game (build/sample-game):
//   bench_frame_bench --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "engine/system.h"
#include "game/game_fixture.h"
#include "game/screens.h"
#include "graphics/screen_canvas.h"
#include "platform/clock.h"
#include "platform/surface.h"
#include "ratio_reporter.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The reference: the least a 60 fps SDL program does each frame: events, clear and present; paced,
// it then sleeps until its next frame is due, 16 ms after the last, as a paced program does (the
// thread pays for the sleep's way in and out of the kernel).
void BareSdlFrames(benchmark::State& state, bool paced) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kWidth,
                                          kHeight, SDL_WINDOW_SHOWN);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    if (!renderer) {
        state.SkipWithError(SDL_GetError());
        if (window)
            SDL_DestroyWindow(window);
        return;
    }
    uint32_t due = SDL_GetTicks();
    for (auto _ : state) {
        const double start = ThreadSeconds();
        SDL_Event e;
        while (SDL_PollEvent(&e)) {}
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_RenderPresent(renderer);
        if (paced) {
            due += 16;
            const uint32_t now = SDL_GetTicks();
            if (static_cast<int32_t>(due - now) > 0)
                SDL_Delay(due - now);
            else
                due = now;
        }
        state.SetIterationTime(ThreadSeconds() - start);
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
void BM_BareSdlFrame(benchmark::State& state) { BareSdlFrames(state, false); }
BENCHMARK(BM_BareSdlFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);
void BM_PacedBareSdlFrame(benchmark::State& state) { BareSdlFrames(state, true); }
BENCHMARK(BM_PacedBareSdlFrame)->Iterations(120)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The player's game in a window on the idle script: each pass takes the window's messages and
// runs the render step. Argument 0: nothing changed; 1: a 200x40 rectangle (a line of text) was
// redrawn.
void BM_RenderStep(benchmark::State& state) {
    const bool change = state.range(0) != 0;
    auto game = std::make_unique<game_test::Game>(game_test::kIdleScript, false);
    if (!game->Init()) {
        state.SkipWithError("the game did not start");
        return;
    }
    for (int i = 0; i < 10; ++i) {
        game_test::Game::PumpMessages();
        game->game->RenderStep();
    }
    TScreenCanvas& canvas = game->game->Canvas();
    for (auto _ : state) {
        const double start = ThreadSeconds();
        game_test::Game::PumpMessages();
        if (change)
            canvas.InvalidateRect({40, 380, 240, 420});
        game->game->RenderStep();
        state.SetIterationTime(ThreadSeconds() - start);
    }
    game.reset();
    plat::SetHeadless(true);
}
BENCHMARK(BM_RenderStep)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The sample game of the build tree, copied into a folder of its own and started in a window as
// the player starts it (its screens registered, the window shown). Its script runs as made
// (the title) or goes straight from its set-up to the scene (the first text page).
class SampleGame {
public:
    explicit SampleGame(bool textPage) {
        plat::SetHeadless(false);
        plat::display_test::Reset();
        namespace fs = std::filesystem;
        const fs::path sample = fs::path(KSB_BINARY_DIR) / "sample-game";
        std::error_code failed;
        fs::copy(sample, dir_.host(), fs::copy_options::recursive, failed);
        if (failed)
            return;
        fs::remove(fs::path(dir_.host()) / "game.ini", failed);
        if (textPage) {
            const fs::path source = fs::path(KSB_SOURCE_DIR) / "tools" / "sample-game";
            std::string script = ReadText(source / "main.q8s");
            const size_t title = script.find("\nTITLE:");
            if (title == std::string::npos)
                return;
            script.insert(title + 1, "    jmp SCENE\n");
            const q8_writer::Bytes code = q8_writer::Assemble(script, ReadText(source / "main.q8v"));
            dir_.WriteFile("data/main.q8", std::string(code.begin(), code.end()));
        }
        plat::SetProgramFolder(dir_.host(), "ksb-player");
        game_ = std::make_unique<TPlayerGame>();
        game_->SetScreenRegistrar(&RegisterGameScreens);
        window_ = std::make_unique<TMainWindow>(game_.get());
        window_->Create(plat::WindowId::None, 0, nullptr);
        if (!game_->Init(&kInstance, window_.get()))
            return;
        window_->Show(plat::show::Normal);
        started_ = true;
    }
    ~SampleGame() {
        if (game_)
            game_->Shutdown();
        game_.reset();
        window_.reset();
        plat::SetHeadless(true);
    }
    bool Started() const { return started_; }

    // One turn of the player's message loop: the waiting messages, the frame, the window's
    // idle hooks and the loop's yield.
    void Turn() {
        game_test::Game::PumpMessages();
        game_->FrameStep();
        window_->CallHooks();
        plat::Sleep(0);
    }

    // Turns until the picture has not changed for a second (and, for the text page, the script
    // waits for a click); false when that does not come within 30 seconds.
    bool Settle(bool textPage) {
        uint64_t version = 0;
        int still = 0;
        for (int frame = 0; frame < 30 * 60; ++frame) {
            Turn();
            const plat::TSurface* back = game_->Display().BackSurface();
            const uint64_t now = back ? back->Version() : 0;
            still = now == version ? still + 1 : 0;
            version = now;
            gCore* core = game_->System().Core();
            const bool waiting = !textPage || (core && core->IsListed(core->StandingTask(kJobClick)));
            if (still >= 60 && waiting)
                return true;
        }
        return false;
    }

private:
    static constexpr int kInstance = 0;
    TempDir dir_;
    std::unique_ptr<TPlayerGame> game_;
    std::unique_ptr<TMainWindow> window_;
    bool started_ = false;
};

// The player's whole frame as a player meets it (a turn of its message loop, paced at 16 ms);
// only the thread's CPU time counts. Argument 0: the sample game's settled title; 1: its first
// text page, all its text out, waiting for a click.
void BM_PlayerFrame(benchmark::State& state) {
    const bool textPage = state.range(0) != 0;
    auto game = std::make_unique<SampleGame>(textPage);
    if (!game->Started()) {
        state.SkipWithError("the sample game did not start (is build/sample-game there?)");
        return;
    }
    if (!game->Settle(textPage)) {
        state.SkipWithError("the sample game did not settle");
        return;
    }
    for (auto _ : state) {
        const double start = ThreadSeconds();
        game->Turn();
        state.SetIterationTime(ThreadSeconds() - start);
    }
}
BENCHMARK(BM_PlayerFrame)->Arg(0)->Arg(1)->Iterations(120)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return RunWithRatios(argc, argv, [](const RatioReporter& reporter) {
        const double bare = reporter.RealNs("BM_BareSdlFrame/manual_time");
        const double paced = reporter.RealNs("BM_PacedBareSdlFrame/iterations:120/manual_time");
        std::printf(
            "\nframe / bare SDL frame, median main-thread CPU time (goal for a still page: at most 0.50"
            " of the bare frame)\n  %-16s %8s %12s\n",
            "", "bare", "bare paced");
        const std::pair<const char*, const char*> rows[] = {
            {"still page", "BM_RenderStep/0/manual_time"},
            {"a line changed", "BM_RenderStep/1/manual_time"},
            {"title (player)", "BM_PlayerFrame/0/iterations:120/manual_time"},
            {"text page", "BM_PlayerFrame/1/iterations:120/manual_time"},
        };
        for (const auto& [what, name] : rows) {
            const double t = reporter.RealNs(name);
            if (t > 0 && bare > 0 && paced > 0)
                std::printf("  %-16s %8.3f %12.3f\n", what, t / bare, t / paced);
        }
        // The player's frame sleeps once, as the paced program does: that sleep alone is what
        // the paced reference adds to the bare one.
        if (bare > 0 && paced > 0)
            std::printf("  %-16s %8.3f\n", "a paced sleep", (paced - bare) / bare);
    });
}
