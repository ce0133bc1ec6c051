#include "tune/dataset.h"

#include <gtest/gtest.h>

#include <sstream>

// Three games as fastchess writes them. The first starts from the initial
// position with book moves past the opening's eight plies; a knight left
// where a pawn takes it, a bishop's free pawn and two checks drop
// positions. The second has no result. The third starts from a FEN with
// Black to move and a high fifty-move count: it castles, comes back to a
// position once, gives check, passes the count of 100 until a promotion
// starts it again, leaves a knight to the new queen, and ends at a move
// that does not read.
constexpr const char* GAMES = R"([Event "Fastchess Tournament"]
[White "Quib-A"]
[Black "Quib-B"]
[Result "1/2-1/2"]

1. e4 {book} e5 {book} 2. Nf3 {book} Nc6 {book} 3. Bb5 {book} a6 {book}
4. Ba4 {book} Nf6 {book} 5. d3 {book} Be7 {-0.20/9 0.101s, tl=0.899s}
6. c3 {+0.25/10 0.150s} Nb4 7. cxb4 Bxb4+ 8. Bd2 Bxd2+ 9. Nbxd2 1/2-1/2

[Event "Fastchess Tournament"]
[Result "*"]

1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5 *

[Event "Fastchess Tournament"]
[Result "1-0"]
[SetUp "1"]
[FEN "n7/6P1/8/8/8/k7/8/4K2R b K - 86 50"]

50... Kb3 51. O-O Ka3 52. Kh1 Kb3 53. Kg1 Ka3 54. Kh1 Kb3 55. Kg1 Ka3
56. Kh1 Kb3 57. Rf3+ Kc2 58. g8=Q Kd2 59. Qxa8 Ke2 60. Nf3 Kd1 1-0
)";

TEST(DataSet, WritesQuietPositionsOfEachGameOnceWithItsResult) {
    std::ostringstream out;
    DataSetCounts counts;
    writeDataSet(GAMES, out, counts);
    EXPECT_EQ(out.str(),
              // After 5...Be7, 6. c3, 8. Bd2 and 9. Nbxd2.
              "r1bqk2r/1pppbppp/p1n2n2/4p3/B3P3/3P1N2/PPP2PPP/RNBQK2R w KQkq - 1 6 | 0.5\n"
              "r1bqk2r/1pppbppp/p1n2n2/4p3/B3P3/2PP1N2/PP3PPP/RNBQK2R b KQkq - 0 6 | 0.5\n"
              "r1bqk2r/1ppp1ppp/p4n2/4p3/Bb2P3/3P1N2/PP1B1PPP/RN1QK2R b KQkq - 1 8 | 0.5\n"
              "r1bqk2r/1ppp1ppp/p4n2/4p3/B3P3/3P1N2/PP1N1PPP/R2QK2R b KQkq - 0 9 | 0.5\n"
              // From 54...Kb3 to 56. Kh1, then 58. g8=Q, 59. Qxa8 and 59...Ke2.
              "n7/6P1/8/8/8/1k6/8/5R1K w - - 95 55 | 1.0\n"
              "n7/6P1/8/8/8/1k6/8/5RK1 b - - 96 55 | 1.0\n"
              "n7/6P1/8/8/8/k7/8/5RK1 w - - 97 56 | 1.0\n"
              "n7/6P1/8/8/8/k7/8/5R1K b - - 98 56 | 1.0\n"
              "n5Q1/8/8/8/8/5R2/2k5/7K b - - 0 58 | 1.0\n"
              "Q7/8/8/8/8/5R2/3k4/7K b - - 0 59 | 1.0\n"
              "Q7/8/8/8/8/5R2/4k3/7K w - - 1 60 | 1.0\n");
    EXPECT_EQ(counts.gamesRead, 3);
    EXPECT_EQ(counts.noResult, 1);
    EXPECT_EQ(counts.unplayableStart, 0);
    EXPECT_EQ(counts.unreadableMove, 1);
    EXPECT_EQ(counts.positionsWritten, 11);
}
