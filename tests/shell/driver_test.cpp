#include <gtest/gtest.h>

#include <climits>

#include "shell/driver.h"

// The clock less one second, spread over the moves to go plus one; a clock
// that leaves nothing to spread gives the smallest budget, never 0 (no limit).
TEST(Driver, MoveBudget) {
    struct {
        int32_t clock, movesToGo, budget;
    } cases[] = {
        {30000, 40, 7290},
        {6000, 20, 2800},
        {141, 40, 10},
        {140, 40, 1},  // 40 / 41 rounds to 0
        {120, 40, 1},
        {100, 40, 1},
        {0, 40, 1},
        {INT32_MIN, 0, 1},
        {INT32_MAX, 0, INT32_MAX},
        {INT32_MAX, 10000, 2147260},
    };
    for (const auto& c : cases)
        EXPECT_EQ(moveBudget(c.clock, c.movesToGo), c.budget) << c.clock << " " << c.movesToGo;
}
