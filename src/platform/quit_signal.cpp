#include "platform/quit_signal.h"

#include <SDL.h>

#include <atomic>
#include <csignal>

namespace plat {

namespace {
// Lock-free atomics are safe to touch in a signal handler.
std::atomic<bool> g_quitSignalled{false};
std::atomic<bool> g_quitPending{false};
std::atomic<bool> g_raisePending{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// A repeat is the same request: timeout(1) sends its signal to the program and then again to
// the program's group.
extern "C" void OnQuitSignal(int) {
    g_quitSignalled.store(true);
    g_quitPending.store(true);
}

extern "C" void OnRaiseSignal(int) { g_raisePending.store(true); }

void Catch(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}
}  // namespace

void CatchQuitSignals() {
    // SDL would turn them into its quit event, which nobody reads while a box is open.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    Catch(SIGTERM, OnQuitSignal);
    Catch(SIGINT, OnQuitSignal);
}

bool QuitSignalled() { return g_quitSignalled.load(); }

bool TakeQuitSignal() { return g_quitPending.exchange(false); }

void CatchRaiseRequests() { Catch(SIGUSR1, OnRaiseSignal); }

bool TakeRaiseRequest() { return g_raisePending.exchange(false); }

}  // namespace plat
