// Attack maps and check tests on a position.
//
// Slider lines are read from the rotated occupancy boards: one shift, one
// mask and one table load per line. Each line includes the first occupied
// square in each direction and never the slider's own square. A king on
// NO_SQUARE (captured inside the quiescence search) neither attacks nor is
// attacked. Nothing here changes any state.
#pragma once

#include "board/position.h"

inline Bitboard rankAttacks(const Position& pos, int s) {
    return RankAttacks[s][(occupancy(pos) >> RankShift[s]) & 255];
}
inline Bitboard fileAttacks(const Position& pos, int s) {
    return FileAttacks[s][(pos.rot90 >> RankShift[Rot90Index[s]]) & 255];
}
inline Bitboard diagAAttacks(const Position& pos, int s) {
    return DiagAttacksA[s][(pos.rotDiagA >> DiagShiftA[s]) & DiagMaskA[s]];
}
inline Bitboard diagBAttacks(const Position& pos, int s) {
    return DiagAttacksB[s][(pos.rotDiagB >> DiagShiftB[s]) & DiagMaskB[s]];
}
inline Bitboard rookAttacks(const Position& pos, int s) { return rankAttacks(pos, s) | fileAttacks(pos, s); }
inline Bitboard bishopAttacks(const Position& pos, int s) { return diagAAttacks(pos, s) | diagBAttacks(pos, s); }
inline Bitboard queenAttacks(const Position& pos, int s) { return rookAttacks(pos, s) | bishopAttacks(pos, s); }

// Target maps: the enemy men that the side's men of one kind attack.
Bitboard pawnTargets(const Position& pos, Side side);
Bitboard knightTargets(const Position& pos, Side side);
Bitboard bishopTargets(const Position& pos, Side side);
Bitboard rookTargets(const Position& pos, Side side);
Bitboard queenTargets(const Position& pos, Side side);
// Every square the side's queens reach except the side's own men.
Bitboard queenReach(const Position& pos, Side side);

// The men of `side` that attack square s, whatever stands on s.
template <Side S> inline Bitboard attackersOf(const Position& pos, int s) {
    const Bitboard* ownPawnAttackers = S == WHITE ? BlackPawnAttacks : WhitePawnAttacks;
    return (bishopAttacks(pos, s) & (bishopsOf<S>(pos) | queensOf<S>(pos))) |
           (rookAttacks(pos, s) & (rooksOf<S>(pos) | queensOf<S>(pos))) | (KingAttacks[s] & BitMask[kingOf<S>(pos)]) |
           (ownPawnAttackers[s] & pawnsOf<S>(pos)) | (KnightAttacks[s] & knightsOf<S>(pos));
}

inline Bitboard attackersOf(const Position& pos, Side side, int s) {
    return side == BLACK ? attackersOf<BLACK>(pos, s) : attackersOf<WHITE>(pos, s);
}

// 1 when the king of `side` is attacked by the other side; -1 tests the
// black king, any other value the white king.
inline int inCheck(const Position& pos, Side side) {
    if (side == BLACK) return pos.blackKing != NO_SQUARE && attackersOf<WHITE>(pos, pos.blackKing) != 0;
    return pos.whiteKing != NO_SQUARE && attackersOf<BLACK>(pos, pos.whiteKing) != 0;
}

// True when no square of `squares` is attacked by the side opposite to
// `side` (-1 asks about Black castling, any other value about White).
bool castlePathSafe(const Position& pos, Side side, Bitboard squares);
