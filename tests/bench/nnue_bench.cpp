// The network's evaluation as the search calls it, per shape and per
// instruction path: a walk of random games from the start, each move made,
// evaluated and (for every second one) taken back, so that the
// accumulators are updated from the parent's or a sibling's and the kings'
// moves refresh a perspective now and then. Networks of random weights:
// the time does not depend on the weights. Time per evaluation.
#include <benchmark/benchmark.h>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/tables.h"
#include "eval/network_fixture.h"
#include "eval/nnue.h"
#include "helpers.h"

namespace {

constexpr int WALK_PLIES = 40;
constexpr int WALKS = 64;

// Sixteen buckets, mirrored: each square of the first two ranks' a-d half
// its own, then pairs of files, rank by rank.
constexpr uint8_t SIXTEEN_BUCKETS[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  8,  9,  9,  10, 10, 11, 11,
                                         12, 12, 13, 13, 14, 14, 15, 15, 14, 14, 15, 15, 14, 14, 15, 15};

// The walks' moves, drawn once.
const std::vector<std::vector<Move>>& walks() {
    static const std::vector<std::vector<Move>> all = [] {
        std::vector<std::vector<Move>> lines;
        uint32_t seed = 77;
        SearchState st;
        for (int w = 0; w < WALKS; ++w) {
            setupFromFen(st.pos, INITIAL_FEN);
            st.itcount = 0;
            std::vector<Move> line;
            for (int ply = 0; ply < WALK_PLIES; ++ply) {
                std::vector<Move> legal = legalMoves(st);
                if (legal.empty()) break;
                seed = seed * 1664525u + 1013904223u;
                line.push_back(legal[(seed >> 8) % legal.size()]);
                makeMove(st, line.back());
            }
            lines.push_back(line);
        }
        return lines;
    }();
    return all;
}

void walkTheGames(benchmark::State& state, int32_t hidden, bool bucketed, nnue::SimdPath path, bool cached) {
    nnue::useNetwork(randomNetwork(1, hidden, nnue::MAX_BUCKETS,
                                   bucketed ? nnue::mirroredKingBuckets(SIXTEEN_BUCKETS) : nnue::KingBuckets{}));
    nnue::useSimdPath(path);
    nnue::useRefreshCache(cached);
    SearchState st;
    int64_t evaluations = 0, sum = 0;
    for (auto _ : state) {
        for (const std::vector<Move>& line : walks()) {
            setupFromFen(st.pos, INITIAL_FEN);
            st.itcount = 0;
            for (Move m : line) {
                // A sibling first, made and taken back, then the line's move.
                makeMove(st, m);
                sum += nnue::evaluateNetwork(st);
                takeBack(st);
                makeMove(st, m);
                sum += nnue::evaluateNetwork(st);
                evaluations += 2;
            }
        }
    }
    benchmark::DoNotOptimize(sum);
    state.counters["ns/eval"] =
        benchmark::Counter(static_cast<double>(evaluations), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void registerAll() {
    for (int32_t hidden : {256, 512, 768, 1024})
        for (bool bucketed : {false, true})
            for (nnue::SimdPath path : {nnue::SimdPath::Plain, nnue::SimdPath::Avx2, nnue::SimdPath::Avx512})
                for (bool cached : {true, false}) {
                    if (path > nnue::fastestSimdPath() || (!bucketed && !cached)) continue;
                    std::string name = "Evaluate/" + std::to_string(hidden) + (bucketed ? "x16kings" : "") + "/" +
                                       nnue::simdPathName(path) + (bucketed ? (cached ? "/cache" : "/board") : "");
                    benchmark::RegisterBenchmark(name.c_str(), walkTheGames, hidden, bucketed, path, cached);
                }
}

}  // namespace

int main(int argc, char** argv) {
    initTables();
    initHashKeys();
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
