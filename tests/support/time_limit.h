// Runs a piece of a test in a child process with a deadline, so that a read that would block
// for ever or eat all memory fails the test instead of holding or sinking the whole suite.
#pragma once
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KSB_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KSB_TEST_SANITIZED 1
#endif
#endif

namespace test_limits {

// True when body returned true in the child within seconds. The child also gets a few GiB of
// address space at most, except under the sanitizers, which reserve far more.
inline bool FinishesWithin(unsigned seconds, const std::function<bool()>& body) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        ::alarm(seconds);
#ifndef KSB_TEST_SANITIZED
        const rlimit limit{4ul << 30, 4ul << 30};
        ::setrlimit(RLIMIT_AS, &limit);
#endif
        bool ok = false;
        try {
            ok = body();
        } catch (...) {
            // running out of memory, say, fails the body
        }
        std::fflush(nullptr);
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    pid_t done;
    while ((done = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {}
    return done == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace test_limits
