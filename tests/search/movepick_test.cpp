#include "search/movepick.h"

#include <gtest/gtest.h>

#include "board/movegen.h"
#include "board/notation.h"
#include "board/ordering.h"
#include "helpers.h"
#include "search/history.h"
#include "search/search.h"

namespace {

// A move's score in the history order, every quiet move scored at once.
int32_t scoreOf(const SearchState& st, Move m) { return historyOrderScore(st, m, false); }

}  // namespace

// The history order ranks by band: the table move, winning and even
// captures, queen promotions, killers, the counter move, quiet moves by
// history, losing captures; the exchange of a capture reads back from its
// score whatever its band.
TEST(MovePicker, HistoryOrderBands) {
    SearchState st;
    setup(st, "4k3/1P6/4p3/3p4/7p/8/3R1B2/R3K3 w - - 0 1");
    auto move = [&](const char* text) { return coordinatesToMove(st.pos, text); };
    Move hash = move("a1a5"), winning = move("f2h4"), promotion = move("b7b8q"), killer = move("e1f1"),
         counter = move("e1e2"), quietGood = move("a1a2"), quietBad = move("a1a4"), losing = move("d2d5");
    st.itcount = 1;
    st.hashMove = hash;
    st.killers[1][0] = killer;
    st.moveStack[0] = Move{20, 28, 0};
    st.counterMoves[20][28] = counter;
    historyOf(st, WHITE, quietGood) = 300;
    historyOf(st, WHITE, quietBad) = -300;
    Move expected[] = {hash, winning, promotion, killer, counter, quietGood, quietBad, losing};
    for (size_t i = 0; i + 1 < std::size(expected); ++i)
        EXPECT_GT(scoreOf(st, expected[i]), scoreOf(st, expected[i + 1])) << i;
    EXPECT_EQ(exchangeOfPicked(st, winning, scoreOf(st, winning)), 100);
    EXPECT_EQ(exchangeOfPicked(st, losing, scoreOf(st, losing)), -400);
    st.itcount = 0;
}

// The modern order of quiet moves adds the continuation scores of the moves
// one and two plies before to the history.
TEST(MovePicker, ContinuationJoinsTheHistory) {
    SearchState st;
    clearContinuation(st);
    setup(st, "4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    Move a2 = coordinatesToMove(st.pos, "a1a2"), a3 = coordinatesToMove(st.pos, "a1a3");
    historyOf(st, WHITE, a2) = 200;
    st.itcount = 2;
    st.pieceSquares[0] = 64;
    st.pieceSquares[1] = NO_PIECE_SQUARE;  // a pass one ply before: no first continuation
    EXPECT_EQ(continuationSlot(st, 1, 0), -1);
    st.continuation[static_cast<size_t>(continuationSlot(st, 2, pieceSquareOf(st.pos, a3)))] = 500;
    EXPECT_EQ(scoreOf(st, a3), 500);
    EXPECT_GT(scoreOf(st, a3), scoreOf(st, a2));
    st.pieceSquares[1] = 70;
    st.continuation[static_cast<size_t>(continuationSlot(st, 1, pieceSquareOf(st.pos, a3)))] = -400;
    EXPECT_EQ(scoreOf(st, a3), 100);
    st.itcount = 0;
}

// The style a search prepares decides which order the generators score by:
// the history order for the modern search, the classic one otherwise.
TEST(MovePicker, GeneratorsScoreByThePreparedStyle) {
    SearchState st;
    setup(st, "4k3/1P6/4p3/3p4/7p/8/3R1B2/R3K3 w - - 0 1");
    for (bool modern : {true, false}) {
        SCOPED_TRACE(modern);
        prepareSearch(st, modern);
        MoveList list = generateAllMoves(st);
        ASSERT_GT(list.count, 0);
        for (int i = 0; i < list.count; ++i)
            EXPECT_EQ(list.scores[i], modern ? scoreOf(st, list.moves[i]) : scoreMove(st, list.moves[i]));
    }
}
