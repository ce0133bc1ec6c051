// What the searches remember of the moves that refuted earlier nodes: the
// killers, the history, the continuation history and the counter moves.
//
// Both searches keep two killers per ply (the classic order and the history
// order give them a bonus). The modern search also keeps, in the thread's
// state: a history score per side, origin and target; continuation scores
// of a quiet move, by its man and target, as the answer to the move made
// one and two plies before, by theirs (CONTINUATION_PLIES tables of
// PIECE_SQUARES rows of PIECE_SQUARES, made at the thread's first modern
// search); and the counter move that last refuted each move. A quiet move
// that refutes a node rises in all of them and the quiet moves tried before
// it fall, each score moving towards +-MAX_HISTORY by less the nearer it
// is; a new search halves them.
#pragma once

#include <cstdint>

#include "board/state.h"

constexpr int32_t MAX_HISTORY = 16384;  // history scores stay within +-MAX_HISTORY
constexpr int PIECE_SQUARES = 12 * 64;  // a man's colour and kind, and a square
constexpr int CONTINUATION_PLIES = 2;   // continuation history looks this many plies back

inline int16_t& historyOf(SearchState& st, Side side, Move m) {
    return st.history[side == WHITE ? 0 : 1][m.from & 63][m.to & 63];
}

// Neither a capture nor a promotion: a move the history ranks.
inline bool isQuiet(const Position& pos, Move m) {
    if (m.flags & MF_CASTLE) return true;
    return pos.board[m.to] == EMPTY && !(m.flags & MF_EN_PASSANT) && m.flags < MF_PROMOTION;
}

// The index of a move of st.pos among PIECE_SQUARES: the colour and kind of
// the man that moves and its target (a castling king's own target square).
int pieceSquareOf(const Position& pos, Move m);

// Makes room for the continuation history and empties it.
void clearContinuation(SearchState& st);

// Halves every history and continuation score: a new search trusts the old
// ones less.
void ageHistory(SearchState& st);

// Where the continuation score of the piece-square `index` as the answer to
// the move made `back` plies before st's ply lies in st.continuation; -1
// when there is none (the root's first plies, a pass, no table yet).
inline int64_t continuationSlot(const SearchState& st, int back, int index) {
    int ply = st.itcount - back;
    if (ply < 0 || st.continuation.empty() || st.pieceSquares[ply] == NO_PIECE_SQUARE) return -1;
    return ((int64_t{back} - 1) * PIECE_SQUARES + st.pieceSquares[ply]) * PIECE_SQUARES + index;
}

// A quiet move's order score from the history and both continuations;
// `index` is the move's piece-square index.
inline int32_t quietScoreOf(const SearchState& st, Move m, int index) {
    int32_t score = st.history[st.pos.sideToMove == WHITE ? 0 : 1][m.from & 63][m.to & 63];
    for (int back = 1; back <= CONTINUATION_PLIES; ++back) {
        int64_t slot = continuationSlot(st, back, index);
        if (slot >= 0) score += st.continuation[static_cast<size_t>(slot)];
    }
    return score;
}

// The move that last refuted the move made just before st's ply; the empty
// move at the root or after a pass.
inline Move counterMoveOf(const SearchState& st) {
    if (st.itcount == 0) return NO_MOVE;
    Move previous = st.moveStack[st.itcount - 1];
    return isEmpty(previous) ? NO_MOVE : st.counterMoves[previous.from & 63][previous.to & 63];
}

// A move that caused a cutoff at `ply`: a second killer that cuts again is
// promoted to first; any other new move replaces the second killer.
void updateKillers(SearchState& st, int ply, Move m);

// A quiet move `best` refuted the node at st's ply at `depth`: its history
// rises, the quiet moves tried before it (`tried`, `count` of them) fall,
// and it becomes the killer and the counter move of the move before.
void rewardQuietMove(SearchState& st, Move best, const Move* tried, int count, int depth);
