/*
 * Finds which enemy men a side's men of one kind attack, and whether a set of squares is free of
 * enemy attack. The target maps share one loop, which joins the attack sets of the men and masks
 * each with the squares that count. Slider sets come from the header's rotated-board lookups, and
 * nothing is kept between calls.
 */
#include "board/attacks.h"

namespace {

// The union of attack(s) & keep over the men of a bitboard.
template <typename Attack> Bitboard unionOver(Bitboard men, Bitboard keep, Attack attack) {
    // A side with no men of the kind gets 0.
    Bitboard targets = 0;
    forEachSquare(men, [&](int s) { targets |= attack(s) & keep; });
    return targets;
}

}  // namespace

Bitboard pawnTargets(const Position& pos, Side side) {
    // Only capture diagonals are looked up, and the mask holds enemy men, so an en-passant square,
    // being empty, is not a target.
    if (side == WHITE) return unionOver(pos.whitePawns, pos.blackPieces, [](int s) { return WhitePawnAttacks[s]; });
    return unionOver(pos.blackPawns, pos.whitePieces, [](int s) { return BlackPawnAttacks[s]; });
}

Bitboard knightTargets(const Position& pos, Side side) {
    Bitboard enemy = side == WHITE ? pos.blackPieces : pos.whitePieces;
    return unionOver(side == WHITE ? pos.whiteKnights : pos.blackKnights, enemy,
                     [](int s) { return KnightAttacks[s]; });
}

Bitboard bishopTargets(const Position& pos, Side side) {
    Bitboard enemy = side == WHITE ? pos.blackPieces : pos.whitePieces;
    return unionOver(side == WHITE ? pos.whiteBishops : pos.blackBishops, enemy,
                     [&pos](int s) { return bishopAttacks(pos, s); });
}

Bitboard rookTargets(const Position& pos, Side side) {
    Bitboard enemy = side == WHITE ? pos.blackPieces : pos.whitePieces;
    return unionOver(side == WHITE ? pos.whiteRooks : pos.blackRooks, enemy,
                     [&pos](int s) { return rookAttacks(pos, s); });
}

Bitboard queenTargets(const Position& pos, Side side) {
    Bitboard enemy = side == WHITE ? pos.blackPieces : pos.whitePieces;
    return unionOver(side == WHITE ? pos.whiteQueens : pos.blackQueens, enemy,
                     [&pos](int s) { return queenAttacks(pos, s); });
}

Bitboard queenReach(const Position& pos, Side side) {
    // A slider line ends on the first man it meets, of either colour; ~own drops the side's own
    // men there and keeps empty squares and captures.
    Bitboard own = side == WHITE ? pos.whitePieces : pos.blackPieces;
    return unionOver(side == WHITE ? pos.whiteQueens : pos.blackQueens, ~own,
                     [&pos](int s) { return queenAttacks(pos, s); });
}

bool castlePathSafe(const Position& pos, Side side, Bitboard squares) {
    // Every square of the set is the king's own square or an empty one, so
    // "attacked by a man of the other side" is exactly its attacker set.
    Side them = side == BLACK ? WHITE : BLACK;
    bool safe = true;
    // The lambda cannot stop the walk, so `safe` spares the remaining squares the attacker lookup
    // once one is attacked. An empty set gives true.
    forEachSquare(squares, [&](int s) {
        if (safe && attackersOf(pos, them, s)) safe = false;
    });
    return safe;
}
