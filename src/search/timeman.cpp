#include "search/timeman.h"

#include <algorithm>

#include "search/tunable.h"

using namespace tunable;

namespace {

constexpr int32_t MOVE_AT_ONCE = 1;       // the smallest limit: the first clock test stops the search
constexpr int32_t MAX_MOVES_TO_GO = 50;   // a longer control is planned as this many moves
constexpr int64_t PERCENT = 100;          // the soft limit adds INCREMENT_PERCENT of the increment
constexpr int64_t RESERVE_PARTS = 2;      // half the clock at most, even for the control's last move
constexpr int64_t FIXED_TIME_PARTS = 16;  // a fixed time per move keeps a sixteenth back as well
constexpr double THOUSANDTHS = 1000;      // the soft limit's scales are in thousandths

int32_t atLeastOne(int64_t ms) { return static_cast<int32_t>(std::clamp<int64_t>(ms, MOVE_AT_ONCE, INT32_MAX)); }

}  // namespace

TimeBudget planMove(const TimeLimits& limits, int32_t moveOverhead) {
    int64_t overhead = std::max<int64_t>(moveOverhead, 0);
    // A fixed time is a hard limit for the interface too (xboard forfeits a
    // move that takes longer): besides the overhead, a share of it stays back
    // for the time the engine may be kept waiting for a processor.
    if (limits.moveTime > 0) {
        int32_t all = atLeastOne(int64_t{limits.moveTime} - overhead - limits.moveTime / FIXED_TIME_PARTS);
        return TimeBudget{all, all};
    }
    if (!limits.clock) return TimeBudget{};

    int64_t available = int64_t{limits.timeLeft} - overhead;
    if (available <= 0) return TimeBudget{MOVE_AT_ONCE, MOVE_AT_ONCE};
    int64_t increment = std::max<int64_t>(limits.increment, 0);
    int64_t moves =
        limits.movesToGo > 0 ? std::min<int64_t>(limits.movesToGo, MAX_MOVES_TO_GO) : int64_t{SUDDEN_DEATH_MOVES};

    // The clock's share of this move plus most of the increment it brings,
    // never more than half the clock. What the control's last move leaves
    // is not lost (the interface adds the next control's time to it), while
    // a process kept waiting for a processor can take far longer to answer
    // than it planned: a tenth of a second kept back was not always enough.
    int64_t cap = available / RESERVE_PARTS;
    int64_t soft = std::min(available / moves + increment * INCREMENT_PERCENT / PERCENT, cap);
    int64_t hard = std::min(soft * HARD_PER_SOFT, cap);
    return TimeBudget{atLeastOne(soft), atLeastOne(hard)};
}

double softLimitScale(int changes, int stableIterations) {
    const int32_t stableScales[] = {SOFT_SCALE_CHANGED, SOFT_SCALE_STABLE_1, SOFT_SCALE_STABLE_2, SOFT_SCALE_STABLE_3};
    double stable = stableScales[std::min(stableIterations, 3)] / THOUSANDTHS;
    return stable * (1.0 + SOFT_SCALE_PER_CHANGE / THOUSANDTHS * std::min(changes, int{SOFT_SCALE_MAX_CHANGES}));
}
