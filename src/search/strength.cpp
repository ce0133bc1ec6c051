#include "search/strength.h"

#include <algorithm>
#include <cmath>

#include "util/platform.h"
#include "util/random.h"

namespace {

// The fitted parameters (docs/strength.md has the matches against
// Stockfish 15.1 at the same UCI_Elo, 10+0.1, they come from): the node
// budget doubles every NODES_DOUBLING_ELO from NODES_AT_MIN at the lowest
// level up to KNEE_ELO, and every NODES_DOUBLING_ELO_ABOVE from there; the
// margin falls linearly from MARGIN_AT_MIN there to nothing at
// FULL_CHOICE_ELO. The lower line runs through 100-game matches at 1400,
// 1600 and 1800 (46.5 %, 48.5 %, 41.5 %). At 2000 that line's 31,000 nodes
// scored 20 % and 346,000 nodes 69 %: Stockfish's scale climbs steeply
// there, about 109 Elo a doubling between the two, so above the knee the
// budget doubles every 53 Elo, through the 148,000 nodes at 2000 that the
// two matches put at an even score.
constexpr double NODES_AT_MIN = 1000;
constexpr double NODES_DOUBLING_ELO = 131;
constexpr double KNEE_ELO = 1800;
constexpr double NODES_DOUBLING_ELO_ABOVE = 53;
constexpr double MARGIN_AT_MIN = 30;
constexpr double FULL_CHOICE_ELO = 2000;
constexpr int STRENGTH_LINES = 4;     // with a margin: the lines to choose from
constexpr int MAX_CHOICE_LINES = 64;  // lines beyond these are never chosen

}  // namespace

StrengthLevel strengthLevel(int32_t elo) {
    double above = std::clamp(elo, MIN_PLAYING_ELO, MAX_PLAYING_ELO) - MIN_PLAYING_ELO;
    double share = std::min(above / (FULL_CHOICE_ELO - MIN_PLAYING_ELO), 1.0);
    StrengthLevel level;
    double belowKnee = std::min(above, KNEE_ELO - MIN_PLAYING_ELO), aboveKnee = above - belowKnee;
    double doublings = belowKnee / NODES_DOUBLING_ELO + aboveKnee / NODES_DOUBLING_ELO_ABOVE;
    level.nodes = static_cast<int64_t>(NODES_AT_MIN * std::exp2(doublings));
    level.margin = static_cast<int32_t>(std::lround(MARGIN_AT_MIN * (1 - share)));
    // With no margin there is nothing to choose: one line, searched as deep as the budget goes.
    level.lines = level.margin > 0 ? STRENGTH_LINES : 1;
    return level;
}

int chooseLine(const int32_t* scores, int count, int32_t margin, int32_t random) {
    // A line's weight: (margin + 1 - its loss)^2, so the best weighs most
    // and a line beyond the margin nothing.
    double weights[MAX_CHOICE_LINES];
    double total = 0;
    int candidates = std::min(count, MAX_CHOICE_LINES);
    for (int i = 0; i < candidates; ++i) {
        double loss = static_cast<double>(scores[0]) - scores[i];
        double w = loss <= margin ? (margin + 1 - loss) : 0;
        weights[i] = w * w;
        total += weights[i];
    }
    if (total <= 0) return 0;
    double pick = total * random / (RANDOM_MAX + 1.0);
    for (int i = 0; i < candidates; ++i) {
        if (pick < weights[i]) return i;
        pick -= weights[i];
    }
    return 0;
}

int32_t strengthRandom() {
    static uint32_t state = static_cast<uint32_t>(nowMillis());
    return randomStep(state);
}
