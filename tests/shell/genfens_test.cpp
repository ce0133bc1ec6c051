#include "shell/genfens.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board/fen.h"
#include "helpers.h"
#include "search/tt.h"

namespace {

constexpr const char* START_PREFIX = "info string genfens ";

struct Genfens : ::testing::Test {
    TempDir dir;
    TableGuard table{hashEntriesFor(1)};

    // The command's output lines.
    std::vector<std::string> run(const std::string& line) {
        std::ostringstream out;
        runGenfensCommand(line, out);
        std::istringstream in(out.str());
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }

    // The FENs of a request that must give exactly `count` starts.
    std::vector<std::string> starts(const std::string& line, size_t count) {
        std::vector<std::string> fens;
        for (const std::string& l : run(line)) {
            EXPECT_EQ(l.rfind(START_PREFIX, 0), 0u) << l;
            fens.push_back(l.substr(std::string(START_PREFIX).size()));
        }
        EXPECT_EQ(fens.size(), count) << line;
        return fens;
    }
};

// A rank of a FEN's placement, one character a square ('.' for none).
std::string expandedRank(const std::string& rank) {
    std::string squares;
    for (char c : rank)
        squares += std::isdigit(static_cast<unsigned char>(c)) ? std::string(c - '0', '.') : std::string(1, c);
    return squares;
}

// Whether the men still on both back ranks of the FEN stand mirrored, kind
// for kind.
bool mirrored(const std::string& fen) {
    std::string placement = nthWord(fen, 1);
    std::string black = expandedRank(placement.substr(0, placement.find('/')));
    std::string white = expandedRank(placement.substr(placement.rfind('/') + 1));
    for (int file = 0; file < 8; ++file) {
        bool both = std::islower(static_cast<unsigned char>(black[file])) &&
                    std::isupper(static_cast<unsigned char>(white[file]));
        if (both && std::toupper(static_cast<unsigned char>(black[file])) != white[file]) return false;
    }
    return true;
}

}  // namespace

// The starts: as many as asked, legal, White to move after eight random
// plies from the initial position; the same again for the same seed (and
// the first of a longer request), others for another seed; the engine's
// settings untouched.
TEST_F(Genfens, WritesLegalStartsReproducibleBySeed) {
    SettingsGuard guard;
    std::vector<std::string> fens = starts("genfens 12 seed 7 book None", 12);
    std::set<std::string> distinct(fens.begin(), fens.end());
    EXPECT_GE(distinct.size(), 11u);
    for (const std::string& fen : fens) {
        SCOPED_TRACE(fen);
        Position pos;
        setupFromFen(pos, fen);
        EXPECT_TRUE(positionIsPlayable(pos));
        EXPECT_EQ(positionToFen(pos, std::stoi(nthWord(fen, 5)), 5), fen);  // White to move at move 5
    }
    EXPECT_EQ(starts("genfens 12 seed 7 book None", 12), fens);
    std::vector<std::string> first = starts("genfens 4 seed 7 book None", 4);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), fens.begin()));
    std::vector<std::string> other = starts("genfens 12 seed 8 book None", 12);
    EXPECT_NE(other, fens);
    EXPECT_EQ(settings.style, guard.saved.style);
    EXPECT_EQ(settings.flavor, guard.saved.flavor);
}

// From a book: an EPD file's positions (their counters carried on), a PGN
// file's games by their final positions; a book of lost positions gives up
// with a message instead of starts, and so does one without a position.
TEST_F(Genfens, StartsFromTheBooksPositions) {
    writeFile(dir / "book.epd", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - hmvc 0; fmvn 20;\n");
    writeFile(dir / "book.pgn", "[Event \"a\"]\n[Result \"*\"]\n\n1. d4 d5 2. c4 e6 *\n");
    writeFile(dir / "lost.epd", "4k3/8/8/8/8/8/PPPPPPPP/QQQQKQQQ b - - 0 1\n");
    writeFile(dir / "empty.epd", "no position here\n");
    for (std::string book : {"book.epd", "BOOK.PGN"}) {
        SCOPED_TRACE(book);
        if (book == "BOOK.PGN") std::filesystem::rename(dir / "book.pgn", dir / book);
        bool epd = book == "book.epd";
        for (const std::string& fen : starts("genfens 5 seed 3 book " + (dir / book).string(), 5)) {
            SCOPED_TRACE(fen);
            Position pos;
            setupFromFen(pos, fen);
            EXPECT_TRUE(positionIsPlayable(pos));
            // Eight plies on: Black moved first from the EPD position.
            EXPECT_EQ(nthWord(fen, 2), epd ? "b" : "w");
            EXPECT_EQ(nthWord(fen, 6), epd ? "24" : "7");
        }
    }
    struct {
        const char* book;
        const char* why;
    } refused[] = {{"lost.epd", "found no start in 1000 draws"},
                   {"empty.epd", "found no playable position in"},
                   {"missing.epd", "cannot read"}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.book);
        std::vector<std::string> lines = run("genfens 3 seed 1 book " + (dir / c.book).string());
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("info string error: genfens ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(c.why), std::string::npos) << lines[0];
    }
}

// Chess960 starts keep one setup for both sides, double Chess960 starts
// give each side its own; both castle by the Chess960 rules.
TEST_F(Genfens, StartsFromChess960Setups) {
    for (std::string variant : {"chess960", "dfrc"}) {
        SCOPED_TRACE(variant);
        int mirroredStarts = 0;
        std::vector<std::string> fens = starts("genfens 10 seed 5 book None " + variant, 10);
        for (const std::string& fen : fens) {
            SCOPED_TRACE(fen);
            Position pos;
            setupFromFen(pos, fen, true);
            EXPECT_TRUE(positionIsPlayable(pos));
            EXPECT_EQ(pos.chess960, 1);
            mirroredStarts += mirrored(fen);
        }
        // Castling, or a man come back to another square of its rank,
        // breaks a mirror now and then.
        if (variant == "chess960") EXPECT_GE(mirroredStarts, 8);
        else EXPECT_LE(mirroredStarts, 2);
        EXPECT_NE(fens, starts("genfens 10 seed 5 book None", 10));
    }
}

// Words that make no request: one message, no start, and no wait.
TEST_F(Genfens, RefusesBadWords) {
    struct {
        const char* line;
        const char* why;
    } cases[] = {
        {"genfens", "needs a count"},
        {"genfens 0 seed 1 book None", "needs a count"},
        {"genfens -3 seed 1 book None", "needs a count"},
        {"genfens many seed 1 book None", "needs a count"},
        {"genfens 100000001 seed 1 book None", "needs a count"},
        {"genfens 5 seed", "needs a number after seed"},
        {"genfens 5 seed x book None", "needs a number after seed"},
        {"genfens 5 seed -1 book None", "needs a number after seed"},
        {"genfens 5 seed 1 book", "needs None or a file after book"},
        {"genfens 5 book None", "needs seed S and book"},
        {"genfens 5 seed 1", "needs seed S and book"},
        {"genfens 5 seed 1 book None fischer", "does not know fischer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> lines = run(c.line);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("info string error: genfens " + std::string(c.why), 0), 0u) << lines[0];
    }
}
