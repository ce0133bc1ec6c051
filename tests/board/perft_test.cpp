/*
 * Counts the leaves of the move tree to fixed depths and compares them with known totals, which
 * tests move generation together with making and unmaking moves. One test reads its positions from
 * a data file and picks a depth per position by leaf count; the others use fixed depths. Each
 * count starts from a fresh setup of the shared state.
 */
#include "board/perft.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "helpers.h"

namespace {

struct PerftCase {
    std::string fen;
    int depth;
    uint64_t leaves;
};

// Rows have the form FEN, depth and leaves, split by bars. A file that cannot be opened gives an
// empty list, which the caller's size check catches.
std::vector<PerftCase> loadPerftFile() {
    std::ifstream in(std::string(QUIB_TEST_DATA) + "/perft.txt");
    std::vector<PerftCase> cases;
    std::string line;
    while (std::getline(in, line)) {
        // With no bar at all, bar1 + 1 wraps to 0 and the second search fails too, so the one test
        // below skips such lines.
        size_t bar1 = line.find('|'), bar2 = line.find('|', bar1 + 1);
        if (bar2 == std::string::npos) continue;
        // bar1 - 1 drops the blank before the first bar. The number parsers skip leading blanks
        // and stop at the next non-digit.
        cases.push_back(
            {line.substr(0, bar1 - 1), std::stoi(line.substr(bar1 + 1)), std::stoull(line.substr(bar2 + 1))});
    }
    return cases;
}

// The checked (sanitizer) build is much slower; it runs the same positions shallower.
#ifdef NDEBUG
constexpr uint64_t LEAF_LIMIT = 2'000'000;
#else
constexpr uint64_t LEAF_LIMIT = 100'000;
#endif

}  // namespace

// Each of the 167 published positions at the deepest depth within the limit.
TEST(Perft, PublishedPositions) {
    SearchState st;
    std::vector<PerftCase> cases = loadPerftFile();
    ASSERT_EQ(cases.size(), 828u);
    for (size_t i = 0; i < cases.size(); ++i) {
        // Rows of one position must be adjacent, with depths rising. For leaves of 8902, 197281
        // and 4865609 and a limit of 2000000, only the 197281 row runs. The size test comes first
        // to keep i + 1 in range.
        bool deepestWithinLimit =
            cases[i].leaves <= LEAF_LIMIT &&
            (i + 1 == cases.size() || cases[i + 1].fen != cases[i].fen || cases[i + 1].leaves > LEAF_LIMIT);
        if (!deepestWithinLimit) continue;
        SCOPED_TRACE(cases[i].fen + " depth " + std::to_string(cases[i].depth));
        setup(st, cases[i].fen.c_str());
        EXPECT_EQ(perft(st, cases[i].depth), cases[i].leaves);
    }
}

// LEAF_LIMIT does not apply here, so these depths run in full in every build.
TEST(Perft, StandardPositionsAtDepth) {
    SearchState st;
    struct {
        const char* fen;
        int depth;
        uint64_t leaves;
    } cases[] = {
        {INITIAL_FEN, 5, 4865609},
        {KIWIPETE_FEN, 4, 4085603},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 5, 674624},
        {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 4, 422333},
        {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 4, 2103487},
        {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 4, 3894594},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fen);
        setup(st, c.fen);
        EXPECT_EQ(perft(st, c.depth), c.leaves);
    }
}

// The colour-flipped position has the same tree.
TEST(Perft, MirroredPositionGivesTheSameCount) {
    SearchState st;
    setup(st, "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1");
    uint64_t original = perft(st, 3);
    setup(st, "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1");
    EXPECT_EQ(perft(st, 3), original);
}

// Optional long run: QUIB_LONG_TESTS=1 ctest -R LongRun
TEST(Perft, LongRunStartPositionDepth6) {
    SearchState st;
    // Only the variable's presence counts: a value of 0 also starts the long run.
    if (!std::getenv("QUIB_LONG_TESTS")) GTEST_SKIP() << "set QUIB_LONG_TESTS=1 to run";
    setup(st, INITIAL_FEN);
    EXPECT_EQ(perft(st, 6), 119060324u);
}
