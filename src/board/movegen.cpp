/*
 * Builds lists of pseudo-legal moves for a position and tests single moves for legality. The
 * generators, templates on the side, mask attack tables or slider lines with the squares allowed
 * to them, and their results pass through appendScored, which puts each move with its score into
 * the MoveList. They take the SearchState as const and may yield moves that leave the mover's own
 * king attacked. keepsKingSafe settles that by making the move and taking it back, and
 * hasLegalMove, isLegalMove and firstLegalMove rest on it.
 */
#include "board/movegen.h"

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/ordering.h"

namespace {

constexpr uint8_t PromotionOrder[4] = {MF_PROMO_QUEEN, MF_PROMO_ROOK, MF_PROMO_KNIGHT, MF_PROMO_BISHOP};

// One move per target, highest target first.
void appendTargets(const SearchState& st, MoveList& list, int from, Bitboard targets) {
    forEachSquare(targets, [&](int to) {
        // Flag 0 serves quiet moves and captures alike: makeMove finds the captured man by looking
        // at the target square.
        appendScored(st, list, Move{static_cast<uint8_t>(from), static_cast<uint8_t>(to), 0});
    });
}

// The mask `allowed` decides what kind of list results: all but the side's own men gives quiet
// moves and captures, the enemy men alone give captures. Slider lines end on the first occupied
// square whatever its colour, so without the mask a man could take its own side's men.
template <typename Attack>
void genPieceMoves(const SearchState& st, MoveList& list, Bitboard men, Bitboard allowed, Attack attack) {
    forEachSquare(men, [&](int s) { appendTargets(st, list, s, attack(s) & allowed); });
}

// The slider attacks of a position, as the generators pass them on.
struct RookLines {
    const Position& pos;
    Bitboard operator()(int s) const { return rookAttacks(pos, s); }
};
struct BishopLines {
    const Position& pos;
    Bitboard operator()(int s) const { return bishopAttacks(pos, s); }
};
struct QueenLines {
    const Position& pos;
    Bitboard operator()(int s) const { return queenAttacks(pos, s); }
};

// White's geometry with a8 = 0: White moves towards smaller squares.
template <Side S> constexpr int Forward = S == WHITE ? -8 : 8;
// White promotes on squares 0 to 7, Black on 56 to 63.
template <Side S> constexpr int LastRankLow = S == WHITE ? 0 : 56;  // first square of the promotion rank

// En-passant captures of the pawn on s, then its other targets with the
// four promotions (queen, rook, knight, bishop) on the last rank.
template <Side S> void appendPawnMoves(const SearchState& st, MoveList& list, int s, Bitboard targets) {
    // Towards the h-file the capture square is s - 7 for White and s + 9 for
    // Black; towards the a-file s - 9 and s + 7. White tries the h-file side
    // first, Black the a-file side.
    constexpr int firstStep = S == WHITE ? -7 : 7, secondStep = S == WHITE ? -9 : 9;
    // Files on which a step would wrap round the board edge. A white pawn on h6 (23) gives 23 - 7
    // = 16, which is a6, and one on a4 (32) gives 32 - 9 = 23, which is h6; neither is a diagonal
    // step.
    constexpr int firstBadFile = S == WHITE ? 7 : 0, secondBadFile = S == WHITE ? 0 : 7;
    const Square epSquare = st.pos.epSquare;
    auto from = static_cast<uint8_t>(s);
    // The en-passant square is empty, so a mask of enemy men can never supply this capture. It is
    // added here for the full and the capture lists alike, and its flag tells makeMove to remove
    // the pawn behind the square.
    if (epSquare == s + firstStep && FileOf[s] != firstBadFile)
        appendScored(st, list, Move{from, epSquare, MF_EN_PASSANT});
    if (epSquare == s + secondStep && FileOf[s] != secondBadFile)
        appendScored(st, list, Move{from, epSquare, MF_EN_PASSANT});
    forEachSquare(targets, [&](int t) {
        auto to = static_cast<uint8_t>(t);
        if (t >= LastRankLow<S> && t < LastRankLow<S> + 8) {
            for (uint8_t promotion : PromotionOrder) appendScored(st, list, Move{from, to, promotion});
        } else {
            appendScored(st, list, Move{from, to, 0});
        }
    });
}

// The squares of one rank from a to b, both included.
Bitboard rankSpan(int a, int b) {
    int low = a < b ? a : b, high = a < b ? b : a;
    // Starting from 2 rather than 1 keeps both ends in the span: 60 to 62 gives (2 << 2) - 1 = 7,
    // shifted to bits 60, 61 and 62. Equal squares give one bit.
    return ((2ull << (high - low)) - 1) << low;
}

// Chess960 castling, kingside first: every square between the king and its
// target and between the rook and its target holds nothing but these two
// men, and no square the king stands on, crosses or reaches is attacked.
// The move carries the king's square and the rook's.
template <Side S> void genChess960Castling(const SearchState& st, MoveList& list) {
    const Position& pos = st.pos;
    constexpr int base = S == WHITE ? 56 : 0;
    constexpr CastleRights rights[2] = {S == WHITE ? WHITE_KINGSIDE : BLACK_KINGSIDE,
                                        S == WHITE ? WHITE_QUEENSIDE : BLACK_QUEENSIDE};
    constexpr uint8_t colourFlag = S == WHITE ? 0 : MF_BLACK;
    int king = kingOf<S>(pos);
    for (CastleRights right : rights) {
        if (!(pos.castles & right)) continue;
        bool queenside = castleIsQueenside(right);
        int rook = castleRookSquare(pos, right);
        int kingTo = base + (queenside ? 2 : 6), rookTo = base + (queenside ? 3 : 5);
        Bitboard kingPath = rankSpan(king, kingTo);
        // The castling men may stand in each other's way, so they do not count as obstacles. With
        // the king on f1 and the rook on g1, kingside castling swaps them, and both spans cover
        // just those two squares.
        Bitboard others = occupancy(pos) & ~(BitMask[king] | BitMask[rook]);
        if ((kingPath | rankSpan(rook, rookTo)) & others) continue;
        // This test sees the position before castling, with the rook still at home. With a white
        // king on c1, its rook on b1 and a black rook on a1, the check appears only once the b1
        // rook has gone; keepsKingSafe finds it by playing the move.
        if (!castlePathSafe(pos, S, kingPath)) continue;
        uint8_t flags = MF_CASTLE | colourFlag | (queenside ? MF_QUEENSIDE : 0);
        // The target holds the mover's own rook, so code that reads a capture from an occupied
        // target must test MF_CASTLE first, as resetsFiftyCount does.
        appendScored(st, list, Move{static_cast<uint8_t>(king), static_cast<uint8_t>(rook), flags});
    }
}

template <Side S> const Bitboard* PawnAttackTable = S == WHITE ? WhitePawnAttacks : BlackPawnAttacks;
template <Side S> const Bitboard* PawnPushTable = S == WHITE ? WhitePawnPushes : BlackPawnPushes;

}  // namespace

// An unordered list scores every move 0 and skips the scoring work. Otherwise the state's own
// moveScorer is used when one is set, and scoreMove when it is null.
void appendScored(const SearchState& st, MoveList& list, Move m) {
    list.append(m, list.unordered ? 0 : st.moveScorer ? st.moveScorer(st, m, list.quietsDeferred) : scoreMove(st, m));
}

template <Side S> void genQueenMoves(const SearchState& st, MoveList& list) {
    genPieceMoves(st, list, queensOf<S>(st.pos), ~piecesOf<S>(st.pos), QueenLines{st.pos});
}

template <Side S> void genKnightMoves(const SearchState& st, MoveList& list) {
    genPieceMoves(st, list, knightsOf<S>(st.pos), ~piecesOf<S>(st.pos), [](int s) { return KnightAttacks[s]; });
}

template <Side S> void genRookMoves(const SearchState& st, MoveList& list) {
    genPieceMoves(st, list, rooksOf<S>(st.pos), ~piecesOf<S>(st.pos), RookLines{st.pos});
}

template <Side S> void genBishopMoves(const SearchState& st, MoveList& list) {
    genPieceMoves(st, list, bishopsOf<S>(st.pos), ~piecesOf<S>(st.pos), BishopLines{st.pos});
}

template <Side S> void genKingMoves(const SearchState& st, MoveList& list) {
    // Attacked squares are not left out here; keepsKingSafe rejects such king moves later. A
    // captured king has no moves.
    Square king = kingOf<S>(st.pos);
    if (king != NO_SQUARE) appendTargets(st, list, king, KingAttacks[king] & ~piecesOf<S>(st.pos));
}

template <Side S> void genPawnMoves(const SearchState& st, MoveList& list) {
    const Position& pos = st.pos;
    Bitboard occ = occupancy(pos), enemy = piecesOf<-S>(pos);
    forEachSquare(pawnsOf<S>(pos), [&](int s) {
        // The push table holds the double step too, and masking with the empty squares alone would
        // let a pawn jump: with a man on e3, a pawn on e2 would still keep e4. The range test
        // keeps the board lookup in bounds for a pawn on its last rank.
        int front = s + Forward<S>;
        // The double step needs both squares in front empty.
        Bitboard pushes = front >= 0 && front < 64 && pos.board[front] == EMPTY ? PawnPushTable<S>[s] & ~occ : 0;
        appendPawnMoves<S>(st, list, s, pushes | (PawnAttackTable<S>[s] & enemy));
    });
}

// Captures that promote and en-passant captures are included; a promotion by a plain push is not.
template <Side S> void genPawnCaptures(const SearchState& st, MoveList& list) {
    Bitboard enemy = piecesOf<-S>(st.pos);
    forEachSquare(pawnsOf<S>(st.pos), [&](int s) { appendPawnMoves<S>(st, list, s, PawnAttackTable<S>[s] & enemy); });
}

template <Side S> void genRookCaptures(const SearchState& st, MoveList& list) {
    genPieceMoves(st, list, rooksOf<S>(st.pos), piecesOf<-S>(st.pos), RookLines{st.pos});
}

template <Side S> void genBishopCaptures(const SearchState& st, MoveList& list) {
    genPieceMoves(st, list, bishopsOf<S>(st.pos), piecesOf<-S>(st.pos), BishopLines{st.pos});
}

template <Side S> void genQueenCaptures(const SearchState& st, MoveList& list) {
    genPieceMoves(st, list, queensOf<S>(st.pos), piecesOf<-S>(st.pos), QueenLines{st.pos});
}

template <Side S> void genCastling(const SearchState& st, MoveList& list) {
    const Position& pos = st.pos;
    // Squares as seen from White; Black's are the same files on rank 8.
    constexpr int base = S == WHITE ? 56 : 0;
    constexpr int b = base + 1, c = base + 2, d = base + 3, e = base + 4, f = base + 5, g = base + 6;
    constexpr CastleRights kingside = S == WHITE ? WHITE_KINGSIDE : BLACK_KINGSIDE;
    constexpr CastleRights queenside = S == WHITE ? WHITE_QUEENSIDE : BLACK_QUEENSIDE;
    // A standard castling move carries this code as both from and to, not the king's squares.
    // makeCastling works out the real squares from the flags, so the two fields must not be read
    // as board squares.
    constexpr uint8_t code = S == WHITE ? 1 : 2, colourFlag = S == WHITE ? 0 : MF_BLACK;
    // This branch comes before the e-file test because a Chess960 king may start on another file.
    if (pos.chess960) return genChess960Castling<S>(st, list);
    if (kingOf<S>(pos) != e) return;
    auto empty = [&pos](int sq) { return pos.board[sq] == EMPTY; };
    // The rook's presence is not tested: the right vouches for it, since moveMan clears the right
    // as soon as a man leaves or enters the rook's corner. The three squares tested for attack are
    // where the king stands, crosses and lands.
    if ((pos.castles & kingside) && empty(f) && empty(g) &&
        castlePathSafe(pos, S, BitMask[e] | BitMask[f] | BitMask[g]))
        appendScored(st, list, Move{code, code, static_cast<uint8_t>(MF_CASTLE | colourFlag)});
    // The king never crosses the b-file square, so only its emptiness counts.
    if ((pos.castles & queenside) && empty(b) && empty(c) && empty(d) &&
        castlePathSafe(pos, S, BitMask[c] | BitMask[d] | BitMask[e]))
        appendScored(st, list, Move{code, code, static_cast<uint8_t>(MF_CASTLE | colourFlag | MF_QUEENSIDE)});
}

// The generator templates are defined in a source file, so other source files can link only to the
// instantiations listed here. A new generator meant for use elsewhere needs its own line.
#define QUIB_INSTANTIATE(S)                                            \
    template void genQueenMoves<S>(const SearchState&, MoveList&);     \
    template void genKnightMoves<S>(const SearchState&, MoveList&);    \
    template void genPawnMoves<S>(const SearchState&, MoveList&);      \
    template void genRookMoves<S>(const SearchState&, MoveList&);      \
    template void genBishopMoves<S>(const SearchState&, MoveList&);    \
    template void genCastling<S>(const SearchState&, MoveList&);       \
    template void genKingMoves<S>(const SearchState&, MoveList&);      \
    template void genPawnCaptures<S>(const SearchState&, MoveList&);   \
    template void genRookCaptures<S>(const SearchState&, MoveList&);   \
    template void genBishopCaptures<S>(const SearchState&, MoveList&); \
    template void genQueenCaptures<S>(const SearchState&, MoveList&);
QUIB_INSTANTIATE(WHITE)
QUIB_INSTANTIATE(BLACK)
#undef QUIB_INSTANTIATE

namespace {

// The order of these calls is the order of the moves in an unsorted list, which hasLegalMove and
// isLegalMove scan from the front.
template <Side S> void generateFull(const SearchState& st, MoveList& list) {
    genQueenMoves<S>(st, list);
    genKnightMoves<S>(st, list);
    genPawnMoves<S>(st, list);
    genRookMoves<S>(st, list);
    genBishopMoves<S>(st, list);
    genCastling<S>(st, list);
    genKingMoves<S>(st, list);
}

template <Side S> void generateCapturesOf(const SearchState& st, MoveList& list) {
    Bitboard enemy = piecesOf<-S>(st.pos);
    Square king = kingOf<S>(st.pos);
    if (king != NO_SQUARE) appendTargets(st, list, king, KingAttacks[king] & enemy);
    genPieceMoves(st, list, knightsOf<S>(st.pos), enemy, [](int s) { return KnightAttacks[s]; });
    genPawnCaptures<S>(st, list);
    genRookCaptures<S>(st, list);
    genBishopCaptures<S>(st, list);
    genQueenCaptures<S>(st, list);
}

}  // namespace

// A side that is neither WHITE nor BLACK adds nothing to the list, whereas generateCaptures takes
// any value other than WHITE as Black.
void generateMoves(const SearchState& st, Side side, MoveList& list) {
    if (side == WHITE) generateFull<WHITE>(st, list);
    else if (side == BLACK) generateFull<BLACK>(st, list);
}

void generateCaptures(const SearchState& st, Side side, MoveList& list) {
    if (side == WHITE) generateCapturesOf<WHITE>(st, list);
    else generateCapturesOf<BLACK>(st, list);
}

// Works from the target maps without building or scoring a list. A capture that would expose the
// side's own king counts as well.
bool anyCapture(const Position& pos, Side side) {
    Square king = side == WHITE ? pos.whiteKing : pos.blackKing;
    Bitboard enemy = side == WHITE ? pos.blackPieces : pos.whitePieces;
    Bitboard kingTargets = king != NO_SQUARE ? KingAttacks[king] & enemy : 0;
    return (kingTargets | pawnTargets(pos, side) | knightTargets(pos, side) | bishopTargets(pos, side) |
            rookTargets(pos, side) | queenTargets(pos, side)) != 0;
}

MoveList generateAllMoves(const SearchState& st) {
    MoveList list;
    generateMoves(st, st.pos.sideToMove, list);
    return list;
}

bool keepsKingSafe(SearchState& st, Move m) {
    // makeMove flips the side to move, so the mover is noted first. The move also needs a free
    // entry in the ply history: itcount must be below MAX_PLY.
    Side mover = st.pos.sideToMove;
    makeMove(st, m);
    bool safe = !inCheck(st.pos, mover);
    takeBack(st);
    return safe;
}

// `side` must be the side to move, because keepsKingSafe tests the king of st.pos.sideToMove. The
// scan stops at the first legal move, so scores would be wasted work.
bool hasLegalMove(SearchState& st, Side side) {
    MoveList list;
    list.unordered = true;
    generateMoves(st, side, list);
    for (int i = 0; i < list.count; ++i)
        if (keepsKingSafe(st, list.moves[i])) return true;
    return false;
}

bool isLegalMove(SearchState& st, Move m) {
    if (isEmpty(m)) return false;
    MoveList list;
    list.unordered = true;
    generateMoves(st, st.pos.sideToMove, list);
    for (int i = 0; i < list.count; ++i) {
        // makeMove does not ask whether a man can move that way, so the move must first match a
        // generated one; only then is the king test meaningful.
        if (sameMove(list.moves[i], m)) return keepsKingSafe(st, m);
    }
    return false;
}

// Unlike the two tests above, this one needs the scores, since the sorted order decides which
// legal move comes first. NO_MOVE means that the side to move is mated or stalemated.
Move firstLegalMove(SearchState& st) {
    MoveList list = generateAllMoves(st);
    sortMoves(list);
    for (int i = 0; i < list.count; ++i)
        if (isLegalMove(st, list.moves[i])) return list.moves[i];
    return NO_MOVE;
}
