// The correction history: how far the modern search has found the static
// score off, by what the evaluation tends to misjudge alike.
//
// Three tables per thread, each by the side to move: one by a hash of both
// sides' pawns, and one for each colour by a hash of its king, knights,
// bishops, rooks and queens. Each holds the error in 1/CORRECTION_GRAIN
// centipawns and learns the whole of it: a node searched to some depth
// moves its entries towards the difference between its result and its
// uncorrected static score, more the deeper it was searched, and never
// beyond CORRECTION_LIMIT. The corrected score adds the tables' weighted
// mean (by default half the pawns' and a quarter each colour's other
// men's). The weights and limits are tunable (search/tunable.h).
#pragma once

#include <cstdint>

#include "board/state.h"

constexpr int PAWN_CORRECTION_ENTRIES = 1 << 14;   // per side to move
constexpr int PIECE_CORRECTION_ENTRIES = 1 << 14;  // per colour and side to move
constexpr int32_t CORRECTION_GRAIN = 256;

// Makes room for the correction history and empties it.
void clearCorrection(SearchState& st);

// The correction history's slot for st.pos: the side to move and a hash of
// both sides' pawns.
inline int32_t& pawnCorrectionOf(SearchState& st) {
    const Position& p = st.pos;
    uint64_t mixed =
        p.whitePawns * 0x9E3779B97F4A7C15ull + (p.blackPawns ^ 0x5851F42D4C957F2Dull) * 0xD6E8FEB86659FD93ull;
    size_t index = static_cast<size_t>(mixed >> 50) + (p.sideToMove == WHITE ? 0 : PAWN_CORRECTION_ENTRIES);
    return st.pawnCorrection[index];
}

// The slot for st.pos by the side to move and a hash of the king, knights,
// bishops, rooks and queens of `colour`.
inline int32_t& pieceCorrectionOf(SearchState& st, Side colour) {
    const Position& p = st.pos;
    bool white = colour == WHITE;
    uint64_t mixed = (white ? p.whiteKnights : p.blackKnights) * 0x9E3779B97F4A7C15ull +
                     (white ? p.whiteBishops : p.blackBishops) * 0xD6E8FEB86659FD93ull +
                     (white ? p.whiteRooks : p.blackRooks) * 0xA0761D6478BD642Full +
                     (white ? p.whiteQueens : p.blackQueens) * 0xE7037ED1A0B428DBull +
                     (static_cast<uint64_t>(white ? p.whiteKing : p.blackKing) + 1) * 0x8EBC6AF09C88C6E3ull;
    size_t index = static_cast<size_t>(mixed >> 50) + (white ? 0 : 2 * PIECE_CORRECTION_ENTRIES) +
                   (p.sideToMove == WHITE ? 0 : PIECE_CORRECTION_ENTRIES);
    return st.pieceCorrection[index];
}

// The static score `raw` of st.pos corrected by the tables, held inside the
// mate bounds; `raw` itself before the thread's first modern search.
int32_t correctedScore(SearchState& st, int32_t raw);

// A node searched to `depth` found `score` where the evaluation said `raw`:
// each of its corrections moves towards the difference.
void updateCorrection(SearchState& st, int32_t raw, int32_t score, int depth);

// True when a node's result, bounded by `bound`, says something about its
// static score `eval` worth learning: not in check, not a mate, the best
// move (if any) quiet, since a capture's gain is no error of the
// evaluation, and the bound on the side of `eval` that tells.
bool correctionLearns(const Position& pos, bool inCheck, int32_t eval, Move best, int32_t score, int8_t bound);
