#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "board/movegen.h"
#include "book/book_fixture.h"
#include "book/compiler.h"

namespace {

const std::string PlayDir = QUIB_PLAY_DIR;

// The position of every move token of a PBK text, by key: the positions
// the compiler keys its records with.
std::map<uint64_t, Position> positionsOfLines(const std::string& pbk) {
    SearchState st;
    std::map<uint64_t, Position> positions;
    std::istringstream lines(pbk);
    std::vector<Move> previous;
    for (std::string line; std::getline(lines, line);) {
        setup(st, INITIAL_FEN);
        std::vector<Move> played;
        for (size_t at = 0; at + 5 <= line.size(); at += 5) {
            std::string token = line.substr(at, 5);
            Move m =
                token[2] == ':' ? previous.at(played.size()) : coordinatesToMove(st.pos, token.substr(0, 4) + token[4]);
            positions[st.pos.hashKey] = st.pos;
            makeMove(st, m);
            played.push_back(m);
        }
        previous = played;
    }
    return positions;
}

}  // namespace

// The shipped text compiles without a skipped line into a book of the
// expected size (the book in play/ is made from it by the run command and
// then learns, so the tests never read it).
TEST(ShippedBook, TextCompilesWhole) {
    BookScene scene;
    std::ostringstream report;
    CompileBook(PlayDir + "/book.pbk", scene.path("book.bin"), report);
    EXPECT_EQ(report.str().find("Skipping"), std::string::npos) << report.str();
    EXPECT_NE(report.str().find("\n      Moves in PBK: 5004\n"), std::string::npos) << report.str();
    EXPECT_EQ(readFile(scene.path("book.bin")).size(), 4u + 16u * 5004u);
    EXPECT_NE(readFile(PlayDir + "/quib.ini").find("\nbook book.bin\n"), std::string::npos);
}

TEST(ShippedBook, EveryMoveIsLegalInItsPosition) {
    SearchState st;
    BookScene scene;
    std::ostringstream report;
    CompileBook(PlayDir + "/book.pbk", scene.path("book.bin"), report);
    std::map<uint64_t, Position> positions = positionsOfLines(readFile(PlayDir + "/book.pbk"));
    std::ifstream book(scene.path("book.bin"), std::ios::binary);
    std::string magic;
    ASSERT_TRUE(readMagic(book, magic));
    BookRecord record;
    int records = 0;
    for (uint64_t i = 0; readRecordAt(book, i, record); ++i, ++records) {
        auto found = positions.find(record.key);
        ASSERT_NE(found, positions.end()) << "record " << i;
        setRoot(st, found->second);
        EXPECT_TRUE(isLegalMove(st, record.move)) << "record " << i << " " << moveToCoordinates(record.move);
    }
    EXPECT_EQ(records, 5004);
}
