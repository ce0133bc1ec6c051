/*
 * Computes the redundant part of a position (bitboards, rotated occupancies, king squares,
 * material sums and hash key) from its board and side to move. One routine does this for
 * rebuilding in place, for computing a fresh key and for the consistency check; the latter two run
 * it on a copy, so the caller's position stays unchanged. Two further functions count the moves
 * since the last capture or pawn move and explain why a position cannot be played.
 */
#include "board/position.h"

#include <bit>

namespace {

// Fills every field derived from board and sideToMove.
void deriveFields(Position& p) {
    p.materialsc = p.material = 0;
    // A position without a king (only "setboard" can make one) gets NO_SQUARE,
    // the value that means "no king" everywhere, rather than square a8.
    p.whiteKing = p.blackKing = NO_SQUARE;
    p.whitePieces = p.whiteQueens = p.whiteRooks = p.whiteBishops = p.whiteKnights = p.whitePawns = 0;
    p.blackPieces = p.blackQueens = p.blackRooks = p.blackBishops = p.blackKnights = p.blackPawns = 0;
    p.rot90 = p.rotDiagA = p.rotDiagB = 0;
    p.hashKey = 0;
    for (int s = 0; s < 64; ++s) {
        Piece piece = p.board[s];
        if (piece == EMPTY) continue;
        p.materialsc += PieceValue[piece];
        (piece > 0 ? p.whitePieces : p.blackPieces) |= BitMask[s];
        // Adding 9 turns codes from -9 (black king) upward into indexes from 0; a null entry means
        // the code has no bitboard to fill.
        if (auto kind = PieceBoardByCode[piece + 9]) p.*kind |= BitMask[s];
        int kindCode = piece > 0 ? piece : -piece;
        // Counts men other than pawns and kings, whatever their value; materialsc holds the signed
        // values.
        if (kindCode != PAWN && kindCode != KING) ++p.material;
        if (piece == KING) p.whiteKing = static_cast<Square>(s);
        if (piece == -KING) p.blackKing = static_cast<Square>(s);
        p.hashKey += pieceKey(piece, s);
    }
    if (p.chess960) p.hashKey += castleFilesKey(p);
    // Needs the piece sets filled by the loop above.
    forEachSquare(occupancy(p), [&p](int s) {
        p.rot90 |= BitMask[Rot90Index[s]];
        p.rotDiagA |= BitMask[RotDiagAIndex[s]];
        p.rotDiagB |= BitMask[RotDiagBIndex[s]];
    });
    // Comes after every addition to the key, since adding an odd number would flip bit 0, which is
    // 1 with White to move.
    setSideBit(p);
}

}  // namespace

void rebuildPosition(Position& p) { deriveFields(p); }

uint64_t computeKey(const Position& p) {
    Position copy = p;
    deriveFields(copy);
    return copy.hashKey;
}

int32_t fiftyMoveCount(const GameRecord& game) {
    // Walks back from the newest move. With gamePly 5 and a pawn move between entries 2 and 3, k =
    // 4 and k = 3 pass and k = 2 returns 2.
    for (int32_t k = game.gamePly - 1, count = 0; k >= 0; --k, ++count) {
        const Position& before = game.gameHistory[k];
        const Position& after = k + 1 < game.gamePly ? game.gameHistory[k + 1] : game.gamePosition;
        // A capture or a pawn move: the count starts again after it.
        if (before.whitePawns != after.whitePawns || before.blackPawns != after.blackPawns ||
            std::popcount(occupancy(before)) != std::popcount(occupancy(after)))
            return count;
    }
    // No move of the game reset the count, so the starting position's own count is added.
    return game.gamePly + game.startFiftyCount;
}

std::string unplayableReason(const Position& p) {
    int kings[2] = {0, 0};
    for (Piece piece : p.board)
        if (piece == KING || piece == -KING) ++kings[piece > 0 ? 0 : 1];
    for (int side = 0; side < 2; ++side)
        if (kings[side] != 1)
            return std::string(side == 0 ? "White" : "Black") + " has " +
                   (kings[side] == 0 ? std::string("no king") : std::to_string(kings[side]) + " kings");
    constexpr Bitboard BACK_RANKS = 0xFFull | 0xFFull << 56;  // ranks 8 and 1
    // Reads the pawn bitboards, not the board, so the derived fields must be current.
    if ((p.whitePawns | p.blackPawns) & BACK_RANKS) return "a pawn stands on the first or last rank";
    return "";
}

// Even with checkKey false, the key's side bit must match the side to move.
bool positionIsOk(const Position& p, bool checkKey) {
    Position fresh = p;
    deriveFields(fresh);
    return p.whiteKing == fresh.whiteKing && p.blackKing == fresh.blackKing && p.materialsc == fresh.materialsc &&
           p.material == fresh.material && p.whitePieces == fresh.whitePieces && p.whiteQueens == fresh.whiteQueens &&
           p.whiteRooks == fresh.whiteRooks && p.whiteBishops == fresh.whiteBishops &&
           p.whiteKnights == fresh.whiteKnights && p.whitePawns == fresh.whitePawns &&
           p.blackPieces == fresh.blackPieces && p.blackQueens == fresh.blackQueens &&
           p.blackRooks == fresh.blackRooks && p.blackBishops == fresh.blackBishops &&
           p.blackKnights == fresh.blackKnights && p.blackPawns == fresh.blackPawns && p.rot90 == fresh.rot90 &&
           p.rotDiagA == fresh.rotDiagA && p.rotDiagB == fresh.rotDiagB &&
           (p.hashKey & 1) == (p.sideToMove == WHITE ? 1u : 0u) && (!checkKey || p.hashKey == fresh.hashKey) &&
           p.chess960 <= 1 && (p.chess960 || (p.castleRookFiles[0] == 0 && p.castleRookFiles[1] == 0));
}
