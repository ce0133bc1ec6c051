#include "board/movegen.h"

#include <gtest/gtest.h>

#include <vector>

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/notation.h"
#include "helpers.h"

namespace {

std::vector<std::string> coordinates(const MoveList& list) {
    std::vector<std::string> texts;
    for (int i = 0; i < list.count; ++i) texts.push_back(moveToCoordinates(list.moves[i]));
    return texts;
}

std::vector<std::string> generated(const SearchState& st, void (*gen)(const SearchState&, MoveList&)) {
    MoveList list;
    gen(st, list);
    return coordinates(list);
}

using Texts = std::vector<std::string>;

}  // namespace

TEST(MoveGen, StartPositionOrder) {
    SearchState st;
    setup(st, INITIAL_FEN);
    MoveList list = generateAllMoves(st);
    Texts expected = {"g1h3", "g1f3", "b1c3", "b1a3", "h2h3", "h2h4", "g2g3", "g2g4", "f2f3", "f2f4",
                      "e2e3", "e2e4", "d2d3", "d2d4", "c2c3", "c2c4", "b2b3", "b2b4", "a2a3", "a2a4"};
    EXPECT_EQ(coordinates(list), expected);
}

TEST(MoveGen, PromotionsComeInQueenRookKnightBishopOrder) {
    SearchState st;
    setup(st, "3r1r2/4P3/8/8/8/8/8/K6k w - - 0 1");
    EXPECT_EQ(generated(st, genPawnMoves<WHITE>), (Texts{"e7f8q", "e7f8r", "e7f8n", "e7f8b", "e7e8q", "e7e8r", "e7e8n",
                                                         "e7e8b", "e7d8q", "e7d8r", "e7d8n", "e7d8b"}));
}

TEST(MoveGen, EnPassantComesFirstAndNeverWraps) {
    SearchState st;
    setup(st, "4k3/8/8/2PpP3/8/8/8/4K3 w - d6 0 1");
    Texts moves = generated(st, genPawnMoves<WHITE>);
    EXPECT_EQ(moves, (Texts{"e5d6", "e5e6", "c5d6", "c5c6"}));
    MoveList list;
    genPawnMoves<WHITE>(st, list);
    EXPECT_EQ(list.moves[0].flags, MF_EN_PASSANT);
    EXPECT_EQ(list.moves[2].flags, MF_EN_PASSANT);
    EXPECT_EQ(generated(st, genPawnCaptures<WHITE>), (Texts{"e5d6", "c5d6"}));

    // A pawn on a4 with the en-passant square h6, or on h6 with a6: nothing.
    setup(st, "4k3/8/8/8/P7/8/8/4K3 w - - 0 1");
    st.pos.epSquare = static_cast<Square>(sq("h6"));
    EXPECT_EQ(generated(st, genPawnCaptures<WHITE>), Texts{});
    setup(st, "4k3/8/7P/8/8/8/8/4K3 w - - 0 1");
    st.pos.epSquare = static_cast<Square>(sq("a6"));
    EXPECT_EQ(generated(st, genPawnCaptures<WHITE>), Texts{});
}

TEST(MoveGen, BlockedPawns) {
    SearchState st;
    setup(st, "4k3/8/8/8/8/4N3/4PP2/4K3 w - - 0 1");
    EXPECT_EQ(generated(st, genPawnMoves<WHITE>), (Texts{"f2f3", "f2f4"}));
    setup(st, "4k3/8/8/8/5n2/8/5P2/4K3 w - - 0 1");
    EXPECT_EQ(generated(st, genPawnMoves<WHITE>), (Texts{"f2f3"}));
}

TEST(MoveGen, Castling) {
    SearchState st;
    struct {
        const char* fen;
        Texts castling;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", {"e1g1 ", "e1c1 "}},
        {"4k3/8/8/8/8/2n5/8/R3K2R w KQ - 0 1", {"e1g1 "}},           // d1 attacked
        {"4k3/8/8/8/8/8/7p/R3K2R w KQ - 0 1", {"e1c1 "}},            // g1 attacked
        {"1r2k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", {"e1g1 ", "e1c1 "}},  // only b1 attacked: the king never crosses it
        {"4k3/8/8/8/8/8/8/RN2K2R w KQ - 0 1", {"e1g1 "}},            // b1 occupied
        {"4k3/8/8/8/8/8/8/R3K2R w - - 0 1", {}},
        {"4k3/8/8/8/8/8/8/R3K2R w K - 0 1", {"e1g1 "}},
        {"4k3/8/8/8/8/8/8/R2rK2R w KQ - 0 1", {}},  // in check
        {"r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1", {"e8g8 ", "e8c8 "}},
        {"r3k2r/8/5N2/8/8/8/8/4K3 b kq - 0 1", {}},         // e8 attacked
        {"r3k2r/8/1N6/8/8/8/8/4K3 b kq - 0 1", {"e8g8 "}},  // c8 attacked
        {"r3k2r/7P/8/8/8/8/8/4K3 b kq - 0 1", {"e8c8 "}},   // g8 attacked by a pawn
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fen);
        setup(st, c.fen);
        MoveList list;
        if (st.pos.sideToMove == WHITE) genCastling<WHITE>(st, list);
        else genCastling<BLACK>(st, list);
        EXPECT_EQ(coordinates(list), c.castling);
    }
}

TEST(MoveGen, CaptureGeneratorsFindOnlyCaptures) {
    SearchState st;
    setup(st, "4k3/8/8/3p4/8/1n1R4/8/4K3 w - - 0 1");
    EXPECT_EQ(generated(st, genRookCaptures<WHITE>), (Texts{"d3b3", "d3d5"}));
    EXPECT_EQ(generated(st, genBishopCaptures<WHITE>), Texts{});
    setup(st, "4k3/8/8/8/8/8/R7/4K3 w - - 0 1");
    EXPECT_EQ(generated(st, genRookCaptures<WHITE>), Texts{});
}

// The capture search's list: king, knights, pawns (with their promotions),
// rooks, bishops, queens; anyCapture agrees with it, for both sides.
TEST(MoveGen, CaptureListInTheCaptureSearchsOrder) {
    SearchState st;
    setup(st, "1r2k3/P7/2n1p3/1b1Q2N1/3Kr3/2B5/8/8 w - - 0 1");
    MoveList list;
    generateCaptures(st, WHITE, list);
    EXPECT_EQ(coordinates(list),
              (Texts{"d4e4", "g5e4", "g5e6", "a7b8q", "a7b8r", "a7b8n", "a7b8b", "d5e4", "d5b5", "d5e6", "d5c6"}));
    EXPECT_TRUE(anyCapture(st.pos, WHITE));
    EXPECT_TRUE(anyCapture(st.pos, BLACK));
    setup(st, "4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    EXPECT_FALSE(anyCapture(st.pos, WHITE));
    EXPECT_FALSE(anyCapture(st.pos, BLACK));
}

TEST(MoveGen, NoKingMeansNoKingMoves) {
    SearchState st;
    setup(st, "8/8/8/8/8/8/8/R7 w - - 0 1");
    MoveList list;
    genKingMoves<WHITE>(st, list);
    genCastling<WHITE>(st, list);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(st.pos.whiteKing, NO_SQUARE);
    EXPECT_FALSE(inCheck(st.pos, WHITE));
}

// A position with more pseudo-legal moves than the old 100-move lists held.
TEST(MoveGen, LargeListsAreNotCut) {
    SearchState st;
    setup(st, "R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1");
    MoveList list = generateAllMoves(st);
    EXPECT_GT(list.count, 200);
}

// Moves read from text are legal only as the generators make them and when
// they leave the mover's king safe.
TEST(MoveGen, Legality) {
    SearchState st;
    struct {
        const char* fen;
        const char* move;
        bool legal;
    } cases[] = {
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", true},
        {"8/8/8/K2pP2r/8/8/8/7k w - d6 0 1", "e5d6", false},  // both pawns leave the rank: the rook sees the king
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", true},
        {"4k3/8/8/8/8/8/5r2/4K2R w K - 0 1", "e1g1", false},  // through f1, which the rook attacks
        {"4k3/8/8/8/8/8/4r3/4K2R w K - 0 1", "e1g1", false},  // out of check
        {"4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", true},
        {"1r2k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", true},  // the king does not cross the attacked b1
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8q", true},
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8n", true},
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8", false},  // a promotion without its piece
        {"4k3/8/8/8/8/8/4r3/4K3 w - - 0 1", "e1d1", true},
        {"4k3/8/8/8/8/8/4r3/4K3 w - - 0 1", "e1f2", false},  // into the rook's rank
        {"4k3/8/8/8/8/8/3n4/4K3 w - - 0 1", "e1e2", true},
        {"4k3/8/8/8/8/4b3/8/4K3 w - - 0 1", "e1f2", false},  // into the bishop's diagonal
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.move);
        setup(st, c.fen);
        EXPECT_EQ(isLegalMove(st, coordinatesToMove(st.pos, c.move)), c.legal);
    }
}
