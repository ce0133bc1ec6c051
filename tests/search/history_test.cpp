#include "search/history.h"

#include <gtest/gtest.h>

#include "board/notation.h"
#include "helpers.h"
#include "search/search_fixture.h"

// A move's piece-square index: the colour and kind of the man and its
// target; a castling king's target for a castling move, in both encodings.
TEST(History, PieceSquareIndexes) {
    SearchState st;
    struct {
        const char* fen;
        const char* move;
        int index;
    } cases[] = {
        {INITIAL_FEN, "g1f3", 1 * 64 + 45},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", 5 * 64 + 62},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", 11 * 64 + 2},
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", 0 * 64 + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.move);
        setup(st, c.fen);
        EXPECT_EQ(pieceSquareOf(st.pos, coordinatesToMove(st.pos, c.move)), c.index);
    }
    EXPECT_EQ(pieceSquareOf(st.pos, Move{1, 7, MF_CASTLE | MF_BLACK}), 11 * 64 + 6);  // Chess960: king b8 takes rook h8
}

TEST_F(SearchTest, KillerUpdates) {
    Move a{10, 20, 0}, b{11, 21, 0}, c{12, 22, 0};
    st.killers[3][0] = a;
    st.killers[3][1] = b;
    updateKillers(st, 3, b);  // the second killer cuts again: promoted
    EXPECT_EQ(st.killers[3][0], b);
    EXPECT_EQ(st.killers[3][1], a);
    updateKillers(st, 3, b);  // the first killer: nothing changes
    EXPECT_EQ(st.killers[3][0], b);
    EXPECT_EQ(st.killers[3][1], a);
    updateKillers(st, 3, c);  // a new move replaces the second only
    EXPECT_EQ(st.killers[3][0], b);
    EXPECT_EQ(st.killers[3][1], c);
}

// A quiet move that refutes a node rises in the history, the quiet moves
// tried before it fall, and it becomes the killer of its ply and the
// counter move of the move before.
TEST_F(SearchTest, RewardsTheRefutingQuietMove) {
    setup(st, INITIAL_FEN);
    Move best{52, 36, 0}, tried[] = {Move{51, 35, 0}, Move{62, 45, 0}};
    st.itcount = 1;
    st.moveStack[0] = Move{12, 28, 0};
    rewardQuietMove(st, best, tried, 2, 4);
    EXPECT_GT(historyOf(st, WHITE, best), 0);
    for (Move m : tried) EXPECT_LT(historyOf(st, WHITE, m), 0);
    EXPECT_EQ(historyOf(st, BLACK, best), 0);
    EXPECT_EQ(st.killers[1][1], best);
    EXPECT_EQ(st.counterMoves[12][28], best);
    EXPECT_TRUE(st.continuation.empty());  // the classic search keeps none

    // The modern search: the continuation of the move before rises and
    // falls the same way.
    prepareSearch(st, true);
    st.pieceSquares[0] = static_cast<int16_t>(6 * 64 + 28);
    rewardQuietMove(st, best, tried, 2, 4);
    auto continuation = [&](Move m) {
        return st.continuation[static_cast<size_t>(continuationSlot(st, 1, pieceSquareOf(st.pos, m)))];
    };
    EXPECT_GT(continuation(best), 0);
    for (Move m : tried) EXPECT_LT(continuation(m), 0);
    EXPECT_EQ(continuationSlot(st, 2, pieceSquareOf(st.pos, best)), -1);  // no move two plies before the root's child
    for (int i = 0; i < 1000; ++i) rewardQuietMove(st, best, tried, 2, 20);
    EXPECT_LE(historyOf(st, WHITE, best), MAX_HISTORY);
    EXPECT_GE(historyOf(st, WHITE, tried[0]), -MAX_HISTORY);
    st.itcount = 0;
}
