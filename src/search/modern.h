// The modern search: principal-variation alpha-beta that orders quiet
// moves by their history (search/movepick.h, search/history.h), prunes
// hopeless nodes and moves (mate distance, reverse futility, the null move
// scaled with depth and verified where zugzwang is likely, ProbCut,
// late-move, futility, poor-history and losing-exchange pruning), reduces
// late moves (more at expected cut nodes), extends every check and singular
// table moves, reduces a deep node without a table move, and judges by a
// static score corrected by its history (search/correction.h) and refined
// by the table's bound. Its capture search evaluates every node and keeps
// its results in the table.
//
// `cutNode`: a null-window node expected to fail high, whose late moves
// are reduced further.
#pragma once

#include <cstdint>

#include "board/state.h"

int32_t modernAlphaBeta(SearchState& st, int32_t alpha, int32_t beta, int depth, int nullAllowed, bool cutNode);
int32_t modernQuiesce(SearchState& st, int32_t alpha, int32_t beta);

// Builds the table of late-move reductions from the current constants.
void initReductions();
