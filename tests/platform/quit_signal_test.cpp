// The quit signals end the program even while a call it made never returns.
#include "platform/quit_signal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

namespace {

struct Outcome {
    bool ended = false;
    int status = 0;
};

// Waits for the child to end, for a minute at most (then it is killed and counts as not ended).
Outcome WaitForChild(pid_t pid) {
    Outcome out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
        const pid_t done = ::waitpid(pid, &out.status, WNOHANG);
        if (done == pid) {
            out.ended = true;
            return out;
        }
        if (done < 0 && errno != EINTR)
            return out;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &out.status, 0);
    return out;
}

// Forks a child that catches the quit signals and then runs body (which ends it); returns once
// the child is ready for a signal.
template <typename Body>
pid_t StartCatchingChild(Body body) {
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        plat::CatchQuitSignals();
        [[maybe_unused]] ssize_t n = ::write(ready[1], "r", 1);
        body();
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    if (pid < 0 || ::read(ready[0], &byte, 1) != 1) {
        ::close(ready[0]);
        return -1;
    }
    ::close(ready[0]);
    return pid;
}

// A child that catches the quit signals and then blocks in open() of a pipe nobody writes (as
// a library's open of a movie name would) is sent each signal: it must end by it.
TEST(QuitSignal, EndsTheProgramWhileACallBlocks) {
    const std::string dir =
        std::filesystem::temp_directory_path() / ("ksb-quit-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string fifo = dir + "/pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        // Only a writer could let the open through (and the child end with 0).
        const pid_t pid = StartCatchingChild([&] { ::open(fifo.c_str(), O_RDONLY); });
        ASSERT_GT(pid, 0);
        ::kill(pid, signal);
        const Outcome out = WaitForChild(pid);
        ASSERT_TRUE(out.ended) << "the child was still running a minute after the signal";
        EXPECT_TRUE(WIFSIGNALED(out.status) && WTERMSIG(out.status) == signal)
            << "status " << std::hex << out.status;
    }
    std::filesystem::remove_all(dir);
}

// A child that takes the signal, as the message queue does when it turns it into the close
// request or as a box does when it gives its close answer (a failed start's error box), and
// then takes longer over its orderly end than the first deadline, as a sanitizer build on a
// loaded machine can, ends on its own, with its own exit code.
TEST(QuitSignal, AnOrderlyQuitIsNotCutShort) {
    struct Case {
        const char* what;
        void (*take)();
    } cases[] = {
        {"taken by the message queue",
         [] {
             while (!plat::TakeQuitSignal())
                 std::this_thread::sleep_for(std::chrono::milliseconds(10));
         }},
        {"answered by a box",
         [] {
             while (!plat::QuitSignalled())
                 std::this_thread::sleep_for(std::chrono::milliseconds(10));
             plat::QuitSignalAnswered();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const pid_t pid = StartCatchingChild([&] {
            c.take();
            std::this_thread::sleep_for(std::chrono::seconds(12));
            ::_exit(7);
        });
        ASSERT_GT(pid, 0);
        ::kill(pid, SIGTERM);
        const Outcome out = WaitForChild(pid);
        ASSERT_TRUE(out.ended);
        EXPECT_TRUE(WIFEXITED(out.status) && WEXITSTATUS(out.status) == 7)
            << "status " << std::hex << out.status;
    }
}

}  // namespace
