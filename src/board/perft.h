// Perft: the number of leaf positions reached by legal move sequences of a
// given length from st.pos, legality tested as everywhere in the engine
// (make the move, then ask inCheck for the side that moved).
#pragma once

#include <cstdint>
#include <ostream>

#include "board/state.h"

uint64_t perft(SearchState& st, int depth);

// The divided count: for each legal move of st.pos in generation order, its
// coordinate text and its leaf count at depth - 1 on a line of its own
// (castling in a Chess960 position as the king taking its rook).
// Returns the total.
uint64_t perftDivide(SearchState& st, int depth, std::ostream& out);
