#include "platform/quit_signal.h"

#include <SDL.h>

#include <unistd.h>

#include <atomic>
#include <csignal>

namespace plat {

namespace {
// Lock-free atomics are safe to touch in a signal handler.
std::atomic<bool> g_quitSignalled{false};
std::atomic<bool> g_quitPending{false};
std::atomic<bool> g_raisePending{false};
std::atomic<int> g_quitSignal{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

// A quit takes well under this; a program still running this long after the signal is held by
// a call that does not return (a read or an open that blocks), which nothing else can end.
constexpr unsigned kQuitGraceSeconds = 10;
// Once the message queue has taken the signal the program is ending in order (writing its files,
// closing its devices), which a sanitizer build on a loaded machine can take long over: the
// deadline then only guards against a close that hangs.
constexpr unsigned kOrderlyQuitSeconds = 120;

// Only async-signal-safe calls: the program is ended by the signal it failed to act on.
extern "C" void OnQuitOverdue(int) {
    static const char kText[] = "ksb: still running after the quit signal; ending\n";
    [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, kText, sizeof kText - 1);
    const int signal = g_quitSignal.load();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    ::_exit(128 + signal);
}

// A repeat is the same request: timeout(1) sends its signal to the program and then again to
// the program's group. The first one arms the deadline.
extern "C" void OnQuitSignal(int signal) {
    g_quitPending.store(true);
    if (!g_quitSignalled.exchange(true)) {
        g_quitSignal.store(signal);
        ::alarm(kQuitGraceSeconds);
    }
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
    Catch(SIGALRM, OnQuitOverdue);
    Catch(SIGTERM, OnQuitSignal);
    Catch(SIGINT, OnQuitSignal);
}

bool QuitSignalled() { return g_quitSignalled.load(); }

bool TakeQuitSignal() {
    if (!g_quitPending.exchange(false))
        return false;
    ::alarm(kOrderlyQuitSeconds);
    return true;
}

void QuitSignalAnswered() {
    if (g_quitSignalled.load())
        ::alarm(kOrderlyQuitSeconds);
}

void CatchRaiseRequests() { Catch(SIGUSR1, OnRaiseSignal); }

bool TakeRaiseRequest() { return g_raisePending.exchange(false); }

}  // namespace plat
