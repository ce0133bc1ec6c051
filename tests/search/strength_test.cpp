#include "search/strength.h"

#include <gtest/gtest.h>

#include "board/fen.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "search/root.h"
#include "search/search_fixture.h"
#include "util/random.h"

TEST(Strength, LevelsWeakenAsTheyFall) {
    StrengthLevel last = strengthLevel(MIN_PLAYING_ELO);
    EXPECT_EQ(strengthLevel(MIN_PLAYING_ELO - 500).nodes, last.nodes);
    for (int32_t elo = MIN_PLAYING_ELO + 50; elo <= MAX_PLAYING_ELO; elo += 50) {
        StrengthLevel level = strengthLevel(elo);
        EXPECT_GT(level.nodes, last.nodes) << elo;
        EXPECT_LE(level.margin, last.margin) << elo;
        EXPECT_EQ(level.lines > 1, level.margin > 0) << elo;
        last = level;
    }
    EXPECT_EQ(strengthLevel(MAX_PLAYING_ELO + 500).nodes, last.nodes);
}

// Which line each random value picks: weights (margin + 1 - loss)^2, so with
// margin 9 the next lines weigh 64 and 1 against the best's 100 (165 in all).
TEST(Strength, ChoiceWeighsTowardTheBest) {
    const int32_t scores[] = {50, 48, 41, 30, -SCORE_MATE + 5};
    struct {
        int32_t margin;
        int32_t random;
        int line;
    } cases[] = {
        {9, 0, 0},  // the best's share comes first
        {9, RANDOM_MAX * 100 / 165, 0},
        {9, RANDOM_MAX * 101 / 165, 1},
        {9, RANDOM_MAX, 2},     // 30 is beyond the margin
        {0, RANDOM_MAX, 0},     // no margin: always the best
        {1000, RANDOM_MAX, 3},  // a mated line is never near enough
    };
    for (const auto& c : cases)
        EXPECT_EQ(chooseLine(scores, 5, c.margin, c.random), c.line) << c.margin << " " << c.random;
    EXPECT_EQ(chooseLine(scores, 1, 1000, RANDOM_MAX), 0);
    EXPECT_EQ(chooseLine(scores, 0, 1000, RANDOM_MAX), 0);
}

// A level's search plays a legal move within its margin of the best line,
// keeps to its node budget once the first iteration is done, and leaves the
// caller's node limit as it was.
TEST_F(SearchTest, ALevelPlaysNearTheBestOnItsBudget) {
    for (int32_t elo : {MIN_PLAYING_ELO, 1700, 2000}) {
        SCOPED_TRACE(elo);
        setupFromFen(st.pos, "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
        setRoot(st, st.pos);
        searchControl.strengthElo = elo;
        searchControl.nodeLimit = 0;
        searchControl.searchRunning = 1;
        Move chosen = rootSearch(st, 0);
        ASSERT_FALSE(isEmpty(chosen));
        EXPECT_TRUE(isLegalMove(st, chosen));
        EXPECT_EQ(searchControl.nodeLimit, 0);
        StrengthLevel level = strengthLevel(elo);
        // The budget stops the search at its first evaluation past it; the
        // nodes on the way back up still count.
        EXPECT_LE(st.nodeCount + st.quiesceNodeCount, level.nodes + level.nodes / 100 + 100);
    }
}

// A position with one good move (a queen to take): the weakest level still
// takes it, as no other line comes within its margin.
TEST_F(SearchTest, ALevelDoesNotBlunderTheObvious) {
    searchControl.strengthElo = MIN_PLAYING_ELO;
    for (int trial = 0; trial < 8; ++trial) {
        setupFromFen(st.pos, "4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1");
        setRoot(st, st.pos);
        searchControl.searchRunning = 1;
        EXPECT_TRUE(rootSearch(st, 0) == coordinatesToMove(st.pos, "d2d5"));
    }
}
