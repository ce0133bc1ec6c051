#include "search/timeman.h"

#include <algorithm>

namespace {

constexpr int32_t MOVE_AT_ONCE = 1;         // the smallest limit: the first clock test stops the search
constexpr int32_t SUDDEN_DEATH_MOVES = 30;  // the moves a sudden-death clock is spread over
constexpr int32_t MAX_MOVES_TO_GO = 50;     // a longer control is planned as this many moves
constexpr int64_t HARD_PER_SOFT = 4;        // the hard limit, in soft limits
constexpr int64_t INCREMENT_SHARE = 3;      // soft limit: three quarters of the increment...
constexpr int64_t INCREMENT_PARTS = 4;      // ...on top of the clock's share
constexpr int64_t RESERVE_PARTS = 2;        // half the clock at most, even for the control's last move
constexpr int64_t FIXED_TIME_PARTS = 16;    // a fixed time per move keeps a sixteenth back as well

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
    int64_t moves = limits.movesToGo > 0 ? std::min<int64_t>(limits.movesToGo, MAX_MOVES_TO_GO) : SUDDEN_DEATH_MOVES;

    // The clock's share of this move plus most of the increment it brings,
    // never more than half the clock. What the control's last move leaves
    // is not lost (the interface adds the next control's time to it), while
    // a process kept waiting for a processor can take far longer to answer
    // than it planned: a tenth of a second kept back was not always enough.
    int64_t cap = available / RESERVE_PARTS;
    int64_t soft = std::min(available / moves + increment * INCREMENT_SHARE / INCREMENT_PARTS, cap);
    int64_t hard = std::min(soft * HARD_PER_SOFT, cap);
    return TimeBudget{atLeastOne(soft), atLeastOne(hard)};
}

double softLimitScale(int changes, int stableIterations) {
    constexpr double STABLE_SCALES[] = {1.2, 1.0, 0.85, 0.7};  // by iterations without a change
    constexpr double PER_CHANGE = 0.3;                         // each change adds this...
    constexpr int MAX_CHANGES = 4;                             // ...up to this many
    double stable = STABLE_SCALES[std::min(stableIterations, 3)];
    return stable * (1.0 + PER_CHANGE * std::min(changes, MAX_CHANGES));
}
