/*
 * Checks how scores in PGN move comments are read and how whole games become packed records. The
 * first test calls the comment reader alone; the other two give PGN text to importPgnText and
 * inspect the records and counters it fills. A record holds the position before the scored move,
 * so the expected positions lag one ply behind the comment their score comes from.
 */
#include "tune/pgn_import.h"

#include <gtest/gtest.h>

#include "board/fen.h"
#include "helpers.h"

// The score ends at the slash, and a third decimal is rounded: +12.345 gives 1235. Both signs of a
// mate give zero centipawns with the flag set, so the mate's side is not reported. A sign or an M
// with no digits after it is refused.
TEST(PgnImport, ReadsTheMoversScoreFromTheComment) {
    struct {
        const char* comment;
        bool read;
        int32_t centipawns;
        bool mate;
    } cases[] = {
        {"+0.31/9 0.120s, n=5000, sd=12", true, 31, false},  // fastchess's verbose form
        {"-0.63/4", true, -63, false},                       // the compact form
        {"0.00/1 0.001s", true, 0, false},
        {"+12.345/3", true, 1235, false},
        {"-1/2", true, -100, false},
        {"+M5/12 0.050s", true, 0, true},
        {"-M3/7", true, 0, true},
        {"book", false, 0, false},
        {"unknown", false, 0, false},
        {"", false, 0, false},
        {"+/3", false, 0, false},
        {"-M/3", false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.comment);
        // No case expects 99, so a reader that returns true without setting the score fails.
        int32_t centipawns = 99;
        bool mate = false;
        EXPECT_EQ(readCommentScore(c.comment, centipawns, mate), c.read);
        if (c.read) {
            EXPECT_EQ(centipawns, c.centipawns);
            EXPECT_EQ(mate, c.mate);
        }
    }
}

// A game as fastchess writes it: each scored position the generator's
// filter keeps becomes its record, with White's score, the counters and the
// result; book moves, unscored moves, captures, check evasions and mate
// scores give none.
TEST(PgnImport, KeepsWhatTheGeneratorKeeps) {
    constexpr const char* GAME =
        "[Event \"Fastchess Tournament\"]\n[White \"dev\"]\n[Black \"base\"]\n[Result \"1-0\"]\n\n"
        "1. e4 {book} e5 {book} 2. Nf3 {+0.31/9 0.120s, n=5000, sd=12} Nc6 {-0.25/8}\n"
        "3. Bb5 {+0.40/9} a6 {unknown} 4. Bxc6 {+0.55/10} dxc6 {-0.50/9} 5. O-O {+0.48/9}\n"
        "f6 {-0.90/8} 6. Nxe5 {+1.20/9} fxe5 {-1.10/8} 7. Qh5+ {+1.00/9} Ke7 {-2.50/9}\n"
        "8. Qxe5+ {+M7/12} Kf7 {-M6/11} 9. d4 {+3.00/10} 1-0\n";
    struct {
        const char* fen;  // the position searched, with its counters
        // Comments score for the side that moved, so Black's are negated: 2...Nc6 {-0.25/8} is
        // expected as 25.
        int16_t whiteScore;
    } expected[] = {
        {"rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2", 31},
        {"rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2", 25},
        {"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", 40},
        {"r1bqkbnr/1pp2ppp/p1p5/4p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 5", 48},
        {"r1bqkbnr/1pp2ppp/p1p5/4p3/4P3/5N2/PPPP1PPP/RNBQ1RK1 b kq - 1 5", 90},
        {"r1bqkbnr/1pp3pp/p1p5/4p3/4P3/8/PPPP1PPP/RNBQ1RK1 w kq - 0 7", 100},
        {"r1bq1bnr/1pp2kpp/p1p5/4Q3/4P3/8/PPPP1PPP/RNB2RK1 w - - 1 9", 300},
    };
    std::vector<PackedPosition> records;
    PgnImportCounts counts;
    importPgnText(GAME, records, counts);
    // Stops the test on a wrong count, since the loop below indexes expected by the records' size.
    ASSERT_EQ(records.size(), std::size(expected));
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(expected[i].fen);
        Position pos;
        setupFromFen(pos, expected[i].fen);
        int half = 0, full = 1;
        readFenCounters(expected[i].fen, half, full);
        EXPECT_EQ(records[i], packPosition(pos, half, full, expected[i].whiteScore, RESULT_WHITE_WINS));
    }
    EXPECT_EQ(counts.games, 1);
    // Counted before the filter and with mates included: 14 comments hold a score, and seven go
    // for the four plain captures, 7...Ke7 out of check and the two mate scores.
    EXPECT_EQ(counts.scoredMoves, 14);
    EXPECT_EQ(counts.records, 7);
}

// Games without a result or a playable start give nothing; one cut short
// by a move that does not read keeps what came before; a Chess960 game
// castles by its rules.
TEST(PgnImport, SkipsGamesItCannotUse) {
    // In the third game 1...Ke7 cannot be played, as the pawn still stands on e7, so only the
    // position before 1. e4 is kept. The last game gives the other three records.
    constexpr const char* GAMES =
        "[Result \"*\"]\n\n1. e4 {+0.30/9} e5 {-0.20/9} *\n\n"
        "[Result \"1/2-1/2\"]\n[FEN \"8/8/8/8/8/8/8/8 w - - 0 1\"]\n\n1. Ke2 {+0.10/3} 1/2-1/2\n\n"
        "[Result \"0-1\"]\n\n1. e4 {+0.30/9} Ke7 {-0.20/9} 2. Nf3 {+0.10/9} 0-1\n\n"
        "[Result \"1/2-1/2\"]\n[Variant \"fischerandom\"]\n[FEN \"1rk3r1/pppppppp/8/8/8/8/PPPPPPPP/1RK3R1 w GBgb - 0 "
        "1\"]\n\n"
        "1. O-O {+0.10/5} Kd8 {-0.10/5} 2. Rfe1 {+0.05/5} 1/2-1/2\n";
    std::vector<PackedPosition> records;
    PgnImportCounts counts;
    importPgnText(GAMES, records, counts);
    EXPECT_EQ(counts.games, 4);
    EXPECT_EQ(counts.noResult, 1);
    EXPECT_EQ(counts.unplayableStart, 1);
    EXPECT_EQ(counts.unreadableMove, 1);
    ASSERT_EQ(records.size(), 4u);
    // The cut game still takes its result from the tag.
    EXPECT_EQ(records[0][PACKED_RESULT_OFFSET], RESULT_BLACK_WINS);
    EXPECT_EQ(whiteScoreOf(records[0]), 30);
    for (size_t i = 1; i < records.size(); ++i) EXPECT_EQ(records[i][PACKED_RESULT_OFFSET], RESULT_DRAW);
    // The position before 1...Kd8, hence just after White castled from c1 with the g1 rook.
    Position afterCastling = unpackPosition(records[2]);
    EXPECT_EQ(afterCastling.board[sq("g1")], KING);
    EXPECT_EQ(afterCastling.board[sq("f1")], ROOK);
}
