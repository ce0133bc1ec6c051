// The time manager: how long a search may think, from whatever clock the
// interface gives - moves per session, sudden death with or without an
// increment, a fixed time per move - or no clock at all.
//
// It returns two limits from the search's start: the soft limit, after which
// no new iteration starts (one begun late would not finish), and the hard
// limit, at which the clock duty stops the search inside an iteration. Both
// keep the move overhead (the time the move takes to reach the interface)
// in hand (a fixed time per move a sixteenth of itself besides, for a
// machine under load) and leave the clock enough for the moves still to
// come, so the flag never falls; a clock with nothing left to give gets the
// smallest limit, 1 ms: move at once. The classic xboard budget (the driver's
// moveBudget) is separate and unchanged.
#pragma once

#include <cstdint>

struct TimeLimits {
    bool clock = false;     // the engine plays on a clock
    int32_t timeLeft = 0;   // milliseconds on it (below 0 once the flag has fallen)
    int32_t increment = 0;  // milliseconds added to the clock after each move
    int32_t movesToGo = 0;  // moves until the clock is refilled; 0: sudden death
    int32_t moveTime = 0;   // milliseconds for this move, all of them; 0: none
};

struct TimeBudget {
    int32_t soft = 0;  // no new iteration after this many milliseconds; 0: no limit
    int32_t hard = 0;  // the search stops after this many milliseconds; 0: no limit
};

TimeBudget planMove(const TimeLimits& limits, int32_t moveOverhead);

// The share of the soft limit the modern search allows itself before a new
// iteration: more while the best move keeps changing (`changes` times in
// the last iteration), less while it has stayed the same for
// `stableIterations` iterations in a row.
double softLimitScale(int changes, int stableIterations);
