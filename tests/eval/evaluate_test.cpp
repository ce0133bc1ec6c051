#include "eval/evaluate.h"

#include <gtest/gtest.h>

#include "board/state.h"
#include "eval/evaluate_old.h"
#include "eval_helpers.h"

namespace {

struct ScoreCase {
    const char* fen;
    int32_t gamePly;
    int32_t expected;  // White positive
};

void expectScores(EvalFunction evaluate, const ScoreCase* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(std::string(cases[i].fen) + " at ply " + std::to_string(cases[i].gamePly));
        EXPECT_EQ(whiteScore(evaluate, cases[i].fen, cases[i].gamePly), cases[i].expected);
    }
}

}  // namespace

TEST(Evaluate, StartPositionIsLevelInBothFlavours) {
    for (EvalFunction evaluate : {Evaluate, EvaluateOldAtPly}) {
        for (int32_t ply : {0, 18, 40}) {
            SCOPED_TRACE(ply);
            EXPECT_EQ(whiteScore(evaluate, INITIAL_FEN, ply), 0);
            Position start;
            setupFromFen(start, INITIAL_FEN);
            start.sideToMove = BLACK;
            EXPECT_EQ(evaluate(start, ply, WHITE), 0);
        }
    }
}

// Every term is scored alike for both colours; only the queen's attack
// weight differs (below).
TEST(Evaluate, MirroredPositionScoresTheNegation) {
    const struct {
        const char* fen;
        int32_t gamePly;
    } cases[] = {
        {"rnbqkbnr/pp2pppp/3p4/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 0 3", 4},
        {KIWIPETE_FEN, 10},
        {"r1b2rk1/pp2bppp/2n1pn2/2pp4/3P1B2/2P1PN2/PP1NBPPP/R3K2R w KQ - 0 12", 30},
        {"2r2rk1/1b2bppp/p3pn2/1p1n4/3P1B2/P1NB1N2/1P3PPP/2R2RK1 w - - 0 20", 40},
        {"r3k2r/ppp2ppp/2n5/8/3P4/2N5/PPP2PPP/R3K2R w Kq - 0 20", 30},
        {"8/3r2k1/6p1/3PN3/2K5/8/5P2/5R2 w - - 0 40", 80},
        {"8/5pk1/6p1/3P4/2K5/8/5P2/8 w - - 0 50", 100},
        {"4k3/8/8/8/8/8/8/R7 w - - 0 1", 30},  // no white king
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fen);
        int32_t score = whiteScore(Evaluate, c.fen, c.gamePly);
        EXPECT_NE(score, 0);
        EXPECT_EQ(whiteScore(Evaluate, mirrorFen(c.fen), c.gamePly), -score);
    }
}

// The queen and the c4 bishop both hit f7 next to the black king: 2 x (10 + 3)
// for White, but only 2 x (8 + 3) on f2 for Black in the mirrored position.
TEST(Evaluate, WhiteQueenWeighsMoreNearTheKing) {
    const std::string fen = "r1bqkbnr/pppp1ppp/2n5/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 0 4";
    int32_t middlegame = whiteScore(Evaluate, fen, 18) + whiteScore(Evaluate, mirrorFen(fen), 18);
    EXPECT_EQ(middlegame, 26 - 22);
    // Zone attacks count in the middlegame only, and the old flavour has none.
    EXPECT_EQ(whiteScore(Evaluate, fen, 17) + whiteScore(Evaluate, mirrorFen(fen), 17), 0);
    EXPECT_EQ(whiteScore(EvaluateOldAtPly, fen, 18) + whiteScore(EvaluateOldAtPly, mirrorFen(fen), 18), 0);
}

TEST(Evaluate, PhaseBoundaries) {
    const ScoreCase cases[] = {
        // material 4: endgame whatever the ply; the queen off d1 costs nothing.
        // 2400 + three open rook files 90 + queen diagonal 8, x 1.27
        {"4k3/8/8/8/8/8/8/QRRRK3 w - - 0 1", 0, 3172},
        {"4k3/8/8/8/8/8/8/QRRRK3 w - - 0 1", 17, 3172},
        {"4k3/8/8/8/8/8/8/QRRRK3 w - - 0 1", 18, 3172},
        // material 5: the king terms cancel. Opening: 2900 + 120 + 8 - 30 for
        // the early queen, x 1.2. Middlegame: no queen term, but the d1 rook
        // hits d7 and d8 next to the black king, 1 x 5 each.
        {"4k3/8/8/8/8/8/8/QRRRK2R w - - 0 1", 17, 3597},
        {"4k3/8/8/8/8/8/8/QRRRK2R w - - 0 1", 18, 3645},
        {"4k3/8/8/8/8/8/8/QRRRK2R w - - 0 1", 200, 3645},
    };
    expectScores(Evaluate, cases, std::size(cases));
}

TEST(Evaluate, PawnTerms) {
    // Kings and pawns only: endgame, material 0, every score doubled.
    const ScoreCase cases[] = {
        // 100; a3 1; doubled 25 and isolated 7 on the a-file; b4 neither
        // passed nor ahead, isolated: -6 + 15.
        {"4k3/8/8/8/1p6/P7/P7/4K3 w - - 0 1", 0, 2 * (100 + 1 - 25 - 7 - 6 + 15)},
        // c7 passed on the 7th: 15 + 130 - 15; f3 passed on Black's 6th: 12 + 60 - 15.
        {"4k3/2P5/8/8/8/5p2/8/4K3 w - - 0 1", 0, 2 * (130 - 57)},
        // A neighbour level with the pawn leaves both passed: (10 + 50) - (8 + 30).
        {"4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", 0, 2 * 22},
        // One rank ahead it stops the pawn and is stopped itself: 10 - 3.
        {"4k3/8/3p4/4P3/8/8/8/4K3 w - - 0 1", 0, 2 * 7},
        // Three on a file: 300 + 6 + passed a5 50 + a4 30 + a3 20 - 60 - 7.
        {"4k3/8/8/P7/P7/P7/8/4K3 w - - 0 1", 0, 2 * 339},
    };
    expectScores(Evaluate, cases, std::size(cases));
}

TEST(Evaluate, PieceTerms) {
    const ScoreCase cases[] = {
        // Rooks: a-file open 30, b-file half open 15, c-file own pawn 0; the
        // isolated c2 and b7 cancel. 1545 x 1.35.
        {"4k3/1p6/8/8/8/8/2P5/RRR1K3 w - - 0 1", 0, 2085},
        // Knight d5: 300 + 8 + outpost 30, x 1.6.
        {"4k3/8/8/3N4/8/8/8/4K3 w - - 0 1", 0, 540},
        // c7 can still drive it off: no outpost. 200 + 8, c7 passed 15 and isolated.
        {"4k3/2p5/8/3N4/8/8/8/4K3 w - - 0 1", 0, 332},
        // c4 is behind it: outpost. 200 + 38 - (9 + passed 50 - isolated 15).
        {"4k3/8/8/3N4/2p5/8/8/4K3 w - - 0 1", 0, 310},
        // Bishop d3 before its d2 pawn: 420 + diagonal 7 + 11 squares x 2 - 35,
        // pawn -10 + passed 15 - isolated 15; x 1.6.
        {"4k3/8/8/8/8/3B4/3P4/4K3 w - - 0 1", 0, 646},
    };
    expectScores(Evaluate, cases, std::size(cases));
}

TEST(Evaluate, KingTerms) {
    const ScoreCase cases[] = {
        // g3 has left a hole on g2 (-15) and weak f3, h3, e2, g2 (-32); Black's
        // wing has e7 weak (+8); kings on g1/g8 20 each. Pawn g3 +2.
        // -37 x 1.15.
        {"rnr3k1/5ppp/8/8/8/6P1/5P1P/RNR3K1 w - - 0 30", 30, -42},
        // No pawns for White: e-file half open -15, holes d2 e2 f2 -45, weak
        // wing -96, no castling -50. Black: holes d7 f7 -30, 9 weak squares
        // -72, no castling -50. Pawn e7 +10 - passed 15 + isolated 15.
        // (-100 + 10 - 206 + 152) x 1.15.
        {"rnr1k3/4p3/8/8/8/8/8/RNR1K3 w - - 0 30", 30, -165},
    };
    expectScores(Evaluate, cases, std::size(cases));
}

TEST(Evaluate, LostCastlingRightsWithTheKingInTheCentre) {
    const ScoreCase cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w Qkq - 0 1", 0, -30},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w Kkq - 0 1", 0, -20},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w kq - 0 1", 0, -50},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQ - 0 1", 30, 50},
        // In the endgame the rights do not count.
        {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w kq - 0 1", 30, 0},
    };
    expectScores(Evaluate, cases, std::size(cases));
}

TEST(Evaluate, ScaleIsSinglePrecisionTruncatedTowardZero) {
    // Knight b1 (-5 + outpost 30) against knight g8 (-10 + 30): 5 for White.
    // Material 2 scales by 1.4f, just below 1.4: 6.99.. gives 6, where 1.4
    // in double would give 7; for Black -6, not -7.
    const ScoreCase cases[] = {
        {"4k1n1/8/8/8/8/8/8/1N2K3 w - - 0 1", 0, 6},
        {"1n2k3/8/8/8/8/8/8/4K1N1 w - - 0 1", 0, -6},
    };
    expectScores(Evaluate, cases, std::size(cases));
}

TEST(Evaluate, SignFollowsRootSideAndSideToMove) {
    const char* fen = "4k3/8/8/3N4/8/8/8/4K3 w - - 0 1";  // 540 for White
    struct {
        int32_t root;
        Side toMove;
        int32_t expected;
    } cases[] = {{WHITE, WHITE, 540}, {WHITE, BLACK, -540}, {BLACK, BLACK, -540}, {BLACK, WHITE, 540}};
    for (EvalFunction evaluate : {Evaluate, EvaluateOldAtPly}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.root) + " " + std::to_string(c.toMove));
            Position p;
            setupFromFen(p, fen);
            p.sideToMove = c.toMove;
            EXPECT_EQ(evaluate(p, 0, static_cast<Side>(c.root)), c.expected);
        }
    }
}

// Only "setboard" makes such positions; the missing king's terms are left
// out and nothing is read for square 64.
TEST(Evaluate, PositionWithoutAKing) {
    const ScoreCase cases[] = {
        // -4500 + open file 30 - black king table 1, x 1.6.
        {"4k3/8/8/8/8/8/8/R7 w - - 0 1", 0, -7153},
        // The start position without the white king: only the black king's
        // lost rights count.
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQ1BNR w - - 0 1", 30, -5000 + 50},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQ1BNR w - - 0 1", 0, -5000 + 50},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQ1BNR w kq - 0 1", 30, -5000},
    };
    expectScores(Evaluate, cases, std::size(cases));
}

// The search's entry scores for the side to move: the flavours read from
// scratch what they score for White with White to move, the network (kept
// incrementally) what it scores for the position as it stands.
TEST(EvaluationEntry, ScoresForTheSideToMoveInEveryFlavour) {
    SettingsGuard restore;
    GameRecord game;
    game.gamePly = 30;
    SearchState st;
    st.game = &game;
    for (int32_t flavour : {FLAVOUR_DEFAULT, FLAVOUR_OLD, FLAVOUR_FITTED, FLAVOUR_NNUE}) {
        mutableSettings().flavor = flavour;
        for (const char* fen : {"r1bqk2r/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQkq - 0 9",
                                "r1bqk2r/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R b KQkq - 0 9"}) {
            SCOPED_TRACE(std::to_string(flavour) + " " + fen);
            setup(st, fen);
            Position white = st.pos;
            white.sideToMove = WHITE;
            int32_t expected = flavour == FLAVOUR_NNUE
                                   ? evaluateConfigured(st.pos, game.gamePly, st.pos.sideToMove)
                                   : st.pos.sideToMove * evaluateConfigured(white, game.gamePly, WHITE);
            for (bool cached : {false, true}) {
                prepareEvaluation(st, cached);
                EXPECT_EQ(staticEval(st), expected);
                EXPECT_EQ(staticEval(st), expected);  // from the cache, when there is one
                EXPECT_EQ(st.pos.sideToMove, fen[std::string(fen).find(' ') + 1] == 'w' ? WHITE : BLACK);
            }
        }
    }
}

// The flavour and the cache belong to the search that prepared them: a new
// setting or game ply shows only after the next preparation, which empties
// the cache.
TEST(EvaluationEntry, ChosenOncePerSearch) {
    SettingsGuard restore;
    GameRecord game;
    SearchState st;
    st.game = &game;
    setup(st, "rnb1kbnr/pppp1ppp/8/4p1q1/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 2 3");  // an early queen
    mutableSettings().flavor = FLAVOUR_DEFAULT;
    game.gamePly = 4;  // the opening
    prepareEvaluation(st, true);
    int32_t opening = staticEval(st);
    mutableSettings().flavor = FLAVOUR_OLD;
    game.gamePly = 30;
    EXPECT_EQ(staticEval(st), opening);
    prepareEvaluation(st, false);
    int32_t old = staticEval(st);
    EXPECT_NE(old, opening);
    mutableSettings().flavor = FLAVOUR_DEFAULT;
    prepareEvaluation(st, true);
    EXPECT_NE(staticEval(st), opening);  // the middlegame's score, not the cached opening one
}
