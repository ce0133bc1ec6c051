/*
 * Checks how moves are written and read as text, both as coordinates such as e2e4 and as SAN such
 * as Nf3. The table tests set one SearchState to each case's FEN, convert, and compare squares and
 * flags. The SAN tests take their moves from the coordinate reader, so an error there shows up in
 * them as well. Squares count from a8 as 0 to h1 as 63, and a text that names no move must give an
 * empty move.
 */
#include "board/notation.h"

#include <gtest/gtest.h>

#include <cstring>

#include "board/makemove.h"
#include "helpers.h"

TEST(Notation, CoordinatesRoundTrip) {
    SearchState st;
    setup(st, INITIAL_FEN);
    Move m = coordinatesToMove(st.pos, "e2e4");
    // Squares are numbered along the ranks from a8, so e2 is 6 * 8 + 4 = 52 and e4 is 4 * 8 + 4 =
    // 36.
    EXPECT_EQ(m, (Move{52, 36, 0}));
    EXPECT_EQ(moveToCoordinates(m), "e2e4");
}

TEST(Notation, CoordinatesFlags) {
    SearchState st;
    struct {
        const char* fen;
        const char* text;
        Move move;
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", {60, 62, 1}},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1c1", {60, 58, 5}},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8g8", {4, 6, 3}},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", {4, 2, 7}},
        {"4k3/8/8/4P3/8/8/8/4K3 w - - 0 1", "e5d6", {28, 19, MF_EN_PASSANT}},
        {"4k3/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8q", {12, 4, MF_PROMO_QUEEN}},
        {"4k3/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8r", {12, 4, MF_PROMO_ROOK}},
        {"4k3/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8b", {12, 4, MF_PROMO_BISHOP}},
        {"4k3/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8k", {12, 4, MF_PROMO_KNIGHT}},
        {"4k3/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8n", {12, 4, MF_PROMO_KNIGHT}},
        {"4k3/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8x", {12, 4, 0}},
        {INITIAL_FEN, "e2e", NO_MOVE},
        {INITIAL_FEN, "i2e4", NO_MOVE},
        {INITIAL_FEN, "e2e9", NO_MOVE},
        {INITIAL_FEN, "E2E4", NO_MOVE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        setup(st, c.fen);
        Move m = coordinatesToMove(st.pos, c.text);
        // A NO_MOVE row only asks for a move that isEmpty accepts, not for equal fields. The e7e8x
        // row is not one of these: an unknown promotion letter still gives squares 12 and 4, with
        // flags 0.
        if (isEmpty(c.move)) EXPECT_TRUE(isEmpty(m));
        else EXPECT_EQ(m, c.move);
    }
}

TEST(Notation, CoordinateTexts) {
    // Both square fields hold the code 1 here, so the king's squares must come from the flags: 1
    // gives e1g1 and 5 gives e1c1. Castling texts made from codes end in a blank, which the
    // comparison includes.
    EXPECT_EQ(moveToCoordinates(Move{1, 1, 1}), "e1g1 ");
    EXPECT_EQ(moveToCoordinates(Move{1, 1, 5}), "e1c1 ");
    EXPECT_EQ(moveToCoordinates(Move{2, 2, 3}), "e8g8 ");
    EXPECT_EQ(moveToCoordinates(Move{2, 2, 7}), "e8c8 ");
    EXPECT_EQ(moveToCoordinates(Move{12, 4, MF_PROMO_KNIGHT}), "e7e8n");
    EXPECT_EQ(moveToCoordinates(Move{52, 60, MF_PROMO_QUEEN}), "e2e1q");
    EXPECT_EQ(moveToCoordinates(Move{28, 19, MF_EN_PASSANT}), "e5d6");
}

// The text ". " is the answer for a move that cannot be played in the position, such as e2e5 from
// the start.
TEST(Notation, San) {
    SearchState st;
    struct {
        const char* fen;
        const char* move;
        const char* san;
    } cases[] = {
        {INITIAL_FEN, "e2e4", "e4"},
        {INITIAL_FEN, "g1f3", "Nf3"},
        {INITIAL_FEN, "e2e5", ". "},
        {INITIAL_FEN, "e3e4", ". "},
        {"4k3/8/8/8/8/2N5/8/4K1N1 w - - 0 1", "g1e2", "Nge2"},
        {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", "a1a3", "R1a3"},
        {"4k3/8/8/1N3N2/8/1N6/8/4K3 w - - 0 1", "b5d4", "N5bd4"},  // one character per other knight, in list order
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", "exd5"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", "exd6"},
        {"3rk3/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7d8q", "exd8Q+"},
        {"3r4/4P1k1/8/8/8/8/8/4K3 w - - 0 1", "e7d8q", "exd8Q"},
        {"2k5/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8q", "e8Q+"},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", "O-O"},
        {"4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", "O-O-O"},
        {"3k4/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", "O-O-O+"},
        {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", "O-O+"},
        {"6k1/5ppp/8/8/8/8/8/R3K3 w - - 0 1", "a1a8", "Ra8#"},
        {"rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq - 0 2", "d8h4", "Qh4#"},
        {"4k3/8/8/8/8/8/8/4K2R w - - 0 1", "e1g1", ". "},  // castling without the right
        // A move the list does not hold with these flags is not made: a knight
        // "promoting", a pawn promoting short of the last rank.
        {"8/4P3/8/8/8/8/8/k3K3 w - - 0 1", "e7e8k", "e8N"},
        {"3r4/4P3/8/8/8/8/8/k3K3 w - - 0 1", "e7d8r", "exd8R"},
        {"8/4P3/5k2/8/8/8/8/4K3 w - - 0 1", "e7e8k", "e8N+"},
        {"4k3/8/8/8/8/8/p7/7K b - - 0 1", "a2a1b", "a1B"},
        {"4k3/8/8/8/8/8/p7/4K3 b - - 0 1", "a2a1r", "a1R+"},
        {INITIAL_FEN, "g1f3q", ". "},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e2e4q", ". "},
        {"4k3/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8", ". "},  // a promotion needs its piece
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.move);
        setup(st, c.fen);
        // moveToSan takes the state by non-const reference, so a copy is kept to prove that the
        // position comes back unchanged.
        Position before = st.pos;
        EXPECT_EQ(moveToSan(st, coordinatesToMove(st.pos, c.move)), c.san);
        // The comparison is byte by byte, so it covers every field of the position, including ones
        // added later.
        EXPECT_EQ(std::memcmp(&before, &st.pos, sizeof st.pos), 0);
        // The ply counter must be back at 0 too, or a caller would go on at the wrong ply.
        EXPECT_EQ(st.itcount, 0);
    }
    // Generated castling moves carry codes instead of squares.
    setup(st, "4k3/8/8/8/8/8/8/4K2R w K - 0 1");
    // The coded form must give the same text as the e1g1 row above, which reaches moveToSan with
    // real squares.
    EXPECT_EQ(moveToSan(st, Move{1, 1, MF_CASTLE}), "O-O");
    EXPECT_EQ(moveToSan(st, NO_MOVE), ". ");
    // A from square of 255 lies outside 0 to 63 and must be answered with the no-move text.
    EXPECT_EQ(moveToSan(st, Move{255, 1, 0}), ". ");
}

// Reading SAN back: the generated move whose text it is.
// Two pawns that can take the same pawn en passant: each capture has a text
// of its own, which reads back as that capture (the fuzzer found them
// sharing "e6").
TEST(Notation, EnPassantCapturesByTheirFile) {
    SearchState st;
    setup(st, "4k3/4p3/8/3P1P2/8/8/8/4K3 b - - 0 1");
    // The double step is played rather than written into the FEN, so the en passant right comes
    // from makeMove.
    makeMove(st, coordinatesToMove(st.pos, "e7e5"));
    // The position after e7e5 becomes the root again, at ply 0.
    st.itcount = 0;
    for (const char* move : {"d5e6", "f5e6"}) {
        Move m = coordinatesToMove(st.pos, move);
        // Without the en passant flag the checks below would mean nothing, so the test stops here.
        ASSERT_EQ(m.flags, MF_EN_PASSANT);
        std::string san = moveToSan(st, m);
        // The first letter of the coordinates is the capturing pawn's file: d5e6 must read dxe6
        // and f5e6 must read fxe6.
        EXPECT_EQ(san, std::string(1, move[0]) + "xe6");
        EXPECT_EQ(moveFromSan(st, san), m);
    }
}

TEST(Notation, MoveFromSan) {
    SearchState st;
    struct {
        const char* fen;
        const char* san;
        const char* move;  // coordinates; null: no such move
    } cases[] = {
        {INITIAL_FEN, "Nf3", "g1f3"},
        {INITIAL_FEN, "e4", "e2e4"},
        {INITIAL_FEN, "e2e4", nullptr},
        {INITIAL_FEN, "Ke2", nullptr},
        {"4k3/8/8/1N3N2/8/1N6/8/4K3 w - - 0 1", "N5bd4", "b5d4"},
        {"3rk3/4P3/8/8/8/8/8/4K3 w - - 0 1", "exd8Q+", "e7d8q"},
        {"3rk3/4P3/8/8/8/8/8/4K3 w - - 0 1", "exd8Q", nullptr},  // the check mark belongs to the text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.san);
        setup(st, c.fen);
        Move m = moveFromSan(st, c.san);
        // The expected move goes through coordinatesToMove, so its flags are compared as well:
        // e7d8q must carry the queen promotion.
        if (c.move) EXPECT_EQ(m, coordinatesToMove(st.pos, c.move));
        else EXPECT_TRUE(isEmpty(m));
    }
    setup(st, "4k3/8/8/8/8/8/8/4K2R w K - 0 1");
    // Castling stays out of the table because the two readers differ: coordinatesToMove gives
    // squares 60 and 62 for e1g1, while moveFromSan returns the coded move.
    EXPECT_EQ(moveFromSan(st, "O-O"), (Move{1, 1, MF_CASTLE}));  // as generated, with codes
}
