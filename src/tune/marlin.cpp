/*
 * Turns a position into a 32-byte training record and back, building each multi-byte field by
 * shifts so that the byte order of the machine does not matter. Packing first gathers the occupied
 * squares, then writes one code per man in that same order, so the decoder can match codes to
 * squares by counting. Castling rights travel as a special rook code on the corner squares, and
 * both directions use one corner table, so they agree on which rook carries which right.
 */
#include "tune/marlin.h"

#include <cstdlib>

namespace {

constexpr uint8_t BLACK_TO_MOVE_BIT = 0x80;
constexpr uint8_t NO_EN_PASSANT = 64;

// The right a rook that may still castle gives from engine square sq (h1,
// a1, h8, a8); 0 off the corners.
CastleRights cornerRight(int sq) {
    switch (sq) {
        case 63: return WHITE_KINGSIDE;
        case 56: return WHITE_QUEENSIDE;
        case 7: return BLACK_KINGSIDE;
        case 0: return BLACK_QUEENSIDE;
        default: return 0;
    }
}

// True when the man on engine square sq is a rook that may still castle.
bool castlingRook(const Position& pos, int sq) { return (pos.castles & cornerRight(sq)) != 0; }

uint8_t enPassantByte(const Position& pos) {
    if (pos.epSquare >= 64) return NO_EN_PASSANT;
    // Looks back from the target: the squares a Black pawn there would attack are those from which
    // a White pawn can take on it. The test above must come first, as a value of 64 or more is no
    // index into these tables.
    Bitboard takers = pos.sideToMove == WHITE ? BlackPawnAttacks[pos.epSquare] & pos.whitePawns
                                              : WhitePawnAttacks[pos.epSquare] & pos.blackPawns;
    return takers ? static_cast<uint8_t>(recordSquare(pos.epSquare)) : NO_EN_PASSANT;
}

}  // namespace

PackedPosition packPosition(const Position& pos, int halfmoveClock, int fullmoveNumber, int16_t whiteScore,
                            uint8_t result) {
    PackedPosition out{};
    // Step 1. The occupancy, and one code per man in rising record order.
    uint64_t occupied = 0;
    for (int sq = 0; sq < 64; ++sq)
        if (pos.board[sq] != EMPTY) occupied |= uint64_t{1} << recordSquare(sq);
    for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(occupied >> (8 * i));
    int index = 0;
    for (int r = 0; r < 64; ++r) {
        if (!(occupied >> r & 1)) continue;
        int sq = recordSquare(r);
        Piece piece = pos.board[sq];
        uint8_t code = castlingRook(pos, sq) && std::abs(piece) == ROOK ? CASTLING_ROOK_CODE
                                                                        : static_cast<uint8_t>(kindIndex(piece));
        if (piece < 0) code |= BLACK_CODE;
        // Man 2 goes to the low half of byte 9, man 3 to its high half. The position may hold at
        // most 32 men, as a 33rd code would fall on byte 24.
        out[8 + index / 2] |= static_cast<uint8_t>(code << (4 * (index % 2)));
        ++index;
    }

    // Step 2. Side, en passant, counters, score and result.
    out[24] = static_cast<uint8_t>((pos.sideToMove == BLACK ? BLACK_TO_MOVE_BIT : 0) | enPassantByte(pos));
    out[25] = static_cast<uint8_t>(halfmoveClock);
    out[26] = static_cast<uint8_t>(fullmoveNumber);
    out[27] = static_cast<uint8_t>(fullmoveNumber >> 8);
    // A score of -100 is 0xFF9C here, stored as 0x9C then 0xFF; whiteScoreOf joins them to 65436,
    // which its cast makes -100 again.
    uint16_t score = static_cast<uint16_t>(whiteScore);
    out[28] = static_cast<uint8_t>(score);
    out[29] = static_cast<uint8_t>(score >> 8);
    out[PACKED_RESULT_OFFSET] = result;
    out[31] = 0;
    return out;
}

Position unpackPosition(const PackedPosition& r) {
    Position pos{};
    for (Piece& square : pos.board) square = EMPTY;
    forEachPackedMan(r, [&](int sq, Piece piece, int code) {
        pos.board[sq] = piece;
        // The rights start at 0 and come from these codes alone; off the corners the code adds
        // nothing.
        if ((code & 7) == CASTLING_ROOK_CODE) pos.castles |= cornerRight(sq);
    });
    pos.sideToMove = r[24] & BLACK_TO_MOVE_BIT ? BLACK : WHITE;
    int ep = r[24] & ~BLACK_TO_MOVE_BIT;
    pos.epSquare = static_cast<Square>(ep < NO_EN_PASSANT ? recordSquare(ep) : NO_SQUARE);
    rebuildPosition(pos);
    return pos;
}

int16_t whiteScoreOf(const PackedPosition& r) { return static_cast<int16_t>(r[28] | (r[29] << 8)); }
