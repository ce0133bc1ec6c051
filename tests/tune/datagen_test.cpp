#include "tune/datagen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <sstream>

#include "board/makemove.h"
#include "board/notation.h"
#include "eval/nnue.h"
#include "helpers.h"
#include "search/root.h"
#include "search/search.h"
#include "tune/marlin.h"

namespace {

PackedPosition packFen(const char* fen, int halfmove, int fullmove, int16_t score, uint8_t result) {
    Position pos;
    setupFromFen(pos, fen);
    return packPosition(pos, halfmove, fullmove, score, result);
}

// A game record that starts at `fen` and plays the coordinate moves.
std::unique_ptr<GameRecord> gameFrom(const char* fen, std::initializer_list<const char*> moves = {}) {
    auto game = std::make_unique<GameRecord>();
    setupFromFen(game->gamePosition, fen);
    for (const char* text : moves) EXPECT_TRUE(appendGameMove(*game, coordinatesToMove(game->gamePosition, text)));
    return game;
}

}  // namespace

// The records against bytes worked out by hand: the initial position
// (castling rooks, both colours' codes, no en passant), and a position with
// Black to move, an en-passant capture ready, one castling right left, a
// fullmove number above 255 and a negative score. Read back, each gives
// its position again.
TEST(Datagen, PacksAndReadsTheTrainersRecordByteForByte) {
    PackedPosition initial = packFen(INITIAL_FEN, 0, 1, 0, RESULT_DRAW);
    PackedPosition expectedInitial = {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF,  // occupancy
                                      0x16, 0x42, 0x25, 0x61, 0x00, 0x00, 0x00, 0x00,  // white men
                                      0x88, 0x88, 0x88, 0x88, 0x9E, 0xCA, 0xAD, 0xE9,  // black men
                                      0x40, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00};
    EXPECT_EQ(initial, expectedInitial);

    PackedPosition ep = packFen("4k3/8/8/8/3pP3/8/8/R3K2R b Q e3 0 1", 5, 300, -123, RESULT_BLACK_WINS);
    PackedPosition expectedEp = {0x91, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x10,  // a1 e1 h1 d4 e4 e8
                                 0x56, 0x83, 0xD0, 0x00, 0x00, 0x00, 0x00, 0x00,  // a1 may castle, h1 not
                                 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                 0x94, 0x05, 0x2C, 0x01, 0x85, 0xFF, 0x00, 0x00};  // Black, e3; 300; -123
    EXPECT_EQ(ep, expectedEp);

    for (const char* fen : {INITIAL_FEN, "4k3/8/8/8/3pP3/8/8/R3K2R b Q e3 0 1"}) {
        Position pos;
        setupFromFen(pos, fen);
        EXPECT_EQ(unpackPosition(packPosition(pos, 0, 1, 0, RESULT_DRAW)).hashKey, pos.hashKey) << fen;
    }
    EXPECT_EQ(packPosition(unpackPosition(ep), 5, 300, whiteScoreOf(ep), RESULT_BLACK_WINS), ep);
    EXPECT_EQ(whiteScoreOf(ep), -123);

    // No pawn can take on e3: the square is not written.
    PackedPosition noTaker = packFen("4k3/8/8/8/4P3/8/8/4K3 b - e3 0 1", 0, 1, 0, RESULT_DRAW);
    EXPECT_EQ(noTaker[24], 0x80 | 64);
}

TEST(Datagen, KeepsQuietPositionsWithAPlainScore) {
    struct {
        const char* fen;
        const char* move;
        int32_t score;
        bool kept;
    } cases[] = {
        {KIWIPETE_FEN, "a2a3", 30, true},
        {KIWIPETE_FEN, "e1g1", 30, true},                          // castling: its squares are codes
        {KIWIPETE_FEN, "e5f7", 30, false},                         // a capture
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 0, false},   // en passant
        {"8/4P3/8/8/8/k7/8/4K3 w - - 0 1", "e7e8q", 900, false},   // a promotion
        {"8/4P3/8/8/8/k7/8/4K3 w - - 0 1", "e7e8n", 300, false},   // an under-promotion
        {"4k3/8/8/8/8/8/4r3/4K3 w - - 0 1", "e1e2", -500, false},  // in check
        {KIWIPETE_FEN, "a2a3", SCORE_MATE - 5, false},             // a mate score
        {KIWIPETE_FEN, "a2a3", -(SCORE_MATE - 6), false},
        {KIWIPETE_FEN, "a2a3", MATE_STOP_BOUND, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.move);
        Position pos;
        setupFromFen(pos, c.fen);
        EXPECT_EQ(keepsPosition(pos, coordinatesToMove(pos, c.move), c.score), c.kept);
    }
}

TEST(Datagen, CountsMovesForTheFiftyMoveClock) {
    struct {
        const char* fen;
        const char* move;
        MoveCounters before, after;
    } cases[] = {
        {KIWIPETE_FEN, "e2a6", {7, 3}, {0, 3}},  // a capture
        {KIWIPETE_FEN, "a2a4", {7, 3}, {0, 3}},  // a pawn move
        {KIWIPETE_FEN, "e1g1", {7, 3}, {8, 3}},  // castling is neither
        {KIWIPETE_FEN, "c3b1", {7, 3}, {8, 3}},
        {"r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1", "e8c8", {7, 3}, {8, 4}},  // Black's move ends the move
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.move);
        Position pos;
        setupFromFen(pos, c.fen);
        MoveCounters after = countersAfter(pos, coordinatesToMove(pos, c.move), c.before);
        EXPECT_EQ(after.halfmoveClock, c.after.halfmoveClock);
        EXPECT_EQ(after.fullmoveNumber, c.after.fullmoveNumber);
    }
}

TEST(Datagen, EndsGamesByTheRules) {
    struct {
        const char* fen;
        std::initializer_list<const char*> moves;
        int32_t halfmoveClock;
        bool over;
        uint8_t result;
    } cases[] = {
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", {"a1a8"}, 1, true, RESULT_WHITE_WINS},  // mate
        {"7k/8/6Q1/8/8/8/8/6K1 b - - 0 1", {}, 0, true, RESULT_DRAW},                 // stalemate
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", {}, 100, true, RESULT_DRAW},               // fifty moves
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", {}, 99, false, RESULT_DRAW},
        {"4k3/8/8/8/8/8/8/2N1K3 w - - 0 1", {}, 0, true, RESULT_DRAW},  // one minor
        {"4k3/8/8/8/8/8/8/1NN1K3 w - - 0 1", {}, 0, false, RESULT_DRAW},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", {}, 0, false, RESULT_DRAW},
        // The position after the fourth move stands for the third time.
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1",
         {"a1a2", "e8d8", "a2a1", "d8e8", "a1a2", "e8d8", "a2a1", "d8e8"},
         8,
         true,
         RESULT_DRAW},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", {"a1a2", "e8d8", "a2a1", "d8e8", "a1a2", "e8d8"}, 6, false, RESULT_DRAW},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fen);
        auto game = gameFrom(c.fen, c.moves);
        uint8_t result = 99;
        EXPECT_EQ(gameOverByRules(*game, c.halfmoveClock, result), c.over);
        if (c.over) {
            EXPECT_EQ(result, c.result);
        }
    }
}

// Scores are White's, one a ply; the game ply of the first is given.
TEST(Datagen, AdjudicatesClearWinsAndDeadDraws) {
    struct {
        const char* name;
        std::vector<int32_t> scores;
        int32_t firstPly;
        int endsAt;  // index of the score that ends the game, -1 for none
        uint8_t result;
    } cases[] = {
        {"white wins", {2500, 2100, 2400, 2050}, 30, 3, RESULT_WHITE_WINS},
        {"black wins", {-2500, -2100, -2400, -3000}, 30, 3, RESULT_BLACK_WINS},
        {"a break in the run", {2500, 2100, 1500, 2400, 2050, 2100}, 30, -1, RESULT_DRAW},
        {"a mate score at once", {100, SCORE_MATE - 7}, 30, 1, RESULT_WHITE_WINS},
        {"mated", {-(SCORE_MATE - 8)}, 30, 0, RESULT_BLACK_WINS},
        {"dead draw", {5, -3, 0, 10, -10, 2, 2, 1, 0, 0}, 80, 9, RESULT_DRAW},
        {"too early for a draw", {5, -3, 0, 10, -10, 2, 2, 1, 0, 0}, 70, -1, RESULT_DRAW},
        {"not quiet enough", {5, -3, 0, 11, -10, 2, 2, 1, 0, 0, 0, 0}, 80, -1, RESULT_DRAW},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Adjudication a;
        int endedAt = -1;
        uint8_t result = 99;
        for (size_t i = 0; i < c.scores.size() && endedAt < 0; ++i)
            if (adjudicate(a, c.scores[i], c.firstPly + static_cast<int32_t>(i), result)) endedAt = static_cast<int>(i);
        EXPECT_EQ(endedAt, c.endsAt);
        if (c.endsAt >= 0) {
            EXPECT_EQ(result, c.result);
        }
    }
}

namespace {

// Two tiny openings and a small node budget: a few short games in well
// under a second each.
constexpr const char* TEST_OPENINGS =
    "[Event \"a\"]\n[Result \"*\"]\n\n1. e4 e5 2. Nf3 Nc6 *\n\n"
    "[Event \"b\"]\n[Result \"*\"]\n\n1. d4 d5 2. c4 e6 *\n";

struct DatagenRun : ::testing::Test {
    TempDir dir;

    DatagenOptions options(const std::string& folder, int64_t games, int32_t workers) {
        writeFile(dir / "openings.pgn", TEST_OPENINGS);
        DatagenOptions o;
        o.outDir = (dir / folder).string();
        o.openingsPath = (dir / "openings.pgn").string();
        o.recipe.seed = 7;
        o.recipe.nodes = 300;
        o.recipe.randomPlies = 4;
        o.recipe.hashMegabytes = 1;
        o.games = games;
        o.workers = workers;
        return o;
    }

    std::string run(const DatagenOptions& o) {
        std::ostringstream report;
        EXPECT_EQ(runDatagen(o, report), 0) << report.str();
        return readFile(std::filesystem::path(o.outDir) / DATA_FILE);
    }
};

}  // namespace

// The same recipe gives the same bytes, with one worker or two; whole
// records, each with the result of its game.
TEST_F(DatagenRun, RepeatsItselfWhateverTheWorkers) {
    std::string one = run(options("one", 3, 1));
    std::string two = run(options("two", 3, 2));
    ASSERT_FALSE(one.empty());
    EXPECT_EQ(one.size() % PACKED_POSITION_BYTES, 0u);
    EXPECT_EQ(one, two);
    for (size_t at = 0; at < one.size(); at += PACKED_POSITION_BYTES)
        EXPECT_LE(static_cast<uint8_t>(one[at + PACKED_RESULT_OFFSET]), RESULT_WHITE_WINS);
    std::string progress = readFile(dir / "one" / PROGRESS_FILE);
    EXPECT_NE(progress.find("games 3\n"), std::string::npos) << progress;
    EXPECT_NE(progress.find("bytes " + std::to_string(one.size()) + "\n"), std::string::npos) << progress;
}

// A run stopped after a game, with half a record written after it, goes on
// to write exactly what one uninterrupted run writes; a folder of another
// recipe is refused.
TEST_F(DatagenRun, ResumesWhereItStopped) {
    std::string whole = run(options("whole", 3, 1));
    DatagenOptions first = options("resumed", 1, 1);
    std::string start = run(first);
    ASSERT_LT(start.size(), whole.size());
    EXPECT_EQ(whole.compare(0, start.size(), start), 0);
    {
        std::ofstream torn(std::filesystem::path(first.outDir) / DATA_FILE, std::ios::binary | std::ios::app);
        torn << std::string(PACKED_POSITION_BYTES / 2, 'x');
    }
    EXPECT_EQ(run(options("resumed", 3, 2)), whole);

    DatagenOptions otherSeed = options("resumed", 4, 1);
    otherSeed.recipe.seed = 8;
    std::ostringstream report;
    EXPECT_EQ(runDatagen(otherSeed, report), 1);
    EXPECT_NE(report.str().find("another recipe"), std::string::npos) << report.str();
}

// With a network file the games are scored by it, and the recipe names it;
// a damaged file, or a folder, is refused before any game is played.
TEST_F(DatagenRun, ScoresWithANetworkFile) {
    std::span<const uint8_t> builtin = nnue::builtinNetworkBytes();
    std::string bytes(builtin.begin(), builtin.end());
    writeFile(dir / "net.nnue", bytes);
    DatagenOptions withNet = options("net", 2, 1);
    withNet.recipe.network = (dir / "net.nnue").string();
    std::string scored = run(withNet);
    nnue::loadNetworkFile("");  // the run made the file's network the one in use
    ASSERT_FALSE(scored.empty());
    EXPECT_NE(scored, run(options("fitted", 2, 1)));
    EXPECT_NE(readFile(dir / "net" / PROGRESS_FILE).find(" network "), std::string::npos);

    bytes[bytes.size() / 2] ^= 1;
    writeFile(dir / "bad.nnue", bytes);
    std::filesystem::create_directory(dir / "folder.nnue");
    for (auto [file, why] : {std::pair{"bad.nnue", "hash mismatch"}, std::pair{"folder.nnue", "it is a folder"}}) {
        DatagenOptions badNet = options("bad", 2, 1);
        badNet.recipe.network = (dir / file).string();
        std::ostringstream report;
        EXPECT_EQ(runDatagen(badNet, report), 1);
        EXPECT_NE(report.str().find(why), std::string::npos) << report.str();
        EXPECT_FALSE(std::filesystem::exists(dir / "bad" / DATA_FILE));
    }
}

// The compact form plays the same games: its file, expanded, gives byte for
// byte the records the marlinformat run of the recipe writes, also when the
// run was stopped with half a game written and resumed; the progress file
// counts the positions kept. A folder holds one form: resuming a compact
// run as a marlinformat one is refused.
TEST_F(DatagenRun, CompactFormExpandsToTheMarlinRecords) {
    std::string marlin = run(options("marlin", 4, 1));
    DatagenOptions compact = options("compact", 2, 1);
    compact.form = DataForm::Compact;
    std::ostringstream report;
    ASSERT_EQ(runDatagen(compact, report), 0) << report.str();
    std::filesystem::path games = std::filesystem::path(compact.outDir) / COMPACT_DATA_FILE;
    {
        std::ofstream torn(games, std::ios::binary | std::ios::app);
        torn << std::string(PACKED_POSITION_BYTES + 2 * COMPACT_ENTRY_BYTES, '\1');
    }
    compact.games = 4;
    compact.workers = 2;
    ASSERT_EQ(runDatagen(compact, report), 0) << report.str();

    std::vector<PackedPosition> records;
    ASSERT_TRUE(readRecords({games.string()}, records, report)) << report.str();
    ASSERT_FALSE(records.empty());
    std::string expanded;
    for (const PackedPosition& r : records) expanded.append(r.begin(), r.end());
    EXPECT_TRUE(expanded == marlin) << expanded.size() << " bytes expanded, " << marlin.size() << " written";
    EXPECT_LT(std::filesystem::file_size(games) * 4, marlin.size());
    std::string progress = readFile(std::filesystem::path(compact.outDir) / PROGRESS_FILE);
    EXPECT_NE(progress.find("positions " + std::to_string(records.size()) + "\n"), std::string::npos) << progress;
    EXPECT_NE(progress.find("format compact"), std::string::npos) << progress;

    DatagenOptions otherForm = options("compact", 5, 1);
    std::ostringstream refusal;
    EXPECT_EQ(runDatagen(otherForm, refusal), 1);
    EXPECT_NE(refusal.str().find("another recipe"), std::string::npos) << refusal.str();
}

// The Chess960 variants start every game from a setup of the 960 (the
// openings file unread): each game's start record carries the Chess960 mark
// and its men on the back ranks of a setup, the same one for both sides or,
// for dfrc, one for each; the games expand to records like any others.
TEST_F(DatagenRun, StartsFromChess960Setups) {
    for (auto [variant, name] :
         {std::pair{StartVariant::Chess960, "chess960"}, std::pair{StartVariant::DoubleChess960, "dfrc"}}) {
        DatagenOptions o = options(name, 4, 2);
        o.openingsPath = (dir / "missing.pgn").string();
        o.form = DataForm::Compact;
        o.recipe.variant = variant;
        o.recipe.randomPlies = 0;  // the back ranks as the setup placed them
        std::ostringstream report;
        ASSERT_EQ(runDatagen(o, report), 0) << report.str();
        std::string progress = readFile(std::filesystem::path(o.outDir) / PROGRESS_FILE);
        EXPECT_NE(progress.find(std::string("openings ") + name + " "), std::string::npos) << progress;

        std::string bytes = readFile(std::filesystem::path(o.outDir) / COMPACT_DATA_FILE);
        int games = 0, mirrored = 0;
        for (size_t at = COMPACT_HEADER_BYTES; at + PACKED_POSITION_BYTES <= bytes.size(); ++games) {
            PackedPosition start;
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), PACKED_POSITION_BYTES, start.begin());
            ASSERT_EQ(start[PACKED_POSITION_BYTES - 1] & COMPACT_CHESS960, COMPACT_CHESS960);
            Position pos = unpackPosition(start, true);
            EXPECT_TRUE(pos.chess960);
            bool same = true;
            for (int file = 0; file < 8; ++file) {
                Piece white = pos.board[56 + file], black = pos.board[file];  // a8 = 0: ranks 1 and 8
                EXPECT_TRUE(white > PAWN && black < -PAWN) << int(white) << " " << int(black);
                same = same && white == -black;
            }
            mirrored += same;
            at += PACKED_POSITION_BYTES;
            while (at + COMPACT_ENTRY_BYTES <= bytes.size() && bytes.compare(at, 4, std::string(4, '\0')) != 0)
                at += COMPACT_ENTRY_BYTES;
            at += COMPACT_ENTRY_BYTES;
        }
        EXPECT_EQ(games, 4);
        EXPECT_EQ(mirrored, variant == StartVariant::Chess960 ? 4 : 0) << name;

        std::vector<PackedPosition> records;
        ASSERT_TRUE(readRecords({(std::filesystem::path(o.outDir) / COMPACT_DATA_FILE).string()}, records, report));
        EXPECT_NE(progress.find("positions " + std::to_string(records.size()) + "\n"), std::string::npos) << progress;
    }
}
