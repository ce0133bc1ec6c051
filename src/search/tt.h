// The transposition table: one global array of entries, one slot per key
// (no buckets, no second probe), allocated once at start-up.
//
// Entry: the full 64-bit search key (searchKey), the score from the side to
// move's view, the bound type, the remaining depth and the best move
// (exact), refuting move (lower bound) or the empty move (upper bound).
// A slot keeps it in three 64-bit words, 24 bytes, read and written one
// word at a time without locks, so that search threads share the table: the
// first word is the key mixed (exclusive or) with the other two, and an
// entry torn by two threads writing at once gives back a key that is not
// its own, so no probe takes it. A mate score is stored as the distance from the entry's own node,
// and turned back into a distance from the root of the probing search, so
// that an entry stays true at any ply and in later searches.
//
// The slot is taken from the key's highest bits: key (as a signed number,
// converted to double) divided by hashDivisor = -(2^63 div N), truncated,
// sign dropped; a key and its negation share a slot. The modern search
// takes the high 64 bits of key x N instead (no division). An entry counts
// only when its full key matches.
//
// Store policy: a score of size 32700 or more (a stopped search) is never
// stored, nor a mate score that would lie before the node's own ply; a bound is written unless the slot holds an exact
// entry; an exact entry is written unless the slot holds an exact entry at least as deep. The slot's key is not
// compared: exact entries of any position protect it. The modern search
// replaces by depth and age instead (tt.cpp, storeByDepthAndAge), with the
// search's number kept beside the move's flags, and keeps the position's
// static score there too, so that a node met again is not evaluated again.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/types.h"

constexpr int8_t BOUND_NONE = 0;
constexpr int8_t BOUND_EXACT = 1;
constexpr int8_t BOUND_LOWER = 2;  // the true score is at least `score`
constexpr int8_t BOUND_UPPER = 3;  // the true score is at most `score`

constexpr int16_t NO_TABLE_EVAL = INT16_MIN;

struct HashEntry {
    uint64_t key;
    int32_t score;
    int8_t type;
    int8_t depth;
    Move move;
    uint8_t age = 0;               // the search that stored it (the modern policy's)
    int16_t eval = NO_TABLE_EVAL;  // the modern search's static score, uncorrected, for the side to move
};

struct TableSlot {
    std::atomic<uint64_t> check;  // key ^ data ^ flags
    std::atomic<uint64_t> data;   // score, type, depth, from and to
    std::atomic<uint64_t> flags;  // the move's flags, the entry's age above them, the static score above that
};

static_assert(sizeof(TableSlot) == 24);

constexpr uint64_t HASH_ENTRY_BYTES = sizeof(TableSlot);
constexpr int32_t DEFAULT_HASH_MB = 16;  // the size without a "hash" setting

// Table entries for a size in megabytes of 1,000,000 bytes; 0 for a size below 1.
uint64_t hashEntriesFor(int64_t megabytes);

extern TableSlot* hashTable;
extern uint64_t hashTableSize;  // entries actually allocated
extern double hashDivisor;

// Allocates a table of `entries` entries and empties every entry; releases
// any earlier table. A size above half the machine's memory is lowered to
// that, and a failed allocation is retried at half the size, never below
// 1 MB; either way the user is told the size used.
void hashInit(uint64_t entries);
void hashRelease();

// The entries a table may have on a machine with `memoryBytes` of memory
// (0: unknown, no limit): at most half of it.
uint64_t hashEntriesWithin(uint64_t entries, uint64_t memoryBytes);

// A table of its own for as long as the guard lives (the bench's); the
// table in use before comes back afterwards.
class TableGuard {
  public:
    explicit TableGuard(uint64_t entries);
    ~TableGuard();
    TableGuard(const TableGuard&) = delete;
    TableGuard& operator=(const TableGuard&) = delete;

  private:
    TableSlot* table;
    uint64_t size;
    double divisor;
};

uint64_t hashIndex(uint64_t key);
// `ply` is the ply of the node the entry belongs to (itcount there).
HashEntry hashProbe(uint64_t key, int ply);
void hashStore(const HashEntry& entry, int ply);
// Starts loading the slot of `key` into the cache, ahead of its probe.
void hashPrefetch(uint64_t key);
void hashClear();

// A new search begins: entries stored from now on are the newest, and are
// stored by the modern policy (replace by depth and age) or the classic one.
void hashNewSearch(bool byDepthAndAge);

// How full the table is, in entries per thousand, from a sample of its first
// thousand slots.
int32_t hashFullPermille();
