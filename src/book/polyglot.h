// Polyglot opening books, the format most interfaces and book makers write:
// a file of 16-byte entries sorted by position key, with no header.
//
// An entry is big-endian: the 64-bit key, the 16-bit move, a 16-bit weight
// and 32 bits of learning data (not used here). The move packs, from the low
// end, 3 bits each: to-file, to-rank, from-file, from-rank, and the
// promotion piece (0 none, 1 knight, 2 bishop, 3 rook, 4 queen). Castling is
// written as the king taking its own rook: e1h1 for e1g1.
//
// The key is the format's own, independent of hashKey: the exclusive or of
// the published random numbers of every man on its square, of each castling
// right, of the en-passant file (only when a pawn of the side to move stands
// beside the pawn that has just made its double step), and of White to move.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "board/state.h"

constexpr int POLYGLOT_RANDOM_COUNT = 781;
extern const uint64_t POLYGLOT_RANDOM[POLYGLOT_RANDOM_COUNT];

constexpr int POLYGLOT_ENTRY_SIZE = 16;
constexpr int32_t MAX_BOOK_VARIETY = 100;

struct PolyglotEntry {
    uint64_t key = 0;
    uint16_t move = 0;
    uint16_t weight = 0;
    uint32_t learn = 0;
};

uint64_t polyglotKey(const Position& pos);

// Decodes the 16 bytes of one entry.
PolyglotEntry decodePolyglotEntry(const uint8_t* bytes);

// The entries of a whole file's bytes (whose size must be a multiple of the
// entry size), sorted by key. `wasSorted` tells whether the file already was.
std::vector<PolyglotEntry> polyglotEntriesOf(const std::string& bytes, bool& wasSorted);

// The entries of one position: the run of `entries` (sorted) with this key.
std::span<const PolyglotEntry> polyglotEntriesFor(const std::vector<PolyglotEntry>& entries, uint64_t key);

// An entry's move as the engine's move in st.pos; the empty move when it is
// unreadable or not legal there.
Move polyglotMove(SearchState& st, uint16_t move);

// The choice among book moves of these weights: `variety` 0 always takes the
// heaviest (the first of equals), 100 takes each with a probability in
// proportion to its weight, and values between blend the two. `draw` is a
// uniform number in [0, 1). Returns an index into `weights`, or -1 when every
// weight is 0 (a move of weight 0 is never chosen).
int chooseByWeight(const std::vector<uint16_t>& weights, int32_t variety, double draw);
