/*
 * Follows an opening book from its bytes to the move played: encoding a record, loading a file,
 * looking up a position's records and choosing among them. LoadBook fills the global openingBook
 * with a table of keys, and ReadBookRecords, FindBookRecord and ProbeBook then work from that
 * table and the file. A test that touches the book therefore makes a BookScene first, which holds
 * the scratch file and restores the shared book and settings at the end. Probing needs a position
 * set up in a SearchState, whose hash key selects the records.
 */
#include "book_fixture.h"

TEST(BookFormat, RecordBytesAreLittleEndianFieldByField) {
    BookRecord r;
    r.key = 0x0123456789abcdefull;
    r.move = Move{52, 36, MF_PROMO_KNIGHT};
    r.reserved = 0;
    r.gamesPlayed = 0x0302;
    r.learnedValue = 200;
    r.annotation = '!';
    // Sixteen bytes: the key from its lowest byte up, from, to, flags (64 is MF_PROMO_KNIGHT), the
    // reserved byte, gamesPlayed with 0x0302 stored as 02 03, the learned value and the
    // annotation.
    RecordBytes expected = {0xef, 0xcd, 0xab, 0x89, 0x67, 0x45, 0x23, 0x01, 52, 36, 64, 0, 0x02, 0x03, 200, '!'};
    EXPECT_EQ(encodeRecord(r), expected);
    EXPECT_TRUE(sameRecord(decodeRecord(expected), r));

    // The key halves are not interchangeable.
    BookRecord swapped = r;
    swapped.key = 0x89abcdef01234567ull;
    EXPECT_FALSE(sameRecord(swapped, r));
}

TEST(BookFormat, IdentityIgnoresOnlyTheReservedByte) {
    BookRecord base = bookRecord(77, "e2e4");
    BookRecord other = base;
    other.reserved = 9;
    EXPECT_TRUE(sameRecord(base, other));

    // Each copy differs from the base in exactly one field, so a comparison that forgot a field
    // would fail on its own entry.
    BookRecord changed[5] = {base, base, base, base, base};
    changed[0].key = 78;
    changed[1].move.flags = MF_EN_PASSANT;
    changed[2].gamesPlayed = 1;
    changed[3].learnedValue = 65;
    changed[4].annotation = '!';
    for (const BookRecord& c : changed) EXPECT_FALSE(sameRecord(base, c));
}

TEST(BookLoad, FilesThatAreNotBooks) {
    SearchState st;
    BookScene scene;
    std::string missing = scene.path("missing.bin");
    struct {
        const char* name;
        const char* content;  // nullptr: no file
        std::string output;
    } cases[] = {
        {"missing", nullptr,
         "tellusererror (Quib) OK, I can't open that opening book file: " + missing +
             ". Consult the Quib.txt file, it will tell you what to do, cos this can't go on!\n"},
        {"wrong magic", "QB02abcdefghijklmnop",
         "telluser (Quib) It appears the file format of the opening book is wrong? Consult Quib.txt. QB02\n"},
        {"short", "QB",
         "telluser (Quib) It appears the file format of the opening book is wrong? Consult Quib.txt. QB\n"},
        // A record and a piece of one: a compile or a copy that stopped.
        {"cut short", "QB03abcdefghijklmnopqrst",
         "tellusererror (Quib) The opening book " + missing +
             " is damaged: its 24 bytes are not whole records. Playing without a book; compile it again.\n"},
    };
    // The cases share one path, so the one without a file has to come first; the later ones write
    // to that path, and their content would still be there.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.content) writeFile(missing, c.content);
        CapturedOutput out;
        LoadBook(missing);
        EXPECT_TRUE(openingBook.failed);
        EXPECT_EQ(out.str(), c.output);
        setup(st, INITIAL_FEN);
        // A failed load must leave probing harmless: the start position simply gets the empty
        // move.
        EXPECT_TRUE(isEmpty(ProbeBook(st)));
    }
}

TEST(BookLoad, NoBookConfiguredIsQuiet) {
    BookScene scene;
    CapturedOutput out;
    LoadBook("");
    EXPECT_TRUE(openingBook.failed);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(scene.log(), "");
}

TEST(BookLoad, KeyTableAndLog) {
    BookScene scene;
    uint64_t start = keyAfter({});
    // Two records give two 8-byte keys, hence the 16 bytes in the log. The table holds the keys in
    // file order.
    std::string file = loadBook(scene, {bookRecord(start, "e2e4"), bookRecord(keyAfter({"e2e4"}), "e7e5")});
    EXPECT_FALSE(openingBook.failed);
    EXPECT_EQ(openingBook.keyTable, (std::vector<uint64_t>{start, keyAfter({"e2e4"})}));
    EXPECT_EQ(scene.log(), "BOOK: Loading book: " + file +
                               "\nBOOK: Reading TOC\nBOOK: Trying to allocate this much: 16 bytes\n"
                               "BOOK: OK no problems there.\nBOOK: TOC Read\nBOOK: Done loading book.\n");
}

TEST(BookLoad, EmptyBook) {
    SearchState st;
    BookScene scene;
    std::string file = scene.path("book.bin");

    // A file of nothing but the magic is a valid book with no records. It loads without failing,
    // unlike a missing or damaged one, and probing it finds no move.
    writeFile(file, BOOK_MAGIC);
    LoadBook(file);
    EXPECT_FALSE(openingBook.failed);
    EXPECT_TRUE(openingBook.keyTable.empty());
    EXPECT_NE(scene.log().find("allocate this much: 0 bytes"), std::string::npos);
    setup(st, INITIAL_FEN);
    EXPECT_TRUE(isEmpty(ProbeBook(st)));
}

TEST(BookRecords, ReadAndFindInFileOrder) {
    BookScene scene;
    uint64_t start = keyAfter({});
    // The same move twice with different annotations: two records.
    std::vector<BookRecord> records = {bookRecord(start, "e2e4", 64, '!'), bookRecord(keyAfter({"e2e4"}), "e7e5"),
                                       bookRecord(start, "e2e4", 64, ' '), bookRecord(start, "d2d4", 90)};
    loadBook(scene, records);
    // The record for the position after e2e4 sits between those of the start position and must be
    // skipped, while the two e2e4 records stay separate because their annotations differ.
    std::vector<BookRecord> found = ReadBookRecords(start);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_TRUE(sameRecord(found[0], records[0]));
    EXPECT_TRUE(sameRecord(found[1], records[2]));
    EXPECT_TRUE(sameRecord(found[2], records[3]));
    EXPECT_TRUE(ReadBookRecords(12345).empty());

    // The result is the record's index in the whole file, counted from 0, not its place among the
    // records of its position.
    EXPECT_EQ(FindBookRecord(records[3]), 3);
    EXPECT_EQ(FindBookRecord(records[2]), 2);
    BookRecord learned = records[3];
    // The search compares the whole record, so one whose learned value has moved from 90 to 91 no
    // longer matches what the file holds, and the answer is -1.
    learned.learnedValue = 91;
    EXPECT_EQ(FindBookRecord(learned), -1);
}

TEST(BookRecords, FileShortenedUnderTheEngine) {
    SearchState st;
    BookScene scene;
    uint64_t start = keyAfter({});
    std::vector<BookRecord> records = {bookRecord(start, "e2e4", 10), bookRecord(start, "d2d4", 200)};
    std::string file = loadBook(scene, records);
    // The key table still lists two records, but the file now holds one. Lookups have to cope with
    // a read that comes up short.
    writeFile(file, bookBytes({records[0]}));

    EXPECT_EQ(ReadBookRecords(start).size(), 1u);
    EXPECT_EQ(FindBookRecord(records[1]), -1);
    setup(st, INITIAL_FEN);
    // The d2d4 record had the higher value, 200 against 10, but it can no longer be read, so the
    // remaining one is played.
    EXPECT_EQ(ProbeBook(st), records[0].move);
}

// The random part runs from 0 to bkwidth, so these choices hold for every seed.
TEST(BookProbe, ChoiceByValueAndAnnotation) {
    SearchState st;
    BookScene scene;
    uint64_t start = keyAfter({});
    // Square 200 is off the board. Together with e2e5, which no pawn can play, and a1a8, blocked
    // by White's own pawn, it carries the top value and a '!', so only a check of the move itself
    // keeps these three from winning over b1c3.
    BookRecord garbage = bookRecord(start, "e2e4", 255, '!');
    garbage.move = Move{200, 3, 0};
    struct {
        const char* name;
        int32_t width;
        std::vector<BookRecord> records;
        Move expected;
    } cases[] = {
        {"the higher value",
         30,
         {bookRecord(start, "e2e4"), bookRecord(start, "d2d4"), bookRecord(start, "g1f3", 100)},
         Move{62, 45, 0}},
        {"never the bad move", 30, {bookRecord(start, "e2e4", 64, '?'), bookRecord(start, "d2d4")}, Move{51, 35, 0}},
        {"always the good move",
         30,
         {bookRecord(start, "e2e4"), bookRecord(start, "d2d4", 64, '!'), bookRecord(start, "c2c4")},
         Move{51, 35, 0}},
        {"width 0 is width 1", 0, {bookRecord(start, "e2e4", 64), bookRecord(start, "d2d4", 66)}, Move{51, 35, 0}},
        {"negative width is width 1",
         -5,
         {bookRecord(start, "e2e4", 66), bookRecord(start, "d2d4", 64)},
         Move{52, 36, 0}},
        {"a damaged record is never played",
         30,
         {bookRecord(start, "e2e5", 255, '!'), bookRecord(start, "a1a8", 255, '!'), garbage, bookRecord(start, "b1c3")},
         Move{57, 42, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings are global; the scene's guard puts the old width back. For the widths
        // raised to 1, a random part of at most 1 lifts 64 to 65, still short of 66.
        mutableSettings().bkwidth = c.width;
        loadBook(scene, c.records);
        setup(st, INITIAL_FEN);
        EXPECT_EQ(ProbeBook(st), c.expected);
    }
}

TEST(BookProbe, WidestBookStillChoosesABookMove) {
    SearchState st;
    BookScene scene;
    uint64_t start = keyAfter({});
    loadBook(scene, {bookRecord(start, "e2e4"), bookRecord(start, "d2d4")});
    // At INT32_MAX, adding even 1 overflows 32 bits, so the width cannot be used in plain
    // arithmetic. With ranges this wide chance may favour either move, and the test accepts both.
    for (int32_t width : {32767, 40000, INT32_MAX}) {
        SCOPED_TRACE(width);
        mutableSettings().bkwidth = width;
        setup(st, INITIAL_FEN);
        Move m = ProbeBook(st);
        EXPECT_TRUE(m == (Move{52, 36, 0}) || m == (Move{51, 35, 0}));
    }
    // A position with no record in a loaded book gives the empty move, whatever the width.
    setup(st, "4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_TRUE(isEmpty(ProbeBook(st)));
}

TEST(BookRandom, SameGeneratorAsTheHashKeys) {
    // The linear congruential generator's well-known first values from seed 1.
    seedBookRandom(1);
    EXPECT_EQ(bookRandom(), 41);
    EXPECT_EQ(bookRandom(), 18467);
    EXPECT_EQ(bookRandom(), 6334);
}
