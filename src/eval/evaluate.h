// The evaluations: the static score of a position in centipawns.
//
// One pass over the men with bitboard loops: no lazy exit, no cache, no
// state kept between calls, nothing allocated. The default flavour also
// reads the game ply (the opening lasts 18 plies). The score is from the
// side to move's point of view when rootSide and pos.sideToMove are each +1
// or -1 (see scaleAndOrient in eval_common.h); the search sets White to move
// and so reads White's score.
#pragma once

#include <cstdint>

#include "board/position.h"

int32_t Evaluate(const Position& pos, int32_t gamePly, Side rootSide);

// The old flavour (evaluate_old.h) or the default one, as the "flavor"
// setting says.
int32_t evaluateConfigured(const Position& pos, int32_t gamePly, Side rootSide);
