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

// What a UCI position must be besides playable: a FEN of eight ranks of
// eight files, a side "w" or "b", rights and an en-passant square of the
// right letters, a reachable number of men, the side that has just moved
// not in check. Real positions pass: Chess960 rights in both spellings, an
// en-passant square with or without a pawn to take, rights the men do not
// back (dropped), four fields without the counters. Each fault is named.
TEST(Fen, ProblemsOfAPosition) {
    struct {
        const char* fen;
        bool chess960;
        const char* problem;  // "" for a position that passes
    } cases[] = {
        {INITIAL_FEN, false, ""},
        {KIWIPETE_FEN, false, ""},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", false, ""},
        {"rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 3", false, ""},
        {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", true, ""},
        {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w KQkq - 2 9", true, ""},
        {"4k3/8/8/8/8/8/8/4K3 w KQkq -", false, ""},
        {"4k3/8/8/8/8/8/8/4K3  w  -  -  0  1", false, ""},
        {"44/8/8/8/8/8/8/k3K3 b - - 0 1", false, ""},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", false, ""},
        {"rnbqkbnr/ppppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, "rank 7 has 9 files"},
        {"rnbqkbnr/ppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, "rank 7 has 7 files"},
        {"pppppppppppppppppppppppppppppp/8/8/8/8/8/8/4K2k w - - 0 1", false, "rank 8 has 30 files"},
        {"4k3/8/8/8/8/8/4K3 w - - 0 1", false, "7 ranks, not 8"},
        {"4k3/8/8/8/8/8/8/4K3/8 w - - 0 1", false, "more than 8 ranks"},
        {"4k3/8/8/8/8/8/8/4K3/ w - - 0 1", false, "more than 8 ranks"},
        {"4k3/9/8/8/8/8/8/4K3 w - - 0 1", false, "rank 7 has 9 files"},
        {"4k3/8/8/8/8/8/8/4K2x w - - 0 1", false, "'x' is neither a piece"},
        {"4k3/8/8/8/8/8/8/4K3 x - - 0 1", false, "the side to move x is neither w nor b"},
        {"4k3/8/8/8/8/8/8/4K3 W - - 0 1", false, "the side to move W"},
        {"4k3/8/8/8/8/8/8/4K3", false, "no side to move"},
        {"", false, "no placement"},
        {"4k3/8/8/8/8/8/8/4K3 w KX - 0 1", false, "castling rights KX"},
        {"4k3/8/8/8/8/8/8/4K3 w - e4 0 1", false, "en-passant square e4"},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1 2", false, "more than 6 fields"},
        {"8/8/8/8/8/8/8/8 w - - 0 1", false, "White has no king"},
        {"4k3/8/8/8/8/8/8/K3K3 w - - 0 1", false, "White has 2 kings"},
        {"4k2p/8/8/8/8/8/8/4K3 w - - 0 1", false, "a pawn stands on the first or last rank"},
        {"4k3/8/8/8/8/PPPPPPPP/P7/4K3 w - - 0 1", false, "White has 9 pawns"},
        {"rnbqkbnr/pppppppp/n7/8/8/8/8/4K3 w - - 0 1", false, "Black has 17 men"},
        {"4k3/8/8/8/8/8/4R3/4K3 w - - 0 1", false, "Black is in check and not to move"},
        {"4k3/4q3/8/8/8/8/8/4K3 b - - 0 1", false, "White is in check and not to move"},
        {"8/8/8/8/8/8/8/3kK3 w - - 0 1", false, "Black is in check"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fen);
        std::string problem = fenProblem(c.fen, c.chess960);
        if (*c.problem == '\0') EXPECT_EQ(problem, "");
        else EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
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
