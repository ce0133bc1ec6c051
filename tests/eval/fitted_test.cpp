#include "eval/fitted.h"

#include <gtest/gtest.h>

#include "eval/eval_helpers.h"

namespace {

using namespace fitted_eval;

const char* const Positions[] = {
    INITIAL_FEN,
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "6k1/5ppp/8/3P4/8/8/5PPP/6K1 w - - 0 1",
    "2r3k1/1q3pp1/4p2p/8/2B5/6P1/5P1P/3R2K1 b - - 0 1",
};

int32_t scoreOf(const std::string& fen, EvalTrace* trace = nullptr) {
    Position p;
    setupFromFen(p, fen);
    return trace ? evaluate(p, *trace) : evaluate(p);
}

}  // namespace

// The trace gives the score back (the tuner relies on it), the traced and
// plain evaluations agree, and the colour-mirrored position scores the
// negation with the negated trace: no term favours a colour.
TEST(FittedEval, TraceAndMirror) {
    for (const char* fen : Positions) {
        SCOPED_TRACE(fen);
        EvalTrace trace, mirrored;
        int32_t score = scoreOf(fen, &trace);
        EXPECT_EQ(scoreOf(fen), score);
        int64_t mg = 0, eg = 0;
        for (int w = 0; w < WEIGHT_COUNT; ++w) {
            mg += int64_t{trace.count[w]} * Weights[w].mg;
            eg += int64_t{trace.count[w]} * Weights[w].eg;
        }
        EXPECT_EQ((mg * trace.phase + eg * (MAX_PHASE - trace.phase)) / MAX_PHASE, score);
        EXPECT_EQ(scoreOf(mirrorFen(fen), &mirrored), -score);
        for (int w = 0; w < WEIGHT_COUNT; ++w) EXPECT_EQ(mirrored.count[w], -trace.count[w]) << w;
    }
}

// Each kind of term counts where it should: a table of positions and the
// counts the trace must show (White's minus Black's).
TEST(FittedEval, TermsCountWhereTheyShould) {
    struct {
        const char* fen;
        int weight;
        int32_t count;
    } cases[] = {
        {"4k3/8/8/3P4/8/8/8/4K3 w - - 0 1", PASSED_PAWN + 4, 1},         // d5: fifth rank
        {"4k3/8/8/3P4/8/8/8/4K3 w - - 0 1", FREE_PASSED_PAWN + 4, 1},    // nothing ahead
        {"4k3/3n4/8/3P4/8/8/8/4K3 w - - 0 1", FREE_PASSED_PAWN + 4, 0},  // a knight blocks the path
        {"4k3/2p5/8/3P4/8/8/8/4K3 w - - 0 1", PASSED_PAWN + 4, 0},       // c7 stops it
        {"4k3/8/8/8/8/3P4/3P4/4K3 w - - 0 1", DOUBLED_PAWN, 1},          // the pawn behind counts
        {"4k3/8/8/8/8/8/P1P5/4K3 w - - 0 1", ISOLATED_PAWN, 2},
        {"4k3/8/8/8/8/2P5/3P4/4K3 w - - 0 1", SUPPORTED_PAWN, 1},
        {"4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1", BISHOP_PAIR, 1},
        {"4k3/p7/8/8/8/8/8/R3K3 w - - 0 1", ROOK_HALF_OPEN_FILE, 1},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", ROOK_OPEN_FILE, 1},
        {"4k3/8/8/8/8/8/8/N3K3 w - - 0 1", KNIGHT_MOBILITY + 2, 1},  // b3 and c2
        {"6k1/8/8/8/8/8/5PPP/6K1 w - - 0 1", PAWN_SHIELD, 3},
        {"6k1/8/8/8/8/8/5PP1/6K1 w - - 0 1", PAWN_SHIELD, 2},
        {"6k1/5pp1/8/8/8/8/5P1P/6K1 w - - 0 1", KING_OPEN_FILE, 1},
        {"4k3/8/8/2n5/3P4/8/8/4K3 w - - 0 1", PAWN_THREAT, 1},
        {"4k3/8/8/3r4/8/4N3/8/4K3 w - - 0 1", MINOR_THREAT, 1},
        {"6k1/8/8/8/8/8/8/4KN2 w - - 0 1", KING_ZONE_ATTACK, 0},
        {"6k1/8/5N2/8/8/8/8/4K3 w - - 0 1", KING_ZONE_ATTACK, 2},       // g8 and h7
        {"4k3/8/8/3P4/8/8/8/4K3 w - - 0 1", PASSED_OWN_KING + 4, 5},    // e1 to d6
        {"4k3/8/8/3P4/8/8/8/4K3 w - - 0 1", PASSED_ENEMY_KING + 4, 2},  // e8 to d6
        {"6k1/8/5N2/8/8/8/8/4K3 w - - 0 1", KING_DANGER, 0},            // one attacker is no attack
        {"6k1/8/5N2/8/6Q1/8/8/4K3 w - - 0 1", KING_DANGER, 7},          // (2 + 2 + 5 + 2)^2 / 16
        {"4k3/8/8/8/8/8/8/4K3 b - - 0 1", TEMPO, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + groupName(c.weight) + " " + std::to_string(groupIndex(c.weight)));
        EvalTrace trace;
        scoreOf(c.fen, &trace);
        EXPECT_EQ(trace.count[c.weight], c.count);
    }
}
