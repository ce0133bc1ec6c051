// The position record's derived fields, its keys and checks, and the game
// record.
//
// A Position is one flat record (types.h). rebuildPosition derives every
// redundant field from the mailbox and the side to move; make-move keeps
// them up to date incrementally (makemove.h). The working position of a
// search, with the line of positions that led to it, lives in SearchState
// (state.h). The game record keeps whole positions: gameHistory[k] is the
// game position before game move k.
//
// Invariants of a consistent position (positionIsOk): every bitboard agrees
// with the mailbox, the rotated boards hold exactly the occupied squares,
// the material counters and king squares agree with the mailbox, and bit 0
// of hashKey is set exactly when White is to move. The key is the wrapping
// sum of the piece keys, except after a promotion played by makeMove, which
// leaves it short by the key of the new piece on the promotion's from-square.
// Castling rights and the en-passant square are not part of hashKey (the
// book files are keyed by it); searchKey adds them for the table and the
// repetition test. A Chess960 position's key also holds a key of its
// castling rooks' files, the same for the whole game, so that one set of
// rights over different rooks is never the same position.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/tables.h"
#include "board/types.h"

constexpr int MAX_PLY = 51;              // per-ply storage for plies 0..50
constexpr int GAME_HISTORY_SIZE = 1024;  // game plies the record has room for at first; it grows
constexpr int FIFTY_MOVE_PLIES = 100;    // plies without a capture or pawn move that draw by rule

// The game so far: the current game position, the position before each
// game move, the number of moves, the game ply of the last capture (the
// repetition test looks no further back), and the fifty-move count of the
// game's first position (a FEN's half-move clock). A game of any length
// fits: the history grows when a move needs more room.
struct GameRecord {
    Position gamePosition;
    std::vector<Position> gameHistory = std::vector<Position>(GAME_HISTORY_SIZE);
    int32_t gamePly = 0;
    int32_t lastCaptureIndex = 0;
    int32_t startFiftyCount = 0;
};

// A new game record from `start`, with no moves played.
inline void resetGame(GameRecord& game, const Position& start, int32_t fiftyCount = 0) {
    game.gamePosition = start;
    game.gamePly = game.lastCaptureIndex = 0;
    game.startFiftyCount = fiftyCount;
}

// The plies since the game's last capture or pawn move, counting from the
// first position's own count when the game has had none.
int32_t fiftyMoveCount(const GameRecord& game);

// Derives every redundant field of `p` from board and sideToMove; leaves
// board, sideToMove, castles, epSquare and the Chess960 fields as they are.
void rebuildPosition(Position& p);

// The key a position's men sum to (with the side bit), as rebuildPosition computes it.
uint64_t computeKey(const Position& p);

// Why the board cannot play from the position, or an empty text when it
// can: each side needs exactly one king, and no pawn may stand on the
// first or last rank. A FEN can describe anything; every text from outside
// passes this test before it is played (fenProblem in board/fen.h asks more
// of a UCI position).
std::string unplayableReason(const Position& p);
inline bool positionIsPlayable(const Position& p) { return unplayableReason(p).empty(); }

// Consistency check for debug and test builds. The key is compared with a
// fresh sum only when checkKey is set (see the promotion exception above).
bool positionIsOk(const Position& p, bool checkKey);

// The piece bitboard of each piece code, indexed by code + 9; kings and the
// unused codes have none.
inline constexpr Bitboard Position::*PieceBoardByCode[19] = {nullptr,
                                                             &Position::blackQueens,
                                                             nullptr,
                                                             nullptr,
                                                             &Position::blackRooks,
                                                             &Position::blackBishops,
                                                             &Position::blackKnights,
                                                             nullptr,
                                                             &Position::blackPawns,
                                                             nullptr,
                                                             &Position::whitePawns,
                                                             nullptr,
                                                             &Position::whiteKnights,
                                                             &Position::whiteBishops,
                                                             &Position::whiteRooks,
                                                             nullptr,
                                                             nullptr,
                                                             &Position::whiteQueens,
                                                             nullptr};

// Colour-specific parts of a position, for code written once per side.
template <Side S> inline Bitboard piecesOf(const Position& p) { return S == WHITE ? p.whitePieces : p.blackPieces; }
template <Side S> inline Bitboard pawnsOf(const Position& p) { return S == WHITE ? p.whitePawns : p.blackPawns; }
template <Side S> inline Bitboard knightsOf(const Position& p) { return S == WHITE ? p.whiteKnights : p.blackKnights; }
template <Side S> inline Bitboard bishopsOf(const Position& p) { return S == WHITE ? p.whiteBishops : p.blackBishops; }
template <Side S> inline Bitboard rooksOf(const Position& p) { return S == WHITE ? p.whiteRooks : p.blackRooks; }
template <Side S> inline Bitboard queensOf(const Position& p) { return S == WHITE ? p.whiteQueens : p.blackQueens; }
template <Side S> inline Square kingOf(const Position& p) { return S == WHITE ? p.whiteKing : p.blackKing; }

// Bit 0 of the key follows the side to move: set for White.
inline void setSideBit(Position& p) {
    if (p.sideToMove == WHITE) p.hashKey |= 1;
    else p.hashKey &= ~1ull;
}

inline Bitboard occupancy(const Position& p) { return p.whitePieces | p.blackPieces; }

// A pawn of the side to move attacks the en-passant square: the capture is
// there to play (make-move sets the square after every double step).
inline bool enPassantCapturable(const Position& p) {
    if (p.epSquare >= 64) return false;
    Bitboard takers = p.sideToMove == WHITE ? BlackPawnAttacks[p.epSquare] & p.whitePawns
                                            : WhitePawnAttacks[p.epSquare] & p.blackPawns;
    return takers != 0;
}

// Chess960 castling geometry. A right is one bit of `castles`: the side is
// Black for the upper two, the wing queenside for WHITE_QUEENSIDE and
// BLACK_QUEENSIDE.
constexpr int CASTLE_FILE_BITS = 4;         // a rook's file in castleRookFiles takes a nibble
constexpr int BACK_RANK_BASE[2] = {56, 0};  // square of the a-file on White's and Black's first rank

inline int castleSideIndex(CastleRights right) { return right >= BLACK_KINGSIDE ? 1 : 0; }
inline bool castleIsQueenside(CastleRights right) { return right & (WHITE_QUEENSIDE | BLACK_QUEENSIDE); }

// The home square of the rook that a right of a Chess960 position castles with.
inline int castleRookSquare(const Position& p, CastleRights right) {
    int files = p.castleRookFiles[castleSideIndex(right)];
    int file = castleIsQueenside(right) ? files >> CASTLE_FILE_BITS : files & 0xF;
    return BACK_RANK_BASE[castleSideIndex(right)] + file;
}

// The key a Chess960 position's castling files add to hashKey (bit 0 clear).
inline uint64_t castleFilesKey(const Position& p) {
    constexpr uint64_t MIX = 0x9E3779B97F4A7C15ull;
    uint64_t files = uint64_t{p.castleRookFiles[0]} | uint64_t{p.castleRookFiles[1]} << 8;
    return ((files + 1) * MIX) & ~1ull;
}

// The key under which two positions are the same for the search: the men,
// the side to move, the castling rights and the en-passant square agree.
// The en-passant file counts only when a pawn of the side to move stands
// ready to take there; otherwise the square changes nothing.
inline uint64_t searchKey(const Position& p) {
    uint64_t key = p.hashKey + CastleRightsKeys[p.castles & 15];
    if (p.epSquare < 64) {
        Bitboard takers = p.sideToMove == WHITE ? BlackPawnAttacks[p.epSquare] & p.whitePawns
                                                : WhitePawnAttacks[p.epSquare] & p.blackPawns;
        if (takers) key += EnPassantFileKeys[FileOf[p.epSquare]];
    }
    return key;
}

// Visits the squares of a bitboard from the highest index down, the order in
// which generators and attack unions take them.
template <typename F> inline void forEachSquare(Bitboard b, F visit) {
    while (b) {
        int sq = lastOne(b);
        b ^= BitMask[sq];
        visit(sq);
    }
}
