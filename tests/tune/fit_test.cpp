#include "tune/fit.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// Won, drawn and lost positions that material alone tells apart, and two
// lines that do not read.
constexpr const char* SET = R"(4k3/8/8/8/8/8/3N4/4K3 w - - 0 1 | 1.0
4k3/8/8/8/8/8/3N4/4K3 b - - 0 1 | 1.0
4k3/3n4/8/8/8/8/8/4K3 w - - 0 1 | 0.0
4k3/3p4/8/8/8/8/3P4/4K3 w - - 0 1 | 0.5
4k3/8/8/8/8/8/2NN4/4K3 w - - 0 1 | 1.0
not a position | 1.0
4k3/8/8/8/8/8/3N4/4K3 w - - 0 1 | 2.0
)";

TuningSet setOf(const char* text, int64_t& skipped) {
    std::istringstream in(text);
    return readTuningSet(in, skipped);
}

}  // namespace

// The set's positions are traced once; fitting lowers the error and moves
// only the weights whose terms count somewhere in the set.
TEST(Fit, LowersTheErrorAndLeavesUnusedWeights) {
    int64_t skipped = 0;
    TuningSet set = setOf(SET, skipped);
    ASSERT_EQ(set.positions.size(), 5u);
    EXPECT_EQ(skipped, 2);

    FitWeights start = weightsOf(fitted_eval::Weights), w = start;
    double k = fitScaling(set, w);
    EXPECT_GT(k, 0.1);
    double before = meanError(set, w, k);
    std::ostringstream log;
    fitWeights(set, w, k, 200, 1.0, 0.0, log, 100);
    EXPECT_LT(meanError(set, w, k), before);
    EXPECT_NE(log.str().find("epoch 200: error "), std::string::npos);
    using namespace fitted_eval;
    EXPECT_NE(w.eg[MATERIAL + 1], start.eg[MATERIAL + 1]);  // the knight
    EXPECT_EQ(w.mg[QUEEN_MOBILITY + 27], start.mg[QUEEN_MOBILITY + 27]);
    EXPECT_EQ(w.eg[ROOK_THREAT], start.eg[ROOK_THREAT]);
}

// A strong ridge holds the weights near their start; the held-out tail
// keeps its positions and their terms.
TEST(Fit, RidgeAndHeldOutTail) {
    int64_t skipped = 0;
    TuningSet set = setOf(SET, skipped);
    FitWeights start = weightsOf(fitted_eval::Weights), free = start, held = start;
    double k = fitScaling(set, start);
    std::ostringstream log;
    fitWeights(set, free, k, 200, 1.0, 0.0, log, 0);
    fitWeights(set, held, k, 200, 1.0, 1.0, log, 0);
    int knight = fitted_eval::MATERIAL + 1;
    EXPECT_LT(std::abs(held.eg[knight] - start.eg[knight]), std::abs(free.eg[knight] - start.eg[knight]) / 10);

    double whole = meanError(set, start, k) * 5;
    TuningSet tail = takeTail(set, 0.4);
    ASSERT_EQ(set.positions.size(), 3u);
    ASSERT_EQ(tail.positions.size(), 2u);
    EXPECT_NEAR(meanError(set, start, k) * 3 + meanError(tail, start, k) * 2, whole, 1e-12);
    EXPECT_EQ(set.terms.size() + tail.terms.size(), setOf(SET, skipped).terms.size());
}

// The committed weights are the tuner's own output: writing them back gives
// the file byte for byte, so a refit replaces it cleanly.
TEST(Fit, WritesTheCommittedWeightsFile) {
    std::ifstream in(std::string(QUIB_TEST_DATA) + "/../../src/eval/fitted_weights.cpp");
    std::stringstream committed;
    committed << in.rdbuf();
    std::ostringstream written;
    writeWeightsSource(written, weightsOf(fitted_eval::Weights));
    EXPECT_EQ(written.str(), committed.str());
}
