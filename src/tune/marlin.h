// The training-data record the community's network trainers read (the
// "marlinformat" of marlinflow, which bullet also reads): 32 bytes a
// position, every field little-endian, written byte by byte.
//
//   bytes  0..7   occupancy, bit i for square i with a1 = 0, b1 = 1 ... h8 = 63
//   bytes  8..23  one 4-bit code per occupied square, in rising square order;
//                 code i sits in byte 8 + i / 2, the low half for even i.
//                 The code is the kind (pawn 0, knight 1, bishop 2, rook 3,
//                 queen 4, king 5, a rook that may still castle 6) plus 8
//                 for Black; unused halves are 0
//   byte  24      side to move in bit 7 (1: Black), the en-passant square
//                 (a1 = 0 numbering) in bits 0..6, 64 when there is none
//   byte  25      halfmove clock (plies since the last capture or pawn move)
//   bytes 26..27  fullmove number
//   bytes 28..29  the search's score, signed centipawns from White's view
//   byte  30      the game's result from White's view: 0 lost, 1 drawn, 2 won
//   byte  31      unused, 0
//
// The engine numbers squares from a8 = 0, so square s is s ^ 56 here. An
// en-passant square is written only when a pawn of the side to move stands
// ready to take there, the same rule as the engine's FEN output.
#pragma once

#include <array>
#include <cstdint>

#include "board/position.h"
#include "util/bytes.h"

constexpr int PACKED_POSITION_BYTES = 32;
using PackedPosition = std::array<uint8_t, PACKED_POSITION_BYTES>;

// The result byte.
constexpr uint8_t RESULT_BLACK_WINS = 0;
constexpr uint8_t RESULT_DRAW = 1;
constexpr uint8_t RESULT_WHITE_WINS = 2;

// The byte offset of the result in a record: the generator fills it in
// once the game is over.
constexpr int PACKED_RESULT_OFFSET = 30;

constexpr int PACKED_MAX_MEN = 32;  // the codes of at most 32 men fit
constexpr uint8_t CASTLING_ROOK_CODE = 6;
constexpr uint8_t BLACK_CODE = 8;

// The engine's square (a8 = 0) in the record's numbering (a1 = 0), and back.
constexpr int recordSquare(int sq) { return sq ^ 56; }

// Calls visit(square, piece, code) for each man of a record in rising record
// order: the engine's square (a8 = 0), the man (EMPTY for an unused code)
// and its 4-bit code.
template <typename Visit> void forEachPackedMan(const PackedPosition& r, Visit visit) {
    static constexpr Piece KINDS[8] = {PAWN, KNIGHT, BISHOP, ROOK, QUEEN, KING, ROOK, EMPTY};
    uint64_t occupied = getLittleEndian(&r[0], 8);
    for (int n = 0; occupied && n < PACKED_MAX_MEN; ++n, occupied &= occupied - 1) {
        int code = (r[8 + n / 2] >> (4 * (n & 1))) & 15;
        Piece kind = KINDS[code & 7];
        visit(recordSquare(__builtin_ctzll(occupied)), static_cast<Piece>(code & BLACK_CODE ? -kind : kind), code);
    }
}

// The record of `pos` with its counters, White's score and the result. A
// Chess960 position's castling rooks are marked on whatever squares they
// stand; the record itself does not say that the position is one.
PackedPosition packPosition(const Position& pos, int halfmoveClock, int fullmoveNumber, int16_t whiteScore,
                            uint8_t result);

// True when the record can be a position: a result of 0, 1 or 2, two to
// 32 men with the codes of men, and one king a side. Any other 32 bytes
// (another kind of file read as records) are not training data.
bool packedRecordIsSound(const PackedPosition& record);

// The position a record describes, castling with the rooks that may still
// castle: from the standard corners, or in a Chess960 position from their
// files (the king between them on the same rank); its score from White's view.
Position unpackPosition(const PackedPosition& record, bool chess960 = false);
int16_t whiteScoreOf(const PackedPosition& record);
