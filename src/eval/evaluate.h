// The evaluations: the static score of a position in centipawns, and the
// search's one entry to them.
//
// Each flavour is one pass over the men with bitboard loops: no lazy exit,
// no cache, no state kept between calls, nothing allocated (the search's
// cache sits behind its entry, below). The default flavour also reads the
// game ply (the opening lasts 18 plies). The score is from the side to
// move's point of view when rootSide and pos.sideToMove are each +1 or -1
// (see scaleAndOrient in eval_common.h); the search's entry sets White to
// move and so reads White's score.
#pragma once

#include <cstdint>

#include "board/position.h"

int32_t Evaluate(const Position& pos, int32_t gamePly, Side rootSide);

// The old flavour (evaluate_old.h), the fitted one (fitted.h), the network
// (nnue.h, computed from scratch here) or the default one, as the "flavor"
// setting says, read with the same sign rule.
int32_t evaluateConfigured(const Position& pos, int32_t gamePly, Side rootSide);

// The search's one entry to the evaluation.
//
// A search chooses its evaluation once, at its start: prepareEvaluation
// takes the flavour the "flavor" setting names (the network incrementally,
// from the thread's accumulators) and, for a search that asks, the
// thread's cache of evaluations by search key, emptied: iterative
// deepening meets most positions again, and the evaluation may read the
// game ply. Without the cache, the thread keeps none. staticEval then
// scores st.pos for its side to move, from White's score: the flavours
// that read the position from scratch give it for the position with White
// to move, the network for the position as it stands.
struct SearchState;

void prepareEvaluation(SearchState& st, bool cached);
int32_t staticEval(SearchState& st);

// Starts loading the cache entry of the position with search key `key`,
// which the search is about to evaluate (nothing without a cache).
void prefetchEvaluation(const SearchState& st, uint64_t key);
