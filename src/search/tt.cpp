#include "search/tt.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <new>

#include "search/search.h"
#include "util/platform.h"

HashEntry* hashTable = nullptr;
uint64_t hashTableSize = 0;
double hashDivisor = -1.0;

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

void emptyEntries() {
    for (uint64_t i = 0; i < hashTableSize; ++i) {
        hashTable[i].key = ~0ull;
        hashTable[i].score = 0;
        hashTable[i].type = BOUND_NONE;
        hashTable[i].depth = 0;
        hashTable[i].move = NO_MOVE;
    }
}

}  // namespace

uint64_t hashEntriesFor(int64_t megabytes) {
    return megabytes < 1 ? 0 : static_cast<uint64_t>(megabytes) * 1000000 / HASH_ENTRY_BYTES;
}

void hashRelease() {
    delete[] hashTable;
    hashTable = nullptr;
    hashTableSize = 0;
}

uint64_t hashEntriesWithin(uint64_t entries, uint64_t memoryBytes) {
    if (memoryBytes == 0) return entries;
    return std::min(entries, std::max(memoryBytes / 2 / HASH_ENTRY_BYTES, MIN_TABLE_ENTRIES));
}

void hashInit(uint64_t entries) {
    hashRelease();
    uint64_t wanted = entries;
    entries = hashEntriesWithin(entries, physicalMemoryBytes());
    while (!hashTable) {
        hashTable = new (std::nothrow) HashEntry[entries];
        if (!hashTable) {
            if (entries <= MIN_TABLE_ENTRIES) std::abort();
            entries = std::max(entries / 2, MIN_TABLE_ENTRIES);
        }
    }
    if (entries != wanted)
        std::cout << "tellusererror (Quib) Not enough memory for the hash table; using "
                  << entries * HASH_ENTRY_BYTES / 1000000 << " Mb instead\n";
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
    double quotient = static_cast<double>(static_cast<int64_t>(key)) / hashDivisor;
    int64_t index = static_cast<int64_t>(quotient);
    uint64_t slot = static_cast<uint64_t>(index < 0 ? -index : index);
    // Keys at the very top of the signed range would land one past the end.
    return slot >= hashTableSize ? hashTableSize - 1 : slot;
}

HashEntry hashProbe(uint64_t key, int ply) {
    HashEntry entry = hashTable[hashIndex(key)];
    if (entry.key != key) return HashEntry{key, 0, BOUND_NONE, 0, NO_MOVE};
    entry.score = scoreFromTable(entry.score, ply);
    return entry;
}

void hashStore(const HashEntry& entry, int ply) {
    if (std::abs(entry.score) >= SCORE_INFINITE) return;
    HashEntry& slot = hashTable[hashIndex(entry.key)];
    bool slotExact = slot.type == BOUND_EXACT;
    if (entry.type == BOUND_EXACT ? !(slotExact && slot.depth >= entry.depth) : !slotExact) {
        slot = entry;
        slot.score = scoreToTable(entry.score, ply);
    }
}

void hashClear() {
    for (uint64_t i = 0; i < hashTableSize; ++i) {
        hashTable[i].type = BOUND_NONE;
        hashTable[i].key = ~0ull;
    }
}

int32_t hashFullPermille() {
    constexpr uint64_t SAMPLE = 1000;
    uint64_t sample = std::min(SAMPLE, hashTableSize), used = 0;
    for (uint64_t i = 0; i < sample; ++i) used += hashTable[i].type != BOUND_NONE;
    return sample == 0 ? 0 : static_cast<int32_t>(used * 1000 / sample);
}
