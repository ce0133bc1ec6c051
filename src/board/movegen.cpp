#include "board/movegen.h"

#include "board/attacks.h"
#include "board/makemove.h"
#include "search/ordering.h"

namespace {

constexpr uint8_t PromotionOrder[4] = {MF_PROMO_QUEEN, MF_PROMO_ROOK, MF_PROMO_KNIGHT, MF_PROMO_BISHOP};

// One move per target, highest target first.
void appendTargets(MoveList& list, int from, Bitboard targets) {
    forEachSquare(targets, [&](int to) {
        appendScored(list, Move{static_cast<uint8_t>(from), static_cast<uint8_t>(to), 0});
    });
}

template <typename Attack>
void genPieceMoves(MoveList& list, Bitboard men, Bitboard allowed, Attack attack) {
    forEachSquare(men, [&](int s) { appendTargets(list, s, attack(s) & allowed); });
}

// White's geometry with a8 = 0: White moves towards smaller squares.
template <Side S> constexpr int Forward = S == WHITE ? -8 : 8;
template <Side S> constexpr int LastRankLow = S == WHITE ? 0 : 56;  // first square of the promotion rank

// En-passant captures of the pawn on s, then its other targets with the
// four promotions (queen, rook, knight, bishop) on the last rank.
template <Side S>
void appendPawnMoves(MoveList& list, int s, Bitboard targets) {
    // Towards the h-file the capture square is s - 7 for White and s + 9 for
    // Black; towards the a-file s - 9 and s + 7. White tries the h-file side
    // first, Black the a-file side.
    constexpr int firstStep = S == WHITE ? -7 : 7, secondStep = S == WHITE ? -9 : 9;
    constexpr int firstBadFile = S == WHITE ? 7 : 0, secondBadFile = S == WHITE ? 0 : 7;
    auto from = static_cast<uint8_t>(s);
    if (pos.epSquare == s + firstStep && FileOf[s] != firstBadFile)
        appendScored(list, Move{from, pos.epSquare, MF_EN_PASSANT});
    if (pos.epSquare == s + secondStep && FileOf[s] != secondBadFile)
        appendScored(list, Move{from, pos.epSquare, MF_EN_PASSANT});
    forEachSquare(targets, [&](int t) {
        auto to = static_cast<uint8_t>(t);
        if (t >= LastRankLow<S> && t < LastRankLow<S> + 8) {
            for (uint8_t promotion : PromotionOrder) appendScored(list, Move{from, to, promotion});
        } else {
            appendScored(list, Move{from, to, 0});
        }
    });
}

template <Side S> const Bitboard* PawnAttackTable = S == WHITE ? WhitePawnAttacks : BlackPawnAttacks;
template <Side S> const Bitboard* PawnPushTable = S == WHITE ? WhitePawnPushes : BlackPawnPushes;

}  // namespace

void appendScored(MoveList& list, Move m) { list.append(m, list.unordered ? 0 : scoreMove(m)); }

template <Side S>
void genQueenMoves(MoveList& list) {
    genPieceMoves(list, queensOf<S>(pos), ~piecesOf<S>(pos), queenAttacks);
}

template <Side S>
void genKnightMoves(MoveList& list) {
    genPieceMoves(list, knightsOf<S>(pos), ~piecesOf<S>(pos), [](int s) { return KnightAttacks[s]; });
}

template <Side S>
void genRookMoves(MoveList& list) {
    genPieceMoves(list, rooksOf<S>(pos), ~piecesOf<S>(pos), rookAttacks);
}

template <Side S>
void genBishopMoves(MoveList& list) {
    genPieceMoves(list, bishopsOf<S>(pos), ~piecesOf<S>(pos), bishopAttacks);
}

template <Side S>
void genKingMoves(MoveList& list) {
    Square king = kingOf<S>(pos);
    if (king != NO_SQUARE) appendTargets(list, king, KingAttacks[king] & ~piecesOf<S>(pos));
}

template <Side S>
void genPawnMoves(MoveList& list) {
    Bitboard occ = occupancy(pos), enemy = piecesOf<-S>(pos);
    forEachSquare(pawnsOf<S>(pos), [&](int s) {
        int front = s + Forward<S>;
        // The double step needs both squares in front empty.
        Bitboard pushes = front >= 0 && front < 64 && pos.board[front] == EMPTY ? PawnPushTable<S>[s] & ~occ : 0;
        appendPawnMoves<S>(list, s, pushes | (PawnAttackTable<S>[s] & enemy));
    });
}

template <Side S>
void genPawnCaptures(MoveList& list) {
    Bitboard enemy = piecesOf<-S>(pos);
    forEachSquare(pawnsOf<S>(pos), [&](int s) { appendPawnMoves<S>(list, s, PawnAttackTable<S>[s] & enemy); });
}

template <Side S>
void genRookCaptures(MoveList& list) {
    genPieceMoves(list, rooksOf<S>(pos), piecesOf<-S>(pos), rookAttacks);
}

template <Side S>
void genBishopCaptures(MoveList& list) {
    genPieceMoves(list, bishopsOf<S>(pos), piecesOf<-S>(pos), bishopAttacks);
}

template <Side S>
void genQueenCaptures(MoveList& list) {
    genPieceMoves(list, queensOf<S>(pos), piecesOf<-S>(pos), queenAttacks);
}

template <Side S>
void genCastling(MoveList& list) {
    // Squares as seen from White; Black's are the same files on rank 8.
    constexpr int base = S == WHITE ? 56 : 0;
    constexpr int b = base + 1, c = base + 2, d = base + 3, e = base + 4, f = base + 5, g = base + 6;
    constexpr CastleRights kingside = S == WHITE ? WHITE_KINGSIDE : BLACK_KINGSIDE;
    constexpr CastleRights queenside = S == WHITE ? WHITE_QUEENSIDE : BLACK_QUEENSIDE;
    constexpr uint8_t code = S == WHITE ? 1 : 2, colourFlag = S == WHITE ? 0 : MF_BLACK;
    if (kingOf<S>(pos) != e) return;
    auto empty = [](int sq) { return pos.board[sq] == EMPTY; };
    if ((pos.castles & kingside) && empty(f) && empty(g) &&
        castlePathSafe(S, BitMask[e] | BitMask[f] | BitMask[g]))
        appendScored(list, Move{code, code, static_cast<uint8_t>(MF_CASTLE | colourFlag)});
    // The king never crosses the b-file square, so only its emptiness counts.
    if ((pos.castles & queenside) && empty(b) && empty(c) && empty(d) &&
        castlePathSafe(S, BitMask[c] | BitMask[d] | BitMask[e]))
        appendScored(list, Move{code, code, static_cast<uint8_t>(MF_CASTLE | colourFlag | MF_QUEENSIDE)});
}

#define QUIB_INSTANTIATE(S)                                 \
    template void genQueenMoves<S>(MoveList&);      \
    template void genKnightMoves<S>(MoveList&);     \
    template void genPawnMoves<S>(MoveList&);       \
    template void genRookMoves<S>(MoveList&);       \
    template void genBishopMoves<S>(MoveList&);     \
    template void genCastling<S>(MoveList&);        \
    template void genKingMoves<S>(MoveList&);       \
    template void genPawnCaptures<S>(MoveList&);    \
    template void genRookCaptures<S>(MoveList&);    \
    template void genBishopCaptures<S>(MoveList&);  \
    template void genQueenCaptures<S>(MoveList&);
QUIB_INSTANTIATE(WHITE)
QUIB_INSTANTIATE(BLACK)
#undef QUIB_INSTANTIATE

namespace {

template <Side S>
void generateFull(MoveList& list) {
    genQueenMoves<S>(list);
    genKnightMoves<S>(list);
    genPawnMoves<S>(list);
    genRookMoves<S>(list);
    genBishopMoves<S>(list);
    genCastling<S>(list);
    genKingMoves<S>(list);
}

}  // namespace

void generateMoves(Side side, MoveList& list) {
    if (side == WHITE) generateFull<WHITE>(list);
    else if (side == BLACK) generateFull<BLACK>(list);
}

MoveList generateAllMoves() {
    MoveList list;
    generateMoves(pos.sideToMove, list);
    return list;
}

bool hasLegalMove(Side side) {
    MoveList list;
    list.unordered = true;
    generateMoves(side, list);
    for (int i = 0; i < list.count; ++i) {
        makeMove(list.moves[i]);
        bool legal = !inCheck(side);
        takeBack();
        if (legal) return true;
    }
    return false;
}

bool isLegalMove(Move m) {
    if (isEmpty(m)) return false;
    MoveList list;
    list.unordered = true;
    generateMoves(pos.sideToMove, list);
    for (int i = 0; i < list.count; ++i) {
        Move g = list.moves[i];
        bool same = (m.flags & MF_CASTLE) ? g.flags == m.flags : g == m;
        if (!same) continue;
        Side mover = pos.sideToMove;
        makeMove(m);
        bool legal = !inCheck(mover);
        takeBack();
        return legal;
    }
    return false;
}
