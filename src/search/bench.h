// The bench: a fixed search over a fixed list of positions whose total node
// count is the signature of the search's behaviour. It must come out the
// same on every run and every machine: the bench searches on a working
// state, a game record and a table of its own (fixed size, empty killers),
// with no clock and no input reading, and leaves the engine's as they were.
#pragma once

#include <cstdint>

constexpr int BENCH_DEFAULT_DEPTH = 8;
constexpr uint64_t BENCH_HASH_MB = 16;

struct BenchResult {
    int64_t nodes;  // nodeCount + quiesceNodeCount over all positions
    int32_t millis;
};

// Searches every bench position with rootSearch(depth) (0: the default depth).
BenchResult bench(int depth);
