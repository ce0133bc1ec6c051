#include "search/correction.h"

#include <gtest/gtest.h>

#include <utility>

#include "board/notation.h"
#include "helpers.h"
#include "search/search.h"
#include "search/tt.h"
#include "search/tunable.h"

// The correction history keys on the side to move and the pawns alone.
TEST(Correction, PawnTableKeysOnPawnsAndSide) {
    SearchState st;
    clearCorrection(st);
    auto slotOf = [&](const char* fen) {
        setup(st, fen);
        return &pawnCorrectionOf(st);
    };
    int32_t* base = slotOf("4k3/pp6/8/8/8/8/PP6/4K3 w - - 0 1");
    EXPECT_EQ(slotOf("3nk3/pp6/8/8/8/8/PP6/R3K3 w - - 0 1"), base);
    EXPECT_NE(slotOf("4k3/pp6/8/8/8/8/PP6/4K3 b - - 0 1"), base);
    EXPECT_NE(slotOf("4k3/pp6/8/8/8/P7/1P6/4K3 w - - 0 1"), base);
}

// The other correction tables key on the side to move and one colour's
// king, knights, bishops, rooks and queens.
TEST(Correction, PieceTablesKeyOnOneColoursMenAndSide) {
    SearchState st;
    clearCorrection(st);
    auto slotsOf = [&](const char* fen) {
        setup(st, fen);
        return std::pair{&pieceCorrectionOf(st, WHITE), &pieceCorrectionOf(st, BLACK)};
    };
    auto [white, black] = slotsOf("3nk3/pp6/8/8/8/8/PP6/R3K3 w - - 0 1");
    EXPECT_NE(white, black);
    auto pawnMoved = slotsOf("3nk3/1p6/p7/8/8/P7/1P6/R3K3 w - - 0 1");
    EXPECT_EQ(pawnMoved.first, white);
    EXPECT_EQ(pawnMoved.second, black);
    auto knightMoved = slotsOf("4k3/pp3n2/8/8/8/8/PP6/R3K3 w - - 0 1");
    EXPECT_EQ(knightMoved.first, white);
    EXPECT_NE(knightMoved.second, black);
    auto otherSide = slotsOf("3nk3/pp6/8/8/8/8/PP6/R3K3 b - - 0 1");
    EXPECT_NE(otherSide.first, white);
    EXPECT_NE(otherSide.second, black);
}

// A node's result moves the corrections of its position towards the error
// found, more from a deeper search, and never past the limit; the corrected
// score adds what they learnt, and positions of other pawns and men learn
// nothing.
TEST(Correction, LearnsTheErrorWithinItsLimit) {
    SearchState st;
    setup(st, "3nk3/pp6/8/8/8/8/PP6/R3K3 w - - 0 1");
    EXPECT_EQ(correctedScore(st, 40), 40);  // no tables before the first modern search
    clearCorrection(st);
    EXPECT_EQ(correctedScore(st, 40), 40);
    updateCorrection(st, 0, 100, 3);
    int32_t afterShallow = correctedScore(st, 0);
    EXPECT_GT(afterShallow, 0);
    EXPECT_LT(afterShallow, 100);
    updateCorrection(st, 0, 100, 12);
    EXPECT_GT(correctedScore(st, 0), afterShallow);
    for (int i = 0; i < 2000; ++i) updateCorrection(st, 0, 5000, 20);
    EXPECT_EQ(correctedScore(st, 0), tunable::CORRECTION_LIMIT);  // held at the limit
    EXPECT_EQ(correctedScore(st, MATE_BOUND), MATE_BOUND - 1);    // never a mate score
    setup(st, "4k3/p7/8/8/8/8/1P6/4K3 w - - 0 1");
    EXPECT_EQ(correctedScore(st, 0), 0);
}

// What a result teaches: only a bound on the side of the static score that
// tells, not a mate, not in check, not where a capture was best.
TEST(Correction, LearnsOnlyFromResultsThatTell) {
    SearchState st;
    setup(st, "4k3/8/8/3r4/4P3/8/8/4K3 w - - 0 1");
    Move quiet = coordinatesToMove(st.pos, "e4e5"), capture = coordinatesToMove(st.pos, "e4d5");
    struct {
        bool inCheck;
        Move best;
        int32_t score;
        int8_t bound;
        bool learns;
    } cases[] = {
        {false, quiet, 80, BOUND_LOWER, true},   // above the static score of 50
        {false, quiet, 20, BOUND_LOWER, false},  // a lower bound below it says nothing
        {false, NO_MOVE, 20, BOUND_UPPER, true}, {false, NO_MOVE, 80, BOUND_UPPER, false},
        {false, quiet, 80, BOUND_EXACT, true},   {false, capture, 80, BOUND_EXACT, false},
        {true, quiet, 80, BOUND_EXACT, false},   {false, quiet, SCORE_MATE - 5, BOUND_EXACT, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.score) + " bound " + std::to_string(c.bound));
        EXPECT_EQ(correctionLearns(st.pos, c.inCheck, 50, c.best, c.score, c.bound), c.learns);
    }
}
