// Small helpers shared by the unit tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "board/fen.h"
#include "board/movegen.h"
#include "board/state.h"
#include "util/settings.h"

inline constexpr const char* KIWIPETE_FEN = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

// Square index of a name such as "e4" (a8 = 0, h1 = 63).
inline int sq(const char* name) { return (name[0] - 'a') + 8 * ('8' - name[1]); }

inline Bitboard squares(std::initializer_list<const char*> names) {
    Bitboard b = 0;
    for (const char* n : names) b |= 1ull << sq(n);
    return b;
}

// The legal moves of st.pos, in the generators' order.
inline std::vector<Move> legalMoves(SearchState& st) {
    std::vector<Move> moves;
    MoveList list = generateAllMoves(st);
    for (int i = 0; i < list.count; ++i)
        if (keepsKingSafe(st, list.moves[i])) moves.push_back(list.moves[i]);
    return moves;
}

// Sets up st.pos from a FEN as a fresh search root.
inline void setup(SearchState& st, const char* fen) {
    setupFromFen(st.pos, fen);
    st.itcount = 0;
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const std::filesystem::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// How many times `part` stands in `text`, overlaps included.
inline size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Puts the settings back, when it goes, as they were when it came.
struct SettingsGuard {
    Settings saved = settings;
    ~SettingsGuard() { mutableSettings() = saved; }
};

// Collects what is written to standard output while it lives.
struct CapturedOutput {
    std::ostringstream text;
    std::streambuf* saved = std::cout.rdbuf(text.rdbuf());
    ~CapturedOutput() { std::cout.rdbuf(saved); }
    std::string str() const { return text.str(); }
};

// A scratch directory for one test, removed when the test ends.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        path = std::filesystem::temp_directory_path() /
               ("quib-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
        std::filesystem::create_directories(path);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::filesystem::path operator/(const std::string& name) const { return path / name; }

  private:
    static int& counter() {
        static int n = 0;
        return n;
    }
};
