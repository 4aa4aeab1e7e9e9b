/*
 * Checks that the millisecond clock moves on over a sleep and that the headless switch reads back
 * as set.
 */
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/platform.h"

TEST(Clock, AdvancesAcrossSleep) {
    uint32_t t0 = plat::TimeMs();
    plat::Sleep(5);
    uint32_t dt = plat::TimeMs() - t0;  // unsigned difference survives the wrap
    EXPECT_GE(dt, 5u);
    // Wide margin for a busy machine.
    EXPECT_LT(dt, 5000u);
}

TEST(Platform, HeadlessSwitch) {
    plat::SetHeadless(true);
    EXPECT_TRUE(plat::IsHeadless());
    plat::SetHeadless(false);
    EXPECT_FALSE(plat::IsHeadless());
}
