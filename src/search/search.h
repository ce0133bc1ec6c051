// The tree search below the root: fail-hard negamax alpha-beta over
// pseudo-legal moves, the capture search, and the repetition test.
//
// Scores are centipawns from the side to move's view. A child whose side
// not to move is in check (the move into it was illegal) returns
// -SCORE_ILLEGAL; a side in check without a legal move scores
// itcount - SCORE_MATE; a stopped search returns SCORE_INFINITE from every
// node. Every call works on the SearchState it is given and leaves its
// `pos` and itcount as it found them.
//
// Ply bound: per-ply storage holds MAX_PLY plies. From ply MAX_PLY - 2 on,
// alphaBeta treats its depth as 0 and quiesce returns its stand-pat score
// after the beta test, so no search makes a move beyond ply MAX_PLY - 2 and
// a command run by the evaluation there still has two plies of room.
#pragma once

#include <cstdint>

#include "board/state.h"

constexpr int32_t SCORE_INFINITE = 32700;
constexpr int32_t SCORE_ILLEGAL = 20000;
constexpr int32_t SCORE_MATE = 32600;
constexpr int32_t MATE_BOUND = SCORE_MATE - 2 * MAX_PLY;  // scores beyond this are mates
constexpr int32_t FUTILITY_MARGIN = 550;
constexpr int SEARCH_PLY_LIMIT = MAX_PLY - 2;

// Readies a search thread's state for a new search in the modern style or
// the classic one. What sets the modern search apart: it orders quiet
// moves by history, continuation history and counter moves, prunes
// hopeless nodes and moves (mate distance, reverse futility, ProbCut,
// futility, late moves, poor history, losing exchanges), reduces late
// moves, more at expected cut nodes, scales its null move with depth and
// verifies it where zugzwang is likely, extends every check and singular
// table moves, reduces a deep node without a table move, corrects its
// static score by pawn structure and refines it by the table's bound, caches
// its evaluations (emptied here: the evaluation may read the game ply),
// keeps capture-search results in the table and ages the table's entries;
// the root searches in aspiration windows. The classic search plays
// without any of it.
void prepareSearch(SearchState& st, bool modern);

// `cutNode` (read by the modern search only): a null-window node expected
// to fail high, whose late moves are reduced further.
int32_t alphaBeta(SearchState& st, int32_t alpha, int32_t beta, int depth, int nullAllowed, bool cutNode = false);
int32_t quiesce(SearchState& st, int32_t alpha, int32_t beta);

// True when st.pos repeats: once on the current search path,
// or twice in the last game moves back to the last capture (the last ten
// while a search runs). Positions repeat when their search keys agree: the
// same men, side to move, castling rights and en-passant square. `plies` is
// the game ply to look back from; the search passes gamePly, the game
// driver gamePly - 2.
bool isRepetition(const SearchState& st, int32_t plies);
