/*
 * Learns how far static scores miss search results, and applies that to later static scores. Both
 * directions read three slots chosen from st.pos, so a node's own position must be back on the
 * board before it updates. correctionLearns is the filter callers apply before updateCorrection.
 */
#include "search/correction.h"

#include <algorithm>
#include <cstdlib>

#include "search/history.h"
#include "search/search.h"
#include "search/tt.h"
#include "search/tunable.h"

using namespace tunable;

namespace {

constexpr int32_t CORRECTION_WEIGHT_SCALE = 256;  // a result moves a correction by (depth + 1) / this of the way

}  // namespace

void clearCorrection(SearchState& st) {
    st.pawnCorrection.assign(2 * PAWN_CORRECTION_ENTRIES, 0);
    st.pieceCorrection.assign(4 * PIECE_CORRECTION_ENTRIES, 0);
}

int32_t correctedScore(SearchState& st, int32_t raw) {
    if (st.pawnCorrection.empty()) return raw;
    int64_t weighted = int64_t{PAWN_CORRECTION_WEIGHT} * pawnCorrectionOf(st) +
                       int64_t{PIECE_CORRECTION_WEIGHT} * (pieceCorrectionOf(st, WHITE) + pieceCorrectionOf(st, BLACK));
    int32_t weights = PAWN_CORRECTION_WEIGHT + 2 * PIECE_CORRECTION_WEIGHT;
    // With weights 2 and 1 and slots 512, 256 and 0, this is 1280 / (4 * 256), truncated to 1
    // centipawn.
    int32_t correction = static_cast<int32_t>(weighted / (weights * CORRECTION_GRAIN));
    // Stays one inside the bound so that no static score reads as a mate.
    return std::clamp(raw + correction, -MATE_BOUND + 1, MATE_BOUND - 1);
}

void updateCorrection(SearchState& st, int32_t raw, int32_t score, int depth) {
    if (st.pawnCorrection.empty()) return;
    int64_t weight = std::min(depth + 1, CORRECTION_MAX_WEIGHT);
    int64_t target = int64_t{score - raw} * CORRECTION_GRAIN;
    for (int32_t* correction : {&pawnCorrectionOf(st), &pieceCorrectionOf(st, WHITE), &pieceCorrectionOf(st, BLACK)}) {
        // At depth 7, uncapped, the weight is 8: an error of 64 centipawns moves an empty slot to
        // 16384 * 8 / 256 = 512, or 2 centipawns.
        int64_t moved = (*correction * (CORRECTION_WEIGHT_SCALE - weight) + target * weight) / CORRECTION_WEIGHT_SCALE;
        *correction = static_cast<int32_t>(
            std::clamp<int64_t>(moved, -CORRECTION_LIMIT * CORRECTION_GRAIN, CORRECTION_LIMIT * CORRECTION_GRAIN));
    }
}

bool correctionLearns(const Position& pos, bool inCheck, int32_t eval, Move best, int32_t score, int8_t bound) {
    if (inCheck || std::abs(score) >= MATE_BOUND) return false;
    if (!isEmpty(best) && !isQuiet(pos, best)) return false;
    // A lower bound of 30 does not contradict an eval of 50.
    if (bound == BOUND_LOWER && score <= eval) return false;
    return !(bound == BOUND_UPPER && score >= eval);
}
