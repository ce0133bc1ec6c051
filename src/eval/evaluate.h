// The default evaluation: the static score of `pos` in centipawns.
//
// One pass over the men with bitboard loops: no lazy exit, no cache, no
// state kept between calls, nothing allocated. Every call first runs the
// input duty and then the clock duty; a command run there may change `pos`
// or stop the search, and the evaluation scores whatever `pos` then holds.
// The score is from the side to move's point of view when rootSide and
// pos.sideToMove are each +1 or -1 (see scaleAndOrient in eval_common.h).
#pragma once

#include <cstdint>

int32_t Evaluate();
