#include "tune/marlin.h"

#include <bit>
#include <cstdlib>

#include "util/bytes.h"

namespace {

constexpr uint8_t BLACK_TO_MOVE_BIT = 0x80;
constexpr uint8_t NO_EN_PASSANT = 64;

// The right a rook that may still castle gives from engine square sq in a
// standard position (h1, a1, h8, a8); 0 off the corners.
CastleRights cornerRight(int sq) {
    switch (sq) {
        case 63: return WHITE_KINGSIDE;
        case 56: return WHITE_QUEENSIDE;
        case 7: return BLACK_KINGSIDE;
        case 0: return BLACK_QUEENSIDE;
        default: return 0;
    }
}

// The right the man on engine square sq castles with; 0 for none. In a
// standard position the rooks castle from the corners, in a Chess960 one
// from the files the position names.
CastleRights castlingRight(const Position& pos, int sq) {
    if (!pos.chess960) return pos.castles & cornerRight(sq);
    for (CastleRights right : {WHITE_KINGSIDE, WHITE_QUEENSIDE, BLACK_KINGSIDE, BLACK_QUEENSIDE})
        if ((pos.castles & right) && castleRookSquare(pos, right) == sq) return right;
    return 0;
}

// A Chess960 castling rook's right, from its square and its king's file
// (the king on the same back rank), with its file in castleRookFiles.
void addChess960Rook(Position& pos, int sq, Piece rook) {
    int side = rook > 0 ? 0 : 1, base = BACK_RANK_BASE[side], file = sq - base;
    if (sq < base || sq >= base + 8) return;  // a rook off its back rank castles no more
    int kingFile = -1;
    for (int f = 0; f < 8; ++f)
        if (pos.board[base + f] == (rook > 0 ? KING : -KING)) kingFile = f;
    if (kingFile < 0 || file == kingFile) return;
    bool queenside = file < kingFile;
    pos.castles |=
        side == 0 ? (queenside ? WHITE_QUEENSIDE : WHITE_KINGSIDE) : (queenside ? BLACK_QUEENSIDE : BLACK_KINGSIDE);
    int shift = queenside ? CASTLE_FILE_BITS : 0;
    pos.castleRookFiles[side] = static_cast<uint8_t>((pos.castleRookFiles[side] & ~(0xF << shift)) | file << shift);
}

uint8_t enPassantByte(const Position& pos) {
    return enPassantCapturable(pos) ? static_cast<uint8_t>(recordSquare(pos.epSquare)) : NO_EN_PASSANT;
}

}  // namespace

PackedPosition packPosition(const Position& pos, int halfmoveClock, int fullmoveNumber, int16_t whiteScore,
                            uint8_t result) {
    PackedPosition out{};
    // Step 1. The occupancy, and one code per man in rising record order.
    uint64_t occupied = 0;
    for (int sq = 0; sq < 64; ++sq)
        if (pos.board[sq] != EMPTY) occupied |= uint64_t{1} << recordSquare(sq);
    putLittleEndian(&out[0], occupied, 8);
    int index = 0;
    for (int r = 0; r < 64; ++r) {
        if (!(occupied >> r & 1)) continue;
        int sq = recordSquare(r);
        Piece piece = pos.board[sq];
        uint8_t code = std::abs(piece) == ROOK && castlingRight(pos, sq) ? CASTLING_ROOK_CODE
                                                                         : static_cast<uint8_t>(kindIndex(piece));
        if (piece < 0) code |= BLACK_CODE;
        out[8 + index / 2] |= static_cast<uint8_t>(code << (4 * (index % 2)));
        ++index;
    }

    // Step 2. Side, en passant, counters, score and result.
    out[24] = static_cast<uint8_t>((pos.sideToMove == BLACK ? BLACK_TO_MOVE_BIT : 0) | enPassantByte(pos));
    out[25] = static_cast<uint8_t>(halfmoveClock);
    putLittleEndian(&out[26], static_cast<uint16_t>(fullmoveNumber), 2);
    putLittleEndian(&out[28], static_cast<uint16_t>(whiteScore), 2);
    out[PACKED_RESULT_OFFSET] = result;
    out[31] = 0;
    return out;
}

Position unpackPosition(const PackedPosition& r, bool chess960) {
    Position pos{};
    for (Piece& square : pos.board) square = EMPTY;
    forEachPackedMan(r, [&](int sq, Piece piece, int) { pos.board[sq] = piece; });
    pos.chess960 = chess960 ? 1 : 0;
    forEachPackedMan(r, [&](int sq, Piece piece, int code) {
        if ((code & 7) != CASTLING_ROOK_CODE) return;
        if (chess960) addChess960Rook(pos, sq, piece);
        else pos.castles |= cornerRight(sq);
    });
    pos.sideToMove = r[24] & BLACK_TO_MOVE_BIT ? BLACK : WHITE;
    int ep = r[24] & ~BLACK_TO_MOVE_BIT;
    pos.epSquare = static_cast<Square>(ep < NO_EN_PASSANT ? recordSquare(ep) : NO_SQUARE);
    rebuildPosition(pos);
    return pos;
}

int16_t whiteScoreOf(const PackedPosition& r) { return static_cast<int16_t>(getLittleEndian(&r[28], 2)); }

bool packedRecordIsSound(const PackedPosition& record) {
    constexpr int MIN_MEN = 2;
    constexpr int UNUSED_KIND = 7;
    if (record[PACKED_RESULT_OFFSET] > RESULT_WHITE_WINS) return false;
    int men = std::popcount(getLittleEndian(&record[0], 8));
    if (men < MIN_MEN || men > PACKED_MAX_MEN) return false;
    int kings[2] = {0, 0};
    bool codesOfMen = true;
    forEachPackedMan(record, [&](int, Piece piece, int code) {
        if ((code & 7) == UNUSED_KIND) codesOfMen = false;
        if (piece == KING || piece == -KING) ++kings[piece == KING ? 0 : 1];
    });
    return codesOfMen && kings[0] == 1 && kings[1] == 1;
}
