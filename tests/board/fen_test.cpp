#include <gtest/gtest.h>

#include "board/makemove.h"
#include "board/notation.h"
#include "helpers.h"

TEST(Fen, InitialPosition) {
    SearchState st;
    setup(st, INITIAL_FEN);
    EXPECT_EQ(st.pos.sideToMove, WHITE);
    EXPECT_EQ(st.pos.castles, 15);
    EXPECT_EQ(st.pos.epSquare, NO_SQUARE);
    EXPECT_EQ(st.pos.material, 14);
    EXPECT_EQ(st.pos.materialsc, 0);
    EXPECT_EQ(st.pos.whiteKing, 60);
    EXPECT_EQ(st.pos.blackKing, 4);
    EXPECT_EQ(st.pos.whitePieces, 0xFFFFull << 48);
    EXPECT_EQ(st.pos.blackPieces, 0xFFFFull);
    EXPECT_EQ(st.pos.hashKey & 1, 1u);
    uint64_t whiteKey = st.pos.hashKey;
    setup(st, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b - e3 0 1");
    EXPECT_EQ(st.pos.hashKey, whiteKey & ~1ull);  // rights and en passant are not in the key
}

TEST(Fen, StartupPosition) {
    SearchState st;
    setup(st, "rnbqkb1r/pppppppp/7B/8/8/3P4/PPP1PPPP/RN1QKBNR b KQkq - 0 2");
    EXPECT_EQ(st.pos.sideToMove, BLACK);
    EXPECT_EQ(st.pos.board[23], BISHOP);
    EXPECT_EQ(st.pos.board[sq("g8")], EMPTY);
    EXPECT_EQ(st.pos.board[43], PAWN);
}

TEST(Fen, Fields) {
    SearchState st;
    struct {
        const char* fen;
        Side side;
        CastleRights castles;
        Square ep;
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1", WHITE, 9, NO_SQUARE},
        {"r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", WHITE, 0, NO_SQUARE},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KxQ - 0 1", WHITE, 3, NO_SQUARE},
        {"r3k2r/8/8/8/8/8/8/R3K2R W KQ - 0 1", BLACK, 3, NO_SQUARE},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQ - 0 1", BLACK, 3, NO_SQUARE},
        {"4k3/8/8/8/8/8/8/4K3", WHITE, 0, NO_SQUARE},  // no side field
        {"4k3/8/8/8/8/8/8/4K3 ", WHITE, 0, NO_SQUARE},
        {"4k3/8/8/8/8/8/8/4K3 b", BLACK, 0, NO_SQUARE},  // no castling field
        {"r3k2r/8/8/8/8/8/8/R3K2R b K", BLACK, 1, NO_SQUARE},
        // A right stands only with its king and rook at home.
        {"4k3/8/8/8/8/8/8/4K3 w KQkq - 0 1", WHITE, 0, NO_SQUARE},
        {"4k3/8/8/8/8/8/8/4K2N w KQkq - 0 1", WHITE, 0, NO_SQUARE},
        {"r3k3/8/8/8/8/8/8/4K2R w KQkq - 0 1", WHITE, 1 | 8, NO_SQUARE},
        {"r3k2r/8/8/8/8/8/8/R2K3R w KQkq - 0 1", WHITE, 4 | 8, NO_SQUARE},  // White's king has left e1
        {"R3k2r/8/8/8/8/8/8/r3K2R w KQkq - 0 1", WHITE, 1 | 4, NO_SQUARE},  // rooks of the wrong colour
        // The en-passant field is honoured when a pawn really stands in front of it.
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", WHITE, 0, 19},
        {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1", BLACK, 0, 43},
        {"4k3/8/8/8/3Pp3/8/8/4K3 w - d3 0 1", WHITE, 0, NO_SQUARE},  // wrong rank for the side
        {"4k3/8/8/8/8/8/8/4K3 w - e6 0 1", WHITE, 0, NO_SQUARE},     // no pawn made the step
        {"4k3/8/8/8/8/8/8/4K3 w - z9 0 1", WHITE, 0, NO_SQUARE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fen);
        setup(st, c.fen);
        EXPECT_EQ(st.pos.sideToMove, c.side);
        EXPECT_EQ(st.pos.castles, c.castles);
        EXPECT_EQ(st.pos.epSquare, c.ep);
    }
}

// The game's fifty-move count starts from the half-move clock, held to the
// rule's range; a text without a number for it starts from 0.
TEST(Fen, FiftyMoveCount) {
    struct {
        const char* fen;
        int count;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - - 37 80", 37},  {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0},
        {"4k3/8/8/8/8/8/8/4K3 w - - 150 1", 100}, {"4k3/8/8/8/8/8/8/4K3 w - - -3 1", 0},
        {"4k3/8/8/8/8/8/8/4K3 w - - x 1", 0},     {"4k3/8/8/8/8/8/8/4K3 w", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(fenFiftyCount(c.fen), c.count) << c.fen;
}

TEST(Fen, OddPlacements) {
    SearchState st;
    setup(st, "0k6/8/8/8/8/8/8/4K3 w - - 0 1");  // "0" counts as one empty square
    EXPECT_EQ(st.pos.board[1], -KING);
    setup(st, "9k/8/8/8/8/8/8/K7 w - - 0 1");  // nine empty squares run into rank 7
    EXPECT_EQ(st.pos.board[9], -KING);
    setup(st, "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk w - - 0 1");
    EXPECT_EQ(st.pos.board[63], -KING);  // nothing written beyond the board
    setup(st, " w - - 0 1");
    EXPECT_EQ(st.pos.whitePieces | st.pos.blackPieces, 0u);
    EXPECT_EQ(st.pos.whiteKing, NO_SQUARE);
    setup(st, "");
    EXPECT_EQ(st.pos.sideToMove, WHITE);
}

// What "setboard" and the EPD loader accept: one king a side, no pawn on the
// first or last rank; a lone king against a king is a position like any other.
TEST(Fen, PlayablePositions) {
    SearchState st;
    struct {
        const char* fen;
        bool playable;
    } cases[] = {
        {INITIAL_FEN, true},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", true},
        {"8/8/8/8/8/8/8/8 w - - 0 1", false},
        {"4k3/8/8/8/8/8/8/K3K3 w - - 0 1", false},
        {"8/8/8/8/8/8/8/4K3 w - - 0 1", false},
        {"4k2k/8/8/8/8/8/8/4K3 b - - 0 1", false},
        {"P3k3/8/8/8/8/8/8/4K3 w - - 0 1", false},
        {"4k3/8/8/8/8/8/8/4K2p b - - 0 1", false},
        {"4k3/8/8/8/8/8/8/p3K3 w - - 0 1", false},
        {"4k2p/8/8/8/8/8/8/4K3 w - - 0 1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fen);
        setup(st, c.fen);
        EXPECT_EQ(positionIsPlayable(st.pos), c.playable);
    }
}

// Writing FEN: what setupFromFen reads comes back unchanged, counters given.
// An en-passant square is written only where a pawn of the side to move
// can take, so that a double step past no enemy pawn gives the text of the
// same placement without it.
TEST(Fen, Writing) {
    SearchState st;
    struct {
        const char* fen;
        int halfmove, fullmove;
    } cases[] = {
        {INITIAL_FEN, 0, 1},
        {KIWIPETE_FEN, 0, 1},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 12", 0, 12},
        {"8/8/8/8/3Pp3/8/8/k1K5 b - d3 0 9", 0, 9},
        {"r3k2r/8/8/8/8/8/8/R3K2R b Kq - 17 42", 17, 42},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fen);
        setup(st, c.fen);
        EXPECT_EQ(positionToFen(st.pos, c.halfmove, c.fullmove), c.fen);
    }
    setup(st, INITIAL_FEN);
    makeMove(st, coordinatesToMove(st.pos, "e2e4"));
    EXPECT_EQ(positionToFen(st.pos, 0, 1), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
}
