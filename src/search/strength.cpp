#include "search/strength.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "util/platform.h"
#include "util/random.h"

namespace {

// The measured levels: each one's node budget and margin, placed by matches
// against Stockfish 15.1 at the same UCI_Elo, 10+0.1, in an empty folder,
// and carried over to each stronger network or search by matches against
// the engine before it, level for level (docs/strength.md has them). A
// level between two takes the budget on the straight line between their
// logarithms and the margin on the straight line between theirs.
struct MeasuredLevel {
    int32_t elo;
    double nodes;
    double margin;
};

constexpr MeasuredLevel MeasuredLevels[] = {
    {MIN_PLAYING_ELO, 1800, 27}, {1600, 6000, 20}, {1850, 17900, 10}, {2100, 50000, 0}, {MAX_PLAYING_ELO, 250000, 0},
};
static_assert(MeasuredLevels[0].elo == MIN_PLAYING_ELO && std::end(MeasuredLevels)[-1].elo == MAX_PLAYING_ELO);

constexpr int STRENGTH_LINES = 4;     // with a margin: the lines to choose from
constexpr int MAX_CHOICE_LINES = 64;  // lines beyond these are never chosen

}  // namespace

StrengthLevel strengthLevel(int32_t elo) {
    elo = std::clamp(elo, MIN_PLAYING_ELO, MAX_PLAYING_ELO);
    const MeasuredLevel* upper = MeasuredLevels + 1;
    while (upper->elo < elo) ++upper;
    const MeasuredLevel& lower = upper[-1];
    double share = static_cast<double>(elo - lower.elo) / (upper->elo - lower.elo);
    StrengthLevel level;
    level.nodes = std::llround(lower.nodes * std::pow(upper->nodes / lower.nodes, share));
    level.margin = static_cast<int32_t>(std::lround(lower.margin + (upper->margin - lower.margin) * share));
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
