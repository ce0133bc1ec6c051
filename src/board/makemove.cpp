#include "board/makemove.h"

#include <cassert>
#include <cstdlib>
#include <new>

namespace {

// Castling rights kept when a man leaves square a and when one enters square
// b: a corner loses its rook's right either way, and leaving e1 or e8 loses
// both rights of that side.
constexpr auto rightsKeptFrom = table_rules::build<CastleRights, 65>([](int s) {
    switch (s) {
        case 0: return 15 & ~BLACK_QUEENSIDE;
        case 7: return 15 & ~BLACK_KINGSIDE;
        case 56: return 15 & ~WHITE_QUEENSIDE;
        case 63: return 15 & ~WHITE_KINGSIDE;
        case 4: return 15 & ~(BLACK_KINGSIDE | BLACK_QUEENSIDE);
        case 60: return 15 & ~(WHITE_KINGSIDE | WHITE_QUEENSIDE);
        default: return 15;
    }
});
// Single-bit masks of each square in the three rotated boards; NO_SQUARE has none.
constexpr auto bitOf = [](int index) { return index == 64 ? 0ull : 1ull << index; };
constexpr auto Rot90Mask = table_rules::build<Bitboard, 65>([](int s) { return bitOf(Rot90Index[s]); });
constexpr auto DiagAMask = table_rules::build<Bitboard, 65>([](int s) { return bitOf(RotDiagAIndex[s]); });
constexpr auto DiagBMask = table_rules::build<Bitboard, 65>([](int s) { return bitOf(RotDiagBIndex[s]); });

constexpr auto rightsKeptTo =
    table_rules::build<CastleRights, 65>([](int s) { return s == 4 || s == 60 ? 15 : rightsKeptFrom[s]; });

// The body of movePiece, inlined into makeMove, the engine's hottest path.
__attribute__((always_inline)) inline void moveMan(Position& pos, int a, int b, Piece piece) {
    pos.rot90 = (pos.rot90 & ~Rot90Mask[a]) | Rot90Mask[b];
    pos.rotDiagA = (pos.rotDiagA & ~DiagAMask[a]) | DiagAMask[b];
    pos.rotDiagB = (pos.rotDiagB & ~DiagBMask[a]) | DiagBMask[b];
    Bitboard& colour = piece > 0 ? pos.whitePieces : pos.blackPieces;
    colour = (colour & ~BitMask[a]) | BitMask[b];
    if (piece == KING || piece == -KING) {
        (piece > 0 ? pos.whiteKing : pos.blackKing) = static_cast<Square>(b);
    } else {
        Bitboard& kind = pos.*PieceBoardByCode[piece + 9];
        kind = (kind & ~BitMask[a]) | BitMask[b];
        if (b == NO_SQUARE && piece != PAWN && piece != -PAWN) --pos.material;
    }
    pos.hashKey -= pieceKey(piece, a);
    if (b != NO_SQUARE) pos.hashKey += pieceKey(piece, b);
    pos.castles &= rightsKeptFrom[a] & rightsKeptTo[b];
}

void placeAndMove(Position& pos, int from, int to, Piece piece) {
    pos.board[to] = piece;
    pos.board[from] = EMPTY;
    moveMan(pos, from, to, piece);
}

void captureOn(Position& pos, int sq) {
    Piece captured = pos.board[sq];
    if (captured == EMPTY) return;
    pos.materialsc -= PieceValue[captured];
    moveMan(pos, sq, NO_SQUARE, captured);
}

Piece promotedPiece(uint8_t flags, Side side) {
    if (flags & MF_PROMO_QUEEN) return QUEEN * side;
    if (flags & MF_PROMO_ROOK) return ROOK * side;
    if (flags & MF_PROMO_BISHOP) return BISHOP * side;
    return KNIGHT * side;
}

void makeCastling(Position& pos, uint8_t flags) {
    bool black = flags & MF_BLACK, queenside = flags & MF_QUEENSIDE;
    int base = black ? 0 : 56;
    Piece king = black ? -KING : KING, rook = black ? -ROOK : ROOK;
    int kingFrom = base + 4, kingTo = base + (queenside ? 2 : 6);
    int rookFrom = base + (queenside ? 0 : 7), rookTo = base + (queenside ? 3 : 5);
    pos.board[rookFrom] = pos.board[kingFrom] = EMPTY;
    pos.board[kingTo] = king;
    pos.board[rookTo] = rook;
    moveMan(pos, rookFrom, rookTo, rook);
    moveMan(pos, kingFrom, kingTo, king);
    pos.castles &= black ? ~(BLACK_KINGSIDE | BLACK_QUEENSIDE) : ~(WHITE_KINGSIDE | WHITE_QUEENSIDE);
}

// The rights a Chess960 position keeps after `piece` went from `from` to
// `to`, from those it had before the move: a king that moves gives up both
// of its side's, and a move from or onto a castling rook's home square (the
// rook leaving, or taken there) that rook's. Set once per move, over what
// the standard tables left; out of line, so that the standard path stays
// as small as it was.
__attribute__((noinline)) void settleChess960Rights(Position& pos, CastleRights before, int from, int to, Piece piece) {
    CastleRights kept = before;
    if (piece == KING) kept &= ~(WHITE_KINGSIDE | WHITE_QUEENSIDE);
    if (piece == -KING) kept &= ~(BLACK_KINGSIDE | BLACK_QUEENSIDE);
    for (CastleRights right : {WHITE_KINGSIDE, WHITE_QUEENSIDE, BLACK_KINGSIDE, BLACK_QUEENSIDE}) {
        int rook = castleRookSquare(pos, right);
        if ((kept & right) && (rook == from || rook == to)) kept &= ~right;
    }
    pos.castles = kept;
}

// Takes a man off square s or puts one on it: every bitboard and the key
// change, the mailbox and the king square do not.
void toggleMan(Position& pos, int s, Piece piece, bool place) {
    pos.rot90 ^= Rot90Mask[s];
    pos.rotDiagA ^= DiagAMask[s];
    pos.rotDiagB ^= DiagBMask[s];
    (piece > 0 ? pos.whitePieces : pos.blackPieces) ^= BitMask[s];
    if (auto kind = PieceBoardByCode[piece + 9]) pos.*kind ^= BitMask[s];
    if (place) pos.hashKey += pieceKey(piece, s);
    else pos.hashKey -= pieceKey(piece, s);
}

// Chess960 castling: the king goes to the g- or c-file and its rook next to
// it on the inner side, wherever both started. The two men may land on each
// other's squares, so both leave before either lands. The move's squares are
// not read: the right's rook is known to the position.
void makeChess960Castling(Position& pos, uint8_t flags) {
    bool black = flags & MF_BLACK, queenside = flags & MF_QUEENSIDE;
    CastleRights right =
        black ? (queenside ? BLACK_QUEENSIDE : BLACK_KINGSIDE) : (queenside ? WHITE_QUEENSIDE : WHITE_KINGSIDE);
    int base = BACK_RANK_BASE[black ? 1 : 0];
    Piece king = black ? -KING : KING, rook = black ? -ROOK : ROOK;
    int kingFrom = black ? pos.blackKing : pos.whiteKing, rookFrom = castleRookSquare(pos, right);
    int kingTo = base + (queenside ? 2 : 6), rookTo = base + (queenside ? 3 : 5);
    toggleMan(pos, kingFrom, king, false);
    toggleMan(pos, rookFrom, rook, false);
    toggleMan(pos, kingTo, king, true);
    toggleMan(pos, rookTo, rook, true);
    pos.board[rookFrom] = pos.board[kingFrom] = EMPTY;
    pos.board[kingTo] = king;
    pos.board[rookTo] = rook;
    (black ? pos.blackKing : pos.whiteKing) = static_cast<Square>(kingTo);
    pos.castles &= black ? ~(BLACK_KINGSIDE | BLACK_QUEENSIDE) : ~(WHITE_KINGSIDE | WHITE_QUEENSIDE);
}

}  // namespace

void movePiece(Position& pos, int a, int b, Piece piece) { moveMan(pos, a, b, piece); }

bool resetsFiftyCount(const Position& pos, Move m) {
    if (m.flags & MF_CASTLE) return false;  // a Chess960 castling names its own rook's square
    return std::abs(pos.board[m.from]) == PAWN || pos.board[m.to] != EMPTY;
}

void makeMove(SearchState& st, Move m) {
    Position& pos = st.pos;
    assert(st.itcount >= 0 && st.itcount < MAX_PLY);
    assert((m.flags & MF_CASTLE) || (m.from < 64 && m.to < 64 && pos.board[m.from] != EMPTY));
    int f = m.from, t = m.to;
    Piece p = f < 64 ? pos.board[f] : EMPTY;
    st.plyHistory[st.itcount] = pos;
    st.pathKeys[st.itcount] = searchKey(pos);
    st.fiftyCounts[st.itcount + 1] = resetsFiftyCount(pos, m) ? 0 : st.fiftyCounts[st.itcount] + 1;
    ++st.itcount;

    if (m.flags == 0) {
        captureOn(pos, t);
        placeAndMove(pos, f, t, p);
        if (p == PAWN && t == f - 16) pos.epSquare = static_cast<Square>(f - 8);
        else if (p == -PAWN && t == f + 16) pos.epSquare = static_cast<Square>(f + 8);
        else pos.epSquare = NO_EP_SQUARE;
    } else if (m.flags >= MF_PROMOTION) {
        Side side = p > 0 ? WHITE : BLACK;
        movePiece(pos, f, NO_SQUARE, PAWN * side);
        Piece promoted = promotedPiece(m.flags, side);
        pos.materialsc += PieceValue[promoted] - PieceValue[PAWN * side];
        ++pos.material;
        captureOn(pos, t);
        placeAndMove(pos, f, t, promoted);
        pos.epSquare = NO_EP_SQUARE;
    } else if (m.flags & MF_CASTLE) {
        if (pos.chess960) makeChess960Castling(pos, m.flags);
        else makeCastling(pos, m.flags);
        pos.epSquare = NO_EP_SQUARE;
    } else if (m.flags & MF_EN_PASSANT) {
        int victim = pos.sideToMove == WHITE ? t + 8 : t - 8;
        Piece pawn = pos.sideToMove == WHITE ? -PAWN : PAWN;
        pos.materialsc -= PieceValue[pawn];
        movePiece(pos, victim, NO_SQUARE, pawn);
        pos.board[f] = EMPTY;
        pos.board[t] = p;
        pos.board[victim] = EMPTY;
        movePiece(pos, f, t, p);
        pos.epSquare = NO_EP_SQUARE;
    } else {
        pos.epSquare = NO_EP_SQUARE;
    }
    if (pos.chess960) [[unlikely]]
        settleChess960Rights(pos, st.plyHistory[st.itcount - 1].castles, f, t, p);

    pos.sideToMove = -pos.sideToMove;
    setSideBit(pos);
    assert(positionIsOk(pos, false));
}

void makeNullMove(SearchState& st) {
    Position& pos = st.pos;
    assert(st.itcount >= 0 && st.itcount < MAX_PLY);
    st.plyHistory[st.itcount] = pos;
    st.pathKeys[st.itcount] = searchKey(pos);
    st.fiftyCounts[st.itcount + 1] = st.fiftyCounts[st.itcount] + 1;
    ++st.itcount;
    pos.epSquare = NO_EP_SQUARE;
    pos.sideToMove = -pos.sideToMove;
    setSideBit(pos);
}

void takeBack(SearchState& st) {
    --st.itcount;
    st.pos = st.plyHistory[st.itcount];
    assert(positionIsOk(st.pos, false));
}

bool appendGameMove(GameRecord& game, Move m) {
    if (static_cast<size_t>(game.gamePly) >= game.gameHistory.size()) {
        try {
            game.gameHistory.resize(game.gameHistory.size() * 2);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    const Position& before = game.gamePosition;
    // A Chess960 castling names its own rook's square, which it does not take.
    bool chess960Castling = before.chess960 && (m.flags & MF_CASTLE);
    if (m.to < 64 && before.board[m.to] != EMPTY && !chess960Castling) game.lastCaptureIndex = game.gamePly;
    game.gameHistory[game.gamePly] = before;
    // A game move is not part of any search line: it is made on a state of
    // its own, and a search that it interrupts unwinds undisturbed.
    SearchState line;
    setRoot(line, before);
    makeMove(line, m);
    game.gamePosition = line.pos;
    ++game.gamePly;
    return true;
}
