/*
 * Checks how moves are ranked: the exchange value of a capture, the score scoreMove builds on it,
 * and the order in which sortMoves leaves a list. Positions come from FEN and moves from
 * coordinate text, so a score is that of a move on a real board. The hash move and the killers are
 * written straight into the SearchState, and the scores are compared exactly, so a changed piece
 * value or bonus shows up here.
 */
#include "board/ordering.h"

#include <gtest/gtest.h>

#include "board/movegen.h"
#include "board/notation.h"
#include "helpers.h"

// Gains are in the mover's view. A queen that takes a pawn defended by a pawn wins 100 and loses
// 900, so -800; Black's rook that takes a defended queen wins 900 and loses 500, so 400.
TEST(StaticExchange, Exchanges) {
    SearchState st;
    struct {
        const char* fen;
        const char* move;
        int32_t gain;
    } cases[] = {
        {"4k3/8/8/3r4/4P3/8/8/4K3 w - - 0 1", "e4d5", 500},     // undefended rook
        {"4k3/8/2p5/3p4/8/8/3Q4/4K3 w - - 0 1", "d2d5", -800},  // pawn defended by a pawn
        {"4k3/5b2/8/3n4/4P3/8/8/3RK3 w - - 0 1", "e4d5", 300},  // gains 300, 200, 520: Black stops at once
        {"4k3/8/8/3p4/8/8/3R4/4K3 w - - 0 1", "d2d5", 100},     // undefended pawn
        {"3rk3/8/8/3p4/8/8/3R4/3RK3 w - - 0 1", "d2d5", -400},  // the rook behind is not seen
        {"4k3/8/1n6/3p4/8/8/3R4/3RK3 w - - 0 1", "d2d5", -400},
        {"4k3/4r3/8/8/8/8/4Q3/4K3 b - - 0 1", "e7e2", 400},  // Black's view; the king recaptures
        {"4k3/4r3/8/8/8/8/4Q3/4K3 w - - 0 1", "e2e7", -400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.move);
        setup(st, c.fen);
        Move m = coordinatesToMove(st.pos, c.move);
        EXPECT_EQ(staticExchange(st.pos, m.from, m.to), c.gain);
        // With no hash move or killer set, a capture scores five times its exchange. A losing one
        // therefore falls below the quiet moves: -800 becomes -4000.
        EXPECT_EQ(scoreMove(st, m), 5 * c.gain);
    }
}

TEST(Ordering, QuietMovesAndBonuses) {
    SearchState st;
    setup(st, "4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    Move toA8 = coordinatesToMove(st.pos, "a1a8"), toA4 = coordinatesToMove(st.pos, "a1a4"),
         toB1 = coordinatesToMove(st.pos, "a1b1");
    EXPECT_EQ(scoreMove(st, toA8), 8);
    EXPECT_EQ(scoreMove(st, toA4), 4);
    EXPECT_EQ(scoreMove(st, coordinatesToMove(st.pos, "e1e2")), 2);
    // The bonuses are added to the quiet score and do not replace it: 10000 + 8 for the hash move,
    // 2000 + 4 for the first killer, 1000 + 6 for the second.
    st.hashMove = toA8;
    st.killers[0][0] = toA4;
    st.killers[0][1] = toB1;
    EXPECT_EQ(scoreMove(st, toA8), 10008);
    EXPECT_EQ(scoreMove(st, toA4), 2004);
    EXPECT_EQ(scoreMove(st, toB1), 1000 + 3 + 3);
    st.itcount = 1;  // killers belong to their ply
    EXPECT_EQ(scoreMove(st, toA4), 4);
    st.itcount = 0;
}

TEST(Ordering, SortsAreTheExchangeAndShellSorts) {
    auto sortScores = [](std::vector<int32_t> scores) {
        MoveList list;
        // The from square carries the entry's input index, so the result shows where equal scores
        // ended up.
        for (size_t i = 0; i < scores.size(); ++i) list.append(Move{static_cast<uint8_t>(i), 0, 0}, scores[i]);
        sortMoves(list);
        std::vector<std::pair<int32_t, int>> out;
        for (int i = 0; i < list.count; ++i) out.push_back({list.scores[i], list.moves[i].from});
        return out;
    };
    // 3, 3, 5: the equal entries come out reversed under the exchange sort.
    EXPECT_EQ(sortScores({3, 3, 5}), (std::vector<std::pair<int32_t, int>>{{5, 2}, {3, 1}, {3, 0}}));
    std::vector<int32_t> ten = {1, 9, 2, 8, 3, 7, 4, 6, 5, 0};
    auto sortedTen = sortScores(ten);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(sortedTen[i].first, 9 - i);
    std::vector<int32_t> eleven = {4, 1, 4, 2, 9, 2, 7, 0, 4, 3, 4};
    auto sortedEleven = sortScores(eleven);
    EXPECT_EQ(sortedEleven.front().first, 9);
    for (int i = 1; i < 11; ++i) EXPECT_GE(sortedEleven[i - 1].first, sortedEleven[i].first);
    // The Shell sort's placement of equal scores is fixed by its steps.
    std::vector<int> fours;
    for (auto [score, index] : sortedEleven)
        if (score == 4) fours.push_back(index);
    // The fours went in at 0, 2, 8 and 10. A stable sort would keep that order and fail here,
    // although its scores would descend just as well.
    EXPECT_EQ(fours, (std::vector<int>{0, 8, 2, 10}));
}
