// The board vocabulary shared by every module: squares, pieces, sides,
// castling rights, bitboards, moves, move lists and the Position record.
//
// Squares run in reading order from White's side: a8 = 0, h8 = 7, a1 = 56,
// h1 = 63, so White's pawns move towards smaller indices. Pieces are signed
// codes, positive for White. A Position is one flat record of plain values:
// copy-make saves and restores it with a single block copy, so it must stay
// trivially copyable and free of padding (take-back is checked byte for byte).
#pragma once

#include <cstdint>
#include <type_traits>

using Square = uint8_t;
using Piece = int8_t;
using Side = int8_t;
using CastleRights = uint8_t;
using Bitboard = uint64_t;

constexpr Square NO_SQUARE = 64;
constexpr Square NO_EP_SQUARE = 100;  // what make-move writes when no en-passant capture is possible

constexpr Side WHITE = 1;
constexpr Side BLACK = -1;

constexpr Piece EMPTY = 0;
constexpr Piece PAWN = 1;
constexpr Piece KNIGHT = 3;
constexpr Piece BISHOP = 4;
constexpr Piece ROOK = 5;
constexpr Piece QUEEN = 8;
constexpr Piece KING = 9;

// A piece's kind counted from 0, whatever its colour: pawn 0, knight 1,
// bishop 2, rook 3, queen 4, king 5 (the order of the training records and
// of the network's inputs).
constexpr int kindIndex(Piece piece) {
    switch (piece < 0 ? -piece : piece) {
        case PAWN: return 0;
        case KNIGHT: return 1;
        case BISHOP: return 2;
        case ROOK: return 3;
        case QUEEN: return 4;
        default: return 5;
    }
}

constexpr CastleRights WHITE_KINGSIDE = 1;
constexpr CastleRights WHITE_QUEENSIDE = 2;
constexpr CastleRights BLACK_KINGSIDE = 4;
constexpr CastleRights BLACK_QUEENSIDE = 8;

// Move flag bits.
constexpr uint8_t MF_CASTLE = 1;
constexpr uint8_t MF_BLACK = 2;
constexpr uint8_t MF_QUEENSIDE = 4;
constexpr uint8_t MF_EN_PASSANT = 8;
constexpr uint8_t MF_PROMO_QUEEN = 16;
constexpr uint8_t MF_PROMO_ROOK = 32;
constexpr uint8_t MF_PROMO_KNIGHT = 64;
constexpr uint8_t MF_PROMO_BISHOP = 128;
constexpr uint8_t MF_PROMOTION = MF_PROMO_QUEEN;  // flags of this value or more mark a promotion

// A move: origin, target, flags. Castling moves made by the generators carry
// the codes 1 (White) or 2 (Black) in both squares, except in a Chess960
// position, where they carry the king's square and its rook's square (the
// king "takes" its own rook); a from byte of 101 marks the empty move,
// whatever the other two bytes hold.
constexpr uint8_t EMPTY_MOVE = 101;

struct Move {
    uint8_t from, to, flags;

    friend constexpr bool operator==(const Move&, const Move&) = default;
};

constexpr Move NO_MOVE = {EMPTY_MOVE, 0, 0};

constexpr bool isEmpty(Move m) { return m.from == EMPTY_MOVE; }

// The biggest list a position can need: 218 legal moves are possible and a
// few more pseudo-legal ones. An append beyond the capacity is dropped.
constexpr int MAX_MOVES = 256;

struct MoveList {
    Move moves[MAX_MOVES];
    int32_t scores[MAX_MOVES];
    uint16_t count = 0;
    bool unordered = false;  // set by callers that never sort (perft): moves get score 0
    // Set by the modern search's move loop: quiet moves without a bonus get
    // QUIET_PENDING, and their history scores only once the loop reaches them.
    bool quietsDeferred = false;

    void append(Move m, int32_t score) {
        if (count < MAX_MOVES) {
            moves[count] = m;
            scores[count] = score;
            ++count;
        }
    }
};

struct Position {
    Piece board[64];
    int32_t materialsc;  // sum of PieceValue over every man, kings included; White minus Black
    int32_t material;    // knights, bishops, rooks and queens of both colours
    Square whiteKing;    // NO_SQUARE once captured inside the search
    Square blackKing;
    Square epSquare;  // 64 or more: no en-passant capture
    CastleRights castles;
    Side sideToMove;
    // Chess960 castling: when chess960 is 1, the castling rooks' home files,
    // per side (0 White, 1 Black), the kingside rook's in bits 0-3 and the
    // queenside rook's in bits 4-7; a right's king stands on its home square
    // as long as the right lasts. Both bytes are 0 in a standard position,
    // whose castling squares are fixed. (They fill what was padding: the
    // record has no hidden bytes.)
    uint8_t castleRookFiles[2];
    uint8_t chess960;
    Bitboard whitePieces, whiteQueens, whiteRooks, whiteBishops, whiteKnights, whitePawns;
    Bitboard blackPieces, blackQueens, blackRooks, blackBishops, blackKnights, blackPawns;
    Bitboard rot90, rotDiagA, rotDiagB;  // all men, permuted by the rotation index tables
    uint64_t hashKey;
};

static_assert(sizeof(Move) == 3);
static_assert(std::is_trivially_copyable_v<Position>);
static_assert(std::has_unique_object_representations_v<Position>);
