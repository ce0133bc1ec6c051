// The root search: iterative deepening over the legal root moves.
//
// Each iteration searches every root move with alphaBeta (the first with
// the full window, the others with a null window on the best score and a
// re-search when they beat it), prints a thinking line for each new best
// move, then reorders the root moves: the moves that were best come first,
// the latest best first, then the others by the share of nodes their
// subtrees took. The search ends when searchRunning is cleared (clock or
// command), at the depth limit, or after an iteration that found a mate
// (except when analysing or pondering). The best move found is returned.
#pragma once

#include <cstdint>

#include "board/types.h"

constexpr int32_t MATE_STOP_BOUND = 32500;

// The deepest iteration the latest root search ran to its end (0 when none
// did): the depth its move was fully searched to.
extern int32_t completedIteration;

// The caller puts the position into `pos`, sets itcount to 0 and sets the
// thinking clock. maxDepth 0 (or anything above) means MAX_PLY. Returns the empty move when the
// side to move has no legal move or no iteration produced a best move.
Move rootSearch(int maxDepth);

// The smiley for a thinking line's score.
const char* smileyFor(int32_t score);
