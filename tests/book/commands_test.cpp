/*
 * Compares the text that BookHint builds, and the file that ClearLearning leaves behind, with
 * exact strings. The hint tests load a small book, set a position and then ask; the book in use is
 * shared state, not an argument, so loading comes first. The clearing tests pass a path instead.
 */
#include "book/commands.h"

#include "book_fixture.h"

TEST(BookHint, ListsTheBookMovesInFileOrder) {
    SearchState st;
    BookScene scene;
    uint64_t start = keyAfter({});
    // The e7e5 record belongs to the position after e2e4, so the hint for the start position must
    // leave it out.
    std::string file = loadBook(scene, {bookRecord(start, "e2e4"), bookRecord(keyAfter({"e2e4"}), "e7e5"),
                                        bookRecord(start, "d2d4", 64, '!'), bookRecord(start, "g1f3", 64, '?', 3)});
    setup(st, INITIAL_FEN);
    EXPECT_EQ(BookHint(st), "QuibBox " + file +
                                " contains the following\n moves in this position:\n"
                                "\te4   50p\n\td4 ! 50p\n\tNf3 ? 50p\n");
    std::string log = scene.log();
    EXPECT_NE(log.find("BOOKHINT: e4 score: 64 games: 0\nBOOKHINT: d4 score: 64 games: 0\n"
                       "BOOKHINT: Nf3 score: 64 games: 3\n"),
              std::string::npos);
}

TEST(BookHint, LearnedValueAsPercentage) {
    SearchState st;
    BookScene scene;
    uint64_t start = keyAfter({});
    // The expected texts fit value * 100 / 128 rounded down, padded to two digits and held at 99:
    // 13 gives 10.2 and shows 10, while 128 would give 100 and shows 99.
    struct {
        uint8_t value;
        const char* shown;
    } cases[] = {{64, "50p"}, {63, "49p"}, {13, "10p"}, {0, "00p"}, {127, "99p"}, {128, "99p"}, {255, "99p"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.value));
        loadBook(scene, {bookRecord(start, "e2e4", c.value)});
        setup(st, INITIAL_FEN);
        std::string hint = BookHint(st);
        EXPECT_EQ(hint.substr(hint.find('\t')), std::string("\te4   ") + c.shown + "\n");
    }
}

TEST(BookHint, NoBookAndNoMoves) {
    SearchState st;
    BookScene scene;
    LoadBook("");
    setup(st, INITIAL_FEN);
    EXPECT_EQ(BookHint(st), "No book loaded, silly.");

    uint64_t start = keyAfter({});
    loadBook(scene, {bookRecord(start, "e2e4")});
    // Bare kings: a book is loaded, but its one record has another position's key.
    setup(st, "4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(BookHint(st), "How did you get into this mess?! No moves in book.");
}

TEST(BookClearLearning, ResetsOnlyTheLearning) {
    BookScene scene;
    uint64_t start = keyAfter({});
    BookRecord odd = bookRecord(start, "d2d4", 3, '?', 60000);
    odd.reserved = 7;
    std::string file = scene.path("learned.bin");
    std::string tail(9, '\x55');  // a partial record stays as it is
    writeFile(file, bookBytes({bookRecord(start, "e2e4", 200, '!', 12), odd}) + tail);

    // The copy keeps the key, move, annotation and reserved value 7, so clearing must preserve
    // them too.
    BookRecord cleared = odd;
    cleared.learnedValue = 64;
    cleared.gamesPlayed = 0;
    std::string expected = bookBytes({bookRecord(start, "e2e4", 64, '!', 0), cleared}) + tail;
    // The second pass starts from a cleared file and must give the same bytes.
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE(pass);
        std::ostringstream out;
        ClearLearning(file, out);
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(readFile(file), expected);
    }
}

TEST(BookClearLearning, RefusesWhatIsNotABook) {
    BookScene scene;
    const std::string refusal = "\nMajor bad thing. You tried to clear learning from a non-book file!\n";
    // The four magic bytes alone are a valid book without records, so that case expects no
    // message.
    struct {
        const char* name;
        const char* content;  // nullptr: no file
        const char* output;
    } cases[] = {
        {"magic only", "QB03", ""},
        {"other magic", "QB02 and sixteen bytes..", refusal.c_str()},
        {"too short", "QB0", refusal.c_str()},
        {"missing", nullptr, refusal.c_str()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = scene.path(c.name);
        if (c.content) writeFile(file, c.content);
        std::ostringstream out;
        ClearLearning(file, out);
        EXPECT_EQ(out.str(), c.output);
        // A refused file keeps its bytes, and a missing one must not be created.
        if (c.content) EXPECT_EQ(readFile(file), c.content);
        else EXPECT_FALSE(std::filesystem::exists(file));
    }
}
