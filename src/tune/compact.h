// The compact form of the self-play data, and the reading of either form.
//
// Marlinformat (tune/marlin.h) takes 32 bytes a kept position. The compact
// form keeps each game as its start and then, for every position searched,
// the move played and the score: 4 bytes a position, and the records are
// expanded by replaying the game. Positions the generator would not keep are
// stored as moves like the others, and the reader applies the generator's
// own filter (keepsPosition), so a compact file expands to exactly the
// records the marlin run of the same recipe writes.
//
// File (all fields little-endian): "QBCG", version (u32, 1), then the games
// one after the other:
//   32 bytes  the position of the game's first search as a marlinformat
//             record, with its halfmove clock and fullmove number; bytes
//             28-29 (the score) 0, byte 30 the game's result, byte 31 bit 0
//             set for a Chess960 game (whose castling rooks' codes then give
//             the castling files), the other bits 0
//   4 bytes   per position searched, in game order: the best move (u16:
//             from in bits 0-5 and to in bits 6-11, a1 = 0 as in the record,
//             the kind in bits 12-15) and White's score (i16), NO_SCORE when
//             the search completed no iteration. Kinds: 0 plain, 1 en
//             passant, 2 castling short and 3 castling long (from the king's
//             square to its rook's), 4-7 promotion to a queen, rook, bishop,
//             knight. The move of each position leads to the next; the last
//             one may be unplayed (an adjudicated game ends before it)
//   4 bytes   zero (the move a1-a1 is no move): the end of the game
//
// A file is in the compact form when it starts with the magic; any other
// file is read as marlinformat records.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "tune/marlin.h"

constexpr char COMPACT_MAGIC[4] = {'Q', 'B', 'C', 'G'};
constexpr uint32_t COMPACT_VERSION = 1;
constexpr int COMPACT_HEADER_BYTES = 8;
constexpr int COMPACT_ENTRY_BYTES = 4;
constexpr int16_t NO_SCORE = INT16_MIN;  // a real score is held to +-INT16_MAX
constexpr uint8_t COMPACT_CHESS960 = 1;  // byte 31 of the start record

// A searched position's best move and White's score (NO_SCORE for none).
struct ScoredMove {
    Move move;
    int16_t whiteScore;
};

// One game as the compact form keeps it.
struct CompactGame {
    Position start;  // the position of the game's first search
    int32_t halfmoveClock = 0;
    int32_t fullmoveNumber = 1;
    uint8_t result = RESULT_DRAW;
    std::vector<ScoredMove> moves;
};

// White's score as an entry holds it: NO_SCORE is kept for "none".
int16_t compactScore(int32_t whiteScore);

// The file header, and a game's bytes (nothing for a game without moves).
std::vector<uint8_t> compactHeader();
std::vector<uint8_t> encodeCompactGame(const CompactGame& game);

// The 16-bit code of a move of `pos`, and the move a code stands for there
// (the empty move for a code that is no move of the position's men).
uint16_t encodeMove(const Position& pos, Move m);
Move decodeMove(const Position& pos, uint16_t code);

// Expands the games of a compact file's bytes (header included) into the
// records the generator keeps, appended to `records`, and returns how many
// positions it replayed. A game cut off at the end (a generator may be
// appending) is left out; a damaged file stops the reading with a message
// in `error`.
uint64_t expandCompactGames(const std::vector<uint8_t>& bytes, std::vector<PackedPosition>& records,
                            std::string& error);

// Reads every whole record of the files, each in its own form; false (with
// a message on `log`) when one cannot be read, or when a record of the
// 32-byte form is no position (packedRecordIsSound).
bool readRecords(const std::vector<std::string>& files, std::vector<PackedPosition>& records, std::ostream& log);
