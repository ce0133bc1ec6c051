/*
 * Feeds small PBK texts to CompileBook and checks both the report it prints and the bytes of the
 * book it writes. The text is cut into five-character tokens, four of coordinates and one of
 * annotation; a colon in the middle of a token repeats the previous line's move at the same place.
 * The book is a four-byte magic and 16-byte records, in order of first appearance and without
 * duplicates. Tests that need only the report and the book go through compile(), while those about
 * refusals and failed writes call CompileBook directly for its result or its error stream.
 */
#include "book/compiler.h"

#include <cctype>

#include "book/commands.h"
#include "book_fixture.h"

namespace {

struct Compiled {
    std::string output;
    std::string book;
};

// Compiles the PBK text in the scene's directory.
Compiled compile(BookScene& scene, const std::string& pbk) {
    // Each call reuses the same two names, so a second compile in one scene replaces the first
    // book; keep the returned strings, not the files, to compare two runs.
    writeFile(scene.path("lines.pbk"), pbk);
    std::ostringstream out;
    CompileBook(scene.path("lines.pbk"), scene.path("out.bin"), out);
    return {out.str(), readFile(scene.path("out.bin"))};
}

// The output with the seconds of the progress lines written as "#".
std::string withoutSeconds(const std::string& text) {
    std::string masked;
    for (size_t i = 0; i < text.size(); ++i) {
        // Measures the run of digits from i. Only a run followed by one of the two time labels
        // becomes a single "#", so "12s total" turns into "#s total" while "100% fresh" keeps its
        // digits, copied one at a time.
        size_t end = i;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        bool seconds = end > i && (text.compare(end, 10, "s this one") == 0 || text.compare(end, 7, "s total") == 0);
        if (seconds) i = end - 1;
        masked += seconds ? '#' : text[i];
    }
    return masked;
}

std::string line(const Compiled& c, const std::string& start) {
    // Finds the text anywhere, not just at a line's beginning, which is why callers pass the
    // leading spaces too. The result runs up to the newline or the end of the output, and is empty
    // when the text is absent.
    size_t at = c.output.find(start);
    return at == std::string::npos ? "" : c.output.substr(at, c.output.find('\n', at) - at);
}

}  // namespace

TEST(BookCompiler, GoldenBytesOfTwoLines) {
    SearchState st;
    BookScene scene;
    Compiled c = compile(scene, "e2e4 e7e5 \ne2e4 d7d5 \n");
    // After the magic, each record holds eight key bytes, the from and to squares, four zeros, 64
    // and the annotation. Squares count from a8 = 0 along the rows, so e2 is 52 and e4 is 36. The
    // two replies share a key because they are played from the same position.
    const unsigned char golden[] = {
        'Q',
        'B',
        '0',
        '3',
        // start position, e2e4
        0x23,
        0x65,
        0xc8,
        0xd9,
        0xc8,
        0x9f,
        0x9f,
        0xa3,
        52,
        36,
        0,
        0,
        0,
        0,
        64,
        ' ',
        // after e2e4: e7e5, then d7d5
        0x9e,
        0xa7,
        0xf1,
        0x5b,
        0x3a,
        0x38,
        0xae,
        0x79,
        12,
        28,
        0,
        0,
        0,
        0,
        64,
        ' ',
        0x9e,
        0xa7,
        0xf1,
        0x5b,
        0x3a,
        0x38,
        0xae,
        0x79,
        11,
        27,
        0,
        0,
        0,
        0,
        64,
        ' ',
    };
    // The length is given explicitly because the zero bytes would end a C string early.
    EXPECT_EQ(c.book, std::string(reinterpret_cast<const char*>(golden), sizeof golden));
    setup(st, INITIAL_FEN);
    // Ties the stored keys to the engine's own hashing: a record carries the key of the position
    // before its move, not after it.
    EXPECT_EQ(recordsOf(c.book)[0].key, computeKey(st.pos));
    EXPECT_EQ(recordsOf(c.book)[1].key, keyAfter({"e2e4"}));

    std::string pbk = scene.path("lines.pbk"), book = scene.path("out.bin");
    // Four moves are counted but three stored, as e2e4 opens both lines: one duplicate in four
    // gives the 25.
    EXPECT_EQ(withoutSeconds(c.output),
              "Counting how many moves there are ...\n"
              "Turns out there are: 4 and 2 lines!\n"
              "Compiling " +
                  pbk + " to " + book +
                  "\n"
                  " .. 0 klines / 0 klines\t#s this one\t#s total\t100% fresh.\n"
                  "\nDone! Lines in PBK: 2\n"
                  "      Moves in PBK: 3\n"
                  "    Transpositions: 25\n");
}

TEST(BookCompiler, SameBookFromEquivalentTexts) {
    BookScene scene;
    std::string reference = compile(scene, "e2e4 e7e5 \ne2e4 d7d5 \n").book;
    // The book must not depend on line ends or trailing blanks. Only the statistic differs: a
    // repeat token is not counted as a transposition, whereas e2e4 written out again is.
    struct {
        const char* name;
        const char* pbk;
        const char* transpositions;
    } cases[] = {
        {"repeat token", "e2e4 e7e5 \n-x:y-d7d5 \n", "0"},
        {"CR LF line ends", "e2e4 e7e5 \r\ne2e4 d7d5 \r\n", "25"},
        {"trailing spaces stripped", "e2e4 e7e5\ne2e4 d7d5\n", "25"},
        {"trailing blanks", "e2e4 e7e5   \ne2e4 d7d5 \t\n", "25"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Compiled compiled = compile(scene, c.pbk);
        EXPECT_EQ(compiled.book, reference);
        EXPECT_EQ(line(compiled, "    Transpositions:"), std::string("    Transpositions: ") + c.transpositions);
    }
}

TEST(BookCompiler, TranspositionsAndAnnotations) {
    BookScene scene;
    Compiled c = compile(scene, "g1f3 g8f6 b1c3 d7d5 \nb1c3 g8f6 g1f3 d7d5 \n");
    // Both orders reach the same position before d7d5, so the last move is shared. That is one
    // duplicate in eight, 12.5%, reported as 12.
    EXPECT_EQ(recordsOf(c.book).size(), 7u);
    EXPECT_EQ(line(c, "      Moves in PBK:"), "      Moves in PBK: 7");
    EXPECT_EQ(line(c, "    Transpositions:"), "    Transpositions: 12");

    // The same move with another annotation is another record.
    c = compile(scene, "e2e4!\ne2e4 \ne2e4!\ne7e8?\n");
    // The third line duplicates the first and the illegal e7e8 adds nothing, which leaves two
    // records.
    std::vector<BookRecord> records = recordsOf(c.book);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_TRUE(sameRecord(records[0], bookRecord(keyAfter({}), "e2e4", 64, '!')));
    EXPECT_TRUE(sameRecord(records[1], bookRecord(keyAfter({}), "e2e4", 64, ' ')));
}

TEST(BookCompiler, EmptyText) {
    BookScene scene;
    Compiled c = compile(scene, "");
    // With no moves the book is the bare magic, and the percentage is 0 although there is nothing
    // to divide by.
    EXPECT_EQ(c.book, "QB03");
    EXPECT_NE(c.output.find("Turns out there are: 0 and 0 lines!\n"), std::string::npos);
    EXPECT_NE(c.output.find("\nDone! Lines in PBK: 0\n      Moves in PBK: 0\n    Transpositions: 0\n"),
              std::string::npos);
}

TEST(BookCompiler, BadTokensSkipTheRestOfTheirLine) {
    BookScene scene;
    // Moves before the bad token stay in the book and the next line starts afresh. In the first
    // case e2e4, e7e5 and d2d4 make three records, and g1f3 is lost with the rest of its line.
    struct {
        const char* name;
        const char* pbk;
        const char* report;
        size_t records;
    } cases[] = {
        {"illegal move", "e2e4 e7e5 e7e5 g1f3 \nd2d4 \n", "Skipping line 1: bad move e7e5 \n", 3},
        {"not a move", "e2e4 zz9z!g1f3 \nd2d4 \n", "Skipping line 1: bad move zz9z!\n", 2},
        {"promotion without its piece", "e2e4 \na2a3 e7e8 \n", "Skipping line 2: bad move e7e8 \n", 2},
        {"repeat on the first line", ":::::e2e4 \nd2d4 \n", "Skipping line 1: bad move :::::\n", 1},
        {"repeat beyond the previous line", "e2e4 \n::::::::::e7e5 \n", "Skipping line 2: bad move :::::\n", 1},
        {"repeat after leaving the previous line", "e2e4 e7e5 \nd2d4 :::::g1f3 \n", "Skipping line 2: bad move :::::\n",
         3},
        {"token cut short", "e2e4 e7\nd2d4 \n", "Skipping line 1: bad move e7\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Compiled compiled = compile(scene, c.pbk);
        EXPECT_NE(compiled.output.find(c.report), std::string::npos) << compiled.output;
        EXPECT_EQ(recordsOf(compiled.book).size(), c.records);
    }
}

TEST(BookCompiler, BlankLinesKeepThePreviousLineForRepeats) {
    BookScene scene;
    // The ten colons are two repeat tokens, standing for e2e4 and e7e5. The blank line adds to the
    // line count but does not become the previous line.
    Compiled c = compile(scene, "e2e4 e7e5 \n\n::::::::::g1f3 \n");
    EXPECT_EQ(c.output.find("Skipping"), std::string::npos);
    EXPECT_EQ(recordsOf(c.book).size(), 3u);
    EXPECT_EQ(line(c, "Done!"), "Done! Lines in PBK: 3");
}

TEST(BookCompiler, LinesLongerThanTheBoardKeeps) {
    BookScene scene;
    std::string shuffle;
    // Four knight moves return to the initial position, so the whole shuffle needs just four
    // distinct records. The 51st move, e2e4, is the first one over the limit.
    for (int i = 0; i < MAX_LINE_MOVES / 4; ++i) shuffle += "g1f3 g8f6 f3g1 f6g8 ";
    shuffle += "g1f3 g8f6 ";  // 50 moves
    Compiled c = compile(scene, shuffle + "e2e4 e7e5 \nd2d4 \n");
    EXPECT_NE(c.output.find("Skipping line 1: more than 50 moves"), std::string::npos);
    std::vector<BookRecord> records = recordsOf(c.book);
    ASSERT_EQ(records.size(), 5u);  // the four shuffles and d2d4, not e2e4
    EXPECT_TRUE(sameRecord(records[4], bookRecord(keyAfter({}), "d2d4")));
}

TEST(BookCompiler, ProgressEveryThousandLines) {
    BookScene scene;
    std::string pbk;
    // One line past a thousand, so that progress is reported at both 0 and 1 klines.
    for (int i = 0; i < 1001; ++i) pbk += "e2e4 \n";
    Compiled c = compile(scene, pbk);
    std::istringstream output(withoutSeconds(c.output));
    std::vector<std::string> progress;
    for (std::string text; std::getline(output, text);)
        if (text.starts_with(" .. ")) progress.push_back(text);
    EXPECT_EQ(progress, (std::vector<std::string>{" .. 0 klines / 1 klines\t#s this one\t#s total\t100% fresh.",
                                                  " .. 1 klines / 1 klines\t#s this one\t#s total\t0% fresh."}));
    // 1000 duplicates in 1001 moves are 99.9%, cut down to 99 rather than rounded up.
    EXPECT_EQ(line(c, "    Transpositions:"), "    Transpositions: 99");
}

TEST(BookCompiler, RefusesWithoutTouchingFiles) {
    BookScene scene;
    std::string pbk = scene.path("lines.pbk"), loaded = scene.path("loaded.bin"), other = scene.path("other.bin");
    writeFile(pbk, "e2e4 \n");
    writeFile(loaded, "QB03");
    writeFile(other, "keep me");
    // Makes this the book in use. The third case spells its path with an extra "." so that
    // comparing the names as text would not be enough to recognise it.
    LoadBook(loaded);
    struct {
        const char* name;
        std::string source, target;
        std::string message;
    } cases[] = {
        {"no text file", scene.path("missing.pbk"), other, "Cannot open the PBK file"},
        {"book file cannot be created", pbk, scene.path("no/such/dir/book.bin"), "Cannot create the book file"},
        {"the loaded book", pbk, scene.path(".") + "/loaded.bin", "it is the book in use"},
        {"the text file itself", pbk, pbk, "over itself"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream out;
        EXPECT_FALSE(CompileBook(c.source, c.target, out));
        EXPECT_NE(out.str().find(c.message), std::string::npos) << out.str();
        EXPECT_EQ(out.str().find("Done!"), std::string::npos) << out.str();
        EXPECT_EQ(readFile(pbk), "e2e4 \n");
        EXPECT_EQ(readFile(loaded), "QB03");
        EXPECT_EQ(readFile(other), "keep me");
        // The missing directories must not be created on the way to a failed open.
        EXPECT_FALSE(std::filesystem::exists(scene.path("no")));
    }
}

// A book that cannot be written whole is no book: the compiler says why,
// fails without "Done!", and leaves nothing under the name or beside it; a
// whole one takes its name, and only then.
TEST(BookCompiler, WritesAWholeBookOrNone) {
    BookScene scene;
    writeFile(scene.path("lines.pbk"), "e2e4 e7e5 \nd2d4 \n");
    std::ostringstream out, errors;
    // On Linux /dev/full opens normally but fails each write with "no space left", so the failure
    // comes after the target was accepted.
    EXPECT_FALSE(CompileBook(scene.path("lines.pbk"), "/dev/full", out, errors));
    EXPECT_EQ(errors.str(),
              "Writing /dev/full failed (No space left on device): no book was written, /dev/full is as it was.\n");
    // Must be checked before the next compile, which succeeds and writes to the same stream.
    EXPECT_EQ(out.str().find("Done!"), std::string::npos) << out.str();

    std::string book = scene.path("book.bin");
    writeFile(book, "the old book");
    EXPECT_TRUE(CompileBook(scene.path("lines.pbk"), book, out, errors));
    // The magic and the records of e2e4, e7e5 and d2d4 make 52 bytes, with nothing left of the old
    // content.
    EXPECT_EQ(readFile(book).size(), 4u + 3u * 16u);
    EXPECT_FALSE(std::filesystem::exists(book + ".part"));
}

TEST(BookCompiler, CompiledBookServesTheEngine) {
    SearchState st;
    BookScene scene;
    compile(scene, "e2e4 e7e5 g1f3 \nd2d4!d7d5 \n");
    LoadBook(scene.path("out.bin"));
    setup(st, INITIAL_FEN);
    // Squares 51 and 35 are d2 and d4. Both first moves have an equal share in the hint below, and
    // the one marked "!" is the one expected to be played.
    EXPECT_EQ(ProbeBook(st), (Move{51, 35, 0}));
    EXPECT_EQ(BookHint(st), "QuibBox " + scene.path("out.bin") +
                                " contains the following\n moves in this position:\n\te4   50p\n\td4 ! 50p\n");
}
