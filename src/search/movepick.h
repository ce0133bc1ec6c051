// The modern search's move picker: the history order and the pick of the
// next move.
//
// The history order ranks moves in bands far apart: the table move,
// captures that do not lose material (by exchange gain), queen promotions,
// the two killers of the ply, the counter move of the move before, the
// other quiet moves by their history and continuation scores, and losing
// captures last. The generators score each move by it as they append it
// (prepareSearch installs it as the state's move scorer); in the move loop
// of a node a quiet move without a bonus first gets QUIET_PENDING, and its
// history score only once the picker would reach it: most nodes end before
// that, and the scores are fresher then. The classic order is the board's
// (board/ordering.h).
#pragma once

#include <cstdint>

#include "board/state.h"

// The placeholder of a quiet move not yet scored: below the counter move,
// above every history score.
constexpr int32_t QUIET_PENDING = 60000;

// The history-order score of m in st.pos, with the table move, the killers
// of the current ply and the counter move; `deferred`: QUIET_PENDING for a
// quiet move the history would rank.
int32_t historyOrderScore(const SearchState& st, Move m, bool deferred);

// The static exchange a history-order score was built from, without
// computing it again: exact for a capture scored under the same table move
// and killers; other moves get staticExchange itself.
int32_t exchangeOfPicked(const SearchState& st, Move m, int32_t score);

// Brings the highest-scored move from i on to place i, scoring the pending
// quiet moves first when one of them would be next.
void pickBest(const SearchState& st, MoveList& list, int i);
