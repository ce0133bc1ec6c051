#include "book/polyglot.h"

#include <algorithm>
#include <filesystem>

#include "book/commands.h"
#include "book/learning.h"
#include "book_fixture.h"

namespace {

const std::string POLYGLOT_BOOK = std::string(QUIB_TEST_DATA) + "/polyglot/book.bin";

// st after these moves from the initial position.
void playFromStart(SearchState& st, std::initializer_list<const char*> moves) {
    setup(st, INITIAL_FEN);
    for (const char* m : moves) makeMove(st, coordinatesToMove(st.pos, m));
    st.itcount = 0;
}

// One big-endian entry's 16 bytes.
std::string entryBytes(uint64_t key, uint16_t move, uint16_t weight) {
    std::string bytes;
    for (int shift = 56; shift >= 0; shift -= 8) bytes += static_cast<char>(key >> shift & 0xff);
    bytes += static_cast<char>(move >> 8);
    bytes += static_cast<char>(move & 0xff);
    bytes += static_cast<char>(weight >> 8);
    bytes += static_cast<char>(weight & 0xff);
    bytes += std::string(4, '\0');
    return bytes;
}

// A move as the format packs it, from coordinates such as "e1h1" or "b7b8n".
uint16_t packed(const char* text) {
    int fromFile = text[0] - 'a', fromRow = text[1] - '1', toFile = text[2] - 'a', toRow = text[3] - '1';
    int promotion = text[4] ? static_cast<int>(std::string(" nbrq").find(text[4])) : 0;
    return static_cast<uint16_t>(promotion << 12 | fromRow << 9 | fromFile << 6 | toRow << 3 | toFile);
}

// The book moves of st.pos in coordinates, each with its weight and an "x"
// for an en-passant capture: "e1g1/2", "e5f6x/1".
std::vector<std::string> bookMovesText(SearchState& st) {
    std::vector<std::string> moves;
    for (const auto& [move, weight] : PolyglotBookMoves(st)) {
        std::string text = moveToCoordinates(move);
        if (text.back() == ' ') text.pop_back();
        if (move.flags & MF_EN_PASSANT) text += 'x';
        moves.push_back(text + "/" + std::to_string(weight));
    }
    return moves;
}

}  // namespace

// The format's published test keys, en passant and lost castling rights included.
TEST(PolyglotKey, PublishedTestPositions) {
    struct {
        std::initializer_list<const char*> moves;
        uint64_t key;
    } cases[] = {
        {{}, 0x463b96181691fc9cull},
        {{"e2e4"}, 0x823c9b50fd114196ull},
        {{"e2e4", "d7d5"}, 0x0756b94461c50fb0ull},
        {{"e2e4", "d7d5", "e4e5"}, 0x662fafb965db29d4ull},
        {{"e2e4", "d7d5", "e4e5", "f7f5"}, 0x22a48b5a8e47ff78ull},
        {{"e2e4", "d7d5", "e4e5", "f7f5", "e1e2"}, 0x652a607ca3f242c1ull},
        {{"e2e4", "d7d5", "e4e5", "f7f5", "e1e2", "e8f7"}, 0x00fdd303c946bdd9ull},
        {{"a2a4", "b7b5", "h2h4", "b5b4", "c2c4"}, 0x3c8123ea7b067637ull},
        {{"a2a4", "b7b5", "h2h4", "b5b4", "c2c4", "b4c3", "a1a3"}, 0x5c3f9b829b279560ull},
    };
    SearchState st;
    for (const auto& c : cases) {
        playFromStart(st, c.moves);
        EXPECT_EQ(polyglotKey(st.pos), c.key) << c.moves.size() << " moves";
    }
    // The same position from a FEN, where the en-passant square is given
    // whether or not a pawn can take.
    setupFromFen(st.pos, "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3");
    EXPECT_EQ(polyglotKey(st.pos), 0x22a48b5a8e47ff78ull);
    setupFromFen(st.pos, "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2");
    EXPECT_EQ(polyglotKey(st.pos), 0x0756b94461c50fb0ull);
}

// The committed book, made by Debian's polyglot from tests/data/polyglot/games.pgn.
TEST(PolyglotBook, EntriesOfTheCommittedBook) {
    BookScene scene;
    CapturedOutput out;
    LoadBook(POLYGLOT_BOOK);
    EXPECT_EQ(out.str(), "");
    ASSERT_FALSE(openingBook.failed);
    EXPECT_EQ(openingBook.kind, BookKind::Polyglot);
    EXPECT_EQ(openingBook.polyglot.size(), std::filesystem::file_size(POLYGLOT_BOOK) / POLYGLOT_ENTRY_SIZE);

    struct {
        const char* name;
        std::initializer_list<const char*> moves;
        std::vector<std::string> expected;  // SAN/weight, in file order
    } cases[] = {
        {"the initial position", {}, {"e2e4/5", "d2d4/1"}},
        {"castling, written as the king taking its rook", {"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "f8c5"}, {"e1g1/2"}},
        {"en passant, and its key", {"e2e4", "d7d5", "e4e5", "f7f5"}, {"e5f6x/1"}},
        {"out of the book", {"h2h4"}, {}},
    };
    SearchState st;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        playFromStart(st, c.moves);
        EXPECT_EQ(bookMovesText(st), c.expected);
    }
    std::string log = scene.log();
    EXPECT_NE(log.find("BOOK: A Polyglot book of 22 entries\nBOOK: Done loading book.\n"), std::string::npos) << log;
}

// Promotions by their piece; an entry that cannot be read or is not legal
// is never a move.
TEST(PolyglotBook, MovesOfEntries) {
    SearchState st;
    setup(st, "4k3/1P6/8/8/8/8/8/4K2R w K - 0 1");
    struct {
        uint16_t move;
        const char* san;  // nullptr: no move
    } cases[] = {
        {packed("b7b8q"), "b8Q+"},
        {packed("b7b8n"), "b8N"},
        {packed("e1h1"), "O-O"},
        {packed("e1g1"), "O-O"},
        {packed("e1e2"), "Ke2"},
        {packed("b7b8"), nullptr},
        {packed("e1e3"), nullptr},
        {static_cast<uint16_t>(packed("b7b8q") | 5 << 12), nullptr},
        {0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.move);
        Move m = polyglotMove(st, c.move);
        if (c.san) EXPECT_EQ(moveToSan(st, m), c.san);
        else EXPECT_TRUE(isEmpty(m));
    }
}

TEST(PolyglotBook, ChoiceByWeightAndVariety) {
    std::vector<uint16_t> weights = {1, 0, 3};  // the heaviest is the third
    struct {
        int32_t variety;
        double draw;
        int chosen;
    } cases[] = {
        {100, 0.0, 0}, {100, 0.24, 0}, {100, 0.25, 2}, {100, 0.999, 2}, {0, 0.0, 2},
        {0, 0.999, 2}, {50, 0.124, 0}, {50, 0.125, 2}, {-5, 0.0, 2},    {500, 0.0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chooseByWeight(weights, c.variety, c.draw), c.chosen) << c.variety << " " << c.draw;
    EXPECT_EQ(chooseByWeight({0, 0}, 100, 0.5), -1);
    EXPECT_EQ(chooseByWeight({}, 100, 0.5), -1);
}

// Files that are not whole entries are not books; an unsorted one is read
// in key order.
TEST(PolyglotBook, DamagedFiles) {
    BookScene scene;
    SearchState st;
    std::string whole = readFile(POLYGLOT_BOOK);
    std::string file = scene.path("damaged.bin");
    const std::string wrongFormat =
        "telluser (Quib) It appears the file format of the opening book is wrong? Consult Quib.txt. ";

    for (size_t size : {whole.size() - 1, size_t{7}, size_t{0}}) {
        SCOPED_TRACE(size);
        writeFile(file, whole.substr(0, size));
        CapturedOutput out;
        LoadBook(file);
        EXPECT_TRUE(openingBook.failed);
        EXPECT_EQ(out.str().rfind(wrongFormat, 0), 0u) << out.str();
    }

    // The entries backwards: the start position's moves keep their order.
    std::string reversed;
    for (size_t at = whole.size(); at >= POLYGLOT_ENTRY_SIZE; at -= POLYGLOT_ENTRY_SIZE)
        reversed += whole.substr(at - POLYGLOT_ENTRY_SIZE, POLYGLOT_ENTRY_SIZE);
    writeFile(file, reversed);
    LoadBook(file);
    ASSERT_FALSE(openingBook.failed);
    EXPECT_TRUE(std::is_sorted(openingBook.polyglot.begin(), openingBook.polyglot.end(),
                               [](const PolyglotEntry& a, const PolyglotEntry& b) { return a.key < b.key; }));
    playFromStart(st, {});
    EXPECT_EQ(bookMovesText(st), (std::vector<std::string>{"d2d4/1", "e2e4/5"}));
    EXPECT_NE(scene.log().find("not sorted by key; sorted them in memory"), std::string::npos);

    // Weight 0 and illegal entries are never played.
    uint64_t start = polyglotKey(st.pos);
    writeFile(file, entryBytes(start, packed("e2e5"), 100) + entryBytes(start, packed("d2d4"), 0) +
                        entryBytes(start, packed("g1f3"), 1));
    LoadBook(file);
    for (int i = 0; i < 20; ++i) {
        seedBookRandom(static_cast<uint32_t>(i));
        EXPECT_EQ(moveToSan(st, ProbeBook(st)), "Nf3");
    }
}

// The book commands: the hint with shares of the weight; learning and
// clear-learning leave a Polyglot file as it was.
TEST(PolyglotBook, HintLearningAndClearLearning) {
    BookScene scene;
    SearchState st;
    std::string file = scene.path("book.bin");
    std::filesystem::copy_file(POLYGLOT_BOOK, file);
    std::string before = readFile(file);
    LoadBook(file);
    playFromStart(st, {});
    EXPECT_EQ(BookHint(st),
              "QuibBox " + file + " contains the following\n moves in this position:\n\te4 83%\n\td4 17%\n");
    playFromStart(st, {"a2a3"});
    EXPECT_EQ(BookHint(st), "How did you get into this mess?! No moves in book.");

    GameRecord game;
    setupFromFen(game.gamePosition, INITIAL_FEN);
    SearchState played;
    played.game = &game;
    setRoot(played, game.gamePosition);
    for (const char* m : {"e2e4", "e7e5", "g1f3"}) {
        Move move = coordinatesToMove(game.gamePosition, m);
        ASSERT_TRUE(appendGameMove(game, move));
    }
    std::ostringstream learned;
    LearnFromResult(1.0f, WHITE, game, learned);
    EXPECT_EQ(learned.str(), "");

    std::ostringstream cleared;
    ClearLearning(file, cleared);
    EXPECT_EQ(cleared.str(),
              "\nclearlearning only resets Quib books; " + file + " is a Polyglot book and was left as it was.\n");
    EXPECT_EQ(readFile(file), before);
}
