/*
 * Checks that the lock lets its owner in again, keeps other threads out and guards a shared
 * counter.
 */
#include "core/critical_section.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(CriticalSection, RecursiveAndExclusive) {
    TCriticalSection cs;
    cs.Enter();
    cs.Enter();  // the same thread may enter again
    bool other_got_in = true;
    // Asked from a second thread, since the owner would get in again.
    std::thread([&] { other_got_in = cs.TryEnter(); }).join();
    EXPECT_FALSE(other_got_in);
    cs.Leave();
    cs.Leave();

    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                CriticalSectionLock outer(cs);
                CriticalSectionLock inner(cs);
                // A plain int, so the total relies on the lock alone.
                ++counter;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 40000);
}
