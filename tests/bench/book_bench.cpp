// The Polyglot book probe on a large book: a file of BOOK_ENTRIES entries
// with random keys, plus the entries of the initial position, loaded once;
// then ProbeBook for a position in the book and for one that is not.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "board/fen.h"
#include "board/notation.h"
#include "book/book.h"
#include "book/polyglot.h"

namespace {

constexpr int BOOK_ENTRIES = 200000;

void putBigEndian(std::string& bytes, uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) bytes += static_cast<char>(value >> (8 * i) & 0xff);
}

// Writes the book and loads it, once for every benchmark.
void loadLargeBook() {
    static bool loaded = [] {
        SearchState st;
        setupFromFen(st.pos, INITIAL_FEN);
        std::mt19937_64 random(20261215);
        std::vector<std::pair<uint64_t, uint16_t>> entries;
        for (int i = 0; i < BOOK_ENTRIES; ++i) entries.emplace_back(random(), static_cast<uint16_t>(random()));
        uint64_t start = polyglotKey(st.pos);
        // e2e4, d2d4, g1f3, c2c4 as the format packs them.
        for (uint16_t move : {0x031c, 0x02db, 0x0195, 0x029a}) entries.emplace_back(start, move);
        std::sort(entries.begin(), entries.end());
        std::string bytes;
        for (const auto& [key, move] : entries) {
            putBigEndian(bytes, key, 8);
            putBigEndian(bytes, move, 2);
            putBigEndian(bytes, 10, 2);
            putBigEndian(bytes, 0, 4);
        }
        std::string file = (std::filesystem::temp_directory_path() / "quib_book_bench.bin").string();
        std::ofstream(file, std::ios::binary) << bytes;
        LoadBook(file);
        std::filesystem::remove(file);
        return !openingBook.failed;
    }();
    if (!loaded) std::abort();
}

void probe(benchmark::State& state, const char* fen) {
    loadLargeBook();
    SearchState st;
    setupFromFen(st.pos, fen);
    for (auto _ : state) benchmark::DoNotOptimize(ProbeBook(st));
    state.counters["entries"] = static_cast<double>(openingBook.polyglot.size());
}

void BM_ProbeHit(benchmark::State& state) { probe(state, INITIAL_FEN); }
void BM_ProbeMiss(benchmark::State& state) {
    probe(state, "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
}

}  // namespace

BENCHMARK(BM_ProbeHit);
BENCHMARK(BM_ProbeMiss);
BENCHMARK_MAIN();
