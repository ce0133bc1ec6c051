// The tree search below the root, in either style: negamax alpha-beta over
// pseudo-legal moves (failing hard in the classic style; in the modern one
// soft, wherever no move was left out), the capture search, and the
// repetition test. Each style is a file of its own, read top to bottom as
// its numbered steps: the classic search (search/classic.h) and the modern
// one (search/modern.h); what both do alike is search/node.h.
//
// Scores are centipawns from the side to move's view. A child whose side
// not to move is in check (the move into it was illegal) returns
// -SCORE_ILLEGAL, which the classic search reads as that illegal move (a
// legal move scoring exactly SCORE_ILLEGAL is lost with it); the modern
// search tests each move's legality itself and never reads a score as
// one. A side in check without a legal move scores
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
constexpr int SEARCH_PLY_LIMIT = MAX_PLY - 2;

// Readies a search thread's state for a new search in the modern style or
// the classic one: the style the searches below dispatch on, the move order
// the generators score by (the modern search's history order), the
// evaluation with the modern search's cache (eval/evaluate.h), and the
// modern search's continuation and correction tables, made at its first
// search. The root (search/root.h) ages the history and the table, and
// searches in aspiration windows in the modern style.
void prepareSearch(SearchState& st, bool modern);

// The search of the thread's style. `cutNode` (read by the modern search
// only): a null-window node expected to fail high, whose late moves are
// reduced further.
int32_t alphaBeta(SearchState& st, int32_t alpha, int32_t beta, int depth, int nullAllowed, bool cutNode = false);
int32_t quiesce(SearchState& st, int32_t alpha, int32_t beta);

// True when st.pos repeats: once on the current search path,
// or twice in the last game moves back to the last capture (the last ten
// while a search runs). Positions repeat when their search keys agree: the
// same men, side to move, castling rights and en-passant square. `plies` is
// the game ply to look back from; the search passes gamePly, the game
// driver gamePly - 2.
bool isRepetition(const SearchState& st, int32_t plies);
