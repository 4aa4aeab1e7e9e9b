// The main thread's CPU time for one frame of a still page beside a bare 60 fps SDL program (a
// window and a renderer that only takes events, clears and presents), and for a frame where a
// rectangle changed. Each pass is one frame; its time is the thread's CPU time
// (CLOCK_THREAD_CPUTIME_ID), so the sound and decoder threads and the sleeps of a paced frame
// are left out. The frame pacer's sleep is not run: it costs the thread no CPU.
//
// Run it on a display (under xvfb-run, or SDL_VIDEODRIVER=dummy for the software path only):
//   bench_frame_bench --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <memory>

#include "game/game_fixture.h"
#include "graphics/screen_canvas.h"
#include "ratio_reporter.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The reference: the least a 60 fps SDL program does each frame.
void BM_BareSdlFrame(benchmark::State& state) {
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
    for (auto _ : state) {
        const double start = ThreadSeconds();
        SDL_Event e;
        while (SDL_PollEvent(&e)) {}
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_RenderPresent(renderer);
        state.SetIterationTime(ThreadSeconds() - start);
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_BareSdlFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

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

// A whole frame of the player on the idle script (messages, the script's pass, the render step),
// paced at 16 ms as the player runs; only the thread's CPU time counts.
void BM_PlayerFrame(benchmark::State& state) {
    auto game = std::make_unique<game_test::Game>(game_test::kIdleScript, false);
    if (!game->Init()) {
        state.SkipWithError("the game did not start");
        return;
    }
    for (int i = 0; i < 10; ++i) {
        game_test::Game::PumpMessages();
        game->game->FrameStep();
    }
    for (auto _ : state) {
        const double start = ThreadSeconds();
        game_test::Game::PumpMessages();
        game->game->FrameStep();
        state.SetIterationTime(ThreadSeconds() - start);
    }
    game.reset();
    plat::SetHeadless(true);
}
BENCHMARK(BM_PlayerFrame)->Iterations(120)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return RunWithRatios(argc, argv, [](const RatioReporter& reporter) {
        const double bare = reporter.RealNs("BM_BareSdlFrame/manual_time");
        std::printf(
            "\nframe / bare SDL frame, median main-thread CPU time (goal for a still page: at most 0.50)\n");
        const std::pair<const char*, const char*> rows[] = {
            {"still page", "BM_RenderStep/0/manual_time"},
            {"a line changed", "BM_RenderStep/1/manual_time"},
            {"whole frame", "BM_PlayerFrame/iterations:120/manual_time"},
        };
        for (const auto& [what, name] : rows) {
            const double t = reporter.RealNs(name);
            if (t > 0 && bare > 0)
                std::printf("  %-16s %.3f\n", what, t / bare);
        }
    });
}
