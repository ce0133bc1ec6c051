/*
 * Checks how LearnFromResult turns a game into changes in the loaded book's file. A test plays
 * moves into a GameRecord, loads a book with records for chosen positions, calls the learner and
 * reads the file again. A record is credited when its key and move match a ply of the engine's
 * side; it then gets a new learned value and one more game. The values depend on the shared
 * bklearn setting, so tests that check a changed value set it first.
 */
#include "book/learning.h"

#include <unordered_set>

#include "board/makemove.h"
#include "board/movegen.h"
#include "book_fixture.h"

namespace {

// Plays the moves into the game record, afresh from the start position.
void playGame(GameRecord& game, std::initializer_list<const char*> moves) {
    setupFromFen(game.gamePosition, INITIAL_FEN);
    // Only the count goes back to zero, so entries of an earlier, longer game can remain beyond
    // it.
    game.gamePly = 0;
    // A failed ASSERT_TRUE leaves this helper, not the test that called it.
    for (const char* text : moves) ASSERT_TRUE(appendGameMove(game, coordinatesToMove(game.gamePosition, text)));
}

// A game of `plies` half-moves in which no position comes twice: at each
// turn the first legal move that reaches a new position. Returns the moves.
std::vector<Move> playFreshGame(GameRecord& game, int plies) {
    std::vector<Move> played;
    setupFromFen(game.gamePosition, INITIAL_FEN);
    game.gamePly = 0;
    // The start position counts as seen. A rejected move leads to a key already in the set, so
    // only the chosen move adds one.
    std::unordered_set<uint64_t> seen = {game.gamePosition.hashKey};
    SearchState st;
    for (int ply = 0; ply < plies; ++ply) {
        setRoot(st, game.gamePosition);
        MoveList list = generateAllMoves(st);
        int i = 0;
        for (; i < list.count; ++i) {
            if (!isLegalMove(st, list.moves[i])) continue;
            makeMove(st, list.moves[i]);
            bool fresh = seen.insert(st.pos.hashKey).second;
            // Taken back even when the move is kept, because appendGameMove plays it in the game
            // and the next ply starts from there.
            takeBack(st);
            if (fresh) break;
        }
        // EXPECT rather than ASSERT, which needs a function returning void.
        EXPECT_LT(i, list.count);
        appendGameMove(game, list.moves[i]);
        played.push_back(list.moves[i]);
    }
    return played;
}

// A scene with a game record of its own.
struct LearningScene : BookScene {
    // Declared before game, whose reference binds to *record during construction.
    std::unique_ptr<GameRecord> record = std::make_unique<GameRecord>();
    GameRecord& game = *record;
};

// Reads the file afresh on each call, so it shows what the learner wrote to disk. The index must
// be in range.
BookRecord recordAt(const std::string& file, int index) { return recordsOf(readFile(file))[index]; }

}  // namespace

TEST(BookLearning, OneBookMoveAsTheLastMove) {
    LearningScene scene;
    uint64_t start = keyAfter({});
    // The expected values fit a change of 30 * (1 - value / 127)^2 for a win, cut to a whole
    // number: 64 gains 7.38 and is stored as 71. A loss subtracts it, giving 56.62 and so 56. A
    // result of 0.5 moves the value half as far towards the middle: 64 falls to 60, 63 rises to
    // 66.
    struct {
        uint8_t value;
        float result;
        uint8_t expected;
    } cases[] = {
        {64, 1, 71},   {64, -1, 56},   {64, 0.5f, 60},   {63, 0.5f, 66},  // the worked examples
        {127, 1, 127}, {127, -1, 127}, {127, 0.5f, 127}, {120, 1, 120},   // flat at 127, barely rising near it
        {10, -1, 0},   {255, 1, 255},                                     // held to a byte
    };
    const Side engineSide = WHITE;
    mutableSettings().bklearn = 30;
    playGame(scene.game, {"e2e4"});
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.value) << " result " << c.result);
        // A new book for each case, so that no value carries over from the one before.
        std::string file = loadBook(scene, {bookRecord(start, "d2d4"), bookRecord(start, "e2e4", c.value, ' ', 7)});
        std::ostringstream out;
        LearnFromResult(c.result, engineSide, scene.game, out);
        EXPECT_EQ(out.str(), "Going to 1!\n\nI found: 1 bookmoves!\n");
        EXPECT_EQ(recordAt(file, 1).learnedValue, c.expected);
        EXPECT_EQ(recordAt(file, 1).gamesPlayed, 8);
        EXPECT_TRUE(sameRecord(recordAt(file, 0), bookRecord(start, "d2d4")));  // not played, not credited
    }
}

TEST(BookLearning, LaterBookMovesWeighMore) {
    LearningScene scene;
    uint64_t start = keyAfter({}), afterE5 = keyAfter({"e2e4", "e7e5"});
    const Side engineSide = WHITE;
    mutableSettings().bklearn = 30;
    playGame(scene.game, {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5"});
    std::string file = loadBook(
        scene, {bookRecord(start, "e2e4"), bookRecord(keyAfter({"e2e4"}), "e7e5"), bookRecord(afterE5, "g1f3")});
    std::ostringstream out;
    LearnFromResult(1, engineSide, scene.game, out);
    // White moved at plies 0, 2 and 4, and the last has no record. The later book move gets the
    // full 7.38 and the first three quarters of it, 5.54, so 64 becomes 71 and 69.
    EXPECT_EQ(out.str(), "Going to 5!\nGoing to 5!\nGoing to 5!\n\nI found: 2 bookmoves!\n");
    EXPECT_EQ(recordAt(file, 0).learnedValue, 69);
    EXPECT_EQ(recordAt(file, 2).learnedValue, 71);
    EXPECT_EQ(recordAt(file, 1).learnedValue, 64);  // the opponent's move
    // Records are updated in place, so the file must not grow.
    EXPECT_EQ(readFile(file).size(), 4u + 3 * 16);

    std::string log = scene.log();
    EXPECT_NE(log.find("LEARN: The old value was:   64\nLEARN: New learnt value is: 69.5368\n"
                       "LEARN: The old value was:   64\nLEARN: New learnt value is: 71.3824\n"),
              std::string::npos);
}

TEST(BookLearning, EngineAsBlackAndNoLearningAmount) {
    LearningScene scene;
    uint64_t start = keyAfter({}), afterE4 = keyAfter({"e2e4"});
    const Side engineSide = BLACK;
    // With an amount of 0 the value stays at 90 whatever the result, but the game is still
    // counted.
    mutableSettings().bklearn = 0;
    playGame(scene.game, {"e2e4", "e7e5", "g1f3"});
    std::string file = loadBook(scene, {bookRecord(start, "e2e4"), bookRecord(afterE4, "e7e5", 90)});
    std::ostringstream out;
    LearnFromResult(-1, engineSide, scene.game, out);
    EXPECT_EQ(out.str(), "Going to 3!\nGoing to 3!\n\nI found: 1 bookmoves!\n");
    EXPECT_TRUE(sameRecord(recordAt(file, 0), bookRecord(start, "e2e4")));
    EXPECT_TRUE(sameRecord(recordAt(file, 1), bookRecord(afterE4, "e7e5", 90, ' ', 1)));
}

TEST(BookLearning, NothingToLearn) {
    LearningScene scene;
    uint64_t start = keyAfter({});
    const Side engineSide = WHITE;
    std::vector<BookRecord> records = {bookRecord(start, "d2d4"), bookRecord(keyAfter({"e2e4", "e7e5"}), "g1f3")};
    std::string file = loadBook(scene, records);
    std::string before = readFile(file);

    // Out of book; and stale record entries past the end of the game (here
    // from a longer game that went on with g1f3) are not looked at.
    playGame(scene.game, {"e2e4", "e7e5", "g1f3"});
    // Index 2 still holds g1f3 from the longer game, and the book has g1f3 for exactly the
    // position reached here. Reading one entry too far would therefore credit it.
    playGame(scene.game, {"e2e4", "e7e5"});
    std::ostringstream out;
    LearnFromResult(1, engineSide, scene.game, out);
    EXPECT_EQ(out.str(), "Going to 2!\nGoing to 2!\n\nI found: 0 bookmoves!\n");
    EXPECT_EQ(readFile(file), before);

    // No book: not a word.
    LoadBook("");
    std::ostringstream silent;
    LearnFromResult(1, engineSide, scene.game, silent);
    EXPECT_EQ(silent.str(), "");
}

TEST(BookLearning, OnlyTheFirstSixtyPlies) {
    LearningScene scene;
    const Side engineSide = WHITE;
    // Plies 58 and 60 are both White's and both in the book, so only the limit can keep the second
    // from being credited. Without repeated positions, each record can match one ply only.
    std::vector<Move> moves = playFreshGame(scene.game, 62);
    auto playedAt = [&moves, &scene](int ply) {
        BookRecord r;
        // The history entry at ply has the key from before that move, as a book record needs.
        r.key = scene.game.gameHistory[ply].hashKey;
        r.move = moves[ply];
        return r;
    };
    std::string file = loadBook(scene, {playedAt(58), playedAt(60)});
    std::ostringstream out;
    LearnFromResult(1, engineSide, scene.game, out);
    EXPECT_NE(out.str().find("Going to 60!\n\nI found: 1 bookmoves!\n"), std::string::npos);
    EXPECT_EQ(recordAt(file, 0).gamesPlayed, 1);
    EXPECT_EQ(recordAt(file, 1).gamesPlayed, 0);
}

TEST(BookLearning, BookPositionVisitedTwice) {
    LearningScene scene;
    const Side engineSide = WHITE;
    mutableSettings().bklearn = 30;
    // The knights are home after four plies, so g1f3 is played from the start position at plies 0
    // and 4.
    playGame(scene.game, {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "e7e5"});
    std::string file = loadBook(scene, {bookRecord(keyAfter({}), "g1f3")});
    std::ostringstream out;
    LearnFromResult(1, engineSide, scene.game, out);
    EXPECT_NE(out.str().find("I found: 2 bookmoves!"), std::string::npos);
    // The record is credited once; the second find meets the updated record.
    EXPECT_EQ(readFile(file).size(), 4u + 16);
    EXPECT_EQ(recordAt(file, 0).gamesPlayed, 1);
    // 64 plus 5.54 is 69.54, the change for the first of two finds; a second credit would raise it
    // further.
    EXPECT_EQ(recordAt(file, 0).learnedValue, 69);
}
