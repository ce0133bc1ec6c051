#include "search/tt.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "search/search.h"
#include "search/tunable.h"
#include "util/messages.h"
#include "util/platform.h"

TableSlot* hashTable = nullptr;
uint64_t hashTableSize = 0;
double hashDivisor = -1.0;

using tunable::AGE_DEPTH_MARGIN;

namespace {

constexpr uint64_t MIN_TABLE_ENTRIES = 1000000 / HASH_ENTRY_BYTES;  // 1 MB

// Scores this far from SCORE_MATE or beyond are mate scores: no line is
// longer than MAX_PLY plies.
constexpr int32_t MATE_SCORE_BOUND = SCORE_MATE - MAX_PLY;

int32_t scoreToTable(int32_t score, int ply) {
    if (score >= MATE_SCORE_BOUND) return score + ply;
    if (score <= -MATE_SCORE_BOUND) return score - ply;
    return score;
}

int32_t scoreFromTable(int32_t score, int ply) {
    if (score >= MATE_SCORE_BOUND) return score - ply;
    if (score <= -MATE_SCORE_BOUND) return score + ply;
    return score;
}

// The words of an entry: the data word holds score, type, depth and the
// move's squares, the flags word the move's flags.
uint64_t dataWord(const HashEntry& e) {
    return uint64_t{static_cast<uint32_t>(e.score)} | uint64_t{static_cast<uint8_t>(e.type)} << 32 |
           uint64_t{static_cast<uint8_t>(e.depth)} << 40 | uint64_t{e.move.from} << 48 | uint64_t{e.move.to} << 56;
}

HashEntry entryOf(uint64_t key, uint64_t data, uint64_t flags) {
    return HashEntry{key,
                     static_cast<int32_t>(static_cast<uint32_t>(data)),
                     static_cast<int8_t>(data >> 32 & 0xff),
                     static_cast<int8_t>(data >> 40 & 0xff),
                     Move{static_cast<uint8_t>(data >> 48 & 0xff), static_cast<uint8_t>(data >> 56),
                          static_cast<uint8_t>(flags & 0xff)},
                     static_cast<uint8_t>(flags >> 8 & 0xff),
                     static_cast<int16_t>(static_cast<uint16_t>(flags >> 16 & 0xffff))};
}

void writeSlot(TableSlot& slot, const HashEntry& e) {
    uint64_t data = dataWord(e),
             flags = e.move.flags | uint64_t{e.age} << 8 | uint64_t{static_cast<uint16_t>(e.eval)} << 16;
    slot.check.store(e.key ^ data ^ flags, std::memory_order_relaxed);
    slot.data.store(data, std::memory_order_relaxed);
    slot.flags.store(flags, std::memory_order_relaxed);
}

// The slot's entry as it stands, torn or not; its key is the one the words
// give back, so a torn entry has a key no position asks for.
HashEntry readSlot(const TableSlot& slot) {
    uint64_t check = slot.check.load(std::memory_order_relaxed);
    uint64_t data = slot.data.load(std::memory_order_relaxed);
    uint64_t flags = slot.flags.load(std::memory_order_relaxed);
    return entryOf(check ^ data ^ flags, data, flags);
}

constexpr HashEntry EMPTY_ENTRY = {~0ull, 0, BOUND_NONE, 0, NO_MOVE, 0, NO_TABLE_EVAL};

uint8_t tableAge = 0;       // the search the modern policy's new entries belong to
bool modernPolicy = false;  // the current search stores by depth and age

// The modern policy: an entry of an earlier search, or one not much deeper
// than the new one, gives way; an exact entry of the full-width search
// (depth above 0, not the capture search's) always gets in. A new entry
// without a move or a static score keeps what the slot held for the same
// position.
void storeByDepthAndAge(TableSlot& slot, const HashEntry& held, HashEntry entry) {
    bool exactAtDepth = entry.type == BOUND_EXACT && entry.depth > 0;
    if (held.type != BOUND_NONE && held.age == tableAge && !exactAtDepth && held.depth > entry.depth + AGE_DEPTH_MARGIN)
        return;
    if (held.key == entry.key) {
        if (isEmpty(entry.move)) entry.move = held.move;
        if (entry.eval == NO_TABLE_EVAL) entry.eval = held.eval;
    }
    entry.age = tableAge;
    writeSlot(slot, entry);
}

void emptyEntries() {
    for (uint64_t i = 0; i < hashTableSize; ++i) writeSlot(hashTable[i], EMPTY_ENTRY);
}

}  // namespace

uint64_t hashEntriesFor(int64_t megabytes) {
    return megabytes < 1 ? 0 : static_cast<uint64_t>(megabytes) * 1000000 / HASH_ENTRY_BYTES;
}

void hashRelease() {
    releaseLarge(hashTable);
    hashTable = nullptr;
    hashTableSize = 0;
}

uint64_t hashEntriesWithin(uint64_t entries, uint64_t memoryBytes) {
    if (memoryBytes == 0) return entries;
    return std::min(entries, std::max(memoryBytes / 2 / HASH_ENTRY_BYTES, MIN_TABLE_ENTRIES));
}

void hashInit(uint64_t entries) {
    hashRelease();
    entries = std::max(entries, MIN_TABLE_ENTRIES);  // a table of no entries has no slot to divide by
    uint64_t wanted = entries;
    entries = hashEntriesWithin(entries, physicalMemoryBytes());
    while (!hashTable) {
        if (void* memory = allocateLarge(entries * HASH_ENTRY_BYTES)) {
            hashTable = static_cast<TableSlot*>(memory);
            std::uninitialized_value_construct_n(hashTable, entries);
        } else {
            if (entries <= MIN_TABLE_ENTRIES) std::abort();
            entries = std::max(entries / 2, MIN_TABLE_ENTRIES);
        }
    }
    if (entries != wanted)
        tellUser(MessageKind::Error, "Not enough memory for the hash table; using " +
                                         std::to_string(entries * HASH_ENTRY_BYTES / 1000000) + " Mb instead");
    hashTableSize = entries;
    hashDivisor = static_cast<double>(INT64_MIN / static_cast<int64_t>(entries));
    emptyEntries();
}

TableGuard::TableGuard(uint64_t entries) : table(hashTable), size(hashTableSize), divisor(hashDivisor) {
    hashTable = nullptr;  // the table in use stays with the guard
    hashTableSize = 0;
    hashInit(entries);
}

TableGuard::~TableGuard() {
    hashRelease();
    hashTable = table;
    hashTableSize = size;
    hashDivisor = divisor;
}

uint64_t hashIndex(uint64_t key) {
    // The modern search takes the high word of key x size: one multiply.
    if (modernPolicy) return static_cast<uint64_t>((static_cast<unsigned __int128>(key) * hashTableSize) >> 64);
    double quotient = static_cast<double>(static_cast<int64_t>(key)) / hashDivisor;
    int64_t index = static_cast<int64_t>(quotient);
    uint64_t slot = static_cast<uint64_t>(index < 0 ? -index : index);
    // Keys at the very top of the signed range would land one past the end.
    return slot >= hashTableSize ? hashTableSize - 1 : slot;
}

HashEntry hashProbe(uint64_t key, int ply) {
    HashEntry entry = readSlot(hashTable[hashIndex(key)]);
    if (entry.key != key) return HashEntry{key, 0, BOUND_NONE, 0, NO_MOVE, 0, NO_TABLE_EVAL};
    entry.score = scoreFromTable(entry.score, ply);
    return entry;
}

void hashPrefetch(uint64_t key) {
    if (hashTableSize > 0) __builtin_prefetch(&hashTable[hashIndex(key)]);
}

void hashStore(const HashEntry& entry, int ply) {
    if (std::abs(entry.score) >= SCORE_INFINITE) return;
    // A bound taken from a window that a mate score nearer the root set can
    // claim a mate before this node's own ply; made relative to the node it
    // would read back beyond any mate at another ply. Such an entry is not
    // kept.
    if (entry.score > SCORE_MATE - ply || entry.score < ply - SCORE_MATE) return;
    TableSlot& slot = hashTable[hashIndex(entry.key)];
    HashEntry held = readSlot(slot);
    if (modernPolicy) {
        HashEntry stored = entry;
        stored.score = scoreToTable(entry.score, ply);
        storeByDepthAndAge(slot, held, stored);
        return;
    }
    bool slotExact = held.type == BOUND_EXACT;
    if (entry.type == BOUND_EXACT ? !(slotExact && held.depth >= entry.depth) : !slotExact) {
        HashEntry stored = entry;
        stored.score = scoreToTable(entry.score, ply);
        writeSlot(slot, stored);
    }
}

void hashClear() { emptyEntries(); }

void hashNewSearch(bool byDepthAndAge) {
    ++tableAge;
    modernPolicy = byDepthAndAge;
}

int32_t hashFullPermille() {
    constexpr uint64_t SAMPLE = 1000;
    uint64_t sample = std::min(SAMPLE, hashTableSize), used = 0;
    for (uint64_t i = 0; i < sample; ++i) used += readSlot(hashTable[i]).type != BOUND_NONE;
    return sample == 0 ? 0 : static_cast<int32_t>(used * 1000 / sample);
}
