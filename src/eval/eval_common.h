// What both evaluation flavours share: the square tables and bonus tables,
// the phase threshold, the pawns-only sliding attacks, the king terms they
// score alike, and the final scaling and sign.
//
// Square tables are written for White, rank 8 in the top row, so that they
// read in square order (a8 = 0). Black reads the vertical mirror, square
// s ^ 56, through relativeSquare; KingEndgameTable is symmetric and is read
// as it stands by both kings. Until scaleAndOrient every score here is in
// centipawns with White positive.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "board/position.h"

namespace eval {

using SquareTable = std::array<int8_t, 64>;

// clang-format off
inline constexpr SquareTable PawnSquareTable = {
     0,  0,  0,   0,   0,  0,  0,  0,
     5, 10, 15,  20,  20, 15, 10,  5,
     4,  8, 12,  12,  12, 12,  8,  4,
     3,  6,  9,  10,  10,  9,  3,  3,
     2,  3,  6,   8,   8,  3,  2,  2,
     1,  2,  3,   3,   3,  3,  2,  1,
     0,  0,  0, -10, -10,  0,  0,  0,
     0,  0,  0,   0,   0,  0,  0,  0,
};

inline constexpr SquareTable KnightSquareTable = {
     2,  3,  6,  6,  6,  6,   3,  2,
     3,  4, 10, 10, 10, 10,   4,  3,
     2,  4,  8, 10, 10,  8,   4,  2,
     1,  4,  7,  8,  8,  7,   4,  1,
     1,  3,  7,  7,  7,  7,   3,  1,
     1,  3,  6,  6,  6,  6,   3,  1,
     0,  2,  2,  4,  4,  2,   2,  0,
     0, -5,  0,  0,  0,  0, -10,  0,
};

// Opening and middlegame. The six zeros (d1, e1, f1, d2, e2, f2) mark the
// centre, where a king that has lost its castling rights is penalised.
inline constexpr SquareTable KingSquareTable = {
     1,  1,  1,  1,  1,  1,  1,  1,
     1,  1,  1,  1,  1,  1,  1,  1,
     1,  1,  1,  1,  1,  1,  1,  1,
     1,  1,  1,  1,  1,  1,  1,  1,
     1,  1,  1,  1,  1,  1,  1,  1,
     1,  1,  1,  1,  1,  1,  1,  1,
     2,  3,  2,  0,  0,  0,  2,  1,
     7,  7,  8,  0,  0,  0, 20, 15,
};

inline constexpr SquareTable KingEndgameTable = {
   -10,  1,  1,  1,  1,  1,  1, -10,
     1, 30, 30, 30, 30, 30, 30,   1,
     1, 30, 60, 60, 60, 60, 30,   1,
     1, 30, 60, 80, 80, 60, 30,   1,
     1, 30, 60, 80, 80, 60, 30,   1,
     1, 30, 60, 60, 60, 60, 30,   1,
     1, 30, 30, 30, 30, 30, 30,   1,
   -10,  1,  1,  1,  1,  1,  1, -10,
};
// clang-format on

// The wing a king stands on: files a to d, or files e to h.
constexpr int8_t QUEEN_WING = 2;
constexpr int8_t KING_WING = 1;
inline constexpr auto WingOf =
    table_rules::build<int8_t, 64>([](int s) { return s % 8 <= 3 ? QUEEN_WING : KING_WING; });

// By the pawn's row as White sees it (row 0 = rank 8).
inline constexpr std::array<int32_t, 8> PassedPawnBonus = {0, 130, 60, 50, 30, 20, 15, 0};

// By `material`. Single precision on purpose: 100 x 1.4f truncates to 139.
inline constexpr std::array<float, 9> EndgameScale = {2.0f, 1.6f, 1.4f, 1.35f, 1.27f, 1.2f, 1.15f, 1.1f, 1.05f};

constexpr int32_t ENDGAME_MATERIAL = 5;  // fewer knights, bishops, rooks and queens than this: endgame
constexpr int32_t SCALED_MATERIAL = 9;   // fewer than this: the whole score is scaled up

constexpr int32_t LOST_KINGSIDE_CASTLING = 30;
constexpr int32_t LOST_QUEENSIDE_CASTLING = 20;

// Square index from a file letter and a rank number: square('d', 1) is 59.
constexpr int square(char file, int rank) { return (file - 'a') + 8 * (8 - rank); }

// Colour geometry. White sees the board as it is stored; Black sees it
// mirrored top to bottom, so Black's own rank 2 is relative row 6 too.
template <Side S> constexpr int SideIndex = S == WHITE ? 0 : 1;
template <Side S> constexpr int relativeSquare(int s) { return S == WHITE ? s : s ^ 56; }
template <Side S> constexpr int relativeRow(int row) { return S == WHITE ? row : 7 - row; }

// Visits the squares of b, lowest index first. The evaluation mostly sums
// over squares, where any order will do, and this scan is much cheaper than
// forEachSquare's (no table load in the loop's dependency chain).
template <typename F> inline void forEachBit(Bitboard b, F visit) {
    for (; b; b &= b - 1) visit(__builtin_ctzll(b));
}

inline bool isEndgame(const Position& pos) { return pos.material < ENDGAME_MATERIAL; }

inline int longestDiagonal(int s) { return std::max(DiagonalLengthA[s], DiagonalLengthB[s]); }

// The pawns of both colours in the normal and the three rotated forms, so
// that the sliding lookups can be read with the pawns as the only blockers.
// Each flavour adds the pawns in its own pawn loop.
struct PawnOccupancy {
    Bitboard normal, rot90, diagA, diagB;
};

inline void addPawn(PawnOccupancy& o, int s) {
    o.normal |= BitMask[s];
    o.rot90 |= BitMask[Rot90Index[s]];
    o.diagA |= BitMask[RotDiagAIndex[s]];
    o.diagB |= BitMask[RotDiagBIndex[s]];
}

// Slider lines from s that run through every piece and end on the first
// pawn of either colour, that pawn included; read with the same tables and
// index rules as the real attacks.
inline Bitboard pawnDiagonals(const PawnOccupancy& o, int s) {
    return DiagAttacksA[s][(o.diagA >> DiagShiftA[s]) & DiagMaskA[s]] |
           DiagAttacksB[s][(o.diagB >> DiagShiftB[s]) & DiagMaskB[s]];
}

inline Bitboard pawnLines(const PawnOccupancy& o, int s) {
    return RankAttacks[s][(o.normal >> RankShift[s]) & 255] |
           FileAttacks[s][(o.rot90 >> RankShift[Rot90Index[s]]) & 255];
}

// The penalty, as a positive number, for the castling rights side S has
// lost; it counts only while its king stands on a centre square (king
// table value 0), where castling was its way to safety.
template <Side S> int32_t lostCastlingPenalty(const Position& pos, int king) {
    constexpr CastleRights kingSide = S == WHITE ? WHITE_KINGSIDE : BLACK_KINGSIDE;
    constexpr CastleRights queenSide = S == WHITE ? WHITE_QUEENSIDE : BLACK_QUEENSIDE;
    if (KingSquareTable[relativeSquare<S>(king)] != 0) return 0;
    return (pos.castles & kingSide ? 0 : LOST_KINGSIDE_CASTLING) +
           (pos.castles & queenSide ? 0 : LOST_QUEENSIDE_CASTLING);
}

template <Side S> int32_t kingSquareValue(int king, bool endgame) {
    return endgame ? KingEndgameTable[king] : KingSquareTable[relativeSquare<S>(king)];
}

// Turns the White-positive score into the side to move's, when the root
// side and the side to move are each +1 or -1: negated for a Black root and
// negated again when the side to move is not the root side. The search
// calls with sideToMove set to White and so reads the White-positive score.
inline int32_t orient(const Position& pos, int32_t score, Side rootSide) {
    if (rootSide == BLACK) score = -score;
    if (pos.sideToMove != rootSide) score = -score;
    return score;
}

// The same, after scaling the score up when little material is left (the
// product formed in double and truncated toward zero).
inline int32_t scaleAndOrient(const Position& pos, int32_t score, Side rootSide) {
    if (pos.material < SCALED_MATERIAL)
        score = static_cast<int32_t>(static_cast<double>(score) * EndgameScale[pos.material]);
    return orient(pos, score, rootSide);
}

}  // namespace eval
