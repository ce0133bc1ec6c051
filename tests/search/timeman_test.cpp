#include "search/timeman.h"

#include <gtest/gtest.h>

#include "search/tunable.h"

// Every clock a user can set: the soft limit (no new iteration after it)
// and the hard one (the search stops), with the overhead kept in hand and
// never more than the clock can spare.
TEST(TimeManager, Budgets) {
    struct {
        const char* name;
        TimeLimits limits;
        int32_t overhead, soft, hard;
    } cases[] = {
        {"no clock", {}, 50, 0, 0},
        {"fixed time per move", {false, 0, 0, 0, 1000}, 50, 888, 888},
        {"fixed time under the overhead", {false, 0, 0, 0, 30}, 50, 1, 1},
        {"sudden death", {true, 10000, 0, 0, 0}, 50, 331, 1324},
        {"sudden death with increment", {true, 10000, 100, 0, 0}, 50, 406, 1624},
        {"40 moves in 5 minutes", {true, 300000, 0, 40, 0}, 50, 7498, 29992},
        {"the last move of a control: its time carries over", {true, 5000, 0, 1, 0}, 50, 2475, 2475},
        {"two moves to go", {true, 5000, 0, 2, 0}, 50, 2475, 2475},
        {"a long control", {true, 600000, 0, 200, 0}, 50, 11999, 47996},
        {"almost out of time, increment", {true, 120, 100, 0, 0}, 50, 35, 35},
        {"out of time", {true, 40, 0, 0, 0}, 50, 1, 1},
        {"flag fallen", {true, -1000, 0, 0, 0}, 50, 1, 1},
        {"no overhead", {true, 3000, 0, 0, 0}, 0, 100, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TimeBudget b = planMove(c.limits, c.overhead);
        EXPECT_EQ(b.soft, c.soft);
        EXPECT_EQ(b.hard, c.hard);
        EXPECT_LE(b.soft, b.hard);
        if (c.limits.clock && c.limits.timeLeft > c.overhead) {
            EXPECT_LE(b.hard, c.limits.timeLeft - c.overhead);
        }
    }
}

// The modern search's soft limit: stretched while the best move changes
// (more with each change, up to a cap), shrunk while it stays (less with
// each stable iteration, down to a floor from the third on).
TEST(TimeManager, SoftLimitFollowsTheBestMove) {
    using tunable::SOFT_SCALE_MAX_CHANGES;
    for (int stable = 0; stable < 3; ++stable)
        EXPECT_GT(softLimitScale(0, stable), softLimitScale(0, stable + 1)) << stable << " stable";
    EXPECT_DOUBLE_EQ(softLimitScale(0, 9), softLimitScale(0, 3));
    EXPECT_LT(softLimitScale(0, 3), 1.0);
    for (int changes = 0; changes < SOFT_SCALE_MAX_CHANGES; ++changes)
        EXPECT_LT(softLimitScale(changes, 0), softLimitScale(changes + 1, 0)) << changes << " changes";
    EXPECT_DOUBLE_EQ(softLimitScale(SOFT_SCALE_MAX_CHANGES + 5, 0), softLimitScale(SOFT_SCALE_MAX_CHANGES, 0));
    EXPECT_GT(softLimitScale(1, 0), 1.0);
}
