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

// The old flavour (evaluate_old.h), the fitted one (modern.h), the network
// (nnue.h, computed from scratch here) or the default one, as the "flavor"
// setting says. The network scores the position for its side to move; the
// search, which asks for White's score, calls nnue::evaluateNetwork.
int32_t evaluateConfigured(const Position& pos, int32_t gamePly, Side rootSide);

struct SearchState;

// White's score of the search's current position by the network, updated
// from the thread's accumulators of the earlier plies (nnue.h).
int32_t evaluateNetwork(SearchState& st);
