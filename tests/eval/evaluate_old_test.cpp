#include "eval/evaluate_old.h"

#include <gtest/gtest.h>

#include "eval_helpers.h"

namespace {

struct ScoreCase {
    const char* fen;
    int32_t expected;  // White positive
};

constexpr int32_t ANY_PLY = 30;  // the old flavour has no opening phase

void expectOldScores(const ScoreCase* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(cases[i].fen);
        EXPECT_EQ(whiteScore(EvaluateOldAtPly, cases[i].fen, ANY_PLY), cases[i].expected);
    }
}

}  // namespace

// Mirroring holds while no file has two pawns of a colour (the files keep
// White's rearmost but Black's most advanced pawn) and no rook stands in
// front of its own pawns (the white rook terms are not the black ones
// mirrored, see RookTerms).
TEST(EvaluateOld, MirroredPositionScoresTheNegation) {
    const char* fens[] = {
        "rnbqkbnr/pp2pppp/3p4/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 0 3",
        KIWIPETE_FEN,
        "rn3rk1/5p1p/8/8/8/8/5PPP/RN3RK1 w - - 0 20",
        "8/5pk1/6p1/3P4/2K5/8/5P2/8 w - - 0 50",
        "2b1k3/p4p2/1p6/2P5/1N6/8/P4PPP/6K1 w - - 0 30",
        "4k3/8/8/8/8/8/8/R7 w - - 0 1",  // no white king
    };
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        int32_t score = whiteScore(EvaluateOldAtPly, fen, ANY_PLY);
        EXPECT_NE(score, 0);
        EXPECT_EQ(whiteScore(EvaluateOldAtPly, mirrorFen(fen), ANY_PLY), -score);
    }
}

TEST(EvaluateOld, PawnStructure) {
    // Kings and pawns only: every score doubled. Both kings have lost their
    // rights on e1/e8, which cancels.
    const ScoreCase cases[] = {
        // a7 on the edge: half of 130; edge files have no isolated term.
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", 2 * (100 + 5 + 65)},
        // b7: full 130, isolated 15 and, with no neighbour behind it, backward 25.
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", 2 * (100 + 10 + 130 - 15 - 25)},
        // c3 behind b4 and d4 is backward (25) though not isolated. Passed:
        // b4 30, c3 20, d4 30. Square values 3 + 3 + 8.
        {"4k3/8/8/8/1P1P4/2P5/8/4K3 w - - 0 1", 2 * (300 + 14 - 25 + 80)},
        // Four on a file cost nothing for doubling; three cost 60.
        {"4k3/8/P7/P7/P7/P7/8/4K3 w - - 0 1", 2 * (400 + 10 + 60 / 2)},
        {"4k3/8/8/P7/P7/P7/8/4K3 w - - 0 1", 2 * (300 + 6 + 50 / 2 - 60)},
        // A black pawn on b5 is behind a6: a6 is still passed (half bonus),
        // and so is b5 (30), isolated and backward.
        {"4k3/8/P7/1p6/8/8/8/4K3 w - - 0 1", 2 * (4 + 60 / 2 - 3 + 15 + 25 - 30)},
        // On b6 it stops a5 and is stopped by it.
        {"4k3/8/1p6/P7/8/8/8/4K3 w - - 0 1", 2 * (3 - 2 + 15 + 25)},
        // With a7 and a3, Black's a-file records a3, so b5 counts as passed
        // (50) though a7 guards b6. b5: 6, isolated, backward. a-file:
        // doubled, a3 4 and passed on the edge (30).
        {"4k3/p7/8/1P6/8/p7/8/4K3 w - - 0 1", 2 * (-100 + 6 - 15 - 25 + 50 + 25 - 4 - 30)},
    };
    expectOldScores(cases, std::size(cases));
}

TEST(EvaluateOld, PieceTerms) {
    const ScoreCase cases[] = {
        // Knight d5 outpost: 300 + 8 + 30, x 1.6.
        {"4k3/8/8/3N4/8/8/8/4K3 w - - 0 1", 540},
        // c4 is behind it: still an outpost. c4 scores 9, isolated, backward,
        // passed 50: 200 + 38 - 9 + 15 + 25 - 50.
        {"4k3/8/8/3N4/2p5/8/8/4K3 w - - 0 1", 350},
        // Bishop d3: diagonal 7 + 11 squares x 2, no blocked-pawn term; d2
        // -10, isolated, backward, passed 15. (420 + 29 - 35) x 1.6.
        {"4k3/8/8/8/8/3B4/3P4/4K3 w - - 0 1", 662},
    };
    expectOldScores(cases, std::size(cases));
}

// The black rook terms are the sound ones; the white ones are kept as this
// flavour has always scored them (a white pawn on the file earns the full
// bonus, the white king on it the extra 17).
TEST(EvaluateOld, RookTerms) {
    const ScoreCase cases[] = {
        // e4 rook, no white pawn on the file, white king on it: 4 + 30 + 30.
        {"4k3/8/8/8/4r3/8/8/4K3 w - - 0 1", -902},
        // The same for White: 4 + 15 + 17. (500 + 36) x 1.6.
        {"4k3/8/8/8/4R3/8/8/4K3 w - - 0 1", 857},
        // e6 in front of the white e4 pawn, black king on the file: 4 + 30 + 30.
        // e4: 8, isolated, backward, passed 30. King a1 -10, e8 1, Black's
        // lost rights +50. (600 + 64 - 2 - 11 + 50) x 1.6.
        {"4k3/8/4R3/8/4P3/8/8/K7 w - - 0 1", 1121},
    };
    expectOldScores(cases, std::size(cases));
}

// Black's g-pawn is gone from before the castled king: 70 for White
// outside the endgame. Black's f7 is isolated (+15) and backward with a
// white pawn on its file (+10), and the white f1 rook stands on that file
// (+20). The white rook's +20 comes from its own file's flag; the rook
// squares and the king squares cancel.
TEST(EvaluateOld, PawnShelter) {
    const ScoreCase cases[] = {
        {"rn3rk1/5p1p/8/8/8/8/5PPP/RN3RK1 w - - 0 20", 247},  // (100 + 25 + 20 + 70) x 1.15
        {"6k1/5p1p/8/8/8/8/5PPP/6K1 w - - 0 20", 2 * 125},    // endgame: no shelter
    };
    expectOldScores(cases, std::size(cases));
}

// The penalty for lost rights applies in every phase here (the default
// flavour scores this position 0).
TEST(EvaluateOld, LostCastlingRightsInTheEndgame) {
    const ScoreCase cases[] = {
        {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w kq - 0 1", -63},  // -50 x 1.27
        {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1", 0},
    };
    expectOldScores(cases, std::size(cases));
}

TEST(EvaluateOld, PositionWithoutAKing) {
    const ScoreCase cases[] = {
        // -4500 + a1 rook 1 + the black king's 1 - 50, x 1.6.
        {"4k3/8/8/8/8/8/8/R7 w - - 0 1", -7120},
        // A black rook on the file where the white king would stand: 4 + 30.
        // (-5500 - 34 - 1 + 50) x 1.6.
        {"4k3/8/8/8/4r3/8/8/8 w - - 0 1", -8776},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQ1BNR w - - 0 1", -5000 + 50},
    };
    expectOldScores(cases, std::size(cases));
}
