#include "shell/driver.h"

#include <gtest/gtest.h>

#include <climits>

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
    for (const auto& c : cases) EXPECT_EQ(moveBudget(c.clock, c.movesToGo), c.budget) << c.clock << " " << c.movesToGo;
}

// In sudden death the count runs from 40 to 20 and starts again at 40, so
// the divisor stays between 22 and 41; a control of N moves counts down.
TEST(Driver, MovesToGoInSuddenDeath) {
    struct {
        int32_t movesToGo;
        bool suddenDeath;
        int32_t expected;
    } cases[] = {{40, true, 40}, {21, true, 21}, {20, true, 40}, {20, false, 20}, {1, false, 1}, {19, true, 19}};
    for (const auto& c : cases)
        EXPECT_EQ(movesToGoFor(c.movesToGo, c.suddenDeath), c.expected) << c.movesToGo << " " << c.suddenDeath;
    // The first budget of a sudden-death game spreads the clock over 41.
    EXPECT_EQ(moveBudget(30000, movesToGoFor(40, true)), 7290);
}
