// Move ordering and static exchange.
//
// Every move gets its ordering score once, when a generator appends it: the
// table move first (+10000), then the two killers of the current ply (+2000,
// +1000), winning captures (5 x exchange gain), quiet moves (0..8, targets
// nearer the edge first), even exchanges (0) and losing captures (negative).
// Lists are sorted once per node, largest score first, by an exchange sort
// up to 10 moves and a Shell sort above; the order among equal scores
// follows from the generation order and these exact steps, and it shapes
// the search's node counts. A search that installs its own order in the
// state (SearchState::moveScorer: the modern search's history order,
// search/movepick.h) has the generators score by that instead.
#pragma once

#include "board/state.h"

constexpr int32_t HASH_MOVE_BONUS = 10000;
constexpr int32_t KILLER1_BONUS = 2000;
constexpr int32_t KILLER2_BONUS = 1000;
constexpr int32_t CAPTURE_WEIGHT = 5;  // a capture scores its exchange gain times this

// The classic score of a move in st.pos, with the table move and the
// killers of the current ply (st.hashMove, st.killers[st.itcount]).
int32_t scoreMove(const SearchState& st, Move m);
void sortMoves(MoveList& list);

// True when the move is ordered as a capture: a man stands on its target
// (castling moves, whose target fields hold codes, never are).
inline bool scoredAsCapture(const Position& pos, Move m) { return !(m.flags & MF_CASTLE) && pos.board[m.to] != EMPTY; }

// The square a castling move takes its king to: castling moves carry codes
// instead of squares.
int castleTarget(Move m);

// The static exchange a move's classic score was built from, without
// computing it again: exact for a capture scored by scoreMove under the
// same table move and killers; other moves get staticExchange itself.
int32_t exchangeOfScored(const SearchState& st, Move m, int32_t score);

// The material the side to move can expect to win by capturing on `to`
// with the man on `from`, in centipawns, from the mover's point of view.
int32_t staticExchange(const Position& pos, int from, int to);
