// The root search: iterative deepening over the legal root moves.
//
// Each iteration searches every root move with alphaBeta (the first with
// the full window, the others with a null window on the best score and a
// re-search when they beat it), reports each new best move (search/report.h),
// then reorders the root moves: the moves that were best come first,
// the latest best first, then the others by the share of nodes their
// subtrees took. The search ends when searchRunning is cleared (clock,
// node limit or command), at the depth limit, after an iteration that found
// a mate (except when infiniteSearch asks to go on), or when the soft
// limit has passed before an iteration. The best move found is returned.
// The control's multiPV above 1 asks for that many best lines, each with an
// exact score; the control's reporter writes the reports.
#pragma once

#include <cstdint>

#include "board/state.h"

// A score beyond this is a mate found: the search stops deepening.
constexpr int32_t MATE_STOP_BOUND = 32500;

// Searches st.pos, which the caller has set up as a root (itcount 0), with
// the thinking clock set. maxDepth 0 (or anything above) means MAX_PLY.
// Returns the empty move when the side to move has no legal move or no
// iteration produced a best move. st.completedIteration tells how deep the
// move was fully searched.
Move rootSearch(SearchState& st, int maxDepth);

// The move the table expects in reply to `best` in st.pos (the second move
// of its principal variation, unless the line is drawn by then), or the
// empty move.
Move ponderMove(SearchState& st, Move best);
