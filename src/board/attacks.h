// Attack maps and check tests on the working position `pos`.
//
// Slider lines are read from the rotated occupancy boards: one shift, one
// mask and one table load per line. Each line includes the first occupied
// square in each direction and never the slider's own square. A king on
// NO_SQUARE (captured inside the quiescence search) neither attacks nor is
// attacked. Nothing here changes any state.
#pragma once

#include "board/position.h"

inline Bitboard rankAttacks(int s) {
    return RankAttacks[s][(occupancy(pos) >> RankShift[s]) & 255];
}
inline Bitboard fileAttacks(int s) {
    return FileAttacks[s][(pos.rot90 >> RankShift[Rot90Index[s]]) & 255];
}
inline Bitboard diagAAttacks(int s) {
    return DiagAttacksA[s][(pos.rotDiagA >> DiagShiftA[s]) & DiagMaskA[s]];
}
inline Bitboard diagBAttacks(int s) {
    return DiagAttacksB[s][(pos.rotDiagB >> DiagShiftB[s]) & DiagMaskB[s]];
}
inline Bitboard rookAttacks(int s) { return rankAttacks(s) | fileAttacks(s); }
inline Bitboard bishopAttacks(int s) { return diagAAttacks(s) | diagBAttacks(s); }
inline Bitboard queenAttacks(int s) { return rookAttacks(s) | bishopAttacks(s); }

// Target maps: the enemy men that the side's men of one kind attack.
Bitboard pawnTargets(Side side);
Bitboard knightTargets(Side side);
Bitboard bishopTargets(Side side);
Bitboard rookTargets(Side side);
Bitboard queenTargets(Side side);
// Every square the side's queens reach except the side's own men.
Bitboard queenReach(Side side);

// The men of `side` that attack square s, whatever stands on s.
template <Side S>
inline Bitboard attackersOf(int s) {
    const Bitboard* ownPawnAttackers = S == WHITE ? BlackPawnAttacks : WhitePawnAttacks;
    return (bishopAttacks(s) & (bishopsOf<S>(pos) | queensOf<S>(pos))) |
           (rookAttacks(s) & (rooksOf<S>(pos) | queensOf<S>(pos))) |
           (KingAttacks[s] & BitMask[kingOf<S>(pos)]) |
           (ownPawnAttackers[s] & pawnsOf<S>(pos)) |
           (KnightAttacks[s] & knightsOf<S>(pos));
}

inline Bitboard attackersOf(Side side, int s) {
    return side == BLACK ? attackersOf<BLACK>(s) : attackersOf<WHITE>(s);
}

// 1 when the king of `side` is attacked by the other side; -1 tests the
// black king, any other value the white king.
inline int inCheck(Side side) {
    if (side == BLACK) return pos.blackKing != NO_SQUARE && attackersOf<WHITE>(pos.blackKing) != 0;
    return pos.whiteKing != NO_SQUARE && attackersOf<BLACK>(pos.whiteKing) != 0;
}

// True when no square of `squares` is attacked by the side opposite to
// `side` (-1 asks about Black castling, any other value about White).
bool castlePathSafe(Side side, Bitboard squares);
