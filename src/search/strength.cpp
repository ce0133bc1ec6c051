#include "search/strength.h"

#include <algorithm>
#include <cmath>

#include "util/platform.h"
#include "util/random.h"

namespace {

// The fitted parameters (see docs/strength.md for the matches they come
// from): the node budget grows by NODES_GROWTH per Elo from NODES_AT_MIN at
// the lowest level; the margin falls linearly from MARGIN_AT_MIN there to
// MARGIN_AT_MAX at the highest.
constexpr double NODES_AT_MIN = 400;
constexpr double NODES_GROWTH = 0.0055;
constexpr double MARGIN_AT_MIN = 120;
constexpr double MARGIN_AT_MAX = 0;
constexpr int STRENGTH_LINES = 4;
constexpr int MAX_CHOICE_LINES = 64;  // lines beyond these are never chosen

}  // namespace

StrengthLevel strengthLevel(int32_t elo) {
    double above = std::clamp(elo, MIN_PLAYING_ELO, MAX_PLAYING_ELO) - MIN_PLAYING_ELO;
    double share = above / (MAX_PLAYING_ELO - MIN_PLAYING_ELO);
    StrengthLevel level;
    level.nodes = static_cast<int64_t>(NODES_AT_MIN * std::exp(NODES_GROWTH * above));
    level.lines = STRENGTH_LINES;
    level.margin = static_cast<int32_t>(std::lround(MARGIN_AT_MIN + (MARGIN_AT_MAX - MARGIN_AT_MIN) * share));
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
